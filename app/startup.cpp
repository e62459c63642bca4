// start-up sequence: the named steps of the runtime and storage, in their fixed order. Each
// subsystem hands its steps over through its one start-up header (<subsystem>_init.h).
#include "app/startup_internal.h"

#include <iterator>

#include "app/app_init.h"
#include "patcher/patcher_init.h"
#include "runtime/runtime_init.h"
#include "storage/storage_init.h"
#include "ui/ui_init.h"
#include "vek_post.h"

namespace {

struct StartupStep {
    const char *name;
    int (*run)();
    bool starts_timers;
};

template <void (*F)()> int step() {
    F();
    return 0;
}

int step_obex_init() {
    return obex_init() == VEK_ERR_NONE ? 0 : -1;
}

// Steps of later subsystems join this list at their places as they are built.
constexpr StartupStep kSteps[] = {
    {"sysinfo_acquire", step<sysinfo_acquire>, false},
    {"systhread_init", step<systhread_init>, false},
    {"mess_init", step<mess_init>, false},
    {"utils_init", step<utils_init>, false},
    {"obex_init", step_obex_init, false},
    {"charset_init", step<charset_init>, false},
    {"jsonreader_initclass", step<jsonreader_initclass>, false},
    {"jsonwriter_initclass", step<jsonwriter_initclass>, false},
    {"msg_stack_init", step<msg_stack_init>, false},
    {"fileformat_init", step<fileformat_init>, false},
    {"objectcreator_init", step<objectcreator_init>, false},
    {"path_init", step<path_init>, false},
    {"xpcoll_init", step<xpcoll_init>, false},
    {"proxy_init", step<proxy_init>, false},
    {"sched_init", step<sched_init>, false},
    {"xmltree_init", step<xmltree_init>, false},
    {"app_object_init", step<app_object_init>, false},
    {"jwind_initclass", step<jwind_initclass>, false},
    {"jpatcher_api_init", step<jpatcher_api_init>, false},
    {"onecopy_init", step<onecopy_init>, false},
    {"startup_load", step<startup_load>, false},
    {"path_buildcache", step<path_buildcache>, false},
    {"sched_start", step<sched_start>, true},
    {"prototype_init5", step<prototype_init5>, false},
    {"globalsymbol_initclass", step<globalsymbol_initclass>, false},
    {"defer_init", step<defer_init>, false},
    {"pathcache_new", step<pathcache_new>, false},
};

} // namespace

int main_startup(StartupMode mode) {
    for (const StartupStep &s : kSteps) {
        if (mode == StartupMode::Headless && s.starts_timers) continue;
        cpost("startup call: %s\n", s.name);
        if (s.run() != 0) return -1;
    }
    return 0;
}

void main_shutdown() {
    object_refpage_free(); // "killjargon"
    sched_shutdown();
    path_freecache();
    quittask_runall();
    pathcache_free(); // the engine's class goes with its plug-in
    loader_freelibraries();
    xpcoll_cleartempfolder();
    path_copytotempfile_cleanup();
    project_freeall();
    fileformat_free();
}
