// MIDI setup window tests, on a virtual display with the loopback driver's ports: the rows list
// every port with its settings, a press on a cell changes the port record (and so what the
// layer saves), rows take their direction's stripes, and the window comes back where it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/graphics/windowed_support.h"
#include "tests/objects/sysmidi_test_support.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/temp_folder.h"
#include "ui/dataview/datatablecomponent.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/midisetup/midisetup.h"
#include "ui/ui_init.h"
#include "vek.h"

namespace {

// The menu answer the next popup gives (a result: item index + 1), and what it was shown.
int g_choice = 0;
// Holds only the latest menu's item texts, because choose() clears it on each call.
std::vector<std::string> g_items;
int g_ticked = 0;

// Takes the place of the real popup tracker. It copies the item texts and the ticked result for
// the test to check, then answers at once with g_choice, so no menu has to be shown or clicked. A
// result of 0 means nothing was chosen.
int choose(juce::PopupMenu &menu, juce::Component &, int ticked) {
    g_items.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        g_items.push_back(it.getItem().text.toStdString());
    g_ticked = ticked;
    return g_choice;
}

// A file that can't be opened gives an empty string, so the searches in the saved text then fail
// instead of the read.
std::string read_file(const std::string &name) {
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class MidiSetupWindowTest : public ::testing::Test {
  protected:
    // The viewer components, the setup window and the menu tracker must be in place before open(),
    // which builds the window from them. The settings of both port pairs are zeroed first, so the
    // rows start from known values.
    void SetUp() override {
        ASSERT_NE(loop.driver(), nullptr);
        jdataview_usecomponents();
        midisetup_install();
        previous = menucell_settracker(choose);
        for (t_atom_long i = 0; i < 2; ++i) {
            for (t_midiport *p : {loop.in(i), loop.out(i)}) {
                p->m_abbrev = 0;
                p->m_channeloffset = 0;
            }
        }
        open();
    }
    // A test may have closed the window already, hence the check before closing.
    void TearDown() override {
        if (midisetup_get()) midisetup_close(midisetup_get());
        menucell_settracker(previous);
        sysmidi_setsetupwindow(nullptr, nullptr);
        jdataview_setviewmaker(nullptr);
    }

    // Returns nothing because the ASSERT macros need a void function; its results are left in
    // window and view. Each call replaces both pointers, so a test that closes the window must
    // call this before using them again.
    void open() {
        sysmidi_showsetup();
        ASSERT_NE(midisetup_get(), nullptr);
        window = midisetup_window(midisetup_get());
        ASSERT_NE(window, nullptr);
        view = dynamic_cast<DataViewComponent *>(window->getContentComponent());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(run_loop_until([&] { return window->isShowing(); }, 30000));
        // Makes the table take its row count now, so that cells can be located and read straight
        // away.
        view->table().updateContent();
    }
    t_jdataview *dv() { return midisetup_viewer(midisetup_get())->dv; }
    // Gives the column's id, not its position, since the table finds cells by id. The name must be
    // an existing column.
    int column(const char *name) {
        return static_cast<int>(jdataview_getnamedcolumn(dv(), gensym(name))->id);
    }
    std::string text(int row, const char *col) {
        char buffer[256] = "";
        view->getCellText(jdataview_getsection(dv(), 0), row, column(col), buffer, sizeof buffer);
        return buffer;
    }
    // A press and release of the left button in the middle of the cell, through the window.
    void click(int row, const char *col) {
        // The cell's position is relative to the table, while the press goes to the window, so the
        // centre is converted between the two.
        juce::Rectangle<int> cell = view->table().getCellPosition(column(col), row, true);
        ASSERT_NE(window->getPeer(), nullptr);
        peer_click(*window, window->getLocalPoint(&view->table(), cell.getCentre()));
    }
    // Samples 2 right and 1 down from the corner of the "kind" cell, to hit the row's background
    // and not its text. The snapshot is a single pixel, which is why it is read at 0, 0.
    juce::Colour pixel(int row) {
        juce::Rectangle<int> cell = view->table().getCellPosition(column("kind"), row, true);
        juce::Point<int> at =
            view->getLocalPoint(&view->table(), cell.getTopLeft()) + juce::Point<int>(2, 1);
        return view->createComponentSnapshot({at.x, at.y, 1, 1}, false).getPixelAt(0, 0);
    }

    LoopLayer loop;
    t_menucell_tracker previous = nullptr;
    // Both pointers are borrowed and hold only while the setup window is open.
    juce::DocumentWindow *window = nullptr;
    DataViewComponent *view = nullptr;
};

TEST_F(MidiSetupWindowTest, EveryPortIsARowInputsFirst) {
    loop.in(1)->m_abbrev = 2;
    loop.in(1)->m_channeloffset = 16;
    // SetUp has already opened a window, so it is closed and built again with the settings just
    // made.
    midisetup_close(midisetup_get());
    open();
    struct Row {
        std::string kind, name, abbrev, offset;
    };
    const Row expected[] = {{"input", "from loop 1", "-", "0"},
                            {"input", "from loop 2", "b", "16"},
                            {"output", "to loop 1", "-", "0"},
                            {"output", "to loop 2", "-", "0"}};
    ASSERT_EQ(view->getNumRows(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(text(i, "kind"), expected[i].kind) << i;
        EXPECT_EQ(text(i, "name"), expected[i].name) << i;
        EXPECT_EQ(text(i, "abbrev"), expected[i].abbrev) << i;
        EXPECT_EQ(text(i, "offset"), expected[i].offset) << i;
    }
    EXPECT_EQ(window->getName(), "MIDI Setup");
    std::vector<std::string> labels;
    for (const char *name : {"kind", "enable", "name", "abbrev", "offset"})
        labels.push_back(jdataview_getnamedcolumn(dv(), gensym(name))->label->s_name);
    EXPECT_EQ(labels, (std::vector<std::string>{"Type", "On", "Name", "Abbrev", "Offset"}));
}

TEST_F(MidiSetupWindowTest, PressesOnCellsChangeThePortsAndWhatTheLayerSaves) {
    TempFolder prefs;
    app_setpreferencesfolder(prefs.root());
    // choice is the item's index + 1: 4 picks index 3, which is the letter "c" or the offset 3 *
    // 16 = 48, and 27 picks index 26, "z".
    struct Case {
        int row;
        const char *column;
        int choice;
        const char *shown;
    } cases[] = {
        {0, "abbrev", 4, "c"},  // "_", "a", "b", "c": the letter 3
        {0, "offset", 4, "48"}, // 0, 16, 32, 48
        {3, "abbrev", 27, "z"},
        {3, "offset", 1, "0"},
    };
    for (const Case &c : cases) {
        g_choice = c.choice;
        click(c.row, c.column);
        EXPECT_EQ(text(c.row, c.column), c.shown) << c.column;
    }
    // 20 items in steps of 16 end at 19 * 16 = 304.
    EXPECT_EQ(g_items.size(), 20u); // the last menu: the offsets 0 to 304
    EXPECT_EQ(g_items.back(), "304");
    EXPECT_EQ(loop.in(0)->m_abbrev, 3);
    EXPECT_EQ(loop.in(0)->m_channeloffset, 48);
    EXPECT_EQ(loop.out(1)->m_abbrev, 26);

    // The abbreviation menu ticks the current letter.
    g_choice = 0;
    click(0, "abbrev");
    ASSERT_EQ(g_items.size(), 27u);
    EXPECT_EQ(g_items.front(), "_");
    // The tick is also index + 1, so the stored letter 3 is ticked as 4.
    EXPECT_EQ(g_ticked, 4);
    EXPECT_EQ(loop.in(0)->m_abbrev, 3); // nothing chosen, nothing changed

    click(3, "enable");
    EXPECT_EQ(loop.out(1)->m_enabled, 0);
    // The state of this cell is in its checkbox component, so that is checked instead of the
    // cell's text.
    auto *check = dynamic_cast<CheckBoxCustomComponent *>(
        view->getCellComponent(jdataview_getsection(dv(), 0), 3, column("enable")));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->checked());

    midisetup_close(midisetup_get());
    // The ports are fetched again after the restart, so the checks below cover both the saved text
    // and the values the new layer holds.
    loop.restart(true);
    std::string saved = read_file(prefs.full("midi@midiloop.txt"));
    EXPECT_NE(saved.find("#SM portoffset innum \"from loop 1\" 48;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("#SM portabbrev innum \"from loop 1\" 3;"), std::string::npos) << saved;
    EXPECT_EQ(loop.in(0)->m_abbrev, 3);
    EXPECT_EQ(loop.in(0)->m_channeloffset, 48);
    EXPECT_EQ(loop.out(1)->m_abbrev, 26);
    EXPECT_EQ(loop.out(1)->m_enabled, 0);
    app_setpreferencesfolder("");
}

TEST_F(MidiSetupWindowTest, RowsTakeTheirDirectionsStripes) {
    // Allows each channel to be off by 2 for rounding: .96 becomes 245, so 243 to 247 pass.
    const auto near = [](juce::Colour c, const t_jrgba &want) {
        const auto close = [](juce::uint8 have, double value) {
            return std::abs(int(have) - int(value * 255 + 0.5)) <= 2;
        };
        return close(c.getRed(), want.red) && close(c.getGreen(), want.green) &&
               close(c.getBlue(), want.blue);
    };
    // The two stripes of a direction differ by more than that tolerance, as in red 245 against
    // 252, so a swapped stripe fails.
    const t_jrgba in1{.96, .97, .835, 1.}, in2{0.99, 0.99, 0.878, 1.};
    const t_jrgba out1{.90, .95, .937, 1.}, out2{.933, 1., 1., 1.};
    // Row 0 is even (stripe 2), row 1 odd (stripe 1), and so on over the outputs.
    const t_jrgba *expected[] = {&in2, &in1, &out2, &out1};
    for (int row = 0; row < 4; ++row) {
        juce::Colour c = pixel(row);
        EXPECT_TRUE(near(c, *expected[row])) << row << ": " << c.toDisplayString(false);
    }
}

TEST_F(MidiSetupWindowTest, ClosingAndOpeningAgainKeepsThePlaceAndRebuildsTheRows) {
    sysmidi_showsetup();
    EXPECT_EQ(midisetup_window(midisetup_get()), window); // one window at a time
    window->setBounds(250, 150, 420, 380);
    // Read back from the window, so the later comparisons use the bounds it really took.
    juce::Rectangle<int> placed = window->getBounds();
    window->closeButtonPressed();
    // Waits for the close to finish before the stored place is read; window must not be used until
    // open() sets it again.
    ASSERT_TRUE(run_loop_until([] { return midisetup_get() == nullptr; }, 30000));
    const double *rect = midisetup_rect();
    EXPECT_EQ(juce::Rectangle<double>(rect[0], rect[1], rect[2], rect[3]).toNearestInt(), placed);

    t_atom args[2];
    atom_setsym(args, gensym("made later"));
    atom_setsym(args + 1, gensym("MIDILOOP"));
    typedmess(sysmidi_layer(), gensym("createinport"), 2, args);
    open();
    EXPECT_EQ(window->getBounds(), placed);
    ASSERT_EQ(view->getNumRows(), 5);
    // The new input comes after the two existing ones and before the outputs, which move down to
    // rows 3 and 4.
    EXPECT_EQ(text(2, "name"), "made later");
    EXPECT_EQ(text(2, "kind"), "input");
}

TEST_F(MidiSetupWindowTest, RowsOfPortsThatGoLeaveTheWindow) {
    t_atom args[2];
    atom_setsym(args, gensym("made later"));
    atom_setsym(args + 1, gensym("MIDILOOP"));
    typedmess(sysmidi_layer(), gensym("createinport"), 2, args);
    midisetup_close(midisetup_get());
    open();
    ASSERT_EQ(view->getNumRows(), 5);
    // Only the name is passed here, so the count is 1 although args still holds the driver too.
    typedmess(sysmidi_layer(), gensym("deleteinport"), 1, args);
    // The same window stays open; the table only counts its rows again, and the first output moves
    // up into row 2.
    view->table().updateContent();
    ASSERT_EQ(view->getNumRows(), 4);
    EXPECT_EQ(text(2, "name"), "to loop 1");
    // The layer made again (as the tests restart it): none of the old ports is left to show.
    loop.restart(false);
    view->table().updateContent();
    EXPECT_EQ(view->getNumRows(), 0);
    window->repaint();
    EXPECT_TRUE(run_loop_until([] { return true; }, 100));
}

} // namespace
