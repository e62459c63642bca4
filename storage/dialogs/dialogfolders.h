// dialogfolders.h: the folders the dialogs remember per key, kept across runs in
// "vekdialogpaths.txt" of the preferences folder.
#pragma once

#include "vek_path.h"

// Remembers the folder for the key, replacing the key's earlier folder.
void dialog_rememberfolder(t_fourcc key, t_pathid folder);
// Forgets every remembered folder.
void dialog_forgetfolders();
