// built-in object test support: an object made by its creator, with every outlet connected to a
// recording node tagged "o<index>", and typed messages sent to it (to an inlet by number).
#pragma once

#include <string>
#include <vector>

#include "tests/runtime/inout_test_support.h"
#include "vek.h"
#include "tests/support/atoms.h"

class Probe {
  public:
    // Takes the object (null fails the test at the first use) and connects its outlets.
    explicit Probe(void *object);
    ~Probe();
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    t_object *object() const { return x_; }
    // Sends selector with the atoms to inlet n (0: the object itself).
    void send(t_atom_long inlet, const char *selector, std::vector<t_atom> atoms = {});
    void bang(t_atom_long inlet = 0) { send(inlet, "bang"); }
    void sendint(t_atom_long inlet, t_atom_long n);
    void sendfloat(t_atom_long inlet, double f);
    // What the outlets sent since the last call, as "o<index> selector atoms...", in order.
    std::vector<std::string> take();
    // The assist text of an inlet (msg 1) or outlet (msg 2).
    std::string assist(t_atom_long msg, t_atom_long index);

  private:
    t_object *x_;
    std::vector<IoNode *> nodes_;
    std::vector<std::string> tags_;
};

// What the object's "save" method writes of it into an old-format text.
std::string saved_text(t_object *x);

class ConsoleCapture;
// What the print objects posted among the captured console lines, as "name: text", in order; a
// posted error fails the test.
std::vector<std::string> print_lines(const ConsoleCapture &capture);
