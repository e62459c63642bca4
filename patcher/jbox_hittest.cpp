// box hit test: whether a view shows a box, and what a point over it hits (an inlet, an outlet
// or the body), as the view asks while the mouse moves.
#include <algorithm>
#include <cmath>

#include "patcher/jboxes_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A state of the view; 0 when the view has no such attribute.
bool view_state(t_object *view, t_symbol *name) {
    return view && object_attr_get(view, name) && object_attr_getlong(view, name) != 0;
}

struct ViewStates {
    bool locked, presentation, interaction;
};

ViewStates states_of(t_object *view) {
    return {view_state(view, JSYM("locked")), view_state(view, JSYM("presentation")),
            view_state(view, JSYM("unlockedinteraction"))};
}

// Whether (x, y) lies in the rectangle with corners rounded to the radius.
bool in_rounded(const t_rect &r, double radius, double x, double y) {
    if (x < r.x || y < r.y || x > r.x + r.width || y > r.y + r.height) return false;
    radius = std::clamp(radius, 0.0, std::min(r.width, r.height) * 0.5);
    const double cx = std::clamp(x, r.x + radius, r.x + r.width - radius);
    const double cy = std::clamp(y, r.y + radius, r.y + r.height - radius);
    return std::hypot(x - cx, y - cy) <= radius;
}

// The first iolet of the kind whose rectangle (grown by grow at the bottom) holds the point.
t_atom_long hit_iolet(t_jbox *b, t_object *view, bool outlet, double grow, double x, double y) {
    const t_atom_long n = outlet ? jbox_countoutlets(b) : jbox_countinlets(b);
    for (t_atom_long i = 0; i < n; ++i) {
        t_rect r{};
        double radius = 0;
        if (jbox_getioletrect(b, view, i, &r, &radius, outlet) != 0) continue;
        r.height += grow;
        if (in_rounded(r, radius, x, y)) return i;
    }
    return -1;
}

bool hit_body(t_jbox *b, t_object *view, const ViewStates &v, const t_rect &r, double x, double y,
              double corner) {
    if (x < 0 || y < 0 || x > r.width || y > r.height) return false;
    if (v.locked || v.interaction) {
        if (method m = zgetfn(&b->b_ob, JSYM("hittest"))) {
            using t_hittest = t_ptr_int (*)(t_jbox *, t_object *, t_pt);
            return method_as<t_hittest>(m)(b, view, t_pt{x, y}) != 0;
        }
    }
    return in_rounded(t_rect{0, 0, r.width, r.height}, corner * 0.5, x, y);
}

t_atom_long report(t_atom_long *kind, t_atom_long *index, t_atom_long k, t_atom_long i) {
    if (kind) *kind = k;
    if (index) *index = i;
    return k;
}

} // namespace

t_atom_long jbox_hiddeninview(t_object *view, t_jbox *b) {
    if (!b) return 0;
    const ViewStates v = states_of(view);
    return (b->b_hidden && v.locked) || (!b->b_presentation && v.presentation) ? -1 : 0;
}

t_atom_long jbox_hittest_view(t_jbox *b, t_object *view, t_atom_long *kind, t_atom_long *index,
                              double x, double y) {
    if (!b) return report(kind, index, JBOX_HIT_NOTHING, 0);
    const ViewStates v = states_of(view);
    const t_rect r = v.presentation ? b->b_presentation_rect : b->b_patching_rect;
    x -= r.x;
    y -= r.y;
    t_boxdrawparams dp{};
    jbox_getdrawparams(b, view, &dp);
    if (!v.locked && !v.presentation && !v.interaction) {
        if (y <= dp.d_inletvoffset + dp.d_inletheight) {
            if (t_atom_long i = hit_iolet(b, view, false, 0, x, y); i >= 0)
                return report(kind, index, JBOX_HIT_INLET, i);
        } else if (y >= r.height - dp.d_outletheight - dp.d_outletvoffset) {
            if (t_atom_long i = hit_iolet(b, view, true, 2, x, y); i >= 0)
                return report(kind, index, JBOX_HIT_OUTLET, i);
        }
    }
    return hit_body(b, view, v, r, x, y, dp.d_cornersize)
               ? report(kind, index, JBOX_HIT_BODY, 0)
               : report(kind, index, JBOX_HIT_NOTHING, 0);
}
