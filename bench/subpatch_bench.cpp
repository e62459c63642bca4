// Subpatchers: a patcher of 100 instances of one abstraction (parsed once in the load) against a
// patcher holding the same 100 patchers inlined as subpatchers, in one file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vek.h"
#include "vek_loading.h"

namespace {

constexpr int kInstances = 100;

// The inner patcher: an inlet, two operators taking the arguments, an outlet, and their cords.
std::string inner_json(const std::string &first, const std::string &second) {
    auto box = [](int id, const std::string &cls, const std::string &text, int y) {
        return "{\"box\": {\"id\": \"obj-" + std::to_string(id) + "\", \"vekclass\": \"" + cls +
               "\"" + (text.empty() ? "" : ", \"text\": \"" + text + "\"") +
               ", \"patching_rect\": [30.0, " + std::to_string(y) + ".0, 60.0, 22.0]}}";
    };
    auto line = [](int from, int to) {
        return "{\"patchline\": {\"source\": [\"obj-" + std::to_string(from) +
               "\", 0], \"destination\": [\"obj-" + std::to_string(to) + "\", 0]}}";
    };
    return "{\"fileversion\": 1, \"boxes\": [" + box(1, "inlet", "", 20) + ", " +
           box(2, "newobj", "+ " + first, 60) + ", " + box(3, "newobj", "* " + second, 100) + ", " +
           box(4, "outlet", "", 140) + "], \"lines\": [" + line(1, 2) + ", " + line(2, 3) + ", " +
           line(3, 4) + "]}";
}

std::string top_json(bool inlined) {
    std::string boxes;
    for (int i = 0; i < kInstances; ++i) {
        const std::string args = std::to_string(i) + " 3";
        boxes += i ? ", " : "";
        // Wide enough for either box's text, as the program saves a box: a box narrower than
        // its text searches for its width as it loads, which neither variant is about.
        boxes += "{\"box\": {\"id\": \"obj-" + std::to_string(i + 1) +
                 "\", \"vekclass\": \"newobj\", \"patching_rect\": [" + std::to_string(i * 5) +
                 ".0, 30.0, 100.0, 22.0], ";
        boxes +=
            inlined
                ? "\"text\": \"p copy\", \"patcher\": " + inner_json(std::to_string(i), "3") + "}}"
                : "\"text\": \"benchsub " + args + "\"}}";
    }
    return "{\"patcher\": {\"fileversion\": 1, \"boxes\": [" + boxes + "]}}";
}

struct SubpatchFolder {
    std::string root;
    t_pathid id = 0;
    SubpatchFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek_bench_XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root = std::filesystem::canonical(pattern).string();
        std::ofstream(root + "/benchsub.vekpat") << "{\"patcher\": " + inner_json("#1", "#2") + "}";
        std::ofstream(root + "/benchsub_uses.vekpat") << top_json(false);
        std::ofstream(root + "/benchsub_inlined.vekpat") << top_json(true);
        char name[MAX_PATH_CHARS];
        path_frompathname((root + "/benchsub.vekpat").c_str(), &id, name);
    }
    ~SubpatchFolder() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

SubpatchFolder &folder() {
    static SubpatchFolder f;
    return f;
}

void load_each(benchmark::State &state, const char *file) {
    t_pathid id = folder().id;
    for (auto _ : state) {
        std::string name = file;
        t_object *p = fileload(name.data(), id);
        benchmark::DoNotOptimize(p);
        if (!p) {
            state.SkipWithError("the patcher did not load");
            break;
        }
        object_free(p);
    }
}

void BM_LoadAbstraction100Instances(benchmark::State &state) {
    load_each(state, "benchsub_uses.vekpat");
}
BENCHMARK(BM_LoadAbstraction100Instances)->Unit(benchmark::kMillisecond);

void BM_LoadSubpatcher100Inlined(benchmark::State &state) {
    load_each(state, "benchsub_inlined.vekpat");
}
BENCHMARK(BM_LoadSubpatcher100Inlined)->Unit(benchmark::kMillisecond);

} // namespace
