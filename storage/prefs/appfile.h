// appfile.h: whole-file reads and writes of the program's own files (preferences,
// text preferences, device files). A write replaces the file in one step
// (runtime/system/replacefile.h), so a failure leaves the old file as it was.
#pragma once

#include <string>

// Reads the whole file; 0, or the system's error number.
int appfile_read(const std::string &fullname, std::string *bytes);
// Writes the bytes as the file's whole contents; 0, or the error code.
int appfile_write(const std::string &fullname, const std::string &bytes);
// True when the named file exists.
bool appfile_exists(const std::string &fullname);
// Renames a file over another; 0, or the system's error number.
int appfile_rename(const std::string &from, const std::string &to);
