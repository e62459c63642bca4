// program shell tests with patcher windows on a virtual display: quitting with dirty documents,
// the editing commands' states for the front window, the window menu and the windows as a
// group, a saved document among the recent files and without its unsaved mark, new untitled
// patchers, and the application's About window, refresh, pointer and tinge messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/application_internal.h"
#include "ui/menus/jmenu_internal.h"
#include "app/ouch.h"
#include "app/recent.h"
#include "app/vekedit.h"
#include "app/vekobject_internal.h"
#include "app/windowlist.h"
#include "runtime/host/object.h"
#include "graphics/jmouse.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/tingecomponent.h"
#include "ui/about/sysabout.h"
#include "storage/loader/patcherload_internal.h"
#include "storage/paths/path_internal.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "app/jwind.h"
#include "app/vekapp.h"
#include "app/idle_internal.h"
#include "patcher/jpatchercontroller.h"
#include "tests/app/app_test_support.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unique_name.h"
#include "tests/doubles/app_shell.h"
#include "vek.h"
#include "vek_jmenu.h"

namespace {

// gensym interns its text, so the same name gives the same pointer each time; this is what lets
// the tests reach a named object again through S("vek")->s_thing.
t_symbol *S(const char *s) {
    return gensym(s);
}

// The alert and quit hooks below receive no test object, so what they record lives at file scope.
// SetUp resets all three variables, which keeps one test's questions and answers out of the next.
std::vector<std::string> g_asked;
// The button number given back to every alert. The quit test uses 3 for Cancel and 2 for Don't
// Save.
short g_reply = 3;
int g_ends = 0;

short answer_alert(const AlertTexts &texts) {
    g_asked.push_back(texts.message);
    return g_reply;
}

// Takes the place of the program's real end, so a quit that goes through is counted and the test
// process lives on to check the count.
void count_end() {
    ++g_ends;
}

// Fixture that owns the patchers a test opens. Those made by shown() are registered in patchers_
// at once; a patcher obtained in another way, such as from app_openstart or jpatcher_newuntitled,
// has to be pushed there by the test itself or TearDown will not free it.
class ShellWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_asked.clear();
        g_reply = 3;
        g_ends = 0;
        alert_setanswer(answer_alert);
        vekapplication_setquit(count_end);
        vekedit_init();
    }
    void TearDown() override {
        // A test may have closed some of its patchers already, as a completed quit can, so
        // validity is asked before each free. The check also makes a patcher registered twice
        // harmless, as long as its freed pointer is no longer valid.
        for (t_object *p : patchers_)
            if (object_valid(p)) object_free(p);
        // The application object outlives the fixture, so the attributes a test changed on it are
        // put back by hand. A quitting flag left at 1 would carry over into the next test.
        object_attr_setlong(S("vek")->s_thing, S("quitting"), 0);
        // The undo test points this attribute at a patcher's window, and the loop above has just
        // freed the patchers; clearing it keeps the application from holding a window that is
        // gone.
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), nullptr);
        vekapplication_setquit(nullptr);
        alert_setanswer(app_alertrecorder);
        // Menus made or loaded by a test are dropped here, so that the menu lookups of the next
        // test do not find them.
        jmenu_reset();
    }
    // A patcher shown in a window of its own, titled.
    t_object *shown(const char *title) {
        // The title is set before "vis" opens the view, so the window has it from the start. The
        // returned pointer is borrowed: the fixture frees the patcher.
        auto *p = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        object_attr_setsym(p, S("title"), S(title));
        object_method(p, S("vis"));
        patchers_.push_back(p);
        return p;
    }
    // An undoable change: the patcher becomes dirty.
    static void edit(t_object *patcher) {
        // The change goes through the patcher's controller, which is what makes it undoable. The
        // colour is 0.5 in all four components on every call, and the unsaved mark test relies on
        // a second call making the patcher dirty again although the value is the same.
        t_atom rgba[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(rgba + i, 0.5);
        jpatchercontroller_setpatcherattr_values(jpatcher_get_controller(patcher), S("bgcolor"), 4,
                                                 rgba);
    }
    static void hide(t_object *patcher) {
        // "invis" goes to the first view and not to the patcher. The view and its window go on
        // existing, which is why the minimizeall test can still read the window of a hidden
        // patcher.
        object_method(object_attr_getobj(patcher, S("firstview")), S("invis"));
    }
    // The view hands over its window by writing through the pointer passed to "getholder". The
    // result stays null when the patcher has no view.
    static t_object *window_of(t_object *patcher) {
        t_object *view = object_attr_getobj(patcher, S("firstview"));
        t_object *window = nullptr;
        if (view) object_method(view, S("getholder"), &window);
        return window;
    }
    // The folder's path id, once a document of that name lies in it; 0 when it cannot be had.
    static t_pathid folder_with(const TempFolder &folder, const char *file) {
        // The file is written first because path_frompathname resolves the full name of a
        // document, not of a bare folder. The file part it splits off into name is not needed. The
        // caller's TempFolder has to outlive every use of the id, as the id refers to that folder.
        folder.write(file, "{}");
        t_pathid path = 0;
        char name[MAX_PATH_CHARS];
        return path_frompathname(folder.full(file).c_str(), &path, name) == 0 ? path : 0;
    }
    // The title the toolkit window shows.
    static std::string title_of(t_object *patcher) {
        // Reads the name of the toolkit's window, not the patcher's title attribute. The window
        // can follow the patcher later, so callers poll this inside run_loop_until; without a
        // window the text is empty and such a poll just goes on waiting.
        auto *window = reinterpret_cast<t_jwind *>(window_of(patcher));
        return window && window->window ? window->window->getName().toStdString() : "";
    }
    // The window menu of the program's interface definition.
    static t_jmenu *interface_windowmenu() {
        // The folder is reached relative to the fixtures directory. The result of loading is not
        // looked at here; a failure shows as a null menu, which the caller asserts against.
        const std::string folder = std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces";
        jmenu_interface_fromfile("vekinterface.json", path_idfromfoldername(folder.c_str()));
        return jmenu_lookup(S("windowmenu"));
    }
    std::vector<t_object *> patchers_;
};

// Three patchers are open and two are edited, so a full round of questions has two entries and the
// clean patcher adds none. Cancelling is tried first because it must leave both edits in place for
// the second request to ask about.
TEST_F(ShellWindowTest, QuitAsksEachDirtyDocumentOnceAndCancelKeepsEverything) {
    t_object *a = shown("qa_one");
    t_object *b = shown("qa_two");
    shown("qa_clean");
    for (t_object *p : {a, b})
        edit(p);
    g_reply = 3; // Cancel at the first question
    app_requestquit();
    // One question, not two: Cancel at the first document stops the round before the second is
    // asked about.
    EXPECT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_ends, 0);
    EXPECT_EQ(object_attr_getlong(S("vek")->s_thing, S("quitting")), 0);
    for (t_object *p : {a, b}) {
        ASSERT_TRUE(object_valid(p));
        EXPECT_EQ(object_attr_getlong(p, S("dirty")), 1);
        EXPECT_NE(window_of(p), nullptr);
    }
    g_asked.clear();
    g_reply = 2; // Don't Save, for each
    app_requestquit();
    ASSERT_EQ(g_asked.size(), 2u);
    // Two questions with different messages mean that both documents were asked about, not one of
    // them twice.
    EXPECT_NE(g_asked[0], g_asked[1]);
    for (const std::string &question : g_asked)
        EXPECT_EQ(question.rfind("Save changes to qa_", 0), 0u) << question;
    EXPECT_EQ(g_ends, 1);
}

TEST_F(ShellWindowTest, UndoIsGreyOnAFreshPatcherAndEnabledAfterAnEdit) {
    t_object *p = shown("ud_patcher");
    // The command states depend on the application's active window. It is set by hand here, so the
    // test does not depend on which window the display gives the focus.
    object_attr_setobj(S("vek")->s_thing, S("activewindow"), window_of(p));
    t_object *relay = S("vekedit")->s_thing;
    auto state = [relay](const char *name) {
        // The state comes back in the returned pointer itself, so it is converted to an integer
        // and not followed: 1 for an enabled command, 0 for a grey one.
        return reinterpret_cast<t_ptr_int>(object_method(relay, S("updatecommand"), S(name)));
    };
    EXPECT_EQ(state("undo"), 0);
    EXPECT_EQ(state("redo"), 0);
    // Paste is enabled on an unedited patcher, unlike undo: it needs a front window but no earlier
    // change.
    EXPECT_EQ(state("paste"), 1);
    edit(p);
    EXPECT_EQ(state("undo"), 1);
    object_method(relay, S("undo"));
    EXPECT_EQ(state("redo"), 1);
    object_attr_setobj(S("vek")->s_thing, S("activewindow"), nullptr);
    EXPECT_EQ(state("undo"), 0); // no front window: nothing to undo
    EXPECT_EQ(state("paste"), 0);
}

TEST_F(ShellWindowTest, TheWindowMenuListsVisibleWindowsByTitleAndBringsTheChosenForward) {
    // wm_b is opened before wm_A, so a list in order of opening would be the reverse of the
    // expected one. In byte order 'A' (65) comes before 'b' (98).
    t_object *b = shown("wm_b");
    t_object *a = shown("wm_A");
    t_object *hidden = shown("wm_hidden");
    hide(hidden);
    t_jmenu *menu = jmenu_lookup(S("windowmenu"));
    if (!menu)
        menu = jmenu_new(S("windowmenu"), S("Window"), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, 0, 0, nullptr);
    t_jcommand *cmd = jcommand_lookup(S("window"));
    if (!cmd)
        cmd = jcommand_new(S("window"), S("Windows"), S("vek"), S("vek"), S("listwindows"), nullptr,
                           nullptr, "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                           nullptr);
    // The application fills the menu with the windows, which gives each listed window an id that
    // windowmenu_window can turn back into the window.
    object_method(S("vek")->s_thing, S("listwindows"), menu, cmd);
    std::vector<std::string> titles;
    // Keeping only titles that start with "wm_" leaves other windows of the program out of the
    // comparison.
    for (const t_windowitem &item : windows_list())
        if (windowitem_gettitle(item).rfind("wm_", 0) == 0)
            titles.push_back(windowitem_gettitle(item));
    EXPECT_EQ(titles, (std::vector<std::string>{"wm_A", "wm_b"})); // byte order, hidden left out
    t_atom_long chosen = 0;
    // The id of an entry is found by trying them upwards from 1 until one maps to wm_b's window; 0
    // means that none was found.
    for (t_atom_long id = 1; id < 100000 && !chosen; ++id)
        if (windowmenu_window(id) == window_of(b)) chosen = id;
    ASSERT_NE(chosen, 0);
    object_method(window_of(a), S("bringtofront"));
    // The order of windows changes while the message loop runs, so the test waits. wm_A has to be
    // in front first, or finding wm_b there later would prove nothing about the choice.
    ASSERT_TRUE(run_loop_until([&] { return jwind_getfirst() == window_of(a); }, 5000));
    vek_send("window", ("5 " + std::to_string(chosen)).c_str());
    EXPECT_TRUE(run_loop_until([&] { return jwind_getfirst() == window_of(b); }, 5000));
}

TEST_F(ShellWindowTest, MinimizeallLeavesHiddenWindowsAlone) {
    t_object *probe = shown("mi_probe");
    // A probe window shows whether this display minimises windows at all. If the attribute has not
    // changed within 2000 ms the test is skipped, since a failure would then say nothing about
    // "minimizeall".
    object_method_typed(window_of(probe), S("minimize"), 0, nullptr, nullptr);
    if (!run_loop_until([&] { return object_attr_getlong(window_of(probe), S("minimized")); },
                        2000))
        GTEST_SKIP() << "windows are not minimised on this display";
    object_method_typed(window_of(probe), S("restore"), 0, nullptr, nullptr);
    t_object *visible = shown("mi_shown");
    t_object *hidden = shown("mi_hidden");
    hide(hidden);
    vek_send("minimizeall");
    // The visible window is waited for before the hidden one is checked. Asked at once, the hidden
    // window could read 0 merely because nothing had been minimised yet.
    EXPECT_TRUE(run_loop_until(
        [&] { return object_attr_getlong(window_of(visible), S("minimized")); }, 5000));
    EXPECT_EQ(object_attr_getlong(window_of(hidden), S("minimized")), 0);
    vek_send("restoreall");
    EXPECT_TRUE(run_loop_until(
        [&] { return !object_attr_getlong(window_of(visible), S("minimized")); }, 5000));
}

TEST_F(ShellWindowTest, ASavedDocumentIsFoundAmongTheRecentFilesAndByItsWindow) {
    TempFolder folder;
    const t_pathid path = folder_with(folder, "saved.vekpat");
    ASSERT_NE(path, 0);
    t_object *p = shown("rf_saved");
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), "saved.vekpat", path),
              VEK_ERR_NONE);
    EXPECT_NE(recent_findbyname(S(folder.full("saved.vekpat").c_str()), false), nullptr);
    // The patcher's title is rf_saved, yet it is found as saved.vekpat: the lookup goes by the
    // file name and folder it was saved under. The next check keeps the folder and changes the
    // name, so the folder alone is not enough for a match.
    EXPECT_EQ(jwind_findbyfilename("saved.vekpat", static_cast<short>(path)), p);
    EXPECT_EQ(jwind_findbyfilename("other.vekpat", static_cast<short>(path)), nullptr);
}

// The start without files and File > New both open an untitled patcher whose view is unlocked
// for editing and whose window is titled with its untitled name.
TEST_F(ShellWindowTest, ANewPatcherOpensUnlockedUnderItsUntitledName) {
    t_object *started = app_openstart({});
    ASSERT_NE(started, nullptr);
    patchers_.push_back(started);
    // A start with a file that cannot be opened gives null and not an untitled patcher in its
    // place.
    EXPECT_EQ(app_openstart({"/no/such/folder/absent.vekpat"}), nullptr);
    t_object *fresh = reinterpret_cast<t_object *>(jpatcher_newuntitled());
    ASSERT_NE(fresh, nullptr);
    patchers_.push_back(fresh);
    for (t_object *p : {started, fresh}) {
        const std::string name = object_attr_getsym(p, S("name"))->s_name;
        // Only the beginning of the name is fixed, since what follows "Untitled" may differ
        // between the two patchers.
        EXPECT_EQ(name.rfind("Untitled", 0), 0u) << name;
        t_object *view = object_attr_getobj(p, S("firstview"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(object_attr_getchar(view, S("locked")), 0) << name;
        // The window may take its title only once the loop has run, hence the wait; the patcher's
        // name itself can be read straight away.
        EXPECT_TRUE(run_loop_until([&] { return title_of(p) == name; }, 5000)) << title_of(p);
    }
}

// A save clears the document's changes: the title loses its unsaved mark with them, and an edit
// after it brings the mark back.
TEST_F(ShellWindowTest, ASavedDocumentLosesTheUnsavedMarkOfItsTitle) {
    TempFolder folder;
    const t_pathid path = folder_with(folder, "marked.vekpat");
    ASSERT_NE(path, 0);
    t_object *p = shown("sm_doc");
    edit(p);
    ASSERT_TRUE(run_loop_until([&] { return title_of(p) == "sm_doc*"; }, 5000)) << title_of(p);
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), "marked.vekpat", path),
              VEK_ERR_NONE);
    EXPECT_EQ(object_attr_getlong(p, S("dirty")), 0);
    // The title goes back to sm_doc and not to marked.vekpat: saving removes the mark but leaves a
    // title that was set explicitly.
    EXPECT_TRUE(run_loop_until([&] { return title_of(p) == "sm_doc"; }, 5000)) << title_of(p);
    edit(p);
    EXPECT_TRUE(run_loop_until([&] { return title_of(p) == "sm_doc*"; }, 5000)) << title_of(p);
}

// Help > About shows the About window.
TEST_F(ShellWindowTest, AboutShowsTheAboutWindow) {
    // An About window left open earlier would satisfy the later checks by itself. It is freed
    // first, so the one found after the message must come from the message.
    if (t_object *open = sysabout_patcher()) object_free(open);
    ASSERT_EQ(sysabout_patcher(), nullptr);
    vek_send("about");
    t_object *about = sysabout_patcher();
    ASSERT_NE(about, nullptr);
    patchers_.push_back(about);
    EXPECT_TRUE(run_loop_until([&] { return title_of(about) == "About Vek 6"; }, 5000))
        << title_of(about);
}

// "refresh" reaches every program window: its components hear that the look changed.
TEST_F(ShellWindowTest, RefreshTellsEveryWindowToDrawAnew) {
    // A child component that counts how often the toolkit tells it of a new look. JUCE passes that
    // notice down from a window to its children, so one probe in a window shows whether the window
    // was told.
    struct Probe : juce::Component {
        int changes = 0;
        void lookAndFeelChanged() override { ++changes; }
    };
    std::vector<std::unique_ptr<Probe>> probes;
    for (const char *title : {"rf_one", "rf_two"}) {
        auto *window = reinterpret_cast<t_jwind *>(window_of(shown(title)));
        ASSERT_TRUE(window && window->window);
        probes.push_back(std::make_unique<Probe>());
        // addChildComponent adds the probe without making it visible and does not take ownership
        // of it; the probes vector keeps that.
        static_cast<juce::Component *>(window->window)->addChildComponent(probes.back().get());
    }
    vek_send("refresh");
    for (const auto &probe : probes) {
        // Exactly one notice per window: 0 would mean a window was missed, 2 that it was told
        // twice.
        EXPECT_EQ(probe->changes, 1);
        // The probe is taken out while its window still exists, so the window never holds a child
        // that the vector has destroyed.
        if (auto *parent = probe->getParentComponent()) parent->removeChildComponent(probe.get());
    }
}

// "hidecursor" hides the pointer over every component of the program's windows until
// "showcursor"; the same message twice changes nothing.
TEST_F(ShellWindowTest, HidecursorHidesThePointerOverTheWindowsUntilShowcursor) {
    auto *window = reinterpret_cast<t_jwind *>(window_of(shown("hc_doc")));
    ASSERT_TRUE(window && window->window);
    juce::Component &content = *window->window;
    juce::LookAndFeel &look = content.getLookAndFeel();
    // The pointer is noted before hiding, so the end of the test can check that the same one comes
    // back and not merely some visible one.
    const juce::MouseCursor own = look.getMouseCursorFor(content);
    vek_send("hidecursor");
    // Hiding is a state and not a count: after two "hidecursor" messages a single "showcursor" is
    // enough.
    vek_send("hidecursor");
    EXPECT_FALSE(jmouse_cursorvisible());
    // JUCE components ask their look and feel which pointer to show, so this one answer stands for
    // the components that share it.
    EXPECT_EQ(look.getMouseCursorFor(content), juce::MouseCursor(juce::MouseCursor::NoCursor));
    vek_send("showcursor");
    EXPECT_TRUE(jmouse_cursorvisible());
    EXPECT_EQ(look.getMouseCursorFor(content), own);
}

// "tinge" highlights the named boxes of a patcher opened by "openfilefront" in its open window,
// at most 256 of them; a name opened by nobody highlights nothing.
TEST_F(ShellWindowTest, TingeHighlightsTheNamedBoxesOfAFrontOpenedPatcher) {
    TempFolder folder;
    // Two boxes with the varnames first and second; "tinge" finds them by these names, not by
    // their text, which is the same for both.
    folder.write("tinged.vekpat",
                 "{\"patcher\": {\"boxes\": ["
                 "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"print tinged\", "
                 "\"varname\": \"first\", \"patching_rect\": [20.0, 20.0, 60.0, 20.0]}}, "
                 "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"print tinged\", "
                 "\"varname\": \"second\", \"patching_rect\": [20.0, 80.0, 60.0, 20.0]}}]}}");
    // A name of its own keeps this file apart from others opened by "openfilefront". The name
    // comes first in the message and the path after it.
    const std::string name = unique_name("tinged");
    vek_send("openfilefront", (name + " " + folder.full("tinged.vekpat")).c_str());
    t_object *p = app_frontfile(S(name.c_str()));
    ASSERT_NE(p, nullptr);
    patchers_.push_back(p);
    t_object *view = object_attr_getobj(p, S("firstview"));
    ASSERT_NE(view, nullptr);
    // Highlights are counted as TingeComponents among the children of the canvas's overlay layer;
    // other overlay children are passed over by the cast.
    auto tinges = [view] {
        int count = 0;
        for (juce::Component *c : canvastest::patchercomponent(view)
                                      .getLayer(PatcherComponent::Layer::overlay)
                                      .getChildren())
            count += dynamic_cast<TingeComponent *>(c) != nullptr;
        return count;
    };
    vek_send("tinge", "nobody_opened_this first");
    EXPECT_EQ(tinges(), 0);
    vek_send("tinge", (name + " first second nobody").c_str());
    // Two boxes are named but one component is expected: a single highlight covers all of them.
    // The unknown name "nobody" does not stop the others.
    EXPECT_EQ(tinges(), 1);
    std::string many = name;
    // 300 names go beyond the limit of 256. The check after it asks only that a highlight is still
    // present with such a list.
    for (int i = 0; i < 300; ++i)
        many += " second";
    vek_send("showtinge", many.c_str());
    EXPECT_GE(tinges(), 1);
}

// The Window menu of the interface definition lists the open windows each time it opens, and
// choosing one brings that window forward.
TEST_F(ShellWindowTest, TheWindowMenuOfTheInterfaceListsTheOpenWindows) {
    t_jmenu *menu = interface_windowmenu();
    ASSERT_NE(menu, nullptr);
    t_object *a = shown("im_first");
    // Entries are picked by the "window" command as well as by the title's beginning, so fixed
    // items of the menu and other windows are not counted.
    auto listed = [menu] {
        std::vector<std::string> titles;
        for (const t_jmenuitem *item : *menu->items)
            if (item->command == jcommand_lookup(S("window")) &&
                std::string(item->text).rfind("im_", 0) == 0)
                titles.push_back(item->text);
        return titles;
    };
    // Stands for the user opening the menu. The list is rebuilt at that moment, so im_second
    // appears only after the second call, and im_first goes only after the call that follows
    // hiding it.
    jmenu_updatemenu(jmenu_getsysmenu(menu));
    EXPECT_EQ(listed(), (std::vector<std::string>{"im_first"}));
    t_object *b = shown("im_second");
    jmenu_updatemenu(jmenu_getsysmenu(menu));
    EXPECT_EQ(listed(), (std::vector<std::string>{"im_first", "im_second"}));
    t_atom_long chosen = 0;
    for (const t_jmenuitem *item : *menu->items)
        if (item->text == std::string("im_first")) chosen = item->id;
    ASSERT_NE(chosen, 0);
    object_method(window_of(b), S("bringtofront"));
    // im_second is brought to the front first, so that im_first coming forward can only be the
    // effect of choosing it.
    ASSERT_TRUE(run_loop_until([&] { return jwind_getfirst() == window_of(b); }, 5000));
    jmenu_menucommand(chosen, window_of(b));
    EXPECT_TRUE(run_loop_until([&] { return jwind_getfirst() == window_of(a); }, 5000));
    hide(a);
    jmenu_updatemenu(jmenu_getsysmenu(menu));
    EXPECT_EQ(listed(), (std::vector<std::string>{"im_second"}));
}

// What File > Open Recent shows: the items of its submenu, separators as "-".
std::vector<std::string> open_recent_items() {
    // An absent submenu and an empty one both give an empty vector.
    std::vector<std::string> texts;
    if (t_jmenu *sub = jmenu_lookup(S("openrecent_submenu")))
        for (const t_jmenuitem *item : *sub->items)
            texts.push_back(item->kind == JMENUITEM_SEPARATOR ? "-" : item->text);
    return texts;
}

// The id of the Open Recent item of that text, 0 without one.
t_atom_long open_recent_item(const std::string &text) {
    // Items are compared by their shown text, and the first match wins. Callers assert that the id
    // is not 0 before they use it.
    if (t_jmenu *sub = jmenu_lookup(S("openrecent_submenu")))
        for (const t_jmenuitem *item : *sub->items)
            if (item->text == text) return item->id;
    return 0;
}

// File > Open Recent lists a document the moment it is saved or opened, the latest first and
// each once, twenty at most; a file deleted since is left out when the menu next opens, and
// choosing it reports it and drops it; "Clear Menu" empties the list.
TEST_F(ShellWindowTest, OpenRecentFollowsSavingOpeningAndClearingAtOnce) {
    // The recent files belong to the whole program, so documents saved by earlier tests have to be
    // cleared before exact lists can be compared.
    recent_clear();
    const std::string folder = std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces";
    ASSERT_EQ(jmenu_interface_fromfile("vekinterface.json", path_idfromfoldername(folder.c_str())),
              0);
    t_jmenu *file = jmenu_lookup(S("filemenu"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(open_recent_items(), std::vector<std::string>{});

    TempFolder docs;
    const t_pathid path = folder_with(docs, "first.vekpat");
    ASSERT_NE(path, 0);
    // The files have to exist on disk, as the menu leaves out missing ones when it opens. Their
    // number, 22, is two more than the list holds.
    for (int i = 0; i < 22; ++i)
        docs.write("n" + std::to_string(i) + ".vekpat", "{}");
    t_object *p = shown("or_saved");
    for (const char *saved : {"first.vekpat", "second.vekpat"})
        ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), saved, path), VEK_ERR_NONE);
    // No menu update is called between the save and this check: saving itself refreshes the
    // submenu.
    EXPECT_EQ(open_recent_items(),
              (std::vector<std::string>{"second.vekpat", "first.vekpat", "-", "Clear Menu"}));
    char name[MAX_PATH_CHARS] = "first.vekpat";
    ASSERT_EQ(loader_openfile(name, static_cast<short>(path)), 1);
    // The document opened by the loader was not made by shown(), so it is registered here to be
    // freed in TearDown.
    if (t_object *opened = jwind_findbyfilename("first.vekpat", static_cast<short>(path)))
        patchers_.push_back(opened);
    EXPECT_EQ(open_recent_items(),
              (std::vector<std::string>{"first.vekpat", "second.vekpat", "-", "Clear Menu"}));
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), "second.vekpat", path),
              VEK_ERR_NONE);
    // Saving second.vekpat again moves it to the top; there are still two documents, so its old
    // entry is not kept beside the new one.
    EXPECT_EQ(open_recent_items(),
              (std::vector<std::string>{"second.vekpat", "first.vekpat", "-", "Clear Menu"}));

    for (int i = 0; i < 22; ++i)
        recent_add(("n" + std::to_string(i) + ".vekpat").c_str(), static_cast<short>(path),
                   VEK_FOURCC('J', 'S', 'O', 'N'), 0);
    std::vector<std::string> many = open_recent_items();
    // Twenty documents plus the separator and "Clear Menu" make 22 items.
    ASSERT_EQ(many.size(), static_cast<size_t>(kRecentMax + 2));
    EXPECT_EQ(many.front(), "n21.vekpat");
    // With n21 at index 0, index 19 holds n2, since 21 - 19 = 2. The older n1, n0 and the two
    // saved documents have dropped off the end.
    EXPECT_EQ(many[kRecentMax - 1], "n2.vekpat");

    std::remove(docs.full("n21.vekpat").c_str());
    // The File menu is updated, not the submenu: opening the parent is what checks the files
    // again. Without n21 there are 19 documents left, so 21 items with the separator and "Clear
    // Menu".
    jmenu_updatemenu(jmenu_getsysmenu(file)); // the File menu opens
    many = open_recent_items();
    ASSERT_FALSE(many.empty());
    EXPECT_EQ(many.front(), "n20.vekpat");
    EXPECT_EQ(many.size(), static_cast<size_t>(kRecentMax + 1));

    // The id is taken before the file is deleted, and the menu is not updated in between, so the
    // item is still there to be chosen.
    const t_atom_long n20 = open_recent_item("n20.vekpat");
    ASSERT_NE(n20, 0);
    std::remove(docs.full("n20.vekpat").c_str());
    {
        // The capture lives only in this block, so its first text is the report caused by choosing
        // n20.
        ConsoleCapture console;
        jmenu_menucommand(n20, nullptr); // chosen before the menu knew it had gone
        ASSERT_FALSE(console.texts().empty());
        EXPECT_EQ(console.texts().front(), docs.full("n20.vekpat") + ": no longer exists");
    }
    EXPECT_EQ(recent_findbyname(S(docs.full("n20.vekpat").c_str()), false), nullptr);
    // The failed choice refreshes the submenu without the File menu being opened again, so n19 is
    // on top at once.
    EXPECT_EQ(open_recent_items().front(), "n19.vekpat");

    const t_atom_long clear = open_recent_item("Clear Menu");
    ASSERT_NE(clear, 0);
    jmenu_menucommand(clear, nullptr);
    // The separator and "Clear Menu" go together with the last document, leaving nothing in the
    // submenu.
    EXPECT_EQ(open_recent_items(), std::vector<std::string>{});
    // Starting from -1 means that a count of 0 must have been written by recent_getlist.
    t_atom_long count = -1;
    t_atom *atoms = nullptr;
    recent_getlist(false, &count, &atoms);
    EXPECT_EQ(count, 0);
    // The list of atoms belongs to the caller and is released with sysmem_freeptr; with no recent
    // files there may be none.
    if (atoms) sysmem_freeptr(atoms);
}

} // namespace
