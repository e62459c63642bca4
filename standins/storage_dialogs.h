// storage_dialogs.h: the open and save dialog stand-in's switch: they cancel unless a test chose
// a file; what the search-paths window stand-in was asked.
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

// The search-paths windows ("filepreferences") made and shown: the owner given to the last one
// made and the title it had when last shown.
struct SearchWindowRecord {
    int made = 0;
    int shown = 0;
    void *owner = nullptr;
    std::string title;
};
SearchWindowRecord storage_searchwindowrecord();
