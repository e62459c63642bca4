/* vek_filewatcher.h: watchers of one file or one folder that send their owner "filechanged" on
   the main thread when it changes on disk. Changes are debounced: a burst of changes gives one
   check 1000 ms after the last one.
   Threads: main thread only (the checks run when the idle pass runs the auxiliary scheduler). */
#ifndef VEK_FILEWATCHER_H
#define VEK_FILEWATCHER_H

#include "vek_types.h"
#include "vek_path.h"
#include "vek_scheduler.h"

VEK_BEGIN_C

/* An object of class "filewatcher" (namespace "nobox"); free it with object_free, which stops
   it. Its owner answers "filechanged" (t_object *owner, char *filename, t_ptr_int path), with
   an empty name when a folder is watched. Attributes (long): "moddate", and the read-only
   "started" and "path". */
typedef struct filewatcher {
    t_object w_ob;
    t_object *w_owner;
    t_atom_long w_started;           /* 1 while registered with its folder */
    t_atom_long w_path;              /* the folder (a t_pathid) */
    char w_filename[MAX_PATH_CHARS]; /* empty when the folder itself is watched */
    t_atom_ulong w_moddate;          /* modification date last seen, seconds since 1904 */
    t_clock *w_clock;                /* the check, on the auxiliary scheduler */
    int64_t w_stamp;                 /* exact modification time (ns since 1970) last seen */
    int64_t w_size;                  /* size last seen: a change within one second still counts */
} t_filewatcher;

/* A stopped watcher of the file, or of the folder when the name is empty or names a folder in
   path (path then becomes that folder's id); null without memory. */
VEK_EXPORT t_filewatcher *filewatcher_new(t_object *owner, t_pathid path, const char *filename);
/* Records the current modification date and starts watching; a missing file posts
   "filewatcher_start: file [%s] doesn't appear to exist" and leaves it stopped. Collective
   ids are ignored. */
VEK_EXPORT void filewatcher_start(t_filewatcher *x);
/* Stops watching and drops a pending check. */
VEK_EXPORT void filewatcher_stop(t_filewatcher *x);

VEK_END_C

#endif
