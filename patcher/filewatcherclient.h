// filewatcherclient.h: shared watching of a patcher's file. Every patcher opened from a file has
// a client; the clients of one file share a manager, which owns the one system watcher of that
// file and tells every client when it changed on disk.
#pragma once

#include "vek_filewatcher.h"
#include "vek_types.h"

// A client of the file's manager (made when missing) that sends its owner "filechanged"; null
// without memory. Free it with object_free. The manager's watcher is not started here.
t_object *filewatcherclient_new(t_object *owner, t_pathid path, const char *filename);
// Starts the watcher of the client's manager when it is not started.
void filewatcherclient_start(t_object *client);
// The system watcher of the client's manager (shared with the other clients of the file).
t_filewatcher *filewatcherclient_watcher(t_object *client);
// Tells every other client of the file that it changed: the client itself is busy meanwhile
// and is not told.
void filewatcherclient_notifyothers(t_object *client);
// The manager of the file, or null when no client uses it.
t_object *filewatchermanager_find(t_pathid path, const char *filename);
// The number of clients of a manager.
t_atom_long filewatchermanager_clientcount(t_object *manager);
