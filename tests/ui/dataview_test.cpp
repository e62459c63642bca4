// The data view: the row index map, then the data view with a recording client and recording
// views (rows and sections, the client messages and their answers, sorting, notifications,
// redraws from the main queue, selection and typing to select), then shown in toolkit tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "runtime/time/sched_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// gensym interns its text, so equal names give the same pointer. That is what lets the tests and
// the recording view compare symbols with ==.
t_symbol *S(const char *text) {
    return gensym(text);
}

// ----- the row index map

struct MapDeleter {
    // Lets MapPtr free the map when a test leaves early through a failed ASSERT.
    void operator()(t_indexmap *x) const { object_free(x); }
};
using MapPtr = std::unique_ptr<t_indexmap, MapDeleter>;

// Appends in the given order. An id listed twice is refused by the map, so the map can end up
// shorter than the list.
MapPtr map_of(const std::vector<t_rowid> &ids) {
    MapPtr map(indexmap_new());
    for (t_rowid id : ids)
        indexmap_append(map.get(), id);
    return map;
}

// Reads the order through the public getters, so it shows what a caller would see and not the
// stored entries.
std::vector<t_rowid> ids_of(const t_indexmap *map) {
    std::vector<t_rowid> ids;
    for (t_atom_long i = 0; i < indexmap_getcount(map); ++i)
        ids.push_back(indexmap_getid(map, i));
    return ids;
}

// Every entry's index equals its position, and every id finds its position.
void expect_consistent(const t_indexmap *map) {
    // Checks both directions, because a deletion, sort or permutation has to renumber the entries
    // it moves. An entry in the right place with an old index would pass a check of the order
    // alone.
    for (t_atom_long i = 0; i < indexmap_getcount(map); ++i) {
        EXPECT_EQ(map->entries[i]->index, i);
        EXPECT_EQ(indexmap_getindex(map, map->entries[i]->id), i);
    }
}

// Growth: 100, then by the larger of 100 and half the capacity in whole hundreds.
TEST(IndexMap, GrowsByAHundredKeepingThePositions) {
    // The ids are multiples of 7, so no id equals its position and mixing up the two shows.
    // Position 99 holds 700, which is checked again after each later growth.
    std::vector<t_rowid> ids;
    for (t_rowid id = 1; id <= 100; ++id)
        ids.push_back(id * 7);
    MapPtr map = map_of(ids);
    EXPECT_EQ(map->capacity, 100);
    indexmap_append(map.get(), 9999);
    EXPECT_EQ(map->capacity, 200);
    EXPECT_EQ(indexmap_getcount(map.get()), 101);
    ids.push_back(9999);
    EXPECT_EQ(ids_of(map.get()), ids);
    expect_consistent(map.get());
    // Half the capacity is rounded up to whole hundreds. 200 grows by 100 to 300; 300 has a half
    // of 150, rounded to 200, and becomes 500; 500 has a half of 250, rounded to 300, and becomes
    // 800.
    for (t_atom_long capacity : {300, 500, 800}) {
        // Fills the map exactly to its capacity, so that the next append has to grow it. The count
        // rises with each append, which keeps these ids distinct; a refused duplicate would leave
        // the count unchanged and the loop would not end.
        while (indexmap_getcount(map.get()) < map->capacity)
            indexmap_append(map.get(), indexmap_getcount(map.get()) + 100000);
        // A negative id cannot collide with the positive ones above.
        indexmap_append(map.get(), -capacity);
        EXPECT_EQ(map->capacity, capacity);
        EXPECT_EQ(indexmap_getid(map.get(), 99), 700);
    }
}

TEST(IndexMap, RefusesAnIdItAlreadyHolds) {
    MapPtr map = map_of({5, 6, 5});
    EXPECT_EQ(ids_of(map.get()), (std::vector<t_rowid>{5, 6}));
    // A nonzero answer keeps a ahead of b, so a > b sorts in descending order. Sorting after the
    // refusal also shows that no second entry for 5 was left behind to turn up in the result.
    indexmap_sort(
        map.get(), [](void *, t_rowid a, t_rowid b) -> t_atom_long { return a > b; }, nullptr);
    EXPECT_EQ(ids_of(map.get()), (std::vector<t_rowid>{6, 5}));
    expect_consistent(map.get());
}

TEST(IndexMap, DeletingOneRow) {
    struct Case {
        const char *name;
        t_rowid id;
        t_atom_long result;
        std::vector<t_rowid> after;
    };
    const Case cases[] = {
        {"absent id", 42, -1, {1, 2, 3, 4}},
        {"first", 1, 0, {2, 3, 4}},
        {"middle", 3, 0, {1, 2, 4}},
        {"last", 4, 0, {1, 2, 3}},
    };
    // Deleting answers 0 for a row that was there and -1 for an absent id, which leaves the map as
    // it was.
    for (const Case &c : cases) {
        MapPtr map = map_of({1, 2, 3, 4});
        EXPECT_EQ(indexmap_delete(map.get(), c.id), c.result) << c.name;
        EXPECT_EQ(ids_of(map.get()), c.after) << c.name;
        // Holds for the absent id too, so one check serves the four cases.
        EXPECT_EQ(indexmap_getindex(map.get(), c.id), -1) << c.name;
        expect_consistent(map.get());
    }
}

TEST(IndexMap, DeletingManyRowsKeepsTheOthersInOrder) {
    struct Case {
        const char *name;
        std::vector<t_rowid> remove;
        std::vector<t_rowid> after;
    };
    const Case cases[] = {
        {"some absent", {2, 77, 5, 99}, {1, 3, 4, 6}},
        {"all absent", {10, 11}, {1, 2, 3, 4, 5, 6}},
        {"listed twice", {3, 3}, {1, 2, 4, 5, 6}},
        {"every row", {6, 5, 4, 3, 2, 1}, {}},
        {"none", {}, {1, 2, 3, 4, 5, 6}},
    };
    // Ids that are absent or listed twice are skipped and the call still answers 0, so the result
    // does not tell how many rows went.
    for (const Case &c : cases) {
        MapPtr map = map_of({1, 2, 3, 4, 5, 6});
        EXPECT_EQ(indexmap_delete_multiple(map.get(), static_cast<t_atom_long>(c.remove.size()),
                                           c.remove.data()),
                  0)
            << c.name;
        EXPECT_EQ(ids_of(map.get()), c.after) << c.name;
        expect_consistent(map.get());
        // The next row must land directly after the survivors: at 0 when every row was deleted, at
        // 4 for the first case and at 6 when nothing was removed. A stale count or index would
        // show here.
        indexmap_append(map.get(), 1000);
        EXPECT_EQ(indexmap_getindex(map.get(), 1000), static_cast<t_atom_long>(c.after.size()))
            << c.name;
    }
}

// Rows keyed by id / 10: a comparison that keeps a row ahead when its key is not greater
// keeps equal keys in order; one that does so only when the key is strictly less does not.
TEST(IndexMap, SortIsTheListsMergeSort) {
    // The keys of 31, 11, 32, 12, 21 are 3, 1, 3, 1, 2. With <= the earlier of two equal keys
    // stays ahead, so 11 precedes 12 and 31 precedes 32.
    auto not_greater = [](void *, t_rowid a, t_rowid b) -> t_atom_long { return a / 10 <= b / 10; };
    auto less = [](void *, t_rowid a, t_rowid b) -> t_atom_long { return a / 10 < b / 10; };
    MapPtr map = map_of({31, 11, 32, 12, 21});
    indexmap_sort(map.get(), not_greater, nullptr);
    EXPECT_EQ(ids_of(map.get()), (std::vector<t_rowid>{11, 12, 21, 31, 32}));
    expect_consistent(map.get());
    // Starts from the sorted result above. Comparing 11 with 12 asks 1 < 1, which is false, so 12
    // moves ahead, and 32 passes 31 in the same way. Comparisons that need a stable order must
    // therefore answer true for equal keys.
    indexmap_sort(map.get(), less, nullptr);
    EXPECT_EQ(ids_of(map.get()), (std::vector<t_rowid>{12, 11, 21, 32, 31}));
    expect_consistent(map.get());
}

TEST(IndexMap, PermutingRefusesWhatIsNotAPermutation) {
    struct Case {
        std::vector<t_atom_long> from;
        bool done;
        std::vector<t_rowid> ids;
    };
    const Case cases[] = {
        {{2, 0, 1}, true, {30, 10, 20}},   {{0, 1, 2}, true, {10, 20, 30}},
        {{0, 0, 1}, false, {10, 20, 30}},  {{0, 1, 3}, false, {10, 20, 30}},
        {{1, -1, 0}, false, {10, 20, 30}}, {{1, 0}, false, {10, 20, 30}},
    };
    // Entry i of the list is the old position of the row that moves to i: {2, 0, 1} puts old row 2
    // first and turns 10, 20, 30 into 30, 10, 20. A repeated, negative or too large position, or a
    // list of the wrong length, is refused before anything moves, so the order and the indexes
    // stay intact.
    for (const Case &c : cases) {
        MapPtr map = map_of({10, 20, 30});
        EXPECT_EQ(
            indexmap_permute(map.get(), c.from.data(), static_cast<t_atom_long>(c.from.size())),
            c.done);
        EXPECT_EQ(ids_of(map.get()), c.ids);
        expect_consistent(map.get());
    }
}

TEST(IndexMap, ClearingLeavesAnEmptyMapOfTheFirstCapacity) {
    MapPtr map(indexmap_new());
    for (t_rowid id = 1; id <= 1000; ++id)
        indexmap_append(map.get(), id);
    // A thousand rows take the steps 100, 200, 300, 500, 800 and 1200.
    EXPECT_EQ(map->capacity, 1200);
    indexmap_clear(map.get());
    EXPECT_EQ(indexmap_getcount(map.get()), 0);
    EXPECT_EQ(map->capacity, 100);
    // The lookup by id has to be emptied along with the entries. Otherwise 500 would still be
    // found here and refused as a duplicate by the append below.
    EXPECT_EQ(indexmap_getindex(map.get(), 500), -1);
    indexmap_append(map.get(), 500);
    EXPECT_EQ(indexmap_getindex(map.get(), 500), 0);
}

TEST(IndexMap, AHundredThousandRowsFindTheirPositions) {
    constexpr t_rowid kRows = 100000;
    MapPtr map(indexmap_new());
    // Ids spaced 1021 apart are far from their positions, so the lookup cannot succeed by treating
    // an id as an index.
    for (t_rowid i = 0; i < kRows; ++i)
        indexmap_append(map.get(), (i + 1) * 1021);
    ASSERT_EQ(indexmap_getcount(map.get()), kRows);
    // ASSERT stops at the first wrong position, where EXPECT could print a failure for each of the
    // hundred thousand rows.
    for (t_rowid i = 0; i < kRows; ++i)
        ASSERT_EQ(indexmap_getindex(map.get(), (i + 1) * 1021), i);
    // A position outside the map, on either side, gives 0. The tests below use 0 as "no row" and
    // as the end of id lists, so real rows are numbered from 1.
    EXPECT_EQ(indexmap_getid(map.get(), kRows), 0);
    EXPECT_EQ(indexmap_getid(map.get(), -1), 0);
}

// ----- the data view

// A client with a text and a value per cell; it records the messages it receives.
struct Client {
    // The object header has to be the first member, since the same pointer is used both as a
    // Client and as a t_object.
    t_object ob;
};

// Both maps are keyed by column name and row id. A cell without an entry is one the client gives
// no answer for.
struct ClientData {
    std::map<std::pair<std::string, t_rowid>, std::string> texts;
    std::map<std::pair<std::string, t_rowid>, double> values;
    std::vector<std::string> received;
};

// Shared by the Client objects of a test, because the message functions ignore which instance they
// are called on. SetUp replaces it, so nothing recorded carries over to the next test.
ClientData g_client;

std::string cellname(t_symbol *col, t_rowid id) {
    return std::string(col->s_name) + " " + std::to_string(id);
}

// For a cell without a text the buffer stays as the caller passed it. RowsTextJoinsTheVisibleCells
// relies on such cells counting as empty.
void client_getcelltext(Client *, t_symbol *col, t_rowid id, char *text, t_atom_long size) {
    auto it = g_client.texts.find({col->s_name, id});
    if (it != g_client.texts.end()) strncpy(text, it->second.c_str(), static_cast<size_t>(size));
}

// On entry count is the room in av, on return the number of atoms written. For an unknown cell, or
// with no room, both are left alone.
void client_getcellvalue(Client *, t_symbol *col, t_rowid id, t_atom_long *count, t_atom *av) {
    auto it = g_client.values.find({col->s_name, id});
    if (it == g_client.values.end() || *count < 1) return;
    atom_setfloat(av, it->second);
    *count = 1;
}

void client_selected(Client *, t_symbol *col, t_rowid id) {
    g_client.received.push_back("selected " + cellname(col, id));
}

// Records the column argument, then the direction and the column held in the sort record. Sorting
// "name" with direction 0 gives "sortdata name 0 name", which shows that the argument and the
// record agree.
void client_sortdata(Client *, t_symbol *col, t_privatesortrec *rec) {
    g_client.received.push_back(std::string("sortdata ") + col->s_name + " " +
                                std::to_string(rec->p_fwd) + " " + rec->p_col->name->s_name);
}

// Called as a plain function: descending ids.
t_atom_long client_byid(t_rowid a, t_rowid b) {
    // Takes only the two ids, without the client as first argument. For 3 and 2 it answers 1,
    // which keeps 3 ahead.
    return a > b;
}

Client *client_new() {
    // The static is initialised on the first call only, so the class is set up once and later
    // clients share it.
    static t_class *c = [] {
        t_class *k = class_new("dataview_testclient", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(Client)), nullptr, 0, 0);
        class_addmethod(k, as_method(client_getcelltext), "getcelltext", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_selected), "selected", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_sortdata), "sortdata", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_byid), "byid", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<Client *>(object_alloc(c));
}

// A view that records each notification as text.
class RecordingView : public DataViewPeer {
  public:
    // The patcher view is only remembered, not owned; the fixture frees it.
    explicit RecordingView(t_object *pv) : pv_(pv) {}
    t_object *patcherview() const override { return pv_; }
    // The type behind arg depends on the symbol: a cell reference, a column, a row id or something
    // that is not looked at. A new notification that carries a cell or column has to be added to
    // the matching list below, or its line will hold the bare name.
    void handlenotification(t_jdataview *, t_symbol *s, void *arg) override {
        std::string line = s->s_name;
        if (cellnotification(s)) {
            auto *ref = static_cast<t_jdataview_cellref *>(arg);
            line += " row " + std::to_string(ref->row) + " column " + std::to_string(ref->column) +
                    " section " + ref->section->name->s_name + " flag " + std::to_string(ref->flag);
        } else if (columnnotification(s)) {
            line += std::string(" ") + static_cast<t_jcolumn *>(arg)->name->s_name;
        } else if (s == S("showrow")) {
            // The row id travels in the pointer value itself, so arg must not be dereferenced
            // here.
            line += " " + std::to_string(reinterpret_cast<t_rowid>(arg));
        }
        lines.push_back(line);
    }
    // Records the request without changing the selected list, so a test that needs selected rows
    // fills that list itself.
    void selectrow(t_jdataview_section *section, t_atom_long row) override {
        lines.push_back("select row " + std::to_string(row) + " of " + section->name->s_name);
    }
    // Leaves no line; its effect is visible only through the emptied list.
    void deselectall() override { selected.clear(); }
    std::vector<t_rowid> selectedrows() override { return selected; }
    // Empty unless a test fills it. A filled list plays the part of a table header whose columns
    // have been rearranged.
    std::vector<t_jcolumn *> headercolumns() override { return header; }
    void forcecellvisible(const t_jdataview_cellref &ref) override {
        lines.push_back("show row " + std::to_string(ref.row) + " column " +
                        std::to_string(ref.column));
    }

    // Tests clear this after showing a view, since being shown already sends a series of
    // notifications.
    std::vector<std::string> lines;
    std::vector<t_rowid> selected;
    std::vector<t_jcolumn *> header;

  private:
    // Tells whether arg may be read as a cell reference. Listing a symbol that carries something
    // else would make the cast in handlenotification read the wrong type.
    static bool cellnotification(t_symbol *s) {
        for (const char *name :
             {"rowchanged", "1cellchanged", "rowenabled", "cellenabled", "selectcell", "editcell"})
            if (s == S(name)) return true;
        return false;
    }
    // The same test for symbols whose arg is a column.
    static bool columnnotification(t_symbol *s) {
        for (const char *name :
             {"columnadded", "columnadded_hidden", "columndeleted", "columnnamechanged",
              "columnwidthchanged", "columnminmaxchanged", "hideablechanged", "sortablechanged",
              "draggablechanged", "visibilitychanged", "sortcolumn"})
            if (s == S(name)) return true;
        return false;
    }
    t_object *pv_;
};

std::vector<RecordingView *> g_made;

DataViewPeer *make_recording(t_jdataview *, t_object *pv, t_object *) {
    // The list owns the views and TearDown deletes them, not the data view. That lets a test read
    // a view's lines after its data view has been freed.
    g_made.push_back(new RecordingView(pv));
    return g_made.back();
}

// Patcher views stand in as plain objects, the first one numbered 1.
std::vector<Client *> g_patcherviews;

t_object *fake_patcherview(int n) {
    // Creates objects up to number n and then gives the same object for the same number, so a test
    // can name the second view's patcher as fake_patcherview(2). The vector holds pointers, so its
    // growth does not move the objects.
    while (static_cast<int>(g_patcherviews.size()) < n)
        g_patcherviews.push_back(client_new());
    return &g_patcherviews[static_cast<size_t>(n - 1)]->ob;
}

class DataView : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class has to exist before jdataview_new, and the maker has to be set before a
        // patcher view is shown, because that is when the views are made.
        jdataview_initclass();
        jdataview_setviewmaker(make_recording);
        g_client = ClientData{};
        client = client_new();
        x = jdataview_new();
        jdataview_setclient(x, &client->ob);
    }
    void TearDown() override {
        // The data view goes first because it refers to the client, the views and the patcher
        // views, which are freed after it.
        object_free(x);
        object_free(client);
        for (RecordingView *view : g_made)
            delete view;
        g_made.clear();
        for (Client *pv : g_patcherviews)
            object_free(pv);
        g_patcherviews.clear();
        // Takes the recording maker out again, so it does not stay in place beyond this test.
        jdataview_setviewmaker(nullptr);
    }
    RecordingView *show() {
        // Numbers the patcher views in the order of showing: with no view made yet this takes
        // number 1, the next call takes number 2. The maker has to run within this call, as the
        // new view is fetched from the end of g_made right after it.
        jdataview_patchervis(x, fake_patcherview(static_cast<int>(g_made.size()) + 1), nullptr);
        return g_made.back();
    }
    // Rows 1..n in the first section, with texts and values of the column "name".
    void rows(const std::vector<std::pair<std::string, double>> &cells) {
        // Ids start at 1 because 0 means no row. The cell contents are stored before the row is
        // added, so they are there whenever the data view asks. Calling this twice without
        // clearing would repeat ids that the row map refuses.
        for (size_t i = 0; i < cells.size(); ++i) {
            auto id = static_cast<t_rowid>(i + 1);
            g_client.texts[{"name", id}] = cells[i].first;
            g_client.values[{"name", id}] = cells[i].second;
            jdataview_addrow(x, id);
        }
    }
    std::vector<t_rowid> order(t_atom_long section = 0) {
        return ids_of(jdataview_getsection(x, section)->rows);
    }

    Client *client = nullptr;
    t_jdataview *x = nullptr;
};

TEST_F(DataView, StartsWithOneEmptyDefaultSection) {
    ASSERT_EQ(jdataview_getnumsections(x), 1);
    t_jdataview_section *section = jdataview_getsection(x, 0);
    EXPECT_EQ(section->name, S("default"));
    EXPECT_EQ(section->open, 1);
    EXPECT_EQ(section->hasheader, 0);
    EXPECT_EQ(jdataview_getnumrows(x), 0);
    EXPECT_EQ(x->rowheight, 18);
    EXPECT_EQ(x->fontsize, 14);
    EXPECT_EQ(x->columnheaderheight, 22);
    EXPECT_EQ(x->rowcolor2.red, 0.95);
    EXPECT_EQ(x->drawgrid, 1);
    EXPECT_EQ(x->keyfocusable, 1);
    // With no rows the answer is null and not a list holding just the closing 0, so callers must
    // test for null before reading it.
    EXPECT_EQ(jdataview_getallrowids(x), nullptr);
}

TEST_F(DataView, SectionsHoldTheirRowsAndClearingKeepsTheFirst) {
    const t_rowid first[] = {10, 11};
    jdataview_addrows(x, 2, first);
    t_jdataview_section *more = jdataview_addsection(x, "more", nullptr, 1);
    const t_rowid second[] = {20, 21, 22};
    jdataview_addrowstosection(3, x, more, second);
    EXPECT_EQ(jdataview_getnumrows(x), 5);

    struct Case {
        t_rowid id;
        t_atom_long index;
        t_jdataview_section *section;
    };
    t_jdataview_section *defaults = jdataview_getsection(x, 0);
    // The index counts within the section, so id 20 is 0 in "more" although two rows come before
    // it. An absent id gives index 0 in the first section, the same answer as for id 10, so the
    // result alone cannot tell whether the row exists.
    for (const Case &c :
         {Case{11, 1, defaults}, Case{22, 2, more}, Case{20, 0, more}, Case{99, 0, defaults}}) {
        t_jdataview_section *found = nullptr;
        EXPECT_EQ(jdataview_row2id(x, c.id, &found), c.index) << c.id;
        EXPECT_EQ(found, c.section) << c.id;
    }
    t_rowid *all = jdataview_getallrowids(x);
    ASSERT_NE(all, nullptr);
    // Sections follow each other in order and a 0 closes the list. The caller owns the memory and
    // frees it.
    EXPECT_EQ(std::vector<t_rowid>(all, all + 6), (std::vector<t_rowid>{10, 11, 20, 21, 22, 0}));
    sysmem_freeptr(all);

    jdataview_clear(x);
    EXPECT_EQ(jdataview_getnumsections(x), 1);
    // The first section must be the same object as before, so pointers to it stay usable across a
    // clear. The section "more" is no longer part of the data view from here on.
    EXPECT_EQ(jdataview_getsection(x, 0), defaults);
    EXPECT_EQ(jdataview_getnumrows(x), 0);
}

TEST_F(DataView, RowsAddedBeforeAViewAreShownByIt) {
    rows({{"a", 1}, {"b", 2}});
    // Asked before the column exists. The same request is repeated after the column is added.
    jdataview_sortcolumn(S("name"), x);
    jdataview_addcolumn(x, S("name"), nullptr);
    jdataview_sortcolumn(S("name"), x);
    x->usecharheightfont = 1;
    // The new view first gets the settings and the waiting sort request last, and that request
    // arrives once although it was made twice.
    RecordingView *view = show();
    EXPECT_EQ(view->lines,
              (std::vector<std::string>{"usecharheight", "rowheightchanged", "fontnamechanged",
                                        "fontsizechanged", "canselectchanged", "update",
                                        "keyfocuschanged", "borderchanged", "sortcolumn name"}));
    // Handing the request over also clears it, so a view shown later would not receive it again.
    EXPECT_EQ(x->pendingsortcolumn, nullptr);
    EXPECT_EQ(jdataview_getnumrows(x), 2);
    view->lines.clear();
    // With a view present the request goes straight to it.
    jdataview_sortcolumn(S("name"), x);
    EXPECT_EQ(view->lines, (std::vector<std::string>{"sortcolumn name"}));
}

// Each action, on a data view with a column "name" (and "other") and rows 1 and 2, sends
// exactly these notifications to a view.
TEST_F(DataView, ChangesNotifyEveryView) {
    struct Case {
        const char *name;
        // A plain function pointer, so the actions are lambdas without captures and get the data
        // view and column as arguments.
        void (*action)(t_jdataview *v, t_jcolumn *col);
        std::vector<std::string> lines;
    };
    const t_jrgba red{1, 0, 0, 1};
    static const t_jrgba *s_red = &red;
    // Rows are reported as positions, so id 2 appears as row 1, and column -1 stands for the whole
    // row. An absent id falls back to row 0, as in jdataview_row2id, so redrawing row 77 announces
    // row 0. A name without a column widens the redraw to "cellschanged".
    const Case cases[] = {
        {"add a row",
         [](t_jdataview *v, t_jcolumn *) { jdataview_addrow(v, 3); },
         {"numrowschanged"}},
        {"delete an absent row",
         [](t_jdataview *v, t_jcolumn *) { jdataview_deleterow(v, 9); },
         {"numrowschanged"}},
        {"close a section",
         [](t_jdataview *v, t_jcolumn *) {
             // Closing twice gives one notification: the second call changes nothing and stays
             // silent.
             jdataview_setsectionopen(0, jdataview_getsection(v, 0), v);
             jdataview_setsectionopen(0, jdataview_getsection(v, 0), v);
         },
         {"numrowschanged"}},
        {"the same width", [](t_jdataview *, t_jcolumn *c) { jcolumn_setwidth(c, 50); }, {}},
        {"a new width",
         [](t_jdataview *, t_jcolumn *c) { jcolumn_setwidth(c, 80); },
         {"columnwidthchanged name"}},
        {"visible 2", [](t_jdataview *, t_jcolumn *c) { jcolumn_setvisible(c, 2); }, {}},
        {"hide",
         [](t_jdataview *, t_jcolumn *c) { jcolumn_setvisible(c, 0); },
         {"visibilitychanged name"}},
        {"a label",
         [](t_jdataview *, t_jcolumn *c) { jcolumn_setlabel(c, S("Name")); },
         {"columnnamechanged name"}},
        {"minimum and maximum",
         [](t_jdataview *, t_jcolumn *c) {
             // Two calls, one notification: the maximum goes from its default of 100 to 300, while
             // a minimum of 50 adds no line.
             jcolumn_setminwidth(c, 50);
             jcolumn_setmaxwidth(c, 300);
         },
         {"columnminmaxchanged name"}},
        {"flags",
         [](t_jdataview *, t_jcolumn *c) {
             // Four calls, three notifications. Columns start out sortable, so setting 1 is no
             // change and only the following 0 is announced.
             jcolumn_setsortable(c, 1);
             jcolumn_setsortable(c, 0);
             jcolumn_setdraggable(c, 0);
             jcolumn_sethideable(c, 1);
         },
         {"sortablechanged name", "draggablechanged name", "hideablechanged name"}},
        {"silent column settings",
         [](t_jdataview *, t_jcolumn *c) {
             // These settings affect how later sorts and cells are handled, and views are not told
             // about them.
             jcolumn_setnumeric(c, 1);
             jcolumn_setcustomsort(c, S("byid"));
             jcolumn_setcheckbox(c, S("check"));
         },
         {}},
        {"update",
         [](t_jdataview *, t_jcolumn *c) { jcolumn_update(c, S("whatever")); },
         {"whatever"}},
        {"insert and delete a column",
         [](t_jdataview *v, t_jcolumn *) {
             t_jcolumn *third = jdataview_addcolumn_hidden(v, S("third"), S("name"));
             // Deleting takes the column out of the data view but does not free it; that is left
             // to the caller. The order matters, because the view still reads the column's name
             // during "columndeleted".
             jdataview_deletecolumn(v, third);
             object_free(third);
         },
         {"columnadded_hidden third", "columndeleted third"}},
        {"look",
         [](t_jdataview *v, t_jcolumn *) {
             // Six settings, four notifications: the gradient and the column header height are
             // changed without telling the views.
             jdataview_setheight(v, 20);
             jdataview_setrowcolor1(v, s_red);
             jdataview_setbordercolor(v, s_red);
             jdataview_setfontsize(v, 11);
             jdataview_setusegradient(v, 1);
             jdataview_setcolumnheaderheight(v, 30);
         },
         {"rowheightchanged", "rowcolorchanged", "borderchanged", "fontsizechanged"}},
        {"show a row", [](t_jdataview *v, t_jcolumn *) { jdataview_showrow(v, 2); }, {"showrow 2"}},
        {"enable a cell",
         [](t_jdataview *v, t_jcolumn *) { jdataview_enablecell(2, v, S("other"), 1); },
         {"cellenabled row 1 column OTHER section default flag 1",
          "1cellchanged row 1 column OTHER section default flag 0"}},
        {"disable a row",
         [](t_jdataview *v, t_jcolumn *) { jdataview_enablerow(1, v, 0); },
         {"rowenabled row 0 column -1 section default flag 0",
          "rowchanged row 0 column -1 section default flag 0"}},
        {"redraw a cell",
         [](t_jdataview *v, t_jcolumn *) { jdataview_redrawcell(v, S("name"), 2); },
         {"1cellchanged row 1 column NAME section default flag 0"}},
        {"redraw an absent row",
         [](t_jdataview *v, t_jcolumn *) { jdataview_redrawrow(v, 77); },
         {"rowchanged row 0 column -1 section default flag 0"}},
        {"redraw a cell of no column",
         [](t_jdataview *v, t_jcolumn *) { jdataview_redrawcell(v, S("nothing"), 2); },
         {"cellschanged"}},
        {"the hidden columns",
         [](t_jdataview *v, t_jcolumn *) { object_method(v, S("showhidden")); },
         {"showallcolumns"}},
    };
    for (const Case &c : cases) {
        // Each case gets its own data view instead of the fixture's, so changes made by one action
        // cannot silence or add notifications in the next.
        t_jdataview *dv = jdataview_new();
        t_jcolumn *col = jdataview_addcolumn(dv, S("name"), nullptr);
        t_jcolumn *other = jdataview_addcolumn(dv, S("other"), nullptr);
        const t_rowid ids[] = {1, 2};
        jdataview_addrows(dv, 2, ids);
        jdataview_patchervis(dv, fake_patcherview(1), nullptr);
        // Views of earlier cases stay in g_made until TearDown, so the one just made is at the
        // end.
        RecordingView *view = g_made.back();
        view->lines.clear();
        c.action(dv, col);
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            // Column ids are given out at run time, so the expected lines carry the marks NAME and
            // OTHER, replaced here by the real ids. Only the first occurrence is replaced, which
            // is enough as a line names one column. The capitals keep the marks apart from the
            // column names, which are in lower case.
            for (auto [mark, id] : {std::pair{"NAME", col->id}, std::pair{"OTHER", other->id}})
                if (auto at = line.find(mark); at != std::string::npos)
                    line.replace(at, strlen(mark), std::to_string(id));
            expected.push_back(line);
        }
        EXPECT_EQ(view->lines, expected) << c.name;
        object_free(dv);
    }
}

TEST_F(DataView, FreeingDuringAValueGestureTellsTheViews) {
    t_jdataview *dv = jdataview_new();
    jdataview_patchervis(dv, fake_patcherview(1), nullptr);
    RecordingView *view = g_made.back();
    view->lines.clear();
    // Set directly to put the data view in the middle of a gesture without performing one.
    dv->inchange = 1;
    object_free(dv);
    // The view is still readable here because g_made owns it. The list is exact, so freeing sends
    // nothing besides "wantfree".
    EXPECT_EQ(view->lines, (std::vector<std::string>{"wantfree"}));
}

TEST_F(DataView, ColumnsKeepTheirInsertionPlaceAndIds) {
    t_jcolumn *b = jdataview_addcolumn(x, S("b"), nullptr);
    // Ids follow the order of creation, positions the place of insertion: b is made first, yet a
    // stands before it and has the next higher id.
    t_jcolumn *a = jdataview_addcolumn(x, S("a"), S("b"));
    // An insertion place that names no column puts the new column at the end.
    t_jcolumn *c = jdataview_addcolumn(x, S("c"), S("nothing"));
    EXPECT_EQ(jdataview_getnumcolumns(x), 3);
    EXPECT_EQ(jdataview_getnthcolumn(x, 0), a);
    EXPECT_EQ(jdataview_getnthcolumn(x, 1), b);
    EXPECT_EQ(jdataview_getnthcolumn(x, 2), c);
    EXPECT_EQ(jdataview_getnthcolumn(x, 3), nullptr);
    EXPECT_EQ(b->id + 1, a->id);
    EXPECT_EQ(a->id + 1, c->id);
    EXPECT_EQ(a->insertbefore, S("b"));
    EXPECT_EQ(jdataview_getnamedcolumn(x, S("c")), c);
    EXPECT_EQ(a->width, 50);
    EXPECT_EQ(a->maxwidth, 100);
    EXPECT_EQ(a->label, S(""));
    EXPECT_EQ(a->sortdirection, 1);
    RecordingView *view = show();
    // Once a view has a header, its order answers first: position 0 is now c. Position 2 lies past
    // the two header entries and gives the third column of the data view's own order, which is c
    // as well.
    view->header = {c, b};
    EXPECT_EQ(jdataview_getnthcolumn(x, 0), c);
    EXPECT_EQ(jdataview_getnthcolumn(x, 2), c);
}

TEST_F(DataView, ColumnWidthsRoundTripThroughADictionary) {
    t_jcolumn *a = jdataview_addcolumn(x, S("a"), nullptr);
    t_jcolumn *b = jdataview_addcolumn(x, S("b"), nullptr);
    t_dictionary *d = nullptr;
    // Without a view there are no widths to save, but a dictionary is still made and the caller
    // has to free it.
    jdataview_savecolumnwidths(x, &d);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);

    RecordingView *view = show();
    view->header = {b, a};
    jcolumn_setwidth(a, 70);
    jcolumn_setvisible(b, 0);
    jdataview_savecolumnwidths(x, &d);
    // Starts at a value that neither column can be saved with, so a failed lookup would not pass
    // for a stored width.
    t_atom_long width = -1;
    EXPECT_EQ(dictionary_getlong(d, S("a"), &width), 0);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(dictionary_getlong(d, S("b"), &width), 0);
    // A hidden column is saved with width 0, so one number per column carries both the width and
    // the visibility.
    EXPECT_EQ(width, 0);
    object_free(d);

    // The reverse of saving: 0 hides a column, another width shows it and then sets that width,
    // and a name without a column is ignored. So a sends one notification and b two, visibility
    // before width.
    d = dictionary_new();
    dictionary_appendlong(d, S("a"), 0);
    dictionary_appendlong(d, S("b"), 90);
    dictionary_appendlong(d, S("nothing"), 10);
    view->lines.clear();
    jdataview_restorecolumnwidths(x, d);
    object_free(d);
    EXPECT_EQ(view->lines, (std::vector<std::string>{"visibilitychanged a", "visibilitychanged b",
                                                     "columnwidthchanged b"}));
    EXPECT_EQ(jcolumn_getvisible(a), 0);
    EXPECT_EQ(b->width, 90);
}

TEST_F(DataView, SortingByTextAndByValue) {
    struct Case {
        const char *name;
        bool numeric;
        t_atom_long fwd;
        std::vector<t_rowid> order;
    };
    // Rows 1..5: texts and values; rows 1, 3 and 5 are equal in both.
    const Case cases[] = {
        {"text ascending keeps equal rows in order", false, 1, {1, 3, 5, 4, 2}},
        {"text descending keeps equal rows in order", false, 0, {2, 4, 1, 3, 5}},
        {"value descending keeps equal rows in order", true, 0, {2, 4, 1, 3, 5}},
        {"value ascending does not", true, 1, {5, 3, 1, 4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows reuse the ids 1 to 5, so the old ones have to go first or the map would refuse
        // them and keep the order of the previous case.
        jdataview_clear(x);
        rows({{"apple", 1}, {"cherry", 3}, {"Apple", 1}, {"banana", 2}, {"APPLE", 1}});
        t_jcolumn *col = jdataview_getnamedcolumn(x, S("name"));
        // The column is looked up first so that it is added only if it is not already there.
        if (!col) col = jdataview_addcolumn(x, S("name"), nullptr);
        jcolumn_setnumeric(col, c.numeric);
        jdataview_sort(x, S("name"), c.fwd);
        // Text is compared without regard to case, which makes rows 1, 3 and 5 equal. In three
        // cases they stay in the order 1, 3, 5. Ascending by value reverses them to 5, 3, 1, the
        // effect of a strict comparison shown in SortIsTheListsMergeSort.
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(col->sortdirection, c.fwd);
    }
}

TEST_F(DataView, SortingEverySectionByTheClient) {
    t_jcolumn *col = jdataview_addcolumn(x, S("name"), nullptr);
    const t_rowid first[] = {1, 3, 2};
    jdataview_addrows(x, 3, first);
    t_jdataview_section *more = jdataview_addsection(x, "more", nullptr, 0);
    const t_rowid second[] = {4, 6, 5};
    jdataview_addrowstosection(3, x, more, second);

    // Names a method of the client, which is then asked to compare the row ids in place of the
    // texts.
    jcolumn_setcustomsort(col, S("byid"));
    jdataview_sort(x, S("name"), 0);
    EXPECT_EQ(order(0), (std::vector<t_rowid>{3, 2, 1}));
    EXPECT_EQ(order(1), (std::vector<t_rowid>{6, 5, 4}));
    // One message for each section, sent to the client in addition to the sort by its comparison.
    EXPECT_EQ(g_client.received,
              (std::vector<std::string>{"sortdata name 0 name", "sortdata name 0 name"}));

    // The client sorts by itself: the rows keep their order.
    jcolumn_setoverridesort(col, 1);
    jdataview_clear(x);
    jdataview_addrows(x, 3, first);
    jdataview_sort(x, S("name"), 1);
    EXPECT_EQ(order(0), (std::vector<t_rowid>{1, 3, 2}));
    EXPECT_EQ(col->sortdirection, 1);
    // Clearing left one section, so this sort adds a single message to the two above. The
    // direction is recorded even though the data view did not move the rows.
    EXPECT_EQ(g_client.received.size(), 3u);

    jcolumn_setoverridesort(col, 0);
    // With a comparison the client does not have, the rows stay put and no message is sent, but
    // the new direction is still recorded.
    jcolumn_setcustomsort(col, S("nosuchmethod"));
    jdataview_sort(x, S("name"), 0);
    EXPECT_EQ(order(0), (std::vector<t_rowid>{1, 3, 2}));
    EXPECT_EQ(col->sortdirection, 0);
    EXPECT_EQ(g_client.received.size(), 3u);

    // A column that is not sortable ignores the request completely: the direction stays at 0
    // although 1 was asked for.
    jcolumn_setsortable(col, 0);
    jcolumn_setcustomsort(col, nullptr);
    jdataview_sort(x, S("name"), 1);
    EXPECT_EQ(order(0), (std::vector<t_rowid>{1, 3, 2}));
    EXPECT_EQ(col->sortdirection, 0);
}

TEST_F(DataView, RowsTextJoinsTheVisibleCells) {
    jdataview_addcolumn(x, S("name"), nullptr);
    jdataview_addcolumn(x, S("kind"), nullptr);
    jcolumn_setvisible(jdataview_addcolumn(x, S("secret"), nullptr), 0);
    // Row 2 has a text only in the hidden column and row 3 only in the second visible one, which
    // covers a row with nothing to show and a row without a separator.
    g_client.texts = {{{"name", 1}, "osc"},
                      {{"kind", 1}, "signal"},
                      {{"secret", 1}, "x"},
                      {{"secret", 2}, "y"},
                      {{"kind", 3}, "control"}};
    struct Case {
        const char *name;
        std::vector<t_rowid> ids;
        const char *text; // null: the out text is left untouched
    };
    const Case cases[] = {
        {"two cells", {1}, "osc: signal\r\n"},
        {"only hidden cells", {2}, nullptr},
        {"one cell", {3}, "control\r\n"},
        {"several rows", {3, 2, 1}, "control\r\nosc: signal\r\n"},
        {"no rows", {}, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<t_rowid> ids = c.ids;
        // The function takes no count, so a 0 has to close the list.
        ids.push_back(0);
        char *text = nullptr;
        jdataview_getrowstext(x, ids.data(), &text);
        // When no row gives a visible text, the pointer is not written. Callers have to set it to
        // null beforehand, as done here.
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        sysmem_freeptr(text);
    }
    object_free(client);
    // TearDown frees this member as well, so it must not keep the pointer to the freed client.
    client = nullptr;
    jdataview_setclient(x, nullptr);
    char *text = nullptr;
    const t_rowid one[] = {1, 0};
    jdataview_getrowstext(x, one, &text);
    EXPECT_EQ(text, nullptr);
}

TEST_F(DataView, SelectingTellsTheViewsAndTheClient) {
    t_jcolumn *col = jdataview_addcolumn(x, S("name"), nullptr);
    rows({{"a", 1}, {"b", 2}, {"c", 3}});
    // Without a view the client still hears of the selection, but the data view keeps none itself:
    // the count below stays 0 and the list is null.
    jdataview_selectcell(x, S("name"), 2);
    EXPECT_EQ(g_client.received, (std::vector<std::string>{"selected name 2"}));
    EXPECT_EQ(jdataview_getnumselectedrows(x), 0);
    EXPECT_EQ(jdataview_getselectedrowsforview(nullptr, x), nullptr);

    RecordingView *first = show();
    RecordingView *second = show();
    first->lines.clear();
    second->lines.clear();
    // Only the view of the named patcher selects the row, while both views get "selectcell". Id 3
    // is at position 2, hence "row 2", whereas the client is told the id.
    jdataview_selectcellinview(x, fake_patcherview(2), S("name"), 3);
    const std::string select =
        "selectcell row 2 column " + std::to_string(col->id) + " section default flag 0";
    EXPECT_EQ(first->lines, (std::vector<std::string>{select}));
    EXPECT_EQ(second->lines, (std::vector<std::string>{"select row 2 of default", select}));
    // Without a column, or with row 0, there is nothing to report, so the client's list gains only
    // the message from the call above.
    jdataview_selectcell(x, nullptr, 3);
    jdataview_selectcell(x, S("name"), 0);
    EXPECT_EQ(g_client.received, (std::vector<std::string>{"selected name 2", "selected name 3"}));

    // Selected rows come back in the view's own order, 3 before 1, and not in the order of the
    // data view.
    first->selected = {3, 1};
    EXPECT_EQ(jdataview_getnumselectedrows(x), 2);
    t_rowid *selected = jdataview_getselectedrowsforview(fake_patcherview(1), x);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::vector<t_rowid>(selected, selected + 3), (std::vector<t_rowid>{3, 1, 0}));
    sysmem_freeptr(selected);
    jdataview_deleteselectedrows(x);
    EXPECT_EQ(order(), (std::vector<t_rowid>{2}));
    // The recording view empties its list only in deselectall, so the 0 shows that deleting the
    // rows also dropped the selection.
    EXPECT_EQ(jdataview_getnumselectedrows(x), 0);
}

TEST_F(DataView, ACorruptClientIsReportedAndNotSent) {
    jdataview_addcolumn(x, S("name"), nullptr);
    jdataview_addrow(x, 1);
    t_object corrupt;
    // A zeroed header is not that of a live object. The check has to happen before a method is
    // called, and it ends in a console message.
    std::memset(&corrupt, 0, sizeof corrupt);
    jdataview_setclient(x, &corrupt);
    // Has to exist before the call, since it collects only what is posted from here on.
    ConsoleCapture console;
    jdataview_selectcell(x, S("name"), 1);
    EXPECT_TRUE(console.posted("zgetfn (selected): corrupt object"));
}

// Requests without a row or column wait for the queue element and cost one redraw however
// often they come; requests from another thread wait for the main queue.
TEST_F(DataView, RedrawsFromTheQueue) {
    jdataview_addcolumn(x, S("name"), nullptr);
    jdataview_addrow(x, 5);
    RecordingView *view = show();
    // Serves the main queue until the view has enough lines. The limit on passes turns a
    // notification that does not arrive into a failed check instead of an endless loop.
    auto service_until = [&](size_t lines) {
        for (int pass = 0; pass < 1000 && view->lines.size() < lines; ++pass)
            sched_dequeue();
    };
    service_until(0);
    // Lets work queued by showing the view run before the lines are cleared, so that it is not
    // counted below.
    sched_dequeue();
    view->lines.clear();
    // Four ways of asking without a full cell: row 0, an empty column name, a null column and a
    // column with row 0. None of them is sent at once, and together they end in one
    // "cellschanged".
    jdataview_redrawrow(x, 0);
    jdataview_redrawcell(x, S(""), 5);
    jdataview_redrawcell(x, nullptr, 5);
    jdataview_redrawcell(x, S("name"), 0);
    EXPECT_TRUE(view->lines.empty());
    service_until(1);
    // One more pass after the first line arrived, so a second redraw would show up in the
    // comparison.
    sched_dequeue();
    EXPECT_EQ(view->lines, (std::vector<std::string>{"cellschanged"}));

    view->lines.clear();
    std::thread worker([&] {
        // On the main thread both requests would notify at once, as ChangesNotifyEveryView shows.
        // From a worker they are queued, because views may only be told on the main thread.
        jdataview_redrawcell(x, S("nothing"), 5);
        jdataview_redrawrow(x, 5);
    });
    // Joining first makes the next check meaningful: the requests have been made and still nothing
    // has arrived, because the queue has not been served yet.
    worker.join();
    EXPECT_TRUE(view->lines.empty());
    service_until(2);
    // The queue keeps the order in which the worker asked.
    EXPECT_EQ(view->lines,
              (std::vector<std::string>{"cellschanged",
                                        "rowchanged row 0 column -1 section default flag 0"}));
}

// The editor opens 300 ms after the request, by the scheduler's logical time.
TEST_F(DataView, EditingACellWaitsThreeHundredMilliseconds) {
    t_jcolumn *col = jdataview_addcolumn(x, S("name"), nullptr);
    rows({{"a", 1}, {"b", 2}});
    RecordingView *view = show();
    view->lines.clear();
    double now = 0;
    // The due time is counted from the scheduler's time at the request, so it is read just before
    // editing is asked for.
    scheduler_gettime(scheduler_main(), &now);
    jdataview_editcell(x, S("name"), 2);
    double early = now + 299;
    // Polling with a given time moves the scheduler there without real waiting: at 299 ms nothing
    // may happen, at 300 ms the editor opens.
    sched_poll(1, &early);
    EXPECT_TRUE(view->lines.empty());
    double due = now + 300;
    sched_poll(1, &due);
    EXPECT_EQ(view->lines,
              (std::vector<std::string>{"editcell row 1 column " + std::to_string(col->id) +
                                        " section default flag 0"}));
}

// The type-select column's texts sorted case-insensitively: apple (2), Apricot (4), banana (1),
// BANDIT (3), cherry (5).
TEST_F(DataView, TypingSelectsTheRowWithTheLongestCommonStart) {
    t_jcolumn *col = jdataview_addcolumn(x, S("name"), nullptr);
    rows({{"banana", 0}, {"apple", 0}, {"BANDIT", 0}, {"Apricot", 0}, {"cherry", 0}});
    struct Case {
        const char *typed;
        const char *selected; // null: nothing
    };
    // Among equally long common starts the first in sorted order wins: "ap" fits apple and Apricot
    // and takes apple, and "bz" shares one letter with banana and BANDIT and takes banana. With
    // nothing in common the place in the order decides: "0" sorts before the texts and gives
    // apple, while "d" and "zz" sort after them and give cherry.
    const Case cases[] = {
        {"ap", "selected name 2"}, {"apr", "selected name 4"}, {"BAND", "selected name 3"},
        {"bz", "selected name 1"}, {"d", "selected name 5"},   {"0", "selected name 2"},
        {"zz", "selected name 5"}, {"chx", "selected name 5"},
    };
    // Until a column is chosen for it, typing selects nothing.
    jdataview_typeselect(x, "ap");
    EXPECT_TRUE(g_client.received.empty());
    jdataview_settypeselectcolumn(x, col);
    for (const Case &c : cases) {
        g_client.received.clear();
        jdataview_typeselect(x, c.typed);
        EXPECT_EQ(g_client.received, (std::vector<std::string>{c.selected})) << c.typed;
    }
    // The texts are kept from the first search on, so this change is not seen yet: "aa" shares one
    // letter with apple and Apricot, and apple comes first.
    g_client.texts[{"name", 3}] = "aaa";
    g_client.received.clear();
    jdataview_typeselect(x, "aa");
    EXPECT_EQ(g_client.received, (std::vector<std::string>{"selected name 2"}));
    // Empty input ends the search, and the next one reads the texts again and finds "aaa" in row
    // 3.
    jdataview_typeselect(x, "");
    g_client.received.clear();
    jdataview_typeselect(x, "aa");
    EXPECT_EQ(g_client.received, (std::vector<std::string>{"selected name 3"}));
}

// ----- the data view shown in toolkit tables

std::vector<DataViewComponent *> g_components;

DataViewPeer *make_component(t_jdataview *x, t_object *pv, t_object *box) {
    // The cast needs the concrete type, because the tests reach into the toolkit table, which the
    // DataViewPeer interface does not offer.
    auto *view = static_cast<DataViewComponent *>(dataviewcomponent_make(x, pv, box));
    g_components.push_back(view);
    return view;
}

class DataViewTable : public DataView {
  protected:
    void SetUp() override {
        DataView::SetUp();
        // Replaces the recording maker set by the base, and has to do so before the patcher view
        // is shown. g_made therefore stays empty in these tests, so show() must not be used in
        // them.
        jdataview_setviewmaker(make_component);
        name = jdataview_addcolumn(x, S("name"), nullptr);
        kind = jdataview_addcolumn(x, S("kind"), nullptr);
        rows({{"b", 2}, {"a", 1}, {"c", 3}});
        // This section has a header and the first one has none, so the table has one row that
        // belongs to no row id.
        more = jdataview_addsection(x, "more", nullptr, 1);
        const t_rowid ids[] = {4, 5};
        jdataview_addrowstosection(2, x, more, ids);
        jdataview_patchervis(x, fake_patcherview(1), nullptr);
        view = g_components.back();
        view->setSize(300, 200);
    }
    void TearDown() override {
        // Detaches the component from the data view before it is deleted. The base then frees the
        // data view, which no longer refers to it.
        jdataview_patcherinvis(x, nullptr);
        for (DataViewComponent *c : g_components)
            delete c;
        g_components.clear();
        DataView::TearDown();
    }
    juce::TableHeaderComponent &header() { return view->table().getHeader(); }

    t_jcolumn *name = nullptr;
    t_jcolumn *kind = nullptr;
    t_jdataview_section *more = nullptr;
    DataViewComponent *view = nullptr;
};

TEST_F(DataViewTable, ShowsTheRowsOfOpenSectionsInTheirColumns) {
    // The section "more" has a header row before its rows.
    EXPECT_EQ(view->getNumRows(), 6);
    EXPECT_EQ(header().getNumColumns(false), 2);
    EXPECT_EQ(header().getColumnIdOfIndex(1, false), kind->id);
    EXPECT_EQ(view->rowid(3), 0);
    EXPECT_EQ(view->rowid(4), 4);
    EXPECT_EQ(view->tablerow(more, 1), 5);
    EXPECT_EQ(view->table().getRowHeight(), 18);
    jdataview_setsectionopen(0, jdataview_getsection(x, 0), x);
    // Closing the first section takes its three rows out of the table and leaves the header, 4 and
    // 5. A row in a closed section has no table row and gives -1.
    EXPECT_EQ(view->getNumRows(), 3);
    EXPECT_EQ(view->rowid(1), 4);
    EXPECT_EQ(view->tablerow(jdataview_getsection(x, 0), 1), -1);
    jdataview_setsectionopen(1, jdataview_getsection(x, 0), x);

    t_jcolumn *first = jdataview_addcolumn(x, S("first"), S("name"));
    EXPECT_EQ(header().getColumnIdOfIndex(0, false), first->id);
    // The position now comes from the table's header, so this also shows that the header and the
    // data view agree on the order.
    EXPECT_EQ(jdataview_getnthcolumn(x, 0), first);
    jcolumn_setwidth(kind, 80);
    EXPECT_EQ(header().getColumnWidth(kind->id), 80);
    jcolumn_setvisible(kind, 0);
    EXPECT_FALSE(header().isColumnVisible(kind->id));
    // The table drops the column during this call, so the column must be freed only afterwards.
    jdataview_deletecolumn(x, first);
    object_free(first);
    EXPECT_EQ(header().getNumColumns(false), 2);
}

TEST_F(DataViewTable, SelectsTheRowOfACellAndReportsIt) {
    jdataview_selectcell(x, S("name"), 4);
    // The argument is a table row: three rows and a section header come before id 4, so its table
    // row happens to be 4 as well.
    EXPECT_TRUE(view->table().isRowSelected(4));
    t_rowid *selected = jdataview_getselectedrowsforview(nullptr, x);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected[0], 4);
    EXPECT_EQ(selected[1], 0);
    sysmem_freeptr(selected);
    EXPECT_EQ(g_client.received, (std::vector<std::string>{"selected name 4"}));
    // While several rows may not be selected, selecting all leaves the single selected row as it
    // was.
    jdataview_selectallforview(nullptr, x);
    EXPECT_EQ(jdataview_getnumselectedrows(x), 1);
    // Written directly to the field, which the table does not notice. The notification makes it
    // take over the new setting.
    x->canselectmultiple = 1;
    jdataview_notify(x, S("canselectchanged"), nullptr);
    jdataview_selectallforview(nullptr, x);
    // Five and not six: the header row of "more" is not counted as a selected row.
    EXPECT_EQ(jdataview_getnumselectedrows(x), 5);
}

TEST_F(DataViewTable, TheHeaderSortsAndHidesThroughTheDataView) {
    header().setSortColumnId(name->id, true);
    // The toolkit reports header changes later from its message loop, so the loop has to run
    // before the data view has sorted. Ascending, the texts a, b, c belong to the ids 2, 1, 3.
    EXPECT_TRUE(run_loop_until([&] { return order() == std::vector<t_rowid>{2, 1, 3}; }, 30000));
    // The change goes from the table to the data view here, the opposite way to
    // jcolumn_setvisible.
    header().setColumnVisible(kind->id, false);
    EXPECT_TRUE(run_loop_until([&] { return kind->hidden == 1; }, 30000));
}

TEST_F(DataViewTable, AnUnknownNotificationIsReported) {
    ConsoleCapture console;
    // The component looks up notifications by name, so a name it does not know ends in a console
    // message that quotes it instead of being dropped silently.
    jdataview_notify(x, S("nonsense"), nullptr);
    EXPECT_TRUE(console.posted("DataViewComponent::handleNotification: unknown notification "
                               "[nonsense]"));
}

} // namespace
