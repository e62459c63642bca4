// A user at the dialogs: every test process starts with one who cancels, so that no test shows a
// chooser by accident; storage_dialogchoose makes them pick a file.
#include "tests/doubles/storage_dialogs.h"

#include <mutex>

#include "storage/dialogs/dialogchooser.h"

namespace {

std::mutex g_lock;
DialogChoice g_choice{{}, 0, 0};
t_fourcc g_key = 0;
short g_count = 0;

} // namespace

DialogAnswer storage_dialoguser(const DialogRequest &request) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_key = request.key;
    g_count = static_cast<short>(request.types.size());
    char full[MAX_PATH_CHARS];
    if (g_choice.name.empty() ||
        path_topotentialname(g_choice.path, g_choice.name.c_str(), full, 0) != 0)
        return {};
    return {DialogAnswer::Outcome::chosen, full, -1};
}

namespace {

[[maybe_unused]] const bool g_installed = [] {
    dialog_setchooser(storage_dialoguser);
    return true;
}();

} // namespace

void storage_dialogchoose(const DialogChoice &choice) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_choice = choice;
}

t_fourcc storage_dialoglastkey() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_key;
}

short storage_dialoglastcount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_count;
}
