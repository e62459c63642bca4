// folderwatcher_internal.h: the folder watchers behind the file watchers: one record and one
// system watch per watched folder, and the watcher thread that turns notifications into checks
// of the folder's file watchers 1000 ms later. Main thread only, unless a line says otherwise.
#pragma once

#include <cstdint>

#include "vek_filewatcher.h"

// Delay from a folder's last notification to the check of its watchers, in scheduler ms.
constexpr double kFolderwatcherCheckDelay = 1000.0;

// Registers the started watcher with its folder: makes the folder's record and its system
// watch when none exists, and starts the watcher thread when none runs.
void folderwatcher_begin(t_pathid path, t_filewatcher *x);
// Unregisters it; the last watcher of a folder ends the folder's watch and record.
void folderwatcher_remove(t_pathid path, t_filewatcher *x);
// Asks the watcher thread to end and joins it (the quit task); a later registration starts
// it again.
void folderwatcher_stopthread();

// The folder's change stamp: it changes with every notification the watcher thread takes in
// for the folder (stamps are never reused); 0 when the folder is not watched.
std::uint64_t folderwatcher_stamp(t_pathid path);
// True when nothing has changed in the folder since its stamp was read, counting changes the
// system has queued that the watcher thread has not taken in yet (as a hold's first look saw
// them, see folderwatcher.h): the folder is watched, no notification is waiting or being read,
// and its stamp is still the one given.
bool folderwatcher_unchangedsince(t_pathid path, std::uint64_t stamp);

// The last stamp given to any folder (0 before the first).
std::uint64_t folderwatcher_laststamp();
// True when no watched folder has changed since laststamp gave stamp, counting changes the
// system has queued that the watcher thread has not taken in yet (as a hold's first look saw
// them).
bool folderwatcher_quietsince(std::uint64_t stamp);

// For tests: whether the folder has a record, and a system watch.
bool folderwatcher_exists(t_pathid path);
bool folderwatcher_watching(t_pathid path);
// For tests: whether the watcher thread runs.
bool folderwatcher_running();
// For tests: waits at most timeout_ms until the watcher thread has taken in every notification
// the system queued before the call; false on timeout or without a thread.
bool folderwatcher_flush(int timeout_ms);
