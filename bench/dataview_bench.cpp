// Data view rows: a section's row map filled with N row ids, every id looked up, the map freed;
// and the lookups alone in a map of N rows. The peers: a vector and std::unordered_map doing the
// same. A lookup costs the same at a thousand rows and at a hundred thousand.
// A data view of 100,000 rows sorted by one column through its client, against std::stable_sort
// of the same keys; and its component scrolled and painted, against drawing the visible rows'
// backgrounds and texts directly. A data view of 10,000 rows of mixed cells (painted text,
// label, check box, menu and colour cells) scrolled and painted, against the toolkit's own
// table painting the same texts.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/indexmap.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek.h"

namespace {

// Times a data view's row map, sorting and scrolled painting, each beside a plain peer doing
// similar work. The view and paint benchmarks share the arrays behind values() and texts(), which
// shuffled_rows must fill before a cell is read; row id 1 is element 0. A client object answers
// the data view's requests for cells from those arrays, while the peers read them directly.
// paint_scrolling drives both data view paints, so they differ only in client, columns, width and
// row count. The row map benchmarks need none of this and use the spaced ids made here, starting
// at 1021, 2042.
t_rowid row_id(int64_t i) {
    return static_cast<t_rowid>((i + 1) * 1021);
}

void BM_IndexMapAppendLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        // The map is made and freed inside the timing. An item is therefore one append plus one
        // lookup, with a share of that setup and release.
        t_indexmap *map = indexmap_new();
        for (int64_t i = 0; i < rows; ++i)
            indexmap_append(map, row_id(i));
        for (int64_t i = 0; i < rows; ++i)
            benchmark::DoNotOptimize(indexmap_getindex(map, row_id(i)));
        object_free(map);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_IndexMapPeerAppendLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        std::vector<t_rowid> order;
        std::unordered_map<t_rowid, int64_t> positions;
        for (int64_t i = 0; i < rows; ++i) {
            // The size is read before the push, so it is the position this id is about to take: 0
            // for the first row, 1 for the second. Swapping the two lines would shift every
            // position by one.
            positions.emplace(row_id(i), static_cast<int64_t>(order.size()));
            order.push_back(row_id(i));
        }
        for (int64_t i = 0; i < rows; ++i)
            benchmark::DoNotOptimize(positions.find(row_id(i)));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_IndexMapLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    t_indexmap *map = indexmap_new();
    for (int64_t i = 0; i < rows; ++i)
        indexmap_append(map, row_id(i));
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(indexmap_getindex(map, row_id(i)));
        // Wraps by comparison, so no division adds to the timed lookup: with 1000 rows, 999 is
        // followed by 0. Ids are asked for in the order they were appended.
        i = i + 1 == rows ? 0 : i + 1;
    }
    object_free(map);
}

void BM_IndexMapPeerLookup(benchmark::State &state) {
    const int64_t rows = state.range(0);
    std::unordered_map<t_rowid, int64_t> positions;
    for (int64_t i = 0; i < rows; ++i)
        positions.emplace(row_id(i), i);
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(positions.find(row_id(i)));
        i = i + 1 == rows ? 0 : i + 1;
    }
}

constexpr int64_t kViewRows = 100000;

// The client: a value and a text per row, as arrays.
struct BenchClient {
    t_object ob;
};

// One array per process, empty until shuffled_rows sizes it. Both accessors return references, so
// a refill is seen by whoever already holds one.
std::vector<double> &values() {
    static std::vector<double> v;
    return v;
}

std::vector<std::string> &texts() {
    static std::vector<std::string> t;
    return t;
}

void bench_getcellvalue(BenchClient *, t_symbol *, t_rowid id, t_atom_long *count, t_atom *av) {
    // The id must lie in 1..100,000, as there is no bounds check. The column is ignored, so the
    // text column would get the same number.
    atom_setfloat(av, values()[static_cast<size_t>(id - 1)]);
    *count = 1;
}

void bench_getcelltext(BenchClient *, t_symbol *, t_rowid id, char *text, t_atom_long size) {
    const std::string &t = texts()[static_cast<size_t>(id - 1)];
    // Leaves room for the terminator: with a size of 6, "row 12345" becomes "row 1". The size must
    // be at least 1, since 0 would turn into a huge limit when cast.
    size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), text);
    text[n] = '\0';
}

// Rows 1..100,000 in a shuffled order, with values and texts in a shuffled order too.
std::vector<t_rowid> shuffled_rows() {
    // The fixed seed makes every call in a process yield the same values, texts and order, so the
    // data view and its peer sort equal data however often the benchmarks are rerun.
    std::mt19937 random(7);
    values().resize(static_cast<size_t>(kViewRows));
    texts().resize(static_cast<size_t>(kViewRows));
    for (size_t i = 0; i < values().size(); ++i) {
        // 100,000 rows draw from 50,000 possible values, so equal keys are certain and the sorts
        // have ties to handle.
        values()[i] = static_cast<double>(random() % 50000);
        texts()[i] = "row " + std::to_string(random() % 50000);
    }
    std::vector<t_rowid> ids(static_cast<size_t>(kViewRows));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<t_rowid>(i + 1);
    std::shuffle(ids.begin(), ids.end(), random);
    return ids;
}

// Holds the view and client until free_view releases them. The ids keep the shuffled order, which
// restore needs after a sort has rearranged the view's own rows.
struct BenchView {
    t_jdataview *x;
    BenchClient *client;
    std::vector<t_rowid> ids;
};

t_class *bench_client_class() {
    static t_class *c = [] {
        t_class *k = class_new("dataview_benchclient", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(BenchClient)), nullptr, 0, 0);
        class_addmethod(k, as_method(bench_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
        class_addmethod(k, as_method(bench_getcelltext), "getcelltext", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

BenchView make_view() {
    jdataview_initclass();
    // The braces evaluate left to right, and shuffled_rows fills the cell arrays as a side effect,
    // so the client has its data before any row is added.
    BenchView view{jdataview_new(), static_cast<BenchClient *>(object_alloc(bench_client_class())),
                   shuffled_rows()};
    jdataview_setclient(view.x, &view.client->ob);
    t_jcolumn *value = jdataview_addcolumn(view.x, gensym("value"), nullptr);
    // Only this column is marked numeric; the text column is left as created, which separates the
    // two sort cases.
    jcolumn_setnumeric(value, 1);
    jcolumn_setsortable(value, 1);
    jcolumn_setsortable(jdataview_addcolumn(view.x, gensym("text"), nullptr), 1);
    jdataview_addrows(view.x, kViewRows, view.ids.data());
    return view;
}

void free_view(BenchView &view) {
    // The view goes first because it was given a pointer to the client, which stays valid while
    // the view is torn down.
    object_free(view.x);
    object_free(view.client);
}

void restore(BenchView &view) {
    // Rewrites the row map of section 0 directly instead of adding the rows again. Without this,
    // each iteration after the first would sort rows that are already in order.
    t_indexmap *rows = jdataview_getsection(view.x, 0)->rows;
    indexmap_clear(rows);
    for (t_rowid id : view.ids)
        indexmap_append(rows, id);
}

void BM_DataViewSort(benchmark::State &state) {
    BenchView view = make_view();
    // Argument 1 sorts the numeric column and 0 the text column; the peer chooses its keys by the
    // same rule.
    t_symbol *column = gensym(state.range(0) ? "value" : "text");
    for (auto _ : state) {
        state.PauseTiming();
        restore(view);
        state.ResumeTiming();
        jdataview_sort(view.x, column, 1);
    }
    free_view(view);
}

template <typename Key> void sort_peer(benchmark::State &state, const std::vector<Key> &keys) {
    // The keys argument refers to one of the arrays this call refills. That is harmless to the
    // result because the seed writes the same contents again.
    std::vector<t_rowid> ids = shuffled_rows();
    std::vector<std::pair<Key, t_rowid>> initial;
    // Each key is copied next to its id before timing starts, so the peer's figure covers sorting
    // alone, with no fetching of cells.
    for (t_rowid id : ids)
        initial.emplace_back(keys[static_cast<size_t>(id - 1)], id);
    std::vector<std::pair<Key, t_rowid>> rows;
    for (auto _ : state) {
        state.PauseTiming();
        rows = initial;
        state.ResumeTiming();
        // Only the keys are compared, so ties keep their shuffled order: (5, id 9) before (5, id
        // 2) stays that way. The pair's own comparison would reorder them by id.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_DataViewSortPeer(benchmark::State &state) {
    shuffled_rows();
    if (state.range(0)) return sort_peer(state, values());
    sort_peer(state, texts());
}

BENCHMARK(BM_DataViewSort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataViewSortPeer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

constexpr int kPaintWidth = 400;
constexpr int kPaintHeight = 600;
// Shares no factor with 10,000 or 100,000, so the scroll reaches every row before repeating. It
// also jumps well past the 33 or so 18-pixel rows that fit in the height, so successive frames
// show different rows.
constexpr int kScrollStep = 997;

// One frame of scrolling: the view moves on by some rows and paints what it shows.
// Shows the data view in a component of the size and paints it once per iteration, scrolled on
// by some rows each time.
void paint_scrolling(benchmark::State &state, t_jdataview *x, int width, int rows) {
    // Must come before the view is shown: the cast below holds only if the view made for pv is a
    // DataViewComponent.
    jdataview_setviewmaker(dataviewcomponent_make);
    // An ordinary object of the client class is enough here; the same pointer is used to show,
    // fetch and hide the view.
    auto *pv = static_cast<t_object *>(object_alloc(bench_client_class()));
    jdataview_patchervis(x, pv, nullptr);
    auto *component = static_cast<DataViewComponent *>(jdataview_getview(x, pv));
    component->setSize(width, kPaintHeight);
    // Makes the table read its row count again before the loop scrolls to rows in it.
    component->table().updateContent();
    juce::Image image(juce::Image::ARGB, width, kPaintHeight, true);
    int row = 0;
    for (auto _ : state) {
        // With 10,000 rows this gives 997, 1994 and so on up to 9970, then wraps to 967.
        row = (row + kScrollStep) % rows;
        component->table().scrollToEnsureRowIsOnscreen(row);
        juce::Graphics g(image);
        component->paintEntireComponent(g, false);
    }
    // The view is hidden while its component still exists, and the component is then deleted here.
    // Clearing the maker keeps it from carrying over to later benchmarks, and pv is freed once
    // nothing above uses it.
    jdataview_patcherinvis(x, pv);
    delete component;
    jdataview_setviewmaker(nullptr);
    object_free(pv);
}

void BM_DataViewPaintVisible(benchmark::State &state) {
    BenchView view = make_view();
    paint_scrolling(state, view.x, kPaintWidth, static_cast<int>(kViewRows));
    free_view(view);
}

// The same rows drawn directly: a background and the two cells' texts in the same font.
void BM_DataViewPaintVisibleDirect(benchmark::State &state) {
    shuffled_rows();
    juce::Image image(juce::Image::ARGB, kPaintWidth, kPaintHeight, true);
    juce::Font font(14.0f);
    // 578 pixels remain below the 22-pixel header strip, giving 32 whole rows plus one: 33. The
    // last starts at y = 598 and is cut off by the image edge.
    const int rowHeight = 18, visible = (kPaintHeight - 22) / rowHeight + 1;
    int row = 0;
    for (auto _ : state) {
        row = (row + kScrollStep) % static_cast<int>(kViewRows);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.setFont(font);
        for (int i = 0; i < visible; ++i) {
            // Wraps past the end, so row 99,990 with i = 15 reads element 5. Elements are taken in
            // array order, not in the view's shuffled order.
            auto index = static_cast<size_t>((row + i) % kViewRows);
            int y = 22 + i * rowHeight;
            g.setColour(i % 2 ? juce::Colour(242, 242, 242) : juce::Colours::white);
            g.fillRect(0, y, kPaintWidth, rowHeight);
            g.setColour(juce::Colours::black);
            g.drawText(juce::String(values()[index]), 4, y, 96, rowHeight,
                       juce::Justification::centredLeft, true);
            g.drawText(texts()[index], 104, y, 96, rowHeight, juce::Justification::centredLeft,
                       true);
        }
    }
}

constexpr int kMixedRows = 10000;

// The mixed cells' kinds, column by column: the first column is painted by the table.
struct MixedColumn {
    const char *name;
    t_atom_long kind;
};
// Names serve as column symbols and are matched again in the client's methods, so renaming
// "colour" or "menu" here means changing mixed_getcellvalue too.
constexpr MixedColumn kMixedColumns[] = {{"text", kCellNone},
                                         {"label", kCellLabel},
                                         {"check", kCellCheckBox},
                                         {"menu", kCellMenu},
                                         {"colour", kCellColor}};

void mixed_getcellvalue(BenchClient *, t_symbol *col, t_rowid id, t_atom_long *count, t_atom *av) {
    // Symbols are interned, so comparing pointers compares names. This column writes three atoms,
    // and the caller's array must have room for them: id 7 gives 0.1, 0.8 and 0.5.
    if (col == gensym("colour")) {
        for (int i = 0; i < 3; ++i)
            atom_setfloat(av + i, static_cast<double>((id * (i + 3)) % 10) / 10.0);
        *count = 3;
        return;
    }
    if (col == gensym("menu")) {
        atom_setsym(av, gensym(texts()[static_cast<size_t>(id - 1)].c_str()));
    } else {
        // Covers the check box and any other column asked for a value: 1 for odd ids, 0 for even
        // ones.
        atom_setlong(av, static_cast<t_atom_long>(id % 2));
    }
    *count = 1;
}

void mixed_rowcomp(BenchClient *, t_symbol *col, t_rowid, t_atom_long *kind, t_atom_long *opts) {
    // A column that matches no name leaves the kind as the caller set it, while the options are
    // always cleared.
    for (const MixedColumn &c : kMixedColumns)
        if (col == gensym(c.name)) *kind = c.kind;
    *opts = 0;
}

t_class *mixed_client_class() {
    static t_class *c = [] {
        t_class *k = class_new("dataview_mixedclient", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(BenchClient)), nullptr, 0, 0);
        class_addmethod(k, as_method(mixed_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
        class_addmethod(k, as_method(bench_getcelltext), "getcelltext", ATOM_CCALL, 0);
        class_addmethod(k, as_method(mixed_rowcomp), "rowcomp", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

constexpr int kMixedWidth = 500;
constexpr int kMixedColumnWidth = 100;

// One frame of scrolling through 10,000 rows of mixed cells.
void BM_DataViewPaintMixedCells(benchmark::State &state) {
    jdataview_initclass();
    // Called for filling the arrays; the shuffled ids it returns are dropped.
    shuffled_rows();
    t_jdataview *x = jdataview_new();
    auto *client = static_cast<BenchClient *>(object_alloc(mixed_client_class()));
    jdataview_setclient(x, &client->ob);
    for (const MixedColumn &c : kMixedColumns) {
        t_jcolumn *col = jdataview_addcolumn(x, gensym(c.name), nullptr);
        jcolumn_setwidth(col, kMixedColumnWidth);
        // The first column gets no component message, which leaves its cells to the table's own
        // painting.
        if (c.kind != kCellNone) jcolumn_setrowcomponentmsg(col, gensym("rowcomp"));
    }
    std::vector<t_rowid> ids(kMixedRows);
    // Ids run in order, so row r has id r + 1 and reads texts()[r], the same text the toolkit's
    // table draws in that row.
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<t_rowid>(i + 1);
    jdataview_addrows(x, kMixedRows, ids.data());
    paint_scrolling(state, x, kMixedWidth, kMixedRows);
    object_free(x);
    object_free(client);
}

// The toolkit's own table of the same rows: the same texts in every column, drawn by its model.
class ToolkitTextTable : public juce::TableListBoxModel {
  public:
    int getNumRows() override { return kMixedRows; }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override {
        g.fillAll(row % 2 ? juce::Colour(242, 242, 242) : juce::Colours::white);
    }
    void paintCell(juce::Graphics &g, int row, int, int width, int height, bool) override {
        g.setColour(juce::Colours::black);
        g.setFont(font_);
        g.drawText(texts()[static_cast<size_t>(row)], 4, 0, width - 4, height,
                   juce::Justification::centredLeft, true);
    }

  private:
    juce::Font font_{14.0f};
};

void BM_DataViewPaintMixedCellsToolkit(benchmark::State &state) {
    shuffled_rows();
    // Declared before the table, which keeps a pointer to it, so the table is destroyed first.
    ToolkitTextTable model;
    juce::TableListBox table({}, &model);
    // Column ids start at 1 because the toolkit's header does not accept 0 as an id.
    for (int i = 0; i < static_cast<int>(std::size(kMixedColumns)); ++i)
        table.getHeader().addColumn(kMixedColumns[i].name, i + 1, kMixedColumnWidth);
    table.setRowHeight(18);
    table.setSize(kMixedWidth, kPaintHeight);
    table.updateContent();
    juce::Image image(juce::Image::ARGB, kMixedWidth, kPaintHeight, true);
    int row = 0;
    for (auto _ : state) {
        row = (row + kScrollStep) % kMixedRows;
        table.scrollToEnsureRowIsOnscreen(row);
        juce::Graphics g(image);
        table.paintEntireComponent(g, false);
    }
}

BENCHMARK(BM_DataViewPaintMixedCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataViewPaintMixedCellsToolkit)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DataViewPaintVisible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataViewPaintVisibleDirect)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_IndexMapLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapPeerLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapAppendLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_IndexMapPeerAppendLookup)->Arg(1000)->Arg(100000);

} // namespace
