/* vek_atomtext.h: typed method wrappers, conversions between plain arrays and atoms, atoms built
   from a format, and the text of atoms.
   Threads: any thread (the atoms and arrays belong to the caller).
   Output pairs (&argc, &argv): a nonzero count with a non-null array is the caller's buffer and
   is never overrun; otherwise a new array is allocated that the caller frees (sysmem_freeptr). */
#ifndef VEK_ATOMTEXT_H
#define VEK_ATOMTEXT_H

#include "vek_types.h"
#include "vek_binbuf.h"

VEK_BEGIN_C

/* Flags of atom_gettext. */
enum {
    ATOM_GETTEXT_SYM_RAW = 0x2,     /* symbols unchanged: no quotes, no escapes (unless 0x4) */
    ATOM_GETTEXT_SYM_QUOTE = 0x4,   /* always quote symbols */
    ATOM_GETTEXT_COMMAS = 0x8,      /* separate atoms with ", " */
    ATOM_GETTEXT_KEEP_ZEROS = 0x10, /* keep the trailing zeros of floats */
    ATOM_GETTEXT_PRECISE = 0x20,    /* floats with twelve decimals */
    ATOM_GETTEXT_TWO_DECIMALS = 0x40
};

/* Calls the method of s on x with the value as atoms (chars as longs 0..255, doubles narrowed to
   floats); the result of object_method_typed. */
VEK_EXPORT t_errcode object_method_char(void *x, t_symbol *s, unsigned char v, t_atom *rv);
VEK_EXPORT t_errcode object_method_long(void *x, t_symbol *s, t_atom_long v, t_atom *rv);
VEK_EXPORT t_errcode object_method_float(void *x, t_symbol *s, float v, t_atom *rv);
VEK_EXPORT t_errcode object_method_double(void *x, t_symbol *s, double v, t_atom *rv);
VEK_EXPORT t_errcode object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv);
VEK_EXPORT t_errcode object_method_obj(void *x, t_symbol *s, t_object *v, t_atom *rv);
/* Arrays of up to 2048 values go through the stack, larger ones through a block freed after the
   call; a negative count counts as 0. */
VEK_EXPORT t_errcode object_method_char_array(void *x, t_symbol *s, t_atom_long ac,
                                              const unsigned char *v, t_atom *rv);
VEK_EXPORT t_errcode object_method_long_array(void *x, t_symbol *s, t_atom_long ac,
                                              const t_atom_long *v, t_atom *rv);
VEK_EXPORT t_errcode object_method_float_array(void *x, t_symbol *s, t_atom_long ac, const float *v,
                                               t_atom *rv);
VEK_EXPORT t_errcode object_method_double_array(void *x, t_symbol *s, t_atom_long ac,
                                                const double *v, t_atom *rv);
VEK_EXPORT t_errcode object_method_sym_array(void *x, t_symbol *s, t_atom_long ac,
                                             t_symbol *const *v, t_atom *rv);
VEK_EXPORT t_errcode object_method_obj_array(void *x, t_symbol *s, t_atom_long ac,
                                             t_object *const *v, t_atom *rv);
/* The atoms of a message buffer, of another object's attribute, of another object's answer to
   "getvalueof", or of a format (atom_setformat). */
VEK_EXPORT t_errcode object_method_parse(void *x, t_symbol *s, const char *text, t_atom *rv);
VEK_EXPORT t_errcode object_method_binbuf(void *x, t_symbol *s, t_binbuf *b, t_atom *rv);
VEK_EXPORT t_errcode object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, t_object *obj,
                                           t_atom *rv);
VEK_EXPORT t_errcode object_method_objval(void *x, t_symbol *s, t_object *obj, t_atom *rv);
VEK_EXPORT t_errcode object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...);

/* As the object_method_ family, calling fn(x, s, argc, argv, rv) directly; -2 for a null fn. */
VEK_EXPORT t_errcode call_method_typed(method fn, void *x, t_symbol *s, t_atom_long ac, t_atom *av,
                                       t_atom *rv);
VEK_EXPORT t_errcode call_method_char(method fn, void *x, t_symbol *s, unsigned char v, t_atom *rv);
VEK_EXPORT t_errcode call_method_long(method fn, void *x, t_symbol *s, t_atom_long v, t_atom *rv);
VEK_EXPORT t_errcode call_method_float(method fn, void *x, t_symbol *s, float v, t_atom *rv);
VEK_EXPORT t_errcode call_method_double(method fn, void *x, t_symbol *s, double v, t_atom *rv);
VEK_EXPORT t_errcode call_method_sym(method fn, void *x, t_symbol *s, t_symbol *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_obj(method fn, void *x, t_symbol *s, t_object *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_char_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                            const unsigned char *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_long_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                            const t_atom_long *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_float_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                             const float *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_double_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                              const double *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_sym_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                           t_symbol *const *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_obj_array(method fn, void *x, t_symbol *s, t_atom_long ac,
                                           t_object *const *v, t_atom *rv);
VEK_EXPORT t_errcode call_method_parse(method fn, void *x, t_symbol *s, const char *text,
                                       t_atom *rv);
VEK_EXPORT t_errcode call_method_binbuf(method fn, void *x, t_symbol *s, t_binbuf *b, t_atom *rv);
VEK_EXPORT t_errcode call_method_attrval(method fn, void *x, t_symbol *s, t_symbol *attrname,
                                         t_object *obj, t_atom *rv);
VEK_EXPORT t_errcode call_method_objval(method fn, void *x, t_symbol *s, t_object *obj, t_atom *rv);
VEK_EXPORT t_errcode call_method_format(method fn, void *x, t_symbol *s, t_atom *rv,
                                        const char *fmt, ...);

/* From plain arrays into room atoms: the smaller count is converted; -1 when room < count (some
   values left out), else 0. */
VEK_EXPORT t_errcode atom_setchar_array(t_atom_long room, t_atom *av, t_atom_long count,
                                        const unsigned char *vals);
VEK_EXPORT t_errcode atom_setlong_array(t_atom_long room, t_atom *av, t_atom_long count,
                                        const t_atom_long *vals);
VEK_EXPORT t_errcode atom_setfloat_array(t_atom_long room, t_atom *av, t_atom_long count,
                                         const float *vals);
VEK_EXPORT t_errcode atom_setdouble_array(t_atom_long room, t_atom *av, t_atom_long count,
                                          const double *vals);
VEK_EXPORT t_errcode atom_setsym_array(t_atom_long room, t_atom *av, t_atom_long count,
                                       t_symbol *const *vals);
VEK_EXPORT t_errcode atom_setobj_array(t_atom_long room, t_atom *av, t_atom_long count,
                                       t_object *const *vals);
VEK_EXPORT t_errcode atom_setatom_array(t_atom_long room, t_atom *av, t_atom_long count,
                                        const t_atom *vals);

/* From count atoms into room values, as above (symbols: the empty symbol for other atoms;
   objects: null for other atoms). */
VEK_EXPORT t_errcode atom_getchar_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                        unsigned char *vals);
VEK_EXPORT t_errcode atom_getlong_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                        t_atom_long *vals);
VEK_EXPORT t_errcode atom_getfloat_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                         float *vals);
VEK_EXPORT t_errcode atom_getdouble_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                          double *vals);
VEK_EXPORT t_errcode atom_getsym_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                       t_symbol **vals);
VEK_EXPORT t_errcode atom_getobj_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                       t_object **vals);
VEK_EXPORT t_errcode atom_getatom_array(t_atom_long count, const t_atom *av, t_atom_long room,
                                        t_atom *vals);

/* The atoms of the text as readatom reads them (the file-text tokeniser while its mode is on):
   into the caller's array, or counted first and made into a new array of at most 1,048,576
   atoms. An empty or null text gives count 0. 0, also for null out-pointers (nothing done). */
VEK_EXPORT t_errcode atom_setparse(t_atom_long *argc, t_atom **argv, const char *text);
/* Output pairs of the atoms of a message buffer (-1 when no array could be made), of an
   object's attribute (object_attr_getvalueof's result) and of an object's "getvalueof" (its
   answer; -2 for null out-pointers). */
VEK_EXPORT t_errcode atom_setbinbuf(t_atom_long *argc, t_atom **argv, t_binbuf *b);
VEK_EXPORT t_errcode atom_setattrval(t_atom_long *argc, t_atom **argv, t_symbol *attrname,
                                     t_object *obj);
VEK_EXPORT t_errcode atom_setobjval(t_atom_long *argc, t_atom **argv, t_object *obj);

/* Builds atoms from a format: l long, c char (an int), d f double, s symbol, z text ("<NULL>"
   for null), o object, a atom pointer (long 0 for null), @ attribute name and object, v object
   ("getvalueof"), b message buffer, p text (atom_setparse); L C F D S O A Z a count and an array.
   Other characters are skipped. Stops when the room is full; values of @ v b p are cut at 2048
   atoms. 0, or -4 when the new array cannot be made. */
VEK_EXPORT t_errcode atom_setformat(t_atom_long *argc, t_atom **argv, const char *fmt, ...);
/* Reads atoms into the variables whose addresses follow the format (the characters of
   atom_setformat but @ v b p). 0. */
VEK_EXPORT t_errcode atom_getformat(t_atom_long argc, const t_atom *argv, const char *fmt, ...);

/* The text of the atoms: into the caller's block of *size bytes (cut, always terminated) when
   both are given, else into a new block (sysmem_freeptr) whose size is stored. 0, or -1 for a
   null argv with atoms, null out-pointers or no memory. */
VEK_EXPORT t_errcode atom_gettext(t_atom_long argc, const t_atom *argv, t_atom_long *size,
                                  char **text, t_atom_long flags);

/* Attributes and objects from the value forms above (atoms of a message buffer, of another
   object's attribute, of another object's "getvalueof", of a format); the atoms obtained are
   freed before returning. Setting returns object_attr_setvalueof's result. */
VEK_EXPORT t_errcode object_attr_setbinbuf(t_object *x, t_symbol *s, t_binbuf *b);
VEK_EXPORT t_errcode object_attr_setattrval(t_object *x, t_symbol *s, t_symbol *srcattr,
                                            t_object *src);
VEK_EXPORT t_errcode object_attr_setobjval(t_object *x, t_symbol *s, t_object *src);
VEK_EXPORT t_errcode object_attr_setformat(t_object *x, t_symbol *s, const char *fmt, ...);
VEK_EXPORT t_errcode object_attr_setparse(t_object *x, t_symbol *s, const char *text);
/* An "attribute" holding the atoms (attribute_new_atoms); null when it cannot be made. */
VEK_EXPORT t_object *attribute_new_parse(const char *name, t_symbol *type, t_atom_long flags,
                                         const char *text);
VEK_EXPORT t_object *attribute_new_binbuf(const char *name, t_symbol *type, t_atom_long flags,
                                          t_binbuf *b);
VEK_EXPORT t_object *attribute_new_attrval(const char *name, t_symbol *type, t_atom_long flags,
                                           t_symbol *srcattr, t_object *src);
VEK_EXPORT t_object *attribute_new_objval(const char *name, t_symbol *type, t_atom_long flags,
                                          t_object *src);
VEK_EXPORT t_object *attribute_new_format(const char *name, t_symbol *type, t_atom_long flags,
                                          const char *fmt, ...);
/* object_new_typed with the atoms. */
VEK_EXPORT void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *text);
VEK_EXPORT void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, t_binbuf *b);
VEK_EXPORT void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *srcattr,
                                    t_object *src);
VEK_EXPORT void *object_new_objval(t_symbol *name_space, t_symbol *classname, t_object *src);
VEK_EXPORT void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...);
/* The _atoms forms of vek_attr.h with a text or a format; 0 or -1. */
VEK_EXPORT t_errcode class_addattr_parse(t_class *c, const char *name, t_symbol *type,
                                         t_atom_long flags, const char *text);
VEK_EXPORT t_errcode object_addattr_parse(t_object *x, const char *name, t_symbol *type,
                                          t_atom_long flags, const char *text);
VEK_EXPORT t_errcode object_attr_addattr_parse(t_object *x, t_symbol *s, const char *name,
                                               t_symbol *type, t_atom_long flags, const char *text);
VEK_EXPORT t_errcode class_attr_addattr_parse(t_class *c, const char *attrname, const char *name,
                                              t_symbol *type, t_atom_long flags, const char *text);
VEK_EXPORT t_errcode class_addattr_format(t_class *c, const char *name, t_symbol *type,
                                          t_atom_long flags, const char *fmt, ...);
VEK_EXPORT t_errcode object_addattr_format(t_object *x, const char *name, t_symbol *type,
                                           t_atom_long flags, const char *fmt, ...);
VEK_EXPORT t_errcode object_attr_addattr_format(t_object *x, t_symbol *s, const char *name,
                                                t_symbol *type, t_atom_long flags, const char *fmt,
                                                ...);
VEK_EXPORT t_errcode class_attr_addattr_format(t_class *c, const char *attrname, const char *name,
                                               t_symbol *type, t_atom_long flags, const char *fmt,
                                               ...);

VEK_END_C

#endif
