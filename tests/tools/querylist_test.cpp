// query list and reference list tests: the thirteen categories filled from the file database
// and refreshed, the filters and the header rows they leave, the header's count part, the
// shared item painter, scrolling to a category, and the reference list's selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "tests/patcher/patcher_test_support.h"
#include "runtime/host/nativecall.h"
#include "tests/storage/filedb_test_support.h"
#include "tests/support/unique_name.h"
#include "ui/querylist/querylist.h"
#include "vek.h"

namespace {

// Copies the text only. The array stays the caller's, and both tests that fetch categories free it
// with sysmem_freeptr once this returns.
std::vector<std::string> texts(t_atom_long count, t_symbol **names) {
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < count; ++i)
        out.emplace_back(names[i]->s_name);
    return out;
}

// The rows a list shows, as "[header text]" and item names.
std::vector<std::string> rows(SectionedListComponent *c) {
    std::vector<std::string> out;
    HierarchicalListBox &list = c->list();
    // The downcast holds only while the list's model is a SectionedListModel. It gives access to
    // getSectionName and isSectionShowingAll, which the header text needs.
    auto *model = static_cast<SectionedListModel *>(list.hierarchicalModel());
    for (int r = 0; r < list.getNumRows(); ++r) {
        // Rows are read through the list's own row mapping, not from the sections, so a closed
        // section yields just its header and a section without a header yields nothing.
        SectionItem at = list.rowToSectionItem(r);
        if (at.header) {
            out.push_back("[" +
                          listfamily_headertext(model->getSectionName(at.section),
                                                model->getNumItemsInSection(at.section),
                                                model->isSectionShowingAll(at.section))
                              .toStdString() +
                          "]");
            continue;
        }
        // getItemContent fills all three, but only the name is compared, so the icon and the
        // detail are dropped.
        juce::Image icon;
        juce::String text, detail;
        model->getItemContent(at.section, at.item, icon, text, detail);
        out.push_back(text.toStdString());
    }
    return out;
}

class ListBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The classes must be registered before new_box looks up the "vekclass" of a box.
        querylist_initclass();
        refbar_initclass();
        patcher = new_patcher();
    }
    void TearDown() override { object_free(patcher); }

    // T has to be the struct that belongs to cls: the cast from the box pointer is unchecked and
    // relies on the box being the struct's first member. A failed creation comes back as null,
    // which the callers assert on where it matters.
    template <typename T> T *make(const char *cls) {
        return reinterpret_cast<T *>(
            new_box(patcher, std::string(R"({"vekclass": ")") + cls +
                                 R"(", "patching_rect": [0, 0, 300, 110]})"));
    }
    // Creates the component by announcing a new view with no view object, then sizes it.
    // x->component is read only after that message. The height matters to the scrolling test,
    // because it decides how far the list can move.
    SectionedListComponent *show(t_sectionedlist *x) {
        object_method(x, gensym("newpatcherview"), nullptr);
        x->component->setSize(300, 110); // five rows of 22
        return x->component;
    }
    // how is the name of the message itself, so one helper serves both the "starts with" and the
    // "contains" filter.
    void filter(t_sectionedlist *x, const char *how, const char *text) {
        object_method(x, gensym(how), gensym(text));
    }

    t_jpatcher *patcher = nullptr;
};

class QueryListTest : public ListBoxTest {
  protected:
    // As a member this is built before SetUp and destroyed after TearDown, so the database
    // outlives the patcher and its boxes.
    FileDbScope db;

    void SetUp() override {
        // The base goes first because it registers the classes and makes the patcher. The files
        // are then written before the database starts, and the tags are added once it runs.
        ListBoxTest::SetUp();
        ASSERT_TRUE(sqlite_plugin_load());
        // Written out of alphabetical order on purpose for the expectations: the sections list
        // them as arp, chorus, delay, notes.
        for (const char *name : {"delay", "chorus", "arp", "notes"})
            db.tree.file(std::string("app/lib/") + name + ".vekpat", "{}");
        db.start();
        // arp carries two tags and so appears in two sections, while delay and notes carry none
        // and appear under "patchers" alone. That gives abstractions 2, patchers 4 and midi 1.
        filedb_tag("chorus", "abstraction");
        filedb_tag("arp", "abstraction");
        filedb_tag("arp", "midi");
        // The categories must exist before a refresh can fill them. Both calls come before any box
        // is made, so a box starts with filled sections.
        querylist_buildcategories();
        querylist_refresh();
    }
    t_querylist *box() { return make<t_querylist>("querylist"); }
    t_listsection *section(t_querylist *x, const char *name) {
        // Returns a pointer into the box's own container, so a test can change the section in
        // place. Symbols are compared by pointer, which works because gensym returns the same
        // symbol for the same text. An unknown name gives null, and callers use the result
        // unchecked.
        for (t_listsection &s : *x->sections)
            if (s.name == gensym(name)) return &s;
        return nullptr;
    }
};

TEST_F(QueryListTest, TheCategoriesAreThirteenInTheirOrder) {
    auto *x = box();
    ASSERT_TRUE(x);
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_method(x, gensym("getcategories"), &count, &names);
    EXPECT_EQ(texts(count, names),
              (std::vector<std::string>{
                  "objects", "abstractions", "dsp code generator", "vantel code generator",
                  "vantel abstractions", "xol abstractions", "poly abstractions",
                  "pfft abstractions", "clippings", "patchers", "rova", "midi", "audio"}));
    // getcategories hands its array over to the caller, who has to free it.
    sysmem_freeptr(names);
    EXPECT_EQ(object_attr_getsym(&x->b.b_ob, gensym("selectedname")), gensym(""));
}

TEST_F(QueryListTest, SectionsFilledFromTheFileDatabaseShowTheirFilesWhenOpen) {
    auto *x = box();
    SectionedListComponent *c = show(x);
    // Ten of the thirteen categories are empty here and leave no header at all. The three that
    // remain keep the order of the full list.
    EXPECT_EQ(rows(c),
              (std::vector<std::string>{"[abstractions (2)]", "[patchers (4)]", "[midi (1)]"}));
    // Writing to open changes only the data. The list keeps its old row count until updateContent
    // makes it ask the model again.
    section(x, "abstractions")->open = true;
    section(x, "midi")->open = true;
    c->list().updateContent();
    EXPECT_EQ(rows(c), (std::vector<std::string>{"[abstractions (2)]", "arp", "chorus",
                                                 "[patchers (4)]", "[midi (1)]", "arp"}));
    // "patchers" is still closed, so its items are checked in the section itself and not through
    // the rows.
    for (const t_listitem &item : section(x, "patchers")->items)
        EXPECT_EQ(item.role, gensym("patcher"));
}

TEST_F(QueryListTest, ARefreshShowsWhatTheDatabaseGainedInEveryQueryList) {
    auto *one = box();
    auto *two = box();
    SectionedListComponent *c = show(two);
    // Only the second box is filtered, which lets the test tell a filter kept per box from one
    // shared by all query lists.
    filter(two, "perform_filter_contains", "o");
    filedb_tag("notes", "abstraction");
    // The tag is in the database already, but a box keeps its old items until querylist_refresh
    // runs.
    EXPECT_EQ(section(one, "abstractions")->filtered, 2);
    querylist_refresh();
    // filtered counts the items that pass the box's own filter. Without a filter these are arp,
    // chorus and notes.
    EXPECT_EQ(section(one, "abstractions")->filtered, 3);
    EXPECT_EQ(section(two, "abstractions")->filtered, 2); // chorus, notes: its filter holds
    EXPECT_EQ(section(one, "abstractions")->open, false);
    section(two, "abstractions")->open = true;
    c->list().updateContent();
    // delay and arp have no "o", so "patchers" drops from 4 to 2, and "midi", which holds only
    // arp, loses its header.
    EXPECT_EQ(rows(c), (std::vector<std::string>{"[abstractions (2)]", "chorus", "notes",
                                                 "[patchers (2)]"}));
}

TEST_F(QueryListTest, FiltersDecideWhichItemsAndHeadersShow) {
    auto *x = box();
    SectionedListComponent *c = show(x);
    // Open for the whole run, so each case shows item names for this section, while the other two
    // show only their counts.
    section(x, "patchers")->open = true;
    struct Case {
        const char *how, *text;
        std::vector<std::string> rows;
    };
    // "horus" occurs inside "chorus" but not at its start, so it separates the two kinds of
    // filter: as a beginning it matches nothing.
    const Case cases[] = {
        {"perform_filter_startswith",
         "",
         {"[abstractions (2)]", "[patchers (4)]", "arp", "chorus", "delay", "notes", "[midi (1)]"}},
        {"perform_filter_startswith", "ch", {"[abstractions (1)]", "[patchers (1)]", "chorus"}},
        {"perform_filter_startswith", "horus", {}},
        {"perform_filter_contains",
         "o",
         {"[abstractions (1)]", "[patchers (2)]", "chorus", "notes"}},
        {"perform_filter_contains", "zzz", {}},
        {"perform_filter_contains",
         "",
         {"[abstractions (2)]", "[patchers (4)]", "arp", "chorus", "delay", "notes", "[midi (1)]"}},
    };
    // The cases share one box and depend on their order. Each filter replaces the one before,
    // whichever kind it was: if "horus" still applied as a beginning, the "o" case after it would
    // show nothing. The message also updates the list, so no updateContent is needed here.
    for (const Case &k : cases) {
        filter(x, k.how, k.text);
        EXPECT_EQ(rows(c), k.rows) << k.how << " " << k.text;
    }
    // An overlong text is shortened, not refused: of 100 characters 63 stay, and they are still
    // terminated, since std::string reads up to the terminator.
    filter(x, "perform_filter_contains", std::string(100, 'a').c_str());
    EXPECT_EQ(std::string(x->contains), std::string(63, 'a')); // cut to its field
}

TEST_F(QueryListTest, SelectingAnItemSetsSelectedName) {
    auto *x = box();
    SectionedListComponent *c = show(x);
    section(x, "patchers")->open = true;
    // Needed before the selection: with every section closed the list has rows 0 to 2, and row 3
    // exists only once the opened section has been counted.
    c->list().updateContent();
    c->list().selectRow(3); // abstractions, patchers, arp, chorus
    EXPECT_EQ(x->selectedname, gensym("chorus"));
}

TEST_F(QueryListTest, AnItemIsDraggedAsItsNameAndRoleAndADoubleClickFakesTheDrag) {
    auto *x = box();
    SectionedListComponent *c = show(x);
    auto *model = static_cast<SectionedListModel *>(c->list().hierarchicalModel());
    // The model addresses a section by a pointer to it, so the pointer from section() can be
    // passed straight in.
    HierarchicalSection patchers = section(x, "patchers");
    juce::SparseSet<int> items;
    EXPECT_EQ(model->getDragSourceDescription(patchers, items).toString(), "");
    // A JUCE range excludes its end, so {1, 2} selects index 1 alone, which is chorus. Indexes
    // count items within the section, not rows of the list.
    items.addRange({1, 2}); // arp, chorus, delay, notes
    juce::String text = model->getDragSourceDescription(patchers, items).toString();
    // The description is text that stands for a live drag object, and jdrag_fromstring turns it
    // back into that object. The text stops resolving once another drag takes its place, as
    // checked further down.
    t_jdrag *drag = jdrag_fromstring(text.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, false, false), "chorus");
    EXPECT_EQ(jdrag_matchdragrole(drag, gensym("patcher"), 0), 1);
    std::vector<std::string> heard;
    // The client writes into heard, so heard is declared first and outlives it.
    NotifyClient *client = notifyclient_new(&heard);
    object_attach_byptr(client, x);
    // Plays the part of a drop target reporting that it made an object. The message goes to the
    // object held by the drag, and the box's clients must hear of it.
    object_method(jdrag_getobject(drag, 0), gensym("dragobjectcreated"), x);
    // The model is called directly, so the event only has to be well formed. Its click count is 2,
    // and its position plays no part in choosing the item, which is passed by index.
    juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, c,
                       c, juce::Time(), {}, juce::Time(), 2, false);
    model->itemDoubleClicked(patchers, 3, e);
    EXPECT_EQ(heard, (std::vector<std::string>{"dragobjectcreated", "fakedrag"}));
    EXPECT_EQ(jdrag_fromstring(text.toRawUTF8()), nullptr); // the fake drag replaced it
    // Index 3 is notes. The box keeps the drag it started in x->drag.drag, which is how the test
    // reaches it without a description.
    EXPECT_STREQ(jdrag_getitemstring(reinterpret_cast<t_jdrag *>(x->drag.drag), 0, false, false),
                 "notes");
    // Detached before it is freed, so that the box does not go on notifying a freed client.
    object_detach_byptr(client, x);
    object_free(client);
}

TEST_F(QueryListTest, ScrollingToACategoryBringsItsHeaderToTheTop) {
    auto *x = box();
    SectionedListComponent *c = show(x);
    // Opened so that the content is taller than the view. Nine rows of 22 make 198 pixels in a
    // view of 110, so the list can scroll by 88. The "patchers" header starts at 3 * 22 = 66,
    // within that range, and can therefore reach the top.
    section(x, "patchers")->open = true;
    section(x, "abstractions")->open = true;
    c->list().updateContent();
    ASSERT_EQ(c->list().getNumRows(), 9); // 1 + 2, 1 + 4 and 1 closed: headers and items
    object_method(x, gensym("scrolltocategory"), gensym("patchers"));
    // The point is one pixel below the top edge, so the answer is the topmost visible row. Row 3
    // follows the "abstractions" header and its two items.
    EXPECT_EQ(c->list().getRowContainingPosition(10, 1), 3);
    // An unknown category must leave the position as it was, not jump to the start.
    object_method(x, gensym("scrolltocategory"), gensym("nosuch"));
    EXPECT_EQ(c->list().getRowContainingPosition(10, 1), 3);
    // The list now has to move upwards, which a check that scrolls only downwards would not cover.
    object_method(x, gensym("scrolltocategory"), gensym("abstractions"));
    EXPECT_EQ(c->list().getRowContainingPosition(10, 1), 0);
}

TEST(ListFamily, TheHeaderCountPartNamesTheLimitOnlyWhenTheSectionIsReduced) {
    struct Case {
        int count;
        bool showall;
        const char *text;
    };
    // The limit is 10 and is named only if something is cut off: 25 items become "10 of 25", but
    // exactly 10 do not, and neither does a section that shows all.
    const Case cases[] = {{25, false, "methods (10 of 25)"},
                          {25, true, "methods (25)"},
                          {10, false, "methods (10)"},
                          {3, false, "methods (3)"},
                          {0, true, "methods (0)"}};
    for (const Case &c : cases)
        EXPECT_EQ(listfamily_headertext("methods", c.count, c.showall).toStdString(), c.text);
}

class RefbarTest : public ListBoxTest {
  protected:
    t_refbar *x = nullptr;
    SectionedListComponent *c = nullptr;

    void SetUp() override {
        ListBoxTest::SetUp();
        x = make<t_refbar>("refbar");
        ASSERT_TRUE(x);
        // Each section has a name and a title, and they are made to differ. Headers show the
        // title, while getcategories and "selecteditem" answer with the name. "methods" is titled
        // "Messages" to tell them apart.
        std::vector<t_listsection> sections(2);
        sections[0] = {gensym("methods"),
                       gensym("Messages"),
                       0,
                       {{gensym("bang"), gensym("method"), "output the stored value"},
                        {gensym("set"), gensym("method"), "store without output"}},
                       true};
        sections[1] = {gensym("attributes"),
                       gensym("Attributes"),
                       0,
                       {{gensym("size"), gensym("attribute"), ""}},
                       true};
        // Together with "size" this makes 26 attributes, well over the limit of 10, so the second
        // section is shown reduced.
        for (int i = 0; i < 25; ++i)
            sections[1].items.push_back(
                {gensym(("attr" + std::to_string(i)).c_str()), gensym("attribute"), ""});
        refbar_setsections(x, std::move(sections));
        // The shared list part is the member l, so the helpers written for t_sectionedlist work on
        // a refbar too.
        c = show(&x->l);
    }
};

TEST_F(RefbarTest, SectionsShowTheirTitlesAndAReducedSectionItsLimit) {
    std::vector<std::string> r = rows(c);
    // Asserted rather than expected because r[3] is read below. Rows 0 to 2 are the first header,
    // bang and set, so the second header is row 3.
    ASSERT_EQ(r.size(), 1u + 2 + 1 + 10);
    EXPECT_EQ(r[0], "[Messages (2)]");
    EXPECT_EQ(r[3], "[Attributes (10 of 26)]");
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_method(x, gensym("getcategories"), &count, &names);
    EXPECT_EQ(texts(count, names), (std::vector<std::string>{"methods", "attributes"}));
    sysmem_freeptr(names);
}

TEST_F(RefbarTest, TheContainsFilterAlsoSearchesDescriptions) {
    // Neither name contains "output", but both descriptions do. The attributes have it in neither
    // place, so their header goes.
    filter(&x->l, "perform_filter_contains", "output");
    EXPECT_EQ(rows(c), (std::vector<std::string>{"[Messages (2)]", "bang", "set"}));
    // Only the description of bang has "stored". That of set has "store" followed by a space and
    // does not match.
    filter(&x->l, "perform_filter_contains", "stored");
    EXPECT_EQ(rows(c), (std::vector<std::string>{"[Messages (1)]", "bang"}));
    // One of the 26 attributes is left, so the header counts 1 and no longer names the limit: the
    // count is taken after filtering.
    filter(&x->l, "perform_filter_startswith", "s");
    EXPECT_EQ(rows(c),
              (std::vector<std::string>{"[Messages (1)]", "set", "[Attributes (1)]", "size"}));
}

TEST_F(RefbarTest, SelectingAnEntrySetsTheSectionAndItemNames) {
    c->list().selectRow(2);
    EXPECT_EQ(x->l.selectedname, gensym("set"));
    // With a zero count and a null pointer the attribute allocates the atoms itself, and the
    // caller frees them. The two atoms are the section's name, not its title, and the item's name.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(&x->l.b.b_ob, gensym("selecteditem"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getsym(av), gensym("methods"));
    EXPECT_EQ(atom_getsym(av + 1), gensym("set"));
    sysmem_freeptr(av);
}

TEST_F(RefbarTest, TheSharedPainterDrawsASelectedItemInTheHighlight) {
    // The image starts cleared, so a colour found in it was put there by the painter. The pixel
    // that is read sits at the far right near the top edge, away from the text.
    juce::Image image(juce::Image::ARGB, 200, 22, true);
    juce::Graphics g(image);
    auto *model = static_cast<SectionedListModel *>(c->list().hierarchicalModel());
    EXPECT_TRUE(model->paintItem(model->getSection(0), 0, g, 200, 22, true));
    EXPECT_EQ(image.getPixelAt(199, 1), juce::Colour(70, 136, 197));
    // Painted over the highlighted item without clearing, so the white pixel also shows that an
    // unselected item covers its whole background.
    EXPECT_TRUE(model->paintItem(model->getSection(0), 1, g, 200, 22, false));
    EXPECT_EQ(image.getPixelAt(199, 1), juce::Colours::white); // the alternate row
}

TEST_F(RefbarTest, TheListOutlivingItsBoxAnswersNoSections) {
    auto *orphan = new juce::Component;
    orphan->addAndMakeVisible(c); // a view took it
    // Frees the box while its component lives on under another parent. A new patcher follows at
    // once because TearDown frees whatever patcher points to.
    object_free(patcher);
    patcher = new_patcher();
    // The model must no longer reach into the freed box and reports no rows instead.
    EXPECT_EQ(c->list().getNumRows(), 0);
    // The test deletes the list itself, since a JUCE parent does not own its children. Deleting it
    // first also takes it out of orphan.
    delete c;
    delete orphan;
}

} // namespace

namespace {

// Stands for the application object: records the files it is asked to show.
struct DocRecorder {
    t_object ob;
};
// Shared by all recorders and alive for the whole run, so a test has to clear it before it starts
// recording.
std::vector<std::string> &shown() {
    static std::vector<std::string> files;
    return files;
}
void *record_showdoc(DocRecorder *, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc > 0) shown().emplace_back(atom_getsym(argv)->s_name);
    return nullptr;
}

TEST_F(RefbarTest, ADoubleClickedTutorialOrVignetteIsShownAsItsDocument) {
    // Registered once, on first use, and kept for the process. The generated name avoids a clash
    // with other registered classes.
    static t_class *recorder = [] {
        t_class *k = class_new(unique_name("docrecorder").c_str(), nullptr, nullptr,
                               sizeof(DocRecorder), nullptr, 0);
        class_addmethod(k, as_method(record_showdoc), "showdoc", ATOM_LISTARGS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *app = static_cast<t_object *>(object_alloc(recorder));
    // The application object is found through this symbol, which the whole process shares. The old
    // one is put back before the recorder is freed, so the symbol does not point to a freed
    // object.
    t_object *saved = gensym("vek")->s_thing;
    gensym("vek")->s_thing = app;
    std::vector<t_listsection> sections(1);
    sections[0] = {gensym("see"),
                   gensym("See Also"),
                   0,
                   {{gensym("basics"), gensym("tutorial"), ""},
                    {gensym("loops"), gensym("vignette"), ""},
                    {gensym("elsewhere"), gensym("website"), ""}},
                   true};
    // Replaces the two sections from SetUp, so section 0 is now "see".
    refbar_setsections(x, std::move(sections));
    shown().clear();
    auto *model = static_cast<SectionedListModel *>(c->list().hierarchicalModel());
    juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, c,
                       c, juce::Time(), {}, juce::Time(), 2, false);
    for (int item = 0; item < 3; ++item)
        model->itemDoubleClicked(model->getSection(0), item, e);
    gensym("vek")->s_thing = saved;
    object_free(app);
    // The role chooses the ending that is added to the name: a tutorial gets ".vektut.xml", a
    // vignette ".vekvig.xml". The website is double-clicked as well but must not reach showdoc.
    EXPECT_EQ(shown(), (std::vector<std::string>{"basics.vektut.xml", "loops.vekvig.xml"}));
}

} // namespace

namespace {

// The list on the desktop, driven by presses and releases through its window's peer.
class QueryListWindowTest : public QueryListTest {
  protected:
    std::unique_ptr<juce::Component> window;

    void TearDown() override {
        // The window has the list only as a child. It lets go of the list and is destroyed before
        // the base frees the box that the list belongs to.
        if (window) window->removeAllChildren();
        window.reset();
        QueryListTest::TearDown();
    }
    SectionedListComponent *ondesktop(t_querylist *x) {
        SectionedListComponent *c = show(x);
        window = std::make_unique<juce::Component>();
        window->setBounds(100, 100, 300, 110);
        window->addAndMakeVisible(c);
        // At the window's origin, the list's coordinates equal the window's. click relies on this
        // when it passes a row position on to the peer.
        c->setBounds(0, 0, 300, 110);
        // This creates the native peer. Without it getPeer returns null and click cannot deliver
        // anything.
        window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->setVisible(true);
        return c;
    }
    void click(SectionedListComponent *c, int row, int x) {
        // Aims at the middle of the row: row 1 covers 22 to 44, so y is 33. The row must be
        // scrolled into view for the point to hit it.
        juce::Rectangle<int> r = c->list().getRowPosition(row, true);
        juce::Point<float> at(static_cast<float>(x), static_cast<float>(r.getCentreY()));
        juce::ComponentPeer *peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        // The first pass, with the left button down, is the press, and the second, with no button,
        // is the release at the same place.
        for (juce::ModifierKeys mods :
             {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    }
};

TEST_F(QueryListWindowTest, ClicksOpenASectionAndSelectAnItem) {
    auto *x = box();
    SectionedListComponent *c = ondesktop(x);
    ASSERT_EQ(rows(c),
              (std::vector<std::string>{"[abstractions (2)]", "[patchers (4)]", "[midi (1)]"}));
    // No updateContent follows, so the click itself has to make the list count its rows again.
    click(c, 1, 5); // the disclosure triangle of "patchers"
    EXPECT_EQ(rows(c), (std::vector<std::string>{"[abstractions (2)]", "[patchers (4)]", "arp",
                                                 "chorus", "delay", "notes", "[midi (1)]"}));
    // Row 4 is delay, after two headers, arp and chorus. At x 150 the click lands on the item's
    // text area, well away from the triangle.
    click(c, 4, 150);
    EXPECT_EQ(x->selectedname, gensym("delay"));
    EXPECT_EQ(c->list().getSelectedRow(), 4);
}

} // namespace
