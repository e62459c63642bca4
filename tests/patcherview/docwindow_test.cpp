// documentation window tests: pages asked for by file name shown in one shared window that keeps
// its place, a click on a link to another class's page, the history commands with their states,
// search results, the separate flag, missing and damaged pages shown as a message in the window,
// and the placement of a style the window does not know.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "app/jwind.h"
#include "graphics/jclipboard.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "storage/docs/docindex.h"
#include "storage/docs/docsearch.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/docwindow/docwindow.h"
#include "ui/findbar/findcomponent.h"
#include "ui/markup/markup.h"
#include "ui/markup/markupcomponent.h"
#include "vek.h"

namespace {

// gensym interns its text, so equal strings give the same pointer; that is why a test can compare
// a style with `dw_sym("odd")` by plain equality.
t_symbol *dw_sym(const char *s) {
    return gensym(s);
}

// Several tests count on this exact wording. The `<o>` element is the page's one link, the click
// test's target; "doc" occurs in the title and in the link, which gives Find its two matches;
// "intervals" occurs once. Adding text or links here changes those counts.
constexpr const char *kMetroPage =
    "<kvoobject name=\"docmetro\"><digest>Outputs bangs at intervals</digest><description>See "
    "also <o>docprint</o>.</description></kvoobject>";
// The word "metro" must stay out of this page, because the search test expects one reference page
// among its results, the one for docmetro.
constexpr const char *kPrintPage =
    "<kvoobject name=\"docprint\"><digest>Writes to the console</digest></kvoobject>";

// Each test starts from its own temporary documentation tree, put on the search path and indexed,
// and reaches the window through the same messages and typed calls that menus and links use. The
// shared window, the menu chooser, the search path and the index are global, so TearDown has to
// undo them or one test would show through in the next.
class DocwindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        markup_initclass();
        docwindow_initclass();
        tree.write("docs/refpages/vek-ref/docmetro.vekref.xml", kMetroPage);
        tree.write("docs/refpages/vek-ref/docprint.vekref.xml", kPrintPage);
        // Neither element is closed, so the parser rejects the page; it still counts as a page of
        // the folder and turns up in the Related list as "broken".
        tree.write("docs/refpages/vek-ref/broken.vekref.xml", "<kvoobject><digest>");
        // Only docmetro gets a help patcher, so the example command has one page where it is
        // enabled and one, docprint, where it is grey.
        tree.write("docs/help/docmetro.vekhelp",
                   "{ \"patcher\" : { \"fileversion\" : 1, \"rect\" : [ 10.0, 10.0, 300.0, 200.0 "
                   "], \"boxes\" : [ ], \"lines\" : [ ] } }");
        // The word "metro" in the paragraph makes this the one tutorial result of the search test.
        tree.write("docs/tutorials/vek-tut/t1.vektut.xml",
                   "<chapter name=\"Tutorial 1: Timing\"><p>A metro ticks.</p></chapter>");
        char name[MAX_PATH_CHARS];
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(path_frompathname(tree.root().c_str(), &root, name), 0);
        ASSERT_EQ(path_addpath(root, 1, 0), 0);
        // Indexing comes last: the files have to be written and their root on the search path
        // before there is anything to find.
        docindex_buildall();
    }
    // Windows opened apart are freed from the list, since `docwindow_shared` does not report them.
    // The shared one is looked up afresh rather than remembered, because some tests have already
    // freed it and it is then null.
    void TearDown() override {
        for (t_object *w : separate)
            object_free(w);
        if (t_docwindow *shared = docwindow_shared()) object_free(shared);
        docwindow_setmenuchooser(nullptr);
        path_removepath(root);
        docindex_clear();
        docsearch_setroot("");
    }

    // Builds the window's creation arguments: page, optional style, then the separate flag.
    // Without a style the flag moves up to second place, so two atoms are passed instead of three.
    // The result may be the shared window that already exists, so two calls can return the same
    // pointer, and it must be freed once only.
    t_docwindow *open(const char *url, const char *style = nullptr, t_atom_long alt = 0) {
        t_atom args[3];
        short n = 0;
        atom_setsym(args + n++, dw_sym(url));
        if (style) atom_setsym(args + n++, dw_sym(style));
        atom_setlong(args + n++, alt);
        return static_cast<t_docwindow *>(
            object_new_typed(dw_sym("nobox"), dw_sym("docwindow"), n, args));
    }
    // Returns the markup source the page was given, tags included, not the text as laid out; the
    // search test can therefore look for an `<a href` in it. A window with no page or no text
    // gives an empty string, so a failed lookup shows as a failed expectation and not as a crash.
    static std::string boxtext(t_docwindow *x) {
        auto *m = reinterpret_cast<t_markup *>(x->page);
        return m && m->text ? m->text : "";
    }
    static void command(t_docwindow *x, const char *name) {
        t_atom rv;
        object_method_typed(x, dw_sym(name), 0, nullptr, &rv);
    }
    // The menus' answer, which the runtime's own question (the object and the command only)
    // must give too.
    static t_atom_long enabled(t_docwindow *x, const char *name) {
        // Starts at 0 so that a command the window leaves unanswered reads as disabled.
        t_atom_long out = 0;
        object_method(x, dw_sym("updatecommand"), dw_sym(name), &out);
        EXPECT_EQ(object_commandenabled(reinterpret_cast<t_object *>(x), dw_sym(name)) != 0,
                  out != 0)
            << name;
        return out;
    }
    // Sends the window the two words a link's href holds, such as "page" and
    // "docmetro.vekref.xml", without needing a laid out link or a mouse click.
    static void link(t_docwindow *x, const char *what, const char *arg) {
        t_atom atoms[2];
        atom_setsym(atoms, dw_sym(what));
        atom_setsym(atoms + 1, dw_sym(arg));
        object_method(x, dw_sym("linkaction"), static_cast<t_atom_long>(2), atoms);
    }

    TempFolder tree;
    t_pathid root = 0;
    // Windows opened with the separate flag while no shared one existed; a test that makes them
    // must list them here for TearDown to free.
    std::vector<t_object *> separate;
};

TEST_F(DocwindowTest, TwoPagesShowInOneWindowThatKeepsItsPlace) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->view, nullptr);
    ASSERT_NE(x->page, nullptr);
    EXPECT_EQ(docwindow_shared(), x);
    EXPECT_NE(boxtext(x).find("Outputs bangs at intervals"), std::string::npos) << boxtext(x);
    // The page was asked for by bare file name, but the window keeps the full file URL it resolved
    // to.
    EXPECT_EQ(std::string(x->url->s_name),
              "file://" + tree.full("docs/refpages/vek-ref/docmetro.vekref.xml"));
    MarkupComponent *c = markup_component(reinterpret_cast<t_markup *>(x->page));
    ASSERT_NE(c, nullptr);
    EXPECT_GT(c->getHypertext().getTokens().size(), 3u) << "the page is laid out in the window";
    // Copied before the second page opens: the same window comes back, so comparing with `x->rect`
    // later would otherwise compare the array with itself.
    const double place[4] = {x->rect[0], x->rect[1], x->rect[2], x->rect[3]};
    EXPECT_EQ(open("docprint.vekref.xml"), x);
    EXPECT_NE(boxtext(x).find("Writes to the console"), std::string::npos);
    EXPECT_EQ(std::vector<double>(x->rect, x->rect + 4), std::vector<double>(place, place + 4));
}

TEST_F(DocwindowTest, AClickOnAClassLinkOpensItsPageAndTheHistoryGoesBackAndForward) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "browser_back"), 0);
    HypertextComponent &h = markup_component(reinterpret_cast<t_markup *>(x->page))->getHypertext();
    ASSERT_EQ(h.getLinks().size(), 1u);
    const int token = h.getLinks()[0]->firstToken;
    // Token bounds are measured from the start of the text, so the borders are added to get a
    // point in the component's own coordinates.
    const juce::Point<float> at = h.getTokens()[static_cast<size_t>(token)].bounds.getCentre() +
                                  juce::Point<int>(h.horizontalBorder, h.verticalBorder).toFloat();
    // A single click made by hand: the component is both target and originator, and the press
    // position equals the current one with no drag, so press and release land on the same link.
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, {}, {}, {},
                             {}, {}, &h, &h, {}, at, {}, 1, false);
    h.mouseDown(e);
    h.mouseUp(e);
    EXPECT_NE(boxtext(x).find("Writes to the console"), std::string::npos) << boxtext(x);
    EXPECT_EQ(enabled(x, "browser_back"), 1);
    EXPECT_EQ(enabled(x, "browser_fwd"), 0);
    command(x, "browser_back");
    EXPECT_NE(boxtext(x).find("Outputs bangs"), std::string::npos);
    EXPECT_EQ(enabled(x, "browser_fwd"), 1);
    command(x, "browser_fwd");
    EXPECT_NE(boxtext(x).find("Writes to the console"), std::string::npos);
    // Going back first leaves docprint ahead in the history. Without this step the forward command
    // would be grey anyway, and the last check would prove nothing about dropping it.
    command(x, "browser_back");
    link(x, "page", "t1.vektut.xml");
    EXPECT_NE(boxtext(x).find("Tutorial 1: Timing"), std::string::npos) << boxtext(x);
    EXPECT_EQ(enabled(x, "browser_fwd"), 0) << "a new page drops the forward history";
}

TEST_F(DocwindowTest, ASearchShowsRankedResultsThatLinkToTheirPages) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    // "metro" matches the tutorial's paragraph and the docmetro page but not docprint, hence 2
    // results in all, one in each group, with the tutorials listed first.
    docwindow_search(x, dw_sym("metro"));
    const std::string text = boxtext(x);
    EXPECT_NE(text.find("2 total search results"), std::string::npos) << text;
    EXPECT_NE(text.find("Tutorials (1 results)"), std::string::npos);
    EXPECT_NE(text.find("Reference Pages (1 results)"), std::string::npos);
    EXPECT_LT(text.find("Tutorials"), text.find("Reference Pages"));
    EXPECT_NE(text.find("<a href=\"page docmetro.vekref.xml\">"), std::string::npos);
    link(x, "page", "docmetro.vekref.xml");
    EXPECT_NE(boxtext(x).find("Outputs bangs"), std::string::npos);
    command(x, "browser_back");
    EXPECT_NE(boxtext(x).find("Search Results"), std::string::npos) << "a search is a page";
    // Takes the route of text entered in the toolbar: the notification names the window's own
    // search box as its sender.
    object_method(x, dw_sym("notify"), dw_sym("box"), dw_sym("searchtext"), x->searchbox,
                  dw_sym(""));
    EXPECT_NE(boxtext(x).find("Search Results"), std::string::npos)
        << "empty text searches nothing";
}

TEST_F(DocwindowTest, TheRelatedMenuListsThePagesOfTheFolderAndOpensTheChosenOne) {
    // Static so that the lambda can fill it without a capture.
    static std::vector<std::string> listed;
    docwindow_setmenuchooser([](const std::vector<std::string> &titles) -> t_atom_long {
        listed = titles;
        // Choices count from 1: of "broken", "docmetro", "docprint", answer 2 is docmetro.
        return 2;
    });
    t_docwindow *x = open("docprint.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "browser_related"), 1);
    command(x, "browser_related");
    // The list is in alphabetical order and includes both the damaged page and the page now
    // showing.
    EXPECT_EQ(listed, (std::vector<std::string>{"broken", "docmetro", "docprint"}));
    EXPECT_NE(boxtext(x).find("Outputs bangs"), std::string::npos);
}

// A start indexes no pages: the first window that needs an index makes them.
TEST_F(DocwindowTest, APageShownBeforeAnyIndexHasItsFolderIndexedWhenAsked) {
    docindex_clear();
    t_docwindow *x = open("docprint.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "browser_related"), 1);
    // Index entries are keyed by the two folder names below docs, joined with a bar.
    EXPECT_NE(docindex_find(gensym("refpages|vek-ref")), nullptr);
}

TEST_F(DocwindowTest, MissingAndDamagedPagesShowAMessageInTheWindow) {
    // The capture has to exist before the page is opened, as the message is posted during that
    // call.
    ConsoleCapture console;
    t_docwindow *x = open("nosuch.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_NE(boxtext(x).find("No such page"), std::string::npos) << boxtext(x);
    EXPECT_TRUE(console.posted("docwindow: no documentation page named nosuch.vekref.xml"));
    // The result is not needed: the message window opened above is the shared one, so `x` shows
    // this page too.
    open("broken.vekref.xml");
    EXPECT_NE(boxtext(x).find("This page could not be shown"), std::string::npos);
    EXPECT_NE(boxtext(x).find("not well-formed"), std::string::npos);
    EXPECT_EQ(enabled(x, "browser_related"), 1) << "the window stays usable";
}

TEST_F(DocwindowTest, TheSeparateFlagOpensAnotherWindowOnlyWithoutASharedOne) {
    // While no shared window exists, the flag gives a new window each time and neither becomes the
    // shared one, so `a` and `b` differ. Once a plain open has made the shared window, the same
    // flag is overruled and the page goes there.
    t_docwindow *a = open("docmetro.vekref.xml", nullptr, 1);
    t_docwindow *b = open("docprint.vekref.xml", nullptr, 1);
    ASSERT_TRUE(a && b);
    separate = {&a->ob, &b->ob};
    EXPECT_NE(a, b);
    EXPECT_EQ(docwindow_shared(), nullptr);
    t_docwindow *shared = open("docmetro.vekref.xml");
    EXPECT_EQ(docwindow_shared(), shared);
    EXPECT_EQ(open("docprint.vekref.xml", nullptr, 1), shared);
}

TEST_F(DocwindowTest, AnUnknownStyleOpensAtTheDefaultPlaceAndClosesIntoTheSearchPlace) {
    // Copied by value before the window opens, because closing a window writes its place back into
    // the style rectangles.
    const std::vector<double> document(docwindow_stylerect(dw_sym("document")),
                                       docwindow_stylerect(dw_sym("document")) + 4);
    t_docwindow *x = open("docmetro.vekref.xml", "odd");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->style, dw_sym("odd"));
    t_rect asked{};
    object_attr_get_rect(x->patcher, dw_sym("defrect"), &asked);
    EXPECT_EQ((std::vector<double>{asked.x, asked.y, asked.width, asked.height}), document);
    // Saved before the free, after which `x` must not be read.
    const std::vector<double> closing(x->rect, x->rect + 4);
    object_free(x);
    EXPECT_EQ(std::vector<double>(docwindow_stylerect(dw_sym("search")),
                                  docwindow_stylerect(dw_sym("search")) + 4),
              closing);
}

// A reference page's example patcher is the help patcher named after it: the toolbar's button is
// grey when there is none, and opens it once, bringing the open one forward the second time.
TEST_F(DocwindowTest, TheExamplePatcherOfAReferencePageOpensFromTheWindow) {
    t_docwindow *x = open("docprint.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "browser_patch"), 0) << "no example for this page";
    open("docmetro.vekref.xml");
    EXPECT_EQ(enabled(x, "browser_patch"), 1);
    t_pathid folder = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname(tree.full("docs/help/docmetro.vekhelp").c_str(), &folder, name), 0);
    // Shows that no such window was open beforehand, so the one found after the command was opened
    // by it.
    EXPECT_EQ(jwind_findbyfilename(name, folder), nullptr);
    command(x, "browser_patch");
    t_object *example = jwind_findbyfilename(name, folder);
    ASSERT_NE(example, nullptr) << "the example opened in a window";
    command(x, "browser_patch");
    EXPECT_EQ(jwind_findbyfilename(name, folder), example) << "not a second copy";
    // The example is a patcher window of its own, which TearDown does not free.
    object_free(example);
}

// The page has no selection: Copy puts the whole page's text on the clipboard.
TEST_F(DocwindowTest, CopyPutsThePagesTextOnTheClipboard) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "copy"), 1);
    command(x, "copy");
    std::string text;
    ASSERT_TRUE(jclipboard_gettext(&text));
    EXPECT_NE(text.find("Outputs bangs at intervals"), std::string::npos) << text;
    EXPECT_EQ(text.find('<'), std::string::npos) << "no markup: " << text;
}

// Freeing the window's patcher (its window closed) frees the documentation window first; the view
// the patcher frees after it must not ask the freed window for its rectangle.
TEST_F(DocwindowTest, FreeingThePatcherFreesTheWindowAndLeavesTheViewNoOwner) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->view, nullptr);
    // After this call `x` is dangling, so the check goes through `docwindow_shared`; its null also
    // keeps TearDown from freeing the window again.
    object_free(x->patcher);
    EXPECT_EQ(docwindow_shared(), nullptr);
}

// Find (the Edit menu's, with its words) shows the window's find bar, marks every place on the
// page and steps through them round the ends; Done hides the bar and drops the marks.
TEST_F(DocwindowTest, FindMarksThePlacesOnThePageAndStepsThroughThem) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->view, nullptr);
    PatcherFrameComponent *frame = nullptr;
    object_method(x->view, dw_sym("getframecomponent"), &frame);
    ASSERT_NE(frame, nullptr);
    FindComponent &bar = frame->getFindBar();
    HypertextComponent &h = markup_component(reinterpret_cast<t_markup *>(x->page))->getHypertext();
    EXPECT_EQ(enabled(x, "find"), 1);
    t_atom word;
    // Upper case on purpose: both places on the page are in lower case, so the two matches show
    // that Find ignores case.
    atom_setsym(&word, dw_sym("DOC")); // "docmetro" (the title) and "docprint" (the link)
    t_atom rv;
    object_method_typed(x, dw_sym("find"), 1, &word, &rv);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.getSearchText(), "DOC");
    ASSERT_EQ(h.getMarks().size(), 2u);
    EXPECT_EQ(h.getCurrentMark(), 0);
    EXPECT_EQ(bar.getTopResults().getText(), "1 of 2 matches");
    struct Step {
        const char *message;
        int current;
    };
    // With two marks, numbered 0 and 1, the steps run 0 to 1, round the end to 0, backwards round
    // the start to 1, then back to 0. The return key steps forward like the Next button.
    for (const Step &step : {Step{"findnextclicked", 1}, Step{"findreturnkeypressed", 0},
                             Step{"findprevclicked", 1}, Step{"findprevclicked", 0}}) {
        object_method(x, dw_sym(step.message));
        EXPECT_EQ(h.getCurrentMark(), step.current) << step.message;
    }
    // Typed text: the bar tells its owner, the window, that the text changed.
    bar.getSearchField().setText("no such words", false);
    // The field's text was set with notification off, so the bar's message to its owner is sent by
    // hand.
    object_method(bar.owner, dw_sym("findtextchanged"));
    EXPECT_TRUE(h.getMarks().empty());
    EXPECT_EQ(bar.getTopResults().getText(), "0 matches");
    EXPECT_FALSE(bar.getButton(FindComponent::kNext).isEnabled());
    bar.getSearchField().setText("intervals", false);
    object_method(bar.owner, dw_sym("findtextchanged"));
    EXPECT_EQ(h.getMarks().size(), 1u);
    EXPECT_EQ(bar.getTopResults().getText(), "1 match");
    object_method(x, dw_sym("finddoneclicked"));
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(h.getMarks().empty());
}

// The documentation has no copy on the web: the command says so in the console, with the page's
// file, and is grey for a page that is not a file.
TEST_F(DocwindowTest, OnlineDocumentationTellsWhereThePageIs) {
    t_docwindow *x = open("docmetro.vekref.xml");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(enabled(x, "browser_web"), 1);
    // Capturing starts after the page is open, since the check below wants exactly one line in the
    // console.
    ConsoleCapture console;
    command(x, "browser_web");
    const std::string file = tree.root() + "/docs/refpages/vek-ref/docmetro.vekref.xml";
    EXPECT_EQ(console.texts(),
              std::vector<std::string>{"There is no online copy of the documentation: every "
                                       "page comes with Vek. This page is " +
                                       file + "."});
    docwindow_search(x, dw_sym("metro"));
    EXPECT_EQ(enabled(x, "browser_web"), 0) << "search results are no file";
    // Asks for the text directly, because the command is grey for such a page and the window would
    // not normally show it.
    EXPECT_EQ(docwindow_webtext("http://example.invalid/x"),
              "There is no online copy of the documentation: every page comes with Vek. This "
              "page is not a file.");
}

} // namespace
