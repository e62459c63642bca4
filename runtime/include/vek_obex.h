/* vek_obex.h: an object's extra values, reference counting, registration and notification.
   Threads: any thread. */
#ifndef VEK_OBEX_H
#define VEK_OBEX_H

#include "vek_types.h"
#include "vek_hashtab.h"

VEK_BEGIN_C

/* Extras: a table of values by key symbol that every object may carry; owned by the object. */
/* The object's extras table, or null. */
VEK_EXPORT t_hashtab *object_obex_get(void *x);
/* Puts the table (or null) in the place of the object's extras; 0, or -1 when the class has
   none or another table is already there. */
VEK_EXPORT t_errcode object_obex_set(void *x, t_hashtab *obex);
/* The extras, made when missing; null when the object cannot have any. */
VEK_EXPORT t_hashtab *object_obex_enforce(void *x);
/* Sets *val to the value under key (null when absent); 0, or -1 without extras or val. */
VEK_EXPORT t_errcode object_obex_lookup(void *x, t_symbol *key, t_object **val);
/* Stores the value (the extras own it as the entry flags say); -1 when the object has no
   extras. "#P", "#B" and "#S" are kept apart from the table. */
VEK_EXPORT t_errcode object_obex_store(void *x, t_symbol *key, t_object *val);
VEK_EXPORT t_errcode object_obex_storeflags(void *x, t_symbol *key, t_object *val,
                                            t_atom_long flags);
/* Removes the key without freeing its value; -1 without extras or key. */
VEK_EXPORT t_errcode object_obex_chuck(void *x, t_symbol *key);
/* Sends the message out of the object stored under "dumpout"; 0, or -1 with an error for more
   atoms than an outlet's 16-bit count holds. */
VEK_EXPORT t_errcode object_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv);
/* Frees the extras and the values they own; object_free calls it. */
VEK_EXPORT void object_obex_free(void *x);
/* Obsolete: posts a warning. */
VEK_EXPORT void object_obex_quickref(void *x, t_atom_long *accessor, void **p);
/* Stores the value under name in the extras table of that kind (which owns it); 0, -1, or -2
   for null arguments. */
VEK_EXPORT t_errcode object_sticky(t_object *x, t_symbol *kind, t_symbol *name, t_object *value);
/* Removes the name (null or "all": the whole kind) and frees what goes; 0, or -1 when absent. */
VEK_EXPORT t_errcode object_sticky_clear(t_object *x, t_symbol *kind, t_symbol *name);
/* Adds one reference; 0, or -1 when the object cannot have extras. */
VEK_EXPORT t_errcode object_retain(t_object *x);
/* Takes one reference away, freeing the object when none is left; 0. */
VEK_EXPORT t_errcode object_release(t_object *x);

/* Registration: namespaces are symbols, null meaning "nobox" for object_register. */
/* Registers x under the name (null: a unique name; the empty symbol unregisters x). The
   registered object, which may be another one of x's class already holding the name (x is
   then freed), or null (x is freed when the name holds an object of another class). */
VEK_EXPORT void *object_register(t_symbol *name_space, t_symbol *s, void *x);
/* Gives up one registration; 0, or -1 while other references keep it registered. */
VEK_EXPORT t_errcode object_unregister(void *x);
/* The object registered under the name, or null. */
VEK_EXPORT void *object_findregistered(t_symbol *name_space, t_symbol *s);
/* Sets the namespace and name of x's registration; 0, or -1 with both null. */
VEK_EXPORT t_errcode object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x);
/* The names registered in the namespace, as hashtab_getkeys hands them out (the caller frees
   an array made for it); -1 when the namespace has no table. */
VEK_EXPORT t_errcode object_register_getnames(t_symbol *name_space, t_atom_long *namecount,
                                              t_symbol ***names);
/* The namespace's table of registrations (owned by the registry), or null. */
VEK_EXPORT t_hashtab *reg_object_namespace_lookup(t_symbol *name_space);
/* Attaches x as a client of the registered object; that object, or null. */
VEK_EXPORT void *object_attach(t_symbol *name_space, t_symbol *s, void *x);
/* Detaches x; 0, or -1 when nothing is registered or the object has no clients. */
VEK_EXPORT t_errcode object_detach(t_symbol *name_space, t_symbol *s, void *x);
/* As object_attach by the registered object itself; 0, or -1 when it is not registered. */
VEK_EXPORT t_errcode object_attach_byptr(void *x, void *registeredobject);
/* Registers the object under a unique name when needed, then attaches x; 0. */
VEK_EXPORT t_errcode object_attach_byptr_register(void *x, void *object_to_attach,
                                                  t_symbol *reg_name_space);
/* As object_detach by the registered object itself; 0, or -1 when it is not registered. */
VEK_EXPORT t_errcode object_detach_byptr(void *x, void *registeredobject);
/* Attaches x to the name now or when an object of the class (the empty symbol: any) is
   registered under it; the object attached to now, or null. */
VEK_EXPORT void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *x);
/* Ends the subscription and detaches x; 0, or -1 when x was not subscribed. */
VEK_EXPORT t_errcode object_unsubscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname,
                                        void *x);
/* Calls the "notify" method of x's clients with (client, name, s, x, data); 0, or -1 for a
   null or invalid object. */
VEK_EXPORT t_errcode object_notify(void *x, t_symbol *s, void *data);

VEK_END_C

#endif
