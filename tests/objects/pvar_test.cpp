// named-box access tests: a pvar forwards to the object of the box of its name in its patcher and
// wires that object's outlets to its own, through the box's comings and goings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "objects/pvar.h"
#include "runtime/host/bindingscope.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

// A patcher that knows its boxes by scripting name and counts its pvars.
struct t_fakepatcher {
    t_object ob;
    std::map<t_symbol *, t_object *> *names;
    t_atom_long pvars;
};

void *fake_getnamedbox(t_fakepatcher *x, t_symbol *name) {
    auto found = x->names->find(name);
    return found == x->names->end() ? nullptr : found->second;
}

void *fake_addpvar(t_fakepatcher *x, t_object *) {
    ++x->pvars;
    return nullptr;
}

void *fake_deletepvar(t_fakepatcher *x, t_object *) {
    --x->pvars;
    return nullptr;
}

t_class *patcher_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("objtest_patcher", nullptr, nullptr, sizeof(t_fakepatcher), nullptr, 0);
        class_addmethod(k, as_method(fake_getnamedbox), "getnamedbox", ATOM_CCALL, 0);
        class_addmethod(k, as_method(fake_addpvar), "addpvar", ATOM_CCALL, 0);
        class_addmethod(k, as_method(fake_deletepvar), "deletepvar", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

// A box that is its own object: "int" n comes out of its left outlet as n, its right as n + 1.
struct t_target {
    t_object ob;
    t_outlet *left;
    t_outlet *right;
};

void target_int(t_target *x, t_atom_long n) {
    outlet_int(x->right, n + 1);
    outlet_int(x->left, n);
}

t_object *target_new() {
    static t_class *c = [] {
        t_class *k = class_new("objtest_target", nullptr, nullptr, sizeof(t_target), nullptr, 0);
        class_addmethod(k, as_method(target_int), "int", ATOM_LONG, 0);
        return k;
    }();
    auto *x = static_cast<t_target *>(object_alloc(c));
    x->right = outlet_new(x, nullptr);
    x->left = outlet_new(x, nullptr);
    return &x->ob;
}

class PvarTest : public ::testing::Test {
  protected:
    PvarTest() {
        patcher_ = static_cast<t_fakepatcher *>(object_alloc(patcher_class()));
        patcher_->names = &names_;
    }
    ~PvarTest() override { object_free(patcher_); }

    t_object *pvar(const std::string &text) {
        BindingScope current(gensym("#P"), &patcher_->ob);
        return make(text);
    }
    void name(const char *n, t_object *box) {
        names_[gensym(n)] = box;
        for (t_object *p : pvars_)
            pvar_nameassigned(p, gensym(n));
    }
    void unname(const char *n) {
        names_.erase(gensym(n));
        for (t_object *p : pvars_)
            pvar_nameremoved(p, gensym(n));
    }
    // Makes the pvar and tells it of the patcher's name changes, as the patcher does.
    t_object *watched(const std::string &text) {
        t_object *x = pvar(text);
        if (x) pvars_.push_back(x);
        return x;
    }
    void forget(t_object *x) {
        std::erase(pvars_, x);
        object_free(x);
    }

    std::map<t_symbol *, t_object *> names_;
    std::vector<t_object *> pvars_;
    t_fakepatcher *patcher_;
};

} // namespace

TEST_F(PvarTest, ForwardsToTheNamedObjectAndHearsItsOutlets) {
    t_object *target = target_new();
    name("knob", target);
    t_object *x = watched("pvar knob 2");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(patcher_->pvars, 1);
    Recorder left, right;
    left.listen(x, 0);
    right.listen(x, 1);
    send_parsed(x, "int 4");
    EXPECT_EQ(left.heard(), Texts{"int 4"});
    EXPECT_EQ(right.heard(), Texts{"int 5"});
    forget(x);
    EXPECT_EQ(patcher_->pvars, 0);
    object_free(target);
}

TEST_F(PvarTest, MadeBeforeItsBoxItConnectsAtLoadbangAndLetsGoWhenTheNameGoes) {
    t_object *x = watched("pvar later");
    ASSERT_NE(x, nullptr);
    Recorder rec;
    rec.listen(x);
    t_object *target = target_new();
    names_[gensym("later")] = target; // a box loaded after the pvar: no notice
    send_parsed(x, "int 1"); // forwarded (looked up anew), but the outlets are not wired yet
    EXPECT_TRUE(rec.heard().empty());
    send_parsed(x, "loadbang");
    send_parsed(x, "int 2");
    EXPECT_EQ(rec.heard(), Texts{"int 2"});
    unname("later");
    send_parsed(target, "int 3");
    send_parsed(x, "int 4");
    EXPECT_EQ(rec.heard(), Texts{"int 2"});
    name("later", target);
    send_parsed(x, "int 5");
    EXPECT_EQ(rec.heard(), (Texts{"int 2", "int 5"}));
    forget(x);
    object_free(target);
}

TEST_F(PvarTest, SetnameMovesToAnotherBox) {
    t_object *a = target_new();
    t_object *b = target_new();
    name("a", a);
    name("b", b);
    t_object *x = watched("pvar a");
    Recorder rec;
    rec.listen(x);
    send_parsed(x, "setname b");
    send_parsed(a, "int 1");
    send_parsed(b, "int 2");
    send_parsed(x, "int 3");
    EXPECT_EQ(rec.heard(), (Texts{"int 2", "int 3"}));
    forget(x);
    object_free(a);
    object_free(b);
}

// The pvar never reads a freed target: forwarding looks it up anew, and freeing the pvar only
// forgets the connections the target took with it.
TEST_F(PvarTest, TargetFreedBeforeThePvar) {
    t_object *target = target_new();
    names_[gensym("gone")] = target;
    t_object *x = pvar("pvar gone 2");
    ASSERT_NE(x, nullptr);
    names_.erase(gensym("gone"));
    object_free(target);
    Recorder rec;
    rec.listen(x);
    send_parsed(x, "int 1");
    EXPECT_TRUE(rec.heard().empty());
    object_free(x);
    EXPECT_EQ(patcher_->pvars, 0);
}

TEST_F(PvarTest, OutletCounts) {
    const struct {
        const char *text;
        t_atom_long outlets;
        bool complains;
    } cases[] = {{"pvar k", 1, false}, {"pvar k 3", 3, false}, {"pvar 2 k", 2, false},
                 {"pvar 0", 0, false}, {"pvar k 0", 0, false}, {"pvar k -1", 0, true},
                 {"pvar", 1, false}};
    t_object *target = target_new();
    name("k", target);
    for (const auto &c : cases) {
        ConsoleCapture capture;
        t_object *x = pvar(c.text);
        ASSERT_NE(x, nullptr) << c.text;
        EXPECT_EQ(outlet_count(x), c.outlets) << c.text;
        EXPECT_EQ(capture.posted("pvar: bad outlet count argument"), c.complains) << c.text;
        object_free(x);
        EXPECT_EQ(patcher_->pvars, 0) << c.text;
    }
    object_free(target);
}

// Without outlets it still forwards.
TEST_F(PvarTest, NoOutletsStillForwards) {
    t_object *target = target_new();
    name("k", target);
    Recorder rec;
    rec.listen(target);
    t_object *x = pvar("pvar k 0");
    send_parsed(x, "int 6");
    EXPECT_EQ(rec.heard(), Texts{"int 6"});
    object_free(x);
    object_free(target);
}

// A pvar named after its own box reaches nothing: wiring its outlets to themselves and forwarding
// to itself would never end.
TEST_F(PvarTest, ItsOwnBoxsNameReachesNothing) {
    t_object *x = watched("pvar me");
    ASSERT_NE(x, nullptr);
    name("me", x);
    Recorder rec;
    rec.listen(x);
    send_parsed(x, "int 1");
    send_parsed(x, "loadbang");
    send_parsed(x, "int 2");
    EXPECT_TRUE(rec.heard().empty());
    char text[512] = "";
    object_method(x, gensym("assist"), nullptr, reinterpret_cast<void *>(1), nullptr, text);
    EXPECT_STREQ(text, "Messages for Object me (Disconnected)");
    forget(x);
}

// The patcher tells of a lost name from its queue, after the box and its outlets are gone.
TEST_F(PvarTest, TheNameLostAfterTheTargetWasFreedOnlyForgetsIt) {
    t_object *target = target_new();
    name("gone", target);
    t_object *x = watched("pvar gone 2");
    ASSERT_NE(x, nullptr);
    names_.erase(gensym("gone"));
    object_free(target);
    unname("gone");
    Recorder rec;
    rec.listen(x);
    t_object *next = target_new();
    name("gone", next);
    send_parsed(x, "int 1");
    EXPECT_EQ(rec.heard(), Texts{"int 1"});
    forget(x);
    object_free(next);
}
