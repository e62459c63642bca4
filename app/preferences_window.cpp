// preferences window, the application object's side: "preferences" opens the window on the
// application object (the preferences object), which answers the inspector's customisation
// messages; "showprefsfolder" shows the preferences folder in the desktop's file manager; and
// "filepreferences" opens the window of the search-path folders.
#include "app/preferences_internal.h"

#include "runtime/host/nativecall.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Gives the application object the messages that open its two preference windows, and the answers
// that shape the first one. prefwin_show makes a window on first use and afterwards only shows it
// again. The preferences window is created with the application object as its target, so the
// inspector's questions about size, title, clue class and toolbar come back to the handlers here.
// preferences_definewindow binds them all to the class.
constexpr double kPrefwinWidth = 640, kPrefwinHeight = 360;
constexpr t_atom_long kPrefwinNameWidth = 336;
constexpr const char *kPrefwinTitle = "Preferences";
constexpr const char *kPrefwinClueClass = "vek";
constexpr const char *kPrefwinToolbar = "preferenceswindow";

// The one window of each kind, made on first use and kept (closing frees only its patcher).
t_object *g_prefwin_window = nullptr;
// Created with a null target and not given out: preferences_window returns only the other window.
t_object *g_prefwin_filewindow = nullptr;

t_symbol *prefwin_sym(const char *s) {
    return gensym(s);
}

// Takes the address of the pointer so that it can fill it in. If creation fails the pointer stays
// null, nothing is shown, and the next message tries again.
void prefwin_show(t_object **window, const char *classname, t_object *target) {
    if (!*window)
        *window = static_cast<t_object *>(
            object_new(prefwin_sym("nobox"), prefwin_sym(classname), target));
    if (*window) object_method(*window, prefwin_sym("vis"));
}

void *prefwin_preferences(t_object *x, t_symbol *, short, t_atom *) {
    prefwin_show(&g_prefwin_window, "prefswindow", x);
    return nullptr;
}

void *prefwin_filepreferences(t_object *, t_symbol *, short, t_atom *) {
    prefwin_show(&g_prefwin_filewindow, "filepreferences", nullptr);
    return nullptr;
}

void *prefwin_showprefsfolder(t_object *, t_symbol *, short, t_atom *, t_atom *) {
    t_pathid folder = 0;
    if (preferences_path(nullptr, 1, &folder) != 0) return nullptr;
    // Made for this one message and freed right after it.
    auto *ws = static_cast<t_object *>(object_new(prefwin_sym("nobox"), prefwin_sym("workspace")));
    if (!ws) return nullptr;
    object_method(ws, prefwin_sym("revealinfinder"), static_cast<t_ptr_int>(folder), "");
    object_free(ws);
    return nullptr;
}

// The inspector's customisation messages.

void *prefwin_rect(t_object *, t_rect *r) {
    // Only the size is filled in; the position in the caller's rectangle is left alone.
    if (r) {
        r->width = kPrefwinWidth;
        r->height = kPrefwinHeight;
    }
    return nullptr;
}

void *prefwin_customize(t_object *, t_object *inspector) {
    if (!inspector) return nullptr;
    object_attr_setlong(inspector, prefwin_sym("name_width"), kPrefwinNameWidth);
    object_attr_setlong(inspector, prefwin_sym("cluelookupattr"), 1);
    return nullptr;
}

// The text is a template argument, so each of the three questions gets a function of its own from
// one body. The symbol is returned as well as written through the pointer, which may be null.
template <const char *const *Text> void *prefwin_answer(t_object *, t_symbol **out) {
    if (out) *out = prefwin_sym(*Text);
    return prefwin_sym(*Text);
}

void *prefwin_commandenable(t_object *, t_symbol *command) {
    // The answer is a number in pointer form: 1 for "showprefsfolder", 0 for any other command.
    return reinterpret_cast<void *>(command == prefwin_sym("showprefsfolder") ? 1 : 0);
}

} // namespace

t_object *preferences_window() {
    return g_prefwin_window;
}

void preferences_definewindow(t_class *c) {
    // Each type has to match the parameters of its function: list handlers take a symbol, a count
    // and atoms, while ATOM_CCALL passes the arguments as they are.
    const struct {
        method fn;
        const char *name;
        t_atom_long type;
    } messages[] = {
        {as_method(prefwin_preferences), "preferences", ATOM_LISTARGS},
        {as_method(prefwin_filepreferences), "filepreferences", ATOM_LISTARGS},
        {as_method(prefwin_showprefsfolder), "showprefsfolder", ATOM_LISTRESULT},
        {as_method(prefwin_rect), "inspector_rect", ATOM_CCALL},
        {as_method(prefwin_customize), "inspector_customize", ATOM_CCALL},
        {as_method(prefwin_answer<&kPrefwinTitle>), "inspector_title", ATOM_CCALL},
        {as_method(prefwin_answer<&kPrefwinClueClass>), "inspector_clueclass", ATOM_CCALL},
        {as_method(prefwin_answer<&kPrefwinToolbar>), "inspector_toolbarid", ATOM_CCALL},
        {as_method(prefwin_commandenable), "command_enable", ATOM_CCALL}};
    for (const auto &m : messages)
        class_addmethod(c, m.fn, m.name, m.type, 0);
    prefeditors_addmessages(c);
}
