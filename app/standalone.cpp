// standalone files: the program file the path system starts from (the program's own unless a
// test names another), the standalone collective's name from the type registry, and the
// standalone settings.
#include "app/standalone_internal.h"

#include <map>
#include <mutex>
#include <string>

#include "vek_application.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_strings.h"

namespace {

std::mutex g_lock;
std::string g_programfile; // empty: the program's own file
std::map<std::string, t_atom_long> g_settings;

} // namespace

const char *apppaths_programfile() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_programfile.empty() ? main_get_appfilename() : g_programfile.c_str();
}

void startup_collectivepath(char *name) {
    if (!name) return;
    name[0] = 0;
    t_symbol *suffix = nullptr;
    fileformat_getdefaultsuffix(VEK_FOURCC('v', 'k', '@', 'c'), &suffix);
    if (!suffix || !suffix->s_name[0]) return;
    std::string file = apppaths_programfile();
    file = file.substr(file.find_last_of('/') + 1);
    size_t dot = file.find_last_of('.');
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    strncpy_zero(name, (file + suffix->s_name).c_str(), MAX_PATH_CHARS);
}

t_atom_long standalone_getsetting(const char *name, t_atom_long fallback) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_settings.find(name ? name : "");
    return it == g_settings.end() ? fallback : it->second;
}

void apppaths_setappfilename(const char *filename) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_programfile = filename ? filename : "";
}

void apppaths_setstandalonesetting(const char *name, t_atom_long value) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings[name ? name : ""] = value;
}

void apppaths_clearstandalonesettings() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings.clear();
}
