// launching documents: text from messages (and patcher files) reaches the desktop's opener only
// as a URL of a known scheme or an existing file that is not a program, and only as one
// argument of xdg-open, never through a shell.
#include "app/vekobject_internal.h"

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/host/platform_files.h"
#include "runtime/host/platform_process.h"

namespace {

constexpr const char *kOpener = "/usr/bin/xdg-open";
constexpr const char *kSchemes[] = {"http://", "https://", "mailto:", "file://"};
constexpr unsigned kExecutableBits = 0111;

bool launch_isurl(const std::string &text) {
    for (const char *scheme : kSchemes)
        if (text.rfind(scheme, 0) == 0) return true;
    return false;
}

bool launch_isdocument(const std::string &text) {
    platform_files::Info info;
    return !text.empty() && text[0] == '/' && platform_files::stat(text.c_str(), &info) == 0 &&
           info.is_file && !(info.mode & kExecutableBits);
}

} // namespace

int app_launch(const char *text) {
    std::string target = text ? text : "";
    if (target.empty() || target[0] == '-' || target.find('\n') != std::string::npos) return EINVAL;
    if (!launch_isurl(target) && !launch_isdocument(target)) return EINVAL;
    int pid = 0;
    return platform_process::spawn(kOpener, {kOpener, target}, &pid);
}
