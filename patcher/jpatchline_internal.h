// jpatchline_internal.h: the patch cord record and what the patcher's files call of cords.
#pragma once

#include <cstdint>
#include <vector>

#include "patcher/jpatchline.h"
#include "patcher/jpatcher_internal.h"
#include "vek_inout.h"

// A patch cord (class "jpatchline" in "nobox"). Fields in their fixed order.
struct t_jpatchline {
    t_object ob;
    t_jpatcher *patcher;
    t_jbox *box1; // source, or null while pending
    int32_t outletnum;
    t_jbox *box2; // destination, or null while pending
    int32_t inletnum;
    t_outlet *outlet; // the connection's ends; null while not connected
    t_object *inlet;
    int32_t disabled;
    int32_t wiretapflags;
    int32_t wiretapid;
    t_object *wiretap;
    std::vector<t_pt> *midpoints; // owned; patcher coordinates
    t_object *path;
    double builtcurvature;
    int32_t builtcurved;
    t_rect bounds;
    void *paintmethod;
    void *obstacles;
    t_jrgba color;
    char connected;
    char straightstart;
    char straightend;
    char hidden;
    char pulsate;
    char owncolor;
    char probing;
    char editactive;
    double straightthresh;
    t_symbol *defpaintmethod;
};

// Registers "jpatchline" in "nobox" once.
void jpatchline_initclass();
// A cord of no patcher whose only midpoint (its end) is (x, y); free it with object_free.
t_object *jpatchline_newloose(double x, double y);
// Adds (dx, dy) to every midpoint of the cord, then pins its ends again.
void jpatchline_offsetmidpoints(t_object *line, double dx, double dy);
