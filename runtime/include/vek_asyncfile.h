/* vek_asyncfile.h: reads, writes, closes and length requests done on one file thread, in the
   order they were queued, through a ring of 4096 requests. A request either returns at once and
   reports through its callback (on the file thread), or makes its caller wait until it is done.
   Threads: any thread; callbacks run on the file thread and must defer work meant for the main
   thread. */
#ifndef VEK_ASYNCFILE_H
#define VEK_ASYNCFILE_H

#include "vek_types.h"
#include "vek_path.h"
#include "vek_sysfile.h"

VEK_BEGIN_C

/* Operations of a request. */
enum {
    ASYNCFILE_READ = 1,
    ASYNCFILE_WRITE = 2,
    ASYNCFILE_CLOSE = 3,
    ASYNCFILE_GETEOF = 4,
    ASYNCFILE_SETEOF = 5
};

/* Request flags: the caller waits until the request is done. */
enum { ASYNCFILE_WAIT = 1 };

/* Most requests the ring holds (queued and running). */
#define ASYNCFILE_QUEUE_SIZE 4096

/* An open file; made by asyncfile_create, freed by asyncfile_close. */
typedef struct asyncfile {
    t_filehandle *a_file;     /* null when opening failed or after a successful close */
    t_ptr_int a_refcon;       /* the caller's value */
    t_atom_long a_permission; /* 1 read, 2 write, 3 read and write */
} t_asyncfile;

struct asyncfile_params;
typedef void (*t_asyncfile_callback)(struct asyncfile_params *p);

/* One request, owned by the caller: it must stay valid until its callback has run or its
   waiting call has returned. */
typedef struct asyncfile_params {
    t_asyncfile *p_asyncfile;
    t_atom_long p_operation;         /* ASYNCFILE_ operations */
    t_atom_long p_flags;             /* ASYNCFILE_WAIT */
    t_ptr_int p_count;               /* bytes to read or write; afterwards the bytes transferred */
    t_ptr_int p_actual;              /* a copy of the bytes transferred */
    char *p_buffer;                  /* data to write or room for data read */
    t_ptr_int p_position;            /* offset of a read or write; the length to set or got */
    t_ptr_int p_user1;               /* the caller's; never touched */
    t_asyncfile_callback p_callback; /* called on the file thread when done; may be null */
    t_ptr_int p_user2;               /* the caller's; never touched */
    t_atom_long p_result; /* 0 or an error code; -1 without an open file or for an unknown
                             operation */
} t_asyncfile_params;

/* Starts the file thread once, with a quit task that stops and joins it. Called by
   asyncfile_create when needed. */
VEK_EXPORT void asyncfile_init(void);
/* Opens the file: permissions 2 and 3 make it when missing. The record is handed out in *out
   even when opening fails; 0, or the opening's error. */
VEK_EXPORT t_errcode asyncfile_create(const char *name, t_pathid path, t_atom_long permission,
                                      t_fourcc type, t_asyncfile **out, t_ptr_int refcon);
/* Closes the file on the file thread, waiting for it, and frees the record. */
VEK_EXPORT void asyncfile_close(t_asyncfile *x);
/* Queue the request as a read / a write: 0 queued (or done, when it waits), -1 refused (a
   null request, a full ring, or the file thread stopping). */
VEK_EXPORT t_atom_long asyncfile_read(t_asyncfile_params *p);
VEK_EXPORT t_atom_long asyncfile_write(t_asyncfile_params *p);
/* The file's length into *length, waiting for it; the request's result, -1 when refused. */
VEK_EXPORT t_atom_long asyncfile_geteof(t_asyncfile *x, t_ptr_int *length);
/* Sets the file's length, waiting for it; the request's result, -1 when refused. */
VEK_EXPORT t_atom_long asyncfile_seteof(t_asyncfile *x, t_ptr_int length);
/* A zeroed request; free it with asyncfile_params_free. */
VEK_EXPORT t_asyncfile_params *asyncfile_params_new(void);
/* Zeroes every field; returns p (null gives null). */
VEK_EXPORT t_asyncfile_params *asyncfile_params_default(t_asyncfile_params *p);
VEK_EXPORT void asyncfile_params_free(t_asyncfile_params *p);
/* Returns the function unchanged. */
VEK_EXPORT t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn);

VEK_END_C

#endif
