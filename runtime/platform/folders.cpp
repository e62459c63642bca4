// platform folders: special folders from the XDG variables and the home folder, the program's
// file from /proc/self/exe.
#include "runtime/platform/folders_internal.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform_folders {

namespace {

std::string trimmed(std::string name) {
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

std::string from_env(const char *variable) {
    const char *value = std::getenv(variable);
    return value && value[0] == '/' ? trimmed(value) : std::string();
}

std::string under_home(const char *variable, const char *fallback) {
    std::string name = from_env(variable);
    if (!name.empty()) return name;
    std::string base = home();
    return base.empty() ? base : trimmed(base + "/" + fallback);
}

} // namespace

std::string home() {
    std::string name = from_env("HOME");
    if (!name.empty()) return name;
    long room = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(room > 0 ? static_cast<size_t>(room) : 16384);
    struct passwd record {};
    struct passwd *found = nullptr;
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::string();
    return found->pw_dir && found->pw_dir[0] == '/' ? trimmed(found->pw_dir) : std::string();
}

std::string documents() {
    return under_home("XDG_DOCUMENTS_DIR", "Documents");
}

std::string desktop() {
    return under_home("XDG_DESKTOP_DIR", "Desktop");
}

std::string config() {
    return under_home("XDG_CONFIG_HOME", ".config");
}

std::string data() {
    return under_home("XDG_DATA_HOME", ".local/share");
}

std::string temp() {
    std::string name = from_env("TMPDIR");
    return name.empty() ? std::string("/tmp") : name;
}

std::string program_file() {
    return real_name("/proc/self/exe");
}

std::string program_folder() {
    std::string file = program_file();
    size_t cut = file.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : file.substr(0, cut);
}

std::string real_name(const char *name) {
    if (!name) return std::string();
    char *resolved = ::realpath(name, nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string current_folder() {
    char *name = ::getcwd(nullptr, 0);
    if (!name) return std::string();
    std::string result(name);
    std::free(name);
    return result;
}

} // namespace platform_folders
