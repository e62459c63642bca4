/* vek_fileformat.h: file types by suffix and by content (sniffers), and file kinds.
   Threads: main thread only (the registries of types, sniffers and kinds take no lock). */
#ifndef VEK_FILEFORMAT_H
#define VEK_FILEFORMAT_H

#include "vek_types.h"
#include "vek_linklist.h"
#include "vek_path.h"
#include "vek_sysfile.h"

VEK_BEGIN_C

/* A t_fourcc from its four characters. */
#define VEK_FOURCC(a, b, c, d)                                                                     \
    ((t_fourcc)(((t_atom_ulong)(unsigned char)(a) << 24) |                                         \
                ((t_atom_ulong)(unsigned char)(b) << 16) |                                         \
                ((t_atom_ulong)(unsigned char)(c) << 8) | (t_atom_ulong)(unsigned char)(d)))

/* One registry entry, a memory block owned by the registry. */
typedef struct fileformat {
    t_symbol *suffix; /* with its dot, lower case as registered (".txt") */
    t_fourcc type;
    t_atom_long keepsuffix; /* 1: never stripped when a name is shown without suffix */
    t_symbol *label;        /* the empty symbol when none */
    short ambiguous;        /* 1 when more than one entry has this suffix */
} t_fileformat;

/* A sniffer's test: nonzero when the bytes are recognised. fh is the open file or null for
   bytes in memory; count is the number of bytes available (at most the sniffer's size); length
   is the file's length (meaningful for files only). */
typedef t_atom_long (*t_sniffer_fn)(t_filehandle *fh, const unsigned char *bytes, t_atom_long zero,
                                    t_atom_long count, t_atom_long length, void *data);

typedef struct sniffer {
    t_fourcc type;
    t_atom_long size; /* leading bytes to examine, at most 256 are honoured */
    t_sniffer_fn test;
    void *data; /* for pattern sniffers an array of shorts, -1 matching any byte */
} t_sniffer;

/* A file kind (class "filekind"): a named group of suffix and type pairs. Kinds are never
   freed. */
typedef struct filekind {
    t_object k_ob;
    t_symbol *k_name;
    struct filekind *k_parent; /* null for a top-level kind */
    char k_showextension;
    t_symbol *k_definedfoldername; /* the empty symbol when none */
    t_linklist *k_children;        /* child kinds, not owned */
    t_linklist *k_mappings;        /* {suffix, type} symbol pairs, owned */
    t_symbol *k_iconfile;          /* default "%s_icon.png" with the kind's name */
    void *k_icon;                  /* image surface, loaded on first use */
} t_filekind;

/* Adds a registry entry; suffix with its dot, type as text, label and kind may be the empty
   symbol. 0, or -1 for a null suffix or type. */
VEK_EXPORT t_errcode fileformat_addtype(t_symbol *suffix, t_symbol *type, t_atom_long keepsuffix,
                                        t_symbol *label, t_symbol *kind);
/* Adds a sniffer unless one for the type exists (the first stays); data is not copied and must
   outlive the registry. 0, or -1 when refused. */
VEK_EXPORT t_errcode fileformat_installsniffer(t_fourcc type, t_sniffer_fn test, t_atom_long size,
                                               short *data);
/* Installs a pattern sniffer from atoms: numbers or one-character symbols, "*" for any byte.
   0, or -1 when refused (a sniffer for the type exists, or a bad atom is posted). */
VEK_EXPORT t_errcode fileformat_definesniffer(t_symbol *type, t_atom_long ac, t_atom *av);
/* The pattern test used by pattern sniffers: data is an array of count shorts. */
VEK_EXPORT t_atom_long fileformat_sniffpattern(t_filehandle *fh, const unsigned char *bytes,
                                               t_atom_long zero, t_atom_long count,
                                               t_atom_long length, void *data);

/* Copies the suffix from the last "." (dot included) into suffix; empty when there is none.
   suffix must hold the name's length plus one. */
VEK_EXPORT void fileformat_suffix(const char *name, char *suffix);
/* fileformat_stripsuffix_ex with force 0. */
VEK_EXPORT void fileformat_stripsuffix(char *name, t_atom_long *types, short numtypes);
/* Cuts the name's suffix in place when it is registered for one of the types and its first
   entry does not keep it, or when force is set. numtypes < 1 means any type. */
VEK_EXPORT void fileformat_stripsuffix_ex(short numtypes, char *name, t_atom_long *types,
                                          char force);
/* Writes the name's suffix in lower case when registered for one of the types (an inner
   suffix before ".xml" is preferred), else an empty text; 1 when matched, else 0. */
VEK_EXPORT t_atom_long fileformat_matchsuffix(const char *name, char *suffix, t_atom_long *types,
                                              short numtypes);
/* 1 when the name has a suffix (type: its first entry's type, or 0), 0 otherwise. */
VEK_EXPORT t_atom_long fileformat_typefromsuffix(const char *name, t_fourcc *type);
/* The type's suffixes in registration order, at most *count of them; *count is set to the
   number written. */
VEK_EXPORT void fileformat_getsuffixes(t_fourcc type, t_symbol **suffixes, short *count);
/* The type's first suffix, else the empty symbol. */
VEK_EXPORT void fileformat_getdefaultsuffix(t_fourcc type, t_symbol **out);
/* 1 when the name has no suffix or its suffix is registered for "TEXT". */
VEK_EXPORT t_atom_long fileformat_istextsuffix(const char *name);
/* The first four characters of the symbol's name padded with spaces. */
VEK_EXPORT void fileformat_typefromstring(t_symbol **string, t_fourcc *out);
/* The four characters as a symbol without trailing spaces. */
VEK_EXPORT void fileformat_typetosym(t_fourcc type, t_symbol **out);
/* A collective entry's type, or a file's type by suffix without sniffing; 0 when found, -1
   otherwise (type 0). */
VEK_EXPORT t_errcode fileformat_getfiletype(const char *name, t_pathid path, t_fourcc *type);
/* Runs the sniffers of the candidate types (all of them when numtypes < 1) over the file's
   first bytes; 1 recognised (type written), 0 not. */
VEK_EXPORT t_atom_long fileformat_sniff(const char *name, t_pathid path, t_fourcc *type,
                                        t_atom_long *types, short numtypes);
/* The same over bytes in memory; at most the first 256 are used. */
VEK_EXPORT t_atom_long fileformat_sniffdata(const void *data, t_atom_long length, t_fourcc *type,
                                            t_atom_long *types, short numtypes);
/* The type of a named file by suffix, sniffing when allowed; 1 when a type results (possibly 0
   for an unknown suffix without sniffing), 0 when not (type untouched). */
VEK_EXPORT t_atom_long fileformat_typeofname(t_pathid path, const char *name, t_fourcc *type,
                                             t_atom_long *types, short numtypes, short sniff);
/* Posts "%s -> %s, nosub %ld, ambiguous %d" for the entry. */
VEK_EXPORT void fileformat_postentry(t_fileformat *entry);

/* Writes the types chosen by the flags (2 plug-ins, 1 documents, 4 collectives) and sets
 *count; types must hold eight. */
VEK_EXPORT void typelist_make(t_atom_long *types, t_atom_long flags, short *count);
/* 1 when count < 1 or the type is in the list. */
VEK_EXPORT t_atom_long typelist_contains(short count, t_atom_long *types, t_fourcc type);

/* The file's kind: 0, or -1 with "folder" or "file" when no kind is found. */
VEK_EXPORT t_errcode filekind_getname(const char *name, t_pathid path, t_symbol **kind);
/* The types of the kind's mappings in a new array (freed with sysmem_freeptr when *allocated
   is set); 0, or -1 for an unknown kind. */
VEK_EXPORT t_errcode filekind_getfiletypes(t_symbol *kind, t_atom_long *count, t_fourcc **types,
                                           char *allocated);
/* The kind's icon image (a referenced surface), or null. */
VEK_EXPORT void *filekind_nametoicon(t_symbol *kind);
/* Defines a kind: av[0] its name, then "@parent", "@showextension" and "@folder" with a value
   each. 0, or -1 when the name is missing (posted). */
VEK_EXPORT t_errcode filekind_define(t_atom_long ac, t_atom *av);
/* The kind of that name, or null. */
VEK_EXPORT t_filekind *filekind_find(t_symbol *kind);
/* Posts "current kind mappings:" and one line per mapping. */
VEK_EXPORT void filekind_dump(void);

VEK_END_C

#endif
