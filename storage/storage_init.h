// storage_init.h: the storage subsystem's start-up and shutdown steps, the only storage calls
// the start-up sequence makes. Its order: jsonreader_initclass, jsonwriter_initclass,
// fileformat_init, then (after the application's object-creator) path_init, then (after the
// scheduler and the application object) onecopy_init, startup_load and path_buildcache. Main thread
// only.
#pragma once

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
// Start-up step: registers the box class "onecopy" once.
void onecopy_init();
// Start-up step: loads every plug-in file of the start-up folders "extensions" and then
// "init" in the application folder.
void startup_load();
// Start-up step: makes the path cache and indexes every folder of the search list in order; a
// cache made before is freed first (with a line to the debugger output).
void path_buildcache();

// Shutdown steps, in this order.
// Shutdown step: frees the path cache with its entries and watchers.
void path_freecache();
// Shutdown step: unloads every plug-in module loaded so far.
void loader_freelibraries();
// Shutdown step: deletes every temporary copy made by path_copytotempfile and forgets them.
void path_copytotempfile_cleanup();
// Shutdown step: frees the registry (entries, type lists, sniffers); the kinds stay.
void fileformat_free();
