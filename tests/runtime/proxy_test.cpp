// proxy inlet tests: the inlet number seen inside and outside messages, nested proxies, other
// owners, the number location, the inlet order, the anything map, misses and deletion.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "runtime/core/class_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_proxy.h"

namespace {

// Checks what an owner sees when messages reach it through its proxies. A test sends to a proxy's
// p_ob, the proxy passes the message on to the owner, and owner_int or owner_foo appends what it
// observed to the owner's seen and locations. The test then compares those vectors with the
// expected sequence, so both the values and their order count. The fixture makes the owners and
// keeps them in made_, so a test body frees only the additional proxies it makes itself.
struct Owner {
    t_object ob;
    t_proxy *p1;
    t_proxy *p2;
    t_atom_long location;
    t_object *other; // an owner whose number is read too
    // Both vectors lie in memory that object_alloc hands out, so no constructor or destructor runs
    // for them by itself: owner() constructs them in place and TearDown destroys them by hand. A
    // further C++ member needs the same pair of steps.
    std::vector<t_atom_long> seen;
    std::vector<t_atom_long> locations;
};

// Records the inlet number and the location on entry. A value of 2 also sends a nested int through
// proxy 1 and records both again afterwards, which shows whether the outer number was restored.
void *owner_int(Owner *x, t_atom_long n) {
    x->seen.push_back(proxy_getinlet(&x->ob));
    x->locations.push_back(x->location);
    if (x->other) x->seen.push_back(proxy_getinlet(x->other));
    if (n == 2) { // arrived through proxy 2: send through proxy 1, then look again
        t_atom a;
        // The nested value must not be 2, or the inner call would send again and the recursion
        // would not end.
        atom_setlong(&a, 1);
        typedmess(&x->p1->p_ob, gensym("int"), 1, &a);
        x->seen.push_back(proxy_getinlet(&x->ob));
        x->locations.push_back(x->location);
    }
    return x;
}

void *owner_foo(Owner *x, t_symbol *, t_atom_long argc, t_atom *) {
    // The offset keeps these entries apart from inlet numbers: a foo with two atoms records 102.
    x->seen.push_back(100 + argc);
    return x;
}

// Registers both classes once for the whole run. Index 0 has no int method, so an int sent to such
// an owner finds nothing to call; index 1 has both int and foo.
t_class *owner_class(bool withint) {
    static std::once_flag once;
    static t_class *classes[2] = {nullptr, nullptr};
    std::call_once(once, [] {
        for (int i = 0; i < 2; ++i) {
            classes[i] = class_new(i ? "proxytest_owner" : "proxytest_mute", nullptr, nullptr,
                                   sizeof(Owner), nullptr, 0);
            if (i) class_addmethod(classes[i], as_method(owner_int), "int", ATOM_LONG, 0);
            class_addmethod(classes[i], as_method(owner_foo), "foo", ATOM_LISTARGS, 0);
        }
    });
    return classes[withint ? 1 : 0];
}

class ProxyTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (Owner *x : made_) {
            // The vectors go first, while the owner's memory still exists, and the owner goes last
            // because p1 and p2 are read out of it.
            x->seen.~vector();
            x->locations.~vector();
            for (t_proxy *p : {x->p1, x->p2})
                if (p) object_free(p);
            object_free(x);
        }
    }
    // An owner with proxies 1 and 2, made right to left.
    Owner *owner(bool withint = true) {
        // The member other is not set here; owner_int follows it when it is not null, so it relies
        // on object_alloc giving zeroed memory.
        auto *x = static_cast<Owner *>(object_alloc(owner_class(withint)));
        new (&x->seen) std::vector<t_atom_long>;
        new (&x->locations) std::vector<t_atom_long>;
        // A value no proxy uses, so that reading 0 later proves that making the proxies wrote the
        // location.
        x->location = 99;
        // Proxy 2 comes before proxy 1 because a newly made inlet lands to the left of the earlier
        // ones; the reverse order would swap what inlet_nth finds at 1 and 2.
        x->p2 = proxy_new(&x->ob, 2, &x->location);
        x->p1 = proxy_new(&x->ob, 1, &x->location);
        made_.push_back(x);
        return x;
    }
    static void send_int(t_proxy *p, t_atom_long n) {
        t_atom a;
        atom_setlong(&a, n);
        typedmess(&p->p_ob, gensym("int"), 1, &a);
    }

  private:
    std::vector<Owner *> made_;
};

TEST_F(ProxyTest, MadeRightToLeftTheProxiesAreInInletOrder) {
    Owner *x = owner();
    EXPECT_EQ(x->location, 0);
    // Three counts the owner's own leftmost inlet, number 0, plus the two proxies.
    EXPECT_EQ(inlet_count(&x->ob), 3);
    EXPECT_EQ(inlet_nth(&x->ob, 1)->i_target, &x->p1->p_ob);
    EXPECT_EQ(inlet_nth(&x->ob, 2)->i_target, &x->p2->p_ob);
    // Unlike proxy_new, appending puts the inlet at the right end, so number 3 can be added after
    // the others. A null location is accepted.
    t_proxy *p3 = proxy_append(&x->ob, 3, nullptr);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(inlet_nth(&x->ob, 3)->i_target, &p3->p_ob);
    proxy_delete(p3);
    EXPECT_EQ(inlet_count(&x->ob), 3);
}

TEST_F(ProxyTest, OutsideAMessageTheInletIsZero) {
    Owner *x = owner();
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
    EXPECT_EQ(proxy_getinlet(nullptr), 0);
    send_int(x->p1, 5);
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
    // The owner saw 1 while the message ran, although the reads before and after it give 0.
    EXPECT_EQ(x->seen, std::vector<t_atom_long>{1});
}

// Through proxy 2 into proxy 1: 2, then 1 inside the nested message, then 2 again; the
// location inside the owner follows and gets its old value back.
TEST_F(ProxyTest, NestedProxiesEachSeeTheirOwnNumber) {
    Owner *x = owner();
    send_int(x->p2, 2);
    EXPECT_EQ(x->seen, (std::vector<t_atom_long>{2, 1, 2}));
    EXPECT_EQ(x->locations, (std::vector<t_atom_long>{2, 1, 2}));
    EXPECT_EQ(x->location, 0);
}

TEST_F(ProxyTest, AnotherOwnerSeesZero) {
    Owner *a = owner();
    Owner *b = owner();
    // owner_int now adds a second reading, taken from b while the message to a is still running.
    // Only a is the target, so b reads 0.
    a->other = &b->ob;
    send_int(a->p1, 7);
    EXPECT_EQ(a->seen, (std::vector<t_atom_long>{1, 0}));
}

TEST_F(ProxyTest, TheStartUpBindsTheReader) {
    EXPECT_EQ(gensym("__proxy_getinlet__")->s_thing, reinterpret_cast<t_object *>(proxy_getinlet));
}

TEST_F(ProxyTest, AnOwnerWithoutTheMethodIsToldAndNothingRuns) {
    Owner *x = owner(false);
    ConsoleCapture console;
    send_int(x->p1, 3);
    typedmess(&x->p1->p_ob, gensym("bang"), 0, nullptr);
    EXPECT_TRUE(console.posted("proxytest_mute doesn't understand \"int\""));
    EXPECT_TRUE(console.posted("proxytest_mute doesn't understand \"bang\""));
    EXPECT_TRUE(x->seen.empty());
}

TEST_F(ProxyTest, OtherMessagesGoToTheOwnerOrToTheMappedMethod) {
    Owner *x = owner();
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    typedmess(&x->p2->p_ob, gensym("foo"), 2, av);
    // From here on, messages handled by the proxy's anything method go to foo, so bar with one
    // atom records 101.
    object_method(x->p2, gensym("anythingmap"), gensym("foo"));
    typedmess(&x->p2->p_ob, gensym("bar"), 1, av);
    EXPECT_EQ(x->seen, (std::vector<t_atom_long>{102, 101}));
}

// A count its 16 bits cannot hold is refused with the message's name; the largest one arrives.
TEST_F(ProxyTest, AMessageBeyondShortIsRefusedNotWrapped) {
    Owner *x = owner();
    std::vector<t_atom> atoms(40000);
    for (t_atom &a : atoms)
        atom_setlong(&a, 1);
    // The method is fetched and called directly, so the full count reaches it as a t_atom_long.
    // Cut to 16 signed bits, 40000 would become 40000 - 65536 = -25536.
    method anything = zgetfn(&x->p2->p_ob, gensym("anything"));
    ASSERT_NE(anything, nullptr);
    ConsoleCapture console;
    anything(&x->p2->p_ob, gensym("foo"), t_atom_long{40000}, atoms.data());
    EXPECT_TRUE(console.posted("message too long (\"foo\")"));
    EXPECT_TRUE(x->seen.empty());
    anything(&x->p2->p_ob, gensym("foo"), t_atom_long{32767}, atoms.data());
    EXPECT_EQ(x->seen, (std::vector<t_atom_long>{100 + 32767}));
}

// An existing inlet moves from the owner to the proxy, and back when the proxy takes another.
TEST_F(ProxyTest, AProxyTakesAnExistingInletAndGivesItBack) {
    Owner *x = owner();
    // The new inlet first targets the owner itself, which is the target it must get back below.
    t_inlet *in = inlet_append(&x->ob, &x->ob, nullptr, nullptr);
    t_proxy *p = proxy_new_forinlet(&x->ob, 4, nullptr, in);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(in->i_target, &p->p_ob);
    // Passing null makes the proxy let go of the inlet before it is freed, so the inlet is left
    // pointing at the owner and not at the proxy.
    proxy_setinletptr(p, nullptr);
    EXPECT_EQ(in->i_target, &x->ob);
    object_free(p);
}

} // namespace
