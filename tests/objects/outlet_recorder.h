// outlet recorder: catches what a built-in object sends by connecting each of its outlets to a
// recording object, and drives objects with messages written as text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vek_inout.h"
#include "vek_types.h"

// Records "o<outlet> <selector> <atoms...>" for every message the listened outlets send, in the
// order they arrive. Floats are written with nine significant digits, the empty symbol as "".
// Free it before the objects it listens to.
class OutletRecorder {
  public:
    OutletRecorder() = default;
    ~OutletRecorder();
    OutletRecorder(const OutletRecorder &) = delete;
    OutletRecorder &operator=(const OutletRecorder &) = delete;

    // Connects every outlet of x, numbered from the left, to a recording object.
    void listen(t_object *x);
    // The records so far; clears them.
    std::vector<std::string> take();

  private:
    std::vector<std::pair<t_outlet *, t_object *>> nodes_; // each recording object and its outlet
    std::vector<std::string> log_;
};

// Listens to x's outlets while it sends each step ("<inlet> <message>", e.g. "1 int 0") to x;
// the records.
std::vector<std::string> drive(t_object *x, const std::vector<std::string> &steps);

// Owns an object a test made; frees it with object_free.
struct ObjectFree {
    void operator()(void *x) const;
};
using ObjectPtr = std::unique_ptr<t_object, ObjectFree>;

// The atoms of the words of text: words that read whole as integers become longs, other numbers
// floats, the rest symbols.
std::vector<t_atom> atoms_of(const std::string &text);
// Calls a creator that takes the whole argument list with the first word of text as the name
// and the other words as the atoms ("pack 0 0.5 foo").
ObjectPtr make_object(void *(*creator)(t_symbol *, t_ptr_int, t_atom *), const std::string &text);
// Sends x the message "selector atoms..." of text, its atoms as atoms_of makes them.
void send_text(t_object *x, const std::string &text);
// The object itself for 0, else its inlet n, as a receiver of messages.
t_object *inlet_of(t_object *x, int n);
// What the object's "assist" method writes for the inlet (kind 1) or outlet (kind 2) index.
std::string assist_text(t_object *x, t_atom_long kind, t_atom_long index);
// What the object's "inletinfo" method says of the inlet: 1 cold, 0 hot; -1 without the method.
int inlet_coldness(t_object *x, t_atom_long index);
