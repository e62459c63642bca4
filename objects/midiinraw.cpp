// raw MIDI input: midiin (every packet), sysexin (system-exclusive packets) and rtin (real-time
// bytes) of one port, one byte per message; and tcin, a name that makes no object.
#include "objects/creators.h"
#include "objects/midiinput.h"
#include "objects/midiportref.h"
#include "objects/oldclass.h"
#include "objects/through.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_critical.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

// Indexes kClasses and g_idents, so all three must keep the same order.
enum RawInKind { kMidiin, kSysexin, kRtin, kRawInKinds };

struct RawInClass {
    const char *name;
    const char *outlet;
};

const RawInClass kClasses[kRawInKinds] = {
    {"midiin", " Raw MIDI Messages"},
    {"sysexin", " System-Exclusive Messages"},
    {"rtin", " Incoming MIDI Clock Messages"},
};

t_oldclass g_idents[kRawInKinds] = {};

// Shared by the three kinds. Unlike the channel-message inputs, it has a single outlet and no
// channel filter, and it needs a port to receive anything.
struct t_rawin {
    t_object ob;
    t_outlet *out;
    char enabled;
    MidiPortRef ref;
    short first; // channel offset / 16 of the port it takes when no port was named
    RawInKind kind;
    t_through *bus;
    t_scheduler *sched;
};

// Sends a packet as one int per byte, in order. Packets from other ports are dropped, and so are
// all packets while the object has no port: here a missing port does not mean all devices.
void rawin_input1(t_rawin *x, t_midiport *port, const unsigned char *bytes, t_atom_long count) {
    if (!x->enabled) return;
    // Asked before the port is compared, so that the test uses the port held after asking.
    midiportref_ask(&x->ref);
    if (!x->ref.port || port != x->ref.port || !bytes) return;
    auto n = static_cast<unsigned short>(count);
    for (unsigned short i = 0; i < n; ++i)
        outlet_int(x->out, bytes[i]);
}

// Expects three atoms: port, bytes, byte count. An atom that does not hold an object gives null,
// and rawin_input1 drops the message for a null port or null bytes.
void rawin_input(t_rawin *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 3) return;
    // Named so that it lives to the end of the function; an unnamed temporary would end the
    // context before any byte was sent.
    MidiInputContext context(&x->ob);
    rawin_input1(x, static_cast<t_midiport *>(midiinput_object(argv)),
                 static_cast<const unsigned char *>(midiinput_object(argv + 1)),
                 atom_getlong(argv + 2));
}

void rawin_enable(t_rawin *x, t_atom_long on) {
    x->enabled = on ? 1 : 0;
}

void rawin_port(t_rawin *x, t_symbol *name) {
    midiportref_select(&x->ref, name);
}

void rawin_anything(t_rawin *x, t_symbol *s, t_ptr_int, t_atom *) {
    midiportref_select(&x->ref, s);
}

// The menu leaves out the choice of all devices, because an object without a port would receive
// nothing. The enumerate and itemchosen handlers pass the same flag, which keeps item numbers in
// step with the list.
void rawin_dblclick(t_rawin *x) {
    midiportref_menu(&x->ref, MIDIPORTMENU_NOALL);
}

void rawin_inportdeleted(t_rawin *x, t_midiport *port) {
    midiportref_deleted(&x->ref, port);
}

void rawin_enumerate(t_rawin *x, t_atom_long *count, t_symbol ***items) {
    midiportref_enumerate(&x->ref, MIDIPORTMENU_NOALL, count, items);
}

void rawin_itemchosen(t_rawin *x, t_atom_long index) {
    midiportref_itemchosen(&x->ref, MIDIPORTMENU_NOALL, index);
}

// Every request other than 1 gets the outlet text, and the index is ignored because there is just
// one inlet and one outlet.
void rawin_assist(t_rawin *x, void *, t_atom_long msg, t_atom_long, char *dst) {
    oldclass_assist(dst, msg == 1 ? " port Message Sets MIDI Input Port/Device"
                                  : kClasses[x->kind].outlet);
}

// Leaves the bus before the memory goes, so that no packet is sent to a dead object.
void rawin_free(t_rawin *x) {
    midiinput_detach(x->sched, x->bus, &x->ob);
}

template <RawInKind K>
void *rawin_make(short id, t_atom_long first, t_atom_long second, short argcount, short abbrev,
                 short found);

// Parsing ends in rawin_make for the same kind, with the port already separated from the numbers.
template <RawInKind K> void *rawin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return midi_parseportargs(argv, narrow_clamped<short>(argc), rawin_make<K>, 1, s);
}

template <RawInKind K> void rawin_define() {
    setup(&g_idents[K], as_method(rawin_new<K>), as_method(rawin_free), sizeof(t_rawin), nullptr,
          ATOM_LISTARGS, 0);
    addmess(as_method(rawin_enable), "enable", ATOM_LONG, 0);
    addmess(as_method(rawin_port), "port", ATOM_SYM, 0);
    addmess(as_method(rawin_dblclick), "dblclick", ATOM_CCALL, 0);
    addmess(as_method(rawin_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(rawin_inportdeleted), "inportdeleted", ATOM_CCALL, 0);
    addmess(as_method(rawin_input1), "input1", ATOM_CCALL, 0);
    addmess(as_method(rawin_input), "input", ATOM_LISTARGS, 0);
    addmess(as_method(rawin_enumerate), "objectspecific_enumerate", ATOM_CCALL, 0);
    addmess(as_method(rawin_itemchosen), "objectspecific_itemchosen", ATOM_CCALL, 0);
    addmess(as_method(rawin_assist), "assist", ATOM_CCALL, 0);
}

// Only midiin looks for a host's interface.
void rawin_findport(t_rawin *x, short id, short found) {
    // Reads x->kind, so rawin_build has to set the kind before calling here.
    midiportref_init(&x->ref, &x->ob, true, x->kind == kMidiin);
    // The sources are tried in order: the plug if there is one, then the port named in the
    // arguments, then the port found through the number argument.
    if (x->ref.plug)
        midiportref_ask(&x->ref);
    else if (found)
        x->ref.port = sysmidi_idtoport(id, 1);
    else
        x->ref.port = sysmidi_offsettoport(narrow_clamped<short>(16 * t_atom_long{x->first}), 1);
}

template <RawInKind K>
t_rawin *rawin_build(short id, t_atom_long first, short abbrev, short found) {
    auto *x = static_cast<t_rawin *>(newobject(g_idents[K]));
    if (!x) return nullptr;
    x->kind = K;
    // Set before rawin_findport, which uses it when no port was named.
    x->first = narrow_clamped<short>(first);
    rawin_findport(x, id, found);
    x->enabled = 1;
    x->out = outlet_new(x, "int");
    x->ref.abbrev = abbrev;
    // Joins the bus of its own kind, such as "##midiin_sysexin##", and does so last, when the
    // outlet and port are ready.
    midiinput_attach(&x->sched, &x->bus, &x->ob, "##midiin_", kClasses[K].name);
    return x;
}

// midiin makes itself inside the global critical region.
template <RawInKind K>
void *rawin_make(short id, t_atom_long first, t_atom_long, short, short abbrev, short found) {
    static const char *const kBuses[] = {"midiin", "sysexin", "rtin"};
    static bool made = false;
    midiinput_makebuses(&made, "##midiin_", kBuses);
    // The class is defined when the first object of the kind is made, and before the critical
    // region is entered.
    if (!oldclass_define(&g_idents[K], kClasses[K].name, rawin_define<K>)) return nullptr;
    if (K != kMidiin) return rawin_build<K>(id, first, abbrev, found);
    // Enter and exit must stay paired. The build is one call whose result is kept, so the region
    // is left even when it returns null.
    critical_enter(nullptr);
    t_rawin *x = rawin_build<K>(id, first, abbrev, found);
    critical_exit(nullptr);
    return x;
}

// Has the signature the argument parser calls, so tcin arguments are parsed like the others, and
// then null is returned as the result.
void *tcin_make(short, t_atom_long, t_atom_long, short, short, short) {
    return nullptr;
}

} // namespace

void *midiin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return rawin_new<kMidiin>(s, argc, argv);
}

void *sysexin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return rawin_new<kSysexin>(s, argc, argv);
}

void *rtin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return rawin_new<kRtin>(s, argc, argv);
}

void *tcin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return midi_parseportargs(argv, narrow_clamped<short>(argc), tcin_make, 1, s);
}
