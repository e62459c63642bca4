// patcher utility object tests: "pcontrol" commands reaching only patcher boxes on the main
// thread and its help asked of the patcher, "active" following its window, "opened" reporting
// opened files through its queue, and "picture" keeping words and giving an image surface of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "objects/active.h"
#include "objects/creators.h"
#include "objects/opened.h"
#include "objects/pcontrol.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "tests/objects/objects_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;

// Services the queue until nothing is left waiting, so work queued by an element being serviced
// runs too. An element that requeued itself every time would keep this from returning.
void run_queue() {
    while (qelem_countwaiting(1 << 20) > 0)
        sched_dequeue();
}

// A receiver with one inlet that logs the direct calls outlet_msg makes, under a class name of
// its own.
struct Receiver {
    // Must stay first: the runtime and the casts here treat a Receiver pointer as a t_object
    // pointer.
    t_object ob;
    t_inlet *in;
    // Borrowed from the fixture and shared by its receivers, so entries from different boxes land
    // in one list in call order.
    Log *log;
};

// Like the other handlers, it logs the class name before the command, which is how a test tells a
// patcher box from another box.
void *receiver_wclose(Receiver *x) {
    x->log->push_back(std::string(object_classname(x)->s_name) + " wclose");
    return nullptr;
}

void *receiver_dblclick(Receiver *x) {
    x->log->push_back(std::string(object_classname(x)->s_name) + " dblclick");
    return nullptr;
}

void *receiver_setrock(Receiver *x, t_ptr_int a, t_ptr_int b) {
    x->log->push_back(std::string(object_classname(x)->s_name) + " setrock " + std::to_string(a) +
                      " " + std::to_string(b));
    return nullptr;
}

// The class gets no creator function because the tests allocate instances directly. ATOM_CCALL
// marks the handlers as taking plain C arguments, which is why setrock receives two integers and
// not a list of atoms.
t_class *receiver_class(const char *name) {
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Receiver), nullptr, 0);
    class_addmethod(c, as_method(receiver_wclose), "wclose", ATOM_CCALL, 0);
    class_addmethod(c, as_method(receiver_dblclick), "dblclick", ATOM_CCALL, 0);
    class_addmethod(c, as_method(receiver_setrock), "setrock", ATOM_CCALL, 0);
    return c;
}

// Sets the log by hand because object_alloc runs no C++ constructor. The inlet is kept because it,
// not the box, is what an outlet gets connected to.
Receiver *receiver_new(t_class *c, Log *log) {
    auto *x = static_cast<Receiver *>(object_alloc(c));
    x->log = log;
    x->in = inlet_append(&x->ob, nullptr, nullptr, nullptr);
    return x;
}

class PcontrolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Work left over from an earlier test would otherwise run in the middle of this one.
        run_queue();
        // Static, so each class is made once per process although SetUp runs before every test.
        static t_class *patcherclass = receiver_class("putest_patcher");
        static t_class *otherclass = receiver_class("putest_message");
        patcher = receiver_new(patcherclass, &log);
        box = receiver_new(patcherclass, &log);
        other = receiver_new(otherclass, &log);
        {
            // pcontrol has to be created while #P is bound to its patcher. The inner braces end
            // the binding right after construction.
            BindingScope scope(gensym("#P"), &patcher->ob);
            pcontrol = static_cast<t_object *>(pcontrol_new(gensym("pcontrol"), 0, nullptr));
        }
        ASSERT_NE(pcontrol, nullptr);
        auto *out = static_cast<t_outlet *>(outlet_nth(pcontrol, 0));
        // One outlet feeds both a patcher box and an ordinary box, so every command is offered to
        // both and the log shows which of them it reached.
        outlet_add(out, reinterpret_cast<t_object *>(box->in));
        outlet_add(out, reinterpret_cast<t_object *>(other->in));
    }
    void TearDown() override {
        // Deferred commands must run before the objects they refer to are freed.
        run_queue();
        object_free(pcontrol);
        for (Receiver *r : {patcher, box, other})
            object_free(r);
    }
    Log log;
    Receiver *patcher = nullptr;
    Receiver *box = nullptr;
    Receiver *other = nullptr;
    t_object *pcontrol = nullptr;
};

// Patcher and box share a class name, so a single expected entry also shows that the command did
// not reach both. The enable rows show the second number defaulting to 0: "enable 1" gives
// "setrock 1 0", while "enable 0 3" gives "setrock 0 3".
TEST_F(PcontrolTest, CommandsReachOnlyPatcherBoxesLater) {
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        Log heard;
    };
    const Case cases[] = {
        {"close", {}, {"putest_patcher wclose"}},
        {"open", {}, {"putest_patcher dblclick"}},
        {"enable", {along(1)}, {"putest_patcher setrock 1 0"}},
        {"enable", {along(0), along(3)}, {"putest_patcher setrock 0 3"}},
        {"load", {along(3)}, {}}, // no file name: nothing
    };
    for (const Case &c : cases) {
        log.clear();
        typedmess(pcontrol, gensym(c.selector), static_cast<short>(c.atoms.size()),
                  const_cast<t_atom *>(c.atoms.data()));
        // Checked before the queue runs: an entry here would mean the command was carried out
        // inside the message call.
        EXPECT_TRUE(log.empty()) << c.selector; // deferred
        run_queue();
        EXPECT_EQ(log, c.heard) << c.selector;
    }
}

// Global because the help hook is a plain function that gets only the class name and has no
// pointer through which to reach the fixture.
std::vector<std::string> g_helpasked;

void record_help(const char *classname) {
    g_helpasked.emplace_back(classname);
}

// "help" asks the patcher for the help of the class named by its first word, later; a number
// or no word asks nothing.
TEST_F(PcontrolTest, HelpAsksThePatcherForTheNamedClassLater) {
    // A copy, not a reference, because the next line changes the live hooks, which other tests
    // share.
    const PcontrolHooks saved = pcontrol_hooks();
    pcontrol_hooks().openhelp = record_help;
    g_helpasked.clear();
    // Three messages, one request: "metro 2" asks for metro and ignores the 2, while "4" and the
    // empty message ask for nothing.
    const std::vector<std::vector<t_atom>> messages = {{asym("metro"), along(2)}, {along(4)}, {}};
    for (const std::vector<t_atom> &atoms : messages)
        typedmess(pcontrol, gensym("help"), static_cast<short>(atoms.size()),
                  const_cast<t_atom *>(atoms.data()));
    EXPECT_TRUE(g_helpasked.empty());
    run_queue();
    // Restored only after the queue has run, since the deferred help request still needs
    // record_help in place.
    pcontrol_hooks() = saved;
    EXPECT_EQ(g_helpasked, std::vector<std::string>{"metro"});
    EXPECT_TRUE(log.empty());
}

// Message 1 asks about an inlet and 2 about an outlet, with the index counting from the left.
// Texts are compared verbatim, leading space included.
TEST(PatcherUtility, AssistTexts) {
    struct Case {
        void *(*make)(t_symbol *, t_ptr_int, t_atom *);
        t_atom_long msg, index;
        const char *text;
    };
    const Case cases[] = {
        {pcontrol_new, 1, 0, " Control Message to Send to Patcher Window"},
        {pcontrol_new, 2, 0, " Connect to Inlet of Patcher to be Controlled"},
        {active_new, 2, 0, " 1 When Window Active, O When Window Inactive"},
        {opened_new, 1, 0, " bang Reports Opened Filename and Type"},
        {opened_new, 2, 0, " Pathname"},
        {opened_new, 2, 1, " Filename"},
        {opened_new, 2, 2, " Four-character Type Code"},
    };
    for (const Case &c : cases) {
        Probe p(c.make(gensym("x"), 0, nullptr));
        EXPECT_EQ(p.assist(c.msg, c.index), c.text);
    }
}

// A patcher stand-in with a "parentpatcher" attribute, and a window owner showing a patcher.
struct Shown {
    t_object ob;
    // Read in two roles: for a window it is the patcher shown, for a patcher it is the parent.
    t_object *patcher;
};

// Both attributes are laid over the same field, so one small class can stand for windows and
// patchers alike. A test must therefore set the field according to the role the instance plays.
t_class *shown_class() {
    static t_class *c = [] {
        t_class *k = class_new("putest_shown", nullptr, nullptr, sizeof(Shown), nullptr, 0);
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(Shown, patcher)));
        class_addattr(k, attr_offset_new("parentpatcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(Shown, patcher)));
        return k;
    }();
    return c;
}

// The object lives in sub, whose parent is top. A window showing either of them drives the output,
// so the search goes up through the parents; a window showing an unrelated patcher, or none, sends
// nothing.
TEST(PatcherUtility, ActiveFollowsItsPatchersWindow) {
    auto *top = static_cast<Shown *>(object_alloc(shown_class()));
    auto *sub = static_cast<Shown *>(object_alloc(shown_class()));
    auto *elsewhere = static_cast<Shown *>(object_alloc(shown_class()));
    sub->patcher = &top->ob; // its parent
    auto *window = static_cast<Shown *>(object_alloc(shown_class()));
    t_object *inner = nullptr;
    {
        BindingScope scope(gensym("#P"), &sub->ob);
        inner = static_cast<t_object *>(active_new(gensym("active"), 0, nullptr));
    }
    Probe p(inner);
    // Any nonzero number counts as active: 5 comes out as 1.
    p.sendint(0, 5);
    p.sendint(0, 0);
    EXPECT_EQ(p.take(), (Log{"o0 int 1", "o0 int 0"}));
    struct Case {
        Shown *shows;
        t_atom_long active;
        Log sent;
    };
    const Case cases[] = {
        {top, 1, {"o0 int 1"}}, {top, 0, {"o0 int 0"}}, {sub, 1, {"o0 int 1"}},
        {elsewhere, 1, {}},     {nullptr, 1, {}},
    };
    for (const Case &c : cases) {
        // The same window object is reused for each case and only what it shows is swapped.
        window->patcher = c.shows ? &c.shows->ob : nullptr;
        active_windowactivated(&window->ob, c.active);
        EXPECT_EQ(p.take(), c.sent);
    }
    for (Shown *s : {top, sub, elsewhere, window})
        object_free(s);
}

// One object takes every type and the other only TEXT. Both files arrive before the queue runs, so
// the unfiltered object has its first file replaced by the second and reports just b.json.
TEST(PatcherUtility, OpenedReportsMatchingFilesOnceThroughItsQueue) {
    run_queue();
    t_atom text;
    atom_setsym(&text, gensym("TEXT"));
    Probe any(opened_new(gensym("opened"), 0, nullptr));
    Probe texts(opened_new(gensym("opened"), 1, &text));
    const t_atom_long kText = VEK_FOURCC('T', 'E', 'X', 'T');
    const t_atom_long kJson = VEK_FOURCC('J', 'S', 'O', 'N');
    // The result tells whether some object took the file, not how many: TEXT suits both objects,
    // yet the answer is 1.
    EXPECT_EQ(opened_notifyall("a.txt", 0, kText), 1);
    EXPECT_EQ(opened_notifyall("b.json", 0, kJson), 1);
    EXPECT_TRUE(any.take().empty()); // waiting for the queue
    run_queue();
    // Each object once, right to left, the one without a filter with the second file's symbols;
    // the path of no folder is empty. (The probes share one record.)
    EXPECT_EQ(any.take(), (Log{"o2 symbol TEXT", "o1 symbol a.txt", "o0 symbol ", "o2 symbol JSON",
                               "o1 symbol b.json", "o0 symbol "}));
    // A bang repeats the last accepted file at once, without the queue. It is still a.txt because
    // b.json did not pass the TEXT filter.
    texts.bang();
    EXPECT_EQ(texts.take(), (Log{"o2 symbol TEXT", "o1 symbol a.txt", "o0 symbol "}));
}

TEST(PatcherUtility, OpenedWithoutObjectsOrAMatchReportsNothing) {
    t_atom text;
    atom_setsym(&text, gensym("TEXT"));
    // Asked before this test creates an object, so it covers the case of nobody listening; the
    // second call covers a listener whose filter refuses the type.
    EXPECT_EQ(opened_notifyall("a.txt", 0, VEK_FOURCC('T', 'E', 'X', 'T')), 0);
    Probe texts(opened_new(gensym("opened"), 1, &text));
    EXPECT_EQ(opened_notifyall("a.json", 0, VEK_FOURCC('J', 'S', 'O', 'N')), 0);
}

TEST(PatcherUtility, OpenedPostsAHandlerItCannotFind) {
    run_queue();
    t_atom args[2];
    atom_setsym(args, gensym(""));
    atom_setsym(args + 1, gensym("putest_nosuchhandler.vekpat"));
    Probe o(opened_new(gensym("opened"), 2, args));
    // Must exist before the notification, because the complaint is posted during that call and not
    // when the queue runs.
    ConsoleCapture console;
    opened_notifyall("c.txt", 0, VEK_FOURCC('T', 'E', 'X', 'T'));
    EXPECT_TRUE(console.posted("can't open putest_nosuchhandler.vekpat"));
    run_queue();
    // A missing handler does not stop the file from being reported through the outlets.
    EXPECT_EQ(o.take(), (Log{"o2 symbol TEXT", "o1 symbol c.txt", "o0 symbol "}));
}

// A 2 x 1 PNG: one opaque red pixel and one fully transparent pixel.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4,
    0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x0c, 0x00, 0x0c, 0xfc, 0x01, 0xff, 0x5c, 0xfd, 0x14, 0x95,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The words "set" takes: the file's bytes four at a time, most significant first, the last word
// padded with zero bytes.
std::vector<t_atom> png_words() {
    std::vector<t_atom> out;
    for (size_t i = 0; i < sizeof kPng; i += 4) {
        // Unsigned, so shifting a byte of 0x80 or more into the top bits stays well defined.
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < sizeof kPng ? kPng[i + k] : 0);
        out.push_back(along(static_cast<t_atom_long>(w)));
    }
    return out;
}

t_object *new_picture() {
    return static_cast<t_object *>(object_new(gensym("nobox"), gensym("picture")));
}

// "replace" must come first, as it makes room for the given number of words. Each "set" then
// starts with the index of its first word: here 18 words go in as 9 from index 0 and 9 from index
// 9.
TEST(PatcherUtility, PictureWordsBecomeAnImageSurface) {
    t_object *pict = new_picture();
    ASSERT_NE(pict, nullptr);
    std::vector<t_atom> words = png_words();
    const auto n = static_cast<t_atom_long>(words.size());
    t_atom count = along(n);
    typedmess(pict, gensym("replace"), 1, &count);
    // Two "set" messages: the second reaches the end and turns the words around.
    const t_atom_long half = n / 2;
    std::vector<t_atom> first{along(0)};
    first.insert(first.end(), words.begin(), words.begin() + half);
    std::vector<t_atom> second{along(half)};
    second.insert(second.end(), words.begin() + half, words.end());
    typedmess(pict, gensym("set"), static_cast<short>(first.size()), first.data());
    typedmess(pict, gensym("set"), static_cast<short>(second.size()), second.data());
    t_handle *data = nullptr;
    t_atom_long length = 0;
    object_method(pict, gensym("getpictdata"), &data, &length);
    ASSERT_NE(data, nullptr);
    // The length is counted in words, not bytes.
    EXPECT_EQ(length, n);
    // The stored memory must match the file byte for byte, whatever order the host keeps the bytes
    // of a word in.
    EXPECT_EQ(std::memcmp(data->h_data, kPng, sizeof kPng), 0);
    t_jsurface *s = nullptr;
    object_method(pict, gensym("getpictsurface"), &s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 2);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 1);
    t_jrgba red{}, clear{};
    jgraphics_image_surface_get_pixel(s, 0, 0, &red);
    jgraphics_image_surface_get_pixel(s, 1, 0, &clear);
    EXPECT_DOUBLE_EQ(red.red, 1);
    EXPECT_DOUBLE_EQ(red.green, 0);
    EXPECT_DOUBLE_EQ(red.alpha, 1);
    // Only alpha is checked, since the colour of a fully transparent pixel carries no meaning.
    EXPECT_DOUBLE_EQ(clear.alpha, 0);
    // The caller destroys the surface it was given, while the data handle is only read and left to
    // the picture.
    jgraphics_surface_destroy(s);
    object_free(pict);
}

TEST(PatcherUtility, PictureIgnoresSetBeforeReplaceAndGivesNoSurfaceOfOtherData) {
    t_object *pict = new_picture();
    t_atom set[2] = {along(0), along(7)};
    typedmess(pict, gensym("set"), 2, set);
    t_handle *data = nullptr;
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    t_atom_long length = -1;
    t_jsurface *s = nullptr;
    object_method(pict, gensym("getpictdata"), &data, &length);
    object_method(pict, gensym("getpictsurface"), &s);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(s, nullptr);
    t_atom count = along(3);
    typedmess(pict, gensym("replace"), 1, &count);
    t_atom words[4] = {along(0), along(0x00110a00), along(0x01020304), along(5)};
    // Fills all three words from index 0, so the data is complete and the surface is refused for
    // its content, not for missing words.
    typedmess(pict, gensym("set"), 4, words); // a picture drawing, not an image file
    object_method(pict, gensym("getpictsurface"), &s);
    EXPECT_EQ(s, nullptr);
    object_free(pict);
}

} // namespace
