// Hierarchical list boxes: the rows of sections with headers, limits and closed sections, the
// show-more texts, the keyboard's walk over headers, header clicks, and keys reaching the model
// before the list box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/graphics/windowed_support.h"
#include "ui/dataview/hierarchicallistbox.h"
#include "ui/dataview/hierarchicaltablelistbox.h"

namespace {

// What one section reports to the list box. A limit of 0 means no limit, and showingAll lifts the
// limit while it is set. The defaults let a case name only the leading fields it cares about.
struct Section {
    std::string name;
    bool header = true;
    bool open = true;
    int items = 1;
    int limit = 20;
    bool showingAll = false;
};

// Names the special keys the tests expect in the record. Other keys become the character of their
// code, so 'x' gives "x".
std::string keyname(const juce::KeyPress &key) {
    const std::pair<int, const char *> names[] = {{juce::KeyPress::homeKey, "home"},
                                                  {juce::KeyPress::leftKey, "left"},
                                                  {juce::KeyPress::rightKey, "right"}};
    for (const auto &[code, name] : names)
        if (key.getKeyCode() == code) return name;
    return std::string(1, static_cast<char>(key.getKeyCode()));
}

// Sections kept in a vector, and a record of what the list box told the model.
template <typename Base> class Sections : public Base {
  public:
    explicit Sections(std::vector<Section> s) : sections(std::move(s)) {}
    int getNumSections() override { return static_cast<int>(sections.size()); }
    // The handle is the address of the element in the vector, which at() casts back. It stays
    // valid only while the vector does not grow or shrink; changing a section's fields in place is
    // fine.
    HierarchicalSection getSection(int i) override { return &sections[static_cast<size_t>(i)]; }
    bool isSectionHeaderSelectable(HierarchicalSection) override { return selectableHeaders; }
    bool isSectionOpen(HierarchicalSection s) override { return at(s).open; }
    // The setters change the state without noting it. Only the notifications further down go into
    // the record, so an "open changed" entry shows that the list box announced the change.
    void setSectionOpen(HierarchicalSection s, bool open) override { at(s).open = open; }
    bool isSectionShowingAll(HierarchicalSection s) override { return at(s).showingAll; }
    void setSectionShowingAll(HierarchicalSection s, bool all) override { at(s).showingAll = all; }
    bool sectionHasHeader(HierarchicalSection s) override { return at(s).header; }
    int getNumItemsInSection(HierarchicalSection s) override { return at(s).items; }
    int getSectionItemLimit(HierarchicalSection s) override { return at(s).limit; }
    juce::String getSectionName(HierarchicalSection s) override { return at(s).name; }
    void selectionCleared() override { calls.push_back("cleared"); }
    void sectionOpenChanged(HierarchicalSection s) override {
        calls.push_back("open changed " + at(s).name);
    }
    void sectionShowingAllChanged(HierarchicalSection s) override {
        calls.push_back("showing all changed " + at(s).name);
    }
    bool refusesKeyPresses() override { return refuse; }

    static Section &at(HierarchicalSection s) { return *static_cast<Section *>(s); }

    std::vector<Section> sections;
    std::vector<std::string> calls;
    bool selectableHeaders = false;
    bool refuse = false;
};

class TableModel : public Sections<HierarchicalTableListBoxModel> {
  public:
    using Sections::Sections;
    // Noted before answering, so the record holds the key whether or not the model takes it.
    // Returning true keeps the key from the table.
    bool keyPressed(const juce::KeyPress &key, HierarchicalSection s, int item) override {
        calls.push_back("key " + keyname(key) + " " + at(s).name + " " + std::to_string(item));
        return handles;
    }
    // Reached when the selected row is a section header, which has no item to pass along.
    bool keyPressedWithoutItem(const juce::KeyPress &key) override {
        calls.push_back("key without item " + keyname(key));
        return handles;
    }
    void returnKeyPressed(HierarchicalSection s, int item) override {
        calls.push_back("return " + at(s).name + " " + std::to_string(item));
    }
    bool handles = false;
};

class ListModel : public Sections<HierarchicalListBoxModel> {
  public:
    using Sections::Sections;
    // The plain list hands over the key alone, without a section or item, so the record has only
    // its name.
    bool keyPressed(const juce::KeyPress &key) override {
        calls.push_back("key " + keyname(key));
        return handles;
    }
    bool handles = false;
};

// Turns a row's content into text to compare: "a header", "a 19" for an item counted from 0, or
// "none" when the row is outside the list.
std::string where(const SectionItem &at) {
    if (!at.section) return "none";
    const Section &s = *static_cast<Section *>(at.section);
    return s.name + (at.header ? " header" : " " + std::to_string(at.item));
}

TEST(HierarchicalRows, SectionsHeadersLimitsAndClosedSections) {
    struct Case {
        const char *what;
        std::vector<Section> sections;
        int rows;
        std::vector<std::pair<int, std::string>> at;
    };
    // A header takes one row and an open section adds its items up to the limit. 25 items with a
    // limit of 20 make 1 + 20 = 21 rows, the last being row 20 with item 19. Showing all makes 26.
    // A closed section keeps its header row if it has one, and otherwise takes none.
    const Case cases[] = {
        {"closed without header takes no row",
         {{"a", false, false, 3}, {"b", true, true, 1}},
         2,
         {{0, "b header"}, {1, "b 0"}, {2, "none"}}},
        {"closed with header takes its header row",
         {{"a", true, false, 3}, {"b", false, true, 2}},
         3,
         {{0, "a header"}, {1, "b 0"}, {2, "b 1"}}},
        {"25 items cut at the limit of 20", {{"a", true, true, 25, 20, false}}, 21, {{20, "a 19"}}},
        {"showing all shows 25", {{"a", true, true, 25, 20, true}}, 26, {{25, "a 24"}}},
        {"limit 0 always shows all", {{"a", false, true, 25, 0, false}}, 25, {{24, "a 24"}}},
        {"a row before the first", {{"a", true, true, 1}}, 2, {{-1, "none"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TableModel model(c.sections);
        EXPECT_EQ(hierarchical_numrows(model), c.rows);
        for (const auto &[row, expected] : c.at)
            EXPECT_EQ(where(hierarchical_rowtosectionitem(model, row)), expected) << row;
    }
    TableModel model({{"a", true, true, 2}, {"b", false, true, 3}});
    // Item -1 stands for the header. Section a fills rows 0 to 2, so b, which has no header,
    // starts at row 3 and its item 2 is at row 5.
    EXPECT_EQ(hierarchical_sectionitemtorow(model, model.getSection(0), -1), 0);
    EXPECT_EQ(hierarchical_sectionitemtorow(model, model.getSection(0), 1), 2);
    EXPECT_EQ(hierarchical_sectionitemtorow(model, model.getSection(1), 2), 5);
    // A section that is not among the model's own gives row 0, the same answer as the first
    // header, so callers cannot tell the two apart by the result.
    Section stranger;
    EXPECT_EQ(hierarchical_sectionitemtorow(model, &stranger, 1), 0);
}

TEST(HierarchicalRows, ShowMoreTextsOfBothModels) {
    std::vector<Section> sections = {{"a", true, true, 25, 20, false},
                                     {"b", true, true, 25, 20, true},
                                     {"c", true, true, 25, 0, false}};
    TableModel table(sections);
    ListModel list(sections);
    // The table counts what is hidden: 25 - 20 = 5. With a limit of 0 nothing is hidden, so it
    // says 0. The plain list's texts carry no counts and depend only on whether all is showing.
    const char *tableTexts[] = {"Show 5 More", "Show First 20 Results", "Show 0 More"};
    const char *listTexts[] = {"Show More", "Show Less", "Show More"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table.getShowMoreText(table.getSection(i)), tableTexts[i]);
        EXPECT_EQ(list.getShowMoreText(list.getSection(i)), listTexts[i]);
    }
    EXPECT_TRUE(table.sectionHasMoreItems(table.getSection(0)));
    EXPECT_FALSE(table.sectionHasMoreItems(table.getSection(2)));
    // The default colours do not look at the section, so a null handle will do here. The models
    // above must not be given one, since at() dereferences it.
    EXPECT_EQ(table.getSectionHeaderColour(nullptr, false), juce::Colour(224, 224, 224));
    EXPECT_EQ(list.getSectionHeaderColour(nullptr, false), juce::Colour(211, 211, 211));
    // Being selected decides the colour first. Otherwise it goes by the item number: here 1 is
    // white and 2 is light grey.
    EXPECT_EQ(table.getItemBackgroundColour(nullptr, 0, true), juce::Colour(173, 216, 230));
    EXPECT_EQ(table.getItemBackgroundColour(nullptr, 1, false), juce::Colours::white);
    EXPECT_EQ(table.getItemBackgroundColour(nullptr, 2, false), juce::Colour(245, 245, 245));
}

// Rows: header A, a1, header B, b1.
TEST(HierarchicalRows, TheKeyboardWalksOverHeadersAndWraps) {
    struct Case {
        int from;
        int step;
        char wrap;
        char deselect;
        int expected;
        bool cleared;
    };
    // From 1, a step down passes header row 2 and lands on 3. From 3 with wrapping it goes on to
    // row 0, a header, and so to 1. Without wrapping, running off either end gives -1.
    // deselectAtEnd wins over wrapping: the result is -1 and cleared is set. Starting from -1,
    // with nothing selected, a step down finds row 1.
    const Case cases[] = {
        {1, 1, 1, 0, 3, false},  {3, 1, 1, 0, 1, false},   {1, -1, 1, 0, 3, false},
        {3, 1, 0, 0, -1, false}, {1, -1, 0, 0, -1, false}, {3, 1, 1, 1, -1, true},
        {-1, 1, 1, 0, 1, false}, {3, -1, 1, 0, 1, false},
    };
    for (const Case &c : cases) {
        TableModel model({{"A", true, true, 1}, {"B", true, true, 1}});
        model.wrapSelection = c.wrap;
        model.deselectAtEnd = c.deselect;
        // Starts as false for each case, so a true value can only come from this call.
        bool cleared = false;
        EXPECT_EQ(hierarchical_steprow(model, 4, c.from, c.step, &cleared), c.expected)
            << c.from << " " << c.step << " wrap " << int(c.wrap);
        EXPECT_EQ(cleared, c.cleared);
    }
    TableModel model({{"A", true, true, 1}, {"B", true, true, 1}});
    // With selectable headers the walk no longer skips them, so from row 1 the neighbours 2 and 0
    // are taken as they are.
    model.selectableHeaders = true;
    bool cleared = false;
    EXPECT_EQ(hierarchical_steprow(model, 4, 1, 1, &cleared), 2);
    EXPECT_EQ(hierarchical_steprow(model, 4, 1, -1, &cleared), 0);
}

class HierarchicalTable : public ::testing::Test {
  protected:
    void show(std::vector<Section> sections) {
        model = std::make_unique<TableModel>(std::move(sections));
        // The table keeps a pointer to the model without owning it. The model is therefore made
        // first and, being declared first, is destroyed last.
        table = std::make_unique<HierarchicalTableListBox>(model.get());
        table->getHeader().addColumn("one", 1, 100);
        table->getHeader().addColumn("two", 2, 100);
        table->setSize(300, 400);
        // Brings the rows up to date with the model. The tests look at cell components directly,
        // so these have to exist before the first check.
        table->updateContent();
    }
    // The header component sits in the cell of column 1. The cast gives null for an item row, so
    // tests can use it to ask whether a row is a header.
    HTLBSectionHeaderComponent *header(int row) {
        return dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(1, row));
    }
    // Builds a left-to-right position within the given component; the height is fixed at 5 because
    // only x matters to these tests.
    juce::MouseEvent at(juce::Component &c, int x) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                juce::Point<float>(static_cast<float>(x), 5.0f), {}, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &c, &c, juce::Time(),
                                juce::Point<float>(static_cast<float>(x), 5.0f), juce::Time(), 1,
                                false);
    }

    std::unique_ptr<TableModel> model;
    std::unique_ptr<HierarchicalTableListBox> table;
};

TEST_F(HierarchicalTable, AHeaderRowIsOneComponentSpanningTheRow) {
    show({{"A", true, true, 2}, {"B", false, true, 1}});
    ASSERT_NE(header(0), nullptr);
    EXPECT_EQ(dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(2, 0)), nullptr);
    // The component is 300 wide like the table, although its own column is only 100, so it also
    // covers the other column and the space after it.
    EXPECT_EQ(header(0)->getWidth(), table->getWidth());
    EXPECT_EQ(dynamic_cast<HTLBSectionHeaderComponent *>(table->getCellComponent(1, 1)), nullptr);
    EXPECT_EQ(where(table->rowToSectionItem(3)), "B 0");
}

TEST_F(HierarchicalTable, AHeaderPressCloserThan18PixelsTogglesIt) {
    show({{"A", true, true, 2}});
    // The toggle area ends before 18: a press at 18 changes nothing, one at 17 closes the section
    // and leaves just the header row.
    header(0)->mouseDown(at(*header(0), 18));
    EXPECT_TRUE(model->sections[0].open);
    header(0)->mouseDown(at(*header(0), 17));
    EXPECT_FALSE(model->sections[0].open);
    EXPECT_EQ(table->getNumRows(), 1);
    // A double click toggles too, and at 100 it is well outside the area for single presses. The
    // section opens again with 1 + 2 rows.
    header(0)->mouseDoubleClick(at(*header(0), 100));
    EXPECT_TRUE(model->sections[0].open);
    EXPECT_EQ(table->getNumRows(), 3);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"open changed A", "open changed A"}));
}

TEST_F(HierarchicalTable, APressOnTheLinkShowsAllItems) {
    show({{"A", true, true, 25}});
    EXPECT_EQ(table->getNumRows(), 21);
    HTLBSectionHeaderComponent *h = header(0);
    // The table is on no window, so nothing paints the header unless the test does. It is painted
    // into an image first, as it would have been before a user could press the link.
    juce::Image image(juce::Image::ARGB, h->getWidth(), h->getHeight(), true);
    juce::Graphics g(image);
    h->paint(g);
    // The link is at the right end of the header, so the press lands 6 pixels in from that edge.
    h->mouseDown(at(*h, h->getWidth() - 6));
    EXPECT_TRUE(model->sections[0].showingAll);
    EXPECT_EQ(table->getNumRows(), 26);
}

TEST_F(HierarchicalTable, KeysReachTheModelBeforeTheTable) {
    show({{"A", true, true, 2}, {"B", true, true, 2}});
    // The rows are header A, two items, header B, two items. Down goes from 1 to 2, and then from
    // 2 to 4, over the header in row 3.
    table->selectRow(1);
    EXPECT_TRUE(table->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(table->getLastRowSelected(), 2);
    table->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(table->getLastRowSelected(), 4);

    model->handles = true;
    EXPECT_TRUE(table->keyPressed(juce::KeyPress(juce::KeyPress::homeKey)));
    EXPECT_EQ(table->getLastRowSelected(), 4) << "the model took the key";
    model->handles = false;
    table->keyPressed(juce::KeyPress(juce::KeyPress::homeKey));
    // Home selects row 0 even though it is a header that the arrow keys would skip, because here
    // the table's own handling applies and not the walk.
    EXPECT_EQ(table->getLastRowSelected(), 0) << "the table's own key";
    table->selectRow(2);
    // Return has its own call on the model and does not pass through keyPressed, so the record
    // below shows "return A 1" and no key entry for it.
    table->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));

    model->refuse = true;
    EXPECT_FALSE(table->keyPressed(juce::KeyPress('x')));
    // The refused 'x' left no entry, so the model was not offered it. The two down keys are absent
    // as well: the walk over rows handles them without asking the model.
    EXPECT_EQ(model->calls,
              (std::vector<std::string>{"key home B 0", "key home B 0", "return A 1"}));
}

TEST_F(HierarchicalTable, LeftAndRightCloseAndOpenASelectedHeader) {
    show({{"A", true, true, 2}, {"B", true, true, 2}});
    model->selectableHeaders = true;
    // Row 3 is the header of B, after A's header and two items. Closing B leaves 4 rows, and
    // opening it gives 6 again.
    table->selectRow(3);
    EXPECT_TRUE(table->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FALSE(model->sections[1].open);
    EXPECT_EQ(table->getNumRows(), 4);
    // Left on a section that is already closed changes nothing. The model still hears of the key,
    // but no second "open changed B" follows.
    table->keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    EXPECT_FALSE(model->sections[1].open);
    table->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_TRUE(model->sections[1].open);
    EXPECT_EQ(table->getNumRows(), 6);
    // Each key comes before the change it causes: the model is asked first, and the section opens
    // or closes only when it declines.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"key without item left", "open changed B",
                                                      "key without item left",
                                                      "key without item right", "open changed B"}));
}

TEST(HierarchicalList, KeysReachTheModelFirstAndOpenHeaders) {
    // B starts closed, so the rows are header A, two items and header B in row 3.
    ListModel model({{"A", true, true, 2}, {"B", true, false, 2}});
    model.selectableHeaders = true;
    HierarchicalListBox list(&model);
    list.setSize(200, 200);
    list.updateContent();
    list.selectRow(3);
    EXPECT_EQ(where(list.rowToSectionItem(3)), "B header");
    list.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_TRUE(model.sections[1].open);
    // From the opened header in row 3 the next row is 4, B's first item, which did not exist
    // before the right key.
    list.selectNextRow();
    EXPECT_EQ(list.getLastRowSelected(), 4);
    model.handles = true;
    list.selectRow(3);
    list.keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
    EXPECT_TRUE(model.sections[1].open) << "the model took the key";
    // The last key has no "open changed B" after it, because the model took it and the section
    // stayed open.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"key right", "open changed B", "key left"}));
}

} // namespace
