// objects.h: what the stand-in of error relaying records for tests.
#pragma once

#include <string>

#include "objects/errorbroadcast.h"
#include "objects/picture.h"
#include "vek_types.h"

// What error_broadcast has received since the last reset.
struct ObjectsBroadcastRecord {
    t_atom_long count;
    t_object *lastobject;
    std::string lasttext;
};
ObjectsBroadcastRecord objects_broadcastrecord();
void objects_broadcastreset();
