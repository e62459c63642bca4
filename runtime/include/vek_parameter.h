/* vek_parameter.h: parameters. Any object shown in a box may publish one value as a parameter, a
   named, typed and ranged value kept by a companion record of class "param_object" that the
   top patcher's parameter hub collects, names uniquely, saves, automates and modulates.
   Values travel in three forms: linear (clamped and quantised), real (linear through the
   exponent curve; what the object shows) and normalised (0 to 1 over the range).
   Parameter colours that user-interface objects draw with, and methods whose calls pass through
   the parameter system before and after the object's own, are class-level services.
   Threads: the main thread, except value changes, which may come from a scheduler thread. */
#ifndef VEK_PARAMETER_H
#define VEK_PARAMETER_H

#include "vek_types.h"
#include "vek_jgraphics.h"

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

/* What object_parameter_notify hands back: the record attribute's info index and value (the
   caller frees argv with sysmem_freeptr). */
typedef struct param_notify_out {
    t_atom_long index; /* -1 when the notification was not a parameter's */
    t_atom_long argc;
    t_atom *argv;
} t_param_notify_out;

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
/* One record setting by its info index: set (0; -1 for index 35, a parameter that is off or no
   atoms; nothing for a read-only one) or read (index 35: the hub's device state as one long). */
VEK_EXPORT t_atom_long object_parameter_setinfo(t_object *x, t_atom_long index, t_atom_long argc,
                                                t_atom *argv);
VEK_EXPORT t_atom_long object_parameter_getinfo(t_object *x, t_atom_long index, t_atom_long *argc,
                                                t_atom **argv);
/* Called from the owner's "notify": for a change of a record attribute, its info index and value
   into out (and the owner's patcher marked dirty where the change counts); 1 when it was the
   parameter's notification, else 0. */
VEK_EXPORT t_atom_long object_parameter_notify(t_object *x, t_symbol *s, t_symbol *msg,
                                               void *sender, void *data, t_param_notify_out *out);
VEK_EXPORT t_atom_long object_parameter_dictionary_process(t_object *x, struct dictionary *d);

/* Flags of class_parameter_addmethod. */
enum {
    PARAM_METHOD_PRE = 0x1,           /* a pre function follows the real method */
    PARAM_METHOD_POST = 0x2,          /* a post function follows */
    PARAM_METHOD_CUSTOM = 0x4,        /* the first variable argument is the class method */
    PARAM_METHOD_CLASSMETHOD = 0x8000 /* fn is the class method; there is no real method */
};

/* The pre function of an "int" or "float" method may change the incoming value. */
typedef t_atom_long (*param_pre_long)(t_object *x, t_atom_long n);
typedef double (*param_pre_float)(t_object *x, double f);

/* The current colour of a parameter colour name ("surface_bg", "control_fg", ...): 0 with *out
   filled (alpha 1), or -1 for a name that is none of the parameter colours (the colour parts of
   *out are left as they were). x is not used. */
VEK_EXPORT t_errcode object_parameter_color_get(t_object *x, t_symbol *name, t_jrgba *out);
/* Makes the class's colour attribute follow the parameter colour: its named default
   "<class>_<attribute>" takes the colour now and whenever the colours change; 0. */
VEK_EXPORT t_errcode class_parameter_register_default_color(t_class *c, t_symbol *attrname,
                                                            t_symbol *colorname);
/* Adds a method whose calls pass through a dispatcher: the flags above choose the variable
   arguments (class method when custom; pre and post functions), then up to seven type codes
   ended by 0 as for class_addmethod. 0, or -2 for a null class. */
VEK_EXPORT t_errcode class_parameter_addmethod(t_class *c, method fn, const char *selector,
                                               t_atom_long flags, ...);
/* The default dispatchers: the pre function, the real method, then the post function or, when
   there is none, the incoming value stored in the object's "valueof". 0. */
VEK_EXPORT t_errcode parameter_default_int(t_object *x, t_atom_long n);
VEK_EXPORT t_errcode parameter_default_float(t_object *x, double f);
VEK_EXPORT t_errcode parameter_default_anything(t_object *x, t_symbol *s, t_atom_long argc,
                                                t_atom *argv);
VEK_EXPORT t_errcode parameter_default_bang(t_object *x);

VEK_END_C

#endif
