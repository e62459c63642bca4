/* vek_dictionary.h: dictionaries (ordered maps from symbol keys to atom values) and named
   dictionaries shared through the registry namespace "dictionary".
   Threads: any thread; each dictionary serialises the calls on it. */
#ifndef VEK_DICTIONARY_H
#define VEK_DICTIONARY_H

#include "vek_types.h"
#include "vek_binbuf.h"
#include "vek_atomarray.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_critical.h"

VEK_BEGIN_C

/* Entry flags: the entry does not own its object value (either bit). */
#define DICTIONARY_ENTRY_FLAG_NOTOWNED 0x1
#define DICTIONARY_ENTRY_FLAG_REFERENCE 0x2

struct dictionary_entry;
struct dictionary_block;

/* A dictionary (class "dictionary"); make it with dictionary_new, free it with object_free.
   Its entries live in blocks that never move while they hold an entry; the order array lists
   them in storing order (a removed entry leaves a null hole until the array is compacted) and
   the index, made once there are more than a few entries, finds a key's place in it. */
typedef struct dictionary {
    t_object d_ob;
    struct dictionary_entry **d_order; /* storing order, with null holes */
    t_atom_long d_ordercount;          /* places used in d_order, holes included */
    t_atom_long d_ordercapacity;
    t_atom_long d_count;               /* entries */
    uint32_t *d_index;                 /* open-addressed: place + 1, 0 for an empty slot; or null */
    t_atom_long d_indexmask;           /* slots of d_index less one (a power of two less one) */
    struct dictionary_block *d_blocks; /* the newest first */
    struct dictionary_entry *d_spare;  /* removed entries ready for reuse */
    t_critical d_lock;         /* made on first use; none while the dictionary is read-only */
    t_atom_long d_readonly;    /* nonzero: calls take no lock ("readonly" message) */
    t_atom_long d_iterating;   /* walks in progress: holes are neither reused nor compacted */
    t_atom_long d_orderinline; /* nonzero: d_order shares the allocation of the first block */
} t_dictionary;

/* One key and its value (class "dictionary_entry"), held by its dictionary. */
typedef struct dictionary_entry {
    t_object e_ob;
    t_symbol *e_key;     /* null while the record is not in use */
    t_atom e_value;      /* a copy of the stored atom */
    t_atom_long e_flags; /* DICTIONARY_ENTRY_FLAG_ bits; none: the entry owns an object value */
} t_dictionary_entry;

/* A new empty dictionary (the caller frees it with object_free), or null. */
VEK_EXPORT t_dictionary *dictionary_new(void);

/* Storing: each replaces the key's entry (freeing the value it owned) and moves the key to the
   end of the order; 0, or -1. On failure an object passed in stays the caller's. */
VEK_EXPORT t_errcode dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value);
VEK_EXPORT t_errcode dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value);
VEK_EXPORT t_errcode dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value);
/* A copy of the atom; an object in it becomes the dictionary's. -1 for a null atom. */
VEK_EXPORT t_errcode dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value);
/* A new string object holding a copy of the text. */
VEK_EXPORT t_errcode dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value);
/* The object, which the dictionary then owns (or not, as the entry flags say). */
VEK_EXPORT t_errcode dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value);
VEK_EXPORT t_errcode dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value,
                                                   t_atom_long flags);
/* The dictionary (owned); -1 for null or an object of another class. */
VEK_EXPORT t_errcode dictionary_appenddictionary(t_dictionary *d, t_symbol *key,
                                                 t_dictionary *value);
/* The atom array (owned); -1 for null or an object of another class. */
VEK_EXPORT t_errcode dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_atomarray *value);
/* A new atom array holding a copy of the atoms; it owns the objects among them. */
VEK_EXPORT t_errcode dictionary_appendatoms(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                            const t_atom *argv);
/* As dictionary_appendatoms; the array owns its objects only when flags has neither entry
   flag bit. */
VEK_EXPORT t_errcode dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                                  const t_atom *argv, t_atom_long flags);
/* A new atom array holding the message buffer's atoms (separators included); -1 for a buffer
   without atoms. */
VEK_EXPORT t_errcode dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, t_binbuf *b);

/* Reading: 0, or -1 for a missing key (outputs untouched) or a value of another kind. Reading a
   string object through these getters turns it into its symbol for good. */
VEK_EXPORT t_errcode dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value);
VEK_EXPORT t_errcode dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value);
VEK_EXPORT t_errcode dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value);
/* For a value that is not a symbol: the empty symbol and -1. */
VEK_EXPORT t_errcode dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value);
/* The value's text without converting it, owned by the dictionary, the symbol table or the
   program: a string's text, a symbol's name, ";", ",", "$0" to "$9", "$name", else "". */
VEK_EXPORT t_errcode dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value);
/* The object (still owned by the dictionary); -1 for a value that is not an object, the value's
   word being written all the same. */
VEK_EXPORT t_errcode dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value);
/* The atom array or dictionary (owned by the dictionary); -1 for another class. */
VEK_EXPORT t_errcode dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_atomarray **value);
VEK_EXPORT t_errcode dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_dictionary **value);
/* The value's atoms without copying (still owned by the dictionary): an atom array's own atoms,
   else one atom; -1 for null outputs or a missing key. */
VEK_EXPORT t_errcode dictionary_getatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc,
                                         t_atom **argv);
/* The value's atoms copied into the caller's array (nonzero *argc and non-null *argv, at most
 *argc atoms) or into a new array the caller frees with sysmem_freeptr. */
VEK_EXPORT t_errcode dictionary_copyatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc,
                                          t_atom **argv);
/* Replaces each "#n" placeholder of the value in place by argument n of argv; the caller's copy
   (*outv, *outc, freed with sysmem_freeptr) holds the value as it was typed, strings as symbols.
   1 when a value changed; else 0 with *outv null (also for a missing key). */
VEK_EXPORT t_atom_long dictionary_copyattrargs(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                               t_atom *argv, t_atom_long *outc, t_atom **outv);
/* As the plain getters; on failure the default is stored and the getter's error returned. */
VEK_EXPORT t_errcode dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value,
                                           t_atom_long def);
VEK_EXPORT t_errcode dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value,
                                            double def);
VEK_EXPORT t_errcode dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value,
                                          t_symbol *def);
VEK_EXPORT t_errcode dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value,
                                           const t_atom *def);
VEK_EXPORT t_errcode dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value,
                                             const char *def);
/* As dictionary_getatoms; on failure only *argv is set to def. */
VEK_EXPORT t_errcode dictionary_getdefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc,
                                            t_atom **argv, t_atom *def);
VEK_EXPORT t_errcode dictionary_copydefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc,
                                             t_atom **argv, t_atom *def);

/* Tests: 1 or 0. dictionary_entryisstring does not convert the value. */
VEK_EXPORT t_atom_long dictionary_hasentry(t_dictionary *d, t_symbol *key);
VEK_EXPORT t_atom_long dictionary_entryisstring(t_dictionary *d, t_symbol *key);
VEK_EXPORT t_atom_long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key);
VEK_EXPORT t_atom_long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key);
/* The number of entries (0 for null). */
VEK_EXPORT t_atom_long dictionary_getentrycount(t_dictionary *d);

/* The keys in hash-table order (dictionary_getkeys) or storing order (_ordered) in a new array
   the caller frees with dictionary_freekeys; null and 0 for an empty dictionary. */
VEK_EXPORT t_errcode dictionary_getkeys(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys);
VEK_EXPORT t_errcode dictionary_getkeys_ordered(t_dictionary *d, t_atom_long *numkeys,
                                                t_symbol ***keys);
VEK_EXPORT void dictionary_freekeys(t_dictionary *d, t_atom_long numkeys, t_symbol **keys);
/* Removes the entry, freeing the value it owns; -1 for a missing key. */
VEK_EXPORT t_errcode dictionary_deleteentry(t_dictionary *d, t_symbol *key);
/* Removes the entry without freeing its value, which becomes the caller's; -1 when missing. */
VEK_EXPORT t_errcode dictionary_chuckentry(t_dictionary *d, t_symbol *key);
/* Frees every entry and owned value; the dictionary is left empty and writable. 0. */
VEK_EXPORT t_errcode dictionary_clear(t_dictionary *d);
/* Calls fn(entry, arg) for each entry in storing order. */
VEK_EXPORT void dictionary_funall(t_dictionary *d, method fn, void *arg);

/* The entry's key; its value copied; its atoms (an atom array's own, else the entry's one atom,
   string objects turned into symbols in place). */
VEK_EXPORT t_symbol *dictionary_entry_getkey(t_dictionary_entry *x);
VEK_EXPORT void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value);
VEK_EXPORT void dictionary_entry_getvalues(t_dictionary_entry *x, t_atom_long *argc, t_atom **argv);

/* Empties dst and fills it with clones of src's entries, in order; 0, or -1 for null. */
VEK_EXPORT t_errcode dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst);
/* Copies (cloning owned objects) each entry of src whose key dst lacks; 0. */
VEK_EXPORT t_errcode dictionary_copyunique(t_dictionary *dst, t_dictionary *src);
/* Clones into dst each entry of src whose key is in the null-terminated array; 0. */
VEK_EXPORT t_errcode dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys);
/* Prints the entries to the console (to_debugger 0) or the debugger output; 0. */
VEK_EXPORT t_errcode dictionary_dump(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger);

/* Named dictionaries. */
/* Registers d under *name in "dictionary" (a null or empty *name gets a new unique name, stored
   back); the registered object, or null. */
VEK_EXPORT t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name);
VEK_EXPORT t_errcode dictobj_unregister(t_dictionary *d);
/* The dictionary registered under name with one more retain (give it back with
   dictobj_release), or null. */
VEK_EXPORT t_dictionary *dictobj_findregistered_retain(t_symbol *name);
/* A deep copy of the dictionary registered under name, which the caller frees; or null. */
VEK_EXPORT t_dictionary *dictobj_findregistered_clone(t_symbol *name);
/* Gives back one retain; 0. */
VEK_EXPORT t_errcode dictobj_release(t_dictionary *d);
/* The name d is registered under, or null. */
VEK_EXPORT t_symbol *dictobj_namefromptr(t_dictionary *d);
/* Replaces an object atom by its printable symbol and returns 1; other atoms: 0. */
VEK_EXPORT t_atom_long dictobj_atom_safety(t_atom *a);
/* Sends the atoms out of the outlet, a dictionary as "dictionary" and its name, other objects as
   printable symbols. */
VEK_EXPORT void dictobj_outlet_atoms(struct outlet *x, t_atom_long argc, t_atom *argv);
/* 1 when candidate has every key of validator with a conforming value, else 0. */
VEK_EXPORT t_atom_long dictobj_validate(t_dictionary *validator, t_dictionary *candidate);
/* JSON text for the key-colon syntax in a new block (sysmem_freeptr) of *len bytes plus a 0;
   0, or -1 without memory or for braces nested deeper than the JSON reader reads (posted). */
VEK_EXPORT t_errcode dictobj_jsonfromstring(t_atom_long *len, char **json, const char *str);
/* A new dictionary (the caller frees it) in *d from key-colon text or JSON; a dictionary already
   in *d is freed first. 0 (*d may stay null for text that ends inside a value), -2 for a null d,
   or the parse error, described in errorstring (JSONREADER_ERRORSTRING_SIZE bytes) when given. */
VEK_EXPORT t_errcode dictobj_dictionaryfromstring(t_dictionary **d, const char *str,
                                                  t_atom_long isjson, char *errorstring);
/* As dictobj_dictionaryfromstring with the text of the atoms in the key-colon syntax; -1 for a
   null argv with atoms. */
VEK_EXPORT t_errcode dictobj_dictionaryfromatoms(t_dictionary **d, t_atom_long argc, t_atom *argv);
/* d in the key-colon atom syntax: the caller's sysmem block (nonzero *argc and non-null *argv,
   grown as needed) or a new one; the caller frees it. 0, or -1 when no atom was written. */
VEK_EXPORT t_errcode dictobj_dictionarytoatoms(t_dictionary *d, t_atom_long *argc, t_atom **argv);

VEK_END_C

#endif
