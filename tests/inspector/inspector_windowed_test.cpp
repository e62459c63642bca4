// inspector tests, on a virtual display: the inspector window lists the attributes of the boxes
// selected in a patcher view and of their objects by category in the order the attributes ask
// for, edits every kind of cell through the patcher's controller as one undoable step, leaves
// range checks to the attributes, shows the attributes several boxes share, follows the
// selection and keeps the column widths the user gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "patcher/elementlabels.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/sched.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/pointerhooks.h"
#include "patcherview/canvas/tingecomponent.h"
#include "app/vekedit.h"
#include "graphics/sysmenu.h"
#include "storage/paths/path_internal.h"
#include "storage/prefs/preferences.h"
#include "tests/graphics/windowed_support.h"
#include "tests/inspector/inspector_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/free_watch.h"
#include "tests/support/popup_answer.h"
#include "tests/support/temp_folder.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/indexmap.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "ui/inspector/singleinspector.h"
#include "ui/menus/jmenu_internal.h"
#include "vek.h"
#include "vek_atomtext.h"
#include "vek_jmenu.h"
#include "vek_newobject.h"

using namespace canvastest;

namespace {

// Drives the inspector from outside, with test classes whose attributes cover the kinds of cells,
// orders, categories and limits. One fixture opens the shared controller's window on boxes in a
// patcher view and works its cells; a second builds inspector boxes directly on plain objects and
// reads their rows; a third adds menus and answered popups to the first. Selections pass from the
// view to the controller, which may replace the inspector box, so tests fetch box, list and rows
// again after a change. Work that arrives later is awaited by running the message loop.
t_symbol *S(const char *s) {
    return gensym(s);
}

// The object inside an "insptest" box. Its attributes read and write these fields by offset, so a
// field's type has to agree with the type its row in kTestAttrs names.
struct t_insptest {
    t_object ob;
    t_atom_long alpha, beta, gamma, delta, eps, zeta, plain, clipped, fixed;
    char onoff;
    t_symbol *mode;
    double colour[4];
    double level;
};

// One attribute of the test class. A size above 1 makes it an array attribute, as the four doubles
// of "colour" are; the flags go unchanged to the attribute's constructor.
struct TestAttr {
    const char *name;
    const char *type;
    std::size_t offset;
    t_atom_long size;
    t_atom_long flags;
    const char *attrattrs; // "name=value;..."
};

// The "Values" rows are declared out of their shown order. Orders 1 and 2 put gamma before alpha,
// the labels "Apple" and "Zed" put zeta before beta, and orders -1 and -2 end the list with delta,
// then eps. A change here moves the expected lists of the tests below.
const TestAttr kTestAttrs[] = {
    {"alpha", "long", offsetof(t_insptest, alpha), 1, 0, "order=2;category=Values"},
    {"beta", "long", offsetof(t_insptest, beta), 1, 0, "label=Zed;category=Values"},
    {"gamma", "long", offsetof(t_insptest, gamma), 1, 0, "order=1;category=Values"},
    {"delta", "long", offsetof(t_insptest, delta), 1, 0, "order=-1;category=Values"},
    {"eps", "long", offsetof(t_insptest, eps), 1, 0, "order=-2;category=Values"},
    {"zeta", "long", offsetof(t_insptest, zeta), 1, 0, "label=Apple;category=Values;default=3"},
    {"plain", "long", offsetof(t_insptest, plain), 1, 0, ""},
    {"onoff", "char", offsetof(t_insptest, onoff), 1, 0, "style=onoff;label=Switch;category=Kinds"},
    {"mode", "symbol", offsetof(t_insptest, mode), 1, 0, "style=enum;category=Kinds"},
    {"colour", "float64", offsetof(t_insptest, colour), 4, 0, "style=rgba;category=Kinds"},
    {"level", "float64", offsetof(t_insptest, level), 1, 0, "category=Kinds"},
    {"clipped", "long", offsetof(t_insptest, clipped), 1, 0, "category=Limits"},
    {"fixed", "long", offsetof(t_insptest, fixed), 1, 0x200, "category=Limits"},
};

// Set at the end of define_insptest and kept for the whole run, so that the tests share one
// registration. insptest_new allocates from it and therefore needs it set first.
t_class *g_insptest = nullptr;

void *insptest_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_insptest *>(object_alloc(g_insptest));
    if (!x) return nullptr;
    x->mode = S("slow");
    x->colour[0] = x->colour[1] = x->colour[2] = 0.5;
    x->colour[3] = 1;
    return x;
}

// Splits the text at semicolons and each pair at its first "=". For "order=2;category=Values" the
// first pair ends at 7 and the second starts at 8; its end is the text's length, 23, so the next
// start, 24, ends the loop. An empty text adds nothing. Each pair needs its "=": without one, key
// and value would both be the whole pair.
void add_attrattrs(t_class *c, const char *name, const std::string &text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(at, end - at);
        std::size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        // These two keys hold numbers and are stored as longs; any other key is stored as a
        // symbol. A new numeric key has to be added here.
        bool number = key == "order" || key == "default";
        class_attr_addattr_parse(c, name, key.c_str(), S(number ? "long" : "symbol"), 0,
                                 value.c_str());
        at = end + 1;
    }
}

// The class "insptest" in "box", the object an object box "insptest" holds.
void define_insptest() {
    // A class can be asked for by many tests but is built once; later calls return here.
    if (g_insptest) return;
    t_class *c = class_new("insptest", as_method(insptest_new), nullptr, sizeof(t_insptest),
                           nullptr, ATOM_LISTARGS, 0);
    for (const TestAttr &a : kTestAttrs) {
        t_object *attr = a.size > 1
                             ? attr_offset_array_new(a.name, S(a.type), a.size, a.flags, nullptr,
                                                     nullptr, 0, static_cast<t_ptr_int>(a.offset))
                             : attr_offset_new(a.name, S(a.type), a.flags, nullptr, nullptr,
                                               static_cast<t_ptr_int>(a.offset));
        class_addattr(c, attr);
        add_attrattrs(c, a.name, a.attrattrs);
    }
    // The choices of the "mode" menu, two atoms parsed from one text. The cell test picks "fast"
    // from them by its name.
    class_attr_addattr_parse(c, "mode", "enumvals", S("atom"), 0, "slow fast");
    // Limits the value to 0 through 10 at both ends, in the attribute itself: 50 is stored as 10
    // and -3 as 0, whatever the cell was given.
    attr_addfilter_clip(class_attr_get(c, S("clipped")), 0, 10, 1, 1);
    class_register(S("box"), c);
    g_insptest = c;
}

// The attribute's value as the inspector writes it, for instance "0." for a zero float. The text
// comes back in memory the caller owns, so it is copied and freed here; no text gives an empty
// string.
std::string text_of(t_object *o, const char *name) {
    t_atom_long length = 0;
    char *text = nullptr;
    inspector_getattrtext(o, S(name), 0, &length, &text);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// The undo step of an inspector edit is named by the "attrchange" transaction's label.
std::string attrchange_label() {
    const char *label = nullptr;
    elementlabel_lookup(S("transactions"), S("attrchange"), &label);
    // A missing label gives an empty string, as the pointer may still be null after the lookup.
    return label ? label : "";
}

std::string g_pick;
// Takes the place of the menu tracker, so that a menu cell gets its answer at once instead of
// waiting for the mouse. The item is found by its exact text in g_pick; 0, which stands for no
// choice, is the answer when no text matches.
int choose_item(juce::PopupMenu &menu, juce::Component &, int) {
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text.toStdString() == g_pick) return it.getItem().itemID;
    return 0;
}

// A patcher window of its own holding one "insptest" box, whose view has the window as its holder.
struct HolderPatcher {
    // The members are initialised in the order they are declared, so the patcher has to stay
    // first: box and view are made from it, or left null without it. The struct frees nothing;
    // each test that makes one frees the patcher itself, since that moment is part of what it
    // checks.
    t_object *patcher = reinterpret_cast<t_object *>(jpatcher_newuntitled());
    t_object *box = patcher ? newobject_fromtext("insptest", patcher) : nullptr;
    t_object *view = patcher ? object_attr_getobj(patcher, gensym("firstview")) : nullptr;
    t_object *holder = nullptr;
    HolderPatcher() {
        if (view) object_method(view, gensym("getholder"), &holder);
    }
    // Tests assert this before they use the members, since a failed step leaves its member null
    // instead of stopping the construction.
    bool ready() const { return patcher && box && view && holder; }
};

// Two "insptest" boxes in an unlocked patcher view, and the shared controller that follows this
// view. Helpers with an ASSERT return from themselves alone on failure; the test body goes on
// after them.
class Inspector : public ::testing::Test {
  public:
    void SetUp() override {
        // The class has to exist before the two boxes are made from its name.
        define_insptest();
        // The tracker is global to the program, so the former one is kept and put back in
        // TearDown.
        previous = menucell_settracker(choose_item);
        patcher = new_patcher();
        a = newobject_fromtext("insptest", patcher);
        b = newobject_fromtext("insptest", patcher);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        view = show_view(patcher);
        set_locked(view, false);
        controller = inspectorcontroller_shared();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override {
        // The selection is emptied and the inspector's window freed while the view and the boxes
        // still exist; the view then goes before the patcher it shows.
        select({});
        // A test may have closed the window already or never opened it, so null is allowed for.
        if (t_object *window = inspectorcontroller_window(controller)) object_free(window);
        object_free(view);
        object_free(patcher);
        menucell_settracker(previous);
    }

    // The test attributes belong to the object inside the box, while "patching_rect" and "varname"
    // belong to the box. Tests on values go through here.
    t_object *inner(t_object *box) { return jbox_get_object(box); }
    // Sets the view's selection by its attribute, as one change however many boxes are given. An
    // empty list passes a count of 0 and clears the selection.
    void select(std::vector<t_object *> boxes) {
        std::vector<t_atom> av(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        object_attr_setvalueof(view, S("selectedboxes"), static_cast<t_atom_long>(av.size()),
                               av.data());
    }
    // Opens the window on the box as the button does, and waits for its list.
    void open(t_object *box) {
        // The view of the inspector's window comes back, which is not the fixture's view: the
        // list's component is looked up in it.
        t_object *windowview = inspectorcontroller_openfor(view, box);
        ASSERT_NE(windowview, nullptr);
        waitforlist(windowview);
    }
    // Finds the data view of the current inspector box. It has to be called again after the
    // selection moves to other boxes, since a new inspector box brings a new component and the old
    // pointer in list would dangle.
    void waitforlist(t_object *windowview) {
        // Cleared first, so that a wait that runs out leaves null and not the list of an earlier
        // box.
        list = nullptr;
        ASSERT_TRUE(run_loop_until(
            [&] {
                // The box is asked for in every pass, since it may be missing or be replaced while
                // the loop runs. A missing box gives a null holder, for which the search answers
                // null, and the wait goes on.
                t_object *insp = inspector();
                juce::Component *holder =
                    insp ? patcherview_boxcomponent(windowview, insp) : nullptr;
                return (list = inspectortest_findlist(holder)) != nullptr;
            },
            5000));
    }
    t_object *inspector() { return inspectorcontroller_inspectorbox(controller); }
    // Fetched afresh at each call, because the data view belongs to the present inspector box.
    // There has to be one: the result of inspector() is not checked.
    t_jdataview *dv() {
        return reinterpret_cast<t_jdataview *>(object_attr_getobj(inspector(), S("dv")));
    }
    // The names of one category's rows in the order they are shown, so comparing with a list tests
    // both the content and the order. A category without rows gives an empty list.
    std::vector<std::string> section(const char *name) {
        std::vector<std::string> out;
        for (const auto &row : inspector_shownrows(inspector()))
            if (row.first == name) out.push_back(row.second);
        return out;
    }
    // The value cell's component of the attribute's row, scrolled into sight.
    template <typename Cell> Cell *valuecell(const char *name) {
        // A row's address serves as its id in the data view; the attribute name leads to the row,
        // and the row to the cell.
        auto id = reinterpret_cast<t_rowid>(inspector_row(inspector(), S(name)));
        if (!id) return nullptr;
        // The table keeps components for the rows in view, so a cell out of sight would have none
        // to return.
        jdataview_forcecellvisible(dv(), S("value"), id);
        Cell *cell = nullptr;
        run_loop_until(
            [&] {
                // The table wants the row's place within its section and the column's number, both
                // looked up in each pass as the layout may still change.
                t_jdataview_section *s = nullptr;
                t_atom_long row = jdataview_row2id(dv(), id, &s);
                t_jcolumn *col = jdataview_getnamedcolumn(dv(), S("value"));
                // A cell of another type casts to null and is waited for like a missing one. A
                // wrong Cell type therefore costs the full five seconds before null comes back.
                cell = dynamic_cast<Cell *>(
                    list->getCellComponent(s, static_cast<int>(row), static_cast<int>(col->id)));
                return cell != nullptr;
            },
            5000);
        return cell;
    }
    // Goes through the label's own editor, so the value takes the path it takes when a user types
    // it and leaves the field.
    void type_into(LabelCustomComponent *cell, const char *text) {
        cell->startEditing();
        juce::TextEditor *editor = inspectortest_findeditor(cell);
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // False keeps what the editor holds; true would throw the typed text away and the
        // attribute would stay as it was.
        cell->label().hideEditor(false);
    }

    t_menucell_tracker previous = nullptr;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *view = nullptr;
    t_object *controller = nullptr;
    // Owned by the inspector's window and valid until its box is replaced; waitforlist sets it.
    DataViewComponent *list = nullptr;
};

TEST_F(Inspector, ItListsTheObjectsAndTheBoxsAttributesByCategoryInTheirOrder) {
    open(a);
    // One category and its rows in the expected order.
    struct Row {
        const char *section;
        std::vector<std::string> names;
    };
    // Positive orders first, then labels byte-wise, then negative orders from -1 down; an
    // attribute without a category files under its class; a read-only one is listed too.
    const Row rows[] = {
        {"Values", {"gamma", "alpha", "zeta", "beta", "delta", "eps"}},
        {"Kinds", {"onoff", "colour", "level", "mode"}},
        {"Limits", {"clipped", "fixed"}},
        {"insptest", {"plain"}},
    };
    // In "Kinds" no attribute has an order, so the labels decide: "Switch" of onoff starts with a
    // capital, which sorts before the small letters of colour, level and mode.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.section);
        EXPECT_EQ(section(row.section), row.names);
    }
    // The box's own attributes follow in their categories; the sections come by name.
    std::vector<std::string> sections;
    // Neighbouring rows of one category count as one entry. A category split in two would appear
    // twice, as in A, B, A, and fail the sorted check.
    for (const auto &r : inspector_shownrows(inspector()))
        if (sections.empty() || sections.back() != r.first) sections.push_back(r.first);
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end()))
        << ::testing::PrintToString(sections);
    EXPECT_NE(inspector_row(inspector(), S("varname")), nullptr);
    EXPECT_NE(inspector_row(inspector(), S("patching_rect")), nullptr);
    t_object *window = inspectorcontroller_window(controller);
    // For a single box the title starts with the class of the object inside it, not with that of
    // the box.
    EXPECT_EQ(std::string(object_attr_getsym(window, S("title"))->s_name), "insptest inspector");
}

TEST_F(Inspector, EveryKindOfCellChangesItsAttributeAsOneUndoableStep) {
    open(a);
    struct Row {
        const char *attr;
        const char *before;
        const char *after;
        // A plain function pointer, so the lambdas can capture nothing and are handed the fixture
        // instead.
        void (*edit)(Inspector &t);
    };
    const Row rows[] = {
        {"onoff", "0", "1",
         [](Inspector &t) {
             auto *cell = t.valuecell<CheckBoxCustomComponent>("onoff");
             ASSERT_NE(cell, nullptr);
             // The check box answers to the press itself; no release is sent.
             cell->mouseDown(event_at(*cell, {5, 5}));
         }},
        {"alpha", "0", "7",
         [](Inspector &t) {
             auto *cell = t.valuecell<LabelCustomComponent>("alpha");
             ASSERT_NE(cell, nullptr);
             t.type_into(cell, "7");
         }},
        {"level", "0.", "2.5",
         [](Inspector &t) {
             auto *cell = t.valuecell<LabelCustomComponent>("level");
             ASSERT_NE(cell, nullptr);
             t.type_into(cell, "2.5");
         }},
        {"mode", "slow", "fast",
         [](Inspector &t) {
             auto *cell = t.valuecell<MenuCustomComponent>("mode");
             ASSERT_NE(cell, nullptr);
             g_pick = "fast";
             // The tracker set in SetUp answers while the menu opens, so g_pick has to hold the
             // choice before this call.
             cell->activate();
         }},
        {"colour", "0.5 0.5 0.5 1.", "0.2 0.4 0.6 1.",
         [](Inspector &t) {
             auto *cell = t.valuecell<ColorCustomComponent>("colour");
             ASSERT_NE(cell, nullptr);
             // A colour picker reports while it is dragged and once more when it is done. The two
             // calls together have to leave one undo step: the single undo below must bring back
             // "0.5 0.5 0.5 1.".
             cell->pickerChanged(kColorFirstChange, {0.2, 0.4, 0.6, 1});
             cell->pickerChanged(kColorChangeDone, {0.2, 0.4, 0.6, 1});
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attr);
        // Checked before the edit, so that a wrong starting value is not mistaken for a failed
        // edit.
        ASSERT_EQ(text_of(inner(a), row.attr), row.before);
        row.edit(*this);
        EXPECT_EQ(text_of(inner(a), row.attr), row.after);
        EXPECT_EQ(top_undo_name(patcher), attrchange_label());
        // The box must not be left in its editing state once the cell has taken the value.
        EXPECT_EQ(object_attr_getlong(a, S("editactive")), 0);
        // One undo has to be enough, which is what makes the edit a single step. It also hands the
        // next row an unchanged object.
        undo_last(patcher);
        EXPECT_EQ(text_of(inner(a), row.attr), row.before);
    }
}

// The clue of each row of a plain object box's inspector: the description its reference page
// gives, the box's own attributes from the object box's page. Pages looked for before their
// folder was on the search path are found once it is.
TEST_F(Inspector, EveryRowOfAPlainObjectBoxHasItsReferenceDescription) {
    // Adds the folder for the length of the test; the destructor takes it off the search path even
    // when an ASSERT ends the test early.
    struct ShippedDocs { // the program's own reference pages on the search path
        t_pathid folder = 0;
        ShippedDocs() {
            const std::string dir = std::string(VEK_FIXTURES_DIR) + "/../../resources/docs";
            char name[MAX_PATH_CHARS];
            if (path_frompathname(dir.c_str(), &folder, name) == 0) path_addpath(folder, 1, 0);
        }
        ~ShippedDocs() { path_removepath(folder); }
    };
    t_object *box = newobject_fromtext("print", patcher);
    ASSERT_NE(box, nullptr);
    open(box);
    // Asks the inspector box for a row's clue as the data view does, by column and row id. A null
    // text becomes an empty string, which counts below as a missing description.
    const auto clue = [&](const std::string &name) {
        auto id = reinterpret_cast<t_rowid>(inspector_row(inspector(), S(name.c_str())));
        const char *headline = nullptr, *text = nullptr;
        char lookup = 0, colour = 0;
        object_method(inspector(), S("cell_clue"), S("value"), id, &headline, &text, &lookup,
                      &colour);
        return std::string(text ? text : "");
    };
    clue("patching_rect"); // asked before the pages' folder is on the path
    const ShippedDocs docs;
    ASSERT_NE(docs.folder, 0);
    const auto shown = inspector_shownrows(inspector());
    ASSERT_FALSE(shown.empty());
    // All rows without a description are gathered first, so one failure names every one of them.
    std::vector<std::string> missing;
    for (const auto &row : shown)
        if (clue(row.second).empty() || clue(row.second) == "No reference description available")
            missing.push_back(row.second);
    EXPECT_EQ(missing, std::vector<std::string>{});
    const struct {
        const char *attribute, *starts;
    } samples[] = {
        {"popup", "1 also shows each line"},        // the object's own, from its page
        {"patching_rect", "Where the box sits"},    // the box's, from the object box's page
        {"fontsize", "The size of the box's font"}, // likewise
    };
    // With a start position of 0, rfind can match only at the front, so this tests for a prefix;
    // the rest of the description may change freely.
    for (const auto &c : samples)
        EXPECT_EQ(clue(c.attribute).rfind(c.starts, 0), 0u)
            << c.attribute << ": " << clue(c.attribute);
}

TEST_F(Inspector, TheAttributeClipsAValueOutOfRangeAndAReadOnlyOneHasNoEditor) {
    open(a);
    auto *cell = valuecell<LabelCustomComponent>("clipped");
    ASSERT_NE(cell, nullptr);
    // The cell hands over 50 unchanged and the attribute stores 10.
    type_into(cell, "50");
    EXPECT_EQ(object_attr_getlong(inner(a), S("clipped")), 10);
    // The cell shows the corrected value once the change has come back to it, which takes a pass
    // of the message loop; the stored value was there at once.
    ASSERT_TRUE(run_loop_until([&] { return cell->text() == "10"; }, 5000)) << cell->text();
    type_into(cell, "-3");
    EXPECT_EQ(object_attr_getlong(inner(a), S("clipped")), 0);
    // Neither output starts at an expected value, so a call that leaves the kind unwritten fails
    // the test.
    t_atom_long kind = -1, options = -1;
    inspector_valuecomponent(inner(a), S("fixed"), &kind, &options);
    EXPECT_EQ(kind, 0);
    // Null is the expected answer here, so valuecell waits its full five seconds before the check
    // passes.
    EXPECT_EQ(valuecell<DataTableComponent>("fixed"), nullptr);
}

TEST_F(Inspector, SeveralBoxesShowWhatTheyShareAndOneEditSetsThemAll) {
    select({a, b});
    open(a);
    // The window was opened for one box; setting both again makes it inspect the pair.
    select({a, b});
    // The rows are awaited before the list, since the box for the new selection may still be in
    // the making.
    ASSERT_TRUE(run_loop_until([&] { return inspector_shownrows(inspector()).size() > 0; }, 5000));
    waitforlist(object_attr_getobj(inspectorcontroller_window(controller), S("firstview")));
    // Both boxes hold the same class, so all six attributes of the category are shared.
    EXPECT_EQ(section("Values").size(), 6u);
    auto *cell = valuecell<LabelCustomComponent>("alpha");
    ASSERT_NE(cell, nullptr);
    type_into(cell, "4");
    EXPECT_EQ(object_attr_getlong(inner(a), S("alpha")), 4);
    EXPECT_EQ(object_attr_getlong(inner(b), S("alpha")), 4);
    // One undo has to take back the value in both objects: the edit of several boxes is one step,
    // not one for each box.
    undo_last(patcher);
    EXPECT_EQ(object_attr_getlong(inner(a), S("alpha")), 0);
    EXPECT_EQ(object_attr_getlong(inner(b), S("alpha")), 0);

    // The controller tells whether it inspects exactly some objects, in any order (the font
    // panel asks before it lets another inspector take it over).
    auto inspects = [&](std::vector<t_object *> objects) {
        std::vector<t_atom> av(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            atom_setobj(&av[i], objects[i]);
        return object_method(controller, S("matchinspectees"), static_cast<t_atom_long>(av.size()),
                             av.data()) != nullptr;
    };
    EXPECT_TRUE(inspects({b, a}));
    EXPECT_TRUE(inspects({a, b}));
    EXPECT_FALSE(inspects({a}));
    // The count is right here but b is missing; in the next case each inspected object is named,
    // yet three are given for two. Comparing the counts alone, or the members alone, would let one
    // of the two pass.
    EXPECT_FALSE(inspects({a, a}));
    EXPECT_FALSE(inspects({a, b, a}));
    // Its common tab's filter takes box attributes but the scripting name and the hint.
    method filter = nullptr;
    object_method(controller, S("getcommontabfiltermethod"), &filter);
    ASSERT_NE(filter, nullptr);
    // The controller hands out a generic method pointer. It is cast to the type of a filter, a
    // function from a row to a number, since a function has to be called through its own type. The
    // row comes from the present inspector box and must exist.
    auto accepts = [&](const char *name) {
        return reinterpret_cast<t_atom_long (*)(t_attreditor *)>(reinterpret_cast<void (*)()>(
            filter))(reinterpret_cast<t_attreditor *>(inspector_row(inspector(), S(name))));
    };
    EXPECT_EQ(accepts("patching_rect"), 1);
    EXPECT_EQ(accepts("alpha"), 0);
    EXPECT_EQ(accepts("hint"), 0);

    // A box of another kind shares only the box attributes, and a scripting name, unique to a
    // box, is not offered for several.
    t_object *other = newobject_fromtext("t b", patcher);
    ASSERT_NE(other, nullptr);
    select({a, other});
    // These checks follow without a wait: setting the selection has to give an inspector for the
    // new pair before it returns.
    ASSERT_NE(inspector(), nullptr);
    EXPECT_EQ(inspector_row(inspector(), S("alpha")), nullptr);
    EXPECT_EQ(inspector_row(inspector(), S("varname")), nullptr);
    EXPECT_NE(inspector_row(inspector(), S("patching_rect")), nullptr);
    EXPECT_TRUE(section("Values").empty());
}

TEST_F(Inspector, TheWindowFollowsTheSelectionAndKeepsItsBoxForTheSameOne) {
    open(a);
    t_object *first = inspector();
    select({a});
    // The same address means the box was kept: selecting the box already inspected must not build
    // another one.
    EXPECT_EQ(inspector(), first);
    select({b});
    ASSERT_NE(inspector(), nullptr); // a new box, which may take the address the old one freed
    // Set on the object directly, not through the inspector, which is to follow b without
    // disturbing it.
    object_attr_setlong(inner(b), S("gamma"), 3);
    EXPECT_EQ(text_of(inner(b), "gamma"), "3");
    select({});
    // The idle pass inspects an emptied selection, so that a click's deselection first is not.
    ASSERT_TRUE(run_loop_until(
        [&] {
            // The inspection of an empty selection waits in the scheduler's queue. Running the
            // message loop alone need not empty that queue, so each pass does it here.
            sched_dequeue();
            return inspector() == nullptr;
        },
        5000));
    // Without inspected objects the window stays open and its title loses the class name.
    EXPECT_EQ(
        std::string(object_attr_getsym(inspectorcontroller_window(controller), S("title"))->s_name),
        "inspector");
}

// The rules the cells follow, each a table.

TEST(InspectorCells, StylesGiveTheirEditors) {
    define_insptest();
    // Styles and editor kinds are worked out from the object alone, so neither a box nor a window
    // is needed. The object is freed at the end of the test.
    t_object *o = static_cast<t_object *>(object_new(S("box"), S("insptest")));
    ASSERT_NE(o, nullptr);
    // What an attribute's type and marks lead to: the style's name, then the two numbers that
    // choose and set up its cell.
    struct Row {
        const char *attr;
        const char *style;
        t_atom_long kind, options;
    };
    const Row rows[] = {
        {"onoff", "onoff", 1, 0},    {"mode", "enum", 5, 8},      {"colour", "rgba", 4, 0},
        {"level", "flonum", 2, 256}, {"alpha", "number", 2, 512}, {"fixed", "number", 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attr);
        // Symbols are unique for their text, so comparing the pointers compares the names.
        EXPECT_EQ(inspector_attrstyle(o, S(row.attr)), S(row.style));
        t_atom_long kind = -1, options = -1;
        inspector_valuecomponent(o, S(row.attr), &kind, &options);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(options, row.options);
    }
    // "enum" on a font size is a number field with the size menu, not a menu.
    object_addattr(o, attribute_new("fontsize", S("float64"), 0, nullptr, nullptr));
    // The attribute was added to this one object and not to the class, so the other tests see no
    // "fontsize" on theirs.
    object_attr_addattr_parse(o, S("fontsize"), "style", S("symbol"), 0, "enum");
    EXPECT_EQ(inspector_attrstyle(o, S("fontsize")), S("fontsize"));
    t_atom_long kind = -1, options = -1;
    inspector_valuecomponent(o, S("fontsize"), &kind, &options);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(options, 2048);
    // An unknown attribute has to answer -1. No place for the text is given, so the error must
    // come before any text is handed out; kind merely lends its storage for the length.
    EXPECT_EQ(inspector_getattrtext(o, S("nosuch"), 0, &kind, nullptr), -1);
    object_free(o);
}

// Inspectors on plain objects of a class with the named long attributes, "basic" on some.

t_class *define_plainclass(const char *classname, std::vector<const char *> names,
                           std::vector<const char *> basic,
                           std::map<std::string, std::string> labels = {}) {
    // A name that is registered is returned as it is and the other arguments are ignored. Tests
    // that need other attributes therefore have to use a class name of their own.
    if (t_class *c = class_findbyname(S("nobox"), S(classname))) return c;
    t_class *c =
        class_new(classname, nullptr, nullptr,
                  static_cast<t_atom_long>(sizeof(t_object) + 8 * names.size()), nullptr, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each attribute is a long of 8 bytes behind the object's header, in the order of the
        // names: the third lies 16 bytes after it. The instance size given to class_new has to
        // leave room for all of them.
        class_addattr(c, attr_offset_new(names[i], S("long"), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(sizeof(t_object) + 8 * i)));
        auto label = labels.find(names[i]);
        if (label != labels.end())
            class_attr_addattr_parse(c, names[i], "label", S("symbol"), 0, label->second.c_str());
    }
    // The marks go onto attributes the class already has, so this loop has to follow the one that
    // adds them.
    for (const char *name : basic)
        class_attr_addattr_parse(c, name, "basic", S("long"), 0, "1");
    class_register(S("nobox"), c);
    return c;
}

// Inspector boxes made directly in a patcher, without a window or the controller, for tests on
// which rows exist and how they are named and ordered.
class InspectorRows : public ::testing::Test {
  protected:
    void SetUp() override { patcher = new_patcher(); }
    void TearDown() override {
        // The fixture owns the inspected objects, which no patcher holds; the inspector boxes go
        // with the patcher afterwards.
        for (t_object *o : objects)
            object_free(o);
        object_free(patcher);
    }
    t_object *inspect(const char *classname) {
        // Stored before the inspector is made, so the object is freed in TearDown even if no
        // inspector comes back. Tests reach the latest one as objects.back().
        objects.push_back(
            static_cast<t_object *>(object_alloc(class_findbyname(S("nobox"), S(classname)))));
        return inspector_newbox(
            patcher, dictionary_sprintf("@vekclass inspector @patching_rect 0. 0. 300. 300."),
            {objects.back()});
    }
    // The names alone, in the order shown and across all categories.
    static std::vector<std::string> shown(t_object *insp) {
        std::vector<std::string> out;
        for (const auto &row : inspector_shownrows(insp))
            out.push_back(row.second);
        return out;
    }
    t_object *patcher = nullptr;
    std::vector<t_object *> objects;
};

TEST_F(InspectorRows, FewerThanThreeBasicRowsAreMadeUpToFiveInNameOrder) {
    // Six attributes a to f with none, two or three marked basic. Without marks the first five
    // names show and f is left out; with c and f marked, a and b join them; with three marked
    // nothing is added.
    struct Row {
        const char *classname;
        std::vector<const char *> basic;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"inspbasic_none", {}, {"a", "b", "c", "d", "e"}},
        {"inspbasic_two", {"c", "f"}, {"a", "b", "c", "f"}},
        {"inspbasic_three", {"b", "d", "f"}, {"b", "d", "f"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.classname);
        // The names are handed over backwards, so rows in the order of definition would fail the
        // test.
        define_plainclass(row.classname, {"f", "e", "d", "c", "b", "a"}, row.basic);
        t_object *insp = inspect(row.classname);
        ASSERT_NE(insp, nullptr);
        object_method_long(insp, S("selectview"), 0, nullptr);
        EXPECT_EQ(shown(insp), row.shown);
        // Another view of the same inspector box shows all six, so the short list hides rows and
        // does not lose them.
        object_method_long(insp, S("selectview"), 3, nullptr);
        EXPECT_EQ(shown(insp).size(), 6u);
    }
}

// Each attribute's own marks decide whether it becomes a row and how the row reads: hiding marks
// count when set (a number other than 0, a symbol other than "" and "0"), an empty label gives
// the name, rows with an order come first, and a category defaults to the class's name.
TEST_F(InspectorRows, TheAttributesOwnMarksChooseTheRowsAndTheirLabelsOrderAndCategories) {
    const char *classname = "inspmarks";
    // One attribute with at most one mark each, so that a row that is wrongly shown or hidden
    // points to its mark. A null attrattr adds no mark.
    struct Attr {
        const char *name;
        t_atom_long flags;
        const char *attrattr, *type, *value;
    };
    const Attr attrs[] = {
        {"plain", 0, nullptr, nullptr, nullptr},
        {"invisibleone", 0, "invisible", "long", "1"},
        {"invisiblezero", 0, "invisible", "long", "0"},
        {"invisiblesym", 0, "invisible", "symbol", "yes"},
        {"invisiblesymzero", 0, "invisible", "symbol", "0"},
        {"aliased", 0, "alias", "symbol", "plain"},
        {"dynamic", 0, "dynamicattr", "long", "1"},
        {"opaque", ATTR_GET_OPAQUE_USER, nullptr, nullptr, nullptr},
        {"emptylabel", 0, "label", "symbol", ""},
        {"ordered", 0, "order", "long", "2"},
        {"first", 0, "order", "long", "1"},
        {"filed", 0, "category", "symbol", "Shelf"},
    };
    t_class *c =
        class_new(classname, nullptr, nullptr,
                  static_cast<t_atom_long>(sizeof(t_object) + 8 * std::size(attrs)), nullptr, 0);
    for (std::size_t i = 0; i < std::size(attrs); ++i) {
        // The flags vary here, unlike in define_plainclass, because one of the hiding marks is a
        // flag and not an attribute of the attribute.
        class_addattr(c, attr_offset_new(attrs[i].name, S("long"), attrs[i].flags, nullptr, nullptr,
                                         static_cast<t_ptr_int>(sizeof(t_object) + 8 * i)));
        if (attrs[i].attrattr)
            class_attr_addattr_parse(c, attrs[i].name, attrs[i].attrattr, S(attrs[i].type), 0,
                                     attrs[i].value);
    }
    class_register(S("nobox"), c);
    t_object *insp = inspect(classname);
    ASSERT_NE(insp, nullptr);
    object_method_long(insp, S("selectview"), INSPECTOR_VIEW_ALL, nullptr);
    // "Shelf" comes before "inspmarks" since capitals sort first. Orders 1 and 2 lead their
    // section and the rest go by label, where "invisiblesymzero" precedes "invisiblezero" because
    // s comes before z. The five names that are absent are hidden by their marks.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Shelf", "filed"},
        {"inspmarks", "first"},
        {"inspmarks", "ordered"},
        {"inspmarks", "emptylabel"},
        {"inspmarks", "invisiblesymzero"},
        {"inspmarks", "invisiblezero"},
        {"inspmarks", "plain"},
    };
    EXPECT_EQ(inspector_shownrows(insp), want);
    auto *row = reinterpret_cast<t_attreditor *>(inspector_row(insp, S("emptylabel")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(attreditor_label(row), S("emptylabel"));
    row = reinterpret_cast<t_attreditor *>(inspector_row(insp, S("ordered")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->order, 2);
    // Marks given at run time to the object's own copies of attributes count on the next build.
    t_object *object = objects.back();
    object_attr_addattr_parse(object, S("plain"), "category", S("symbol"), 0, "Shelf");
    object_attr_addattr_parse(object, S("first"), "invisible", S("long"), 0, "1");
    object_attr_addattr_parse(object, S("invisiblezero"), "label", S("symbol"), 0, "Zero");
    t_atom target;
    atom_setobj(&target, object);
    // Naming the same object again makes the inspector build its rows anew, which is when the new
    // marks are read.
    object_attr_setvalueof(insp, S("inspectees"), 1, &target);
    const std::vector<std::pair<std::string, std::string>> later = {
        {"Shelf", "filed"},
        {"Shelf", "plain"},
        {"inspmarks", "ordered"},
        {"inspmarks", "invisiblezero"}, // labelled "Zero": capitals sort first
        {"inspmarks", "emptylabel"},
        {"inspmarks", "invisiblesymzero"},
    };
    EXPECT_EQ(inspector_shownrows(insp), later);
    // Looked up again, since rows fetched before the rebuild may be gone.
    row = reinterpret_cast<t_attreditor *>(inspector_row(insp, S("invisiblezero")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(attreditor_label(row), S("Zero"));
}

TEST_F(InspectorRows, TheFilterMatchesNamesAndLabelsInAnyCase) {
    define_plainclass("inspfilter", {"bgcolor", "size", "width"}, {}, {{"size", "Color"}});
    t_object *insp = inspect("inspfilter");
    ASSERT_NE(insp, nullptr);
    struct Row {
        // "size" is labelled "Color", so "col" finds it by its label and "bgcolor" by its name. An
        // empty filter shows every row.
        const char *filter;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"COL", {"bgcolor", "size"}},
        {"col", {"bgcolor", "size"}},
        {"wid", {"width"}},
        {"nothing", {}},
        {"", {"bgcolor", "size", "width"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.filter);
        inspector_setfilter(insp, S(row.filter));
        std::vector<std::string> got = shown(insp);
        // Rows are shown by label, where "Color" would put size before bgcolor; sorting the names
        // leaves the order out of this test.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, row.shown);
    }
}

TEST_F(InspectorRows, AddedAttributesAreNumberedFromOneAndRenamedOnlyToANewName) {
    define_plainclass("inspadd", {"x"}, {});
    t_object *insp = inspect("inspadd");
    ASSERT_NE(insp, nullptr);
    object_method(insp, S("addattr"));
    object_method(insp, S("addattr"));
    // Two additions in a row must not take the same name, so the second gets the next free number.
    EXPECT_EQ(inspector_rownames(insp),
              (std::vector<std::string>{"x", "untitled_attr_1", "untitled_attr_2"}));
    t_attreditor *row = inspector_row(insp, S("untitled_attr_1"));
    ASSERT_NE(row, nullptr);
    t_atom value;
    atom_setlong(&value, 9);
    // A value under the provisional name, to show below that renaming carries it along: "speed"
    // has to read 9.
    object_attr_setvalueof(objects.back(), S("untitled_attr_1"), 1, &value);
    struct Rename {
        const char *to;
        const char *row; // the row's name afterwards
    };
    // The same name, an empty one and one already in use leave the row as it was; the last entry
    // is a free name and is taken. The order matters, as the final rename makes "untitled_attr_1"
    // disappear.
    const Rename renames[] = {{"untitled_attr_1", "untitled_attr_1"},
                              {"", "untitled_attr_1"},
                              {"x", "untitled_attr_1"},
                              {"speed", "speed"}};
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.to);
        t_atom name;
        atom_setsym(&name, S(r.to));
        // The call the data view makes when the name cell is edited, with the row as its id.
        object_method(insp, S("name_setvalue"), S("name"), row, 1, &name);
        // The pointer is compared, not just the name: a rename keeps the row and does not replace
        // it.
        EXPECT_EQ(inspector_row(insp, S(r.row)), row);
    }
    EXPECT_EQ(object_attr_getlong(objects.back(), S("speed")), 9);
    EXPECT_EQ(object_attr_get(objects.back(), S("untitled_attr_1")), nullptr);
    object_method(insp, S("removeattr"), S("x")); // a class attribute stays
    EXPECT_NE(inspector_row(insp, S("x")), nullptr);
    object_method(insp, S("removeattr"), S("speed"));
    EXPECT_EQ(inspector_row(insp, S("speed")), nullptr);
    EXPECT_EQ(object_attr_get(objects.back(), S("speed")), nullptr);
}

// A row that goes leaves the view: made again for a name the view shows (an attribute told as
// added under the name of a shown one), it gives its place to the new row; removed with its
// attribute, it is gone. The view keeps no row the inspector has freed.
TEST_F(InspectorRows, ARowReplacedOrRemovedLeavesTheView) {
    define_plainclass("inspagain", {"x", "y"}, {});
    t_object *insp = inspect("inspagain");
    ASSERT_NE(insp, nullptr);
    auto *dv = reinterpret_cast<t_jdataview *>(object_attr_getobj(insp, S("dv")));
    ASSERT_NE(dv, nullptr);
    // The row's address is used as an id and is not read through here, so the view can be asked
    // about a row that has been freed.
    auto inview = [dv](t_attreditor *r) {
        auto id = reinterpret_cast<t_rowid>(r);
        t_jdataview_section *section = nullptr;
        jdataview_row2id(dv, id, &section); // the first section when no section has it
        return section && indexmap_getindex(section->rows, id) >= 0;
    };
    t_attreditor *before = inspector_row(insp, S("x"));
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(inview(before));
    // Tells the inspector of an added attribute whose name already has a row, so that the row is
    // made again.
    object_method(insp, S("attr_added"), S("x"));
    t_attreditor *after = inspector_row(insp, S("x"));
    ASSERT_NE(after, nullptr);
    // The two rows need different addresses: with the same one, the next two checks would ask
    // about one id and contradict each other.
    ASSERT_NE(after, before);
    EXPECT_TRUE(inview(after));
    EXPECT_FALSE(inview(before));
    std::vector<std::string> got = shown(insp);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"x", "y"}));

    object_method(insp, S("addattr"));
    t_attreditor *added = inspector_row(insp, S("untitled_attr_1"));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(inview(added));
    object_method(insp, S("removeattr"), S("untitled_attr_1"));
    EXPECT_EQ(inspector_row(insp, S("untitled_attr_1")), nullptr);
    // The attribute's row is gone from the inspector, and its id must have left the view's
    // sections as well, or the view would go on asking for a freed row.
    EXPECT_FALSE(inview(added));
    got = shown(insp);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"x", "y"}));
}

TEST_F(InspectorRows, CreationWithoutTargetsMakesNoInspector) {
    t_dictionary *box = dictionary_sprintf("@vekclass inspector @patching_rect 0. 0. 300. 300.");
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, S("box"), box);
    t_object *made = newobject_fromdictionary(patcher, wrapper);
    object_free(wrapper);
    // Null and a box of another class are both accepted; what must not come back is an inspector
    // with nothing to inspect.
    EXPECT_TRUE(!made || object_classname(made) != S("inspector"));
}

// The commands of the window, chosen from the row menu (the popup button on a value cell) and the
// Edit menu as a user would.
class InspectorCommands : public Inspector {
  public:
    // The edit commands are set up once for the whole group of tests, before the first SetUp.
    static void SetUpTestSuite() { vekedit_init(); }
    void SetUp() override {
        // The base comes first, as it makes the controller and the view; the menus are loaded for
        // each test and cleared again in TearDown.
        Inspector::SetUp();
        std::string folder = std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces";
        ASSERT_EQ(
            jmenu_interface_fromfile("vekinterface.json", path_idfromfoldername(folder.c_str())),
            0);
        PopupAnswer::reset();
        // From here on a popup is answered by PopupAnswer, which notes the items shown and returns
        // the chosen one, so no test waits for a mouse.
        previouspopup = sysmenu_setpopuphandler(PopupAnswer::answer);
    }
    void TearDown() override {
        sysmenu_setpopuphandler(previouspopup);
        // The active window may be the inspector's, which the base's TearDown frees next, so the
        // application must not keep pointing at it.
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), nullptr);
        Inspector::TearDown();
        jmenu_reset();
    }
    t_object *windowview() {
        return object_attr_getobj(inspectorcontroller_window(controller), S("firstview"));
    }
    // The native window behind the inspector's view, which the menu commands take as their target.
    // It is not the patcher that inspectorcontroller_window returns.
    t_object *window() {
        t_object *w = nullptr;
        object_method(windowview(), S("getholder"), &w);
        return w;
    }
    // Presses the popup button on the attribute's value cell and chooses the item.
    void rowmenu(const char *attr, const char *item) {
        auto *cell = valuecell<LabelCustomComponent>(attr);
        ASSERT_NE(cell, nullptr) << attr;
        // The choice is set before the press, because the popup is opened and answered within
        // mouseDown. An empty choice lets a test look at the items without running one.
        PopupAnswer::choose = item;
        cell->mouseDown(event_at(*cell, {5, 5}, juce::ModifierKeys::rightButtonModifier));
    }
    // Selects the attribute's row with a click on its value cell.
    void click(const char *attr) {
        auto *cell = valuecell<LabelCustomComponent>(attr);
        ASSERT_NE(cell, nullptr) << attr;
        cell->mouseDown(event_at(*cell, {5, 5}));
        // The release belongs to the click; both go to the same point, so it is not a drag.
        cell->mouseUp(event_at(*cell, {5, 5}));
    }
    // Runs the Edit menu's command for the inspector window, as its item does.
    void edit(const char *command) {
        t_jcommand *cmd = jcommand_lookup(S(command));
        // Looked up by name, so a command that was not registered fails here instead of being run
        // as null.
        ASSERT_NE(cmd, nullptr);
        ASSERT_EQ(jcommand_execute(cmd, 0, window()), 0);
    }
    // The Edit menu's text of the command once the menu is updated for the inspector window.
    std::string edititem(const char *command) {
        // The menu's texts depend on the active window, so it is set before the update and stays
        // set until TearDown.
        object_attr_setobj(S("vek")->s_thing, S("activewindow"), window());
        t_jmenu *menu = jmenu_lookup(S("editmenu"));
        if (!menu) return "";
        jmenu_update(menu, window());
        for (t_jmenuitem *item : *menu->items)
            if (item->command == jcommand_lookup(S(command))) return item->text;
        return "";
    }
    // Compares the whole text, marks included: a leading "(" is how a greyed item appears in the
    // list, so "(Set to Default" and "Set to Default" are different answers.
    bool shown(const std::string &item) {
        return std::find(PopupAnswer::shown.begin(), PopupAnswer::shown.end(), item) !=
               PopupAnswer::shown.end();
    }
    t_sysmenu_popuphandler previouspopup = nullptr;
};

TEST_F(InspectorCommands, TheRowMenuCopiesAnAttributeThatPastesIntoAnotherObjectAsOneStep) {
    object_attr_setlong(inner(a), S("alpha"), 5);
    open(a);
    rowmenu("alpha", "Copy Attribute");
    EXPECT_TRUE(shown("Copy Attribute")) << ::testing::PrintToString(PopupAnswer::shown);
    EXPECT_TRUE(shown("(Set to Default")) // no class default for "alpha"
        << ::testing::PrintToString(PopupAnswer::shown);
    // The copied attribute has to outlive the inspector box it came from, as b brings a new one.
    select({b});
    waitforlist(windowview());
    // The value goes to the row's attribute when the names differ: the first value that fits.
    // The Edit menu's Paste, named for an attribute, with its key mark and shortcut.
    rowmenu("gamma", "&Paste Attribute\tCtrl+v");
    EXPECT_TRUE(shown("&Paste Attribute\tCtrl+v")) << ::testing::PrintToString(PopupAnswer::shown);
    // The 5 copied from alpha lands in gamma, the row whose menu was used, and b's own alpha stays
    // at 0.
    EXPECT_EQ(object_attr_getlong(inner(b), S("gamma")), 5);
    EXPECT_EQ(object_attr_getlong(inner(b), S("alpha")), 0);
    const char *label = nullptr;
    elementlabel_lookup(S("transactions"), S("pasteattr"), &label);
    // The "?" makes a missing label fail, where an empty one could match an undo step without a
    // name.
    EXPECT_EQ(top_undo_name(patcher), label ? label : "?");
    undo_last(patcher);
    EXPECT_EQ(object_attr_getlong(inner(b), S("gamma")), 0);
}

TEST_F(InspectorCommands, TheEditMenusCopyAndPasteNameTheAttributeAndActOnTheSelectedRow) {
    object_attr_setlong(inner(a), S("zeta"), 7);
    open(a);
    click("zeta");
    EXPECT_EQ(edititem("copy"), "Copy Attribute");
    edit("copy");
    select({b});
    waitforlist(windowview());
    // The rows now belong to b, so the row selected for a is gone and a new click is needed before
    // the menu can name an attribute.
    click("zeta");
    EXPECT_EQ(edititem("paste"), "Paste Attribute");
    edit("paste");
    EXPECT_EQ(object_attr_getlong(inner(b), S("zeta")), 7);
    // Undo from the inspector window undoes in the patcher it follows.
    edit("undo");
    // It is enough that the pasted 7 is gone; the value before it was not recorded.
    EXPECT_NE(object_attr_getlong(inner(b), S("zeta")), 7);
}

TEST_F(InspectorCommands, DefaultsAndFrozenValuesComeBackFromTheRowMenu) {
    open(a);
    object_attr_setlong(inner(a), S("zeta"), 8);
    rowmenu("zeta", "Set to Default");
    // The 3 comes from "default=3" in kTestAttrs, the one attribute there with a default.
    EXPECT_EQ(object_attr_getlong(inner(a), S("zeta")), 3);
    EXPECT_EQ(top_undo_name(patcher), attrchange_label());
    undo_last(patcher);
    EXPECT_EQ(object_attr_getlong(inner(a), S("zeta")), 8);

    object_attr_setlong(inner(a), S("alpha"), 2);
    // Freezing records the present value, 2, as the one to go back to. The item is greyed while
    // the value still equals it and can be chosen after the change to 9.
    ASSERT_EQ(object_attr_freeze(inner(a), S("alpha"), 1), 0);
    rowmenu("alpha", ""); // frozen at its own value: nothing to set back
    EXPECT_TRUE(shown("(Set to Frozen Value")) << ::testing::PrintToString(PopupAnswer::shown);
    object_attr_setlong(inner(a), S("alpha"), 9);
    rowmenu("alpha", "Set to Frozen Value");
    EXPECT_EQ(object_attr_getlong(inner(a), S("alpha")), 2);
    // Thawed again, so the object is not torn down with a frozen value.
    object_attr_freeze(inner(a), S("alpha"), 0);
}

// The runtime's own command calls: the enabler hears the command alone, and undo and redo reach
// the followed view's commands.
TEST_F(InspectorCommands, TheRuntimesCommandCallsEnableAndForwardUndoAndRedo) {
    open(a);
    EXPECT_EQ(object_commandenabled(controller, S("copyattribute")), 0); // no row selected
    object_attr_setlong(inner(a), S("zeta"), 8);
    // Does two things the next lines rely on: it makes an undoable step and leaves the row of
    // "zeta" selected, so copying becomes possible.
    rowmenu("zeta", "Set to Default");
    ASSERT_EQ(object_attr_getlong(inner(a), S("zeta")), 3);
    EXPECT_NE(object_commandenabled(controller, S("copyattribute")), 0);
    EXPECT_NE(object_commandenabled(controller, S("undo")), 0);
    // Sent to the controller, which owns no undo history of its own here: the step belongs to the
    // patcher of the view it follows.
    object_handlecommand(controller, S("undo"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getlong(inner(a), S("zeta")), 8);
    EXPECT_NE(object_commandenabled(controller, S("redo")), 0);
    object_handlecommand(controller, S("redo"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getlong(inner(a), S("zeta")), 3);
}

// Window > Object Inspector opens a window of the selected box's own, greyed without a selection.
TEST_F(InspectorCommands, TheWindowMenuOpensAnInspectorOfTheSelectedBoxsOwn) {
    HolderPatcher made;
    ASSERT_TRUE(made.ready());
    t_object *other = made.patcher, *box = made.box, *otherview = made.view, *wind = made.holder;
    // Unlocked, as a locked patcher is for use and not for editing its boxes.
    set_locked(otherview, false);
    object_attr_setobj(S("vek")->s_thing, S("activewindow"), wind);
    t_jmenu *menu = jmenu_lookup(S("windowmenu"));
    ASSERT_NE(menu, nullptr);
    t_jcommand *cmd = jcommand_lookup(S("showobjectinspector"));
    ASSERT_NE(cmd, nullptr);
    // The expected key is parsed from text and compared field by field, so the test follows
    // whatever values the parser gives to "shift i".
    const t_jshortcut key = jcommand_parseshortcut("shift i");
    EXPECT_EQ(cmd->shortcut.keycode, key.keycode);
    EXPECT_EQ(cmd->shortcut.modifiers, key.modifiers);
    auto item_enabled = [&] {
        // The enabled state is worked out by the update, so it has to run after each change of the
        // selection.
        jmenu_update(menu, wind);
        for (t_jmenuitem *item : *menu->items)
            if (item->command == cmd) return item->enabled != 0;
        // A menu without the item is reported as a failure of its own; the false returned with it
        // would otherwise pass the greyed check.
        ADD_FAILURE() << "no Object Inspector item";
        return false;
    };
    auto select_in = [&](t_object *chosen) {
        t_atom av;
        atom_setobj(&av, chosen);
        // Null passes a count of 0, which empties the selection; the atom is then not part of the
        // value.
        object_attr_setvalueof(otherview, S("selectedboxes"), chosen ? 1 : 0, &av);
    };
    select_in(nullptr);
    EXPECT_FALSE(item_enabled());
    select_in(box);
    EXPECT_TRUE(item_enabled());
    ASSERT_EQ(jcommand_execute(cmd, 0, wind), 0);
    t_object *own = singleinspector_for(box);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(inspector_row(singleinspector_inspectorbox(own), S("alpha")), nullptr);
    EXPECT_EQ(object_attr_getsym(singleinspector_window(own), S("title")), S("insptest inspector"));
    select_in(nullptr); // it stays on its box
    // Unlike the shared window, this one does not follow the selection.
    EXPECT_EQ(singleinspector_for(box), own);
    // Cleared before the patcher is freed, since the active window is that patcher's.
    object_attr_setobj(S("vek")->s_thing, S("activewindow"), nullptr);
    object_free(other); // the box goes, and its window with it
    EXPECT_EQ(singleinspector_for(box), nullptr);
}

// Records the documents the application object is asked to show.
std::vector<std::string> g_docs;
// Joins the arguments with blanks, so a call can be compared as one text such as
// "insptest.vekref.xml reference alpha". The arguments have to be symbols.
void *docrecorder_showdoc(t_object *, t_symbol *, short ac, t_atom *av) {
    std::string text;
    for (short i = 0; i < ac; ++i)
        text += std::string(i ? " " : "") + atom_getsym(av + i)->s_name;
    g_docs.push_back(text);
    return nullptr;
}

TEST_F(InspectorCommands, TheReferenceOpensAtTheAttributeOnTheObjectsPage) {
    // A static local, so the class is registered once even if the test is repeated in one run.
    static t_class *recorder = [] {
        t_class *c = class_new("insp_docrecorder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(docrecorder_showdoc), "showdoc", ATOM_LISTARGS, 0);
        class_register(S("nobox"), c);
        return c;
    }();
    open(a);
    auto *stand = static_cast<t_object *>(object_alloc(recorder));
    t_object *app = static_cast<t_object *>(S("vek")->s_thing);
    S("vek")->s_thing = stand;
    g_docs.clear();
    rowmenu("alpha", "Open Attribute Reference");
    S("vek")->s_thing = app;
    object_free(stand);
    EXPECT_EQ(g_docs, std::vector<std::string>{"insptest.vekref.xml reference alpha"});
}

// A press on a tab of the window, as the mouse makes it.
void press_tab(t_object *windowpatcher, t_object *windowview, const std::string &text) {
    // The tabs are text buttons in the window's own patcher, so the boxes are walked until one has
    // exactly this text. No match fails the test.
    for (t_object *box = jpatcher_get_firstobject(windowpatcher); box;
         box = jbox_get_nextobject(box)) {
        t_symbol *t =
            object_classname(box) == S("textbutton") ? object_attr_getsym(box, S("text")) : nullptr;
        if (!t || text != t->s_name) continue;
        juce::Component *c = patcherview_boxcomponent(windowview, box);
        ASSERT_NE(c, nullptr) << text;
        // Press and release both reach the button's component, at a point inside it.
        c->mouseDown(event_at(*c, {5, 5}));
        c->mouseUp(event_at(*c, {5, 5}));
        return;
    }
    FAIL() << "no tab " << text;
}

// The time the popup's one-second rule sees, in milliseconds. Tests move it by hand, so no real
// second has to pass.
t_atom_ulong g_popupclock = 10000;
t_atom_ulong popup_clock() {
    return g_popupclock;
}

// Has to equal the tab's text byte for byte, since press_tab compares the whole string.
const std::string kAllTab = "All \xE2\x96\xBC";

// The names of the sections that hold rows and are open.
std::vector<std::string> open_sections(t_jdataview *dv) {
    std::vector<std::string> open;
    for (t_atom_long i = 0; i < jdataview_getnumsections(dv); ++i) {
        t_jdataview_section *sec = jdataview_getsection(dv, i);
        // A section whose rows are all hidden is passed over even when it is open.
        if (indexmap_getcount(sec->rows) > 0 && sec->open) open.emplace_back(sec->name->s_name);
    }
    return open;
}

TEST_F(InspectorCommands, TheAllTabOffersTheCategoriesOnceASecondAndOpensTheOneChosen) {
    inspector_setpopupclock(popup_clock);
    open(a);
    t_object *wp = inspectorcontroller_window(controller);
    // The first press brings the window to the All tab; the popup belongs to a press on the tab
    // already chosen.
    press_tab(wp, windowview(), kAllTab);
    PopupAnswer::choose = "Kinds";
    // The clock goes from 10000 to 15000, well past a second, so this press may open the popup. It
    // closes at 15000.
    g_popupclock += 5000;
    press_tab(wp, windowview(), kAllTab);
    EXPECT_TRUE(shown("Kinds")) << ::testing::PrintToString(PopupAnswer::shown);
    EXPECT_TRUE(shown("Values"));
    EXPECT_EQ(open_sections(dv()), std::vector<std::string>{"Kinds"});
    // Within a second of the last popup closing, a press opens none.
    PopupAnswer::shown.clear();
    // At 15999 only 999 milliseconds have passed, which is still too soon.
    g_popupclock += 999;
    press_tab(wp, windowview(), kAllTab);
    EXPECT_TRUE(PopupAnswer::shown.empty());
    // At 16001 it is 1001 milliseconds and the popup opens again. The empty choice closes it
    // without picking a category.
    g_popupclock += 2;
    PopupAnswer::choose = "";
    press_tab(wp, windowview(), kAllTab);
    EXPECT_FALSE(PopupAnswer::shown.empty());
    // Null ends the use of the test clock, which would otherwise stand still for later tests.
    inspector_setpopupclock(nullptr);
}

TEST_F(InspectorCommands, ATabIsRememberedForTheObjectAndItsClass) {
    open(a);
    t_object *wp = inspectorcontroller_window(controller);
    press_tab(wp, windowview(), "Basic");
    EXPECT_EQ(inspector_rememberedtab({a}), S("Basic"));
    select({b});
    waitforlist(windowview());
    EXPECT_EQ(inspector_rememberedtab({b}), S("Basic")); // its class's
    const auto basic = inspector_shownrows(inspector());
    // The Basic tab really is in force for b: it shows fewer rows than the inspector holds.
    EXPECT_LT(basic.size(), inspector_rownames(inspector()).size());
    // From here b has a choice of its own. Going to a and back shows that neither object's choice
    // overwrites the other's.
    object_method_sym(inspector(), S("selectcategory"), S("Kinds"), nullptr);
    select({a});
    waitforlist(windowview());
    EXPECT_EQ(inspector_rememberedtab({a}), S("Basic")); // its own
    select({b});
    waitforlist(windowview());
    EXPECT_EQ(section("Kinds"), (std::vector<std::string>{"onoff", "colour", "level", "mode"}));
    EXPECT_TRUE(section("Values").empty());
    PopupAnswer::choose = "";
    press_tab(wp, windowview(), kAllTab);
    // The remembered tabs outlive the window, so they are dropped for the tests that follow.
    inspector_forgettabs();
}

// The class "insptestcat" in "box": one attribute in each of a category with an ampersand, one
// named after a picture file that exists and one after a picture file that does not.
t_class *g_insptestcat = nullptr;
constexpr const char *kPictureCategory = "insp_dial.svg";

void define_insptestcat() {
    if (g_insptestcat) return;
    struct t_insptestcat {
        t_object ob;
        t_atom_long ratio, knob, gone;
    };
    // The unary plus turns the lambda into a plain function pointer, as as_method takes one. It
    // reads g_insptestcat when it runs, by which time the class is set.
    t_class *c = class_new("insptestcat", as_method(+[](t_symbol *, t_atom_long, t_atom *) {
                               return object_alloc(g_insptestcat);
                           }),
                           nullptr, sizeof(t_insptestcat), nullptr, ATOM_LISTARGS, 0);
    const std::pair<const char *, const char *> attrs[] = {
        {"ratio", "Scale & Offset"}, {"knob", kPictureCategory}, {"gone", "insp_gone.svg"}};
    // Starts at the first field and moves on by one long for each attribute, so the table above
    // has to name them in the order of the struct's fields.
    std::size_t offset = offsetof(t_insptestcat, ratio);
    for (const auto &[name, category] : attrs) {
        class_addattr(c, attr_offset_new(name, S("long"), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(offset)));
        offset += sizeof(t_atom_long);
        t_atom a;
        // The category is given as one finished atom. Parsed from text, the blanks in "Scale &
        // Offset" would split it into several.
        atom_setsym(&a, S(category));
        class_attr_addattr_atoms(c, name, "category", S("symbol"), 0, 1, &a);
    }
    class_register(S("box"), c);
    g_insptestcat = c;
}

// The first section with exactly this name, or null, which a test can use to show that a section
// is missing.
t_jdataview_section *section_named(t_jdataview *dv, const std::string &name) {
    for (t_atom_long i = 0; i < jdataview_getnumsections(dv); ++i)
        if (t_jdataview_section *s = jdataview_getsection(dv, i); name == s->name->s_name) return s;
    return nullptr;
}

// Counts the pixels that are clearly red: the fill #ff0000 is 255, 0, 0 and counts, while a pixel
// faded halfway to white has green and blue near 128 and does not.
int red_pixels(const juce::Image &image) {
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            juce::Colour c = image.getPixelAt(x, y);
            count += c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
        }
    return count;
}

// A category named after a picture file shows the name without ".svg" and the picture in its
// header; the All tab's popup shows an ampersand as written and opens the category chosen.
TEST_F(InspectorCommands, PictureCategoriesShowTheirPicturesAndThePopupItsTextsAsWritten) {
    define_insptestcat();
    TempFolder pictures;
    pictures.write(kPictureCategory,
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                   R"(<rect width="16" height="16" fill="#ff0000"/></svg>)");
    // The picture has to be on the search path before the box is inspected, as its header picture
    // is looked up by the category's name when the sections are made.
    t_pathid folder = path_idfromfoldername(pictures.root().c_str());
    ASSERT_EQ(path_addpath(folder, 0, 0), 0);
    t_object *box = newobject_fromtext("insptestcat", patcher);
    ASSERT_NE(box, nullptr);
    select({box});
    open(box);

    t_jdataview_section *dial = section_named(dv(), "insp_dial");
    ASSERT_NE(dial, nullptr);
    auto *icon = static_cast<juce::Image *>(dial->assoc);
    ASSERT_NE(icon, nullptr);
    // The picture is one red square, so most of the icon must be red; the margin leaves room for
    // softened edges.
    EXPECT_GT(red_pixels(*icon), icon->getWidth() * icon->getHeight() / 2);
    t_jdataview_section *gone = section_named(dv(), "insp_gone");
    ASSERT_NE(gone, nullptr) << "a picture that is not found leaves the name shortened";
    // The ending is dropped from the name whether or not the picture exists; only the icon depends
    // on it.
    EXPECT_EQ(gone->assoc, nullptr);
    EXPECT_NE(section_named(dv(), "Scale & Offset"), nullptr);

    t_object *wp = inspectorcontroller_window(controller);
    PopupAnswer::choose = "Scale & Offset";
    press_tab(wp, windowview(), kAllTab);
    EXPECT_TRUE(shown("Scale & Offset")) << ::testing::PrintToString(PopupAnswer::shown);
    EXPECT_TRUE(shown("insp_dial"));
    EXPECT_EQ(open_sections(dv()), std::vector<std::string>{"Scale & Offset"});

    // The header draws the picture: the only red in the list.
    inspector_setfilter(inspector(), S("knob"));
    ASSERT_TRUE(run_loop_until(
        [&] { return red_pixels(list->createComponentSnapshot(list->getLocalBounds())) > 20; },
        5000));
    // The folder leaves the search path before TempFolder goes, and the selection is emptied
    // before the inspected box is freed.
    path_removepath(folder);
    select({});
    object_free(box);
}

// The width the table on screen uses, as opposed to the one stored in the data view's column; -1
// when there is no such column.
int header_width(DataViewComponent *list, t_jdataview *dv, const char *column) {
    t_jcolumn *col = jdataview_getnamedcolumn(dv, S(column));
    return col ? list->table().getHeader().getColumnWidth(static_cast<int>(col->id)) : -1;
}

// A column the user dragged wider keeps its width for the boxes inspected next and when the
// window opens again.
TEST_F(Inspector, ColumnWidthsGivenInTheWindowStayForItsNextBoxesAndItsNextOpening) {
    open(a);
    t_jcolumn *name = jdataview_getnamedcolumn(dv(), S("name"));
    ASSERT_NE(name, nullptr);
    // Sets the width on the table's header, as a drag does, so the change has to travel from the
    // header to the stored column.
    list->table().getHeader().setColumnWidth(static_cast<int>(name->id), 233);
    select({b});
    waitforlist(object_attr_getobj(inspectorcontroller_window(controller), S("firstview")));
    // The stored width and the one on screen are checked apart, since a new box has a new data
    // view and a new table.
    EXPECT_EQ(jdataview_getnamedcolumn(dv(), S("name"))->width, 233);
    EXPECT_EQ(header_width(list, dv(), "name"), 233);

    list->table().getHeader().setColumnWidth(
        static_cast<int>(jdataview_getnamedcolumn(dv(), S("name"))->id), 251);
    // Closes the window for good, so the 251 found after the next opening was kept outside it.
    object_free(inspectorcontroller_window(controller));
    open(a);
    EXPECT_EQ(header_width(list, dv(), "name"), 251);
    // The width outlasts the window and would reach later tests, so it is set back.
    list->table().getHeader().setColumnWidth(
        static_cast<int>(jdataview_getnamedcolumn(dv(), S("name"))->id), 160);
}

// Counts the highlights lying in the overlay layer of the patcher view; other components there are
// ignored.
int tinges_in(t_object *view) {
    int count = 0;
    for (juce::Component *c :
         patchercomponent(view).getLayer(PatcherComponent::Layer::overlay).getChildren())
        count += dynamic_cast<TingeComponent *>(c) != nullptr;
    return count;
}

TEST_F(InspectorCommands, ShowInPatcherHighlightsTheInspectedBoxesInTheirView) {
    select({a, b});
    open(a);
    select({a, b});
    waitforlist(windowview());
    // None beforehand, so that a highlight found afterwards comes from the command.
    ASSERT_EQ(tinges_in(view), 0);
    rowmenu("alpha", "Show in Patcher");
    EXPECT_TRUE(shown("Show in Patcher")) << ::testing::PrintToString(PopupAnswer::shown);
    EXPECT_GE(tinges_in(view), 1);
}

// Make Attribute Box places an attribute box above the inspected box, bound to the attribute and
// connected to its left inlet as one undoable step; the inspected box stays selected.
TEST_F(InspectorCommands, MakeAttributeBoxConnectsABoxForTheAttributeAndKeepsTheTarget) {
    // The command makes a box of the class "attrui", which has to be registered before the menu is
    // used.
    inspectortest_definemadeboxes();
    // The boxes in the patcher's own order. Lists taken before and after show which box is new
    // and, at the end, that undo restored the very same boxes.
    auto boxes = [&] {
        std::vector<t_object *> all;
        for (t_object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(o))
            all.push_back(o);
        return all;
    };
    const std::vector<t_object *> before = boxes();
    select({a, b});
    open(a);
    select({a, b});
    waitforlist(windowview());
    rowmenu("gamma", "Make Attribute Box");
    std::vector<t_object *> after = boxes();
    ASSERT_EQ(after.size(), before.size() + 1);
    t_object *made = nullptr;
    for (t_object *o : after)
        if (std::find(before.begin(), before.end(), o) == before.end()) made = o;
    ASSERT_NE(made, nullptr);
    t_object *inside = jbox_get_object(made);
    // The attribute box may be a box by itself or an object inside one; the checks go to whichever
    // carries the class.
    t_object *bound = inside ? inside : made;
    EXPECT_EQ(object_classname(bound), S("attrui"));
    EXPECT_EQ(object_attr_getsym(bound, S("attr")), S("gamma"));
    t_object *cord = nullptr;
    // The cord is found by its source, the new box; the checks after it look at where it ends,
    // inlet 0 of a.
    for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
        if (jpatchline_get_box1(l) == made) cord = l;
    ASSERT_NE(cord, nullptr);
    EXPECT_EQ(jpatchline_get_box2(cord), a);
    EXPECT_EQ(jpatchline_get_inletnum(cord), 0);
    t_rect above{}, target{};
    jbox_get_patching_rect(made, &above);
    jbox_get_patching_rect(a, &target);
    // Coordinates grow downwards, so a smaller y means higher up.
    EXPECT_LT(above.y, target.y);
    // The first target alone is selected, and inspected once the command is over.
    t_atom_long ac = 0;
    // Starting from 0 and null, the call allocates the atoms, which are freed below.
    t_atom *av = nullptr;
    object_attr_getvalueof(view, S("selectedboxes"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), a);
    sysmem_freeptr(av);
    ASSERT_TRUE(run_loop_until(
        [&] {
            // The inspector moves to the new selection in the idle pass, so the queue is emptied
            // while waiting for its targets to be a alone.
            sched_dequeue();
            auto *shown = reinterpret_cast<t_inspector *>(inspector());
            return shown && *shown->targets == std::vector<t_object *>{a};
        },
        5000));
    // A single undo takes away the cord and the box together.
    undo_last(patcher);
    EXPECT_EQ(boxes(), before);
}

// A patcher window of its own, whose view has the window as its holder.
TEST_F(Inspector, APerHolderControllerServesItsHoldersViewInADrawer) {
    HolderPatcher made;
    ASSERT_TRUE(made.ready());
    t_object *other = made.patcher, *box = made.box, *otherview = made.view, *holder = made.holder;
    t_atom av;
    atom_setobj(&av, box);
    // The last argument asks for a controller belonging to the view's holder instead of the shared
    // one.
    t_object *mine = inspector_inspect(1, &av, otherview, 1);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, controller);
    EXPECT_EQ(inspectorcontroller_forholder(holder), mine);
    // A second request finds the controller by its holder and does not make another.
    EXPECT_EQ(inspector_inspect(1, &av, otherview, 1), mine);
    EXPECT_EQ(inspectorcontroller_inspectorbox(controller), nullptr); // the shared one stays out
    // Shown in a drawer, its view names the controller as its owner, and the rows are those of the
    // box in the other patcher.
    t_object *drawerview = inspectorcontroller_showwindow(mine, 0);
    ASSERT_NE(drawerview, nullptr);
    EXPECT_EQ(object_attr_getobj(drawerview, S("owner")), mine);
    EXPECT_NE(inspector_row(inspectorcontroller_inspectorbox(mine), S("alpha")), nullptr);
    object_free(mine); // it leaves the holder's table and closes its drawer view
    EXPECT_EQ(inspectorcontroller_forholder(holder), nullptr);
    // The patcher goes last here; the next test frees it while the controller is still there.
    object_free(other);
}

// The holder's window closing first takes the controller, its drawer view and its window with
// it: nothing is left that asks the freed view or holder anything.
TEST_F(Inspector, APerHolderControllerGoesWithItsHoldersWindow) {
    HolderPatcher made;
    ASSERT_TRUE(made.ready());
    t_object *other = made.patcher, *box = made.box, *otherview = made.view, *holder = made.holder;
    t_atom av;
    atom_setobj(&av, box);
    t_object *mine = inspector_inspect(1, &av, otherview, 1);
    ASSERT_NE(mine, nullptr);
    t_object *drawerview = inspectorcontroller_showwindow(mine, 0);
    ASSERT_NE(drawerview, nullptr);
    t_object *windowpatcher = inspectorcontroller_window(mine);
    ASSERT_NE(windowpatcher, nullptr);
    // Set on both objects before anything is freed, since afterwards their pointers can no longer
    // be asked.
    FreeWatch watch;
    watch.watch(windowpatcher);
    watch.watch(drawerview);
    object_free(other);
    // The holder's entry must be gone as soon as the patcher is, even though the controller itself
    // may go a little later.
    EXPECT_EQ(inspectorcontroller_forholder(holder), nullptr);
    EXPECT_TRUE(watch.freed(windowpatcher));
    EXPECT_TRUE(watch.freed(drawerview));
    EXPECT_TRUE(run_loop_until(
        [&] {
            sched_dequeue();
            // The controller is freed from the scheduler's queue, so its end is waited for, while
            // the window and the drawer view had to be gone at once.
            return !object_valid(mine);
        },
        5000));
}

TEST(InspectorRecent, TheFileKeepsFourBoxAttributesAndTenOfAClassEachOnce) {
    TempFolder prefs;
    preferences_setfolder(prefs.root().c_str());
    prefs.write(kInspectorRecentFile,
                R"({ "jboxattr" : [ "hidden", "varname", "varname", "color", "annotation", "x" ],)"
                R"( "number" : [ "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", 5 ],)"
                R"( "toggle" : { "not" : "a list" } })");
    // Of the box attributes the second "varname" is dropped and "x" would be the fifth, so four
    // stay. Of the eleven names for "number", "k" is one too many, and the 5 is not a name. The
    // entry for "toggle" is no list and counts as empty.
    inspector_recentread();
    auto names = [](const std::vector<t_symbol *> &list) {
        std::vector<std::string> out;
        for (t_symbol *s : list)
            out.emplace_back(s->s_name);
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(inspector_recentlist(nullptr)),
              (Names{"hidden", "varname", "color", "annotation"}));
    EXPECT_EQ(names(inspector_recentlist(S("number"))),
              (Names{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
    EXPECT_TRUE(inspector_recentlist(S("toggle")).empty());
    // The new name goes to the front of a full list of ten, so "j" falls off its end.
    inspector_recentadd(S("number"), S("k"), false);
    inspector_recentwrite();
    // Cleared in memory between writing and reading, so what is found afterwards can come only
    // from the file.
    inspector_recentclear();
    inspector_recentread();
    EXPECT_EQ(names(inspector_recentlist(S("number"))),
              (Names{"k", "a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // Writing the file for one class has to keep the box attributes too.
    EXPECT_EQ(inspector_recentlist(nullptr).size(), 4u);

    struct Damaged {
        const char *what;
        // A string and not a char pointer: the third case starts with a zero byte, so its length
        // of 3 is given and the bytes after the zero are kept.
        std::string bytes;
    };
    const Damaged damaged[] = {{"cut short", R"({ "jboxattr" : [ "hidden", )"},
                               {"not a dictionary", "[ 1, 2 ]"},
                               {"not JSON", std::string("\0\xff\x01", 3)}};
    for (const Damaged &d : damaged) {
        SCOPED_TRACE(d.what);
        prefs.write(kInspectorRecentFile, d.bytes);
        // A fresh capture for each case, so that a message from the case before cannot satisfy the
        // check.
        ConsoleCapture console;
        inspector_recentread();
        // The lists held names from the good file before; a damaged one has to empty them and not
        // leave the old ones standing.
        EXPECT_TRUE(inspector_recentlist(nullptr).empty());
        EXPECT_TRUE(inspector_recentlist(S("number")).empty());
        EXPECT_TRUE(console.postedContaining("inspector_recent.vekpref is damaged"));
    }
    std::filesystem::remove(prefs.full(kInspectorRecentFile));
    ConsoleCapture console;
    inspector_recentread(); // no file: empty lists, nothing said
    EXPECT_TRUE(console.texts().empty());
    preferences_setfolder("");
}

} // namespace
