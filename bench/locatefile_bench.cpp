// file location benchmarks: a name found in the third of five search folders of 2,000 files
// each, through the path cache and, as its peer, by the slow but complete walk without a cache;
// and a missing name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "runtime/platform/files_internal.h"
#include "runtime/platform/folders_internal.h"
#include "app/standalone_internal.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/path_internal.h"
#include "storage/paths/pathcache.h"
#include "storage/paths/pathlist_internal.h"
#include "storage/storage_init.h"
#include "vek.h"

namespace {

constexpr int kFolders = 5;
constexpr int kFilesPerFolder = 2000;

// Five search folders under an empty application folder, removed when the process ends.
class SearchTree {
  public:
    SearchTree() {
        std::string pattern = platform_folders::temp() + "/veklocatebenchXXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root_ = platform_folders::real_name(pattern.c_str());
        platform_files::make_folder((root_ + "/app").c_str());
        for (int f = 0; f < kFolders; ++f)
            fill_folder(f);
    }
    ~SearchTree() {
        if (!root_.empty()) platform_files::remove_tree(root_.c_str());
    }
    const std::string &root() const { return root_; }

  private:
    void fill_folder(int f) {
        std::string folder = root_ + "/lib" + std::to_string(f);
        platform_files::make_folder(folder.c_str());
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << "x";
        if (f == 2) std::ofstream(folder + "/target.txt") << "x";
    }
    std::string root_;
};

void startup() {
    static SearchTree tree;
    static bool done = [] {
        fileformat_init();
        apppaths_setappfilename((tree.root() + "/app/vek").c_str());
        path_init();
        for (int f = 0; f < kFolders; ++f)
            path_addpath(path_idfromfoldername((tree.root() + "/lib" + std::to_string(f)).c_str()),
                         0, 0);
        path_setslowbutcompletesearching(1);
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void locate(benchmark::State &state, const char *wanted, short expected) {
    startup();
    char name[MAX_PATH_CHARS];
    for (auto _ : state) {
        std::strcpy(name, wanted);
        t_pathid path = 0;
        t_fourcc type = 0;
        if (locatefile_extended(name, &path, &type, nullptr, 0) != expected)
            state.SkipWithError("unexpected location result");
    }
}

// The peer: no path cache, the search folders walked.
void BM_LocateInThirdSearchFolder(benchmark::State &state) {
    startup();
    path_freecache();
    locate(state, "target.txt", 0);
}
BENCHMARK(BM_LocateInThirdSearchFolder);

void BM_LocateThroughPathCache(benchmark::State &state) {
    startup();
    if (!pathcache_get()) path_buildcache();
    locate(state, "target.txt", 0);
}
BENCHMARK(BM_LocateThroughPathCache);

void BM_LocateMissing(benchmark::State &state) {
    startup();
    path_freecache();
    locate(state, "missing.txt", 1);
}
BENCHMARK(BM_LocateMissing);

} // namespace
