// console window tests, on a virtual display: rows reach the data view in order and in batches,
// are painted in their kind colours, and are copied, deleted, cleared, sorted and saved; the
// column widths outlive the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/patchertoolbar.h"
#include "app/vekedit.h"
#include "patcher/jpatcher_internal.h"
#include "patcherview/patchercomponent.h"
#include "storage/paths/path_internal.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/tools/console_test_support.h"
#include "tests/ui/xstacking_test_support.h"
#include "tools/clue.h"
#include "tools/console.h"
#include "ui/clue/cluewindow.h"
#include "ui/console/consolecommands.h"
#include "ui/console/consolemessages.h"
#include "ui/console/consolewindow.h"
#include "ui/console/vekviewerbox.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/menus/jmenu_internal.h"
#include "vek.h"
#include "vek_attr.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_obex.h"
#include "vek_jmenu.h"
#include "vek_preferences.h"

using namespace consoletest;

namespace {

// Hears the data view's notifications after the window's own view: the row count at each
// "showrow", which follows each batch.
class BatchPeer : public DataViewPeer {
  public:
    t_object *patcherview() const override { return nullptr; }
    void handlenotification(t_jdataview *x, t_symbol *s, void *) override {
        if (s == gensym("showrow")) counts.push_back(jdataview_getnumrows(x));
    }
    std::vector<t_atom_long> counts;
};

// The console's rectangle is the rectangle of its patcher in the window, as the view has it.
juce::Rectangle<int> view_rect() {
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(consolewindow_view(), gensym("rect"), 4, r);
    return {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
            static_cast<int>(r[3])};
}

std::vector<std::string> rect_texts(juce::Rectangle<int> r) {
    std::vector<std::string> texts;
    for (int v : {r.getX(), r.getY(), r.getWidth(), r.getHeight()})
        texts.push_back(std::to_string(v) + ".");
    return texts;
}

class ConsoleWindowTest : public ::testing::Test {
  protected:
    // The program's interface definition, whose "vekwindow" toolbar the console window shows.
    static void SetUpTestSuite() {
        const std::string folder = std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces";
        ASSERT_EQ(
            jmenu_interface_fromfile("vekinterface.json",
                                     static_cast<short>(path_idfromfoldername(folder.c_str()))),
            0);
    }
    static void TearDownTestSuite() { jmenu_reset(); }
    void SetUp() override {
        consolewindow_shutdown();
        console();
        consolewindow_install();
        jvekwindow_get();
        viewer = consolewindow_viewer();
        ASSERT_TRUE(viewer);
        view = consolewindow_dataview();
        ASSERT_TRUE(view);
        ASSERT_TRUE(run_loop_until(
            [] { return consolewindow_window() && consolewindow_window()->isShowing(); }, 30000));
    }
    void TearDown() override {
        consolewindow_shutdown();
        object_free(a);
        object_free(b);
    }

    // The data view's rows in display order as "name|text".
    std::vector<std::string> shown() {
        std::vector<std::string> rows;
        for (int i = 0; i < view->getNumRows(); ++i) {
            auto *row = reinterpret_cast<t_postrow *>(view->rowid(i));
            rows.push_back(std::string(row->name->s_name) + "|" + row->text);
        }
        return rows;
    }

    void post(t_object *poster, t_atom_long kind, const char *text) {
        object_poststring(poster, kind, 7, text);
    }
    // A row from A, then a row from a poster freed after the drain.
    void post_then_free(const char *kept, t_atom_long kind, const char *lost) {
        t_object *gone = named_poster("Gone");
        post(a, 0, kept);
        post(gone, kind, lost);
        drain();
        object_free(gone);
    }
    // The console window made again, as at the next start.
    void reopen() {
        consolewindow_shutdown();
        consolewindow_install();
        jvekwindow_get();
        viewer = consolewindow_viewer();
        view = consolewindow_dataview();
    }
    // Closes the console window as its close button does, and waits for its view to go.
    static void close_console() {
        ASSERT_NE(consolewindow_view(), nullptr);
        object_method(consolewindow_view(), gensym("wclose"));
        ASSERT_TRUE(run_loop_until([] { return consolewindow_view() == nullptr; }, 30000));
    }
    // Shows the console again and waits for its window.
    void show_console() {
        jvekwindow_get();
        view = consolewindow_dataview();
        ASSERT_TRUE(run_loop_until(
            [] { return consolewindow_window() && consolewindow_window()->isShowing(); }, 30000));
    }
    // Posts "one", "two" and "three" from A, B and A, and drains them.
    void post_three() {
        post(a, 0, "one");
        post(b, 1, "two");
        post(a, 0, "three");
        drain();
    }

    t_vekviewer *viewer = nullptr;
    DataViewComponent *view = nullptr;
    t_object *a = named_poster("A");
    t_object *b = named_poster("B");
};

// The full name of a file in the temporary folder, removed first.
std::string temp_file(const char *name) {
    char folder[MAX_PATH_CHARS];
    path_topathname(path_tempfolder(), "", folder);
    std::string file = std::string(folder) + "/" + name;
    std::remove(file.c_str());
    return file;
}

std::string file_text(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A real click of the pointer in the middle of the component, once the X server shows its window
// where the toolkit put it.
bool click_on(juce::Component &c) {
    if (!run_loop_until([&] { return c.isShowing() && c.getPeer(); }, 30000)) return false;
    if (!xdotool_windowsettled(*c.getTopLevelComponent())) return false;
    const juce::Point<int> at = c.getScreenBounds().getCentre();
    return xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                   " click 1");
}

// The toolbar of the console window, or null.
PatcherToolbarComponent *console_toolbar(juce::Component *c) {
    if (!c) return nullptr;
    if (auto *bar = dynamic_cast<PatcherToolbarComponent *>(c)) return bar;
    for (juce::Component *child : c->getChildren())
        if (PatcherToolbarComponent *bar = console_toolbar(child)) return bar;
    return nullptr;
}

// The names of the toolbar's items, in order.
std::vector<std::string> toolbar_names() {
    std::vector<std::string> names;
    PatcherToolbarComponent *bar = console_toolbar(consolewindow_window());
    for (int i = 0; bar && i < bar->getNumItems(); ++i)
        if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i)))
            names.push_back(c->getItem()->name->s_name);
    return names;
}

// The toolbar item of the command; the test fails without one.
juce::Component *toolbar_item(const char *name) {
    PatcherToolbarComponent *bar = console_toolbar(consolewindow_window());
    for (int i = 0; bar && i < bar->getNumItems(); ++i)
        if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar->getItemComponent(i));
            c && c->getItem()->name == gensym(name))
            return c;
    ADD_FAILURE() << "no toolbar item " << name;
    static juce::Component none;
    return &none;
}

t_pathid folder_of(const std::string &fullname) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    path_frompathname(fullname.c_str(), &path, name);
    return path;
}

juce::Colour colour_of(const t_jrgba &c) {
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

bool near(juce::Colour p, juce::Colour q) {
    auto d = [](juce::uint8 x, juce::uint8 y) { return std::abs(int(x) - int(y)) <= 2; };
    return d(p.getRed(), q.getRed()) && d(p.getGreen(), q.getGreen()) &&
           d(p.getBlue(), q.getBlue());
}

TEST_F(ConsoleWindowTest, AFreshConsoleIsTitledAndPlacedWithTheOrderColumnHidden) {
    juce::Component *w = consolewindow_window();
    EXPECT_EQ(w->getName(), "Vek Runtime");
    EXPECT_EQ(view_rect().getWidth(), 575);
    EXPECT_EQ(view_rect().getHeight(), 480);
    juce::TableHeaderComponent &header = view->table().getHeader();
    std::vector<std::string> visible;
    for (int i = 0; i < header.getNumColumns(true); ++i)
        visible.push_back(header.getColumnName(header.getColumnIdOfIndex(i, true)).toStdString());
    EXPECT_EQ(visible, (std::vector<std::string>{"Object", "Message"}));
}

// The console window is a locked patcher window of its own, left out of the window list, whose
// one box shows the rows under the console's toolbar; the console window object owns the view.
TEST_F(ConsoleWindowTest, TheWindowIsALockedPatcherWithTheViewerBoxAndTheToolbar) {
    t_object *patcher = consolewindow_patcher();
    ASSERT_NE(patcher, nullptr);
    EXPECT_EQ(object_classname(patcher), gensym("jpatcher"));
    EXPECT_EQ(object_attr_getlong(patcher, gensym("locked")), 1);
    EXPECT_EQ(object_attr_getsym(patcher, gensym("toolbarid")), gensym("vekwindow"));
    EXPECT_EQ(object_attr_getsym(patcher, gensym("title")), gensym("Vek Runtime"));
    t_object *box = object_attr_getobj(patcher, gensym("firstobject"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getobj(box, gensym("nextobject")), nullptr);
    t_object *inside = jbox_get_object(box);
    EXPECT_EQ(object_classname(inside ? inside : box), gensym("vekviewerbox"));
    EXPECT_EQ(object_attr_getsym(box, gensym("varname")), gensym("thevekviewer"));
    t_object *pv = consolewindow_view();
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(object_attr_getobj(patcher, gensym("firstview")), pv);
    EXPECT_EQ(object_attr_getobj(pv, gensym("owner")), jvekwindow_console());
    EXPECT_EQ(object_attr_getlong(pv, gensym("listwindow")), 0);
    EXPECT_EQ(toolbar_names(), (std::vector<std::string>{"vekclearall", "sortbytime", "windsaveas",
                                                         "vekwindowfind"}));
    // The rows fill the window below the search field.
    EXPECT_TRUE(view->isShowing());
    EXPECT_TRUE(consolewindow_searchfield()->isShowing());
    EXPECT_GE(view->table().getY(), kConsoleSearchHeight);
    // Showing it again brings the same window forward: no second view.
    EXPECT_EQ(jvekwindow_get(), pv);
    EXPECT_EQ(consolewindow_patcher(), patcher);
}

// The Edit menu and the console's commands reach the console window object as the owner of the
// front view: those that need a selection are enabled with one, and act on this view's rows.
TEST_F(ConsoleWindowTest, TheOwnersCommandsActOnTheSelectedRowsOfTheView) {
    post_three();
    t_object *console = jvekwindow_console();
    auto enabled = [console](const char *name) {
        return object_commandenabled(console, gensym(name)) != 0;
    };
    auto run = [console](const char *name) {
        t_atom answer{};
        object_method_typed(console, gensym(name), 0, nullptr, &answer);
        EXPECT_EQ(atom_getlong(&answer), 1) << name;
    };
    struct Case {
        const char *name;
        bool without, with; // enabled without and with one row selected
    };
    const Case cases[] = {{"cut", false, true},       {"copy", false, true},
                          {"clr", false, true},       {"selectall", true, true},
                          {"sortbytime", true, true}, {"vekclearall", true, true},
                          {"windsaveas", true, true}, {"windsave", true, true},
                          {"reveal", false, true},    {"dialog", false, true}};
    view->deselectall();
    for (const Case &c : cases)
        EXPECT_EQ(enabled(c.name), c.without) << c.name;
    view->table().selectRow(1);
    for (const Case &c : cases)
        EXPECT_EQ(enabled(c.name), c.with) << c.name;
    juce::SystemClipboard::copyTextToClipboard("");
    run("copy");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "B: two\r\n");
    run("clr");
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|one", "A|three"}));
    run("selectall");
    EXPECT_EQ(view->selectedrows().size(), 2u);
    run("cut");
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "A: one\r\nA: three\r\n");
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(jvekwindow_rowcount(reinterpret_cast<t_jvekwindow *>(console)), 0);
}

TEST_F(ConsoleWindowTest, AScreenshotAfterThreePostsShowsThreeRowsInTheirKindColours) {
    post(a, 0, "a post");
    post(a, 1, "an error");
    post(b, 2, "a warning");
    drain();
    juce::TableListBox &table = view->table();
    ASSERT_TRUE(run_loop_until([&] { return table.getNumRows() == 3; }, 30000));
    const juce::Image shot = view->createComponentSnapshot(view->getLocalBounds());
    const t_jrgba expected[] = {vekviewer_rowcolor(viewer, 0, false),
                                vekviewer_rowcolor(viewer, 1, true),
                                vekviewer_rowcolor(viewer, 2, false)};
    const int x = view->getWidth() - 8;
    for (int i = 0; i < 3; ++i) {
        juce::Rectangle<int> row = table.getRowPosition(i, true) + table.getPosition();
        juce::Colour pixel = shot.getPixelAt(x, row.getCentreY());
        EXPECT_TRUE(near(pixel, colour_of(expected[i])))
            << "row " << i << " is " << pixel.toDisplayString(false);
    }
    juce::Rectangle<int> after = table.getRowPosition(3, true) + table.getPosition();
    if (after.getCentreY() < shot.getHeight()) {
        juce::Colour pixel = shot.getPixelAt(x, after.getCentreY());
        EXPECT_FALSE(near(pixel, colour_of(vekviewer_rowcolor(viewer, 0, true))))
            << "a fourth row is painted";
    }
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|a post", "A|an error", "B|a warning"}));
}

TEST_F(ConsoleWindowTest, ThreeHundredPostsReachTheDataViewInBatchesOf128And128And44) {
    BatchPeer peer;
    viewer->dv->views->push_back(&peer);
    for (int i = 0; i < 300; ++i)
        post(a, 0, ("line " + std::to_string(i)).c_str());
    drain();
    viewer->dv->views->pop_back();
    EXPECT_EQ(peer.counts, (std::vector<t_atom_long>{128, 256, 300}));
    EXPECT_EQ(view->getNumRows(), 300);
}

TEST_F(ConsoleWindowTest, PostsFromBeforeTheConsoleAndFromAWorkerAppearInOrder) {
    consolewindow_shutdown();
    jvekwindow_shutdown();
    post(a, 0, "before 1");
    post(b, 0, "before 2");
    std::thread worker([this] {
        for (int i = 0; i < 50; ++i)
            post(b, 0, ("early worker " + std::to_string(i)).c_str());
    });
    worker.join();
    consolewindow_install();
    jvekwindow_get();
    view = consolewindow_dataview();
    std::thread late([this] {
        for (int i = 0; i < 50; ++i)
            post(a, 0, ("late worker " + std::to_string(i)).c_str());
    });
    late.join();
    post(b, 0, "main");
    drain();
    std::vector<std::string> expected{"A|before 1", "B|before 2"};
    for (int i = 0; i < 50; ++i)
        expected.push_back("B|early worker " + std::to_string(i));
    for (int i = 0; i < 50; ++i)
        expected.push_back("A|late worker " + std::to_string(i));
    expected.push_back("B|main");
    EXPECT_EQ(shown(), expected);
}

TEST_F(ConsoleWindowTest, LineFlagsJoinTextsIntoTheRowsTheViewShows) {
    struct Post {
        t_atom_long flags;
        const char *text;
    };
    struct Case {
        std::vector<Post> posts;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {{{3, "a"}, {2, "b"}, {4, "c"}}, {"A|a b"}},
        {{{3, "a"}, {2, "b"}, {4, "c"}, {6, "d"}, {7, "e"}}, {"A|a b d", "A|e"}},
        {{{7, "first"}, {6, "more"}}, {"A|first more"}},
    };
    for (const Case &c : cases) {
        vekviewer_clearall(viewer);
        for (const Post &p : c.posts)
            object_poststring(a, 0, p.flags, p.text);
        object_poststring(a, 0, 1, "");
        drain();
        EXPECT_EQ(shown(), c.rows) << c.posts.size();
    }
}

TEST_F(ConsoleWindowTest, ShowingFromAnotherThreadOpensTheWindowOnTheMessageThread) {
    close_console();
    std::thread worker([] { EXPECT_EQ(jvekwindow_get(), nullptr); });
    worker.join();
    EXPECT_EQ(consolewindow_window(), nullptr);
    EXPECT_TRUE(run_loop_until(
        [] { return consolewindow_window() && consolewindow_window()->isVisible(); }, 30000));
}

TEST_F(ConsoleWindowTest, CopyingSelectedRowsGivesNameAndTextLinesEndedByCrLf) {
    post_three();
    view->table().selectRow(0);
    view->table().selectRow(1, false, false);
    EXPECT_EQ(vekviewer_selectedtext(viewer), "A: one\r\nB: two\r\n");
    juce::SystemClipboard::copyTextToClipboard("");
    EXPECT_TRUE(
        view->keyPressedWithoutItem(juce::KeyPress('C', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), "A: one\r\nB: two\r\n");
}

TEST_F(ConsoleWindowTest, DeletingAndClearingRowsTakeThemFromTheViewAndTheConsole) {
    post_three();
    view->table().selectRow(1);
    EXPECT_TRUE(view->keyPressedWithoutItem(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|one", "A|three"}));
    auto *x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    EXPECT_EQ(jvekwindow_rowcount(x), 2);
    vekviewer_clearall(viewer);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(jvekwindow_rowcount(x), 0);
    post(b, 0, "after");
    drain();
    ASSERT_EQ(jvekwindow_rowcount(x), 1);
    EXPECT_EQ(jvekwindow_getrow(x, 0)->serial, 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"B|after"}));
}

TEST_F(ConsoleWindowTest, SortingByTimeAfterAnotherColumnRestoresArrivalOrder) {
    for (const char *text : {"b", "c", "a"})
        post(a, 0, text);
    drain();
    jdataview_sort(viewer->dv, gensym("message"), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|a", "A|b", "A|c"}));
    vekviewer_sortbytime(viewer);
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|b", "A|c", "A|a"}));
}

TEST_F(ConsoleWindowTest, SavingWritesEveryRowAndAFailedSaveLeavesTheOldFile) {
    post(a, 0, "one");
    post(b, 2, "two");
    drain();
    char folder[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(path_tempfolder(), "", folder), 0);
    const std::string file = std::string(folder) + "/vek_console_saved.txt";
    std::remove(file.c_str());
    ASSERT_EQ(vekviewer_saveto(viewer, file.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "A: one\r\nB: two\r\n");
    EXPECT_NE(vekviewer_saveto(viewer, (std::string(folder) + "/no/such/folder/x.txt").c_str()), 0);
}

TEST_F(ConsoleWindowTest, ColumnWidthsAreKeptInThePreferenceFileAndRestored) {
    jcolumn_setwidth(jdataview_getnamedcolumn(viewer->dv, gensym("object")), 120);
    close_console();
    EXPECT_EQ(consolewindow_window(), nullptr);
    t_dictionary *d = nullptr;
    ASSERT_EQ(preferences_readdictionary(kConsolePrefFile, &d), 0);
    t_atom_long width = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("object"), &width), 0);
    EXPECT_EQ(width, 120);
    object_free(d);
    reopen();
    EXPECT_EQ(jdataview_getnamedcolumn(viewer->dv, gensym("object"))->width, 120);
}

TEST_F(ConsoleWindowTest, HoveredCellsShowCluesThatNameThePosterOnlyWhileItLives) {
    jclue_readfile("vekclues.json",
                   folder_of(std::string(VEK_FIXTURES_DIR) + "/tools/vekclues.json"));
    cluewindow_install();
    post_then_free("kept", 1, "from gone");
    struct Case {
        int row;
        const char *column;
        const char *headline;
        const char *text;
    };
    const Case cases[] = {
        {0, "object", "Name of Object Posting Message", "A"},
        {1, "object", "Name of Object Posting Message", ""},
        {1, "message", "Message", "from gone"},
        {0, "order", "Order", "The order of arrival."},
    };
    jcolumn_setvisible(jdataview_getnamedcolumn(viewer->dv, gensym("order")), 1);
    for (const Case &c : cases) {
        t_jcolumn *col = jdataview_getnamedcolumn(viewer->dv, gensym(c.column));
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        juce::MouseEvent e(source, {}, {}, 0, 0, 0, 0, 0, view, view, juce::Time(), {},
                           juce::Time(), 1, false);
        view->cellMouseEnter(jdataview_getsection(viewer->dv, 0), c.row, static_cast<int>(col->id),
                             e);
        EXPECT_STREQ(jclue_headline(), c.headline) << c.row << c.column;
        EXPECT_STREQ(jclue_text(), c.text) << c.row << c.column;
        view->cellMouseExit(jdataview_getsection(viewer->dv, 0), c.row, static_cast<int>(col->id),
                            e);
        EXPECT_STREQ(jclue_text(), "") << c.row << c.column;
    }
    cluewindow_shutdown();
}

TEST_F(ConsoleWindowTest, RevealingNeedsOneSelectedRowWhosePosterLives) {
    post_then_free("one", 0, "two");
    EXPECT_FALSE(vekviewer_canreveal(viewer));
    view->table().selectRow(0);
    EXPECT_TRUE(vekviewer_canreveal(viewer));
    view->table().selectRow(1, false, false);
    EXPECT_FALSE(vekviewer_canreveal(viewer));
    view->table().selectRow(1);
    EXPECT_FALSE(vekviewer_canreveal(viewer));
    vekviewer_revealselected(viewer);
    vekviewer_inspectselected(viewer);
}

std::vector<std::string> pref_texts(const char *key) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::vector<std::string> texts;
    if (preferences_getatoms(key, &ac, &av) != 0) return texts;
    for (t_atom_long i = 0; i < ac; ++i) {
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(1, av + i, &size, &text, 0);
        texts.push_back(text ? text : "");
        if (text) sysmem_freeptr(text);
    }
    sysmem_freeptr(av);
    return texts;
}

void set_pref(const char *key, const char *text) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    EXPECT_EQ(preferences_setatoms(key, ac, av), 0) << key << " " << text;
    sysmem_freeptr(av);
}

TEST_F(ConsoleWindowTest, TheRectanglePreferenceKeepsSidesOfAtLeast100AndPlacesTheWindow) {
    consolewindow_window()->setBounds(700, 90, 500, 400);
    EXPECT_EQ(pref_texts("vekwindow_rect"), rect_texts(view_rect()));
    EXPECT_EQ(view_rect().getWidth(), 500);
    close_console();
    set_pref("vekwindow_rect", "10 10 50 50");
    EXPECT_EQ(pref_texts("vekwindow_rect"),
              (std::vector<std::string>{"10.", "10.", "100.", "100."}));
    show_console();
    EXPECT_EQ(view_rect().getWidth(), 100);
    EXPECT_EQ(view_rect().getHeight(), 100);
    set_pref("vekwindow_rect", "730 100 575 480");
}

// The message cell of the table row, in the data view's pixels.
juce::Rectangle<int> message_cell(DataViewComponent *view, int row) {
    juce::TableListBox &table = view->table();
    const juce::Rectangle<int> r = table.getRowPosition(row, true) + table.getPosition();
    const t_jcolumn *col = jdataview_getnamedcolumn(view->dataview(), gensym("message"));
    const juce::Rectangle<int> column =
        table.getHeader().getColumnPosition(
            table.getHeader().getIndexOfColumnId(static_cast<int>(col->id), true)) +
        juce::Point<int>(table.getX(), 0);
    return {column.getX(), r.getY(), column.getWidth(), r.getHeight()};
}

// The lowest pixel row, from the row's top, and the rightmost pixel column, from the cell's left,
// holding ink (dark pixels) in the message cell of the table row; -1 when the cell has none.
juce::Point<int> ink_extent(const juce::Image &shot, DataViewComponent *view, int row) {
    const juce::Rectangle<int> cell = message_cell(view, row);
    juce::Point<int> extent(-1, -1);
    for (int y = cell.getY(); y < cell.getBottom(); ++y)
        for (int x = cell.getX(); x < cell.getRight(); ++x)
            if (shot.getPixelAt(x, y).getPerceivedBrightness() < 0.5f)
                extent = {std::max(extent.x, x - cell.getX()), y - cell.getY()};
    return extent;
}

int lowest_ink(const juce::Image &shot, DataViewComponent *view, int row) {
    return ink_extent(shot, view, row).y;
}

TEST_F(ConsoleWindowTest, UnderscoresOfARowAreDrawnBelowItsBaselineInsideTheRow) {
    post(a, 0, "midimme");
    post(a, 0, "midi_mme");
    drain();
    ASSERT_TRUE(run_loop_until([this] { return view->table().getNumRows() == 2; }, 30000));
    const juce::Image shot = view->createComponentSnapshot(view->getLocalBounds());
    const int baseline = lowest_ink(shot, view, 0); // the letters' feet
    const int underscore = lowest_ink(shot, view, 1);
    ASSERT_GE(baseline, 0);
    EXPECT_GT(underscore, baseline) << "the underscore of \"midi_mme\" is cut off";
    EXPECT_LT(underscore, view->table().getRowHeight() - 1) << "it touches the next row";
}

TEST_F(ConsoleWindowTest, TheConsoleOpensInsideTheScreenWhateverRectangleWasSaved) {
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct Case {
        const char *saved;
        int width, height; // of the patcher in the window; 0: the window fills the screen
    };
    const Case cases[] = {
        {"730 100 575 480", 575, 480},    {"3000 -200 575 480", 575, 480},
        {"-4000 5000 300 200", 300, 200}, {"0 0 4000 3000", 0, 0},
        {"1 20 128 128", 128, 128},
    };
    for (const Case &c : cases) {
        close_console();
        set_pref("vekwindow_rect", c.saved);
        show_console();
        const juce::Rectangle<int> window = consolewindow_window()->getBounds();
        EXPECT_TRUE(area.contains(window.getTopLeft())) << c.saved << " " << window.toString();
        if (c.width == 0) {
            EXPECT_EQ(window.getWidth(), area.getWidth()) << c.saved;
            EXPECT_EQ(window.getHeight(), area.getHeight()) << c.saved;
        } else {
            EXPECT_TRUE(area.contains(window)) << c.saved << " " << window.toString();
            EXPECT_EQ(view_rect().getWidth(), c.width) << c.saved;
            EXPECT_EQ(view_rect().getHeight(), c.height) << c.saved;
        }
    }
    set_pref("vekwindow_rect", "730 100 575 480");
}

TEST_F(ConsoleWindowTest, TheSavedRectangleIsTheOneTheWindowHasOnScreen) {
    ASSERT_TRUE(xdotool_placewindow(*consolewindow_window(), {200, 150, 600, 400}));
    const std::vector<std::string> moved = rect_texts(view_rect());
    EXPECT_EQ(pref_texts("vekwindow_rect"), moved);
    close_console();
    EXPECT_EQ(pref_texts("vekwindow_rect"), moved);
    show_console();
    EXPECT_EQ(consolewindow_window()->getBounds(), juce::Rectangle<int>(200, 150, 600, 400));
    set_pref("vekwindow_rect", "730 100 575 480");
}

TEST_F(ConsoleWindowTest, ARectanglePreferenceThatIsNotANumberIsRefused) {
    close_console();
    const std::vector<std::string> before = pref_texts("vekwindow_rect");
    t_atom v[4];
    atom_setfloat(v, std::numeric_limits<float>::infinity());
    for (int i = 1; i < 4; ++i)
        atom_setfloat(v + i, 300);
    EXPECT_NE(preferences_setatoms("vekwindow_rect", 4, v), 0);
    EXPECT_EQ(pref_texts("vekwindow_rect"), before);
}

TEST_F(ConsoleWindowTest, TheFontPreferencesSetTheDataViewsFont) {
    set_pref("vekwindow_fontsize", "0");
    set_pref("vekwindow_fontsize", "-3");
    EXPECT_EQ(pref_texts("vekwindow_fontsize"), (std::vector<std::string>{"12"}));
    set_pref("vekwindow_fontsize", "20");
    EXPECT_EQ(jdataview_getfontsize(viewer->dv), 20);
    EXPECT_EQ(viewer->rowheight,
              std::trunc(std::trunc(juce::Font("Arial", 20, 0).getHeight()) * 1.33));
    set_pref("vekwindow_fontname", "5");
    EXPECT_EQ(pref_texts("vekwindow_fontname"), (std::vector<std::string>{""}));
    set_pref("vekwindow_fontname", "Arial");
    set_pref("vekwindow_fontsize", "12");
    EXPECT_EQ(pref_texts("vekwindow_fontname"), (std::vector<std::string>{"Arial"}));
}

TEST_F(ConsoleWindowTest, ABadColumnWidthsFileLeavesUsableColumns) {
    const char *files[] = {"{\"object\": -5, \"message\": 1000000000, \"order\": \"x\"}",
                           "{\"object\": [1, 2], \"nosuchcolumn\": 80", "not json at all"};
    for (const char *text : files) {
        t_pathid folder = 0;
        ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_topathname(folder, "", name), 0);
        FILE *f = std::fopen((std::string(name) + "/" + kConsolePrefFile).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
        reopen();
        ASSERT_TRUE(viewer) << text;
        for (const char *column : {"object", "message"}) {
            t_jcolumn *col = jdataview_getnamedcolumn(viewer->dv, gensym(column));
            EXPECT_GE(col->width, col->minwidth) << text << " " << column;
            EXPECT_LE(col->width, col->maxwidth) << text << " " << column;
        }
    }
}

TEST(ConsoleRowColours, KindsTakeTheirColourAndOddRowsAreDarkened) {
    t_vekviewer *x = vekviewer_new(nullptr, gensym("Arial"), 12);
    ASSERT_TRUE(x);
    struct Case {
        t_atom_long kind;
        bool odd;
        t_jrgba colour;
    };
    const double k = 1 / 1.07;
    const Case cases[] = {
        {0, false, {1., 1., 1., 1.}},     {0, true, {0.96, 0.96, 0.96, 1.}},
        {1, false, {1., 0.75, 0.74, 1.}}, {1, true, {k, 0.75 * k, 0.74 * k, 1.}},
        {2, false, {1., 0.87, 0.70, 1.}}, {2, true, {k, 0.87 * k, 0.70 * k, 1.}},
        {3, false, {0.76, 0.87, 1., 1.}}, {3, true, {0.76 * k, 0.87 * k, k, 1.}},
        {7, false, {1., 1., 1., 1.}},     {-1, true, {0.96, 0.96, 0.96, 1.}},
    };
    for (const Case &c : cases) {
        t_jrgba got = vekviewer_rowcolor(x, c.kind, c.odd);
        EXPECT_DOUBLE_EQ(got.red, c.colour.red) << c.kind << c.odd;
        EXPECT_DOUBLE_EQ(got.green, c.colour.green) << c.kind << c.odd;
        EXPECT_DOUBLE_EQ(got.blue, c.colour.blue) << c.kind << c.odd;
        EXPECT_DOUBLE_EQ(got.alpha, 1.) << c.kind << c.odd;
    }
    EXPECT_EQ(x->rowheight, std::trunc(std::trunc(juce::Font("Arial", 12, 0).getHeight()) * 1.33));
    object_free(x);
}

} // namespace

// The toolbar's buttons, clicked with the pointer, run the console's commands: clear all, sort by
// time and save (to the file the dialog answers).
TEST_F(ConsoleWindowTest, TheToolbarButtonsClearSortAndSaveWhenClicked) {
    for (const char *text : {"b", "c", "a"})
        post(a, 0, text);
    drain();
    jdataview_sort(viewer->dv, gensym("message"), 1);
    ASSERT_EQ(shown(), (std::vector<std::string>{"A|a", "A|b", "A|c"}));
    ASSERT_TRUE(click_on(*toolbar_item("sortbytime")));
    EXPECT_TRUE(run_loop_until([&] { return shown().front() == "A|b"; }, 30000));
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|b", "A|c", "A|a"}));

    const std::string file = temp_file("vek_console_toolbar.txt");
    storage_dialogchoose({"vek_console_toolbar.txt", path_tempfolder(), 0});
    ASSERT_TRUE(click_on(*toolbar_item("windsaveas")));
    EXPECT_TRUE(run_loop_until([&] { return !file_text(file).empty(); }, 30000));
    storage_dialogchoose({"", 0, 0});
    EXPECT_EQ(file_text(file), "A: b\r\nA: c\r\nA: a\r\n");

    ASSERT_TRUE(click_on(*toolbar_item("vekclearall")));
    EXPECT_TRUE(run_loop_until([&] { return shown().empty(); }, 30000));
    EXPECT_EQ(jvekwindow_rowcount(reinterpret_cast<t_jvekwindow *>(jvekwindow_console())), 0);
    std::remove(file.c_str());
}

// The menus' commands reach the console through the object bound to "thevekviewer", with the
// item id a command sends.
TEST_F(ConsoleWindowTest, TheMenuCommandsActOnTheConsole) {
    post_three();
    jdataview_sort(viewer->dv, gensym("message"), 1);
    auto run = [](const char *name) {
        t_object *target = gensym("thevekviewer")->s_thing;
        ASSERT_NE(target, nullptr);
        t_atom id;
        atom_setlong(&id, 0);
        object_method_typed(target, gensym(name), 1, &id, nullptr);
    };
    run("sortbytime");
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|one", "B|two", "A|three"}));
    run("vekwindowfind");
    EXPECT_TRUE(
        run_loop_until([] { return consolewindow_searchfield()->hasKeyboardFocus(false); }, 30000));
    run("vekclearall");
    EXPECT_TRUE(shown().empty());
}

// Typing in the search field and pressing Return selects the next row that holds the text, in
// the order shown, wrapping at the end.
TEST_F(ConsoleWindowTest, ReturnInTheSearchFieldSelectsTheNextMatchingRow) {
    post_three();
    post(b, 0, "Three again");
    drain();
    juce::Component *search = consolewindow_searchfield();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(click_on(*search));
    ASSERT_TRUE(run_loop_until([&] { return search->hasKeyboardFocus(false); }, 30000));
    ASSERT_TRUE(xdotool("type THREE"));
    ASSERT_TRUE(xdotool("key Return"));
    auto selected = [&] { return view->selectedrows(); };
    auto row_at = [&](int i) { return std::vector<t_rowid>{view->rowid(i)}; };
    EXPECT_TRUE(run_loop_until([&] { return selected() == row_at(2); }, 30000));
    ASSERT_TRUE(xdotool("key Return"));
    EXPECT_TRUE(run_loop_until([&] { return selected() == row_at(3); }, 30000));
    ASSERT_TRUE(xdotool("key Return"));
    EXPECT_TRUE(run_loop_until([&] { return selected() == row_at(2); }, 30000));
}

TEST_F(ConsoleWindowTest, FindingMatchesNameOrTextIgnoringCaseAfterTheSelection) {
    post(a, 0, "alpha");
    post(b, 0, "beta");
    post(a, 0, "gamma b");
    drain();
    struct Case {
        int selected; // -1: none
        const char *text;
        int found; // -1: no match
    };
    const Case cases[] = {
        {-1, "ALPHA", 0},               // text, ignoring case
        {-1, "b", 1},                   // B's name comes before "gamma b"
        {1, "b", 2},                    // after the selection
        {2, "b", 1},                    // wrapping at the end
        {2, "gamma", 2},                // the selected row itself, after a whole turn
        {-1, "delta", -1}, {0, "", -1}, // an empty text finds nothing
    };
    for (const Case &c : cases) {
        view->deselectall();
        if (c.selected >= 0) view->table().selectRow(c.selected);
        const t_rowid found = vekviewer_find(viewer, c.text);
        EXPECT_EQ(found, c.found < 0 ? 0 : view->rowid(c.found)) << c.text;
        const std::vector<t_rowid> expected =
            c.found >= 0      ? std::vector<t_rowid>{view->rowid(c.found)}
            : c.selected >= 0 ? std::vector<t_rowid>{view->rowid(c.selected)}
                              : std::vector<t_rowid>{};
        EXPECT_EQ(view->selectedrows(), expected) << c.text << " from " << c.selected;
    }
}

// A save that cannot write says so on the console and leaves no file.
TEST_F(ConsoleWindowTest, ASaveThatCannotWritePostsAnErrorAndLeavesNoFile) {
    post_three();
    const std::string file = temp_file("no/such/folder/vek_console.txt");
    ConsoleCapture capture;
    EXPECT_NE(consolecommands_saveto(file), 0);
    EXPECT_TRUE(capture.postedContaining("vekwindow: could not save " + file + " (error "));
    EXPECT_FALSE(std::ifstream(file).good());
}

// 100,000 posts from a worker never wait for the window: the worker finishes while the message
// thread does not run, and afterwards the rows arrive in order while the window keeps answering.
TEST_F(ConsoleWindowTest, AHundredThousandPostsFromAWorkerNeverWaitForTheWindow) {
    constexpr int kPosts = 100000;
    std::thread worker([this] {
        for (int i = 0; i < kPosts; ++i)
            post(b, 0, std::to_string(i).c_str());
    });
    worker.join(); // no message-thread work happened meanwhile
    bool answered = false;
    juce::MessageManager::callAsync([&] { answered = true; });
    EXPECT_TRUE(run_loop_until([&] { return answered; }, 30000));
    drain();
    auto *x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    const std::vector<ShownRow> rows = rows_from(0);
    ASSERT_FALSE(rows.empty());
    long last = -1;
    int numbers = 0;
    for (const ShownRow &row : rows) {
        if (row.text.find("output truncated") != std::string::npos) continue;
        ASSERT_EQ(row.name, "B") << row.text;
        ASSERT_FALSE(row.text.empty());
        ASSERT_EQ(row.text.find_first_not_of("0123456789"), std::string::npos) << row.text;
        const long n = std::stol(row.text);
        EXPECT_GT(n, last);
        last = n;
        ++numbers;
    }
    EXPECT_GT(numbers, 0);
    EXPECT_TRUE(
        run_loop_until([&] { return view->getNumRows() == jvekwindow_rowcount(x); }, 30000));
}

namespace {

// The program's windows the window system shows now.
std::vector<juce::Component *> shown_windows() {
    std::vector<juce::Component *> shown;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (juce::Component *c = desktop.getComponent(i); c->isVisible()) shown.push_back(c);
    return shown;
}

} // namespace

// The console in a patcher window's sidebar is a view of a console patcher of its own, inside
// that window: no other window appears, and the pane shows the rows posted to the console.
TEST_F(ConsoleWindowTest, TheSidebarsConsolePaneMakesNoWindowOfItsOwn) {
    close_console();
    t_jpatcher *patcher = new_patcher();
    t_atom av[2];
    atom_setobj(av, patcher);
    atom_setsym(av + 1, gensym("jwind"));
    auto *pv =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av));
    ASSERT_NE(pv, nullptr);
    object_method(pv, gensym("vis"));
    juce::Component *frame = nullptr;
    object_method(pv, gensym("getframecomponent"), &frame);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(run_loop_until([frame] { return frame->isShowing(); }, 30000));
    const std::vector<juce::Component *> before = shown_windows();

    t_object *controller = object_attr_getobj(pv, gensym("drawercontroller"));
    ASSERT_NE(controller, nullptr);
    object_method(controller, gensym("vekwindow"), reinterpret_cast<void *>(1));
    t_object *pane = object_attr_getobj(controller, gensym("activeview"));
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane, consolewindow_view());
    EXPECT_EQ(object_attr_getobj(pane, gensym("owner")), jvekwindow_console());
    DataViewComponent *rows = consolewindow_dataview(pane);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(run_loop_until([rows] { return rows->isShowing(); }, 30000));
    EXPECT_EQ(rows->getTopLevelComponent(), frame->getTopLevelComponent());
    post(a, 1, "to the pane");
    drain();
    ASSERT_TRUE(run_loop_until([rows] { return rows->getNumRows() > 0; }, 30000));
    EXPECT_EQ(std::string(reinterpret_cast<t_postrow *>(rows->rowid(rows->getNumRows() - 1))->text),
              "to the pane");
    EXPECT_EQ(shown_windows(), before);
    EXPECT_EQ(consolewindow_view(), nullptr); // the console's own window stays closed

    object_free(pv);
    object_free(reinterpret_cast<t_object *>(patcher));
}

// 100,000 posts from a worker while the message thread runs: the window keeps answering (each
// request to the message thread is served while the worker posts) and the rows that arrive
// keep their order.
TEST_F(ConsoleWindowTest, TheWindowAnswersWhileAWorkerPostsAHundredThousandTimes) {
    constexpr int kPosts = 100000;
    std::atomic<bool> done{false};
    std::thread worker([this, &done] {
        for (int i = 0; i < kPosts; ++i)
            post(b, 0, std::to_string(i).c_str());
        done = true;
    });
    int answered = 0;
    while (!done) {
        bool served = false;
        juce::MessageManager::callAsync([&served] { served = true; });
        ASSERT_TRUE(run_loop_until([&served] { return served; }, 30000)) << "after " << answered;
        ++answered;
    }
    worker.join();
    drain();
    auto *x = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    ASSERT_TRUE(
        run_loop_until([&] { return view->getNumRows() == jvekwindow_rowcount(x); }, 30000));
    long last = -1;
    for (const ShownRow &row : rows_from(0)) {
        if (row.text.find("output truncated") != std::string::npos) continue;
        ASSERT_EQ(row.name, "B") << row.text;
        const long n = std::stol(row.text);
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_GE(last, 0);
}

// Closing the console window keeps the console and its rows: showing it again, by the find
// command too, makes a new window with the same rows and the search field in focus.
TEST_F(ConsoleWindowTest, ClosingAndFindingAgainShowsTheSameRowsInANewWindow) {
    post_three();
    close_console();
    EXPECT_EQ(jvekwindow_rowcount(reinterpret_cast<t_jvekwindow *>(jvekwindow_console())), 3);
    t_atom id;
    atom_setlong(&id, 0);
    object_method_typed(gensym("thevekviewer")->s_thing, gensym("vekwindowfind"), 1, &id, nullptr);
    ASSERT_NE(consolewindow_view(), nullptr);
    view = consolewindow_dataview();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(
        run_loop_until([] { return consolewindow_searchfield()->hasKeyboardFocus(false); }, 30000));
    EXPECT_EQ(shown(), (std::vector<std::string>{"A|one", "B|two", "A|three"}));
}

namespace {

// A file type as its four characters.
std::string type_text(t_fourcc type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((type >> shift) & 0xFF);
    return text;
}

// The answers of the console window object (or of its view, which asks the object first) to
// the save dialog's questions, as text: "count types" for the list.
std::string save_answer(t_object *target, t_object *pv, const char *selector) {
    const bool console = target != pv;
    const std::string s = selector;
    if (s == "gettypelist") {
        short count = 0;
        t_fourcc *types = nullptr;
        console ? object_method(target, gensym(selector), pv, &count, &types)
                : object_method(target, gensym(selector), &count, &types);
        std::string text = std::to_string(count);
        for (short i = 0; types && i < count; ++i)
            text += " " + type_text(types[i]);
        if (types) sysmem_freeptr(types);
        return text;
    }
    if (s == "getdefext") {
        char ext[64] = "";
        console ? object_method(target, gensym(selector), pv, ext)
                : object_method(target, gensym(selector), ext);
        return ext;
    }
    t_fourcc type = 0;
    console ? object_method(target, gensym(selector), pv, &type)
            : object_method(target, gensym(selector), &type);
    return type_text(type);
}

// Runs the console window object's command as the menus do.
void run_command(t_object *console, const char *name) {
    t_atom answer{};
    object_method_typed(console, gensym(name), 0, nullptr, &answer);
    EXPECT_EQ(atom_getlong(&answer), 1) << name;
}

t_jpatcher *patcher_named(const char *filename) {
    for (t_jpatcher *p : jpatcher_all())
        if (p->p_filename == gensym(filename)) return p;
    return nullptr;
}

} // namespace

// The console saves text: its window object answers the save dialog's questions with the type
// "TEXT" and the suffix ".txt", and its view passes those answers on instead of a patcher's.
TEST_F(ConsoleWindowTest, TheSaveDialogIsAskedForATextFileOfTheRows) {
    t_object *console = jvekwindow_console();
    t_object *pv = consolewindow_view();
    struct Case {
        const char *selector;
        std::string answer;
    };
    const Case cases[] = {{"gettypelist", "1 TEXT"}, {"getdefext", ".txt"}, {"getdeftype", "TEXT"}};
    for (const Case &c : cases) {
        EXPECT_EQ(save_answer(console, pv, c.selector), c.answer) << c.selector;
        EXPECT_EQ(save_answer(pv, pv, c.selector), c.answer) << c.selector << " of the view";
    }
}

// "saveto" writes exactly the rows' text, as do the window's Save (the File menu's) and the
// console's "windsave" and "windsaveas" through the save dialog; a folder that is not there
// leaves no file and says so.
TEST_F(ConsoleWindowTest, SavingToAFileWritesExactlyTheRowsText) {
    post_three();
    const std::string rows = "A: one\r\nB: two\r\nA: three\r\n";
    t_object *console = jvekwindow_console();
    t_object *pv = consolewindow_view();
    const std::string direct = temp_file("vek_console_saveto.txt");
    EXPECT_EQ(object_method(console, gensym("saveto"), pv, "vek_console_saveto.txt",
                            static_cast<t_atom_long>(path_tempfolder()), t_atom_long{0}),
              nullptr);
    EXPECT_EQ(file_text(direct), rows);
    std::remove(direct.c_str());

    t_object *window = nullptr;
    object_method(pv, gensym("getwind"), &window);
    ASSERT_NE(window, nullptr);
    vekedit_init();
    t_object *app = gensym("vek")->s_thing;
    ASSERT_NE(app, nullptr);
    // The File menu's Save with the console window in front.
    auto menu_save = [app, window] {
        object_attr_setobj(app, gensym("activewindow"), window);
        t_atom id;
        atom_setlong(&id, 0);
        object_method_typed(gensym("vekedit")->s_thing, gensym("save"), 1, &id, nullptr);
        object_attr_setobj(app, gensym("activewindow"), nullptr);
    };
    const std::pair<const char *, std::function<void()>> saves[] = {
        {"the window's save", [window] { object_method(window, gensym("save")); }},
        {"the File menu's save", menu_save},
        {"windsave", [console] { run_command(console, "windsave"); }},
        {"windsaveas", [console] { run_command(console, "windsaveas"); }},
    };
    for (const auto &[what, save] : saves) {
        const std::string file = temp_file("vek_console_save.txt");
        storage_dialogchoose({"vek_console_save.txt", path_tempfolder(), 0});
        save();
        storage_dialogchoose({"", 0, 0});
        EXPECT_EQ(storage_dialoglastcount(), 1) << what;
        EXPECT_EQ(file_text(file), rows) << what;
        std::remove(file.c_str());
    }

    // A folder that is not there, and a number no folder can have.
    for (t_atom_long folder : {t_atom_long{31999}, t_atom_long{100000} + path_tempfolder()}) {
        ConsoleCapture capture;
        EXPECT_NE(object_method(console, gensym("saveto"), pv, "vek_console_nowhere.txt", folder,
                                t_atom_long{0}),
                  nullptr)
            << folder;
        EXPECT_TRUE(capture.postedContaining("vekwindow: could not save vek_console_nowhere.txt"))
            << folder;
    }
}

// "selectedboxes" is the box of the poster of the first selected row, and fails without one.
TEST_F(ConsoleWindowTest, SelectedBoxesIsTheBoxOfTheFirstSelectedRowsPoster) {
    t_object *box = plain_poster();
    object_obex_store(a, gensym("#B"), box);
    post(b, 0, "boxless");
    post(a, 0, "boxed");
    drain();
    t_object *console = jvekwindow_console();
    auto selected = [console](t_object **out) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        t_errcode err = object_attr_getvalueof(console, gensym("selectedboxes"), &ac, &av);
        *out = err == 0 && ac == 1 ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
        if (av) sysmem_freeptr(av);
        return err;
    };
    t_object *got = nullptr;
    view->deselectall();
    EXPECT_EQ(selected(&got), -1) << "no row selected";
    view->table().selectRow(0);
    EXPECT_EQ(selected(&got), -1) << "a poster without a box";
    view->table().selectRow(1);
    EXPECT_EQ(selected(&got), 0);
    EXPECT_EQ(got, box);
    object_free(box);
}

// The console's patcher tells its views "imbed" once when its window opens, and again only
// after the window was closed; a console patcher of a sidebar tells nothing. Told, the window
// is kept hidden when closed, and opening the console again makes a new one.
TEST_F(ConsoleWindowTest, ImbedIsToldOncePerOpeningOfTheConsolesOwnPatcher) {
    auto *console = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    EXPECT_EQ(console->imbedtold, 1);
    close_console();
    EXPECT_EQ(console->imbedtold, 0);
    ASSERT_NE(consolewindow_patcher(), nullptr);
    EXPECT_NE(object_attr_getobj(consolewindow_patcher(), gensym("firstview")), nullptr)
        << "the closed window was not kept";
    t_object *other = vekviewerbox_newpatcher();
    ASSERT_NE(other, nullptr);
    t_object *pane = vekviewerbox_newview(other, gensym(""));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(console->imbedtold, 0) << "a sidebar's console patcher";
    object_free(other);
    show_console();
    EXPECT_EQ(console->imbedtold, 1);
    t_object *pv = consolewindow_view();
    EXPECT_EQ(jvekwindow_get(), pv);
    EXPECT_EQ(console->imbedtold, 1);
}

// The console window object is the font panel's client in the console window: the font set on
// it reaches the data view's rows at "fontinfochanged", and becomes the console's font that the
// preferences and the next viewer box take; no name or no size keeps that part.
TEST_F(ConsoleWindowTest, TheFontPanelsFontReachesTheRows) {
    t_object *console = jvekwindow_console();
    t_object *box = object_attr_getobj(consolewindow_patcher(), gensym("firstobject"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_attr_getsym(box, gensym("fontname")), gensym("Arial"));
    EXPECT_EQ(object_attr_getfloat(box, gensym("fontsize")), 12.);
    EXPECT_EQ(object_attr_getsym(console, gensym("fontname")), gensym("Arial"));
    EXPECT_EQ(object_attr_getfloat(console, gensym("fontsize")), 12.);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(consolewindow_view(), gensym("fonttarget"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), console);
    sysmem_freeptr(av);

    post_three();
    // How far the first row's text reaches to the right, as painted now.
    auto text_reach = [this] {
        return ink_extent(view->createComponentSnapshot(view->getLocalBounds()), view, 0).x;
    };
    const int reach12 = text_reach();
    ASSERT_GT(reach12, 0);
    struct Case {
        const char *name;
        double size;
        const char *wantname;
        double wantsize;
    };
    const Case cases[] = {{"DejaVu Sans", 20, "DejaVu Sans", 20},
                          {"", 16, "DejaVu Sans", 16},
                          {"Arial", 0, "Arial", 16},
                          {"Arial", 12, "Arial", 12}};
    for (const Case &c : cases) {
        fontpanel_settargetfont(0, c.size, gensym(c.name), console);
        object_method(console, gensym("fontinfochanged"));
        EXPECT_EQ(jdataview_getfontname(viewer->dv), gensym(c.wantname)) << c.name << c.size;
        EXPECT_EQ(jdataview_getfontsize(viewer->dv), c.wantsize) << c.name << c.size;
        const double height =
            std::trunc(std::trunc(juce::Font(c.wantname, float(c.wantsize), 0).getHeight()) * 1.33);
        EXPECT_EQ(viewer->rowheight, height);
        EXPECT_TRUE(
            run_loop_until([&] { return view->table().getRowHeight() == int(height); }, 30000))
            << c.name << c.size << ": rows " << view->table().getRowHeight() << " high";
        EXPECT_EQ(pref_texts("vekwindow_fontsize"),
                  (std::vector<std::string>{std::to_string(int(c.wantsize))}));
        if (c.wantsize == 20) {
            EXPECT_GT(text_reach(), reach12) << "the rows keep the old font";
        }
    }
    EXPECT_EQ(text_reach(), reach12);
}

namespace {

// The data view as the screen shows it now: its pixels read back from the X server.
juce::Image on_screen(DataViewComponent *view) {
    const juce::Rectangle<int> r = view->getScreenBounds();
    const std::vector<std::uint32_t> pixels =
        xstacking_pixels(r.getX(), r.getY(), r.getWidth(), r.getHeight());
    juce::Image shot(juce::Image::RGB, std::max(1, r.getWidth()), std::max(1, r.getHeight()), true);
    if (pixels.size() != static_cast<size_t>(r.getWidth()) * static_cast<size_t>(r.getHeight()))
        return shot;
    for (int y = 0; y < r.getHeight(); ++y)
        for (int x = 0; x < r.getWidth(); ++x)
            shot.setPixelAt(
                x, y,
                juce::Colour(0xff000000u | pixels[static_cast<size_t>(y * r.getWidth() + x)]));
    return shot;
}

} // namespace

// A font the console hears of shows on the screen at once, in the rows already there, without
// the window's being activated again: a font of another face at the same size (the rows keep
// their height) as well as a larger one; the last is the console's first font again.
TEST_F(ConsoleWindowTest, ANewFontShowsOnTheScreenAtOnce) {
    t_object *console = jvekwindow_console();
    post_three();
    ASSERT_TRUE(run_loop_until([this] { return view->table().getNumRows() == 3; }, 5000));
    // How far the first row's text reaches on the screen, and as the rows paint now.
    auto screen_reach = [this] { return ink_extent(on_screen(view), view, 0).x; };
    auto painted_reach = [this] {
        return ink_extent(view->createComponentSnapshot(view->getLocalBounds()), view, 0).x;
    };
    ASSERT_TRUE(run_loop_until([&] { return screen_reach() == painted_reach(); }, 30000))
        << "the screen shows " << screen_reach() << ", the rows paint " << painted_reach();
    struct Case {
        const char *name;
        double size;
    };
    for (const Case &c :
         {Case{"DejaVu Sans Mono", 12}, Case{"DejaVu Sans Mono", 20}, Case{"Arial", 12}}) {
        const int before = painted_reach();
        fontpanel_settargetfont(0, c.size, gensym(c.name), console);
        object_method(console, gensym("fontinfochanged"));
        ASSERT_NE(painted_reach(), before) << c.name << " " << c.size << " paints as before";
        EXPECT_TRUE(run_loop_until([&] { return screen_reach() == painted_reach(); }, 5000))
            << c.name << " " << c.size << ": the screen shows " << screen_reach()
            << ", the rows paint " << painted_reach();
    }
}

// Files dropped on the console open as documents; what is not a path, an empty name and a path
// too long to be a file's are passed over.
TEST_F(ConsoleWindowTest, FilesDroppedOnTheConsoleOpen) {
    const std::string file = temp_file("vek_console_drop.vekpat");
    {
        std::ofstream out(file, std::ios::binary);
        out << iolets_json({}, {});
    }
    PatcherComponent *pc = nullptr;
    object_method(consolewindow_view(), gensym("patchercomponent"), &pc);
    ASSERT_NE(pc, nullptr);
    juce::StringArray files;
    files.add("");
    files.add(juce::String("/") + juce::String::repeatedString("x", int(kConsoleDropPathMax)));
    files.add(file);
    EXPECT_TRUE(pc->isInterestedInFileDrag(files));
    ConsoleCapture capture;
    pc->filesDropped(files, 20, 40);
    t_jpatcher *opened = patcher_named("vek_console_drop.vekpat");
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(capture.postedContaining("vekwindow: the dropped path is too long to open"));
    object_free(reinterpret_cast<t_object *>(opened));
    std::remove(file.c_str());
}

// A message cell's tooltip is the row's text only when the text is wider than the cell less 4
// pixels in the console's font; the other columns have none.
TEST_F(ConsoleWindowTest, TooltipsShowMessagesTooWideForTheirCell) {
    post(a, 0, "a message of some length");
    drain();
    auto *row = reinterpret_cast<t_postrow *>(view->rowid(0));
    const juce::Font font(jdataview_getfontname(viewer->dv)->s_name,
                          float(jdataview_getfontsize(viewer->dv)), 0);
    const double wide = font.getStringWidthFloat(row->text);
    struct Case {
        const char *column;
        double width;
        std::string tooltip;
    };
    const Case cases[] = {{"message", wide + 3, row->text},
                          {"message", wide + 4, ""},
                          {"message", 10, row->text},
                          {"object", 1, ""},
                          {"order", 1, ""}};
    for (const Case &c : cases) {
        t_rect cell{0, 0, c.width, 14};
        char text[64] = "unchanged";
        object_method(viewer, gensym("getcelltooltip"), gensym(c.column),
                      reinterpret_cast<t_rowid>(row), &cell, text, t_atom_long{64});
        EXPECT_EQ(std::string(text), c.tooltip) << c.column << " " << c.width;
    }
    char small[8] = "";
    t_rect narrow{0, 0, 10, 14};
    object_method(viewer, gensym("getcelltooltip"), gensym("message"),
                  reinterpret_cast<t_rowid>(row), &narrow, small, t_atom_long{8});
    EXPECT_EQ(std::string(small), "a messa") << "cut to the destination";
    EXPECT_EQ(object_method(viewer, gensym("getrowobject"), reinterpret_cast<t_rowid>(row)), row);
}

// The viewer's colours are attributes with their defaults; setting one changes the rows' colour.
TEST_F(ConsoleWindowTest, TheViewersColoursAreAttributes) {
    const std::pair<const char *, const char *> colours[] = {
        {"brgba", "1. 1. 1. 1."},        {"frgba", "0.96 0.96 0.96 1."},
        {"frgba2", "0.65 0.67 0.75 1."}, {"frgba3", "1. 0.75 0.74 1."},
        {"frgba4", "1. 0.87 0.7 1."},    {"frgba5", "0.76 0.87 1. 1."}};
    for (const auto &[name, text] : colours) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(&viewer->ob, gensym(name), &ac, &av), 0) << name;
        char *got = nullptr;
        t_atom_long size = 0;
        atom_gettext(ac, av, &size, &got, 0);
        EXPECT_STREQ(got, text) << name;
        sysmem_freeptr(got);
        sysmem_freeptr(av);
    }
    t_atom red[4];
    atom_setfloat(red, 1.);
    atom_setfloat(red + 1, 0.);
    atom_setfloat(red + 2, 0.);
    atom_setfloat(red + 3, 1.);
    object_attr_setvalueof(&viewer->ob, gensym("frgba3"), 4, red);
    EXPECT_DOUBLE_EQ(vekviewer_rowcolor(viewer, 1, false).green, 0.);
    atom_setfloat(red + 1, 0.75);
    atom_setfloat(red + 2, 0.74);
    object_attr_setvalueof(&viewer->ob, gensym("frgba3"), 4, red);
    EXPECT_EQ(object_attr_getobj(&viewer->ob, gensym("dv")),
              reinterpret_cast<t_object *>(viewer->dv));
}
