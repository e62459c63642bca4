// consolecommands.h: the console's commands as the menus and its toolbar reach them: clear all,
// sort by time, save as, and find. The menus send them to the object bound to "thevekviewer".
#pragma once

#include <string>

#include "vek_types.h"

// The name the save dialog proposes for the console's text.
constexpr const char *kConsoleSaveName = "Vek Runtime.txt";

// Makes the command object and binds it to "thevekviewer"; once. The commands do nothing until
// the console was first shown.
void consolecommands_init();
// Every row goes from the console and its view.
void consolecommands_clearall();
// The rows in arrival order again.
void consolecommands_sortbytime();
// Asks for a file with the save dialog and writes every row's text to it; 0 when saved, 1 when
// cancelled, else the error (posted).
t_errcode consolecommands_saveas();
// Writes every row's text to the full name; 0, or the error (posted).
t_errcode consolecommands_saveto(const std::string &fullname);
