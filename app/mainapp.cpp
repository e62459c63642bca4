// application names and handles: the program's display name, its file, its module, its windows
// and its command line.
#include "app/mainapp_internal.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/host/platform_dynlib.h"
#include "runtime/host/platform_sysinfo_os.h"
#include "ui/window/jwind.h"
#include "vek_application.h"
#include "vek_object.h"
#include "vek_symbol.h"

// Supplies the program's names, handles and command line. The file name and command line are built
// on the first call and kept for the life of the process, so their pointers stay valid, while the
// window handle is asked for anew at each call. The joining quotes words but does not escape
// quotes inside them: the words a, b c and an empty one become a "b c" "".
std::string main_joincommandline(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &w : words) {
        if (!line.empty()) line += ' ';
        bool quoted = w.empty() || std::any_of(w.begin(), w.end(), [](unsigned char c) {
                          return std::isspace(c) != 0;
                      });
        line += quoted ? '"' + w + '"' : w;
    }
    return line;
}

const char *main_get_appname() {
    return "Vek";
}

const char *main_get_appfilename() {
    static const std::string *path = new std::string(platform_sysinfo::executable_path());
    return path->c_str();
}

void *main_get_instance() {
    return dynlib_self();
}

void *main_get_frame() {
    t_object *window = jwind_getactive();
    // The handle comes from the active window's own "getsyswind" method; with no active window the
    // result is null.
    return window ? object_method(window, gensym("getsyswind")) : nullptr;
}

void *main_get_client() {
    return main_get_frame();
}

const char *main_get_commandline() {
    // The initializer runs once, so a failure to read the words is kept too and later calls also
    // return null.
    static const std::string *line = [] {
        std::vector<std::string> words;
        return platform_sysinfo::command_words(&words)
                   ? new std::string(main_joincommandline(words))
                   : nullptr;
    }();
    return line ? line->c_str() : nullptr;
}
