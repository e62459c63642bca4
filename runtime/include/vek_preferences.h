/* vek_preferences.h: the preferences (attributes of the application object bound to "vek"),
   the per-user preferences folder and the text preference files of messages to the
   application object.
   Threads: main thread only. */
#ifndef VEK_PREFERENCES_H
#define VEK_PREFERENCES_H

#include "vek_types.h"
#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_path.h"

VEK_BEGIN_C

/* Definition flags: bit 0 hides the preference from the preferences window, bit 1 keeps it
   out of the file. */
#define PREFERENCES_FLAGS_INVISIBLE 1
#define PREFERENCES_FLAGS_DONTSAVE 2

/* The value of the preference; the empty symbol, 0 or 0 when it does not exist. */
VEK_EXPORT t_symbol *preferences_getsym(const char *key);
VEK_EXPORT t_atom_long preferences_getlong(const char *key);
VEK_EXPORT char preferences_getchar(const char *key);
/* Sets the preference through its setter; 0, or -1 without the application object. */
VEK_EXPORT t_errcode preferences_setsym(const char *key, t_symbol *value);
VEK_EXPORT t_errcode preferences_setlong(const char *key, t_atom_long value);
VEK_EXPORT t_errcode preferences_setchar(const char *key, char value);
/* The preference's atoms: a new array when *argv is null (the caller frees it); 0 or -1. */
VEK_EXPORT t_errcode preferences_getatoms(const char *key, t_atom_long *argc, t_atom **argv);
VEK_EXPORT t_errcode preferences_setatoms(const char *key, t_atom_long argc, t_atom *argv);
/* Copies the atom stored under key in the file read at start-up; -1 outside start-up and
   shutdown or when the file holds no such key. */
VEK_EXPORT t_errcode preferences_getatomforkey(t_symbol *key, t_atom *value);
/* Defines a preference on the application object's class (a key read from the file earlier
   gets the setter and its stored value); the attribute (owned by the class), or null. */
VEK_EXPORT t_object *preferences_define(const char *name, const char *type, const char *label,
                                        const char *style, const char *category,
                                        t_atom_long attrflags, method get, method set,
                                        t_atom_long flags);
/* Defines an on/off preference held in the caller's byte (may be null); notify (may be null)
   is called as notify(attribute, value) after each change. The attribute, or null. */
VEK_EXPORT t_object *preferences_defineoption(const char *name, const char *label,
                                              const char *category, char *ptr, method notify,
                                              t_atom_long flags);
VEK_EXPORT t_object *preferences_class_define(t_class *c, const char *name, const char *type,
                                              const char *label, const char *style,
                                              const char *category, t_atom_long ignored, method get,
                                              method set, t_atom_long flags);
VEK_EXPORT t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label,
                                                    const char *category, char *ptr, method notify,
                                                    t_atom_long flags);
/* The dictionary as a JSON file of the preferences folder, and back (*d new, the caller
   frees it); 0, or the folder's or the file's error. */
VEK_EXPORT t_errcode preferences_writedictionary(t_dictionary *d, const char *filename);
VEK_EXPORT t_errcode preferences_readdictionary(const char *filename, t_dictionary **d);

/* The preferences folder ("Orrelow/<name> Files" in the roaming application-data folder; the
   name "Vek 6 Preferences" when empty or null), made when create is set; 0 and its id, or -1. */
VEK_EXPORT t_errcode preferences_path(const char *name, t_atom_long create, t_pathid *path);
/* The subfolder of the folder, made when missing and create is set; 0 and its id, or -1. */
VEK_EXPORT t_errcode preferences_subpath(const char *name, t_pathid path, t_atom_long create,
                                         t_pathid *subpath);

/* A new, empty buffer of messages (freed by textpreferences_close). */
VEK_EXPORT t_binbuf *textpreferences_open(void);
/* Appends "vek" and one atom per letter of types ("l" long, "f" double, "s" symbol, "o"
   object; other letters are skipped), then a semicolon. */
VEK_EXPORT void textpreferences_add(t_binbuf *b, const char *types, ...);
/* Appends "vek" "setoption" and the values, then a semicolon. */
VEK_EXPORT void textpreferences_addoption(t_binbuf *b, const char *types, ...);
/* Appends "vek", the message and four longs, then a semicolon. */
VEK_EXPORT void textpreferences_addrect(t_binbuf *b, const char *msg, short a, short b2, short c,
                                        short d);
/* Appends the values alone (the first normally the receiver), then a semicolon. */
VEK_EXPORT void textpreferences_addraw(t_binbuf *b, const char *types, ...);
/* Writes the buffer as a text file of the folder and frees it; 0 or the file's error. */
VEK_EXPORT t_errcode textpreferences_close(t_binbuf *b, const char *filename, t_pathid path);
/* Runs the messages of a file of the preferences folder (path must be 0); 0, or -1 for a
   missing file or folder (posted with isdefault set). */
VEK_EXPORT t_errcode textpreferences_read(const char *filename, t_pathid path,
                                          t_atom_long isdefault);
/* Retired: posts that it is not supported and returns -1. */
VEK_EXPORT t_errcode textpreferences_default(void);

VEK_END_C

#endif
