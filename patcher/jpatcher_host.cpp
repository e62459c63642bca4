// jpatcher host links: what ties a patcher to the objects around it: its signal chain and
// parameter hub, messages for the box that holds it, the settings the inspector asks for, its
// global name, and the lookups by file, title and debugger state of the views and the loader.
#include <cstdio>
#include <cstring>
#include <string>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/object.h"
#include "transport/parameter.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_sysmem.h"

namespace {

// Deeper than this, a chain of containing patchers is a cycle.
constexpr int kClimbLimit = 256;
constexpr t_rect kInspectorRect{100, 100, 560, 500};
constexpr t_jrgba kInspectorColor{243.0 / 255, 237.0 / 255, 235.0 / 255, 1};
constexpr t_atom_long kInspectorNameWidth = 260;
constexpr const char *kExtension = ".vekpat";
// Longest description without its terminating NUL. The buffer given to jpatcher_describekind must
// hold one byte more, 512 in all.
constexpr size_t kDescribeMax = 511;

// Null before jpatcher_globalnames_init and after jpatcher_globalnames_free, so patchers may come
// and go while there is no table.
t_hashtab *g_globalnames = nullptr; // global patcher name to patcher

t_atom_long no_windows() {
    return 0;
}

t_object *no_window(t_atom_long) {
    return nullptr;
}

// The pointers start at functions that report no windows, and jpatcher_setwindowlist puts these
// back when given null. The pointers are thus never null, and the window search calls them
// untested.
t_jpatcher_windowcount g_windowcount = no_windows;
t_jpatcher_windowat g_windowat = no_window;

t_jpatcher *P(t_object *x) {
    return jpatcher_is(x) ? reinterpret_cast<t_jpatcher *>(x) : nullptr;
}

// A loading context of a poly or spectral host keeps the patchers it loads to its own chain.
bool hosted_load() {
    // Either symbol having an object bound to it is taken as such a load being under way.
    for (const char *name : {"__poly~__", "__pfft~__"})
        if (gensym(name)->s_thing) return true;
    return false;
}

bool owner_keeps_chain(t_jpatcher *x) {
    return x->p_owner && object_attr_getlong(x->p_owner, JSYM("ownsdspchain")) != 0;
}

// The next patcher up for the signal chain search, or null at the top. A patcher in a box belongs
// to that box's patcher, whatever is loading. Only a patcher without a box is subject to the two
// tests that cut it off, and otherwise falls back on p_previouspatcher.
t_jpatcher *container_of(t_jpatcher *x) {
    if (x->p_box) return x->p_box->b_patcher;
    if (hosted_load() || owner_keeps_chain(x)) return nullptr;
    return P(x->p_previouspatcher);
}

// The chain may be that of a containing patcher, whereas setdspchain changes only the patcher's
// own field.
void *getdspchain(t_jpatcher *x, t_object **out) {
    t_object *chain = jpatcher_getdspchain(x);
    if (out) *out = chain;
    return chain;
}

void *setdspchain(t_jpatcher *x, t_object *chain) {
    // Setting the same chain again must do nothing, or the chain would get a derefpatcher and a
    // refpatcher for no change.
    if (chain == x->p_dspchain) return nullptr;
    if (x->p_dspchain) object_method(x->p_dspchain, JSYM("derefpatcher"), x);
    // Stored between the two messages: the old chain is told while the field still points to it,
    // and the new one hears of the patcher once the field is in place.
    x->p_dspchain = chain;
    if (chain) object_method(chain, JSYM("refpatcher"), x);
    return nullptr;
}

void *getcpuusage(t_jpatcher *x, void *a, void *b, void *c) {
    t_object *chain = jpatcher_getdspchain(x);
    // Without a chain the answer is null and a, b and c are left untouched.
    return chain ? object_method(chain, JSYM("getcpuusage_forpatcher"), x, a, b, c) : nullptr;
}

void *gethub(t_jpatcher *x, t_ptr_int create) {
    return param_hub_get(&x->p_ob, static_cast<t_atom_long>(create));
}

short preview_one(void *value, t_object *o) {
    // Checked before zgetfn, which has to look into the object to find its class.
    if (!object_valid(o)) {
        postbug("zgetfn (%s): corrupt object", "notifypreview");
        return 0;
    }
    // Sent only to objects that answer the message, so the others do not report an unknown one.
    if (zgetfn(o, JSYM("notifypreview"))) object_method(o, JSYM("notifypreview"), value);
    return 0;
}

void *notifypreview(t_jpatcher *x, void *value) {
    jpatcher_iterate(x, as_method(preview_one), value, 3, nullptr);
    return nullptr;
}

short enable_one(void *value, t_object *o) {
    // The argument is an integer carried in a pointer by setrock; it is converted back here and
    // never dereferenced.
    object_method_long(o, JSYM("enable"),
                       static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(value)), nullptr);
    return 0;
}

void *setrock(t_jpatcher *x, t_ptr_int value, t_ptr_int descend) {
    jpatcher_iterate(x, as_method(enable_one), reinterpret_cast<void *>(value), descend ? 3 : 2,
                     nullptr);
    return nullptr;
}

// Sets the containing box's attribute when the box has it.
void set_boxattr(t_jpatcher *x, const char *name, t_atom_long argc, const t_atom_long *values) {
    t_object *box = x->p_box ? &x->p_box->b_ob : nullptr;
    t_symbol *attr = gensym(name);
    if (!box || !object_attr_get(box, attr)) return;
    // Room for two values, so argc must not exceed 2; offset passes two and border one. A caller
    // with more needs a larger array.
    t_atom av[2];
    for (t_atom_long i = 0; i < argc; ++i)
        atom_setlong(av + i, values[i]);
    object_attr_setvalueof(box, attr, argc, av);
}

void *offset(t_jpatcher *x, t_atom_long dx, t_atom_long dy) {
    const t_atom_long values[2] = {dx, dy};
    set_boxattr(x, "offset", 2, values);
    return nullptr;
}

void *border(t_jpatcher *x, t_atom_long n) {
    set_boxattr(x, "border", 1, &n);
    return nullptr;
}

void *inspector_rect(t_jpatcher *, t_rect *r) {
    if (r) *r = kInspectorRect;
    return nullptr;
}

void *inspector_color(t_jpatcher *, t_jrgba *c) {
    if (c) *c = kInspectorColor;
    return nullptr;
}

void *inspector_title(t_jpatcher *x, t_symbol **out) {
    // A patcher named synth gives "synth inspector"; without a name only " inspector" remains,
    // with its leading space.
    std::string title = std::string(x->p_name ? x->p_name->s_name : "") + " inspector";
    t_symbol *s = gensym(title.c_str());
    if (out) *out = s;
    return s;
}

void *inspector_customize(t_jpatcher *, t_object *inspector) {
    if (inspector) object_attr_setlong(inspector, JSYM("name_width"), kInspectorNameWidth);
    return nullptr;
}

// Hands out the names of the attributes that hold the font settings, not the settings themselves.
void *inspector_fontattr(t_jpatcher *, t_symbol **name, t_symbol **size, t_symbol **face) {
    if (name) *name = JSYM("default_fontname");
    if (size) *size = JSYM("default_fontsize");
    if (face) *face = JSYM("default_fontface");
    return nullptr;
}

void *inspector_toolbarid(t_jpatcher *, t_symbol **out) {
    if (out) *out = JSYM("patcherinspector");
    return JSYM("patcherinspector");
}

void *extension(t_jpatcher *, char *text, t_ptr_int size) {
    if (!text || size <= 0) return nullptr;
    // All or nothing: the seven characters and their NUL need a size of at least 8. A smaller
    // buffer gets an empty string rather than a cut-off extension.
    const bool fits = std::strlen(kExtension) < static_cast<size_t>(size);
    std::snprintf(text, static_cast<size_t>(size), "%s", fits ? kExtension : "");
    return nullptr;
}

t_symbol *unique_globalname(t_jpatcher *x, t_symbol *name) {
    auto free_for = [x](t_symbol *s) {
        t_object *held = nullptr;
        // A name is free if the table lacks it or if this very patcher holds it, so a patcher does
        // not collide with itself.
        return hashtab_lookup(g_globalnames, s, &held) != VEK_ERR_NONE || held == &x->p_ob;
    };
    if (free_for(name)) return name;
    // Numbers are tried upward from 1 until one is free: if other patchers hold "synth" and
    // "synth[1]", the result is "synth[2]". The table must exist, which the caller has checked.
    for (int i = 1;; ++i) {
        t_symbol *s = gensym((std::string(name->s_name) + "[" + std::to_string(i) + "]").c_str());
        if (free_for(s)) return s;
    }
}

} // namespace

void *jpatcher_set_globalpatchername(t_jpatcher *x, void *, t_atom_long argc, t_atom *argv) {
    if (!g_globalnames) return nullptr;
    // The old name goes first, so a message with no name or an empty one simply clears it, and a
    // patcher holds one entry at most.
    jpatcher_releaseglobalname(x);
    t_symbol *name = argc > 0 && argv ? atom_getsym(argv) : gensym("");
    if (!name || !*name->s_name) return nullptr;
    name = unique_globalname(x, name);
    hashtab_storeflags(g_globalnames, name, &x->p_ob, OBJ_FLAG_REF);
    // The field keeps the name actually stored, suffix included, because
    // jpatcher_releaseglobalname looks the entry up by it.
    x->p_globalpatchername = name;
    return nullptr;
}

namespace {

bool shows_file(t_object *window, t_symbol *filename, short path) {
    t_object *view = object_attr_getobj(window, JSYM("assoc"));
    t_jpatcher *p = view ? P(object_attr_getobj(view, JSYM("patcher"))) : nullptr;
    // Only top-level patchers count; a subpatcher or an abstraction in a box is not matched, even
    // if its file is the same.
    if (!p || p->p_box || jpatcher_parentpatcher(p)) return false;
    // A path of 0 matches the file name in any folder.
    return p->p_filename == filename && (!path || p->p_path == path);
}

// The inner object of each box (the box itself when it holds none) that the debugger is using.
short find_inuse(t_object **found, t_object *box) {
    t_object *inner = jbox_get_object(box);
    t_object *o = inner ? inner : box;
    if (!msg_stack_isinuse(o)) return 0;
    *found = o;
    return 1;
}

} // namespace

// Starts with the patcher itself and climbs through container_of, so the nearest chain wins: a
// subpatcher with its own chain uses that, one without uses the chain of the patcher around it.
// Null if the top is reached, or the depth limit, without finding one.
t_object *jpatcher_getdspchain(t_jpatcher *x) {
    for (int depth = 0; x && depth < kClimbLimit; ++depth, x = container_of(x))
        if (x->p_dspchain) return x->p_dspchain;
    return nullptr;
}

void jpatcher_releaseglobalname(t_jpatcher *x) {
    t_symbol *name = x->p_globalpatchername;
    t_object *held = nullptr;
    // The entry is removed only if it still refers to this patcher, so a name now held by another
    // stays in the table.
    if (g_globalnames && name && *name->s_name &&
        hashtab_lookup(g_globalnames, name, &held) == VEK_ERR_NONE && held == &x->p_ob)
        hashtab_chuckkey(g_globalnames, name);
    // Emptied in every case, which makes a second call harmless.
    x->p_globalpatchername = gensym("");
}

void jpatcher_globalnames_free() {
    if (g_globalnames) object_free(g_globalnames);
    // Reset so that patchers released after the table is gone find no table instead of a dangling
    // pointer.
    g_globalnames = nullptr;
}

void jpatcher_globalnames_init() {
    // A second call keeps the existing table and its names, and does not install the quit task
    // again.
    if (g_globalnames) return;
    g_globalnames = hashtab_new(0);
    if (!g_globalnames) return;
    hashtab_flags(g_globalnames, OBJ_FLAG_REF);
    quittask_install(as_method(jpatcher_globalnames_free), nullptr);
}

t_object *jpatcher_findglobalname(t_symbol *name) {
    t_object *held = nullptr;
    if (g_globalnames && name) hashtab_lookup(g_globalnames, name, &held);
    return held;
}

void jpatcher_setwindowlist(t_jpatcher_windowcount count, t_jpatcher_windowat at) {
    g_windowcount = count ? count : no_windows;
    g_windowat = at ? at : no_window;
}

t_object *jpatcher_findwindowbyfile(t_symbol *filename, short path) {
    // The count is read once before the loop; a null window is skipped and the first match is
    // returned. A null file name matches nothing.
    const t_atom_long n = g_windowcount();
    for (t_atom_long i = 0; filename && i < n; ++i)
        if (t_object *w = g_windowat(i); w && shows_file(w, filename, path)) return w;
    return nullptr;
}

// Returns 1 if an object in the patcher is in use, after reporting the error on that object; 0 if
// none is, or if the argument is not a patcher.
t_atom_long jpatcher_debuggerbusy(t_object *patcher) {
    t_jpatcher *x = P(patcher);
    t_object *found = nullptr;
    if (!x) return 0;
    jpatcher_iterate(x, as_method(find_inuse), &found, 4, nullptr);
    if (!found) return 0;
    const char *text = "patcher cannot be closed because objects are in use by debugger";
    // The translated text is passed as an argument, not as the format, so a percent sign in a
    // translation is printed as it stands.
    object_error_obtrusive(found, "%s", translation_hooks().gensym_tr(text)->s_name);
    return 1;
}

void jpatcher_describekind(t_object *patcher, char *text) {
    t_jpatcher *x = P(patcher);
    if (!text) return;
    // Stays empty for a patcher that is not in a box, or for an object that is no patcher; text
    // then becomes an empty string.
    std::string kind;
    t_object *box = x && x->p_box ? &x->p_box->b_ob : nullptr;
    t_symbol *file = x && x->p_filename ? x->p_filename : gensym("");
    if (box && object_classname(box) == JSYM("newobj")) {
        std::string boxtext = jbox_textstring(x->p_box);
        // Everything after the first space is kept: the box text "p voice 1" gives "subpatcher
        // voice 1". If the patcher has a file name, that is used instead and the box text is
        // ignored.
        size_t space = boxtext.find(' ');
        kind = *file->s_name
                   ? std::string("abstraction ") + file->s_name
                   : "subpatcher " +
                         (space == std::string::npos ? std::string() : boxtext.substr(space + 1));
    } else if (box) {
        // For a box of another class, the class name and the file name are joined by a space,
        // which stays even if there is no file name.
        kind = std::string(object_classname(box)->s_name) + " " + file->s_name;
    }
    std::snprintf(text, kDescribeMax + 1, "%s", kind.c_str());
}

t_symbol *jpatcher_gettitleorname(t_atom_long *flag, t_object *patcher) {
    t_jpatcher *x = P(patcher);
    const bool titled = x && x->p_title && *x->p_title->s_name;
    // A title counts only if it is not empty. The flag tells the caller whether the result is the
    // title or the fallback, the name.
    if (flag) *flag = titled ? 1 : 0;
    if (titled) return x->p_title;
    return x && x->p_name ? x->p_name : gensym("");
}

void jpatcher_getdefaultcolor(t_object *o, t_jrgba *color, t_symbol *attr) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    // The colour is written only if at least four values came back. Otherwise it keeps what the
    // caller put there, so it should be set to a fallback before the call.
    if (o && color && attr &&
        defaults_hooks().defaults_getattratoms(o, attr, &n, &v) == VEK_ERR_NONE && n >= 4)
        *color = {atom_getfloat(v), atom_getfloat(v + 1), atom_getfloat(v + 2),
                  atom_getfloat(v + 3)};
    // Freed outside the condition, because an array may have been returned with fewer than four
    // values.
    if (v) sysmem_freeptr(v);
}

void jpatcher_addhostmethods(t_class *c) {
    class_addmethod(c, as_method(getdspchain), "getdspchain", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setdspchain), "setdspchain", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getcpuusage), "signal_getcpuusage", ATOM_CCALL, 0);
    class_addmethod(c, as_method(gethub), "gethub", ATOM_CCALL, 0);
    class_addmethod(c, as_method(notifypreview), "notifypreview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(setrock), "setrock", ATOM_CCALL, 0);
    // This message and border declare their integer arguments, so they can be sent as ordinary
    // messages with atoms. The others are called directly with native arguments, and their senders
    // must match the C signatures above.
    class_addmethod(c, as_method(offset), "offset", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, as_method(border), "border", ATOM_LONG, 0);
    class_addmethod(c, as_method(inspector_rect), "inspector_rect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_color), "inspector_color", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_title), "inspector_title", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_customize), "inspector_customize", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_fontattr), "inspector_fontattr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(inspector_toolbarid), "inspector_toolbarid", ATOM_CCALL, 0);
    class_addmethod(c, as_method(extension), "extension", ATOM_CCALL, 0);
}
