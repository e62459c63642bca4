// patcher.h: what the patcher stand-ins record for tests: which patchers were shown and what
// their views were told. Obtrusive errors and class updates are recorded by the tests' double
// (tests/doubles/patcher_notices.h).
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/patcher_init.h"
#include "vek_types.h"

// How often the patcher's first view was told "vis" (shown as a document).
struct PatcherStandinCounts {
    t_atom_long vis;
};
PatcherStandinCounts patcher_standincounts(t_object *patcher);
// The patcher shown as a document most recently that is not freed, or null.
t_object *patcher_lastshown();
// What a view of the stand-in class "patcherview" was sent, in order: "<selector>" or
// "<selector> <first symbol>"; empty for any other object.
std::vector<std::string> patcher_standinviewlog(t_object *view);
// Frees the patchers shown as documents ("vis" or "front") and not freed since, as closing
// their windows would.
void patcher_freeshown();
