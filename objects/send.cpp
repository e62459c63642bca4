// send: the sending end of a named bus; every message it gets goes out on the bus.
#include <vector>

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/messageforms.h"
#include "objects/objects_init.h"
#include "objects/oldclass.h"
#include "objects/through.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct t_send {
    t_object ob;
    t_through *bus;
    t_scheduler *sched;
    t_object *plugdevice; // the patcher's "##plugdevice##", heard on every send
};

t_class *g_class = nullptr;

// The atoms of one captured preset message kept; the rest of a longer one is cut.
constexpr size_t kPresetAtoms = 256;

void send_message(t_send *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    through_send(x->bus, argv, x->sched, x->plugdevice, 0, s, argc, nullptr, nullptr);
}

using Forms = MessageForms<t_send, send_message>;

// A captured message: its first atom becomes the send and its second the class name "send".
void preset_append(t_send *x, t_binbuf *to, std::vector<t_atom> &message) {
    if (message.size() > 0) atom_setobj(&message[0], &x->ob);
    if (message.size() > 1) atom_setsym(&message[1], gensym("send"));
    if (to && !message.empty())
        binbuf_insert(to, builtin_symbols().empty, static_cast<t_atom_long>(message.size()),
                      message.data());
    message.clear();
}

// The receivers' objects that can be reached now leave their preset messages in a buffer of the
// send's own; they go to the buffer that collects the preset as the send's.
void send_preset(t_send *x) {
    t_binbuf *collected = binbuf_new();
    if (!collected) return;
    t_symbol *slot = gensym("_preset");
    auto *previous = reinterpret_cast<t_binbuf *>(slot->s_thing);
    slot->s_thing = reinterpret_cast<t_object *>(collected);
    through_send(x->bus, nullptr, x->sched, x->plugdevice, THROUGH_NOQUEUE, gensym("preset"), 0,
                 nullptr, nullptr);
    slot->s_thing = reinterpret_cast<t_object *>(previous);
    std::vector<t_atom> message;
    t_atom_long type = 0;
    t_ptr_int value = 0;
    t_atom a;
    while (binbuf_getatom(collected, &type, &value, &a) == 0) {
        if (a.a_type == ATOM_SEMI)
            preset_append(x, previous, message);
        else if (message.size() < kPresetAtoms)
            message.push_back(a);
    }
    preset_append(x, previous, message);
    object_free(collected);
}

void send_assist(t_send *x, void *, t_atom_long, t_atom_long, char *text) {
    oldclass_assistf(text, "Message to Send to receive %s", x->bus->name->s_name);
}

void *send_nothing(t_send *) {
    return nullptr;
}

void send_free(t_send *x) {
    if (x->bus) through_release(x->bus);
}

t_object *plugdevice_of(t_object *x) {
    t_object *patcher = nullptr;
    t_object *device = nullptr;
    if (object_obex_lookup(x, gensym("#P"), &patcher) == 0 && patcher)
        object_obex_lookup(patcher, gensym("##plugdevice##"), &device);
    return device;
}

} // namespace

void send_initclass() {
    if (g_class) return;
    t_class *c = class_new("send", as_method(send_new), as_method(send_free),
                           static_cast<t_atom_long>(sizeof(t_send)), nullptr, ATOM_SYM, 0);
    if (!c) return;
    class_addmethod(c, as_method(Forms::bang), "bang", 0);
    class_addmethod(c, as_method(Forms::long_), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(Forms::float_), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(send_message), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(send_preset), "preset", 0);
    class_addmethod(c, as_method(send_nothing), "dblclick", ATOM_CCALL, 0);
    oldclass_methodlabel(c, "dblclick", THROUGH_DBLCLICK_LABEL);
    class_addmethod(c, as_method(send_message), "anything", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(send_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(send_nothing), "checkin", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    g_class = c;
}

void *send_new(t_symbol *name) {
    send_initclass();
    auto *x = g_class ? static_cast<t_send *>(object_alloc(g_class)) : nullptr;
    if (!x) return nullptr;
    x->plugdevice = plugdevice_of(&x->ob);
    x->sched = scheduler_fromobject(&x->ob);
    x->bus = through_getbus(name);
    if (!x->bus) {
        object_free(x);
        return nullptr;
    }
    return x;
}
