// dictionary colour and geometry entries: colours, rectangles and points kept in dictionaries as
// atom arrays, the form patcher files give them.
#include <initializer_list>

#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_jdictionary.h"

namespace {

// Sizes the buffer for both forms of a colour, with and without the fourth atom; three is the
// least that dictionary_getdefrgbcolor accepts.
constexpr t_atom_long kRgbAtomsMax = 4;
constexpr t_atom_long kRgbComponents = 3;
constexpr t_atom_long kRectAtoms = 4;
constexpr t_atom_long kPointAtoms = 2;

// The entry's atoms (owned by the dictionary) when it has at least n; -1 when it has fewer,
// else the lookup's error.
t_errcode entry_atoms(t_dictionary *d, t_symbol *key, t_atom_long n, t_atom **argv,
                      t_atom_long *argc) {
    const t_errcode err = dictionary_getatoms(d, key, argc, argv);
    if (err) return err;
    // Extra atoms are allowed, and callers read only the first n: a rectangle entry of five atoms
    // passes, one of three fails. The check lets callers index up to n - 1 without looking at
    // argc.
    return *argc >= n && *argv ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode append_floats(t_dictionary *d, t_symbol *key, std::initializer_list<double> values) {
    // Room for four values, the most a caller here passes; a longer list would run past the end.
    t_atom argv[kRectAtoms];
    t_atom_long n = 0;
    for (double v : values)
        atom_setfloat(argv + n++, static_cast<t_atom_float>(v));
    return dictionary_appendatoms(d, key, n, argv);
}

} // namespace

t_errcode dictionary_appendjrgba(t_dictionary *d, t_symbol *key, const t_jrgba *prgba) {
    if (!prgba) return VEK_ERR_GENERIC;
    t_atom argv[kRgbAtomsMax];
    jrgbatoatoms(prgba, argv);
    return dictionary_appendatoms(d, key, kRgbAtomsMax, argv);
}

t_errcode dictionary_appendrgbcolor(t_dictionary *d, t_symbol *key, const RGBColor *prgb,
                                    t_atom_long flags) {
    if (!prgb) return VEK_ERR_GENERIC;
    t_atom argv[kRgbAtomsMax];
    rgbtoatoms(prgb, argv, flags);
    // The count follows the same flag that rgbtoatoms is given: four atoms in the float form,
    // three otherwise.
    return dictionary_appendatoms(d, key, flags & RGBCOLOR_FLOATS ? kRgbAtomsMax : kRgbComponents,
                                  argv);
}

t_errcode dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *prgba,
                                 const t_jrgba *pdefault) {
    if (!prgba) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // Looks the entry up without a least count, unlike the other getters here: a short entry is
    // still a colour, filled up by atomstojrgba, so three atoms give alpha 1. The default is used
    // only when the lookup itself fails.
    const t_errcode err = dictionary_getatoms(d, key, &argc, &argv);
    if (!err)
        atomstojrgba(argc, argv, prgba);
    else if (pdefault)
        *prgba = *pdefault;
    // The error is returned even when the default was filled in, so a caller can tell a stored
    // colour from the default. With no default, the colour is left as it was.
    return err;
}

t_errcode dictionary_getdefrgbcolor(t_dictionary *d, t_symbol *key, RGBColor *prgb,
                                    const RGBColor *pdefault, t_atom_long flags) {
    if (!prgb) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // atomstorgb is not told how many atoms there are, so the least count is checked first. An
    // entry of two atoms is treated like a missing one and gives the default.
    const t_errcode err = entry_atoms(d, key, kRgbComponents, &argv, &argc);
    if (!err)
        atomstorgb(argv, prgb, flags);
    else if (pdefault)
        *prgb = *pdefault;
    return err;
}

t_errcode dictionary_appendtrect(t_dictionary *d, t_symbol *key, const t_rect *prect) {
    if (!prect) return VEK_ERR_GENERIC;
    // Stored as position and extent, in the order dictionary_gettrect reads;
    // dictionary_appendqdrect stores edges instead, so the two forms cannot be exchanged.
    return append_floats(d, key, {prect->x, prect->y, prect->width, prect->height});
}

t_errcode dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *prect) {
    if (!prect) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    const t_errcode err = entry_atoms(d, key, kRectAtoms, &argv, &argc);
    // Written only on success: a missing or short entry leaves the caller's rectangle as it was.
    if (!err)
        *prect = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                  atom_getfloat(argv + 3)};
    return err;
}

t_errcode dictionary_appendtpt(t_dictionary *d, t_symbol *key, const t_pt *ppt) {
    if (!ppt) return VEK_ERR_GENERIC;
    return append_floats(d, key, {ppt->x, ppt->y});
}

t_errcode dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *ppt) {
    if (!ppt) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    const t_errcode err = entry_atoms(d, key, kPointAtoms, &argv, &argc);
    // As with the rectangle, a failed lookup leaves the point unchanged, so a caller can set its
    // own default beforehand.
    if (!err) *ppt = {atom_getfloat(argv), atom_getfloat(argv + 1)};
    return err;
}

t_errcode dictionary_appendqdrect(t_dictionary *d, t_symbol *key, const Rect *prect) {
    if (!prect) return VEK_ERR_GENERIC;
    t_atom argv[kRectAtoms];
    // The stored order differs from the record's own, which starts with top. dictionary_getqdrect
    // undoes this, so the two must change together.
    const short order[kRectAtoms] = {prect->left, prect->top, prect->right, prect->bottom};
    for (t_atom_long i = 0; i < kRectAtoms; i++)
        atom_setlong(argv + i, order[i]);
    return dictionary_appendatoms(d, key, kRectAtoms, argv);
}

t_errcode dictionary_getqdrect(t_dictionary *d, t_symbol *key, Rect *prect) {
    if (!prect) return VEK_ERR_GENERIC;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    const t_errcode err = entry_atoms(d, key, kRectAtoms, &argv, &argc);
    if (err) return err;
    // Reads stored atom i, narrowed to the record's short. The indices below swap each pair back:
    // the atoms 10 20 110 70 give top 20, left 10, bottom 70 and right 110.
    auto word = [&](t_atom_long i) { return narrow_wrapped<short>(atom_getlong(argv + i)); };
    *prect = {word(1), word(0), word(3), word(2)}; // stored left, top, right, bottom
    return VEK_ERR_NONE;
}
