// editing commands: "undo", "redo", "cut", "copy", "paste", "clr", "dup", "selectall", "find",
// the toggles "lock", "presentation" and "grid" and the zoom steps for the patcher of the front
// window, "save" and "saveas" for the front window, and their states through "updatecommand". A
// tool window whose owner has the command in its command table (the inspector's controller) does
// it itself.
#include "app/vekedit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/menus/jmenu_internal.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "storage/dialogs/dialog.h"
#include "transport/parameter.h"
#include "ui/inspector/inspector.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_fileformat.h"
#include "vek_path.h" // before vek_jmenu.h, which uses t_fourcc
#include "vek_jbox.h"
#include "vek_jmenu.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kExtension = ".vekpat";
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');

// Each zoom step scales by this factor, within the smallest and largest zoom.
constexpr double kZoomStep = 1.25;
constexpr double kZoomMin = 0.25;
constexpr double kZoomMax = 4.0;

// The View menu's toggles and the view attribute each one sets.
constexpr VekeditName kViewFlags[] = {
    {"lock", "locked"}, {"presentation", "presentation"}, {"grid", "grid"}};

t_symbol *S(const char *s) {
    return gensym(s);
}

bool is_window(t_object *x) {
    return x && object_valid(x) && object_classname(x) == S("jwind");
}

// The window a running command is for, else the active program window; or null.
t_object *front_window() {
    t_object *forcommand = jmenu_tables().commandobject;
    if (is_window(forcommand)) return forcommand;
    t_object *app = S("vek")->s_thing;
    t_object *window = app ? object_attr_getobj(app, S("activewindow")) : nullptr;
    return is_window(window) ? window : nullptr;
}

} // namespace

// The patcher view of the front window, or null.
t_object *vekedit_frontview() {
    t_object *window = front_window();
    if (!window) return nullptr;
    auto *view = static_cast<t_object *>(object_method(window, S("getassoc")));
    return view && object_valid(view) && zgetfn(view, S("patchercomponent")) ? view : nullptr;
}

namespace {

PatcherComponent *front_component() {
    PatcherComponent *component = nullptr;
    if (t_object *view = vekedit_frontview())
        object_method(view, S("patchercomponent"), &component);
    return component;
}

t_object *front_patcher() {
    PatcherComponent *component = front_component();
    return component ? component->getPatcher() : nullptr;
}

t_object *front_controller() {
    t_object *patcher = front_patcher();
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

t_atom_long controller_answer(const char *selector) {
    t_object *controller = front_controller();
    if (!controller) return 0;
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(controller, S(selector))));
}

// The front window's text editor ("jed"), which does the editing commands itself; or null.
t_object *front_texteditor() {
    t_object *window = front_window();
    auto *owner = window ? static_cast<t_object *>(object_method(window, S("getowner"))) : nullptr;
    return owner && object_valid(owner) && object_classname(owner) == S("jed") ? owner : nullptr;
}

// True when the front window is a text editor and the command went to it.
bool texteditor_does(const char *selector) {
    t_object *editor = front_texteditor();
    if (editor) object_method(editor, S(selector));
    return editor != nullptr;
}

// The owner of the front view when it does the command itself (a tool window's controller, as
// the inspector's, has it in its command table); else null.
t_object *front_commandowner(t_symbol *name) {
    t_object *view = vekedit_frontview();
    t_object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
    method fn = nullptr;
    if (!owner || !object_valid(owner)) return nullptr;
    return object_getcommand(owner, name, &fn) == 0 && fn ? owner : nullptr;
}

// True when the front view's owner does the command and it went there.
bool owner_does(const char *selector) {
    t_object *owner = front_commandowner(S(selector));
    t_atom answer{};
    if (owner) object_method_typed(owner, S(selector), 0, nullptr, &answer);
    return owner != nullptr;
}

constexpr char kCutName[] = "cut";
constexpr char kCopyName[] = "copy";
constexpr char kPasteName[] = "paste";
constexpr char kClearName[] = "clr";
constexpr char kDuplicateName[] = "dup";

void *vekedit_undo(t_object *) {
    if (texteditor_does("undo") || owner_does("undo")) return nullptr;
    controller_answer("undo");
    return nullptr;
}

void *vekedit_redo(t_object *) {
    if (texteditor_does("redo") || owner_does("redo")) return nullptr;
    controller_answer("redo");
    return nullptr;
}

template <void (*act)(PatcherComponent &), const char *selector> void *on_component(t_object *) {
    if (texteditor_does(selector) || owner_does(selector)) return nullptr;
    if (PatcherComponent *c = front_component()) act(*c);
    return nullptr;
}

void cut(PatcherComponent &c) {
    c.cut();
}
void copy(PatcherComponent &c) {
    c.copy(false);
}
void paste(PatcherComponent &c) {
    c.paste(false);
}
void clear(PatcherComponent &c) {
    c.clear();
}
void duplicate(PatcherComponent &c) {
    c.duplicate();
}

// Saves the patcher to its file, or to the file the save dialog answers (always for "saveas").
void save_patcher(t_object *patcher, bool as) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_symbol *file = jpatcher_get_filepath(patcher);
    const bool known = !as && file && file->s_name[0] &&
                       path_frompathname(file->s_name, &path, name) == 0 && name[0];
    if (!known) {
        t_symbol *title = jpatcher_get_name(patcher);
        std::snprintf(name, sizeof name, "%s%s",
                      title && title->s_name[0] ? title->s_name : "Untitled", kExtension);
        t_fourcc type = kJson;
        t_fourcc types[1] = {kJson};
        path = 0;
        if (saveasdialog_extended(name, &path, &type, types, 1) != 0) return;
    }
    jpatcher_saveto(reinterpret_cast<t_jpatcher *>(patcher), name, path);
}

// Whether the front view's owner writes a file of its own (the console its rows), which its
// window's save asks it for.
bool front_ownersaves() {
    t_object *view = vekedit_frontview();
    t_object *owner = view ? object_attr_getobj(view, S("owner")) : nullptr;
    return owner && object_valid(owner) && zgetfn(owner, S("saveto"));
}

void *vekedit_save(t_object *, t_symbol *s, short, t_atom *) {
    if (front_texteditor() || front_ownersaves()) {
        object_method(front_window(), s == S("saveas") ? S("saveas") : S("save"));
        return nullptr;
    }
    if (t_object *patcher = front_patcher()) save_patcher(patcher, s == S("saveas"));
    return nullptr;
}

void *vekedit_viewflag(t_object *, t_symbol *s, short ac, t_atom *av) {
    t_object *view = vekedit_frontview();
    const char *attribute = vekedit_nameof(kViewFlags, s);
    if (!view || !attribute || ac < 1 || !av) return nullptr;
    object_attr_setlong(view, S(attribute), atom_getlong(av) ? 1 : 0);
    return nullptr;
}

// Zoom in (1), out (-1) or back to the actual size (0).
template <int Direction> void *vekedit_zoom(t_object *) {
    t_object *view = vekedit_frontview();
    if (!view) return nullptr;
    double zoom = object_attr_getfloat(view, S("zoomfactor"));
    zoom = Direction > 0 ? zoom * kZoomStep : Direction < 0 ? zoom / kZoomStep : 1.0;
    object_attr_setfloat(view, S("zoomfactor"),
                         static_cast<t_atom_float>(std::clamp(zoom, kZoomMin, kZoomMax)));
    return nullptr;
}

// The whole text of a box being edited, else every box an unlocked view shows.
void *vekedit_selectall(t_object *) {
    if (texteditor_does("selectall")) return nullptr;
    t_object *view = vekedit_frontview();
    PatcherComponent *c = front_component();
    if (!view || !c) return nullptr;
    if (TextfieldComponent *field = TextfieldComponent::editingIn(view);
        field && field->isEditing()) {
        field->setEditHighlight(0, -1);
        return nullptr;
    }
    if (c->isLocked()) return nullptr;
    std::vector<t_atom> boxes;
    for (t_object *b = jpatcher_get_firstobject(c->getPatcher()); b; b = jbox_get_nextobject(b)) {
        boxes.emplace_back();
        atom_setobj(&boxes.back(), b);
    }
    c->getBoxSelection().selectFromAtoms(static_cast<t_atom_long>(boxes.size()), boxes.data());
    return nullptr;
}

t_atom_long view_state(t_object *view, t_symbol *name) {
    if (const char *attribute = vekedit_nameof(kViewFlags, name))
        jmenu_command_setstate(name, object_attr_getlong(view, S(attribute)) ? 1 : 0);
    const double zoom = object_attr_getfloat(view, S("zoomfactor"));
    if (name == S("zoomin")) return zoom < kZoomMax ? 1 : 0;
    if (name == S("zoomout")) return zoom > kZoomMin ? 1 : 0;
    const t_atom_long arranged = vekedit_arrangestate(view, name);
    return arranged < 0 ? 1 : arranged;
}

// The font panel on the front view's selected boxes.
void *vekedit_showfontpanel(t_object *) {
    if (t_object *view = vekedit_frontview()) object_method(view, S("showfontpanel"));
    return nullptr;
}

// The parameters window of the front view's top patcher, opened by the patcher's hub.
void *vekedit_showparameters(t_object *) {
    t_object *view = vekedit_frontview();
    t_object *patcher = view ? object_attr_getobj(view, S("patcher")) : nullptr;
    t_object *top = patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
    if (t_object *hub = param_hub_get(top ? top : patcher, 1)) object_method(hub, S("show_window"));
    return nullptr;
}

// The inspector window on the front view's selected boxes, or as it is without a front view.
void *vekedit_showinspector(t_object *) {
    t_object *view = vekedit_frontview();
    t_object *controller = inspectorcontroller_shared();
    if (view && !object_attr_getlong(view, S("locked"))) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
        controller = inspector_inspect(ac, av, view, 0);
        if (av) sysmem_freeptr(av);
    }
    inspectorcontroller_showwindow(controller, 0);
    return nullptr;
}

// The first selected box of the front unlocked view, or null.
t_object *vekedit_firstselected() {
    t_object *view = vekedit_frontview();
    if (!view || object_attr_getlong(view, S("locked"))) return nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
    t_object *box = av && ac > 0 ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    if (av) sysmem_freeptr(av);
    return box;
}

// An inspector window of the first selected box's own, which stays on that box.
void *vekedit_showobjectinspector(t_object *) {
    if (t_object *box = vekedit_firstselected()) object_new(S("nobox"), S("singleinspector"), box);
    return nullptr;
}

// The front window's frame, which holds its drawer; or null.
PatcherFrameComponent *front_frame() {
    juce::Component *frame = nullptr;
    if (t_object *view = vekedit_frontview()) object_method(view, S("getframecomponent"), &frame);
    return dynamic_cast<PatcherFrameComponent *>(frame);
}

// Find: a tool window whose owner does it (the documentation window searches its page), else the
// front view's find bar, which searches the boxes of an unlocked patcher.
void *vekedit_find(t_object *) {
    if (owner_does("find")) return nullptr;
    if (t_object *view = vekedit_frontview())
        object_method_typed(view, S("rawfind"), 0, nullptr, nullptr);
    return nullptr;
}

// A view shows its find bar while unlocked, or locked with an object that searches it.
t_atom_long find_state(t_object *view) {
    if (!view) return 0;
    return !object_attr_getlong(view, S("locked")) || object_attr_getobj(view, S("findmaster"));
}

// The front window's sidebar opens when closed and closes when open. The state a menu item
// sends is left aside: its check mark can lag behind a drawer opened from its tabs or a pane.
void *vekedit_patcherdrawer(t_object *, t_symbol *s, short, t_atom *) {
    if (t_object *view = vekedit_frontview()) object_method(view, s);
    return nullptr;
}

// Enabled for a window with a frame, ticked while its drawer is open.
t_atom_long drawer_state(t_symbol *name) {
    PatcherFrameComponent *frame = front_frame();
    jmenu_command_setstate(name, frame && frame->isDrawerOpen() ? 1 : 0);
    return frame ? 1 : 0;
}

// 1 enables the command, 0 greys it; the toggles also show the front view's state as a check.
void *vekedit_updatecommand(t_object *, t_symbol *name) {
    if (front_texteditor()) {
        const bool editing = name == S("save") || name == S("saveas") || name == S("undo") ||
                             name == S("redo") || name == S("cut") || name == S("copy") ||
                             name == S("paste") || name == S("clr") || name == S("selectall");
        return reinterpret_cast<void *>(static_cast<t_ptr_int>(editing ? 1 : 0));
    }
    if (t_object *owner = front_commandowner(name)) {
        t_atom_long state = 0;
        return object_method(owner, S("updatecommand"), name, &state);
    }
    t_object *view = vekedit_frontview();
    t_atom_long enable = view ? view_state(view, name) : 0;
    if (name == S("undo")) enable = controller_answer("canundo");
    if (name == S("redo")) enable = controller_answer("canredo");
    if (name == S("showinspector")) enable = 1;
    if (name == S("showobjectinspector")) enable = vekedit_firstselected() ? 1 : 0;
    if (name == S("patcherdrawer")) enable = drawer_state(name);
    if (name == S("find")) enable = find_state(view);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(enable));
}

} // namespace

void vekedit_init() {
    if (S("vekedit")->s_thing) return;
    t_class *c = class_new("vekedit", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(vekedit_undo), "undo", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_redo), "redo", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(on_component<cut, kCutName>), "cut", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(on_component<copy, kCopyName>), "copy", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(on_component<paste, kPasteName>), "paste", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(on_component<clear, kClearName>), "clr", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(on_component<duplicate, kDuplicateName>), "dup", ATOM_LONG_OPT, 0);
    for (const VekeditName &f : kViewFlags)
        class_addmethod(c, as_method(vekedit_viewflag), f.command, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vekedit_zoom<1>), "zoomin", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_zoom<-1>), "zoomout", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_zoom<0>), "zoomnormal", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_selectall), "selectall", ATOM_LONG_OPT, 0);
    vekedit_addarrangemessages(c);
    for (const char *name : {"save", "saveas"})
        class_addmethod(c, as_method(vekedit_save), name, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vekedit_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vekedit_showfontpanel), "showfontpanel", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_showparameters), "showparameters", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_showinspector), "showinspector", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(vekedit_showobjectinspector), "showobjectinspector", ATOM_LONG_OPT,
                    0);
    class_addmethod(c, as_method(vekedit_patcherdrawer), "patcherdrawer", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vekedit_find), "find", ATOM_LONG_OPT, 0);
    class_register(S("nobox"), c);
    S("vekedit")->s_thing = static_cast<t_object *>(object_alloc(c));
}
