// font panel: the shared "fontpanel" object that follows the active window's font targets and
// applies each font choice of its window to them (with undo when they are boxes), and the lists
// of recent and favourite fonts.
#include "ui/fontpanel/fontpanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "patcher/elementlabels.h"
#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "storage/prefs/preferences.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/fontpanel/fontpanelwindow.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_json.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps one shared panel object, made on first use, between a font client and the panel window. A
// client arrives through fontpanel_set or with a change of the active window, and its "fonttarget"
// value fills the target list, whose common font the window shows. In the other direction, a font
// choice is a changed attribute of the application: panel_notify receives it, apply writes it to
// the targets, and the window is refreshed from them. Targets are plain pointers that are not
// owned, so the list is refilled or cleared as the client changes. The font lists are loaded with
// the panel and written only by fontpanel_savefontlists.
constexpr int kTextColorAtoms = 4;

struct t_fontpanel {
    // Must stay the first member: fontpanel_get returns its address, and callers cast that back to
    // t_fontpanel.
    t_object ob;
    std::vector<t_object *> *targets;
    // The object whose notifications the panel follows, or null. It is not owned; its "free"
    // message clears this pointer.
    t_object *client;
    // 1 between the client's "startdrag" and "enddrag"; meanwhile its attribute changes are
    // ignored.
    char dragging;
    // Both lists hold font names as dictionary keys. The panel owns the dictionaries and frees
    // them in panel_free.
    t_dictionary *recent;
    t_dictionary *favorite;
};

t_class *g_class = nullptr;
// Set by fontpanel_get. Functions that should not create the panel test this pointer instead of
// calling it.
t_fontpanel *g_panel = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *application() {
    auto *app = static_cast<t_object *>(S("vek")->s_thing);
    return app && object_classname(app) ? app : nullptr;
}

t_dictionary *read_list(const char *name) {
    t_pathid folder = 0;
    t_dictionary *d = nullptr;
    // A missing folder, a failed read or a null result all give a new dictionary, so the first run
    // simply starts with no names.
    if (preferences_getpath("", 0, &folder) != 0 || dictionary_read(name, folder, &d) != 0 || !d)
        return dictionary_new();
    return d;
}

void write_list(t_dictionary *d, const char *name) {
    t_pathid folder = 0;
    if (d && preferences_openfolder(&folder, true) == VEK_ERR_NONE)
        dictionary_write(d, name, folder);
}

void add_name(t_dictionary *d, t_symbol *name) {
    // A name already listed is left where it is, so using a recent font again does not move it.
    if (!d || !name || !name->s_name[0] || dictionary_hasentry(d, name)) return;
    dictionary_appendsym(d, name, S(""));
}

t_symbol *attr_name(void *data) {
    // The data of an "attr_modified" message is the attribute object. Null data gives a null name,
    // which matches none of the names compared later.
    return data ? static_cast<t_symbol *>(object_method(data, S("getname"))) : nullptr;
}

void drop_targets(t_fontpanel *x) {
    // Only the pointers go; the target objects belong to others.
    x->targets->clear();
}

// The client's "fonttarget" atoms become the targets.
void read_targets(t_fontpanel *x) {
    // Clearing first means that a missing client or a failed read leaves no targets rather than
    // those of the previous client.
    drop_targets(x);
    if (!x->client) return;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(x->client, S("fonttarget"), &argc, &argv) != 0) return;
    for (t_atom_long i = 0; i < argc; ++i)
        if (auto *o = static_cast<t_object *>(atom_getobj(argv + i))) x->targets->push_back(o);
    // argv went in as null, so the getter allocated the atoms and the caller has to free them.
    if (argv) sysmem_freeptr(argv);
}

// Whether the client's owner inspects exactly the panel's targets: an inspector that becomes
// the client for the objects the panel already serves changes nothing.
bool owner_inspects_targets(t_fontpanel *x, t_object *client) {
    t_object *owner = object_attr_getobj(client, S("owner"));
    // The method is looked up before the call because an owner need not have it; such an owner
    // counts as not matching.
    if (!owner || !zgetfn(owner, S("matchinspectees"))) return false;
    std::vector<t_atom> atoms(x->targets->size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        atom_setobj(&atoms[i], (*x->targets)[i]);
    return object_method(owner, S("matchinspectees"), static_cast<t_atom_long>(atoms.size()),
                         atoms.data()) != nullptr;
}

void set_client(t_fontpanel *x, t_object *client, bool read) {
    // An accepted inspector leaves both the client and the targets as they are, so the panel keeps
    // following the original client.
    if (client != x->client && x->client && client && owner_inspects_targets(x, client)) return;
    if (client != x->client) {
        // The old client is detached before its pointer is overwritten, so that the panel hears
        // from one client at a time. Passing the current client again skips this block and at most
        // rereads the targets.
        if (x->client) object_detach_byptr(x, x->client);
        x->client = client;
        // After detaching, the old client's "enddrag" can no longer arrive, and a flag left at 1
        // would mute the new client.
        x->dragging = 0;
        if (client) dataviewbox_attach(&x->ob, client);
    }
    // fontpanel_set passes false because it fills the list from its own arguments.
    if (read) read_targets(x);
}

void update_window(t_fontpanel *x) {
    // Without a window there is nothing to refresh; fontpanel_show updates it once it exists.
    if (FontPanelWindow *w = fontpanel_window()) w->showFont(fontpanel_commonfont(*x->targets));
}

// The client's targets changed (a new selection): the window shows their font.
void follow_targets(t_fontpanel *x) {
    read_targets(x);
    update_window(x);
}

bool same_atoms(t_object *target, t_symbol *attr, t_atom_long argc, const t_atom *argv) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    object_attr_getvalueof(target, attr, &n, &v);
    bool same = n == argc;
    // Types must match before values are compared, so an integer 12 and a float 12.0 count as
    // different. Symbols are compared by pointer, which works because gensym returns one pointer
    // per name.
    for (t_atom_long i = 0; same && i < n; ++i)
        same = atom_gettype(v + i) == atom_gettype(argv + i) &&
               (atom_gettype(v + i) == ATOM_SYM ? atom_getsym(v + i) == atom_getsym(argv + i)
                                                : atom_getfloat(v + i) == atom_getfloat(argv + i));
    if (v) sysmem_freeptr(v);
    return same;
}

t_object *controller_of_box(t_object *target) {
    // A target whose class is not registered under "box" gives null, as does a box without a
    // patcher, and apply then sets the attribute directly.
    if (!target || !class_findbyname(S("box"), object_classname(target))) return nullptr;
    t_object *patcher = nullptr;
    object_obex_lookup(target, S("#P"), &patcher);
    return patcher ? object_attr_getobj(patcher, S("controller")) : nullptr;
}

// The attribute on every target: through the boxes' controller as one undoable step of the
// targets whose value differs, else directly. Whether anything was applied.
bool apply(t_fontpanel *x, t_symbol *attr, t_atom_long argc, t_atom *argv) {
    std::vector<t_object *> &targets = *x->targets;
    // The first target alone chooses the path for the whole list.
    t_object *controller = targets.empty() ? nullptr : controller_of_box(targets.front());
    if (!controller) {
        for (t_object *t : targets)
            object_attr_setvalueof(t, attr, argc, argv);
        // The direct path does not compare values, so it reports true even when the targets
        // already had this one.
        return !targets.empty();
    }
    std::vector<t_atom> changed;
    // Leaving out targets that already match keeps them out of the undo step: for sizes 12, 14 and
    // 12 set to 12, only the second is collected.
    for (t_object *t : targets)
        if (!same_atoms(t, attr, argc, argv)) {
            changed.emplace_back();
            atom_setobj(&changed.back(), t);
        }
    // Returning before the transaction opens avoids an undo step that changes nothing.
    if (changed.empty()) return false;
    const char *label = "";
    elementlabel_lookup(S("transactions"), S("changefont"), &label);
    // Begin and end must stay paired, so nothing between them may return early.
    jpatchercontroller_begintransaction(controller, label ? label : "");
    jpatchercontroller_setattr_objects(argc, controller, static_cast<t_atom_long>(changed.size()),
                                       changed.data(), attr, argv);
    jpatchercontroller_endtransaction(controller);
    return true;
}

bool apply_from_application(t_fontpanel *x, t_object *app, t_symbol *name) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(app, name, &argc, &argv) != 0) return false;
    bool applied = false;
    // Each panel attribute of the application maps to one attribute of the targets. Other names
    // fall through with applied still false, so the caller does nothing more.
    if (name == S("fontpanelfontname")) {
        // The font counts as recent even if there is no target to take it.
        fontpanel_addrecent(atom_getsym(argv));
        applied = apply(x, S("fontname"), argc, argv);
    } else if (name == S("fontpanelfontsize")) {
        applied = apply(x, S("fontsize"), argc, argv);
    } else if (name == S("fontpanelfontface")) {
        // The face is rebuilt as one integer atom, so that the type check in same_atoms compares
        // like with like.
        t_atom face;
        atom_setlong(&face, atom_getlong(argv));
        applied = apply(x, S("fontface"), 1, &face);
    } else if (name == S("fontpanelfontcolor")) {
        // The colour goes to "textcolor", the same attribute fontpanel_commonfont reads back.
        applied = apply(x, S("textcolor"), argc, argv);
    }
    if (argv) sysmem_freeptr(argv);
    return applied;
}

void application_changed(t_fontpanel *x, t_object *app, t_symbol *name) {
    if (name == S("activewindow")) {
        t_object *window = object_attr_getobj(app, S("activewindow"));
        // A window without "getassoc", or no active window, gives a null client, which also
        // empties the target list.
        t_object *assoc = window && zgetfn(window, S("getassoc"))
                              ? static_cast<t_object *>(object_method(window, S("getassoc")))
                              : nullptr;
        set_client(x, assoc, true);
        update_window(x);
        return;
    }
    if (name == S("quitting")) {
        if (object_attr_getlong(app, S("quitting"))) fontpanel_hide();
        return;
    }
    if (!apply_from_application(x, app, name)) return;
    // Loops over a copy because a target's handler may call back into the panel and refill the
    // list, which would invalidate the iteration.
    for (t_object *t : std::vector<t_object *>(*x->targets))
        object_method(t, S("fontinfochanged"));
    // Reads the font back from the targets, so the window shows what they accepted rather than
    // what was asked for.
    update_window(x);
}

void *panel_notify(t_fontpanel *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    auto *from = static_cast<t_object *>(sender);
    if (from && from == x->client) {
        if (msg == S("free")) {
            object_detach_byptr(x, x->client);
            x->client = nullptr;
            // The targets came from this client and may be going away with it, so their pointers
            // are dropped too.
            drop_targets(x);
        } else if (msg == S("startdrag")) {
            x->dragging = 1;
        } else if (msg == S("enddrag")) {
            x->dragging = 0;
            // Catches up with changes that were ignored during the drag.
            follow_targets(x);
        } else if (msg == S("attr_modified") && !x->dragging) {
            t_symbol *name = attr_name(data);
            // Any of these can mean a new selection, and the targets are then read again from
            // "fonttarget" whichever one changed.
            if (name == S("fonttarget") || name == S("selectedboxes") || name == S("editbox"))
                follow_targets(x);
        }
        return nullptr;
    }
    if (from && from == application() && msg == S("attr_modified"))
        application_changed(x, from, attr_name(data));
    return nullptr;
}

void *panel_new() {
    auto *x = static_cast<t_fontpanel *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->targets = new std::vector<t_object *>;
    x->recent = read_list("recentfonts.vekfonts");
    x->favorite = read_list("favoritefonts.vekfonts");
    // This is the one place where the panel attaches to the application, so font choices and
    // window changes reach it only if the application object exists by now.
    if (t_object *app = application()) dataviewbox_attach(&x->ob, app);
    return x;
}

void panel_free(t_fontpanel *x) {
    // The font lists are freed without being written, so fontpanel_savefontlists has to run before
    // this.
    delete x->targets;
    object_free(x->recent);
    object_free(x->favorite);
}

// The client attributes' getters and the client commands.

t_errcode get_fonttarget(t_object *x, void *, t_atom_long *argc, t_atom **argv) {
    if (!argc || !argv) return VEK_ERR_GENERIC;
    // Follows the getter convention that callers here rely on: with no buffer, one atom is
    // allocated for the caller to free, otherwise the caller's first atom is overwritten.
    if (!*argv || *argc < 1) {
        *argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv) return VEK_ERR_GENERIC;
    }
    *argc = 1;
    // By default an object is its own target. A class that edits something else supplies its own
    // "fonttarget".
    atom_setobj(*argv, x);
    return VEK_ERR_NONE;
}

t_errcode get_isclient(t_object *, void *, t_atom_long *argc, t_atom **argv) {
    if (!argc || !argv) return VEK_ERR_GENERIC;
    if (!*argv || *argc < 1) {
        *argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv) return VEK_ERR_GENERIC;
    }
    *argc = 1;
    // A constant that marks the class as a font client; fontpanel_commonfont checks it before
    // asking about fixed width.
    atom_setlong(*argv, 1);
    return VEK_ERR_NONE;
}

void *client_show(t_object *x) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    object_attr_getvalueof(x, S("fonttarget"), &argc, &argv);
    // fontpanel_set copies the object pointers out of the atoms, so the atoms can be freed right
    // after it.
    fontpanel_set(argc, argv, x);
    if (argv) sysmem_freeptr(argv);
    fontpanel_show();
    return nullptr;
}

void *client_hide(t_object *) {
    // The panel is shared, so any client's request hides it, whichever client it is serving.
    fontpanel_hide();
    return nullptr;
}

} // namespace

t_object *fontpanel_get() {
    if (g_panel) return &g_panel->ob;
    // The class is kept apart from the instance: if creating the panel fails, the next call tries
    // again without registering the class twice.
    if (!g_class) {
        g_class = class_new("fontpanel", as_method(panel_new), as_method(panel_free),
                            sizeof(t_fontpanel), nullptr, 0);
        class_addmethod(g_class, as_method(panel_notify), "notify", ATOM_CCALL, 0);
        class_register(S("nobox"), g_class);
    }
    g_panel = static_cast<t_fontpanel *>(object_new(S("nobox"), S("fontpanel")));
    return g_panel ? &g_panel->ob : nullptr;
}

std::vector<t_object *> fontpanel_targets() {
    // Returns a copy, so callers can keep or walk it while the panel changes its own list.
    return g_panel ? *g_panel->targets : std::vector<t_object *>{};
}

t_object *fontpanel_client() {
    return g_panel ? g_panel->client : nullptr;
}

void fontpanel_set(t_atom_long argc, t_atom *argv, t_object *client) {
    auto *x = reinterpret_cast<t_fontpanel *>(fontpanel_get());
    if (!x) return;
    set_client(x, client, false);
    // The given atoms replace the targets even when set_client kept the previous client. Null
    // atoms or a count of 0 leave the list empty.
    drop_targets(x);
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (auto *o = static_cast<t_object *>(atom_getobj(argv + i))) x->targets->push_back(o);
    // With an empty list the window keeps the font it last showed.
    if (!x->targets->empty()) update_window(x);
}

void fontpanel_show() {
    auto *x = reinterpret_cast<t_fontpanel *>(fontpanel_get());
    if (!x) return;
    // The window has to come first, since update_window does nothing without one. The targets are
    // then read again from the client, replacing any that fontpanel_set was given.
    fontpanelwindow_show();
    read_targets(x);
    update_window(x);
}

void fontpanel_hide() {
    fontpanelwindow_hide();
}

FontPanelCommon fontpanel_commonfont(const std::vector<t_object *> &targets) {
    FontPanelCommon c;
    if (targets.empty()) return c;
    // The first target supplies the values shown, and the others only add mixed flags: with Arial
    // 12 and Arial 14 the size stays 12 and is flagged as mixed.
    fontpanel_gettargetfont(targets.front(), &c.name, &c.size, &c.face);
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // Three components are enough, and the alpha is then 1.0. With fewer, the default colour
    // stays. Colour is read from the first target only and has no mixed flag.
    if (object_attr_getvalueof(targets.front(), S("textcolor"), &argc, &argv) == 0 && argc >= 3)
        c.color = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                   argc >= kTextColorAtoms ? atom_getfloat(argv + 3) : 1.0};
    if (argv) sysmem_freeptr(argv);
    if (object_attr_getlong(targets.front(), S("fontpanel_isclientwindow")))
        c.fixedwidth = object_attr_getlong(targets.front(), S("fontpanel_isfixedwidth")) != 0;
    // Comparing can only add flags, so the loop stops early once mixed reaches 7.
    for (size_t i = 1; i < targets.size() && c.mixed != 7; ++i) {
        t_symbol *name = nullptr;
        double size = 0;
        t_atom_long face = 0;
        fontpanel_gettargetfont(targets[i], &name, &size, &face);
        if (name != c.name) c.mixed |= FONTPANEL_MIXEDNAME;
        if (face != c.face) c.mixed |= FONTPANEL_MIXEDFACE;
        if (size != c.size) c.mixed |= FONTPANEL_MIXEDSIZE;
    }
    return c;
}

void fontpanel_settargetfont(t_atom_long face, double size, t_symbol *name, t_object *target) {
    if (!target) return;
    // Sets the attributes directly, without a transaction, so this does not go through the undo
    // path that apply uses for boxes.
    object_attr_setsym(target, S("fontname"), name);
    object_attr_setfloat(target, S("fontsize"), static_cast<t_atom_float>(size));
    object_attr_setlong(target, S("fontface"), face);
    // The window is refreshed only when this object is the panel's single target; otherwise the
    // font shown may not be this one's.
    if (g_panel && g_panel->targets->size() == 1 && g_panel->targets->front() == target)
        update_window(g_panel);
}

void fontpanel_gettargetfont(t_object *target, t_symbol **name, double *size, t_atom_long *face) {
    // Each output pointer may be null when the caller does not need that value. A null target
    // gives a null name and zeros.
    if (name) *name = target ? object_attr_getsym(target, S("fontname")) : nullptr;
    if (size) *size = target ? object_attr_getfloat(target, S("fontsize")) : 0;
    if (face) *face = target ? object_attr_getlong(target, S("fontface")) : 0;
}

void fontpanel_addrecent(t_symbol *name) {
    // fontpanel_get comes first because creating the panel loads the saved list; the name is then
    // added to that list instead of being lost.
    if (fontpanel_get()) add_name(g_panel->recent, name);
}

void fontpanel_addfavorite(t_symbol *name) {
    if (fontpanel_get()) add_name(g_panel->favorite, name);
}

t_dictionary *fontpanel_recentfonts() {
    // The dictionary still belongs to the panel: callers may read it but must not free it.
    return fontpanel_get() ? g_panel->recent : nullptr;
}

t_dictionary *fontpanel_favoritefonts() {
    return fontpanel_get() ? g_panel->favorite : nullptr;
}

void fontpanel_savefontlists() {
    // Without a panel the lists were never loaded, so there is nothing new to write and the stored
    // files stay untouched.
    if (!g_panel) return;
    // The file names must match those in panel_new, or the lists will not be found at the next
    // start.
    write_list(g_panel->recent, "recentfonts.vekfonts");
    write_list(g_panel->favorite, "favoritefonts.vekfonts");
}

void fontpanel_addclientattributes(t_class *c) {
    const struct {
        const char *name;
        const char *type;
        t_atom_long flags;
        method get;
    } attributes[] = {
        {"fonttarget", "object", 2, as_method(get_fonttarget)},
        {"fontname", "symbol", 0, nullptr},
        {"fontface", "char", 0, nullptr},
        {"fontsize", "float64", 0, nullptr},
        {"fontcolor", "float64", 0, nullptr},
        {"fontpanel_isclientwindow", "char", 2, as_method(get_isclient)},
        {"fontpanel_isfixedwidth", "char", 0, nullptr},
    };
    // Call this after the class has added its own attributes, because only those already present
    // are skipped here.
    for (const auto &a : attributes)
        if (!class_attr_get(c, S(a.name))) // the class's own attribute stays
            class_addattr(c, attribute_new(a.name, S(a.type), a.flags, a.get, nullptr));
    class_addmethod(c, as_method(client_show), "showfontpanel", 0);
    class_addmethod(c, as_method(client_hide), "hidefontpanel", 0);
}
