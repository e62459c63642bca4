// box inlets and outlets: the box's chains follow its object's, the rectangle of each inlet and
// outlet within the box, and the cached drawing x of each.
#include <algorithm>

#include "patcher/jboxes_internal.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"

namespace {

t_object *owner_of(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

// The first inlet record of the box's chain (after the firstin object), or null.
t_inlet *chain_head(t_jbox *b) {
    return inlet_nth(owner_of(b), 1);
}

t_atom_long chain_length(t_jbox *b) {
    t_atom_long n = 0;
    for (t_inlet *i = chain_head(b); i; i = i->i_next)
        ++n;
    return n;
}

} // namespace

t_atom_long jbox_getnuminlets(t_jbox *b) {
    return b ? (b->b_drawfirstin ? 1 : 0) + chain_length(b) : 0;
}

t_atom_long jbox_getnumoutlets(t_jbox *b) {
    return b ? outlet_count(owner_of(b)) : 0;
}

void *jbox_getinlet(t_jbox *b, t_atom_long n) {
    if (!b || n < 0) return nullptr;
    if (b->b_drawfirstin) {
        if (n == 0) return owner_of(b);
        --n;
    }
    t_inlet *i = chain_head(b);
    while (i && n-- > 0)
        i = i->i_next;
    return i;
}

void *jbox_getoutlet(t_jbox *b, t_atom_long n) {
    return b && n >= 0 ? outlet_nth(owner_of(b), n) : nullptr;
}

void jbox_updateiolets(t_jbox *b) {
    if (!b || !b->b_firstin || b->b_firstin == &b->b_ob) return;
    b->b_ob.o_inlet = inlet_nth(b->b_firstin, 1);
    b->b_ob.o_outlet = b->b_firstin->o_outlet;
}

t_atom_long jbox_getioletrect(t_jbox *b, t_object *view, t_atom_long n, t_rect *rect,
                              double *radius, t_atom_long is_outlet) {
    (void)view;
    if (!b || !rect) return -1;
    t_atom_long count = is_outlet ? jbox_getnumoutlets(b) : jbox_getnuminlets(b);
    if (n < 0 || n >= count) return -1;
    t_jpatcher *p = b->b_patcher;
    const double W = p ? p->p_inlettargetwidth : 9.0;
    const double S = p ? p->p_inletscaleratio : 0.85;
    const double M = p ? p->p_inletinset : 0.0;
    const double *dp = p ? p->p_drawingparameters : nullptr;
    const double inh = dp ? dp[0] : 3, inoff = dp ? dp[1] : 0;
    const double outh = dp ? dp[2] : 3, outoff = dp ? dp[3] : 0;
    const double corner = dp ? dp[5] : 1;
    const double d = b->b_patching_rect.width, h = b->b_patching_rect.height;
    if (radius) *radius = p ? p->p_drawingparameter : 3.0;
    rect->y = is_outlet ? h - outh - outoff : inoff;
    rect->height = is_outlet ? outh : inh;
    double g = W * 0.5 + M;
    double w = W;
    if (count >= 2) {
        w = (d - 2 * g) * S / (static_cast<double>(count) - S);
        if (w > W) w = W;
        if (w < 4) {
            w = 4;
            if (static_cast<double>(count) * 4 > (d - 2 * g) + 4)
                g = std::max((d - static_cast<double>(count - 1) * 4) * 0.5, 0.3 * corner);
        }
    } else if (2 * W + g > d - 3) {
        if ((d - 3) - g >= 3) {
            w = ((d - 3) - g) * 2;
        } else {
            rect->x = d - 6 > 1 ? d - 6 : d * 0.1;
            rect->width = d - 6 > 1 ? 6 : std::min(d * 0.8, g);
            return 0;
        }
    }
    double centre = n == 0 || count < 2
                        ? g
                        : g + (d - 2 * g) * static_cast<double>(n) / static_cast<double>(count - 1);
    rect->x = std::max(centre - w * 0.5, 0.0);
    rect->width = w;
    return 0;
}
