// dialog.h: the open-file, save and folder dialogs, the state kept for the next of them and the
// folders they remember per key. Main thread only.
#pragma once

#include "vek_path.h"

// Shows the open-file dialog for the types; 0 with the chosen file's name (up to
// MAX_PATH_CHARS), path and type, 1 when cancelled (the outputs untouched).
t_atom_long open_dialog(char *name, t_pathid *path, t_fourcc *type, t_fourcc *types,
                        short numtypes);
// Shows the save dialog proposing the name; 0 with the chosen file's name (up to
// MAX_PATH_CHARS), path and type, 1 when cancelled (the outputs untouched). Without types it
// offers "TEXT" and leaves *type as it was.
t_atom_long saveasdialog_extended(char *name, t_pathid *path, t_fourcc *type, t_fourcc *typelist,
                                  short numtypes);
// The save dialog for the types {"vekb", "TEXT"} (binary given: "vekb" preselected when it is
// nonzero; afterwards 2 when "vekb" was chosen, else 0) or {"TEXT"} (binary null).
t_atom_long saveas_dialog(char *name, t_pathid *path, short *binary);
// The folder browser: 0 with the chosen folder, or -1 with *path 0 when cancelled.
t_atom_long getfolder(t_pathid *path);

// The key under which the next dialog finds and remembers its folder (0: none).
void dialog_setkey(t_fourcc key);
// The folder the next save dialog starts in, when force is nonzero or the setting "dialogs start
// in the file's folder" is on.
void saveasdialog_pathset(t_pathid folder, short force);
// The type the next save dialog preselects.
void saveas_setselectedtype(t_fourcc type);
// The titles of the next open and save dialogs (copied; null or empty: the default title).
void open_promptset(const char *text);
void saveas_promptset(const char *text);
// Texts kept for the next dialogs, which do not show them.
void open_messageset(const char *text);
void saveas_messageset(const char *text);
// Accepted for old callers: changes nothing.
void saveas_autoextension(short on);
// Remembers the existing folder of that full name for the key made of the type text's first four
// characters (the application's "setdialogpath").
void dialog_setpathfortype(t_symbol *folder, t_symbol *type);
// The remembered folder of the key, or 0.
t_pathid dialog_rememberedfolder(t_fourcc key);

// Where the setting "dialogs start in the file's folder" is read (null: always off).
void dialog_setfolderfollowsfile(bool (*setting)());
