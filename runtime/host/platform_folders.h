// platform_folders.h: the user's special folders (documents, desktop, configuration, data,
// temporary files, home), the program's own file and folder, real names and the current folder.
//
// Every function returns a full name without a trailing "/" (the root stays "/"), or an empty
// text when the folder cannot be named. Nothing is made on disk and existence is not checked,
// except by private_folder.
#pragma once

#include <string>

namespace platform_folders {

// $HOME, else the password database's home folder.
std::string home();
// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string documents();
// $XDG_DESKTOP_DIR, else ~/Desktop.
std::string desktop();
// $XDG_CONFIG_HOME, else ~/.config.
std::string config();
// $XDG_DATA_HOME, else ~/.local/share.
std::string data();
// $TMPDIR, else /tmp.
std::string temp();
// The running program's file (/proc/self/exe resolved).
std::string program_file();
// The folder that holds the program's file.
std::string program_folder();
// The name with links, "." and ".." resolved; the name must exist.
std::string real_name(const char *name);
// The process's current folder.
std::string current_folder();
// A folder for files no one else may change: leaf (one name) inside $XDG_RUNTIME_DIR, or inside
// "<temp>/vek-<uid>" when that variable names no folder of the user's own. The base and the
// folder are made with mode 0700 when missing, and each must be a folder of the user's own that
// is no link, closed to others. Made on disk; "" when that cannot be had.
std::string private_folder(const char *leaf);
// True when the name is such a folder (the user's own, no link, closed to others).
bool is_private(const char *name);

} // namespace platform_folders
