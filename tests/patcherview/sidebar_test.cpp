// sidebar tests, in real patcher windows: the drawer controller every window view makes, its
// tabs and panes (the view's own object explorer, the console patcher with the posted rows in
// their colours, the inspector), the command that opens and closes the sidebar, the console
// command that follows an open sidebar, the divider's width kept for the next window (also
// across saving and reopening the patcher) and the panes going with the window.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/vekedit.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/qelem.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/uiclock_test_support.h"
#include "tools/console.h"
#include "tools/jvekwindow.h"
#include "ui/animation/componentanimationsequence.h"
#include "ui/animation/uicomponentanimator.h"
#include "ui/console/consolewindow.h"
#include "ui/console/vekviewer.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/explorer/explorer_internal.h"
#include "vek.h"
#include "vek_preferences.h"

using namespace canvastest;

namespace {

t_symbol *sbs(const char *s) {
    return gensym(s);
}

// A stand-in for the reference window when the program has none: made with (name, 0, owner
// view), it shows an empty patcher in the owner's sidebar, as the reference window does.
struct RefDouble {
    t_object ob;
};
std::vector<std::string> g_refnames;
std::vector<t_object *> g_refdoubles;

void *refdouble_new(t_symbol *, t_atom_long ac, t_atom *av) {
    static t_class *c = class_findbyname(sbs("nobox"), sbs("refbarwindow"));
    if (ac < 3) return nullptr;
    auto *x = static_cast<RefDouble *>(object_alloc(c));
    g_refnames.push_back(atom_getsym(av)->s_name);
    g_refdoubles.push_back(&x->ob);
    t_atom args[2];
    atom_setobj(args, new_patcher());
    atom_setsym(args + 1, sbs(""));
    t_object *shown =
        static_cast<t_object *>(object_new_typed(sbs("nobox"), sbs("patcherview"), 2, args));
    object_method(static_cast<t_object *>(atom_getobj(av + 2)), sbs("setdocwindowview"), shown);
    return x;
}

// True when the stand-in is registered (the program has no reference window of its own).
bool use_refdouble() {
    static const bool own = [] {
        if (class_findbyname(sbs("nobox"), sbs("refbarwindow"))) return false;
        t_class *c = class_new("refbarwindow", as_method(refdouble_new), nullptr, sizeof(RefDouble),
                               nullptr, ATOM_LISTARGS, 0);
        class_register(sbs("nobox"), c);
        return true;
    }();
    return own;
}

// A patcher in a window of its own at 200, 100, 400 x 300, with one box to select.
class SidebarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        box = new_box(patcher, "a", 20, 20, 40, 20);
        view = show_window(patcher);
        // Every controller reads and writes the one program-wide width.
        object_attr_setlong(controller(), sbs("drawerwidth"), 400);
    }
    void TearDown() override {
        object_attr_setobj(sbs("vek")->s_thing, sbs("activewindow"), nullptr);
        if (patcher) object_free(patcher);
        // The console's window goes with the test that made it, as at quit, and comes again.
        consolewindow_shutdown();
        consolewindow_install();
        for (t_object *r : g_refdoubles)
            object_free(r);
        g_refdoubles.clear();
        g_refnames.clear();
    }

    t_object *show_window(t_object *p) {
        t_atom av[2];
        atom_setobj(av, p);
        atom_setsym(av + 1, sbs("jwind"));
        auto *v =
            static_cast<t_object *>(object_new_typed(sbs("nobox"), sbs("patcherview"), 2, av));
        PatcherFrameComponent *f = frame_of(v);
        object_method(v, sbs("vis"));
        EXPECT_TRUE(run_loop_until([f] { return f->isShowing(); }, 5000));
        f->getTopLevelComponent()->setBounds(200, 100, 400, 300);
        return v;
    }

    static PatcherFrameComponent *frame_of(t_object *v) {
        juce::Component *f = nullptr;
        object_method(v, sbs("getframecomponent"), &f);
        return dynamic_cast<PatcherFrameComponent *>(f);
    }
    PatcherFrameComponent &frame() { return *frame_of(view); }
    juce::Component &window() { return *frame().getTopLevelComponent(); }
    // The window object of the view, as the application's "activewindow" names it.
    t_object *wind() {
        t_object *w = nullptr;
        object_method(view, sbs("getwind"), &w);
        return w;
    }
    t_object *controller() { return object_attr_getobj(view, sbs("drawercontroller")); }
    t_object *activeview() { return object_attr_getobj(controller(), sbs("activeview")); }
    std::string activename() {
        return object_attr_getsym(controller(), sbs("activeviewname"))->s_name;
    }

    // Runs the window's animation to its end on the test's clock.
    void finish_animation() {
        for (int i = 0; i < 4 && frame().isAnimating(); ++i) {
            clock.step(ComponentAnimationSequence::kStepMs);
            UiComponentAnimator::instance().timerCallback();
        }
        EXPECT_FALSE(frame().isAnimating());
    }
    void toggle_sidebar() {
        object_method(view, sbs("patcherdrawer"));
        finish_animation();
    }

    juce::TextButton *tab(const char *name) {
        for (juce::Component *c : frame().getDrawer()->getBar().getChildren())
            if (auto *b = dynamic_cast<juce::TextButton *>(c); b && b->getButtonText() == name)
                return b;
        return nullptr;
    }
    // A real click on the tab, through the window's native peer.
    void click_tab(const char *name) {
        juce::TextButton *b = tab(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(run_loop_until([b] { return b->isShowing(); }, 5000));
        peer_click(window(), window().getLocalPoint(b, b->getLocalBounds().getCentre()));
        finish_animation();
    }

    // The data view shown in the drawer, when the console pane is there.
    DataViewComponent *drawer_dataview() {
        juce::Component *drawer = frame().getDrawer();
        return drawer ? find_dataview(*drawer) : nullptr;
    }
    static DataViewComponent *find_dataview(juce::Component &c) {
        if (auto *d = dynamic_cast<DataViewComponent *>(&c); d && d->isVisible()) return d;
        for (juce::Component *child : c.getChildren())
            if (DataViewComponent *d = find_dataview(*child)) return d;
        return nullptr;
    }

    SteppedClock clock;
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

TEST_F(SidebarTest, AWindowViewHasAControllerWithTheFourTabsAndTheProgramWideWidth) {
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(object_classname(controller()), sbs("drawercontroller"));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(controller(), sbs("tabs"), &ac, &av), 0);
    std::string tabs;
    for (t_atom_long i = 0; i < ac; ++i)
        tabs += std::string(atom_getsym(av + i)->s_name) + ";";
    sysmem_freeptr(av);
    EXPECT_EQ(tabs, "Explorer;Inspector;Reference;Vek;");
    EXPECT_EQ(object_attr_getlong(controller(), sbs("drawerwidth")), 400);
    EXPECT_EQ(preferences_getlong("drawerwidth"), 400);
    // A view without a window of its own has none.
    t_object *bare = new_view(patcher);
    EXPECT_EQ(object_attr_getobj(bare, sbs("drawercontroller")), nullptr);
    object_free(bare);
}

TEST_F(SidebarTest, TheSidebarCommandOpensTheExplorerPaneAndClosesTheSidebarAgain) {
    EXPECT_EQ(frame().getDrawer(), nullptr);
    toggle_sidebar();
    ASSERT_TRUE(frame().isDrawerOpen());
    EXPECT_EQ(activename(), "Explorer");
    ASSERT_NE(activeview(), nullptr);
    t_object *explorer = object_attr_getobj(activeview(), sbs("owner"));
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(object_classname(explorer), sbs("explorer"));
    // The explorer of this sidebar, aimed at this window, not the floating one.
    EXPECT_EQ(object_attr_getobj(explorer, sbs("ownerpatcherview")), view);
    EXPECT_NE(explorer, sbs("##explorer##")->s_thing);
    EXPECT_EQ(reinterpret_cast<t_explorer *>(explorer)->target, view);
    EXPECT_TRUE(tab("Explorer")->getToggleState());
    EXPECT_FALSE(tab("Vek")->getToggleState());
    EXPECT_EQ(window().getWidth(), 400 + DividerComponent::kWidth + 400);
    EXPECT_EQ(frame().getDrawer()->getBounds(), juce::Rectangle<int>(406, 0, 400, 300));

    // Through the View menu's command, for the front window.
    vekedit_init();
    object_attr_setobj(sbs("vek")->s_thing, sbs("activewindow"), wind());
    object_method_typed(sbs("vekedit")->s_thing, sbs("patcherdrawer"), 0, nullptr, nullptr);
    finish_animation();
    EXPECT_FALSE(frame().isDrawerOpen());
    EXPECT_FALSE(frame().getDrawer()->isVisible());
    EXPECT_EQ(window().getWidth(), 400);
    // Opening again shows the pane it showed last.
    t_object *shown = activeview();
    object_method_typed(sbs("vekedit")->s_thing, sbs("patcherdrawer"), 0, nullptr, nullptr);
    finish_animation();
    EXPECT_TRUE(frame().isDrawerOpen());
    EXPECT_EQ(activeview(), shown);
}

TEST_F(SidebarTest, TheVekTabShowsTheConsolesRowsInTheirColours) {
    // Only this test's rows: the console keeps every other test's too.
    if (t_vekviewer *viewer = consolewindow_makeviewer()) vekviewer_clearall(viewer);
    toggle_sidebar();
    t_object *explorerview = activeview();
    object_poststring(box, 0, 7, "sidebar says hello");
    object_poststring(box, 1, 7, "sidebar reports an error");
    click_tab("Vek");
    EXPECT_EQ(activename(), "Vek");
    EXPECT_TRUE(tab("Vek")->getToggleState());
    EXPECT_FALSE(tab("Explorer")->getToggleState());
    EXPECT_EQ(object_attr_getlong(explorerview, sbs("visible")), 0);
    DataViewComponent *rows = drawer_dataview();
    ASSERT_NE(rows, nullptr);
    jvekwindow_drainall(reinterpret_cast<t_jvekwindow *>(jvekwindow_console()));
    qelem_service(100); // the data view takes its place in the drawer from the low queue
    ASSERT_TRUE(run_loop_until([rows] { return rows->getNumRows() >= 2; }, 5000));
    auto text_of = [rows](int i) {
        return std::string(reinterpret_cast<t_postrow *>(rows->rowid(i))->text);
    };
    const int last = rows->getNumRows() - 1;
    EXPECT_EQ(text_of(last - 1), "sidebar says hello");
    EXPECT_EQ(text_of(last), "sidebar reports an error");
    // The rows fill the drawer below its tab bar, and the error row is painted in the error
    // colour (1, 0.75, 0.74), plain or darkened on an odd row.
    EXPECT_EQ(rows->getScreenBounds().getRight(),
              frame().getDrawer()->getScreenBounds().getRight());
    // Rows posted by earlier tests of the same run may fill the pane: the last one is shown.
    rows->table().scrollToEnsureRowIsOnscreen(last);
    const juce::Image shot = rows->createComponentSnapshot(rows->getLocalBounds(), true);
    const juce::Colour error(255, 191, 189), odd(238, 178, 176);
    auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 2 &&
               std::abs(a.getGreen() - b.getGreen()) <= 2 &&
               std::abs(a.getBlue() - b.getBlue()) <= 2;
    };
    // Read beside the text and left of where a scroll bar comes once earlier rows overflow.
    int found = 0;
    for (int y = 0; y < shot.getHeight(); ++y) {
        const juce::Colour c = shot.getPixelAt(shot.getWidth() - 30, y);
        found += near(c, error) || near(c, odd);
    }
    EXPECT_GT(found, 5);
    // The pane is kept: clicking the tab again shows the same console view.
    t_object *console = activeview();
    click_tab("Explorer");
    EXPECT_EQ(activeview(), explorerview);
    click_tab("Vek");
    EXPECT_EQ(activeview(), console);
}

// A click on a tab shows that tab's pane in place of the other; the window keeps its size
// whichever pane it shows, the console pane with its own bars included.
TEST_F(SidebarTest, AClickOnEachTabShowsItsPaneAndTheWindowKeepsItsSize) {
    // The console's patcher names a toolbar: a window of the program shows it 24 pixels high.
    struct ToolbarScope {
        PatcherToolbarMaker kept =
            patcherframe_settoolbarmaker([](t_object *v) -> std::unique_ptr<juce::Component> {
                if (object_attr_getsym(v, sbs("toolbarid")) == sbs("")) return nullptr;
                auto bar = std::make_unique<juce::Component>();
                bar->setSize(400, 24);
                return bar;
            });
        ~ToolbarScope() { patcherframe_settoolbarmaker(kept); }
    } toolbars;
    // A window of the program has its menu bar inside, above the frame.
    struct OneMenu : juce::MenuBarModel {
        juce::StringArray getMenuBarNames() override { return {"File"}; }
        juce::PopupMenu getMenuForIndex(int, const juce::String &) override { return {}; }
        void menuItemSelected(int, int) override {}
    } menus;
    auto *document = dynamic_cast<juce::DocumentWindow *>(&window());
    ASSERT_NE(document, nullptr);
    document->setMenuBar(&menus, 24);
    const juce::Rectangle<int> closed = window().getBounds();
    ASSERT_EQ(frame().getHeight() + 24, closed.getHeight());
    toggle_sidebar();
    const juce::Rectangle<int> opened = window().getBounds();
    EXPECT_EQ(opened.getHeight(), closed.getHeight());
    EXPECT_EQ(opened.getWidth(), closed.getWidth() + DividerComponent::kWidth + 400);
    for (const char *name : {"Vek", "Explorer", "Inspector", "Vek", "Explorer", "Vek"}) {
        SCOPED_TRACE(name);
        click_tab(name);
        EXPECT_EQ(activename(), name);
        for (const char *other : {"Explorer", "Inspector", "Vek"})
            EXPECT_EQ(tab(other)->getToggleState(), std::string(other) == name) << other;
        EXPECT_EQ(window().getBounds(), opened);
        EXPECT_EQ(frame().getDrawer()->getBounds(),
                  juce::Rectangle<int>(406, 0, 400, closed.getHeight() - 24));
        if (std::string(name) == "Vek") {
            ASSERT_NE(activeview(), nullptr);
            auto *shown =
                reinterpret_cast<t_jpatcher *>(object_attr_getobj(activeview(), sbs("patcher")));
            EXPECT_NE(jpatcher_getnamedbox(shown, sbs("thevekviewer")), nullptr);
            EXPECT_NE(drawer_dataview(), nullptr);
        }
    }
    toggle_sidebar();
    EXPECT_EQ(window().getBounds(), closed);
    document->setMenuBar(nullptr);
}

TEST_F(SidebarTest, TheConsoleCommandShowsTheConsoleInAnOpenSidebar) {
    object_attr_setobj(sbs("vek")->s_thing, sbs("activewindow"), wind());
    toggle_sidebar();
    object_method_typed(sbs("vek")->s_thing, sbs("vekwindow"), 0, nullptr, nullptr);
    finish_animation();
    EXPECT_EQ(activename(), "Vek");
    EXPECT_NE(drawer_dataview(), nullptr);
}

TEST_F(SidebarTest, TheInspectorTabInspectsTheSelectedBoxes) {
    t_atom a;
    atom_setobj(&a, box);
    object_attr_setvalueof(view, sbs("selectedboxes"), 1, &a);
    toggle_sidebar();
    click_tab("Inspector");
    EXPECT_EQ(activename(), "Inspector");
    EXPECT_TRUE(tab("Inspector")->getToggleState());
}

// Without a selection the reference is named after the patcher's file; an untitled patcher has
// no name, so the first click opens the reference of the empty name and a later one keeps it.
TEST_F(SidebarTest, TheReferenceTabOfAnUntitledPatcherKeepsItsFirstReference) {
    if (!use_refdouble()) GTEST_SKIP() << "the program's own reference window";
    toggle_sidebar();
    click_tab("Reference");
    EXPECT_EQ(activename(), "Reference");
    t_object *first = activeview();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_refnames, std::vector<std::string>{""});
    click_tab("Explorer");
    click_tab("Reference");
    EXPECT_EQ(activeview(), first);
    EXPECT_EQ(g_refnames.size(), 1u);
    // With boxes selected the name is empty too: the reference stays.
    t_atom a;
    atom_setobj(&a, box);
    object_attr_setvalueof(view, sbs("selectedboxes"), 1, &a);
    click_tab("Explorer");
    click_tab("Reference");
    EXPECT_EQ(activeview(), first);
    // Saved, the patcher names its reference after its file, without the patcher suffix, and
    // the new reference replaces the old.
    object_attr_setvalueof(view, sbs("selectedboxes"), 0, nullptr);
    TempFolder folder;
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    folder.write("named.vekpat", "");
    ASSERT_EQ(path_frompathname(folder.full("named.vekpat").c_str(), &path, name), 0);
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(patcher), "named.vekpat", path), 0);
    click_tab("Explorer");
    click_tab("Reference");
    ASSERT_GE(g_refnames.size(), 2u);
    EXPECT_EQ(g_refnames.back(), "named");
    EXPECT_NE(activeview(), nullptr);
    EXPECT_TRUE(frame().isDrawerOpen());
}

TEST_F(SidebarTest, TheFloatingExplorerFromTwoWindowsIsOneAndFollowsTheLastOne) {
    t_object *other = new_patcher();
    t_object *otherview = show_window(other);
    t_atom zero;
    atom_setlong(&zero, 0);
    object_method_typed(controller(), sbs("objectexplorer"), 1, &zero, nullptr);
    t_object *floating = sbs("##explorer##")->s_thing;
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(reinterpret_cast<t_explorer *>(floating)->target, view);
    object_method_typed(object_attr_getobj(otherview, sbs("drawercontroller")),
                        sbs("objectexplorer"), 1, &zero, nullptr);
    EXPECT_EQ(sbs("##explorer##")->s_thing, floating);
    EXPECT_EQ(reinterpret_cast<t_explorer *>(floating)->target, otherview);
    EXPECT_FALSE(frame().isDrawerOpen());
    object_free(other);
    object_free(reinterpret_cast<t_explorer *>(floating)->patcher); // the floating window
}

TEST_F(SidebarTest, AfterTheShownViewIsFreedTheActiveViewReadsNull) {
    toggle_sidebar();
    t_object *shown = activeview();
    ASSERT_NE(shown, nullptr);
    object_free(object_attr_getobj(shown, sbs("patcher")));
    EXPECT_EQ(activeview(), nullptr);
}

// The divider's width is the program's: it is a preference, and the patcher saved and opened
// again in a new window shows its sidebar at that width.
TEST_F(SidebarTest, TheWidthTheDividerLeavesIsWhereTheReopenedPatchersSidebarStarts) {
    toggle_sidebar();
    DividerComponent &divider = *frame().getDivider();
    const juce::Point<int> at(3, 100);
    divider.mouseDown(event_at(divider, at));
    divider.mouseDrag(drag_event(divider, at + juce::Point<int>(-60, 0), at, {}));
    divider.mouseUp(drag_event(divider, at + juce::Point<int>(-60, 0), at, {}));
    EXPECT_EQ(frame().getDrawer()->getWidth(), 460);
    EXPECT_EQ(object_attr_getlong(controller(), sbs("drawerwidth")), 460);
    EXPECT_EQ(preferences_getlong("drawerwidth"), 460);

    TempFolder folder;
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    folder.write("sidebar.vekpat", "");
    ASSERT_EQ(path_frompathname(folder.full("sidebar.vekpat").c_str(), &path, name), 0);
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(patcher), "sidebar.vekpat", path), 0);
    object_free(patcher);
    patcher = nullptr;

    t_object *reader = static_cast<t_object *>(object_new(sbs("nobox"), sbs("jsonreader")));
    t_atom result;
    atom_setobj(&result, nullptr);
    const std::string text = folder.read("sidebar.vekpat");
    object_method(reader, sbs("parse"), text.c_str(), &result);
    object_free(reader);
    auto *file = static_cast<t_dictionary *>(atom_getobj(&result));
    t_dictionary *inner = nullptr;
    ASSERT_TRUE(file && dictionary_getdictionary(file, sbs("patcher"), &inner) == 0);
    atom_setobj(&result, inner);
    patcher = static_cast<t_object *>(object_new_typed(sbs("nobox"), sbs("jpatcher"), 1, &result));
    object_free(file);
    ASSERT_NE(patcher, nullptr);
    view = show_window(patcher);
    toggle_sidebar();
    EXPECT_EQ(frame().getDrawer()->getWidth(), 460);
    EXPECT_EQ(window().getWidth(), 400 + DividerComponent::kWidth + 460);
}

} // namespace
