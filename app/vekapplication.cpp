// "vekapplication": the application's object form, which runs nested run loops (the message
// debugger's pause) and ends the application.
#include "app/idle_internal.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/vekapp.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "runtime/host/qelem.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Runs nested event loops on a depth counter: vekapplication_run raises it and works in slices
// until it changes, and a quit lowers it. A slice comes from the installed dispatch function, or
// from headless_slice when there is none. With no nested loop, a quit with a nonzero flag goes to
// the installed quit function.
constexpr auto kHeadlessWait = std::chrono::microseconds(200);

struct t_vekapplication {
    t_object ob;
    t_atom_long depth;
};

t_vekapplication g_fallback{}; // the depth before the object exists
t_vekapplication *g_app = nullptr;
std::atomic<t_dispatchslice> g_slice{nullptr};
std::atomic<t_applicationquit> g_quit{nullptr};

t_vekapplication *app() {
    return g_app ? g_app : &g_fallback;
}

// Without the toolkit's loop: one queue element, else a short wait.
bool headless_slice() {
    // The short sleep when nothing waits keeps an idle loop from taking a whole processor.
    if (qelem_countwaiting(1) > 0)
        qelem_service(1);
    else
        std::this_thread::sleep_for(kHeadlessWait);
    return true;
}

void *vekapplication_runmsg(t_vekapplication *) {
    vekapplication_run();
    return nullptr;
}

void *vekapplication_quitmsg(t_vekapplication *, t_atom_long flag) {
    vekapplication_quitflag(flag);
    return nullptr;
}

void *vekapplication_notify(t_vekapplication *, t_symbol *, t_symbol *, t_object *, void *) {
    return nullptr;
}

} // namespace

void vekapplication_init() {
    if (g_app) return;
    t_class *c =
        class_new("vekapplication", nullptr, nullptr, sizeof(t_vekapplication), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(vekapplication_runmsg), "run", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vekapplication_quitmsg), "quit", ATOM_CCALL, 0);
    class_addmethod(c, as_method(vekapplication_notify), "notify", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    auto *x = static_cast<t_vekapplication *>(object_alloc(c));
    if (!x) return;
    // Carries over the depth of loops started before the object existed, so that they still end at
    // the right quit.
    x->depth = g_fallback.depth;
    g_app = x;
    gensym("vekapplication")->s_thing = &x->ob;
}

void vekapplication_setdispatch(t_dispatchslice slice) {
    g_slice.store(slice);
}

void vekapplication_setquit(t_applicationquit quit) {
    g_quit.store(quit);
}

t_atom_long vekapplication_depth() {
    return app()->depth;
}

void vekapplication_run() {
    t_atom_long depth = ++app()->depth;
    // A run at depth 0 waits on 1 and one inside it on 2; a quit brings 2 back to 1, which ends
    // the inner loop only. app() is asked at each pass because the object may appear meanwhile.
    while (app()->depth == depth) {
        t_dispatchslice slice = g_slice.load();
        if (!(slice ? slice() : headless_slice())) break;
    }
}

void vekapplication_quitflag(t_atom_long flag) {
    short f = narrow_clamped<short>(flag);
    t_vekapplication *x = app();
    // Outside a nested loop flag 0 does nothing and another value ends the application; inside
    // one, either ends just that loop.
    if (f == 0 && x->depth <= 0) return;
    if (x->depth > 0) {
        --x->depth;
        return;
    }
    vekapplication_endapplication();
}

void vekapplication_quit() {
    vekapplication_quitflag(0);
}

void vekapplication_endapplication() {
    // Loaded once, so the pointer tested is the one called.
    if (t_applicationquit quit = g_quit.load()) quit();
}
