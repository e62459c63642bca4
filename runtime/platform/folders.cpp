// platform folders: special folders from the XDG variables and the home folder, the program's
// file from /proc/self/exe.
#include "runtime/platform/folders_internal.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <vector>

namespace platform_folders {

namespace {

// Keeps the last character, so "/" and "///" both give "/" while "/home/me//" gives "/home/me".
std::string trimmed(std::string name) {
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

// Only an absolute path counts; an unset variable or a relative value gives the empty string, and
// the callers then use their fallback.
std::string from_env(const char *variable) {
    const char *value = std::getenv(variable);
    return value && value[0] == '/' ? trimmed(value) : std::string();
}

// The variable is taken whole and the fallback is put under the home folder: with home "/home/me"
// and no XDG_CONFIG_HOME, config gives "/home/me/.config". Without a home folder the result is
// empty.
std::string under_home(const char *variable, const char *fallback) {
    std::string name = from_env(variable);
    if (!name.empty()) return name;
    std::string base = home();
    return base.empty() ? base : trimmed(base + "/" + fallback);
}

// The folder is the user's own, no link, and closed to others (its mode is narrowed when the
// user owns it); with make, it is made with mode 0700 when missing.
bool private_ok(const std::string &name, bool make) {
    if (make && ::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at the name itself, so a link fails the folder test even when it leads to a
    // folder of the user's.
    if (::lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // With mode 0755 the mask leaves 055, so the folder is narrowed to 0700; a failed chmod fails
    // the check.
    return (st.st_mode & 077) == 0 || ::chmod(name.c_str(), 0700) == 0;
}

// $XDG_RUNTIME_DIR when it passes, else "<temp>/vek-<uid>", made when missing.
std::string private_base() {
    std::string runtime = from_env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && private_ok(runtime, false)) return runtime;
    std::string own = temp() + "/vek-" + std::to_string(::getuid());
    return private_ok(own, true) ? own : std::string();
}

} // namespace

// Both the base and the folder in it must pass private_ok. A null or empty leaf, or one with a
// slash, gives the empty string, as any failure does.
std::string private_folder(const char *leaf) {
    std::string base = private_base();
    if (base.empty() || !leaf || !leaf[0] || std::string(leaf).find('/') != std::string::npos)
        return std::string();
    std::string name = base + "/" + leaf;
    return private_ok(name, true) ? name : std::string();
}

// Not a pure query: through private_ok it narrows the mode of a folder the user owns. It makes no
// folder.
bool is_private(const char *name) {
    return name && private_ok(name, false);
}

// HOME comes first, then the user's entry in the password database.
std::string home() {
    std::string name = from_env("HOME");
    if (!name.empty()) return name;
    long room = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, and then a fixed room is used.
    std::vector<char> buffer(room > 0 ? static_cast<size_t>(room) : 16384);
    struct passwd record {};
    struct passwd *found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so
    // both are tested.
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::string();
    // pw_dir points into the local buffer, so it has to be copied into a string before the return.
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

// "/opt/app/tool" gives "/opt/app", and "/tool" gives "/" instead of an empty string, which here
// means failure.
std::string program_folder() {
    std::string file = program_file();
    size_t cut = file.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : file.substr(0, cut);
}

// Resolves links, "." and ".."; the whole name must exist, else the result is empty. realpath
// allocates the buffer when given null, so it is freed here.
std::string real_name(const char *name) {
    if (!name) return std::string();
    char *resolved = ::realpath(name, nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// With a null buffer and size 0 glibc's getcwd allocates as much as the name needs, so there is no
// length limit here; the buffer is freed after the copy.
std::string current_folder() {
    char *name = ::getcwd(nullptr, 0);
    if (!name) return std::string();
    std::string result(name);
    std::free(name);
    return result;
}

} // namespace platform_folders
