// collective extraction: plug-in files and support libraries of open collectives are written into
// a private temporary folder and loaded from there by their full names.
#include "storage/collectives/xpcoll_internal.h"
#include "runtime/host/servicehooks.h"
#include "storage/storage_init.h"

#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/platform_dynlib.h"
#include "runtime/host/platform_files.h"
#include "runtime/host/platform_folders.h"
#include "runtime/system/replacefile.h"
#include "storage/loader/loader.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace pf = platform_files;

namespace {

// An empty string means that there is no folder to extract into, which is what temp_available
// tests. xpcoll_maketempfolder sets it, so that call has to come before plug-ins are loaded.
std::string *g_temp = new std::string; // never destroyed: shutdown may still read it
std::vector<void *> *g_libraries = new std::vector<void *>; // support libraries, loaded globally

// The program file's name without its folder and without everything from its last period.
std::string program_base() {
    std::string file = program_hooks().app_programfile();
    size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) file.erase(0, slash + 1);
    size_t dot = file.find_last_of('.');
    // A period in front is kept, so ".vek" stays ".vek" and does not become empty, while "a.b.c"
    // becomes "a.b".
    if (dot != std::string::npos && dot > 0) file.erase(dot);
    return file.empty() ? std::string("vek") : file;
}

// Compares whole parts between slashes, so "a/../b" is caught while a name such as "a..b" passes.
// Backslashes must have been turned into slashes before.
bool has_dotdot(const std::string &name) {
    size_t start = 0;
    for (;;) {
        size_t end = name.find('/', start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") ==
            0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// Makes the folders of a relative name inside base; a link met on the way is refused.
bool make_parents(const std::string &base, const std::string &relative) {
    size_t at = 0;
    while ((at = relative.find('/', at)) != std::string::npos) {
        // For "a/b/c.so" this makes base/a and then base/a/b; the last part has no slash after it
        // and is left to the file. The increment steps past the slash, or find would return the
        // same one forever.
        std::string folder = base + "/" + relative.substr(0, at++);
        pf::Info info;
        if (pf::make_folder(folder.c_str()) != 0 &&
            (pf::stat(folder.c_str(), &info, false) != 0 || !info.is_folder))
            return false;
    }
    return true;
}

bool temp_available() {
    if (!g_temp->empty()) return true;
    error("xpcoll: no temp folder available.");
    return false;
}

// The entry's bytes written into the temporary folder: its full name, or "".
std::string extract(t_xpcoll *x, t_xpcentry *e) {
    // The name is checked before anything is read or written, so a refused entry leaves no trace
    // on disk.
    if (!e->filename || !xpcoll_safeentryname(x, e->filename->s_name)) return std::string();
    std::string bytes;
    if (xpcoll_readentry(x, e, &bytes) != 0) {
        error("%s: can't read library %s", x->name->s_name, e->filename->s_name);
        return std::string();
    }
    if (!temp_available()) return std::string();
    return xpcoll_writefile(*g_temp, xpcoll_slashed(e->filename->s_name), bytes);
}

void load_library(t_xpcoll *x, t_xpcentry *e) {
    std::string full = extract(x, e);
    if (full.empty()) return;
    std::string reason;
    void *library = dynlib_openglobal(full.c_str(), &reason);
    if (!library) {
        error("%s: can't load library %s", x->name->s_name, e->filename->s_name);
        cpost("%s\n", reason.c_str());
        return;
    }
    // Kept so that xpcoll_cleartempfolder can close the library before its file is removed.
    g_libraries->push_back(library);
}

void clear_folder() {
    if (!g_temp->empty()) pf::remove_tree(g_temp->c_str());
}

} // namespace

bool xpcoll_safeentryname(t_xpcoll *x, const char *name) {
    std::string s = xpcoll_slashed(name ? name : "");
    // The slashes are unified first, so "..\x" is refused like "../x". The colon test also stops
    // names such as "c:x", which carry a drive without starting with a slash.
    if (!s.empty() && s[0] != '/' && !has_dotdot(s) && s.find(':') == std::string::npos)
        return true;
    error("%s: refusing entry name %s", x ? x->name->s_name : "", name ? name : "");
    return false;
}

std::string xpcoll_slashed(const char *name) {
    std::string s(name);
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string xpcoll_writefile(const std::string &folder, const std::string &relative,
                             const std::string &bytes) {
    std::string full = folder + "/" + relative;
    if (!make_parents(folder, relative)) return std::string();
    if (replacefile_write(full.c_str(), bytes.data(), bytes.size()) != 0) return std::string();
    return full;
}

const std::string &xpcoll_tempfolder() {
    return *g_temp;
}

void xpcoll_maketempfolder(const char *base) {
    std::string leaf = program_base();
    std::string folder;
    if (base && base[0]) {
        folder = std::string(base) + "/" + leaf;
        // Leftovers under the same name are removed first. Unlike in make_parents, a make_folder
        // that fails is not tolerated here: the folder has to be new and private, or extraction
        // stays off.
        pf::remove_tree(folder.c_str());
        if (pf::make_folder(folder.c_str()) != 0 || !platform_folders::is_private(folder.c_str()))
            folder.clear();
    } else {
        folder = platform_folders::private_folder(leaf.c_str());
        if (!folder.empty()) {
            // Removing the tree takes the folder itself along, so private_folder is asked a second
            // time to make it again, now empty.
            pf::remove_tree(folder.c_str());
            folder = platform_folders::private_folder(leaf.c_str());
        }
    }
    *g_temp = folder;
    if (folder.empty()) error("xpcoll: Unable to GetTempPath().");
}

void xpcoll_loadlibraries(t_xpcoll *x) {
    if (!x || x->librariesloaded) return;
    // Set before the loop, so a library that failed is not tried again with each further plug-in
    // of this collective.
    x->librariesloaded = 1;
    t_atom_long n = linklist_getsize(x->entries);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *e = static_cast<t_xpcentry *>(linklist_getindex(x->entries, i));
        if (e->type != kXpcLibraryType) continue;
        if (!temp_available()) return;
        load_library(x, e);
    }
}

t_atom_long xpcoll_loadexternal(char *filename, t_symbol *classname, short vol) {
    if (vol <= 0 || !filename) return -1;
    t_xpcoll *x = xpcoll_findbyvol(vol);
    t_xpcentry *e = xpcoll_findentry(gensym(filename), x, kXpcPluginType);
    if (!e) return -1;
    // The reference keeps the collective and its entry alive while foreign code is loaded. No path
    // returns between here and the matching dereference.
    xpcoll_reference(x);
    // Support libraries go first, since the plug-in may need their symbols when it is loaded.
    xpcoll_loadlibraries(x);
    std::string full = extract(x, e);
    t_atom_long r = -1;
    char name[MAX_PATH_CHARS];
    t_pathid folder = 0;
    if (!full.empty() && path_frompathname(full.c_str(), &folder, name) == 0)
        r = loader_loadexternal(name, folder, classname) == 0 ? 0 : -1;
    xpcoll_dereference(x);
    return r;
}

void xpcoll_cleartempfolder() {
    // Libraries are closed before the folder is removed, because some systems refuse to delete the
    // file of a loaded library.
    for (void *library : *g_libraries)
        dynlib_close(library);
    g_libraries->clear();
    clear_folder();
}
