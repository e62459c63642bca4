// dialog.h: the open-file and save dialogs and their remembered folders, as the document
// loader and the XML documents ask them.
#pragma once

#include "vek_path.h"

// Shows the open-file dialog for the types; 0 with the chosen file's name (up to
// MAX_PATH_CHARS), path and type, 1 when cancelled. Main thread only.
t_atom_long open_dialog(char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                        short numtypes);
// Shows the save dialog suggesting the name; 0 with the chosen file's name (up to
// MAX_PATH_CHARS), path and type, 1 when cancelled. Main thread only.
t_atom_long saveasdialog_extended(char *name, t_pathid *path, t_fourcc *type, t_fourcc *typelist,
                                  short numtypes);
// The key under which the next dialog remembers its folder.
void dialog_setkey(t_fourcc key);
