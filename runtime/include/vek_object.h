/* vek_object.h: making and freeing objects and sending them messages.
   Threads: any thread; a method called decides what it may do on the caller's thread. */
#ifndef VEK_OBJECT_H
#define VEK_OBJECT_H

#include "vek_types.h"

VEK_BEGIN_C

/* A new zeroed instance of the class with a valid header, or null. */
VEK_EXPORT void *object_alloc(t_class *c);
/* Creates an object by class name, calling its constructor with the further words. */
VEK_EXPORT void *object_new(t_symbol *name_space, t_symbol *classname, ...);
/* Creates an object by class name with atoms as the constructor's arguments; null with an
   error for more than 32,767 atoms to a typed constructor. */
VEK_EXPORT void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_atom_long ac,
                                  t_atom *av);
/* The dictionary held by the first atom, else null. */
VEK_EXPORT t_object *object_dictionaryarg(t_atom_long ac, t_atom *av);
/* The constructor dictionary for a dictionary class; *freedict says whether the caller frees it. */
VEK_EXPORT t_object *object_dictionary_fromnewargs(t_object *patcher, t_class *c, t_atom_long ac,
                                                   t_atom *av, t_atom_long flags, char *freedict);
/* Frees the object through the whole teardown; 0, or -2 for a null object. */
VEK_EXPORT t_errcode object_free(void *x);
/* The teardown itself: reports a bad object, keeps one that is still referenced. */
VEK_EXPORT void freeobject(t_object *x);

/* Sends a typed message; the method's result, or null when nothing was called. */
VEK_EXPORT void *typedmess(t_object *x, t_symbol *s, short ac, t_atom *av);
/* The method-table entry typedmess calls for the selector: the class's own, an attribute's,
   else its "anything"; null, with the error typedmess posts, when there is none or the object
   is not valid. The flag is not used. */
VEK_EXPORT t_messlist *typedmess_lookup(t_object *x, t_symbol *s, t_atom_long flag);
/* Calls the method-table entry (of x's class, or its "anything") with the atoms converted by
   its type codes, as typedmess does after its lookup; the method's result, or null for a null
   entry or an object that is not valid (reported). */
VEK_EXPORT void *typedmess_call(t_atom *av, t_object *x, t_messlist *e, t_symbol *s, short ac);
/* The method's function: getfn reports a missing one and gives method_false, egetfn gives
   method_false quietly, zgetfn gives null. */
VEK_EXPORT method getfn(t_object *x, t_symbol *s);
VEK_EXPORT method egetfn(t_object *x, t_symbol *s);
VEK_EXPORT method zgetfn(t_object *x, t_symbol *s);
/* Calls the method with native arguments (up to sixteen words); its result or 0. */
VEK_EXPORT void *object_method(void *x, t_symbol *s, ...);
/* The function a native call of the selector would reach, or method_false. */
VEK_EXPORT method object_getmethod(void *x, t_symbol *s);
/* Calls the method with atoms; 0 or -1. A null selector takes the first symbol atom. */
VEK_EXPORT t_errcode object_method_typed(void *x, t_symbol *s, t_atom_long ac, t_atom *av,
                                         t_atom *rv);
/* Calls the entry with atoms by its first type code; rv (when given) receives a result. List
   entries take any count; typed entries refuse more than 32,767 atoms with an error (-1). */
VEK_EXPORT t_errcode object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, t_atom_long ac,
                                            t_atom *av, t_atom *rv);
/* Does nothing and returns 1. */
VEK_EXPORT void *method_true(void *x);
/* Does nothing and returns 0: the "no method" value. */
VEK_EXPORT void *method_false(void *x);
VEK_EXPORT void *nullfn(void *x);

VEK_END_C

#endif
