// colour and geometry attributes: attributes of four or two values read and written as colours,
// rectangles, points and sizes, and colours as atoms.
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kColorValues = 4;
// This count also sizes the atom buffer in attrvalues_set, so a record with more than four values
// would need it raised first.
constexpr t_atom_long kRectValues = 4;
constexpr t_atom_long kPairValues = 2;

// Exactly n values of the attribute into out; -1 for another count, else the getter's error.
t_errcode attrvalues_get(t_object *x, t_symbol *s, t_atom_long n, double *out) {
    // Both start empty and are filled by the getter; the atoms it hands back are freed here once
    // read.
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    const t_errcode err = object_attr_getvalueof(x, s, &argc, &argv);
    if (err) return err;
    // The count has to match, not merely suffice: a three-value attribute asked for as a colour
    // skips the loop, leaves out unwritten and ends in VEK_ERR_GENERIC. The atoms are freed on
    // that path too.
    const bool exact = argc == n && argv;
    for (t_atom_long i = 0; exact && i < n; i++)
        out[i] = atom_getfloat(argv + i);
    sysmem_freeptr(argv);
    return exact ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// The values as float atoms, as a message would set them.
t_errcode attrvalues_set(t_object *x, t_symbol *s, t_atom_long n, const double *in) {
    t_atom argv[kRectValues];
    for (t_atom_long i = 0; i < n; i++)
        atom_setfloat(argv + i, static_cast<t_atom_float>(in[i]));
    return object_attr_setvalueof(x, s, n, argv);
}

} // namespace

t_errcode object_attr_getcolor(t_object *x, t_symbol *attrname, t_jrgba *prgba) {
    if (!prgba) return VEK_ERR_GENERIC;
    double v[kColorValues];
    const t_errcode err = attrvalues_get(x, attrname, kColorValues, v);
    // v is filled only on success, so after an error the caller's colour keeps its old value; the
    // rectangle and point getters below work the same way.
    if (!err) jrgba_set(prgba, v[0], v[1], v[2], v[3]);
    return err;
}

t_errcode object_attr_setcolor(t_object *x, t_symbol *attrname, const t_jrgba *prgba) {
    if (!x || !prgba) return VEK_ERR_GENERIC;
    const double v[kColorValues] = {prgba->red, prgba->green, prgba->blue, prgba->alpha};
    return attrvalues_set(x, attrname, kColorValues, v);
}

t_errcode object_attr_get_rect(t_object *x, t_symbol *attrname, t_rect *prect) {
    if (!x || !attrname || !prect) return VEK_ERR_GENERIC;
    double v[kRectValues];
    const t_errcode err = attrvalues_get(x, attrname, kRectValues, v);
    if (!err) *prect = {v[0], v[1], v[2], v[3]};
    return err;
}

t_errcode object_attr_set_rect(t_object *x, t_symbol *attrname, const t_rect *prect) {
    if (!x || !attrname || !prect) return VEK_ERR_GENERIC;
    // The order must agree with object_attr_get_rect: the last two values are extents, not the
    // right and bottom edges.
    const double v[kRectValues] = {prect->x, prect->y, prect->width, prect->height};
    return attrvalues_set(x, attrname, kRectValues, v);
}

t_errcode object_attr_getpt(t_object *x, t_symbol *attrname, t_pt *ppt) {
    if (!x || !attrname || !ppt) return VEK_ERR_GENERIC;
    double v[kPairValues];
    const t_errcode err = attrvalues_get(x, attrname, kPairValues, v);
    if (!err) *ppt = {v[0], v[1]};
    return err;
}

// The alias runs object_attr_getpt on a t_size, so width and height must lie where x and y lie in
// a t_pt; a change to either record breaks this.
t_errcode object_attr_getsize(t_object *x, t_symbol *attrname, t_size *psize)
    VEK_ALIAS(object_attr_getpt);

t_errcode object_attr_setpt(t_object *x, t_symbol *attrname, const t_pt *ppt) {
    if (!x || !attrname || !ppt) return VEK_ERR_GENERIC;
    const double v[kPairValues] = {ppt->x, ppt->y};
    return attrvalues_set(x, attrname, kPairValues, v);
}

t_errcode object_attr_setsize(t_object *x, t_symbol *attrname, const t_size *psize)
    VEK_ALIAS(object_attr_setpt);

void atomstojrgba(t_atom_long argc, const t_atom *argv, t_jrgba *prgba) {
    if (!prgba) return;
    auto component = [&](t_atom_long i) {
        return argv && i < argc ? atom_getfloat(argv + i) : 0.0;
    };
    // A missing colour component becomes 0 but a missing alpha becomes 1: the atoms 0.5 0.25 give
    // red 0.5, green 0.25, blue 0 and alpha 1, and argc 0 gives opaque black.
    jrgba_set(prgba, component(0), component(1), component(2), argc > 3 ? component(3) : 1.0);
}

// Writes four atoms whatever the alpha, so argv must have room for four.
void jrgbatoatoms(const t_jrgba *prgba, t_atom *argv) {
    if (!prgba || !argv) return;
    const double v[kColorValues] = {prgba->red, prgba->green, prgba->blue, prgba->alpha};
    for (t_atom_long i = 0; i < kColorValues; i++)
        atom_setfloat(argv + i, static_cast<t_atom_float>(v[i]));
}

void jrgba_to_atoms(const t_jrgba *prgba, t_atom *argv) VEK_ALIAS(jrgbatoatoms);
