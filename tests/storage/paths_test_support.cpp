// paths test support: temporary trees and a path system started from one.
#include "tests/storage/paths_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/platform/files_internal.h"
#include "runtime/platform/folders_internal.h"
#include "app/standalone_internal.h"
#include "tests/doubles/storage_hooks.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathprefs.h"
#include "storage/storage_init.h"

// These helpers give a test a real folder on disk and a path system that treats a chosen folder as
// the application's. mkdtemp fills in the pattern in place, and the root is stored under its real
// name so that it can be compared with names the path system reports. If creation fails the root
// stays empty and nothing is removed at the end. The scopes undo their setup on destruction.
TempTree::TempTree() {
    std::string pattern = platform_folders::temp() + "/vekpathsXXXXXX";
    char *made = mkdtemp(pattern.data());
    root_ = made ? platform_folders::real_name(made) : std::string();
}

TempTree::~TempTree() {
    if (!root_.empty()) platform_files::remove_tree(root_.c_str());
}

std::string TempTree::path(const std::string &relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string TempTree::folder(const std::string &relative) const {
    std::string name = root_;
    std::istringstream parts(relative);
    // Parents come first: "app/a/b" makes "app", then "app/a", then "app/a/b".
    for (std::string part; std::getline(parts, part, '/');) {
        name += "/" + part;
        platform_files::make_folder(name.c_str());
    }
    return name;
}

std::string TempTree::file(const std::string &relative, const std::string &content) const {
    size_t cut = relative.find_last_of('/');
    if (cut != std::string::npos) folder(relative.substr(0, cut));
    std::string name = path(relative);
    std::ofstream(name, std::ios::binary) << content;
    return name;
}

PathSystemScope::PathSystemScope(const std::string &appfolder) {
    fileformat_init();
    // Only the folder part matters here; no file called "vek" is created.
    apppaths_setappfilename((appfolder + "/vek").c_str());
    path_init();
    pathslot_reset();
    storagehooks_clear();
}

PathSystemScope::~PathSystemScope() {
    apppaths_clearstandalonesettings();
    apppaths_setappfilename(nullptr);
    // Starting again after the name is cleared keeps later tests from using a folder that is about
    // to be deleted.
    path_init();
    pathslot_reset();
    storagehooks_clear();
}

// The cache is missing only while this object lives, since the destructor builds it again.
WithoutPathCache::WithoutPathCache() {
    path_freecache();
}

WithoutPathCache::~WithoutPathCache() {
    path_buildcache();
}

t_pathid folder_id(const std::string &name) {
    return path_idfromfoldername(name.c_str());
}

std::string full_name(t_pathid id, const char *name) {
    char out[MAX_PATH_CHARS];
    return path_topathname(id, name, out) == 0 ? std::string(out) : std::string();
}

std::string list_names(t_pathnode *list) {
    // An id without a full name still adds an empty line, so the number of lines matches the
    // number of nodes.
    std::string names;
    for (t_pathnode *n = list; n; n = n->pn_next)
        names += full_name(n->pn_id) + "\n";
    return names;
}
