// objects_relay.h: what the objects double (tests/doubles/) records: error relaying, the
// loadbang queue and the opened-file notices.
#pragma once

#include <string>
#include <vector>

#include "objects/errorbroadcast.h"
#include "objects/loadbang.h"
#include "objects/opened.h"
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

// The loadbang queue's dequeues and clearings counted since the start of the process.
struct LoadbangRecord {
    t_atom_long dequeues;
    t_atom_long clears;
};
LoadbangRecord objects_loadbangrecord();

// The files opened_notify received, by name.
std::vector<std::string> objects_openednotified();
