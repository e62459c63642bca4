// sysprocess_internal.h: the command-line splitting behind sysprocess_launch.
#pragma once

#include <string>
#include <vector>

// Splits an argument text as a command line is: blanks (space, tab) separate arguments, double
// quotes group (two in a row inside quotes give one), backslashes are literal except before a
// double quote, where each pair gives one backslash and an odd one makes the quote literal.
std::vector<std::string> sysprocess_splitargs(const char *text);
