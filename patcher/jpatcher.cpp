// jpatcher: the patcher object: its class with attributes and methods, construction with its
// argument forms, reset and the strict teardown.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <vector>

#include "patcher/servicehooks.h"
#include "runtime/host/object.h"
#include "runtime/host/sysqelem.h"
#include "vek_eventcontext.h"
#include "graphics/servicehooks.h"
#include "runtime/host/servicehooks.h"
#include "objects/jsoundfile.h"
#include "objects/loadbang.h"
#include "patcher/uisymbols.h"
#include "patcher/boxgeometry_internal.h"
#include "patcher/clipboard_internal.h"
#include "patcher/jdrag.h"
#include "patcher/jpatcher.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcher_services.h"
#include "patcher/elementlabels.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "patcher/patcher_init.h"
#include "patcher/patchertab.h"
#include "patcher/textfield.h"
#include "storage/projects/project.h"
#include "transport/parameter.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jfont.h"
#include "vek_loading.h"
#include "vek_obex.h"
#include "vek_path.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Slots of the global patcher table.
constexpr t_atom_long kPatcherTableSlots = 197;
// Text of a unique key "pat-%ld".
constexpr size_t kKeyMax = 32;
// The presentation byte a viewless patcher keeps for any non-zero value (read back as -1).
constexpr char kPresentationOn = static_cast<char>(0xFF);
// Upper end of the clip add_attributes puts on "boxanimatetime".
constexpr t_atom_long kBoxAnimateMax = 10000;

// Null until the very end of jpatcher_initclass, which also uses it to run only once. Until it is
// set jpatcher_is answers false for any object, and jpatcher_new has no class to allocate from.
t_class *g_class = nullptr;
t_hashtab *g_patchers = nullptr; // unique key to patcher
// Only ever counts up, so a patcher that is reset gets a key no other patcher has had; the key it
// gave up is not handed out again.
t_atom_long g_keycounter = 1;
t_atom_long g_instances = 0;

// Interns text that is only known at run time, such as the type of an attribute row or a key just
// formatted.
t_symbol *S(const char *s) {
    return gensym(s);
}

// The byte offset of a member, in the form the attribute constructors and class_obexoffset_set
// take. Going through a member pointer keeps the rows tied to the struct: moving a field moves its
// offset with it.
template <typename T> t_ptr_int off(T t_jpatcher::*member) {
    const t_jpatcher *base = nullptr;
    return reinterpret_cast<t_ptr_int>(&(base->*member));
}

// Accessors and methods are called through generic pointers that return void *, so an error code
// travels inside the pointer. The step through t_ptr_int widens it first, which keeps a negative
// code negative.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// An output pair of n atoms for a getter.
t_atom *getter_out(t_atom_long *ac, t_atom **av, t_atom_long n) {
    // The count is written again after the call, so the getter reports exactly the n atoms it
    // fills whatever atom_alloc_array left there.
    char alloc = 0;
    // Null here means no array; each get_ helper tests for it before it writes an atom.
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    *ac = n;
    return *av;
}

void *get_long(t_atom_long *ac, t_atom **av, t_atom_long v) {
    if (t_atom *out = getter_out(ac, av, 1)) atom_setlong(out, v);
    return result(VEK_ERR_NONE);
}

void *get_obj(t_atom_long *ac, t_atom **av, void *v) {
    if (t_atom *out = getter_out(ac, av, 1)) atom_setobj(out, static_cast<t_object *>(v));
    return result(VEK_ERR_NONE);
}

// A null symbol goes out as the empty symbol, so a reader of the attribute never finds a symbol
// atom without a symbol.
void *get_sym(t_atom_long *ac, t_atom **av, t_symbol *v) {
    if (t_atom *out = getter_out(ac, av, 1)) atom_setsym(out, v ? v : JSYM(""));
    return result(VEK_ERR_NONE);
}

// v must point at n doubles in a row. get_rect passes the address of p_defrect.x with n = 4, so it
// relies on the four members of t_rect lying next to each other in the order x, y, width, height.
void *get_doubles(t_atom_long *ac, t_atom **av, const double *v, t_atom_long n) {
    if (t_atom *out = getter_out(ac, av, n))
        for (t_atom_long i = 0; i < n; ++i)
            atom_setfloat(out + i, v[i]);
    return result(VEK_ERR_NONE);
}

// A plain cast with no check, good only for an object known to be a patcher, as in the accessors
// of its own class. For an object from elsewhere ask jpatcher_is first, as jpatcher_subpatchers
// does.
t_jpatcher *P(t_object *x) {
    return reinterpret_cast<t_jpatcher *>(x);
}

// Attribute accessors of the computed and guarded attributes.

void *get_count(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, jpatcher_count(P(x)));
}

void *get_bgcount(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, jpatcher_bgcount(P(x)));
}

// The foreground boxes are those left over: with 12 boxes of which 3 are background the answer is
// 9. The background count walks the whole list each time; nothing is cached.
void *get_fgcount(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, jpatcher_count(P(x)) - jpatcher_bgcount(P(x)));
}

void *get_numviews(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, P(x)->p_views ? linklist_getsize(P(x)->p_views) : 0);
}

void *get_firstobject(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_linklist *l = P(x)->p_boxes;
    return get_obj(ac, av, l && linklist_getsize(l) ? linklist_getindex(l, 0) : nullptr);
}

void *get_lastobject(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    // Set to null first, so that an empty list gives a null object.
    void *last = nullptr;
    linklist_last(P(x)->p_boxes, &last);
    return get_obj(ac, av, last);
}

void *get_firstline(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_linklist *l = P(x)->p_lines;
    return get_obj(ac, av, l && linklist_getsize(l) ? linklist_getindex(l, 0) : nullptr);
}

// The first open view, or null for a patcher without one. That null is the switch for "rect",
// "presentation" and "zoomfactor": with a view they are read from the view, without one from the
// patcher's own field.
t_object *first_view(t_jpatcher *x) {
    t_linklist *l = x->p_views;
    return l && linklist_getsize(l) ? static_cast<t_object *>(linklist_getindex(l, 0)) : nullptr;
}

void *get_firstview(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, first_view(P(x)));
}

// An owner that titles the patcher answers "titleassoc" with its text.
void *get_fulltitle(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *p = P(x);
    // The owner is asked only if it has the method, and a null answer falls through to the
    // patcher's own title, then to its name. Titles are compared with the empty symbol by pointer,
    // which works because symbols are interned and reset_symbols never leaves these fields null.
    if (p->p_owner && zgetfn(p->p_owner, JSYM("titleassoc")))
        if (auto *text = static_cast<const char *>(object_method(p->p_owner, JSYM("titleassoc"))))
            return get_sym(ac, av, gensym(text));
    return get_sym(ac, av, p->p_title != JSYM("") ? p->p_title : p->p_name);
}

void *get_filename(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *p = P(x);
    // Without a file name the title stands in for it.
    bool named = p->p_filename && p->p_filename != JSYM("");
    return get_sym(ac, av, named ? p->p_filename : p->p_title);
}

// The full name of the file in the patcher's folder (the folder alone without a file name).
t_symbol *filepath_of(t_jpatcher *x) {
    bool named = x->p_filename && x->p_filename != JSYM("");
    // Only a negative p_path is turned into a folder. For zero or more the bare file name is the
    // whole answer, or the empty symbol when there is none.
    if (x->p_path >= 0) return named ? x->p_filename : JSYM("");
    char full[MAX_PATH_CHARS] = "";
    if (path_topotentialname(static_cast<t_pathid>(x->p_path), named ? x->p_filename->s_name : "",
                             full, 0) != 0)
        return JSYM("");
    return gensym(full);
}

void *get_filepath(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, filepath_of(P(x)));
}

void *get_savefilepath(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    // Climbs from box to patcher until one has a path: a subpatcher without a file, inside a
    // patcher saved on disk, answers with the file of the patcher around it. Only p_box is
    // followed here; an owner that names a parent is not asked.
    for (t_jpatcher *p = P(x); p;) {
        t_symbol *path = filepath_of(p);
        if (path != JSYM("")) return get_sym(ac, av, path);
        t_jpatcher *up = p->p_box ? p->p_box->b_patcher : nullptr;
        // A patcher whose box claims to lie in that same patcher would keep the loop going for
        // ever, so the climb ends there.
        p = up != p ? up : nullptr;
    }
    return get_sym(ac, av, JSYM(""));
}

void *get_pathname(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *p = P(x);
    // Gives the folder alone, by asking for the path of an empty file name in it. A patcher
    // without a negative path id, or a folder that can't be resolved, gives the empty symbol.
    char folder[MAX_PATH_CHARS] = "";
    if (p->p_path >= 0 || path_topathname(static_cast<t_pathid>(p->p_path), "", folder) != 0)
        return get_sym(ac, av, JSYM(""));
    return get_sym(ac, av, gensym(folder));
}

void *get_parentpatcher(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, jpatcher_parentpatcher(P(x)));
}

void *get_toppatcher(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, jpatcher_toppatcher(P(x)));
}

void *get_vekclass(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jbox *box = P(x)->p_box;
    // A patcher in a box answers with the class of that box; one without a box answers "jpatcher".
    return get_sym(ac, av,
                   box ? object_attr_getsym(&box->b_ob, JSYM("vekclass")) : JSYM("jpatcher"));
}

void *get_parentclass(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *parent = jpatcher_parentpatcher(P(x));
    return get_sym(ac, av, parent ? object_classname(parent) : JSYM(""));
}

void *get_numwindowviews(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom_long n = 0;
    // A view adds 1 only when it has the method and answers non-zero. Asking zgetfn first means a
    // view that lacks the method counts as 0 and isn't sent the message.
    for (t_object *view : jpatcher_listitems<t_object>(P(x)->p_views))
        n += zgetfn(view, JSYM("viewownswindow")) && object_method(view, JSYM("viewownswindow"));
    return get_long(ac, av, n);
}

void *get_filetype(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_sym(ac, av, jpatcher_getsavetype(P(x)));
}

void *get_rect(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    if (t_object *view = first_view(P(x)))
        return result(object_attr_getvalueof(view, JSYM("rect"), ac, av));
    return get_doubles(ac, av, &P(x)->p_defrect.x, 4);
}

// With a view open the new rectangle goes to the view and p_defrect is not written here. Fewer
// than four atoms are refused whole, so a rectangle is never half set.
void *set_rect(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return result(VEK_ERR_GENERIC);
    if (t_object *view = first_view(P(x)))
        return result(object_attr_setvalueof(view, JSYM("rect"), 4, av));
    t_rect &r = P(x)->p_defrect;
    r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return result(VEK_ERR_NONE);
}

void *get_showontab(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, jpatcher_getshowontab(P(x)));
}

void *set_showontab(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // A missing value counts as 0 and turns the setting off; it is not an error here, unlike in
    // set_locked or set_stored.
    jpatcher_setshowontab(P(x), ac > 0 && av ? atom_getlong(av) : 0);
    return result(VEK_ERR_NONE);
}

void *set_showrootpatcherontab(t_object *x, void *, t_atom_long ac, t_atom *av) {
    jpatcher_setshowrootpatcherontab(P(x), ac > 0 && av ? atom_getlong(av) : 0);
    return result(VEK_ERR_NONE);
}

void *get_dirty(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, jpatcher_isdirty(P(x)));
}

void *get_presentation(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    if (t_object *view = first_view(P(x)))
        return get_long(ac, av, object_attr_getlong(view, JSYM("presentation")));
    // The cast makes the stored 0xFF read as -1 on platforms where plain char is unsigned too;
    // without it the answer there would be 255.
    return get_long(ac, av, static_cast<signed char>(P(x)->p_presentation));
}

void *set_presentation(t_object *x, void *, t_atom_long ac, t_atom *av) {
    t_atom_long v = ac > 0 && av ? atom_getlong(av) : 0;
    t_jpatcher *p = P(x);
    // Without views the byte in the patcher is the only place for the state. With views each of
    // them gets the value and the byte stays as it was.
    if (!p->p_views || linklist_getsize(p->p_views) == 0) {
        p->p_presentation = v ? kPresentationOn : 0;
        return result(VEK_ERR_NONE);
    }
    // The size is read again on each turn, so the index can't run past the end if setting a view
    // takes one off the list.
    for (t_atom_long i = 0; i < linklist_getsize(p->p_views); ++i)
        object_attr_setlong(static_cast<t_object *>(linklist_getindex(p->p_views, i)),
                            JSYM("presentation"), v);
    return result(VEK_ERR_NONE);
}

// Goes down into every subpatcher, also those with a file of their own, where mark_clean would
// stop. It overwrites p_noedit at each level, so a subpatcher's earlier value is lost.
void set_noedit_tree(t_jpatcher *x, char value) {
    x->p_noedit = value;
    for (t_jpatcher *sub : jpatcher_subpatchers(x))
        set_noedit_tree(sub, value);
}

void *get_noedit(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *p = P(x);
    // A ban passed down by the parent does not count for an embedded patcher: p_noedit 0,
    // p_noeditbyparent 1 and p_imbed 1 give 0, while the same with p_imbed 0 gives 1. A ban of the
    // patcher's own always counts.
    return get_long(ac, av, p->p_noedit || (p->p_noeditbyparent && !p->p_imbed) ? 1 : 0);
}

void *set_noedit(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // The attribute works one way only: it can forbid editing, but a 0 or a missing value is
    // refused. Lifting the ban takes the "allowedit" method with the word "please".
    if (ac < 1 || !av || atom_getlong(av) == 0) return result(VEK_ERR_GENERIC);
    set_noedit_tree(P(x), 1);
    return result(VEK_ERR_NONE);
}

void *set_project(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // Anything but an object atom, an empty list included, takes the patcher out of its project.
    jpatcher_setproject(P(x), ac > 0 && av && av->a_type == ATOM_OBJ
                                  ? static_cast<t_object *>(atom_getobj(av))
                                  : nullptr);
    return result(VEK_ERR_NONE);
}

// A value that is missing or is not a symbol stores the empty symbol, so these fields never become
// null and can be compared with it by pointer.
template <t_symbol *t_jpatcher::*F>
void *set_symorempty(t_object *x, void *, t_atom_long ac, t_atom *av) {
    P(x)->*F = ac > 0 && av && av->a_type == ATOM_SYM ? atom_getsym(av) : JSYM("");
    return result(VEK_ERR_NONE);
}

void *set_title(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // The whole list becomes one text, so a title of several words needs no quoting.
    P(x)->p_title = jpatcher_atomstext(ac, av);
    jpatcher_patchernotify(P(x), JSYM("title"));
    return result(VEK_ERR_NONE);
}

bool has_value(t_atom_long ac, const t_atom *av) {
    return ac > 0 && av;
}

// The state a view of the patcher opens in; the views already open take it too.
void *set_locked(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!has_value(ac, av)) return result(VEK_ERR_GENERIC);
    const char locked = atom_getlong(av) ? 1 : 0;
    P(x)->p_locked = locked;
    for (t_object *view : jpatcher_listitems<t_object>(P(x)->p_views))
        object_attr_setchar(view, JSYM("locked"), locked);
    return result(VEK_ERR_NONE);
}

// A flag or number stored from its first atom, then the views told what changed (nothing for
// null): -1 without a value.
template <typename T, T t_jpatcher::*F, const char *const *What>
void *set_stored(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!has_value(ac, av)) return result(VEK_ERR_GENERIC);
    // A float field keeps the fraction. The others are narrowed by a plain cast and not clipped,
    // so a char attribute has to be given values that fit in a char.
    if constexpr (std::is_floating_point_v<T>)
        P(x)->*F = atom_getfloat(av);
    else
        P(x)->*F = static_cast<T>(atom_getlong(av));
    if (*What) jpatcher_patchernotify(P(x), gensym(*What));
    return result(VEK_ERR_NONE);
}

// A template can't take a string literal as an argument, but it can take the address of a variable
// with static storage. So each notification name has a named pointer and set_stored receives that
// pointer's address.
constexpr const char *kBglocked = "bglocked";
constexpr const char *kRedraw = "redraw";
constexpr const char *kHscroll = "enablehscroll";
constexpr const char *kVscroll = "enablevscroll";
// A null name: set_stored stores the value and tells the views nothing.
constexpr const char *kSilent = nullptr;

void *set_openrect(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return result(VEK_ERR_GENERIC);
    P(x)->p_openrect = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                        atom_getfloat(av + 3)};
    jpatcher_patchernotify(P(x), JSYM("redraw"));
    return result(VEK_ERR_NONE);
}

void *set_bgcolor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // Components left out keep these values: "0.5 0.2" gives 0.5 0.2 0 with alpha 1, and an empty
    // list gives opaque black. Nothing is clamped here, unlike in set_color.
    double v[4] = {0, 0, 0, 1.0};
    for (t_atom_long i = 0; i < 4 && i < ac && av; ++i)
        v[i] = atom_getfloat(av + i);
    P(x)->p_bgcolor = {v[0], v[1], v[2], v[3]};
    jpatcher_patchernotify(P(x), JSYM("bgcolor"));
    return result(VEK_ERR_NONE);
}

void *set_editing_bgcolor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return result(VEK_ERR_GENERIC);
    atoms_to_jrgba(ac, av, &P(x)->p_editing_bgcolor);
    // Sent under the same name as a change of "bgcolor"; a view has to look at both colours when
    // it hears it.
    jpatcher_patchernotify(P(x), JSYM("bgcolor"));
    return result(VEK_ERR_NONE);
}

// A default cord colour reaches every cord that shows it.
template <t_jrgba t_jpatcher::*F>
void *set_cordcolor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return result(VEK_ERR_GENERIC);
    atoms_to_jrgba(ac, av, &(P(x)->*F));
    // The cords are walked from a list taken beforehand. Each one is told, whatever its own
    // colour, since the patcher doesn't know here which of them show the default.
    for (t_object *line : jpatcher_listitems<t_object>(P(x)->p_lines))
        jpatcher_linenotify(line, JSYM("linechanged"), P(x));
    return result(VEK_ERR_NONE);
}

// The grid keeps whole numbers; a side of 1 or less is refused, but the change is announced.
void *set_gridsize(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!has_value(ac, av)) return result(VEK_ERR_GENERIC);
    // Fractions are cut off, not rounded, and a single value serves for both sides: "20.7" gives a
    // grid of 20 by 20. "1 12" on the default 15 by 15 leaves the width at 15 and sets the height
    // to 12.
    auto gx = static_cast<double>(static_cast<t_atom_long>(atom_getfloat(av)));
    auto gy = ac > 1 ? static_cast<double>(static_cast<t_atom_long>(atom_getfloat(av + 1))) : gx;
    t_size &grid = P(x)->p_gridsize;
    // The cut values are what is compared, so setting 15.9 on a grid of 15 counts as no change and
    // sends nothing.
    if (gx == grid.width && gy == grid.height) return result(VEK_ERR_NONE);
    if (gx > 1.0) grid.width = gx;
    if (gy > 1.0) grid.height = gy;
    jpatcher_patchernotify(P(x), JSYM("snaptogrid"));
    return result(VEK_ERR_NONE);
}

t_atom_long no_toolbar(t_symbol *) {
    return -1;
}

// Never null: jpatcher_settoolbarflags puts no_toolbar back when it is given null, so
// set_toolbarid can call it without a test.
t_jpatcher_toolbarflags g_toolbarflags = no_toolbar;

// Without a toolbar to show, a status bar shown "When Toolbar is Shown on Open" is not shown.
void *set_toolbarid(t_object *x, void *, t_atom_long ac, t_atom *av) {
    t_jpatcher *p = P(x);
    // Null for a missing value or one that isn't a symbol. The field stores the empty symbol in
    // that case, so clearing an id already empty passes the comparison below and is announced
    // again.
    t_symbol *id = has_value(ac, av) && av->a_type == ATOM_SYM ? atom_getsym(av) : nullptr;
    if (id == p->p_toolbarid) return result(VEK_ERR_NONE);
    p->p_toolbarid = id ? id : JSYM("");
    constexpr char kWhenToolbar = 2;
    if (p->p_statusbarvisible == kWhenToolbar) {
        t_atom_long flags = id ? g_toolbarflags(id) : 0;
        // With p_statusbarvisible at 2: no id sets it to 0; an id whose flags are 0 or 2 does too,
        // as bit 0 is clear; flags of 1 or 3 keep it at 2; and -1, an unknown toolbar, keeps it as
        // well. Other values of the field are left alone.
        if (!id || (flags >= 0 && !(flags & 1))) p->p_statusbarvisible = 0;
    }
    jpatcher_patchernotify(p, JSYM("toolbarid"));
    return result(VEK_ERR_NONE);
}

void *get_zoomfactor(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_object *view = first_view(P(x));
    double zoom = view ? object_attr_getfloat(view, JSYM("zoomfactor")) : P(x)->p_zoomfactor;
    return get_doubles(ac, av, &zoom, 1);
}

void *set_zoomfactor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!has_value(ac, av)) return result(VEK_ERR_GENERIC);
    std::vector<t_object *> views = jpatcher_listitems<t_object>(P(x)->p_views);
    // The patcher's own factor is written only while no view is open. With views open each view
    // takes the new one, and the getter then reads the first of them.
    if (views.empty()) P(x)->p_zoomfactor = atom_getfloat(av);
    for (t_object *view : views)
        object_attr_setfloat(view, JSYM("zoomfactor"), atom_getfloat(av));
    return result(VEK_ERR_NONE);
}

// "dirty" stores nothing of a value but a clean state: the undo position the patcher (and each
// embedded patcher) is at becomes the one it counts as saved.
void mark_clean(t_jpatcher *x) {
    x->p_dirtyreference = jpatcher_undoserial(x);
    for (t_jpatcher *sub : jpatcher_subpatchers(x)) {
        // A subpatcher with a non-zero p_path is not part of the parent's saved state. It and
        // everything below it keep their own saved position, so cleaning the parent can't hide
        // unsaved changes there.
        if (sub->p_path) continue;
        mark_clean(sub);
        // Each embedded patcher is announced here as the walk passes it; the patcher the walk
        // starts from is announced by set_dirty, through jpatcher_notifydirty.
        jpatcher_patchernotify(sub, JSYM("dirty"));
    }
}

// The views of the patcher cleaned, of its embedded patchers and of the parents whose state
// includes it lose their unsaved mark.
void *set_dirty(t_object *x, void *, t_atom_long ac, t_atom *av) {
    // Setting 1 is accepted and ignored: a patcher becomes dirty through its undo position and not
    // by being told so.
    if (!has_value(ac, av) || atom_getlong(av) != 0) return result(VEK_ERR_NONE);
    mark_clean(P(x));
    jpatcher_notifydirty(P(x));
    return result(VEK_ERR_NONE);
}

double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

template <t_jrgba t_jpatcher::*F> void *set_color(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return result(VEK_ERR_GENERIC);
    t_jrgba &c = P(x)->*F;
    // Each component is clamped and a missing alpha becomes 1: "1.5 -0.2 0.5" is stored as 1 0 0.5
    // 1. Fewer than three components are refused and the old colour stays.
    c = {clamp01(atom_getfloat(av)), clamp01(atom_getfloat(av + 1)), clamp01(atom_getfloat(av + 2)),
         ac > 3 ? clamp01(atom_getfloat(av + 3)) : 1.0};
    jpatcher_patchernotify(P(x), JSYM("redraw"));
    return result(VEK_ERR_NONE);
}

// The bogus-box colour is the one placeholder colour all patchers share.
void *get_boguscolor(t_object *, void *, t_atom_long *ac, t_atom **av) {
    t_jrgba c;
    jpatcher_boguscolor(&c);
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return get_doubles(ac, av, v, 4);
}

void *set_boguscolor(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 3 || !av) return result(VEK_ERR_GENERIC);
    const t_jrgba c = {clamp01(atom_getfloat(av)), clamp01(atom_getfloat(av + 1)),
                       clamp01(atom_getfloat(av + 2)),
                       ac > 3 ? clamp01(atom_getfloat(av + 3)) : 1.0};
    jpatcher_setboguscolor(&c);
    jpatcher_patchernotify(P(x), JSYM("redraw"));
    return result(VEK_ERR_NONE);
}

// Registration table of the attributes, in their order.
struct AttrRow {
    const char *name;
    const char *type;
    t_atom_long count; // 0: a single value
    t_atom_long flags;
    t_ptr_int offset; // -1: no storage
    // Null for get or set leaves the attribute to read or write the field at offset by itself,
    // with no conversion and no notice to the views.
    method get;
    method set;
    // Marks as "name=value" pieces separated by ";", in the form attrattrs_read splits; null or
    // empty adds none.
    const char *attrattrs;
};

// The cast drops the signature, so the compiler can't check it. A function's parameters have to
// match what the attribute or the method's type list will pass.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

constexpr t_ptr_int kNone = -1;

void add_row(t_class *c, const AttrRow &r) {
    t_symbol *type = S(r.type);
    t_object *attr = nullptr;
    // Tested before the count, so a row without storage may still state one: "rect" says 4, but
    // there the number of atoms comes from get_rect.
    if (r.offset == kNone)
        attr = attribute_new(r.name, type, r.flags, r.get, r.set);
    else if (r.count > 0)
        attr = attr_offset_array_new(r.name, type, r.count, r.flags, r.get, r.set, 0, r.offset);
    else
        attr = attr_offset_new(r.name, type, r.flags, r.get, r.set, r.offset);
    // An attribute that couldn't be made is left out and the others are still added.
    if (!attr) return;
    // Has to come before the marks: jpatcher_attrattrs finds the attribute by name in the class
    // and does nothing when it isn't there yet.
    class_addattr(c, attr);
    if (r.attrattrs && *r.attrattrs) jpatcher_attrattrs(c, r.name, r.attrattrs);
}

constexpr const char *kFontSizes = "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72";

void add_attributes(t_class *c) {
    using X = t_jpatcher;
    // The marks of "default_fontsize" are put together at run time because the list of sizes is a
    // constant of its own. A row holds only a plain pointer, so that row has null marks and the
    // text is added after the loop.
    const std::string fontsizes = std::string("enumvals=") + kFontSizes;
    // An alias row such as "fontname" has the same offset as the attribute it stands for, so both
    // names read and write one field. If one of the two gets another offset they drift apart
    // without any error.
    const AttrRow rows[] = {
        {"box", "object", 0, 0x202, off(&X::p_box), nullptr, nullptr, "invisible=1"},
        {"locked", "char", 0, 0x202, off(&X::p_locked), nullptr, fn(set_locked), "invisible=1"},
        {"presentation", "char", 0, 0, kNone, fn(get_presentation), fn(set_presentation),
         "invisible=1"},
        {"openinpresentation", "char", 0, 0, off(&X::p_openinpresentation), nullptr,
         fn(set_stored<char, &X::p_openinpresentation, &kRedraw>),
         "label=Open in Presentation;category=View;style=onoff;basic=1"},
        {"count", "long", 0, 0x202, kNone, fn(get_count), nullptr, "invisible=1"},
        {"fgcount", "long", 0, 0x202, kNone, fn(get_fgcount), nullptr, "invisible=1"},
        {"bgcount", "long", 0, 0x202, kNone, fn(get_bgcount), nullptr, "invisible=1"},
        {"numviews", "long", 0, 0x202, kNone, fn(get_numviews), nullptr, "invisible=1"},
        {"numwindowviews", "long", 0, 0x202, kNone, fn(get_numwindowviews), nullptr, "invisible=1"},
        {"firstobject", "object", 0, 0x202, kNone, fn(get_firstobject), nullptr, "invisible=1"},
        {"lastobject", "object", 0, 0x202, kNone, fn(get_lastobject), nullptr, "invisible=1"},
        {"firstline", "object", 0, 0x202, kNone, fn(get_firstline), nullptr, "invisible=1"},
        {"firstview", "object", 0, 0x202, kNone, fn(get_firstview), nullptr, "invisible=1"},
        {"title", "symbol", 0, 0, off(&X::p_title), nullptr, fn(set_title), "label=Title"},
        {"fulltitle", "symbol", 0, 0x202, kNone, fn(get_fulltitle), nullptr, "invisible=1"},
        {"name", "symbol", 0, 0x202, off(&X::p_name), nullptr, nullptr, "invisible=1"},
        {"filename", "symbol", 0, 0, off(&X::p_filename), fn(get_filename), nullptr, "invisible=1"},
        {"filepath", "symbol", 0, 0x202, kNone, fn(get_filepath), nullptr, "label=File Path"},
        {"savefilepath", "symbol", 0, 0x202, kNone, fn(get_savefilepath), nullptr, "invisible=1"},
        {"pathname", "symbol", 0, 0x302, kNone, fn(get_pathname), nullptr, "invisible=1"},
        {"fileversion", "long", 0, 0, off(&X::p_fileversion), nullptr, nullptr, "invisible=1"},
        {"noedit", "char", 0, 0, kNone, fn(get_noedit), fn(set_noedit), "invisible=1"},
        {"collective", "object", 0, 0, off(&X::p_collective), nullptr, fn(jpatcher_collective_set),
         "invisible=1"},
        {"cansave", "char", 0, 0x202, off(&X::p_cansave), nullptr, nullptr, "invisible=1"},
        {"dirty", "char", 0, 0x202, kNone, fn(get_dirty), fn(set_dirty), "invisible=1"},
        {"bglocked", "char", 0, 0, off(&X::p_bglocked), nullptr,
         fn(set_stored<char, &X::p_bglocked, &kBglocked>), "invisible=1"},
        {"savingdefault", "char", 0, 0, off(&X::p_savingdefault), nullptr, nullptr, "invisible=1"},
        {"rect", "float64", 4, 0, kNone, fn(get_rect), fn(set_rect), "invisible=1"},
        {"defrect", "float64", 4, 0, off(&X::p_defrect), nullptr, nullptr, "invisible=1"},
        {"openrect", "float64", 4, 0, off(&X::p_openrect), nullptr, fn(set_openrect),
         "label=Fixed Initial Window Location;category=View;style=rect"},
        {"devicewidth", "float64", 0, 0, off(&X::p_devicewidth), nullptr,
         fn(set_stored<double, &X::p_devicewidth, &kRedraw>),
         "label=Device Width;category=View;invisible=1"},
        {"deviceheight", "float64", 0, 0, off(&X::p_deviceheight), nullptr, nullptr, "invisible=1"},
        {"parentpatcher", "object", 0, 0x202, kNone, fn(get_parentpatcher), nullptr, "invisible=1"},
        {"toppatcher", "object", 0, 0x202, kNone, fn(get_toppatcher), nullptr, "invisible=1"},
        {"vekclass", "object", 0, 0x202, kNone, fn(get_vekclass), nullptr, "invisible=1"},
        {"parentclass", "object", 0, 0x202, kNone, fn(get_parentclass), nullptr, "invisible=1"},
        {"controller", "object", 0, 0x202, off(&X::p_controller), nullptr, nullptr, "invisible=1"},
        {"classnamespace", "symbol", 0, 0x300, off(&X::p_classnamespace), nullptr, nullptr,
         "invisible=1"},
        {"filetype", "object", 0, 0x202, kNone, fn(get_filetype), nullptr, "invisible=1"},
        {"project", "object", 0, 0, off(&X::p_project), nullptr, fn(set_project), "invisible=1"},
        {"bgcolor", "float64", 4, 0, off(&X::p_bgcolor), nullptr, fn(set_bgcolor),
         "label=Background Color;category=Color;style=rgba;basic=1;defaultname=1. 1. 1. 1."},
        {"editing_bgcolor", "float64", 4, 0, off(&X::p_editing_bgcolor), nullptr,
         fn(set_editing_bgcolor),
         "label=Unlocked Background Color;category=Color;style=rgba;defaultname=1. 1. 1. 1."},
        {"edit_framecolor", "float64", 4, 0, off(&X::p_edit_framecolor), nullptr,
         fn(set_color<&X::p_edit_framecolor>),
         "label=Text Editing Frame Color;category=Color;style=rgba;"
         "defaultname=0.294 0. 0.509 0.15"},
        {"default_plcolor", "float64", 4, 0, off(&X::p_default_plcolor), nullptr,
         fn(set_cordcolor<&X::p_default_plcolor>),
         "label=Default Patchline Color;category=Color;style=rgba;invisible=1;"
         "defaultname=.8 .8 .8 .9"},
        {"default_sigplcolor", "float64", 4, 0, off(&X::p_default_sigplcolor), nullptr,
         fn(set_cordcolor<&X::p_default_sigplcolor>),
         "label=Default Signal Patchline Color;category=Color;style=rgba;invisible=1;"
         "defaultname=0.854 1. 0.514 1."},
        {"default_matrixplcolor", "float64", 4, 0, off(&X::p_default_matrixplcolor), nullptr,
         fn(set_cordcolor<&X::p_default_matrixplcolor>),
         "label=Default Matrix Patchline Color;category=Color;style=rgba;invisible=1;"
         "defaultname=0.5 0.9 .5 1."},
        {"locked_iocolor", "float64", 4, 0, off(&X::p_locked_iocolor), nullptr,
         fn(set_color<&X::p_locked_iocolor>),
         "label=Locked Inlet Outlet Color;category=Color;style=rgba;invisible=1;"
         "defaultname=.45 .45 .45 1."},
        {"unlocked_iocolor", "float64", 4, 0, off(&X::p_unlocked_iocolor), nullptr,
         fn(set_color<&X::p_unlocked_iocolor>),
         "label=Unlocked Inlet Outlet Color;category=Color;style=rgba;invisible=1;"
         "defaultname=.33 .33 .33 1."},
        {"boguscolor", "float64", 4, 0, kNone, fn(get_boguscolor), fn(set_boguscolor),
         "label=Bogus Object Color;category=Color;style=rgba;invisible=1;"
         "defaultname=0.73 0.62 0.52 0.35"},
        {"gridsize", "float64", 2, 0, off(&X::p_gridsize), nullptr, fn(set_gridsize),
         "label=Grid Size;category=Editing"},
        {"gridonopen", "char", 0, 0, off(&X::p_gridonopen), nullptr, nullptr,
         "label=Show Grid on Open;category=View;style=enumindex;enumvals=default off on"},
        {"gridsnaponopen", "char", 0, 0, off(&X::p_gridsnaponopen), nullptr, nullptr,
         "label=Snap to Grid on Open;category=View;style=enumindex;enumvals=default off on"},
        {"imprint", "char", 0, 0, off(&X::p_imprint), nullptr, nullptr,
         "label=Save Default-Valued Object Attributes;category=Editing;style=onoff"},
        {"defaultfocusbox", "symbol", 0, 0, off(&X::p_defaultfocusbox), nullptr, nullptr,
         "label=Default Focus Box;category=View;style=text_onesymbol"},
        {"enablehscroll", "char", 0, 0, off(&X::p_enablehscroll), nullptr,
         fn(set_stored<char, &X::p_enablehscroll, &kHscroll>),
         "label=Show Horizontal Scrollbar;category=View;style=onoff;basic=1"},
        {"enablevscroll", "char", 0, 0, off(&X::p_enablevscroll), nullptr,
         fn(set_stored<char, &X::p_enablevscroll, &kVscroll>),
         "label=Show Vertical Scrollbar;category=View;style=onoff;basic=1"},
        {"boxanimatetime", "long", 0, 0, off(&X::p_boxanimatetime), nullptr, nullptr,
         "label=Box Animate Time;category=Editing"},
        {"default_fontname", "symbol", 0, 0, off(&X::p_default_fontname), nullptr, nullptr,
         "label=Default Font Name;category=Font;style=font;save=1;paint=1;basic=1"},
        {"fontname", "symbol", 0, 0, off(&X::p_default_fontname), nullptr, nullptr,
         "alias=default_fontname"},
        {"default_fontface", "long", 0, 0, off(&X::p_default_fontface), nullptr, nullptr,
         "label=Default Font Style;category=Font;style=enumindex;"
         "enumvals=regular bold italic \"bold italic\";save=1;paint=1;basic=1"},
        {"fontface", "long", 0, 0, off(&X::p_default_fontface), nullptr, nullptr,
         "alias=default_fontface"},
        {"default_fontsize", "float64", 0, 0, off(&X::p_default_fontsize), nullptr, nullptr,
         nullptr},
        {"fontsize", "float64", 0, 0, off(&X::p_default_fontsize), nullptr, nullptr,
         "alias=default_fontsize"},
        {"statusbarvisible", "char", 0, 0, off(&X::p_statusbarvisible), nullptr,
         fn(set_stored<char, &X::p_statusbarvisible, &kSilent>),
         "label=Show Status Bar on Open;category=View;style=enumindex;"
         "enumvals=No Yes \"When Toolbar is Shown on Open\""},
        {"toolbarvisible", "char", 0, 0, off(&X::p_toolbarvisible), nullptr,
         fn(set_stored<char, &X::p_toolbarvisible, &kSilent>),
         "label=Show Toolbar on Open;category=View;style=onoff"},
        {"toolbarid", "symbol", 0, 0, off(&X::p_toolbarid), nullptr, fn(set_toolbarid),
         "label=Toolbar ID;category=View;invisible=1"},
        {"savetoolbarid", "symbol", 0, 0, off(&X::p_savetoolbarid), nullptr, nullptr,
         "invisible=1"},
        {"readonlytoolbarid", "symbol", 0, 0, off(&X::p_readonlytoolbarid), nullptr, nullptr,
         "invisible=1"},
        {"importing", "char", 0, 0, off(&X::p_importing), nullptr, nullptr, "invisible=1"},
        {"save_frozen_text", "char", 0, 0, off(&X::p_save_frozen_text), nullptr, nullptr,
         "invisible=1"},
        {"zoomfactor", "float64", 0, 0, kNone, fn(get_zoomfactor), fn(set_zoomfactor),
         "invisible=1"},
        {"inlettargetwidth", "float64", 0, 0, off(&X::p_inlettargetwidth), nullptr, nullptr,
         "label=Inlet/Outlet Width;paint=1;invisible=1"},
        {"inletscaleratio", "float64", 0, 0, off(&X::p_inletscaleratio), nullptr, nullptr,
         "label=Inlet/Outlet Scale Ratio;paint=1;invisible=1"},
        {"inletinset", "float64", 0, 0, off(&X::p_inletinset), nullptr, nullptr,
         "label=Inlet/Outlet Inset;paint=1;invisible=1"},
        {"showontab", "long", 0, 0, kNone, fn(get_showontab), fn(set_showontab),
         "label=Show on Parent Patcher Tab;style=onoff"},
        {"showrootpatcherontab", "long", 0, 0, off(&X::p_showrootpatcherontab), nullptr,
         fn(set_showrootpatcherontab), "label=Show Root Patcher on Tab;style=onoff;invisible=1"},
        {"description", "symbol", 0, 0, off(&X::p_description), nullptr,
         fn(set_symorempty<&X::p_description>),
         "label=Description;category=Description;style=text_onesymbol;save=1"},
        {"digest", "symbol", 0, 0, off(&X::p_digest), nullptr, fn(set_symorempty<&X::p_digest>),
         "label=Digest;category=Description;style=text_onesymbol;save=1"},
        {"tags", "symbol", 0, 0, off(&X::p_tags), nullptr, fn(set_symorempty<&X::p_tags>),
         "label=Tags;category=Description;style=text_onesymbol;save=1"},
        {"showcpuusage", "long", 0, 0, off(&X::p_showcpuusage), nullptr, nullptr, "invisible=1"},
        {"ishelpfile", "char", 0, 0, off(&X::p_ishelpfile), nullptr, nullptr, "invisible=1"},
        {"lockededit", "char", 0, 0, off(&X::p_lockededit), nullptr, nullptr, nullptr},
        {"globalpatchername", "symbol", 0, 0, off(&X::p_globalpatchername), nullptr,
         fn(jpatcher_set_globalpatchername), "label=Global Patcher Name;save=1"},
    };
    for (const AttrRow &r : rows)
        add_row(c, r);
    jpatcher_attrattrs(c, "default_fontsize",
                       ("label=Default Font Size;category=Font;style=enum;" + fontsizes +
                        ";save=1;paint=1;basic=1")
                           .c_str());
    // Values set through the attribute are clipped: 20000 becomes 10000 and -5 becomes 0.
    // reset_flags writes its 200 straight into the field and doesn't pass through the filter.
    if (t_object *a = class_attr_get(c, JSYM("boxanimatetime")))
        attr_addfilterset_clip(a, 0, kBoxAnimateMax, 1, 1);
    class_parameter_register_default_color(c, JSYM("bgcolor"), JSYM("surface_bg"));
    class_parameter_register_default_color(c, JSYM("editing_bgcolor"), JSYM("surface_bg"));
    class_parameter_register_default_color(c, JSYM("default_plcolor"), JSYM("control_fg"));
    class_parameter_register_default_color(c, JSYM("locked_iocolor"), JSYM("contrast_frame"));
    class_parameter_register_default_color(c, JSYM("unlocked_iocolor"), JSYM("contrast_frame"));
}

// Methods of this family.

void *jpatcher_noedit_method(t_jpatcher *x) {
    set_noedit_tree(x, 1);
    return nullptr;
}

void *jpatcher_allowedit(t_jpatcher *x, t_symbol *please) {
    if (please == JSYM("please")) set_noedit_tree(x, 0);
    return nullptr;
}

// Takes the place of methods a patcher has to answer but does nothing for; add_methods registers
// it under four selectors.
void *jpatcher_donothing(t_jpatcher *) {
    return nullptr;
}

// Clears the pointer the caller passes and tolerates a null one, so the caller reads a definite
// "none" in place of what was in its variable.
void *jpatcher_storezero(t_jpatcher *, void **out) {
    if (out) *out = nullptr;
    return nullptr;
}

// Ends the building of a patcher. jpatcher_new calls it itself for a patcher loaded from a
// dictionary or made without arguments; one made from plain arguments stays bound to "#P" so that
// the records that follow can fill it, until a closing "#P pop" arrives.
void *jpatcher_pop(t_jpatcher *x, t_atom_long vis) {
    // Puts back what was bound when jpatcher_new began. With nested patchers each one restores its
    // own predecessor, so they have to be popped in the reverse order of their making.
    JSYM("#P")->s_thing = x->p_previouspatcher;
    JSYM("#B")->s_thing = x->p_previousbox;
    if (vis && !jpatcher_getloadingintobox()) jpatcher_vis(x);
    x->p_importing = 0;
    if (x->p_oldstate) x->p_oldstate->o_value = -1;
    // Puts the patcher at the front of the loadbang queue. The old head must be read before it is
    // replaced, or the rest of the queue is lost: a queue A, B becomes x, A, B. A subpatcher built
    // while its parent loads is popped first, so the parent ends up in front of it.
    x->p_nextloadbang = loadbang_queuehead();
    loadbang_setqueuehead(&x->p_ob);
    *objectcreator_newestslot() = &x->p_ob; // read by plug-ins through "g_vek_newest"
    return x; // the result of evaluating old text that ends with "#P pop"
}

void *jpatcher_getnextloadbang(t_jpatcher *x) {
    return x->p_nextloadbang;
}

void *jpatcher_setnextloadbang(t_jpatcher *x, t_object *next) {
    x->p_nextloadbang = next;
    return nullptr;
}

void *jpatcher_setbglock(t_jpatcher *x, t_atom_long v) {
    x->p_bglocked = v ? 1 : 0;
    jpatcher_patchernotify(x, JSYM("bglocked"));
    return nullptr;
}

void *jpatcher_getlinecount(t_jpatcher *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->p_oldlinecount));
}

void *jpatcher_background(t_jpatcher *x) {
    t_linklist *l = x->p_boxes;
    // Acts on the box at the head of the list only, and does nothing in an empty patcher.
    if (l && linklist_getsize(l))
        object_attr_setlong(static_cast<t_object *>(linklist_getindex(l, 0)), JSYM("background"),
                            1);
    return nullptr;
}

void *jpatcher_appendtodictionary_method(t_jpatcher *x, t_dictionary *d) {
    return result(jpatcher_appendtodictionary(x, d));
}

// Answers 1 once jpatcher_free has sent "freebang" and taken the patcher off the loadbang queue,
// so an object called during the rest of the teardown can tell that its patcher is going.
void *jpatcher_getfreed(t_jpatcher *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->p_freed));
}

void *jpatcher_getassoc(t_jpatcher *x) {
    return x->p_owner;
}

// The owner is only referred to and never freed here, but jpatcher_free sends it "pclose". An
// owner that goes away before its patcher has to set this back to null first.
void *jpatcher_setassoc(t_jpatcher *x, t_object *owner) {
    x->p_owner = owner;
    return nullptr;
}

// A patcher is its own only subpatcher: a walk that meets one in a box enters it.
void *jpatcher_subpatcher(t_jpatcher *x, t_atom_long index, void *) {
    return index == 0 ? x : nullptr;
}

void *jpatcher_newobject_method(t_jpatcher *x, t_symbol *s, t_atom_long argc, t_atom *argv,
                                t_atom *rv) {
    return result(jpatcher_newobject(x, s, argc, argv, rv));
}

void add_methods(t_class *c) {
    class_addmethod(c, fn(jpatcher_noedit_method), "noedit", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_allowedit), "allowedit", ATOM_CCALL, 0);
    t_atom one;
    atom_setlong(&one, 1);
    // The sticky mark applies to every method added from here until class_sticky_clear at the end
    // of this function. "noedit" and "allowedit" are added above it and so stay unmarked; a new
    // method's place decides whether it counts as undocumented.
    if (t_object *undocumented = attribute_new_atoms("undocumented", JSYM("long"), 0, 1, &one))
        class_sticky(c, JSYM("sticky_method"), JSYM("undocumented"), undocumented);
    for (const char *sel : {"assist", "write", "writeas", "dragmove"})
        class_addmethod(c, fn(jpatcher_donothing), sel, ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_storezero), "getparent", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_storezero), "getlocked", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_pop), "pop", ATOM_LONG_OPT, 0);
    class_addmethod(c, fn(jpatcher_background), "background", 0);
    class_addmethod(c, fn(jpatcher_getlinecount), "getlinecount", 0);
    class_addmethod(c, fn(jpatcher_setbglock), "setbglock", ATOM_LONG, 0);
    class_addmethod(c, fn(jpatcher_newobject_method), "newobject", ATOM_LISTRESULT, 0);
    jpatcher_addboxmethods(c);
    jpatcher_addviewmethods(c);
    jpatcher_addconnectmethods(c);
    jpatcher_addscriptmethods(c);
    jpatcher_addrefmethods(c);
    jpatcher_addviewcommandmethods(c);
    jpatcher_addgeometrymethods(c);
    jpatcher_addhostmethods(c);
    class_addmethod(c, fn(jpatcher_appendtodictionary_method), "appendtodictionary", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_filename_method), "filename", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_getnextloadbang), "getnextloadbang", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_setnextloadbang), "setnextloadbang", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_getfreed), "getfreed", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_getassoc), "getassoc", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_setassoc), "setassoc", ATOM_CCALL, 0);
    class_addmethod(c, fn(jpatcher_subpatcher), "subpatcher", ATOM_CCALL, 0);
    jpatcher_addoldformatmethods(c);
    jpatcher_addoldboxmethods(c);
    jpatcher_addmethodsofnames(c);
    jpatcher_addloadbangmethods(c);
    jpatcher_addopenmethods(c);
    jpatcher_addservicemethods(c);
    jpatcher_addlatermethods(c);
    jpatcher_addfindmethods(c);
    class_sticky_clear(c, JSYM("sticky_method"), JSYM("undocumented"));
}

// Construction.

struct NewState {
    // The caller's dictionary, read but not freed here; null when the first argument is something
    // else.
    t_dictionary *load = nullptr;
    t_atom_long visible = 0;
    t_atom_long locked = 1;
    // Set when plain arguments were read: jpatcher_new then leaves the patcher bound to "#P" and
    // opens it outside presentation mode.
    bool fromargs = false;
    t_eventcontext *context = nullptr; // the loading context a top-level patcher is built in
    t_scheduler *scheduler = nullptr;  // current before the patcher's own was made current
    // A flag of its own, so that a previous scheduler that was null is still put back.
    bool schedulerset = false;
    t_hashtab *madetable = nullptr; // the prototype table made for a plug interface
};

// The variant of the loading context a top-level patcher is built in.
constexpr t_atom_long kBuildingVariant = 0x400;

void push_context(t_jpatcher *x, NewState &st) {
    auto *r = static_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
    // Without memory the patcher is built without a loading context; st.context stays null and
    // pop_context then does nothing.
    if (!r) return;
    r->kind = EVENTCONTEXT_LOADING;
    r->variant = kBuildingVariant;
    r->object = &x->p_ob;
    // The push hands back the record that was current, which is kept in the new one to form the
    // chain pop_context goes back along.
    r->previous = eventcontext_push(r);
    st.context = r;
}

void pop_context(NewState &st) {
    if (!st.context) return;
    // The earlier record becomes current before this one is freed; the other way round the current
    // context would for a moment point at freed memory.
    eventcontext_push(st.context->previous);
    sysmem_freeptr(st.context);
    st.context = nullptr;
}

// Under a mixer engine a top-level patcher gets a plug interface, which binds a prototype
// table to "##nextobexprototype##" for the patcher to take.
bool make_pluginterface(t_jpatcher *x, NewState &st) {
    // Outside an engine nothing is made. Nor is it when a table is already bound: whoever bound it
    // wants the patcher to take that one.
    if (!JSYM("##mixerengineinstance##")->s_thing || JSYM("##nextobexprototype##")->s_thing)
        return false;
    auto *plug = static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("pluginterface")));
    if (!plug) return false;
    t_hashtab *table = hashtab_new(0);
    if (!table) {
        object_free(plug);
        return false;
    }
    // Remembered so that inherit_prototypes can discard the table once its entries have been
    // copied.
    st.madetable = table;
    object_attr_setlong(plug, JSYM("plugcontext"), 2);
    object_method(plug, JSYM("setupnextobexprototype"), table);
    // Stored among the patcher's extras without OBJ_FLAG_OBJ, so the plug interface is freed along
    // with them.
    object_obex_store(x, JSYM("pluginterface_to_delete"), plug);
    return true;
}

void use_scheduler(NewState &st, t_scheduler *s) {
    // When the wanted scheduler is current already nothing is noted, so there is nothing to put
    // back either.
    if (scheduler_get() == s) return;
    st.scheduler = scheduler_set(s);
    st.schedulerset = true;
}

// A top-level patcher built with a prototype table runs on a scheduler of its own; a
// subpatcher runs on its parent's. Either is current while the patcher is built.
void take_scheduler(t_jpatcher *x, NewState &st) {
    // Whether this is a subpatcher is judged by what "#P" held when jpatcher_new began, since
    // p_box isn't set at this point.
    if (x->p_previouspatcher) {
        t_scheduler *s = scheduler_fromobject(x->p_previouspatcher);
        if (!s) return;
        // Only a reference: the scheduler belongs to a patcher further up and must not go when
        // this one is freed.
        object_obex_storeflags(x, JSYM("#S"), &s->s_ob, OBJ_FLAG_OBJ);
        use_scheduler(st, s);
        return;
    }
    push_context(x, st);
    bool plugged = make_pluginterface(x, st);
    // Read only now because make_pluginterface may just have bound it. Without a table from either
    // source the patcher stays on the scheduler that is current.
    auto *table = reinterpret_cast<t_hashtab *>(JSYM("##nextobexprototype##")->s_thing);
    if (!table) return;
    t_scheduler *s = scheduler_new();
    if (!s) return;
    s->s_owner = &x->p_ob; // freed with the patcher
    object_obex_store(x, JSYM("#S"), &s->s_ob);
    t_object *plug = nullptr;
    // A plug interface listed in the table gets the same scheduler, as a reference, so that it and
    // the patcher run on one clock.
    if (hashtab_lookup(table, JSYM("##pluginterface##"), &plug) == VEK_ERR_NONE && plug)
        object_obex_storeflags(plug, JSYM("#S"), &s->s_ob, OBJ_FLAG_OBJ);
    scheduler_setchaintoglobal(s, plugged ? 1 : 0);
    use_scheduler(st, s);
}

// Undoes take_scheduler. Both halves do nothing if they were never set up, so it can be called for
// every patcher.
void put_scheduler_back(NewState &st) {
    if (st.schedulerset) scheduler_set(st.scheduler);
    pop_context(st);
}

// The patcher takes the prototype table bound for it, or its parent's: every entry goes into
// its extras (not owned); from a bound table, the entries marked inheritable go on to its
// subpatchers through a table of their own.
void inherit_prototypes(t_jpatcher *x, NewState &st) {
    t_symbol *next = JSYM("##nextobexprototype##");
    auto *table = reinterpret_cast<t_hashtab *>(next->s_thing);
    bool bound = table != nullptr;
    if (bound) {
        // Unbound at once: the table is meant for this patcher alone, and a subpatcher made while
        // it loads would otherwise take it too.
        next->s_thing = nullptr;
    } else if (x->p_previouspatcher) {
        t_object *held = nullptr;
        // A subpatcher finds in its parent the table stored below by an earlier run of this
        // function, so prototypes go down any number of levels.
        object_obex_lookup(x->p_previouspatcher, JSYM("##obexprototype##"), &held);
        table = reinterpret_cast<t_hashtab *>(held);
    }
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (table && hashtab_getsize(table) > 0 && hashtab_getkeys(table, &n, &keys) == VEK_ERR_NONE) {
        t_hashtab *inherit = bound ? hashtab_new(0) : nullptr;
        t_atom_long context = 2;
        t_object *plug = nullptr;
        if (hashtab_lookup(table, JSYM("##pluginterface##"), &plug) == VEK_ERR_NONE && plug)
            context = object_attr_getlong(plug, JSYM("plugcontext"));
        for (t_atom_long i = 0; i < n; ++i) {
            t_object *value = nullptr;
            t_atom_long flags = 0;
            if (hashtab_lookupflags(table, keys[i], &value, &flags) != VEK_ERR_NONE) continue;
            // With a "plugcontext" of 2, also assumed when no plug interface is in the table, the
            // "defaults" entry is not taken over. Other entries are copied whatever the context.
            if (keys[i] != JSYM("defaults") || context != 2)
                object_obex_storeflags(x, keys[i], value, flags | OBJ_FLAG_OBJ);
            // Only a table taken from the binding is split this way. The inherited table further
            // down holds nothing but entries that passed this test, so it can be shared as it is.
            if (inherit && (flags & 0x200))
                hashtab_storeflags(inherit, keys[i], value, flags | OBJ_FLAG_OBJ);
        }
        if (keys) sysmem_freeptr(keys);
        if (inherit) {
            // Every patcher below finds under "#RP" the patcher that took the bound table, since
            // this entry is inherited along with the others.
            hashtab_storeflags(inherit, JSYM("#RP"), &x->p_ob, OBJ_FLAG_OBJ);
            // Flags of 0 make this patcher the owner of the new table. Its subpatchers store the
            // same table with OBJ_FLAG_OBJ in the branch below, as a reference, so it is freed
            // once.
            object_obex_storeflags(x, JSYM("##obexprototype##"),
                                   reinterpret_cast<t_object *>(inherit), 0);
        } else if (!bound) {
            object_obex_storeflags(x, JSYM("##obexprototype##"),
                                   reinterpret_cast<t_object *>(table), OBJ_FLAG_OBJ);
        }
    }
    // The table made for the plug interface goes; its values are the plug interface's.
    if (st.madetable) hashtab_chuck(st.madetable);
    st.madetable = nullptr;
}

t_dictionary *dictionary_arg(t_atom_long ac, t_atom *av) {
    // Only the first atom is looked at. If it isn't a dictionary, jpatcher_new takes the arguments
    // as the plain form read by read_arguments.
    if (ac < 1 || !av || av->a_type != ATOM_OBJ || !av->a_value.w_obj) return nullptr;
    return object_classname(av->a_value.w_obj) == JSYM("dictionary")
               ? reinterpret_cast<t_dictionary *>(av->a_value.w_obj)
               : nullptr;
}

void *flush_redraws(t_jpatcher *x, t_object *) {
    jpatcher_flushboxredraws(x);
    return nullptr;
}

// The mixer queue element's task: under a mixer engine the top patcher gets its owner object.
void *mixer_task(t_jpatcher *x) {
    t_object *engine = JSYM("##mixerengineinstance##")->s_thing;
    t_jpatcher *top = jpatcher_toppatcher(x);
    t_object *owner = nullptr;
    // An owner already stored on the top patcher ends the task. Each patcher has a queue element
    // of its own, and without this test every subpatcher's run would ask for one more owner.
    if (!engine || !top ||
        (object_obex_lookup(top, JSYM("##mixerpatcherowner##"), &owner) == VEK_ERR_NONE && owner))
        return nullptr;
    t_atom av[2];
    atom_setobj(av, engine);
    atom_setobj(av + 1, &top->p_ob);
    if (class_findbyname(JSYM("nobox"), JSYM("mixerpatcherowner")))
        object_new_typed(JSYM("nobox"), JSYM("mixerpatcherowner"), 2, av);
    return nullptr;
}

// The controller exists once its class is registered; the patcher works without one.
t_object *make_controller(t_jpatcher *x) {
    if (!class_findbyname(JSYM("nobox"), JSYM("jpatchercontroller"))) return nullptr;
    return static_cast<t_object *>(object_new(JSYM("nobox"), JSYM("jpatchercontroller"), x));
}

// Makes the containers and helpers the rest of construction fills. It has to run before a
// dictionary is read, because boxes, cords and names go into these lists.
void make_lists(t_jpatcher *x) {
    x->p_updatequeue = static_cast<t_object *>(
        object_new(JSYM("nobox"), JSYM("sysqelem"), x, fn(flush_redraws), nullptr, nullptr));
    x->p_controller = make_controller(x);
    x->p_qelem = qelem_new(x, fn(mixer_task));
    x->p_boxes = linklist_new();
    x->p_lines = linklist_new();
    x->p_views = linklist_new();
    x->p_pvars = linklist_new();
    x->p_nametable = hashtab_new(0);
    x->p_boxids = new t_boxids;
    // Views, boxes and the name table only refer to what they hold, so releasing the containers
    // leaves the objects alone. p_lines gets no such flag: freeing that list in free_boxes frees
    // the cords with it.
    linklist_flags(x->p_views, OBJ_FLAG_REF);
    linklist_flags(x->p_boxes, OBJ_FLAG_REF);
    hashtab_flags(x->p_nametable, OBJ_FLAG_REF);
    // Set here because jpatcher_reset doesn't touch it; a patcher that is reset later keeps the
    // namespace it has.
    x->p_classnamespace = JSYM("box");
}

void read_arguments(t_jpatcher *x, NewState &st, t_atom_long ac, t_atom *av) {
    // The plain form is x, y, width, height, locked, visible. "50 60 400 300 0 1" gives that
    // rectangle, unlocked and shown. Among the first four an atom that isn't a number leaves the
    // default of 0 0 640 480 in its place.
    double *rect = &x->p_defrect.x;
    for (t_atom_long i = 0; i < 4 && i < ac; ++i)
        if (av[i].a_type == ATOM_LONG || av[i].a_type == ATOM_FLOAT)
            rect[i] = atom_getfloat(av + i);
    if (ac > 4) st.locked = atom_getlong(av + 4);
    if (ac > 5) st.visible = atom_getlong(av + 5);
    st.fromargs = true;
    // Stays on while the records of the old text come in; jpatcher_pop clears it.
    x->p_importing = 1;
    x->p_untitled = 1;
}

void read_load(t_jpatcher *x, NewState &st) {
    jpatcher_readdictionary(x, st.load);
    dictionary_getlong(st.load, JSYM("visible"), &st.visible);
    dictionary_getlong(st.load, JSYM("locked"), &st.locked);
    x->p_untitled = 0;
}

void attach_defaults(t_jpatcher *x) {
    if (t_object *defs = defaults_hooks().defaults_getobject()) object_attach_byptr(x, defs);
    t_object *own = nullptr;
    if (object_obex_lookup(x, JSYM("defaults"), &own) == VEK_ERR_NONE && own)
        object_attach_byptr(x, own);
    // The patcher listens to itself as well. This comes after the attributes were set in
    // jpatcher_new, so the changes made while building don't come back to it as notices.
    object_attach_byptr_register(x, x, JSYM("nobox"));
}

void *jpatcher_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_jpatcher *>(object_alloc(g_class));
    if (!x) return nullptr;
    if (!object_register(JSYM("nobox"), symbol_unique(), x)) {
        object_free(x);
        return nullptr;
    }
    // Saved before "#P" is bound to the new patcher: take_scheduler and inherit_prototypes read it
    // as the parent, and jpatcher_pop restores it.
    x->p_previouspatcher = JSYM("#P")->s_thing;
    x->p_previousbox = JSYM("#B")->s_thing;
    x->p_oldstate = jpatcher_oldstate_new();
    JSYM("#P")->s_thing = &x->p_ob;
    NewState st;
    st.load = dictionary_arg(ac, av);
    // Comes before make_lists, so that the patcher's queue elements are made while its own or its
    // parent's scheduler is current.
    take_scheduler(x, st);
    make_lists(x);
    jpatcher_reset(x);
    // Has to follow jpatcher_reset, which sets p_project to null without detaching from it.
    if (t_object *project = project_getcontextproject()) jpatcher_setproject(x, project);
    // Must come before the dictionary is read: loading makes subpatchers, and they look in this
    // patcher's extras for the table they inherit.
    inherit_prototypes(x, st);
    if (st.load)
        read_load(x, st);
    else if (ac > 0 && av)
        read_arguments(x, st, ac, av);
    t_object *definer = nullptr;
    if (object_obex_lookup(x, JSYM("##attributedefiner##"), &definer) == VEK_ERR_NONE && definer)
        object_method(definer, JSYM("defineattributes"), x, st.load);
    // Goes through the attribute and not the field, so set_locked also tells any view opened while
    // loading.
    object_attr_setlong(&x->p_ob, JSYM("locked"), st.locked);
    object_attr_setlong(&x->p_ob, JSYM("presentation"), st.fromargs ? 0 : x->p_openinpresentation);
    // The window is opened here, so jpatcher_pop is called with 0 below and doesn't open it a
    // second time. A patcher being loaded into a box isn't shown at all.
    if (st.visible && !jpatcher_getloadingintobox()) jpatcher_vis(x);
    if (!st.fromargs) jpatcher_pop(x, 0);
    attach_defaults(x);
    // Comes last, since everything above, subpatchers included, must be built on the patcher's
    // scheduler and in its loading context.
    put_scheduler_back(st);
    ++g_instances;
    return x;
}

// Teardown.

void freebang_pass(t_jpatcher *x) {
    if (x->p_freebangsent) return;
    // Marked before the walk, so each patcher gets one pass only. If jpatcher_freebang has run
    // already, the call in jpatcher_free does nothing.
    x->p_freebangsent = 1;
    // An object's "freebang" may free other boxes and their patchers before the walk meets them.
    for (t_jpatcher *sub : jpatcher_subpatchers(x))
        if (jpatcher_is(&sub->p_ob)) freebang_pass(sub);
    // The boxes are collected after the subpatchers had their turn, as those may have freed some.
    // The test on each box then covers boxes freed by an earlier one in this same loop.
    for (t_jbox *box : jpatcher_boxes(x)) {
        if (!object_valid(&box->b_ob)) continue;
        // The object inside the box gets the message; a box without one, such as a user-interface
        // object, gets it itself.
        t_object *o = box->b_firstin ? box->b_firstin : &box->b_ob;
        if (method m = zgetfn(o, JSYM("freebang"))) m(o);
    }
}

void detach_if_registered(t_jpatcher *x, t_object *o) {
    t_symbol *ns = nullptr, *name = nullptr;
    // Detaching is tried only for an object still in the registry; a null one, or one that has
    // left it, is passed over.
    if (o && object_findregisteredbyptr(&ns, &name, o) == VEK_ERR_NONE) object_detach_byptr(x, o);
}

void free_boxes(t_jpatcher *x) {
    x->p_freeingboxes = 1;
    // The cords go first, so that no cord is left pointing at a box that is being freed.
    if (x->p_lines) object_free(x->p_lines);
    x->p_lines = nullptr;
    // Takes the first box each time and doesn't step through the list, because freeing one box may
    // remove others. The box is off the list before it is freed, so the loop moves on even if the
    // box is no longer valid.
    while (x->p_boxes && linklist_getsize(x->p_boxes) > 0) {
        void *box = linklist_getindex(x->p_boxes, 0);
        linklist_chuckindex(x->p_boxes, 0);
        if (box && object_valid(static_cast<t_object *>(box))) object_free(box);
    }
    if (x->p_boxes) object_free(x->p_boxes);
    x->p_boxes = nullptr;
    if (x->p_nametable) hashtab_chuck(x->p_nametable);
    // Kept until the boxes are gone, since a box may still be taken out of the index while it is
    // freed. Once the pointer is null, jpatcher_indexid and jpatcher_unindexid do nothing.
    delete static_cast<t_boxids *>(x->p_boxids);
    x->p_boxids = nullptr;
    if (x->p_pvars) linklist_chuck(x->p_pvars);
    x->p_nametable = nullptr;
    x->p_pvars = nullptr;
    x->p_freeingboxes = 0;
}

void *jpatcher_free(t_jpatcher *x) {
    // "freebang" goes out first, while all boxes, cords and views are still there for the objects
    // that answer it.
    freebang_pass(x);
    loadbang_removepatcher(&x->p_ob);
    x->p_freed = 1;
    if (x->p_owner) object_method(x->p_owner, JSYM("pclose"), x);
    // Sent while p_views still exists, since it is through that list that the views can be told.
    jpatcher_patchernotify(x, JSYM("free"));
    if (x->p_filewatcher) object_free(x->p_filewatcher);
    x->p_filewatcher = nullptr;
    if (t_object *defs = defaults_hooks().defaults_getobject()) detach_if_registered(x, defs);
    t_object *own = nullptr;
    if (object_obex_lookup(x, JSYM("defaults"), &own) == VEK_ERR_NONE) detach_if_registered(x, own);
    // Drops the list but not the views, which don't belong to the patcher.
    if (x->p_views) linklist_chuck(x->p_views);
    x->p_views = nullptr;
    jpatcher_clearerrors(x);
    jpatcher_releaseglobalname(x);
    free_boxes(x);
    jpatcher_freetabs(x);
    if (x->p_dependencylist) object_free(x->p_dependencylist);
    x->p_dependencylist = nullptr;
    if (x->p_controller) object_free(x->p_controller);
    x->p_controller = nullptr;
    jpatcher_setcollective(x, nullptr);
    if (x->p_boxlisteners) linklist_chuck(x->p_boxlisteners);
    x->p_boxlisteners = nullptr;
    if (x->p_dspchain) object_method(x->p_dspchain, JSYM("derefpatcher"), x);
    if (x->p_updatequeue) object_free(x->p_updatequeue);
    x->p_updatequeue = nullptr;
    if (x->p_qelem) qelem_free(x->p_qelem);
    x->p_qelem = nullptr;
    // Still bound if the patcher goes before its "pop", as one made from plain arguments may. Left
    // there, the next patcher would take a freed one for its parent.
    if (JSYM("#P")->s_thing == &x->p_ob) JSYM("#P")->s_thing = nullptr;
    if (x->p_oldstate) sysmem_freeptr(x->p_oldstate);
    // Chucking the key removes the entry without freeing its value, which is the patcher being
    // freed now.
    if (g_patchers && x->p_uniquekey) hashtab_chuckkey(g_patchers, x->p_uniquekey);
    if (x->p_pendingviewcommands) object_free(x->p_pendingviewcommands);
    x->p_pendingviewcommands = nullptr;
    if (x->p_newobjects) linklist_chuck(x->p_newobjects);
    if (x->p_project) detach_if_registered(x, x->p_project);
    if (x->p_dependencies) object_free(x->p_dependencies);
    --g_instances;
    return nullptr;
}

} // namespace

// Returns keep unless a default with four components is found. reset_colors passes the field's
// current value, so a colour without a default stays as it is. The atoms are this function's to
// free, also when there are too few of them.
t_jrgba jpatcher_defaultcolor(t_jpatcher *x, const char *attr, t_jrgba keep) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (defaults_hooks().defaults_getattratoms(&x->p_ob, S(attr), &n, &v) == VEK_ERR_NONE && n >= 4)
        keep = {atom_getfloat(v), atom_getfloat(v + 1), atom_getfloat(v + 2), atom_getfloat(v + 3)};
    if (v) sysmem_freeptr(v);
    return keep;
}

namespace {

void reset_colors(t_jpatcher *x) {
    x->p_bgcolor = jpatcher_defaultcolor(x, "bgcolor", x->p_bgcolor);
    x->p_editing_bgcolor = jpatcher_defaultcolor(x, "editing_bgcolor", x->p_editing_bgcolor);
    x->p_edit_framecolor = jpatcher_defaultcolor(x, "edit_framecolor", x->p_edit_framecolor);
    x->p_locked_iocolor = jpatcher_defaultcolor(x, "locked_iocolor", x->p_locked_iocolor);
    x->p_unlocked_iocolor = jpatcher_defaultcolor(x, "unlocked_iocolor", x->p_unlocked_iocolor);
    x->p_default_plcolor = jpatcher_defaultcolor(x, "default_plcolor", x->p_default_plcolor);
    x->p_default_sigplcolor =
        jpatcher_defaultcolor(x, "default_sigplcolor", x->p_default_sigplcolor);
    x->p_default_matrixplcolor =
        jpatcher_defaultcolor(x, "default_matrixplcolor", x->p_default_matrixplcolor);
}

void reset_symbols(t_jpatcher *x) {
    t_symbol *e = JSYM("");
    // These start as the empty symbol and not as null, because the getters compare them with it by
    // pointer and read their names without a null test.
    for (t_symbol **f : {&x->p_title, &x->p_name, &x->p_filename, &x->p_toolbarid,
                         &x->p_globalpatchername, &x->p_savetoolbarid, &x->p_defaultfocusbox,
                         &x->p_originname, &x->p_description, &x->p_digest, &x->p_tags})
        *f = e;
    x->p_readonlytoolbarid = JSYM("readonlypatcher");
    x->p_default_fontname = defaultfont_hooks().preferences_getdefaultfontname();
    x->p_default_fontsize = defaultfont_hooks().preferences_getdefaultfontsize();
}

void reset_drawing(t_jpatcher *x) {
    const double params[15] = {3,           0,           3, 0, 0, 1, 0, 146 / 255.0,
                               146 / 255.0, 146 / 255.0, 1, 1, 1, 1, 0};
    const double cord[12] = {0, 0.3, 1, 0.9, 0.4, 0.6, 1, 0.9, 0.3, 0.3, 3.0, 0.5};
    // The size copied is that of the local array, so p_drawingparameters has to hold at least 15
    // doubles and p_cordstyle 12. Lengthening a table here means lengthening the field too.
    std::memcpy(x->p_drawingparameters, params, sizeof params);
    std::memcpy(x->p_cordstyle, cord, sizeof cord);
    x->p_inlettargetwidth = 9.0;
    x->p_inletscaleratio = 0.85;
    x->p_drawingparameter = 3.0;
    x->p_inletinset = 5.0;
    x->p_zoomfactor = 1.0;
    x->p_cordoutline = 1;
}

void reset_flags(t_jpatcher *x) {
    x->p_box = nullptr;
    x->p_loadbangserial = 0;
    x->p_nextloadbang = nullptr;
    x->p_defrect = {0, 0, 640, 480};
    // Zero means no file of its own: filepath_of then gives no folder, and mark_clean treats the
    // patcher as embedded in its parent.
    x->p_path = 0;
    x->p_nextboxnumber = 1;
    x->p_lastbox = nullptr;
    x->p_lastline = nullptr;
    x->p_hidenewobjects = 0;
    x->p_oldlinecount = 0;
    x->p_placementoffset = {0, 0};
    x->p_freeingboxes = 0;
    x->p_locked = 1;
    x->p_noedit = x->p_noeditbyparent = x->p_bglocked = x->p_compiled = x->p_freed = 0;
    x->p_cansave = 1;
    x->p_owner = nullptr;
    x->p_gridsize = {15, 15};
    x->p_scale = {1, 1};
    x->p_boxanimatetime = 200;
    x->p_presentation = x->p_freebangsent = 0;
    x->p_windowflags[0] = x->p_windowflags[1] = 0;
    x->p_enablehscroll = x->p_enablevscroll = x->p_toolbarvisible = 1;
    x->p_openinpresentation = 0;
    x->p_default_fontface = 0;
    x->p_collective = nullptr;
    x->p_classinstance = 0;
    x->p_imbed = x->p_notifyguard = x->p_gridonopen = x->p_gridsnaponopen = 0;
    x->p_imprint = x->p_importing = x->p_untitled = x->p_savingdefault = 0;
    x->p_traversemark = x->p_markmoved = 0;
    x->p_save_frozen_text = 1;
    x->p_openrect = {0, 0, 0, 0};
    x->p_fileversion = 1;
    x->p_selectionbit = 0;
    x->p_dspchain = nullptr;
    x->p_devicewidth = x->p_deviceheight = 0;
    x->p_dirtyreference = 0;
    x->p_showrootpatcherontab = 1;
    x->p_lockededit = 0;
    // The third choice of the attribute, "When Toolbar is Shown on Open"; set_toolbarid may turn
    // it into 0 later.
    x->p_statusbarvisible = 2;
    x->p_project = nullptr;
    x->p_showcpuusage = 0;
}

} // namespace

t_jpatcher_oldstate *jpatcher_oldstate_new() {
    auto *s = static_cast<t_jpatcher_oldstate *>(sysmem_newptrclear(sizeof(t_jpatcher_oldstate)));
    if (!s) return nullptr;
    s->o_name = JSYM("");
    s->o_value = -1;
    return s;
}

// Puts every field back to its starting value and gives the patcher a new key. Lists and boxes are
// not touched, and owner, box and project are set to null without being detached, so it suits a
// patcher that has none of these yet.
void jpatcher_reset(t_jpatcher *x) {
    if (!x) return;
    reset_flags(x);
    reset_drawing(x);
    reset_symbols(x);
    reset_colors(x);
    if (x->p_oldstate) *x->p_oldstate = {JSYM(""), -1, 0.0, 0};
    // The entry under the old key goes before the key is replaced; otherwise the table would list
    // the patcher twice and keep one entry after it is freed.
    if (g_patchers && x->p_uniquekey) hashtab_chuckkey(g_patchers, x->p_uniquekey);
    char key[kKeyMax];
    // A counter at 7 gives "pat-7" and moves on to 8. The longest 64-bit number takes 20
    // characters, so with "pat-" and the closing zero at most 25 of the 32 are used.
    std::snprintf(key, sizeof key, "pat-%ld", static_cast<long>(g_keycounter++));
    x->p_uniquekey = S(key);
    if (g_patchers) hashtab_store_safe(g_patchers, x->p_uniquekey, &x->p_ob);
}

namespace {

// One mark of an attribute-mark text, its value read into atoms.
struct AttrMark {
    std::string name;
    // "symbol" for the four text marks, "atom" for the names in kAtomKeys, and "long" for all
    // others.
    t_symbol *type;
    std::vector<t_atom> atoms;
};

// The marks of a text such as "label=Size;min=0", read once: every interface class adds the
// same box attributes with the same texts, and the same text gives the same atoms (names are
// never freed).
const std::vector<AttrMark> &attrattrs_read(const char *list) {
    static const char *const kAtomKeys[] = {"enumvals", "default", "defaultname", "min",
                                            "filterval"};
    static std::mutex lock;
    // Never destroyed, so it is still there for calls made while the program exits. The map
    // doesn't move its entries when it grows and they are not changed later, so the reference
    // returned stays good after the lock is released.
    static auto &read = *new std::unordered_map<std::string, std::vector<AttrMark>>;
    std::lock_guard<std::mutex> guard(lock);
    std::string text = list ? list : "";
    auto found = read.find(text);
    if (found != read.end()) return found->second;
    std::vector<AttrMark> marks;
    std::string rest = text;
    while (!rest.empty()) {
        // Cuts off one piece per turn: "label=Grid Size;category=Editing" gives two marks. A value
        // therefore can't contain ";". For the last piece end is npos and substr takes all that is
        // left.
        const size_t end = rest.find(';');
        const std::string item = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const size_t eq = item.find('=');
        // A piece without "=" is skipped, so a stray or trailing ";" does no harm. Only the first
        // "=" divides, and later ones belong to the value.
        if (eq == std::string::npos) continue;
        AttrMark m{item.substr(0, eq), JSYM("long"), {}};
        const std::string value = item.substr(eq + 1);
        // These values stay one symbol, blanks included: "Grid Size" is a single atom. Parsed like
        // the others it would fall into two.
        if (m.name == "label" || m.name == "category" || m.name == "style" || m.name == "alias") {
            m.type = JSYM("symbol");
            t_atom a;
            atom_setsym(&a, S(value.c_str()));
            m.atoms.push_back(a);
            marks.push_back(std::move(m));
            continue;
        }
        for (const char *k : kAtomKeys)
            if (m.name == k) m.type = JSYM("atom");
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // The value is split into typed atoms: "enumvals=default off on" gives three symbols and
        // "basic=1" one whole number. The atoms are copied into the mark and the parsed array is
        // freed.
        atom_setparse(&ac, &av, value.c_str());
        if (av) m.atoms.assign(av, av + ac);
        if (av) sysmem_freeptr(av);
        marks.push_back(std::move(m));
    }
    return read.emplace(std::move(text), std::move(marks)).first->second;
}

} // namespace

// The class's attribute is looked up once for all its marks.
void jpatcher_attrattrs(t_class *c, const char *attr, const char *list) {
    t_object *own = class_attr_get(c, S(attr ? attr : ""));
    if (!own) return;
    for (const AttrMark &m : attrattrs_read(list)) {
        t_object *mark =
            attribute_new_atoms(m.name.c_str(), m.type, 0, static_cast<t_atom_long>(m.atoms.size()),
                                const_cast<t_atom *>(m.atoms.data()));
        // An accepted mark belongs to the attribute from then on; only one that was refused is
        // freed here.
        if (mark && object_addattr(own, mark) != VEK_ERR_NONE) object_free(mark);
    }
}

void jpatcher_freebang(t_jpatcher *x) {
    if (x) freebang_pass(x);
}

t_class *jpatcher_class() {
    return g_class;
}

bool jpatcher_is(t_object *x) {
    // Validity is tested before the class is asked for, so that the class is not read from an
    // object already freed.
    return x && g_class && object_valid(x) && object_class(x) == g_class;
}

// A copy of the list as it is now, so the caller may add or remove boxes while walking it. The
// pointers don't keep the boxes alive: a caller whose steps can free boxes has to test each with
// object_valid, as jpatcher_subpatchers does.
std::vector<t_jbox *> jpatcher_boxes(t_jpatcher *x) {
    std::vector<t_jbox *> boxes;
    if (!x || !x->p_boxes) return boxes;
    boxes.reserve(static_cast<size_t>(linklist_getsize(x->p_boxes)));
    for (t_linklist_node *n = x->p_boxes->l_head; n; n = n->n_next)
        boxes.push_back(static_cast<t_jbox *>(n->n_item));
    return boxes;
}

std::vector<t_jpatcher *> jpatcher_subpatchers(t_jpatcher *x) {
    std::vector<t_jpatcher *> subs;
    for (t_jbox *box : jpatcher_boxes(x)) {
        if (!object_valid(&box->b_ob)) continue; // freed by an earlier box's answer
        t_object *o = box->b_firstin ? box->b_firstin : &box->b_ob;
        t_atom_long index = 0;
        // object_subpatcher moves index on by itself, and null ends the walk. The patcher itself
        // is left out, because set_noedit_tree, mark_clean and freebang_pass call themselves for
        // each result and would otherwise meet the same patcher again.
        while (t_object *sub = object_subpatcher(o, &index, nullptr))
            if (jpatcher_is(sub) && sub != &x->p_ob) subs.push_back(P(sub));
    }
    return subs;
}

std::vector<t_jpatcher *> jpatcher_all() {
    std::vector<t_jpatcher *> all;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (!g_patchers || hashtab_getkeys(g_patchers, &n, &keys) != VEK_ERR_NONE) return all;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *p = nullptr;
        // The keys are a copy, so each is looked up again and its patcher checked; an entry that
        // no longer leads to a valid patcher is left out.
        if (hashtab_lookup(g_patchers, keys[i], &p) == VEK_ERR_NONE && jpatcher_is(p))
            all.push_back(P(p));
    }
    if (keys) sysmem_freeptr(keys);
    return all;
}

void jpatcher_indexid(t_jpatcher *x, t_jbox *b) {
    if (!x || !x->p_boxids || !b) return;
    // A box without an id isn't entered, so a lookup by id can't find it until it is given one and
    // indexed again.
    if (b->b_id) static_cast<t_boxids *>(x->p_boxids)->put(b->b_id, b);
}

void jpatcher_unindexid(t_jpatcher *x, t_jbox *b) {
    if (!x || !x->p_boxids || !b) return;
    static_cast<t_boxids *>(x->p_boxids)->erase(b->b_id, b);
}

bool jpatcher_holdsbox(const t_jpatcher *x, const void *o) {
    return x && x->p_boxids && static_cast<const t_boxids *>(x->p_boxids)->holds(o);
}

double jpatcher_fontratio(t_symbol *name, double size) {
    t_jfont *font = jfont_create(name ? name->s_name : "", 0, 0, size);
    // A ratio of 0 means the font couldn't be made; a caller that divides by it has to test first.
    if (!font) return 0;
    double ratio = jfont_get_heighttocharheightratio(font);
    jfont_destroy(font);
    return ratio;
}

t_atom_long jpatcher_count(t_jpatcher *x) {
    return x && x->p_boxes ? linklist_getsize(x->p_boxes) : 0;
}

t_atom_long jpatcher_bgcount(t_jpatcher *x) {
    t_atom_long n = 0;
    for (t_jbox *b : jpatcher_boxes(x))
        n += b->b_background ? 1 : 0;
    return n;
}

t_jpatcher *jpatcher_parentpatcher(t_jpatcher *x) {
    if (!x) return nullptr;
    // The box decides when there is one. Only a patcher without a box asks its owner, which writes
    // its answer through the pointer, and an answer that isn't a valid patcher counts as no
    // parent.
    if (x->p_box) return x->p_box->b_patcher;
    if (x->p_owner && zgetfn(x->p_owner, JSYM("parentpatcher"))) {
        t_object *parent = nullptr;
        object_method(x->p_owner, JSYM("parentpatcher"), &parent);
        return jpatcher_is(parent) ? P(parent) : nullptr;
    }
    return nullptr;
}

t_jpatcher *jpatcher_toppatcher(t_jpatcher *x) {
    for (t_jpatcher *p = x; p;) {
        t_jpatcher *up = jpatcher_parentpatcher(p);
        // Ends at the patcher without a parent, or at one that names itself as parent, where the
        // climb would never finish. Only a null x gives null.
        if (!up || up == p) return p;
        p = up;
    }
    return nullptr;
}

void jpatcher_setproject(t_jpatcher *x, t_object *project) {
    if (!x) return;
    // Detached from the old project before the field changes, because afterwards nothing here
    // would know which one to leave.
    if (x->p_project) detach_if_registered(x, x->p_project);
    x->p_project = project;
    if (project) object_attach_byptr_register(x, project, JSYM("nobox"));
}

t_object *object_gettoppatcher(t_object *x) {
    if (!x) return nullptr;
    t_object *patcher = nullptr;
    // The patcher stored in the object's extras comes first; a patcher with none stored stands for
    // itself. Something under "#P" that isn't a patcher is returned as it is, without climbing, so
    // the result isn't sure to be a patcher.
    object_obex_lookup(x, JSYM("#P"), &patcher);
    if (!patcher && jpatcher_is(x)) patcher = x;
    if (!jpatcher_is(patcher)) return patcher;
    return &jpatcher_toppatcher(P(patcher))->p_ob;
}

char jpatcher_getoutletsdisabled(t_object *patcher) {
    return jpatcher_is(patcher) ? P(patcher)->p_outletsdisabled : 0;
}

void jpatcher_setoutletsdisabled(t_object *patcher, char disabled) {
    if (jpatcher_is(patcher)) P(patcher)->p_outletsdisabled = disabled;
}

void jpatcher_settoolbarflags(t_jpatcher_toolbarflags flags) {
    g_toolbarflags = flags ? flags : no_toolbar;
}

void jpatcher_initclass() {
    if (g_class) return;
    t_class *c = class_new("jpatcher", fn(jpatcher_new), fn(jpatcher_free),
                           static_cast<t_atom_long>(sizeof(t_jpatcher)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // make_lists makes an object of this class for every patcher, so it has to be registered
    // before the first patcher is made.
    sysqelem_initclass(); // the patcher's redraw queue is one
    class_obexoffset_set(c, off(&t_jpatcher::p_obex));
    add_attributes(c);
    add_methods(c);
    jpatcher_adddragmethods(c);
    // Registered once attributes and methods are complete, since from here on the class can be
    // found by name.
    class_register(JSYM("nobox"), c);
    jpatcher_classfactory_initclass();
    patchertabimpl_initclass();
    g_patchers = hashtab_new(kPatcherTableSlots);
    if (g_patchers) hashtab_flags(g_patchers, OBJ_FLAG_REF);
    // Set last, which opens the way for jpatcher_new and jpatcher_is. If class_new fails it stays
    // null, and a later call tries again.
    g_class = c;
}

void jpatcher_api_init() {
    static bool done = false;
    if (done) return;
    // Set before the calls below, so that one of them coming back here returns at once.
    done = true;
    ui_symbols_init();
    jpatcher_initclass();
    jpatcher_globalnames_init();
    jbogus_initclass();
    newobj_initclass();
    inletbox_initclass();
    outletbox_initclass();
    bpatcher_initclass();
    jpatchline_initclass();
    jpatchercontroller_initclass();
    jundo_initclass();
    elementlabels_init();
    textfield_initclass();
    dependencylist_initclass();
    dependency_initclass();
    clipboard_initclass();
    jsoundfile_initclass();
    jdrag_initclass();
    jpatcher_filllowerhooks();
}
