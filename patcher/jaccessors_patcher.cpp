// patcher accessors: the exported getters and setters of a patcher's attributes, each a call of
// the attribute interface so that setters and notifications always run.
#include "patcher/jaccessors_internal.h"
#include "vek_class.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_textfield.h"

// The attribute is read as a point, x going to the first value and y to the second. Reading into a
// local leaves the caller's variables untouched on an error. The cord end points and the patcher's
// grid size share this path.
t_errcode jaccess_getpair(t_object *x, t_symbol *attr, double *first, double *second) {
    t_pt pair = {0, 0};
    const t_errcode err = object_attr_getpt(x, attr, &pair);
    if (err) return err;
    if (first) *first = pair.x;
    if (second) *second = pair.y;
    return VEK_ERR_NONE;
}

// Symbols are unique per name, so comparing pointers compares names. Only the exact class name
// "jpatcher" gives 1; a null object gives 0.
t_atom_long jpatcher_is_patcher(t_object *p) {
    return p && object_classname(p) == JSYM("jpatcher") ? 1 : 0;
}

JACCESS_GETOBJ(jpatcher_get_box, "box")
JACCESS_GETOBJ(jpatcher_get_firstobject, "firstobject")
JACCESS_GETOBJ(jpatcher_get_lastobject, "lastobject")
JACCESS_GETOBJ(jpatcher_get_firstline, "firstline")
JACCESS_GETOBJ(jpatcher_get_firstview, "firstview")
JACCESS_GETOBJ(jpatcher_get_controller, "controller")
JACCESS_GETOBJ(jpatcher_get_toppatcher, "toppatcher")

t_object *jpatcher_get_parentpatcher(t_object *p) {
    // Unlike its neighbours this asks jpatcher_parentpatcher instead of an attribute, and the cast
    // is unchecked, so p must be null or a real patcher.
    return p ? reinterpret_cast<t_object *>(
                   jpatcher_parentpatcher(reinterpret_cast<t_jpatcher *>(p)))
             : nullptr;
}

// Of this group only the title can be set here, and its setter refuses a null symbol with an
// error.
JACCESS_GETSYM(jpatcher_get_title, "title")
JACCESS_SETSYM(jpatcher_set_title, "title")
JACCESS_GETSYM(jpatcher_get_name, "name")
JACCESS_GETSYM(jpatcher_get_filepath, "filepath")
JACCESS_GETSYM(jpatcher_get_filename, "filename")
JACCESS_GETSYM(jpatcher_get_parentclass, "parentclass")
JACCESS_GETSYM(jpatcher_get_vekclass, "vekclass")
t_symbol *jbox_get_vekclass(t_object *x) VEK_ALIAS(jpatcher_get_vekclass);

// "locked" has just its setter here, shared with views through the alias; it keeps the low 8 bits,
// so 256 unlocks.
JACCESS_GETLONG(jpatcher_get_count, "count")
JACCESS_GETCHAR(jpatcher_get_noedit, "noedit")
JACCESS_GETCHAR(jpatcher_get_dirty, "dirty")
JACCESS_GETCHAR(jpatcher_get_fileversion, "fileversion")
JACCESS_SETCHAR(jpatcher_set_locked, "locked")
t_errcode patcherview_set_locked(t_object *x, t_atom_long v) VEK_ALIAS(jpatcher_set_locked);

t_errcode jpatcher_get_gridsize(t_object *p, double *x, double *y) {
    return jaccess_getpair(p, JSYM("gridsize"), x, y);
}

t_errcode jpatcher_set_gridsize(t_object *p, double x, double y) {
    // Both values travel as one point, so the attribute is set once per call, x before y.
    const t_pt size = {x, y};
    return object_attr_setpt(p, JSYM("gridsize"), &size);
}

// The aliases below run the same code; whether a patcher's or a view's "rect" changes depends on
// the object passed.
JACCESS_RECT(jpatcher_get_rect, jpatcher_set_rect, "rect")
t_errcode patcherview_get_rect(t_object *x, t_rect *r) VEK_ALIAS(jpatcher_get_rect);
t_errcode patcherview_set_rect(t_object *x, const t_rect *r) VEK_ALIAS(jpatcher_set_rect);

// Text fields share this pair, since the attribute has the same name there.
JACCESS_COLOR(jpatcher_get_bgcolor, jpatcher_set_bgcolor, "bgcolor")
t_errcode textfield_get_bgcolor(t_object *x, t_jrgba *c) VEK_ALIAS(jpatcher_get_bgcolor);
t_errcode textfield_set_bgcolor(t_object *x, const t_jrgba *c) VEK_ALIAS(jpatcher_set_bgcolor);

t_errcode jpatcher_get_defrect(t_object *p, t_rect *pr) {
    return object_attr_get_rect(p, JSYM("defrect"), pr);
}

t_atom_long jpatcher_uses_box_namespace(t_object *p) {
    // A symbol attribute that cannot be read as a symbol comes back null and counts as the box
    // namespace. For example "box" gives 1 and any other non-empty name 0.
    t_symbol *ns = object_attr_getsym(p, JSYM("classnamespace"));
    return !ns || ns == JSYM("") || ns == JSYM("box") ? 1 : 0;
}
