/* vek_parameter.h: parameters. Any object shown in a box may publish one value as a parameter, a
   named, typed and ranged value kept by a companion record of class "param_object" that the
   top patcher's parameter hub collects, names uniquely, saves, automates and modulates.
   Values travel in three forms: linear (clamped and quantised), real (linear through the
   exponent curve; what the object shows) and normalised (0 to 1 over the range).
   Threads: the main thread, except value changes, which may come from a scheduler thread. */
#ifndef VEK_PARAMETER_H
#define VEK_PARAMETER_H

#include "vek_types.h"

VEK_BEGIN_C

/* Event contexts of the parameter class: who is changing a value, so that the object and its
   record never echo each other's changes. */
enum {
    EVENTCONTEXT_PARAMETER = 9,
    EVENTCONTEXT_VARIANT_PARAM_FROM_OWNER = 2305, /* the object set its value */
    EVENTCONTEXT_VARIANT_PARAM_TO_OWNER = 2306,   /* the parameter is setting the object */
    EVENTCONTEXT_VARIANT_PARAM_ECHO = 2307        /* echo to the object */
};

/* Modes of object_parameter_value_set. */
enum {
    PARAM_VALUE_SET_NORMALIZED = 0,
    PARAM_VALUE_SET_REAL = 1,
    PARAM_VALUE_GET = 2,
    PARAM_VALUE_SET_NORMALIZED_IMMEDIATE = 3, /* no speed limit, no echo to the object */
    PARAM_VALUE_SET_REAL_IMMEDIATE = 4
};

/* Gives the class the attribute "parameter_enable"; 0. */
VEK_EXPORT t_atom_long class_parameter_init(t_class *c);
/* Prepares the parameter of a new object of a class with automatic parameters. */
VEK_EXPORT void object_parameter_autoinit(t_object *x);
/* Prepares x's parameter settings of the given type for its record; 0, or -1 without extras. */
VEK_EXPORT t_atom_long object_parameter_init(t_object *x, t_atom_long type);
/* Detaches x from its record and deletes its "valueof" attribute; 0. */
VEK_EXPORT t_atom_long object_parameter_free(t_object *x);

/* Sets or reads the value (modes above); 0, or -1 for a Blob or File parameter set from a
   normalised value. */
VEK_EXPORT t_atom_long object_parameter_value_set(t_object *x, t_atom_long mode, double *normalized,
                                                  double *real, char from_owner);
/* which 1: the automation value, 2: nothing, else the linear value; form 0 normalised, 2 with
   the exponent applied, else as is. *out is 0 without a record; 0. */
VEK_EXPORT t_atom_long object_parameter_value_get(t_object *x, t_atom_long which, t_atom_long form,
                                                  double *out);
VEK_EXPORT void object_parameter_value_setvalueof(t_object *x, t_atom_long argc, t_atom *argv,
                                                  char from_owner);
VEK_EXPORT void object_parameter_value_setvalueof_nonotify(t_object *x, t_atom_long argc,
                                                           t_atom *argv, char from_owner);
VEK_EXPORT void object_parameter_value_getvalueof(t_object *x, t_atom_long *argc, t_atom **argv);
/* The object tells the parameter system that its value changed. */
VEK_EXPORT void object_parameter_value_changed(t_object *x, char from_owner);
VEK_EXPORT void object_parameter_value_changed_nonotify(t_object *x, char from_owner);
/* Copies the current value to the initial value; 0, or -1 when the parameter is off. */
VEK_EXPORT t_atom_long object_parameter_current_to_initial(t_object *x);
/* The text of a value in the parameter's unit style, in a new 256-byte block (or the record's
   own buffer when out is null); 0, or -1 when the parameter is off. */
VEK_EXPORT t_atom_long object_parameter_string_get(t_object *x, double value, char **out);

VEK_EXPORT t_atom_long object_parameter_is_initialized(t_object *x);
VEK_EXPORT t_atom_long object_parameter_is_plugged(t_object *x);
VEK_EXPORT t_atom_long object_parameter_is_automated(t_object *x);
VEK_EXPORT t_atom_long object_parameter_wants_focus(t_object *x);
VEK_EXPORT t_atom_long object_parameter_dictionary_process(t_object *x, struct dictionary *d);

VEK_END_C

#endif
