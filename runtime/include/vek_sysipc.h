/* vek_sysipc.h: named semaphores and named shared memory for talking to other processes of the
   same user, symbol objects that let a symbol sit in a list, and the About window.
   Names are the program's own: they are taken into a family of system names of the program and
   its user, so they meet only names given through these calls.
   Threads: semaphores and shared memory from any thread; symbol objects and the About window on
   the main thread. */
#ifndef VEK_SYSIPC_H
#define VEK_SYSIPC_H

#include "vek_types.h"

VEK_BEGIN_C

typedef struct syssem *t_syssem;

/* Creates the named semaphore with the initial count (0 to 32768), or opens it when it exists;
   the third argument is not used. 0, or -1 (also for a null out or name). The process that
   created a name removes it when it closes its handle. */
VEK_EXPORT t_errcode syssem_create(t_syssem *sem, const char *name, t_atom_long unused,
                                   t_atom_long count);
/* Opens an existing named semaphore: 0, or -1 when there is none. */
VEK_EXPORT t_errcode syssem_open(t_syssem *sem, const char *name);
/* 0 (also for null), or -1. */
VEK_EXPORT t_errcode syssem_close(t_syssem sem);
/* Waits without limit: 0 when acquired, -1 otherwise or for null. */
VEK_EXPORT t_errcode syssem_wait(t_syssem sem);
/* Acquires only when that needs no waiting: 0, or -1. */
VEK_EXPORT t_errcode syssem_trywait(t_syssem sem);
/* Releases once: 0, or -1 (also when the count would pass 32768). */
VEK_EXPORT t_errcode syssem_post(t_syssem sem);

/* Flag bit of sysshmem_alloc and sysshmem_open: map the memory for reading only. */
#define SYSSHMEM_READONLY 1

typedef struct sysshmem t_sysshmem;

/* size above 0: creates named shared memory of that size (read-write; opens it when the name
   exists); size 0: opens the existing memory of the name at its whole size. 0, or -1 with
   nothing left of the call. */
VEK_EXPORT t_errcode sysshmem_alloc(t_sysshmem **mem, const char *name, t_ptr_size size,
                                    t_atom_long flags);
/* sysshmem_alloc with size 0. */
VEK_EXPORT t_errcode sysshmem_open(t_sysshmem **mem, const char *name, t_atom_long flags);
/* Unmaps and frees the record: 0, or -1 when a step failed or for null. */
VEK_EXPORT t_errcode sysshmem_close(t_sysshmem *mem);
/* The mapped size, the mapped address; 0 for null. */
VEK_EXPORT t_ptr_size sysshmem_getsize(t_sysshmem *mem);
VEK_EXPORT void *sysshmem_getptr(t_sysshmem *mem);

/* A symbol object (class "symobject", namespace "nobox"). */
typedef struct symobject {
    t_object obj;
    t_symbol *sym;
    t_atom_long flags;
    void *thing;
} t_symobject;

/* A symbol object holding the symbol (the empty symbol for null); free it with object_free. */
VEK_EXPORT t_symobject *symobject_new(t_symbol *sym);
/* 1 when the object holds the symbol: a match function for list searches. */
VEK_EXPORT t_atom_long symobject_linklist_match(void *a, void *b);

/* Shows the About window, building it when none is open. */
VEK_EXPORT void sysabout_show(void);

VEK_END_C

#endif
