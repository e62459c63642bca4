// patcher window tests: the window messages kept while the patcher has no view and replayed for
// its first view, the "nogrow" of an old text patcher, "select" of the view in the active window,
// and a changed object default reaching the patcher and its boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/defaults.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Interned symbols are one per text, so S("vek") reaches the same s_thing slot at each use and
// results can be compared by pointer.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Puts a space before each atom, so the text can be appended straight to a selector: "window" and
// the atoms exec, 3 give "window exec 3". An empty list gives an empty text. An object becomes a
// fixed word because its address differs from run to run, and a float is read through atom_getlong
// and so shows as a whole number.
std::string atoms_text(t_atom_long argc, const t_atom *argv) {
    std::string text;
    for (t_atom_long i = 0; i < argc; ++i) {
        text += ' ';
        if (argv[i].a_type == ATOM_SYM)
            text += argv[i].a_value.w_sym->s_name;
        else if (argv[i].a_type == ATOM_OBJ)
            text += "<object>";
        else
            text += std::to_string(atom_getlong(argv + i));
    }
    return text;
}

// A view that owns a window and logs what the patcher sends it; it joins the patcher's views.
struct WindowView {
    // The object header has to stay the first member: the view is allocated, sent messages and
    // freed through a pointer to its start.
    t_object ob;
    // Borrowed from the test, which must keep the vector alive as long as the view can still
    // receive messages.
    std::vector<std::string> *log;
};

// Registered as ATOM_CCALL, so the atoms come as a count and a pointer behind one further
// argument, which the log leaves out.
void *wv_window(WindowView *v, t_object *, t_ptr_int argc, t_atom *argv) {
    v->log->push_back("window" + atoms_text(static_cast<t_atom_long>(argc), argv));
    return nullptr;
}

// A null box is logged as "-" instead of being followed, so such a call would show up in the
// comparison and not crash the test.
void *wv_begineditbox(WindowView *v, t_jbox *b) {
    v->log->push_back(std::string("begineditbox ") + (b ? b->b_id->s_name : "-"));
    return nullptr;
}

void *wv_region(WindowView *v, t_ptr_int from, t_ptr_int to) {
    v->log->push_back("seteditboxhighlightedregion " + std::to_string(from) + " " +
                      std::to_string(to));
    return nullptr;
}

void *wv_select(WindowView *v) {
    v->log->push_back("select");
    return nullptr;
}

// The answer is a number carried in the pointer-sized return value; nonzero means that the view
// has a window.
void *wv_ownswindow(WindowView *) {
    return reinterpret_cast<void *>(1);
}

// Accepts the notifications and logs nothing. The tests compare the whole log, so a logged
// notification would break them.
void *wv_notified(WindowView *, t_symbol *, t_ptr_int, t_atom *) {
    return nullptr;
}

// Allocates a view and appends it to p_views, which is what makes the patcher count as having a
// view. The caller must take it out of that list again before freeing it, or the patcher keeps a
// dangling pointer.
WindowView *window_view(t_jpatcher *p, std::vector<std::string> *log) {
    // The class is built on the first call and shared by the later ones; the unique name keeps it
    // from clashing with another class in the same process.
    static t_class *c = [] {
        t_class *k = class_new(unique_name("pwtest_view").c_str(), nullptr, nullptr,
                               sizeof(WindowView), nullptr, 0);
        class_addmethod(k, as_method(wv_window), "window", ATOM_CCALL, 0);
        class_addmethod(k, as_method(wv_begineditbox), "begineditbox", ATOM_CCALL, 0);
        class_addmethod(k, as_method(wv_region), "seteditboxhighlightedregion", ATOM_CCALL, 0);
        class_addmethod(k, as_method(wv_select), "select", 0);
        class_addmethod(k, as_method(wv_ownswindow), "viewownswindow", 0);
        // The three kinds of notification share one handler, since none of them belongs in the
        // log.
        for (const char *sel : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, as_method(wv_notified), sel, ATOM_LISTARGS, 0);
        return k;
    }();
    auto *v = static_cast<WindowView *>(object_alloc(c));
    v->log = log;
    linklist_append(p->p_views, v);
    return v;
}

// Sends the atoms through typedmess, as a message from outside would come. The vector is taken by
// value because data() must be writable; an empty one sends the selector with a count of 0.
void send(t_jpatcher *x, const char *selector, std::vector<t_atom> atoms) {
    typedmess(&x->p_ob, S(selector), static_cast<short>(atoms.size()), atoms.data());
}

} // namespace

// Five messages go out and three are kept: "size", the selectbox of obj-7 and "exec". They replay
// as four log entries, because a selectbox becomes two calls, begineditbox and then the region 0
// -1.
TEST(JpatcherWindow, MessagesWithoutAViewWaitForTheFirstViewInTheOrderTheyCame) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color", "id": "obj-7"})");
    ASSERT_NE(b, nullptr);
    send(x, "window", {asym("size"), along(10), along(20), along(300), along(200)});
    send(x, "window", {asym("linecount"), along(4)}); // kept by the patcher, not for the view
    send(x, "selectbox", {asym("obj-7")});
    send(x, "selectbox", {asym("obj-99")}); // no such box: nothing kept
    send(x, "window", {asym("exec")});
    EXPECT_EQ(x->p_oldlinecount, 4);
    ASSERT_NE(x->p_pendingviewcommands, nullptr);
    // The kept object is identified by asking it for its name; the untyped result of object_method
    // has to be cast to text.
    auto *name = static_cast<const char *>(object_method(x->p_pendingviewcommands, S("getname")));
    EXPECT_STREQ(name, "vismessages");

    std::vector<std::string> log;
    // The view must join after the messages were sent: with a view in the list they would go to it
    // at once, as the "flags" message further down does.
    WindowView *v = window_view(x, &log);
    object_method(x, S("vis"));
    EXPECT_EQ(log, (std::vector<std::string>{"window size 10 20 300 200", "begineditbox obj-7",
                                             "seteditboxhighlightedregion 0 -1", "window exec"}));
    // The replay lets go of the kept messages, which is why a second "vis" has nothing to send.
    EXPECT_EQ(x->p_pendingviewcommands, nullptr);
    // Shown again: nothing replays; with a view a window message goes to it at once.
    log.clear();
    object_method(x, S("vis"));
    send(x, "window", {asym("flags"), asym("nomenu")});
    EXPECT_EQ(log, (std::vector<std::string>{"window flags nomenu"}));
    // Chucking takes the view out of the list and leaves it alive, so it is freed by hand, and
    // before the patcher.
    linklist_chuckobject(x->p_views, v);
    object_free(v);
    object_free(x);
}

// A selectbox is kept as a reference by id. A pointer to the box would dangle here, since the
// first obj-3 is freed before the view arrives.
TEST(JpatcherWindow, AKeptSelectboxFollowsTheBoxItsReferenceNames) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color", "id": "obj-3"})");
    send(x, "selectbox", {asym("obj-3")});
    // The box goes and another comes with its id: the kept reference finds the new one.
    object_free(b);
    t_jbox *again = new_box(x, R"({"vekclass": "ptest_color", "id": "obj-3"})");
    ASSERT_NE(again, nullptr);
    std::vector<std::string> log;
    WindowView *v = window_view(x, &log);
    object_method(x, S("vis"));
    EXPECT_EQ(log,
              (std::vector<std::string>{"begineditbox obj-3", "seteditboxhighlightedregion 0 -1"}));
    linklist_chuckobject(x->p_views, v);
    object_free(v);
    object_free(x);
}

// No view ever joins, so the replay cannot release the kept messages; freeing the patcher has to
// do it.
TEST(JpatcherWindow, APatcherFreedBeforeItIsShownFreesWhatItKept) {
    t_jpatcher *x = new_patcher();
    new_box(x, R"({"vekclass": "ptest_color", "id": "obj-1"})");
    send(x, "selectbox", {asym("obj-1")});
    send(x, "window", {asym("exec")});
    // Makes sure that something was kept; otherwise the free below would prove nothing.
    EXPECT_NE(x->p_pendingviewcommands, nullptr);
    object_free(x); // the sanitizer build reports the reference dictionary if it is leaked
}

// Two things must come together for the bars to go: the word "nogrow" and a patcher made from
// arguments. The second and third case each take one of them away and expect the untouched values
// 2 and 1.
TEST(JpatcherWindow, NogrowHidesTheBarsOfAnOldTextPatcherOnly) {
    struct Case {
        // Selects how the patcher is made: from four rectangle atoms, or by the support function
        // new_patcher.
        bool fromargs;
        std::vector<t_atom> message;
        t_atom_long statusbar, toolbar;
    };
    const Case cases[] = {
        {true, {asym("flags"), asym("nogrow")}, 0, 0},
        {true, {asym("flags"), asym("grow")}, 2, 1},
        {false, {asym("flags"), asym("nogrow")}, 2, 1},
    };
    for (const Case &c : cases) {
        t_atom rect[4] = {along(10), along(20), along(300), along(200)};
        auto *x =
            c.fromargs
                ? static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 4, rect))
                : new_patcher();
        ASSERT_NE(x, nullptr);
        send(x, "window", c.message);
        if (c.fromargs) object_method_typed(&x->p_ob, S("pop"), 0, nullptr, nullptr);
        EXPECT_EQ(object_attr_getlong(&x->p_ob, S("statusbarvisible")), c.statusbar);
        EXPECT_EQ(object_attr_getlong(&x->p_ob, S("toolbarvisible")), c.toolbar);
        EXPECT_NE(x->p_pendingviewcommands, nullptr); // kept all the same
        object_free(x);
    }
}

// The first atom must be a symbol. The cases are a number, no atoms at all, and a float followed
// by a symbol, which shows that a word in second place does not count.
TEST(JpatcherWindow, AWindowMessageWithoutASubcommandWordIsReported) {
    const std::vector<std::vector<t_atom>> messages = {{along(3)}, {}, {afloat(1.5), asym("x")}};
    t_jpatcher *x = new_patcher();
    for (const std::vector<t_atom> &m : messages) {
        // A fresh capture for each message, so that each one has to post exactly one line of its
        // own.
        ConsoleCapture console;
        send(x, "window", m);
        EXPECT_EQ(console.texts(), std::vector<std::string>{"patcher: window: bad arguments"});
    }
    EXPECT_EQ(x->p_pendingviewcommands, nullptr); // nothing kept for a view
    object_free(x);
}

namespace {

// The application object's "activewindow" and a window with "active" and "getassoc".
struct TestApp {
    // First member, so that a pointer to the struct also serves as the t_object pointer stored in
    // s_thing.
    t_object ob;
    // Written directly by the test and exposed as an attribute, through which the patcher can look
    // it up by name.
    t_object *activewindow;
};

struct TestWindow {
    t_object ob;
    t_atom_long active;
    // What "getassoc" answers: the view shown in the window, or null for none.
    t_object *assoc;
};

void *tw_getassoc(TestWindow *w) {
    return w->assoc;
}

// The attribute is bound to the field's offset with no getter or setter, so a plain assignment to
// the field changes what the attribute reads.
TestApp *test_app() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("pwtest_app").c_str(), nullptr, nullptr, sizeof(TestApp),
                               nullptr, 0);
        class_addattr(k, attr_offset_new("activewindow", S("object"), 0, nullptr, nullptr,
                                         offsetof(TestApp, activewindow)));
        return k;
    }();
    return static_cast<TestApp *>(object_alloc(c));
}

// Built like the application object, with "getassoc" added as a method because the patcher asks
// for the view by message.
TestWindow *test_window() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("pwtest_window").c_str(), nullptr, nullptr,
                               sizeof(TestWindow), nullptr, 0);
        class_addattr(k, attr_offset_new("active", S("long"), 0, nullptr, nullptr,
                                         offsetof(TestWindow, active)));
        class_addmethod(k, as_method(tw_getassoc), "getassoc", 0);
        return k;
    }();
    return static_cast<TestWindow *>(object_alloc(c));
}

} // namespace

// The patcher goes from the object bound to "vek" to its active window, checks that it is active,
// asks it for its view and sends "select" if that view is its own. Each case after the first
// breaks one link of this chain.
TEST(JpatcherWindow, SelectReachesTheActiveWindowsViewOnlyWhenItShowsThisPatcher) {
    t_jpatcher *x = new_patcher(), *other = new_patcher();
    std::vector<std::string> mine, theirs;
    WindowView *v = window_view(x, &mine);
    WindowView *w = window_view(other, &theirs);
    TestApp *app = test_app();
    TestWindow *window = test_window();
    // The binding belongs to the whole process, so the old value is kept and put back after the
    // cases.
    t_object *kept = S("vek")->s_thing;
    struct Case {
        bool bound, hasactive, active;
        t_object *assoc;
        size_t selects;
    };
    // In order: everything in place, window not active, the other patcher's view, no view, no
    // active window, no application object.
    const Case cases[] = {
        {true, true, true, &v->ob, 1},  {true, true, false, &v->ob, 0},
        {true, true, true, &w->ob, 0},  {true, true, true, nullptr, 0},
        {true, false, true, &v->ob, 0}, {false, true, true, &v->ob, 0},
    };
    for (const Case &c : cases) {
        mine.clear();
        theirs.clear();
        S("vek")->s_thing = c.bound ? &app->ob : nullptr;
        app->activewindow = c.hasactive ? &window->ob : nullptr;
        window->active = c.active;
        window->assoc = c.assoc;
        object_method(x, S("select")); // deferred: on the main thread it runs at once
        EXPECT_EQ(mine.size(), c.selects);
        // Holds for the third case too: the window shows the other patcher's view, yet a "select"
        // sent to this patcher must not reach it.
        EXPECT_TRUE(theirs.empty());
    }
    // Put back before the application object is freed, so that "vek" is not left bound to freed
    // memory.
    S("vek")->s_thing = kept;
    for (auto [p, view] : {std::pair{x, v}, std::pair{other, w}}) {
        linklist_chuckobject(p->p_views, view);
        object_free(view);
        object_free(p);
    }
    object_free(window);
    object_free(app);
}

namespace {

// A change of the factory default of a patcher's "bgcolor", from the old default to grey.
struct BgChange {
    // The change record points into these two arrays, so the BgChange must outlive the
    // notification and must not be copied: a copy's record would still point at the first one's
    // atoms.
    t_atom before[4], after[4];
    t_defaults_change change{};
    explicit BgChange(t_object *sender) {
        // The old value has to equal the colour of a new patcher, or nothing would follow the
        // change.
        const double old[4] = {1, 1, 1, 1}, now[4] = {0.5, 0.5, 0.5, 1};
        for (int i = 0; i < 4; ++i) {
            atom_setfloat(before + i, old[i]);
            atom_setfloat(after + i, now[i]);
        }
        // The order is sender, old count and atoms, attribute, class, new count and atoms, and
        // last the name of the entry in the defaults.
        change = {sender, 4, before, S("bgcolor"), S("jpatcher"), 4, after, S("jpatcher_bgcolor")};
    }
};

// The array starts as zeros, so a read that writes nothing gives 0 0 0 0 and fails the comparison
// in a stable way.
std::vector<double> bgcolor(t_jpatcher *x) {
    double c[4] = {};
    object_attr_getdouble_array(&x->p_ob, S("bgcolor"), 4, c);
    return {c, c + 4};
}

// Calls the patcher's "notify" directly, in place of a real defaults object; the sender is passed
// separately as well as in the record.
void notify(t_jpatcher *x, t_object *sender, t_defaults_change *change) {
    object_method(x, S("notify"), S("defs"), S("defaultvaluechanged"), sender, change);
}

} // namespace

// The current value decides. The plain patcher has 1 1 1 1, equal to the old default, and takes
// 0.5 0.5 0.5 1; the painted one has 1 0 0 1, which differs in green, and stays.
TEST(JpatcherDefaults, APatcherStillAtTheOldDefaultFollowsAndOneSetByTheUserKeepsItsColour) {
    // Serves here as the sender's address.
    t_object defaults{};
    BgChange grey(&defaults);
    t_jpatcher *plain = new_patcher(), *painted = new_patcher();
    const double red[4] = {1, 0, 0, 1};
    object_attr_setdouble_array(&painted->p_ob, S("bgcolor"), 4, const_cast<double *>(red));
    ASSERT_EQ(bgcolor(plain), (std::vector<double>{1, 1, 1, 1}));
    for (t_jpatcher *x : {plain, painted})
        notify(x, &defaults, &grey.change);
    EXPECT_EQ(bgcolor(plain), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(bgcolor(painted), (std::vector<double>{1, 0, 0, 1}));
    // A change for another class, or of another message, leaves the patcher alone.
    BgChange back(&defaults);
    // Swapping the two pointers turns the change round, from grey to white. The plain patcher is
    // grey by now, so its value would match and only the class name holds the change off.
    std::swap(back.change.oldatoms, back.change.newatoms);
    back.change.classname = S("newobj");
    notify(plain, &defaults, &back.change);
    object_method(plain, S("notify"), S("defs"), S("attr_modified"), &defaults, &back.change);
    EXPECT_EQ(bgcolor(plain), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    object_free(plain);
    object_free(painted);
}

// Both changes carry the same values and differ in the sender. The global one is ignored because
// the patcher's own defaults have an entry of that name; the second comes from those defaults
// themselves and is taken.
TEST(JpatcherDefaults, ThePatchersOwnDefaultsWinUnlessTheyAreTheSender) {
    t_jpatcher *x = new_patcher();
    // The patcher's own defaults: an object holding the entry as an attribute.
    t_jpatcher *holder = new_patcher();
    t_object *own = &holder->p_ob;
    // The name must be the entry name in the change record, since that is what ties the two
    // together.
    object_addattr_parse(own, "jpatcher_bgcolor", S("float64"), 0, "1. 1. 1. 1.");
    object_obex_store(x, S("defaults"), own);
    t_object global{};
    BgChange fromglobal(&global);
    notify(x, &global, &fromglobal.change);
    EXPECT_EQ(bgcolor(x), (std::vector<double>{1, 1, 1, 1}));
    BgChange fromown(own);
    notify(x, own, &fromown.change);
    EXPECT_EQ(bgcolor(x), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // Takes the defaults out of the patcher before they are freed, so that it holds no dangling
    // pointer while it is itself freed.
    object_obex_store(x, S("defaults"), nullptr);
    object_free(own);
    object_free(x);
}

// The patcher is the one notified, but the record names "newobj", so the change goes on to its
// boxes of that class. Each box is judged by its own value: black follows, blue stays.
TEST(JpatcherDefaults, BoxesOfTheNamedClassFollowTooWhenTheirAttributeHasADefault) {
    t_jpatcher *x = new_patcher();
    t_jbox *plain = new_box(x, R"({"vekclass": "newobj", "text": ""})");
    t_jbox *inked = new_box(x, R"({"vekclass": "newobj", "text": ""})");
    ASSERT_TRUE(plain && inked);
    const double blue[4] = {0, 0, 1, 1};
    object_attr_setdouble_array(&inked->b_ob, S("textcolor"), 4, const_cast<double *>(blue));
    t_atom before[4], after[4];
    // Index 3 is alpha and stays 1, so the change runs from 0 0 0 1 to 0.25 0.25 0.25 1.
    for (int i = 0; i < 4; ++i) {
        atom_setfloat(before + i, i == 3 ? 1 : 0);
        atom_setfloat(after + i, i == 3 ? 1 : 0.25);
    }
    t_object defaults{};
    t_defaults_change change{&defaults,   4, before, S("textcolor"),
                             S("newobj"), 4, after,  S("newobj_textcolor")};
    notify(x, &defaults, &change);
    auto textcolor = [](t_jbox *b) {
        double c[4] = {};
        object_attr_getdouble_array(&b->b_ob, S("textcolor"), 4, c);
        return std::vector<double>(c, c + 4);
    };
    EXPECT_EQ(textcolor(plain), (std::vector<double>{0.25, 0.25, 0.25, 1}));
    EXPECT_EQ(textcolor(inked), (std::vector<double>{0, 0, 1, 1}));
    // An attribute without a factory default does not follow.
    t_atom nought, one;
    atom_setlong(&nought, 0);
    atom_setlong(&one, 1);
    // The old value 0 matches what the box has, so the comparison alone would let this through;
    // the missing factory default is what stops it.
    t_defaults_change hidden{&defaults,   1, &nought, S("hidden"),
                             S("newobj"), 1, &one,    S("newobj_hidden")};
    notify(x, &defaults, &hidden);
    EXPECT_EQ(object_attr_getlong(&plain->b_ob, S("hidden")), 0);
    object_free(x);
}

// The count must match as well as each atom, and a malformed record must leave the value alone.
// Four such calls are made before a single check that the colour is still white.
TEST(JpatcherDefaults, ReplaceIfUnchangedComparesAtomByAtom) {
    t_jpatcher *x = new_patcher();
    t_atom two[2], four[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(four + i, 1);
    atom_setfloat(two, 1);
    atom_setfloat(two + 1, 1);
    t_atom grey[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(grey + i, 0.5);
    // Fewer atoms than the value: not the old default; a bad record: nothing.
    t_defaults_change shorter{nullptr, 2, two, S("bgcolor"), S("jpatcher"), 4, grey, nullptr};
    // Both atoms equal the first two of the colour, so only the count, 2 against 4, tells them
    // apart.
    defaults_replaceifunchanged(&x->p_ob, &shorter);
    t_defaults_change broken{nullptr, 4, nullptr, S("bgcolor"), S("jpatcher"), 4, grey, nullptr};
    defaults_replaceifunchanged(&x->p_ob, &broken);
    // The old atoms match here, so the negative count of new atoms is what has to stop the change.
    t_defaults_change negative{nullptr, 4, four, S("bgcolor"), S("jpatcher"), -4, grey, nullptr};
    defaults_replaceifunchanged(&x->p_ob, &negative);
    defaults_replaceifunchanged(&x->p_ob, nullptr);
    EXPECT_EQ(bgcolor(x), (std::vector<double>{1, 1, 1, 1}));
    // The well-formed record, sent last, shows that the earlier calls failed for their own faults;
    // alpha goes to 0.5 too, as all four atoms are replaced.
    t_defaults_change same{nullptr, 4, four, S("bgcolor"), S("jpatcher"), 4, grey, nullptr};
    defaults_replaceifunchanged(&x->p_ob, &same);
    EXPECT_EQ(bgcolor(x), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    object_free(x);
}
