// web box tests, with a browser layer that loads nothing: a local page loads and reports its
// title and address; a URL set before any view loads half a second after the first view shows;
// the visited pages and the back and forward stack (also with two views); links of the
// program's schemes become messages to the application object and out of the outlet; the words
// of such links; failed navigations, drops, the history file and the patcher title.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/time/sched_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/env_scope.h"
#include "tests/support/temp_folder.h"
#include "tests/web/fakeweblayer.h"
#include "ui/web/jweb.h"
#include "ui/web/mywebcomponent.h"
#include "ui/web/webbrowserlayer.h"
#include "vek.h"

namespace {

// Records what reaches it as "selector atoms".
struct WebRecorder {
    // The header must stay the first member, because the recorder is handed around as a pointer to
    // its t_object.
    t_object ob;
    // Not owned: the vector must outlive the recorder, which writes to it on each message.
    std::vector<std::string> *heard;
};

t_class *g_webrecorder = nullptr;

// Writes each atom with a space before it, so the result can be appended straight to a selector.
// Numbers get a type mark, "(l)" for a long and "(f)" for a float, which lets a test tell the long
// 1 from the symbol "1".
std::string web_atomstext(t_atom_long argc, t_atom *argv) {
    std::string s;
    for (t_atom_long i = 0; i < argc; ++i) {
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(1, argv + i, &size, &text, ATOM_GETTEXT_SYM_RAW);
        s += " " + std::string(text ? text : "");
        if (argv[i].a_type == ATOM_LONG) s += "(l)";
        if (argv[i].a_type == ATOM_FLOAT) s += "(f)";
        // atom_gettext allocates the text because it is given a null pointer and a zero size, so
        // it has to be freed for each atom.
        if (text) sysmem_freeptr(text);
    }
    return s;
}

// Handles all the selectors registered in webrecorder_new(); the symbol passed in tells which one
// arrived, and it becomes the first word of the entry.
void *webrecorder_anything(WebRecorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    x->heard->push_back(s->s_name + web_atomstext(argc, argv));
    return nullptr;
}

WebRecorder *webrecorder_new(std::vector<std::string> *heard) {
    // The class is registered once and kept in g_webrecorder, so recorders made by later tests
    // share it.
    if (!g_webrecorder) {
        t_class *c =
            class_new("jweb_test_recorder", nullptr, nullptr, sizeof(WebRecorder), nullptr, 0);
        // The messages the application object gets from links in these tests.
        for (const char *s : {"anything", "openrefpage", "openfilefront"})
            class_addmethod(c, as_method(webrecorder_anything), s, ATOM_LISTARGS, 0);
        class_register(gensym("nobox"), c);
        g_webrecorder = c;
    }
    auto *r = static_cast<WebRecorder *>(object_alloc(g_webrecorder));
    r->heard = heard;
    return r;
}

class JwebTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jweb_initclass();
        patcher = new_patcher();
        box = reinterpret_cast<t_jweb *>(
            new_box(patcher, R"({"vekclass": "jweb", "patching_rect": [0, 0, 320, 240]})"));
        // A failed ASSERT leaves SetUp() at once, so the lines below never reach through a null
        // box.
        ASSERT_NE(box, nullptr);
        recorder = webrecorder_new(&heard);
        // Connects the recorder straight to the box's outlet, with no patch cord or second box, so
        // whatever the box sends ends up in heard.
        outlet_add(static_cast<struct outlet *>(box->outlet), &recorder->ob);
    }
    void TearDown() override {
        // The patcher goes first and takes the box and its outlet with it, so the outlet is gone
        // before the recorder it sends to.
        object_free(patcher);
        object_free(recorder);
    }

    t_object *ob() { return &box->b.b_ob; }

    // A view shows the box (a component without a patcher view) and its browser.
    FakeWebLayer *show() {
        object_method(ob(), gensym("newpatcherview"), nullptr);
        // Null after the first view of a box with no address, since the layer is made only by the
        // first navigation. Tests therefore fetch the layer again from all() after read().
        return FakeWebLayer::all().empty() ? nullptr : FakeWebLayer::all().back();
    }

    void read(const std::string &url) { object_method(ob(), gensym("read"), gensym(url.c_str())); }

    // The layer loads the address and finishes it.
    void visit(FakeWebLayer *layer, const std::string &url) {
        // The layer must already exist, so the first page of a test goes through read() and a
        // lookup in all() instead. Finishing is what enters the page in the stack and the history.
        read(url);
        layer->finish();
    }

    // Writes a small HTML file and returns its address. The title goes in as it is, without
    // escaping, and finish() reads it back from the file.
    std::string page(const char *name, const char *title) {
        folder.write(name, std::string("<html><head><title>") + title +
                               "</title></head><body>x</body></html>");
        return "file://" + folder.full(name);
    }

    // Lists the addresses from index 0, which is the newest page. A box that has no stack yet
    // gives an empty list.
    std::vector<std::string> stack() {
        std::vector<std::string> out;
        for (t_atom_long i = 0; box->stack && i < linklist_getsize(box->stack); ++i)
            out.push_back(static_cast<t_symbol *>(linklist_getindex(box->stack, i))->s_name);
        return out;
    }

    bool can(const char *what) {
        // The start value is neither yes nor no. Only a method that really writes 1 gives true,
        // and one that leaves the answer alone gives false.
        char answer = 2;
        object_method(ob(), gensym(what), &answer);
        return answer == 1;
    }

    // Members are destroyed in reverse order and after TearDown(), so the fake factory stays
    // installed until the patcher is freed, and heard outlives the recorder that points to it.
    FakeWebLayer::Install fake;
    TempFolder folder;
    t_jpatcher *patcher = nullptr;
    t_jweb *box = nullptr;
    WebRecorder *recorder = nullptr;
    std::vector<std::string> heard;
};

TEST_F(JwebTest, ALocalPageLoadsAndReportsItsTitleAndAddress) {
    FakeWebLayer *layer = show();
    EXPECT_EQ(layer, nullptr) << "the browser comes with the first navigation";
    const std::string url = page("a.html", "Page A");
    read(url);
    layer = FakeWebLayer::all().back();
    ASSERT_EQ(layer->navigations, std::vector<std::string>{url});
    EXPECT_EQ(box->url, gensym(url.c_str()));
    layer->finish();
    // The order follows finish(), which reports the title before the finished page.
    EXPECT_EQ(heard, (std::vector<std::string>{"title Page A", "url " + url}));
    heard.clear();
    object_method(ob(), gensym("gethistory"));
    ASSERT_EQ(heard.size(), 2u);
    // Searching from position 0 only makes this a prefix test. Address, title and a view count of
    // 1 are fixed, while the rest of the line differs from run to run and is not compared.
    EXPECT_EQ(heard[0].rfind("history " + url + " Page A 1(l) ", 0), 0u) << heard[0];
    EXPECT_EQ(heard[1], "history done");
}

TEST_F(JwebTest, GetHistoryBeforeAnyPageFinishedSendsNothing) {
    show();
    // The page is asked for but finish() is never called, so there is no visited page to report.
    read(page("a.html", "A"));
    object_method(ob(), gensym("gethistory"));
    EXPECT_TRUE(heard.empty());
}

TEST_F(JwebTest, AnAddressSetBeforeAnyViewLoadsHalfASecondAfterTheFirstViewShows) {
    const std::string url = page("a.html", "A");
    read(url);
    EXPECT_EQ(box->pendingurl, gensym(url.c_str()));
    // Taken before the view shows, so the delay starts at this time or later and cannot have run
    // out at now + 499.
    const double now = clock_fgettime();
    show();
    EXPECT_EQ(box->pendingurl, nullptr);
    double at = now + 499;
    // The time is handed to the scheduler, so the test steps over the half second without
    // sleeping.
    sched_poll(1, &at);
    sched_dequeue();
    EXPECT_TRUE(FakeWebLayer::all().empty()) << "nothing before half a second";
    at = now + 501;
    sched_poll(1, &at);
    sched_dequeue();
    ASSERT_EQ(FakeWebLayer::all().size(), 1u);
    EXPECT_EQ(FakeWebLayer::all().back()->navigations, std::vector<std::string>{url});
}

TEST_F(JwebTest, AnEmptyAddressChangesNothing) {
    show();
    const std::string url = page("a.html", "A");
    read(url);
    // The address can come in through the attribute or the "read" message, and both must ignore an
    // empty one. The single navigation counted below is the one for the first page.
    object_attr_setsym(ob(), gensym("url"), gensym(""));
    read("");
    EXPECT_EQ(box->url, gensym(url.c_str()));
    EXPECT_EQ(FakeWebLayer::all().back()->navigations.size(), 1u);
}

TEST_F(JwebTest, BackAndForwardStepThroughTheStackAndANewPageDropsThePagesAhead) {
    show();
    const std::string a = page("a.html", "A"), b = page("b.html", "B"), c = page("c.html", "C"),
                      d = page("d.html", "D");
    read(a);
    FakeWebLayer *layer = FakeWebLayer::all().back();
    layer->finish();
    visit(layer, b);
    visit(layer, c);
    // The newest page is at the front, so going back means moving to a higher index.
    EXPECT_EQ(stack(), (std::vector<std::string>{c, b, a}));
    EXPECT_TRUE(can("canback"));
    EXPECT_FALSE(can("canforward"));
    object_method(ob(), gensym("back"));
    EXPECT_EQ(layer->navigations.back(), b);
    layer->finish();
    object_method(ob(), gensym("back"));
    EXPECT_EQ(layer->navigations.back(), a);
    layer->finish();
    EXPECT_EQ(stack(), (std::vector<std::string>{c, b, a})) << "stepping keeps the entries";
    // The position counts from the newest entry: 0 is c, 1 is b and 2 is a. Two steps back from c
    // end at 2, the last entry, so there is nothing further back.
    EXPECT_EQ(box->stackpos, 2);
    EXPECT_FALSE(can("canback"));
    EXPECT_TRUE(can("canforward"));
    const size_t before = layer->navigations.size();
    object_method(ob(), gensym("back"));
    EXPECT_EQ(layer->navigations.size(), before) << "a step off the stack does nothing";
    // Moves from position 2 to 1, which is b. The step back below returns to a, so the new page is
    // visited with both b and c still ahead.
    object_method(ob(), gensym("forward"));
    EXPECT_EQ(layer->navigations.back(), b);
    layer->finish();
    object_method(ob(), gensym("back"));
    layer->finish();
    visit(layer, d);
    // Visiting d from position 2 drops c and b, puts d in front of a and sets the position to 0.
    EXPECT_EQ(stack(), (std::vector<std::string>{d, a}));
    EXPECT_EQ(box->stackpos, 0);
}

TEST_F(JwebTest, WithTwoViewsBackMovesOneStepAndBothShowThePage) {
    show();
    show();
    const std::string a = page("a.html", "A"), b = page("b.html", "B"), c = page("c.html", "C");
    read(a);
    // One read makes a layer for each view, and all() lists them in the order they were made.
    ASSERT_EQ(FakeWebLayer::all().size(), 2u);
    FakeWebLayer *first = FakeWebLayer::all()[0], *second = FakeWebLayer::all()[1];
    // Only the first view's layer ever finishes a page, so each page is entered once although both
    // views were told to load it.
    first->finish();
    visit(first, b);
    visit(first, c);
    object_method(ob(), gensym("back"));
    EXPECT_EQ(box->stackpos, 1);
    EXPECT_EQ(first->navigations.back(), b);
    EXPECT_EQ(second->navigations.back(), b);
    // The four are a, b and c from the reads, then b again from the step back.
    EXPECT_EQ(second->navigations.size(), 4u) << "each view navigated once for the step";
}

TEST_F(JwebTest, ReloadingTheNewestPageChangesNeitherItsCountNorItsTime) {
    show();
    const std::string a = page("a.html", "A");
    read(a);
    FakeWebLayer *layer = FakeWebLayer::all().back();
    layer->finish();
    auto *h = static_cast<t_jweb_history *>(linklist_getindex(box->history, 0));
    // A mark that no real access time would match, so any update of the entry shows up below.
    h->last_access = 7;
    object_method(ob(), gensym("reload"));
    EXPECT_EQ(layer->refreshes, 1);
    layer->finish();
    EXPECT_EQ(h->views, 1);
    EXPECT_EQ(h->last_access, 7);
    visit(layer, page("b.html", "B"));
    visit(layer, a);
    // Here b came in between, so the second visit to a raises its count from 1 to 2. The entry is
    // reused, which leaves two entries in the history and not three.
    EXPECT_EQ(h->views, 2) << "a page visited again after another counts";
    EXPECT_EQ(linklist_getsize(box->history), 2);
}

TEST_F(JwebTest, AHostWithoutPathGainsTheRootSlashInTheHistory) {
    t_jweb_history *h = jweb_addhistory("http://example.org", box, gensym("T"));
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->url->s_name, "http://example.org/");
    // An empty address makes no entry, and callers get null for it.
    EXPECT_EQ(jweb_addhistory("", box, gensym("T")), nullptr);
}

TEST_F(JwebTest, AVekmessageLinkLeavesTheOutletAndThePageStays) {
    show();
    const std::string a = page("a.html", "A");
    read(a);
    FakeWebLayer *layer = FakeWebLayer::all().back();
    layer->finish();
    heard.clear();
    layer->click("vekmessage:play/1/2.5");
    // The words after the scheme become the arguments, typed by their form: "play" stays a symbol,
    // "1" becomes a long and "2.5" a float.
    EXPECT_EQ(heard, std::vector<std::string>{"vekmessage play 1(l) 2.5(f)"});
    EXPECT_EQ(layer->loading, a) << "the link does not navigate";
}

// The reference window belongs to the application: a link asks it through an application
// message, which this test's application object records.
TEST_F(JwebTest, AVekLinkIsAMessageToTheApplicationWithNoEmptyLastArgument) {
    std::vector<std::string> app;
    WebRecorder *fakeapp = webrecorder_new(&app);
    t_symbol *vek = gensym("vek");
    auto *saved = vek->s_thing;
    // The symbol's s_thing is where the application object is found, so the recorder takes its
    // place for the length of the test.
    vek->s_thing = reinterpret_cast<decltype(saved)>(&fakeapp->ob);
    show();
    read(page("a.html", "A"));
    FakeWebLayer *layer = FakeWebLayer::all().back();
    // The slash at the end must not add an empty argument after "metro".
    layer->click("vek:openrefpage/metro/");
    // Each "%20" becomes a space inside its word, so the file name stays one argument.
    layer->click("vek:openfilefront/my%20file.vekpat/my%20file.vekpat");
    // With no words there is no selector to send, so this link leaves no entry in app.
    layer->click("vek:");
    // Restored before the recorder is freed, so the symbol never points to a dead object. No
    // ASSERT may come between the swap and this line, because it would leave the test early.
    vek->s_thing = saved;
    object_free(fakeapp);
    EXPECT_EQ(app, (std::vector<std::string>{"openrefpage metro",
                                             "openfilefront my file.vekpat my file.vekpat"}));
    // All three links were refused as navigations, so the layer still holds the local page.
    EXPECT_EQ(layer->loading.rfind("file://", 0), 0u);
}

// A word is a number only if all of it reads as one, with an optional minus sign and at most one
// point. "1.2.3" and "12a" stay symbols, as do "-" and ".", which have no digits.
TEST(JwebWords, WordsBecomeAtomsByTheirForm) {
    struct Case {
        const char *word;
        short type;
        const char *text;
    } cases[] = {{"", ATOM_SYM, ""},           {"x", ATOM_SYM, "x"},
                 {"7", ATOM_LONG, "7"},        {"-12", ATOM_LONG, "-12"},
                 {"2.5", ATOM_FLOAT, "2.5"},   {"-0.5", ATOM_FLOAT, "-0.5"},
                 {"1.2.3", ATOM_SYM, "1.2.3"}, {"-", ATOM_SYM, "-"},
                 {"12a", ATOM_SYM, "12a"},     {".", ATOM_SYM, "."}};
    for (const Case &c : cases) {
        t_atom a = jweb_wordtoatom(c.word);
        EXPECT_EQ(atom_gettype(&a), c.type) << c.word;
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(1, &a, &size, &text, ATOM_GETTEXT_SYM_RAW);
        EXPECT_STREQ(text ? text : "", c.text) << c.word;
        if (text) sysmem_freeptr(text);
    }
}

// The link is split before its escapes are decoded, so "%2F" gives a word "/" instead of a new
// split. A slash at the end adds no word, but two in the middle leave an empty one between them. A
// backslash that protects a slash stays in the word.
TEST(JwebWords, SlashesSplitALinkUnlessFirstOrEscaped) {
    struct Case {
        const char *rest;
        std::vector<std::string> words;
    } cases[] = {
        {"play/1/2.5", {"play", "1", "2.5"}},
        {"a/b/", {"a", "b"}},
        {"/a/b", {"/a", "b"}},
        {"a\\/b/c", {"a\\/b", "c"}},
        {"a//b", {"a", "", "b"}},
        {"my%20file/%2F", {"my file", "/"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jweb_linkwords(c.rest), c.words) << c.rest;
    // A word longer than 1023 characters is cut to that length, here from 3000.
    EXPECT_EQ(jweb_linkwords(std::string(3000, 'a') + "/b").front().size(), 1023u);
}

TEST_F(JwebTest, AFailedNavigationRestoresTheAddressAndReportsTheStatus) {
    show();
    const std::string a = page("a.html", "A");
    read(a);
    FakeWebLayer *layer = FakeWebLayer::all().back();
    layer->finish();
    heard.clear();
    read("file:///nowhere/missing.html");
    // Called in place of finish(), so the missing page never becomes a visited one and the box
    // falls back to the address and title of the first page.
    layer->fail(404);
    EXPECT_EQ(box->url, gensym(a.c_str()));
    EXPECT_EQ(box->title, gensym("A"));
    EXPECT_EQ(heard, std::vector<std::string>{"error 404(l)"});
}

TEST_F(JwebTest, OneDroppedFileLoadsAndTwoAreRefused) {
    show();
    folder.write("drop.html", "<title>Drop</title>");
    // Both atoms name the same good file, so only their number can be the reason for the refusal.
    t_atom two[2];
    atom_setsym(two, gensym(folder.full("drop.html").c_str()));
    atom_setsym(two + 1, gensym(folder.full("drop.html").c_str()));
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(ob(), gensym("candropfiles"))), 1);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(ob(), gensym("dropfiles"), static_cast<t_atom_long>(2), two)),
              0);
    // A refused drop must not even create the browser, which would come with a first navigation.
    EXPECT_TRUE(FakeWebLayer::all().empty());
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(ob(), gensym("dropfiles"), static_cast<t_atom_long>(1), two)),
              1);
    ASSERT_EQ(FakeWebLayer::all().size(), 1u);
    EXPECT_EQ(FakeWebLayer::all().back()->navigations.back(), "file://" + folder.full("drop.html"));
}

TEST_F(JwebTest, TheHistoryIsWrittenAsXmlInTheUsersFolder) {
    // Points the config folder into the temp folder, so the test neither reads nor changes the
    // history of the user who runs it.
    EnvScope config("XDG_CONFIG_HOME", folder.full("config"));
    folder.write("config/keep", "");
    show();
    const std::string a = page("a.html", "A & B"), b = page("b.html", "Bee");
    read(a);
    FakeWebLayer *layer = FakeWebLayer::all().back();
    layer->finish();
    visit(layer, b);
    t_atom arg;
    // The argument chooses the file: "_default" writes jweb_history.xml, and "_documentation"
    // further down writes a separate one.
    atom_setsym(&arg, gensym("_default"));
    object_method_typed(ob(), gensym("writehistory"), 1, &arg, nullptr);
    const std::string xml = folder.read("config/Orrelow/jweb_history.xml");
    EXPECT_NE(xml.find("encoding=\"utf-8\""), std::string::npos) << xml;
    const size_t first = xml.find("<history_entry url=\"" + b + "\" title=\"Bee\" views=\"1\"");
    // The ampersand of the title "A & B" has to be escaped in the XML attribute.
    const size_t second = xml.find("<history_entry url=\"" + a + "\" title=\"A &amp; B\"");
    EXPECT_NE(first, std::string::npos) << xml;
    EXPECT_NE(second, std::string::npos) << xml;
    EXPECT_LT(first, second) << "newest first";
    atom_setsym(&arg, gensym("_documentation"));
    object_method_typed(ob(), gensym("writehistory"), 1, &arg, nullptr);
    EXPECT_TRUE(folder.exists("config/Orrelow/jweb_documentation_history.xml"));
}

TEST_F(JwebTest, ThePageTitleBecomesThePatchersTitle) {
    object_attr_setlong(ob(), gensym("patcher_title"), 1);
    object_attr_setsym(ob(), gensym("patcher_title_prefix"), gensym("Help"));
    show();
    read(page("a.html", "Metro"));
    FakeWebLayer::all().back()->finish();
    // The prefix and the page title are joined with a colon and a space.
    EXPECT_EQ(object_attr_getsym(reinterpret_cast<t_object *>(patcher), gensym("title")),
              gensym("Help: Metro"));
}

TEST_F(JwebTest, RequestsReachTheBrowser) {
    show();
    read(page("a.html", "A"));
    FakeWebLayer *layer = FakeWebLayer::all().back();
    EXPECT_FALSE(layer->scrollbars) << "\"scrollbars\" is 0 by default";
    object_attr_setlong(ob(), gensym("scrollbars"), 1);
    EXPECT_TRUE(layer->scrollbars);
    object_method(ob(), gensym("bcopy"));
    object_method(ob(), gensym("selectall"));
    EXPECT_EQ(layer->commands, (std::vector<int>{15, 31}));
    // The fake layer answers yes to the copy command alone, so these two checks show that the box
    // passes on the browser's answer.
    EXPECT_TRUE(can("cancopy"));
    EXPECT_FALSE(can("canpaste"));
    object_method(ob(), gensym("findnextclicked"));
    EXPECT_TRUE(layer->finds.empty()) << "no find text yet";
}

} // namespace
