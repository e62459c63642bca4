// patcher method tests: the attribute setters that do more than store, titles and names, the
// old background colour, the newest box's name, the box names, "imbed", "allowmod",
// "dispose", untitled patchers, the old format's messages and old text evaluated into a patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/sched.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// gensym gives one symbol for each text, so the tests compare symbols by pointer with EXPECT_EQ
// and need string comparison only for a readable failure.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Passing a zero count and a null pointer makes the getter allocate the atoms, which are freed
// here after the copy. A failed get gives an empty vector, so callers check the size before they
// index.
std::vector<double> doubles(t_object *x, const char *attr) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, S(attr), &n, &v) != 0) return out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(atom_getfloat(v + i));
    sysmem_freeptr(v);
    return out;
}

// Empty text gives no atoms without asking the parser, and so does text that fails to parse. A
// mistyped value in a test therefore acts like a message without arguments.
std::vector<t_atom> atoms_of(const std::string &text) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    std::vector<t_atom> out;
    if (text.empty() || atom_setparse(&n, &v, text.c_str()) != 0) return out;
    out.assign(v, v + n);
    sysmem_freeptr(v);
    return out;
}

// Counts whole lines that match exactly; a line that only begins with the text does not count.
t_atom_long count_of(const RecordingView *v, const std::string &line) {
    return static_cast<t_atom_long>(std::count(v->log->begin(), v->log->end(), line));
}

// The value is parsed as message text, so "1 2 3" arrives as three numbers and "" as no atoms. A
// single symbol with spaces or quotes has to go through object_attr_setsym instead.
t_errcode set(t_jpatcher *x, const char *attr, const std::string &value) {
    std::vector<t_atom> av = atoms_of(value);
    return object_attr_setvalueof(&x->p_ob, S(attr), static_cast<t_atom_long>(av.size()),
                                  av.data());
}

// Arguments travel as typed atoms, as they would from a message in a patcher. Methods that take a
// bare symbol or pointer, such as "settitle" and "imbed", are called with object_method in the
// tests.
t_errcode send(t_jpatcher *x, const char *selector, const std::string &args) {
    std::vector<t_atom> av = atoms_of(args);
    return object_method_typed(&x->p_ob, S(selector), static_cast<t_atom_long>(av.size()),
                               av.data(), nullptr);
}

} // namespace

namespace {

// A box that is its own object, with one inlet and one outlet; "bang" disposes of its patcher
// and then still uses the box.
struct IoBox {
    // Must stay the first member: the code casts freely between IoBox, t_jbox and t_object
    // pointers.
    t_jbox b;
    // Written by "bang" after it has asked for the disposal, so a 1 shows that the method ran to
    // its end.
    t_atom_long after;
};

// Null until iobox() makes the class. iobox_new allocates from it, so boxes of this class have to
// be made by way of iobox().
t_class *g_iobox = nullptr;

// The box is set up before it is announced: jbox_new first, then the object pointer and the
// outlet, and jbox_ready last, when the box is complete.
void *iobox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<IoBox *>(object_alloc(g_iobox));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    // The box stands for its own object, so what is sent to the object in the box reaches the
    // IoBox methods.
    x->b.b_firstin = &x->b.b_ob;
    // This is outlet 0, the one the cords in these tests start from; any higher outlet number is
    // out of range.
    outlet_append(&x->b.b_ob, nullptr, nullptr);
    jbox_ready(&x->b);
    return x;
}

void *iobox_free(IoBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *iobox_int(IoBox *, t_atom_long) {
    return nullptr;
}

// The patcher being disposed of owns the box whose method is running. Freeing it at once would
// free x as well, and the next line would write to freed memory, so this works only because
// "dispose" puts the freeing off.
void *iobox_bang(IoBox *x) {
    object_method(x->b.b_patcher, gensym("dispose"));
    x->after = 1; // the box still lives while its method runs
    return nullptr;
}

// The class is made on the first call and kept for the rest of the process, so several tests can
// use it in any order.
IoBox *iobox(t_jpatcher *p) {
    if (!g_iobox) {
        g_iobox = class_new("ptest_iobox", as_method(iobox_new), as_method(iobox_free),
                            sizeof(IoBox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_iobox, 0);
        class_addmethod(g_iobox, as_method(iobox_int), "int", ATOM_LONG, 0);
        class_addmethod(g_iobox, as_method(iobox_bang), "bang", 0);
        // Registered under "box" so that the "vekclass" name in the JSON below finds it.
        class_register(gensym("box"), g_iobox);
    }
    // The cast holds because the box was allocated as an IoBox with the t_jbox at its start.
    return reinterpret_cast<IoBox *>(new_box(p, R"({"vekclass": "ptest_iobox"})"));
}

} // namespace

// Each row sends a message (or sets an attribute) and reads one attribute back, with the
// notification the views then have: "" for none.
TEST(JpatcherMethods, MessagesAndSettersStoreWhatTheyAreGivenAndTellTheViews) {
    // One row is one change to a fresh patcher. The length of "expected" counts too: the attribute
    // must read back with exactly that many values.
    struct Case {
        const char *name;
        const char *attr; // set this attribute, or null to send the message
        const char *message;
        const char *args;
        const char *readback;
        std::vector<double> expected;
        const char *notified;
    };
    // For "brgb" each part is clipped and divided by 255: "0 51 300" gives 0, 51/255 = 0.2 and
    // 255/255 = 1, with alpha 1. Missing parts become 0, so "255" alone is plain red. A grid of
    // "20.7" is cut to 20 and used for both directions, while "0.5" leaves the default of 15 by 15
    // in place.
    const Case cases[] = {
        {"brgb with red alone", nullptr, "brgb", "255", "bgcolor", {1, 0, 0, 1}, "redraw"},
        {"brgb clips to 0..255", nullptr, "brgb", "0 51 300", "bgcolor", {0, 0.2, 1, 1}, "redraw"},
        {"brgba", nullptr, "brgba", "0.1 0.2 0.3 0.4", "bgcolor", {0.1, 0.2, 0.3, 0.4}, "redraw"},
        {"bgcolor with one number",
         "bgcolor",
         nullptr,
         "0.5",
         "bgcolor",
         {0.5, 0, 0, 1},
         "bgcolor"},
        {"editing_bgcolor",
         "editing_bgcolor",
         nullptr,
         "0.1 0.2 0.3",
         "editing_bgcolor",
         {0.1, 0.2, 0.3, 1},
         "bgcolor"},
        {"gridsize of one value", "gridsize", nullptr, "20.7", "gridsize", {20, 20}, "snaptogrid"},
        {"gridsize of two", "gridsize", nullptr, "8 30", "gridsize", {8, 30}, "snaptogrid"},
        {"gridsize of 1 or less is refused but announced",
         "gridsize",
         nullptr,
         "0.5",
         "gridsize",
         {15, 15},
         "snaptogrid"},
        {"the same gridsize again", "gridsize", nullptr, "15 15", "gridsize", {15, 15}, ""},
        {"openrect", "openrect", nullptr, "1 2 3 4", "openrect", {1, 2, 3, 4}, "redraw"},
        {"openrect needs four numbers", "openrect", nullptr, "1 2 3", "openrect", {0, 0, 0, 0}, ""},
        {"devicewidth", "devicewidth", nullptr, "320", "devicewidth", {320}, "redraw"},
        {"openinpresentation",
         "openinpresentation",
         nullptr,
         "1",
         "openinpresentation",
         {1},
         "redraw"},
        {"bglocked", "bglocked", nullptr, "1", "bglocked", {1}, "bglocked"},
        {"enablehscroll", "enablehscroll", nullptr, "0", "enablehscroll", {0}, "enablehscroll"},
        {"enablevscroll", "enablevscroll", nullptr, "0", "enablevscroll", {0}, "enablevscroll"},
        {"statusbarvisible tells nobody",
         "statusbarvisible",
         nullptr,
         "1",
         "statusbarvisible",
         {1},
         ""},
        {"toolbarvisible without a value",
         "toolbarvisible",
         nullptr,
         "",
         "toolbarvisible",
         {1},
         ""},
    };
    // Each row gets its own patcher, because rows such as the refused grid size and the short
    // "openrect" expect the defaults to be still there.
    for (const Case &c : cases) {
        t_jpatcher *x = new_patcher();
        // The view has to be there before the change, or it would miss the notification. Opening
        // it must leave the log empty, since the rows with "" require a log without a single line.
        RecordingView *v = view_new(x);
        if (c.attr)
            set(x, c.attr, c.args);
        else
            send(x, c.message, c.args);
        std::vector<double> got = doubles(&x->p_ob, c.readback);
        // The assertion ends the test on a mismatch, so the loop below never indexes past either
        // vector.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.name << " " << i;
        // A named notification must come exactly once but may have other lines beside it; "" is
        // stricter and allows no line at all.
        if (*c.notified)
            EXPECT_EQ(count_of(v, std::string("patchernotify ") + c.notified), 1) << c.name;
        else
            EXPECT_EQ(v->log->size(), 0u) << c.name;
        // The view is taken off while its patcher still exists, since view_free needs both.
        view_free(v, x);
        object_free(x);
    }
}

// No view is opened here, so the value stays in p_zoomfactor and the getter answers from that
// field.
TEST(JpatcherMethods, ZoomIsTheFirstViewsOrKeptWithoutViews) {
    t_jpatcher *x = new_patcher();
    set(x, "zoomfactor", "2.5");
    EXPECT_EQ(doubles(&x->p_ob, "zoomfactor"), (std::vector<double>{2.5}));
    EXPECT_EQ(x->p_zoomfactor, 2.5);
    object_free(x);
}

// The setters get a zero count with a null pointer, so they have to look at the count before they
// read the first atom. The refusal comes back as an error code, not as a stored default.
TEST(JpatcherMethods, SettersWithoutAValueAnswerMinusOne) {
    t_jpatcher *x = new_patcher();
    for (const char *attr : {"gridsize", "statusbarvisible", "toolbarvisible", "openrect",
                             "devicewidth", "bglocked", "zoomfactor"})
        EXPECT_EQ(object_attr_setvalueof(&x->p_ob, S(attr), 0, nullptr), VEK_ERR_GENERIC) << attr;
    object_free(x);
}

TEST(JpatcherMethods, DefaultCordColoursReachEveryCord) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = &iobox(x)->b;
    t_jbox *b = &iobox(x)->b;
    // Outlet 0 of the first box goes to inlet 0 of the second. This is the patcher's only cord,
    // which is why one "linechanged" is expected below.
    ASSERT_EQ(jpatcher_connectboxes(a, x, 0, b, 0, 0, false), 0);
    // Opened after the cord is made, so the log covers the colour change and not the connecting.
    RecordingView *v = view_new(x);
    set(x, "default_plcolor", "0.1 0.2 0.3 0.4");
    EXPECT_EQ(count_of(v, "linenotify linechanged"), 1);
    std::vector<double> got = doubles(&x->p_ob, "default_plcolor");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[3], 0.4, 1e-6);
    view_free(v, x);
    object_free(x);
}

// The title may come as numbers, as one symbol, or as the name given by "patcher", "p" and
// "setname". Several atoms are joined with spaces, so 1, 2 and 3 become "1 2 3".
TEST(JpatcherMethods, TitlesAndNamesComeFromAllTheirAtoms) {
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    set(x, "title", "1 2 3");
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("title"))->s_name, "1 2 3");
    // The symbol goes in as one atom without being parsed, so its quotes must come back as they
    // are, with no backslashes added.
    object_attr_setsym(&x->p_ob, S("title"), S("a \"quoted\" title"));
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("title"))->s_name, "a \"quoted\" title");
    send(x, "patcher", "my sub");
    EXPECT_EQ(x->p_name, S("my sub"));
    send(x, "p", "short");
    EXPECT_EQ(x->p_name, S("short"));
    object_method(x, S("settitle"), S("direct"));
    EXPECT_EQ(x->p_title, S("direct"));
    object_method(x, S("setname"), S("named"));
    t_symbol *name = nullptr;
    object_method(x, S("getname"), &name);
    EXPECT_EQ(name, S("named"));
    // Six changes so far: two through the "title" attribute, then "patcher", "p", "settitle" and
    // "setname". Reading with "getname" adds none, and the names are announced as "title" too.
    EXPECT_EQ(count_of(v, "patchernotify title"), 6);
    // "title" leads "fulltitle"; the name stands in while the title is empty.
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("fulltitle"))->s_name, "direct");
    // With the title empty again, "fulltitle" falls back to the name set before.
    object_method(x, S("settitle"), S(""));
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("fulltitle"))->s_name, "named");
    view_free(v, x);
    object_free(x);
}

// "12" parses to a number, not a symbol. The earlier "words" shows that the setter then clears the
// attribute and does not simply leave the old value.
TEST(JpatcherMethods, SymbolAttributesStoreTheEmptySymbolForOtherValues) {
    t_jpatcher *x = new_patcher();
    for (const char *attr : {"description", "digest", "tags"}) {
        set(x, attr, "words");
        EXPECT_EQ(object_attr_getsym(&x->p_ob, S(attr)), S("words")) << attr;
        set(x, attr, "12");
        EXPECT_EQ(object_attr_getsym(&x->p_ob, S(attr)), S("")) << attr;
    }
    object_free(x);
}

namespace {

// The answer the toolbar lookup gives for whatever name it is asked about; -1 means there is no
// such toolbar.
t_atom_long g_toolbarflags = -1;
t_atom_long toolbar_flags(t_symbol *) {
    return g_toolbarflags;
}

} // namespace

// A status bar shown "When Toolbar is Shown on Open" goes when the toolbar named shows none.
TEST(JpatcherMethods, ToolbarIdDecidesTheStatusBarShownWithTheToolbar) {
    struct Case {
        const char *name;
        const char *id;
        t_atom_long flags; // -1: no such toolbar
        // 2 is the value a new patcher keeps when its status bar is left alone, and 0 means it was
        // switched off. An unknown toolbar leaves it alone, just like one that has a status bar.
        char statusbar;
    };
    const Case cases[] = {
        {"a toolbar without a status bar", "plain", 0, 0},
        {"a toolbar with a status bar", "full", 1, 2},
        {"no such toolbar", "gone", -1, 2},
        {"no toolbar at all", nullptr, 0, 0},
    };
    // The lookup is shared by the whole process, so it is taken out again after the loop and
    // cannot answer for later tests.
    jpatcher_settoolbarflags(toolbar_flags);
    for (const Case &c : cases) {
        g_toolbarflags = c.flags;
        t_jpatcher *x = new_patcher();
        // A different id beforehand makes each row a real change; setting the id a patcher already
        // has notifies nobody, as the end of this test shows.
        x->p_toolbarid = S("before");
        RecordingView *v = view_new(x);
        t_atom a;
        // With a null id this atom is not sent. That row sets the number 5 instead, which is no
        // symbol, so the id becomes the empty symbol.
        atom_setsym(&a, c.id ? S(c.id) : nullptr);
        if (c.id)
            object_attr_setvalueof(&x->p_ob, S("toolbarid"), 1, &a);
        else
            set(x, "toolbarid", "5");
        EXPECT_EQ(x->p_statusbarvisible, c.statusbar) << c.name;
        EXPECT_EQ(x->p_toolbarid, c.id ? S(c.id) : S("")) << c.name;
        EXPECT_EQ(count_of(v, "patchernotify toolbarid"), 1) << c.name;
        view_free(v, x);
        object_free(x);
    }
    jpatcher_settoolbarflags(nullptr);
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    set(x, "toolbarid", "same");
    set(x, "toolbarid", "same");
    // Two identical settings give one notification: the first changes the id and the second finds
    // it already there.
    EXPECT_EQ(count_of(v, "patchernotify toolbarid"), 1);
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherMethods, FileNamesAndPathsOfPatchersWithAndWithoutFiles) {
    t_jpatcher *x = new_patcher();
    set(x, "title", "shown");
    // An untitled patcher's file name is its title; without a folder it has no path.
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filename"))->s_name, "shown");
    // The title stands in for the file name only; it does not become part of a path.
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filepath"))->s_name, "");
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("pathname"))->s_name, "");
    x->p_filename = S("kept.vekpat");
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filename"))->s_name, "kept.vekpat");
    // With a file name but no folder the path is the bare name.
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filepath"))->s_name, "kept.vekpat");
    char tmp[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    ASSERT_EQ(path_frompathname("/tmp", &folder, tmp), 0);
    // Folder ids are negative here, and p_path needs a real one, because the paths below are built
    // from it.
    ASSERT_LT(folder, 0);
    x->p_path = folder;
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filepath"))->s_name, "/tmp/kept.vekpat");
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("pathname"))->s_name, "/tmp");
    x->p_filename = S("");
    // With a folder but no file name the path is the folder alone, without a slash at the end.
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("filepath"))->s_name, "/tmp");
    // An embedded patcher saves with the file of the first patcher up that has one.
    x->p_filename = S("kept.vekpat");
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_sub", "patcher": {}}}]}})");
    t_jpatcher *sub = box_subpatcher(b);
    t_jpatcher *inner = box_subpatcher(jpatcher_boxes(sub).at(0));
    // The innermost patcher has no file itself, so "filepath" is empty, while "savefilepath"
    // climbs two levels, past the middle patcher, to the one with "kept.vekpat".
    EXPECT_STREQ(object_attr_getsym(&inner->p_ob, S("filepath"))->s_name, "");
    EXPECT_STREQ(object_attr_getsym(&inner->p_ob, S("savefilepath"))->s_name, "/tmp/kept.vekpat");
    EXPECT_STREQ(object_attr_getsym(&inner->p_ob, S("parentclass"))->s_name, "jpatcher");
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("parentclass"))->s_name, "");
    object_free(x);
}

namespace {

struct TitleOwner {
    t_object ob;
};

// Methods return void pointers, hence the cast. The text is a literal that lasts for the whole
// run, so nobody may change or free it.
void *owner_titleassoc(TitleOwner *) {
    return const_cast<char *>("Owner's title");
}

// The class is made once, on the first call. It is not registered under a name, since the object
// is allocated directly and never looked up.
TitleOwner *titleowner_new() {
    static t_class *c = [] {
        t_class *k =
            class_new("ptest_titleowner", nullptr, nullptr, sizeof(TitleOwner), nullptr, 0);
        class_addmethod(k, as_method(owner_titleassoc), "titleassoc", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<TitleOwner *>(object_alloc(c));
}

} // namespace

// The patcher has a title too, which shows that the owner's answer to "titleassoc" goes before it.
TEST(JpatcherMethods, AnOwnerThatTitlesThePatcherGivesTheFullTitle) {
    t_jpatcher *x = new_patcher();
    set(x, "title", "own");
    TitleOwner *owner = titleowner_new();
    object_method(x, S("setassoc"), owner);
    EXPECT_STREQ(object_attr_getsym(&x->p_ob, S("fulltitle"))->s_name, "Owner's title");
    // The owner is detached before it is freed, or the patcher would keep a pointer to freed
    // memory.
    object_method(x, S("setassoc"), nullptr);
    object_free(owner);
    object_free(x);
}

TEST(JpatcherMethods, ObjectNameNamesTheNewestBoxAndTheNamesAreListed) {
    t_jpatcher *x = new_patcher();
    new_box(x, R"({"vekclass": "ptest_color", "varname": "first"})");
    t_jbox *newest = new_box(x, R"({"vekclass": "ptest_color"})");
    // The newest box hangs on this global symbol, and "objectname" names that box; the older box
    // must keep "first".
    ASSERT_EQ(S("g_vek_newest_box")->s_thing, &newest->b_ob);
    send(x, "objectname", "second");
    EXPECT_STREQ(object_attr_getsym(&newest->b_ob, S("varname"))->s_name, "second");
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    // The method allocates the array and the caller frees it. The symbols in it are not freed.
    object_method(x, S("getboxnames"), &n, &names);
    ASSERT_EQ(n, 2);
    std::vector<std::string> got = {names[0]->s_name, names[1]->s_name};
    // Sorted because the test does not depend on the order in which the boxes are listed.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    sysmem_freeptr(names);
    // A number is no name, so the box loses the one it had.
    send(x, "objectname", "5");
    EXPECT_STREQ(object_attr_getsym(&newest->b_ob, S("varname"))->s_name, "");
    object_free(x);
}

TEST(JpatcherMethods, ImbedPutsThePatcherInOneBoxOnly) {
    t_jpatcher *parent = new_patcher();
    // Set before the "imbed" so that the value read from x afterwards can only have come from the
    // parent.
    parent->p_noedit = 1;
    t_jbox *first = new_box(parent, R"({"vekclass": "ptest_color"})");
    t_jbox *second = new_box(parent, R"({"vekclass": "ptest_color"})");
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    std::vector<std::string> heard;
    NotifyClient *client = notifyclient_new(&heard);
    // Two ways of listening are checked: the view gets the change as a patcher notification and
    // the attached client gets it as "imbed".
    object_attach_byptr(client, x);
    object_method(x, S("imbed"), first);
    EXPECT_EQ(x->p_box, first);
    EXPECT_EQ(x->p_noedit, 1); // taken from the new parent
    EXPECT_EQ(count_of(v, "patchernotify imbed"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "imbed"), 1);
    {
        ConsoleCapture capture;
        // The refusal is a console message and nothing else, so the test checks afterwards that
        // the first box still holds the patcher.
        object_method(x, S("imbed"), second);
        EXPECT_TRUE(capture.posted("patcher: already in a box"));
    }
    EXPECT_EQ(x->p_box, first);
    // An instance whose modification is allowed may move.
    x->p_modsallowed = 1;
    object_method(x, S("imbed"), second);
    EXPECT_EQ(x->p_box, second);
    // x is freed by itself and not through a box, so the link to the second box is cut first. The
    // parent goes last because its boxes were linked from x.
    x->p_box = nullptr;
    object_detach_byptr(client, x);
    object_free(client);
    view_free(v, x);
    object_free(x);
    object_free(parent);
}

TEST(JpatcherMethods, AllowModReachesTheAbstractionsOwnTreeOnly) {
    t_jpatcher *top = new_patcher();
    t_jbox *b = new_box(top, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_sub", "patcher": {}}},
        {"box": {"vekclass": "ptest_sub", "patcher": {}}}]}})");
    t_jpatcher *abstraction = box_subpatcher(b);
    std::vector<t_jbox *> inner = jpatcher_boxes(abstraction);
    t_jpatcher *embedded = box_subpatcher(inner.at(0));
    t_jpatcher *filebased = box_subpatcher(inner.at(1));
    // A folder id of its own marks this patcher as file-based. The numbers in this test only have
    // to differ from zero; no file is opened.
    filebased->p_path = -7;
    embedded->p_savetoolbarid = S("editing");
    // Without a file-based patcher up the chain nothing changes.
    object_method(embedded, S("allowmod"));
    for (t_jpatcher *p : {top, abstraction, embedded, filebased})
        EXPECT_EQ(p->p_modsallowed, 0);
    // The saved toolbar id must not have been put back by the call that found no file-based
    // patcher.
    EXPECT_EQ(embedded->p_toolbarid, S(""));
    abstraction->p_path = -5;
    object_method(embedded, S("allowmod"));
    // The climb stops at the nearest file-based patcher and the permission spreads down from
    // there, so the patcher above keeps its 0.
    EXPECT_EQ(top->p_modsallowed, 0);
    EXPECT_EQ(abstraction->p_modsallowed, 1);
    EXPECT_EQ(embedded->p_modsallowed, 1);
    EXPECT_EQ(filebased->p_modsallowed, 0); // a file of its own is another abstraction
    // Allowing the change also brings back the toolbar kept in p_savetoolbarid.
    EXPECT_EQ(embedded->p_toolbarid, S("editing"));
    object_free(top);
}

TEST(JpatcherMethods, DisposeFreesThePatcherOrItsBoxLaterEvenFromInsideItsOwnBox) {
    // Runs whatever earlier tests left in the queue, so that the later calls run only the
    // disposals asked for here.
    sched_dequeue();
    t_jpatcher *x = new_patcher();
    IoBox *d = iobox(x);
    ASSERT_NE(d, nullptr);
    object_method(d, S("bang"));
    EXPECT_EQ(d->after, 1);
    // The request alone frees nothing; the patcher lives until the queue runs.
    EXPECT_TRUE(jpatcher_is(&x->p_ob));
    sched_dequeue();
    // The queued disposal has freed x together with its box, so the test has no object_free for
    // it.
    EXPECT_FALSE(jpatcher_is(&x->p_ob));
    // In a box, the box goes with the patcher it holds.
    t_jpatcher *top = new_patcher();
    t_jbox *b = new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})");
    object_method(box_subpatcher(b), S("dispose"));
    sched_dequeue();
    EXPECT_EQ(jpatcher_count(top), 0);
    // A patcher freed before its disposal runs is not freed again.
    t_jpatcher *gone = new_patcher();
    object_method(gone, S("dispose"));
    object_free(gone);
    // The queue still holds the request for the patcher freed above. Running it must do nothing,
    // since acting on it would free the patcher twice.
    sched_dequeue();
    object_free(top);
}

TEST(JpatcherMethods, UntitledPatchersAreNumberedAndShown) {
    t_jpatcher *a = jpatcher_newuntitled();
    t_jpatcher *b = jpatcher_newuntitled();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string first = a->p_name->s_name;
    ASSERT_EQ(first.rfind("Untitled", 0), 0u);
    // "Untitled" has eight letters, so the number starts at index 8: "Untitled7" gives 7 and the
    // next patcher must be "Untitled8". The test compares neighbours because the first number
    // depends on what ran before.
    int n = std::stoi(first.substr(8));
    EXPECT_GE(n, 1);
    EXPECT_EQ(b->p_name, S(("Untitled" + std::to_string(n + 1)).c_str()));
    EXPECT_EQ(object_attr_getsym(&a->p_ob, S("fulltitle")), S(first.c_str()));
    EXPECT_EQ(a->p_locked, 0); // its view opens unlocked
    EXPECT_EQ(patcher_standincounts(&a->p_ob).vis, 1);
    object_free(a);
    object_free(b);
}

TEST(JpatcherMethods, BoxFontIsThePatchersOrThatOfTheFontNumber) {
    t_jpatcher *x = new_patcher();
    short size = 0;
    t_symbol *name = nullptr;
    // Without a font in the old state the number passed in comes back, with the name that number
    // stands for. Once the patcher has its own font the answer is 0.
    EXPECT_EQ(jpatcher_getboxfont(x, 3, &size, &name), 3);
    EXPECT_EQ(name, fontinfo_getname(3));
    EXPECT_EQ(size, 0);
    *x->p_oldstate = {S("Mono"), 4, 70000.9, 0};
    EXPECT_EQ(jpatcher_getboxfont(x, 3, &size, &name), 0);
    EXPECT_EQ(name, S("Mono"));
    // 70000.9 loses its fraction and then wraps in 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(size, static_cast<short>(70000)); // truncated to 16 bits
    object_free(x);
}

// The question is asked of the patcher inside the box and answered with the class of the box. A
// top patcher has no box and a null object has nothing to ask, so both answer 0.
TEST(JpatcherMethods, BoxClassIsTellsTheClassOfTheBoxAnObjectNames) {
    t_jpatcher *top = new_patcher();
    t_jbox *b = new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})");
    t_object *sub = &box_subpatcher(b)->p_ob;
    EXPECT_EQ(object_box_classis(sub, S("ptest_sub")), 1);
    EXPECT_EQ(object_box_classis(sub, S("ptest_color")), 0);
    EXPECT_EQ(object_box_classis(&top->p_ob, S("ptest_sub")), 0);
    EXPECT_EQ(object_box_classis(nullptr, S("ptest_sub")), 0);
    object_free(top);
}

TEST(JpatcherMethods, OldFormatMessagesActOnTheLastCordAndBox) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = &iobox(x)->b;
    t_jbox *b = &iobox(x)->b;
    // Box 0 is the newest (a new box goes first in the list), box 1 the older.
    ASSERT_EQ(send(x, "fasten", "1 0 0 0 10 20 30 40 50"), 0);
    // "1 0 0 0" joins outlet 0 of box 1, the older one, to inlet 0 of box 0, the newer. The other
    // five numbers are midpoints: 10 20 and 30 40 make two points, and 50 has no partner.
    t_object *line = x->p_lastline;
    ASSERT_NE(line, nullptr);
    // One pair of midpoints (the odd atom dropped); the cord straightens its first segment.
    std::vector<double> points = doubles(line, "midpoints");
    ASSERT_EQ(points.size(), 4u);
    // Only the second number of each point is checked, because straightening the first segment may
    // move a point.
    EXPECT_EQ(points[1], 20);
    EXPECT_EQ(points[3], 40);
    struct Case {
        t_atom_long n;
        std::vector<double> color;
    };
    const t_jrgba grey = jpatcher_defaultcolor(x, "default_plcolor", x->p_default_plcolor);
    // Number 0 stands for the patcher's default cord colour and comes after 1, so it has to
    // replace a colour set before it. Number 2 is the scaled triple 1, about 0.741 and about
    // 0.612.
    const Case cases[] = {
        {1, {0.6667, 0.6667, 0.6667, 1}},
        {0, {grey.red, grey.green, grey.blue, grey.alpha}},
        {2, {255 / 255.0, 189 / 255.0, 156 / 255.0, 1}},
    };
    for (const Case &c : cases) {
        send(x, "lcolor", std::to_string(c.n));
        std::vector<double> got = doubles(line, "color");
        ASSERT_EQ(got.size(), 4u) << c.n;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.color[i], 1e-6) << c.n;
    }
    // "noclick" acts on p_lastbox. Pointing it at the older box shows that the message follows
    // this field and not the newest box.
    x->p_lastbox = a;
    send(x, "noclick", "");
    EXPECT_EQ(a->b_ignoreclick, 1);
    EXPECT_EQ(b->b_ignoreclick, 0);
    // A failed "connect" leaves no last cord for the midpoints.
    ASSERT_EQ(send(x, "fasten", "0 5 1 5 1 2"), 0);
    // These boxes have no outlet 5, so no cord is made. The message still answers 0, and the
    // earlier cord must be forgotten, or the midpoints that follow would bend the wrong cord.
    EXPECT_EQ(x->p_lastline, nullptr);
    jpatcher_makeview(x, nullptr);
    send(x, "error", "bad thing 3");
    const char *text = nullptr;
    t_object *culprit = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(&x->p_ob, &culprit, &text, nullptr, nullptr), 0);
    EXPECT_STREQ(text, "bad thing 3");
    EXPECT_EQ(culprit, &x->p_ob);
    object_free(x);
}

TEST(JpatcherMethods, OldTextIsEvaluatedIntoThePatcherAndTheBindingsComeBack) {
    t_jpatcher *x = new_patcher();
    // Evaluating binds "#P" to the patcher for a while. The symbol is shared by the whole process,
    // so its earlier binding must be back afterwards.
    t_object *before = S("#P")->s_thing;
    t_binbuf *b = binbuf_new();
    char text[] = "#P p one; patcher setclassnamespace two; #PO p three;";
    // binbuf_text takes the address of a char pointer, which an array cannot supply. The length
    // leaves out the closing zero byte.
    char *p = text;
    binbuf_text(b, &p, sizeof text - 1);
    struct Case {
        t_atom_long flag;
        const char *name; // "#PO" names the patcher only with the flag
    };
    // With flag 0 "#PO" is bound to nothing, so its line is lost and the name stays "one". With
    // flag 1 the last line counts as well and renames the patcher to "three".
    for (const Case &c : {Case{0, "one"}, Case{1, "three"}}) {
        ConsoleCapture quiet;
        // Values other than the resting ones, so that the checks below can see them reset to 0 and
        // -1.
        x->p_oldlinecount = 4;
        x->p_oldstate->o_value = 2;
        EXPECT_EQ(jpatcher_evalbinbuf(x, b, c.flag), 0);
        EXPECT_EQ(x->p_name, S(c.name)) << c.flag;
        EXPECT_EQ(x->p_classnamespace, S("two")) << c.flag;
        EXPECT_EQ(x->p_oldlinecount, 0);
        EXPECT_EQ(x->p_oldstate->o_value, -1);
        EXPECT_EQ(S("#P")->s_thing, before);
        EXPECT_EQ(S("#PO")->s_thing, nullptr);
        // Put back so that the second row has to set the namespace again.
        x->p_classnamespace = S("box");
    }
    object_free(b);
    object_free(x);
}

namespace {

// A box class of the old format: it keeps the text of the atoms it was made with, after the
// patcher.
struct OldArgs {
    t_jbox b;
    // Held by pointer because object_alloc runs no C++ constructor; oldargs_free deletes it.
    std::string *made;
};

t_class *g_oldargs = nullptr;

// The first atom is the patcher, and it alone goes on to jbox_new. The position atoms after it are
// only kept as text, so they do not place the box; the placement check below relies on that.
void *oldargs_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<OldArgs *>(object_alloc(g_oldargs));
    jbox_new(&x->b, 0, argc > 0 ? 1 : 0, argv);
    x->b.b_firstin = &x->b.b_ob;
    char *text = nullptr;
    t_atom_long size = 0;
    // Made before the atoms are looked at, so it is a valid string even when there are no
    // arguments or they cannot be turned into text.
    x->made = new std::string;
    if (argc > 1 &&
        atom_gettext(static_cast<t_atom_long>(argc - 1), argv + 1, &size, &text, 0) == 0) {
        *x->made = text;
        sysmem_freeptr(text);
    }
    jbox_ready(&x->b);
    return x;
}

void *oldargs_free(OldArgs *x) {
    delete x->made;
    jbox_free(&x->b);
    return nullptr;
}

void oldargs_initclass() {
    // The class is registered for the whole process, so a second call must not make it again.
    if (g_oldargs) return;
    g_oldargs = class_new("ptest_oldargs", as_method(oldargs_new), as_method(oldargs_free),
                          sizeof(OldArgs), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(g_oldargs, 0);
    class_register(S("box"), g_oldargs);
}

bool g_collecting = false;
// Handed to the patcher code as a callback, so the test can switch collecting on and off by
// changing the flag.
bool collecting() {
    return g_collecting;
}

std::vector<double> rect_of(t_object *box) {
    return doubles(box, "patching_rect");
}

} // namespace

TEST(JpatcherMethods, OldFormatBoxesAreMadeFromTheirArgumentsOrKeepTheirPlace) {
    oldargs_initclass();
    t_jpatcher *x = new_patcher();
    // "user" names the class (any case) in its first atom.
    ASSERT_EQ(send(x, "user", "PTEST_oldargs 10 20 three"), 0);
    ASSERT_NE(x->p_lastbox, nullptr);
    auto *made = reinterpret_cast<OldArgs *>(x->p_lastbox);
    // Checked before the text is read, since the cast above is valid only for a box of this class.
    ASSERT_EQ(object_class(made), g_oldargs);
    EXPECT_EQ(*made->made, "10 20 three");
    // "com" is the old comment.
    x->p_lastbox = nullptr;
    send(x, "user", "com 30 40 words");
    ASSERT_NE(x->p_lastbox, nullptr);
    EXPECT_EQ(object_classname(x->p_lastbox), S("comment"));
    // A class that cannot be made leaves a placeholder at its place, of the default size.
    {
        ConsoleCapture capture;
        send(x, "button", "5 6 15");
        EXPECT_TRUE(capture.posted("button: no such object"));
    }
    // The placeholder takes its place from the first two numbers; the 15 does not become its size,
    // which is 100 by 20.
    EXPECT_EQ(rect_of(&x->p_lastbox->b_ob), (std::vector<double>{5, 6, 100, 20}));
    EXPECT_EQ(jpatcher_count(x), 3);
    // Made boxes move by the placement offset and may be hidden.
    x->p_placementoffset = {100, 200};
    x->p_hidenewobjects = 1;
    send(x, "user", "ptest_oldargs 1 2");
    std::vector<double> moved = rect_of(&x->p_lastbox->b_ob);
    ASSERT_EQ(moved.size(), 4u);
    std::vector<double> plain = rect_of(&made->b.b_ob);
    // Both boxes ignore their position arguments and would start from the same rectangle, so the
    // difference between them is exactly the placement offset of 100 and 200.
    EXPECT_EQ(moved[0], plain[0] + 100);
    EXPECT_EQ(moved[1], plain[1] + 200);
    EXPECT_EQ(x->p_lastbox->b_hidden, 1);
    // No "preset" while the preset system collects restored data.
    jpatcher_setpresetcollecting(collecting);
    g_collecting = true;
    x->p_lastbox = nullptr;
    send(x, "preset", "1 2");
    // Cleared above, so a null here shows that no box was made, rather than that an old one was
    // left in the field.
    EXPECT_EQ(x->p_lastbox, nullptr);
    g_collecting = false;
    {
        ConsoleCapture quiet;
        send(x, "preset", "1 2");
    }
    EXPECT_NE(x->p_lastbox, nullptr);
    // Like the toolbar lookup, this callback is shared by the whole process and must not outlive
    // the test.
    jpatcher_setpresetcollecting(nullptr);
    // Three boxes from before, the moved one and the second "preset"; the "preset" sent while
    // collecting adds none.
    EXPECT_EQ(jpatcher_count(x), 5);
    object_free(x);
}

namespace {

// An object that counts the "vis" it is sent (a project, in these tests).
struct Shown {
    t_object ob;
    t_atom_long vis;
};

void *shown_vis(Shown *x) {
    ++x->vis;
    return nullptr;
}

Shown *shown_new() {
    static t_class *c = [] {
        t_class *k = class_new("ptest_shown", nullptr, nullptr, sizeof(Shown), nullptr, 0);
        class_addmethod(k, as_method(shown_vis), "vis", 0);
        return k;
    }();
    return static_cast<Shown *>(object_alloc(c));
}

// Reads how often the patcher was sent "vis"; the count adds up over the test and is not reset by
// reading.
t_atom_long shown_count(t_jpatcher *x) {
    return patcher_standincounts(&x->p_ob).vis;
}

} // namespace

TEST(JpatcherMethods, RelatedPatchersAreShown) {
    t_jpatcher *top = new_patcher();
    t_jbox *b = new_box(top, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_sub", "patcher": {}}}]}})");
    t_jpatcher *mid = box_subpatcher(b);
    t_jpatcher *inner = box_subpatcher(jpatcher_boxes(mid).at(0));
    object_method(inner, S("openparent"));
    // "openparent" goes up one level only, so the top patcher is not shown yet.
    EXPECT_EQ(shown_count(mid), 1);
    EXPECT_EQ(shown_count(top), 0);
    object_method(inner, S("opentoppatcher"));
    // "opentoppatcher" passes the middle patcher and shows the outermost one.
    EXPECT_EQ(shown_count(top), 1);
    object_method(top, S("openparent")); // a top patcher has none
    EXPECT_EQ(shown_count(top), 1);
    Shown *project = shown_new();
    inner->p_project = &project->ob;
    object_method(inner, S("showproject"));
    EXPECT_EQ(project->vis, 1);
    // Cleared before the project is freed, so the patcher does not keep a pointer to it.
    inner->p_project = nullptr;
    object_free(project);
    // Without a file name or an origin there is nothing to open.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(inner, S("openoriginal"))), -1);
    // Frees the patchers these messages have shown, in place of an object_free for the top
    // patcher.
    patcher_freeshown();
}

TEST(JpatcherMethods, OpenOriginalLoadsTheFileThePatcherCameFrom) {
    TempTree tree;
    std::string app = tree.folder("app");
    // Declared after the folder tree, so it is undone first, while the folders still exist.
    PathSystemScope scope(app);
    t_pathid folder = folder_id(app);
    t_jpatcher *saved = new_patcher();
    set(saved, "title", "original");
    ASSERT_EQ(jpatcher_saveto(saved, "original.vekpat", folder), 0);
    // Freed before the message is sent, so a patcher titled "original" can afterwards only have
    // come from the file.
    object_free(saved);
    // A patcher made from arguments keeps the name it was given as its origin.
    t_jpatcher *x = patcher_fromjson(R"({"patcher": {}})");
    ASSERT_NE(x, nullptr);
    x->p_originname = S("original.vekpat");
    x->p_path = folder;
    // A null result is 0, the success code, where the test above expects -1.
    EXPECT_EQ(object_method(x, S("openoriginal")), nullptr);
    std::vector<t_jpatcher *> opened;
    // The method does not hand back the patcher it opened, so the test looks through all patchers
    // for the title saved in the file.
    for (t_jpatcher *p : jpatcher_all())
        if (p->p_title == S("original")) opened.push_back(p);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(shown_count(opened[0]), 1);
    // x was never shown, so it is freed by hand; the patcher opened from the file is left to
    // patcher_freeshown.
    object_free(x);
    patcher_freeshown();
}
