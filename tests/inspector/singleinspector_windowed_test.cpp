// single-object inspector tests, on a virtual display: one window per object, shaped by the
// object's answers, its place, its class's tab and column widths remembered across a close, a
// patcher's value edited as one undoable step and undone through the window, the commands
// forwarded to the object, the window going with the object; and attribute rows dragged out of
// an inspector onto a patcher, and dropped by the row itself on a patcher or a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "tests/graphics/windowed_support.h"
#include "tests/inspector/inspector_test_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/free_watch.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "ui/inspector/singleinspector.h"
#include "vek.h"
#include "vek_atomtext.h"
#include "vek_oldstyle.h"

using namespace canvastest;

namespace {

// gensym interns its text, so equal names give the same pointer. That is why the tests can compare
// symbols with == and EXPECT_EQ.
t_symbol *ssym(const char *s) {
    return gensym(s);
}

// The inspected object: a few attributes and the inspector answers, recording the commands.
struct t_sinsptest {
    // The object header has to stay the first member, because the allocated memory is used both as
    // a t_object * and as this struct, and the attributes below are reached by their offsets from
    // its start.
    t_object ob;
    t_atom_long speed, quiet;
    double bgcolor[4];
    t_symbol *fontname;
    double fontsize;
    t_atom_long fontface;
};

t_class *g_sinsptest = nullptr;
// Shared by all the tests and filled in call order, so a test that compares the whole list clears
// it just before the calls it wants to see.
std::vector<std::string> g_heard;

// The answer goes out through the four pointers; the return value carries nothing. With this
// answer the window is expected at "150 120 420 400", the 400 coming from the default height.
void *sinsptest_rect(t_sinsptest *, double *x, double *y, double *w, double *h) {
    *x = 150;
    *y = 120;
    *w = 420;
    *h = 0; // takes the default
    return nullptr;
}

void *sinsptest_title(t_sinsptest *, t_symbol **out) {
    *out = ssym("Test Settings");
    return nullptr;
}

// Each query is recorded, the refused ones too, which lets a test see when the inspector asks. A
// missing selection is written as "-". Only listpaths gets a non-null answer, which counts as
// enabled.
void *sinsptest_enable(t_sinsptest *, t_symbol *command, t_symbol *selected) {
    g_heard.push_back(std::string("enable ") + command->s_name + " " +
                      (selected ? selected->s_name : "-"));
    return command == ssym("listpaths") ? reinterpret_cast<void *>(1) : nullptr;
}

// The selected attribute's name is expected in rv, the result atom, so rv is read here as an
// input. A null rv or an atom that is not a symbol is recorded as "?" and makes the comparison in
// the commands test fail.
void *sinsptest_listpaths(t_sinsptest *, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    g_heard.push_back(std::string("listpaths ") +
                      (rv && atom_gettype(rv) == ATOM_SYM ? atom_getsym(rv)->s_name : "?"));
    return nullptr;
}

// The single inspector's notifications reach the object, which is attached to it.
void *sinsptest_notify(t_sinsptest *, t_symbol *, t_symbol *msg, void *, void *data) {
    // Only inspectorchange with data is recorded, its data being the attribute's name as a symbol.
    // Other notifications are dropped so that they do not disturb the exact comparisons of
    // g_heard.
    if (msg == ssym("inspectorchange") && data)
        g_heard.push_back(std::string("inspectorchange ") + static_cast<t_symbol *>(data)->s_name);
    return nullptr;
}

// The class is registered once per process and kept for the later tests. The global is set last,
// after the attributes and methods are in place, and a non-null value makes further calls return
// at once.
void define_sinsptest() {
    if (g_sinsptest) return;
    t_class *c = class_new("sinsptest", nullptr, nullptr, sizeof(t_sinsptest), nullptr, 0);
    class_addattr(c, attr_offset_new("speed", ssym("long"), 0, nullptr, nullptr,
                                     offsetof(t_sinsptest, speed)));
    // The name used in messages differs from the attribute's own name here. A message box with a
    // placeholder gets "rate $1", while an attrui is still bound to "speed".
    class_attr_addattr_parse(c, "speed", "msgattrname", ssym("symbol"), 0, "rate");
    class_addattr(c, attr_offset_new("quiet", ssym("long"), 0, nullptr, nullptr,
                                     offsetof(t_sinsptest, quiet)));
    // Makes this the row that must not be draggable: the list gives an empty drag description for
    // it, and its drag item answers 0 to candrag.
    class_attr_addattr_parse(c, "quiet", "dragdisabled", ssym("long"), 0, "1");
    // Four doubles stored in the struct itself; the count of 4 is what the row's getformat is
    // expected to report.
    class_addattr(c, attr_offset_array_new("bgcolor", ssym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_sinsptest, bgcolor)));
    class_attr_addattr_parse(c, "bgcolor", "style", ssym("symbol"), 0, "rgba");
    class_addattr(c, attr_offset_new("fontname", ssym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_sinsptest, fontname)));
    class_addattr(c, attr_offset_new("fontsize", ssym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_sinsptest, fontsize)));
    class_addattr(c, attr_offset_new("fontface", ssym("long"), 0, nullptr, nullptr,
                                     offsetof(t_sinsptest, fontface)));
    class_addmethod(c, as_method(sinsptest_rect), "inspector_rect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sinsptest_title), "inspector_title", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sinsptest_enable), "command_enable", ATOM_CCALL, 0);
    // ATOM_LISTRESULT goes with the handler's signature of selector, count, atoms and result atom.
    // The other handlers take plain C arguments and are added with ATOM_CCALL, so the type and the
    // signature must be changed together.
    class_addmethod(c, as_method(sinsptest_listpaths), "listpaths", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(sinsptest_notify), "notify", ATOM_CCALL, 0);
    class_register(ssym("nobox"), c);
    g_sinsptest = c;
}

// Keeps the patcher's own order. The drag test relies on that, as it takes the last entry for the
// newly made box and compares whole lists to see that an undo brought back the same boxes.
std::vector<t_object *> sinsp_boxes(t_object *patcher) {
    std::vector<t_object *> all;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        all.push_back(b);
    return all;
}

class SingleInspector : public ::testing::Test {
  protected:
    // The classes have to exist before the object is allocated, and the record is emptied here
    // because it outlives each fixture.
    void SetUp() override {
        define_sinsptest();
        inspectortest_definemadeboxes();
        g_heard.clear();
        object = static_cast<t_object *>(object_alloc(g_sinsptest));
        ASSERT_NE(object, nullptr);
    }
    // The drag items go first, while the object whose rows they stand for still exists. Freeing
    // the object also closes its inspector window, so the tests need not close it. A test that
    // frees the object itself must set the pointer to null, or it would be freed twice here.
    void TearDown() override {
        for (t_object *item : dragitems)
            object_free(item);
        if (object) object_free(object);
        for (t_object *p : patchers)
            object_free(p);
    }

    // For an object that already has an inspector this gives back the same one, so two calls do
    // not mean two windows to release.
    t_object *open(t_object *o) {
        return static_cast<t_object *>(object_new(ssym("nobox"), ssym("singleinspector"), o));
    }
    // The single inspector's list, once its window shows it.
    DataViewComponent *list_of(t_object *x) {
        // The view and the inspector box may not be there on the first polls, so both are looked
        // up afresh each time. After five seconds without a list the result is null, which callers
        // must check before using it.
        DataViewComponent *list = nullptr;
        run_loop_until(
            [&] {
                t_object *view = singleinspector_view(x);
                t_object *insp = singleinspector_inspectorbox(x);
                list = view && insp ? inspectortest_findlist(patcherview_boxcomponent(view, insp))
                                    : nullptr;
                return list != nullptr;
            },
            5000);
        return list;
    }
    t_jdataview *dv(t_object *x) {
        return reinterpret_cast<t_jdataview *>(
            object_attr_getobj(singleinspector_inspectorbox(x), ssym("dv")));
    }
    // The returned row pointer also serves as the row's id in the list, which is why callers cast
    // it to t_rowid.
    t_attreditor *row(t_object *x, const char *name) {
        return inspector_row(singleinspector_inspectorbox(x), ssym(name));
    }
    // The drag item the inspector hands out for the attribute's row, freed with the fixture.
    t_object *dragitem(t_object *x, const char *name) {
        // An unknown name gives null and records nothing. An item that is returned belongs to the
        // fixture from then on, so a test must not free it.
        t_attreditor *r = row(x, name);
        auto *item = r ? static_cast<t_object *>(object_method(singleinspector_inspectorbox(x),
                                                               ssym("getdragobject"), r))
                       : nullptr;
        if (item) dragitems.push_back(item);
        return item;
    }
    // Selects the attribute's row in the window's list, as a click on it does.
    void select_row(t_object *x, DataViewComponent *list, const char *name) {
        // The tab is switched first, so that the row is looked for in the tab the list is showing.
        // This helper must stay void, because gtest's ASSERT macros leave a function with a plain
        // return.
        singleinspector_selecttab(x, 3);
        auto id = reinterpret_cast<t_rowid>(row(x, name));
        ASSERT_NE(id, static_cast<t_rowid>(0)) << name;
        jdataview_selectcell(dv(x), ssym("name"), id);
        // The selection is made in the data view and reaches the list component later, so the loop
        // runs until the list reports exactly this one row.
        ASSERT_TRUE(run_loop_until([&] { return list->selectedrows() == std::vector{id}; }, 5000));
    }
    std::string viewrect(t_object *x) {
        // A rectangle turned into text can be compared in one step and printed when a test fails.
        // %g leaves out trailing zeros, so whole numbers read as "150 120 420 400".
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(singleinspector_view(x), ssym("rect"), 4, r);
        char text[96];
        std::snprintf(text, sizeof text, "%g %g %g %g", r[0], r[1], r[2], r[3]);
        return text;
    }
    // The patcher is recorded for TearDown. A test that needs a view of it opens one with
    // show_view and frees that view itself, before the patcher goes.
    t_object *patcher_shown() {
        patchers.push_back(new_patcher());
        return patchers.back();
    }

    // Owned by the fixture; null means a test has already freed it.
    t_object *object = nullptr;
    std::vector<t_object *> patchers;
    std::vector<t_object *> dragitems;
};

TEST_F(SingleInspector, OpeningTwiceBringsTheOneWindowForwardShapedByTheObject) {
    t_object *x = open(object);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), ssym("singleinspector"));
    // The same pointer has to come back, not merely an equal looking inspector.
    EXPECT_EQ(open(object), x);
    EXPECT_EQ(singleinspector_for(object), x);
    t_object *window = singleinspector_window(x);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object_attr_getsym(window, ssym("title")), ssym("Test Settings"));
    ASSERT_NE(list_of(x), nullptr);
    EXPECT_EQ(object_attr_getobj(singleinspector_view(x), ssym("owner")), x);
    // The answered rectangle, its zero height the default's.
    ASSERT_TRUE(run_loop_until([&] { return viewrect(x) == "150 120 420 400"; }, 5000))
        << viewrect(x);
    std::vector<std::string> names = inspector_rownames(singleinspector_inspectorbox(x));
    for (const char *name : {"speed", "bgcolor", "fontsize"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The common tab of an object that names none shows its colours.
    singleinspector_selecttab(x, 1);
    EXPECT_EQ(singleinspector_tab(x), ssym("Color"));
    std::vector<std::string> colours;
    for (const auto &r : inspector_shownrows(singleinspector_inspectorbox(x)))
        colours.push_back(r.second);
    EXPECT_EQ(colours, std::vector<std::string>{"bgcolor"});
}

TEST_F(SingleInspector, ClosingAndReopeningRestoresTheRectangleAndTheLastTabOfTheClass) {
    t_object *x = open(object);
    DataViewComponent *list = list_of(x);
    ASSERT_NE(list, nullptr);
    // Tab 2 is the one named "Recent", the name checked after reopening.
    singleinspector_selecttab(x, 2);
    // The width the user drags a column to.
    auto name_id = [&](t_object *of) {
        return static_cast<int>(jdataview_getnamedcolumn(dv(of), ssym("name"))->id);
    };
    list->table().getHeader().setColumnWidth(name_id(x), 222);
    t_object *wind = nullptr;
    // The window comes back through the pointer argument. It is moved through its own rect
    // attribute, and the view's rect is then read to see the effect.
    object_method(singleinspector_view(x), ssym("getwind"), &wind);
    ASSERT_NE(wind, nullptr);
    double moved[4] = {210, 180, 380, 300};
    object_attr_setdouble_array(wind, ssym("rect"), 4, moved);
    std::string place;
    // The place is taken from what the view reports once it has left its opening rectangle, not
    // from the numbers in moved, so the later comparison holds even if the two differ.
    ASSERT_TRUE(run_loop_until(
        [&] {
            place = viewrect(x);
            return place != "150 120 420 400";
        },
        5000));
    // Freeing the window ends the inspector as well, so x and its list must not be used below this
    // line.
    object_free(singleinspector_window(x));
    EXPECT_EQ(singleinspector_for(object), nullptr);

    t_object *again = open(object);
    list = list_of(again);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(singleinspector_tab(again), ssym("Recent"));
    // The reopened inspector has its own data view, so the column's id is looked up again instead
    // of being carried over from the first one.
    const int name = name_id(again);
    EXPECT_TRUE(
        run_loop_until([&] { return list->table().getHeader().getColumnWidth(name) == 222; }, 5000))
        << list->table().getHeader().getColumnWidth(name);
    ASSERT_TRUE(run_loop_until([&] { return viewrect(again) == place; }, 5000))
        << viewrect(again) << " is not " << place;
    // Another object of the class opens on the class's tab too.
    auto *other = static_cast<t_object *>(object_alloc(g_sinsptest));
    t_object *second = open(other);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, again);
    EXPECT_EQ(singleinspector_tab(second), ssym("Recent"));
    object_free(other);
    EXPECT_EQ(singleinspector_for(other), nullptr);
}

TEST_F(SingleInspector, FreeingTheObjectClosesItsWindow) {
    t_object *x = open(object);
    ASSERT_NE(x, nullptr);
    // The window has to be fetched and watched before the object is freed, because x goes away
    // with the object.
    t_object *window = singleinspector_window(x);
    FreeWatch watch;
    watch.watch(window);
    object_free(object);
    EXPECT_EQ(singleinspector_for(object), nullptr);
    EXPECT_TRUE(watch.freed(window));
    // Keeps TearDown from freeing the object a second time.
    object = nullptr;
}

TEST_F(SingleInspector, APatchersValueIsOneUndoableStepUndoneThroughTheWindow) {
    t_object *patcher = patcher_shown();
    t_object *pview = show_view(patcher);
    ASSERT_NE(pview, nullptr);
    t_object *x = open(patcher);
    DataViewComponent *list = list_of(x);
    ASSERT_NE(list, nullptr);
    singleinspector_selecttab(x, 3);
    auto id = reinterpret_cast<t_rowid>(row(x, "default_fontsize"));
    ASSERT_NE(id, static_cast<t_rowid>(0));
    double before = object_attr_getfloat(patcher, ssym("default_fontsize"));
    // The cell is scrolled into view first, since the loop below needs the component that the list
    // holds for it.
    jdataview_forcecellvisible(dv(x), ssym("value"), id);
    LabelCustomComponent *cell = nullptr;
    ASSERT_TRUE(run_loop_until(
        [&] {
            t_jdataview_section *s = nullptr;
            // The list addresses a cell by section, row index and column id, so the row's id is
            // translated on each poll in case the rows have been laid out anew.
            t_atom_long r = jdataview_row2id(dv(x), id, &s);
            t_jcolumn *col = jdataview_getnamedcolumn(dv(x), ssym("value"));
            cell = dynamic_cast<LabelCustomComponent *>(
                list->getCellComponent(s, static_cast<int>(r), static_cast<int>(col->id)));
            return cell != nullptr;
        },
        5000));
    cell->startEditing();
    juce::TextEditor *editor = inspectortest_findeditor(cell);
    ASSERT_NE(editor, nullptr);
    editor->setText("23");
    // False means that the typed text is kept, not discarded, so closing the editor is what
    // commits "23" to the patcher.
    cell->label().hideEditor(false);
    EXPECT_EQ(object_attr_getfloat(patcher, ssym("default_fontsize")), 23);
    std::string step = top_undo_name(patcher);
    EXPECT_NE(step, "(none)");
    EXPECT_TRUE(object_commandenabled(x, ssym("undo")));
    // The undo is sent to the inspector, not to the patcher, yet it has to take the step off the
    // patcher's own undo stack. Hence the value is back to before and the top step has another
    // name.
    object_handlecommand(x, ssym("undo"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getfloat(patcher, ssym("default_fontsize")), before);
    EXPECT_NE(top_undo_name(patcher), step);
    object_free(pview);
}

TEST_F(SingleInspector, CommandsGoToTheObjectWhenItEnablesThem) {
    t_object *x = open(object);
    DataViewComponent *list = list_of(x);
    ASSERT_NE(list, nullptr);
    select_row(x, list, "speed");
    // Drops whatever was recorded while the window opened and the row was selected, so that only
    // the calls below are compared.
    g_heard.clear();
    EXPECT_TRUE(object_commandenabled(x, ssym("listpaths")));
    EXPECT_FALSE(object_commandenabled(x, ssym("loadskin")));
    EXPECT_FALSE(object_commandenabled(x, ssym("addattr_single"))); // the object does not answer
    object_handlecommand(x, ssym("listpaths"), nullptr, nullptr, nullptr);
    object_handlecommand(x, ssym("loadskin"), nullptr, nullptr, nullptr);
    // The first two entries come from the enable checks. Handling a command asks the object again:
    // listpaths is allowed, so its query is followed by the call, while loadskin is refused and
    // stops at the query. addattr_single leaves no entry because the object is not asked about it.
    const std::vector<std::string> heard = {"enable listpaths speed", "enable loadskin speed",
                                            "enable listpaths speed", "listpaths speed",
                                            "enable loadskin speed"};
    EXPECT_EQ(g_heard, heard);
}

// Copy Attribute puts the selected row's value on the clipboard as an attribute dictionary, and
// a value the window sets is told to the object by name.
TEST_F(SingleInspector, ARowIsCopiedAsAnAttributeAndAnEditIsToldToTheObject) {
    object_attr_setlong(object, ssym("speed"), 12);
    t_object *x = open(object);
    DataViewComponent *list = list_of(x);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(object_commandenabled(x, ssym("copyattribute"))); // no row selected
    select_row(x, list, "speed");
    ASSERT_TRUE(object_commandenabled(x, ssym("copyattribute")));
    object_handlecommand(x, ssym("copyattribute"), nullptr, nullptr, nullptr);
    auto *clip = static_cast<t_object *>(object_new(ssym("nobox"), ssym("clipboard")));
    ASSERT_NE(clip, nullptr);
    t_dictionary *d = nullptr;
    // The dictionary is handed over to the test, which frees it below; it stays valid after the
    // clipboard object is gone. The attrs dictionary and the atoms are read from inside it, so
    // they are used before that and not freed on their own.
    object_method(clip, ssym("todictionary"), &d);
    object_free(clip);
    ASSERT_NE(d, nullptr);
    t_dictionary *attrs = nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, ssym("attributes"), &attrs), VEK_ERR_NONE);
    if (attrs) dictionary_getatoms(attrs, ssym("speed"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 12);
    object_free(d);

    // The copy commands above may have recorded enable queries; after this, the edit's single
    // notification must be the only entry.
    g_heard.clear();
    t_atom v;
    atom_setlong(&v, 30);
    t_attreditor *r = row(x, "speed");
    ASSERT_NE(r, nullptr);
    auto *insp = reinterpret_cast<t_inspector *>(singleinspector_inspectorbox(x));
    // The value is set between a begin and an end call, which together make one change, and the
    // object is told of it once.
    inspector_beginchange(insp, r);
    inspector_setvalue(insp, r, 1, &v);
    inspector_endchange(insp, r);
    EXPECT_EQ(object_attr_getlong(object, ssym("speed")), 30);
    EXPECT_EQ(g_heard, std::vector<std::string>{"inspectorchange speed"});
}

TEST_F(SingleInspector, TheFontGoesBothWaysBetweenTheObjectAndTheFontPanel) {
    object_attr_setsym(object, ssym("fontname"), ssym("Arial"));
    t_object *x = open(object);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getsym(x, ssym("fontname")), ssym("Arial"));
    // Set after the window has opened, so this checks that the inspector follows the object and
    // does not just read the font at the start.
    object_attr_setfloat(object, ssym("fontsize"), 17);
    EXPECT_EQ(object_attr_getfloat(x, ssym("fontsize")), 17);
    object_attr_setsym(x, ssym("fontname"), ssym("Courier"));
    object_attr_setfloat(x, ssym("fontsize"), 0); // no size: the object keeps its own
    object_attr_setlong(x, ssym("fontface"), 1);
    // This message passes the inspector's font values on to the object. All three are set before
    // it, so the object is checked only afterwards.
    object_method(x, ssym("fontinfochanged"));
    EXPECT_EQ(object_attr_getsym(object, ssym("fontname")), ssym("Courier"));
    EXPECT_EQ(object_attr_getfloat(object, ssym("fontsize")), 17);
    EXPECT_EQ(object_attr_getlong(object, ssym("fontface")), 1);
}

// Rows dragged out.

TEST_F(SingleInspector, ARowDraggedOntoAPatcherMakesABoxBoundToItsAttribute) {
    t_object *x = open(object);
    DataViewComponent *list = list_of(x);
    ASSERT_NE(list, nullptr);
    object_attr_setlong(object, ssym("speed"), 5);
    TwoBoxesView target;
    const std::vector<t_object *> before = sinsp_boxes(target.patcher);
    // The hooks are returned by reference and outlive the test, so a copy is kept and put back
    // after the loop.
    JdragHooks saved = jdrag_hooks();
    // Static, so that the lambda can use them without a capture; chosen is the answer to give and
    // offered keeps the labels it was shown.
    static t_atom_long chosen;
    static std::vector<std::string> offered;
    jdrag_hooks().choose = [](const std::vector<std::string> &labels, t_atom_long, t_atom_long) {
        offered = labels;
        return chosen;
    };
    struct Case {
        t_atom_long choice;
        const char *cls;
        const char *attr; // the attrui's attribute
        const char *text; // the message box's text
    };
    // The choice is the index of the label picked. With speed at 5, choice 1 writes the message
    // name and a placeholder, "rate $1", while choice 2 writes the attribute's own name and its
    // value, "speed 5".
    const Case cases[] = {{0, "attrui", "speed", nullptr},
                          {1, "message", nullptr, "rate $1"},
                          {2, "message", nullptr, "speed 5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        chosen = c.choice;
        select_row(x, list, "speed");
        // No row is passed in, so the description comes from the list's selection; that is why the
        // row is selected before each drag.
        juce::String description = list->getDragSourceDescription(nullptr, {});
        ASSERT_TRUE(description.isNotEmpty());
        juce::DragAndDropTarget::SourceDetails d{juce::var(description), nullptr, {320, 200}};
        ASSERT_TRUE(target.pc->isInterestedInDragSource(d));
        // The target sees the drag enter before the drop, in the order a real drag delivers them.
        target.pc->itemDragEnter(d);
        target.pc->itemDropped(d);
        const std::vector<std::string> labels = {
            "Create an attrui object with this attribute",
            "Create a message box with this attribute",
            "Create a message box with this attribute's current values"};
        EXPECT_EQ(offered, labels);
        std::vector<t_object *> made = sinsp_boxes(target.patcher);
        ASSERT_EQ(made.size(), before.size() + 1);
        t_object *box = made.back();
        // A box may hold a separate object or be the object itself. When there is none inside, the
        // box is the one whose class and attributes are checked.
        t_object *inside = jbox_get_object(box);
        t_object *bound = inside ? inside : box;
        EXPECT_EQ(object_classname(bound), ssym(c.cls));
        if (c.attr) {
            EXPECT_EQ(object_attr_getsym(bound, ssym("attr")), ssym(c.attr));
        }
        if (c.text) {
            EXPECT_EQ(inspectortest_madetext(box), ssym(c.text));
        }
        // One undo has to take the whole drop back, which also gives the next case the same boxes
        // to start from.
        undo_last(target.patcher);
        EXPECT_EQ(sinsp_boxes(target.patcher), before);
    }
    jdrag_hooks() = saved;
    // A row whose attribute forbids dragging gives nothing to drag.
    select_row(x, list, "quiet");
    EXPECT_TRUE(list->getDragSourceDescription(nullptr, {}).toString().isEmpty());
}

TEST_F(SingleInspector, ADroppedRowMakesAMessageBoxSettingItsAttribute) {
    t_object *x = open(object);
    ASSERT_NE(x, nullptr);
    TwoBoxesView target;
    t_object *r = dragitem(x, "bgcolor");
    ASSERT_NE(r, nullptr);
    const std::size_t before = sinsp_boxes(target.patcher).size();

    // On the patcher: the name and "$1".
    auto *made =
        static_cast<t_object *>(object_method(r, ssym("dropaction"), target.patcher, target.view));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), ssym("message"));
    EXPECT_EQ(inspectortest_madetext(made), ssym("bgcolor $1"));
    EXPECT_EQ(sinsp_boxes(target.patcher).size(), before + 1);
    undo_last(target.patcher);
    EXPECT_EQ(sinsp_boxes(target.patcher).size(), before);

    // On a box: above it, its outlet to the box's left inlet, box and cord one step.
    made = static_cast<t_object *>(object_method(r, ssym("dropaction"), target.b, target.view));
    ASSERT_NE(made, nullptr);
    t_object *cord = nullptr;
    // The cord is found by its source end, box1, so the checks that follow prove that it runs from
    // the new box into the target and not the other way.
    for (t_object *l = jpatcher_get_firstline(target.patcher); l; l = jpatchline_get_nextline(l))
        if (jpatchline_get_box1(l) == made) cord = l;
    ASSERT_NE(cord, nullptr);
    EXPECT_EQ(jpatchline_get_box2(cord), target.b);
    EXPECT_EQ(jpatchline_get_outletnum(cord), 0);
    EXPECT_EQ(jpatchline_get_inletnum(cord), 0);
    t_rect above{}, box{};
    jbox_get_patching_rect(made, &above);
    jbox_get_patching_rect(target.b, &box);
    // The y coordinate grows downwards, so the smaller value is the higher box.
    EXPECT_LT(above.y, box.y);
    undo_last(target.patcher);
    EXPECT_EQ(sinsp_boxes(target.patcher).size(), before);

    // Anything else makes nothing.
    EXPECT_EQ(object_method(r, ssym("dropaction"), object, target.view), nullptr);
    EXPECT_EQ(sinsp_boxes(target.patcher).size(), before);
}

TEST_F(SingleInspector, ARowAnswersTheMessagesOfADrag) {
    t_object *x = open(object);
    ASSERT_NE(x, nullptr);
    object_attr_setlong(object, ssym("speed"), 5);
    struct Case {
        const char *attr;
        t_atom_long candrag;
        const char *msgname;
        t_atom_long formatcount;
    };
    // quiet shows that a row that may not be dragged still yields an item, which answers 0 itself.
    // Only speed has a message name of its own; the other two fall back on the attribute's name.
    const Case cases[] = {
        {"speed", 1, "rate", 1}, {"quiet", 0, "quiet", 1}, {"bgcolor", 1, "bgcolor", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr);
        t_object *r = dragitem(x, c.attr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(object_attr_getsym(r, ssym("dragrole")), ssym("attribute"));
        // The answer is a number carried in the returned pointer, so it is converted back before
        // comparing.
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(r, ssym("candrag"))), c.candrag);
        t_symbol *name = nullptr, *msg = nullptr;
        object_method(r, ssym("getname"), &name);
        object_method(r, ssym("getmsgname"), &msg);
        EXPECT_EQ(name, ssym(c.attr));
        EXPECT_EQ(msg, ssym(c.msgname));
        t_atom_long count = 0;
        t_atom format[16];
        object_method(r, ssym("getformat"), &count, format);
        EXPECT_EQ(count, c.formatcount);
        // Starts at -1 so that the expected 0 can only come from the row having written it.
        t_atom_long flag = -1;
        object_method(r, ssym("sendboxattr"), &flag);
        EXPECT_EQ(flag, 0); // a plain object, not a box
        t_object *first = nullptr;
        object_method(r, ssym("getfirstobject"), &first);
        EXPECT_EQ(first, object);
    }
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The row allocates the atoms and the caller owns them, so each answer is released with
    // sysmem_freeptr before the pointer is used again.
    object_method(dragitem(x, "speed"), ssym("getcurrentvalue"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 5);
    sysmem_freeptr(av);
    // speed was 0 when the inspector opened and was set to 5 afterwards, so the current value is 5
    // while the revert value is still 0.
    object_method(dragitem(x, "speed"), ssym("getrevertvalues"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 0); // the value when the row was made
    sysmem_freeptr(av);
}

} // namespace
