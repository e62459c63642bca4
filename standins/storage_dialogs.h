// storage_dialogs.h: what the search-paths window stand-in was asked.
#pragma once

#include <string>

// The search-paths windows ("filepreferences") made and shown: the owner given to the last one
// made and the title it had when last shown.
struct SearchWindowRecord {
    int made = 0;
    int shown = 0;
    void *owner = nullptr;
    std::string title;
};
SearchWindowRecord storage_searchwindowrecord();
