/* vek_sysfile.h: open files as records that read and write a file, a window onto part of a
   file, or a block of memory, with whole-file reading, copying and text-file conversion.
   Threads: any thread, one thread at a time for each file. */
#ifndef VEK_SYSFILE_H
#define VEK_SYSFILE_H

#include "vek_types.h"
#include "vek_sysmem.h"

VEK_BEGIN_C

/* Record flags. */
enum {
    SYSFILE_WINDOW = 0x1,       /* reads base .. base + length of the file; never writes */
    SYSFILE_KEEPMEMORY = 0x4,   /* the memory is never freed by the record */
    SYSFILE_BYHANDLE = 0x20,    /* memory given as a handle */
    SYSFILE_BYPTRSIZE = 0x40,   /* memory given as a pointer and a size */
    SYSFILE_WRITABLE = 0x80,    /* the memory may be written */
    SYSFILE_GROWS = 0x100,      /* writing past the end grows the memory */
    SYSFILE_FREEHANDLE = 0x200, /* a handle record frees its handle on close */
    SYSFILE_LEAVEMEMORY = 0x400 /* closing leaves the memory entirely alone */
};

/* sysfile_setpos modes. */
enum { SYSFILE_POS_STAY = 0, SYSFILE_POS_START = 1, SYSFILE_POS_END = 2, SYSFILE_POS_CURRENT = 3 };

/* Text-file flags: line endings (the first matching bit wins) and options. */
enum {
    SYSFILE_TEXT_NATIVE = 0x1, /* CR LF */
    SYSFILE_TEXT_CR = 0x2,
    SYSFILE_TEXT_CRLF = 0x4,
    SYSFILE_TEXT_LF = 0x8,
    SYSFILE_TEXT_RAW = 0x100,    /* reading: no text-encoding step */
    SYSFILE_TEXT_ZEROEND = 0x200 /* reading: a zero byte follows the text */
};

/* Result of reading at or past the end of a window. */
#define SYSFILE_ERR_WINDOWEND (-39)

/* An open file, window or memory record; one memory block, freed only by sysfile_close. */
typedef struct filehandle {
    t_ptr_int fh_file;     /* descriptor of a file record; -1 for memory records */
    t_atom_long fh_flags;  /* SYSFILE_ flags */
    t_ptr_int fh_offset;   /* a window's start in the file, or the data's start in the memory */
    t_ptr_int fh_length;   /* a window's length, or a memory record's logical length */
    t_ptr_int fh_position; /* a memory record's position (0 for file records) */
    char **fh_memory;      /* a t_handle, or a block whose first word is the data pointer; null
                              for file records */
    t_object *fh_owner;    /* receives "fclose" on close, or null */
} t_filehandle;

/* Closes the file or releases the memory as the flags say, tells the owner, frees the record;
   0 or the system's error code. */
VEK_EXPORT t_errcode sysfile_close(t_filehandle *f);
/* Reads up to *count bytes into buffer; *count receives the bytes read. 0, -39 at or past the
   end of a window, or an error code. */
VEK_EXPORT t_errcode sysfile_read(t_filehandle *f, t_ptr_size *count, void *buffer);
/* The same as sysfile_read, for the asynchronous file thread. */
VEK_EXPORT t_errcode sysfile_readwindow(t_filehandle *f, t_ptr_size *count, void *buffer);
/* Writes *count bytes; *count receives the bytes written. -1 for windows and read-only memory. */
VEK_EXPORT t_errcode sysfile_write(t_filehandle *f, t_ptr_size *count, const void *buffer);
/* The length of a memory record or window, or the file's size (0 on failure). */
VEK_EXPORT t_errcode sysfile_geteof(t_filehandle *f, t_ptr_size *length);
/* Ends a file or a memory record at length; refused (-1) for windows. */
VEK_EXPORT t_errcode sysfile_seteof(t_filehandle *f, t_ptr_size length);
/* The position, relative to a window's start. */
VEK_EXPORT t_errcode sysfile_getpos(t_filehandle *f, t_ptr_size *position);
/* Moves by offset in a SYSFILE_POS_ mode. */
VEK_EXPORT t_errcode sysfile_setpos(t_filehandle *f, t_atom_long mode, t_ptr_int offset);
/* A new handle (the caller frees it) of the record's length, filled by one read from the
   position; null and the error when the read fails, -1 when no handle can be made. */
VEK_EXPORT t_errcode sysfile_readtohandle(t_filehandle *f, t_handle **h);
/* The same into a new memory block (the caller frees it with sysmem_freeptr). */
VEK_EXPORT t_errcode sysfile_readtoptr(t_filehandle *f, char **p);
/* Copies count bytes (0: the source's whole length) from the source's position to the
   destination's and ends the destination there. */
VEK_EXPORT t_errcode sysfile_spoolcopy(t_filehandle *src, t_filehandle *dst, t_ptr_size count);
/* Replaces the handle's content with the file's text, converted as the flags say; 0 or -1. */
VEK_EXPORT t_errcode sysfile_readtextfile(t_filehandle *f, t_handle *text, t_ptr_size maxlength,
                                          t_atom_long flags);
/* Writes the handle's text (without a final zero byte) with the flags' line endings and ends
   the file there; 0 or -1. */
VEK_EXPORT t_errcode sysfile_writetextfile(t_filehandle *f, t_handle *text, t_atom_long flags);
/* A memory record on the handle (flags plus SYSFILE_BYHANDLE); close it with sysfile_close. */
VEK_EXPORT t_errcode sysfile_openhandle(t_handle *h, t_atom_long flags, t_filehandle **f);
/* A memory record on size bytes at p (flags plus SYSFILE_BYPTRSIZE); the caller keeps p.
   SYSFILE_GROWS is refused with -1 and no record. */
VEK_EXPORT t_errcode sysfile_openptrsize(char *p, t_ptr_size size, t_atom_long flags,
                                         t_filehandle **f);

VEK_END_C

#endif
