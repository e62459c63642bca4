// application_internal.h: the program's shell on the toolkit: the command line and the start of
// the toolkit application.
#pragma once

#include <string>
#include <vector>

// Opens every file the words name, as at start: quotes and blanks around a word are dropped,
// "-psn_N_N" words are skipped, and a word that names no file gives "Vek: unable to open %s" on
// the debugger output. Returns the number of files opened.
int app_opencommandline(const std::vector<std::string> &words);
// The command line kept at start (the words joined by blanks), or empty.
const std::string &app_keptcommandline();
// Runs the toolkit application with the command-line words; its exit code.
int app_runapplication(const std::vector<std::string> &words);
