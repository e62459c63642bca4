// project benchmarks: locating a local item of a project of 1,000 items and five search
// folders, beside the global location of the same name as its peer; saving the 1,000 items;
// and a dependency list over 100 abstractions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/platform/files_internal.h"
#include "runtime/platform/folders_internal.h"
#include "storage/collectives/dependencylist.h"
#include "storage/paths/locatefile_internal.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathcache.h"
#include "storage/storage_init.h"
#include "storage/projects/project_internal.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

// Every benchmark runs on fixtures built on demand: tree() writes the folders and files on its
// first call, and project() builds on them to register the global folder, fill one project and
// refresh its cache. Both keep their result in a function-local static, so the first benchmark to
// need one pays for it before its timed loop, and later ones share the same object. The locate and
// save benchmarks go through project(), while the dependency-list one needs only the files and
// calls tree() directly.
constexpr int kItems = 1000;
constexpr int kSearchFolders = 5;
constexpr int kAbstractions = 100;
// Must be one of the names the loops generate, item0.txt to item999.txt, because both locate
// benchmarks expect to find it.
constexpr const char *kWanted = "item500.txt";

t_pathid folder_of(const std::string &full) {
    return path_idfromfoldername(full.c_str());
}

// A project folder of 1,000 files with five search folders, the same names in a global
// search folder, and a patcher of 100 abstractions; removed when the process ends.
class ProjectTree {
  public:
    ProjectTree() {
        std::string pattern = platform_folders::temp() + "/vekprojectbenchXXXXXX";
        // On failure root_ stays empty, which is what the destructor tests before removing
        // anything.
        if (!mkdtemp(pattern.data())) return;
        root_ = platform_folders::real_name(pattern.c_str());
        // The folders have to exist before the files, since an ofstream does not create missing
        // directories.
        for (const char *f : {"/p", "/global", "/abs"})
            platform_files::make_folder((root_ + f).c_str());
        for (int s = 0; s < kSearchFolders; ++s)
            platform_files::make_folder((root_ + "/lib" + std::to_string(s)).c_str());
        for (int i = 0; i < kItems; ++i) {
            std::string name = "/item" + std::to_string(i) + ".txt";
            // The temporary stream closes at the end of the statement, so each one-byte file is
            // complete before the next is opened.
            std::ofstream(root_ + "/p" + name) << "x";
            std::ofstream(root_ + "/global" + name) << "x";
        }
        write_abstractions();
    }
    ~ProjectTree() {
        if (!root_.empty()) platform_files::remove_tree(root_.c_str());
    }
    const std::string &root() const { return root_; }

  private:
    void write_abstractions() {
        std::string cache;
        for (int i = 0; i < kAbstractions; ++i) {
            std::string name = "abs" + std::to_string(i) + ".vekpat";
            std::ofstream(root_ + "/abs/" + name)
                << "{\"patcher\":{\"boxes\":[],\"dependency_cache\":[]}}";
            // The comma goes before each entry but the first: i = 0 adds
            // {"name":"abs0.vekpat",...} and i = 1 adds ,{"name":"abs1.vekpat",...}, which keeps
            // the joined list valid JSON.
            cache += std::string(i ? "," : "") + "{\"name\":\"" + name + "\",\"type\":\"JSON\"}";
        }
        std::ofstream(root_ + "/abs/main.vekpat")
            << "{\"patcher\":{\"boxes\":[],\"dependency_cache\":[" << cache << "]}}";
    }
    std::string root_;
};

ProjectTree &tree() {
    // Built on the first call and destroyed at normal process exit, which is when the folder goes
    // away.
    static ProjectTree t;
    return t;
}

t_project *project() {
    static t_project *x = [] {
        const std::string &root = tree().root();
        setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
        path_addpath(folder_of(root + "/global"), 0, 0);
        auto *p = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"),
                                                      gensym("p"), folder_of(root + "/p"),
                                                      static_cast<t_atom_long>(1)));
        project_setautoorganize(p, 0);
        for (int s = 0; s < kSearchFolders; ++s)
            project_addsearchpath(p, gensym((root + "/lib" + std::to_string(s)).c_str()), 0, -1, 1,
                                  gensym(""));
        project_rebuildcache(p);
        for (int i = 0; i < kItems; ++i) {
            std::string name = "item" + std::to_string(i) + ".txt";
            // Items are appended straight to the list, so the change is announced once after the
            // loop instead of 1,000 times.
            p->items[3].push_back(project_newitem(p, name.c_str(), nullptr, 1, 0, 1, 0));
        }
        project_itemschanged(p);
        return p;
    }();
    return x;
}

void BM_ProjectLocateLocalItem(benchmark::State &state) {
    t_project *x = project();
    char name[MAX_PATH_CHARS];
    for (auto _ : state) {
        // The name is passed in a writable buffer, so each pass starts from a fresh copy.
        std::strcpy(name, kWanted);
        t_pathid path = 0;
        t_fourcc type = 0;
        t_atom_long local = 1;
        // Finding the file is not enough: a result that comes back with local cleared also counts
        // as an error.
        if (project_locatefile_extended(name, &x->ob, &path, &type, nullptr, 0, &local) != 0 ||
            !local)
            state.SkipWithError("not found locally");
    }
}
BENCHMARK(BM_ProjectLocateLocalItem);

// The peer: the same name through the global search path.
void BM_ProjectPeerGlobalLocateSameName(benchmark::State &state) {
    // Called for its side effect, which puts the global folder on the search path.
    project();
    // Builds a missing cache here so that its cost stays out of the timed loop.
    if (!pathcache_get()) path_buildcache();
    char name[MAX_PATH_CHARS];
    for (auto _ : state) {
        std::strcpy(name, kWanted);
        t_pathid path = 0;
        t_fourcc type = 0;
        if (locatefile_extended_flags(name, &path, &type, nullptr, 0, 0) != 0)
            state.SkipWithError("not found globally");
    }
}
BENCHMARK(BM_ProjectPeerGlobalLocateSameName);

void BM_ProjectSave1000Items(benchmark::State &state) {
    t_project *x = project();
    for (auto _ : state)
        project_save(x);
}
BENCHMARK(BM_ProjectSave1000Items)->Unit(benchmark::kMillisecond);

void BM_ProjectDependencyListOver100Abstractions(benchmark::State &state) {
    dependency_initclass();
    dependencylist_initclass();
    char name[] = "main.vekpat";
    // Loaded once outside the loop; each pass times making and freeing a list from the same
    // patcher.
    t_object *root = fileload(name, folder_of(tree().root() + "/abs"));
    for (auto _ : state) {
        t_object *list = dependencylist_new(root);
        if (!list) state.SkipWithError("no list");
        object_free(list);
    }
    object_free(root);
}
BENCHMARK(BM_ProjectDependencyListOver100Abstractions)->Unit(benchmark::kMillisecond);

} // namespace
