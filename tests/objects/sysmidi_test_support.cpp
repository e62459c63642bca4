// MIDI layer test support: the loopback driver's layer, bus listeners and delivery.
#include "tests/objects/sysmidi_test_support.h"

#include <cstdio>

#include "objects/objects_init.h"
#include "objects/sysmidi_internal.h"
#include "objects/through.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// The t_object has to come first, since the object system and BusListener use the same pointer as
// either type. The owner is a plain back pointer and is not freed with the object.
struct t_listener {
    t_object ob;
    BusListener *owner;
};

std::string port_text(void *port) {
    auto *p = reinterpret_cast<t_midiport *>(port);
    return p && p->m_name ? p->m_name->s_name : "?";
}

// Turns one bus message into text. The first atom is the port; after it come either a pointer to
// bytes and their count, or plain numbers.
void listener_input(t_listener *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    std::string text = port_text(atom_getobj(argv));
    // The count alone cannot tell the two forms apart: a touch message also has three atoms, port,
    // value and channel. The type of the second atom decides.
    if (argc == 3 && atom_gettype(argv + 1) == ATOM_OBJ) {
        auto *bytes = static_cast<unsigned char *>(atom_getobj(argv + 1));
        for (t_atom_long i = 0; i < atom_getlong(argv + 2); ++i) {
            // Room for exactly a space, two hex digits and the terminator.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
            text += hex;
        }
    } else {
        for (t_atom_long i = 1; i < argc; ++i)
            text += " " + std::to_string(atom_getlong(argv + i));
    }
    x->owner->hear(text);
}

t_class *listener_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("miditest_listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        class_addmethod(k, as_method(listener_input), "input", ATOM_LISTARGS, 0);
        return k;
    }();
    return c;
}

} // namespace

// The old layer is freed before the new one is made. A null folder, or one that cannot be
// resolved, leaves a layer without drivers and raises no error here, so callers check for the
// driver themselves.
void looplayer_make(const char *folder) {
    if (t_object *old = sysmidi_layer()) object_free(old);
    sched_midiinit();
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    if (folder && path_frompathname(folder, &path, name) == 0)
        sysmidi_loaddrivers(sysmidi_get(), path);
}

LoopLayer::LoopLayer() {
    looplayer_make(VEK_TEST_MIDIDRIVERS_DIR);
}

LoopLayer::~LoopLayer() {
    looplayer_make(nullptr);
}

// The loopback driver is the first in the list; the result is null when there is no layer.
t_object *LoopLayer::driver() const {
    t_sysmidi *x = sysmidi_get();
    return x ? static_cast<t_object *>(linklist_getindex(x->drivers, 0)) : nullptr;
}

void LoopLayer::feed(t_midiport *port, const std::vector<unsigned char> &bytes) const {
    object_method(driver(), gensym("feed"), port, bytes.data(),
                  static_cast<t_atom_long>(bytes.size()));
    object_method(driver(), gensym("drain"));
}

// The driver returns the count as its result and sets the pointer to its bytes; they are copied so
// the caller does not depend on the driver's buffer.
std::vector<unsigned char> LoopLayer::written() const {
    unsigned char *bytes = nullptr;
    auto n = reinterpret_cast<t_ptr_int>(object_method(driver(), gensym("written"), &bytes));
    return std::vector<unsigned char>(bytes, bytes + n);
}

// Saving has to come first, because looplayer_make frees the layer whose settings are to be
// written.
void LoopLayer::restart(bool save) {
    if (save) midilayer_shutdown();
    looplayer_make(VEK_TEST_MIDIDRIVERS_DIR);
}

void midi_deliver() {
    t_midiport *port = nullptr;
    unsigned char *bytes = nullptr;
    double time = 0;
    t_atom_long count = 0;
    while (sysmidi_pollinput(&port, &bytes, &time, &count) == 0)
        sched_midipacket_scheduler(port, bytes, time, count, nullptr);
}

// The owner is set before the receiver joins the bus, since listener_input uses it without a
// check.
BusListener::BusListener(const char *bus) {
    bus_ = through_getbus(gensym(bus));
    receiver_ = static_cast<t_object *>(object_alloc(listener_class()));
    reinterpret_cast<t_listener *>(receiver_)->owner = this;
    through_add(nullptr, bus_, receiver_);
}

// Leaves the bus before the receiver is freed, so no message can reach a freed object; the bus
// itself is released last.
BusListener::~BusListener() {
    through_remove(nullptr, bus_, receiver_);
    object_free(receiver_);
    through_release(bus_);
}
