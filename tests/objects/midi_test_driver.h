// MIDI test driver: a driver object added to the layer once per process, owning two input and
// two output ports (letters a and b, channel offsets 0 and 16), recording what is written to its
// ports and handing received bytes to the scheduler's packet handler.
#pragma once

#include <string>
#include <vector>

#include "objects/midi.h"

namespace miditest {

// The driver, added to the layer and given its ports on first use.
t_object *driver();
// Input or output port 0 ("objtest_in_a", "objtest_out_a") or 1 ("objtest_in_b", ...).
t_midiport *inport(int index);
t_midiport *outport(int index);
// A further port of the driver with that letter and offset, for a test that deletes it.
t_midiport *extraport(const char *name, bool input, short abbrev, short offset);
// Takes the port out of the layer, tells the object it is being deleted, as the layer does, and
// frees it.
void deleteport(t_object *x, t_midiport *port, bool input);
// What was written since the last call: "<port name>: <bytes...>" a write.
std::vector<std::string> takewrites();
// The bytes as one received packet of the port, through the scheduler's packet handler; the
// port's parser starts afresh first when fresh is true.
void receive(t_midiport *port, const std::vector<unsigned char> &bytes, bool fresh = false);

} // namespace miditest
