// application names: the program's display name and its file.
#include "app/mainapp.h"

#include <string>

#include "runtime/platform/sysinfo_os_internal.h"

const char *main_get_appname() {
    return "Vek";
}

const char *main_get_appfilename() {
    static const std::string *path = new std::string(platform_sysinfo::executable_path());
    return path->c_str();
}
