/* vek_sysprocess.h: other programs: starting one from an argument text (never through a shell),
   finding, querying and activating processes, and a watcher that calls back when a process ends.
   Threads: any thread; a watcher's callback runs on the watcher's own thread. */
#ifndef VEK_SYSPROCESS_H
#define VEK_SYSPROCESS_H

#include "vek_types.h"

VEK_BEGIN_C

/* A process watcher (class "sysprocesswatcher", attribute "pid"); free it with object_free,
   which stops the watch and waits for the watcher's thread to end. */
typedef struct sysprocesswatcher t_sysprocesswatcher;
typedef void (*t_sysprocesswatcher_fn)(void *arg);

/* Starts the program at path (UTF-8) with the arguments split from args (null: none) as a
   command line is: blanks separate, double quotes group, a backslash escapes a double quote.
   No shell sees the text. The new process's id, or 0 when it could not be started. */
VEK_EXPORT t_atom_long sysprocess_launch(const char *path, const char *args);
/* 1 while the process exists and has not ended, else 0. */
VEK_EXPORT t_atom_long sysprocess_isrunning(t_atom_long pid);
/* Brings a window of the process to the front: 0, or -1 when it has none that can be raised
   (always without a display). */
VEK_EXPORT t_errcode sysprocess_activate(t_atom_long pid);
/* The id of the first running process whose program file is path, compared without regard to
   case; 0 when none. */
VEK_EXPORT t_atom_long sysprocess_getid(const char *path);
/* The program's own process id. */
VEK_EXPORT t_atom_long sysprocess_getcurrentid(void);
/* The process's program file into *path as a new text the caller frees with sysmem_freeptr: 0,
   or -1 when path is null or the file cannot be read. */
VEK_EXPORT t_errcode sysprocess_getpath(t_atom_long pid, char **path);
/* A watcher whose thread calls fn(arg) once when the process ends (at once when it has ended
   already), unless the watcher is freed first; null when fn is null or no thread can start. */
VEK_EXPORT t_sysprocesswatcher *sysprocesswatcher_new(t_atom_long pid, t_sysprocesswatcher_fn fn,
                                                      void *arg);

VEK_END_C

#endif
