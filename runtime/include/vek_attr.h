/* vek_attr.h: attribute objects, instance attributes, attribute messages and filters. */
#ifndef VEK_ATTR_H
#define VEK_ATTR_H

#include "vek_types.h"

VEK_BEGIN_C

struct dictionary;

/* Attribute flags. */
enum {
    ATTR_GET_OPAQUE = 0x1,            /* "canget" answers 0 */
    ATTR_SET_OPAQUE = 0x2,            /* "canset" answers 0 */
    ATTR_GET_OPAQUE_USER = 0x100,     /* "usercanget" answers 0 */
    ATTR_SET_OPAQUE_USER = 0x200,     /* "usercanset" answers 0 */
    ATTR_GET_DEFER = 0x10000,         /* getter method type 65 */
    ATTR_GET_USURP = 0x20000,         /* 66 */
    ATTR_GET_DEFER_LOW = 0x40000,     /* 67 */
    ATTR_GET_USURP_LOW = 0x80000,     /* 68 */
    ATTR_SET_DEFER = 0x1000000,       /* setter method type 65 */
    ATTR_SET_USURP = 0x2000000,       /* 66 */
    ATTR_SET_DEFER_LOW = 0x4000000,   /* 67 */
    ATTR_SET_USURP_LOW = 0x8000000,   /* 68 */
    ATTR_IS_JUCEBOXSTATE = 0x10000000 /* skipped when a dictionary is applied */
};

/* Common head of the four attribute classes ("attribute", "attr_offset", "attr_offset_array",
   "attribute_threadspecific"). Accessors return their error code as a pointer-sized result:
   get(object, attribute, t_atom_long *argc, t_atom **argv), set(object, attribute, argc, argv). */
typedef struct attribute {
    t_object a_ob;
    t_symbol *a_name;
    t_symbol *a_type; /* "char", "long", "float32", "float64", "symbol", "object",
                         "pointer" or "atom" */
    t_atom_long a_flags;
    method a_get;
    method a_set;
    t_object *a_filterget; /* owned by the attribute */
    t_object *a_filterset;
} t_attribute;

/* New attributes (free with object_free), or null; a null getter or setter selects the class's
   own. The value of "attribute" lives in the attribute; the others read the owning object's
   memory at byte offsets; "attribute_threadspecific" keeps one value per thread (a long, or a
   whole pointer for "object" and "pointer"). */
VEK_EXPORT t_object *attribute_new(const char *name, t_symbol *type, t_atom_long flags, method mget,
                                   method mset);
VEK_EXPORT t_object *attr_offset_new(const char *name, t_symbol *type, t_atom_long flags,
                                     method mget, method mset, t_ptr_int offset);
VEK_EXPORT t_object *attr_offset_array_new(const char *name, t_symbol *type, t_atom_long size,
                                           t_atom_long flags, method mget, method mset,
                                           t_ptr_int offsetcount, t_ptr_int offset);
VEK_EXPORT t_object *attribute_threadspecific_new(const char *name, t_symbol *type,
                                                  t_atom_long flags, method mget, method mset);
/* Storage size of one value of the type (0 with a post for an unknown type). */
VEK_EXPORT t_ptr_size attr_typesize(t_symbol *type);

/* Instance attributes: kept in the object's extras under "attributes" and owned by it. */
/* Stores the attribute under its name and notifies "attr_added"; 0, -2, or -1. */
VEK_EXPORT t_errcode object_addattr(t_object *x, t_object *attr);
/* Notifies "attr_deleted", removes and frees it; 0, -2, or -1. */
VEK_EXPORT t_errcode object_deleteattr(t_object *x, t_symbol *attrname);
/* Removes it without notifying or freeing; 0, -2, or -1. */
VEK_EXPORT t_errcode object_chuckattr(t_object *x, t_symbol *attrname);
/* The instance's attribute, else the class's, else the class's "attr_get" answer; not owned. */
VEK_EXPORT t_object *object_attr_get(t_object *x, t_symbol *attrname);
/* The accessor for "get" + name (*get 1) or name (*get 0), class first, or null. */
VEK_EXPORT method object_attr_method(t_object *x, t_symbol *s, void **attr, t_atom_long *get);
/* The attribute's "usercanget"/"usercanset" answer; 0 without attribute. */
VEK_EXPORT t_atom_long object_attr_usercanget(t_object *x, t_symbol *attrname);
VEK_EXPORT t_atom_long object_attr_usercanset(t_object *x, t_symbol *attrname);
/* The class's then the instance's names, each once, in an array the caller frees; 0. */
VEK_EXPORT t_errcode object_attr_getnames(t_object *x, t_atom_long *argc, t_symbol ***argv);
/* Reads the value into an output pair; the getter's result, or -1. */
VEK_EXPORT t_errcode object_attr_getvalueof(t_object *x, t_symbol *s, t_atom_long *argc,
                                            t_atom **argv);
/* Writes the value and notifies "attr_modified"; the setter's result, or -1. */
VEK_EXPORT t_errcode object_attr_setvalueof(t_object *x, t_symbol *s, t_atom_long argc,
                                            t_atom *argv);
/* Sends "get" + name's value out of the object's "dumpout" method; 0. */
VEK_EXPORT t_errcode object_attr_getdump(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Notifies "attr_modified" with the attribute; 0, or -1 when there is none. */
VEK_EXPORT t_errcode object_attr_touch(t_object *x, t_symbol *attrname);
/* Notifies "attr_modified" for each word of the text naming an attribute; -1. */
VEK_EXPORT t_errcode object_attr_touch_parse(t_object *x, const char *attrnames);
/* A setter calling the method object held by the attribute's attribute "typedfun" with the
   atoms, or posting an error without one; the code as a pointer-sized result: 0, or -2 for a
   null attribute. */
VEK_EXPORT void *attr_typedfun_set(t_object *x, t_object *attr, t_atom_long argc, t_atom *argv);
/* The object's "getvalueof"/"setvalueof" (which notifies "setvalueof"); -2 for null pairs. */
VEK_EXPORT t_errcode object_getvalueof(t_object *x, t_atom_long *argc, t_atom **argv);
VEK_EXPORT t_errcode object_setvalueof(t_object *x, t_atom_long argc, t_atom *argv);
/* The same passing ext to "getvalueof_ext"/"setvalueof_ext" when the object has them. */
VEK_EXPORT t_errcode object_getvalueof_ext(t_object *x, t_atom_long *argc, t_atom **argv,
                                           void *ext);
VEK_EXPORT t_errcode object_setvalueof_ext(t_object *x, t_atom_long argc, t_atom *argv, void *ext);

/* Filters: owned by the attribute once installed. 0, or -1. */
VEK_EXPORT t_object *attr_filter_clip_new(void);
VEK_EXPORT t_object *attr_filter_proc_new(method proc);
VEK_EXPORT t_errcode attr_addfilterset_clip(t_object *attr, double min, double max,
                                            t_atom_long usemin, t_atom_long usemax);
VEK_EXPORT t_errcode attr_addfilterget_clip(t_object *attr, double min, double max,
                                            t_atom_long usemin, t_atom_long usemax);
VEK_EXPORT t_errcode attr_addfilterset_clip_scale(t_object *attr, double scale, double min,
                                                  double max, t_atom_long usemin,
                                                  t_atom_long usemax);
VEK_EXPORT t_errcode attr_addfilterget_clip_scale(t_object *attr, double scale, double min,
                                                  double max, t_atom_long usemin,
                                                  t_atom_long usemax);
VEK_EXPORT t_errcode attr_addfilter_clip(t_object *attr, double min, double max, t_atom_long usemin,
                                         t_atom_long usemax);
VEK_EXPORT t_errcode attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max,
                                               t_atom_long usemin, t_atom_long usemax);
/* proc(object, attribute, argc, argv) rewrites the atoms in place. */
VEK_EXPORT t_errcode attr_addfilterset_proc(t_object *attr, method proc);
VEK_EXPORT t_errcode attr_addfilterget_proc(t_object *attr, method proc);

/* Typed access: getters give 0 (null) when the value cannot be read; setters give the
   setter's result, or -1 for a null object or name. */
VEK_EXPORT t_atom_long object_attr_getlong(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_attr_setlong(t_object *x, t_symbol *s, t_atom_long v);
VEK_EXPORT t_atom_float object_attr_getfloat(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_attr_setfloat(t_object *x, t_symbol *s, t_atom_float v);
VEK_EXPORT t_symbol *object_attr_getsym(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_attr_setsym(t_object *x, t_symbol *s, t_symbol *v);
VEK_EXPORT char object_attr_getchar(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_attr_setchar(t_object *x, t_symbol *s, char v);
VEK_EXPORT t_object *object_attr_getobj(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_attr_setobj(t_object *x, t_symbol *s, t_object *v);
/* Array getters fill at most max values and give the value's whole count (0 for nulls). */
VEK_EXPORT t_atom_long object_attr_getlong_array(t_object *x, t_symbol *s, t_atom_long max,
                                                 t_atom_long *vals);
VEK_EXPORT t_atom_long object_attr_getchar_array(t_object *x, t_symbol *s, t_atom_long max,
                                                 unsigned char *vals);
VEK_EXPORT t_atom_long object_attr_getfloat_array(t_object *x, t_symbol *s, t_atom_long max,
                                                  float *vals);
VEK_EXPORT t_atom_long object_attr_getdouble_array(t_object *x, t_symbol *s, t_atom_long max,
                                                   double *vals);
VEK_EXPORT t_atom_long object_attr_getsym_array(t_object *x, t_symbol *s, t_atom_long max,
                                                t_symbol **vals);
/* Array setters take at most 256 values (more are cut); -1 for nulls. */
VEK_EXPORT t_errcode object_attr_setlong_array(t_object *x, t_symbol *s, t_atom_long count,
                                               const t_atom_long *vals);
VEK_EXPORT t_errcode object_attr_setchar_array(t_object *x, t_symbol *s, t_atom_long count,
                                               const unsigned char *vals);
VEK_EXPORT t_errcode object_attr_setfloat_array(t_object *x, t_symbol *s, t_atom_long count,
                                                const float *vals);
VEK_EXPORT t_errcode object_attr_setdouble_array(t_object *x, t_symbol *s, t_atom_long count,
                                                 const double *vals);
VEK_EXPORT t_errcode object_attr_setsym_array(t_object *x, t_symbol *s, t_atom_long count,
                                              t_symbol *const *vals);

/* An "attribute" holding the atoms (the empty symbol for a "symbol" type without atoms). */
VEK_EXPORT t_object *attribute_new_atoms(const char *name, t_symbol *type, t_atom_long flags,
                                         t_atom_long argc, t_atom *argv);
/* Make such an attribute and add it to the class or object; 0 or -1. */
VEK_EXPORT t_errcode class_addattr_atoms(t_class *c, const char *name, t_symbol *type,
                                         t_atom_long flags, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_errcode object_addattr_atoms(t_object *x, const char *name, t_symbol *type,
                                          t_atom_long flags, t_atom_long argc, t_atom *argv);

/* Attributes of attributes. The object's own copy of its attribute (cloned when it had none);
   0, or -1 with an error. */
VEK_EXPORT t_errcode object_attr_enforcelocal(t_object *x, t_symbol *s);
/* Adds attr to the object's own copy of attribute s; 0 or -1. */
VEK_EXPORT t_errcode object_attr_addattr(t_object *x, t_symbol *s, t_object *attr);
VEK_EXPORT t_object *object_attr_attr_get(t_object *x, t_symbol *s, t_symbol *attrname);
VEK_EXPORT t_errcode object_attr_attr_setvalueof(t_object *x, t_symbol *s, t_symbol *attrname,
                                                 t_atom_long argc, t_atom *argv);
VEK_EXPORT t_errcode object_attr_attr_getvalueof(t_object *x, t_symbol *s, t_symbol *attrname,
                                                 t_atom_long *argc, t_atom **argv);
VEK_EXPORT t_atom_long object_attr_attr_getlong(t_object *x, t_symbol *s, t_symbol *attrname);
/* The marks (attributes of the attribute) of those names that the attribute attr has, read in one
   walk of its own marks: for each, argc[i] and argv[i] as object_attr_getvalueof(attr, names[i],
   ...) gives them (free argv[i] with sysmem_freeptr); 0 and null for a name it lacks or whose
   value cannot be read. The number of names it has. */
VEK_EXPORT t_atom_long object_attr_getmarks(t_object *attr, t_atom_long count,
                                            t_symbol *const *names, t_atom_long *argc,
                                            t_atom **argv);
/* The first atom of each mark of those names into first[i], as object_attr_getmarks reads it,
   without an array made for a mark whose getter is a default one; an atom of type ATOM_NONE for
   a name it lacks or whose value is empty or cannot be read. The number of names it has. */
VEK_EXPORT t_atom_long object_attr_getmarkatoms(t_object *attr, t_atom_long count,
                                                t_symbol *const *names, t_atom *first);
VEK_EXPORT t_errcode object_attr_addattr_atoms(t_object *x, t_symbol *s, const char *name,
                                               t_symbol *type, t_atom_long flags, t_atom_long argc,
                                               t_atom *argv);
VEK_EXPORT t_errcode class_attr_addattr(t_class *c, t_symbol *s, t_object *attr);
VEK_EXPORT t_object *class_attr_attr_get(t_class *c, t_symbol *s, t_symbol *attrname);
VEK_EXPORT t_errcode class_attr_attr_setvalueof(t_class *c, t_symbol *s, t_symbol *attrname,
                                                t_atom_long argc, t_atom *argv);
VEK_EXPORT t_errcode class_attr_attr_getvalueof(t_class *c, t_symbol *s, t_symbol *attrname,
                                                t_atom_long *argc, t_atom **argv);
VEK_EXPORT t_errcode class_attr_addattr_atoms(t_class *c, const char *attrname, const char *name,
                                              t_symbol *type, t_atom_long flags, t_atom_long argc,
                                              t_atom *argv);

/* Replaces in place each placeholder of argv by the matching value of the "arguments" attribute
   of the object's patcher (extras "#P"), with atom_replacearg's marker and keep flag; 0, or -1
   without a patcher. */
VEK_EXPORT t_errcode object_replaceargs(t_object *x, t_atom_long argc, t_atom *argv, char marker,
                                        char keep);

/* Disabling and freezing; 0, or -1 without the attribute (freezing off what was never
   frozen is -1 too). Clients hear "attr_setdisabled" and "attr_freeze". */
VEK_EXPORT t_errcode object_attr_setdisabled(t_object *x, t_symbol *s, t_atom_long state);
VEK_EXPORT t_errcode object_attr_freeze(t_object *x, t_symbol *s, t_atom_long state);
/* The value frozen, else (unless frozenonly, which gives -1) the present value. */
VEK_EXPORT t_errcode object_attr_getfrozenvalueof(t_object *x, t_symbol *s, t_atom_long frozenonly,
                                                  t_atom_long *argc, t_atom **argv);

/* "@" creation arguments: the index of the first "@" name (ac when none); applying them to the
   object's user-settable attributes; storing them in a dictionary. */
VEK_EXPORT t_atom_long attr_args_offset(short ac, t_atom *av);
VEK_EXPORT void attr_args_process(void *x, short ac, t_atom *av);
VEK_EXPORT t_errcode attr_args_dictionary(struct dictionary *d, short ac, t_atom *av);
/* Sets the object's attributes from the dictionary's keys in storing order (skipping flag
   0x10000000 and names without an attribute); 0, or -1 for nulls. */
VEK_EXPORT t_errcode attr_dictionary_process(void *x, struct dictionary *d);

/* Per-class commands: cmd(x, name, a, b, c) and enabler(x, name). */
VEK_EXPORT t_errcode class_addcommand(t_class *c, method cmd, method enabler, method m,
                                      const char *s);
VEK_EXPORT t_errcode object_getcommand(t_object *x, t_symbol *s, method *fn);
VEK_EXPORT t_errcode object_getenabler(t_object *x, t_symbol *s, method *fn);
/* The enabler's answer, 0 without one. */
VEK_EXPORT t_atom_long object_commandenabled(t_object *x, t_symbol *s);
/* The common "updatecommand" handler of tool windows: the command is enabled unless the class
   has an enabler for it, which then decides (called as object_commandenabled calls it). Sets
   *state (when given) to 1 or 0 and answers x when enabled, null otherwise, as menus read it. */
VEK_EXPORT void *object_updatecommand(t_object *x, t_symbol *s, t_atom_long *state);
/* The command's result, null without one. */
VEK_EXPORT void *object_handlecommand(t_object *x, t_symbol *s, void *a, void *b, void *c);

VEK_END_C

#endif
