// flow control: gate, switch, grab, swap and fswap, stripnote and bangbang, the old-style classes
// that steer messages. Gate and switch route without copying: the open path is an inlet whose
// target is an outlet, which sends on what it receives.
#include <algorithm>
#include <cstdlib>

#include "objects/oldclass.h"
#include "objects/through.h"
#include "runtime/host/narrow.h"
#include "runtime/host/atom.h"
#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Steers messages between objects through small classes that share one layout: a struct, message
// handlers, a define function that registers them, and a constructor at the end. A constructor
// hands its define function to oldclass_define before it allocates, then builds outlets and inlets
// in an order that fixes their places on the object. Gate and switch hold the number of the open
// path, from 0 to their count, and their int handlers turn it into inlet targets, so gated data
// bypasses their handlers. Grab forwards a message to another object and lends its own outlets for
// the reply. Swap, stripnote and bangbang send from their rightmost outlet to their leftmost.
constexpr t_atom_long kGateMax = 100;
constexpr t_atom_long kSwitchMin = 2;
constexpr t_atom_long kSwitchMax = 100;
constexpr t_atom_long kBangbangMin = 2;
constexpr t_atom_long kBangbangMax = 40;
constexpr t_atom_long kGrabMax = 60; // the outlets one grab call can lend

// The target of a closed path: an object that takes every message and does nothing, so that a
// closed inlet swallows what reaches it without the runtime reporting a missing target.
void *sink_ignore(t_object *) {
    return nullptr;
}

// The sink is built on the first call and shared by the closed gates and switches. It keeps no
// state of its own, so one instance can be the target of many inlets at once.
t_object *flow_sink() {
    static t_object *sink = [] {
        t_class *c = class_new("flowsink", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(sink_ignore), "bang", 0);
        class_addmethod(c, as_method(sink_ignore), "int", ATOM_LONG, 0);
        class_addmethod(c, as_method(sink_ignore), "float", ATOM_FLOAT, 0);
        class_addmethod(c, as_method(sink_ignore), "list", ATOM_LISTARGS, 0);
        // Takes the selectors that the four typed methods above do not cover.
        class_addmethod(c, as_method(sink_ignore), "anything", ATOM_LISTARGS, 0);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return sink;
}

// An array of n outlets or inlets, null-filled; freed with sysmem_freeptr.
template <typename T> T **flow_array(t_atom_long n) {
    return static_cast<T **>(sysmem_newptrclear(static_cast<t_ptr_size>(n) * sizeof(T *)));
}

// ---------------------------------------------------------------- gate

struct t_gate {
    t_object g_ob;
    t_outlet **g_outlets; // index 0 leftmost
    t_inlet *g_in;        // the data inlet
    t_atom_long g_count;
    t_atom_long g_state; // 0 closed, else the open outlet from 1
};

// The class handle that gate_new passes by address to oldclass_define and then by value to
// newobject, so the define step has to come first.
t_oldclass g_gate = nullptr;

// Sets the open outlet by retargeting the data inlet, with g_state kept in step for gate_bang and
// gate_assist. Zero closes the gate; other numbers are brought into 1 to g_count, which keeps the
// index n - 1 inside g_outlets.
void gate_int(t_gate *x, t_atom_long n) {
    if (n == 0) {
        inlet_to(x->g_in, flow_sink());
        x->g_state = 0;
        return;
    }
    // With four outlets, 9 becomes 4 and opens the last one, while -3 passes the min unchanged and
    // then becomes 1. Zero has already returned, so n is at least 1 after these two lines.
    n = std::min(n, x->g_count);
    if (n < 0) n = 1;
    inlet_to(x->g_in, reinterpret_cast<t_object *>(x->g_outlets[n - 1]));
    x->g_state = n;
}

void gate_float(t_gate *x, double f) {
    gate_int(x, atom_truncate(f));
}

// Reports the state through the leftmost outlet, whichever outlet is open: with outlet 3 open, a
// bang sends 3 from the left outlet, and a closed gate sends 0.
void gate_bang(t_gate *x) {
    outlet_int(x->g_outlets[0], x->g_state);
}

// The outlet index in arg counts from 0 but g_state counts from 1, with 0 meaning closed, so the
// comparison and the printed number both use arg + 1.
void gate_assist(t_gate *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, arg == 0 ? " 0 Closes gate, Non-zero Opens Gate Outlet"
                                      : " Incoming Gated Messages");
    else
        oldclass_assistf(dst, "Gate Output %d (Currently %s)", static_cast<int>(arg + 1),
                         x->g_state == arg + 1 ? "Open" : "Closed");
}

// The left inlet is cold too: it only sets the state.
void gate_inletinfo(t_object *, void *, t_atom_long index, char *out) {
    if (index == 0) *out = 1;
}

// Frees the pointer array alone; the outlets it points to are not released here.
void gate_free(t_gate *x) {
    sysmem_freeptr(x->g_outlets);
}

void gate_define() {
    // The add calls below name no class, as is usual for old-style classes, so setup must run
    // before them to give them one to work on.
    setup(&g_gate, as_method(gate_new), as_method(gate_free), sizeof(t_gate), nullptr,
          ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    addint(as_method(gate_int));
    addfloat(as_method(gate_float));
    addbang(as_method(gate_bang));
    addmess(as_method(gate_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(gate_inletinfo), "inletinfo", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- switch

struct t_switch {
    t_object s_ob;
    // A parallel to s_state: input number k, counted from 1, is s_inlets[k - 1].
    t_inlet **s_inlets; // index 0 next to the left inlet
    t_atom_long s_state;
    t_atom_long s_count;
    t_outlet *s_out;
};

t_oldclass g_switch = nullptr;

// Selects an input by moving the target s_out from one inlet to another. At most one inlet leads
// to s_out, because the previous one goes back to the sink before the new one is opened. This
// relies on s_state telling truly which inlet is open.
void switch_int(t_switch *x, t_atom_long n) {
    // The sign is dropped, so -3 selects input 3, unlike in gate, where a negative number opens
    // outlet 1. INT32_MIN is replaced first, since its magnitude does not fit in 32 bits. With
    // five inputs, 8 becomes 5.
    n = std::min(n == INT32_MIN ? INT32_MAX : std::abs(n), x->s_count);
    if (n == x->s_state) return;
    // State 0 has no inlet to close or open, so both steps test for it before they index with the
    // state minus 1.
    if (x->s_state > 0) inlet_to(x->s_inlets[x->s_state - 1], flow_sink());
    if (n > 0) inlet_to(x->s_inlets[n - 1], reinterpret_cast<t_object *>(x->s_out));
    x->s_state = n;
}

void switch_float(t_switch *x, double f) {
    switch_int(x, atom_truncate(f));
}

void switch_bang(t_switch *x) {
    outlet_int(x->s_out, x->s_state);
}

// Inlet 0 is the control inlet, so the data inlets start at arg 1 and arg compares with s_state
// without an offset.
void switch_assist(t_switch *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg != 1)
        oldclass_assist(dst, "Output if Open Input Receives Anything");
    else if (arg == 0)
        oldclass_assist(dst, "0 Turns switch Off, Non-zero Selects Input");
    else
        oldclass_assistf(dst, "Switch Input %d (Currently %s)", static_cast<int>(arg),
                         x->s_state == arg ? "Open" : "Closed");
}

void switch_free(t_switch *x) {
    sysmem_freeptr(x->s_inlets);
}

void switch_define() {
    setup(&g_switch, as_method(switch_new), as_method(switch_free), sizeof(t_switch), nullptr,
          ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    addint(as_method(switch_int));
    addfloat(as_method(switch_float));
    addbang(as_method(switch_bang));
    addmess(as_method(switch_assist), "assist", ATOM_CCALL, 0);
    // The handler written for gate serves here too: it reads nothing from the object, and in both
    // classes the control inlet is index 0.
    addmess(as_method(gate_inletinfo), "inletinfo", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- grab

struct t_grab {
    t_object g_ob;
    t_symbol *g_name;    // null: the grab outlet is used
    t_outlet *g_grabout; // rightmost, made only without a name
    t_atom_long g_reserved;
    t_atom_long g_count;
    // Taken once in grab_new; grab_named uses it to pick the matching peer of a through object.
    t_scheduler *g_scheduler;
};

t_oldclass g_grab = nullptr;

// What a named grab reaches: a bus lends the receivers of the grab's scheduler (they hang on its
// peer for that scheduler), any other object is called itself.
void grab_named(t_grab *x, t_symbol *s, short argc, t_atom *argv) {
    // The name is resolved anew for every message, so the object bound to it may appear, change or
    // go away between messages. When nothing valid is bound, the message is dropped without a
    // report.
    t_object *thing = x->g_name->s_thing;
    if (!thing || !object_valid(thing)) return;
    t_outlet *lend = outlet_nth(&x->g_ob, 0);
    // The class name is what justifies the cast to t_through below; another kind of object must
    // take the other branch.
    if (object_classname_compare(thing, gensym("through"))) {
        t_through *bus = through_peer(reinterpret_cast<t_through *>(thing), x->g_scheduler);
        outlet_grabsend_chained(bus->out, lend, s, argc, argv);
    } else
        outlet_grabcall(thing, lend, nullptr, s, argc, argv);
}

// The common exit of the message handlers. The grab outlet is tested first, so a name stored later
// by set has no effect on a grab that was made without one. In both cases the lent outlets start
// at index 0, the first result outlet.
void grab_send(t_grab *x, t_symbol *s, short argc, t_atom *argv) {
    if (x->g_grabout)
        outlet_grabsend(x->g_grabout, outlet_nth(&x->g_ob, 0), s, argc, argv);
    else if (x->g_name)
        grab_named(x, s, argc, argv);
}

void grab_bang(t_grab *x) {
    grab_send(x, builtin_symbols().bang, 0, nullptr);
}

void grab_int(t_grab *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    grab_send(x, builtin_symbols().int_, 1, &a);
}

void grab_float(t_grab *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    grab_send(x, builtin_symbols().float_, 1, &a);
}

void grab_set(t_grab *x, t_symbol *s) {
    x->g_name = s;
}

// The incoming selector is ignored and the list symbol sent in its place, whereas grab_anything
// passes its selector on. The count is narrowed because the grab calls take a short.
void grab_list(t_grab *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    grab_send(x, builtin_symbols().list, narrow_clamped<short>(argc), argv);
}

void grab_anything(t_grab *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    grab_send(x, s, narrow_clamped<short>(argc), argv);
}

// The result outlets have indexes 0 to g_count - 1, so an index of g_count can only be the grab
// outlet to their right.
void grab_assist(t_grab *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, "Message to Send to Object");
    else
        oldclass_assist(dst, arg < x->g_count ? "Result of Remote Message"
                                              : "Connect to Object That Will Receive Message");
}

void grab_define() {
    // No free function is given, since a grab allocates no memory of its own beyond the object and
    // its outlets.
    setup(&g_grab, as_method(grab_new), nullptr, sizeof(t_grab), nullptr, ATOM_LONG_OPT,
          ATOM_SYM_OPT, 0);
    addbang(as_method(grab_bang));
    addint(as_method(grab_int));
    addfloat(as_method(grab_float));
    addmess(as_method(grab_set), "set", ATOM_SYM, 0);
    addmess(as_method(grab_list), "list", ATOM_LISTARGS, 0);
    addmess(as_method(grab_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(grab_assist), "assist", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- swap and fswap

union t_swapvalue {
    t_atom_long i;
    float f;
};

struct t_swap {
    t_object s_ob;
    t_swapvalue s_left;
    t_swapvalue s_right;
    t_outlet *s_rightout;
    char s_floatleft;
    char s_floatright;
    t_outlet *s_leftout;
};

t_oldclass g_swap = nullptr;

// Sends the stored pair crosswise, the left value from the right outlet first. After 3 on the left
// with 7 stored on the right, 3 leaves the right outlet and then 7 leaves the left. The right
// value is read after the first send, so a patch that changes it in response to that send affects
// the second.
void swap_bang(t_swap *x) {
    if (x->s_floatleft)
        outlet_float(x->s_rightout, x->s_left.f);
    else
        outlet_int(x->s_rightout, x->s_left.i);
    if (x->s_floatright)
        outlet_float(x->s_leftout, x->s_right.f);
    else
        outlet_int(x->s_leftout, x->s_right.i);
}

// Converts the number to the kind the left value keeps, then sends the pair. As a float, an
// integer beyond 16777216 may be rounded.
void swap_int(t_swap *x, t_atom_long n) {
    if (x->s_floatleft)
        x->s_left.f = static_cast<float>(n);
    else
        x->s_left.i = n;
    swap_bang(x);
}

void swap_float(t_swap *x, double f) {
    if (x->s_floatleft)
        x->s_left.f = static_cast<float>(f);
    else
        x->s_left.i = atom_truncate(f);
    swap_bang(x);
}

// The right value keeps the kind its outlet was typed for, whichever number reaches it.
void swap_in1(t_swap *x, t_atom_long n) {
    if (x->s_floatright)
        x->s_right.f = static_cast<float>(n);
    else
        x->s_right.i = n;
}

void swap_ft1(t_swap *x, double f) {
    if (x->s_floatright)
        x->s_right.f = static_cast<float>(f);
    else
        x->s_right.i = atom_truncate(f);
}

void swap_assist(t_swap *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, arg == 0 ? " Sets Value for Right Outlet, Causes Output"
                                      : " Sets Value for Left Outlet");
    else
        oldclass_assist(dst, arg == 0 ? " Value From Right Inlet" : " Value From Left Inlet");
}

void swap_define() {
    setup(&g_swap, as_method(swap_new), nullptr, sizeof(t_swap), nullptr, ATOM_LISTARGS, 0);
    addbang(as_method(swap_bang));
    addint(as_method(swap_int));
    addfloat(as_method(swap_float));
    // The right inlet is inlet 1, and its handlers only store, so a new right value waits for the
    // next number or bang on the left.
    addinx(as_method(swap_in1), 1);
    addftx(as_method(swap_ft1), 1);
    addmess(as_method(swap_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- stripnote

struct t_stripnote {
    t_object s_ob;
    t_atom_long s_velocity;
    t_outlet *s_velout;
    t_outlet *s_pitchout;
};

t_oldclass g_stripnote = nullptr;

// Uses the last velocity received as the test for a note-on: after velocity 64, pitch 60 sends 64
// and then 60; after velocity 0, it sends nothing. The velocity goes out first so that it is
// already in place downstream when the pitch arrives.
void stripnote_int(t_stripnote *x, t_atom_long pitch) {
    if (x->s_velocity == 0) return;
    outlet_int(x->s_velout, x->s_velocity);
    outlet_int(x->s_pitchout, pitch);
}

void stripnote_float(t_stripnote *x, double f) {
    stripnote_int(x, atom_truncate(f));
}

// Stores without output, so the velocity must come before the pitch it belongs to. It stays in
// force for later pitches until it is replaced.
void stripnote_in1(t_stripnote *x, t_atom_long v) {
    x->s_velocity = v;
}

void stripnote_ft1(t_stripnote *x, double f) {
    x->s_velocity = atom_truncate(f);
}

void stripnote_assist(t_stripnote *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, arg == 0 ? " Pitch (from notein Left Outlet)"
                                      : " Velocity (from notein Velocity Outlet)");
    else
        oldclass_assist(dst, arg == 0 ? " Pitch" : " Velocity if Note-on Message");
}

void stripnote_define() {
    setup(&g_stripnote, as_method(stripnote_new), nullptr, sizeof(t_stripnote), nullptr, 0);
    addint(as_method(stripnote_int));
    addfloat(as_method(stripnote_float));
    addinx(as_method(stripnote_in1), 1);
    addftx(as_method(stripnote_ft1), 1);
    addmess(as_method(stripnote_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- bangbang

struct t_bangbang {
    t_object b_ob;
    t_outlet **b_outlets; // index 0 rightmost
    short b_count;
};

t_oldclass g_bangbang = nullptr;

// Index 0 is the rightmost outlet, so counting upward gives the right-to-left order.
void bangbang_bang(t_bangbang *x) {
    for (short i = 0; i < x->b_count; ++i)
        outlet_bang(x->b_outlets[i]);
}

// Drops the content of the message, which lets one handler serve int, float and anything.
void bangbang_anything(t_bangbang *x) {
    bangbang_bang(x);
}

void bangbang_assist(t_bangbang *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, "Any Message, Repeated as One or More bangs");
    else if (arg == x->b_count - 1)
        oldclass_assist(dst, "First bang Output");
    else if (arg == 0)
        oldclass_assist(dst, "Last bang Output");
    else
        oldclass_assist(dst, "bang Output After Right Outlet");
}

void bangbang_free(t_bangbang *x) {
    sysmem_freeptr(x->b_outlets);
}

void bangbang_define() {
    setup(&g_bangbang, as_method(bangbang_new), as_method(bangbang_free), sizeof(t_bangbang),
          nullptr, ATOM_LONG_OPT, 0);
    addint(as_method(bangbang_anything));
    addbang(as_method(bangbang_bang));
    addfloat(as_method(bangbang_anything));
    addmess(as_method(bangbang_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(bangbang_assist), "assist", ATOM_CCALL, 0);
}

} // namespace

void *gate_new(t_atom_long outlets, t_atom_long open) {
    if (!oldclass_define(&g_gate, "gate", gate_define)) return nullptr;
    auto *x = static_cast<t_gate *>(newobject(g_gate));
    if (!x) return nullptr;
    x->g_count = std::clamp<t_atom_long>(outlets, 1, kGateMax);
    x->g_outlets = flow_array<t_outlet>(x->g_count);
    if (!x->g_outlets) {
        object_free(x);
        return nullptr;
    }
    // A new outlet takes its place to the left of those made before it, so filling from the last
    // index down leaves index 0 leftmost.
    for (t_atom_long i = x->g_count - 1; i >= 0; --i)
        x->g_outlets[i] = outlet_construct(&x->g_ob, nullptr);
    // Clamped before gate_int sees it, so a negative argument starts the gate closed, while the
    // same number sent later as a message opens outlet 1.
    t_atom_long state = std::clamp<t_atom_long>(open, 0, x->g_count);
    x->g_in = inlet_construct(nullptr, &x->g_ob, flow_sink(), nullptr);
    gate_int(x, state);
    return x;
}

void *switch_new(t_atom_long inlets, t_atom_long open) {
    if (!oldclass_define(&g_switch, "switch", switch_define)) return nullptr;
    auto *x = static_cast<t_switch *>(newobject(g_switch));
    if (!x) return nullptr;
    x->s_count = std::clamp<t_atom_long>(inlets, kSwitchMin, kSwitchMax);
    x->s_inlets = flow_array<t_inlet>(x->s_count);
    if (!x->s_inlets) {
        object_free(x);
        return nullptr;
    }
    for (t_atom_long i = x->s_count - 1; i >= 0; --i)
        x->s_inlets[i] = inlet_construct(nullptr, &x->s_ob, flow_sink(), nullptr);
    t_atom_long state = std::clamp<t_atom_long>(open, 0, x->s_count);
    // switch_int compares with the old state and closes the old inlet, so the state must say
    // closed, as the inlets just made are. The outlet must also exist before the call, because an
    // open input is pointed at it.
    x->s_state = 0;
    x->s_out = outlet_construct(&x->s_ob, nullptr);
    switch_int(x, state);
    return x;
}

void *grab_new(t_atom_long outlets, t_symbol *name) {
    if (!oldclass_define(&g_grab, "grab", grab_define)) return nullptr;
    auto *x = static_cast<t_grab *>(newobject(g_grab));
    if (!x) return nullptr;
    x->g_count = std::clamp<t_atom_long>(outlets, 1, kGrabMax);
    // Made before the result outlets so that it ends up to the right of them.
    if (!name || name == builtin_symbols().empty)
        x->g_grabout = outlet_construct(&x->g_ob, nullptr);
    else
        x->g_name = name;
    // The pointers are not kept; grab_send and grab_named find these outlets by index through
    // outlet_nth.
    for (t_atom_long i = 0; i < x->g_count; ++i)
        outlet_construct(&x->g_ob, nullptr);
    x->g_scheduler = scheduler_fromobject(&x->g_ob);
    return x;
}

// One body for both names: fswap keeps its left value as a float.
void *swap_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    if (!oldclass_define(&g_swap, "swap", swap_define)) return nullptr;
    auto *x = static_cast<t_swap *>(newobject(g_swap));
    if (!x) return nullptr;
    // The object's name decides the kind of the left value, and the first argument that of the
    // right. Thus fswap 3 keeps a float on the left and the integer 3 on the right.
    x->s_floatleft = s == gensym("fswap") ? 1 : 0;
    // Only a warning: the object is still made from the first argument.
    if (argc > 1) postwarning("swap: too many arguments");
    if (argc > 0 && argv[0].a_type == ATOM_LONG) {
        x->s_right.i = argv[0].a_value.w_long;
    } else if (argc > 0 && argv[0].a_type == ATOM_FLOAT) {
        x->s_right.f = argv[0].a_value.w_float;
        x->s_floatright = 1;
    }
    t_symbol *type = x->s_floatright ? builtin_symbols().float_ : builtin_symbols().int_;
    x->s_rightout = outlet_construct(&x->s_ob, type);
    // The inlet targets the object itself under the selector for its number type, which leads to
    // swap_ft1 or swap_in1.
    inlet_construct(x->s_floatright ? builtin_symbols().ft1 : builtin_symbols().in1, &x->s_ob,
                    &x->s_ob, type);
    x->s_leftout = outlet_construct(&x->s_ob, type);
    return x;
}

void *stripnote_new() {
    if (!oldclass_define(&g_stripnote, "stripnote", stripnote_define)) return nullptr;
    auto *x = static_cast<t_stripnote *>(newobject(g_stripnote));
    if (!x) return nullptr;
    // Made before the pitch outlet, which puts the velocity on the right.
    x->s_velout = outlet_construct(&x->s_ob, builtin_symbols().int_);
    inlet_construct(builtin_symbols().in1, &x->s_ob, &x->s_ob, builtin_symbols().int_);
    x->s_pitchout = outlet_construct(&x->s_ob, builtin_symbols().int_);
    return x;
}

void *bangbang_new(t_atom_long outlets) {
    if (!oldclass_define(&g_bangbang, "bangbang", bangbang_define)) return nullptr;
    auto *x = static_cast<t_bangbang *>(newobject(g_bangbang));
    if (!x) return nullptr;
    // kBangbangMin is the count used for arguments below 1, not a lower bound: 0 gives two
    // outlets, 1 gives one, and 50 gives 40.
    t_atom_long count = outlets < 1 ? kBangbangMin : std::min(outlets, kBangbangMax);
    x->b_outlets = flow_array<t_outlet>(count);
    if (!x->b_outlets) {
        object_free(x);
        return nullptr;
    }
    x->b_count = narrow_clamped<short>(count);
    for (t_atom_long i = 0; i < count; ++i)
        x->b_outlets[i] = outlet_construct(&x->b_ob, builtin_symbols().bang);
    return x;
}
