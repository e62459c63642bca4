// application object, menu messages: the enable and check states of its commands, the menu update
// for the front window, the window menu, the windows as a group, recent items and the editing
// options.
#include "app/vekmenus.h"

#include <cstring>

#include "app/keys.h"
#include "app/recent.h"
#include "app/windowlist.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/sched.h"
#include "tools/clue.h"
#include "tools/console.h"
#include "ui/explorer/explorer.h"
#include "ui/window/jwind.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jmenu.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The number of entries vek_listcolors adds. Their titles are empty, so an entry is told from its
// neighbours by its position.
constexpr int kColorItems = 17;
// The bit vek_window tests in the mask from CurrentOptionKeysDown().
constexpr t_atom_long kAltKey = 2048;

// vek_snaptogridflag hands out the address of this flag, so it must keep its type and its static
// storage.
t_atom_long g_snaptogrid = 0;
t_atom_long g_newobjectlist = 0;
// The menu change count at the last rebuild: [0] for openrecent, [1] for openrecentproject. At -1
// the first update rebuilds, whatever count from zero up the menu layer has reached.
t_atom_long g_recentchange[2] = {-1, -1};

t_symbol *S(const char *s) {
    return gensym(s);
}

// A method returns a pointer, so a number travels inside one. Going through t_ptr_int keeps -1
// equal to -1 when the caller converts it back.
void *result(t_atom_long value) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(value));
}

// The first argument is the window menu's item number. A message sent without arguments leaves the
// marks as they are.
void mark(short ac, t_atom *av) {
    if (ac > 0 && av) windowmenu_markwindow(atom_getlong(av));
}

// A recent-items command's entries are built again, in every menu that shows them, when the menu
// layer changed since or a listed file came or went.
void rebuild_if_changed(t_symbol *name, t_atom_long &builtat, bool projects) {
    // Both tests must hold to keep the entries: with a count of 12 at the last rebuild and 12 now,
    // a stale recent list still forces a rebuild.
    if (jmenu_changecount() == builtat && !recent_menuisstale(projects)) return;
    jmenu_command_invalidate(name, nullptr, nullptr);
    // The count is read again here because the invalidation may itself move it. Storing the
    // earlier value would then cause another rebuild at the next update.
    builtat = jmenu_changecount();
}

// Takes a command's check state from the application attribute of the same name, if its first atom
// is a long. The -1 returned on every path leaves the enable state undecided here.
t_atom_long attribute_state(t_object *app, t_symbol *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(app, name, &ac, &av) != VEK_ERR_NONE) return -1;
    const bool islong = ac > 0 && atom_gettype(av) == ATOM_LONG;
    const t_atom_long value = islong ? atom_getlong(av) : 0;
    // The attribute getter allocates the atoms for its caller, so the value is copied out before
    // they are freed.
    if (av) sysmem_freeptr(av);
    if (islong) jmenu_command_setstate(name, value);
    return -1;
}

// Replies 1 or 0 for commands whose enable state is decided here and -1 for the rest. The two
// recent-items commands and subwindow refresh their entries first and then go on to
// attribute_state.
void *vek_updatecommand(t_object *x, t_symbol *name) {
    if (!name) return result(-1);
    if (name == S("openrecent")) rebuild_if_changed(name, g_recentchange[0], false);
    if (name == S("openrecentproject")) rebuild_if_changed(name, g_recentchange[1], true);
    if (name == S("tracestep") || name == S("tracecontinue") || name == S("traceabort"))
        return result(msg_stack_inloop() ? 1 : 0);
    if (name == S("tracepause")) return result(msg_stack_debugging() ? 1 : 0);
    if (name == S("resume")) return result(sched_isstopped() ? 1 : 0);
    if (name == S("removeallwiretaps")) return result(0);
    // Unlike the recent items, this list has no change count to compare, so it is invalidated at
    // each update.
    if (name == S("subwindow")) jmenu_command_invalidate(name, nullptr, nullptr);
    return result(attribute_state(x, name));
}

t_object *front_window(t_object *app) {
    t_object *w = object_attr_getobj(app, S("activewindow"));
    return w && object_valid(w) ? w : nullptr;
}

void window_state(t_object *window) {
    // The whole group is enabled first and the two commands that depend on the window are set
    // afterwards. In the reverse order the group call could undo them.
    jmenu_command_enableall_fortarget(S("window"), 1);
    jmenu_command_enable(S("close"), object_method(window, S("canclose")) ? 1 : 0);
    jmenu_command_enable(S("selectwindow"), window != jwind_getfirst() ? 1 : 0);
}

void windowless_state() {
    jmenu_command_enableall_fortarget(S("owner"), 0);
    jmenu_command_enableall_fortarget(S("window"), 0);
}

// The menu object a native menu carries, or null.
t_object *menu_object(t_sysmenu *menu) {
    t_sysmenu_data *data = nullptr;
    if (!menu || sysmenu_getmenudata(menu, &data) != 0 || !data) return nullptr;
    auto *x = reinterpret_cast<t_object *>(data->reference);
    return x && object_valid(x) ? x : nullptr;
}

// The test on menu matters when a lookup gives null: without it a null menu would pass for the
// window menu.
bool is_windowmenu(t_object *menu) {
    for (const char *name : {"windowmenu", "windowsubmenu"})
        if (menu && menu == reinterpret_cast<t_object *>(jmenu_lookup(S(name)))) return true;
    return false;
}

// Sets the command states for the front window, then lets the menu update itself with that
// window's associated object as owner, and last refreshes the window list if it is out of date.
void *vek_updatemenu(t_object *x, t_sysmenu *native) {
    t_object *menu = menu_object(native);
    t_object *window = front_window(x);
    t_object *owner = nullptr;
    // A front object of another class counts as no window: owner stays null and the window
    // commands are disabled.
    if (window && object_classname(window) == S("jwind")) {
        owner = static_cast<t_object *>(object_method(window, S("getassoc")));
        window_state(window);
    } else {
        windowless_state();
    }
    if (menu && zgetfn(menu, S("update"))) object_method(menu, S("update"), owner);
    // Windows open, close and change their titles without the menu layer's knowing: the list is
    // made anew when the menu opens on other windows than it lists.
    if (is_windowmenu(menu) && windowmenu_changed())
        jmenu_command_invalidate(S("window"), reinterpret_cast<t_jmenu *>(menu), nullptr);
    return nullptr;
}

void *vek_newtable(t_object *, t_symbol *, short, t_atom *) {
    postbug("vek_newtable: no longer supported");
    return nullptr;
}

void *vek_listcolors(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    for (int i = 0; i < kColorItems; ++i)
        jmenu_addenumitem(menu, cmd, "");
    return nullptr;
}

void *vek_listwindows(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    windowmenu_fill(menu, cmd);
    return nullptr;
}

// Serves both "window" and "subwindow". The item number is the second argument; the first is not
// read.
void *vek_window(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac < 2) return nullptr;
    const t_atom_long item = atom_getlong(av + 1);
    t_object *window = windowmenu_window(item);
    if (!window) return nullptr;
    auto *wind = static_cast<t_object *>(object_method(window, S("getwind")));
    if (!wind) return nullptr;
    // The move to the main screen comes before the raise, so the window comes forward at its new
    // place.
    if (CurrentOptionKeysDown() & kAltKey) object_method(wind, S("movetomainscreen"));
    object_method(wind, S("bringtofront"));
    windowmenu_markwindow(item);
    return nullptr;
}

// Each visible window along "next" (or "prev") from the first gets the message.
void each_visible(t_object *first, const char *along, const char *selector) {
    // The link to the next window is read after the message was sent, so a handler must not free
    // its window.
    for (t_object *w = first; w; w = object_attr_getobj(w, S(along)))
        if (object_attr_getlong(w, S("visible")))
            object_method_typed(w, S(selector), 0, nullptr, nullptr);
}

void *vek_closeall(t_object *, t_symbol *, short ac, t_atom *av) {
    windows_closeall();
    mark(ac, av);
    return nullptr;
}

void *vek_minimizeall(t_object *, t_symbol *, short ac, t_atom *av) {
    each_visible(jwind_getfirst(), "next", "minimize");
    mark(ac, av);
    return nullptr;
}

void *vek_restoreall(t_object *, t_symbol *, short ac, t_atom *av) {
    // Runs from the last window to the first, the reverse of vek_minimizeall, so the first window
    // is restored last.
    each_visible(jwind_getlast(), "prev", "restore");
    mark(ac, av);
    return nullptr;
}

// The program's windows come forward as a group in their order, the front one last.
void *vek_bringalltofront(t_object *, t_symbol *, short ac, t_atom *av) {
    for (t_object *w = jwind_getlast(); w; w = object_attr_getobj(w, S("prev")))
        if (object_attr_getlong(w, S("visible"))) object_method(w, S("bringtofront"));
    mark(ac, av);
    return nullptr;
}

// The console: in the front patcher window's sidebar while it is open, else its own window.
void *vek_vekwindow(t_object *, t_symbol *, short ac, t_atom *av) {
    vekwindow_show();
    mark(ac, av);
    return nullptr;
}

void *vek_hidesubs(t_object *, t_symbol *, short ac, t_atom *av) {
    // The mark in the window menu is the whole effect of this command.
    mark(ac, av);
    return nullptr;
}

void *vek_showclue(t_object *, t_symbol *, short ac, t_atom *av) {
    jclue_show();
    mark(ac, av);
    return nullptr;
}

// The floating object explorer; a new object goes to the middle of the patcher being edited.
void *vek_objectexplorer(t_object *, t_symbol *, short ac, t_atom *av) {
    explorer_showfloating(nullptr, 0, 0);
    mark(ac, av);
    return nullptr;
}

t_atom_long notify_boxes(t_object *patcher, void *) {
    for (t_object *box = jpatcher_get_firstobject(patcher); box; box = jbox_get_nextobject(box))
        if (zgetfn(box, S("snaptogrid_notify"))) object_method(box, S("snaptogrid_notify"));
    return 0;
}

void *vek_snaptogrid(t_object *, t_atom_long on) {
    // An unchanged value stops here, which spares a walk over the boxes of all patchers.
    if (on == g_snaptogrid) return nullptr;
    // The flag is stored before the boxes are notified, so a box that reads it in its handler sees
    // the new value.
    g_snaptogrid = on;
    jmenu_command_setstate(S("snaptogrid"), on);
    patcher_eachdo(notify_boxes, nullptr);
    return nullptr;
}

void *vek_newobjectlistmsg(t_object *, t_atom_long on) {
    g_newobjectlist = on;
    jmenu_command_setstate(S("newobjectlist"), on);
    return nullptr;
}

void *vek_nothing(t_object *) {
    return nullptr;
}

void *vek_newpatcher(t_object *, t_symbol *, short, t_atom *) {
    jpatcher_newuntitled();
    return nullptr;
}

} // namespace

t_atom_long *vek_snaptogridflag() {
    return &g_snaptogrid;
}

t_atom_long vek_newobjectlist() {
    return g_newobjectlist;
}

void vekmenus_addmessages(t_class *c) {
    struct Entry {
        const char *name;
        method fn;
        short type;
    };
    // The ATOM_CCALL methods take raw pointers from C callers; the ATOM_LISTARGS methods take the
    // selector, a count and atoms. A type must match its function's signature, as as_method hides
    // a mismatch from the compiler.
    const Entry entries[] = {
        {"updatecommand", as_method(vek_updatecommand), ATOM_CCALL},
        {"updatemenu", as_method(vek_updatemenu), ATOM_CCALL},
        {"newtable", as_method(vek_newtable), ATOM_LISTARGS},
        {"listcolors", as_method(vek_listcolors), ATOM_CCALL},
        {"listwindows", as_method(vek_listwindows), ATOM_CCALL},
        {"window", as_method(vek_window), ATOM_LISTARGS},
        {"subwindow", as_method(vek_window), ATOM_LISTARGS},
        {"closeall", as_method(vek_closeall), ATOM_LISTARGS},
        {"minimizeall", as_method(vek_minimizeall), ATOM_LISTARGS},
        {"restoreall", as_method(vek_restoreall), ATOM_LISTARGS},
        {"bringalltofront", as_method(vek_bringalltofront), ATOM_LISTARGS},
        {"vekwindow", as_method(vek_vekwindow), ATOM_LISTARGS},
        {"hidesubs", as_method(vek_hidesubs), ATOM_LISTARGS},
        {"showclue", as_method(vek_showclue), ATOM_LISTARGS},
        {"objectexplorer", as_method(vek_objectexplorer), ATOM_LISTARGS},
        {"optionsdirty", as_method(vek_nothing), 0},
        {"newpatcher", as_method(vek_newpatcher), ATOM_LISTARGS},
    };
    // The final 0 ends the argument types, so the type 0 of "optionsdirty" means no arguments.
    for (const Entry &e : entries)
        class_addmethod(c, e.fn, e.name, e.type, 0);
    class_addmethod(c, as_method(vek_snaptogrid), "snaptogrid", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_newobjectlistmsg), "newobjectlist", ATOM_LONG, 0);
}
