// Opening the object explorer: its window with every class of the program's quick-lookup table in
// the list palette, laid out and painted, beside a plain toolkit window of the same size whose
// list box lays out and paints as many rows of the same texts. Both need a windowed start and a
// display: scripts/bench.py runs the benchmarks whose name begins "BM_Windowed" so.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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

// The peer's rows: the explorer's row texts, each the class name in bold and " - " and its
// description in the list font, on a filled row.
struct RowText {
    juce::String name, description;
};

class RowsModel : public juce::ListBoxModel {
  public:
    RowsModel(const std::vector<RowText> &all, int n) : texts(all), rows(n) {}
    int getNumRows() override { return rows; }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override {
        g.setColour(row % 2 ? juce::Colours::white : juce::Colour(243, 246, 249));
        g.fillRect(0, 0, width, height);
        if (texts.empty()) return;
        const RowText &t = texts[static_cast<size_t>(row) % texts.size()];
        g.setColour(juce::Colours::black);
        g.setFont(bold);
        g.drawText(t.name, kTextX, 0, width - kTextX, height, juce::Justification::centredLeft,
                   true);
        const int x = kTextX + bold.getStringWidth(t.name);
        g.setFont(font);
        g.drawText(" - " + t.description, x, 0, width - x, height, juce::Justification::centredLeft,
                   true);
    }

  private:
    static constexpr int kTextX = 24;
    const std::vector<RowText> &texts;
    int rows;
    juce::Font font{"Arial", 13.0f, juce::Font::plain};
    juce::Font bold{font.boldened()};
};

// Every class of the table with its description, in name order as the explorer lists them.
std::vector<RowText> table_texts() {
    std::vector<std::pair<t_symbol *, t_symbol *>> found;
    auto take = [](void *data, t_symbol *name, t_symbol *digest, t_atom_long,
                   t_symbol *) -> t_atom_long {
        static_cast<decltype(found) *>(data)->emplace_back(name, digest);
        return 0;
    };
    if (t_hashtab *none = qlookup_query(take, &found, 0, 0, nullptr)) object_free(none);
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return qlookup_namecompare(a.first, b.first) < 0;
    });
    std::vector<RowText> texts;
    for (const auto &[name, digest] : found)
        if (name)
            texts.push_back({juce::String::fromUTF8(name->s_name),
                             digest ? juce::String::fromUTF8(digest->s_name) : juce::String()});
    return texts;
}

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
    const std::vector<RowText> texts = table_texts();
    for (auto _ : state) {
        RowsModel model(texts, rows);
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
