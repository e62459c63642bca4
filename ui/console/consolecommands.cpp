// console commands: the object the menus send the console's commands to, and what each does to
// the console's viewer.
#include "ui/console/consolecommands.h"

#include <cstdio>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "runtime/system/replacefile.h"
#include "storage/dialogs/dialog.h"
#include "ui/console/consolewindow.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Carries out console commands named by symbols on the viewer that consolewindow_viewer() returns.
// They arrive by two routes: as messages to the object bound to "thevekviewer", or through the
// window entry points, which look the symbol up in kConsoleCommands and run its action only if its
// test passes. A save goes from windowsave to the window, or without one through saveas, savein
// and saveto in turn. No viewer pointer is kept between calls, so each function fetches it and
// checks it for null.
constexpr t_fourcc kConsoleTextType = VEK_FOURCC('T', 'E', 'X', 'T');

void *consolecommands_clearallmsg(t_object *) {
    consolecommands_clearall();
    return nullptr;
}

void *consolecommands_sortmsg(t_object *) {
    consolecommands_sortbytime();
    return nullptr;
}

void *consolecommands_saveasmsg(t_object *) {
    consolecommands_windowsave(gensym("saveas"));
    return nullptr;
}

void *consolecommands_findmsg(t_object *) {
    consolewindow_focussearch();
    return nullptr;
}

struct ConsoleCommand {
    const char *name;
    bool (*enabled)(t_vekviewer *viewer, t_object *view);
    void (*run)(t_vekviewer *viewer, t_object *view);
};

bool consolecommands_always(t_vekviewer *, t_object *) {
    return true;
}

// A null array and one whose first id is 0 both mean that nothing is selected. The array is the
// caller's to free, so the answer is read from it before it goes.
bool consolecommands_selection(t_vekviewer *viewer, t_object *view) {
    t_rowid *ids = jdataview_getselectedrowsforview(view, viewer->dv);
    const bool any = ids && ids[0];
    if (ids) sysmem_freeptr(ids);
    return any;
}

void consolecommands_copy(t_vekviewer *viewer, t_object *view) {
    juce::SystemClipboard::copyTextToClipboard(vekviewer_selectedtext(viewer, view));
}

// A row here is enough for consolecommands_run, consolecommands_runon and consolecommands_enabled
// to know a command. The messages of the "thevekviewer" object are registered separately in
// consolecommands_init, so a command wanted on both routes needs an entry in each.
const ConsoleCommand kConsoleCommands[] = {
    {"cut", consolecommands_selection,
     [](t_vekviewer *v, t_object *view) {
         // The copy comes first because its text is taken from the selected rows, which the next
         // call deletes.
         consolecommands_copy(v, view);
         vekviewer_deleteselected(v, view);
     }},
    {"copy", consolecommands_selection, consolecommands_copy},
    {"clr", consolecommands_selection, vekviewer_deleteselected},
    {"selectall", consolecommands_always,
     [](t_vekviewer *v, t_object *view) { jdataview_selectallforview(view, v->dv); }},
    {"sortbytime", consolecommands_always,
     [](t_vekviewer *v, t_object *) { vekviewer_sortbytime(v); }},
    {"vekclearall", consolecommands_always,
     [](t_vekviewer *v, t_object *) { vekviewer_clearall(v); }},
    {"windsaveas", consolecommands_always,
     [](t_vekviewer *, t_object *) { consolecommands_windowsave(gensym("saveas")); }},
    {"windsave", consolecommands_always,
     [](t_vekviewer *, t_object *) { consolecommands_windowsave(gensym("save")); }},
    {"reveal", vekviewer_canreveal, vekviewer_revealselected},
    {"dialog", vekviewer_canreveal, vekviewer_inspectselected},
};

// gensym gives one symbol per spelling, so comparing pointers compares names. An unknown name
// gives null, which the callers test before they use the entry.
const ConsoleCommand *consolecommands_named(t_symbol *s) {
    for (const ConsoleCommand &c : kConsoleCommands)
        if (s == gensym(c.name)) return &c;
    return nullptr;
}

// The commands are always enabled: without a console each shows it first or does nothing.
void *consolecommands_update(t_object *, t_symbol *) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(1));
}

} // namespace

void consolecommands_init() {
    static std::once_flag once;
    // Later calls neither register the class again nor replace the object already bound to the
    // symbol.
    std::call_once(once, [] {
        t_class *c = class_new("vekwindowcommands", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(consolecommands_clearallmsg), "vekclearall", ATOM_LONG_OPT, 0);
        class_addmethod(c, as_method(consolecommands_sortmsg), "sortbytime", ATOM_LONG_OPT, 0);
        class_addmethod(c, as_method(consolecommands_saveasmsg), "windsaveas", ATOM_LONG_OPT, 0);
        class_addmethod(c, as_method(consolecommands_findmsg), "vekwindowfind", ATOM_LONG_OPT, 0);
        class_addmethod(c, as_method(consolecommands_update), "updatecommand", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
        // The object can be allocated only from the finished class, so this comes after the
        // methods and the registration. Setting s_thing is what lets a message sent to the symbol
        // find its receiver.
        gensym("thevekviewer")->s_thing = static_cast<t_object *>(object_alloc(c));
    });
}

void consolecommands_runon(t_symbol *s, t_object *view) {
    const ConsoleCommand *c = consolecommands_named(s);
    t_vekviewer *viewer = consolewindow_viewer();
    // The order of the tests matters: enabled and run take the viewer unchecked, so both need it
    // to be non-null. Testing here also keeps "cut" from acting on an empty selection when the
    // sender did not ask first.
    if (c && viewer && c->enabled(viewer, view)) c->run(viewer, view);
}

void *consolecommands_run(t_jvekwindow *, t_symbol *s, t_atom_long, t_atom *, t_atom *rv) {
    consolecommands_runon(s, consolewindow_targetview());
    // The answer is 1 even when the command was unknown or disabled, so it does not tell whether
    // anything was done.
    if (rv) atom_setlong(rv, 1);
    return nullptr;
}

bool consolecommands_enabled(t_jvekwindow *, t_symbol *s) {
    const ConsoleCommand *c = consolecommands_named(s);
    t_vekviewer *viewer = consolewindow_viewer();
    // Without a viewer the answer is false for every name, even for "selectall", whose own test
    // always passes.
    return c && viewer && c->enabled(viewer, consolewindow_targetview());
}

void consolecommands_clearall() {
    if (t_vekviewer *viewer = consolewindow_viewer()) vekviewer_clearall(viewer);
}

void consolecommands_sortbytime() {
    if (t_vekviewer *viewer = consolewindow_viewer()) vekviewer_sortbytime(viewer);
}

t_errcode consolecommands_saveas() {
    if (!consolewindow_viewer()) return VEK_ERR_GENERIC;
    char name[MAX_PATH_CHARS];
    // The buffer serves both ways: it goes in with the proposed name and comes back with the
    // chosen one, hence a writable array and not the constant itself.
    std::snprintf(name, sizeof name, "%s", kConsoleSaveName);
    t_pathid path = 0;
    t_fourcc type = kConsoleTextType;
    t_fourcc types[1] = {kConsoleTextType};
    if (saveasdialog_extended(name, &path, &type, types, 1) != 0)
        return VEK_ERR_GENERIC; // cancelled
    return consolecommands_savein(name, path);
}

t_errcode consolecommands_windowsave(t_symbol *msg) {
    t_object *patcher = consolewindow_patcher();
    // Each step from patcher to view to window may come up empty. The window then stays null and
    // the save dialog takes over.
    t_object *view = patcher ? object_attr_getobj(patcher, gensym("firstview")) : nullptr;
    t_object *window = nullptr;
    if (view) object_method(view, gensym("getwind"), &window);
    if (!window) return consolecommands_saveas();
    // The window's answer comes back in a pointer, so it goes through a pointer-sized integer
    // before it is narrowed to the error code.
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(object_method(window, msg)));
}

t_errcode consolecommands_savein(const char *name, t_pathid folder) {
    std::string full;
    // The name is tested before the call, so a null or empty one never reaches
    // replacefile_fullname. The full path is used only when that call succeeds.
    if (!name || !name[0] || !replacefile_fullname(name, folder, &full)) {
        error("vekwindow: could not save %s", name ? name : "");
        return VEK_ERR_GENERIC;
    }
    return consolecommands_saveto(full);
}

t_errcode consolecommands_saveto(const std::string &fullname) {
    t_vekviewer *viewer = consolewindow_viewer();
    return viewer ? vekviewer_saveto(viewer, fullname.c_str()) : VEK_ERR_GENERIC;
}
