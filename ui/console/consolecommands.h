// consolecommands.h: the console's commands as the menus and its toolbar reach them: clear all,
// sort by time, save as, and find. The menus send them to the object bound to "thevekviewer".
#pragma once

#include <string>

#include "tools/jvekwindow.h"
#include "vek_path.h"
#include "vek_types.h"

// The name the save dialog proposes for the console's text.
constexpr const char *kConsoleSaveName = "Vek Runtime.txt";

// Makes the command object and binds it to "thevekviewer"; once. The commands do nothing until
// the console was first shown.
void consolecommands_init();
// The console window object's commands ("cut", "copy", "clr", "selectall", "sortbytime",
// "vekclearall", "windsaveas", "windsave", "reveal", "dialog") on the console view the commands act
// on: done when enabled; the answer is a long atom 1.
void *consolecommands_run(t_jvekwindow *x, t_symbol *s, t_atom_long ac, t_atom *av, t_atom *rv);
// Runs the command on the console view given when it is enabled there.
void consolecommands_runon(t_symbol *s, t_object *view);
// Whether the command is enabled.
bool consolecommands_enabled(t_jvekwindow *x, t_symbol *s);
// Every row goes from the console and its view.
void consolecommands_clearall();
// The rows in arrival order again.
void consolecommands_sortbytime();
// Asks for a file with the save dialog and writes every row's text to it; 0 when saved, 1 when
// cancelled, else the error (posted).
t_errcode consolecommands_saveas();
// "save" or "saveas" to the console window, whose view asks the console window object for the
// file's type and has it write the rows; without the window, the save dialog as above. 0 when
// saved, else not 0 (cancelled, or the error).
t_errcode consolecommands_windowsave(t_symbol *msg);
// Writes every row's text to the file of that name in the folder; 0, or the error (posted).
t_errcode consolecommands_savein(const char *name, t_pathid folder);
// Writes every row's text to the full name; 0, or the error (posted).
t_errcode consolecommands_saveto(const std::string &fullname);
