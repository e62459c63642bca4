// font panel tests, on a virtual display: the window lists this machine's font families, and
// each name, size and style chosen in it reaches the panel's targets, boxes in one undoable step.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "patcher/elementlabels.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/fontpanel/fontpanelwindow.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The application is the object bound to the symbol "vek". It is null when nothing is bound, which
// SetUp checks.
t_object *app() {
    return static_cast<t_object *>(S("vek")->s_thing);
}

// The scalable families fc-list names, read apart from the panel.
std::set<std::string> fc_list(bool mono) {
    std::set<std::string> names;
    // The quote opened before the pattern is closed after the optional part, so the fixed-width
    // form runs fc-list ':scalable=true:spacing=100' family.
    const std::string command = std::string("fc-list ':scalable=true") +
                                (mono ? ":spacing=100" : "") + "' family 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    // Without a pipe the set stays empty, and the test that loops over it then has no names to
    // compare.
    if (!p) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        // Strips the line end. For a line of nothing but line ends the search returns npos, and
        // npos + 1 wraps to 0, so the whole string goes.
        s.erase(s.find_last_not_of("\r\n") + 1);
        // A line with a comma gives several names for one family and is left out, so this set can
        // be smaller than the panel's list.
        if (s.find(',') == std::string::npos && !s.empty()) names.insert(s);
    }
    pclose(p);
    return names;
}

// Puts name, size and face in one string for comparison, such as "Courier 14 1" for bold Courier
// at 14. The size goes through the panel's own formatting, so it reads as the window would show
// it.
std::string font_of(t_object *box) {
    t_symbol *name = nullptr;
    double size = 0;
    t_atom_long face = 0;
    fontpanel_gettargetfont(box, &name, &size, &face);
    return std::string(name ? name->s_name : "(null)") + " " + fontpanelwindow_sizetext(size) +
           " " + std::to_string(face);
}

// Looks up the wording of an undo step by its id, so the tests do not depend on the text itself;
// an unknown id gives an empty string.
std::string label(const char *id) {
    const char *text = nullptr;
    elementlabel_lookup(S("transactions"), S(id), &text);
    return text ? text : "";
}

// Points the panel at two text boxes that differ in name, size and face: a is plain Arial at 12, b
// is bold Courier at 14. A test can therefore see both what a choice changes and what it leaves
// alone.
class FontPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(app(), nullptr);
        patcher = new_patcher();
        a = new_textbox(patcher);
        b = new_textbox(patcher);
        fontpanel_settargetfont(0, 12, S("Arial"), a);
        fontpanel_settargetfont(1, 14, S("Courier"), b);
        // The application keeps the last choice from one test to the next, so it is set to known
        // values. This is done before fontpanel_set, because with targets in place a change to
        // these attributes is written to the boxes.
        object_attr_setsym(app(), S("fontpanelfontname"), S("Arial"));
        object_attr_setfloat(app(), S("fontpanelfontsize"), 12);
        object_attr_setlong(app(), S("fontpanelfontface"), 0);
        fontpanel_show();
        window = fontpanel_window();
        ASSERT_NE(window, nullptr);
        t_atom targets[2];
        atom_setobj(targets, a);
        atom_setobj(targets + 1, b);
        fontpanel_set(2, targets, nullptr);
    }
    void TearDown() override {
        // The panel lets go of its targets before the patcher is freed, so that it keeps no
        // pointers to boxes that are gone.
        fontpanel_set(0, nullptr, nullptr);
        fontpanel_hide();
        object_free(patcher);
    }
    // Changes when an undo step is recorded, so comparing it before and after an action tells
    // whether there was one.
    t_atom_long serial() {
        return object_attr_getlong(object_attr_getobj(patcher, S("controller")),
                                   S("topserialnumber"));
    }
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    FontPanelWindow *window = nullptr;
};

TEST(FontPanelFamilies, TheMachinesScalableFamiliesSortedOnceEach) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono);
        const std::vector<std::string> families = fontpanel_families(mono);
        EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
        // A set drops duplicates, so equal sizes mean that no family is listed twice.
        EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());
        // Checked in one direction only: the panel must have each name in the set, but may list
        // more. The binary search relies on the sorted order tested above.
        for (const std::string &name : fc_list(mono))
            EXPECT_TRUE(std::binary_search(families.begin(), families.end(), name)) << name;
        // A machine may have no fixed-width family, so only the full list has to have entries.
        if (!mono) {
            EXPECT_FALSE(families.empty());
        }
    }
    const std::vector<std::string> all = fontpanel_families(false);
    // The fixed-width families must be a part of the full list.
    for (const std::string &name : fontpanel_families(true))
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
}

TEST_F(FontPanelTest, TheWindowListsTheFamiliesAndLeavesWhatTheTargetsDoNotShareEmpty) {
    EXPECT_EQ(window->getFamilies(), fontpanel_families(false));
    EXPECT_EQ(window->getList().getModel()->getNumRows(),
              static_cast<int>(fontpanel_families(false).size()));
    EXPECT_EQ(window->getList().getNumSelectedRows(), 0); // the names differ
    EXPECT_EQ(window->getSizeBox().getText(), "");
    // A combo box in JUCE gives the id 0 when nothing is selected.
    EXPECT_EQ(window->getStyleBox().getSelectedId(), 0);
    const FontPanelCommon common = fontpanel_commonfont({a, b});
    EXPECT_EQ(common.mixed, FONTPANEL_MIXEDNAME | FONTPANEL_MIXEDSIZE | FONTPANEL_MIXEDFACE);
    // With b as the single target nothing can differ any more, so its own size and style fill the
    // two boxes.
    t_atom one;
    atom_setobj(&one, b);
    fontpanel_set(1, &one, nullptr);
    EXPECT_EQ(window->getSizeBox().getText(), "14");
    EXPECT_EQ(window->getStyleBox().getText(), "Bold");
}

// The rows run in order and build on each other: the size row starts with the family chosen before
// it, and the style row with size 18. The expected fonts show that a choice changes one property
// and leaves the rest, as a keeps 12 and b keeps 14 when the name changes.
TEST_F(FontPanelTest, ChoicesReachEveryTargetInOneUndoableStep) {
    const std::string family = window->getFamilies().front();
    struct Row {
        const char *what;
        std::function<void()> choose;
        std::string a, b, undo;
    };
    // 18.04 is 0.04 away from the 18 the boxes have, less than a twentieth, so it counts as the
    // same size and makes no step.
    const Row rows[] = {
        {"a name", [&] { window->chooseName(family.c_str()); }, family + " 12 0", family + " 14 1",
         label("changefont")},
        {"a size", [&] { window->chooseSize("18"); }, family + " 18 0", family + " 18 1",
         label("changefont")},
        {"a size within a twentieth", [&] { window->chooseSize("18.04"); }, family + " 18 0",
         family + " 18 1", "(none)"},
        {"a style", [&] { window->chooseFace(FONTPANEL_BOLD | FONTPANEL_ITALIC); },
         family + " 18 3", family + " 18 3", label("changefont")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const t_atom_long before = serial();
        row.choose();
        EXPECT_EQ(font_of(a), row.a);
        EXPECT_EQ(font_of(b), row.b);
        // The serial number is compared first because the name on top of the undo list would
        // otherwise be that of an earlier row when no step was made.
        EXPECT_EQ(serial() != before ? top_undo_name(patcher) : "(none)", row.undo);
    }
    // One undo takes the style back on both boxes, a to face 0 and b to face 1, so the two changes
    // were a single step.
    undo_last(patcher);
    EXPECT_EQ(font_of(a), family + " 18 0");
    EXPECT_EQ(font_of(b), family + " 18 1");
}

TEST_F(FontPanelTest, TheFontTheBoxesHaveMakesNoUndoStepAndRecentFontsListEachOnce) {
    t_atom one;
    atom_setobj(&one, a);
    fontpanel_set(1, &one, nullptr);
    t_atom_long before = serial();
    // Setting the application's attribute takes the same way to the box as a choice in the window.
    // Box a had Arial, so this is a change and makes a step.
    object_attr_setsym(app(), S("fontpanelfontname"), S("Courier"));
    EXPECT_NE(serial(), before);
    before = serial();
    object_attr_setfloat(app(), S("fontpanelfontsize"), 12); // what a has: no step
    EXPECT_EQ(serial(), before);
    // Courier is chosen a second time here, after Arial, and must still have a single entry among
    // the recent fonts.
    object_attr_setsym(app(), S("fontpanelfontname"), S("Arial"));
    object_attr_setsym(app(), S("fontpanelfontname"), S("Courier"));
    t_dictionary *recent = fontpanel_recentfonts();
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(dictionary_hasentry(recent, S("Courier")));
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(recent, &n, &keys);
    EXPECT_EQ(std::count_if(keys, keys + n, [](t_symbol *k) { return k == S("Courier"); }), 1);
    // The array of keys is allocated for the caller, who frees it.
    if (keys) sysmem_freeptr(keys);
    EXPECT_EQ(font_of(a), "Courier 12 0");
}

// A client of the panel with an owner, and an owner that answers whether it inspects the
// objects it is asked about.
struct FpClient {
    // Has to stay the first member: the block from object_alloc is used both as a t_object and as
    // this struct. The same goes for FpOwner.
    t_object ob;
    t_object *owner;
};

struct FpOwner {
    t_object ob;
    t_atom_long inspects;
};

// Gives the answer stored in the owner, carried in the pointer-sized return value, whatever
// objects it is asked about.
void *fpowner_matchinspectees(FpOwner *x, t_atom_long, t_atom *) {
    return reinterpret_cast<void *>(x->inspects);
}

t_object *make_client(t_object *owner) {
    // The static is initialised once, so the class is registered on the first call and reused
    // after that.
    static t_class *c = [] {
        t_class *k = class_new("fptest_client", nullptr, nullptr, sizeof(FpClient), nullptr, 0);
        // Makes the owner readable by name as an attribute, taken straight from its place in the
        // struct.
        class_addattr(k, attr_offset_new("owner", S("object"), 0, nullptr, nullptr,
                                         offsetof(FpClient, owner)));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<FpClient *>(object_alloc(c));
    x->owner = owner;
    return &x->ob;
}

// Pass 1 for an owner that says it inspects the objects and 0 for one that says it does not.
t_object *make_owner(t_atom_long inspects) {
    static t_class *c = [] {
        t_class *k = class_new("fptest_owner", nullptr, nullptr, sizeof(FpOwner), nullptr, 0);
        class_addmethod(k, as_method(fpowner_matchinspectees), "matchinspectees", ATOM_CCALL, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    auto *x = static_cast<FpOwner *>(object_alloc(c));
    x->inspects = inspects;
    return &x->ob;
}

// A client whose owner inspects the very objects the panel serves does not take the panel from
// its client; one whose owner inspects others does.
TEST_F(FontPanelTest, AClientWhoseOwnerInspectsTheSameObjectsLeavesTheClientInPlace) {
    t_atom targets[2];
    atom_setobj(targets, a);
    atom_setobj(targets + 1, b);
    // The first client has no owner and takes the panel. The second has the owner that answers 1
    // and is turned away; the third has the one that answers 0 and takes over. All three ask with
    // the same two targets, so the owner's answer alone decides.
    t_object *first = make_client(nullptr);
    fontpanel_set(2, targets, first);
    ASSERT_EQ(fontpanel_client(), first);
    t_object *same = make_owner(1), *other = make_owner(0);
    t_object *second = make_client(same), *third = make_client(other);
    fontpanel_set(2, targets, second);
    EXPECT_EQ(fontpanel_client(), first);
    fontpanel_set(2, targets, third);
    EXPECT_EQ(fontpanel_client(), third);
    // The panel drops its client and targets before the objects are freed.
    fontpanel_set(0, nullptr, nullptr);
    for (t_object *o : {first, second, third, same, other})
        object_free(o);
}

} // namespace

namespace {

// An object box with the text at (20, 20, 100, 22), made through the patcher's "newobject".
t_object *fpview_objectbox(t_object *patcher, const char *text) {
    // Describes the box as a saved patcher would, by class and text.
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("newobj"));
    dictionary_appendstring(d, S("text"), text);
    return new_box_from(patcher, d, 20, 20, 100, 22);
}

void fpview_select(t_object *view, t_object *box) {
    t_atom a;
    atom_setobj(&a, box);
    // A null box clears the selection: the count is then 0 and the atom is not looked at.
    object_attr_setvalueof(view, S("selectedboxes"), box ? 1 : 0, &a);
}

// A family of this machine other than the box's.
std::string fpview_otherfamily(FontPanelWindow *window, t_object *box) {
    // Returns the first family that differs from the box's own, so that choosing it is a real
    // change. The result is empty when the machine has no other, which the caller checks.
    t_symbol *name = object_attr_getsym(box, S("fontname"));
    for (const std::string &family : window->getFamilies())
        if (!name || family != name->s_name) return family;
    return {};
}

} // namespace

// A box selected in a shown patcher view, the panel opened from the view before or after the
// selection: the panel shows the box's size (nothing without a target), and a family, style or
// size chosen in it reaches the box, which stays on the canvas. A choice the application holds
// from an earlier box still reaches the box selected next.
TEST(FontPanelViewTarget, ASelectedBoxShowsItsFontAndTakesEachChoice) {
    struct Row {
        const char *what;
        bool selectfirst;
    };
    // Both orders must end with the box as the panel's target, and the checks that follow are the
    // same for both.
    const Row rows[] = {{"selected, then the panel shown", true},
                        {"the panel shown, then selected", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        t_object *patcher = new_patcher();
        t_object *box = fpview_objectbox(patcher, "print hello");
        t_object *other = fpview_objectbox(patcher, "print other");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(other, nullptr);
        t_object *view = show_view(patcher);
        if (row.selectfirst) fpview_select(view, box);
        object_method(view, S("showfontpanel"));
        FontPanelWindow *window = fontpanel_window();
        ASSERT_NE(window, nullptr);
        if (!row.selectfirst) {
            EXPECT_EQ(window->getSizeBox().getText(), ""); // no target, no size
            fpview_select(view, box);
        }
        EXPECT_EQ(fontpanel_targets(), std::vector<t_object *>{box});
        // Read before anything is chosen. The second box is made the same way and starts with the
        // same size, so this value is used again for it further down.
        const double size = object_attr_getfloat(box, S("fontsize"));
        ASSERT_GT(size, 0);
        EXPECT_EQ(window->getSizeBox().getText().toStdString(), fontpanelwindow_sizetext(size));

        const std::string family = fpview_otherfamily(window, box);
        ASSERT_FALSE(family.empty());
        window->chooseName(family.c_str());
        window->chooseFace(FONTPANEL_BOLD);
        window->chooseSize("16");
        EXPECT_EQ(font_of(box), family + " 16 1");
        BoxComponent *component = patchercomponent(view).getBoxComponent(box);
        // The component must still be there, visible and with an area, after three changes of font
        // have resized or redrawn the box.
        ASSERT_NE(component, nullptr);
        EXPECT_TRUE(component->isVisible());
        EXPECT_FALSE(component->getBounds().isEmpty());

        // The size shown must be the second box's own and not the 16 just chosen. The three
        // choices that follow equal what the application already holds, so they must reach the box
        // even though the application's values do not change.
        fpview_select(view, other); // the application holds the choices made for the first box
        EXPECT_EQ(window->getSizeBox().getText().toStdString(), fontpanelwindow_sizetext(size));
        window->chooseName(family.c_str());
        window->chooseFace(FONTPANEL_BOLD);
        window->chooseSize("16");
        EXPECT_EQ(font_of(other), family + " 16 1");

        // Clears the targets and hides the window before freeing the patcher, so the next row
        // starts with a panel that has no target.
        fontpanel_set(0, nullptr, nullptr);
        fontpanel_hide();
        object_free(patcher);
    }
}
