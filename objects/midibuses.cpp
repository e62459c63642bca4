// midibuses.cpp: received MIDI as "input" messages on the named buses the MIDI input objects
// listen to: channel messages parsed by kind, raw packets, system exclusive and real-time bytes.
#include "objects/midi.h"
#include "objects/through.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The bus bound to the name, or null while no input class has made it.
t_through *bus_named(const char *name) {
    t_object *thing = gensym(name)->s_thing;
    return thing && object_classname(thing) == gensym("through")
               ? reinterpret_cast<t_through *>(thing)
               : nullptr;
}

struct EventKind {
    const char *bus;
    bool pair; // a second data byte follows the first
};

// By running kind: note-off, note-on, poly pressure, control change, program change, channel
// pressure, pitch bend.
constexpr EventKind kEvents[] = {
    {"##stdin_notein##", true},  {"##stdin_notein##", true}, {"##stdin_polyin##", true},
    {"##stdin_ctlin##", true},   {"##stdin_pgmin##", false}, {"##stdin_touchin##", false},
    {"##stdin_bendin##", false},
};

void bus_dispatch(t_through *bus, struct scheduler *s, t_atom *atoms, t_atom_long count) {
    t_through_dispatch d{
        through_sendingscheduler(s), 0, gensym("input"), count, atoms, nullptr, nullptr, nullptr};
    through_senddata(bus, &d);
    if (bus->peers)
        for (t_atom_long i = 0, n = linklist_getsize(bus->peers); i < n; ++i)
            through_senddata(static_cast<t_through *>(linklist_getindex(bus->peers, i)), &d);
    through_dispatchend(&d);
}

t_atom_long data_byte(const t_midiparse *parse, t_atom_long i) {
    return i < parse->p_count && parse->p_bytes ? parse->p_bytes[i] : 0;
}

} // namespace

void midiin_broadcastevent(unsigned char *, t_midiport *port, struct scheduler *s,
                           t_midiparse *parse) {
    if (!parse || parse->p_status < 0 || parse->p_status > 6) return;
    const t_atom_long kind = parse->p_status;
    t_through *bus = bus_named(kEvents[kind].bus);
    if (!bus) return;
    t_atom atoms[4];
    t_atom_long n = 0;
    atom_setobj(atoms + n++, port);
    if (kind == 6) {
        atom_setlong(atoms + n++, data_byte(parse, 1));
    } else {
        atom_setlong(atoms + n++, data_byte(parse, 0));
        if (kEvents[kind].pair) atom_setlong(atoms + n++, kind == 0 ? 0 : data_byte(parse, 1));
    }
    atom_setlong(atoms + n++, parse->p_channel + 1);
    bus_dispatch(bus, s, atoms, n);
}

void midiin_broadcastbytes(t_atom_long kind, struct scheduler *s, t_midiport *port,
                           unsigned char *bytes, t_atom_long count) {
    static const char *const names[] = {"##midiin_rtin##", "##midiin_midiin##",
                                        "##midiin_sysexin##"};
    if (kind < 1 || kind > 3 || !bytes || count <= 0) return;
    t_through *bus = bus_named(names[kind - 1]);
    if (!bus) return;
    auto *copy = static_cast<unsigned char *>(sysmem_newptr(count));
    if (!copy) return;
    sysmem_copyptr(bytes, copy, count);
    t_atom atoms[3];
    atom_setobj(atoms, port);
    atom_setobj(atoms + 1, copy);
    atom_setlong(atoms + 2, count);
    through_send(bus, atoms, s, nullptr, 0, gensym("input"), 3, as_method(sysmem_freeptr), copy);
}
