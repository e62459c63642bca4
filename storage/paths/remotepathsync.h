// remotepathsync.h: remote path synchronisation, which tells the active remote object of root
// folders added to and removed from the search list.
#pragma once

#include "vek_path.h"

void remotepathsync_initclass();
void remotepathsync_notifypathadded(t_pathid folder, short recursive);
void remotepathsync_notifypathwillberemoved(t_pathid folder);
