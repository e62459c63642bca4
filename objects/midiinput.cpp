// MIDI input objects' shared parts: buses, event contexts, received atoms.
#include "objects/midiinput.h"

#include <string>

#include "objects/through.h"
#include "vek_atom.h"
#include "vek_eventcontext.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// The prefix "##stdin_" and the name "notein" give "##stdin_notein##". Making and attaching both
// build names here, so they cannot drift apart.
t_symbol *bus_name(const char *prefix, const char *name) {
    return gensym((std::string(prefix) + name + "##").c_str());
}

} // namespace

void midiinput_makebuses(bool *made, const char *prefix, std::span<const char *const> names) {
    if (*made) return;
    *made = true;
    for (const char *name : names)
        through_getbus(bus_name(prefix, name));
    gensym("input");
    gensym("plugcontext");
}

void midiinput_attach(t_scheduler **sched, t_through **bus, t_object *x, const char *prefix,
                      const char *name) {
    *sched = scheduler_fromobject(x);
    *bus = through_getbus(bus_name(prefix, name));
    // A null bus stays in the caller's record, where midiinput_detach takes it as nothing to undo.
    if (*bus) through_add(*sched, *bus, x);
}

void midiinput_detach(t_scheduler *sched, t_through *bus, t_object *x) {
    if (!bus) return;
    // The receiver is removed while the bus is still held; releasing comes after, since the bus
    // may not be used once given up.
    through_remove(sched, bus, x);
    through_release(bus);
}

void *midiinput_object(const t_atom *a) {
    return a->a_type == ATOM_OBJ ? atom_getobj(a) : nullptr;
}

MidiInputContext::MidiInputContext(t_object *x) {
    t_eventcontext *record = eventcontext_new(EVENTCONTEXT_MIDI, 0, x);
    // Remembered so that the destructor pops only what was really pushed; an unmatched pop would
    // remove an outer context.
    pushed_ = record != nullptr;
    if (record) record->previous = eventcontext_push(record);
}

MidiInputContext::~MidiInputContext() {
    if (pushed_) eventcontext_pop();
}
