// Window messages on a real window: sub-commands queued and applied by "exec", the queries'
// replies through the bound reply outlet, the size limits, and the old text "savewindow" writes.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/support/console_capture.h"
#include "tests/ui/jwind_test_support.h"
#include "ui/window/jwind_internal.h"
#include "vek.h"

namespace {

// Drives a window through its text messages and compares the queue, the attributes, the replies
// and the saved text with what is expected. A test's send parses text into atoms and passes them
// to the window's "window" method; flags and rectangles wait in the window's pending fields until
// "exec" is sent, while queries answer at once. Replies leave through an outlet that SetUp
// publishes under the symbol "g_thispatcher_out", reach a Listener and end up as text in
// g_replies. That list is shared by the tests and emptied by SetUp, and by a test that checks
// several rounds of replies.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Receives the replies: each "window" message as its text.
struct Listener {
    // The object header comes first, so a Listener pointer and a t_object pointer name the same
    // address.
    t_object ob;
};

std::vector<std::string> g_replies;

// Starts with a null buffer and size 0, so atom_gettext allocates the text, and the copy is taken
// before the buffer is released. No text gives an empty string.
std::string text_of(t_ptr_int argc, t_atom *argv) {
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(static_cast<t_atom_long>(argc), argv, &size, &text, 0);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

void *listener_window(Listener *, t_symbol *, t_ptr_int argc, t_atom *argv) {
    g_replies.push_back(text_of(argc, argv));
    return nullptr;
}

t_class *listener_class() {
    static t_class *c = [] {
        t_class *k = class_new("jwstest_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, as_method(listener_window), "window", ATOM_LISTARGS, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// Atoms from text, as a message box would send them.
std::vector<t_atom> atoms(const std::string &text) {
    // atom_setparse allocates the atoms when given a null pointer and a count of 0. They are
    // copied into the vector so that the buffer can be released here.
    t_atom_long n = 0;
    t_atom *v = nullptr;
    atom_setparse(&n, &v, text.c_str());
    std::vector<t_atom> out(v, v + n);
    if (v) sysmem_freeptr(v);
    return out;
}

class JwindScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_replies.clear();
        owner = testowner_new(true, 40, 50, 300, 200);
        window = testowner_window(owner);
        ASSERT_NE(window, nullptr);
        listener = static_cast<t_object *>(object_alloc(listener_class()));
        // The sender exists only to carry the outlet, so it can reuse the listener's class; what
        // it sends arrives at the listener.
        sender = static_cast<t_object *>(object_alloc(listener_class()));
        replies = outlet_append(sender, nullptr, nullptr);
        outlet_add(replies, listener);
        kept = S("g_thispatcher_out")->s_thing;
        // The symbol holds the address of the fixture's replies member, not the outlet itself,
        // hence the cast. The member must therefore stay in place and set for as long as the
        // symbol is bound.
        S("g_thispatcher_out")->s_thing = reinterpret_cast<t_object *>(&replies);
    }
    void TearDown() override {
        // The symbol is restored first, since it points into this fixture. The window then goes
        // before the owner whose content it may show, and the sender before the listener its
        // outlet is connected to.
        S("g_thispatcher_out")->s_thing = kept;
        object_free(window);
        testowner_free(owner);
        object_free(sender);
        object_free(listener);
    }
    void send(const std::string &text) {
        std::vector<t_atom> a = atoms(text);
        object_method_typed(window, S("window"), static_cast<t_atom_long>(a.size()), a.data(),
                            nullptr);
    }
    t_jwind *J() const { return reinterpret_cast<t_jwind *>(window); }
    // Copies the names of the first pendingcount entries, in the order they were queued.
    std::vector<std::string> queued() const {
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < J()->pendingcount; ++i)
            out.emplace_back(J()->pendingflags[i]->s_name);
        return out;
    }

    TestOwner *owner = nullptr;
    t_object *window = nullptr;
    t_object *listener = nullptr;
    t_object *sender = nullptr;
    t_outlet *replies = nullptr;
    t_object *kept = nullptr;
};

TEST_F(JwindScriptTest, SubcommandsQueueFlags) {
    struct Case {
        const char *message;
        std::vector<std::string> queue; // the whole queue afterwards
    };
    // Nothing sends "exec" between the cases, so each expected queue contains the ones before it.
    // The first case also shows that reading the flags stops at a number: "float" after the 5 is
    // not queued. "zoom 1" queues "maximize" and a bare "zoom" queues "restore".
    const Case cases[] = {
        {"flags nogrow nozoom 5 float", {"nogrow", "nozoom"}},
        {"title", {"nogrow", "nozoom", "title"}},
        {"notitle", {"nogrow", "nozoom", "title", "notitle"}},
        {"zoom 1", {"nogrow", "nozoom", "title", "notitle", "maximize"}},
        {"zoom", {"nogrow", "nozoom", "title", "notitle", "maximize", "restore"}},
        {"nomenu", {"nogrow", "nozoom", "title", "notitle", "maximize", "restore", "nomenu"}},
    };
    for (const Case &c : cases) {
        send(c.message);
        EXPECT_EQ(queued(), c.queue) << c.message;
    }
    // Seven flags are already queued, so 13 of these 21 letters fit (7 + 13 = 20) and the last one
    // kept is "m".
    send("flags a b c d e f g h i j k l m n o p q r s t u");
    EXPECT_EQ(J()->pendingcount, 20); // the twenty-first and later are dropped
    EXPECT_EQ(queued().back(), "m");
}

TEST_F(JwindScriptTest, SizeAndWindowrectApplyOnExec) {
    struct Case {
        const char *message;
        const char *attr;
        double expected[4];
    };
    // The messages give left, top, right and bottom, the attributes hold x, y, width and height:
    // 10 10 110 60 becomes 10, 10, 100, 50. The second case expects the first one's rectangle
    // still in place, so the order of the cases matters.
    const Case cases[] = {
        {"size 10 10 110 60", "rect", {10, 10, 100, 50}},
        {"size 10 10 110", "rect", {10, 10, 100, 50}}, // three numbers: nothing queued
        {"windowrect 20 30 220 130", "windowrect", {20, 30, 200, 100}},
    };
    for (const Case &c : cases) {
        send(c.message);
        send("exec");
        double r[4] = {};
        object_attr_getdouble_array(&owner->ob, S(c.attr), 4, r);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(r[i], c.expected[i]) << c.message << " " << i;
        // The kind goes back to 0 after "exec", so an old rectangle is not applied again by the
        // next one.
        EXPECT_EQ(J()->pendingrectkind, 0) << c.message;
    }
}

TEST_F(JwindScriptTest, ExecAppliesTheFlagsWithOneRecreation) {
    // The window is shown first, so that the change of flags has a visible window to remake. Four
    // flags in one "exec" must cost one recreation, not four.
    object_method(window, S("vis"));
    send("flags notitle float nogrow nozoom");
    send("exec");
    EXPECT_EQ(owner->recreated, 1);
    EXPECT_EQ(J()->pendingcount, 0);
    EXPECT_TRUE(J()->window->hasNoTitleBar);
    EXPECT_TRUE(J()->window->isFloating);
    EXPECT_FALSE(J()->window->isResizable());
    EXPECT_FALSE(J()->window->wantsZoomButton);
    EXPECT_EQ(object_attr_getlong(window, S("hasvertscroll")), 0);
    send("gettitle");
    // The reply has its own fixed order (grow, close, zoom, float, minimize), whatever order the
    // flags were sent in.
    send("getflags");
    // Without a title bar the window has no buttons at all.
    EXPECT_EQ(g_replies, (std::vector<std::string>{
                             "notitle", "flags nogrow noclose nozoom float nominimize"}));
    g_replies.clear();
    // Reverses the first batch. "noclose" and "nominimize" are named here because the title bar,
    // and with it the buttons, comes back.
    send("flags title nofloat grow zoom noclose nominimize");
    send("exec");
    EXPECT_EQ(owner->recreated, 2);
    send("gettitle");
    send("getflags");
    EXPECT_EQ(g_replies,
              (std::vector<std::string>{"title", "flags grow noclose zoom nofloat nominimize"}));
}

TEST_F(JwindScriptTest, RectangleQueriesReplyFromTheOwner) {
    const double rect[4] = {10.7, 20.2, 100.9, 50.5};
    // The fractions show that each number is cut to an integer before the corner is added up: 10 +
    // 100 gives 110, where 10.7 + 100.9 would give 111. The window rectangle is the one from
    // SetUp, 40 + 300 and 50 + 200. The const_cast is there because the setter takes a pointer to
    // non-const.
    object_attr_setdouble_array(&owner->ob, S("rect"), 4, const_cast<double *>(rect));
    const double visible[4] = {0, 0, 300, 180};
    object_attr_setdouble_array(&owner->ob, S("visiblecanvasrect"), 4,
                                const_cast<double *>(visible));
    send("getsize");
    send("getwindowrect");
    send("getvisiblecanvasrect");
    EXPECT_EQ(g_replies, (std::vector<std::string>{"size 10 20 110 70", "windowrect 40 50 340 250",
                                                   "visiblecanvasrect 0 0 300 180"}));
    g_replies.clear();
    // TearDown puts the earlier binding back, so the null does not outlast the test.
    S("g_thispatcher_out")->s_thing = nullptr; // no reply outlet: no reply
    send("getsize");
    EXPECT_TRUE(g_replies.empty());
}

TEST_F(JwindScriptTest, BadArgumentsAreReported) {
    ConsoleCapture console;
    // Two kinds of bad message: a list that starts with a number has no sub-command name, and an
    // empty list has nothing at all. Each one is reported once.
    t_atom three;
    atom_setlong(&three, 3);
    object_method_typed(window, S("window"), 1, &three, nullptr);
    object_method_typed(window, S("window"), 0, nullptr, nullptr);
    EXPECT_EQ(console.texts(), (std::vector<std::string>{"patcher: window: bad arguments",
                                                         "patcher: window: bad arguments"}));
}

TEST_F(JwindScriptTest, ConstrainClampsTheLimits) {
    struct Case {
        const char *message;
        int minw, minh, maxw, maxh;
    };
    // Sizes below 50 are raised to 50, sizes above 32768 cut to it, and a maximum below the
    // minimum is raised to the minimum: 100 100 80 80 gives 100 for all four. Omitted values fall
    // back to the defaults, so a case keeps nothing of the one before. No "exec" is needed.
    const Case cases[] = {
        {"constrain 20 20", 50, 50, 32768, 32768},
        {"constrain 100 100 80 80", 100, 100, 100, 100},
        {"constrain", 50, 50, 32768, 32768},
        {"constrain 60 70 400 99999", 60, 70, 400, 32768},
        {"constraincontent 200 150 800 600", 200, 150, 800, 600}, // no frame under Xvfb
    };
    for (const Case &c : cases) {
        send(c.message);
        const juce::ComponentBoundsConstrainer &k = J()->window->getPatcherSizeLimits();
        EXPECT_EQ(k.getMinimumWidth(), c.minw) << c.message;
        EXPECT_EQ(k.getMinimumHeight(), c.minh) << c.message;
        EXPECT_EQ(k.getMaximumWidth(), c.maxw) << c.message;
        EXPECT_EQ(k.getMaximumHeight(), c.maxh) << c.message;
    }
    // The content limits are remembered apart from the constrainer's. A plain "constrain" sets
    // them back to 0, so only one of the two forms is in force.
    EXPECT_EQ(J()->contentlimits[2], 800);
    send("constrain 60 60");
    EXPECT_EQ(J()->contentlimits[2], 0);
}

TEST_F(JwindScriptTest, SavewindowWritesTheVocabularyBack) {
    const double rect[4] = {10, 20, 400, 300};
    object_attr_setdouble_array(&owner->ob, S("rect"), 4, const_cast<double *>(rect));
    send("flags nozoom float");
    send("exec");
    // Sent after "exec" and without another one, yet it is in the saved text, since limits do not
    // wait in the queue.
    send("constraincontent 100 80 900 700");
    t_binbuf *b = binbuf_new();
    object_method(window, S("savewindow"), b, S("#Q"));
    // Eight bytes are only a start: the handle is resized to hold the text. The length comes back
    // in size, and the string is built from that and not from a terminator.
    t_handle *text = sysmem_newhandle(8);
    t_ptr_size size = 0;
    binbuf_totext(b, text, &size);
    // The two flags sent are completed with the current state of the others. The size line turns
    // x, y, width and height into corners again (10 + 400 = 410, 20 + 300 = 320), and "exec"
    // stands last so that reading the lines back applies them.
    EXPECT_EQ(std::string(text->h_data, size),
              "#Q window flags grow close nozoom float menu minimize;\r\n"
              "#Q window constraincontent 100 80 900 700;\r\n"
              "#Q window size 10 20 410 320;\r\n"
              "#Q window title;\r\n"
              "#Q window exec;\r\n");
    sysmem_freehandle(text);
    object_free(b);
}

} // namespace
