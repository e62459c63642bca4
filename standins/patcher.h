// patcher.h: what the patcher stand-ins record for tests: what the patcher's later families
// ("setclass", showing) have received. Obtrusive errors and class updates are the
// tests' double's (tests/doubles/patcher_notices.h).
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/patcher_init.h"
#include "vek_types.h"

// What one patcher received of the methods its later families will answer: "setclass", and how
// often its first view was told "vis" (shown as a document).
struct PatcherStandinCounts {
    t_atom_long setclass;
    t_atom_long vis;
};
PatcherStandinCounts patcher_standincounts(t_object *patcher);
// What "frontcoll" gave the patcher: the collective and the flag (null and 0 before any).
struct PatcherFrontcoll {
    t_object *collective;
    t_atom_long flag;
};
PatcherFrontcoll patcher_standinfrontcoll(t_object *patcher);
// The last patcher that received "frontcoll" and is not freed, or null.
t_object *patcher_lastfrontcoll();
// What a view of the stand-in class "patcherview" was sent, in order: "<selector>" or
// "<selector> <first symbol>"; empty for any other object.
std::vector<std::string> patcher_standinviewlog(t_object *view);
// Frees the patchers shown as documents ("vis" or "front") and not freed since, as closing
// their windows would.
void patcher_freeshown();
