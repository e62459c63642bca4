// patcher host-link tests: the obtrusive-error queue a patcher window shows, the transaction
// notices, the signal chain, global patcher names, the inspector's settings, "extension", the
// kind and title texts, the window found by file and the default colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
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
    std::vector<std::string> *log;
    t_object *patcher; // the queue's first message is read from here when dismissed
    t_object *assoc;
    t_object *viewpatcher;
    t_object *cpuanswer;
};

t_class *g_probe = nullptr;

void *probe_errordismissed(Probe *x, void *param) {
    std::string line = "errordismissed " + std::to_string(reinterpret_cast<t_ptr_int>(param));
    const char *first = nullptr;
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

void *probe_cpu(Probe *x, t_object *, double *a, double *, double *) {
    if (a) *a = 0.25;
    return x->cpuanswer;
}

void *probe_free(Probe *x) {
    delete x->log;
    return nullptr;
}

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

class JpatcherHost : public ::testing::Test {
  protected:
    void SetUp() override { patcher_test_initclasses(); }
};

// A patcher shown in a window of its own (the stand-in view: visible, owning its window).
t_jpatcher *shown_patcher() {
    t_jpatcher *x = new_patcher();
    jpatcher_makeview(x, nullptr);
    return x;
}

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

TEST_F(JpatcherHost, TheSameMessageIsQueuedAndNotifiedOnce) {
    t_jpatcher *x = shown_patcher();
    Probe *culprit = probe_new();
    for (int i = 0; i < 2; ++i)
        jpatcher_post_obtrusiveerror(&x->p_ob, &culprit->ob, "too loud", nullptr, nullptr);
    jpatcher_post_obtrusiveerror(&x->p_ob, &culprit->ob, "too quiet", nullptr, nullptr);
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
    object = &x->p_ob;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(&x->p_ob, &object, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(object, nullptr);
    jpatcher_dismiss_obtrusiveerror(&x->p_ob);
    EXPECT_EQ(first_message(&x->p_ob), "<none>");
    EXPECT_EQ(times_told(x, "patchernotify obtrusiveerror"), 4);
    object_free(x);
}

TEST_F(JpatcherHost, TheOwnerHearsOfTheDismissalBeforeTheQueueChanges) {
    t_jpatcher *x = shown_patcher();
    Probe *owner = probe_new();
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
    EXPECT_EQ(*owner->log, std::vector<std::string>{"errordismissed 7 first=first"});
    // Clearing dismisses the rest in order; freeing the patcher finds nothing more to tell.
    jpatcher_clear_obtrusiveerrors(&x->p_ob);
    EXPECT_EQ(owner->log->back(), "errordismissed 8 first=second");
    EXPECT_EQ(x->p_obtrusiveerrors, nullptr);
    jpatcher_post_obtrusiveerror(&x->p_ob, &x->p_ob, "third", &owner->ob,
                                 reinterpret_cast<void *>(9));
    owner->patcher = nullptr;
    object_free(x);
    EXPECT_EQ(owner->log->back(), "errordismissed 9");
    EXPECT_EQ(owner->log->size(), 3u);
    object_free(owner);
}

TEST_F(JpatcherHost, AnErrorShowsInTheNearestFramedWindowOrOnTheConsole) {
    t_jpatcher *top = new_patcher();
    t_jpatcher *sub = box_subpatcher(new_box(top, R"({"vekclass": "ptest_sub", "patcher": {}})"));
    ASSERT_NE(sub, nullptr);
    Probe *owner = probe_new();
    {
        // Nothing shows either patcher: a console error, and the owner is released at once.
        ConsoleCapture capture;
        jpatcher_post_obtrusiveerror(&sub->p_ob, &sub->p_ob, "nobody sees", &owner->ob,
                                     reinterpret_cast<void *>(3));
        std::vector<PostedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, 1);
        EXPECT_EQ(lines[0].text, "nobody sees");
        EXPECT_EQ(*owner->log, std::vector<std::string>{"errordismissed 3"});
        EXPECT_EQ(sub->p_obtrusiveerrors, nullptr);
    }
    // A view that is not visible does not count; the parent's window shows the error.
    t_object *subview = jpatcher_makeview(sub, nullptr);
    object_attr_setlong(subview, S("visible"), 0);
    jpatcher_makeview(top, nullptr);
    ConsoleCapture capture;
    jpatcher_post_obtrusiveerror(&sub->p_ob, &sub->p_ob, "%s %d", nullptr, nullptr);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(first_message(&top->p_ob), "%s %d"); // a text, never a format
    EXPECT_EQ(first_message(&sub->p_ob), "<none>");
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
    for (RecordingView *v : {a, b})
        object_register(S("nobox"), symbol_unique(), &v->ob);
    std::vector<std::string> heard_a, heard_b, heard_l;
    NotifyClient *ca = notifyclient_new(&heard_a);
    NotifyClient *cb = notifyclient_new(&heard_b);
    NotifyClient *cl = notifyclient_new(&heard_l);
    object_attach_byptr(ca, a);
    object_attach_byptr(cb, b);
    object_attach_byptr(cl, a);
    jpatcher_notifybegintransaction(nullptr, &x->p_ob);
    EXPECT_EQ(heard_a, std::vector<std::string>{"begintransaction"});
    EXPECT_EQ(heard_b, std::vector<std::string>{"begintransaction"});
    heard_a.clear();
    heard_b.clear();
    heard_l.clear();
    jpatcher_notifyendtransaction(&b->ob, &x->p_ob);
    EXPECT_TRUE(heard_a.empty());
    EXPECT_EQ(heard_b, std::vector<std::string>{"endtransaction"});
    // The controller tells the views when its outermost transaction opens.
    t_object *c = x->p_controller;
    ASSERT_EQ(object_method(c, S("begintransaction"), const_cast<char *>("outer")), nullptr);
    object_method(c, S("begintransaction"), const_cast<char *>("inner"));
    EXPECT_EQ(heard_a, std::vector<std::string>{"begintransaction"});
    for (NotifyClient *n : {ca, cb, cl})
        object_free(n);
    view_free(a, x);
    view_free(b, x);
    object_free(x);
}

t_object *dspchain(t_jpatcher *x) {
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
    EXPECT_EQ(dspchain(sub), &chain->ob);
    chain->cpuanswer = reinterpret_cast<t_object *>(5);
    double a = 0, b = 0, c = 0;
    EXPECT_EQ(object_method(sub, S("signal_getcpuusage"), &a, &b, &c), reinterpret_cast<void *>(5));
    EXPECT_EQ(a, 0.25);
    object_method(sub, S("setdspchain"), &other->ob);
    EXPECT_EQ(dspchain(sub), &other->ob);
    object_method(sub, S("setdspchain"), nullptr);
    EXPECT_EQ(*other->log, (std::vector<std::string>{"ref", "deref"}));
    object_method(top, S("setdspchain"), nullptr);
    EXPECT_EQ(object_method(sub, S("signal_getcpuusage"), &a, &b, &c), nullptr);
    object_free(top);
    object_free(chain);
    object_free(other);
}

TEST_F(JpatcherHost, APatcherWithoutBoxTakesTheChainOfThePatcherLoadingItUnlessAHostKeepsIt) {
    t_jpatcher *loading = new_patcher();
    Probe *chain = probe_new();
    object_method(loading, S("setdspchain"), &chain->ob);
    t_object *kept = S("#P")->s_thing;
    S("#P")->s_thing = &loading->p_ob;
    t_jpatcher *inner = new_patcher();
    S("#P")->s_thing = kept;
    EXPECT_EQ(dspchain(inner), &chain->ob);
    for (const char *host : {"__poly~__", "__pfft~__"}) {
        S(host)->s_thing = &chain->ob;
        EXPECT_EQ(dspchain(inner), nullptr) << host;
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
    object_attr_setsym(&second->p_ob, S("globalpatchername"), S("ghost"));
    EXPECT_EQ(global_name(first), S("ghost"));
    EXPECT_EQ(global_name(second), S("ghost[1]"));
    EXPECT_EQ(jpatcher_findglobalname(S("ghost[1]")), &second->p_ob);
    // Its own name again keeps it.
    object_attr_setsym(&second->p_ob, S("globalpatchername"), S("ghost[1]"));
    EXPECT_EQ(global_name(second), S("ghost[1]"));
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

TEST_F(JpatcherHost, ExtensionIsWrittenOnlyWhenItFits) {
    t_jpatcher *x = new_patcher();
    const struct {
        t_ptr_int size;
        const char *text;
    } cases[] = {{4, ""}, {7, ""}, {8, ".vekpat"}, {64, ".vekpat"}};
    for (const auto &c : cases) {
        char text[64];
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
    t_jrgba c{};
    object_method(x, S("inspector_color"), &c);
    EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}),
              (std::vector<double>{243.0 / 255, 237.0 / 255, 235.0 / 255, 1}));
    t_symbol *title = nullptr;
    object_method(x, S("inspector_title"), &title);
    EXPECT_EQ(title, S("synth inspector"));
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
    jpatcher_describekind(&top->p_ob, text);
    EXPECT_STREQ(text, "");
    jpatcher_setfilename(sub, "inner.vekpat", 0);
    jpatcher_describekind(&sub->p_ob, text);
    EXPECT_STREQ(text, "ptest_sub inner.vekpat");

    t_atom_long flag = -1;
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S(""));
    EXPECT_EQ(flag, 0);
    object_attr_setsym(&top->p_ob, S("name"), S("named"));
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S("named"));
    EXPECT_EQ(flag, 0);
    object_attr_setsym(&top->p_ob, S("title"), S("Titled"));
    EXPECT_EQ(jpatcher_gettitleorname(&flag, &top->p_ob), S("Titled"));
    EXPECT_EQ(flag, 1);
    object_free(top);
}

std::vector<t_object *> &fake_windows() {
    static std::vector<t_object *> windows;
    return windows;
}

TEST_F(JpatcherHost, TheWindowOfAFileIsFoundAmongTheTopLevelWindows) {
    t_jpatcher *plain = new_patcher();
    t_jpatcher *other = new_patcher();
    jpatcher_setfilename(plain, "a.vekpat", 3);
    jpatcher_setfilename(other, "a.vekpat", 4);
    Probe *views[2] = {probe_new(), probe_new()};
    Probe *windows[3] = {probe_new(), probe_new(), probe_new()};
    views[0]->viewpatcher = &other->p_ob;
    views[1]->viewpatcher = &plain->p_ob;
    windows[1]->assoc = &views[0]->ob;
    windows[2]->assoc = &views[1]->ob;
    fake_windows() = {&windows[0]->ob, nullptr, &windows[1]->ob, &windows[2]->ob};
    jpatcher_setwindowlist([] { return static_cast<t_atom_long>(fake_windows().size()); },
                           [](t_atom_long i) { return fake_windows()[static_cast<size_t>(i)]; });
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 0), &windows[1]->ob);
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 3), &windows[2]->ob);
    EXPECT_EQ(jpatcher_findwindowbyfile(S("b.vekpat"), 0), nullptr);
    jpatcher_setwindowlist(nullptr, nullptr);
    EXPECT_EQ(jpatcher_findwindowbyfile(S("a.vekpat"), 0), nullptr);
    for (Probe *p : {views[0], views[1], windows[0], windows[1], windows[2]})
        object_free(p);
    object_free(plain);
    object_free(other);
}

TEST_F(JpatcherHost, ADefaultColourNeedsFourValues) {
    t_jpatcher *x = new_patcher();
    const t_jrgba kept{0.1, 0.2, 0.3, 0.4};
    t_jrgba c = kept;
    jpatcher_getdefaultcolor(&x->p_ob, &c, S("name")); // a symbol: no colour
    EXPECT_EQ((std::vector<double>{c.red, c.green, c.blue, c.alpha}),
              (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    object_free(x);
}

} // namespace
