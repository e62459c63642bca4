// transport.h: stand-ins for the parameter system: parameter classes and objects.
#pragma once

#include "vek_types.h"

// Prepares a box class to publish a parameter; here it only counts the call.
void class_parameter_init(t_class *c);
// Initialises the parameter of a new object of a parameter class; here it only counts the call.
void object_parameter_autoinit(t_object *x);
// Class initialiser of "param_object"; the class does not exist yet, so it does nothing.
void param_object_initclass();

// Calls made since the start of the process.
struct TransportRecord {
    t_atom_long classinits;
    t_atom_long autoinits;
};
TransportRecord transport_record();
