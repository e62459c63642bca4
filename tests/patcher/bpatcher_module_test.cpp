// the "bpatcher" box in module mode: where its ports lie, the colours of their states, hovering
// the outlet ports, connecting modules by dragging from an outlet port to the nearest inlet port
// whose tags match, dragging a module by its title band, and its editor panel's button.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "patcher/bpatcher.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_oldstyle.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// "tagout" (one outlet) and "tagin" (its first inlet): boxes carrying the attribute "tags".
struct TagBox {
    t_jbox box;
    t_atom tags[8];
    t_atom_long ntags;
};

t_class *g_tagout = nullptr;
t_class *g_tagin = nullptr;

void *tagout_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_jbox *b = testbox_alloc(g_tagout, argc, argv);
    if (b) outlet_new(&b->b_ob, nullptr);
    return b;
}

// Its first inlet is its own.
void *tagin_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(g_tagin));
    if (!b) return nullptr;
    jbox_new(b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    b->b_firstin = &b->b_ob;
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(b, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(b);
    return b;
}

void *tag_free(TagBox *x) {
    jbox_free(&x->box);
    return nullptr;
}

t_class *tag_class(const char *name, method maker) {
    t_class *c =
        class_new(name, maker, as_method(tag_free), sizeof(TagBox), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_array_new("tags", S("atom"), 8, 0, nullptr, nullptr,
                                           offsetof(TagBox, ntags), offsetof(TagBox, tags)));
    class_register(S("box"), c);
    return c;
}

void tag_initclasses() {
    if (g_tagout) return;
    g_tagout = tag_class("tagout", as_method(tagout_new));
    g_tagin = tag_class("tagin", as_method(tagin_new));
}

std::string tags_json(const std::vector<std::string> &tags) {
    std::string out = "[";
    for (const std::string &t : tags)
        out += (out.size() > 1 ? ", \"" : "\"") + t + "\"";
    return out + "]";
}

// A module patcher: for each inlet an inlet box feeding a "tagin" with those tags (none when
// empty), for each outlet a "tagout" with those tags feeding an outlet box.
std::string module_json(const std::vector<std::vector<std::string>> &inlets,
                        const std::vector<std::vector<std::string>> &outlets = {},
                        bool panel = false) {
    std::string boxes, lines;
    int id = 0;
    auto box = [&](const std::string &cls, double x, double y, const std::string &extra) {
        const std::string name = "obj-" + std::to_string(++id);
        boxes += std::string(boxes.empty() ? "" : ", ") + R"({"box": {"vekclass": ")" + cls +
                 R"(", "id": ")" + name + R"(", "patching_rect": [)" + std::to_string(x) + ", " +
                 std::to_string(y) + ", 25, 25]" + extra + "}}";
        return name;
    };
    auto line = [&](const std::string &from, const std::string &to) {
        lines += std::string(lines.empty() ? "" : ", ") + R"({"patchline": {"source": [")" + from +
                 R"(", 0], "destination": [")" + to + R"(", 0]}})";
    };
    double x = 10;
    for (const auto &tags : inlets) {
        const std::string in = box("inlet", x, 10, "");
        if (!tags.empty()) line(in, box("tagin", x, 50, R"(, "tags": )" + tags_json(tags)));
        x += 40;
    }
    x = 10;
    for (const auto &tags : outlets) {
        const std::string tag = box("tagout", x, 90, R"(, "tags": )" + tags_json(tags));
        line(tag, box("outlet", x, 130, ""));
        x += 40;
    }
    if (panel) box("ptest_color", 200, 10, R"(, "varname": "editorpanel")");
    return R"({"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}";
}

using t_gesture = void *(*)(t_object *, t_object *, t_pt, t_atom_long);

class BpatcherModuleTest : public ::testing::Test {
  protected:
    BpatcherModuleTest() {
        patcher_test_initclasses();
        tag_initclasses();
        top_ = new_patcher();
        view_ = view_new(top_);
        view_->locked = 1;
    }
    ~BpatcherModuleTest() override {
        view_free(view_, top_);
        object_free(top_);
    }

    t_jbox *module(double x, double y, const std::string &patcher) {
        return new_box(top_, R"({"vekclass": "bpatcher", "modulemode": 1, "embed": 1, )"
                             R"("patching_rect": [)" +
                                 std::to_string(x) + ", " + std::to_string(y) +
                                 R"(, 200, 100], "patcher": )" + patcher + "}");
    }
    void gesture(t_jbox *b, const char *selector, double x, double y) {
        method m = zgetfn(&b->b_ob, S(selector));
        ASSERT_NE(m, nullptr) << selector;
        method_as<t_gesture>(m)(&b->b_ob, &view_->ob, t_pt{x, y}, 0);
    }
    static t_bpatcher_positions positions(t_jbox *b) {
        t_rect r = b->b_patching_rect;
        r.x = r.y = 0;
        t_bpatcher_positions p{};
        EXPECT_TRUE(bpatcher_calcpositions(&b->b_ob, &r, &p));
        return p;
    }
    std::vector<t_jpatchline *> cords() { return jpatcher_listitems<t_jpatchline>(top_->p_lines); }
    t_atom_long boxcount() { return static_cast<t_atom_long>(jpatcher_boxes(top_).size()); }

    t_jpatcher *top_;
    RecordingView *view_;
};

TEST_F(BpatcherModuleTest, PortsSpreadAlongTheEdgesAndTheFrameHasItsBands) {
    struct Case {
        size_t outlets;
        std::vector<double> xs; // box width 200
    };
    for (const Case &c : {Case{1, {4}}, Case{2, {4, 186}}, Case{3, {4, 95, 186}}}) {
        std::vector<std::vector<std::string>> outs(c.outlets, {"a"});
        t_jbox *b = module(10, 10, module_json({{}, {}}, outs));
        ASSERT_NE(b, nullptr);
        const t_bpatcher_positions p = positions(b);
        EXPECT_FLOAT_EQ(p.topband, 18);
        EXPECT_FLOAT_EQ(p.sideband, 6);
        EXPECT_DOUBLE_EQ(p.framecolor.red, 0.5);
        ASSERT_EQ(p.outletcount, static_cast<t_atom_long>(c.outlets));
        EXPECT_EQ(p.inletcount, 2);
        for (size_t k = 0; k < c.outlets; ++k) {
            EXPECT_DOUBLE_EQ(p.outlets[k].x, c.xs[k]) << c.outlets << " outlets, port " << k;
            EXPECT_DOUBLE_EQ(p.outlets[k].y, 100 - 14);
            EXPECT_DOUBLE_EQ(p.outlets[k].width, 10);
            EXPECT_DOUBLE_EQ(p.outlets[k].color.red, 0.69); // state 1, normal
        }
        EXPECT_DOUBLE_EQ(p.inlets[1].x, 186);
        EXPECT_DOUBLE_EQ(p.inlets[0].y, 4);
        EXPECT_EQ(p.inlets[0].shown, 0); // inlet ports show only during a port drag
        object_free(&b->b_ob);
    }
}

TEST_F(BpatcherModuleTest, HoveringAnOutletPortLightsItUntilThePointerLeaves) {
    t_jbox *b = module(10, 10, module_json({}, {{"a"}, {"a"}}));
    ASSERT_NE(b, nullptr);
    gesture(b, "mousemove", 190, 90); // over the second outlet port
    EXPECT_DOUBLE_EQ(positions(b).outlets[1].color.red, 0.68);
    EXPECT_DOUBLE_EQ(positions(b).outlets[0].color.red, 0.69);
    gesture(b, "mousemove", 100, 50);
    EXPECT_DOUBLE_EQ(positions(b).outlets[1].color.red, 0.69);
    gesture(b, "mousemove", 190, 8); // over the close button
    t_bpatcher_buttons buttons{};
    ASSERT_TRUE(bpatcher_getbuttons(&b->b_ob, &buttons));
    EXPECT_EQ(buttons.closehover, 1);
    gesture(b, "mousemove", 9, 90);
    gesture(b, "mouseleave", 0, 0);
    ASSERT_TRUE(bpatcher_getbuttons(&b->b_ob, &buttons));
    EXPECT_EQ(buttons.closehover, 0);
    EXPECT_DOUBLE_EQ(positions(b).outlets[0].color.red, 0.69);
}

// A drag from an outlet port lights the inlet ports whose tags match and connects the nearest.
TEST_F(BpatcherModuleTest, DraggingFromAnOutletPortConnectsTheNearestMatchingInlet) {
    t_jbox *source = module(10, 10, module_json({}, {{"a"}}));
    t_jbox *match = module(10, 300, module_json({{"a", "b"}, {"c"}}));
    t_jbox *untagged = module(300, 300, module_json({{}}));
    ASSERT_TRUE(source && match && untagged);
    const t_atom_long boxes = boxcount();
    gesture(source, "mousedown", 9, 90); // the outlet port at (4, 86)
    EXPECT_EQ(boxcount(), boxes + 1);    // the line box
    EXPECT_EQ(positions(match).inlets[0].shown, 1);
    EXPECT_DOUBLE_EQ(positions(match).inlets[0].color.red, 0.69);
    EXPECT_EQ(positions(match).inlets[1].shown, 0); // tag c does not match
    EXPECT_EQ(positions(untagged).inlets[0].shown, 0);
    EXPECT_DOUBLE_EQ(positions(source).outlets[0].color.red, 0.76); // dragged
    // The pointer near the matching inlet port (patcher 19, 309): it becomes the chosen target.
    gesture(source, "mousedrag", 20, 290);
    EXPECT_DOUBLE_EQ(positions(match).inlets[0].color.red, 0.76);
    gesture(source, "mouseup", 20, 290);
    EXPECT_EQ(boxcount(), boxes);
    ASSERT_EQ(cords().size(), 1u);
    EXPECT_EQ(cords()[0]->box1, source);
    EXPECT_EQ(cords()[0]->box2, match);
    EXPECT_EQ(cords()[0]->inletnum, 0);
    EXPECT_EQ(positions(match).inlets[0].shown, 0);
    EXPECT_DOUBLE_EQ(positions(source).outlets[0].color.red, 0.69);
}

TEST_F(BpatcherModuleTest, ReleasingInsideTheSourceOrOnATieDecidesTheTarget) {
    t_jbox *source = module(200, 10, module_json({}, {{"a"}}));
    t_jbox *left = module(0, 300, module_json({{"a"}}));
    t_jbox *right = module(410, 300, module_json({{"a"}}));
    ASSERT_TRUE(source && left && right);
    // Inside the source module: no target, no cord.
    gesture(source, "mousedown", 5, 90);
    gesture(source, "mousedrag", 100, 50);
    gesture(source, "mouseup", 100, 50);
    EXPECT_TRUE(cords().empty());
    // The inlet ports lie at patcher x 9 and 419; the pointer at x 214 is 205 from both.
    gesture(source, "mousedown", 5, 90);
    gesture(source, "mousedrag", 14, 299);
    gesture(source, "mouseup", 14, 299);
    ASSERT_EQ(cords().size(), 1u);
    t_jbox *first = nullptr; // met first in the patcher's order
    for (t_jbox *b : jpatcher_boxes(top_))
        if (!first && (b == left || b == right)) first = b;
    EXPECT_EQ(cords()[0]->box2, first);
}

TEST_F(BpatcherModuleTest, TheTitleBandMovesTheModuleAndTheButtonsDoNot) {
    t_jbox *b = module(10, 20, module_json({}, {}));
    ASSERT_NE(b, nullptr);
    gesture(b, "mousedown", 50, 5);
    gesture(b, "mousedrag", 70, 15);
    EXPECT_DOUBLE_EQ(b->b_patching_rect.x, 30);
    EXPECT_DOUBLE_EQ(b->b_patching_rect.y, 30);
    gesture(b, "mouseup", 70, 15); // the box moved: the pointer is again 20, 10 further
    EXPECT_DOUBLE_EQ(b->b_patching_rect.x, 50);
    EXPECT_DOUBLE_EQ(b->b_patching_rect.y, 40);
    gesture(b, "mousedown", 174, 8); // the panel button's place, without a panel: a title drag
    gesture(b, "mousedrag", 184, 8);
    EXPECT_DOUBLE_EQ(b->b_patching_rect.x, 60);
    gesture(b, "mouseup", 184, 8);
    const double x = b->b_patching_rect.x;
    gesture(b, "mousedown", 190, 8); // the close button
    gesture(b, "mousedrag", 150, 8);
    EXPECT_DOUBLE_EQ(b->b_patching_rect.x, x);
    gesture(b, "mouseleave", 0, 0);
}

TEST_F(BpatcherModuleTest, AnEditorPanelBoxGivesThePanelButton) {
    t_jbox *with = module(10, 10, module_json({}, {}, true));
    t_jbox *without = module(10, 200, module_json({}, {}));
    ASSERT_TRUE(with && without);
    t_bpatcher_buttons buttons{};
    ASSERT_TRUE(bpatcher_getbuttons(&with->b_ob, &buttons));
    EXPECT_EQ(buttons.haspanel, 1);
    EXPECT_EQ(buttons.panelopen, 0);
    gesture(with, "mousemove", 175, 8);
    ASSERT_TRUE(bpatcher_getbuttons(&with->b_ob, &buttons));
    EXPECT_EQ(buttons.panelhover, 1);
    ASSERT_TRUE(bpatcher_getbuttons(&without->b_ob, &buttons));
    EXPECT_EQ(buttons.haspanel, 0);
    // Module mode off: no buttons, and the hover messages do nothing.
    object_attr_setchar(&without->b_ob, S("modulemode"), 0);
    EXPECT_FALSE(bpatcher_getbuttons(&without->b_ob, &buttons));
}

} // namespace
