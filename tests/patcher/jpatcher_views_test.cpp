// patcher view tests: showing a patcher ("vis", "front", "pop", the constructor's visible flag
// and a load into a box), closing its views, the dirty flag's setters and the redraw queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

t_object *first_view(t_jpatcher *x) {
    return static_cast<t_object *>(object_attr_getobj(&x->p_ob, S("firstview")));
}

t_atom_long numviews(t_jpatcher *x) {
    return object_attr_getlong(&x->p_ob, S("numviews"));
}

std::vector<std::string> view_log(t_jpatcher *x, t_atom_long n = 0) {
    return patcher_standinviewlog(static_cast<t_object *>(linklist_getindex(x->p_views, n)));
}

bool logged(const std::vector<std::string> &log, const char *line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// A command kept for the first view; it logs the patcher it was executed with.
struct Command {
    t_object ob;
    std::vector<t_object *> *seen;
};

void *command_execute(Command *c, t_object *patcher) {
    c->seen->push_back(patcher);
    return nullptr;
}

Command *command_new(std::vector<t_object *> *seen) {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("ptest_command").c_str(), nullptr, nullptr,
                               sizeof(Command), nullptr, 0);
        class_addmethod(k, as_method(command_execute), "execute", ATOM_CCALL, 0);
        return k;
    }();
    auto *cmd = static_cast<Command *>(object_alloc(c));
    cmd->seen = seen;
    return cmd;
}

} // namespace

TEST(JpatcherViews, VisMakesOneWindowViewAndRunsThePendingCommandsOnce) {
    t_jpatcher *x = new_patcher();
    EXPECT_EQ(numviews(x), 0);
    std::vector<t_object *> seen;
    x->p_pendingviewcommands = &command_new(&seen)->ob;
    auto *view = static_cast<t_object *>(object_method(x, S("vis")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, first_view(x));
    EXPECT_EQ(object_classname(view), S("patcherview"));
    EXPECT_EQ(seen, (std::vector<t_object *>{&x->p_ob}));
    EXPECT_EQ(x->p_pendingviewcommands, nullptr);
    EXPECT_EQ(view_log(x), (std::vector<std::string>{"moveifoffdisplay", "patchernotify vis"}));
    // The view opens at the patcher's window rectangle, which "rect" now reads from it.
    double rect[4] = {};
    object_attr_getdouble_array(view, S("rect"), 4, rect);
    EXPECT_EQ(rect[2], 640);
    // Shown again: the view that owns a window serves; no new view, no commands again.
    EXPECT_EQ(object_method(x, S("vis")), view);
    EXPECT_EQ(numviews(x), 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(patcher_standincounts(&x->p_ob).vis, 2);
    // A view that owns no window does not count: a window view is made beside it.
    t_jpatcher *y = new_patcher();
    RecordingView *plain = view_new(y);
    object_method(y, S("vis"));
    EXPECT_EQ(numviews(y), 2);
    EXPECT_NE(std::find(plain->log->begin(), plain->log->end(), "patchernotify vis"),
              plain->log->end());
    view_free(plain, y);
    object_free(y);
    object_free(x); // its view goes with it
}

TEST(JpatcherViews, FrontShowsAtOnceOnTheMainThreadAndNocheckLeavesThePlaceAlone) {
    t_jpatcher *x = new_patcher();
    object_method(x, S("front"));
    ASSERT_EQ(numviews(x), 1);
    EXPECT_TRUE(logged(view_log(x), "moveifoffdisplay"));
    t_jpatcher *y = new_patcher();
    object_method(y, S("frontnocheck"));
    ASSERT_EQ(numviews(y), 1);
    EXPECT_EQ(view_log(y), (std::vector<std::string>{"patchernotify vis"}));
    object_free(y);
    object_free(x);
}

TEST(JpatcherViews, WcloseClosesEveryViewAndAClosedDocumentGoes) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_sub", "patcher": {}})");
    ASSERT_NE(b, nullptr);
    t_jpatcher *sub = box_subpatcher(b);
    ASSERT_NE(sub, nullptr);
    jpatcher_makeview(sub, nullptr);
    jpatcher_makeview(sub, nullptr);
    ASSERT_EQ(numviews(sub), 2);
    object_method(sub, S("wclose"));
    EXPECT_EQ(numviews(sub), 0); // both closed; a subpatcher stays with its box
    EXPECT_EQ(jpatcher_count(x), 1);
    // The last window of a top-level patcher takes the patcher with it.
    object_method(x, S("vis"));
    t_symbol *ns = nullptr, *name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), 0);
    object_method(x, S("wclose"));
    EXPECT_EQ(object_findregistered(S("nobox"), name), nullptr);
}

TEST(JpatcherViews, AVisibleLoadShowsUnlessItGoesIntoABox) {
    const char *json = R"({"patcher": {"boxes": [], "visible": 1}})";
    t_jpatcher *shown = patcher_fromjson(json);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(numviews(shown), 1);
    jpatcher_setloadingintobox(1);
    t_jpatcher *boxed = patcher_fromjson(json);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(numviews(boxed), 0);
    // "pop" 1 of an old-format patcher shows it, but not while it is loaded into a box.
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(rect + i, 10 * (i + 1));
    auto *old = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 4, rect));
    ASSERT_NE(old, nullptr);
    object_method(old, S("pop"), 1);
    EXPECT_EQ(numviews(old), 0);
    jpatcher_setloadingintobox(0);
    auto *later = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 4, rect));
    ASSERT_NE(later, nullptr);
    object_method(later, S("pop"), 1);
    EXPECT_EQ(numviews(later), 1);
    for (t_jpatcher *p : {later, old, boxed, shown})
        object_free(p);
}

TEST(JpatcherViews, DirtySettersOnlyTellTheClients) {
    t_jpatcher *x = new_patcher();
    std::vector<std::string> heard;
    NotifyClient *client = notifyclient_new(&heard);
    object_attach_byptr(client, x);
    object_method(x, S("dirty"));
    EXPECT_EQ(jpatcher_set_dirty(x, 0), 0);
    object_method(x, S("clean"));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "attr_modified"), 3);
    // Nothing is stored: without edits a patcher is clean, and one that cannot save never dirty.
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("dirty")), 0);
    object_detach_byptr(client, x);
    object_free(client);
    object_free(x);
}

TEST(JpatcherViews, BoxRedrawsWaitForTheRedrawQueue) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(x->p_updatequeue, nullptr);
    RecordingView *v = view_new(x);
    v->log->clear();
    jbox_redrawcontents(a);
    jbox_redraw(a); // the later code stands
    EXPECT_TRUE(v->log->empty());
    double interval = sysqelem_getinterval();
    sysqelem_setinterval(-1); // due at every service
    sysqelem_service();
    sysqelem_service();
    sysqelem_setinterval(interval);
    EXPECT_EQ(*v->log, (std::vector<std::string>{"boxnotify redraw"}));
    EXPECT_EQ(a->b_redrawrequest, 0);
    view_free(v, x);
    object_free(x);
}

namespace {

// A box that answers the text methods and logs how it was asked to fit its text.
struct FitBox {
    t_jbox b;
    std::vector<std::string> *calls;
};

t_class *g_fitbox = nullptr;

void *fitbox_reline(FitBox *x, t_symbol *rect, t_atom_long lines) {
    x->calls->push_back("reline " + std::string(rect->s_name) + " " + std::to_string(lines));
    return nullptr;
}

void *fitbox_bfixwidth(FitBox *x, t_symbol *, t_ptr_int argc, t_atom *) {
    x->calls->push_back("bfixwidth " + std::to_string(argc));
    return nullptr;
}

void *fitbox_free(FitBox *x) {
    jbox_free(&x->b);
    delete x->calls;
    return nullptr;
}

void *fitbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<FitBox *>(object_alloc(g_fitbox));
    if (!x) return nullptr;
    x->calls = new std::vector<std::string>;
    jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

const std::string &fitbox_name() {
    static const std::string name = [] {
        std::string n = unique_name("ptest_fit");
        g_fitbox = class_new(n.c_str(), as_method(fitbox_new), as_method(fitbox_free),
                             sizeof(FitBox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_fitbox, 0);
        class_addmethod(g_fitbox, as_method(fitbox_reline), "reline", ATOM_CCALL, 0);
        class_addmethod(g_fitbox, as_method(fitbox_bfixwidth), "bfixwidth", ATOM_LISTARGS, 0);
        class_register(gensym("box"), g_fitbox);
        return n;
    }();
    return name;
}

} // namespace

TEST(JboxText, TheEntryFitsTheTextToItsWidthAndLineCounts) {
    t_jpatcher *x = new_patcher();
    const std::string name = fitbox_name();
    struct Case {
        std::string keys;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"", {"reline patching_rect 1"}},
        {R"(, "fixwidth": 1, "linecount": 3)", {"bfixwidth 0", "reline patching_rect 3"}},
        {R"(, "linecount": 0)", {}},
        {R"(, "presentation": 1, "presentation_linecount": 2)",
         {"reline patching_rect 1", "reline presentation_rect 2"}},
    };
    for (const Case &c : cases) {
        t_jbox *b = new_box(x, R"({"vekclass": ")" + name + "\"" + c.keys + "}");
        ASSERT_NE(b, nullptr) << c.keys;
        EXPECT_EQ(*reinterpret_cast<FitBox *>(b)->calls, c.calls) << c.keys;
    }
    object_free(x);
}
