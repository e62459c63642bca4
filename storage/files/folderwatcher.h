// folderwatcher.h: the hold that a load keeps on the folder watchers' view of notifications the
// system has queued, so that its many lookups ask the system once rather than each time.
#pragma once

// Opens a hold for the calling thread (holds nest). Until the last is released, the watchers'
// answers on this thread take the system's queue as their first look saw it: a change queued
// later counts once the watcher thread has taken it in. Without a hold every answer looks again.
void folderwatcher_hold();
// Releases one hold of the calling thread.
void folderwatcher_release();

// A hold for the life of the guard.
class FolderwatcherHold {
  public:
    FolderwatcherHold() { folderwatcher_hold(); }
    ~FolderwatcherHold() { folderwatcher_release(); }
    FolderwatcherHold(const FolderwatcherHold &) = delete;
    FolderwatcherHold &operator=(const FolderwatcherHold &) = delete;
};
