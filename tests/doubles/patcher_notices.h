// patcher_notices.h: what the patcher notices double (tests/doubles/) records: obtrusive errors
// and class updates.
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "vek_types.h"

// What jpatcher_post_obtrusiveerror has received since the last reset; the last error posted
// is what jpatcher_get_obtrusiveerror answers until jpatcher_dismiss_obtrusiveerror resets it.
struct PatcherObtrusiveRecord {
    t_atom_long count;
    t_object *lastpatcher;
    t_object *lastobject;
    std::string lasttext;
};
PatcherObtrusiveRecord patcher_obtrusiverecord();
void patcher_obtrusivereset();

// The file names jpatcher_classupdate_all has received, in order; the reset empties the list.
std::vector<std::string> patcher_classupdates();
void patcher_classupdatesreset();
