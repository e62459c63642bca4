// Opening the object explorer: its window with every class of the program's quick-lookup table in
// the list palette, laid out and painted, beside a plain toolkit window of the same size whose
// list box lays out and paints as many rows. Both need a windowed start and a display:
// scripts/bench.py runs the benchmarks whose name begins "BM_Windowed" so.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

#include "bench/bench_window.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_toolkitqueue.h"
#include "storage/paths/path_internal.h"
#include "storage/qlookup/qlookup.h"
#include "ui/explorer/explorer_internal.h"
#include "vek.h"

namespace {

// The window's small box classes where the program has none yet: plain boxes that draw nothing,
// so that the explorer's own work is measured rather than placeholders of missing classes.
struct t_plainbox {
    t_jbox b;
};

void *plainbox_new(t_symbol *, t_atom_long ac, t_atom *av);

std::map<t_symbol *, t_class *> &plain_classes() {
    static std::map<t_symbol *, t_class *> classes;
    return classes;
}

void *plainbox_new(t_symbol *s, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_plainbox *>(object_alloc(plain_classes()[s]));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, ac, av);
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

void *plainbox_free(t_plainbox *x) {
    jbox_free(&x->b);
    return nullptr;
}

void register_missing_boxes() {
    for (const char *name : {"comment", "textbutton", "searchentry", "rova.line", "markup"}) {
        if (class_findbyname(gensym("box"), gensym(name))) continue;
        t_class *c = class_new(name, as_method(plainbox_new), as_method(plainbox_free),
                               sizeof(t_plainbox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        class_register(gensym("box"), c);
        plain_classes()[gensym(name)] = c;
    }
}

// The program's table of every class, read once.
bool read_table() {
    static const bool read = [] {
        register_missing_boxes();
        const t_pathid folder = path_idfromfoldername(VEK_RESOURCES_DIR "/interfaces");
        return qlookup_readfile(kQlookupFile, folder) == VEK_ERR_NONE;
    }();
    return read;
}

// The explorer in the list view at its remembered rectangle, its window shown and painted.
t_object *open_explorer() {
    explorer_settings().tab = kExplorerListView;
    explorer_settings().movebelowtarget = 0;
    auto *x = static_cast<t_object *>(object_new(gensym("box"), gensym("explorer")));
    if (x) object_method(x, gensym("show"), 0);
    bench_paintpending();
    return x;
}

// Settles what the windows did and hands the toolkit the display's events Xlib has read ahead,
// as the program's loop does: left queued, they pile up from one iteration to the next and every
// window taken down in a timed opening searches them all.
void settle_display() {
    bench_settle();
    platform_toolkitqueue::dispatch();
}

t_atom_long listed(t_object *x) {
    t_object *palette = reinterpret_cast<t_explorer *>(x)->palette;
    return palette ? static_cast<t_atom_long>(
                         reinterpret_cast<t_ptr_int>(object_method(palette, gensym("count"))))
                   : 0;
}

void BM_WindowedExplorerOpen(benchmark::State &state) {
    if (!bench_hasinterface(state)) return;
    if (!read_table()) {
        state.SkipWithError("the quick-lookup table did not read");
        return;
    }
    t_atom_long rows = 0;
    for (auto _ : state) {
        t_object *x = open_explorer();
        state.PauseTiming();
        rows = x ? listed(x) : 0;
        if (x) object_free(x);
        settle_display();
        state.ResumeTiming();
        if (rows == 0) {
            state.SkipWithError("the explorer listed nothing");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WindowedExplorerOpen)->Unit(benchmark::kMillisecond);

// The peer's rows: each a name painted in the list font.
class RowsModel : public juce::ListBoxModel {
  public:
    explicit RowsModel(int n) : rows(n) {}
    int getNumRows() override { return rows; }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override {
        g.setColour(juce::Colours::black);
        g.setFont(11.6f);
        g.drawText("object " + juce::String(row), 4, 0, width - 8, height,
                   juce::Justification::centredLeft);
    }

  private:
    int rows;
};

// The peer: a plain window of the explorer's size holding a list box of as many rows as the
// explorer lists, to its first paint.
void BM_WindowedExplorerOpenListBoxPeer(benchmark::State &state) {
    if (!bench_hasinterface(state)) return;
    if (!read_table()) {
        state.SkipWithError("the quick-lookup table did not read");
        return;
    }
    t_object *x = open_explorer();
    const int rows = x ? static_cast<int>(listed(x)) : 0;
    if (x) object_free(x);
    settle_display();
    const ExplorerSettings &s = explorer_settings();
    for (auto _ : state) {
        RowsModel model(rows);
        auto window = std::make_unique<juce::DocumentWindow>(
            "plain", juce::Colours::white, juce::DocumentWindow::allButtons, false);
        window->setUsingNativeTitleBar(true);
        window->setDropShadowEnabled(false);
        auto list = std::make_unique<juce::ListBox>("rows", &model);
        list->setRowHeight(18);
        list->setSize(static_cast<int>(s.rect[2]), static_cast<int>(s.rect[3]));
        window->setContentNonOwned(list.get(), true);
        window->setTopLeftPosition(static_cast<int>(s.rect[0]), static_cast<int>(s.rect[1]));
        window->addToDesktop(window->getDesktopWindowStyleFlags());
        window->setVisible(true);
        list->updateContent();
        bench_paintpending();
        state.PauseTiming();
        window.reset();
        list.reset();
        settle_display();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WindowedExplorerOpenListBoxPeer)->Unit(benchmark::kMillisecond);

} // namespace
