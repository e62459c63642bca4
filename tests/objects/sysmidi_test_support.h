// sysmidi_test_support.h: a MIDI layer made afresh with the loopback driver "midiloop" (two
// input and two output ports), listeners on its buses, and delivery of the queued input.
#pragma once

#include <string>
#include <vector>

#include "objects/midi.h"
#include "vek_types.h"

// Frees the layer of start-up and makes a new one holding the loopback driver; at the end the
// layer is made again without drivers.
class LoopLayer {
  public:
    LoopLayer();
    ~LoopLayer();
    LoopLayer(const LoopLayer &) = delete;
    LoopLayer &operator=(const LoopLayer &) = delete;

    t_object *driver() const;
    t_midiport *in(t_atom_long index) const { return sysmidi_indextoport(index, 1); }
    t_midiport *out(t_atom_long index) const { return sysmidi_indextoport(index, 0); }
    // Hands the bytes to the driver's thread and waits until it queued them.
    void feed(t_midiport *port, const std::vector<unsigned char> &bytes) const;
    // The bytes the driver's output ports were given.
    std::vector<unsigned char> written() const;
    // Frees the layer (writing its preference files first when save is set) and makes it again
    // with the driver.
    void restart(bool save);
};

// Makes the layer of a test (the start-up one freed) and loads the drivers of the folder.
void looplayer_make(const char *folder);
// Takes every queued packet and dispatches it as the scheduler's poll does.
void midi_deliver();

// What one bus carried: each "input" message as a text, raw bytes spelled out in hex.
class BusListener {
  public:
    explicit BusListener(const char *bus);
    ~BusListener();
    BusListener(const BusListener &) = delete;
    BusListener &operator=(const BusListener &) = delete;
    const std::vector<std::string> &heard() const { return heard_; }
    void clear() { heard_.clear(); }
    void hear(std::string text) { heard_.push_back(std::move(text)); }

  private:
    struct t_through *bus_;
    t_object *receiver_;
    std::vector<std::string> heard_;
};
