// The boxes that try data views by hand, on a virtual display: "fcb"'s grid of numbers, its
// colours and selection; "jdatatest"'s texts, values, cell kinds, posts, columns, sorting by its
// own comparison and drawing parameters; "jdatatreetest"'s tree of a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "ui/datatest/datatest.h"
#include "ui/datatree/jdatatree.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/hierarchicalsections.h"
#include "ui/dataview/indexmap.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek.h"

namespace {

// Holds the component most recently built by make_view. It is how the fixture gets hold of a view
// that the box creates by itself.
DataViewComponent *g_view = nullptr;

// Installed through jdataview_setviewmaker, so it runs whenever a data view needs a component. It
// delegates to dataviewcomponent_make and records the result on the way, so the tests drive a real
// component.
DataViewPeer *make_view(t_jdataview *x, t_object *pv, t_object *box) {
    g_view = static_cast<DataViewComponent *>(dataviewcomponent_make(x, pv, box));
    return g_view;
}

// A patcher view as the boxes see it: it keeps the component a box hands it.
struct FakeView {
    // The object header has to stay the first member: tests pass &view->ob to the box, and
    // fakeview_setcontained gets the same address back as a FakeView pointer.
    t_object ob;
    juce::Component *contained;
};

// Keeps the bare pointer without taking ownership; DataTreeTestBoxTest::tree reads it afterwards.
// The second argument is ignored.
void *fakeview_setcontained(FakeView *v, t_object *, juce::Component *c) {
    v->contained = c;
    return nullptr;
}

FakeView *fakeview_new() {
    // The function-local static builds the class on the first call and reuses it for later tests
    // in the same process. object_alloc takes the class pointer directly, so no lookup by name is
    // involved.
    static t_class *c = [] {
        t_class *k = class_new("datatest_fakeview", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(FakeView)), nullptr, 0, 0);
        class_addmethod(k, as_method(fakeview_setcontained), "setcontainedcomponent", ATOM_CCALL,
                        0);
        return k;
    }();
    auto *v = static_cast<FakeView *>(object_alloc(c));
    // Starts as null so that a box that never hands over a component is seen as null by tree(),
    // not as a stray pointer.
    v->contained = nullptr;
    return v;
}

// Builds a message's arguments when they are all integers. Messages with a float or a symbol fill
// their atoms by hand.
std::vector<t_atom> longs(std::initializer_list<t_atom_long> values) {
    std::vector<t_atom> out(values.size());
    size_t i = 0;
    for (t_atom_long v : values)
        atom_setlong(&out[i++], v);
    return out;
}

class DataTestBoxesTest : public ::testing::Test {
  protected:
    // The classes are set up before a box is made from them, and make_view is installed before a
    // box is shown; otherwise g_view would stay null and make() would return null.
    void SetUp() override {
        jdataview_initclass();
        jdatatree_initclass();
        fcb_initclass();
        jdatatest_initclass();
        jdatatreetest_initclass();
        jdataview_setviewmaker(make_view);
        patcher = new_patcher();
        view = fakeview_new();
    }
    void TearDown() override {
        if (box) {
            // The box has to hear that its view is going while patcher, view and component still
            // exist. The component is deleted after that, and deleting a null shown does nothing
            // for boxes without a data view.
            object_method(box, gensym("freepatcherview"), &view->ob);
            delete shown;
        }
        object_free(patcher);
        object_free(view);
        // Takes make_view out again so that the hook does not outlive the test that installed it.
        jdataview_setviewmaker(nullptr);
    }
    // Makes the box of the class and shows it in the fake view; its data view's component, or
    // null for a box without one.
    DataViewComponent *make(const char *vekclass) {
        box = &new_box(patcher, std::string(R"({"vekclass": ")") + vekclass + "\"}")->b_ob;
        EXPECT_NE(box, nullptr);
        // Cleared just before the message that creates the view, so a component left from an
        // earlier box cannot be mistaken for this one's.
        g_view = nullptr;
        object_method(box, gensym("newpatcherview"), &view->ob);
        shown = g_view;
        // A new JUCE component has no size; this gives the view an area to lay its table out in.
        // Tests that look at pixels or cell components set larger bounds themselves.
        if (shown) shown->setSize(400, 300);
        return shown;
    }
    // Valid just for boxes whose struct is laid out as a t_dataviewbox, since the cast checks
    // nothing. The tree tests do not use it, nor the helpers built on it.
    t_jdataview *dv() { return reinterpret_cast<t_dataviewbox *>(box)->dv; }
    // Component calls identify columns by numeric id while the tests use names, so this
    // translates. An unknown name gives -1.
    int column(const char *name) {
        t_jcolumn *c = jdataview_getnamedcolumn(dv(), gensym(name));
        return c ? static_cast<int>(c->id) : -1;
    }
    t_jdataview_section *section(int i) { return jdataview_getsection(dv(), i); }
    // The text the view shows in the cell of the section's row.
    std::string text(const char *col, int row, int sectionindex = 0) {
        // Starts as an empty string, so a cell for which nothing is written reads as "" and not as
        // leftover bytes.
        char buffer[64] = "";
        shown->getCellText(section(sectionindex), row, column(col), buffer, sizeof buffer);
        return buffer;
    }
    void send(const char *selector, const std::vector<t_atom> &args) {
        // The call takes non-const atoms, hence the cast. The null result pointer means a method's
        // return value is dropped.
        object_method_typed(box, gensym(selector), static_cast<t_atom_long>(args.size()),
                            const_cast<t_atom *>(args.data()), nullptr);
    }
    // Lists row ids in the order of the section's index map. Ids stay with their rows, so after a
    // sort the list shows where each one went: {2, 1} means row 2 now comes first.
    std::vector<t_rowid> rows(int sectionindex) {
        std::vector<t_rowid> out;
        t_indexmap *map = section(sectionindex)->rows;
        for (t_atom_long i = 0; i < indexmap_getcount(map); ++i)
            out.push_back(indexmap_getid(map, i));
        return out;
    }

    t_jpatcher *patcher = nullptr;
    FakeView *view = nullptr;
    t_object *box = nullptr;
    DataViewComponent *shown = nullptr;
};

TEST_F(DataTestBoxesTest, FcbShowsItsGridAndStoresWhatItIsGiven) {
    ASSERT_NE(make("fcb"), nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv()), 10);
    // The starting value is symmetric in i and j: row 3, column 5 gives 20 + 15 = 35, and so would
    // row 5, column 3. These checks cannot tell rows from columns; the setcell checks below, with
    // 2 and 3, settle that the row comes first.
    EXPECT_EQ(text("c 0", 0), "20.00");
    EXPECT_EQ(text("c 5", 3), "35.00") << "cell (i, j) starts at 20 + i * j";
    EXPECT_EQ(text("c 9", 9), "101.00");

    t_atom cell[3];
    atom_setlong(cell, 2);
    atom_setlong(cell + 1, 3);
    atom_setfloat(cell + 2, 7.5);
    send("setcell", {cell[0], cell[1], cell[2]});
    EXPECT_EQ(text("c 3", 2), "7.50") << "row 3, column c 3";
    send("setcell", longs({2, 4, 9}));
    EXPECT_EQ(text("c 4", 2), "9.00") << "a long is a value too";
    // Valid indices run from 0 to 9, so 10 is the first one past the end, tried as row and then as
    // column, and -1 is the last one before the start.
    send("setcell", longs({10, 0, 1}));
    send("setcell", longs({0, 10, 1}));
    send("setcell", longs({-1, 0, 1}));
    EXPECT_EQ(text("c 0", 0), "20.00") << "outside the grid nothing changes";

    // Replaces the starting value 20 + 1 * 1 = 21.
    shown->setCellValueFloat(section(0), 1, column("c 1"), 2.25);
    EXPECT_EQ(text("c 1", 1), "2.25") << "an edit reaches the grid through setcellvalue";
    // The cell shows 2.25, yet its value as a long is 0 and not 2: the grid's numbers are visible
    // through the cell text, not through this call.
    EXPECT_EQ(shown->getCellValueLong(section(0), 1, column("c 1")), 0);

    // One of each makes the grid 11 by 11. Cell (10, 10) lies in both the new row and the new
    // column, and (0, 10) in an old row. The starting formula would give 120 and 20 there, so 0.00
    // shows that it is not applied to added cells.
    send("addrow", {});
    send("addcolumn", {});
    EXPECT_EQ(jdataview_getnumrows(dv()), 11);
    EXPECT_EQ(text("c 10", 10), "0.00") << "new cells are 0";
    EXPECT_EQ(text("c 10", 0), "0.00");
}

TEST_F(DataTestBoxesTest, FcbColoursRowsColumnsAndSelectedCells) {
    ASSERT_NE(make("fcb"), nullptr);
    // Selects row 1, column 2 by message, while the next line selects row 3, column 0 as a click
    // would. Both selections have to hold at once for the table below.
    send("list", longs({1, 2}));
    shown->selectForClick(section(0), 3, column("c 0"));
    struct Case {
        int row;
        const char *col;
        juce::Colour colour;
    };
    // Even rows start from 0.8 grey and odd rows from white, and an odd column takes 0.1 off the
    // red: 0.8 becomes 0.7, and 1.0 becomes 0.9. Selection replaces both rules with 0.67 grey;
    // without it the last two cells would be white.
    const Case cases[] = {
        {0, "c 0", juce::Colour::fromFloatRGBA(0.8f, 0.8f, 0.8f, 1)},
        {0, "c 1", juce::Colour::fromFloatRGBA(0.7f, 0.8f, 0.8f, 1)},
        {1, "c 0", juce::Colour::fromFloatRGBA(1.0f, 1.0f, 1.0f, 1)},
        {1, "c 1", juce::Colour::fromFloatRGBA(0.9f, 1.0f, 1.0f, 1)},
        {1, "c 2", juce::Colour::fromFloatRGBA(0.67f, 0.67f, 0.67f, 1)}, // "list 1 2"
        {3, "c 0", juce::Colour::fromFloatRGBA(0.67f, 0.67f, 0.67f, 1)}, // clicked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.col);
        // Zeroed first, so an unanswered call leaves black, which matches none of the expected
        // colours.
        t_jrgba rgba = {0, 0, 0, 0};
        // The method wants the row's id, not its position, so the position goes through the index
        // map first. The column is passed as its name.
        object_method(box, gensym("getcellcolor"), gensym(c.col),
                      indexmap_getid(section(0)->rows, c.row), static_cast<t_atom_long>(0), &rgba);
        // Both sides become 8-bit JUCE colours, which absorbs the difference between the box's
        // doubles and the floats above. Alpha is fixed at 1 and so is not compared.
        EXPECT_EQ(juce::Colour::fromFloatRGBA(static_cast<float>(rgba.red),
                                              static_cast<float>(rgba.green),
                                              static_cast<float>(rgba.blue), 1),
                  c.colour);
    }
}

TEST_F(DataTestBoxesTest, FcbReportsItsScrollBarCall) {
    ASSERT_NE(make("fcb"), nullptr);
    // Capturing starts after the box is made, so the exact comparison below covers just what
    // setscroll posts.
    ConsoleCapture console;
    send("setscroll", longs({0}));
    EXPECT_EQ(console.texts(), std::vector<std::string>{"scroller call succeeded"});
}

TEST_F(DataTestBoxesTest, JdatatestAnswersItsFixedData) {
    ASSERT_NE(make("jdatatest"), nullptr);
    ASSERT_EQ(jdataview_getnumsections(dv()), 3) << "the unnamed first section stays empty";
    EXPECT_STREQ(section(1)->name->s_name, "section one");
    EXPECT_STREQ(section(2)->name->s_name, "section two");
    // Row ids run on across the sections, so section two begins at 3. Positions, which the cell
    // calls take, start again at 0 in each section.
    EXPECT_EQ(rows(0), std::vector<t_rowid>{});
    EXPECT_EQ(rows(1), (std::vector<t_rowid>{1, 2}));
    EXPECT_EQ(rows(2), (std::vector<t_rowid>{3, 4}));
    struct Case {
        const char *col;
        int section, row;
        const char *text;
    };
    // The texts depend on the row's id, not its position. Section 2, position 0 is id 3, hence
    // "3--3" in column three; section 1, position 1 is id 2, and column two doubles it to "4".
    const Case cases[] = {
        {"one", 1, 0, "1--1"},  {"two", 1, 1, "4"},     {"three", 2, 0, "3--3"},
        {"four", 2, 1, "0--4"}, {"five", 1, 0, "0--1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(text(c.col, c.row, c.section), c.text);
    }
    // Position 1 of section two is row id 4, and 2 * 4 = 8.
    EXPECT_EQ(shown->getCellValueLong(section(2), 1, column("two")), 8) << "twice the row";
    EXPECT_TRUE(shown->isCellEditable(section(1), 0, column("one")));
    // Asking changes the next answer, so the test compares two calls in a row instead of expecting
    // a fixed first value.
    bool first = shown->isCellEditable(section(1), 0, column("two"));
    EXPECT_NE(shown->isCellEditable(section(1), 0, column("two")), first)
        << "column two alternates";
}

TEST_F(DataTestBoxesTest, JdatatestPaintsEachColumnInItsColourDarkerOnOddRows) {
    ASSERT_NE(make("jdatatest"), nullptr);
    shown->setBounds(0, 0, 600, 300);
    // Brings the table up to date with its rows at the new size before cell positions are read
    // from it.
    shown->table().updateContent();
    struct Case {
        const char *col;
        int item;
        juce::Colour colour;
    };
    // Item 1 is the odd row: each channel is scaled by 0.9, so 215, 232, 137 becomes about 194,
    // 209, 123.
    const Case cases[] = {
        {"one", 0, juce::Colour(198, 198, 198)},
        {"two", 0, juce::Colour(215, 232, 137)},
        {"two", 1,
         juce::Colour::fromFloatRGBA(215 * 0.9f / 255, 232 * 0.9f / 255, 137 * 0.9f / 255, 1)},
        {"four", 0, juce::Colour(239, 211, 225)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.col) + " " + std::to_string(c.item));
        // The table numbers its rows in one run for the whole view, so a section and an item
        // within it have to be turned into a table row.
        const int row = hierarchical_sectionitemtorow(*shown, section(1), c.item);
        // getCellPosition answers in the table's coordinates, but the snapshot is taken of the
        // whole view, so the rectangle is converted to the view's.
        const juce::Rectangle<int> cell = shown->getLocalArea(
            &shown->table(), shown->table().getCellPosition(column(c.col), row, true));
        const juce::Point<int> at(cell.getX() + 3, cell.getBottom() - 4); // clear of the text
        // Renders a single pixel, so its position inside the image is (0, 0) whatever the cell's
        // place in the view.
        const juce::Colour got =
            shown->createComponentSnapshot({at.x, at.y, 1, 1}, false).getPixelAt(0, 0);
        // A difference of one step per channel is allowed, because scaling by 0.9 and converting
        // to 8 bits may round either way.
        EXPECT_NEAR(got.getRed(), c.colour.getRed(), 1);
        EXPECT_NEAR(got.getGreen(), c.colour.getGreen(), 1);
        EXPECT_NEAR(got.getBlue(), c.colour.getBlue(), 1);
    }
}

TEST_F(DataTestBoxesTest, JdatatestGivesColumnFiveACellOfTheRowsKind) {
    ASSERT_NE(make("jdatatest"), nullptr);
    shown->setBounds(0, 0, 600, 300);
    shown->table().updateContent();
    struct Case {
        int section, row;
        t_atom_long kind;
    };
    // Here the kind is chosen per row: ids 1 to 4 give a check box, a label, a slider and a colour
    // cell in turn.
    const Case cases[] = {
        {1, 0, kCellCheckBox}, {1, 1, kCellLabel}, {2, 0, kCellSlider}, {2, 1, kCellColor}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        DataTableComponent *cell =
            shown->getCellComponent(section(c.section), c.row, column("five"));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->kind(), c.kind);
    }
    DataTableComponent *check = shown->getCellComponent(section(1), 0, column("four"));
    ASSERT_NE(check, nullptr) << "column four is a check-box column";
    EXPECT_EQ(check->kind(), kCellCheckBox);
}

TEST_F(DataTestBoxesTest, JdatatestStoresChecksAndValuesAndSaysWhatItWasTold) {
    ASSERT_NE(make("jdatatest"), nullptr);
    shown->setCellValueLong(section(2), 0, column("four"), 1);
    // Reading back both rows of the section shows that the check is stored per row: id 3 becomes 1
    // while id 4 stays 0.
    EXPECT_EQ(shown->getCellValueLong(section(2), 0, column("four")), 1);
    EXPECT_EQ(shown->getCellValueLong(section(2), 1, column("four")), 0);

    // Opened after the check-box edit above, so the list compared below holds the messages of the
    // three column five edits alone.
    ConsoleCapture console;
    shown->setCellValueFloat(section(1), 0, column("five"), 0.5);
    shown->setCellValueFloat(section(2), 0, column("five"), 0.25);
    // Row id 4 gets the fallback message, and its value is dropped: it reads back as 0 below,
    // while row 3 keeps its 0.25.
    shown->setCellValueFloat(section(2), 1, column("five"), 1);
    EXPECT_EQ(console.texts(), (std::vector<std::string>{"row one value5", "row three value5",
                                                         "some other value row 4"}));
    EXPECT_DOUBLE_EQ(shown->getCellValueFloat(section(2), 0, column("five")), 0.25);
    EXPECT_DOUBLE_EQ(shown->getCellValueFloat(section(2), 1, column("five")), 0)
        << "only rows one and three keep a value";

    console.clear();
    send("bang", {});
    send("key", longs({65}));
    EXPECT_EQ(console.texts(), (std::vector<std::string>{"test", "key!"}));
}

TEST_F(DataTestBoxesTest, JdatatestAddsAndChangesColumns) {
    ASSERT_NE(make("jdatatest"), nullptr);
    // Without arguments the box makes up a name, "col 1", uses it as the label too, and takes a
    // width of 100. With arguments they are name, label and width; the limits of 50 and 200 are
    // the same in both cases.
    send("addcolumn", {});
    t_atom named[3];
    atom_setsym(named, gensym("six"));
    atom_setsym(named + 1, gensym("Six"));
    atom_setlong(named + 2, 80);
    send("addcolumn", {named[0], named[1], named[2]});
    struct Case {
        const char *name, *label;
        t_atom_long width, minwidth, maxwidth;
    };
    const Case cases[] = {{"col 1", "col 1", 100, 50, 200}, {"six", "Six", 80, 50, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_jcolumn *col = jdataview_getnamedcolumn(dv(), gensym(c.name));
        ASSERT_NE(col, nullptr);
        EXPECT_STREQ(col->label->s_name, c.label);
        EXPECT_EQ(col->width, c.width);
        EXPECT_EQ(col->minwidth, c.minwidth);
        EXPECT_EQ(col->maxwidth, c.maxwidth);
    }
    // Changes the label alone: the column is still found under its name "three" on the next line.
    send("colname", {});
    EXPECT_STREQ(jdataview_getnamedcolumn(dv(), gensym("three"))->label->s_name, "oof!");
    t_atom width[2];
    atom_setsym(width, gensym("one"));
    atom_setlong(width + 1, 123);
    send("setcolumnwidth", {width[0], width[1]});
    EXPECT_EQ(jdataview_getnamedcolumn(dv(), gensym("one"))->width, 123);
    // Reuses the symbol atom "one" from the width message as the single argument.
    send("deletecolumn", {width[0]});
    EXPECT_EQ(jdataview_getnamedcolumn(dv(), gensym("one")), nullptr);
}

TEST_F(DataTestBoxesTest, JdatatestSortsColumnThreeByItsOwnComparisonInEitherDirection) {
    ASSERT_NE(make("jdatatest"), nullptr);
    t_atom three[2];
    atom_setsym(three, gensym("three"));
    atom_setlong(three + 1, 1);
    send("setcolumnsortable", {three[0], three[1]});
    // Direction 0 comes first because it reverses the initial order, which proves that rows moved;
    // direction 1 then restores it. Each section is sorted by itself, so ids 1 and 2 never mix
    // with 3 and 4.
    jdataview_sort(dv(), gensym("three"), 0);
    EXPECT_EQ(rows(1), (std::vector<t_rowid>{2, 1}));
    EXPECT_EQ(rows(2), (std::vector<t_rowid>{4, 3}));
    jdataview_sort(dv(), gensym("three"), 1);
    EXPECT_EQ(rows(1), (std::vector<t_rowid>{1, 2}));
    EXPECT_EQ(rows(2), (std::vector<t_rowid>{3, 4}));
}

TEST_F(DataTestBoxesTest, JdatatestDrawsWithItsOwnFrameAndFill) {
    ASSERT_NE(make("jdatatest"), nullptr);
    // Zeroed, so the non-zero values expected below must have been written by the box.
    t_boxdrawparams p = {};
    jbox_getdrawparams(reinterpret_cast<t_jbox *>(box), nullptr, &p);
    EXPECT_EQ(p.d_cornersize, 0.0f);
    EXPECT_EQ(p.d_borderthickness, 1.0f);
    EXPECT_EQ(p.d_bordercolor.red, 0.5);
    EXPECT_EQ(p.d_bordercolor.alpha, 1.0);
    EXPECT_EQ(p.d_fillcolor.green, 1.0);
    EXPECT_EQ(p.d_fillcolor.alpha, 1.0);
}

// "jdatatreetest" over a folder made the first default folder while the box is made.
class DataTreeTestBoxTest : public DataTestBoxesTest {
  protected:
    void TearDown() override {
        // The box is told here and then cleared, so the base TearDown skips its own branch and
        // does not send the message twice. The old default folder is put back last, after the
        // patcher is freed.
        if (box) object_method(box, gensym("freepatcherview"), &view->ob);
        box = nullptr;
        DataTestBoxesTest::TearDown();
        path_setdefault(before, 0);
    }
    DataTreeComponent *tree(const std::string &path) {
        t_pathid id = 0;
        char leaf[MAX_PATH_CHARS] = "";
        EXPECT_EQ(path_frompathname(path.c_str(), &id, leaf), 0);
        // The old default has to be read before it is replaced, because TearDown restores it. The
        // new one must be in place before new_box, since the box picks its folder while it is
        // being made.
        before = path_getdefault();
        path_setdefault(id, 0);
        box = &new_box(patcher, R"({"vekclass": "jdatatreetest"})")->b_ob;
        EXPECT_NE(box, nullptr);
        object_method(box, gensym("newpatcherview"), &view->ob);
        // This box's component arrives through setcontainedcomponent and not through g_view. The
        // cast gives null if nothing arrived or it is of another type.
        return dynamic_cast<DataTreeComponent *>(view->contained);
    }
    // The items' names, depth first, each indented by its depth.
    static void names(juce::TreeViewItem *item, int depth, std::vector<std::string> &out) {
        auto *data = dynamic_cast<DataTreeItemComponent *>(item);
        // Two spaces per level: an entry inside a subfolder has depth 2 and gets four. An item of
        // an unexpected type shows as "?" instead of crashing the walk.
        out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                      (data ? data->item()->name->s_name : "?"));
        for (int i = 0; i < item->getNumSubItems(); ++i)
            names(item->getSubItem(i), depth + 1, out);
    }

    TempFolder folder;
    t_pathid before = 0;
};

TEST_F(DataTreeTestBoxTest, AnEmptyFolderShowsOnlyTheRoot) {
    DataTreeComponent *treeview = tree(folder.root());
    ASSERT_NE(treeview, nullptr);
    ASSERT_NE(treeview->getRootItem(), nullptr);
    std::vector<std::string> items;
    names(treeview->getRootItem(), 0, items);
    // The root item is named after the last part of the path. With no slash, find_last_of gives
    // npos, and adding 1 wraps to 0, so the whole path would be taken.
    std::string leaf = folder.root().substr(folder.root().find_last_of('/') + 1);
    EXPECT_EQ(items, std::vector<std::string>{leaf});
    EXPECT_FALSE(treeview->getRootItem()->mightContainSubItems());
}

TEST_F(DataTreeTestBoxTest, AFolderShowsItsVisibleEntriesAndItsFolders) {
    // Names that begin with a dot are expected to be left out, files and folders alike, and a
    // left-out folder takes its contents with it, so "inner" must not appear either.
    folder.write("sub/child1", "x");
    folder.write("sub/.hidden", "x");
    folder.write(".secret/inner", "x");
    folder.write("a.txt", "x");
    folder.write("empty/.only", "x");
    DataTreeComponent *treeview = tree(folder.root());
    ASSERT_NE(treeview, nullptr);
    std::vector<std::string> items;
    names(treeview->getRootItem(), 0, items);
    // The root stays in front and the rest is sorted as plain text. A space sorts before letters,
    // so the deeper "    child1" comes ahead of its own parent "  sub" in the expected list.
    std::sort(items.begin() + 1, items.end()); // the folder's order is the file system's
    std::string leaf = folder.root().substr(folder.root().find_last_of('/') + 1);
    EXPECT_EQ(items, (std::vector<std::string>{leaf, "    child1", "  a.txt", "  empty", "  sub"}));

    // Capturing starts once the tree is built, so the message about "empty" has to come from the
    // mightContainSubItems calls in the loop.
    ConsoleCapture console;
    juce::TreeViewItem *root = treeview->getRootItem();
    std::vector<std::string> has;
    for (int i = 0; i < root->getNumSubItems(); ++i) {
        auto *item = static_cast<DataTreeItemComponent *>(root->getSubItem(i));
        if (item->mightContainSubItems()) has.push_back(item->item()->name->s_name);
    }
    EXPECT_EQ(has, std::vector<std::string>{"sub"}) << "a folder of hidden names has none";
    EXPECT_TRUE(console.posted("jdatatreetest: subitem callback for empty"));
}

TEST_F(DataTreeTestBoxTest, ItemsAreColouredAndStyledByName) {
    folder.write("child1", "x");
    folder.write("child2", "x");
    folder.write("child3", "x");
    DataTreeComponent *treeview = tree(folder.root());
    ASSERT_NE(treeview, nullptr);
    juce::TreeViewItem *root = treeview->getRootItem();
    // Keyed by name because the order of the items is up to the file system.
    std::map<std::string, DataTreeItemComponent::Look> looks;
    for (int i = 0; i < root->getNumSubItems(); ++i) {
        auto *item = static_cast<DataTreeItemComponent *>(root->getSubItem(i));
        looks[item->item()->name->s_name] = item->look();
    }
    // Must come before the lookups: operator[] would quietly add a default look for a missing
    // name.
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_EQ(looks["child1"].colour, juce::Colour::fromFloatRGBA(1, 0, 0, 1));
    EXPECT_EQ(looks["child2"].colour, juce::Colour::fromFloatRGBA(0, 0, 1, 0.5f));
    EXPECT_EQ(looks["child3"].style, juce::Font::italic | juce::Font::underlined);
    EXPECT_EQ(looks["child3"].justification, juce::Justification::right);
    DataTreeItemComponent::Look top = static_cast<DataTreeItemComponent *>(root)->look();
    EXPECT_EQ(top.style, juce::Font::bold);
    EXPECT_EQ(top.justification, juce::Justification::centred);
}

TEST_F(DataTreeTestBoxTest, FreeingTheViewFreesEachItemsData) {
    folder.write("a.txt", "x");
    ASSERT_NE(tree(folder.root()), nullptr);
    ConsoleCapture console;
    // Items are released as part of dropping the view, and each posts its name as it goes.
    // Pointers into the tree are not to be used after this.
    object_method(box, gensym("freepatcherview"), &view->ob);
    EXPECT_TRUE(console.posted("jdatatreetest: free called for a.txt"));
    // The view is already freed, so this keeps TearDown from sending freepatcherview a second
    // time.
    box = nullptr;
}

} // namespace
