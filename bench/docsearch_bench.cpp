// Searching the documentation: a two-word query ranked over the index of 2000 pages, beside a
// plain case-sensitive scan of the same pages' raw texts for the same two words, the least any
// search over them does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/docs/docsearch.h"

namespace {

constexpr int kDocsearchBenchPages = 2000;
constexpr const char *kDocsearchBenchWords[] = {
    "outputs", "message", "list", "number", "symbol",   "inlet",  "outlet",    "sends",
    "stores",  "value",   "time", "note",   "patcher",  "window", "attribute", "float",
    "integer", "each",    "when", "counts", "receives", "string", "console",   "Timer"};
// Neither word is in kDocsearchBenchWords, so a page holds them only through the sentence
// docsearch_bench_page appends.
constexpr const char *kDocsearchBenchQuery = "interval bang";

// A page of about 2 KB of text, two of every hundred mentioning the query's words.
std::string docsearch_bench_page(int n) {
    std::string text;
    // Seeding from the page number gives the same text for the same page on every run. The
    // unsigned arithmetic wraps by definition, and page 0 works too: its seed of 0 becomes 12345
    // on the first step.
    unsigned seed = static_cast<unsigned>(n) * 2654435761u;
    for (int w = 0; w < 300; ++w) {
        // The word is picked from the bits above the low 16, since the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        text += kDocsearchBenchWords[(seed >> 16) % std::size(kDocsearchBenchWords)];
        text += ' ';
    }
    // True for pages 0, 50, up to 1950: 40 of the 2000.
    if (n % 50 == 0) text += "Outputs a bang at every interval.";
    return "<kvoobject name=\"obj" + std::to_string(n) + "\"><digest>Object number " +
           std::to_string(n) + "</digest><description>" + text + "</description></kvoobject>";
}

// Writes the pages to a temporary folder and points the search at it, keeping each text in raw so
// that the linear scan reads from memory exactly what was indexed.
struct DocsearchBenchFolder {
    std::filesystem::path root;
    std::vector<std::string> raw;
    DocsearchBenchFolder() {
        // The clock's tick count in the name keeps runs from sharing a folder.
        root = std::filesystem::temp_directory_path() /
               ("vek_docsearch_bench_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(root / "refpages" / "vek-ref");
        for (int n = 0; n < kDocsearchBenchPages; ++n) {
            raw.push_back(docsearch_bench_page(n));
            // The stream is a temporary, so each file is flushed and closed at the end of its
            // statement, before docsearch_refresh runs.
            std::ofstream(root / "refpages" / "vek-ref" /
                          ("obj" + std::to_string(n) + ".vekref.xml"))
                << raw.back();
        }
        docsearch_setroot(root.string());
        docsearch_refresh();
    }
    ~DocsearchBenchFolder() {
        // With an error code, a failed removal is reported there instead of thrown out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Built on the first call and shared by both benchmarks, whichever runs first; the folder is
// removed when the static is destroyed at program exit.
DocsearchBenchFolder &docsearch_bench_folder() {
    static DocsearchBenchFolder folder;
    return folder;
}

void BM_DocsearchQuery(benchmark::State &state) {
    // Called for its effect alone: the pages are written and docsearch_refresh has returned before
    // timing starts.
    docsearch_bench_folder();
    size_t hits = 0;
    for (auto _ : state) {
        hits = docsearch_query(kDocsearchBenchQuery).size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_DocsearchQuery)->Unit(benchmark::kMicrosecond);

void BM_DocsearchLinearScan(benchmark::State &state) {
    const std::vector<std::string> &raw = docsearch_bench_folder().raw;
    size_t hits = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one scan's matches, 40, rather than a sum
        // over iterations. The second find runs only on pages where the first word was found; the
        // other 1960 are searched to their end once.
        hits = 0;
        for (const std::string &page : raw)
            hits += page.find("interval") != std::string::npos &&
                    page.find("bang") != std::string::npos;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_DocsearchLinearScan)->Unit(benchmark::kMicrosecond);

} // namespace
