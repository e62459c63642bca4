// mainapp_internal.h: how the command line's words become its one text.
#pragma once

#include <string>
#include <vector>

// The words joined by blanks, a word that is empty or holds white space in double quotes.
std::string main_joincommandline(const std::vector<std::string> &words);
