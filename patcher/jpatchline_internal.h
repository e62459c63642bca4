// jpatchline_internal.h: the patch cord record and what the patcher's files call of cords.
#pragma once

#include <cstdint>
#include <vector>

#include "patcher/jpatchline.h"
#include "patcher/jpatcher_internal.h"
#include "vek_inout.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"

// One entry of the paint-method registry.
struct t_jpatchline_paintmethod {
    t_jpatchline_paintfn paint;
    double a; // stored for the registrant, read by nobody
    double b;
};

// What few cords hold: a watchpoint, a paint method for their type, the obstacles of a route
// being searched, the path of a cord once drawn (boxes in a closed patcher draw none), a colour
// of its own, a named paint method and midpoints. Made on first need, freed with the cord.
struct t_jpatchline_more {
    t_jpath *path = nullptr; // owned; null when it must be rebuilt
    t_rect bounds{};
    double builtcurvature = 0;
    int32_t builtcurved = 0;
    int32_t wiretapflags = 0;
    int32_t wiretapid = 0;
    t_object *wiretap = nullptr;
    void *obstacles = nullptr;
    t_jpatchline_paintmethod *paintmethod = nullptr; // the registry's, or null
    t_jrgba color{};                                 // read while the cord's owncolor is set
    t_symbol *defpaintmethod = nullptr;              // null: none (reads as the empty symbol)
    // Made by the first change (most cords have none; a cord drawn has this record for its path
    // anyway); read through jpatchline_points; patcher coordinates.
    std::vector<t_pt> midpoints;
};

// A patch cord (class "jpatchline" in "nobox"): what every cord needs, small fields together.
struct t_jpatchline {
    t_object ob;
    t_jpatcher *patcher;
    t_jbox *box1; // source, or null while pending
    t_jbox *box2; // destination, or null while pending
    int32_t outletnum;
    int32_t inletnum;
    t_outlet *outlet; // the connection's ends; null while not connected
    t_object *inlet;
    int32_t disabled;
    char connected;
    char straightstart;
    char straightend;
    char hidden;
    char pulsate;
    char owncolor;
    char probing;
    char editactive;
    float straightthresh;    // in the padding before the pointer: a whole-pixel distance
    t_jpatchline_more *more; // owned, or null (jpatchline_more makes it)
};

// The cord's rarely used fields, made when missing; and to read them, the cord's, or a record of
// their defaults when it has none.
t_jpatchline_more &jpatchline_more(t_jpatchline *x);
const t_jpatchline_more &jpatchline_peek(const t_jpatchline *x);
// The cord's colour: its own, else its patcher's cord colour (grey without a patcher).
t_jrgba jpatchline_color(const t_jpatchline *x);

// Registers "jpatchline" in "nobox" once.
void jpatchline_initclass();
// A cord of no patcher whose only midpoint (its end) is (x, y); free it with object_free.
t_object *jpatchline_newloose(double x, double y);
// Adds (dx, dy) to every midpoint of the cord, then pins its ends again.
void jpatchline_offsetmidpoints(t_object *line, double dx, double dy);
// The cord's path changes when a box's inlets (outlets) are renumbered: the connection's
// position becomes the cord's index; posts when the connection is no longer there.
void jpatchline_updateinletnum(t_object *line, t_atom_long redraw);
void jpatchline_updateoutletnum(t_object *line, t_atom_long redraw);
// Both ends renumbered as if gone (an iolet about to be unlinked) were no longer in its chain.
void jpatchline_renumber_without(t_object *line, const void *gone);

// Shared by the cord's files.
// The start (end) point in patcher coordinates; false when there is none.
bool jpatchline_computestart(t_jpatchline *x, t_pt *p);
bool jpatchline_computeend(t_jpatchline *x, t_pt *p);
// Drops the cached path and tells the listeners "linechanged".
void jpatchline_changed(t_jpatchline *x);
// The cord's midpoints (an empty list for a cord that never had any), and the list to change,
// made when missing.
const std::vector<t_pt> &jpatchline_points(const t_jpatchline *x);
std::vector<t_pt> &jpatchline_editpoints(t_jpatchline *x);
// Sets the midpoints from x, y values as the "midpoints" attribute does.
t_errcode jpatchline_setmidpoints(t_jpatchline *x, t_atom_long ac, const t_atom *av);
// Midpoints from values, set as lineup and route set them: without a paste's placement offset.
void jpatchline_placemidpoints(t_jpatchline *x, const std::vector<double> &values);
// The cached path, built when missing (null when the cord has no start point).
t_jpath *jpatchline_buildpath(t_jpatchline *x);
// Drops the cached path.
void jpatchline_droppath(t_jpatchline *x);
// "lineup", and "route", which lines up when no way around the boxes is found.
void jpatchline_lineup(t_jpatchline *x);
void jpatchline_route(t_jpatchline *x);
// The search "route" runs (astar_search unless replaced; null puts it back); the previous one.
// Tests give one that fails at once instead of waiting for the real search's time limit.
struct astar;
using t_jpatchline_routesearch = t_errcode (*)(struct astar *search, t_atom_long startx,
                                               t_atom_long starty, t_atom_long goalx,
                                               t_atom_long goaly);
t_jpatchline_routesearch jpatchline_setroutesearch(t_jpatchline_routesearch search);
// Adds the drawing, hit test, routing and probe methods and the built-in paint methods.
void jpatchline_addpaintmethods(t_class *c);
void jpatchline_addroutemethods(t_class *c);
// The type of the outlet that really produces the cord's data (pass-through outlets followed
// back), the inlet's type, or the cord's "defpaintmethod"; null for none.
t_symbol *jpatchline_tracetype(t_jpatchline *x);
// Every type met from the cord's outlet back along pass-through outlets, in order.
std::vector<t_symbol *> jpatchline_tracetypes(t_jpatchline *x);
// Picks the paint method for the cord's type.
void jpatchline_choosepaintmethod(t_jpatchline *x);
// The global curved flag of the preference "patchline_curved".
bool jpatchline_curved();
// Registers "jpatchlineanimator" and defines the preference "patchline_curved".
void jpatchlineanimator_initclass();
// The running animation's progress (0..1) and direction; false when none runs.
bool jpatchlineanimator_progress(double *progress, bool *tocurved);
// Watchpoints: keeps id and flags and attaches (or updates) the watchpoint when connected;
// removal detaches and frees it; freeing lets it go with the cord.
void jpatchline_addwiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags);
void jpatchline_removewiretap(t_jpatchline *x);
void jpatchline_freewiretap(t_jpatchline *x);
// Ends a running probe of the source object.
void jpatchline_endprobe(t_jpatchline *x);
// Adds the watchpoint and probe methods and "notify".
void jpatchline_addwatchmethods(t_class *c);
