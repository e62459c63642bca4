// jboxview.h: what the patcher view asks of a box to draw it and to find the part under a point:
// its drawing parameters, its inlets and outlets and their rectangles, the hit test in a view.
#pragma once

#include "vek_jbox.h"

// The drawing parameters of a box: the patcher's defaults, then the box's own changes.
struct t_boxdrawparams {
    float d_inletheight;
    float d_inletvoffset; // from the top
    float d_outletheight;
    float d_outletvoffset; // from the bottom
    float d_spare;         // the caller's value, never written
    float d_cornersize;
    float d_borderthickness;
    t_jrgba d_bordercolor;
    t_jrgba d_fillcolor;
};
// Fills params from the box's patcher (the defaults without one; border thickness 0 unless the
// box draws its outline), then lets the box's object change them ("getdrawparams": box, view,
// params). A corrupt box record posts "zgetfn (getdrawparams): corrupt object" and is not asked.
void jbox_getdrawparams(t_jbox *b, t_object *view, t_boxdrawparams *params);

// The box's inlets and outlets: the box's chains follow its object's.
t_atom_long jbox_countinlets(t_jbox *b);
t_atom_long jbox_countoutlets(t_jbox *b);
// The rectangle of inlet or outlet n in box coordinates (the view may be null); radius, when
// given, receives the patcher's inlet corner radius. 0, or -1 when n is out of range.
t_atom_long jbox_getioletrect(t_jbox *b, t_object *view, t_atom_long n, t_rect *rect,
                              double *radius, t_atom_long is_outlet);

// Hit kinds of a point on a box.
enum { JBOX_HIT_NONE = 0, JBOX_HIT_BODY = 1, JBOX_HIT_INLET = 2, JBOX_HIT_OUTLET = 3 };
// The part of the box under the canvas point in the view (its "locked", "presentation" and
// "unlockedinteraction"): kind receives a hit kind, index the inlet or outlet number (0 else).
void jbox_hittest_view(t_jbox *b, t_object *view, t_atom_long *kind, t_atom_long *index, double x,
                       double y);
