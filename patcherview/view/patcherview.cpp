// patcher view object: a view of one patcher, made in its fixed order of steps (registration,
// the patcher's settings, the patcher component, the frame and the window), and freed with its
// components before its window.
#include "patcherview/canvas/bpatchercomponent.h"
#include "patcherview/patcherview_init.h"
#include "patcherview/view/patcherview_internal.h"

#include <cstddef>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcherview/canvas/canvaspreferences.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/holder/jpatcherholder.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/frame/uistartup.h"
#include "patcherview/view/patcherview_find.h"
#include "runtime/host/nativecall.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/sidebar/drawercontroller.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Makes, serves and takes down a view object that ties one patcher to a canvas component, in some
// cases a frame around it, and a window. patcherview_new builds these in order, later steps using
// what earlier ones stored in the view, and patcherview_free takes the components down before the
// window. In between, patchernotify_method and documentnotify_method turn events into repaints,
// attribute changes, showing, hiding or freeing, while the getters hand out the view's parts. The
// list of live views and the instance count change only when a view is made or freed.
// patcherview_initclass must succeed before a view can be made.
t_class *g_class = nullptr;
t_atom_long g_instances = 0; // existing views

// The existing views, so that the views still open when the program quits take their windows
// down before the toolkit goes.
std::vector<t_patcherview *> &live_views() {
    // Built at the first call, so it is ready whenever the first view is made.
    static std::vector<t_patcherview *> views;
    return views;
}

// Called after each change of g_instances, so that the published number stays equal to it.
void publish_instances() {
    vekdebug_setformat(gensym("patcherview_instances"), "l", g_instances);
}

char patcher_char(t_object *patcher, const char *name) {
    return object_attr_getchar(patcher, gensym(name));
}

// "gridonopen" and "gridsnaponopen": 0 takes the preference, 1 is off, anything else on.
char onopen(t_object *patcher, const char *attr, const char *preference) {
    // With the preference on, an attribute of 0 gives 1, 1 gives 0 and 2 gives 1; with it off, the
    // 0 case gives 0 and the others stay the same.
    const char v = patcher_char(patcher, attr);
    if (v == 0) return preferences_getchar(preference) ? 1 : 0;
    return v == 1 ? 0 : 1;
}

// Takes the patcher's settings at creation. Later changes of the names in follows_patcher arrive
// through patchernotify_method.
void copy_patcher_settings(t_patcherview *x) {
    t_object *p = x->patcher;
    x->locked = patcher_char(p, "locked") ? 1 : 0;
    x->presentation = object_attr_getlong(p, gensym("presentation")) ? 1 : 0;
    x->enablehscroll = patcher_char(p, "enablehscroll");
    x->enablevscroll = patcher_char(p, "enablevscroll");
    x->listwindow = 1;
    x->grid = onopen(p, "gridonopen", "gridshowdefault");
    x->gridsnap = onopen(p, "gridsnaponopen", "gridsnapdefault");
    x->snaptoobjects = preferences_getchar("snaptoobjectsdefault");
    x->toolbarvisible = patcher_char(p, "toolbarvisible");
    x->bookmarksbarvisible = patcher_char(p, "bookmarksbarvisible");
    x->statusbarvisible = patcher_char(p, "statusbarvisible");
    x->toolbarid = object_attr_getsym(p, gensym("toolbarid"));
    if (!x->toolbarid) x->toolbarid = gensym("");
    // A 2 is settled here against the toolbar, so this must come after toolbarvisible and
    // toolbarid are filled in: 2 with a named toolbar and toolbarvisible 1 ends as 1.
    if (x->statusbarvisible == 2)
        x->statusbarvisible = x->toolbarid == gensym("") ? 0 : x->toolbarvisible;
}

// The patcher component takes the patcher's "defrect"; a help patcher lies at (100, 100).
void place_patchercomponent(t_patcherview *x) {
    // Starting from zeros gives an empty rectangle if the read fills nothing in. The casts below
    // drop fractions, so 100.7 becomes 100.
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->patcher, gensym("defrect"), 4, r);
    juce::Rectangle<int> bounds(static_cast<int>(r[0]), static_cast<int>(r[1]),
                                static_cast<int>(r[2]), static_cast<int>(r[3]));
    // Only the position is replaced; the width and height from "defrect" stay.
    if (patcher_char(x->patcher, "ishelpfile")) bounds.setPosition(100, 100);
    x->patcherComponent->setBounds(bounds);
}

bool wants_frame(t_symbol *windowclass, t_atom_long count) {
    // count covers the view and the arguments after the class. A patcher alone, or a patcher and
    // "jwind", gives 1 and so a frame; a window passed as third argument gives 2 and no frame.
    // "rovawind" gets one whatever the count.
    return (windowclass == gensym("jwind") && count < 2) || windowclass == gensym("rovawind");
}

void make_window(t_patcherview *x, t_symbol *windowclass, std::vector<t_atom> &args) {
    if (windowclass == gensym("")) return;
    auto *window = static_cast<t_object *>(object_new_typed(
        gensym("nobox"), windowclass, static_cast<t_atom_long>(args.size()), args.data()));
    // The view lives on without a window; x->window stays null, which the methods that use it test
    // for.
    if (!window) return;
    // Tells patcherview_free to free the window. A window adopted in attach_window leaves this
    // unset.
    x->viewOwnsWindow = 1;
    if (object_attr_getobj(x->patcher, gensym("parentpatcher")))
        object_method(window, gensym("retain"));
    object_obex_store(window, gensym("#P"), x->patcher);
    x->window = window;
}

// Window arguments: the view, then the arguments after the class; a "jwind" given a third
// argument adopts that window instead of making one.
void attach_window(t_patcherview *x, t_symbol *windowclass, t_atom_long count, t_atom_long argc,
                   t_atom *argv) {
    // count is at least 1, so the slot for the view exists.
    std::vector<t_atom> args(static_cast<size_t>(count));
    atom_setobj(args.data(), &x->ob);
    // A count above 1 means at least three arguments, so argv[2] can be read.
    if (windowclass == gensym("jwind") && count > 1) {
        x->window = static_cast<t_object *>(atom_getobj(argv + 2));
        return;
    }
    // The patcher and the class are left out: patcher, class, a, b has a count of 3 and becomes
    // view, a, b.
    for (t_atom_long i = 1; i < count && i + 1 < argc; ++i)
        args[static_cast<size_t>(i)] = argv[i + 1];
    make_window(x, windowclass, args);
}

void register_view(t_patcherview *x) {
    // A unique name lets several views of one patcher be registered side by side.
    object_register(gensym("nobox"), symbol_unique(), x);
    object_attach_byptr(x->patcher, x);
    object_attach_byptr(x, x);
    object_obex_store(x, gensym("#P"), x->patcher);
}

void *patcherview_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_OBJ || !atom_getobj(argv)) return nullptr;
    t_symbol *windowclass = gensym("jwind");
    t_object *owner = nullptr;
    t_atom_long count = 1;
    // The second argument decides the form: a symbol names the window class, an object is the
    // owner, and any other type leaves a "jwind" without an owner.
    if (argc >= 2 && argv[1].a_type == ATOM_SYM) {
        windowclass = atom_getsym(argv + 1);
        count = argc - 1;
    } else if (argc >= 2 && argv[1].a_type == ATOM_OBJ) {
        owner = static_cast<t_object *>(atom_getobj(argv + 1));
    }
    auto *x = static_cast<t_patcherview *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->patcher = static_cast<t_object *>(atom_getobj(argv));
    x->owner = owner;
    register_view(x);
    patcherview_findinit(x);
    patcherview_placeinit(x);
    copy_patcher_settings(x);
    x->patcherComponent = new PatcherComponent(x->patcher, &x->ob);
    patcherview_applyscrolling(x);
    // The bounds must be set before the frame is made, as patcherview_makeframe works out the
    // frame's bounds from them.
    place_patchercomponent(x);
    if (wants_frame(windowclass, count)) {
        // Both fields start on the same object, but madeDrawerController records the one this view
        // has to free, even if drawercontroller is pointed elsewhere later.
        x->drawercontroller = x->madeDrawerController = drawercontroller_new(&x->ob);
        patcherview_makeframe(x);
    }
    // The window is given the view as an argument, so by now the component and any frame exist for
    // "getcomponent" to answer with.
    attach_window(x, windowclass, count, argc, argv);
    if (t_linklist *views = jpatcher_getviews(x->patcher)) linklist_append(views, x);
    x->patcherComponent->resized();
    x->patcherComponent->addExistingObjects();
    x->patcherComponent->updateMode(false);
    // The view is listed once all its parts are in place, so patcherview_freeall does not meet a
    // half-made one.
    live_views().push_back(x);
    ++g_instances;
    publish_instances();
    return x;
}

// The drawer's panes borrow this view's window: they go before it.
void view_freedrawercontroller(t_patcherview *x) {
    t_object *made = x->madeDrawerController;
    // Cleared before the free, so a call that comes back into this view meanwhile finds nothing to
    // free twice. A controller this view did not make is left in drawercontroller and not freed.
    x->madeDrawerController = nullptr;
    if (x->drawercontroller == made) x->drawercontroller = nullptr;
    if (made) object_free(made);
}

void *patcherview_free(t_patcherview *x) {
    // Set ahead of the other steps, so that code reached during the teardown can tell that the
    // view is going.
    x->freeing = 1;
    // Hiding comes while the components and the window still exist.
    patcherview_hide(x);
    view_freedrawercontroller(x);
    // An inactive view can still be the target (a drawer's view deactivated in a shared window).
    if (x->window && object_attr_getobj(x->window, gensym("commandtarget")) == &x->ob)
        object_attr_setobj(x->window, gensym("commandtarget"), nullptr);
    patcherview_freemouselisteners(x);
    // The frame was built on a reference to the patcher component, so it goes first. With both
    // pointers cleared afterwards, methods such as patchernotify_method skip the parts that are
    // gone.
    delete x->frame;
    delete x->patcherComponent;
    x->frame = nullptr;
    x->patcherComponent = nullptr;
    patcherview_findfree(x);
    patcherview_placefree(x);
    if (t_linklist *views = jpatcher_getviews(x->patcher)) linklist_chuckobject(views, x);
    // A tab's view that adopted its window leaves it standing for the views that share it.
    if (x->viewOwnsWindow && x->window) object_free(x->window);
    x->window = nullptr;
    if (x->tempwindows) linklist_chuck(x->tempwindows);
    x->tempwindows = nullptr;
    // patcherview_freeall runs until this list is empty and would not end if a freed view stayed
    // in it.
    std::erase(live_views(), x);
    --g_instances;
    publish_instances();
    return nullptr;
}

void *vis_method(t_patcherview *x) {
    patcherview_show(x, true);
    return nullptr;
}

void *makevisible_method(t_patcherview *x) {
    patcherview_show(x, false);
    return nullptr;
}

void *invis_method(t_patcherview *x) {
    patcherview_hide(x);
    return nullptr;
}

// An owner that has "getcomponent" decides, even when it answers null; otherwise a frame is
// preferred to the bare patcher component.
juce::Component *shown_component(t_patcherview *x) {
    if (x->owner && zgetfn(x->owner, gensym("getcomponent"))) {
        juce::Component *c = nullptr;
        object_method(x->owner, gensym("getcomponent"), &c);
        return c;
    }
    if (x->frame) return x->frame;
    return x->patcherComponent;
}

// This and the getters down to getholder_method answer through the out pointer and return null, so
// a caller has to read its own variable and not the return value. A null out pointer is ignored.
void *getcomponent_method(t_patcherview *x, juce::Component **out) {
    if (out) *out = shown_component(x);
    return nullptr;
}

void *getframecomponent_method(t_patcherview *x, juce::Component **out) {
    if (out) *out = x->frame;
    return nullptr;
}

void *patchercomponent_method(t_patcherview *x, PatcherComponent **out) {
    if (out) *out = x->patcherComponent;
    return nullptr;
}

void *patchercontentcomponent_method(t_patcherview *x, PatcherContentComponent **out) {
    if (out) *out = x->patcherComponent ? &x->patcherComponent->getContent() : nullptr;
    return nullptr;
}

void *boxcomponent_method(t_patcherview *x, t_object *box, juce::Component **out) {
    if (out) *out = x->patcherComponent ? x->patcherComponent->getBoxComponent(box) : nullptr;
    return nullptr;
}

void *getholder_method(t_patcherview *x, t_object **out) {
    if (out) *out = x->window;
    return nullptr;
}

void *getassoc_method(t_patcherview *x) {
    return x;
}

void *rootpatcherview_method(t_patcherview *x, t_object **out) {
    // In a shared window this answers the view the window is associated with, which need not be x.
    // Without a window or an associated view, x is its own root.
    t_object *assoc = x->window ? object_attr_getobj(x->window, gensym("assoc")) : nullptr;
    if (out) *out = assoc ? assoc : &x->ob;
    return nullptr;
}

void *viewownswindow_method(t_patcherview *x) {
    // Narrower than the viewOwnsWindow flag: an owned window of another class, such as "rovawind",
    // answers 0.
    const bool owns =
        x->viewOwnsWindow && x->window && object_classname(x->window) == gensym("jwind");
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(owns ? 1 : 0));
}

// The patcher's window messages and the old text's window lines go to the view's window.
void *window_method(t_patcherview *x, t_object *, t_ptr_int argc, t_atom *argv) {
    if (x->window)
        object_method_typed(x->window, gensym("window"), static_cast<t_atom_long>(argc), argv,
                            nullptr);
    return nullptr;
}

void *savewindow_method(t_patcherview *x, void *b, void *r) {
    return x->window ? object_method(x->window, gensym("savewindow"), b, r) : nullptr;
}

void *moveifoffdisplay_method(t_patcherview *x) {
    if (x->window) object_method(x->window, gensym("moveifoffdisplay"));
    return nullptr;
}

t_atom_long numwindowviews(t_patcherview *x) {
    return object_attr_getlong(x->patcher, gensym("numwindowviews"));
}

// Another window view of the patcher lets this one close without asking.
void *okclose_method(t_patcherview *x, char *prompt, short *result) {
    // The owner is asked first, and a nonzero answer from it stands. Otherwise two window views
    // give 3 and a single one gives 0.
    if (x->owner && zgetfn(x->owner, gensym("okclose"))) {
        object_method(x->owner, gensym("okclose"), prompt, result);
        if (result && *result) return nullptr;
    }
    if (result) *result = numwindowviews(x) >= 2 ? 3 : 0;
    return nullptr;
}

bool toplevel(t_object *patcher) {
    return !object_attr_getobj(patcher, gensym("box")) &&
           !object_attr_getobj(patcher, gensym("owner"));
}

void *close_method(t_patcherview *x) {
    x->freeing = 1;
    patcherview_hide(x);
    t_object *patcher = x->patcher;
    const bool only = object_attr_getlong(patcher, gensym("numviews")) == 1;
    // The last view takes the patcher with it if the patcher is top level or its "allowmod" is 0.
    // The only view of a patcher in a box with "allowmod" 1 goes alone, as does one of two views.
    // When the patcher is freed, x is not freed here: patchernotify_method does that on a "free"
    // event.
    if (only && (toplevel(patcher) || !object_attr_getlong(patcher, gensym("allowmod"))))
        object_free(patcher);
    else
        object_free(x);
    return nullptr;
}

// A view that is not the patcher's only one goes instead of hiding.
void *hidewindow_method(t_patcherview *x) {
    // A view that is already hidden is left as it is, even if the patcher has other views.
    if (!x->visible) return nullptr;
    if (object_attr_getlong(x->patcher, gensym("numviews")) <= 1)
        patcherview_hide(x);
    else
        object_free(x);
    return nullptr;
}

// Closing goes through the window's close protocol; a view without a window closes at once.
void *wclose_method(t_patcherview *x) {
    if (!x->window) return close_method(x);
    t_object *assoc = object_attr_getobj(x->window, gensym("assoc"));
    // A view that merely shares the window, such as a tab's, must not close it for the view the
    // window is associated with.
    if (assoc && assoc != &x->ob) return nullptr;
    object_method(x->window, gensym("close"));
    return nullptr;
}

// Settings the view takes from its patcher again when the patcher's change.
bool follows_patcher(t_symbol *event) {
    // Each name serves both as the patcher's event and as the attribute copied over, so a name
    // added here has to be an attribute of the patcher and of the view.
    for (const char *name : {"toolbarvisible", "enablehscroll", "enablevscroll", "toolbarid"})
        if (event == gensym(name)) return true;
    return false;
}

void *patchernotify_method(t_patcherview *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_SYM) return nullptr;
    // Done for each well-formed event, whichever branch below takes it.
    if (x->patcherComponent) x->patcherComponent->updateBackgroundClicks();
    t_symbol *event = atom_getsym(argv);
    if (event == gensym("vis")) {
        patcherview_show(x, true);
    } else if (event == gensym("invis")) {
        patcherview_hide(x);
    } else if (event == gensym("title") || event == gensym("dirty")) {
        // The view announces the change under the same name, for clients that follow the view and
        // not the patcher.
        object_attr_touch(&x->ob, event);
    } else if (event == gensym("redraw") || event == gensym("bgcolor") ||
               event == gensym("snaptogrid")) {
        if (x->patcherComponent) x->patcherComponent->repaint();
    } else if (event == gensym("tabschanged")) {
        if (x->frame) x->frame->updateTabs();
    } else if (event == gensym("imbed")) {
        if (x->window) object_method(x->window, gensym("imbed"));
        object_attr_touch(&x->ob, gensym("title"));
    } else if (follows_patcher(event)) {
        // The null array asks the getter to make one. It is freed outside the success test, so a
        // read that fails after making it leaks nothing.
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(x->patcher, event, &ac, &av) == VEK_ERR_NONE)
            object_attr_setvalueof(&x->ob, event, ac, av);
        if (av) sysmem_freeptr(av);
    } else if (event == gensym("obtrusiveerror")) {
        if (x->frame) x->frame->updateMessageBar();
    } else if (event == gensym("free")) {
        // x is gone after this call, so nothing that reads it may be added below.
        object_free(x);
    }
    return nullptr;
}

// Box and cord events go to the patcher component: the event, then the box or cord.
void *documentnotify_method(t_patcherview *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (!x->patcherComponent || argc < 2 || !argv || argv[0].a_type != ATOM_SYM ||
        argv[1].a_type != ATOM_OBJ)
        return nullptr;
    auto *about = static_cast<t_object *>(atom_getobj(argv + 1));
    // Both selectors share this handler: whatever is not "boxnotify" is treated as a cord event.
    if (s == gensym("boxnotify")) {
        x->patcherComponent->boxNotify(atom_getsym(argv), about);
        patcherview_findboxchanged(x, atom_getsym(argv));
    } else {
        x->patcherComponent->lineNotify(atom_getsym(argv), about);
    }
    return nullptr;
}

// The object held as "explorertarget" going away leaves no dangling target. An editing
// transaction opening or closing changes what the toolbar's commands may do. The end of a new
// object box's editing may leave it to remove.
void *notify_method(t_patcherview *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (msg == gensym("free") && sender && sender == x->explorertarget) x->explorertarget = nullptr;
    // Gets each message, including those the tests around it pass over.
    patcherview_placenotify(x, msg, sender, data);
    if ((msg == gensym("begintransaction") || msg == gensym("endtransaction")) && x->frame)
        if (juce::Component *toolbar = x->frame->getToolbar())
            patcherframe_toolbarcalls().refresh(*toolbar);
    return nullptr;
}

// The type flag has to match the handler: ATOM_CCALL ones take plain C arguments, such as the out
// pointers of the getters, ATOM_LISTARGS ones a symbol, a count and atoms, and those with 0 alone
// just the view.
void add_methods(t_class *c) {
    for (const char *sel : {"vis", "makefrontmost"})
        class_addmethod(c, as_method(vis_method), sel, 0);
    class_addmethod(c, as_method(makevisible_method), "makevisible", 0);
    class_addmethod(c, as_method(invis_method), "invis", 0);
    class_addmethod(c, as_method(close_method), "close", 0);
    class_addmethod(c, as_method(wclose_method), "wclose", 0);
    class_addmethod(c, as_method(hidewindow_method), "hidewindow", 0);
    class_addmethod(c, as_method(okclose_method), "okclose", ATOM_CCALL, 0);
    class_addmethod(c, as_method(moveifoffdisplay_method), "moveifoffdisplay", 0);
    class_addmethod(c, as_method(getassoc_method), "getassoc", 0);
    class_addmethod(c, as_method(getholder_method), "getholder", ATOM_CCALL, 0);
    class_addmethod(c, as_method(viewownswindow_method), "viewownswindow", 0);
    class_addmethod(c, as_method(window_method), "window", ATOM_CCALL, 0);
    class_addmethod(c, as_method(savewindow_method), "savewindow", ATOM_CCALL, 0);
    class_addmethod(c, as_method(rootpatcherview_method), "rootpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getcomponent_method), "getcomponent", ATOM_CCALL, 0);
    class_addmethod(c, as_method(getframecomponent_method), "getframecomponent", ATOM_CCALL, 0);
    class_addmethod(c, as_method(patchercomponent_method), "patchercomponent", ATOM_CCALL, 0);
    class_addmethod(c, as_method(patchercontentcomponent_method), "patchercontentcomponent",
                    ATOM_CCALL, 0);
    class_addmethod(c, as_method(boxcomponent_method), "boxcomponent", ATOM_CCALL, 0);
    class_addmethod(c, as_method(patchernotify_method), "patchernotify", ATOM_LISTARGS, 0);
    for (const char *sel : {"boxnotify", "linenotify"})
        class_addmethod(c, as_method(documentnotify_method), sel, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(notify_method), "notify", ATOM_CCALL, 0);
    patcherview_addwindowmessages(c);
    patcherview_addcanvasmessages(c);
    patcherview_addlayermessages(c);
    patcherview_addeditmessages(c);
    patcherview_addplacemessages(c);
    patcherview_addfiledropmessages(c);
    patcherview_addsavemessages(c);
    patcherview_addcommands(c);
    patcherview_addmenumessages(c);
    patcherview_adddrawermessages(c);
    patcherview_addmouselistenermessages(c);
    patcherview_addfindmethods(c);
}

} // namespace

// Needs the patcher component to exist with its bounds set, as the frame is sized from them.
void patcherview_makeframe(t_patcherview *x) {
    x->frame = new PatcherFrameComponent(&x->ob, *x->patcherComponent);
    x->frame->setBounds(x->frame->getFrameBoundsForContent(x->patcherComponent->getBounds()));
}

// Null until patcherview_initclass has registered the class.
t_class *patcherview_class() {
    return g_class;
}

// The font panel's targets: the selected boxes; with none, the owner when it takes fonts from
// the panel itself (a tool window such as the console).
static t_errcode get_fonttarget(t_object *x, void *, t_atom_long *argc, t_atom **argv) {
    t_errcode err = object_attr_getvalueof(x, gensym("selectedboxes"), argc, argv);
    t_object *owner = reinterpret_cast<t_patcherview *>(x)->owner;
    // An empty selection read without error is the one case that goes on to the owner; an error or
    // any selected box is answered as it is.
    if (err != VEK_ERR_NONE || *argc > 0 || !owner) return err;
    if (!object_attr_getlong(owner, gensym("fontpanel_isclientwindow"))) return err;
    return object_attr_getvalueof(owner, gensym("fonttarget"), argc, argv);
}

void patcherview_initclass() {
    // Once the class is registered, further calls end here. A failed registration leaves g_class
    // null, so a later call tries again.
    if (g_class) return;
    uistartup_begin();
    t_class *c = class_new("patcherview", as_method(patcherview_new), as_method(patcherview_free),
                           sizeof(t_patcherview), nullptr, ATOM_LISTARGS, 0);
    // Without this offset object_obex_store in register_view would not know where the struct keeps
    // its obex.
    class_obexoffset_set(c, offsetof(t_patcherview, obex));
    add_methods(c);
    patcherview_addattributes(c);
    class_addattr(
        c, attribute_new("fonttarget", gensym("object"), 2, as_method(get_fonttarget), nullptr));
    fontpanel_addclientattributes(c); // the font panel's targets are the selected boxes
    if (class_register(gensym("nobox"), c) != VEK_ERR_NONE) return;
    // Set after registration has succeeded, since patcherview_new allocates from it.
    g_class = c;
    canvaspreferences_definepalette();
    bpatchercomponent_install();
    patcherview_installtextentry();
    jpatcherholder_initclass();
}

void patcherview_freeall() {
    // Frees the newest view first. The list is read again each round because patcherview_free
    // shortens it, and freeing one view may take others along.
    while (!live_views().empty())
        object_free(live_views().back());
}
