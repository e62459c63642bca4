// box operations: the common box methods that reach the object inside a box ("message",
// "subpatcher", "understands", "bpupdate"), the box's own notification handler, the drag
// hilite, and the requests a box makes of its patcher (focus, captions, replacement).
#include <optional>

#include "patcher/jboxes_internal.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_attr.h"
#include "vek_critical.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// The object inside the box other than the box itself, or null.
t_object *inner(t_jbox *b) {
    return b->b_firstin && b->b_firstin != &b->b_ob ? b->b_firstin : nullptr;
}

// Whether a typed send of the selector would find a method (its own, an attribute's or
// "anything"), so that an unknown selector is dropped without the lookup's error.
bool understands(t_object *o, t_symbol *s) {
    return zgetfn(o, s) || object_attr_get(o, s) || zgetfn(o, JSYM("anything"));
}

void *message(t_jbox *b, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_object *o = b->b_firstin;
    if (!o || argc < 1 || !argv) return nullptr;
    t_symbol *s = argv->a_type == ATOM_SYM ? atom_getsym(argv) : JSYM("");
    if (!understands(o, s)) return nullptr;
    std::optional<short> n = narrow_checked<short>(argc - 1);
    if (!n) {
        object_error(&b->b_ob, "message too long (\"%s\")", s->s_name);
        return nullptr;
    }
    if (t_messlist *e = typedmess_lookup(o, s, 0)) typedmess_call(argv + 1, o, e, s, *n);
    return nullptr;
}

void *subpatcher(t_jbox *b, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    t_object *o = inner(b);
    if (!o || !rv) return nullptr;
    t_atom_long n = argc > 0 && argv ? atom_getlong(argv) : 0;
    atom_setobj(rv, object_subpatcher(o, &n, nullptr));
    return nullptr;
}

void *understands_method(t_jbox *b, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (!rv) return nullptr;
    t_object *o = b->b_firstin;
    t_symbol *s = argc > 0 && argv && argv->a_type == ATOM_SYM ? atom_getsym(argv) : nullptr;
    atom_setlong(rv, o && s && zgetfn(o, s) ? 1 : 0);
    return nullptr;
}

void *bpupdate(t_jbox *b, void *data) {
    if (t_object *o = b->b_firstin) object_method(o, JSYM("pupdate"), data);
    return nullptr;
}

void *boxdump(t_jbox *b) {
    t_object *o = b->b_firstin ? b->b_firstin : &b->b_ob;
    post("jbox: varname=[%s] vekclass=[%s] background=[%d]", b->b_varname->s_name,
         object_classname(o)->s_name, static_cast<int>(b->b_background));
    return nullptr;
}

void *dynlet_begin(t_jbox *) {
    critical_enter(0);
    return nullptr;
}

void *dynlet_end(t_jbox *b) {
    jbox_dynlet_update(b);
    critical_exit(0);
    return nullptr;
}

void *dynlet_update(t_jbox *b) {
    jbox_dynlet_update(b);
    return nullptr;
}

void *iosetup(t_jbox *b, t_object *o) {
    b->b_drawfirstin = o && object_class(o)->c_noinlet ? 0 : 1;
    jbox_updateiolets(b);
    return nullptr;
}

void set_draghilite(t_jbox *b, char on) {
    b->b_draghilite = on;
    jbox_redraw(b);
}

void *dragenter(t_jbox *b) {
    set_draghilite(b, 1);
    return nullptr;
}

void *dragexit(t_jbox *b) {
    set_draghilite(b, 0);
    return nullptr;
}

void *ignore(t_jbox *) {
    return nullptr;
}

void tell(t_jbox *b, const char *what) {
    if (b && b->b_patcher) jpatcher_boxnotify(b, gensym(what), b->b_patcher);
}

// Whether the attribute object changed is one that paints ("paint" nonzero).
bool paints(t_object *attr) {
    return attr && object_attr_get(attr, JSYM("paint")) &&
           object_attr_getlong(attr, JSYM("paint")) != 0;
}

} // namespace

void jbox_addobjectmethods(t_class *c) {
    class_addmethod(c, as_method(message), "message", ATOM_LISTARGS, 0);
    for (const char *sel : {"help", "reference", "openquery"})
        class_addmethod(c, as_method(ignore), sel, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(subpatcher), "subpatcher", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(understands_method), "understands", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(bpupdate), "bpupdate", ATOM_CCALL, 0);
}

void jbox_addchainmethods(t_class *c) {
    class_addmethod(c, as_method(boxdump), "boxdump", ATOM_CCALL, 0);
    class_addmethod(c, as_method(iosetup), "iosetup", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dynlet_begin), "dynlet_begin", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dynlet_end), "dynlet_end", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dynlet_update), "dynlet_update", ATOM_CCALL, 0);
}

void jbox_adddragmethods(t_class *c) {
    class_addmethod(c, as_method(dragenter), "dragenter", ATOM_CCALL, 0);
    class_addmethod(c, as_method(dragexit), "dragexit", ATOM_CCALL, 0);
    class_addmethod(c, as_method(ignore), "dragmove", ATOM_CCALL, 0);
}

// "free" is not passed on: the object system sends it to a box attached to itself just before
// jbox_free, which tells the patcher itself, and the views must hear it once.
t_errcode jbox_notify(t_jbox *b, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (!b) return VEK_ERR_INVALID_PTR;
    if (sender == b && msg == JSYM("attr_modified") && paints(static_cast<t_object *>(data)))
        jbox_redraw(b);
    return VEK_ERR_NONE;
}

void jbox_grabfocus(t_jbox *b) {
    if (!b || !b->b_patcher) return;
    t_atom a;
    atom_setobj(&a, &b->b_ob);
    object_method_typed(&b->b_patcher->p_ob, JSYM("grabfocus"), 1, &a, nullptr);
}

void jbox_show_caption(t_jbox *b) {
    tell(b, "showcaption");
}

void jbox_hide_caption(t_jbox *b) {
    tell(b, "hidecaption");
}

void jbox_replaceobject(t_jbox *b, t_object *object) {
    if (!b || !b->b_patcher) return;
    t_atom args[2];
    atom_setobj(args, object);
    atom_setobj(args + 1, &b->b_ob);
    object_method_typed(&b->b_patcher->p_ob, JSYM("replace"), 2, args, nullptr);
}
