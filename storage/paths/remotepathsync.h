// remotepathsync.h: remote path synchronisation: objects of class "remotevekpathsync" stand for
// a peer's counterpart, which the active one (the newest) tells of root folders added to and
// removed from the search list, and from which it takes the peer's changes.
#pragma once

#include "vek_path.h"

// Registers the class "remotevekpathsync" in "nobox"; once.
void remotepathsync_initclass();
// Sends "addpath" (the folder's full name, recursive) to the active object's peer, unless the
// change came from that peer.
void remotepathsync_notifypathadded(t_pathid folder, short recursive);
// Sends "removepath" (the folder's full name, 0) likewise.
void remotepathsync_notifypathwillberemoved(t_pathid folder);
