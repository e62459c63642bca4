/* vek_newobject.h: box dictionaries made from text of "@" names and values, and boxes made in a
   patcher from such text or from a dictionary.
   Threads: main thread only (boxes are made in patchers). */
#ifndef VEK_NEWOBJECT_H
#define VEK_NEWOBJECT_H

#include "vek_types.h"

VEK_BEGIN_C

struct dictionary;

/* A new dictionary (the caller frees it) of the "@" names and values of the formatted text
   (at most 4,096 bytes); null when it cannot be made. */
VEK_EXPORT struct dictionary *dictionary_sprintf(const char *fmt, ...);
/* A box made in the patcher from the formatted text's dictionary; not owned; or null. */
VEK_EXPORT t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...);
/* A box made in the patcher from box text as typed into a box; not owned; or null. */
VEK_EXPORT t_object *newobject_fromtext(const char *text, t_object *patcher);
/* Sends the patcher "newobject" with d (a wrapper holding "box", still the caller's) and a
   result atom; the object it answers, or null. */
VEK_EXPORT t_object *newobject_fromdictionary(t_object *patcher, struct dictionary *d);

VEK_END_C

#endif
