// application_internal.h: the program's shell on the toolkit: the command line and the start of
// the toolkit application.
#pragma once

#include <string>
#include <vector>

#include "vek_types.h"

// The version the program shows.
inline constexpr const char *kAppVersion = "6.0";

enum class CommandAction {
    Run,     // start (or hand the words over to the running program)
    Help,    // "--help": show the usage on standard output and end
    Version, // "--version": show the version on standard output and end
    Refuse,  // an option that is not one of ours: the usage on standard error, exit status 2
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    std::vector<std::string> words; // Run: the words to open, without "--"
    std::string refused;            // Refuse: the option refused
};

// Reads the options in order until the first that ends the program; words after "--", the name
// after "/sms" and "-psn_N_N" words are never options.
CommandLine app_readcommandline(const std::vector<std::string> &words);
// The usage text, lines ended by "\n"; static.
const char *app_usage();
// The words with every file name that does not begin with "/" made absolute against folder (the
// folder the command was started in); the other words as they were. Unchanged when folder is
// empty.
std::vector<std::string> app_absolutecommandline(const std::vector<std::string> &words,
                                                 const std::string &folder);
// Opens every file the words name, as at start: quotes and blanks around a word are dropped,
// "-psn_N_N" words and "/sms" with its name are skipped, and a word that names no file gives "Vek:
// unable to open %s" on the debugger output. A file that cannot be opened is reported on the
// console with its name and the reason. Returns the number of files opened.
int app_opencommandline(const std::vector<std::string> &words);
// The start's documents: the files the words name, or, when no word was given, a new untitled
// patcher, unlocked and shown, which is answered (else null).
t_object *app_openstart(const std::vector<std::string> &words);
// The command line kept at start (the words joined by blanks), or empty.
const std::string &app_keptcommandline();
// The focus listener's report of whether the process is in the foreground: when that changed
// from the last report, the owner of every program window is sent "processactive" (the last
// window of the toolkit's list first) and true is answered; else nothing is sent.
bool app_processactive(bool foreground);
// Whether the process was last seen in the background.
bool app_isbackground();
// Runs the toolkit application with the command-line words; its exit code.
int app_runapplication(const std::vector<std::string> &words);
