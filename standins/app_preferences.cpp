// preferences stand-ins: the preferences folder in the user's configuration folder (or where a
// test put it) and char preferences from a table.
#include "standins/app_preferences.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "runtime/platform/folders_internal.h"
#include "storage/paths/path_internal.h"

namespace {

std::mutex g_lock;
std::string g_folder; // empty: the user's own
std::map<std::string, char> g_chars;

std::string preferences_folder() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_folder.empty()) return g_folder;
    return platform_folders::config() + "/Orrelow/Vek 6 Preferences Files";
}

} // namespace

short preferences_getpath(const char *subfolder, short create, t_pathid *path) {
    if (path) *path = 0;
    std::string folder = preferences_folder();
    if (subfolder && *subfolder) folder += std::string("/") + subfolder;
    std::error_code ec;
    if (create) std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return -1;
    t_pathid id = path_idfromfoldername(folder.c_str());
    if (path) *path = id;
    return id ? 0 : -1;
}

char preferences_getchar(const char *name) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = g_chars.find(name ? name : "");
    return found == g_chars.end() ? 0 : found->second;
}

void app_setpreferencesfolder(const std::string &fullname) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder = fullname;
}

void app_setpreference(const char *name, char value) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_chars[name ? name : ""] = value;
}
