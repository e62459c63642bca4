// Opening a patcher window: a patcher file of 100 object boxes and 100 cords opened as the
// program opens a file (read, built, shown in its window) until the window's first paint is
// done, beside a plain toolkit window of the same size whose component paints as many
// rectangles and lines. Both need a windowed start and a display: scripts/bench.py runs the
// benchmarks whose name begins "BM_Windowed" so, each on a virtual display of its own.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "bench/bench_pass.h"
#include "bench/bench_window.h"
#include "patcher/jpatcher_internal.h"
#include "patcherview/frame/eventcontextlistener.h"
#include "storage/paths/path_internal.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

constexpr int kBoxes = 100;
constexpr int kColumns = 10;
constexpr int kBoxWidth = 60, kBoxHeight = 22, kStepX = 78, kStepY = 50, kLeft = 10;
// The patcher's window: the content area the file asks for.
constexpr int kWidth = 800, kHeight = 600;

juce::Rectangle<int> box_rect(int i) {
    return {kLeft + (i % kColumns) * kStepX, kLeft + (i / kColumns) * kStepY, kBoxWidth,
            kBoxHeight};
}

std::string box_entry(int i) {
    const juce::Rectangle<int> r = box_rect(i);
    return "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"bench_pass\", \"id\": \"obj-" +
           std::to_string(i + 1) + "\", \"patching_rect\": [" + std::to_string(r.getX()) + ", " +
           std::to_string(r.getY()) + ", " + std::to_string(r.getWidth()) + ", " +
           std::to_string(r.getHeight()) + "], \"numinlets\": 1, \"numoutlets\": 1}}";
}

// n boxes on a grid of ten columns, a cord from each box to the next and from the last to the
// first, in a window of the size above.
std::string grid_file(int n) {
    std::string file = "{\"patcher\": {\"rect\": [40, 40, " + std::to_string(kWidth) + ", " +
                       std::to_string(kHeight) + "], \"boxes\": [";
    for (int i = 0; i < n; ++i)
        file += (i ? ", " : "") + box_entry(i);
    file += "], \"lines\": [";
    for (int i = 0; n > 1 && i < n; ++i)
        file += (i ? ", " : "") + bench_pass_cordentry(i, (i + 1) % n);
    return file + "]}}";
}

// The grid file and an empty one in a folder of their own, removed at the end of the process.
struct Files {
    std::filesystem::path folder;
    t_pathid path = 0;
    Files() {
        bench_pass_initclass();
        char name[] = "/tmp/vek-windowopen-XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        std::ofstream(folder / "grid.vekpat", std::ios::binary) << grid_file(kBoxes);
        std::ofstream(folder / "empty.vekpat", std::ios::binary) << grid_file(0);
        path = path_idfromfoldername(name);
    }
    ~Files() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    Files(const Files &) = delete;
    Files &operator=(const Files &) = delete;
};

const Files &bench_files() {
    static const Files files;
    return files;
}

// Counts the paints of the program's components.
struct PaintCounter : EventContextListener {
    int paints = 0;
    void eventBegins(int type, t_object *) override {
        if (type == static_cast<int>(ToolkitEvent::paint)) ++paints;
    }
    void eventEnds() override {}
};

// The patcher of the file, as the program opens one: loaded, then shown in its window.
t_object *load(const Files &files, const char *file) {
    char name[MAX_PATH_CHARS];
    snprintf(name, sizeof name, "%s", file);
    return fileload(name, static_cast<short>(files.path));
}

void show(t_object *patcher) {
    if (patcher) object_method(patcher, gensym("vis"));
    bench_paintpending();
}

t_atom_long cords_of(t_object *patcher) {
    auto *x = reinterpret_cast<t_jpatcher *>(patcher);
    return x && x->p_lines ? linklist_getsize(x->p_lines) : 0;
}

size_t heap_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t resident_bytes() {
    long long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What showing the patcher of the file adds to the heap and to the resident memory, the file
// already loaded; the patcher stays open.
struct ViewCost {
    t_object *patcher = nullptr;
    double heap = 0;
    double rss = 0;
};

ViewCost view_cost(const Files &files, const char *file) {
    ViewCost cost;
    cost.patcher = load(files, file);
    if (!cost.patcher) return cost;
    const double heap = static_cast<double>(heap_bytes());
    const double rss = static_cast<double>(resident_bytes());
    show(cost.patcher);
    cost.heap = static_cast<double>(heap_bytes()) - heap;
    cost.rss = static_cast<double>(resident_bytes()) - rss;
    return cost;
}

// The memory a view of the grid adds per box beyond a view of the empty patcher (its window and
// the window's image), while a first view of the grid, which made what the process makes once
// (fonts, the look and feel, the display's images), stays open with the others, so that neither
// reuses what another gave back. Measured once, before the first timed open, whose freed blocks
// later views would reuse without growing the resident memory. Both benchmarks start from the
// state these views leave (the allocator's free blocks and limits decide what a window's image
// costs), so each measures it first.
struct ViewMemory {
    double heap_per_box = 0;
    double rss_per_box = 0;
};

const ViewMemory &view_memory(const Files &files) {
    static const ViewMemory memory = [&files] {
        const ViewCost first = view_cost(files, "grid.vekpat");
        const ViewCost empty = view_cost(files, "empty.vekpat");
        const ViewCost grid = view_cost(files, "grid.vekpat");
        for (const ViewCost &cost : {first, empty, grid})
            if (cost.patcher) object_free(cost.patcher);
        bench_settle();
        return ViewMemory{(grid.heap - empty.heap) / kBoxes, (grid.rss - empty.rss) / kBoxes};
    }();
    return memory;
}

// From the file to the first paint of its window: "view_heap_per_box" and "view_rss_per_box",
// what its view adds per box.
void BM_WindowedPatcherOpen(benchmark::State &state) {
    if (!bench_hasinterface(state)) return;
    const Files &files = bench_files();
    const ViewMemory &memory = view_memory(files);
    state.counters["view_heap_per_box"] = memory.heap_per_box;
    state.counters["view_rss_per_box"] = memory.rss_per_box;
    PaintCounter counter;
    EventContextListener::add(&counter);
    for (auto _ : state) {
        t_object *patcher = load(files, "grid.vekpat");
        show(patcher);
        state.PauseTiming();
        const bool complete = cords_of(patcher) == kBoxes;
        if (patcher) object_free(patcher);
        bench_settle();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the patcher did not load whole");
            break;
        }
    }
    EventContextListener::remove(&counter);
    // Every box and cord paints through the program's components.
    if (counter.paints < 2 * kBoxes * static_cast<int>(state.iterations()))
        state.SkipWithError("the boxes and cords were not painted");
}
BENCHMARK(BM_WindowedPatcherOpen)->Unit(benchmark::kMillisecond);

// The peer's content: each box's background and outline and each cord's line.
class GridComponent : public juce::Component {
  public:
    void paint(juce::Graphics &g) override {
        g.fillAll(juce::Colours::white);
        for (int i = 0; i < kBoxes; ++i) {
            const juce::Rectangle<int> a = box_rect(i), b = box_rect((i + 1) % kBoxes);
            g.setColour(juce::Colours::black);
            g.drawLine(static_cast<float>(a.getX() + 4), static_cast<float>(a.getBottom()),
                       static_cast<float>(b.getX() + 4), static_cast<float>(b.getY()), 2.0f);
        }
        for (int i = 0; i < kBoxes; ++i) {
            const juce::Rectangle<float> r = box_rect(i).toFloat();
            g.setColour(juce::Colours::white);
            g.fillRect(r);
            g.setColour(juce::Colours::blue);
            g.drawRect(r, 1.0f);
        }
    }
};

// A plain toolkit window of the content's size showing it, painted. It has the native title bar
// and no drop shadow, as the program's windows (a shadow is four more windows of its own).
std::unique_ptr<juce::DocumentWindow> plain_window(juce::Component &content) {
    auto window = std::make_unique<juce::DocumentWindow>("plain", juce::Colours::white,
                                                         juce::DocumentWindow::allButtons, false);
    window->setUsingNativeTitleBar(true);
    window->setDropShadowEnabled(false);
    window->setContentNonOwned(&content, true);
    window->setTopLeftPosition(40, 40);
    window->addToDesktop(window->getDesktopWindowStyleFlags());
    window->setVisible(true);
    bench_paintpending();
    return window;
}

// The peer: a plain window of the same size with that component, to its first paint, from the
// state the patcher's benchmark starts from.
void BM_WindowedPlainOpen(benchmark::State &state) {
    if (!bench_hasinterface(state)) return;
    view_memory(bench_files());
    for (auto _ : state) {
        auto content = std::make_unique<GridComponent>();
        content->setSize(kWidth, kHeight);
        std::unique_ptr<juce::DocumentWindow> window = plain_window(*content);
        state.PauseTiming();
        window.reset();
        content.reset();
        bench_settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowedPlainOpen)->Unit(benchmark::kMillisecond);

} // namespace
