// patcher.h: what the patcher stand-ins record for tests: obtrusive errors, and what the
// patcher's later families (loadbang, "setclass", showing) have received.
#pragma once

#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/patcher_init.h"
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

// What one patcher received of the methods its later families will answer: "loadbang",
// "setclass", and how often its first view was told "vis" (shown as a document).
struct PatcherStandinCounts {
    t_atom_long loadbangs;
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
// The file names jpatcher_classupdate_all has received, in order; the reset empties the list.
std::vector<std::string> patcher_classupdates();
void patcher_classupdatesreset();
// What a view of the stand-in class "patcherview" was sent, in order: "<selector>" or
// "<selector> <first symbol>"; empty for any other object.
std::vector<std::string> patcher_standinviewlog(t_object *view);
// Frees the patchers shown as documents ("vis" or "front") and not freed since, as closing
// their windows would.
void patcher_freeshown();
