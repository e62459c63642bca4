// Patcher loading: a patcher that uses one abstraction 200 times (parsed once in that load)
// beside 200 separate loads of the abstraction (each parsed on its own).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vek.h"
#include "vek_loading.h"

namespace {

constexpr int kUses = 200;
// Numbers in the abstraction, so that parsing it is most of its load.
constexpr int kAbstractionValues = 2000;

std::string abstraction_json() {
    std::string json = "{\"patcher\": {\"boxes\": [], \"data\": [";
    for (int i = 0; i < kAbstractionValues; ++i)
        json += (i ? ", " : "") + std::to_string(i * 0.25);
    return json + "]}}";
}

std::string user_json() {
    std::string json = "{\"patcher\": {\"boxes\": [";
    for (int i = 0; i < kUses; ++i)
        json += (i ? ", " : "") + std::string("{\"box\": {\"text\": \"benchabs 1 2\"}}");
    return json + "]}}";
}

// The folder of the two files, made once for the process.
struct BenchFolder {
    std::string root;
    t_pathid id = 0;
    BenchFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek_bench_XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root = std::filesystem::canonical(pattern).string();
        std::ofstream(root + "/benchabs.vekpat") << abstraction_json();
        std::ofstream(root + "/benchuser.vekpat") << user_json();
        char name[MAX_PATH_CHARS];
        path_frompathname((root + "/benchuser.vekpat").c_str(), &id, name);
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

BenchFolder &folder() {
    static BenchFolder f;
    return f;
}

void BM_FileloadOneAbstraction200Times(benchmark::State &state) {
    t_pathid id = folder().id;
    for (auto _ : state) {
        char name[] = "benchuser.vekpat";
        t_object *p = fileload(name, id);
        benchmark::DoNotOptimize(p);
        if (p) object_free(p);
    }
}
BENCHMARK(BM_FileloadOneAbstraction200Times)->Unit(benchmark::kMillisecond);

void BM_FileloadAbstraction200SeparateLoads(benchmark::State &state) {
    t_pathid id = folder().id;
    for (auto _ : state) {
        for (int i = 0; i < kUses; ++i) {
            char name[] = "benchabs.vekpat";
            t_object *p = fileload(name, id);
            benchmark::DoNotOptimize(p);
            if (p) object_free(p);
        }
    }
}
BENCHMARK(BM_FileloadAbstraction200SeparateLoads)->Unit(benchmark::kMillisecond);

} // namespace
