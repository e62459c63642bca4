// signal-processing library: the optional "libVekAudio.so" beside the program, loaded by its
// full name at start-up; its "z_sysinit" is called once.
#include "app/app_init.h"

#include <string>

#include "app/mainapp.h"
#include "runtime/host/platform_dynlib.h"
#include "vek_post.h"

namespace {

constexpr const char *kLibrary = "libVekAudio.so";

void *g_library = nullptr;

} // namespace

void ad_load() {
    if (g_library) return;
    std::string program = apppaths_programfile();
    std::string full = program.substr(0, program.find_last_of('/') + 1) + kLibrary;
    std::string reason;
    g_library = dynlib_open(full.c_str(), &reason);
    if (!g_library) {
        post("unable to load %s!", kLibrary);
        return;
    }
    if (auto init = reinterpret_cast<void (*)()>(dynlib_symbol(g_library, "z_sysinit"))) init();
}

void ad_free() {
    if (g_library) dynlib_close(g_library);
    g_library = nullptr;
}
