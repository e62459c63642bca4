// command line: the files named on the program's command line (or handed over by a second
// start) are opened by their kind.
#include "app/application_internal.h"

#include <cstdio>

#include "storage/loader/patcherload_internal.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_strings.h"

namespace {

std::string commandline_clean(const std::string &word) {
    size_t first = word.find_first_not_of(" \t\r\n");
    size_t last = word.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::string w = word.substr(first, last - first + 1);
    if (!w.empty() && (w.front() == '"' || w.front() == '\'')) w.erase(0, 1);
    if (!w.empty() && (w.back() == '"' || w.back() == '\'')) w.pop_back();
    return w;
}

bool commandline_ispsn(const std::string &w) {
    long a = 0;
    long b = 0;
    return std::sscanf(w.c_str(), "-psn_%ld_%ld", &a, &b) == 2;
}

} // namespace

int app_opencommandline(const std::vector<std::string> &words) {
    int opened = 0;
    for (const std::string &word : words) {
        std::string w = commandline_clean(word);
        if (w.empty() || commandline_ispsn(w)) continue;
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (w.size() >= MAX_PATH_CHARS || path_frompathname(w.c_str(), &path, name) != 0) {
            cpost("Vek: unable to open %s\n", w.c_str());
            continue;
        }
        if (loader_openfile(name, path)) ++opened;
    }
    return opened;
}
