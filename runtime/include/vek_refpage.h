/* vek_refpage.h: what the documentation needs of a class: the name of its reference page,
   which of its messages are documented, and its message list in the quick-reference order.
   Threads: main thread only. */
#ifndef VEK_REFPAGE_H
#define VEK_REFPAGE_H

#include "vek_types.h"
#include "vek_linklist.h"

VEK_BEGIN_C

/* object_refpage_collect flags. */
enum {
    REFPAGE_HIDE_USER_SYSTEM = 0x1, /* also hide "message", "help", "reference" and the like */
    REFPAGE_ASK_MATRIX = 0x2,       /* let the video-matrix bridge hide attributes and its own */
    REFPAGE_KEEP_STATE = 0x8        /* with REFPAGE_ASK_MATRIX: keep the state messages */
};

/* Start-up (after the object system; again on first use after a shutdown): makes the table of
   classes whose page is named otherwise; a second call keeps the table. */
VEK_EXPORT void object_refpage_init(void);
/* Shutdown: frees that table and sends "killjargon" to the object bound to "vek" (a warning
   when there is none). */
VEK_EXPORT void object_refpage_free(void);
/* The reference page's name: the file recorded for the class in the name table, "patcher" for
   "jpatcher", else the class name; the empty symbol for null. */
VEK_EXPORT t_symbol *object_refpage_getname(t_symbol *classname);
/* 1 when the method object's "groupreference" is nonzero, else 0. */
VEK_EXPORT t_atom_long object_refpage_method_is_groupreference(t_object *mo);
/* 1 when the method object is "undocumented" or "obsolete", or names the object's help name
   in "undocumentedfor"; else 0. */
VEK_EXPORT t_atom_long object_refpage_method_is_undocumented(t_object *x, t_object *mo);
/* Adds to *list (made when null; it holds the entries, never frees them) the documented
   entries of the method table (the first method entry, at most count entries up to a null
   selector) of the class for the object, each selector once, and sorts the list: "bang",
   "int", "float", "list", "anything", then the other selectors by name. Nothing is added
   without an object. 0, or -1 for a null list pointer. */
VEK_EXPORT t_errcode object_refpage_collect(t_messlist *table, t_linklist **list, t_class *c,
                                            t_object *x, t_atom_long count, t_atom_long flags);
/* The reference group of the object: "qom.group-gl", "qom.group-mop" or "paraminspector", in
   that precedence; null when none applies. */
VEK_EXPORT t_symbol *object_refpage_groupname(t_object *x);

/* Asks the application object ("newfilebrowser") for a file browser whose default query is
   the documents that contain text (at most 1024 characters of it). */
VEK_EXPORT void classname_openquery(const char *text);
/* Kept for plug-ins; they open nothing. */
VEK_EXPORT void classname_openhelp(const char *classname);
VEK_EXPORT void classname_openrefpage(const char *classname);

VEK_END_C

#endif
