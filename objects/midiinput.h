// midiinput.h: what the MIDI input objects share: their buses, the event context of a received
// message and the port atom it carries.
#pragma once

#include <span>

#include "vek_scheduler.h"
#include "vek_types.h"

struct t_through;

// Makes the buses prefix + name + "##" of a family once (*made false) and keeps them for the
// program's life, so that the layer has somewhere to send received MIDI of their kinds.
void midiinput_makebuses(bool *made, const char *prefix, std::span<const char *const> names);
// Attaches x to the bus prefix + name + "##" as a receiver on its scheduler; without the bus
// (its name bound to something else) the object stays unattached and hears nothing.
void midiinput_attach(t_scheduler **sched, t_through **bus, t_object *x, const char *prefix,
                      const char *name);
// Undoes midiinput_attach.
void midiinput_detach(t_scheduler *sched, t_through *bus, t_object *x);
// The object of an object atom (the port or bytes of a received message), else null.
void *midiinput_object(const t_atom *a);

// The MIDI event context naming the receiving object, for the time a received message is handled.
class MidiInputContext {
  public:
    explicit MidiInputContext(t_object *x);
    ~MidiInputContext();
    MidiInputContext(const MidiInputContext &) = delete;
    MidiInputContext &operator=(const MidiInputContext &) = delete;

  private:
    bool pushed_;
};
