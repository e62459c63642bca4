// The data tree on the X display: items added under a root, opened and closed by clicks and
// keys, found by their paths, painted as the client's callbacks say, and freed with the view.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/graphics/windowed_support.h"
#include "tests/support/console_capture.h"
#include "ui/datatree/jdatatree.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The callbacks are plain functions with nothing captured, so they report into this shared log.
// SetUp empties it for each test, and the click test empties it again before every step.
std::vector<std::string> g_heard;

std::string name_of(t_jdatatreeitem *item) {
    return item->name->s_name;
}

// std::to_string promotes the char to int, so an opened root is logged as "open root 1" with a
// digit, not as a control character.
void heard_open(t_object *, t_jdatatreeitem *item, char open) {
    g_heard.push_back("open " + name_of(item) + " " + std::to_string(open));
}

void heard_select(t_object *, t_jdatatreeitem *item, char selected) {
    g_heard.push_back("select " + name_of(item) + " " + std::to_string(selected));
}

void heard_click(t_object *, t_jdatatreeitem *item, int, int) {
    g_heard.push_back("click " + name_of(item));
}

// For the other items the colour passed in stays as it was, so they keep the black that the look
// test expects.
void red_child1(t_object *, t_jdatatreeitem *item, t_jrgba *colour) {
    if (name_of(item) == "child1") *colour = {1, 0, 0, 1};
}

// "child2" shows another text; the others answer none.
void text_child2(t_object *, t_jdatatreeitem *item, char **text, int *) {
    // Returning with *text untouched counts as no answer, and the item then shows its own name.
    if (name_of(item) != "child2") return;
    *text = static_cast<char *>(sysmem_newptr(8));
    // "second" needs seven bytes with its terminator, so the eight allocated are enough. The
    // buffer is handed over through the pointer and is not freed here.
    std::strcpy(*text, "second");
}

// Gives each test a root with child1, child2 and child3, and a single leaf under child2. The view
// is made only when a test calls show with its callbacks.
class DataTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_heard.clear();
        tree = jdatatree_new();
        root = jdatatreeitem_new(gensym("root"), nullptr);
        for (const char *name : {"child1", "child2", "child3"}) {
            children.push_back(jdatatreeitem_new(gensym(name), nullptr));
            jdatatree_addchild(root, children.back());
        }
        grandchild = jdatatreeitem_new(gensym("leaf"), nullptr);
        jdatatree_addchild(children[1], grandchild);
        jdatatree_setroot(tree, root);
    }
    void TearDown() override {
        // Skipped when a test has detached the view itself and set shown to null; otherwise the
        // component leaves the desktop while the tree still exists.
        if (shown) shown->removeFromDesktop();
        object_free(tree);
    }
    DataTreeComponent &show(const t_datatree_callbacks &callbacks) {
        // The callbacks go into the tree before the view is attached, so anything the view asks
        // from then on already finds them.
        tree->callbacks = callbacks;
        shown = jdatatree_attachview(tree, nullptr);
        shown->setBounds(100, 100, 200, 200);
        shown->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        shown->setVisible(true);
        return *shown;
    }
    // Paints just this one pixel of the view, in the view's own coordinates, so each call shows
    // the state at that moment.
    juce::Colour pixel(int x, int y) {
        return shown->createComponentSnapshot({x, y, 1, 1}, false).getPixelAt(0, 0);
    }

    t_jdatatree *tree = nullptr;
    t_jdatatreeitem *root = nullptr;
    std::vector<t_jdatatreeitem *> children;
    t_jdatatreeitem *grandchild = nullptr;
    // Made by jdatatree_attachview and not deleted by the fixture. A test that detaches the view
    // must set this to null, because TearDown still uses it.
    DataTreeComponent *shown = nullptr;
};

TEST_F(DataTreeTest, PathsFindTheirItems) {
    DataTreeComponent &view = show({});
    root->component->setOpen(true);
    children[1]->component->setOpen(true);
    struct Case {
        const char *path;
        t_jdatatreeitem **item;
    };
    const Case cases[] = {
        {"/root", &root},
        {"/root/child1", &children[0]},
        {"/root/child2", &children[1]},
        {"/root/child2/leaf", &grandchild},
        {"/root/child3", &children[2]},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(view.findItemFromIdentifierString(c.path), (*c.item)->component) << c.path;
        EXPECT_EQ((*c.item)->component->getItemIdentifierString(), c.path);
    }
    // The first three miss in different ways: an unknown name, a path that leaves out the root,
    // and a level below an item without children. None may fall back to the nearest match.
    for (const char *missing : {"/root/child4", "/child1", "/root/child1/leaf", ""})
        EXPECT_EQ(view.findItemFromIdentifierString(missing), nullptr) << missing;
}

TEST_F(DataTreeTest, ClicksAndKeysOpenAndCloseAndTellTheClient) {
    t_datatree_callbacks callbacks = {};
    callbacks.openness = heard_open;
    callbacks.selection = heard_select;
    // No step uses the mouse, so a "click" line in a step's log would fail it: selecting from code
    // must not be reported as a click.
    callbacks.click = heard_click;
    DataTreeComponent &view = show(callbacks);
    EXPECT_EQ(view.getNumRowsInTree(), 1) << "closed: only the root";
    struct Step {
        const char *what;
        std::function<void()> act;
        int rows;
        std::vector<std::string> heard;
    };
    // The steps build on each other and cannot be reordered. The keys act on the child2 selected
    // in the second step, and the rows go from 1 to 4 with the three children, 5 with the leaf,
    // back to 4, then 1.
    const Step steps[] = {
        {"open the root", [&] { root->component->setOpen(true); }, 4, {"open root 1"}},
        {"select child2",
         [&] { children[1]->component->setSelected(true, true); },
         4,
         {"select child2 1"}},
        {"right key opens it",
         [&] { view.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); },
         5,
         {"open child2 1"}},
        {"left key closes it",
         [&] { view.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)); },
         4,
         {"open child2 0"}},
        {"close the root", [&] { root->component->setOpen(false); }, 1, {"open root 0"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        g_heard.clear();
        s.act();
        EXPECT_EQ(view.getNumRowsInTree(), s.rows);
        EXPECT_EQ(g_heard, s.heard);
    }
}

TEST_F(DataTreeTest, ItemsShowNameColourAndShadingAndEndWithTheView) {
    t_datatree_callbacks callbacks = {};
    callbacks.colour = red_child1;
    callbacks.text = text_child2;
    show(callbacks);
    root->component->setOpen(true);
    struct Case {
        t_jdatatreeitem *item;
        const char *text;
        juce::Colour colour;
    };
    const Case cases[] = {{root, "root", juce::Colours::black},
                          {children[0], "child1", juce::Colours::red},
                          {children[1], "second", juce::Colours::black},
                          {children[2], "child3", juce::Colours::black}};
    for (const Case &c : cases) {
        DataTreeItemComponent::Look look = c.item->component->look();
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.colour, c.colour) << c.text;
        EXPECT_EQ(look.justification, juce::Justification::left);
    }
    // Odd rows shaded in a pale green at half opacity over the white background.
    shown->setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
    // Near the right edge, away from the texts on the left, so the samples hold row shading and
    // background only.
    const int x = shown->getWidth() - 20;
    // The tree view lays its opened rows out from its message queue.
    EXPECT_TRUE(run_loop_until([&] { return pixel(x, 20 + 10) != juce::Colours::white; }, 30000));
    // Rows are 20 pixels high, so y 30 is the middle of row 1 and y 50 the middle of row 2,
    // counting the root as row 0.
    const juce::Colour odd = pixel(x, 20 + 10), even = pixel(x, 40 + 10);
    // At half opacity the shade goes half way to white: a red of 241 gives (241 + 255) / 2 = 248.
    // The tolerance of one allows for rounding.
    EXPECT_NEAR(odd.getRed(), 248, 1);
    EXPECT_NEAR(odd.getGreen(), 255, 1);
    EXPECT_EQ(even, juce::Colours::white);

    // The capture has to exist before the view is detached, since the lines about deleting are
    // posted during that call.
    ConsoleCapture console;
    jdatatree_detachview(tree);
    shown = nullptr;
    std::vector<std::string> deleting;
    for (const std::string &line : console.texts())
        if (line.rfind("deleting ", 0) == 0) deleting.push_back(line);
    // Five items: the root, its three children and the leaf, with the root reported first.
    EXPECT_EQ(deleting.size(), 5u);
    EXPECT_EQ(deleting.front(), "deleting root");
    EXPECT_TRUE(console.posted("freeing jdatatreeitem (callback from Component)"));
    // The tree has let go of its root, so freeing the tree in TearDown does not reach the deleted
    // items again.
    EXPECT_EQ(tree->root, nullptr);
}

} // namespace
