// inlet and outlet test support: receiver objects whose classes have a chosen set of methods,
// each of which records what it receives.
#pragma once

#include <string>
#include <vector>

#include "vek.h"
#include "vek_inout.h"

// Methods a node class may have.
enum IoMethods : unsigned {
    IO_BANG = 1u << 0,
    IO_INT = 1u << 1,
    IO_FLOAT = 1u << 2,
    IO_LIST = 1u << 3,
    IO_ANYTHING = 1u << 4,
    IO_FT1 = 1u << 5,         // "ft1" (float), the method of a float inlet
    IO_IN2 = 1u << 6,         // "in2" (int)
    IO_USERCONNECT = 1u << 7, // "userconnect" (code only)
    IO_FOO = 1u << 8,         // "foo" (no arguments)
    IO_FIXFIX = 1u << 9,      // "fixfix" (two longs)
    IO_INT_AGAIN = 1u << 10,  // "int" again, recorded as "again"
    IO_ALL = IO_BANG | IO_INT | IO_FLOAT | IO_LIST | IO_ANYTHING
};

struct IoNode {
    t_object ob;
    const char *tag;
    t_outlet *out;
    // Runs after an int is recorded; a test's way to send on, disconnect, and so on.
    void (*onint)(IoNode *x, t_atom_long n);
    void *context;
    t_atom_long lowest; // the lowest result of the sends onint made
};

// A node of a class named classname with the methods (one class per name and method set,
// made on first use), whose records start with tag; free it with object_free.
IoNode *io_node(const char *classname, unsigned methods, const char *tag);

// Adds the recording methods of the set to c, as a node class of that set has them.
void io_teach(t_class *c, unsigned methods);
// A node of the class c (one with the node's size), freed with object_free.
IoNode *io_node_of(t_class *c, const char *tag);

// "tag selector atoms..." for every message any node received, in order.
std::vector<std::string> &io_log();

// A stand-in patcher class: records "freelinesconnectedto" calls as "freelines <what>".
t_object *io_patcher();
