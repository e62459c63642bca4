// storage_init.h: the storage subsystem's start-up and shutdown steps, the only storage calls
// the start-up sequence makes. Its order: jsonreader_initclass, jsonwriter_initclass,
// fileformat_init, then (after the application's object-creator) path_init and xpcoll_init,
// then (after the scheduler) xmltree_init, then (after the application object) onecopy_init,
// startup_load and path_buildcache, then (after the scheduler's start) prototype_init5, then
// (after the global symbols) pathcache_new, the file database. Main thread only.
#pragma once

#include "vek_refpage.h"           // object_refpage_free, the first shutdown step ("killjargon")
#include "storage/filedb/filedb.h" // pathcache_new and pathcache_free, the file database
#include "vek_xmltree.h"           // xmltree_init, a start-up step that plug-ins may also call

// Builds and registers the class "jsonreader" once (start-up step, also run on first use).
void jsonreader_initclass();
// Builds and registers the class "jsonwriter" once (start-up step, also run on first use).
void jsonwriter_initclass();
// Start-up step: makes the registry with the built-in suffixes and sniffers; does nothing when
// it exists.
void fileformat_init();
// Start-up step: makes the table, finds the application and support folders and builds the
// folder lists. A later call rebuilds the lists from the current application folder.
void path_init();
// Start-up step: makes the collective classes, starts the volume ids at 10 and makes the
// private temporary folder for extracted files, emptied.
void xpcoll_init();
// Start-up step: registers the box class "onecopy" once.
void onecopy_init();
// Start-up step (run for "extensions" and then "init"): loads every plug-in file of the system
// folder of that name in the search path and opens every patcher in it.
void startup_load(const char *folder);
// Start-up step: makes the classes "protorec" and "protoxxx" (an object of which "#XXX" is
// bound to) and indexes the "object-prototypes" folder of the search path. Runs once.
void prototype_init5();
// Start-up step: makes the path cache and indexes every folder of the search list in order; a
// cache made before is freed first (with a line to the debugger output).
void path_buildcache();

// Start-up step: the file database.
void pathcache_new();

// Shutdown steps, in this order.
// Shutdown step: writes the remembered dialog folders.
void dialog_savepaths();
// Shutdown step: frees the path cache with its entries and watchers.
void path_freecache();
// Shutdown step: unloads every plug-in module loaded so far.
void loader_freelibraries();
// Shutdown step: unloads the support libraries extracted from collectives and deletes the
// temporary folder with everything in it (links inside are removed, never followed).
void xpcoll_cleartempfolder();
// Shutdown step: deletes every temporary copy made by path_copytotempfile and forgets them.
void path_copytotempfile_cleanup();
// Shutdown step: frees the project category table.
void project_freeall();
// Shutdown step: frees the registry (entries, type lists, sniffers); the kinds stay.
void fileformat_free();
