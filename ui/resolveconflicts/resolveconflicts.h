// resolveconflicts.h: the editor of the conflicts between a patcher's collective and the files
// of the same names on disk. The editor "resolveconflicts" owns a window (a "jpatcher") whose
// one box, an "rcviewer", lists one row per conflict in a data view; the user chooses per row
// whether the collective's copy or the disk file wins, which sets the entry's merge action for
// the collective's "merge". The owning patcher keeps its editor among its extras under
// "resolveconflicts_editor" and the window's last rectangle, an "rcpreferences", under
// "resolveconflicts_editor_prefs".
#pragma once

#include <string>

#include "vek_path.h"
#include "vek_types.h"

// The window's rectangle when the patcher has kept none: x, y, width, height.
constexpr double kResolveConflictsRect[4] = {200, 100, 660, 380};

// Registers "resolveconflicts", "rcpreferences" (in "nobox") and the box "rcviewer" once.
void resolveconflicts_initclass();
// The patcher's "resolveconflicts": its editor's window is shown (the editor made when the
// patcher has none) and the rows are refreshed.
void resolveconflicts_open(t_object *patcher);

// The merge action a menu index of the "Action" column chooses (0 unresolved, 2 use the
// collective's copy, 3 keep the disk file), or -1 for an index the menu does not have.
t_atom_long rcviewer_actionofindex(t_atom_long index);
// The menu index that shows a merge action: 1 for 2, 2 for 3, 0 for anything else.
t_atom_long rcviewer_indexofaction(t_atom_long action);
// The text of a file's date (seconds since 1904) and, except for a bundle ("iLaX"), its size.
std::string rcviewer_dateandsize(t_atom_ulong date, t_atom_ulong size, t_fourcc type);
