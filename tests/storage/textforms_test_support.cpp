// textforms_test_support.cpp: runs python3 scripts from a temporary file and reads their output.
#include "textforms_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "tests/support/python3.h"

namespace {

// Runs a script by writing it to a temporary file, handing that file to python3 through a pipe and
// collecting its standard output; the folder comes from TMPDIR, or is /tmp when that is unset or
// empty, and bytes travel into a script as hexadecimal digits.
std::string textforms_tempfolder() {
    const char *tmp = getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

bool textforms_haspython() {
    const char *path = getenv("PATH");
    std::string folders = path ? path : "";
    // The <= lets an empty PATH, or one that ends in a colon, give a last empty folder, which is
    // tried as /python3.
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        if (access((folders.substr(at, end - at) + "/python3").c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

std::string textforms_runpython(const std::string &script) {
    std::string path = textforms_tempfolder() + "/textformsXXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    // A short write counts as a failure, so a cut script is not run: the result is then empty.
    bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    std::string output;
    FILE *p =
        written ? popen((test_python3() + " " + path + " 2>/dev/null").c_str(), "r") : nullptr;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            output.append(buf, n);
        pclose(p);
    }
    unlink(path.c_str());
    return output;
}

std::string textforms_hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}
