// jpatcher notifications: "patchernotify", "boxnotify" and "linenotify" to the views (deferred
// to the main thread when raised elsewhere), the name table (and the pvars following its names)
// and the cords kept on "boxnotify", the box listeners, the messages that address the views, a
// changed object default, and the moves of boxes within the patcher's stacking order.
#include <cstring>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/servicehooks.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcher_services.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_oldgraphics.h"
#include "vek_post.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"
#include "vek_inout.h"
#include "vek_path.h"

namespace {

// Views are copied first: a view may leave the list while it is told.
void tell_views(t_jpatcher *x, t_symbol *selector, t_symbol *what, t_object *about) {
    if (!x->p_views) return;
    std::vector<t_object *> views = jpatcher_listitems<t_object>(x->p_views);
    t_atom av[2];
    atom_setsym(av, what);
    atom_setobj(av + 1, about);
    for (t_object *view : views)
        object_method_typed(view, selector, 2, av, nullptr);
}

void *deferred_patchernotify(t_jpatcher *x, t_symbol *what, short, t_atom *) {
    tell_views(x, JSYM("patchernotify"), what, &x->p_ob);
    return nullptr;
}

void *deferred_linenotify(t_jpatcher *x, t_symbol *what, short argc, t_atom *argv) {
    if (argc >= 2)
        tell_views(x, JSYM("linenotify"), what, static_cast<t_object *>(atom_getobj(argv + 1)));
    return nullptr;
}

void name_unset(t_jpatcher *x, t_jbox *box) {
    t_symbol *name = box->b_varname;
    if (!name || name == JSYM("")) return;
    object_notify(x, JSYM("varname_unset"), name);
    t_object *held = nullptr;
    if (x->p_nametable && hashtab_lookup(x->p_nametable, name, &held) == VEK_ERR_NONE &&
        held == &box->b_ob)
        hashtab_chuckkey(x->p_nametable, name);
    jpatcher_queuepvarupdate(x, name, false);
}

void name_set(t_jpatcher *x, t_jbox *box) {
    t_symbol *name = box->b_varname;
    if (!name || name == JSYM("") || !x->p_nametable) return;
    hashtab_store_safe(x->p_nametable, name, &box->b_ob);
    jpatcher_queuepvarupdate(x, name, true);
    object_notify(x, JSYM("varname_set"), name);
}

std::vector<t_jpatchline *> cords_touching(t_jpatcher *x, t_jbox *box) {
    std::vector<t_jpatchline *> found;
    for (t_jpatchline *line : jpatcher_listitems<t_jpatchline>(x->p_lines))
        if (line->box1 == box || line->box2 == box) found.push_back(line);
    return found;
}

void free_cords_of(t_jpatcher *x, t_jbox *box) {
    for (t_jpatchline *line : cords_touching(x, box)) // a cord leaves the list as it is freed
        if (linklist_objptr2index(x->p_lines, line) >= 0 && object_valid(&line->ob))
            object_free(&line->ob);
}

void cords_moved(t_jpatcher *x, t_jbox *box) {
    if (x->p_markmoved) {
        box->b_mark |= x->p_tempmask;
        return;
    }
    for (t_jpatchline *line : cords_touching(x, box))
        jpatcher_updateline(&line->ob, box, x);
}

// What rides on "boxnotify" before the views hear it.
void bookkeep(t_jpatcher *x, t_jbox *box, t_symbol *what) {
    bool freeing = what == JSYM("free");
    if (freeing && x->p_newobjects) linklist_chuckobject(x->p_newobjects, box);
    if (what == JSYM("varname_unset") || freeing)
        name_unset(x, box);
    else if (what == JSYM("varname_set"))
        name_set(x, box);
}

void handle_boxnotify(t_jpatcher *x, t_jbox *box, t_symbol *what) {
    bookkeep(x, box, what);
    tell_views(x, JSYM("boxnotify"), what, &box->b_ob);
    if (what == JSYM("free") && !x->p_freeingboxes)
        free_cords_of(x, box);
    else if (what == JSYM("patching_rect"))
        cords_moved(x, box);
}

// Deferred from another thread: the box may be gone by now. A freed box was kept as an identity
// only; any other change is handled only while the box still lives in this patcher.
void *deferred_boxnotify(t_jpatcher *x, t_symbol *what, short argc, t_atom *argv) {
    if (argc < 2) return nullptr;
    auto *box = static_cast<t_jbox *>(atom_getobj(argv + 1));
    if (what == JSYM("free"))
        tell_views(x, JSYM("boxnotify"), what, reinterpret_cast<t_object *>(box));
    else if (box && object_valid(&box->b_ob) && x->p_boxes &&
             linklist_objptr2index(x->p_boxes, box) >= 0)
        handle_boxnotify(x, box, what);
    return nullptr;
}

void defer_two(t_jpatcher *x, method fn, t_symbol *what, t_object *about) {
    t_atom av[2];
    atom_setsym(av, what);
    atom_setobj(av + 1, about);
    defer_low(x, fn, what, 2, av);
}

t_object *end_object(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

void renumbered(t_jpatchline *l) {
    t_object *src = end_object(l->box1), *dst = end_object(l->box2);
    for (t_object *o : {src, dst})
        if (method m = zgetfn(o, JSYM("patchlineupdate")))
            m(o, &l->ob, reinterpret_cast<void *>(static_cast<t_ptr_int>(2)), src,
              reinterpret_cast<void *>(static_cast<t_ptr_int>(l->outletnum)), dst,
              reinterpret_cast<void *>(static_cast<t_ptr_int>(l->inletnum)));
}

t_object *first_view(t_jpatcher *x) {
    return x->p_views && linklist_getsize(x->p_views) > 0
               ? static_cast<t_object *>(linklist_getindex(x->p_views, 0))
               : nullptr;
}

void *view(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (!x->p_views || argc < 1 || !argv) return nullptr;
    std::vector<t_object *> views;
    if (argv->a_type == ATOM_LONG) {
        if (auto *v = static_cast<t_object *>(linklist_getindex(x->p_views, atom_getlong(argv))))
            views.push_back(v);
        ++argv;
        --argc;
    } else {
        views = jpatcher_listitems<t_object>(x->p_views);
    }
    if (argc < 1 || argv->a_type != ATOM_SYM) return nullptr;
    for (t_object *v : views)
        typedmess_checked(v, argv->a_value.w_sym, argc - 1, argv + 1);
    return nullptr;
}

void *getnthview(t_jpatcher *x, t_ptr_int n) {
    return x->p_views ? linklist_getindex(x->p_views, static_cast<t_atom_long>(n)) : nullptr;
}

template <const char *Selector> void *forward_long(t_jpatcher *x, t_atom_long value) {
    t_object *v = first_view(x);
    return v ? object_method(v, gensym(Selector), x,
                             reinterpret_cast<void *>(static_cast<t_ptr_int>(value)))
             : nullptr;
}

constexpr char kFullscreen[] = "fullscreen";
constexpr char kTopmost[] = "topmost";

void *savewindow(t_jpatcher *x, void *a, void *b) {
    t_object *v = first_view(x);
    return v ? object_method(v, JSYM("savewindow"), a, b) : nullptr;
}

// "selectbox" box: the first view opens the box's text for editing, all of it selected; without a
// view the box's reference is kept for the first view.
void *selectbox(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_object *v = first_view(x);
    t_jbox *b = argc > 0 && argv ? jpatcher_atomtobox(x, argv) : nullptr;
    if (!b) return nullptr;
    if (!v) {
        auto *ref = reinterpret_cast<t_object *>(jpatcher_makereference(&b->b_ob));
        t_atom a;
        atom_setobj(&a, ref);
        if (ref) jpatcher_keepvismessage(x, JSYM("selectbox"), 1, &a, ref);
        return nullptr;
    }
    object_method(v, JSYM("begineditbox"), b);
    object_method(v, JSYM("seteditboxhighlightedregion"), nullptr,
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(-1)));
    return nullptr;
}

// The outlet of the "thispatcher" object passing a message on: the symbol is bound to the place
// that holds it (null while no such object passes a message).
t_outlet *bound_outlet(const char *name) {
    auto *held = reinterpret_cast<t_outlet **>(gensym(name)->s_thing);
    return held ? *held : nullptr;
}

// "window" "setfont" name [size]: the font record of old text patchers takes the font's number
// and name ("Sans Serif" stands for the patcher's default font); a mapped name gets the number
// -200, a name no font has -100.
void setfont(t_jpatcher *x, t_ptr_int argc, t_atom *argv) {
    t_jpatcher_oldstate *font = x->p_oldstate;
    if (!font) return;
    t_symbol *name = argv[1].a_value.w_sym;
    long mapped = 0;
    if (name == JSYM("Sans Serif"))
        name = x->p_default_fontname;
    else
        name = fontmap_getmapping(name, &mapped);
    short number = -200;
    if (!mapped) {
        short known = fontinfo_getnumber(name);
        number = known == -1 ? -100 : known;
    }
    font->o_value = number;
    font->o_name = name;
    if (argc > 2 && (argv[2].a_type == ATOM_LONG || argv[2].a_type == ATOM_FLOAT))
        font->o_number = atom_getfloat(argv + 2);
}

// "window" "getsize" without a view: "window" "size" left top right bottom from the default
// rectangle, through the reply outlet of the "thispatcher" object passing the message.
void getsize(t_jpatcher *x) {
    t_outlet *out = bound_outlet("g_thispatcher_out");
    if (!out) return;
    const t_rect &r = x->p_defrect;
    t_atom a[5];
    atom_setsym(a, JSYM("size"));
    atom_setlong(a + 1, static_cast<t_atom_long>(r.x));
    atom_setlong(a + 2, static_cast<t_atom_long>(r.y));
    atom_setlong(a + 3, static_cast<t_atom_long>(r.x + r.width));
    atom_setlong(a + 4, static_cast<t_atom_long>(r.y + r.height));
    outlet_anything(out, JSYM("window"), 5, a);
}

// A window message without a view waits for the first view. An old text patcher that asks not to
// grow shows neither status bar nor toolbar.
void keep_window(t_jpatcher *x, t_ptr_int argc, t_atom *argv) {
    for (t_ptr_int i = 0; x->p_untitled && i < argc; ++i)
        if (argv[i].a_type == ATOM_SYM && argv[i].a_value.w_sym == JSYM("nogrow"))
            x->p_statusbarvisible = x->p_toolbarvisible = 0;
    jpatcher_keepvismessage(x, JSYM("window"), static_cast<t_atom_long>(argc), argv, nullptr);
}

// "window": "linecount" n is kept, "setfont" sets the font; any other message goes to the first
// view, or without a view "getsize" answers from the default rectangle and the rest is kept.
void *window(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_SYM) {
        error("patcher: window: bad arguments");
        return nullptr;
    }
    if (argv->a_value.w_sym == JSYM("linecount")) {
        if (argc > 1 && argv[1].a_type == ATOM_LONG) x->p_oldlinecount = atom_getlong(argv + 1);
        return nullptr;
    }
    if (argv->a_value.w_sym == JSYM("setfont")) {
        if (argc > 1 && argv[1].a_type == ATOM_SYM) setfont(x, argc, argv);
        return nullptr;
    }
    t_object *v = first_view(x);
    if (!v) {
        if (argv->a_value.w_sym == JSYM("getsize"))
            getsize(x);
        else
            keep_window(x, argc, argv);
        return nullptr;
    }
    bool exec = argv->a_value.w_sym == JSYM("exec") && object_attr_getlong(v, JSYM("visible"));
    char kept = x->p_windowflags[1];
    if (exec) x->p_windowflags[0] = x->p_windowflags[1] = 1;
    void *answer = object_method(v, JSYM("window"), x,
                                 reinterpret_cast<void *>(static_cast<t_ptr_int>(argc)), argv);
    if (exec) {
        x->p_windowflags[0] = 0;
        x->p_windowflags[1] = kept;
    }
    return answer;
}

// "path": the folder of the patcher's file, with a trailing slash, through the second outlet
// of the "thispatcher" object passing the message.
void *folderpath(t_jpatcher *x) {
    t_outlet *out = bound_outlet("g_thispatcher_out2");
    if (!out || !x->p_filename || !*x->p_filename->s_name || !x->p_path) return nullptr;
    char folder[MAX_PATH_CHARS + 2] = {};
    if (path_topathname(static_cast<t_pathid>(x->p_path), "", folder) != 0 || !*folder)
        return nullptr;
    size_t n = strlen(folder);
    if (folder[n - 1] != '/') {
        folder[n] = '/';
        folder[n + 1] = 0;
    }
    outlet_anything(out, gensym(folder), 0, nullptr);
    return nullptr;
}

// An object of the change's class whose attribute has a factory default follows the change when
// it still holds the old default.
void *follow_default(t_defaults_change *change, t_object *o) {
    if (!o || object_classname(o) != change->classname) return nullptr;
    t_object *cattr = class_attr_get(object_class(o), change->attrname);
    if (object_attr_attr_get(o, change->attrname, JSYM("defaultname")) ||
        (cattr && object_attr_get(cattr, JSYM("defaultname"))))
        defaults_hooks().defaults_replaceifunchanged(o, change);
    return nullptr;
}

} // namespace

void jpatcher_defaultvaluechanged(t_jpatcher *x, void *sender, t_defaults_change *change) {
    if (!x || !change || !change->attrname || !change->classname) return;
    t_object *own = nullptr;
    if (change->name && object_obex_lookup(x, JSYM("defaults"), &own) == VEK_ERR_NONE && own &&
        own != sender && object_attr_get(own, change->name))
        return; // the patcher's own defaults win
    follow_default(change, &x->p_ob);
    jpatcher_iterate(x, reinterpret_cast<method>(follow_default), change, 4, nullptr);
}

void jpatcher_updateline(t_object *line, t_jbox *box, t_jpatcher *x) {
    jpatcher_updateline_without(line, box, x, nullptr);
}

void jpatcher_updateline_without(t_object *line, t_jbox *box, t_jpatcher *x, void *gone) {
    auto *l = reinterpret_cast<t_jpatchline *>(line);
    if (!l || !box || (l->box1 != box && l->box2 != box)) return;
    jpatchline_renumber_without(line, gone);
    if (l->box2 == box && l->outlet) {
        outlet_sortconnections(l->outlet);
        renumbered(l);
    }
    if (object_valid(line))
        object_method(line, JSYM("straighten"));
    else
        error("method %s called on invalid object", "straighten");
    jpatcher_linenotify(line, JSYM("linechanged"), x);
}

void jpatcher_updatemarkedlines(t_jpatcher *x) {
    if (!x || !x->p_tempmask) return;
    // An update reaches the objects at the cord's ends, which may free a cord. A cord is updated
    // once: by its receiving end when that moved, whose update also re-sorts the outlet, else by
    // its sending end.
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(x->p_lines)) {
        if (!object_valid(&l->ob)) continue;
        if (l->box2 && jpatcher_box_istemp(l->box2, x))
            jpatcher_updateline(&l->ob, l->box2, x);
        else if (l->box1 && jpatcher_box_istemp(l->box1, x))
            jpatcher_updateline(&l->ob, l->box1, x);
    }
}

void jpatcher_redraw(t_jpatcher *x) {
    jpatcher_patchernotify(x, JSYM("redraw"));
}

void jpatcher_notifydirty(t_jpatcher *x) {
    for (; x; x = jpatcher_parentpatcher(x)) {
        jpatcher_patchernotify(x, JSYM("dirty"));
        if (x->p_path) break; // a patcher with a file of its own keeps its parents clean
    }
}

void jpatcher_addboxlistener(t_jpatcher *x, t_object *listener) {
    if (!x || !listener) return;
    if (!x->p_boxlisteners) x->p_boxlisteners = linklist_new();
    if (x->p_boxlisteners) linklist_append(x->p_boxlisteners, listener);
}

void jpatcher_removeboxlistener(t_jpatcher *x, t_object *listener) {
    if (!x || !x->p_boxlisteners) return;
    linklist_chuckobject(x->p_boxlisteners, listener);
    if (linklist_getsize(x->p_boxlisteners) > 0) return;
    linklist_chuck(x->p_boxlisteners);
    x->p_boxlisteners = nullptr;
}

void jpatcher_addviewcommandmethods(t_class *c) {
    class_addmethod(c, reinterpret_cast<method>(view), "view", ATOM_LISTARGS, 0);
    class_addmethod(c, reinterpret_cast<method>(getnthview), "getnthview", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(forward_long<kFullscreen>), "fullscreen", ATOM_LONG,
                    0);
    class_addmethod(c, reinterpret_cast<method>(forward_long<kTopmost>), "topmost", ATOM_LONG, 0);
    class_addmethod(c, reinterpret_cast<method>(savewindow), "savewindow", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(window), "window", ATOM_LISTARGS, 0);
    class_addmethod(c, reinterpret_cast<method>(selectbox), "selectbox", ATOM_LISTARGS, 0);
    class_addmethod(c, reinterpret_cast<method>(folderpath), "path", 0);
}

void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what) {
    if (!x || !what) return;
    if (systhread_ismainthread())
        tell_views(x, JSYM("patchernotify"), what, &x->p_ob);
    else
        defer_two(x, reinterpret_cast<method>(deferred_patchernotify), what, &x->p_ob);
    if (what == JSYM("title") && x->p_tabentry) {
        auto *host = static_cast<t_object *>(object_method(x->p_tabentry, JSYM("gethost")));
        if (jpatcher_is(host))
            jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(host), JSYM("tabschanged"));
    }
}

void jpatcher_boxnotify(t_jbox *box, t_symbol *what, t_jpatcher *x) {
    if (!box || !what || !x) return;
    if (systhread_ismainthread()) {
        handle_boxnotify(x, box, what);
        return;
    }
    if (what == JSYM("free")) {
        // The box's memory goes when this returns: its bookkeeping and its cords cannot wait
        // for the main thread. The scheduler holds off while they change.
        critical_enter(0);
        bookkeep(x, box, what);
        if (!x->p_freeingboxes) free_cords_of(x, box);
        critical_exit(0);
    }
    defer_two(x, reinterpret_cast<method>(deferred_boxnotify), what, &box->b_ob);
}

void jpatcher_linenotify(t_object *line, t_symbol *what, t_jpatcher *x) {
    if (!line || !what || !x) return;
    if (systhread_ismainthread())
        tell_views(x, JSYM("linenotify"), what, line);
    else
        defer_two(x, reinterpret_cast<method>(deferred_linenotify), what, line);
}

void jpatcher_removebox(t_jpatcher *x, t_jbox *b) {
    if (x && x->p_boxes) linklist_chuckobject(x->p_boxes, b);
}
