// The data view component: a data view shown as a hierarchical table, driven by injected mouse
// and key events: a view of 100,000 rows, sorting by the header, selection and its
// notifications, redraws asked from another thread, typing to select, the columns' widths,
// cell components, and the look in pixels.
#include <gtest/gtest.h>

#include <strings.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "tests/graphics/windowed_support.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

// Row n's name and kind; the client records what it is told.
struct ClientState {
    // Row ids start at 1, so the name of row id is at index id - 1.
    std::vector<std::string> names;
    std::map<t_rowid, t_atom_long> kinds;
    std::map<t_rowid, t_atom_long> checks;
    std::vector<std::string> received;
    // Counts text requests made off the main thread. It is atomic because such a request would
    // come from the worker thread, and the redraw test requires it to stay 0.
    std::atomic<int> offmain{0};
    std::atomic<int> texts{0};
};

// The client's methods are plain functions and the Client object holds no data, so they reach the
// current test's state here. It is valid from SetUp until the end of TearDown, and no client
// method may run outside that span.
ClientState *g_state = nullptr;

struct Client {
    t_object ob;
};

// Any column other than "kind" gets the row's name, which includes the check and menu columns some
// tests add. An id past the last name gives an empty text.
void client_getcelltext(Client *, t_symbol *col, t_rowid id, char *text, t_atom_long size) {
    if (!systhread_ismainthread()) ++g_state->offmain;
    ++g_state->texts;
    std::string value = col == gensym("kind") ? std::to_string(g_state->kinds[id])
                        : id <= static_cast<t_rowid>(g_state->names.size())
                            ? g_state->names[static_cast<size_t>(id - 1)]
                            : "";
    strncpy(text, value.c_str(), static_cast<size_t>(size));
}

void client_getcellvalue(Client *, t_symbol *col, t_rowid id, t_atom_long *count, t_atom *av) {
    // On entry the count is the room in av, on return the number of atoms written; with no room
    // nothing is touched.
    if (*count < 1) return;
    // A map lookup creates a missing entry as 0, so a row that was never checked reads as
    // unchecked.
    atom_setlong(av, col == gensym("check") ? g_state->checks[id] : g_state->kinds[id]);
    *count = 1;
}

void client_record(const std::string &line) {
    g_state->received.push_back(line);
}

void client_selected(Client *, t_symbol *col, t_rowid id) {
    client_record("selected " + std::string(col->s_name) + " " + std::to_string(id));
}

void client_selectedrow(Client *, t_rowid id) {
    client_record("selectedrow " + std::to_string(id));
}

void client_doubleclick(Client *, t_symbol *col, t_rowid id) {
    client_record("doubleclick " + std::string(col->s_name) + " " + std::to_string(id));
}

void client_setcheck(Client *, t_symbol *, t_rowid id, t_atom_long argc, t_atom *argv) {
    // The value is stored before the call is logged, so the next getcellvalue for this row returns
    // it. That is how the check box comes to show its new state after the return key.
    if (argc > 0) g_state->checks[id] = atom_getlong(argv);
    client_record("setcheck " + std::to_string(id));
}

// Logs the symbols it is given, such as "setname 1 hi", and "?" for an atom of another type. The
// stored name does not change, which is why the label test finds "fig" in the editor on its second
// edit too.
void client_setname(Client *, t_symbol *, t_rowid id, t_atom_long argc, t_atom *argv) {
    std::string line = "setname " + std::to_string(id);
    for (t_atom_long i = 0; i < argc; ++i)
        line += std::string(" ") +
                (atom_gettype(argv + i) == ATOM_SYM ? atom_getsym(argv + i)->s_name : "?");
    client_record(line);
}

// Together with client_endname this brackets a change of value, so the log shows whether the value
// message came between the two.
void client_beginname(Client *, t_symbol *, t_rowid id) {
    client_record("begin " + std::to_string(id));
}

void client_endname(Client *, t_symbol *, t_rowid id) {
    client_record("end " + std::to_string(id));
}

// The clue of a cell: its column and row.
void client_clue(Client *, t_symbol *col, t_rowid id, char **headline, char **text, char *lookup,
                 char *colour) {
    // The caller receives pointers into these strings, so they must outlive the call. The next
    // clue overwrites them.
    static std::string h, t;
    h = col->s_name;
    t = std::to_string(id);
    *headline = h.data();
    *text = t.data();
    *lookup = 0;
    *colour = 1;
}

// Fills the cell red through the patcher view's drawing context.
void client_paint(Client *, t_object *pv, t_symbol *col, t_rowid id, double width, double height,
                  t_atom_long selected) {
    t_jgraphics *g = patcherview_get_jgraphics(pv);
    // Logged before the context is checked, so the log shows the request even when there is
    // nothing to draw on.
    client_record("paint " + std::string(col->s_name) + " " + std::to_string(id) + " " +
                  std::to_string(static_cast<int>(width)) + "x" +
                  std::to_string(static_cast<int>(height)) + " " + std::to_string(selected));
    if (!g) return;
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    // The context's origin is the corner of the cell, not of the table, so a rectangle from 0, 0
    // with the given size covers exactly this cell.
    jgraphics_rectangle(g, 0, 0, width, height);
    jgraphics_fill(g);
}

// The menu of the "level" column: four entries, a separator among them, "mid" disabled, "hi"
// ticked; a row of id 2 has one entry only.
void client_getcellmenu(Client *, t_symbol *, t_rowid id, t_atom_long *count, t_atom **atoms,
                        char **enable, t_atom_long *ticked) {
    // Positions matter here: counted from 0, entry 2 is disabled and entry 3 is ticked. The menu's
    // answer counts from 1 with the separator included, so an answer of 4 means "hi".
    const char *items[] = {"lo", "-", "mid", "hi"};
    // The single entry of row 2 serves the case where activating the cell must open no menu. Both
    // arrays are allocated anew on each call and left to the caller.
    const t_atom_long n = id == 2 ? 1 : 4;
    *atoms = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(n) * sizeof(t_atom)));
    *enable = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(n)));
    for (t_atom_long i = 0; i < n; ++i) {
        atom_setsym(*atoms + i, gensym(items[i]));
        (*enable)[i] = i == 2 ? 0 : 1;
    }
    *count = n;
    *ticked = 3;
}

Client *client_new() {
    // The static initialiser registers the class once per process, although the fixture makes two
    // of these objects for every test.
    static t_class *c = [] {
        t_class *k = class_new("dataviewcomponent_testclient", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(Client)), nullptr, 0, 0);
        // as_method drops a function's signature, so the compiler cannot notice a mismatch. Each
        // function's parameters must match what the sender of that message passes.
        class_addmethod(k, as_method(client_getcelltext), "getcelltext", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_selected), "selected", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_selectedrow), "selectedrow", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_doubleclick), "doubleclick", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_setcheck), "setcheck", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_paint), "paintcell", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_clue), "cellclue", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_setname), "setname", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_beginname), "beginname", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_endname), "endname", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_getcellmenu), "getcellmenu", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<Client *>(object_alloc(c));
}

// A patcher view with the two attributes the component reads.
struct PatcherView {
    // The header has to come first: the object is handed around as a t_object pointer, and the
    // attributes are found by their offsets from its start.
    t_object ob;
    double zoomfactor;
    t_atom_long active;
};

t_object *patcherview_new(double zoom, t_atom_long active) {
    static t_class *c = [] {
        t_class *k = class_new("dataviewcomponent_testview", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(PatcherView)), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                         offsetof(PatcherView, zoomfactor)));
        class_addattr(k, attr_offset_new("active", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(PatcherView, active)));
        return k;
    }();
    auto *pv = static_cast<PatcherView *>(object_alloc(c));
    // The fields are written directly after allocation; the attributes read the same memory
    // through their offsets. The caller frees the object with object_free.
    pv->zoomfactor = zoom;
    pv->active = active;
    return &pv->ob;
}

std::vector<std::string> g_clues;

// Puts a clue into one comparable string. A null part becomes "-" and flags appear only when set,
// so the test client's clue for row 1 of the name column reads "name/1 colour".
void record_clue(const char *headline, const char *text, bool lookup, bool colour) {
    g_clues.push_back(std::string(headline ? headline : "-") + "/" + (text ? text : "-") +
                      (lookup ? " lookup" : "") + (colour ? " colour" : ""));
}

void record_clear() {
    g_clues.push_back("clear");
}

// Milliseconds as the component sees them. The typing test sets this by hand, so it can pass a
// pause without waiting for one.
juce::uint32 g_now = 0;
juce::uint32 test_clock() {
    return g_now;
}

// The data view asks for its view through a maker that returns the base type. Keeping the concrete
// component here lets show pick it up once jdataview_patchervis has run.
DataViewComponent *g_made = nullptr;

DataViewPeer *make_component(t_jdataview *x, t_object *pv, t_object *box) {
    g_made = static_cast<DataViewComponent *>(dataviewcomponent_make(x, pv, box));
    return g_made;
}

// Each test gets a data view with a client and two sortable columns, "name" and the numeric
// "kind". Most of the setup that depends on rows happens in show, so a test can add columns or
// change settings before calling it.
class DataViewComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jdataview_initclass();
        state = std::make_unique<ClientState>();
        g_state = state.get();
        // The maker must be in place before show calls jdataview_patchervis, because that call is
        // where the component is made.
        jdataview_setviewmaker(make_component);
        dataviewcomponent_setclock(test_clock);
        client = client_new();
        // A second Client object takes the patcher view's place. It has neither of the attributes
        // that PatcherView adds, so the zoom test builds views of its own.
        patcherview = client_new();
        x = jdataview_new();
        jdataview_setclient(x, &client->ob);
        name = jdataview_addcolumn(x, gensym("name"), nullptr);
        kind = jdataview_addcolumn(x, gensym("kind"), nullptr);
        // Numeric makes sorting compare the cell values from getcellvalue instead of the texts, as
        // the sort reference below assumes.
        jcolumn_setnumeric(kind, 1);
        jcolumn_setsortable(name, 1);
        jcolumn_setsortable(kind, 1);
    }
    void TearDown() override {
        if (view) {
            // The data view has to give up the component before the fixture deletes it. Only then
            // is the data view freed, and g_state is cleared last, since the objects freed before
            // it may still send messages to the client.
            jdataview_patcherinvis(x, &patcherview->ob);
            delete view;
        }
        object_free(x);
        object_free(client);
        object_free(patcherview);
        jdataview_setviewmaker(nullptr);
        dataviewcomponent_setclock(nullptr);
        g_state = nullptr;
    }
    // Rows 1..n named by the texts, kinds counting down; then the view, 300 x 200.
    void show(const std::vector<std::string> &names) {
        // The names must be in place before the rows are added, since adding or showing rows can
        // already ask for their texts.
        state->names = names;
        std::vector<t_rowid> ids;
        for (size_t i = 0; i < names.size(); ++i) {
            ids.push_back(static_cast<t_rowid>(i + 1));
            // The kinds run against the ids: three rows get 3, 2 and 1. An ascending sort by kind
            // therefore reverses the order in which the rows were added.
            state->kinds[ids.back()] = static_cast<t_atom_long>(names.size() - i);
        }
        jdataview_addrows(x, static_cast<t_atom_long>(ids.size()), ids.data());
        jdataview_patchervis(x, &patcherview->ob, nullptr);
        view = g_made;
        view->setSize(300, 200);
        // Lays the rows out at the new size at once, so that click and getComponentForRowNumber
        // find row components without running the message loop.
        view->table().updateContent();
    }
    // The ids of the first section from top to bottom, read from the data view's own index map and
    // not from what the table displays.
    std::vector<t_rowid> order() {
        std::vector<t_rowid> ids;
        t_indexmap *rows = jdataview_getsection(x, 0)->rows;
        for (t_atom_long i = 0; i < indexmap_getcount(rows); ++i)
            ids.push_back(indexmap_getid(rows, i));
        return ids;
    }
    juce::MouseEvent event(juce::Component &c, juce::Point<int> at, juce::ModifierKeys mods = {}) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                                at.toFloat(), juce::Time(), 1, false);
    }
    // A press and release on the row's cell of the column, with the modifiers.
    void click(int row, int columnId, juce::ModifierKeys mods = {}) {
        juce::Component *rowComponent = view->table().getComponentForRowNumber(row);
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_NE(rowComponent, nullptr) << row;
        juce::Rectangle<int> cell = view->table().getCellPosition(columnId, row, false);
        juce::MouseEvent e = event(*rowComponent, cell.getCentre(), mods);
        // Both halves are sent because a JUCE list box may select on the press or, for a row that
        // is already selected, wait for the release.
        rowComponent->mouseDown(e);
        rowComponent->mouseUp(e);
    }
    // Only what lies under the pixel is painted. The custom paint check relies on this: one sample
    // in a cell gives one paint message.
    juce::Colour pixel(int x0, int y0) {
        return view->createComponentSnapshot({x0, y0, 1, 1}, false).getPixelAt(0, 0);
    }

    std::unique_ptr<ClientState> state;
    Client *client = nullptr;
    Client *patcherview = nullptr;
    t_jdataview *x = nullptr;
    t_jcolumn *name = nullptr;
    t_jcolumn *kind = nullptr;
    // Owned by the fixture and deleted in TearDown; it stays null in a test that never calls show.
    DataViewComponent *view = nullptr;
};

TEST_F(DataViewComponentTest, AHundredThousandRowsShowAndScroll) {
    std::vector<std::string> names;
    for (int i = 1; i <= 100000; ++i)
        names.push_back("row " + std::to_string(i));
    show(names);
    HierarchicalTableListBox &table = view->table();
    EXPECT_EQ(view->getNumRows(), 100000);
    EXPECT_EQ(table.getRowContainingPosition(10, table.getHeader().getHeight() + 1), 0);
    state->texts = 0;
    view->createComponentSnapshot(view->getLocalBounds());
    int firstpaint = state->texts;
    EXPECT_GT(firstpaint, 0);
    // The bound is 2 * 2 * (11 + 2) = 52: eleven whole rows of 18 pixels fit in 200, with two more
    // for rows cut off at the edges, times two columns, times two for repeated requests. Asking
    // for every cell would take 200,000.
    EXPECT_LT(firstpaint, 2 * 2 * (200 / 18 + 2)) << "only the visible rows are asked for";

    jdataview_showrow(x, 100000);
    // The last visible pixel line of the rows, in the table's coordinates. The maximum visible
    // height leaves out a horizontal scroll bar, so the point does not fall on one.
    int bottom = table.getViewport()->getY() + table.getViewport()->getMaximumVisibleHeight() - 1;
    EXPECT_EQ(table.getRowContainingPosition(10, bottom), 99999);
    ASSERT_NE(table.getComponentForRowNumber(99999), nullptr);
    EXPECT_EQ(view->rowid(99999), 100000);
    state->texts = 0;
    view->createComponentSnapshot(view->getLocalBounds());
    // Scrolled to the end, the view may show one more partly visible row than at the top, and a
    // row has two cells.
    EXPECT_LE(state->texts, firstpaint + 2);
    EXPECT_GT(state->texts, 0);
}

TEST_F(DataViewComponentTest, HeaderClicksSortThroughTheDataView) {
    show({"pear", "apple", "fig"});
    struct Case {
        t_jcolumn *column;
        int clicks;
        std::vector<t_rowid> order;
        t_atom_long direction;
    };
    // The ids are pear 1, apple 2 and fig 3, so names ascending give 2, 3, 1. Their kinds are 3, 2
    // and 1, so kinds ascending give 3, 2, 1. A second click on the same header turns the order
    // round and the direction becomes 0.
    const Case cases[] = {
        {name, 1, {2, 3, 1}, 1},
        {name, 2, {1, 3, 2}, 0},
        {kind, 1, {3, 2, 1}, 1},
        {kind, 2, {1, 2, 3}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column->name->s_name + std::string(" ") + std::to_string(c.clicks));
        juce::TableHeaderComponent &header = view->table().getHeader();
        // Forgets the previous case's sort column. Otherwise the first click on a column that is
        // still current would reverse it instead of starting it ascending.
        header.setSortColumnId(0, true);
        for (int i = 0; i < c.clicks; ++i)
            header.columnClicked(static_cast<int>(c.column->id), {});
        // The header announces a new sort order from the message queue, so the rows change only
        // once the loop runs.
        EXPECT_TRUE(run_loop_until([&] { return order() == c.order; }, 30000));
        EXPECT_EQ(c.column->sortdirection, c.direction);
    }
    // Sorting can also be asked of the data view without a header click, and must reach the same
    // ascending order as the first case.
    jdataview_sortcolumn(gensym("name"), x);
    EXPECT_TRUE(run_loop_until([&] { return order() == std::vector<t_rowid>{2, 3, 1}; }, 30000));
}

TEST_F(DataViewComponentTest, SelectionByClicksAndKeysTellsTheClient) {
    show({"a", "b", "c", "d", "e"});
    x->canselectmultiple = 1;
    // The field was written directly, so the view learns of it only through this notification.
    // Without it the shift and command clicks could not be relied on to extend the selection.
    jdataview_notify(x, gensym("canselectchanged"), nullptr);
    HierarchicalTableListBox &table = view->table();
    const int nameid = static_cast<int>(name->id);
    struct Step {
        const char *what;
        std::function<void()> act;
        std::vector<t_rowid> selected;
        std::vector<std::string> received;
    };
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    // Each step starts from the selection the previous one left. Rows count from 0 and ids from 1,
    // so a click on row 1 selects id 2. Extending to row 3 selects 2, 3 and 4 but reports only the
    // clicked row, and key moves report the row without a column.
    const Step steps[] = {
        {"click", [&] { click(1, nameid); }, {2}, {"selectedrow 2", "selected name 2"}},
        {"shift click",
         [&] { click(3, nameid, shift); },
         {2, 3, 4},
         {"selectedrow 4", "selected name 4"}},
        {"command click",
         [&] { click(0, nameid, command); },
         {1, 2, 3, 4},
         {"selectedrow 1", "selected name 1"}},
        {"down key",
         [&] { table.keyPressed(juce::KeyPress(juce::KeyPress::downKey)); },
         {2},
         {"selectedrow 2"}},
        {"up key at the top stays",
         [&] {
             // The first press goes from row 1 to row 0. The second has nowhere to go and must
             // send nothing, hence a single "selectedrow 1" for two presses.
             table.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
             table.keyPressed(juce::KeyPress(juce::KeyPress::upKey));
         },
         {1},
         {"selectedrow 1"}},
        {"double click",
         [&] {
             // Only the double click itself is sent, without a press before it, so the selection
             // stays on id 1 while the client hears about id 5.
             juce::Component *row = table.getComponentForRowNumber(4);
             row->mouseDoubleClick(
                 event(*row, table.getCellPosition(nameid, 4, false).getCentre()));
         },
         {1},
         {"doubleclick name 5"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        state->received.clear();
        step.act();
        EXPECT_EQ(view->selectedrows(), step.selected);
        EXPECT_EQ(state->received, step.received);
    }
}

TEST_F(DataViewComponentTest, ARedrawAskedFromAnotherThreadRunsOnTheMainThread) {
    show({"a", "b", "c"});
    kind->component = kCellLabel;
    // The component kind was set directly in the column, so the view has to be told before it has
    // a label for the cell.
    jdataview_notify(x, gensym("cellschanged"), nullptr);
    auto *label = dynamic_cast<LabelCustomComponent *>(
        view->getCellComponent(jdataview_getsection(x, 0), 1, static_cast<int>(kind->id)));
    ASSERT_NE(label, nullptr);
    // Row 1 is id 2, and with three rows its kind is 3 - 1 = 2.
    EXPECT_EQ(label->text(), "2");
    state->kinds[2] = 42;
    state->texts = 0;
    // The worker is joined before anything is checked, so the unchanged label afterwards shows
    // that the request was only queued, not carried out late by chance.
    std::thread worker([&] { jdataview_redrawcell(x, gensym("kind"), 2); });
    worker.join();
    EXPECT_EQ(label->text(), "2") << "nothing is asked on the worker";
    EXPECT_TRUE(run_loop_until(
        [&] {
            // Serves the runtime's queue on this thread at every turn, which lets the redraw asked
            // for by the worker run here and fetch 42.
            sched_dequeue();
            return label->text() == "42";
        },
        30000));
    EXPECT_EQ(state->offmain, 0);
}

TEST_F(DataViewComponentTest, TypingSelectsAndAPauseStartsTheTextAgain) {
    show({"banana", "abba", "apple"});
    jdataview_settypeselectcolumn(x, name);
    HierarchicalTableListBox &table = view->table();
    // Starts on apple, so the first key has to move the selection to pass.
    table.selectRow(2);
    struct Key {
        juce::uint32 at;
        char key;
        t_rowid selected;
    };
    // At 10000 "a" finds abba, id 2. At 10500 the text has grown to "ap" and finds apple, id 3.
    // The pause of 1200 before "b" starts a new text and finds banana, id 1. The space 100 later
    // makes "b ", which matches no row and leaves the selection alone.
    const Key keys[] = {{10000, 'a', 2}, {10500, 'p', 3}, {11700, 'b', 1}, {11800, ' ', 1}};
    for (const Key &k : keys) {
        g_now = k.at;
        // The typed character is passed as well as the key code, as a real key event would carry
        // it, because typing to select works on text.
        table.keyPressed(juce::KeyPress(k.key, {}, static_cast<juce::juce_wchar>(k.key)));
        EXPECT_EQ(view->selectedrows(), std::vector<t_rowid>{k.selected}) << k.key;
    }
}

TEST_F(DataViewComponentTest, ColumnWidthsKeepTheirLimitsAndTheRightColumnFills) {
    jcolumn_setmaxwidth(name, 150);
    show({"a"});
    juce::TableHeaderComponent &header = view->table().getHeader();
    jcolumn_setwidth(name, 400);
    EXPECT_EQ(header.getColumnWidth(static_cast<int>(name->id)), 150);
    // A width of 0 asks for the automatic width, which is 100 at normal size; the zoom test scales
    // the same value.
    name->width = 0;
    EXPECT_EQ(view->getColumnAutoSizeWidth(nullptr, static_cast<int>(name->id)), 100);

    jcolumn_setminwidth(kind, 20);
    jcolumn_setmaxwidth(kind, 1000);
    x->autosizerightcolumn = 1;
    view->setSize(400, 200);
    jdataview_notify(x, gensym("cellschanged"), nullptr);
    // What remains for the right column: the visible row width, less one pixel, less the name
    // column held at its limit of 150.
    int free =
        view->table().getVisibleRowWidth() - 1 - header.getColumnWidth(static_cast<int>(name->id));
    EXPECT_EQ(header.getColumnWidth(static_cast<int>(kind->id)), free);
    // At 100 wide the remainder would be 100 - 1 - 150, which is negative, so the column has to
    // keep the width it had.
    view->setSize(100, 200);
    jdataview_notify(x, gensym("cellschanged"), nullptr);
    EXPECT_EQ(header.getColumnWidth(static_cast<int>(kind->id)), free) << "no room: unchanged";
}

TEST_F(DataViewComponentTest, ACheckBoxCellFlipsThroughTheClientOnReturn) {
    t_jcolumn *check = jdataview_addcolumn(x, gensym("check"), nullptr);
    jcolumn_setvaluemsg(check, gensym("setcheck"), nullptr, nullptr);
    check->component = kCellCheckBox;
    show({"a", "b"});
    auto *box = dynamic_cast<CheckBoxCustomComponent *>(
        view->getCellComponent(jdataview_getsection(x, 0), 0, static_cast<int>(check->id)));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->checked());
    // The return key acts on the selected row, so the row with the check box must be selected
    // first.
    view->table().selectRow(0);
    state->received.clear();
    view->table().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(state->checks[1], 1);
    EXPECT_TRUE(box->checked());
    // The row is given by its id, 1, not by its place in the table. The second return then has to
    // stay silent, which is why the log below holds just the one "setcheck 1" from the first.
    jdataview_enablecell(1, x, gensym("check"), 0);
    EXPECT_FALSE(box->isEnabled());
    view->table().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(state->received, std::vector<std::string>{"setcheck 1"});
}

// What the last menu showed, item by item: "text", "text (off)", "text (ticked)" or "---".
std::vector<std::string> g_menu;
// The answer that answer_menu gives, counted from 1 with separators included; 0 means that nothing
// was chosen.
int g_menuchoice = 0;

// Takes the place of the real popup, which would wait for a user: it writes down the entries and
// answers at once. A g_menu that is still empty afterwards means no menu was opened.
int answer_menu(juce::PopupMenu &menu, juce::Component &, int) {
    g_menu.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        // Disabled is tested before ticked, so an entry that is both would be written as "(off)"
        // only.
        g_menu.push_back(item.isSeparator ? "---"
                                          : item.text.toStdString() + (!item.isEnabled ? " (off)"
                                                                       : item.isTicked ? " (ticked)"
                                                                                       : ""));
    }
    return g_menuchoice;
}

TEST_F(DataViewComponentTest, AMenuCellSetsTheChosenAtomThroughTheClient) {
    t_jcolumn *level = jdataview_addcolumn(x, gensym("level"), nullptr);
    jcolumn_setvaluemsg(level, gensym("setname"), gensym("beginname"), gensym("endname"));
    level->component = kCellMenu;
    show({"a", "b"});
    // The tracker is shared by all menu cells, so the previous one is kept and put back at the end
    // of the test.
    t_menucell_tracker previous = menucell_settracker(answer_menu);
    // The component is looked up at every use, so no pointer is held while a change of value may
    // be refreshing the cells.
    auto cell = [&](int row) {
        return dynamic_cast<MenuCustomComponent *>(
            view->getCellComponent(jdataview_getsection(x, 0), row, static_cast<int>(level->id)));
    };
    ASSERT_NE(cell(0), nullptr);
    state->received.clear();
    g_menuchoice = 4;
    EXPECT_TRUE(cell(0)->activate());
    EXPECT_EQ(g_menu, (std::vector<std::string>{"lo", "---", "mid (off)", "hi (ticked)"}));
    EXPECT_EQ(state->received, (std::vector<std::string>{"begin 1", "setname 1 hi", "end 1"}));

    struct Case {
        const char *what;
        int row;
        int choice;
        bool enabled;
        bool opens;
    } quiet[] = {
        {"nothing chosen", 0, 0, true, true},
        {"a list of one entry opens no menu", 1, 1, true, false},
        {"a disabled cell opens no menu", 0, 1, false, false},
    };
    for (const Case &c : quiet) {
        g_menu.clear();
        state->received.clear();
        g_menuchoice = c.choice;
        // Cases share row 0, so the cell is enabled again after each round; otherwise the state of
        // one case would leak into the next.
        cell(c.row)->setEnabled(c.enabled);
        cell(c.row)->activate();
        EXPECT_TRUE(state->received.empty()) << c.what;
        EXPECT_EQ(!g_menu.empty(), c.opens) << c.what;
        cell(c.row)->setEnabled(true);
    }
    menucell_settracker(previous);
}

TEST_F(DataViewComponentTest, RowsGridAndTheAreaBelowInPixels) {
    t_jrgba select = {0, 0, 1, 1};
    jdataview_setselectcolor(x, &select);
    show({"a", "b"});
    HierarchicalTableListBox &table = view->table();
    int top = table.getY() + table.getViewport()->getY();
    // The last pixel column of "name" carries the grid line; samples for the row colours stay 5
    // pixels left of it. Black at alpha 0.2 leaves 255 * 0.8 = 204, or 0xcc, of each channel:
    // 0000cc over the blue selection, cccccc over white.
    int edge = table.getX() + table.getHeader().getColumnPosition(0).getRight() - 1;
    table.selectRow(0);
    EXPECT_EQ(pixel(edge - 5, top + 9), juce::Colour(0xff0000ffu)) << "the select colour";
    EXPECT_EQ(pixel(edge - 5, top + 18 + 9), juce::Colour::fromFloatRGBA(0.95f, 0.95f, 0.95f, 1))
        << "row colour 2";
    EXPECT_EQ(pixel(edge - 5, top + 2 * 18 + 9), juce::Colours::white) << "a stripe below";
    // Only two rows exist, yet the alternating colours go on below them: place 2 is white again
    // and place 3 grey.
    EXPECT_EQ(pixel(edge - 5, top + 3 * 18 + 9),
              juce::Colour::fromFloatRGBA(0.95f, 0.95f, 0.95f, 1));
    // Black at alpha 0.2 over white, in the row and continued below the rows.
    for (int y : {top + 9, top + 9 + 18 * 2, top + 9 + 18 * 4})
        EXPECT_EQ(pixel(edge, y),
                  y == top + 9 ? juce::Colour(0xff0000cc) : juce::Colour(0xffcccccc))
            << y;
    // With the custom colour on, the component leaves showing the selection to the client and
    // paints row 0 in its ordinary colour.
    jdataview_setcustomselectcolor(x, 1);
    EXPECT_EQ(pixel(edge - 5, top + 9), juce::Colours::white) << "custom: the row colour";

    jcolumn_setcustompaint(kind, gensym("paintcell"));
    state->received.clear();
    int kindx = table.getX() + table.getHeader().getColumnPosition(1).getX();
    juce::Colour painted = pixel(kindx + 5, top + 18 + 9);
    EXPECT_EQ(painted.getRed(), 255);
    EXPECT_LT(painted.getGreen(), 8) << "the client's red over the row";
    // Id 2 is row 1, which is not selected, hence the final 0. The cell is 50 wide and 18 high,
    // and the single sample caused a single paint.
    EXPECT_EQ(state->received, std::vector<std::string>{"paint kind 2 50x18 0"});
    EXPECT_EQ(patcherview_get_jgraphics(&patcherview->ob), nullptr) << "released after the paint";
}

// The rows' order is the one the list's merge sort gives with the row comparisons: ascending
// values take the right row on ties, descending values and texts keep the left.
struct Reference {
    ClientState *state;
    bool numeric;
    bool fwd;
};

// Nonzero means that a stays in front of b. For two kinds of 3, the upward test 3 > 3 is false and
// b goes first, while the downward test is its negation and keeps a in front.
t_atom_long reference_before(void *context, t_rowid a, t_rowid b) {
    auto *r = static_cast<Reference *>(context);
    if (r->numeric) {
        double first = static_cast<double>(r->state->kinds[a]);
        double second = static_cast<double>(r->state->kinds[b]);
        return r->fwd ? second > first : !(second > first);
    }
    // Case is ignored, so "Apple" and "apple" are equal keys, as are "pear" and "PEAR", and their
    // order depends on the tie rule alone.
    int order = strcasecmp(r->state->names[static_cast<size_t>(a - 1)].c_str(),
                           r->state->names[static_cast<size_t>(b - 1)].c_str());
    return r->fwd ? order <= 0 : order >= 0;
}

TEST_F(DataViewComponentTest, SortingKeepsTheMergeSortsOrderOfEqualKeys) {
    std::vector<std::string> names;
    const char *words[] = {"pear", "Apple", "apple", "fig", "PEAR", ""};
    // Since 7 leaves 1 when divided by 6, this walks through the six words in turn, so each key
    // occurs well over a hundred times.
    for (int i = 0; i < 1000; ++i)
        names.push_back(words[(i * 7) % 6]);
    show(names);
    // Replaces the kinds that show gave out. Ids 1 to 5 get 3, 1, 4, 2 and 0, and the pattern
    // repeats, so 200 rows share each value.
    for (t_rowid id = 1; id <= 1000; ++id)
        state->kinds[id] = static_cast<t_atom_long>((id * 13) % 5);
    struct Case {
        t_jcolumn *column;
        bool numeric;
        bool fwd;
    };
    for (const Case &c : {Case{kind, true, true}, Case{kind, true, false}, Case{name, false, true},
                          Case{name, false, false}}) {
        SCOPED_TRACE(std::string(c.numeric ? "values " : "texts ") + (c.fwd ? "up" : "down"));
        // The order of equal keys depends on where the rows stood before. The reference list
        // therefore starts from the very order that the data view is about to sort, which is the
        // result of the previous case.
        std::vector<t_rowid> before = order();
        t_indexmap *expected = indexmap_new();
        for (t_rowid id : before)
            indexmap_append(expected, id);
        Reference reference{state.get(), c.numeric, c.fwd};
        indexmap_sort(expected, reference_before, &reference);
        jdataview_sort(x, c.column->name, c.fwd ? 1 : 0);
        std::vector<t_rowid> sorted = order();
        for (t_atom_long i = 0; i < 1000; ++i) {
            ASSERT_EQ(sorted[static_cast<size_t>(i)], indexmap_getid(expected, i)) << i;
            // Checks the map in the other direction: after a sort, looking up an id must give the
            // place where that id now stands.
            ASSERT_EQ(
                indexmap_getindex(jdataview_getsection(x, 0)->rows, sorted[static_cast<size_t>(i)]),
                i);
        }
        object_free(expected);
    }
}

TEST_F(DataViewComponentTest, ThePatcherViewsZoomAndActivityReachTheTable) {
    struct Case {
        double zoom;
        t_atom_long active;
        int autosize;
        juce::uint8 selectalpha;
    };
    t_jrgba select = {0, 0, 1, 1};
    jdataview_setselectcolor(x, &select);
    show({"a"});
    name->width = 0;
    // The automatic width of 100 grows with the zoom to 150 and 200. An inactive patcher view
    // paints the selection at about half opacity, 128 of 255.
    const Case cases[] = {{1.0, 1, 100, 255}, {1.5, 1, 150, 255}, {2.0, 0, 200, 128}};
    for (const Case &c : cases) {
        t_object *pv = patcherview_new(c.zoom, c.active);
        // Built directly on the stack and not through the maker, so it is not the fixture's view
        // and must be detached before it goes out of scope.
        DataViewComponent zoomed(x, pv);
        zoomed.buildtable(pv);
        EXPECT_EQ(zoomed.getColumnAutoSizeWidth(nullptr, static_cast<int>(name->id)), c.autosize);
        // The image starts out transparent, so the alpha read back is that of the painted
        // selection alone.
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(image);
        zoomed.paintRowBackground(g, jdataview_getsection(x, 0), 0, 10, 10, true);
        EXPECT_NEAR(image.getPixelAt(5, 5).getAlpha(), c.selectalpha, 1) << c.zoom;
        // Detached while its patcher view still exists, since that view is freed on the next line.
        zoomed.detach();
        object_free(pv);
    }
}

TEST_F(DataViewComponentTest, HoveringACellShowsItsClueAndLeavingClearsIt) {
    jcolumn_setcellcluemsg(name, gensym("cellclue"));
    jcolumn_setcellcluemsg(kind, gensym("cellclue"));
    dataviewcomponent_setcluehooks(record_clue, record_clear);
    g_clues.clear();
    show({"a", "b"});
    view->setTopLeftPosition(100, 100);
    // Mouse events go in through the window's peer, which a component has only once it is on the
    // desktop.
    view->addToDesktop(0);
    view->setVisible(true);
    HierarchicalTableListBox &table = view->table();
    const auto moveTo = [&](juce::Point<int> at) {
        // The real pointer is moved along with the injected event, so code that asks the desktop
        // where the mouse is gets the same answer as the event gives.
        juce::Desktop::setMousePosition(view->localPointToGlobal(at));
        view->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                          at.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation,
                                          juce::Time::currentTimeMillis());
    };
    auto cell = [&](int columnId, int row) {
        // The cell's position is relative to the table; adding the table's own position makes it
        // relative to the view, which is what moveTo expects.
        return table.getCellPosition(columnId, row, true).getCentre() + table.getPosition();
    };
    moveTo(cell(static_cast<int>(name->id), 0));
    // Still inside the same cell, so this move must produce neither a new clue nor a clear. The
    // last move, to y 190, lies below both rows and leaves the cells.
    moveTo(cell(static_cast<int>(name->id), 0) + juce::Point<int>(2, 1));
    moveTo(cell(static_cast<int>(kind->id), 1));
    moveTo({5, 190});
    EXPECT_EQ(g_clues,
              (std::vector<std::string>{"name/1 colour", "clear", "kind/2 colour", "clear"}));
    view->removeFromDesktop();
    dataviewcomponent_setcluehooks(nullptr, nullptr);
}

TEST_F(DataViewComponentTest, ALabelCellEditsItsTextIntoTheClient) {
    jcolumn_setvaluemsg(name, gensym("setname"), gensym("beginname"), gensym("endname"));
    name->component = kCellLabel;
    show({"apple", "fig"});
    // The first field is the row's place counted from 0, so 1 means "fig", whose id is 2 in the
    // messages below.
    t_jdataview_cellref ref = {1, name->id, jdataview_getsection(x, 0), 0};
    const auto edit = [&](const char *text, int key) {
        jdataview_notify(x, gensym("editcell"), &ref);
        juce::TextEditor *editor = view->getCellEditor();
        ASSERT_NE(editor, nullptr);
        // Holds on the second edit as well, because the client logs a new name without storing it.
        EXPECT_EQ(editor->getText(), "fig");
        editor->setText(text);
        EXPECT_EQ(view->hasEditorText(), *text != 0);
        editor->keyPressed(juce::KeyPress(key));
        // The editor tells its listeners of return and escape from its message queue.
        EXPECT_TRUE(run_loop_until([&] { return view->getCellEditor() == nullptr; }, 30000));
    };
    edit("pear", juce::KeyPress::returnKey);
    EXPECT_EQ(state->received, (std::vector<std::string>{"begin 2", "setname 2 pear", "end 2"}));
    state->received.clear();
    edit("plum", juce::KeyPress::escapeKey);
    EXPECT_TRUE(state->received.empty()) << "escape keeps the value and begins no change";
    state->received.clear();
    jdataview_notify(x, gensym("editcell"), &ref);
    ASSERT_NE(view->getCellEditor(), nullptr);
    view->getCellEditor()->setText("plum");
    // Sent while the editor is open with changed text: the editor must go away without passing
    // "plum" on. The data view itself still exists, so the next edit request can be made, and
    // TearDown frees it later.
    jdataview_notify(x, gensym("wantfree"), nullptr);
    EXPECT_EQ(view->getCellEditor(), nullptr) << "the rows are gone with the data view";
    jdataview_notify(x, gensym("editcell"), &ref);
    EXPECT_TRUE(state->received.empty()) << "nothing reaches a data view that is being freed";
    EXPECT_EQ(view->getNumRows(), 0);
}

} // namespace
