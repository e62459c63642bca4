// explorer: the object explorer "explorer": its window patcher and boxes, the view switch, the
// zoom, the commands with their enablers, the target view, the creation of the chosen object and
// the placing of the floating window below the target point.
#include "ui/explorer/explorer_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jmouse.h"
#include "vek_jpatcher.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_refpage.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "ui/window/toolpatcher.h"

namespace {

// Runs the explorer's window as one object that builds a patcher, fills it with boxes and then
// reacts to what they report. A caller comes in through explorer_showfloating, which finds or
// creates the object, sets its target and lets show() build the window or raise the existing one.
// From then on input arrives in explorer_notify, from the objects it is attached to, or through
// the command table. The settings are shared through explorer_settings(), so zoom, view and
// options outlast a window. The class must be defined before an object is created, and the window
// patcher must exist before its boxes.
t_class *g_class = nullptr;

constexpr double kBackground = 0.909804;
constexpr double kDefaultRect[4] = {200, 200, 600, 400};
constexpr const char *kFloatingName = "##explorer##";
// The zoom limits are compared with the width only; the height changes along with it.
constexpr t_atom_long kMaxIconWidth = 100;
constexpr t_atom_long kMinIconWidth = 25;
constexpr double kBelowGap = 40; // between the target point and the window below it
constexpr double kAboveGap = 50; // between the window above the point and the point
constexpr double kDisplayMargin = 10;
constexpr t_atom_long kContentLimits[4] = {300, 280, 3000, 3000}; // least and most width, height

t_symbol *sym(const char *s) {
    return gensym(s);
}

// The application object is whatever is bound to this symbol, and null when nothing is.
t_object *app_object() {
    return static_cast<t_object *>(sym("vek")->s_thing);
}

// Subscribes the explorer to the object's notifications, which arrive in explorer_notify. Null is
// ignored, so a box that could not be made needs no check by the caller.
void attach(t_explorer *x, t_object *o) {
    if (o) object_attach_byptr_register(x, o, sym("nobox"));
}

void detach(t_explorer *x, t_object *o) {
    if (o) object_detach_byptr(x, o);
}

// Quotes a text so that one with spaces stays a single value inside an attribute string.
std::string quoted(const char *text) {
    std::string out(std::strlen(text) + 7, '\0');
    text_copyquoted(out.data(), text, 0);
    // The buffer is larger than the result, so it is cut at the terminator that the copy wrote;
    // otherwise the unused zeros would count as part of the string.
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The text atoms as one message to the window patcher's "window".
void window_message(t_explorer *x, std::initializer_list<const char *> words) {
    // Holds at most four words; the calls in show() pass one or two.
    t_atom atoms[4];
    short n = 0;
    for (const char *w : words)
        atom_setsym(atoms + n++, sym(w));
    object_method_typed(x->patcher, sym("window"), n, atoms, nullptr);
}

bool make_window(t_explorer *x) {
    const ExplorerSettings &s = explorer_settings();
    // The third number is the width. A stored width of 0 means that no place was remembered, and
    // the default rectangle is used.
    const double *rect = s.rect[2] == 0 ? kDefaultRect : s.rect;
    const std::string title = quoted(explorer_tr("Object Explorer"));
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
        "@toolbarid explorerwindow",
        rect[0], rect[1], rect[2], rect[3], title.c_str(), kBackground, kBackground, kBackground,
        1.0);
    x->patcher = toolpatcher_new(d, true);
    if (!x->patcher) return false;
    // Attached so that the patcher's "free" is heard: window_freed then saves the place and clears
    // the pointers.
    attach(x, x->patcher);
    return true;
}

// A label of the window in bold.
t_object *make_label(t_explorer *x, const char *text) {
    // The temporary strings live until the end of the statement, so their pointers hold during the
    // call. The box starts off the canvas and waits there for the layout.
    return newobject_sprintf(x->patcher,
                             "@vekclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 "
                             "@fontname %s @fontface bold @text %s",
                             explorer_fontname().c_str(), quoted(explorer_tr(text)).c_str());
}

// Needs x->patcher. The boxes start as 1 x 1 outside the visible canvas and get their places from
// the layout, once there is a view.
void make_boxes(t_explorer *x) {
    const std::string font = explorer_fontname();
    x->categorylabel = make_label(x, "Category");
    x->countlabel = newobject_sprintf(x->patcher,
                                      "@vekclass comment @patching_rect -100 -100 1 1 @fontsize "
                                      "11.6 @fontname %s bold @text items",
                                      font.c_str());
    x->categorybutton = newobject_sprintf(
        x->patcher,
        "@vekclass textbutton @patching_rect -100 -100 1 1 @text %s @border 0 @fontname Arial "
        "@annotation %s",
        "\xE2\x96\xBC", quoted(explorer_tr("Click to show a menu of object categories")).c_str());
    x->search = newobject_sprintf(x->patcher,
                                  "@vekclass searchentry @patching_rect -100 -100 1 1 @deboss 1 "
                                  "@indent 3 @fontname %s @fontsize 11.6 @emptytext %s",
                                  font.c_str(), quoted(explorer_tr("Filter")).c_str());
    x->showlabel = make_label(x, "Show");
    explorer_maketabs(x);
    for (t_object *&line : x->lines)
        line = newobject_sprintf(x->patcher, "@vekclass rova.line @patching_rect -100 -100 1 1");
    x->details = newobject_sprintf(x->patcher,
                                   "@vekclass markup @fontsize 11.6 @border 8 @fontname %s "
                                   "@patching_rect -100 -100 1 1 @bgcolor 0.87 0.894 0.917 1.",
                                   font.c_str());
    // These two are attached because explorer_notify acts on their messages; the labels, lines and
    // details box are only written to.
    attach(x, x->categorybutton);
    attach(x, x->search);
}

// Builds the box that matches x->viewkind, so the kind must be set before the call. It replaces
// the pointer without freeing an earlier palette; switch_view does that first.
void make_palette(t_explorer *x) {
    const std::string font = explorer_fontname();
    if (x->viewkind == kExplorerIconView)
        x->palette = newobject_sprintf(
            x->patcher,
            "@vekclass iconpalette @patching_rect 0 0 100 100 @xsize %d @ysize %d @fontname %s",
            static_cast<int>(x->appliedwidth), static_cast<int>(x->appliedheight), font.c_str());
    else
        x->palette = newobject_sprintf(
            x->patcher, "@vekclass obc @patching_rect 0 0 100 100 @fontname %s", font.c_str());
    attach(x, x->palette);
}

// The window's boxes are painted straight into the window: it is locked and nothing in it is
// dragged, so an image of each box beside it would only be filled and copied at every paint.
void unbuffer_boxes(t_explorer *x) {
    for (t_object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b))
        object_attr_setlong(b, sym("useimagebuffer"), 0);
}

// The point in screen coordinates through the view's "canvastoscreen".
t_pt canvas_to_screen(t_object *view, t_pt p) {
    using convert_fn = void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *);
    // A null view, or one without this method, leaves the result at (0, 0). The typed pointer
    // passes the coordinates as doubles and lets the method write both results.
    method m = view ? zgetfn(view, sym("canvastoscreen")) : nullptr;
    t_atom_long sx = 0, sy = 0;
    if (m) method_as<convert_fn>(m)(view, p.x, p.y, &sx, &sy);
    return {static_cast<double>(sx), static_cast<double>(sy)};
}

void place_below_target(t_explorer *x) {
    // A coordinate of 0 counts as no point, which is what explorer_settargetview passes. An
    // explorer inside another view has no window of its own to move.
    if (x->ownerpatcherview || !x->target || x->targetpoint.x == 0 || x->targetpoint.y == 0) return;
    const t_pt at = canvas_to_screen(x->target, x->targetpoint);
    t_rect r{};
    jpatcher_get_rect(x->patcher, &r);
    t_rect display{};
    jmonitor_getdisplayrect_forpoint(0, at, &display);
    r = explorer_placebelow(r, at, display);
    jpatcher_set_rect(x->patcher, &r);
}

t_object *active_window() {
    t_object *app = app_object();
    return app ? object_attr_getobj(app, sym("activewindow")) : nullptr;
}

// Lays the boxes out in the window's view and fills the palette (the filter, then the count).
void fill_view(t_explorer *x) {
    explorer_layout(x);
    explorer_updatetabs(x);
    explorer_filter(x);
}

// Shows the window and keeps the window that was active in front of it. A new window gets its
// view first and is filled while it does not show yet: a box placed or a list filled then
// neither redraws nor asks the display whether the window is minimised.
void bring_up(t_explorer *x, bool fresh) {
    // Read before the window shows, since showing it can change which window is active.
    t_object *before = active_window();
    if (explorer_settings().movebelowtarget) place_below_target(x);
    t_rect asked{}, shown{};
    jpatcher_get_rect(x->patcher, &asked);
    if (fresh) {
        object_method(x->patcher, sym("makeview"), nullptr);
        x->view = jpatcher_get_firstview(x->patcher);
        fill_view(x);
    }
    object_method(x->patcher, sym("vis"));
    jpatcher_get_rect(x->patcher, &shown);
    // Stores what showing added, for remember_rect to take off again. If y = 200 and height 400
    // become 180 and 420, the growth is -20 and 20, and subtracting it later gives 200 and 400.
    x->rectgrowth = {shown.x - asked.x, shown.y - asked.y, shown.width - asked.width,
                     shown.height - asked.height};
    if (before && object_valid(before)) object_method(before, sym("bringtofront"));
}

// A view that is still valid has its link to the explorer cleared and is detached; one that is
// gone is not touched. The pointer is dropped in both cases, so a second call does nothing.
void forget_target(t_explorer *x) {
    if (!x->target) return;
    if (object_valid(x->target)) {
        object_attr_setobj(x->target, sym("explorertarget"), nullptr);
        detach(x, x->target);
    }
    x->target = nullptr;
}

// Drops the references to the window and its boxes but frees nothing. Detaching comes first
// because it needs the pointers that are cleared below.
void forget_window(t_explorer *x) {
    for (t_object *o : {x->patcher, x->view, x->palette, x->categorybutton, x->search})
        detach(x, o);
    for (t_object *tab : x->tabs)
        detach(x, tab);
    x->patcher = x->view = x->palette = x->details = nullptr;
    x->categorylabel = x->countlabel = x->showlabel = x->categorybutton = x->search = nullptr;
    std::fill(std::begin(x->lines), std::end(x->lines), nullptr);
    std::fill(std::begin(x->tabs), std::end(x->tabs), nullptr);
    x->detailsinit = 0;
}

void *explorer_new() {
    auto *x = static_cast<t_explorer *>(object_alloc(g_class));
    if (!x) return nullptr;
    const ExplorerSettings &s = explorer_settings();
    // A stored value other than the list view falls back to icons.
    x->viewkind = s.tab == kExplorerListView ? kExplorerListView : kExplorerIconView;
    x->iconwidth = x->appliedwidth = s.iconwidth;
    x->iconheight = x->appliedheight = s.iconheight;
    x->showdetails = 1;
    x->tabenabled[0] = 1;
    x->searchtext = sym("");
    x->patcherstab = nullptr;
    explorer_firstquery(x);
    x->app = app_object();
    attach(x, x->app);
    return x;
}

void explorer_free(t_explorer *x) {
    forget_target(x);
    detach(x, x->app);
    // Kept aside because forget_window clears the field. The explorer is detached before the
    // patcher is freed, so the patcher's "free" does not come back to an object that is being torn
    // down.
    t_object *patcher = x->patcher;
    forget_window(x);
    if (patcher) object_free(patcher);
}

// Returns the explorer's view, or null when the window could not be made. An existing window is
// reused: an embedded call just gets its view, while a floating one also brings it up.
t_object *show(t_explorer *x, t_atom_long embedded) {
    if (x->patcher) {
        if (!embedded) bring_up(x, false);
        return x->view;
    }
    if (!make_window(x)) return nullptr;
    make_boxes(x);
    make_palette(x);
    // Runs after the last box is made, because it walks the boxes that are in the patcher at this
    // moment.
    unbuffer_boxes(x);
    t_object *filled = nullptr; // the view filled before its window showed
    window_message(x, {"flags", "float"});
    window_message(x, {"exec"});
    // An embedded explorer gets a patcher view without showing a window. It is picked up as the
    // patcher's first view below, like that of a floating one.
    if (embedded) {
        t_atom args[2];
        atom_setobj(args, x->patcher);
        atom_setsym(args + 1, sym(""));
        object_new_typed(sym("nobox"), sym("patcherview"), 2, args);
    } else {
        // One message name and the four limits, in the order least width, least height, most
        // width, most height.
        t_atom limits[5];
        atom_setsym(limits, sym("constraincontent"));
        for (int i = 0; i < 4; ++i)
            atom_setlong(limits + 1 + i, kContentLimits[i]);
        object_method_typed(x->patcher, sym("window"), 5, limits, nullptr);
        bring_up(x, true);
        filled = x->view;
    }
    // The view is heard from here on; showing may have resized it.
    x->view = jpatcher_get_firstview(x->patcher);
    // Attached only now, so the rectangle changes while the window was opening have not reached
    // view_resized.
    attach(x, x->view);
    if (x->view) object_attr_setobj(x->view, sym("owner"), &x->ob);
    // A view that bring_up has already filled needs only a new layout for its final size; an
    // embedded view, or one that was replaced, has to be filled from the start.
    if (x->view && x->view == filled)
        explorer_layout(x);
    else
        fill_view(x);
    return x->view;
}

void *explorer_show(t_explorer *x, t_atom_long embedded) {
    return show(x, embedded);
}

// Calling it again with the same view only moves the point, without detaching and attaching. A
// null view clears the target.
void *explorer_settarget(t_explorer *x, t_object *view, double px, double py) {
    if (view != x->target) {
        forget_target(x);
        x->target = view;
        attach(x, view);
    }
    x->targetpoint = {px, py};
    return nullptr;
}

// The patcher view a new object goes to, or null.
t_object *target_view(t_explorer *x) {
    t_object *app = app_object();
    // Floating windows are left out, so a click in the floating explorer does not make it its own
    // destination.
    t_object *window = app ? object_attr_getobj(app, sym("activenonfloatingwindow")) : nullptr;
    auto *view = window ? static_cast<t_object *>(object_method(window, sym("getassoc"))) : nullptr;
    // When the explorer is embedded, the active view may be its own; the new object then goes to
    // the tab that the owning view currently shows.
    if (view && view == x->view && x->ownerpatcherview) {
        // Cleared first, so that it stays null if the owner gives no answer.
        view = nullptr;
        object_method(x->ownerpatcherview, sym("currenttabpatcherview"), &view);
    }
    // Rejects a view that is gone, is of another class or is locked, since nothing may be added
    // there.
    if (!view || !object_valid(view) || object_classname(view) != sym("patcherview") ||
        object_attr_getlong(view, sym("locked")))
        return nullptr;
    return view;
}

// Turns an empty selection into null, so callers have a single case to test.
t_symbol *selected_name(t_explorer *x) {
    t_symbol *name = x->palette ? object_attr_getsym(x->palette, sym("selectedname")) : nullptr;
    return name && *name->s_name ? name : nullptr;
}

// A missing or empty namespace counts as the ordinary one, the same as "box".
bool box_namespace(t_object *view) {
    auto *p = reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view));
    t_symbol *ns = p ? p->p_classnamespace : nullptr;
    return !ns || !*ns->s_name || ns == sym("box");
}

// Needs both a selected name and an unlocked view that accepts ordinary boxes. The target is not
// looked up when nothing is selected.
bool can_make(t_explorer *x) {
    t_object *view = selected_name(x) ? target_view(x) : nullptr;
    return view && box_namespace(view);
}

void *close_window(t_explorer *x) {
    if (x->view) object_method(x->view, sym("close"));
    return nullptr;
}

// Closing is deferred because this runs while a message from the palette is being handled, and the
// palette's window must last until that is over. An embedded explorer is not closed.
void close_later(t_explorer *x) {
    if (explorer_settings().hideaftercreate && !x->ownerpatcherview)
        defer_low(x, as_method(close_window), nullptr, 0, nullptr);
}

void make_one(t_explorer *x) {
    if (!can_make(x)) return;
    t_object *view = target_view(x);
    t_atom args[4];
    atom_setsym(args, selected_name(x));
    atom_setlong(args + 1, 1);
    short n = 2;
    // The point belongs to the target view, so it is passed only if the object goes there: four
    // atoms with the point, otherwise two.
    if (view == x->target) {
        atom_setfloat(args + 2, x->targetpoint.x);
        atom_setfloat(args + 3, x->targetpoint.y);
        n = 4;
    }
    object_method_typed(view, sym("insertincenter"), n, args, nullptr);
    close_later(x);
}

// Switches to the icon or the list view; nothing when it is shown already.
void switch_view(t_explorer *x, t_atom_long kind) {
    if (x->viewkind == kind) return;
    t_object *old = x->palette;
    // The old palette is detached and its pointer cleared before it is freed, so that its last
    // messages do not reach from_palette.
    detach(x, old);
    x->palette = nullptr;
    if (old) object_free(old);
    // Set before make_palette, which reads it to choose the box. Without a window only the kind
    // and the stored setting change, and the next window is built from them.
    x->viewkind = kind;
    if (x->patcher) {
        make_palette(x);
        explorer_layout(x);
        if (x->palette) object_attr_setfloat(x->palette, sym("scrollpos"), 0);
        explorer_showdetails(x, nullptr, nullptr);
    }
    explorer_settings().tab = kind;
    explorer_filter(x);
}

// Changes both sides by the same amount, so 40 x 30 becomes 41 x 31. The limits are not checked
// here but by the commands that call it. The settings are updated even when there is no palette to
// redraw.
void zoom(t_explorer *x, t_atom_long by) {
    x->iconwidth += by;
    x->iconheight += by;
    x->appliedwidth = x->iconwidth;
    x->appliedheight = x->iconheight;
    explorer_settings().iconwidth = x->iconwidth;
    explorer_settings().iconheight = x->iconheight;
    if (!x->palette) return;
    object_attr_setlong(x->palette, sym("xsize"), x->appliedwidth);
    object_attr_setlong(x->palette, sym("ysize"), x->appliedheight);
    jbox_redraw(reinterpret_cast<t_jbox *>(x->palette));
}

// The commands: each action, and its state (enabled, ticked).
struct CommandState {
    bool enabled, ticked;
};
// The state function is asked for menus and enablers as well as before the action, so it should
// read and change nothing. Lambdas used here must capture nothing, or they would not convert to
// plain function pointers.
struct Command {
    const char *name;
    void (*action)(t_explorer *x);
    CommandState (*state)(t_explorer *x);
};

// Any value other than 0 counts as on and becomes 0, so the option ends as exactly 0 or 1.
void toggle(t_atom_long &option) {
    option = option ? 0 : 1;
}

bool icon_view(t_explorer *x) {
    return x->viewkind == kExplorerIconView;
}

// The comparison is strict: a width of 99 may still grow to 100, and there it stops. In the list
// view zooming is off.
bool can_zoomin(t_explorer *x) {
    return icon_view(x) && x->iconwidth < kMaxIconWidth;
}

bool can_zoomout(t_explorer *x) {
    return icon_view(x) && x->iconwidth > kMinIconWidth;
}

// Returns a reference, so that toggle() changes the shared settings themselves and not a copy.
ExplorerSettings &prefs() {
    return explorer_settings();
}

// The one list behind registration, lookup, enabling and ticking: define_class registers each row,
// and command_named finds it by the same name. A new command needs only a new row.
const Command kCommands[] = {
    {"showdetails",
     [](t_explorer *x) {
         x->showdetails = !x->showdetails;
         // The layout runs again because the boxes' places depend on whether the details are
         // shown.
         explorer_layout(x);
     },
     [](t_explorer *x) {
         return CommandState{true, x->showdetails != 0};
     }},
    {"makeone", make_one,
     [](t_explorer *x) {
         return CommandState{can_make(x), false};
     }},
    {"help",
     [](t_explorer *x) {
         if (t_symbol *n = selected_name(x)) classname_openhelp(n->s_name);
     },
     [](t_explorer *x) {
         return CommandState{selected_name(x) != nullptr, false};
     }},
    {"reference",
     [](t_explorer *x) {
         if (t_symbol *n = selected_name(x)) classname_openrefpage(n->s_name);
     },
     [](t_explorer *x) {
         return CommandState{selected_name(x) != nullptr, false};
     }},
    {"viewbyicon", [](t_explorer *x) { switch_view(x, kExplorerIconView); },
     [](t_explorer *x) {
         return CommandState{true, icon_view(x)};
     }},
    {"viewbyname", [](t_explorer *x) { switch_view(x, kExplorerListView); },
     [](t_explorer *x) {
         return CommandState{true, !icon_view(x)};
     }},
    {"iconzoomin",
     [](t_explorer *x) {
         if (can_zoomin(x)) zoom(x, 1);
     },
     [](t_explorer *x) {
         return CommandState{can_zoomin(x), false};
     }},
    {"iconzoomout",
     [](t_explorer *x) {
         if (can_zoomout(x)) zoom(x, -1);
     },
     [](t_explorer *x) {
         return CommandState{can_zoomout(x), false};
     }},
    {"explorer_option_createobjectbox", [](t_explorer *) { toggle(prefs().createobjectbox); },
     [](t_explorer *) {
         return CommandState{true, prefs().createobjectbox != 0};
     }},
    {"explorer_option_hideaftercreate", [](t_explorer *) { toggle(prefs().hideaftercreate); },
     [](t_explorer *x) {
         // Disabled while embedded, because close_later does nothing there; the tick still shows
         // the stored choice.
         return CommandState{!x->ownerpatcherview, prefs().hideaftercreate != 0};
     }},
    {"explorer_option_movebelowtarget", [](t_explorer *) { toggle(prefs().movebelowtarget); },
     [](t_explorer *x) {
         // Disabled while embedded for the same kind of reason: place_below_target returns early
         // when there is an owner view.
         return CommandState{!x->ownerpatcherview, prefs().movebelowtarget != 0};
     }},
    {"explorer_option_listexamples",
     [](t_explorer *x) {
         toggle(prefs().listexamples);
         // The filter runs again so that the palette follows the changed option at once.
         explorer_filter(x);
     },
     [](t_explorer *) {
         return CommandState{true, prefs().listexamples != 0};
     }},
};

const Command *command_named(t_symbol *s) {
    // Symbols are unique for their text, so comparing pointers is enough. An unknown name gives
    // null.
    for (const Command &c : kCommands)
        if (s == sym(c.name)) return &c;
    return nullptr;
}

// A command's action; the answer 1 tells the view that the command was taken. A disabled
// command does nothing.
void *explorer_command(t_explorer *x, t_symbol *s, t_atom_long, t_atom *, t_atom *rv) {
    const Command *c = command_named(s);
    if (!c) return nullptr;
    if (c->state(x).enabled) c->action(x);
    if (rv) atom_setlong(rv, 1);
    return nullptr;
}

// A name that is not in the table counts as disabled and not ticked.
CommandState explorer_commandstate(t_explorer *x, t_symbol *s) {
    const Command *c = command_named(s);
    return c ? c->state(x) : CommandState{false, false};
}

// A command's enabler, as the runtime calls it (the object and the command only): non-null when
// enabled.
void *explorer_enabler(t_explorer *x, t_symbol *s) {
    return explorer_commandstate(x, s).enabled ? x : nullptr;
}

// The shared menu-command update: *out gets 1 when enabled, plus 2 when ticked; non-null when
// enabled. A command the explorer does not have is left to the caller (*out stays 0).
void *explorer_updatecommand(t_explorer *x, t_symbol *s, t_atom_long *out) {
    if (!command_named(s)) return nullptr;
    const CommandState st = explorer_commandstate(x, s);
    if (out)
        *out =
            (st.enabled ? EXPLORER_COMMAND_ENABLED : 0) | (st.ticked ? EXPLORER_COMMAND_TICKED : 0);
    return st.enabled ? x : nullptr;
}

// Notifications.

bool from(t_object *sender, t_object *o) {
    // The null test matters: without it a message with no sender would match a box that does not
    // exist at the moment.
    return o && sender == o;
}

t_object *tab_of(t_explorer *x, t_object *sender) {
    for (t_object *tab : x->tabs)
        if (from(sender, tab)) return tab;
    return nullptr;
}

// With "attr_modified" the data is the attribute that changed, and this asks it for its name.
// Without data the answer is null, which matches no symbol.
t_symbol *attr_name(void *data) {
    return data ? static_cast<t_symbol *>(object_method(data, sym("getname"))) : nullptr;
}

// The window's place is remembered as the rectangle it was asked to open at: what its window
// added when shown (the menu bar above the canvas) is taken off, so that it reopens unchanged.
void remember_rect(t_explorer *x) {
    t_rect r{};
    // Without a window, a readable rectangle or a positive width the earlier place is kept; a
    // stored width of 0 would make make_window use the default.
    if (!x->patcher || jpatcher_get_rect(x->patcher, &r) != VEK_ERR_NONE || r.width <= 0) return;
    const t_rect &g = x->rectgrowth;
    explorer_setrect({r.x - g.x, r.y - g.y, r.width - g.width, r.height - g.height});
}

// The place is saved first, while x->patcher is still set. The explorer object itself stays, so a
// later show() builds a new window with an empty filter and no target point.
void window_freed(t_explorer *x) {
    remember_rect(x);
    forget_window(x);
    forget_target(x);
    x->targetpoint = {0, 0};
    x->searchtext = sym("");
}

void view_resized(t_explorer *x) {
    remember_rect(x);
    explorer_layout(x);
}

void forward_drag(t_explorer *x, void *data) {
    t_object *view = target_view(x);
    // The method is looked up first, so a view that cannot take a drag is left alone.
    if (view && zgetfn(view, sym("dragincenter"))) object_method(view, sym("dragincenter"), data);
}

// Sorts the palette's messages: a new selection updates the explorer, "makeone" creates the
// object, an object made by dragging closes the window just as make_one does, and a new count is
// shown.
void from_palette(t_explorer *x, t_symbol *msg, void *data) {
    if (msg == sym("attr_modified") && attr_name(data) == sym("selectedname"))
        explorer_selectionchanged(x);
    else if (msg == sym("action") && data == sym("makeone"))
        make_one(x);
    else if (msg == sym("dragobjectcreated"))
        close_later(x);
    else if (msg == sym("countchanged"))
        explorer_updatecount(x);
}

void *explorer_notify(t_explorer *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    auto *o = static_cast<t_object *>(sender);
    // Handled before the senders are compared, so it is accepted from whichever object sends it.
    if (msg == sym("fakedrag")) {
        forward_drag(x, data);
    } else if (from(o, x->patcher)) {
        if (msg == sym("free")) window_freed(x);
    } else if (from(o, x->target)) {
        if (msg == sym("free")) {
            // The target is being freed, so it is only detached here; its attribute is not written
            // as forget_target would do.
            detach(x, x->target);
            x->target = nullptr;
        }
    } else if (from(o, x->view)) {
        if (msg == sym("attr_modified") && attr_name(data) == sym("rect")) view_resized(x);
    } else if (from(o, x->palette)) {
        from_palette(x, msg, data);
    } else if (from(o, x->search)) {
        if (msg == sym("searchtext")) {
            // No data means that the search field was cleared, and the filter runs with an empty
            // text.
            x->searchtext = data ? static_cast<t_symbol *>(data) : sym("");
            explorer_filter(x);
        }
    } else if (from(o, x->categorybutton)) {
        if (msg == sym("mousedown")) explorer_categorymenu(x);
    } else if (t_object *tab = tab_of(x, o)) {
        if (msg == sym("mouseup")) explorer_tabmouseup(x, tab);
        if (msg == sym("mousedown")) explorer_tabmousedown(x, tab);
    }
    return nullptr;
}

void define_class() {
    t_class *c = class_new("explorer", as_method(explorer_new), as_method(explorer_free),
                           sizeof(t_explorer), nullptr, 0);
    class_addmethod(c, as_method(explorer_show), "show", ATOM_CCALL, 0);
    class_addmethod(c, as_method(explorer_settarget), "settarget", ATOM_CCALL, 0);
    class_addmethod(c, as_method(explorer_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(explorer_linkaction), "linkaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(explorer_updatecommand), "updatecommand", ATOM_CCALL, 0);
    // Registers each command of the table with the same two functions, which tell the commands
    // apart by the symbol they are given.
    for (const Command &cmd : kCommands)
        class_addcommand(c, as_method(explorer_command), as_method(explorer_enabler), nullptr,
                         cmd.name);
    // Set from outside on an embedded explorer. A value here turns off closing and moving the
    // window and sends new objects to the owner's current tab.
    class_addattr(c, attr_offset_new("ownerpatcherview", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_explorer, ownerpatcherview)));
    class_register(sym("box"), c);
    // Marks the class as defined for explorer_initclass, and is what explorer_new allocates from.
    g_class = c;
}

} // namespace

// Centres the window under the point, at least 10 from the display's left edge, and tries below,
// then above, then below with less height. For a 600 x 400 window on a 1920 x 1080 display, the
// point (500, 300) gives x = 200, y = 340; the point (500, 900) leaves no room below and gives y =
// 450.
t_rect explorer_placebelow(t_rect r, t_pt at, t_rect display) {
    r.x = std::max(at.x - r.width / 2, display.x + kDisplayMargin);
    const double bottom = display.y + display.height;
    if (bottom > at.y + r.height + kBelowGap) {
        r.y = at.y + kBelowGap;
    } else if (display.y < at.y - (r.height + kAboveGap)) {
        r.y = at.y - (r.height + kAboveGap);
    } else {
        r.y = at.y + kBelowGap;
        // Neither side has room for the full height, so the window is cut to end 10 above the
        // display's bottom: with the bottom at 600 and the point at 300, y is 340 and the height
        // 250.
        r.height = bottom - kDisplayMargin - r.y;
    }
    return r;
}

// May be called repeatedly; only the first call defines the class and its preferences.
void explorer_initclass() {
    if (g_class) return;
    define_class();
    explorer_defineprefs();
}

// There is one floating explorer, bound to a symbol so that later calls find it again. A bound
// object that is no longer valid is replaced; if creation fails, the binding stays as it was and
// null is returned.
t_object *explorer_floating() {
    t_symbol *name = sym(kFloatingName);
    if (auto *bound = static_cast<t_object *>(name->s_thing); bound && object_valid(bound))
        return bound;
    explorer_initclass();
    auto *x = static_cast<t_object *>(object_new(sym("box"), sym("explorer")));
    if (x) name->s_thing = x;
    return x;
}

// The point (0, 0) stands for no point, so the window is not moved below the target.
void explorer_settargetview(t_object *explorer, t_object *view) {
    if (explorer) explorer_settarget(reinterpret_cast<t_explorer *>(explorer), view, 0, 0);
}

t_object *explorer_showfloating(t_object *view, double px, double py) {
    t_object *x = explorer_floating();
    if (!x) return nullptr;
    auto *e = reinterpret_cast<t_explorer *>(x);
    // Done before show(), because the window is placed from the target's point as it comes up. A
    // null view keeps the earlier target.
    if (view) explorer_settarget(e, view, px, py);
    return show(e, 0);
}
