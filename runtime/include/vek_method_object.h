/* vek_method_object.h: method objects (one method-table entry as an object of class
   "method_object", carrying attributes about the method), cloning, subclasses and super calls.
   Threads: classes are built and extended on the main thread; method objects, clones and super
   calls on any thread. */
#ifndef VEK_METHOD_OBJECT_H
#define VEK_METHOD_OBJECT_H

#include "vek_types.h"

VEK_BEGIN_C

/* A method object for the entry (up to seven type codes ending with 0); an empty entry for a
   null function or selector; null on failure. Free with object_free. */
VEK_EXPORT t_object *method_object_new(method m, const char *name, ...);
/* A method object holding a copy of the entry (an empty entry for null), or null. */
VEK_EXPORT t_object *method_object_new_messlist(t_messlist *m);
VEK_EXPORT t_symbol *method_object_getname(t_object *mo);
VEK_EXPORT void method_object_setname(t_object *mo, t_symbol *s);
VEK_EXPORT method method_object_getmethod(t_object *mo);
VEK_EXPORT void method_object_setmethod(t_object *mo, method m);
/* The entry inside the method object (owned by it), or null. */
VEK_EXPORT t_messlist *method_object_getmesslist(t_object *mo);
/* Copies the entry into the method object. */
VEK_EXPORT void method_object_setmesslist(t_object *mo, t_messlist *m);

/* Gives the object a method object of its own for the entry; 0, or -2 for a null object. */
VEK_EXPORT t_errcode object_addmethod(t_object *x, method m, const char *name, ...);
/* The object's own method object for the selector, else its class's; not owned; or null. */
VEK_EXPORT t_object *object_getmethod_object(t_object *x, t_symbol *s);
/* Removes the object's own method object, freeing it (delete) or not (chuck); 0, -2 for null
   arguments, -1 without one. */
VEK_EXPORT t_errcode object_deletemethod(t_object *x, t_symbol *s);
VEK_EXPORT t_errcode object_chuckmethod(t_object *x, t_symbol *s);

/* The answer of the object's "object_clone" method: a copy the caller frees, or null. */
VEK_EXPORT void *object_clone(t_object *x);
/* A copy of the instance's bytes with its own extras and clones of its instance attributes,
   without inlets and outlets; the caller frees it; null on failure. */
VEK_EXPORT t_object *object_clone_generic(t_object *x);
/* 1 when the class (the object's class) has an "object_clone" method, else 0. */
VEK_EXPORT t_atom_long class_clonable(t_class *c);
VEK_EXPORT t_atom_long object_clonable(t_object *x);

/* Makes sub, built with class_new and not registered, derive from super: it inherits the
   methods (marked "derived"), clones of the attributes, and a missing constructor; 0, or -2. */
VEK_EXPORT t_errcode class_subclass(t_class *super, t_class *sub);
/* From a subclass's constructor: an instance of c made by its superclass's constructor with up
   to sixteen words of arguments; null without a superclass or on failure. */
VEK_EXPORT void *class_super_construct(t_class *c, ...);
/* Calls the superclass's method (of the class now running for x on this thread) with up to
   sixteen words; its result, or 0 with an error when there is none. */
VEK_EXPORT void *object_super_method(t_object *x, t_symbol *s, ...);
/* Calls the method of the class now running for x on this thread; its result, or 0. */
VEK_EXPORT void *object_this_method(t_object *x, t_symbol *s, ...);

VEK_END_C

#endif
