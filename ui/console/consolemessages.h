// consolemessages.h: what the console window object ("jvekwindow") answers for the window on
// screen: writing the rows to a file, the file's type and suffix for the save dialog, files
// dropped on the console, the font the font panel sets, and the box of the poster of the first
// selected row ("selectedboxes").
#pragma once

#include "vek_types.h"

// The type and suffix of the file the console's rows are saved to.
constexpr t_fourcc kConsoleFileType = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr const char *kConsoleFileSuffix = ".txt";
// The longest dropped path the console opens; a longer one is refused with an error.
constexpr size_t kConsoleDropPathMax = 2047;

// Adds to "jvekwindow", once: "saveto" (view, name, folder, flag; answers the error, 0 when
// saved), "gettypelist", "getdefext" and "getdeftype" (view first; answered for the console so
// the view asks nothing else), "dropfiles" (view, x, y, count, path atoms: each path opened as a
// document), "fontinfochanged" (its font attributes become the console's font), the font panel's
// client attributes with the console's font, and the read-only "selectedboxes".
void consolemessages_init();
