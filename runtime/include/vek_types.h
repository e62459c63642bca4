/* vek_types.h: the records and scalar types every part of the plug-in interface shares.
   Threads: records and types only; nothing to call. */
#ifndef VEK_TYPES_H
#define VEK_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VEK_BEGIN_C extern "C" {
#define VEK_END_C }
#else
#define VEK_BEGIN_C
#define VEK_END_C
#endif

/* Marks a function of the exported interface; everything else in the library is hidden. */
#define VEK_EXPORT __attribute__((visibility("default")))
/* Makes a definition the second name of a function defined before it in the same file (g++
   wants the target's implied nothrow repeated, which clang refuses). */
#if defined(__cplusplus) && !defined(__clang__)
#define VEK_ALIAS(target) __attribute__((nothrow, alias(#target)))
#else
#define VEK_ALIAS(target) __attribute__((alias(#target)))
#endif

VEK_BEGIN_C

/* Values keep their 32-bit widths; pointer-sized quantities use the t_ptr_ types. */
typedef int32_t t_atom_long;
typedef uint32_t t_atom_ulong;
typedef float t_atom_float;
typedef intptr_t t_ptr_int;
typedef uintptr_t t_ptr_uint;
typedef size_t t_ptr_size;
typedef t_atom_long t_errcode; /* result of the interface functions */

enum {
    VEK_ERR_NONE = 0,
    VEK_ERR_GENERIC = -1,     /* failure or not found */
    VEK_ERR_INVALID_PTR = -2, /* bad pointer or argument */
    VEK_ERR_DUPLICATE = -3,
    VEK_ERR_OUT_OF_MEM = -4
};

struct object;
struct messlist;
struct inlet;
struct outlet;
struct hashtab;
struct linklist;

/* A method: called with the object first; results are pointer-sized. */
typedef void *(*method)(void *, ...);

/* Interned name; made only by gensym, never freed, compared by pointer. */
typedef struct symbol {
    char *s_name;
    struct object *s_thing; /* object bound to the name, or null */
} t_symbol;

/* Atom type codes; 5 to 9, 14 and 65 to 68 appear only in method type lists. */
enum {
    ATOM_NONE = 0, /* in atoms: ends an atom run; in type lists: the end */
    ATOM_LONG = 1,
    ATOM_FLOAT = 2, /* passed to methods as a double */
    ATOM_SYM = 3,
    ATOM_OBJ = 4,
    ATOM_LONG_OPT = 5,  /* 0 when absent */
    ATOM_FLOAT_OPT = 6, /* 0.0 when absent */
    ATOM_SYM_OPT = 7,   /* the empty symbol when absent */
    ATOM_LISTARGS = 8,  /* the method takes (object, selector, count, atoms) */
    ATOM_CCALL = 9,     /* called from code only, never by a message */
    ATOM_SEMI = 10,
    ATOM_COMMA = 11,
    ATOM_DOLLAR = 12,
    ATOM_DOLLSYM = 13,
    ATOM_LISTRESULT = 14 /* like ATOM_LISTARGS, plus an atom that receives a result */
};

union word {
    t_atom_long w_long;
    t_atom_float w_float;
    t_symbol *w_sym;
    struct object *w_obj;
};

/* One typed value: a 16-bit type and its value (16 bytes on 64-bit systems). */
typedef struct atom {
    short a_type;
    union word a_value;
} t_atom;

/* Method-table entry: selector, function, up to seven type codes and a terminating 0. */
typedef struct messlist {
    t_symbol *m_sym;
    method m_fun;
    char m_type[8];
} t_messlist;

#define VEK_OBJECT_MAGIC 0x68CEBD9Bu

/* Header of every object; tiny classes have only the first two fields. */
typedef struct object {
    t_messlist *o_messlist; /* entry 1 of the class's method table */
    t_atom_ulong o_magic;   /* VEK_OBJECT_MAGIC while valid, 0 once freed */
    struct inlet *o_inlet;
    struct outlet *o_outlet;
} t_object;

/* Size of the header of tiny objects: method table and magic only. */
#define VEK_TINY_HEADER_SIZE offsetof(t_object, o_inlet)

/* Class flags. */
enum {
    CLASS_FLAG_BOX = 0x1,
    CLASS_FLAG_NEWDICTIONARY = 0x4,
    CLASS_FLAG_METHODOBJECTONLY = 0x8,
    CLASS_FLAG_UIOBJECT = 0x10,
    CLASS_FLAG_ALIAS = 0x20,
    CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS = 0x80,
    CLASS_FLAG_PURGE = 0x40,
    CLASS_FLAG_NOZERO = 0x100,
    CLASS_FLAG_NOATTRIBUTES = 0x10000,
    CLASS_FLAG_PARAMETER = 0x40000
};

/* Class record, built at run time and registered by name in a namespace. */
typedef struct vekclass {
    t_symbol *c_sym;              /* name */
    t_ptr_int c_reserved;         /* always 0 */
    method c_freefun;             /* called with the object when it is freed, or null */
    short c_size;                 /* instance size in bytes, header included */
    char c_tiny;                  /* instances have the short header */
    char c_noinlet;               /* old-style box without a left inlet */
    t_symbol *c_filename;         /* class name, or the plug-in file it came from */
    t_messlist *c_newmess;        /* constructor entry */
    method c_menufun;             /* kept, never called */
    t_atom_long c_flags;          /* CLASS_FLAG_ bits */
    t_atom_long c_messcount;      /* method-table entries, header and terminator included */
    t_messlist *c_messlist;       /* method table, entry 0 being the header */
    struct hashtab *c_attributes; /* attribute name to attribute object */
    struct hashtab *c_extra;      /* extra values by key symbol */
    t_ptr_int c_obexoffset;       /* >0 offset of the extras word, 0 none declared, <0 none */
    struct hashtab *c_methods;    /* method objects, once registered */
    method c_attr_get;            /* cached accessors: 0 not looked up, -1 absent */
    method c_attr_gettarget;
    method c_attr_getnames;
    struct vekclass *c_superclass;
} t_class;

/* Method-table header tags held in entry 0's type bytes. */
#define VEK_CLASS_TAG_OBEX 0x6F626578u /* "obex": classes made by class_new */
#define VEK_CLASS_TAG_QOM 0x514F4D21u  /* "QOM!": the video/matrix family */

VEK_END_C

#endif
