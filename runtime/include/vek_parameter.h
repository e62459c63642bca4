/* vek_parameter.h: published parameters. Every box class that answers "getvalueof" and
   "setvalueof" can carry a parameter record with a type, range, unit style and unique name;
   the record's settings are the sub-attributes of the owner's "valueof" attribute. This header
   holds the class-level services: parameter colours that user-interface objects draw with, and
   methods whose calls pass through the parameter system before and after the object's own.
   Threads: classes are built on the main thread; colours are read on the main thread; the
   default dispatchers run on the thread of the message. */
#ifndef VEK_PARAMETER_H
#define VEK_PARAMETER_H

#include "vek_types.h"
#include "vek_jgraphics.h"

VEK_BEGIN_C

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
