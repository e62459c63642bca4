// patch cord watchpoints and probes: a cord keeps the id and flags of the watchpoint wanted on
// its connection, owns the watchpoint while connected, and asks its source object for probes.
#include <cstdio>
#include <string>
#include <utility>

#include "patcher/jpatchline_internal.h"
#include "tools/tapcontroller.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Answers the messages that put a watchpoint on a cord or probe its source object. The handlers up
// here mostly wrap the functions below and return error codes as pointers. The wanted id and flags
// are stored apart from the watchpoint itself, so they can exist without one; attach and detach
// keep the stored pointer and the registration in step. Probe calls are looked up by name on the
// source object each time, and tell passes changes on to the patcher once the cord's own state is
// updated.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Going through the pointer-sized integer keeps the sign, so -1 is still -1 for a caller that
// casts back.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// A cord without a patcher changes its state silently.
void tell(t_jpatchline *x, t_symbol *what) {
    if (x->patcher) jpatcher_linenotify(&x->ob, what, x->patcher);
}

t_object *object_in(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

void attach(t_jpatchline *x, t_object *w) {
    // Stored before registering, because notify accepts messages only from the object held here.
    jpatchline_more(x).wiretap = w;
    object_attach_byptr_register(x, w, gensym("nobox"));
}

void detach(t_jpatchline *x) {
    // The field is emptied first, so notify ignores whatever the watchpoint sends while it is
    // taken down. The object is freed last, after its registration and the monitor are gone.
    // Callers check beforehand that there is a watchpoint.
    t_object *w = std::exchange(jpatchline_more(x).wiretap, nullptr);
    object_detach_byptr(x, w);
    if (x->outlet && x->inlet)
        outlet_removemonitor(x->outlet, x->inlet, gensym("monitor"),
                             DLL_FLAG_MONITORED | DLL_FLAG_BREAKPOINT);
    object_free(w);
}

// The source object's method named "<type>_<what>" for the first traced type that has one.
method probe_method(t_jpatchline *x, const char *what) {
    if (!x->box1) return nullptr;
    t_object *src = object_in(x->box1);
    // For a type named "signal" and "startprobe" the name looked up is "signal_startprobe". The
    // order of the traced types decides when the source has several such methods.
    for (t_symbol *type : jpatchline_tracetypes(x)) {
        std::string name = std::string(type->s_name) + "_" + what;
        if (method m = zgetfn(src, gensym(name.c_str()))) return m;
    }
    return nullptr;
}

void *startprobe(t_jpatchline *x) {
    if (!x->box1) return result(VEK_ERR_GENERIC);
    // Set even if the source has no start method; the cord then counts as probing until
    // jpatchline_endprobe.
    x->probing = 1;
    if (method m = probe_method(x, "startprobe")) m(object_in(x->box1), x);
    return result(VEK_ERR_NONE);
}

void *endprobe(t_jpatchline *x) {
    jpatchline_endprobe(x);
    return result(VEK_ERR_NONE);
}

// The value the source object reports for the cord's outlet; 0 unless its method clears the
// status word.
void *getprobevalue(t_jpatchline *x, double *value, void *arg) {
    if (!value) return result(VEK_ERR_INVALID_PTR);
    // Starting at -1 makes a missing method and one that never touches the status look alike: both
    // report 0.
    t_ptr_int status = -1;
    double got = 0;
    if (method m = probe_method(x, "probevalue"))
        m(object_in(x->box1), reinterpret_cast<void *>(static_cast<t_ptr_int>(-1)),
          reinterpret_cast<void *>(static_cast<t_ptr_int>(x->outletnum)), &status, &got, arg);
    *value = status == 0 ? got : 0;
    return result(VEK_ERR_NONE);
}

void *addwiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags) {
    jpatchline_addwiretap(x, id, flags);
    return result(VEK_ERR_NONE);
}

void *removewiretap(t_jpatchline *x) {
    jpatchline_removewiretap(x);
    return result(VEK_ERR_NONE);
}

void *disablewiretap(t_jpatchline *x) {
    // Unlike removal, this keeps the watchpoint and its id and zeroes the flags in both places, so
    // the object and the stored wish agree.
    if (t_object *tap = jpatchline_peek(x).wiretap) object_attr_setlong(tap, gensym("flags"), 0);
    if (x->more) x->more->wiretapflags = 0;
    tell(x, JSYM("linechanged"));
    return result(VEK_ERR_NONE);
}

// A message seen by the cord's own watchpoint reaches the views.
void *notify(t_jpatchline *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    t_object *tap = jpatchline_peek(x).wiretap;
    if (!tap || sender != tap || msg != gensym("attr_modified") || !data)
        return result(VEK_ERR_NONE);
    // The data object is asked which attribute changed; changes to attributes other than the last
    // message are dropped.
    auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    if (name == JSYM("lastmessage")) tell(x, JSYM("watchpoint_gotmessage"));
    return result(VEK_ERR_NONE);
}

} // namespace

void jpatchline_addwiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags) {
    t_jpatchline_more &m = jpatchline_more(x);
    // Stored before the connection is examined, so an unconnected cord still remembers what was
    // asked for.
    m.wiretapid = static_cast<int32_t>(id);
    m.wiretapflags = static_cast<int32_t>(flags);
    // An existing watchpoint is kept and only gets new flags; a second one is never attached.
    if (m.wiretap) {
        object_attr_setlong(m.wiretap, gensym("flags"), flags);
        tell(x, JSYM("linechanged"));
        return;
    }
    if (!x->connected || !x->outlet || !x->box1 || !x->box2) return; // kept for the plug-in
    t_object *w = wiretap_new(x->outlet, object_in(x->box1), object_in(x->box2), x->inlet,
                              x->patcher, &x->ob, id, flags);
    if (!w) return;
    // The id is read back from the new object, which has the last word on it.
    m.wiretapid = static_cast<int32_t>(object_attr_getlong(w, gensym("id")));
    attach(x, w);
    tell(x, JSYM("addwiretap"));
}

void jpatchline_removewiretap(t_jpatchline *x) {
    if (!x->more) return;
    // The wish is cleared even when no watchpoint exists, but the removal is announced only if one
    // was really detached.
    x->more->wiretapid = 0;
    x->more->wiretapflags = 0;
    if (!x->more->wiretap) return;
    detach(x);
    tell(x, JSYM("removewiretap"));
}

// Drops the object alone: the wanted id and flags survive and nothing is announced.
void jpatchline_freewiretap(t_jpatchline *x) {
    if (jpatchline_peek(x).wiretap) detach(x);
}

void jpatchline_endprobe(t_jpatchline *x) {
    // Makes a repeated call harmless: the source hears of the end once for each start. The flag
    // falls only after the source's method has run.
    if (!x->probing) return;
    if (method m = probe_method(x, "endprobe")) m(object_in(x->box1), x);
    x->probing = 0;
}

void jpatchline_addwatchmethods(t_class *c) {
    class_addmethod(c, fn(startprobe), "startprobe", ATOM_CCALL, 0);
    class_addmethod(c, fn(getprobevalue), "getprobevalue", ATOM_CCALL, 0);
    class_addmethod(c, fn(endprobe), "endprobe", ATOM_CCALL, 0);
    class_addmethod(c, fn(addwiretap), "addwiretap", ATOM_CCALL, 0);
    class_addmethod(c, fn(removewiretap), "removewiretap", ATOM_CCALL, 0);
    class_addmethod(c, fn(disablewiretap), "disablewiretap", ATOM_CCALL, 0);
    class_addmethod(c, fn(notify), "notify", ATOM_CCALL, 0);
}
