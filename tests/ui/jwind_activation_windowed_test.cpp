// What program windows do beyond the toolkit's own handling: the application's activation,
// reported by every window, resumes or suspends the scheduler once; the window manager's close
// command does nothing to a window without close button.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

#include "app/vekobject_internal.h"
#include "runtime/host/sched.h"
#include "tests/ui/jwind_test_support.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "vek.h"

namespace {

void no_quit() {}

class WindowHookTest : public ::testing::Test {
  protected:
    // Closing the last window asks the application to quit, which would close these windows again.
    void SetUp() override { jwind_setquitrequest(no_quit); }
    void TearDown() override {
        jwind_setquitrequest(app_requestquit);
        jwind_appactivated(true);
        for (t_object *w : windows)
            object_free(w);
        for (TestOwner *o : owners)
            testowner_free(o);
    }
    t_jwind *make() {
        owners.push_back(testowner_new(true, 0, 0, 300, 200, "hook"));
        windows.push_back(testowner_window(owners.back()));
        return reinterpret_cast<t_jwind *>(windows.back());
    }
    std::vector<TestOwner *> owners;
    std::vector<t_object *> windows;
};

} // namespace

TEST_F(WindowHookTest, ActivationChangesAreTakenOnceForAllWindows) {
    jwind_appactivated(true);
    EXPECT_FALSE(sched_issuspended());
    jwind_appactivated(false);
    EXPECT_TRUE(sched_issuspended());
    // Another window reporting the same change changes nothing.
    sched_resume();
    jwind_appactivated(false);
    EXPECT_FALSE(sched_issuspended());
    jwind_appactivated(true);
    sched_suspend();
    jwind_appactivated(true);
    EXPECT_TRUE(sched_issuspended());
    sched_resume();
}

TEST_F(WindowHookTest, TheCloseCommandOfAWindowWithoutCloseButtonDoesNothing) {
    t_jwind *x = make();
    TestOwner *o = reinterpret_cast<TestOwner *>(x->owner);
    object_method(&x->ob, gensym("vis"));
    object_attr_setchar(&x->ob, gensym("hasclose"), 0);
    x->window->closeButtonPressed();
    EXPECT_EQ(o->closes, 0);
    object_attr_setchar(&x->ob, gensym("hasclose"), 1);
    x->window->closeButtonPressed();
    EXPECT_EQ(o->closes, 1);
}

namespace {

std::vector<std::pair<t_object *, t_atom_long>> g_activations;

void record_activation(t_object *owner, t_atom_long active) {
    g_activations.emplace_back(owner, active);
}

} // namespace

TEST_F(WindowHookTest, TheActivationListenerHearsTheOwnerAndTheWindowsState) {
    t_jwind *x = make();
    object_method(&x->ob, gensym("vis"));
    g_activations.clear();
    t_jwind_activationlistener kept = jwind_setactivationlistener(record_activation);
    x->window->activeWindowStatusChanged();
    jwind_setactivationlistener(kept);
    ASSERT_EQ(g_activations.size(), 1u);
    EXPECT_EQ(g_activations[0].first, x->owner);
    EXPECT_EQ(g_activations[0].second, x->window->isActiveWindow() ? 1 : 0);
    x->window->activeWindowStatusChanged(); // the listener put back hears nothing here
    EXPECT_EQ(g_activations.size(), 1u);
}
