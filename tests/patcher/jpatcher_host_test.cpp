// patcher host-link tests: the obtrusive-error queue a patcher window shows, the transaction
// notices, the signal chain, global patcher names, the inspector's settings, "extension", the
// kind and title texts, the window found by file and the default colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/defaults_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// An object that logs what it hears: the owner of an obtrusive error, a signal chain, and a
// window whose "assoc" view shows "patcher".
struct Probe {
    t_object ob;
    // Allocated in probe_new and deleted in probe_free, so a test has to read it before freeing
    // the probe.
    std::vector<std::string> *log;
    t_object *patcher; // the queue's first message is read from here when dismissed
    t_object *assoc;
    // Published as the attribute "patcher". The field named patcher above is a different one, used
    // only by probe_errordismissed.
    t_object *viewpatcher;
    // Handed back as the result of "getcpuusage_forpatcher". It is compared as a bare value and
    // not dereferenced here.
    t_object *cpuanswer;
};

t_class *g_probe = nullptr;

// Logs the number carried in the pointer param and, if a patcher is set, the message at the head
// of its queue at that moment. The second part shows whether the queue had already changed when
// the owner was told.
void *probe_errordismissed(Probe *x, void *param) {
    std::string line = "errordismissed " + std::to_string(reinterpret_cast<t_ptr_int>(param));
    const char *first = nullptr;
    // A result of 0 means the queue has a message, so first is read only in that case.
    if (x->patcher &&
        jpatcher_get_obtrusiveerror(x->patcher, nullptr, &first, nullptr, nullptr) == 0)
        line += std::string(" first=") + first;
    x->log->push_back(line);
    return nullptr;
}

void *probe_refpatcher(Probe *x, t_object *p) {
    x->log->push_back(p ? "ref" : "ref null");
    return nullptr;
}

void *probe_derefpatcher(Probe *x, t_object *p) {
    x->log->push_back(p ? "deref" : "deref null");
    return nullptr;
}

// Fills only the first of the three numbers, which is enough to show that the caller's pointers
// arrive here.
void *probe_cpu(Probe *x, t_object *, double *a, double *, double *) {
    if (a) *a = 0.25;
    return x->cpuanswer;
}

void *probe_free(Probe *x) {
    delete x->log;
    return nullptr;
}

// Builds the class on the first call and allocates from it directly, without registering it by
// name. Only the log is set up here, so the null checks in the methods count on the other fields
// starting out as zero.
Probe *probe_new() {
    if (!g_probe) {
        g_probe =
            class_new("ptest_hostprobe", nullptr, as_method(probe_free), sizeof(Probe), nullptr, 0);
        class_addmethod(g_probe, as_method(probe_errordismissed), "errordismissed", ATOM_CCALL, 0);
        class_addmethod(g_probe, as_method(probe_refpatcher), "refpatcher", ATOM_CCALL, 0);
        class_addmethod(g_probe, as_method(probe_derefpatcher), "derefpatcher", ATOM_CCALL, 0);
        class_addmethod(g_probe, as_method(probe_cpu), "getcpuusage_forpatcher", ATOM_CCALL, 0);
        class_addattr(g_probe, attr_offset_new("assoc", S("object"), 0, nullptr, nullptr,
                                               offsetof(Probe, assoc)));
        class_addattr(g_probe, attr_offset_new("patcher", S("object"), 0, nullptr, nullptr,
                                               offsetof(Probe, viewpatcher)));
    }
    auto *x = static_cast<Probe *>(object_alloc(g_probe));
    x->log = new std::vector<std::string>;
    return x;
}

// A box holding an object of its own that logs "enable" and "notifypreview" and may hold a
// subpatcher; the box has the attributes "offset" and "border" a patcher inside it sets.
struct HostInner {
    t_object ob;
    // Points back to the box that owns this object. hostbox_record reads the id from it.
    t_jbox *box;
    // Owned once set: hostinner_free frees it, so a test that hands a patcher over must not free
    // it as well.
    t_jpatcher *sub;
};

struct HostBox {
    // Has to stay the first member, because the code casts between t_jbox and HostBox pointers.
    t_jbox b;
    t_atom_long offset[2];
    t_atom_long border;
};

// One log is shared by all the test boxes and outlives each test, so SetUp and heard_sorted empty
// it.
std::vector<std::string> &hostbox_log() {
    static std::vector<std::string> log;
    return log;
}

// What the objects heard, in the order of their boxes' ids.
std::vector<std::string> heard_sorted() {
    // Sorting makes the result independent of the order in which the boxes were visited. It
    // compares text, so "obj-10" would come before "obj-2"; the ids used here have one digit each.
    std::vector<std::string> log = hostbox_log();
    std::sort(log.begin(), log.end());
    hostbox_log().clear();
    return log;
}

// Builds lines such as "obj-1 enable 1": the box id, what was heard and its value.
void hostbox_record(HostInner *x, const std::string &what, t_atom_long value) {
    hostbox_log().push_back(std::string(x->box->b_id->s_name) + " " + what + " " +
                            std::to_string(value));
}

void *hostinner_enable(HostInner *x, t_atom_long on) {
    hostbox_record(x, "enable", on);
    return nullptr;
}

// The value travels inside the pointer argument, so it is turned back into a number and not
// dereferenced.
void *hostinner_preview(HostInner *x, void *value) {
    hostbox_record(x, "preview", static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(value)));
    return nullptr;
}

// Index 0 gives the subpatcher if there is one, and everything else gives a null object, which
// lets a caller walk the indices until it gets null.
void *hostinner_subpatcher(HostInner *x, t_symbol *, t_ptr_int argc, t_atom *argv, t_atom *rv) {
    atom_setobj(rv, argc > 0 && atom_getlong(argv) == 0 && x->sub ? &x->sub->p_ob : nullptr);
    return nullptr;
}

void *hostinner_free(HostInner *x) {
    if (x->sub) object_free(x->sub);
    return nullptr;
}

void *hostbox_free(HostBox *x) {
    // Read before jbox_free, so that the field is not needed once the box part has been torn down.
    t_object *inner = x->b.b_firstin;
    jbox_free(&x->b);
    // A box may be its own object, and freeing that here would free the box from inside its own
    // free method.
    if (inner && inner != &x->b.b_ob) object_free(inner);
    return nullptr;
}

t_class *g_hostbox = nullptr;
t_class *g_hostinner = nullptr;

// Makes the box first and then its object, linking the two both ways. If the box cannot be made no
// object is allocated, and null is returned.
void *hostbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_jbox *b = testbox_alloc(g_hostbox, argc, argv);
    auto *inner = b ? static_cast<HostInner *>(object_alloc(g_hostinner)) : nullptr;
    if (inner) {
        inner->box = b;
        b->b_firstin = &inner->ob;
    }
    return b;
}

// Sets up both classes once. g_hostinner is assigned before the box class is registered, so
// hostbox_new has it by the time a box can be made by name.
void hostbox_initclass() {
    if (g_hostbox) return;
    t_class *i = class_new("ptest_hostinner", nullptr, as_method(hostinner_free), sizeof(HostInner),
                           nullptr, 0);
    class_addmethod(i, as_method(hostinner_enable), "enable", ATOM_LONG, 0);
    class_addmethod(i, as_method(hostinner_preview), "notifypreview", ATOM_CCALL, 0);
    class_addmethod(i, as_method(hostinner_subpatcher), "subpatcher", ATOM_LISTRESULT, 0);
    g_hostinner = i;
    t_class *c = class_new("ptest_hostbox", as_method(hostbox_new), as_method(hostbox_free),
                           sizeof(HostBox), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, 0);
    // Two longs starting at offset, so a message with two values fills the whole array.
    class_addattr(c, attr_offset_array_new("offset", S("long"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(HostBox, offset)));
    class_addattr(
        c, attr_offset_new("border", S("long"), 0, nullptr, nullptr, offsetof(HostBox, border)));
    class_register(S("box"), c);
    g_hostbox = c;
}

class JpatcherHost : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher_test_initclasses();
        hostbox_initclass();
        hostbox_log().clear();
    }
};

// A patcher shown in a window of its own (the stand-in view: visible, owning its window).
t_jpatcher *shown_patcher() {
    t_jpatcher *x = new_patcher();
    jpatcher_makeview(x, nullptr);
    return x;
}

// Counts the exact line in the log of the patcher's first view, so the patcher needs a view before
// this is called.
t_atom_long times_told(t_jpatcher *x, const std::string &line) {
    std::vector<std::string> log =
        patcher_standinviewlog(static_cast<t_object *>(linklist_getindex(x->p_views, 0)));
    return static_cast<t_atom_long>(std::count(log.begin(), log.end(), line));
}

std::string first_message(t_object *patcher) {
    const char *text = nullptr;
    if (jpatcher_get_obtrusiveerror(patcher, nullptr, &text, nullptr, nullptr) != 0)
        return "<none>";
    return text;
}

// Follows one queue through repeated posts and dismissals. The notices in the view's log add up
// over the whole test.
TEST_F(JpatcherHost, TheSameMessageIsQueuedAndNotifiedOnce) {
    t_jpatcher *x = shown_patcher();
    Probe *culprit = probe_new();
    for (int i = 0; i < 2; ++i)
        jpatcher_post_obtrusiveerror(&x->p_ob, &culprit->ob, "too loud", nullptr, nullptr);
    jpatcher_post_obtrusiveerror(&x->p_ob, &culprit->ob, "too quiet", nullptr, nullptr);
    // Three posts were made, but the repeated "too loud" neither joined the queue nor told the
    // view, which leaves 2.
    EXPECT_EQ(times_told(x, "patchernotify obtrusiveerror"), 2);
    t_object *object = nullptr;
    const char *text = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(&x->p_ob, &object, &text, nullptr, nullptr), 0);
    EXPECT_EQ(object, &culprit->ob);
    EXPECT_STREQ(text, "too loud");
    jpatcher_dismiss_obtrusiveerror(&x->p_ob);
    EXPECT_EQ(first_message(&x->p_ob), "too quiet");
    // A gone object is not answered.
    object_free(culprit);
    // Preset to something other than null, so the null checked below must have been written by the
    // call.
    object = &x->p_ob;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(&x->p_ob, &object, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(object, nullptr);
    jpatcher_dismiss_obtrusiveerror(&x->p_ob);
    EXPECT_EQ(first_message(&x->p_ob), "<none>");
    // Two notices came from the posts and one from each of the two dismissals: 2 + 2 = 4.
    EXPECT_EQ(times_told(x, "patchernotify obtrusiveerror"), 4);
    object_free(x);
}

TEST_F(JpatcherHost, TheOwnerHearsOfTheDismissalBeforeTheQueueChanges) {
    t_jpatcher *x = shown_patcher();
    Probe *owner = probe_new();
    // Lets the probe look into the queue while it is being told of a dismissal.
    owner->patcher = &x->p_ob;
    jpatcher_post_obtrusiveerror(&x->p_ob, &x->p_ob, "first", &owner->ob,
                                 reinterpret_cast<void *>(7));
    jpatcher_post_obtrusiveerror(&x->p_ob, &x->p_ob, "second", &owner->ob,
                                 reinterpret_cast<void *>(8));
    t_object *told = nullptr;
    void *param = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(&x->p_ob, nullptr, nullptr, &told, &param), 0);
    EXPECT_EQ(told, &owner->ob);
    EXPECT_EQ(param, reinterpret_cast<void *>(7));
    jpatcher_dismiss_obtrusiveerror(&x->p_ob);
    // "first=first" shows that the dismissed message was still at the head when the owner heard of
    // it.
    EXPECT_EQ(*owner->log, std::vector<std::string>{"errordismissed 7 first=first"});
    // Clearing dismisses the rest in order; freeing the patcher finds nothing more to tell.
    jpatcher_clear_obtrusiveerrors(&x->p_ob);
    // The remaining message is also still in the queue when its owner is told, as with a single
    // dismissal.
    EXPECT_EQ(owner->log->back(), "errordismissed 8 first=second");
    EXPECT_EQ(x->p_obtrusiveerrors, nullptr);
    jpatcher_post_obtrusiveerror(&x->p_ob, &x->p_ob, "third", &owner->ob,
                                 reinterpret_cast<void *>(9));
    // Keeps the probe from querying the queue of a patcher that is being freed, so the last line
    // carries no "first=" part.
    owner->patcher = nullptr;
    object_free(x);
    EXPECT_EQ(owner->log->back(), "errordismissed 9");
    // One line each for 7, 8 and 9: no message was dismissed twice.
    EXPECT_EQ(owner->log->size(), 3u);
    object_free(owner);
}

TEST_F(JpatcherHost, AnErrorShowsInTheNearestFramedWindowOrOnTheConsole) {
    t_jpatcher *top = new_patcher();
    // sub sits in a box of top, which makes top the next patcher to try when sub has no visible
    // window.
    t_jpatcher *sub = box_subpatcher(new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})"));
    ASSERT_NE(sub, nullptr);
    Probe *owner = probe_new();
    {
        // Nothing shows either patcher: a console error, and the owner is released at once.
        ConsoleCapture capture;
        jpatcher_post_obtrusiveerror(&sub->p_ob, &sub->p_ob, "nobody sees", &owner->ob,
                                     reinterpret_cast<void *>(3));
        // The one line has kind 1, the error kind, and holds the message unchanged.
        std::vector<PostedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 1);
        EXPECT_EQ(lines[0].text, "nobody sees");
        EXPECT_EQ(*owner->log, std::vector<std::string>{"errordismissed 3"});
        EXPECT_EQ(sub->p_obtrusiveerrors, nullptr);
    }
    // A view that is not visible does not count; the parent's window shows the error.
    t_object *subview = jpatcher_makeview(sub, nullptr);
    // The view still exists, so this separates having a view from having a visible one.
    object_attr_setlong(subview, S("visible"), 0);
    jpatcher_makeview(top, nullptr);
    // A fresh capture, which must stay empty now that a window can show the error.
    ConsoleCapture capture;
    jpatcher_post_obtrusiveerror(&sub->p_ob, &sub->p_ob, "%s %d", nullptr, nullptr);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(first_message(&top->p_ob), "%s %d"); // a text, never a format
    EXPECT_EQ(first_message(&sub->p_ob), "<none>");
    // With its own window visible again, sub takes the error itself and it no longer goes up to
    // top.
    object_attr_setlong(subview, S("visible"), 1);
    jpatcher_post_obtrusiveerror(&sub->p_ob, &sub->p_ob, "mine", nullptr, nullptr);
    EXPECT_EQ(first_message(&sub->p_ob), "mine");
    object_free(top);
    object_free(owner);
}

TEST_F(JpatcherHost, TransactionNoticesGoToTheListenerOrToEveryView) {
    t_jpatcher *x = new_patcher();
    RecordingView *a = view_new(x);
    RecordingView *b = view_new(x);
    // Each view gets a name of its own here, before the clients attach to it.
    for (RecordingView *v : {a, b})
        object_register(S("nobox"), symbol_unique(), &v->ob);
    std::vector<std::string> heard_a, heard_b, heard_l;
    NotifyClient *ca = notifyclient_new(&heard_a);
    NotifyClient *cb = notifyclient_new(&heard_b);
    NotifyClient *cl = notifyclient_new(&heard_l);
    object_attach_byptr(ca, a);
    object_attach_byptr(cb, b);
    object_attach_byptr(cl, a);
    // Without a listener, the notice goes to both views of the patcher.
    jpatcher_notifybegintransaction(nullptr, &x->p_ob);
    EXPECT_EQ(heard_a, std::vector<std::string>{"begintransaction"});
    EXPECT_EQ(heard_b, std::vector<std::string>{"begintransaction"});
    heard_a.clear();
    heard_b.clear();
    heard_l.clear();
    // With b given as the listener, a hears nothing.
    jpatcher_notifyendtransaction(&b->ob, &x->p_ob);
    EXPECT_TRUE(heard_a.empty());
    EXPECT_EQ(heard_b, std::vector<std::string>{"endtransaction"});
    // The controller tells the views when its outermost transaction opens.
    t_object *c = x->p_controller;
    ASSERT_EQ(object_method(c, S("begintransaction"), const_cast<char *>("outer")), nullptr);
    object_method(c, S("begintransaction"), const_cast<char *>("inner"));
    // heard_a was emptied above and the end notice went to b alone, so this single line comes from
    // "outer". Opening "inner" added nothing.
    EXPECT_EQ(heard_a, std::vector<std::string>{"begintransaction"});
    // The clients go first, then the views they are attached to, and the patcher last.
    for (NotifyClient *n : {ca, cb, cl})
        object_free(n);
    view_free(a, x);
    view_free(b, x);
    object_free(x);
}

t_object *dspchain(t_jpatcher *x) {
    // Starts as a value that is neither null nor a real object, so a null answer proves that the
    // method wrote one.
    t_object *out = reinterpret_cast<t_object *>(1);
    object_method(x, S("getdspchain"), &out);
    return out;
}

TEST_F(JpatcherHost, TheSignalChainIsFoundUpTheContainingPatchers) {
    t_jpatcher *top = new_patcher();
    t_jpatcher *sub = box_subpatcher(new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})"));
    ASSERT_NE(sub, nullptr);
    Probe *chain = probe_new();
    Probe *other = probe_new();
    EXPECT_EQ(dspchain(sub), nullptr);
    object_method(top, S("setdspchain"), &chain->ob);
    object_method(top, S("setdspchain"), &chain->ob); // the same chain again: no new reference
    EXPECT_EQ(*chain->log, std::vector<std::string>{"ref"});
    // sub has no chain of its own, so the answer comes from top.
    EXPECT_EQ(dspchain(sub), &chain->ob);
    // An arbitrary marker. Getting it back from sub below shows that the chain's own result is
    // passed through.
    chain->cpuanswer = reinterpret_cast<t_object *>(5);
    double a = 0, b = 0, c = 0;
    EXPECT_EQ(object_method(sub, S("signal_getcpuusage"), &a, &b, &c), reinterpret_cast<void *>(5));
    EXPECT_EQ(a, 0.25);
    // A chain set on sub itself is preferred to the one found further up.
    object_method(sub, S("setdspchain"), &other->ob);
    EXPECT_EQ(dspchain(sub), &other->ob);
    object_method(sub, S("setdspchain"), nullptr);
    // Setting null released the old chain once. The log has no line for null, so the chain was not
    // told of a null patcher.
    EXPECT_EQ(*other->log, (std::vector<std::string>{"ref", "deref"}));
    object_method(top, S("setdspchain"), nullptr);
    // Neither patcher has a chain now, so there is nobody to ask and the result is null.
    EXPECT_EQ(object_method(sub, S("signal_getcpuusage"), &a, &b, &c), nullptr);
    object_free(top);
    object_free(chain);
    object_free(other);
}

TEST_F(JpatcherHost, APatcherWithoutBoxTakesTheChainOfThePatcherLoadingItUnlessAHostKeepsIt) {
    t_jpatcher *loading = new_patcher();
    Probe *chain = probe_new();
    object_method(loading, S("setdspchain"), &chain->ob);
    // The symbol is global, so its old value is kept and put back once the inner patcher is made.
    t_object *kept = S("#P")->s_thing;
    S("#P")->s_thing = &loading->p_ob;
    t_jpatcher *inner = new_patcher();
    S("#P")->s_thing = kept;
    // "#P" has already been restored at this point, so inner must have noted the loading patcher
    // when it was created.
    EXPECT_EQ(dspchain(inner), &chain->ob);
    // An object bound to either of these names stops the search beyond inner, although the loading
    // patcher still has its chain.
    for (const char *host : {"__poly~__", "__pfft~__"}) {
        S(host)->s_thing = &chain->ob;
        EXPECT_EQ(dspchain(inner), nullptr) << host;
        // Unbinds the name so that the next round tests one host alone and later tests find
        // neither bound.
        S(host)->s_thing = nullptr;
    }
    object_free(inner);
    object_method(loading, S("setdspchain"), nullptr);
    object_free(loading);
    object_free(chain);
}

t_symbol *global_name(t_jpatcher *x) {
    return object_attr_getsym(&x->p_ob, S("globalpatchername"));
}

TEST_F(JpatcherHost, GlobalNamesAreUniqueAndARenameFreesTheOldOne) {
    t_jpatcher *first = new_patcher();
    t_jpatcher *second = new_patcher();
    object_attr_setsym(&first->p_ob, S("globalpatchername"), S("ghost"));
    // The name is taken, so the second patcher gets it with a number: "ghost[1]".
    object_attr_setsym(&second->p_ob, S("globalpatchername"), S("ghost"));
    EXPECT_EQ(global_name(first), S("ghost"));
    EXPECT_EQ(global_name(second), S("ghost[1]"));
    EXPECT_EQ(jpatcher_findglobalname(S("ghost[1]")), &second->p_ob);
    // Its own name again keeps it.
    object_attr_setsym(&second->p_ob, S("globalpatchername"), S("ghost[1]"));
    EXPECT_EQ(global_name(second), S("ghost[1]"));
    // The rename gives up "ghost", which is why third can take it below without a number while
    // second keeps "ghost[1]".
    object_attr_setsym(&first->p_ob, S("globalpatchername"), S("spirit"));
    EXPECT_EQ(jpatcher_findglobalname(S("ghost")), nullptr);
    t_jpatcher *third = new_patcher();
    object_attr_setsym(&third->p_ob, S("globalpatchername"), S("ghost"));
    EXPECT_EQ(global_name(third), S("ghost"));
    object_attr_setsym(&third->p_ob, S("globalpatchername"), S(""));
    EXPECT_EQ(global_name(third), S(""));
    EXPECT_EQ(jpatcher_findglobalname(S("ghost")), nullptr);
    object_free(first); // a freed patcher leaves no name behind
    EXPECT_EQ(jpatcher_findglobalname(S("spirit")), nullptr);
    object_free(second);
    object_free(third);
}

TEST_F(JpatcherHost, EnableAndPreviewReachTheObjectsOfTheBoxesAndOfSubpatchersWhenAsked) {
    t_jpatcher *x = new_patcher();
    new_box(x, R"({"vekclass": "ptest_hostbox", "id": "obj-1"})");
    t_jbox *holder = new_box(x, R"({"vekclass": "ptest_hostbox", "id": "obj-2"})");
    ASSERT_NE(holder, nullptr);
    t_jpatcher *sub = new_patcher();
    new_box(sub, R"({"vekclass": "ptest_hostbox", "id": "obj-7"})");
    new_box(sub, R"({"vekclass": "ptest_color", "id": "obj-8"})"); // no object of its own
    // Ownership of sub passes to the holder's object here, so the test does not free sub itself.
    reinterpret_cast<HostInner *>(holder->b_firstin)->sub = sub;
    // The first argument is the value for "enable", and the second asks for subpatchers. It is
    // null here, so obj-7 hears nothing.
    object_method(x, S("setrock"), reinterpret_cast<void *>(1), nullptr);
    EXPECT_EQ(heard_sorted(), (std::vector<std::string>{"obj-1 enable 1", "obj-2 enable 1"}));
    // The same message with value 0 and the second argument set now reaches obj-7 inside the
    // subpatcher as well.
    object_method(x, S("setrock"), nullptr, reinterpret_cast<void *>(1));
    EXPECT_EQ(heard_sorted(),
              (std::vector<std::string>{"obj-1 enable 0", "obj-2 enable 0", "obj-7 enable 0"}));
    // "notifypreview" has no such switch and goes down into subpatchers by itself. The 4 arrives
    // unchanged.
    object_method(x, S("notifypreview"), reinterpret_cast<void *>(4));
    EXPECT_EQ(heard_sorted(),
              (std::vector<std::string>{"obj-1 preview 4", "obj-2 preview 4", "obj-7 preview 4"}));
    object_free(x);
}

TEST_F(JpatcherHost, OffsetAndBorderSetTheHoldingBoxOnlyWhenItHasTheAttribute) {
    t_jpatcher *x = new_patcher();
    t_jbox *holder = new_box(x, R"({"vekclass": "ptest_hostbox", "id": "obj-1"})");
    auto *box = reinterpret_cast<HostBox *>(holder);
    t_jpatcher *inner = new_patcher();
    // Linked by hand: the holder does not own inner, so the test frees inner separately at the
    // end.
    inner->p_box = holder;
    // The nines differ from all the values set before them, so any that got through would show in
    // the last comparison.
    t_atom move[2] = {along(3), along(-4)}, width = along(2), wrong[2] = {along(9), along(9)};
    object_method_typed(inner, S("offset"), 2, move, nullptr);
    object_method_typed(inner, S("border"), 1, &width, nullptr);
    EXPECT_EQ((std::vector<t_atom_long>{box->offset[0], box->offset[1], box->border}),
              (std::vector<t_atom_long>{3, -4, 2}));
    // A box without the attributes, and no box at all: nothing happens.
    t_jbox *plain = new_box(x, R"({"vekclass": "ptest_color", "id": "obj-2"})");
    inner->p_box = plain;
    object_method_typed(inner, S("offset"), 2, wrong, nullptr);
    // Also cuts the hand-made link before inner is freed.
    inner->p_box = nullptr;
    object_method_typed(inner, S("border"), 1, wrong, nullptr);
    // The first box is still alive and unchanged, so neither of the last two messages reached it.
    EXPECT_EQ((std::vector<t_atom_long>{box->offset[0], box->offset[1], box->border}),
              (std::vector<t_atom_long>{3, -4, 2}));
    object_free(inner);
    object_free(x);
}

TEST_F(JpatcherHost, ExtensionIsWrittenOnlyWhenItFits) {
    t_jpatcher *x = new_patcher();
    const struct {
        t_ptr_int size;
        const char *text;
    } cases[] = {{4, ""}, {7, ""}, {8, ".vekpat"}, {64, ".vekpat"}};
    // ".vekpat" has 7 characters and needs 8 bytes with its terminator. A size of 7 is therefore
    // one short and gives an empty string, not a cut one.
    for (const auto &c : cases) {
        char text[64];
        // Filled with a character that is not a terminator, so an empty result has to be written
        // by the method.
        std::memset(text, 'x', sizeof text);
        object_method(x, S("extension"), text, c.size);
        EXPECT_STREQ(text, c.text) << c.size;
    }
    object_free(x);
}

TEST_F(JpatcherHost, TheInspectorAsksForItsSettings) {
    t_jpatcher *x = new_patcher();
    object_attr_setsym(&x->p_ob, S("name"), S("synth"));
    t_rect r{};
    object_method(x, S("inspector_rect"), &r);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
              (std::vector<double>{100, 100, 560, 500}));
    // Zeroed first, so the alpha of 1 checked below must come from the method.
    t_jrgba c{};
    object_method(x, S("inspector_color"), &c);
    EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}),
              (std::vector<double>{243.0 / 255, 237.0 / 255, 235.0 / 255, 1}));
    t_symbol *title = nullptr;
    object_method(x, S("inspector_title"), &title);
    // The title is built from the patcher's name, set to "synth" above.
    EXPECT_EQ(title, S("synth inspector"));
    // The method answers with the names of attributes, not with font values, through three
    // separate pointers.
    t_symbol *attrs[3] = {};
    object_method(x, S("inspector_fontattr"), &attrs[0], &attrs[1], &attrs[2]);
    EXPECT_EQ((std::vector<t_symbol *>{attrs[0], attrs[1], attrs[2]}),
              (std::vector<t_symbol *>{S("default_fontname"), S("default_fontsize"),
                                       S("default_fontface")}));
    t_symbol *toolbar = nullptr;
    object_method(x, S("inspector_toolbarid"), &toolbar);
    EXPECT_EQ(toolbar, S("patcherinspector"));
    object_free(x);
}

TEST_F(JpatcherHost, KindAndTitleTexts) {
    t_jpatcher *top = new_patcher();
    t_jpatcher *sub = box_subpatcher(new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})"));
    ASSERT_NE(sub, nullptr);
    char text[512];
    std::memset(text, 'x', sizeof text);
    // top is not held in a box, so there is no kind to describe and the filled buffer must become
    // an empty string.
    jpatcher_describekind(&top->p_ob, text);
    EXPECT_STREQ(text, "");
    jpatcher_setfilename(sub, "inner.vekpat", 0);
    jpatcher_describekind(&sub->p_ob, text);
    // The class of the holding box and the patcher's file name, joined by a space.
    EXPECT_STREQ(text, "ptest_sub inner.vekpat");

    // Neither 0 nor 1, so the checks below prove that the flag is written.
    t_atom_long flag = -1;
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S(""));
    EXPECT_EQ(flag, 0);
    object_attr_setsym(&top->p_ob, S("name"), S("named"));
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S("named"));
    EXPECT_EQ(flag, 0);
    object_attr_setsym(&top->p_ob, S("title"), S("Titled"));
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S("Titled"));
    // The title wins over the name, and the flag is 1 only when the answer is a title.
    EXPECT_EQ(flag, 1);
    object_free(top);
}

// A static, because the two functions given to jpatcher_setwindowlist capture nothing and could
// not reach a local of the test.
std::vector<t_object *> &fake_windows() {
    static std::vector<t_object *> windows;
    return windows;
}

TEST_F(JpatcherHost, TheWindowOfAFileIsFoundAmongTheTopLevelWindows) {
    t_jpatcher *plain = new_patcher();
    t_jpatcher *other = new_patcher();
    // Both patchers carry the same file name and differ only in the number, 3 or 4.
    jpatcher_setfilename(plain, "a.vekpat", 3);
    jpatcher_setfilename(other, "a.vekpat", 4);
    Probe *views[2] = {probe_new(), probe_new()};
    Probe *windows[3] = {probe_new(), probe_new(), probe_new()};
    // Assigned crosswise, so the window listed first shows the patcher with number 4.
    views[0]->viewpatcher = &other->p_ob;
    views[1]->viewpatcher = &plain->p_ob;
    windows[1]->assoc = &views[0]->ob;
    windows[2]->assoc = &views[1]->ob;
    // The list starts with a window that has no "assoc" view and then a null entry. The search has
    // to pass over both.
    fake_windows() = {&windows[0]->ob, nullptr, &windows[1]->ob, &windows[2]->ob};
    jpatcher_setwindowlist([] { return static_cast<t_atom_long>(fake_windows().size()); },
                           [](t_atom_long i) { return fake_windows()[static_cast<size_t>(i)]; });
    // A number of 0 accepts any, so the first window with that file name is returned, although its
    // patcher has number 4.
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 0), &windows[1]->ob);
    // Asking for 3 skips that window and goes on to the next one.
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 3), &windows[2]->ob);
    EXPECT_EQ(jpatcher_findwindowbyfile(S("b.vekpat"), 0), nullptr);
    // The list functions are kept between calls, so they are removed before the windows are freed.
    // Without them the search finds nothing.
    jpatcher_setwindowlist(nullptr, nullptr);
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 0), nullptr);
    for (Probe *p : {views[0], views[1], windows[0], windows[1], windows[2]})
        object_free(p);
    object_free(plain);
    object_free(other);
}

TEST_F(JpatcherHost, ADefaultColourNeedsFourValues) {
    t_jpatcher *x = new_patcher();
    // Four distinct values, none of them used by the entries below, so any channel that is
    // overwritten shows up.
    const t_jrgba kept{0.1, 0.2, 0.3, 0.4};
    t_jrgba c = kept;
    jpatcher_getdefaultcolor(&x->p_ob, &c, S("name")); // no entry: no colour
    EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}),
              (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    // Three values leave the colour as it was, four replace it, and with five the first four are
    // used and the 9 is ignored.
    const struct {
        const char *attr;
        std::vector<double> value;
        std::vector<double> colour;
    } cases[] = {{"hosttest_three", {1, 0, 0}, {0.1, 0.2, 0.3, 0.4}},
                 {"hosttest_four", {1, 0.5, 0, 1}, {1, 0.5, 0, 1}},
                 {"hosttest_five", {0, 0, 1, 0.5, 9}, {0, 0, 1, 0.5}}};
    for (const auto &k : cases) {
        std::vector<t_atom> v(k.value.size());
        for (size_t i = 0; i < v.size(); ++i)
            atom_setfloat(&v[i], k.value[i]);
        defaults_newentry(S("jpatcher"), S(k.attr), S(""), S("rgba"), nullptr, 0, nullptr,
                          static_cast<t_atom_long>(v.size()), v.data());
        // Restored for each case, so a colour from the previous round cannot pass for an untouched
        // one.
        c = kept;
        jpatcher_getdefaultcolor(&x->p_ob, &c, S(k.attr));
        EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}), k.colour) << k.attr;
    }
    object_free(x);
}

} // namespace
