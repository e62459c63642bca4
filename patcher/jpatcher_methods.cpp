// jpatcher methods: titles and names, the background colour in the old form, the scripting name
// of the newest box, disposal, the box that holds the patcher ("imbed", "allowmod") and the small
// get/set calls other code makes directly.
#include <cstdio>

#include "runtime/host/narrow.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "runtime/host/object.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/patchertab.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_oldgraphics.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

void *settitle(t_jpatcher *x, t_symbol *title) {
    x->p_title = title ? title : JSYM("");
    jpatcher_patchernotify(x, JSYM("title"));
    return nullptr;
}

void *getname(t_jpatcher *x, t_symbol **out) {
    if (out) *out = x->p_name;
    return nullptr;
}

void *setname(t_jpatcher *x, t_symbol *name) {
    x->p_name = name ? name : JSYM("");
    jpatcher_patchernotify(x, JSYM("title"));
    return nullptr;
}

// "patcher" and "p" name the patcher from their atoms, as the old text form gives it.
void *patcher_method(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    setname(x, jpatcher_atomstext(static_cast<t_atom_long>(argc), argv));
    return nullptr;
}

void *brgba(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_jrgba c = {0, 0, 0, 1};
    atoms_to_jrgba(static_cast<t_atom_long>(argc), argv, &c);
    double v[4] = {c.red, c.green, c.blue, c.alpha};
    object_attr_setdouble_array(&x->p_ob, JSYM("bgcolor"), 4, v);
    jpatcher_redraw(x);
    return nullptr;
}

void *brgb(t_jpatcher *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    constexpr t_atom_long kMax = 255;
    t_atom c[4];
    for (t_atom_long i = 0; i < 3; ++i) {
        t_atom_long v = i < argc && argv ? atom_getlong(argv + i) : 0;
        atom_setfloat(c + i, static_cast<double>(v < 0 ? 0 : (v > kMax ? kMax : v)) / kMax);
    }
    atom_setfloat(c + 3, 1.0);
    return brgba(x, s, 4, c);
}

void *snaptogrid_notify(t_jpatcher *x) {
    jpatcher_patchernotify(x, JSYM("snaptogrid"));
    return nullptr;
}

void *objectname(t_jpatcher *, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *newest = JSYM("g_vek_newest_box")->s_thing;
    if (!newest || !object_valid(newest)) return nullptr;
    t_symbol *name = argc > 0 && argv && argv->a_type == ATOM_SYM ? atom_getsym(argv) : JSYM("");
    object_attr_setsym(newest, JSYM("varname"), name);
    return nullptr;
}

void *dispose_task(t_jpatcher *x, t_symbol *, short, t_atom *) {
    object_free(x->p_box ? static_cast<void *>(x->p_box) : x);
    return nullptr;
}

// Deferred: the message may come from an object inside the patcher, whose method is still
// running. A queued disposal goes with the patcher when something frees it first.
void *dispose(t_jpatcher *x) {
    defer_low(x, fn(dispose_task), nullptr, 0, nullptr);
    return nullptr;
}

void *getvnewobj(t_jpatcher *x) {
    return x->p_box;
}

void *getvnewobjparent(t_jpatcher *x) {
    return x->p_box ? x->p_box->b_patcher : nullptr;
}

void *getcompiledflag(t_jpatcher *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->p_compiled));
}

void *setcompiledflag(t_jpatcher *x, t_ptr_int flag) {
    x->p_compiled = static_cast<char>(flag);
    return nullptr;
}

void *getboxnames(t_jpatcher *x, t_atom_long *count, t_symbol ***names) {
    if (count) *count = 0;
    if (names) *names = nullptr;
    if (x->p_nametable && count && names) hashtab_getkeys(x->p_nametable, count, names);
    return nullptr;
}

void *setclassnamespace(t_jpatcher *x, t_symbol *ns) {
    x->p_classnamespace = ns;
    return nullptr;
}

// Flags a patcher put into a box takes from its new parent where it has none of its own.
void inherit_flags(t_jpatcher *x, const t_jpatcher *parent) {
    if (!x->p_noedit) x->p_noedit = parent->p_noedit;
    if (!x->p_noeditbyparent) x->p_noeditbyparent = parent->p_noeditbyparent;
    if (!x->p_modsallowed) x->p_modsallowed = parent->p_modsallowed;
    if (!x->p_classinstance) x->p_classinstance = parent->p_classinstance;
}

void *imbed(t_jpatcher *x, t_jbox *box) {
    if (x->p_box && !x->p_modsallowed) {
        error("patcher: already in a box");
        return nullptr;
    }
    x->p_box = box;
    x->p_imbed = 1;
    for (t_jbox *b : jpatcher_boxes(x))
        if (object_valid(&b->b_ob) && zgetfn(&b->b_ob, JSYM("imbed")))
            object_method(&b->b_ob, JSYM("imbed"), box);
    jpatcher_patchernotify(x, JSYM("imbed"));
    object_notify(x, JSYM("imbed"), box);
    if (box && box->b_patcher) inherit_flags(x, box->b_patcher);
    if (x->p_tabentry && box && box->b_patcher)
        patchertabimpl_attach(x->p_tabentry, box->b_patcher);
    return nullptr;
}

void allow_below(t_jpatcher *x) {
    x->p_modsallowed = 1;
    for (t_jpatcher *sub : jpatcher_subpatchers(x))
        if (!sub->p_path) allow_below(sub);
}

// An abstraction's instance may be changed in place: its own top patcher (the first one up
// with a file of its own) and the embedded patchers below it allow modification.
void *allowmod(t_jpatcher *x) {
    t_jpatcher *own = x;
    while (own && !own->p_path) {
        t_jpatcher *up = jpatcher_parentpatcher(own);
        own = up != own ? up : nullptr;
    }
    if (!own) return nullptr;
    allow_below(own);
    object_attr_setsym(&x->p_ob, JSYM("toolbarid"), x->p_savetoolbarid);
    return nullptr;
}

void *makemixerpatcherowner(t_jpatcher *x) {
    if (x->p_qelem) qelem_set(x->p_qelem);
    return nullptr;
}

} // namespace

// Symbols keep their own text: a title of one symbol with spaces is that symbol.
t_symbol *jpatcher_atomstext(t_atom_long argc, t_atom *argv) {
    constexpr t_atom_long kTextMax = 512; // 511 characters and the end
    char text[kTextMax] = "";
    char *out = text;
    t_atom_long size = kTextMax;
    if (argc > 0 && argv) atom_gettext(argc, argv, &size, &out, ATOM_GETTEXT_SYM_RAW);
    return gensym(text);
}

short jpatcher_getboxfont(t_jpatcher *x, short fontnumber, short *size, t_symbol **name) {
    const t_jpatcher_oldstate *font = x ? x->p_oldstate : nullptr;
    if (!font || font->o_value == -1) {
        if (name) *name = fontinfo_getname(fontnumber);
        return fontnumber;
    }
    if (size) *size = narrow_wrapped<short>(static_cast<t_atom_long>(font->o_number));
    if (name) *name = font->o_name;
    return 0;
}

t_atom_long object_box_classis(t_object *x, t_symbol *classname) {
    t_object *box = x ? object_attr_getobj(x, JSYM("box")) : nullptr;
    return box && object_valid(box) && object_classname(box) == classname ? 1 : 0;
}

void jpatcher_addmethodsofnames(t_class *c) {
    class_addmethod(c, fn(settitle), "settitle", ATOM_CCALL, 0);
    class_addmethod(c, fn(getname), "getname", ATOM_CCALL, 0);
    class_addmethod(c, fn(setname), "setname", ATOM_CCALL, 0);
    class_addmethod(c, fn(patcher_method), "patcher", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(patcher_method), "p", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(brgb), "brgb", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(brgba), "brgba", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(snaptogrid_notify), "snaptogrid_notify", 0);
    class_addmethod(c, fn(objectname), "objectname", ATOM_LISTARGS, 0);
    class_addmethod(c, fn(dispose), "dispose", 0);
    class_addmethod(c, fn(getvnewobj), "getvnewobj", ATOM_CCALL, 0);
    class_addmethod(c, fn(getvnewobjparent), "getvnewobjparent", ATOM_CCALL, 0);
    class_addmethod(c, fn(getcompiledflag), "getcompiledflag", ATOM_CCALL, 0);
    class_addmethod(c, fn(setcompiledflag), "setcompiledflag", ATOM_CCALL, 0);
    class_addmethod(c, fn(getboxnames), "getboxnames", ATOM_CCALL, 0);
    class_addmethod(c, fn(setclassnamespace), "setclassnamespace", ATOM_SYM, 0);
    class_addmethod(c, fn(imbed), "imbed", ATOM_CCALL, 0);
    class_addmethod(c, fn(allowmod), "allowmod", ATOM_CCALL, 0);
    class_addmethod(c, fn(makemixerpatcherowner), "makemixerpatcherowner", 0);
}
