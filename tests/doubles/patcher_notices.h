// patcher_notices.h: what the patcher notices double (tests/doubles/) records: obtrusive errors
// the runtime posts and the class updates storage asks for.
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "vek_types.h"

// What the runtime's obtrusive-error hook has received since the last reset; the reset routes
// the hook to the record, away from the patcher windows, for the rest of the process.
struct PatcherObtrusiveRecord {
    t_atom_long count;
    t_object *lastpatcher;
    t_object *lastobject;
    std::string lasttext;
};
PatcherObtrusiveRecord patcher_obtrusiverecord();
void patcher_obtrusivereset();

// The file names the class-update hook has received, in order; the reset routes the hook to the
// record, away from the open patchers, for the rest of the process, and empties the list.
std::vector<std::string> patcher_classupdates();
void patcher_classupdatesreset();
