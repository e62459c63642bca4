// patcher.h: what the stand-in of obtrusive errors records for tests.
#pragma once

#include <string>

#include "patcher/jpatcher.h"
#include "vek_types.h"

// What jpatcher_post_obtrusiveerror has received since the last reset.
struct PatcherObtrusiveRecord {
    t_atom_long count;
    t_object *lastpatcher;
    t_object *lastobject;
    std::string lasttext;
};
PatcherObtrusiveRecord patcher_obtrusiverecord();
void patcher_obtrusivereset();
