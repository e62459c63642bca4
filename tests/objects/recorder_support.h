// objects recorder support: an object that records the messages it gets as texts, outlets wired to
// it, and creation through the object-creator as a box makes its object.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

// Records every message as one text: "bang", "int 5", "float 0.5", "list 1 2", "foo 3".
class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    t_object *object() const { return x_; }
    // Wires the outlet of x (0 leftmost) to the recorder.
    void listen(t_object *x, t_atom_long outlet = 0) const;
    const std::vector<std::string> &heard() const;
    void clear();

  private:
    t_object *x_;
};

// The object the creator makes of a box text's words ("s foo"), or null; the text is split at
// spaces and numbers become longs or floats.
t_object *make(const std::string &text);
// The atoms of a text, as a message box would read them.
std::vector<t_atom> parsed_atoms(const std::string &text);
// Sends a message given as text ("int 5", "foo 1 2") to x.
void send_parsed(t_object *x, const std::string &text);
