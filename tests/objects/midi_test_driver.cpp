// MIDI test driver: ports of the tests' own and a record of the writes to them.
#include "tests/objects/midi_test_driver.h"

#include <cstring>
#include <optional>

#include "objects/sysmidi_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace miditest {
namespace {

// Writes pile up here across ports and tests until takewrites empties it, so a test that compares
// whole logs takes once before it acts.
std::vector<std::string> g_writes;

// Turns one write into one line: count 2 with status 192 and first 0 on objtest_out_a gives
// "objtest_out_a: 192 0", and second is ignored. No more than the three bytes passed in are read,
// whatever count says.
void *record_write(t_object *, t_midiport *port, t_atom_long count, t_atom_long status,
                   t_atom_long first, t_atom_long second) {
    const t_atom_long bytes[] = {status, first, second};
    std::string line = std::string(port->m_name->s_name) + ":";
    for (t_atom_long i = 0; i < count && i < 3; ++i)
        line += " " + std::to_string(bytes[i]);
    g_writes.push_back(line);
    return nullptr;
}

void driver_nothing(t_object *) {}

struct Setup {
    t_object *driver;
    t_midiport *in[2];
    t_midiport *out[2];
};

// Made again after a test that restarts the layer, which frees its drivers and their ports.
std::optional<Setup> g_setup;

// The class's free method. It drops the remembered pointers when the driver goes, so the next
// setup() builds a new driver and ports instead of handing out freed ones.
void driver_free(t_object *) {
    g_setup.reset();
}

t_class *driver_class() {
    // The static local registers the class once, even when a restart of the layer makes a second
    // driver necessary.
    static t_class *c = [] {
        t_class *k = class_new("objtest_mididriver", nullptr, as_method(driver_free),
                               sizeof(t_mididriver), nullptr, 0);
        class_addmethod(k, as_method(driver_nothing), "setup", ATOM_CCALL, 0);
        class_addmethod(k, as_method(driver_nothing), "saveprefs", ATOM_CCALL, 0);
        class_addmethod(k, as_method(driver_nothing), "portenable", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_mididriver *driver_new() {
    auto *x = static_cast<t_mididriver *>(object_alloc(driver_class()));
    x->d_name = gensym("objtest_mididriver");
    x->d_keep = 1;
    x->d_write = record_write;
    object_method(sysmidi_layer(), gensym("adddriver"), x->d_name, x);
    return x;
}

t_midiport *makeport(t_object *d, const char *name, bool input, short abbrev, short offset) {
    t_midiport *p =
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym(name), d, input ? 1 : 0, MIDIPORT_ENABLED);
    p->m_abbrev = abbrev;
    p->m_channeloffset = offset;
    return p;
}

const Setup &setup() {
    if (!g_setup) {
        t_object *d = &driver_new()->d_ob;
        // Braced initialisers run left to right, so port a is created before port b. The output
        // tests that fall back to the first port expect a.
        g_setup = Setup{
            d,
            {makeport(d, "objtest_in_a", true, 1, 0), makeport(d, "objtest_in_b", true, 2, 16)},
            {makeport(d, "objtest_out_a", false, 1, 0),
             makeport(d, "objtest_out_b", false, 2, 16)}};
    }
    return *g_setup;
}

} // namespace

t_object *driver() {
    return setup().driver;
}

t_midiport *inport(int index) {
    return setup().in[index];
}

t_midiport *outport(int index) {
    return setup().out[index];
}

t_midiport *extraport(const char *name, bool input, short abbrev, short offset) {
    return makeport(driver(), name, input, abbrev, offset);
}

// As the layer deletes a marked port, but for the one object, which is in no patcher the layer
// could visit.
void deleteport(t_object *x, t_midiport *port, bool input) {
    // The port leaves the list before the object is told, so a search there for a replacement
    // cannot find it again. It is freed last because the message still carries its pointer.
    linklist_chuckobject(sysmidi_portsof(sysmidi_get(), input ? 1 : 0), port);
    object_method(x, gensym(input ? "inportdeleted" : "outportdeleted"), port);
    sysmem_freeptr(port);
}

std::vector<std::string> takewrites() {
    std::vector<std::string> out;
    out.swap(g_writes);
    return out;
}

void receive(t_midiport *port, const std::vector<unsigned char> &bytes, bool fresh) {
    // Clearing the parser forgets any running status; without it a packet of bare data bytes
    // continues the previous packet's message.
    if (fresh) std::memset(&port->m_parse, 0, sizeof port->m_parse);
    // The handler takes a pointer to mutable bytes, so it gets a copy and the caller's vector
    // stays const.
    std::vector<unsigned char> copy = bytes;
    double now = 0;
    clock_getftime(&now);
    sched_midipacket_scheduler(port, copy.data(), now, static_cast<t_atom_long>(copy.size()),
                               nullptr);
}

} // namespace miditest
