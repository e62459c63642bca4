// bench child: what the benchmarks that run a program as a child process share: a private
// folder, a virtual display, the child's processor time and context switches read from /proc, and
// ending it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Processor time (s) and context switches of a process and all its threads so far.
struct ChildUsage {
    double cpu = 0;
    double switches = 0;
};

// A folder of the run's own for its files, made once (empty when it cannot be made).
const std::filesystem::path &benchchild_folder();
// The virtual display: the caller's DISPLAY, else an Xvfb of our own ended at exit; empty when
// none could be had.
const std::string &benchchild_display();
// Runs argv (its program file first) through a shell that sends its standard output away, and
// its standard error to errfile when one is named, else away too.
std::vector<std::string> benchchild_quietly(std::vector<std::string> argv,
                                            const std::string &errfile = {});
// The environment words (for /usr/bin/env) of a start of the program on the display, with a
// fresh private runtime folder of its own and the run's preferences folder.
std::vector<std::string> benchchild_programenv();
void benchchild_pause(double seconds);
ChildUsage benchchild_usage(int pid);
// Asks the process to end, kills it when it will not, and reaps it.
void benchchild_end(int pid);
