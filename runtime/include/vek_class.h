/* vek_class.h: building classes with method tables, registering them and finding them.
   Threads: any thread; a class is made and filled by one thread before any other sees it (the
   runtime makes its own classes once, on the first thread that needs them). */
#ifndef VEK_CLASS_H
#define VEK_CLASS_H

#include "vek_types.h"

VEK_BEGIN_C

/* A new class with the constructor's type codes (up to six, ending with 0); null on failure,
   and null with an error for a size outside -32,768 to 32,767 bytes. */
VEK_EXPORT t_class *class_new(const char *name, method mnew, method mfree, t_atom_long size,
                              method mmenu, short type, ...);
/* Adds a method with up to seven type codes ending with 0; 0, or -2 for a null class. */
VEK_EXPORT t_errcode class_addmethod(t_class *c, method m, const char *name, ...);
/* Stores the attribute under its name; 0, -2 or -1. */
VEK_EXPORT t_errcode class_addattr(t_class *c, t_object *attr);
/* Gives x, as instance attributes, clones of every attribute in the table; 0. */
VEK_EXPORT t_errcode object_attrhash_apply(t_object *x, struct hashtab *attrs);
/* Stores a value in the class's extras (the table owns it by the entry flags); 0, -2 or -1. */
VEK_EXPORT t_errcode class_extra_store(t_class *c, t_symbol *key, t_object *value);
VEK_EXPORT t_errcode class_extra_storeflags(t_class *c, t_symbol *key, t_object *value,
                                            t_atom_long flags);
/* The value stored under key, or null. */
VEK_EXPORT void *class_extra_lookup(t_class *c, t_symbol *key);
/* Stores value under name in the extras table of kind ("sticky_attr", "sticky_method"). */
VEK_EXPORT t_errcode class_sticky(t_class *c, t_symbol *kind, t_symbol *name, t_object *value);
/* Removes one entry, or with a null name or "all" the whole table; -1 when absent. */
VEK_EXPORT t_errcode class_sticky_clear(t_class *c, t_symbol *kind, t_symbol *name);
/* Stores the adornment under its class name; the class owns it. 0 or -2. */
VEK_EXPORT t_errcode class_addadornment(t_class *c, t_object *adornment);
/* The adornment stored under that class name, or null. */
VEK_EXPORT void *class_adornment_get(t_class *c, t_symbol *classname);
/* Stores a typed entry that code-only methods of that selector are dispatched through. */
VEK_EXPORT t_errcode class_addtypedwrapper(t_class *c, method m, const char *name, ...);
/* The typed-wrapper entry for the selector, or null; owned by the class. */
VEK_EXPORT t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s);
/* Adds "get" + name methods sending readable attributes to "dumpout"; -1 without attributes. */
VEK_EXPORT t_errcode class_dumpout_wrap(t_class *c);
/* The path id of the file the class came from ("filevolume"); 0 when unknown. */
VEK_EXPORT t_errcode class_setpath(t_class *c, short vol);
VEK_EXPORT short class_getpath(t_class *c);
/* Byte offset of the extras word in instances: >0 declared, 0 none declared, <0 no extras. */
VEK_EXPORT void class_obexoffset_set(t_class *c, t_ptr_int offset);
VEK_EXPORT t_ptr_int class_obexoffset_get(t_class *c);
/* Appends the attributes' defaults to the class's prototype dictionary; 0. */
VEK_EXPORT t_errcode class_buildprototype(t_class *c);
/* A read-only copy of the class's prototype dictionary, which the caller frees. */
VEK_EXPORT t_object *class_cloneprototype(t_class *c);
/* Frees the method table, the attribute and extra tables with their contents, and the class. */
VEK_EXPORT t_errcode class_free(t_class *c);

/* Names: the empty symbol stands for a missing class or namespace. */
VEK_EXPORT t_symbol *class_nameget(t_class *c);
VEK_EXPORT t_symbol *object_classname(void *x);
VEK_EXPORT t_symbol *class_namespace(t_class *c);
VEK_EXPORT t_class *object_class(void *x);
VEK_EXPORT t_symbol *object_namespace(t_object *x);
/* 1 when the object's class name is name, else 0 (also for a null name). */
VEK_EXPORT t_atom_long object_classname_compare(void *x, t_symbol *name);
/* Flags 0x1 (box) and 0x10 (user interface) as 0 or 1. */
VEK_EXPORT t_atom_long class_is_box(t_class *c);
VEK_EXPORT t_atom_long class_is_ui(t_class *c);
/* The method's function; object_free for "free"; method_false when absent. */
VEK_EXPORT method class_method(t_class *c, t_symbol *s);
/* The method-table entry, or null when absent; owned by the class. */
VEK_EXPORT t_messlist *class_mess(t_class *c, t_symbol *s);
/* The class's attribute of that name, or null; owned by the class. */
VEK_EXPORT t_object *class_attr_get(t_class *c, t_symbol *attrname);
/* The method object of the selector once the class is registered, or null. */
VEK_EXPORT t_object *class_getmethod_object(t_class *c, t_symbol *s);
/* The accessor for "get" + name (getter, *get 1) or name (setter, *get 0), or null. */
VEK_EXPORT method class_attr_method(t_class *c, t_symbol *s, void **attr, t_atom_long *get);

/* Registers the class in a namespace (null: "nobox"); 0, -2, -1, or -3 for a taken name. */
VEK_EXPORT t_errcode class_register(t_symbol *name_space, t_class *c);
/* Registers a copy of the class record under another name (flag 0x20); -1 without memory. */
VEK_EXPORT t_errcode class_alias(t_class *c, t_symbol *aliasname);
/* Registers a copy of a registered class under a new name or namespace; -1 when not found. */
VEK_EXPORT t_errcode class_copy(t_symbol *src_name_space, t_symbol *src_classname,
                                t_symbol *dst_name_space, t_symbol *dst_classname);
/* The registered class, loading its file when needed; null when there is none. */
VEK_EXPORT t_class *class_findbyname(t_symbol *name_space, t_symbol *classname);

VEK_END_C

#endif
