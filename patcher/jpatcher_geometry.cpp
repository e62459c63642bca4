// jpatcher geometry: the neighbour of a box in one of the four directions.
#include "patcher/jpatcher_geometry.h"

#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct Edges {
    double left, top, right, bottom;
};

Edges edges_of(t_object *box, t_symbol *which) {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, which, 4, r);
    return {r[0], r[1], r[0] + r[2], r[1] + r[3]};
}

// How far the candidate lies along the direction; 0 or less when it does not lie that way.
double primary(const Edges &from, const Edges &c, t_atom_long kind) {
    double d = 0;
    switch (kind) {
    case 1: d = from.top - c.bottom; return d < 0 ? from.top - c.top : d;
    case 2: d = c.top - from.bottom; return d < 0 ? c.bottom - from.bottom : d;
    case 3: d = from.left - c.right; return d < 0 ? from.left - c.left : d;
    default: d = c.left - from.right; return d < 0 ? c.right - from.right : d;
    }
}

// How far the candidate lies off to the side: 0 when the spans across overlap.
double secondary(const Edges &from, const Edges &c, t_atom_long kind) {
    const bool vertical = kind == 1 || kind == 2;
    const double lo = vertical ? from.left : from.top, hi = vertical ? from.right : from.bottom;
    const double clo = vertical ? c.left : c.top, chi = vertical ? c.right : c.bottom;
    if (clo < hi && chi > lo) return 0;
    return clo > lo ? clo - lo : lo - clo;
}

bool better(double p, double s, double bestp, double bests) {
    if ((s == 0) != (bests == 0)) return s == 0;
    return p <= bestp;
}

} // namespace

t_errcode jpatcher_neighborbox(t_object *view, t_object *patcher, t_object *from, t_atom_long kind,
                               t_object **out) {
    if (!out) return VEK_ERR_GENERIC;
    *out = nullptr;
    if (!patcher || !from || kind < 1 || kind > 4) return VEK_ERR_GENERIC;
    const bool presentation = view && object_attr_getlong(view, gensym("presentation"));
    t_symbol *which = gensym(presentation ? "presentation_rect" : "patching_rect");
    const Edges f = edges_of(from, which);
    double bestp = 0, bests = 0;
    for (t_object *b = object_attr_getobj(patcher, gensym("firstobject")); b;
         b = object_attr_getobj(b, gensym("nextobject"))) {
        if (b == from) continue;
        const Edges c = edges_of(b, which);
        const double p = primary(f, c, kind), s = secondary(f, c, kind);
        if (p <= 0 || (*out && !better(p, s, bestp, bests))) continue;
        *out = b;
        bestp = p;
        bests = s;
    }
    return VEK_ERR_NONE;
}
