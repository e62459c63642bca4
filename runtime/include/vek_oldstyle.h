/* vek_oldstyle.h: the older class interface, in which a class is named by its method table and
   built by a setup call and one call per method, and the quit tasks run when the program ends.
   Threads: class definitions (setup and the calls that add methods): main thread only; the
   quit tasks' installation and removal, the event counters and the other helpers: any thread,
   as the calls they stand for allow. */
#ifndef VEK_OLDSTYLE_H
#define VEK_OLDSTYLE_H

#include "vek_types.h"

VEK_BEGIN_C

/* An old-style class identifier: the class's method table, whose entry 0 holds the class. */
typedef t_messlist *t_oldclass;

/* Begins the definition in progress: constructor, free function, instance size, menu function
   (must be null: old user-interface objects are refused) and up to six constructor type codes
   ending with 0. The finished class's identifier is written to *ident. */
VEK_EXPORT void setup(t_oldclass *ident, method makefun, method freefun, short size, method menufun,
                      short type, ...);
/* Adds a method with up to seven type codes ending with 0 to the definition in progress. */
VEK_EXPORT void addmess(method f, const char *selector, short type, ...);
/* Adds "bang" (no arguments), "int" (one long) or "float" (one float). */
VEK_EXPORT void addbang(method f);
VEK_EXPORT void addint(method f);
VEK_EXPORT void addfloat(method f);
/* Adds "in1".."in9" (one long) or "ft1".."ft9" (one float); another number posts
   "inlet method out of range" and uses 1. */
VEK_EXPORT void addinx(method f, short n);
VEK_EXPORT void addftx(method f, short n);
/* Adds another name under which the class being defined is registered. */
VEK_EXPORT void alias(const char *name);
/* Sets the class name and file name of the definition in progress. */
VEK_EXPORT void class_setname(const char *classname, const char *filename);
/* Marks the old-style class as having no left inlet. */
VEK_EXPORT void class_noinlet(t_oldclass ident);

/* Quit tasks: run once at shutdown, the last installed first. */
VEK_EXPORT void quittask_install(method f, void *arg);
/* Removes and frees the first task with that function, whatever its argument. */
VEK_EXPORT void quittask_remove(method f);
/* Removes and frees the first task with that function and argument. */
VEK_EXPORT void quittask_remove2(method f, void *arg);

/* Plug-in helpers of the older interface. */
struct clock;
struct inlet;
struct outlet;

/* Stores 1 in *out for every inlet index other than 0; leaves it for the left inlet. */
VEK_EXPORT void stdinletinfo(t_object *x, void *inlet, t_atom_long index, char *out);
/* Formats item (number + first item of the kind) of the string list into dst; the program
   registers no string lists, so dst becomes empty. */
VEK_EXPORT void assist_string(t_atom_long id, t_atom_long kind, t_atom_long number,
                              t_atom_long firstin, t_atom_long firstout, char *dst, ...);
/* Stores the box's scripting name (its "varname" attribute, null when it has none) in *name;
   0, or -1 for a null box or result pointer. */
VEK_EXPORT t_atom_long patcher_boxname(t_object *patcher, t_object *box, t_symbol **name);
/* A new instance of the old-style class; null on failure. */
VEK_EXPORT void *newobject(t_oldclass ident);
/* Sends the class name with the atoms to the object-creator; the new object or null. */
VEK_EXPORT void *newinstance(t_symbol *classname, short argc, t_atom *argv);
/* Inlets: owner and target the owner, selector and type the message name (null: none). */
VEK_EXPORT struct inlet *inlet_new(void *owner, const char *message);
VEK_EXPORT struct inlet *inlet4(void *owner, void *target, const char *type, const char *selector);
/* "in1".."in9" typed "int", "ft1".."ft9" typed "float"; another number posts the error and
   gives null. */
VEK_EXPORT struct inlet *intin(void *owner, short n);
VEK_EXPORT struct inlet *floatin(void *owner, short n);
/* Outlets first in the owner's chain: of the type (null: untyped), or "bang", "int", "float",
   "list". */
VEK_EXPORT struct outlet *outlet_new(void *owner, const char *type);
VEK_EXPORT struct outlet *bangout(void *owner);
VEK_EXPORT struct outlet *intout(void *owner);
VEK_EXPORT struct outlet *floatout(void *owner);
VEK_EXPORT struct outlet *listout(void *owner);
/* Sends the atoms by their form: int, float, a bare symbol, a list, or a message. */
VEK_EXPORT void outlet_atoms(struct outlet *x, short argc, t_atom *argv);
/* Clock calls with integer milliseconds. */
VEK_EXPORT void clock_xdelay(struct clock *x, t_atom_long delay);
VEK_EXPORT void clock_xset(struct clock *x, t_atom_long time);
VEK_EXPORT void clock_xunset(struct clock *x);
/* The scheduler time and the external time in milliseconds, truncated. */
VEK_EXPORT t_atom_long gettime(void);
VEK_EXPORT t_atom_long getschedtime(void);
VEK_EXPORT t_atom_long getexttime(void);
VEK_EXPORT short clock_getextfmt(void);
/* The first folder of the default list, 0 when there is none. */
VEK_EXPORT short defvolume(void);
/* 0x0605, plus 0x4000 when the program runs a standalone collective. */
VEK_EXPORT short vekversion(void);
/* Event counters: the main thread's from 0, other threads' from 100,000. */
VEK_EXPORT void evnum_incr(void);
VEK_EXPORT t_atom_long evnum_get(void);
/* Calls fn(patcher, x, y, width, five more values) from the atoms; its result. */
typedef void *(*t_patchbox_fn)(void *patcher, short x, short y, short width, short a, short b,
                               short c, short d, short e);
VEK_EXPORT void *patchbox(void *patcher, t_patchbox_fn fn, short argc, t_atom *argv, short width);
/* Retired calls: post that they are no longer supported; 0. */
VEK_EXPORT void *rescopy(t_atom_long type, short id);
VEK_EXPORT void *resnamecopy(t_atom_long type, const char *name);
VEK_EXPORT void *ed_new(void);
VEK_EXPORT void *ed_settext(void);
VEK_EXPORT void *ed_vis(void);
VEK_EXPORT void *off_new(void);
VEK_EXPORT void *off_free(void);
VEK_EXPORT void *off_copy(void);
VEK_EXPORT void *off_copyrect(void);
VEK_EXPORT void *off_tooff(void);
VEK_EXPORT void *off_maxrect(void);
VEK_EXPORT void *off_size(void);
/* Retired calls that do nothing. */
VEK_EXPORT void object_zero(void);
VEK_EXPORT void plug_init(void);
VEK_EXPORT void plug_free(void);
VEK_EXPORT void telk_init(void);
VEK_EXPORT void method_object_free(void);
VEK_EXPORT void asyncfile_callback_free(void);

VEK_END_C

#endif
