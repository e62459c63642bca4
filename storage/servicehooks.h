// servicehooks: what storage asks of the layers above it (the application, the patcher, the
// built-in objects, the tools, graphics and the windows), one small table of functions per
// service. Each starts with the harmless answers named at its declaration (nothing done, zero,
// null, false, an error code or the fallback given) and the application fills it at the start of
// main_startup, so every start ends with the same functions in place.
#pragma once

#include "runtime/host/servicehooks.h"
#include "vek_binbuf.h"
#include "vek_jgraphics.h"
#include "vek_path.h"
#include "vek_types.h"

// The remote-object client of the program's server. Until filled there is no server: no handle,
// an error for a message, no URL, and no request is from a local peer.
struct RemoteHooks {
    // The handle of the remote object with that id at the server's URL, or null; a typed
    // message to it (an error code, -1 without a handle); the server's URL symbol or null; 1
    // while the request in progress came from a local peer of the program's own user.
    void *(*remote_object_get_flags)(const char *url, t_symbol *objid, t_atom_long flags,
                                     t_atom_long contentlength, char *content);
    t_errcode (*remote_object_method_typed_flags)(void *remote, t_symbol *selector,
                                                  t_atom_long argc, t_atom *argv, t_atom *rv,
                                                  t_atom_long flags, t_atom_long contentlength,
                                                  char *content);
    t_symbol *(*vekserver_getremoteurl)();
    t_atom_long (*vekserver_peerislocaluser)();
};
RemoteHooks &remote_hooks();

// The standalone build's settings. Until filled there is no collective and every setting is its
// fallback.
struct StandaloneHooks {
    // The standalone collective's file name (MAX_PATH_CHARS bytes, empty when none) and the
    // value of a standalone setting, or fallback.
    void (*startup_collectivepath)(char *name);
    t_atom_long (*standalone_getsetting)(const char *name, t_atom_long fallback);
};
StandaloneHooks &standalone_hooks();

// The plug-in files that failed to load since the last low-priority queue pass. Until filled
// none is remembered.
struct LoaderFailureHooks {
    void (*loader_markfailed)(short path, const char *name);
    t_atom_long (*loader_hasfailed)(const char *name, short path);
};
LoaderFailureHooks &loaderfailure_hooks();

// The loadbang queue (the built-in objects): a patcher's loadbang, running the queue, emptying
// it, and whether it runs. Until filled nothing is queued and it never runs.
struct LoadbangHooks {
    void (*loadbang_patcher)(t_object *patcher);
    void (*loadbang_dequeue)();
    void (*loadbang_clearqueue)();
    bool (*loadbang_dequeuerunning)();
};
LoadbangHooks &loadbang_hooks();

// Notices of opened files. Until filled nobody hears them.
struct OpenedFileHooks {
    // Adds a file to the recent-files list.
    void (*recent_add)(const char *name, short path, t_atom_long type, t_atom_long flags);
    // Offers a file that no loader took to the objects waiting for opened files.
    void (*opened_notify)(const char *name, short path, t_atom_long type);
};
OpenedFileHooks &openedfile_hooks();

// The program's windows. Until filled there is none: no window is found or opened and
// top-level patchers may close.
struct WindowHooks {
    // The patcher of the first open window loaded from that file, or null.
    t_object *(*jwind_findbyfilename)(const char *name, short path);
    // The option "cantclosetoplevelpatchers".
    bool (*app_cantclosetoplevelpatchers)();
    // Text-editor windows of a buffer's text (the caller keeps the buffer) or of a file.
    void (*jed_openbinbuf)(t_binbuf *b);
    void (*jed_openfile)(const char *name, t_pathid path);
    // The patcher's "resolveconflicts": its collective's conflicts editor, made or shown again.
    void (*resolveconflicts_open)(t_object *patcher);
};
WindowHooks &window_hooks();

// Patcher files. Until filled no class update reaches a patcher and nothing is saved (an error).
struct PatcherFileHooks {
    // Tells every patcher that the class defined by the file has changed.
    void (*jpatcher_classupdate_all)(t_symbol *filename);
    // Writes the patcher as a JSON patcher file into the folder under the name; 0, or an error.
    t_errcode (*jpatcher_saveto)(t_object *patcher, const char *name, t_pathid path);
};
PatcherFileHooks &patcherfile_hooks();

// Images and resources of graphics. Until filled there is no surface and no folder is kept.
struct ImageHooks {
    // An image surface of the file, or null; the resource folder of a loaded module.
    t_jsurface *(*jgraphics_image_surface_create_referenced)(const char *filename, t_pathid path);
    void (*jgraphics_resource_setfolder)(const void *moduleinst, const char *folder);
};
ImageHooks &image_hooks();
