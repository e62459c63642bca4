// servicehooks: storage's tables of the services of the layers above, with the answers they give
// until the application fills them.
#include "storage/servicehooks.h"

namespace {

// Provides one table of function pointers per service, filled from the start with fallbacks, so
// storage can call a service before the application has supplied it. Each accessor returns a
// reference to its own static table, built on the first call; assigning to a member through it
// changes what later callers get. Only that construction is guarded against concurrent calls, so
// members should be replaced before other threads use them.
t_errcode no_remote(void *, t_symbol *, t_atom_long, t_atom *, t_atom *, t_atom_long, t_atom_long,
                    char *) {
    return VEK_ERR_GENERIC;
}

// Empties the buffer so that the caller reads "no collective" instead of whatever the buffer held
// before.
void no_collective(char *name) {
    if (name) name[0] = 0;
}

t_atom_long fallback_setting(const char *, t_atom_long fallback) {
    return fallback;
}

// An error rather than zero, because zero would tell the caller that the file had been written.
t_errcode not_saved(t_object *, const char *, t_pathid) {
    return VEK_ERR_GENERIC;
}

} // namespace

// A member left out of the initializer would be null and crash when called, so a new hook needs
// its fallback here too.
RemoteHooks &remote_hooks() {
    static RemoteHooks hooks{.remote_object_get_flags = hook_nothing,
                             .remote_object_method_typed_flags = no_remote,
                             .vekserver_getremoteurl = hook_nothing,
                             .vekserver_peerislocaluser = hook_nothing};
    return hooks;
}

StandaloneHooks &standalone_hooks() {
    static StandaloneHooks hooks{.startup_collectivepath = no_collective,
                                 .standalone_getsetting = fallback_setting};
    return hooks;
}

LoaderFailureHooks &loaderfailure_hooks() {
    static LoaderFailureHooks hooks{.loader_markfailed = hook_nothing,
                                    .loader_hasfailed = hook_nothing};
    return hooks;
}

LoadbangHooks &loadbang_hooks() {
    static LoadbangHooks hooks{.loadbang_patcher = hook_nothing,
                               .loadbang_dequeue = hook_nothing,
                               .loadbang_clearqueue = hook_nothing,
                               .loadbang_dequeuerunning = hook_nothing};
    return hooks;
}

OpenedFileHooks &openedfile_hooks() {
    static OpenedFileHooks hooks{.recent_add = hook_nothing, .opened_notify = hook_nothing};
    return hooks;
}

WindowHooks &window_hooks() {
    static WindowHooks hooks{.jwind_findbyfilename = hook_nothing,
                             .app_cantclosetoplevelpatchers = hook_nothing,
                             .jed_openbinbuf = hook_nothing,
                             .jed_openfile = hook_nothing,
                             .resolveconflicts_open = hook_nothing};
    return hooks;
}

PatcherFileHooks &patcherfile_hooks() {
    static PatcherFileHooks hooks{.jpatcher_classupdate_all = hook_nothing,
                                  .jpatcher_saveto = not_saved};
    return hooks;
}

// Keep the result as a reference: hooks assigned to a copy would not reach other callers.
ImageHooks &image_hooks() {
    static ImageHooks hooks{.jgraphics_image_surface_create_referenced = hook_nothing,
                            .jgraphics_resource_setfolder = hook_nothing};
    return hooks;
}
