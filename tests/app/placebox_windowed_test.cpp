// placing a box by key on a virtual display: the program's start-up definitions bind "n" in a
// patcher to an object box, and a new user's n, typed name and Return over the canvas of a new
// patcher make that object where the mouse is.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>

#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/selectedcomponentset.h"
#include "storage/loader/loader_internal.h"
#include "storage/paths/path_internal.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Runs the scripts of the program's "init" folder, as the start-up does beside the program.
void run_init_folder() {
    const std::string folder = std::string(VEK_FIXTURES_DIR) + "/../../resources/init";
    startup_loadfolder(path_idfromfoldername(folder.c_str()));
}

// The application's answer to a key-command query of the patcher for the key.
t_atom ask(const char *selector, const char *key) {
    t_atom args[2];
    atom_setsym(args, S("patcher"));
    atom_setsym(args + 1, S(key));
    t_atom rv;
    object_method_typed(S("vek")->s_thing, S(selector), 2, args, &rv);
    return rv;
}

std::string command_text(const t_atom &command) {
    if (command.a_type != ATOM_OBJ) return "(none)";
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    atomarray_getatoms(static_cast<t_atomarray *>(atom_getobj(&command)), &n, &atoms);
    char *text = nullptr;
    t_atom_long size = 0;
    atom_gettext(n, atoms, &size, &text, 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

// The first box of the patcher whose object is of the class, or null.
t_object *box_holding(t_object *patcher, const char *classname) {
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (t_object *o = jbox_get_object(b); o && object_classname(o) == S(classname)) return b;
    return nullptr;
}

// The fades of boxes the typed text replaced, still playing over the canvas.
int fades(PatcherComponent &pc) {
    int n = 0;
    for (juce::Component *c : pc.getLayer(PatcherComponent::Layer::box).getChildren())
        n += dynamic_cast<FadeInOutProxyComponent *>(c) != nullptr;
    return n;
}

// The canvas point of the screen point, snapped to the patcher's grid when the view snaps.
juce::Point<double> snapped_canvas_point(t_object *patcher, t_object *view,
                                         juce::Point<int> screen) {
    double at[2] = {0, 0};
    object_method(view, S("screentocanvas"), static_cast<t_ptr_int>(screen.x),
                  static_cast<t_ptr_int>(screen.y), at, at + 1);
    if (object_attr_getchar(view, S("gridsnap"))) {
        double grid[2] = {1, 1};
        object_attr_getdouble_array(patcher, S("gridsize"), 2, grid);
        for (int i = 0; i < 2; ++i)
            at[i] = std::round(at[i] / grid[i]) * grid[i];
    }
    return {at[0], at[1]};
}

class PlaceBoxWindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (patcher) object_free(patcher);
    }
    // With the program's start-up definitions, a new untitled patcher shown in its window.
    void open_untitled() {
        run_init_folder();
        patcher = reinterpret_cast<t_object *>(jpatcher_newuntitled());
        ASSERT_NE(patcher, nullptr);
        view = object_attr_getobj(patcher, S("firstview"));
        ASSERT_NE(view, nullptr);
        PatcherComponent &pc = canvastest::patchercomponent(view);
        ASSERT_TRUE(run_loop_until([&] { return pc.isShowing() && pc.getPeer(); }, 30000));
    }
    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

TEST_F(PlaceBoxWindowTest, TheStartUpDefinitionsBindNToAnObjectBoxWithItsInstructions) {
    {
        ConsoleCapture console;
        run_init_folder();
        EXPECT_TRUE(console.texts().empty()) << console.texts().front();
    }
    EXPECT_EQ(command_text(ask("lookupcommand", "n")), "1 0 insertobj newobj");
    const t_atom instructions = ask("lookupcommandinstructions", "n");
    ASSERT_EQ(instructions.a_type, ATOM_SYM);
    EXPECT_EQ(std::string(atom_getsym(&instructions)->s_name),
              "Places an object box under the mouse: type the name of an object and press Return");
}

TEST_F(PlaceBoxWindowTest, NTypedNameAndReturnMakeTheObjectUnderTheMouse) {
    ASSERT_NO_FATAL_FAILURE(open_untitled());
    ASSERT_EQ(object_attr_getchar(view, S("locked")), 0);
    PatcherComponent &pc = canvastest::patchercomponent(view);
    const juce::Point<int> mouse = pc.localPointToGlobal(juce::Point<int>(150, 120));
    const auto window = reinterpret_cast<juce::pointer_sized_uint>(pc.getPeer()->getNativeHandle());
    const std::string focus = "windowfocus --sync " + std::to_string(window) + " ";
    ASSERT_TRUE(xdotool(focus + "mousemove --sync " + std::to_string(mouse.x) + " " +
                        std::to_string(mouse.y)));
    ASSERT_TRUE(
        run_loop_until([&] { return pc.getMouseXYRelative() == juce::Point(150, 120); }, 30000));
    ASSERT_TRUE(xdotool(focus + "key n"));
    ASSERT_TRUE(run_loop_until([&] { return pc.getEditingBox() != nullptr; }, 30000));
    ASSERT_TRUE(xdotool(focus + "type 'print hello'"));
    ASSERT_TRUE(xdotool(focus + "key Return"));
    ASSERT_TRUE(run_loop_until([&] { return box_holding(patcher, "print") != nullptr; }, 30000));
    t_object *box = box_holding(patcher, "print");
    const juce::Point<double> at = snapped_canvas_point(patcher, view, mouse);
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    EXPECT_DOUBLE_EQ(r.x, at.x);
    EXPECT_DOUBLE_EQ(r.y, at.y);
    t_object *field = object_attr_getobj(box, S("textfield"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(object_method(field, S("getptr")))),
              "print hello");
    EXPECT_EQ(pc.getEditingBox(), nullptr);
    EXPECT_TRUE(isComponentSelected(*pc.getBoxComponent(box))); // Return selects the new box
    EXPECT_TRUE(run_loop_until([&] { return fades(pc) == 0; }, 30000));
}

// Each key the start-up definitions bind places its box kind under the mouse as one undo step;
// a capital tries the small letter when nothing is bound to it, and a key bound to nothing (sent
// before a bound one, whose box is then the only one) places nothing.
TEST_F(PlaceBoxWindowTest, EachBoundKeyPlacesItsBoxKindUnderTheMouseAsOneUndoStep) {
    ASSERT_NO_FATAL_FAILURE(open_untitled());
    PatcherComponent &pc = canvastest::patchercomponent(view);
    const auto window = reinterpret_cast<juce::pointer_sized_uint>(pc.getPeer()->getNativeHandle());
    const std::string focus = "windowfocus --sync " + std::to_string(window) + " ";
    struct Case {
        const char *keys; // xdotool key names
        const char *boxclass;
        juce::Point<int> at; // on the canvas component
    };
    const Case cases[] = {
        {"n", "newobj", {150, 120}},  {"i", "inlet", {61, 47}},  {"o", "outlet", {203, 88}},
        {"N", "newobj", {90, 200}},   {"I", "inlet", {120, 33}}, {"q n", "newobj", {77, 141}},
        {"Q O", "outlet", {180, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const juce::Point<int> mouse = pc.localPointToGlobal(c.at);
        ASSERT_TRUE(xdotool(focus + "mousemove --sync " + std::to_string(mouse.x) + " " +
                            std::to_string(mouse.y)));
        ASSERT_TRUE(run_loop_until([&] { return pc.getMouseXYRelative() == c.at; }, 30000));
        ASSERT_TRUE(xdotool(focus + "key " + c.keys));
        ASSERT_TRUE(
            run_loop_until([&] { return jpatcher_get_firstobject(patcher) != nullptr; }, 30000));
        t_object *box = jpatcher_get_firstobject(patcher);
        EXPECT_EQ(jbox_get_nextobject(box), nullptr); // the unbound key placed nothing
        EXPECT_EQ(object_classname(box), S(c.boxclass));
        const juce::Point<double> expected = snapped_canvas_point(patcher, view, mouse);
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        EXPECT_DOUBLE_EQ(r.x, expected.x);
        EXPECT_DOUBLE_EQ(r.y, expected.y);
        // An object box opens for typing; left empty it goes again by undoing its step.
        if (pc.getEditingBox()) object_method(view, S("endeditbox"));
        if (jpatcher_get_firstobject(patcher)) canvastest::undo_last(patcher);
        ASSERT_TRUE(
            run_loop_until([&] { return jpatcher_get_firstobject(patcher) == nullptr; }, 30000));
        EXPECT_EQ(canvastest::top_undo_name(patcher), "(none)");
    }
}

} // namespace
