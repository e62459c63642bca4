// storage_dialogs.h: the open and save dialog stand-in's switch: they cancel unless a test chose
// a file.
#pragma once

#include <string>

#include "storage/dialogs/dialog.h"

// The file the next open and save dialogs give (an empty name cancels them); the key and type count
// the last dialog was given.
struct DialogChoice {
    std::string name;
    t_pathid path;
    t_fourcc type;
};
void storage_dialogchoose(const DialogChoice &choice);
t_fourcc storage_dialoglastkey();
short storage_dialoglastcount();
