// inspector tests, on a virtual display: the inspector window lists the attributes of the boxes
// selected in a patcher view and of their objects by category in the order the attributes ask
// for, edits every kind of cell through the patcher's controller as one undoable step, leaves
// range checks to the attributes, shows the attributes several boxes share, and follows the
// selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "patcher/elementlabels.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "patcherview/canvas/pointerhooks.h"
#include "tests/graphics/windowed_support.h"
#include "tests/inspector/inspector_test_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "vek.h"
#include "vek_atomtext.h"
#include "vek_newobject.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

struct t_insptest {
    t_object ob;
    t_atom_long alpha, beta, gamma, delta, eps, zeta, plain, clipped, fixed;
    char onoff;
    t_symbol *mode;
    double colour[4];
    double level;
};

struct TestAttr {
    const char *name;
    const char *type;
    std::size_t offset;
    t_atom_long size;
    t_atom_long flags;
    const char *attrattrs; // "name=value;..."
};

const TestAttr kTestAttrs[] = {
    {"alpha", "long", offsetof(t_insptest, alpha), 1, 0, "order=2;category=Values"},
    {"beta", "long", offsetof(t_insptest, beta), 1, 0, "label=Zed;category=Values"},
    {"gamma", "long", offsetof(t_insptest, gamma), 1, 0, "order=1;category=Values"},
    {"delta", "long", offsetof(t_insptest, delta), 1, 0, "order=-1;category=Values"},
    {"eps", "long", offsetof(t_insptest, eps), 1, 0, "order=-2;category=Values"},
    {"zeta", "long", offsetof(t_insptest, zeta), 1, 0, "label=Apple;category=Values"},
    {"plain", "long", offsetof(t_insptest, plain), 1, 0, ""},
    {"onoff", "char", offsetof(t_insptest, onoff), 1, 0, "style=onoff;label=Switch;category=Kinds"},
    {"mode", "symbol", offsetof(t_insptest, mode), 1, 0, "style=enum;category=Kinds"},
    {"colour", "float64", offsetof(t_insptest, colour), 4, 0, "style=rgba;category=Kinds"},
    {"level", "float64", offsetof(t_insptest, level), 1, 0, "category=Kinds"},
    {"clipped", "long", offsetof(t_insptest, clipped), 1, 0, "category=Limits"},
    {"fixed", "long", offsetof(t_insptest, fixed), 1, 0x200, "category=Limits"},
};

t_class *g_insptest = nullptr;

void *insptest_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_insptest *>(object_alloc(g_insptest));
    if (!x) return nullptr;
    x->mode = S("slow");
    x->colour[0] = x->colour[1] = x->colour[2] = 0.5;
    x->colour[3] = 1;
    return x;
}

void add_attrattrs(t_class *c, const char *name, const std::string &text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(at, end - at);
        std::size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
        bool number = key == "order";
        class_attr_addattr_parse(c, name, key.c_str(), S(number ? "long" : "symbol"), 0,
                                 value.c_str());
        at = end + 1;
    }
}

// The class "insptest" in "box", the object an object box "insptest" holds.
void define_insptest() {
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
    class_attr_addattr_parse(c, "mode", "enumvals", S("atom"), 0, "slow fast");
    attr_addfilter_clip(class_attr_get(c, S("clipped")), 0, 10, 1, 1);
    class_register(S("box"), c);
    g_insptest = c;
}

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
    return label ? label : "";
}

std::string g_pick;
int choose_item(juce::PopupMenu &menu, juce::Component &, int) {
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text.toStdString() == g_pick) return it.getItem().itemID;
    return 0;
}

class Inspector : public ::testing::Test {
  public:
    void SetUp() override {
        define_insptest();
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
        select({});
        if (t_object *window = inspectorcontroller_window(controller)) object_free(window);
        object_free(view);
        object_free(patcher);
        menucell_settracker(previous);
    }

    t_object *inner(t_object *box) { return jbox_get_object(box); }
    void select(std::vector<t_object *> boxes) {
        std::vector<t_atom> av(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        object_attr_setvalueof(view, S("selectedboxes"), static_cast<t_atom_long>(av.size()),
                               av.data());
    }
    // Opens the window on the box as the button does, and waits for its list.
    void open(t_object *box) {
        t_object *windowview = inspectorcontroller_openfor(view, box);
        ASSERT_NE(windowview, nullptr);
        waitforlist(windowview);
    }
    void waitforlist(t_object *windowview) {
        list = nullptr;
        ASSERT_TRUE(run_loop_until(
            [&] {
                t_object *insp = inspector();
                juce::Component *holder =
                    insp ? patcherview_boxcomponent(windowview, insp) : nullptr;
                return (list = inspectortest_findlist(holder)) != nullptr;
            },
            5000));
    }
    t_object *inspector() { return inspectorcontroller_inspectorbox(controller); }
    t_jdataview *dv() {
        return reinterpret_cast<t_jdataview *>(object_attr_getobj(inspector(), S("dv")));
    }
    std::vector<std::string> section(const char *name) {
        std::vector<std::string> out;
        for (const auto &row : inspector_shownrows(inspector()))
            if (row.first == name) out.push_back(row.second);
        return out;
    }
    // The value cell's component of the attribute's row, scrolled into sight.
    template <typename Cell> Cell *valuecell(const char *name) {
        auto id = reinterpret_cast<t_rowid>(inspector_row(inspector(), S(name)));
        if (!id) return nullptr;
        jdataview_forcecellvisible(dv(), S("value"), id);
        Cell *cell = nullptr;
        run_loop_until(
            [&] {
                t_jdataview_section *s = nullptr;
                t_atom_long row = jdataview_row2id(dv(), id, &s);
                t_jcolumn *col = jdataview_getnamedcolumn(dv(), S("value"));
                cell = dynamic_cast<Cell *>(
                    list->getCellComponent(s, static_cast<int>(row), static_cast<int>(col->id)));
                return cell != nullptr;
            },
            5000);
        return cell;
    }
    void type_into(LabelCustomComponent *cell, const char *text) {
        cell->startEditing();
        juce::TextEditor *editor = inspectortest_findeditor(cell);
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        cell->label().hideEditor(false);
    }

    t_menucell_tracker previous = nullptr;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *view = nullptr;
    t_object *controller = nullptr;
    DataViewComponent *list = nullptr;
};

TEST_F(Inspector, ItListsTheObjectsAndTheBoxsAttributesByCategoryInTheirOrder) {
    open(a);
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
    for (const Row &row : rows) {
        SCOPED_TRACE(row.section);
        EXPECT_EQ(section(row.section), row.names);
    }
    // The box's own attributes follow in their categories; the sections come by name.
    std::vector<std::string> sections;
    for (const auto &r : inspector_shownrows(inspector()))
        if (sections.empty() || sections.back() != r.first) sections.push_back(r.first);
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end()))
        << ::testing::PrintToString(sections);
    EXPECT_NE(inspector_row(inspector(), S("varname")), nullptr);
    EXPECT_NE(inspector_row(inspector(), S("patching_rect")), nullptr);
    t_object *window = inspectorcontroller_window(controller);
    EXPECT_EQ(std::string(object_attr_getsym(window, S("title"))->s_name), "insptest inspector");
}

TEST_F(Inspector, EveryKindOfCellChangesItsAttributeAsOneUndoableStep) {
    open(a);
    struct Row {
        const char *attr;
        const char *before;
        const char *after;
        void (*edit)(Inspector &t);
    };
    const Row rows[] = {
        {"onoff", "0", "1",
         [](Inspector &t) {
             auto *cell = t.valuecell<CheckBoxCustomComponent>("onoff");
             ASSERT_NE(cell, nullptr);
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
             cell->activate();
         }},
        {"colour", "0.5 0.5 0.5 1.", "0.2 0.4 0.6 1.",
         [](Inspector &t) {
             auto *cell = t.valuecell<ColorCustomComponent>("colour");
             ASSERT_NE(cell, nullptr);
             cell->pickerChanged(kColorFirstChange, {0.2, 0.4, 0.6, 1});
             cell->pickerChanged(kColorChangeDone, {0.2, 0.4, 0.6, 1});
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attr);
        ASSERT_EQ(text_of(inner(a), row.attr), row.before);
        row.edit(*this);
        EXPECT_EQ(text_of(inner(a), row.attr), row.after);
        EXPECT_EQ(top_undo_name(patcher), attrchange_label());
        EXPECT_EQ(object_attr_getlong(a, S("editactive")), 0);
        undo_last(patcher);
        EXPECT_EQ(text_of(inner(a), row.attr), row.before);
    }
}

TEST_F(Inspector, TheAttributeClipsAValueOutOfRangeAndAReadOnlyOneHasNoEditor) {
    open(a);
    auto *cell = valuecell<LabelCustomComponent>("clipped");
    ASSERT_NE(cell, nullptr);
    type_into(cell, "50");
    EXPECT_EQ(object_attr_getlong(inner(a), S("clipped")), 10);
    ASSERT_TRUE(run_loop_until([&] { return cell->text() == "10"; }, 5000)) << cell->text();
    type_into(cell, "-3");
    EXPECT_EQ(object_attr_getlong(inner(a), S("clipped")), 0);
    t_atom_long kind = -1, options = -1;
    inspector_valuecomponent(inner(a), S("fixed"), &kind, &options);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(valuecell<DataTableComponent>("fixed"), nullptr);
}

TEST_F(Inspector, SeveralBoxesShowWhatTheyShareAndOneEditSetsThemAll) {
    select({a, b});
    open(a);
    select({a, b});
    ASSERT_TRUE(run_loop_until([&] { return inspector_shownrows(inspector()).size() > 0; }, 5000));
    waitforlist(object_attr_getobj(inspectorcontroller_window(controller), S("firstview")));
    EXPECT_EQ(section("Values").size(), 6u);
    auto *cell = valuecell<LabelCustomComponent>("alpha");
    ASSERT_NE(cell, nullptr);
    type_into(cell, "4");
    EXPECT_EQ(object_attr_getlong(inner(a), S("alpha")), 4);
    EXPECT_EQ(object_attr_getlong(inner(b), S("alpha")), 4);
    undo_last(patcher);
    EXPECT_EQ(object_attr_getlong(inner(a), S("alpha")), 0);
    EXPECT_EQ(object_attr_getlong(inner(b), S("alpha")), 0);

    // A box of another kind shares only the box attributes, and a scripting name, unique to a
    // box, is not offered for several.
    t_object *other = newobject_fromtext("t b", patcher);
    ASSERT_NE(other, nullptr);
    select({a, other});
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
    EXPECT_EQ(inspector(), first);
    select({b});
    ASSERT_NE(inspector(), nullptr);
    EXPECT_NE(inspector(), first);
    object_attr_setlong(inner(b), S("gamma"), 3);
    EXPECT_EQ(text_of(inner(b), "gamma"), "3");
    select({});
    // The idle pass inspects an emptied selection, so that a click's deselection first is not.
    ASSERT_TRUE(run_loop_until(
        [&] {
            sched_dequeue();
            return inspector() == nullptr;
        },
        5000));
    EXPECT_EQ(
        std::string(object_attr_getsym(inspectorcontroller_window(controller), S("title"))->s_name),
        "inspector");
}

// The rules the cells follow, each a table.

TEST(InspectorCells, StylesGiveTheirEditors) {
    define_insptest();
    t_object *o = static_cast<t_object *>(object_new(S("box"), S("insptest")));
    ASSERT_NE(o, nullptr);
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
        EXPECT_EQ(inspector_attrstyle(o, S(row.attr)), S(row.style));
        t_atom_long kind = -1, options = -1;
        inspector_valuecomponent(o, S(row.attr), &kind, &options);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(options, row.options);
    }
    // "enum" on a font size is a number field with the size menu, not a menu.
    object_addattr(o, attribute_new("fontsize", S("float64"), 0, nullptr, nullptr));
    object_attr_addattr_parse(o, S("fontsize"), "style", S("symbol"), 0, "enum");
    EXPECT_EQ(inspector_attrstyle(o, S("fontsize")), S("fontsize"));
    t_atom_long kind = -1, options = -1;
    inspector_valuecomponent(o, S("fontsize"), &kind, &options);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(options, 2048);
    EXPECT_EQ(inspector_getattrtext(o, S("nosuch"), 0, &kind, nullptr), -1);
    object_free(o);
}

// Inspectors on plain objects of a class with the named long attributes, "basic" on some.

t_class *define_plainclass(const char *classname, std::vector<const char *> names,
                           std::vector<const char *> basic,
                           std::map<std::string, std::string> labels = {}) {
    if (t_class *c = class_findbyname(S("nobox"), S(classname))) return c;
    t_class *c =
        class_new(classname, nullptr, nullptr,
                  static_cast<t_atom_long>(sizeof(t_object) + 8 * names.size()), nullptr, 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        class_addattr(c, attr_offset_new(names[i], S("long"), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(sizeof(t_object) + 8 * i)));
        auto label = labels.find(names[i]);
        if (label != labels.end())
            class_attr_addattr_parse(c, names[i], "label", S("symbol"), 0, label->second.c_str());
    }
    for (const char *name : basic)
        class_attr_addattr_parse(c, name, "basic", S("long"), 0, "1");
    class_register(S("nobox"), c);
    return c;
}

class InspectorRows : public ::testing::Test {
  protected:
    void SetUp() override { patcher = new_patcher(); }
    void TearDown() override {
        for (t_object *o : objects)
            object_free(o);
        object_free(patcher);
    }
    t_object *inspect(const char *classname) {
        objects.push_back(
            static_cast<t_object *>(object_alloc(class_findbyname(S("nobox"), S(classname)))));
        return inspector_newbox(
            patcher, dictionary_sprintf("@vekclass inspector @patching_rect 0. 0. 300. 300."),
            {objects.back()});
    }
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
        define_plainclass(row.classname, {"f", "e", "d", "c", "b", "a"}, row.basic);
        t_object *insp = inspect(row.classname);
        ASSERT_NE(insp, nullptr);
        object_method_long(insp, S("selectview"), 0, nullptr);
        EXPECT_EQ(shown(insp), row.shown);
        object_method_long(insp, S("selectview"), 3, nullptr);
        EXPECT_EQ(shown(insp).size(), 6u);
    }
}

TEST_F(InspectorRows, TheFilterMatchesNamesAndLabelsInAnyCase) {
    define_plainclass("inspfilter", {"bgcolor", "size", "width"}, {}, {{"size", "Color"}});
    t_object *insp = inspect("inspfilter");
    ASSERT_NE(insp, nullptr);
    struct Row {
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
    EXPECT_EQ(inspector_rownames(insp),
              (std::vector<std::string>{"x", "untitled_attr_1", "untitled_attr_2"}));
    t_object *row = inspector_row(insp, S("untitled_attr_1"));
    ASSERT_NE(row, nullptr);
    t_atom value;
    atom_setlong(&value, 9);
    object_attr_setvalueof(objects.back(), S("untitled_attr_1"), 1, &value);
    struct Rename {
        const char *to;
        const char *row; // the row's name afterwards
    };
    const Rename renames[] = {{"untitled_attr_1", "untitled_attr_1"},
                              {"", "untitled_attr_1"},
                              {"x", "untitled_attr_1"},
                              {"speed", "speed"}};
    for (const Rename &r : renames) {
        SCOPED_TRACE(r.to);
        t_atom name;
        atom_setsym(&name, S(r.to));
        object_method(insp, S("name_setvalue"), S("name"), row, 1, &name);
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

TEST_F(InspectorRows, CreationWithoutTargetsMakesNoInspector) {
    t_dictionary *box = dictionary_sprintf("@vekclass inspector @patching_rect 0. 0. 300. 300.");
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, S("box"), box);
    t_object *made = newobject_fromdictionary(patcher, wrapper);
    object_free(wrapper);
    EXPECT_TRUE(!made || object_classname(made) != S("inspector"));
}

} // namespace
