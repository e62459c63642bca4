// storage_dialogs.h: a user at the open and save dialogs who picks the file a test chose, else
// cancels, and what the last dialog was asked. Tests that drive the dialogs themselves install
// their own chooser (storage/dialogs/dialogchooser.h).
#pragma once

#include <string>

#include "storage/dialogs/dialog.h"
#include "storage/dialogs/dialogchooser.h"

// The file the next dialogs give (an empty name cancels them): its name in the folder. The type
// is what the dialog makes of the file; it is kept for the callers' tables.
struct DialogChoice {
    std::string name;
    t_pathid path;
    t_fourcc type;
};
void storage_dialogchoose(const DialogChoice &choice);
// The folder key and the number of types the last dialog was given.
t_fourcc storage_dialoglastkey();
short storage_dialoglastcount();
// The double's user, the chooser every test process starts with: to put back after a test
// installed its own.
DialogAnswer storage_dialoguser(const DialogRequest &request);
