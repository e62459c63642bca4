// open and save dialog stand-in: gives the file a test chose, else cancels; records the key and
// types.
#include "standins/storage_dialogs.h"

#include <mutex>

#include "storage/storage_init.h"
#include "vek_strings.h"

namespace {

std::mutex g_dialoglock;
DialogChoice g_choice{{}, 0, 0};
t_fourcc g_key = 0;
short g_count = 0;

} // namespace

t_atom_long open_dialog(char *name, t_pathid *path, t_fourcc *type, t_fourcc *, short numtypes) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_count = numtypes;
    if (g_choice.name.empty() || !name) return 1;
    strncpy_zero(name, g_choice.name.c_str(), MAX_PATH_CHARS);
    if (path) *path = g_choice.path;
    if (type) *type = g_choice.type;
    return 0;
}

t_atom_long saveasdialog_extended(char *name, t_pathid *path, t_fourcc *type, t_fourcc *,
                                  short numtypes) {
    return open_dialog(name, path, type, nullptr, numtypes);
}

void dialog_setkey(t_fourcc key) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_key = key;
}

void storage_dialogchoose(const DialogChoice &choice) {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    g_choice = choice;
}

t_fourcc storage_dialoglastkey() {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    return g_key;
}

short storage_dialoglastcount() {
    std::lock_guard<std::mutex> guard(g_dialoglock);
    return g_count;
}

void filepreferences_initclass() {}

void dialog_savepaths() {}
