// iconpalette tests, on a virtual display: the grid each category lays its icons out in, the
// caption, action and picture of an icon, "size" and the size attributes, the open states a
// second filter keeps, what clicks, Alt-clicks and double-clicks on icons do, and the painted
// highlight of the selected icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "storage/qlookup/qlookup.h"
#include "graphics/lookandfeel.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/ui/palette_test_support.h"
#include "ui/palette/iconpalette.h"
#include "ui/palette/iconpalette_internal.h"
#include "vek.h"

namespace {

// Five icons come of these four entries: dial is listed in two categories. A palette's own
// category replaces the entry's, so toggle shows under Interface and Controls never appears, while
// print, without a palette, falls back on its Basic. The counts and indices in the tests below
// depend on this table.
const char *kIcons = R"({
  "toggle": {"digest": "An on/off switch", "category": ["Controls"],
             "palette": {"category": ["Interface"], "action": "toggle @size 20",
                         "caption": "Switch", "pic": "toggle.svg"}},
  "slider": {"palette": {"category": ["Interface"], "action": "slider"}},
  "print": {"category": ["Basic"]},
  "dial": {"category": ["Extra"], "palette": {"category": ["Interface", "Extra"]}}
})";

TEST(IconPaletteGrid, ColumnsRowsAndHeightFollowTheWidthAndCellSize) {
    struct Case {
        int width, x, y, icons;
        IconGrid grid;
    };
    // Columns are the whole cells that fit the width, but at least one; rows round up, and the
    // height is rows times the cell height plus 8. For 300 wide and 10 icons: 300 / 68 gives 4
    // columns, 10 icons need 3 rows, and 3 * 54 + 8 = 170. 272 is exactly four cells, 50 is
    // narrower than one, and no icons leave just the 8.
    const Case cases[] = {
        {300, 68, 54, 10, {4, 3, 170}}, {272, 68, 54, 8, {4, 2, 116}}, {50, 68, 54, 2, {1, 2, 116}},
        {300, 68, 54, 0, {4, 0, 8}},    {300, 100, 20, 7, {3, 3, 68}},
    };
    for (const Case &c : cases) {
        IconGrid g = iconpalette_grid(c.width, c.x, c.y, c.icons);
        EXPECT_EQ(g.columns, c.grid.columns) << c.width << " " << c.icons;
        EXPECT_EQ(g.rows, c.grid.rows) << c.width << " " << c.icons;
        EXPECT_EQ(g.height, c.grid.height) << c.width << " " << c.icons;
    }
}

TEST(IconPaletteGrid, ACellPutsItsIconAndCaptionByTheLayoutFractions) {
    // The icon's side comes from the cell's width, 0.61 * 68 = 41.48, and is centred on 34, so it
    // starts at 13.26. The vertical gaps are fractions of the height instead, which puts the
    // caption's top at 5.94 + 41.48 + 2.16 = 49.58.
    IconCell cell = iconpalette_cell(68, 54, "", false);
    EXPECT_FLOAT_EQ(cell.icon.getWidth(), 0.61f * 68);
    EXPECT_FLOAT_EQ(cell.icon.getX(), 34 - 0.61f * 68 / 2);
    EXPECT_FLOAT_EQ(cell.icon.getY(), 0.11f * 54);
    EXPECT_FLOAT_EQ(cell.caption.getY(), 0.11f * 54 + 0.61f * 68 + 0.04f * 54);
    EXPECT_FLOAT_EQ(cell.caption.getHeight(), 0.235f * 54);
    juce::String wide("a caption far too wide for its cell");
    // With the last argument false a long caption is held to 0.95 * 68 = 64.6; with true it may
    // run wider than the cell.
    EXPECT_FLOAT_EQ(iconpalette_cell(68, 54, wide, false).caption.getWidth(), 0.95f * 68);
    EXPECT_GT(iconpalette_cell(68, 54, wide, true).caption.getWidth(), 68);
}

// Gives each test a fresh box in its own patcher, with kIcons as the table and a client that logs
// the box's notifications. The box has no component until show() is called, so header() and grid()
// need that first, whereas icon() reads the box's sections directly.
class IconPaletteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        iconpalette_initclass();
        // Open states outlive a box, so they are dropped here and again in TearDown; otherwise a
        // category closed by one test would start closed in the next.
        iconpalette_forgetopenstates();
        ASSERT_EQ(palette_readtable(folder, kIcons), 0);
        patcher = new_patcher();
        box = reinterpret_cast<t_iconpalette *>(
            new_box(patcher, R"({"vekclass": "iconpalette", "patching_rect": [0, 0, 300, 400]})"));
        ASSERT_NE(box, nullptr);
        client = listener_new(&heard);
        object_attach_byptr_register(client, box, S("box"));
    }
    // The order matters: detaching the client needs the box, so it comes before the patcher that
    // holds the box is freed. The component is deleted after that, and the lookup table goes once
    // nothing built from it is left.
    void TearDown() override {
        object_detach_byptr(client, box);
        object_free(client);
        holder.removeFromDesktop();
        object_free(patcher);
        list.reset();
        qlookup_free();
        iconpalette_forgetopenstates();
    }

    IconPaletteComponent *show() {
        object_method(box, S("newpatcherview"), nullptr);
        // The test takes ownership of the component the box has just made; box->component stays a
        // plain pointer to it.
        list.reset(box->component);
        holder.setSize(300, 400);
        holder.addAndMakeVisible(list.get());
        list->setBounds(holder.getLocalBounds());
        return list.get();
    }
    // Counts the categories now in the tree, so a category's index shifts with the filter:
    // Interface is 1 while print is filtered out and 2 once Basic is back. The cast is unchecked,
    // so the index must exist.
    IconContainerItem *header(int i) {
        return static_cast<IconContainerItem *>(list->root().getSubItem(i));
    }
    // A category has one sub-item, the grid that holds its icons. An icon is therefore not a tree
    // item but an index within the grid.
    IconGridItem *grid(int i) { return static_cast<IconGridItem *>(header(i)->getSubItem(0)); }
    // Gives null for an unknown category or an index past its end, which callers check before
    // reading the icon.
    t_iconpalette_objectinfo *icon(const char *category, int i) {
        t_palettesection *s = palettesection_find(box->sections, box->count, S(category));
        return s && i < s->count ? reinterpret_cast<t_iconpalette_objectinfo *>(s->items[i])
                                 : nullptr;
    }
    void size(std::vector<t_atom_long> values) {
        std::vector<t_atom> a(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setlong(&a[i], values[i]);
        object_method_typed(&box->b.b_ob, S("size"), static_cast<t_atom_long>(a.size()), a.data(),
                            nullptr);
    }

    TempFolder folder;
    t_jpatcher *patcher = nullptr;
    t_iconpalette *box = nullptr;
    t_object *client = nullptr;
    // One string for each notification, the message followed by its arguments, such as
    // "iconaltclicked toggle @size 20".
    std::vector<std::string> heard;
    juce::Component holder;
    std::unique_ptr<IconPaletteComponent> list;
};

TEST_F(IconPaletteTest, AnIconTakesItsCaptionActionAndPictureFromThePaletteOrTheName) {
    palette_filter(box, {});
    EXPECT_EQ(palette_categories(box), (std::vector<std::string>{"Basic", "Extra", "Interface"}));
    struct Case {
        const char *category;
        int index;
        const char *caption, *action, *pic, *digest;
    };
    // Without a caption or action the entry's name stands in, even when there is a palette, as for
    // dial. A missing picture stays null, while a missing digest reads as an empty string. The
    // indices follow the sorted order, not the order of the table.
    const Case cases[] = {
        {"Interface", 2, "Switch", "toggle @size 20", "toggle.svg", "An on/off switch"},
        {"Interface", 1, "slider", "slider", nullptr, ""},
        {"Interface", 0, "dial", "dial", nullptr, ""},
        {"Basic", 0, "print", "print", nullptr, ""},
    };
    for (const Case &c : cases) {
        t_iconpalette_objectinfo *x = icon(c.category, c.index);
        ASSERT_NE(x, nullptr) << c.caption;
        EXPECT_STREQ(x->caption->s_name, c.caption);
        EXPECT_STREQ(x->action->s_name, c.action);
        EXPECT_EQ(x->pic, c.pic ? S(c.pic) : nullptr) << c.caption;
        EXPECT_STREQ(x->info.digest->s_name, c.digest);
        EXPECT_EQ(x->info.dragrole, S("object"));
    }
    EXPECT_STREQ(kIconPaletteDefaultPic, "newobj.svg");
}

TEST_F(IconPaletteTest, SizeWithOneNumberChangesOnlyTheWidth) {
    struct Case {
        std::vector<t_atom_long> args;
        t_atom_long x, y;
    };
    // The cases run on one box and build on each other: 80 alone keeps the initial height of 54,
    // and the empty message leaves the 70 by 40 of the case before.
    const Case cases[] = {{{80}, 80, 54}, {{70, 40}, 70, 40}, {{}, 70, 40}};
    for (const Case &c : cases) {
        size(c.args);
        EXPECT_EQ(box->xsize, c.x);
        EXPECT_EQ(box->ysize, c.y);
    }
    object_attr_setlong(&box->b.b_ob, S("ysize"), 60);
    EXPECT_EQ(box->xsize, 70);
    EXPECT_EQ(box->ysize, 60);
}

TEST_F(IconPaletteTest, ASecondFilterKeepsClosedCategoriesClosedAndOpensNewOnes) {
    show();
    palette_filter(box, {"", "print"});
    // Only icons in open categories count, so closing Interface below takes the 4 down to 1.
    EXPECT_EQ(palette_count(box), 4); // Extra 1, Interface 3
    heard.clear();
    header(1)->setOpen(false); // Interface
    EXPECT_EQ(palette_count(box), 1);
    EXPECT_EQ(heard, std::vector<std::string>{"countchanged"});
    palette_filter(box, {});
    EXPECT_TRUE(header(0)->isOpen()); // Basic, new
    EXPECT_TRUE(header(1)->isOpen());
    EXPECT_FALSE(header(2)->isOpen());
    // Basic 1 and Extra 1; the three in Interface stay out as long as it is closed.
    EXPECT_EQ(palette_count(box), 2);
    // An empty name opens every category, 1 + 1 + 3 = 5; a name opens that one and closes the
    // others.
    object_method(box, S("disclosecategory"), S(""));
    EXPECT_EQ(palette_count(box), 5);
    object_method(box, S("disclosecategory"), S("Basic"));
    EXPECT_EQ(palette_count(box), 1);
}

class IconPaletteWindowTest : public IconPaletteTest {
  protected:
    // The Interface icons on the display, in cells of 68 by 54: dial, slider, Switch in a row.
    IconPaletteComponent *onscreen() {
        IconPaletteComponent *c = show();
        palette_filter(box, {"", "print"});
        object_method(box, S("disclosecategory"), S("Interface"));
        holder.setTopLeftPosition(60, 60);
        holder.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        holder.setVisible(true);
        // The tree creates an item's component only once it is to be shown, and clicks need it, so
        // the message loop runs until it exists. This is an EXPECT because a fatal ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(run_loop_until(
            [&] { return c->isShowing() && c->tree().getItemComponent(grid(1)) != nullptr; },
            30000));
        heard.clear();
        return c;
    }
    // A press and release on the icon of the cell, with the modifier keys held.
    void click(int header, int cell, juce::ModifierKeys mods, juce::int64 when) {
        // Aims at the middle of a cell in the first row, 20 below the grid's top: cell 2 is hit at
        // 2 * 68 + 34 = 170. The 68 is fixed here, so this works only while the box keeps its
        // initial cell width.
        juce::Rectangle<int> item = grid(header)->getItemPosition(true);
        juce::Point<float> at(static_cast<float>(item.getX() + cell * 68 + 34),
                              static_cast<float>(item.getY() + 20));
        palette_click(*list, at, mods, when);
    }
};

TEST_F(IconPaletteWindowTest, ClicksOnIconsSelectAndTellTheClients) {
    onscreen();
    EXPECT_EQ(grid(1)->grid().columns, grid(1)->width() / 68);
    // The event times decide what counts as a double-click: steps of 2000 ms keep clicks apart,
    // while the last two, 100 ms apart on one cell, make a pair. Only that pair sends "action
    // makeone".
    juce::int64 now = juce::Time::currentTimeMillis();
    click(1, 1, {}, now);
    EXPECT_EQ(grid(1)->selected(), 1);
    EXPECT_EQ(box->selectedname, S("slider"));
    click(1, 2, juce::ModifierKeys::altModifier, now + 2000);
    EXPECT_EQ(box->selectedname, S("toggle @size 20"));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "iconaltclicked toggle @size 20"), 1);
    click(1, 0, {}, now + 4000);
    click(1, 0, {}, now + 4100);
    EXPECT_EQ(box->selectedname, S("dial"));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "action makeone"), 1);
    t_symbol *name = nullptr;
    object_method(box, S("getname"), &name);
    EXPECT_EQ(name, S("dial"));
    // The drag's one item is the box, whose name is the selected icon's action.
    t_jdrag *drag = jdrag_fromstring(grid(1)->getDragSourceDescription().toString().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), &box->b.b_ob);
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, false, false), "dial");
    EXPECT_EQ(jdrag_matchdragrole(drag, S("object"), 0), 1);
}

TEST_F(IconPaletteWindowTest, SelectingAHeaderClearsTheIconHighlightButKeepsTheName) {
    onscreen();
    click(1, 2, {}, juce::Time::currentTimeMillis());
    juce::Image before = list->createComponentSnapshot(list->getLocalBounds());
    juce::Rectangle<int> item = grid(1)->getItemPosition(true);
    // The middle of cell 2 across, but just 4 below the top, above where the icon begins at about
    // 6, so the pixel shows the highlight or the background and no part of the picture.
    juce::Point<int> highlight(item.getX() + 2 * 68 + 34, item.getY() + 4);
    EXPECT_NE(before.getPixelAt(highlight.x, highlight.y), lookandfeel_grey(232))
        << "the selected icon is highlighted";
    // Selecting the header deselects the other tree items, the grid among them, and this resets
    // its icon index to -1. The box's selectedname is separate and keeps the last action.
    header(1)->setSelected(true, true);
    EXPECT_EQ(grid(1)->selected(), -1);
    EXPECT_EQ(box->selectedname, S("toggle @size 20"));
    juce::Image after = list->createComponentSnapshot(list->getLocalBounds());
    EXPECT_EQ(after.getPixelAt(highlight.x, highlight.y), lookandfeel_grey(232));
}

TEST_F(IconPaletteWindowTest, ArrowKeysMoveInTheGridAndOnThroughTheTree) {
    IconPaletteComponent *c = onscreen();
    // All categories are opened so that the grid of Extra, above the Interface header, can be
    // reached at the end.
    object_method(box, S("disclosecategory"), S(""));
    size({(grid(1)->width() + 1) / 2}); // two columns: dial slider / Switch
    ASSERT_EQ(grid(1)->grid().columns, 2);
    grid(1)->setSelected(true, true);
    auto press = [&](int code) { return c->keyPressed(juce::KeyPress(code)); };
    struct Case {
        int key;
        int selected;
    };
    // The first press enters the grid at icon 0. Right at the end of a row and left at its start
    // stay put, yet still count as handled. Down from 1 would lead to index 3, which does not
    // exist with three icons, so it lands on the last one, 2; up from there returns to 0.
    const Case cases[] = {{juce::KeyPress::downKey, 0},  {juce::KeyPress::rightKey, 1},
                          {juce::KeyPress::rightKey, 1}, {juce::KeyPress::downKey, 2},
                          {juce::KeyPress::leftKey, 2},  {juce::KeyPress::upKey, 0}};
    for (const Case &k : cases) {
        EXPECT_TRUE(press(k.key));
        EXPECT_EQ(grid(1)->selected(), k.selected) << k.key;
    }
    EXPECT_EQ(box->selectedname, S("dial"));
    press(juce::KeyPress::upKey); // out of the first row, onto the category's header
    EXPECT_EQ(c->tree().getSelectedItem(0), header(1));
    EXPECT_EQ(grid(1)->selected(), -1);
    press(juce::KeyPress::upKey); // from the header into the grid above, at its last row
    EXPECT_EQ(c->tree().getSelectedItem(0), grid(0));
    EXPECT_EQ(grid(0)->selected(), 0);
    // Extra's only icon is dial as well, so the name reads the same as before the move.
    EXPECT_EQ(box->selectedname, S("dial"));
}

} // namespace
