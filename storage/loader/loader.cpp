// plug-in loader: loads a plug-in object file, runs its main inside a class-building context,
// and keeps the module loaded until shutdown.
#include "storage/loader/loader_internal.h"
#include "storage/servicehooks.h"
#include "storage/storage_init.h"

#include <string>

#include "runtime/host/class.h"
#include "runtime/host/oldstyle.h"
#include "runtime/host/platform_dynlib.h"
#include "storage/collectives/xpcoll.h"
#include "storage/loader/nametab.h"
#include "storage/loader/patcherload_internal.h"
#include "vek_object.h"
#include "vek_fileformat.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The code posted for a library that does not load; the system's reason goes to the debugger
// output.
constexpr t_atom_long kLoadErrorCode = -1;

using main_fn = void (*)(void *);

// One node per opened library. It holds the handle that loader_freelibraries later passes to
// dynlib_close.
struct Module {
    Module *next;
    void *library;
};

// Loading runs on the main thread; the list only grows until shutdown.
Module *g_modules = nullptr;

// Pushes the handle on the front of g_modules, so the list runs from the newest library to the
// oldest.
void module_add(void *library) {
    auto *m = static_cast<Module *>(sysmem_newptr(sizeof(Module)));
    if (!m) {
        post("out of memory !\n");
        return;
    }
    *m = Module{g_modules, library};
    g_modules = m;
}

// Lets the messages be formatted when no class was wanted: a null symbol prints as an empty string
// rather than being dereferenced.
const char *name_of(t_symbol *s) {
    return s ? s->s_name : "";
}

// Turns the folder id and name into a full path and opens the library there. When the system
// refuses the library, the error and its reason are posted and the file is marked as failed, which
// is what loader_loadexternal checks before its next try.
void *library_open(char *filename, short path, t_symbol *classname) {
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, filename, full) != 0) return nullptr;
    std::string reason;
    void *library = dynlib_open(full, &reason);
    if (library) {
        // The resource folder is the full path with a suffix added, not replaced: "/p/foo.so"
        // gives "/p/foo.so.resources". It is set before main runs, since library_runmain is called
        // only after this returns.
        image_hooks().jgraphics_resource_setfolder(library,
                                                   (std::string(full) + ".resources").c_str());
        return library;
    }
    post("Error %d loading external %s\n", kLoadErrorCode, name_of(classname));
    cpost("%s\n", reason.c_str());
    loaderfailure_hooks().loader_markfailed(path, filename);
    return nullptr;
}

// main runs inside a class-building context named by the wanted class, so that the classes it
// registers carry the file's name and path; the context is always closed.
void library_runmain(main_fn entry, void *library, char *filename, short path,
                     t_symbol *classname) {
    // The record is zeroed, and only its symbol is filled in to name the wanted class.
    t_messlist record{};
    record.m_sym = classname;
    setup_begin(&record, path, gensym(filename), nullptr);
    entry(library);
    // This has to stay between setup_begin and setup_end, while the context for this file is still
    // open.
    class_aliasfilename(filename, name_of(classname));
    setup_end(nullptr, 0);
}

} // namespace

// A positive path goes straight to the collective loader, before the failure check and the module
// list here are touched. Other paths are opened, listed and run in that order. A result of
// VEK_ERR_NONE means that main was called, not that it registered a class.
t_atom_long loader_loadexternal(char *filename, short path, t_symbol *classname) {
    if (!filename) return VEK_ERR_GENERIC;
    if (path > 0) return xpcoll_loadexternal(filename, classname, path);
    if (loaderfailure_hooks().loader_hasfailed(filename, path)) return VEK_ERR_GENERIC;
    void *library = library_open(filename, path, classname);
    if (!library) return VEK_ERR_GENERIC;
    // Listed before main is looked up, so a library without a main is still counted by
    // loader_modulecount and closed at shutdown.
    module_add(library);
    auto entry = reinterpret_cast<main_fn>(dynlib_symbol(library, "main"));
    if (!entry) {
        post("invalid external %s, undefined main\n", name_of(classname));
        // Without this mark the same file would be opened again on the next request. The hook
        // takes the path first, while loader_hasfailed takes the file name first.
        loaderfailure_hooks().loader_markfailed(path, filename);
        return VEK_ERR_GENERIC;
    }
    library_runmain(entry, library, filename, path, classname);
    return VEK_ERR_NONE;
}

// Closes libraries in the reverse of their loading order, because module_add pushes at the front.
// Each node is unlinked before its library is closed, so g_modules never points at a freed node,
// and a second call finds an empty list.
void loader_freelibraries() {
    while (Module *m = g_modules) {
        g_modules = m->next;
        dynlib_close(m->library);
        sysmem_freeptr(m);
    }
}

t_atom_long loader_modulecount() {
    t_atom_long n = 0;
    for (Module *m = g_modules; m; m = m->next)
        ++n;
    return n;
}

// Finds a box class whatever the case of the name and returns the symbol the class itself carries,
// so a request for "Foo" can yield "foo". A null name or no match gives null.
t_symbol *auxtable_checksym(t_symbol *name) {
    t_class *c = name ? class_findbyname_casefree(gensym("box"), name) : nullptr;
    return c ? c->c_sym : nullptr;
}

void inspector_open(t_object *x) {
    object_post(x, "inspector_open() no longer supported");
}

t_atom_long force_install() {
    post("force_install: no longer supported");
    return 0;
}

namespace {

bool startup_isplugin(t_fourcc type) {
    return type == VEK_FOURCC('?', '?', '?', '?') || type == VEK_FOURCC('i', 'L', 'a', 'F') ||
           type == VEK_FOURCC('i', 'L', 'a', 'X');
}

bool startup_ispatcher(t_fourcc type) {
    return type == VEK_FOURCC('J', 'S', 'O', 'N') || type == VEK_FOURCC('T', 'E', 'X', 'T') ||
           type == VEK_FOURCC('v', 'e', 'k', 'b');
}

} // namespace

// Walks the folder once and dispatches each file by its type code; files of other types are
// skipped. One that fails to load is left out of the count and does not stop the walk. The result
// also includes what startup_loadpatcher returns for patcher files.
t_atom_long startup_loadfolder(t_pathid folder) {
    t_folderiter *it = path_openfolder(folder);
    if (!it) return 0;
    t_atom_long loaded = 0;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0)) {
        if (startup_isplugin(type)) {
            t_symbol *classname = nullptr;
            // Gives the first class recorded for the file or, with none recorded, its base name,
            // so that the loader has a class name for its context and messages.
            nametab_resolvename(name, &classname);
            if (loader_loadexternal(name, folder, classname) == VEK_ERR_NONE) ++loaded;
        } else if (startup_ispatcher(type)) {
            loaded += startup_loadpatcher(name, static_cast<t_atom_long>(type), folder);
        }
    }
    path_closefolder(it);
    return loaded;
}

// Does nothing for a null name, a name that does not resolve, or a folder id of 0.
void startup_load(const char *foldername) {
    t_pathid folder = 0;
    if (foldername && path_sysnameinpath(foldername, &folder) == 0 && folder)
        startup_loadfolder(folder);
}
