// patcher view tests: what a view takes from its patcher when it is made, its patcher component
// and frame, its window, the count of views, its lock and the order in which it is freed.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/patchercomponent.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/object.h"
#include "tests/support/free_watch.h"
#include "tests/support/unique_name.h"
#include "tests/support/vekdebug_record.h"
#include "ui/lookandfeel/vekviewport.h"
#include "vek.h"

namespace {

// Interned symbols: equal strings give the same pointer, so the tests compare symbols with == and
// EXPECT_EQ.
t_symbol *S(const char *s) {
    return gensym(s);
}

// The caller owns the patcher. object_free on it also frees the views it still has, so most tests
// free just the patcher and drop their view pointers.
t_object *new_patcher() {
    return static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
}

// A view of the patcher without a window, or with the window class and arguments given.
t_object *new_view(t_object *patcher, const char *windowclass = "",
                   std::vector<t_atom> extra = {}) {
    // The first atom is the patcher and the second the window class, where an empty symbol asks
    // for no window. Whatever is in extra follows as the window's own arguments.
    std::vector<t_atom> av(2);
    atom_setobj(&av[0], patcher);
    atom_setsym(&av[1], S(windowclass));
    av.insert(av.end(), extra.begin(), extra.end());
    return static_cast<t_object *>(object_new_typed(
        S("nobox"), S("patcherview"), static_cast<t_atom_long>(av.size()), av.data()));
}

// The view answers by writing a pointer through the address it is given, and c stays null if it
// writes nothing. The call is untyped, so the compiler cannot check that T fits what the selector
// stores.
template <typename T> T *component(t_object *view, const char *selector) {
    T *c = nullptr;
    object_method(view, S(selector), &c);
    return c;
}

PatcherComponent *patchercomponent(t_object *view) {
    return component<PatcherComponent>(view, "patchercomponent");
}

// The count is read back from the debug record as text. The leading "0" keeps std::stol from
// throwing when nothing has been recorded yet: "" becomes "0" and "3" becomes "03", which is still
// 3 in base ten.
t_atom_long instances() {
    return static_cast<t_atom_long>(
        std::stol("0" + vekdebug_lastvalue(S("patcherview_instances"))));
}

// A window class that keeps its arguments and logs what it is told; when freed it notes
// whether the view's patcher component was gone already.
struct TestWindow {
    // The object header comes first, so that a pointer to the struct can also be used as a
    // t_object pointer.
    t_object ob;
    // Both members are pointers because object_alloc only allocates memory and runs no C++
    // constructors. window_new creates what they point to and window_free deletes it.
    std::vector<std::string> *log;
    juce::Component::SafePointer<juce::Component> *watched;
};

// It lives outside the windows because it is read after they are gone. It is shared by all tests,
// so a test clears it just before the free it wants to observe.
std::vector<std::string> g_freed; // what each freed window noted

// The class is looked up once and cached, so window_initclass must have run before the first
// window is made.
void *window_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    static t_class *c = nullptr;
    if (!c) c = class_findbyname(S("nobox"), S("pvtest_wind"));
    auto *w = static_cast<TestWindow *>(object_alloc(c));
    w->log = new std::vector<std::string>;
    w->watched = new juce::Component::SafePointer<juce::Component>;
    // An object is logged as the word "object" and other arguments by their symbol name, so a view
    // followed by the symbol float gives {"object", "float"}.
    for (t_atom_long i = 0; i < argc; ++i)
        w->log->push_back(argv[i].a_type == ATOM_OBJ ? "object" : atom_getsym(argv + i)->s_name);
    return w;
}

// A SafePointer turns null when its component is deleted, which is how the window can tell the
// order of destruction. A pointer that was never set reads as null too, so a test must fill in
// watched before "component gone" means anything.
void *window_free(TestWindow *w) {
    g_freed.push_back(*w->watched ? "component alive" : "component gone");
    delete w->log;
    delete w->watched;
    return nullptr;
}

// One handler is generated per message, since a handler is not told which selector called it. The
// parameter is the address of a name constant because a string literal cannot itself be a template
// argument.
template <const char *const *Selector> void *window_log(TestWindow *w) {
    w->log->push_back(*Selector);
    return nullptr;
}

// These are namespace-scope objects so that their addresses are constant and can be passed to
// window_log. The same constants name the messages, so the logged text and the selector cannot
// drift apart.
constexpr const char *kVis = "vis";
constexpr const char *kInvis = "invis";
constexpr const char *kRetain = "retain";
constexpr const char *kSetrect = "setrect";

// Several tests call this, in whatever order they are run, so it returns early once the class is
// registered. It has to be registered by name because the view is given its window class as a
// symbol.
void window_initclass() {
    if (class_findbyname(S("nobox"), S("pvtest_wind"))) return;
    t_class *c = class_new("pvtest_wind", as_method(window_new), as_method(window_free),
                           sizeof(TestWindow), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(window_log<&kVis>), kVis, 0);
    class_addmethod(c, as_method(window_log<&kInvis>), kInvis, 0);
    class_addmethod(c, as_method(window_log<&kRetain>), kRetain, 0);
    class_addmethod(c, as_method(window_log<&kSetrect>), kSetrect, ATOM_LISTARGS, 0);
    class_register(S("nobox"), c);
}

// Gives the window object of the view, or null if the view writes none. The cast to TestWindow in
// the tests is valid only for views made with pvtest_wind.
t_object *holder(t_object *view) {
    t_object *w = nullptr;
    object_method(view, S("getholder"), &w);
    return w;
}

// A client that counts the attribute notifications of the object it is attached to.
struct Client {
    t_object ob;
    // Belongs to the test, which must keep the vector alive as long as the client is attached.
    std::vector<std::string> *heard;
};

// For attr_modified the data argument is the attribute itself, and its name is what gets logged.
// Other notifications are ignored, so heard holds attribute changes alone, in the order they
// arrive.
void *client_notify(Client *c, t_symbol *, t_symbol *msg, void *, void *data) {
    if (msg == S("attr_modified"))
        c->heard->push_back(static_cast<t_attribute *>(data)->a_name->s_name);
    return nullptr;
}

Client *client_new(std::vector<std::string> *heard) {
    // The class is made once, on the first call. It is not registered in a name space: clients are
    // allocated straight from the class pointer.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("pvtest_client").c_str(), nullptr, nullptr,
                               sizeof(Client), nullptr, 0);
        class_addmethod(k, as_method(client_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    auto *client = static_cast<Client *>(object_alloc(c));
    client->heard = heard;
    return client;
}

// As the table shows, gridonopen 0 follows the preference, 1 turns the grid off and 2 turns it on
// whatever the preference says.
TEST(PatcherView, TheGridFollowsGridonopenAgainstThePreference) {
    struct Case {
        char gridonopen, preference, grid;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}, {2, 0, 1}, {2, 1, 1}};
    for (const Case &k : cases) {
        // The preference is program-wide and must be in place before the view is made.
        preferences_setchar("gridshowdefault", k.preference);
        t_object *p = new_patcher();
        object_attr_setchar(p, S("gridonopen"), k.gridonopen);
        t_object *view = new_view(p);
        EXPECT_EQ(object_attr_getchar(view, S("grid")), k.grid)
            << "gridonopen " << int(k.gridonopen) << " preference " << int(k.preference);
        object_free(p);
    }
    // Leaves the preference at 0 for the tests that run after this one.
    preferences_setchar("gridshowdefault", 0);
}

// A patcher value of 2 is resolved to 0 or 1 in the view. It gives 1 only with both a toolbar id
// and a visible toolbar: {2, "main", 1} gives 1, while {2, "", 1} and {2, "main", 0} give 0.
// Values 0 and 1 are taken as they are, whatever the toolbar does.
TEST(PatcherView, AStatusBarOfTwoFollowsTheToolbarOnlyWithAToolbarId) {
    struct Case {
        char statusbar;
        const char *toolbarid;
        char toolbar, expected;
    } cases[] = {
        {2, "", 1, 0}, {2, "main", 1, 1}, {2, "main", 0, 0}, {1, "", 0, 1}, {0, "main", 1, 0}};
    for (const Case &k : cases) {
        t_object *p = new_patcher();
        object_attr_setchar(p, S("statusbarvisible"), k.statusbar);
        object_attr_setsym(p, S("toolbarid"), S(k.toolbarid));
        object_attr_setchar(p, S("toolbarvisible"), k.toolbar);
        t_object *view = new_view(p);
        EXPECT_EQ(object_attr_getchar(view, S("statusbarvisible")), k.expected)
            << int(k.statusbar) << " '" << k.toolbarid << "' " << int(k.toolbar);
        EXPECT_EQ(object_attr_getsym(view, S("toolbarid")), S(k.toolbarid));
        object_free(p);
    }
}

TEST(PatcherView, ThePatcherComponentTakesTheDefrectAndAHelpPatcherLiesAt100) {
    for (char help : {char{0}, char{1}}) {
        t_object *p = new_patcher();
        // The fractions tell truncation from rounding: 30.7 must become 30 and 300.9 must become
        // 300, where rounding would give 31 and 301. For a help patcher only the position is
        // replaced and the size still comes from the defrect.
        const double rect[4] = {30.7, 40.2, 300.9, 200.5};
        object_attr_setdouble_array(p, S("defrect"), 4, const_cast<double *>(rect));
        object_attr_setchar(p, S("ishelpfile"), help);
        t_object *view = new_view(p);
        EXPECT_EQ(patchercomponent(view)->getBounds(),
                  help ? juce::Rectangle<int>(100, 100, 300, 200)
                       : juce::Rectangle<int>(30, 40, 300, 200));
        object_free(p);
    }
}

TEST(PatcherView, ItTakesThePatchersSettingsAndJoinsItsViews) {
    t_object *p = new_patcher();
    // The two settings differ so that a view mixing up the horizontal and vertical bars would be
    // caught.
    object_attr_setchar(p, S("enablehscroll"), 0);
    object_attr_setchar(p, S("enablevscroll"), 1);
    t_object *view = new_view(p);
    EXPECT_EQ(object_attr_getobj(view, S("patcher")), p);
    EXPECT_EQ(object_attr_getchar(view, S("locked")), object_attr_getchar(p, S("locked")));
    EXPECT_EQ(object_attr_getchar(view, S("listwindow")), 1);
    EXPECT_EQ(object_attr_getchar(view, S("snaptoobjects")), 1);
    EXPECT_EQ(object_attr_getlong(p, S("numviews")), 1);
    EXPECT_EQ(object_attr_getobj(p, S("firstview")), view);
    PatcherComponent *pc = patchercomponent(view);
    EXPECT_FALSE(pc->getViewport().isHorizontalScrollBarAllowed());
    EXPECT_TRUE(pc->getViewport().isVerticalScrollBarAllowed());
    // Setting the attribute on the view reaches its viewport at once, without going through the
    // patcher.
    EXPECT_EQ(object_attr_setlong(view, S("enablehscroll"), 1), VEK_ERR_NONE);
    EXPECT_TRUE(pc->getViewport().isHorizontalScrollBarAllowed());
    // A symbol is no valid value for this attribute: the setter reports an error and the bar stays
    // allowed as before.
    t_atom wrong;
    atom_setsym(&wrong, S("yes"));
    EXPECT_EQ(object_attr_setvalueof(view, S("enablevscroll"), 1, &wrong), VEK_ERR_GENERIC);
    EXPECT_TRUE(pc->getViewport().isVerticalScrollBarAllowed());
    object_free(p);
}

// A view scrolls through the program's viewport: in mode 0 self-hiding bars 11 px thick that
// lie over the content's right and bottom edges, in modes 1 and 2 classic 15 px bars beside it.
TEST(PatcherView, ThePatcherComponentScrollsWithTheBarsOfTheScrollBarMode) {
    // The mode is a program-wide preference, so the earlier value is kept and put back at the end.
    const t_atom_long before = preferences_getlong("setscrollbarmode");
    const struct {
        t_atom_long mode;
        bool dynamic;
        int thickness;
    } cases[] = {{0, true, 11}, {1, false, 15}, {2, false, 15}};
    for (const auto &c : cases) {
        // Set before the view is made, since a new patcher and view are built for each mode.
        preferences_setlong("setscrollbarmode", c.mode);
        t_object *p = new_patcher();
        PatcherComponent *pc = patchercomponent(new_view(p));
        // With a width of 200 the 11 px bar starts at 200 - 11 = 189 and runs the full height of
        // 150, which is the rectangle expected below.
        pc->setSize(200, 150);
        VekViewport &viewport = pc->getViewport();
        EXPECT_EQ(viewport.getScrollBarManager().isEnabled(), c.dynamic) << c.mode;
        EXPECT_EQ(viewport.getScrollBarThickness(), c.thickness) << c.mode;
        EXPECT_EQ(viewport.isVerticalScrollBarShown(), !c.dynamic) << c.mode;
        if (c.dynamic) {
            EXPECT_EQ(viewport.getDynamicVerticalBar().getBounds(),
                      juce::Rectangle<int>(189, 0, 11, 150));
        }
        object_free(p);
    }
    preferences_setlong("setscrollbarmode", before);
}

TEST(PatcherView, TheInstanceCountRisesWithEachViewAndFallsAsTheyGo) {
    t_object *p = new_patcher();
    // Taken after the patcher is made and compared relatively, so views left by other tests would
    // not matter.
    const t_atom_long before = instances();
    t_object *first = new_view(p);
    EXPECT_EQ(instances(), before + 1);
    new_view(p);
    EXPECT_EQ(instances(), before + 2);
    object_free(first);
    EXPECT_EQ(instances(), before + 1);
    EXPECT_EQ(object_attr_getlong(p, S("numviews")), 1);
    object_free(p); // frees its last view
    EXPECT_EQ(instances(), before);
}

// A number in place of the patcher and an empty argument list both have to give null rather than a
// view without a patcher.
TEST(PatcherView, NoViewWithoutAPatcherObject) {
    t_atom av[1];
    atom_setlong(av, 3);
    EXPECT_EQ(object_new_typed(S("nobox"), S("patcherview"), 1, av), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), S("patcherview"), 0, nullptr), nullptr);
}

TEST(PatcherView, LockedStoresAFlagUpdatesThePatcherComponentAndNotifies) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    std::vector<std::string> heard;
    Client *client = client_new(&heard);
    object_attach_byptr(client, view);
    PatcherComponent *pc = patchercomponent(view);
    // The view starts out locked, so setting 0 below is a real change.
    ASSERT_TRUE(pc->isLocked());
    object_attr_setlong(view, S("locked"), 0);
    EXPECT_EQ(object_attr_getchar(view, S("locked")), 0);
    EXPECT_FALSE(pc->isLocked());
    // Any nonzero value counts as locked and is stored as 1, so 5 reads back as 1.
    object_attr_setlong(view, S("locked"), 5);
    EXPECT_EQ(object_attr_getchar(view, S("locked")), 1);
    EXPECT_TRUE(pc->isLocked());
    // One notification for each of the two sets; the reads in between cause none.
    EXPECT_EQ(heard, (std::vector<std::string>{"locked", "locked"}));
    // Detached while both client and view are alive, and before the patcher takes the view with
    // it.
    object_detach_byptr(client, view);
    object_free(client);
    object_free(p);
}

TEST(PatcherView, WithoutAWindowItShowsThePatcherComponent) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    EXPECT_EQ(component<juce::Component>(view, "getcomponent"), patchercomponent(view));
    EXPECT_EQ(component<juce::Component>(view, "getframecomponent"), nullptr);
    // The answer comes back in the pointer-sized return value, so null here means no.
    EXPECT_EQ(object_method(view, S("viewownswindow")), nullptr);
    object_free(p);
}

TEST(PatcherView, AWindowViewShowsItsFrameAroundThePatcherComponent) {
    t_object *p = new_patcher();
    t_object *view = new_view(p, "rovawind");
    auto *frame = component<PatcherFrameComponent>(view, "getframecomponent");
    // An ASSERT, because the frame is dereferenced below.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(component<juce::Component>(view, "getcomponent"), frame);
    // The patcher component is the frame's centre, but its direct parent is the focus container
    // inside the frame, not the frame itself.
    EXPECT_EQ(&frame->getCentre(), patchercomponent(view));
    EXPECT_EQ(patchercomponent(view)->getParentComponent(), &frame->getFocusContainer());
    object_free(p);
}

TEST(PatcherView, ItsWindowGetsTheViewAndTheArgumentsAndGoesAfterTheComponents) {
    window_initclass();
    t_object *p = new_patcher();
    t_atom extra;
    atom_setsym(&extra, S("float"));
    t_object *view = new_view(p, "pvtest_wind", {extra});
    auto *window = reinterpret_cast<TestWindow *>(holder(view));
    ASSERT_NE(window, nullptr);
    // The view itself comes first, logged as "object", and the extra argument of new_view follows
    // it.
    EXPECT_EQ(*window->log, (std::vector<std::string>{"object", "float"}));
    object_method(view, S("vis"));
    EXPECT_EQ(window->log->back(), "vis");
    *window->watched = patchercomponent(view);
    // The view is freed on its own before the patcher, so the list holds the note of just this
    // window. "component gone" proves that the view deletes its components before it frees the
    // window.
    g_freed.clear();
    object_free(view);
    EXPECT_EQ(g_freed, (std::vector<std::string>{"component gone"}));
    object_free(p);
}

TEST(PatcherView, AJwindViewGivenAWindowAdoptsItAndLeavesItAlone) {
    window_initclass();
    t_object *p = new_patcher();
    t_atom none[1];
    atom_setsym(none, S("x"));
    // The test makes this window itself and so remains its owner. The view is handed the object as
    // an argument after the class name jwind.
    auto *window = static_cast<t_object *>(object_new_typed(S("nobox"), S("pvtest_wind"), 1, none));
    t_atom adopted;
    atom_setobj(&adopted, window);
    t_object *view = new_view(p, "jwind", {adopted});
    EXPECT_EQ(holder(view), window);
    EXPECT_EQ(component<juce::Component>(view, "getframecomponent"), nullptr);
    g_freed.clear();
    object_free(view);
    // An empty list means that freeing the view did not run window_free, so the test still has to
    // free the window.
    EXPECT_TRUE(g_freed.empty());
    object_free(window);
    object_free(p);
}

} // namespace

namespace {

t_symbol *title_of(t_object *view) {
    return object_attr_getsym(view, S("title"));
}

// Without a title of its own or the patcher's, the view uses the patcher's name. A bracketed
// patcher title keeps its brackets while the view is locked and out of presentation, and loses
// them otherwise. A title stored in the view wins over all of these.
TEST(PatcherView, TheTitleIsStoredOrTheOwnersOrMadeFromThePatcher) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    EXPECT_EQ(title_of(view), object_attr_getsym(p, S("name")));
    object_attr_setsym(p, S("title"), S("[Mix]"));
    EXPECT_EQ(title_of(view), S("[Mix]")); // locked, patching: unchanged
    object_attr_setlong(view, S("locked"), 0);
    EXPECT_EQ(title_of(view), S("Mix"));
    // Locked again, so that presentation alone has to account for the missing brackets.
    object_attr_setlong(view, S("locked"), 1);
    object_attr_setlong(view, S("presentation"), 1);
    EXPECT_EQ(title_of(view), S("Mix"));
    object_attr_setsym(view, S("title"), S("Stored"));
    EXPECT_EQ(title_of(view), S("Stored"));
    object_free(p);
}

TEST(PatcherView, HidingTheOnlyViewKeepsItsRectangleAsThePatchersDefrect) {
    t_object *p = new_patcher();
    const double start[4] = {10, 10, 50, 50};
    object_attr_setdouble_array(p, S("defrect"), 4, const_cast<double *>(start));
    t_object *first = new_view(p, "jwind");
    object_method(first, S("vis"));
    EXPECT_EQ(object_attr_getchar(first, S("visible")), 1);
    t_object *second = new_view(p, "jwind");
    object_method(second, S("vis"));
    // A recognisable value that neither view has as its rectangle, so any write to the defrect
    // shows up.
    const double marker[4] = {1, 2, 3, 4};
    object_attr_setdouble_array(p, S("defrect"), 4, const_cast<double *>(marker));
    double r[4] = {0, 0, 0, 0};
    object_method(second, S("invis")); // one of two window views: the defrect stays
    object_attr_getdouble_array(p, S("defrect"), 4, r);
    EXPECT_EQ(std::vector<double>(r, r + 4), std::vector<double>(marker, marker + 4));
    // Leaves the first view as the only one, which is the condition for its rectangle to be kept.
    object_free(second);
    // Read before hiding, as the rectangle that the defrect must equal afterwards.
    double shown[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(first, S("rect"), 4, shown);
    object_method(first, S("invis"));
    EXPECT_EQ(object_attr_getchar(first, S("visible")), 0);
    object_attr_getdouble_array(p, S("defrect"), 4, r);
    EXPECT_EQ(std::vector<double>(r, r + 4), std::vector<double>(shown, shown + 4));
    // Rules out that the comparison above passed merely because the defrect still held the marker.
    EXPECT_NE(std::vector<double>(r, r + 4), std::vector<double>(marker, marker + 4));
    object_free(p);
}

TEST(PatcherView, OkcloseLetsOneOfTwoViewsCloseWithoutAsking) {
    t_object *p = new_patcher();
    t_object *view = new_view(p, "jwind");
    // Starts at -1, a value neither check expects, so an okclose that wrote nothing would fail the
    // first one. The only view answers 0; once the patcher has a second view the same call answers
    // 3.
    short answer = -1;
    object_method(view, S("okclose"), const_cast<char *>("Save?"), &answer);
    EXPECT_EQ(answer, 0);
    new_view(p, "jwind");
    object_method(view, S("okclose"), const_cast<char *>("Save?"), &answer);
    EXPECT_EQ(answer, 3);
    object_free(p);
}

TEST(PatcherView, ClosingTheOnlyViewOfATopPatcherFreesThePatcherAndOneOfTwoOnlyItself) {
    t_object *p = new_patcher();
    const t_atom_long before = instances();
    t_object *first = new_view(p);
    new_view(p);
    object_method(first, S("close"));
    EXPECT_TRUE(object_valid(p));
    EXPECT_EQ(instances(), before + 1);
    // The second view's pointer was not kept, so it is fetched from the patcher, whose first view
    // it now is.
    t_object *last = static_cast<t_object *>(object_attr_getobj(p, S("firstview")));
    FreeWatch watch;
    // The watch must be set before the close, because the patcher can no longer be asked
    // afterwards. There is no object_free(p) at the end: closing the last view has already freed
    // it.
    watch.watch(p);
    object_method(last, S("close"));
    EXPECT_TRUE(watch.freed(p));
    EXPECT_EQ(instances(), before);
}

TEST(PatcherView, ThePatchersNotificationsShowHideAndFreeTheView) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    // Counted with the view already there, so freeing the patcher must bring the number to one
    // less.
    const t_atom_long before = instances();
    t_atom event;
    atom_setsym(&event, S("vis"));
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    EXPECT_EQ(object_attr_getchar(view, S("visible")), 1);
    atom_setsym(&event, S("invis"));
    object_method_typed(view, S("patchernotify"), 1, &event, nullptr);
    EXPECT_EQ(object_attr_getchar(view, S("visible")), 0);
    object_free(p);
    EXPECT_EQ(instances(), before - 1);
}

} // namespace

namespace {

TEST(PatcherView, NextviewWalksThePatchersViewsInOrder) {
    t_object *p = new_patcher();
    t_object *first = new_view(p);
    t_object *second = new_view(p);
    EXPECT_EQ(object_attr_getobj(first, S("nextview")), second);
    EXPECT_EQ(object_attr_getobj(second, S("nextview")), nullptr);
    object_free(p);
}

TEST(PatcherView, BgcolorIsThePatchers) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    // These values are exact in binary, so they compare equal even after passing through a
    // narrower floating-point type.
    double colour[4] = {0.25, 0.5, 0.75, 1.0};
    object_attr_setdouble_array(view, S("bgcolor"), 4, colour);
    double seen[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(p, S("bgcolor"), 4, seen);
    EXPECT_EQ(std::vector<double>(seen, seen + 4), std::vector<double>(colour, colour + 4));
    object_free(p);
}

// Without a native window the window object is asked to take the rectangle; on the desktop the
// native window takes it.
TEST(PatcherView, WindowrectGoesToTheNativeWindowOrElseTheWindowObject) {
    window_initclass();
    t_object *p = new_patcher();
    t_object *view = new_view(p, "pvtest_wind");
    double r[4] = {40, 50, 320, 240};
    object_attr_setdouble_array(view, S("windowrect"), 4, r);
    auto *window = reinterpret_cast<TestWindow *>(holder(view));
    EXPECT_EQ(window->log->back(), "setrect");
    PatcherComponent *pc = patchercomponent(view);
    // Gives the component a native window, so from here on the rectangle can be set and read back
    // from the desktop.
    pc->addToDesktop(0);
    object_attr_setdouble_array(view, S("windowrect"), 4, r);
    double seen[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(view, S("windowrect"), 4, seen);
    EXPECT_EQ(std::vector<double>(seen, seen + 4), std::vector<double>(r, r + 4));
    // The native window is removed again before the view and its component are freed.
    pc->removeFromDesktop();
    object_free(p);
}

} // namespace

namespace {

// Stands in for the patcher: it sends the event name as the single argument of patchernotify.
void notify(t_object *view, const char *event) {
    t_atom a;
    atom_setsym(&a, S(event));
    object_method_typed(view, S("patchernotify"), 1, &a, nullptr);
}

TEST(PatcherView, ItTakesItsBarAndScrollSettingsAgainWhenThePatcherSaysTheyChanged) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    object_attr_setchar(p, S("toolbarvisible"), 1);
    object_attr_setchar(p, S("enablehscroll"), 0);
    object_attr_setsym(p, S("toolbarid"), S("edit"));
    // The event carries only a name, so the view has to fetch the new value from the patcher. That
    // is why the attributes are set before the events are sent.
    for (const char *event : {"toolbarvisible", "enablehscroll", "toolbarid"})
        notify(view, event);
    EXPECT_EQ(object_attr_getchar(view, S("toolbarvisible")), 1);
    EXPECT_EQ(object_attr_getchar(view, S("enablehscroll")), 0);
    EXPECT_FALSE(patchercomponent(view)->getViewport().isHorizontalScrollBarAllowed());
    EXPECT_EQ(object_attr_getsym(view, S("toolbarid")), S("edit"));
    object_free(p);
}

TEST(PatcherView, TitleoverrideTellsAnExplicitTitleFromOneMadeOfTheName) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    EXPECT_EQ(object_attr_getlong(view, S("titleoverride")), 0);
    object_attr_setsym(p, S("title"), S("Mix"));
    EXPECT_EQ(object_attr_getlong(view, S("titleoverride")), 1);
    // The patcher's title is cleared first, so the 1 expected next can come only from the view's
    // own title.
    object_attr_setsym(p, S("title"), S(""));
    object_attr_setsym(view, S("title"), S("Own"));
    EXPECT_EQ(object_attr_getlong(view, S("titleoverride")), 1);
    object_free(p);
}

} // namespace

namespace {

TEST(PatcherView, TheTopviewOfAViewShownInsideAnotherIsTheOuterOne) {
    t_object *outer_patcher = new_patcher();
    t_object *inner_patcher = new_patcher();
    t_object *outer = new_view(outer_patcher);
    t_object *inner = new_view(inner_patcher);
    EXPECT_EQ(object_attr_getobj(inner, S("topview")), inner);
    // Only the component tree changes here, yet the inner view's topview becomes the outer view.
    // JUCE does not pass ownership to the parent, so the component still belongs to the inner
    // view.
    patchercomponent(outer)->getContent().addAndMakeVisible(patchercomponent(inner));
    EXPECT_EQ(object_attr_getobj(inner, S("topview")), outer);
    EXPECT_EQ(object_attr_getobj(outer, S("topview")), outer);
    // Taken out of the outer content before either patcher, and with it its view, is freed.
    patchercomponent(outer)->getContent().removeChildComponent(patchercomponent(inner));
    object_free(inner_patcher);
    object_free(outer_patcher);
}

} // namespace

namespace {

// The window shows the dirty mark and the title from the view's notifications.
TEST(PatcherView, ThePatchersDirtyAndTitleChangesAreTheViewsNotifications) {
    t_object *p = new_patcher();
    t_object *view = new_view(p);
    std::vector<std::string> heard;
    Client *client = client_new(&heard);
    object_attach_byptr(client, view);
    // "redraw" is the counterexample: it must not be passed on as an attribute change, so heard
    // ends with two names and not three.
    for (const char *event : {"dirty", "title", "redraw"})
        notify(view, event);
    EXPECT_EQ(heard, (std::vector<std::string>{"dirty", "title"}));
    object_detach_byptr(client, view);
    object_free(client);
    object_free(p);
}

TEST(PatcherView, HidewindowHidesTheOnlyViewAndFreesOneOfTwo) {
    t_object *p = new_patcher();
    t_object *first = new_view(p);
    object_method(first, S("vis"));
    // As the only view it is hidden but kept, so the patcher still counts one view.
    object_method(first, S("hidewindow"));
    EXPECT_EQ(object_attr_getchar(first, S("visible")), 0);
    EXPECT_EQ(object_attr_getlong(p, S("numviews")), 1);
    t_object *second = new_view(p);
    object_method(second, S("vis"));
    // This frees the second view, so its pointer must not be used afterwards; the checks go
    // through the patcher and the first view.
    object_method(second, S("hidewindow"));
    EXPECT_EQ(object_attr_getlong(p, S("numviews")), 1);
    EXPECT_EQ(object_attr_getobj(p, S("firstview")), first);
    object_free(p);
}

// The patcher's window messages reach the window of its view and read back from it.
TEST(PatcherView, WindowMessagesReachTheViewsWindow) {
    t_object *p = new_patcher();
    t_object *view = new_view(p, "jwind");
    object_method(view, S("vis"));
    auto window = [&](std::vector<t_atom> atoms) {
        typedmess(p, S("window"), static_cast<short>(atoms.size()), atoms.data());
    };
    auto sym = [](const char *s) {
        t_atom a;
        atom_setsym(&a, S(s));
        return a;
    };
    auto num = [](t_atom_long v) {
        t_atom a;
        atom_setlong(&a, v);
        return a;
    };
    // The message gives left, top, right and bottom, while the rect attribute holds x, y, width
    // and height: 10 10 310 210 becomes 10, 10, 300, 200.
    window({sym("size"), num(10), num(10), num(310), num(210)});
    window({sym("flags"), sym("nogrow")});
    // Sent last, after the size and flags; the window is examined only after it.
    window({sym("exec")});
    double r[4] = {};
    object_attr_getdouble_array(view, S("rect"), 4, r);
    EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{10, 10, 300, 200}));
    t_object *w = holder(view);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_attr_getlong(w, S("hasgrow")), 0);
    t_binbuf *b = binbuf_new();
    // The second argument is the prefix written before each saved window message, which is why the
    // lines looked for begin with #Q.
    object_method(p, S("savewindow"), b, S("#Q"));
    // Eight bytes is just a starting size; binbuf_totext enlarges the handle as needed. It reports
    // the length in size, which the string is built from instead of relying on a terminator.
    t_handle *text = sysmem_newhandle(8);
    t_ptr_size size = 0;
    binbuf_totext(b, text, &size);
    const std::string saved(text->h_data, size);
    EXPECT_NE(saved.find("#Q window flags nogrow"), std::string::npos) << saved;
    // The size is saved as corners again, 310 and 210, not as the width and height read from rect.
    EXPECT_NE(saved.find("#Q window size 10 10 310 210;"), std::string::npos) << saved;
    sysmem_freehandle(text);
    object_free(b);
    object_free(p);
}

} // namespace
