// obc tests, on a virtual display: the sections of a filtered quick-lookup table ("Basic" first),
// reduced sections and their header counts, disclosing categories, the flags a second filter
// keeps, the open states remembered across views, what clicks, Alt-clicks and double-clicks tell
// the box's clients, the drag description, and the rows as they are painted.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "runtime/host/nativecall.h"
#include "storage/paths/path_internal.h"
#include "storage/qlookup/qlookup.h"
#include "storage/storage_init.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/palette_test_support.h"
#include "ui/palette/obc.h"
#include "vek.h"

namespace {

class ObcTest : public ::testing::Test {
  protected:
    // The open states live outside the boxes, so they are cleared here and again in TearDown to
    // keep one test's closed sections out of the next. The table is read before the box is made,
    // and the client is attached last because it needs the box.
    void SetUp() override {
        obc_initclass();
        obc_forgetopenstates();
        ASSERT_EQ(palette_readtable(folder, fixture_table()), 0);
        patcher = new_patcher();
        box = make_box();
        client = listener_new(&heard);
        object_attach_byptr_register(client, box, S("box"));
    }
    // The client is detached while the box still exists, and freeing the patcher takes the box
    // with it. A test that frees them itself sets both pointers to null, which skips those steps
    // here. The table goes after the box and the lists.
    void TearDown() override {
        if (box) object_detach_byptr(client, box);
        object_free(client);
        holder.removeFromDesktop();
        if (patcher) object_free(patcher);
        lists.clear(); // the view's part: it deletes the lists it holds
        qlookup_free();
        obc_forgetopenstates();
    }

    // The box belongs to the patcher, so callers don't free it. The check is an EXPECT because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    t_obc *make_box() {
        auto *b = reinterpret_cast<t_obc *>(
            new_box(patcher, R"({"vekclass": "obc", "patching_rect": [0, 0, 300, 400]})"));
        EXPECT_NE(b, nullptr);
        return b;
    }
    // The list a view would show, held as the view holds it.
    ObjectsByCategoryComponent *show(t_obc *b) {
        // newpatcherview makes the box set its component. The unique_ptr then owns that list, so
        // it lives on after freepatcherview or the end of the box, until TearDown clears the
        // lists.
        object_method(b, S("newpatcherview"), nullptr);
        lists.emplace_back(b->component);
        holder.setSize(300, 400);
        holder.addAndMakeVisible(b->component);
        b->component->setBounds(holder.getLocalBounds());
        return b->component;
    }
    void filter(t_obc *b, Filter f) { palette_filter(b, f); }
    std::vector<std::string> categories(t_obc *b) { return palette_categories(b); }
    // Counts the item rows shown in the view, without the headers; it is 0 while no view shows the
    // box.
    t_atom_long count() { return palette_count(box); }
    // Finds the section anew at each call, so the tests don't hold a section pointer across a
    // filter.
    t_palettesection *section(const char *name) {
        return palettesection_find(box->sections, box->count, S(name));
    }
    void disclose(const char *name) { object_method(box, S("disclosecategory"), S(name)); }
    long heardcount(const std::string &what) {
        return std::count(heard.begin(), heard.end(), what);
    }

    TempFolder folder;
    t_jpatcher *patcher = nullptr;
    t_obc *box = nullptr;
    t_object *client = nullptr;
    // The messages the client got, in order. Tests that compare exact messages clear it just
    // before they act.
    std::vector<std::string> heard;
    juce::Component holder; // the view's part of the display
    std::vector<std::unique_ptr<ObjectsByCategoryComponent>> lists;
};

TEST_F(ObcTest, SectionsComeWithBasicFirstAndTheRestInByteOrder) {
    filter(box, {});
    // Byte order puts capitals before small letters, so "basic" comes after "Many" and is a
    // different category from "Basic".
    EXPECT_EQ(categories(box),
              (std::vector<std::string>{"Basic", "Interface", "Lists", "Many", "basic"}));
    EXPECT_EQ(section("Lists")->count, 2);
    auto *first = reinterpret_cast<t_obc_objectinfo *>(section("Lists")->items[0]);
    EXPECT_STREQ(first->name->s_name, "pack");
    EXPECT_STREQ(first->digest->s_name, "Combines items");
    // An item without a digest has a null pointer there, not an empty symbol.
    EXPECT_EQ(reinterpret_cast<t_obc_objectinfo *>(section("Lists")->items[1])->digest, nullptr);
    EXPECT_EQ(first->dragrole, S("object"));
    EXPECT_EQ(count(), 0) << "no view shows the box";
}

TEST_F(ObcTest, GetCategoriesOnAnEmptyPaletteLeavesTheArrayAlone) {
    // The first pass asks a box that was never filtered, the second one whose filter matched
    // nothing. The count starts at -1 to show that it is written as 0, while the names pointer
    // must still point at the sentinel.
    for (int pass = 0; pass < 2; ++pass) {
        t_atom_long n = -1;
        t_symbol *sentinel[1] = {S("untouched")};
        t_symbol **names = sentinel;
        object_method(box, S("getcategories"), &n, &names);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(names, sentinel);
        filter(box, {"nothing starts so"});
    }
}

TEST_F(ObcTest, TheFilterNarrowsTheSectionsAndTheRowsShown) {
    show(box);
    struct Case {
        Filter f;
        std::vector<std::string> categories;
        t_atom_long rows;
    };
    // The whole table has 30 items: 1 in Basic, 1 in Interface, 2 in Lists, 25 in Many and 1 in
    // basic. Leaving out "toggle" gives 29 and empties Interface, which then has no section. Each
    // filter starts from the whole table, so the last case gets all 30 back.
    const Case cases[] = {
        {{"p"}, {"Basic", "Lists"}, 2},
        {{"", "toggle"}, {"Basic", "Lists", "Many", "basic"}, 29},
        {{"m1"}, {"Many"}, 10},
        {{"q"}, {}, 0},
        {{}, {"Basic", "Interface", "Lists", "Many", "basic"}, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.f.prefix);
        filter(box, c.f);
        EXPECT_EQ(categories(box), c.categories);
        EXPECT_EQ(count(), c.rows);
    }
}

TEST_F(ObcTest, AReducedSectionShowsTenOfItsItems) {
    ObjectsByCategoryComponent *list = show(box);
    filter(box, {"m"});
    ObjectsByCategory &model = list->model();
    struct Case {
        bool showall;
        t_atom_long rows;
        const char *header;
    };
    const Case cases[] = {{false, 10, "Many (10 of 25)"}, {true, 25, "Many (25)"}};
    for (const Case &c : cases) {
        model.setSectionShowingAll(section("Many"), c.showall);
        // The model just holds the flag; the refresh brings the row count in line, from 25 to 10
        // and then back to 25.
        list->refresh();
        EXPECT_EQ(count(), c.rows);
        EXPECT_EQ(model.headerText(section("Many")), c.header);
        EXPECT_EQ(model.getShowMoreText(section("Many")), c.showall ? "Show Less" : "Show More");
    }
    // The messages weren't cleared beforehand, so this total covers the filter as well as the two
    // changes in the loop.
    EXPECT_EQ(heardcount("countchanged"), 2);
}

TEST_F(ObcTest, DisclosingACategoryOpensItAloneAndTheEmptyNameOpensAll) {
    ObjectsByCategoryComponent *list = show(box);
    filter(box, {});
    struct Case {
        const char *name;
        t_atom_long rows;
        std::vector<bool> open; // Basic, Interface, Lists, Many, basic
    };
    // A name opens its section and closes the others. A name that matches no section therefore
    // closes them all and leaves 0 rows, while the empty name opens all five for 30 rows.
    const Case cases[] = {
        {"Lists", 2, {false, false, true, false, false}},
        {"nowhere", 0, {false, false, false, false, false}},
        {"", 30, {true, true, true, true, true}},
        {"Many", 25, {false, false, false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        disclose(c.name);
        EXPECT_EQ(count(), c.rows);
        for (size_t i = 0; i < c.open.size(); ++i)
            EXPECT_EQ(box->sections[i].open != 0, c.open[i]) << box->sections[i].name->s_name;
    }
    // The last case left just Many open, so this opens everything first. The list is then long
    // enough to scroll to 200, and a second call with nothing left to open must keep that
    // position.
    disclose("");
    list->list().getViewport()->setViewPosition(0, 200);
    disclose("");
    EXPECT_EQ(list->list().getViewport()->getViewPositionY(), 200) << "all open: no scroll";
    disclose("basic");
    EXPECT_EQ(list->list().getViewport()->getViewPositionY(), 0);
}

TEST_F(ObcTest, ASecondFilterKeepsClosedAndReducedSectionsAndOpensNewOnes) {
    ObjectsByCategoryComponent *list = show(box);
    // Leaving out "toggle" keeps Interface from having a section yet, so the next filter brings it
    // in as a new one, open and showing all.
    filter(box, {"", "toggle"});
    list->model().setSectionOpen(section("Lists"), false);
    list->model().setSectionShowingAll(section("Many"), false);
    filter(box, {});
    EXPECT_EQ(section("Lists")->open, 0);
    EXPECT_EQ(section("Many")->showall, 0);
    EXPECT_EQ(section("Interface")->open, 1);
    EXPECT_EQ(section("Interface")->showall, 1);
    // Basic 1, Interface 1, Many 10 because it is still reduced, and basic 1. Lists adds nothing,
    // as it is closed.
    EXPECT_EQ(count(), 1 + 1 + 10 + 1);
}

TEST_F(ObcTest, OpenStatesOutliveTheViewAndReachTheNextBox) {
    ObjectsByCategoryComponent *list = show(box);
    filter(box, {});
    list->model().setSectionOpen(section("Basic"), false);
    // The box lets go of its component here, but the list itself is still held by the fixture.
    object_method(box, S("freepatcherview"), nullptr);
    EXPECT_EQ(box->component, nullptr);
    EXPECT_EQ(count(), 0);
    disclose("Lists"); // nothing without a view
    EXPECT_EQ(section("Lists")->open, 1);

    // The second box had no part in closing Basic, so its closed section shows that the states are
    // kept by category name and shared between boxes.
    t_obc *other = make_box();
    show(other);
    filter(other, {});
    EXPECT_EQ(palettesection_find(other->sections, other->count, S("Basic"))->open, 0);
    EXPECT_EQ(palettesection_find(other->sections, other->count, S("Lists"))->open, 1);
}

TEST_F(ObcTest, AnItemOfAQueryResultKeepsItsOwnCopyOfTheEntry) {
    t_dictionary *made = dictionary_new();
    dictionary_appendsym(made, S("name"), S("song"));
    dictionary_appendlong(made, S("flags"), QLOOKUP_FLAG_QUERY);
    t_object *info = obc_objectinfo_new(made);
    // The source dictionary is freed before the item is read, so the lookups below work only if
    // the item has its own copy of the entry.
    object_free(made);
    auto *x = reinterpret_cast<t_obc_objectinfo *>(info);
    EXPECT_EQ(qlookup_entrytext(x->entry, S("name")), S("song"));
    t_symbol *name = nullptr;
    object_method(info, S("getmsgname"), &name);
    EXPECT_EQ(name, S("song"));
    object_free(info);
}

// The first item row's icon as the list paints it.
juce::Image first_row_icon(ObjectsByCategoryComponent *list) {
    juce::Image icon;
    juce::String text, detail;
    list->model().getItemContent(list->model().getSection(0), 0, icon, text, detail);
    return icon;
}

// A list painted before the folder of the program's pictures reached the search path finds the
// object icon once its content is set again.
TEST_F(ObcTest, TheRowIconIsLookedForAgainWhenTheContentIsSetAgain) {
    ObjectsByCategoryComponent *list = show(box);
    filter(box, {});
    ASSERT_GT(count(), 0);
    // This first look has to come before the folder is added, so that the icon has already been
    // asked for without the pictures in reach.
    first_row_icon(list);
    fileformat_init();
    const std::string shipped =
        std::filesystem::canonical(std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces")
            .string();
    const t_pathid pictures = path_idfromfoldername(shipped.c_str());
    ASSERT_NE(pictures, 0);
    ASSERT_EQ(path_addnamed(PATH_LIST_SEARCH, shipped.c_str(), 1), 0);
    list->refresh();
    const juce::Image icon = first_row_icon(list);
    // The folder leaves the search path before the check, so a failed EXPECT doesn't leave it
    // there for later tests.
    path_removepath(pictures);
    EXPECT_TRUE(icon.isValid());
}

class ObcWindowTest : public ObcTest {
  protected:
    // Shows the list on the display, filtered to "Basic" and "Lists": rows header, print, header,
    // pack, unpack.
    ObjectsByCategoryComponent *onscreen() {
        ObjectsByCategoryComponent *list = show(box);
        filter(box, {"", "toggle"});
        // Each disclosure closes the other sections, so after these two only Lists is open. Basic
        // is then opened through the model, which leaves the others as they are. Rows 0 to 4 are
        // thus the Basic header, print, the Lists header, pack and unpack.
        disclose("Basic");
        object_method(box, S("disclosecategory"), S("Lists"));
        list->model().setSectionOpen(section("Basic"), true);
        list->refresh();
        holder.setTopLeftPosition(60, 60);
        holder.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        holder.setVisible(true);
        EXPECT_TRUE(run_loop_until([&] { return list->isShowing(); }, 30000));
        // Setting up sends messages of its own; clearing them lets the tests count just what their
        // clicks cause.
        heard.clear();
        return list;
    }
    // A press and release at the row's middle, with the modifier keys held.
    void click(ObjectsByCategoryComponent *list, int row, juce::ModifierKeys mods, juce::int64 when,
               float x = 100.0f) {
        // The click point is reckoned from the top left of the list: row 3 is hit at 3 row heights
        // plus 11. The time is passed in, so a test decides whether two clicks make a double-click
        // without waiting.
        EXPECT_EQ(list->getPosition(), juce::Point<int>());
        palette_click(*list, {x, static_cast<float>(row * kListFamilyRowHeight + 11)}, mods, when);
    }
};

TEST_F(ObcWindowTest, ClicksSelectAndTellTheClients) {
    ObjectsByCategoryComponent *list = onscreen();
    // Clicks 2000 ms apart count as single ones. The two on print are 100 ms apart and make a
    // double-click, which sends "action makeone" once.
    juce::int64 now = juce::Time::currentTimeMillis();
    click(list, 3, {}, now);
    EXPECT_EQ(box->selectedname, S("pack"));
    EXPECT_GE(heardcount("attr_modified"), 1);
    click(list, 4, juce::ModifierKeys::altModifier, now + 2000);
    EXPECT_EQ(box->selectedname, S("unpack"));
    EXPECT_EQ(heardcount("iconaltclicked unpack"), 1);
    click(list, 1, {}, now + 4000);
    click(list, 1, {}, now + 4100);
    EXPECT_EQ(box->selectedname, S("print"));
    EXPECT_EQ(heardcount("action makeone"), 1);
    t_symbol *name = nullptr;
    object_method(box, S("getname"), &name);
    EXPECT_EQ(name, S("print"));
}

TEST_F(ObcWindowTest, ClicksOnAHeaderShowMoreAndCloseTheSection) {
    ObjectsByCategoryComponent *list = onscreen();
    filter(box, {"m"});
    // onscreen() left Many closed and the new filter keeps it so; without this the section would
    // show no rows.
    disclose("Many");
    list->model().setSectionShowingAll(section("Many"), false);
    list->refresh();
    EXPECT_EQ(count(), 10);
    heard.clear();
    juce::int64 now = juce::Time::currentTimeMillis();
    // On the header, x 294 near the right edge of the 300 wide list hits the show-more text, and x
    // 6 at the left closes the section. The rows go from 10 to 25 to 0, one "countchanged" for
    // each step.
    click(list, 0, {}, now, 294.0f);
    EXPECT_EQ(section("Many")->showall, 1);
    EXPECT_EQ(count(), 25);
    click(list, 0, {}, now + 2000, 6.0f);
    EXPECT_EQ(section("Many")->open, 0);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"countchanged", "countchanged"}));
}

TEST_F(ObcWindowTest, TheDragCarriesTheSelectedItemObject) {
    ObjectsByCategoryComponent *list = onscreen();
    // With no rows selected the description is an empty string, so no drag starts from it.
    juce::SparseSet<int> items;
    EXPECT_EQ(list->model().getDragSourceDescription(section("Lists"), items).toString(), "");
    // A juce::Range leaves out its end, so {1, 2} is row 1 alone: the second item of Lists,
    // "unpack".
    items.addRange({1, 2});
    juce::String text = list->model().getDragSourceDescription(section("Lists"), items).toString();
    // The text only names the drag, and jdrag_fromstring looks up the live one. It holds a single
    // object, so index 1 gives null.
    t_jdrag *drag = jdrag_fromstring(text.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    auto *info = reinterpret_cast<t_obc_objectinfo *>(jdrag_getobject(drag, 0));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 1), nullptr);
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, false, false), "unpack");
    EXPECT_EQ(jdrag_matchdragrole(drag, S("object"), 0), 1);
    heard.clear();
    // The item passes the message on to the clients of the box given as the argument.
    object_method(info, S("dragobjectcreated"), box);
    EXPECT_EQ(heard, std::vector<std::string>{"dragobjectcreated"});
    // The next drag replaces it, and new items take the old drag's place: neither is named.
    juce::String next = list->model().getDragSourceDescription(section("Lists"), items).toString();
    EXPECT_EQ(jdrag_fromstring(text.toRawUTF8()), nullptr);
    EXPECT_NE(jdrag_fromstring(next.toRawUTF8()), nullptr);
    // A new filter makes new items, so a drag that carried an old one can no longer be found by
    // its text.
    filter(box, {"p"});
    EXPECT_EQ(jdrag_fromstring(next.toRawUTF8()), nullptr);
}

TEST_F(ObcWindowTest, RowsArePaintedAsHeadersAndItemsWithTheSelectionHighlighted) {
    ObjectsByCategoryComponent *list = onscreen();
    list->list().selectRow(3);
    juce::Image image = list->createComponentSnapshot(list->getLocalBounds());
    // Samples each row at its middle height, near the right edge.
    auto pixel = [&](int row) { return image.getPixelAt(290, row * kListFamilyRowHeight + 11); };
    EXPECT_EQ(pixel(3), juce::Colour(70, 136, 197)) << "the selected item";
    // Odd and even count within the section, not down the list: unpack in row 4 is item 1 of Lists
    // and white, print in row 1 is item 0 of Basic and tinted.
    EXPECT_EQ(pixel(4), juce::Colours::white) << "an odd item";
    EXPECT_EQ(pixel(1), juce::Colour(243, 246, 249)) << "an even item";
    EXPECT_NE(pixel(0), pixel(1)) << "a header row";
    EXPECT_EQ(pixel(0), pixel(2));
}

TEST_F(ObcWindowTest, AListWhoseBoxWentShowsNothing) {
    ObjectsByCategoryComponent *list = onscreen();
    // The client must be detached while the box is still there. Setting both pointers to null
    // keeps TearDown from detaching and freeing a second time.
    object_detach_byptr(client, box);
    box = nullptr;
    object_free(patcher);
    patcher = nullptr;
    // The fixture still holds the list, which must now report no rows and get through a paint
    // without its box.
    EXPECT_EQ(list->list().getNumRows(), 0);
    list->createComponentSnapshot(list->getLocalBounds());
}

} // namespace
