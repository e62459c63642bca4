// the patcher's box and cord operations: "remove", "replace", "deleteobj", "newpatchline", the
// lookups by scripting name, by cord ends and by the objects a cord joins, finding a view, the
// patcher's "notify" (selections mirrored between its views) and its class factory.
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The box or cord a reference atom names in the patcher, or null.
t_object *resolve(t_jpatcher *x, const t_atom *a) {
    // A symbol is taken as a box id, not as a scripting name; getnamedbox does the lookup by name.
    if (a->a_type == ATOM_SYM) {
        t_jbox *b = jpatcher_boxbyid(x, a->a_value.w_sym);
        return b ? &b->b_ob : nullptr;
    }
    if (a->a_type != ATOM_OBJ) return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(a));
    // The pointer may outlive its object, so it is validated before its class is asked for.
    if (!o || !object_valid(o)) return nullptr;
    if (object_classname(o) == JSYM("dictionary")) return jpatcher_resolvereference(o, x);
    // A cord of another patcher is refused, as is a box this patcher does not hold, so a message
    // to one patcher cannot delete through such a pointer in another.
    if (jpatchline_is(o)) return reinterpret_cast<t_jpatchline *>(o)->patcher == x ? o : nullptr;
    return jpatcher_holdsbox(x, o) ? o : nullptr;
}

void *remove_method(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // A message held by the debugger may be on its way through the objects concerned.
    if (argc <= 0 || !argv || msg_stack_inloop()) return jpatcher_result(VEK_ERR_GENERIC);
    std::vector<t_atom> refs(argv, argv + argc); // freeing may change what the caller holds
    // Each reference is resolved just before its own delete. Deleting one object can take others
    // with it, such as a box's cords, so resolving them all up front would leave stale pointers in
    // the list.
    for (const t_atom &a : refs)
        if (t_object *o = resolve(x, &a)) jpatcher_deleteobj(x, o);
    return jpatcher_result(VEK_ERR_NONE);
}

void *deleteobj_method(t_jpatcher *x, t_object *o) {
    jpatcher_deleteobj(x, o);
    return nullptr;
}

// The return value reports success even when no cord was made; the caller learns the outcome from
// rv, which holds a null object when the dictionary has no "patchline" entry or the cord could not
// be created.
void *newpatchline(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv, t_atom *rv) {
    t_object *line = nullptr;
    t_dictionary *l = nullptr;
    if (argc > 0 && argv && atomisdictionary(argv) &&
        dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(argv)), JSYM("patchline"),
                                 &l) == VEK_ERR_NONE &&
        l) {
        t_atom args[2];
        atom_setobj(args, &x->p_ob);
        atom_setobj(args + 1, &l->d_ob);
        line =
            static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("jpatchline"), 2, args));
    }
    if (rv) atom_setobj(rv, line);
    return jpatcher_result(VEK_ERR_NONE);
}

void *getnamedbox(t_jpatcher *x, t_symbol *name) {
    t_object *o = nullptr;
    if (!x->p_nametable || !name || hashtab_lookup(x->p_nametable, name, &o) != VEK_ERR_NONE)
        return nullptr;
    return o;
}

// Scripts usually know the object inside a box, not the box. A box with nothing inside stands for
// itself.
t_object *inner_of(t_jbox *b) {
    return b ? (b->b_firstin ? b->b_firstin : &b->b_ob) : nullptr;
}

// The first cord the test accepts, in one walk of the list (the test only reads the cord).
template <typename Test> t_jpatchline *first_line(t_jpatcher *x, Test test) {
    void *found = nullptr;
    auto accepts = [](void *item, void *arg) -> t_atom_long {
        return (*static_cast<Test *>(arg))(static_cast<t_jpatchline *>(item)) ? 1 : 0;
    };
    linklist_findfirst(x->p_lines, &found, accepts, &test);
    return static_cast<t_jpatchline *>(found);
}

// Matches the objects inside the boxes at both ends, where jpatcher_findline compares the boxes
// themselves; outlet and inlet must match as well.
void *linefromobjects(t_jpatcher *x, t_object *src, t_object *dst, t_ptr_int outlet,
                      t_ptr_int inlet) {
    return first_line(x, [=](t_jpatchline *l) {
        return inner_of(l->box1) == src && inner_of(l->box2) == dst && l->outletnum == outlet &&
               l->inletnum == inlet;
    });
}

// "replace": the box dictionary of D's first entry takes each named box's place.

// The cords attached to the box as cord entries ({"patchline": L}), owned by the atoms.
std::vector<t_atom> bag_lines(t_jpatcher *x, t_jbox *b) {
    std::vector<t_atom> entries;
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(x->p_lines)) {
        if (l->box1 != b && l->box2 != b) continue;
        t_dictionary *entry = dictionary_new();
        t_dictionary *inner = dictionary_new();
        if (!entry || !inner) {
            if (entry) object_free(entry);
            if (inner) object_free(inner);
            continue;
        }
        object_method(&l->ob, JSYM("appendtodictionary"), inner);
        // The inner dictionary now belongs to the entry, so freeing the entry frees both.
        dictionary_appenddictionary(entry, JSYM("patchline"), inner);
        t_atom a;
        atom_setobj(&a, &entry->d_ob);
        entries.push_back(a);
    }
    return entries;
}

// The old entry is deleted first so that the key ends up with the new value alone.
void set_atoms(t_dictionary *d, const char *key, t_atom_long n, const t_atom *v) {
    dictionary_deleteentry(d, gensym(key));
    dictionary_appendatoms(d, gensym(key), n, const_cast<t_atom *>(v));
}

void set_rect(t_dictionary *d, const char *key, double x, double y, double w, double h) {
    t_atom r[4];
    atom_setfloat(r, x);
    atom_setfloat(r + 1, y);
    atom_setfloat(r + 2, w);
    atom_setfloat(r + 3, h);
    // If either side is 0 only the position is written: 30 40 100 0 becomes the two atoms 30 40,
    // and the box's own default size can apply.
    set_atoms(d, key, w != 0 && h != 0 ? 4 : 2, r);
}

// Anything shorter than four atoms counts as no size and gives 0 and 0. The atoms belong to the
// dictionary and are not freed here, unlike the copy that keep_attr receives.
void size_of(t_dictionary *d, const char *key, double *w, double *h) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    *w = *h = 0;
    if (dictionary_getatoms(d, gensym(key), &n, &v) == VEK_ERR_NONE && n >= 4) {
        *w = atom_getfloat(v + 2);
        *h = atom_getfloat(v + 3);
    }
}

// Copies the old box's attribute into B under its name.
void keep_attr(t_dictionary *b, t_jbox *old, const char *name, bool skipempty) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (object_attr_getvalueof(&old->b_ob, gensym(name), &n, &v) != VEK_ERR_NONE) return;
    bool empty = n == 0 || (n == 1 && v[0].a_type == ATOM_SYM && v[0].a_value.w_sym == JSYM(""));
    if (!(skipempty && empty)) set_atoms(b, name, n, v);
    if (v) sysmem_freeptr(v);
}

// Works in three stages: read cords, place and z-order from the old box, delete it, then restore D
// with the saved cords. Nothing may touch old after the delete. The sizes come from the caller
// because each round rewrites B's rect entries, and a round for a box outside the presentation
// removes the presentation size altogether.
void replace_one(t_jpatcher *x, t_dictionary *d, t_dictionary *b, t_jbox *old, bool keep,
                 const double sizes[4]) {
    std::vector<t_atom> lines = bag_lines(x, old);
    t_rect pr = old->b_patching_rect, sr = old->b_presentation_rect;
    bool inpresentation = old->b_presentation != 0;
    void *next = nullptr;
    // The next box in the list lies directly in front of the old one. Null means the old box was
    // frontmost, which becomes "orderfront" below.
    linklist_next(x->p_boxes, old, &next);
    auto *front = static_cast<t_jbox *>(next);
    dictionary_deleteentry(b, JSYM("id"));
    // The new box takes over the old id, so the saved cords and references by id find it in the
    // old one's place.
    dictionary_appendsym(b, JSYM("id"), old->b_id);
    if (keep) {
        keep_attr(b, old, "varname", false);
        keep_attr(b, old, "annotation", true);
        keep_attr(b, old, "hint", true);
        for (const char *name : {"background", "hidden", "ignoreclick"})
            keep_attr(b, old, name, false);
    }
    dictionary_deleteentry(b, JSYM("patching_position"));
    dictionary_deleteentry(b, JSYM("patching_rect"));
    // The place is the old box's and the size is the new one's. Without a size the entry is called
    // "patching_position" and holds two atoms.
    set_rect(b, sizes[0] != 0 && sizes[1] != 0 ? "patching_rect" : "patching_position", pr.x, pr.y,
             sizes[0], sizes[1]);
    dictionary_deleteentry(b, JSYM("presentation_position"));
    dictionary_deleteentry(b, JSYM("presentation_rect"));
    dictionary_deleteentry(b, JSYM("presentation"));
    if (inpresentation) {
        // Without a presentation size of its own the new box borrows its patching size: sizes of
        // 80, 22, 0, 0 give a presentation rect of 80 by 22 at the old presentation position.
        bool own = sizes[2] != 0 && sizes[3] != 0;
        double w = own ? sizes[2] : sizes[0], h = own ? sizes[3] : sizes[1];
        set_rect(b, w != 0 && h != 0 ? "presentation_rect" : "presentation_position", sr.x, sr.y, w,
                 h);
        dictionary_appendlong(b, JSYM("presentation"), 1);
    }
    dictionary_deleteentry(b, JSYM("orderbefore"));
    dictionary_deleteentry(b, JSYM("orderfront"));
    if (front)
        dictionary_appendsym(b, JSYM("orderbefore"), front->b_id);
    else
        dictionary_appendlong(b, JSYM("orderfront"), 1);
    // The old box goes before the new one is made, because both carry the same id and, with keep,
    // the same scripting name.
    jpatcher_deleteobj(x, &old->b_ob);
    dictionary_deleteentry(d, JSYM("lines"));
    dictionary_appendatoms(d, JSYM("lines"), static_cast<t_atom_long>(lines.size()), lines.data());
    jpatcher_restorefromdictionary(x, d);
    // The cords belong to this box alone; left in D, they would stay in the caller's dictionary
    // after the last round.
    dictionary_deleteentry(d, JSYM("lines"));
}

// Takes the dictionary, an optional long that asks to keep the old box's attributes, then the
// boxes to replace. The caller's dictionary is changed on the way: its first box entry is
// rewritten and its "lines" entry is removed.
void *replace(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 2 || !argv || !atomisdictionary(argv)) return jpatcher_result(VEK_ERR_GENERIC);
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    t_atom_long first = 1;
    bool keep = false;
    // Box references are symbols or objects, so a long in this place can only be the flag. For D 1
    // obj-3 obj-5 the references start at index 2, without the flag at index 1.
    if (argv[1].a_type == ATOM_LONG) {
        keep = atom_getlong(argv + 1) != 0;
        first = 2;
    }
    t_atom_long n = 0;
    t_atom *entries = nullptr;
    t_dictionary *b = nullptr;
    if (dictionary_getatoms(d, JSYM("boxes"), &n, &entries) != VEK_ERR_NONE || n < 1 ||
        !atomisdictionary(entries) ||
        dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(entries)), JSYM("box"),
                                 &b) != VEK_ERR_NONE ||
        !b)
        return jpatcher_result(VEK_ERR_GENERIC);
    double sizes[4];
    // Read once before the first round, while B still holds the sizes it arrived with.
    size_of(b, "patching_rect", &sizes[0], &sizes[1]);
    size_of(b, "presentation_rect", &sizes[2], &sizes[3]);
    std::vector<t_atom> refs(argv + first, argv + argc);
    // References that name no box of the patcher, cords included, are skipped without an error.
    for (const t_atom &a : refs)
        if (t_jbox *old = jpatcher_atomtobox(x, &a)) replace_one(x, d, b, old, keep, sizes);
    return jpatcher_result(VEK_ERR_NONE);
}

void *grabfocus(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_OBJ) return jpatcher_result(VEK_ERR_GENERIC);
    if (auto *b = static_cast<t_jbox *>(atom_getobj(argv)))
        jpatcher_boxnotify(b, JSYM("grabfocus"), x);
    return jpatcher_result(VEK_ERR_NONE);
}

// Selection mirrored between the views of one patcher (its patching and presentation views).
// One drag and one list of tinged views for the whole program: only one drag runs at a time.
bool g_dragging = false;
// Filled at "startmoveboxes" and emptied at "endmoveboxes". It holds plain pointers, and a view
// can be freed in between, so fade_tinged validates each one before use.
std::vector<std::pair<t_object *, t_atom>> g_tinged;

bool is_view_of(t_jpatcher *x, void *o) {
    return o && x->p_views && linklist_objptr2index(x->p_views, o) >= 0;
}

// Sends the sender's selection as "tinge" to every other unlocked view showing the other mode;
// with keep, remembers each view reached and its answer.
void mirror(t_jpatcher *x, t_object *sender, bool keep) {
    t_atom_long n = 0;
    t_atom *selected = nullptr;
    object_attr_getvalueof(sender, JSYM("selectedboxes"), &n, &selected);
    t_atom_long presentation = object_attr_getlong(sender, JSYM("presentation"));
    for (t_object *v : jpatcher_listitems<t_object>(x->p_views)) {
        if (v == sender || object_attr_getlong(v, JSYM("locked")) ||
            object_attr_getlong(v, JSYM("presentation")) == presentation)
            continue;
        t_atom answer;
        // Starts as a null object so that a view which sets no answer still leaves a defined atom
        // to store.
        atom_setobj(&answer, nullptr);
        object_method_typed(v, JSYM("tinge"), n, selected, &answer);
        if (keep) g_tinged.emplace_back(v, answer);
    }
    if (selected) sysmem_freeptr(selected);
}

void fade_tinged() {
    std::vector<std::pair<t_object *, t_atom>> tinged;
    // The swap empties the shared list before any message goes out, so a view that causes new
    // entries while fading cannot disturb the vector being walked.
    tinged.swap(g_tinged);
    for (auto &[view, answer] : tinged)
        if (object_valid(view)) object_method_typed(view, JSYM("fadetinge"), 1, &answer, nullptr);
}

// During a drag the selection can change many times, so those changes are not mirrored one by one:
// "startdrag" raises the flag, and "enddrag" lowers it and mirrors the final selection once.
// Moving boxes mirrors with keep, so that the same views can be faded afterwards.
void view_notified(t_jpatcher *x, t_object *view, t_symbol *msg, void *data) {
    if (msg == JSYM("attr_modified")) {
        auto *name = data ? static_cast<t_symbol *>(object_method(data, JSYM("getname"))) : nullptr;
        if (name == JSYM("selectedboxes") && !g_dragging) mirror(x, view, false);
    } else if (msg == JSYM("enddrag")) {
        g_dragging = false;
        mirror(x, view, false);
    } else if (msg == JSYM("startdrag")) {
        g_dragging = true;
    } else if (msg == JSYM("startmoveboxes")) {
        mirror(x, view, true);
    } else if (msg == JSYM("endmoveboxes")) {
        fade_tinged();
    }
}

// The patcher as a client of the objects it is attached to.
void *notify(t_jpatcher *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (is_view_of(x, sender)) {
        // A lone view has no other view to mirror to, so its messages are ignored, drag messages
        // included.
        if (linklist_getsize(x->p_views) > 1)
            view_notified(x, static_cast<t_object *>(sender), msg, data);
        return jpatcher_result(VEK_ERR_NONE);
    }
    if (sender == x) {
        if (msg == JSYM("attr_modified") && data) {
            auto *name = static_cast<t_symbol *>(object_method(data, JSYM("getname")));
            // Only attributes whose own "paint" attribute is set cause a redraw; a change to any
            // other leaves the views alone.
            if (name && object_attr_attr_getlong(&x->p_ob, name, JSYM("paint"))) jpatcher_redraw(x);
        }
        return jpatcher_result(VEK_ERR_NONE);
    }
    // The project is being freed, so the pointer is cleared before anything can follow it.
    if (msg == JSYM("free") && sender && sender == x->p_project) x->p_project = nullptr;
    if (msg == JSYM("defaultvaluechanged"))
        jpatcher_defaultvaluechanged(x, sender, static_cast<struct defaults_change *>(data));
    return jpatcher_result(VEK_ERR_NONE);
}

} // namespace

// The flags add up: 1 wants a visible view, 2 one with a frame component, 4 goes on to the parent
// patchers when this one has no match. So 7 finds the visible framed view nearest to the patcher,
// and 0 simply takes its first view.
t_object *jpatcher_findview(t_jpatcher *x, t_atom_long flags) {
    for (; x; x = (flags & 4) ? jpatcher_parentpatcher(x) : nullptr)
        for (t_atom_long i = 0; x->p_views && i < linklist_getsize(x->p_views); ++i) {
            auto *view = static_cast<t_object *>(linklist_getindex(x->p_views, i));
            if ((flags & 1) && !object_attr_getlong(view, JSYM("visible"))) continue;
            if ((flags & 2) && !object_method(view, JSYM("getframecomponent"))) continue;
            return view;
        }
    return nullptr;
}

t_jbox *jpatcher_atomtobox(t_jpatcher *x, const t_atom *a) {
    if (!x || !a) return nullptr;
    t_object *o = resolve(x, a); // may be a cord, or the object inside a box
    return jpatcher_holdsbox(x, o) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

// Both ends and both numbers must match; of several equal cords the first in the patcher's list is
// returned.
t_object *jpatcher_findline(t_jpatcher *x, t_jbox *src, t_atom_long outlet, t_jbox *dst,
                            t_atom_long inlet) {
    if (!x) return nullptr;
    t_jpatchline *l = first_line(x, [=](t_jpatchline *c) {
        return c->box1 == src && c->box2 == dst && c->outletnum == outlet && c->inletnum == inlet;
    });
    return l ? &l->ob : nullptr;
}

void jpatcher_deleteobj(t_jpatcher *x, t_object *obj) {
    if (!x || !obj) return;
    // Boxes and cords tell the views "free" as they go.
    object_free(obj);
}

t_jbox *jpatcher_getnamedbox(t_jpatcher *x, t_symbol *name) {
    return x ? static_cast<t_jbox *>(getnamedbox(x, name)) : nullptr;
}

// The type given with each method fixes how it is called: ATOM_LISTARGS passes symbol, count and
// atoms, ATOM_LISTRESULT adds the atom for the result, and ATOM_CCALL passes the C arguments as
// they are. as_method hides the signature, so a mismatch is not caught when compiling; change
// function and type together.
void jpatcher_addboxmethods(t_class *c) {
    class_addmethod(c, as_method(remove_method), "remove", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(replace), "replace", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(deleteobj_method), "deleteobj", ATOM_CCALL, 0);
    class_addmethod(c, as_method(newpatchline), "newpatchline", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(getnamedbox), "getnamedbox", ATOM_CCALL, 0);
    class_addmethod(c, as_method(linefromobjects), "linefromobjects", ATOM_CCALL, 0);
    class_addmethod(c, as_method(grabfocus), "grabfocus", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(notify), "notify", ATOM_CCALL, 0);
}
