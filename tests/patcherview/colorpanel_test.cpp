// colour panel tests, on a virtual display: clients attach one at a time, a colour chosen in the
// "Colors" window reaches the attached link as phases of a gesture with the colour, the selector's
// numbers read back in each format, and the swatches keep their file.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "patcher/elementlabels.h"
#include "patcherview/boxcomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "ui/colorpanel/colorpanel.h"
#include "ui/colorpanel/jcolourselector.h"
#include "ui/ui_init.h"
#include "vek.h"
#include "vek_jpatcher.h"

namespace {

// Limit passed to run_loop_until wherever a test waits for the window or a timer. The tests treat
// a false result as the awaited condition never having come true.
constexpr int kWait = 5000;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Three decimals are coarse enough to hide float rounding but still tell neighbouring 8-bit
// channel values apart: 207 / 255 gives "0.812" and 95 / 255 gives "0.373".
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// What the links' owners were told: "<owner> <phase>" and the colour when one came.
std::vector<std::string> &calls() {
    // A function-local static is built on first use and lives on between tests, so the fixture has
    // to clear it before each one.
    static std::vector<std::string> log;
    return log;
}

// Stand-ins for the links' owners, named "a", "b" and "stranger".
t_object g_owners[3];
const char *const kOwnerNames[3] = {"a", "b", "stranger"};

// The callback handed to colorproxy_new. The owner's index comes from pointer subtraction, which
// is valid only for pointers into g_owners, so links must be made with owner().
void record(t_object *owner, t_atom_long phase, const t_jrgba *c) {
    std::string text = std::string(kOwnerNames[owner - g_owners]) + " " + std::to_string(phase);
    // The colour pointer may be null. In the tests below phases 1 and 2 carry a colour, while 3
    // and 4 log the phase alone.
    if (c)
        text += " " + num(c->red) + " " + num(c->green) + " " + num(c->blue) + " " + num(c->alpha);
    calls().push_back(text);
}

// Only the first letter counts; a name that starts with neither 'a' nor 'b' gives the third owner.
t_object *owner(const char *name) {
    return &g_owners[name[0] == 'a' ? 0 : name[0] == 'b' ? 1 : 2];
}

// The selector the "Colors" window shows, once it shows one.
JColourSelector *panel_selector() {
    // Goes from the panel's patcher to its first view and first box, then to the component drawn
    // for that box. A missing link in this chain gives null instead of a failure, so the function
    // can be polled while the window is still being built.
    t_object *patcher = colorpanel_patcher();
    t_object *view = patcher ? object_attr_getobj(patcher, S("firstview")) : nullptr;
    t_object *box = patcher ? jpatcher_get_firstobject(patcher) : nullptr;
    juce::Component *holder = view && box ? patcherview_boxcomponent(view, box) : nullptr;
    if (!holder) return nullptr;
    // Depth-first search with an explicit stack, because the selector may sit at some depth below
    // the box's component.
    std::vector<juce::Component *> todo{holder};
    while (!todo.empty()) {
        juce::Component *c = todo.back();
        todo.pop_back();
        if (auto *s = dynamic_cast<JColourSelector *>(c)) return s;
        for (juce::Component *child : c->getChildren())
            todo.push_back(child);
    }
    return nullptr;
}

// The panel, its client and the swatches are state shared by the whole process, so each test
// starts from an empty log and default swatches and leaves neither a window nor links behind.
class ColorPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        colorpanel_initclass();
        calls().clear();
        colorpanel_defaultswatches();
    }
    void TearDown() override {
        // Links go first, and the panel's patcher is asked for only afterwards. Should the window
        // close along with its client, no stale pointer is freed. A test that closed the window
        // itself gets null here and nothing more happens.
        for (t_object *l : links)
            object_free(l);
        if (t_object *patcher = colorpanel_patcher()) object_free(patcher);
        colorpanel_defaultswatches();
    }
    // The fixture owns the link and frees it in TearDown, so a test must not free it itself.
    t_object *link(const char *name) {
        links.push_back(colorproxy_new(record, owner(name)));
        return links.back();
    }
    std::vector<t_object *> links;
};

TEST_F(ColorPanelTest, ASecondClientDetachesTheFirstBeforeItIsAttached) {
    t_object *a = link("a");
    t_object *b = link("b");
    const t_jrgba red = {1, 0, 0, 1};
    // Attaching is silent for the link: no entry for it appears in the log until it is detached.
    colorproxy_enable(a, &red);
    EXPECT_EQ(colorpanel_client(), a);
    ASSERT_NE(colorpanel_patcher(), nullptr);
    EXPECT_EQ(object_attr_getsym(colorpanel_patcher(), S("title")), S("Colors"));
    // No disable of a comes first. Enabling b is enough to take the panel over, and a learns of it
    // through phase 4, the notice of detachment.
    colorproxy_enable(b, &red);
    EXPECT_EQ(colorpanel_client(), b);
    EXPECT_EQ(calls(), std::vector<std::string>{"a 4"}); // a had no gesture under way
    colorproxy_enable(a, nullptr);                       // not attached: nothing
    EXPECT_EQ(colorpanel_client(), b);
    colorproxy_enable(b, nullptr);
    EXPECT_EQ(colorpanel_client(), nullptr);
    // Letting go by its own request sends b the same phase 4 that a got when it was displaced.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a 4", "b 4"}));
}

// Phase 1 opens a gesture with its first colour, 2 carries a further change, 3 ends it, and 4
// reports the detachment. The link's owner can rely on an open gesture being ended before it is
// detached.
TEST_F(ColorPanelTest, AColourChosenInTheWindowReachesTheLinkAsTheGesturesPhases) {
    t_object *a = link("a");
    const t_jrgba start = {0.2, 0.4, 0.6, 1};
    colorproxy_enable(a, &start);
    JColourSelector *selector = nullptr;
    // The selector is not expected to exist as soon as the link is enabled, so the message loop
    // runs until it can be found.
    ASSERT_TRUE(run_loop_until([&] { return (selector = panel_selector()) != nullptr; }, kWait));
    EXPECT_EQ(selector->getCurrentColour(), juce::Colour::fromFloatRGBA(0.2f, 0.4f, 0.6f, 1));
    EXPECT_TRUE(calls().empty()); // the starting colour is no change
    selector->swatchClicked(8);   // 207, 95, 95
    // Slider 2 is blue. The synchronous notification makes the change reach the link before
    // setValue returns, so the log can be compared without running the loop.
    selector->getSlider(2)->setValue(255, juce::sendNotificationSync);
    // The swatch's 207, 95, 95 become 0.812, 0.373, 0.373 after division by 255. The slider then
    // raises blue alone to 1.000, and since the gesture is still open that change comes as phase
    // 2.
    const std::vector<std::string> changes{"a 1 0.812 0.373 0.373 1.000",
                                           "a 2 0.812 0.373 1.000 1.000"};
    EXPECT_EQ(calls(), changes);
    // The mouse button is up: the release timer ends the gesture.
    ASSERT_TRUE(run_loop_until([] { return calls().size() == 3; }, kWait));
    EXPECT_EQ(calls().back(), "a 3");
    // A change after the end starts a new gesture; closing the window in it ends it and lets go.
    selector->swatchClicked(1);
    // Freed while the gesture begun by the swatch click is still open, so phase 3 has to be sent
    // before phase 4.
    object_free(colorpanel_patcher());
    EXPECT_EQ(colorpanel_patcher(), nullptr);
    EXPECT_EQ(colorpanel_client(), nullptr);
    // The first gesture already left three entries, so stepping back three from the end stays
    // inside the log.
    const std::vector<std::string> tail(calls().end() - 3, calls().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"a 1 1.000 1.000 1.000 1.000", "a 3", "a 4"}));
}

// A colour pushed in by the client must not be sent back to it, or an owner that answers each
// change with an update would loop.
TEST_F(ColorPanelTest, UpdatingTheColourOfTheAttachedClientTellsNobody) {
    t_object *a = link("a");
    const t_jrgba start = {0, 0, 0, 1}, next = {0, 1, 0, 1};
    colorproxy_enable(a, &start);
    JColourSelector *selector = nullptr;
    ASSERT_TRUE(run_loop_until([&] { return (selector = panel_selector()) != nullptr; }, kWait));
    // The second argument says who is asking. An object that isn't the attached client is ignored,
    // and the selector keeps its black.
    colorpanel_updatecolor(&next, owner("stranger"));
    EXPECT_EQ(selector->getCurrentColour(), juce::Colours::black);
    colorpanel_updatecolor(&next, a);
    EXPECT_EQ(selector->getCurrentColour(), juce::Colour(0, 255, 0));
    EXPECT_TRUE(calls().empty());
}

TEST(ColourSelectorText, EachFormatWritesAndReadsTheChannelsNumbers) {
    // Unit text has two decimals, so 128 / 255 = 0.50196 becomes "0.50". Hex has capital letters
    // and no leading zero: 171 = 10 * 16 + 11 is "AB" and 7 is "7". A mode that is none of the
    // three writes an empty text.
    const struct {
        int mode;
        int value;
        const char *text;
    } written[] = {{COLOURMODE_BYTE, 255, "255"},
                   {COLOURMODE_BYTE, 0, "0"},
                   {COLOURMODE_UNIT, 128, "0.50"},
                   {COLOURMODE_UNIT, 255, "1.00"},
                   {COLOURMODE_HEX, 171, "AB"},
                   {COLOURMODE_HEX, 7, "7"},
                   {0, 12, ""}};
    for (const auto &c : written)
        EXPECT_EQ(jcolourselector_valuetext(c.mode, c.value), c.text) << c.mode << " " << c.value;
    // Values are clamped to 0..255: unit "1.5" would be 382.5 and reads as 255, byte "-4" as 0.
    // The result is not rounded, so "0.5" gives 127.5. Blanks around a number are skipped, and
    // unreadable text or an unknown mode gives 0.
    const struct {
        int mode;
        const char *text;
        double value;
    } read[] = {{COLOURMODE_UNIT, "1.5", 255},   {COLOURMODE_HEX, "FF", 255},
                {COLOURMODE_BYTE, "300", 255},   {COLOURMODE_BYTE, "-4", 0},
                {COLOURMODE_UNIT, "0.5", 127.5}, {COLOURMODE_HEX, "zz", 0},
                {COLOURMODE_BYTE, " 17 ", 17},   {0, "200", 0}};
    for (const auto &c : read)
        EXPECT_EQ(jcolourselector_textvalue(c.mode, c.text), c.value) << c.mode << " " << c.text;
    // The unit format is left out because two decimals cannot tell 256 values apart: 128 is
    // written as "0.50" and reads back as 127.5.
    for (int mode : {COLOURMODE_BYTE, COLOURMODE_HEX})
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(jcolourselector_textvalue(mode, jcolourselector_valuetext(mode, v)), v);
}

TEST(ColourSelector, TypedNumbersSetTheColourAndTheModeButtonsStayOneDown) {
    JColourSelector selector;
    selector.setSize(300, 300);
    juce::Button *unitButton = selector.getButton(COLOURMODE_UNIT);
    // Switching off the button that is down must not stick, since that would leave no display mode
    // chosen.
    unitButton->setToggleState(false, juce::sendNotificationSync); // a click on the down button
    ASSERT_TRUE(unitButton->getToggleState());
    selector.getButton(COLOURMODE_HEX)->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(selector.getDisplayMode(), COLOURMODE_HEX);
    EXPECT_FALSE(unitButton->getToggleState());
    juce::Slider *red = selector.getSlider(0);
    // The text is read in the current mode: in hex "80" is 8 * 16 = 128, whereas byte mode would
    // give 80.
    red->setValue(red->getValueFromText("80"), juce::sendNotificationSync);
    EXPECT_EQ(selector.getCurrentColour().getRed(), 0x80);
    EXPECT_EQ(red->getTextFromValue(red->getValue()), "80");
    // Puts the unit mode back, the one that was down when the test began.
    selector.getButton(COLOURMODE_UNIT)->setToggleState(true, juce::sendNotificationSync);
}

TEST(ColourSelector, WithoutAlphaTheColourIsOpaqueAndTheSameColourChangesNothing) {
    struct Listener : juce::ChangeListener {
        void changeListenerCallback(juce::ChangeBroadcaster *) override { ++changes; }
        int changes = 0;
    } listener;
    JColourSelector opaque(JColourSelector::showSliders | JColourSelector::showColourSpace);
    // The listener is declared before the selector, so it outlives it.
    opaque.addChangeListener(&listener);
    // The selector was made without the alpha flag, so the alpha of 40 is dropped and the colour
    // becomes fully opaque.
    opaque.setCurrentColour(juce::Colour::fromRGBA(10, 20, 30, 40), false);
    EXPECT_EQ(opaque.getCurrentColour(), juce::Colour(10, 20, 30));
    opaque.setCurrentColour(juce::Colour(10, 20, 30), false);
    // Still one: setting an equal colour sends nothing. The count is read without running the
    // message loop, so the first message must have been delivered synchronously.
    EXPECT_EQ(listener.changes, 1);
    opaque.setCurrentColour(juce::Colour(1, 2, 3), true); // quiet
    EXPECT_EQ(listener.changes, 1);
    opaque.removeChangeListener(&listener);
}

// With a width of 300 and margins of 10, eight columns share 280 pixels: a pitch of 35, of which
// 31 is swatch and 4 is gap. Rows have a pitch of 22, of which 18 is swatch. Index 55 is row 6,
// column 7, as 6 * 8 + 7 = 55.
TEST(ColourSelector, FiftySixSwatchesIn7RowsOf8) {
    colorpanel_defaultswatches();
    ColourSelectorWithSwatches selector;
    selector.setSize(300, 420);
    ASSERT_NE(selector.getSwatch(55), nullptr);
    EXPECT_EQ(selector.getSwatch(56), nullptr);
    const juce::Rectangle<int> first = selector.getSwatch(0)->getBounds();
    EXPECT_EQ(first.getWidth(), 31);
    EXPECT_EQ(first.getHeight(), 18);
    EXPECT_EQ(first.getX(), 10);
    EXPECT_EQ(selector.getSwatch(7)->getX(), 10 + 7 * 35);
    EXPECT_EQ(selector.getSwatch(8)->getX(), 10);
    EXPECT_EQ(selector.getSwatch(8)->getY(), first.getY() + 22);
    EXPECT_EQ(selector.getSwatch(55)->getY(), first.getY() + 6 * 22);
    // A swatch colour need not be a whole number of 255ths: these channels are 0.96, 0.44 and
    // 0.48.
    EXPECT_EQ(selector.getSwatchColour(52),
              juce::Colour::fromFloatRGBA(244.8f / 255, 112.2f / 255, 122.4f / 255, 1));
    // Store: the next swatch clicked takes the colour.
    selector.setCurrentColour(juce::Colour(1, 2, 3), true);
    // Button 4 arms storing. While it is armed, a click writes the current colour into the swatch
    // instead of choosing the swatch's colour, and one click uses the arming up.
    selector.getButton(4)->setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(selector.isStoreArmed());
    selector.swatchClicked(3);
    EXPECT_FALSE(selector.isStoreArmed());
    EXPECT_FALSE(selector.getButton(4)->getToggleState());
    EXPECT_EQ(selector.getSwatchColour(3), juce::Colour(1, 2, 3));
    EXPECT_TRUE(colorpanel_swatcheschanged());
    // The swatches are shared beyond this selector, so the stored colour and the changed mark are
    // reset for later tests.
    colorpanel_defaultswatches();
}

class SwatchFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        colorpanel_defaultswatches();
        // The file's content is irrelevant. It exists so that path_frompathname has a real path
        // from which to give the id of folder p.
        tree.file("p/x");
        char leaf[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_frompathname(tree.path("p/x").c_str(), &folder, leaf), 0);
    }
    void TearDown() override { colorpanel_defaultswatches(); }
    std::string text(const char *name) {
        // Binary mode keeps the line ends as they were written, which the check for "\r\n" depends
        // on. A file that cannot be opened gives an empty text.
        std::ifstream in(tree.path(std::string("p/") + name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string swatch(int i) {
        double c[4];
        colorpanel_getswatch(i, c);
        return num(c[0]) + " " + num(c[1]) + " " + num(c[2]) + " " + num(c[3]);
    }
    // A swatch file of count entries, entry i holding a colour of channels numbers i / 100.
    std::string fileOf(int count, int channels) {
        // With four channels, entry 55 is { "color" : [ 0.550, 0.550, 0.550, 0.550 ] }. Commas
        // come before an item rather than after it, so the last one leaves none trailing.
        std::string s = "{ \"swatches\" : [";
        for (int i = 0; i < count; ++i) {
            s += i ? ", " : " ";
            s += "{ \"color\" : [";
            for (int c = 0; c < channels; ++c)
                s += (c ? ", " : " ") + num(i / 100.0);
            s += " ] }";
        }
        return s + " ] }";
    }
    TempTree tree;
    t_pathid folder = 0;
};

TEST_F(SwatchFileTest, SavedSwatchesReadBackAndSaveAgainByteForByte) {
    // Quarters and halves are exact in binary, so writing them as text and reading them back loses
    // nothing.
    const double mine[4] = {0.25, 0.5, 0.75, 0.5};
    colorpanel_setswatch(5, mine);
    colorpanel_saveswatches("a.vekswatches", folder);
    const std::string saved = text("a.vekswatches");
    ASSERT_FALSE(saved.empty());
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // a brace and a CRLF line end.
    EXPECT_EQ(saved.rfind("{\r\n", 0), 0u);
    // Without the reset the swatch would still hold the stored colour, and the read could pass
    // without doing anything.
    colorpanel_defaultswatches();
    EXPECT_EQ(swatch(5), "0.537 0.537 0.537 1.000");
    ASSERT_EQ(colorpanel_readswatches("a.vekswatches", folder), 0);
    EXPECT_EQ(swatch(5), "0.250 0.500 0.750 0.500");
    EXPECT_TRUE(colorpanel_swatcheschanged());
    colorpanel_saveswatches("b.vekswatches", folder);
    EXPECT_EQ(text("b.vekswatches"), saved);
}

// A bad entry is skipped and the read still succeeds; a file without a usable "swatches" array
// fails with -1 and leaves the swatches alone. Entries keep their position: with a number as entry
// 0, the dictionary after it still fills swatch 1, not swatch 0.
TEST_F(SwatchFileTest, OnlyWellFormedEntriesOfTheFirst56AreRead) {
    struct Row {
        const char *what;
        std::string content;
        t_errcode result;
        int probe;
        const char *colour;
    };
    const Row rows[] = {
        {"sixty entries", fileOf(60, 4), 0, 55, "0.550 0.550 0.550 0.550"},
        {"colours of three numbers", fileOf(56, 3), 0, 9, "0.827 0.365 0.541 1.000"},
        {"swatches not an array", "{ \"swatches\" : 3 }", -1, 0, "0.000 0.000 0.000 1.000"},
        {"no swatches", "{ \"other\" : [ 1 ] }", -1, 1, "1.000 1.000 1.000 1.000"},
        {"an entry not a dictionary", "{ \"swatches\" : [ 1, { \"color\" : [ 1, 0, 0, 1 ] } ] }", 0,
         1, "1.000 0.000 0.000 1.000"},
        {"not JSON", "{ \"swatches\" : [", -1, 0, "0.000 0.000 0.000 1.000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the defaults, so a probe that shows a default colour proves the
        // swatch was not touched.
        colorpanel_defaultswatches();
        tree.file("p/in.vekswatches", row.content);
        EXPECT_EQ(colorpanel_readswatches("in.vekswatches", folder), row.result);
        EXPECT_EQ(swatch(row.probe), row.colour);
        // The changed mark follows the result, not the number of entries taken: the three-number
        // file sets it though its entries are skipped.
        EXPECT_EQ(colorpanel_swatcheschanged(), row.result == 0);
    }
    EXPECT_EQ(colorpanel_readswatches("missing.vekswatches", folder), -1);
}

TEST(ColorSelectorBox, ItsColourAttributeReadsBackAsItsText) {
    // There is no fixture here to set up the class, so the test does it before making the box.
    colorpanel_initclass();
    t_object *patcher = canvastest::new_patcher();
    t_object *box =
        newobject_sprintf(patcher, "@vekclass colorselector @patching_rect 0 0 100 100 @color "
                                   "0.2 0.4 0.6 0.8");
    ASSERT_NE(box, nullptr);
    t_atom_long argc = 0, size = 0;
    t_atom *argv = nullptr;
    char *text = nullptr;
    // Zero argc and null argv ask the getter to allocate the atoms; they and the text from
    // atom_gettext are freed by the caller below.
    ASSERT_EQ(object_attr_getvalueof(box, S("color"), &argc, &argv), 0);
    ASSERT_EQ(atom_gettext(argc, argv, &size, &text, 0), 0);
    EXPECT_STREQ(text, "0.2 0.4 0.6 0.8");
    sysmem_freeptr(text);
    sysmem_freeptr(argv);
    object_free(patcher);
}

} // namespace

namespace {

// The colour as text in the format of num, one number per channel, or empty when the attribute
// gives no atoms. The atoms are allocated by the getter and freed here.
std::string colour_of(t_object *box) {
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    object_attr_getvalueof(box, S("color"), &argc, &argv);
    std::string text;
    for (t_atom_long i = 0; i < argc; ++i)
        text += (i ? " " : "") + num(atom_getfloat(argv + i));
    if (argv) sysmem_freeptr(argv);
    return text;
}

std::string top_undo(t_object *patcher) {
    t_object *controller = object_attr_getobj(patcher, S("controller"));
    auto *text = static_cast<const char *>(object_method(controller, S("topundoname")));
    // A null name means there is nothing to undo; "(none)" lets callers compare strings without a
    // null check.
    return text ? text : "(none)";
}

TEST_F(ColorPanelTest, APopupColoursItsBoxesInOneStepAndGoesWithTheSelection) {
    t_object *patcher = canvastest::new_patcher();
    t_object *a = newobject_sprintf(patcher, "@vekclass colorselector @patching_rect 10 10 40 40 "
                                             "@color 0 0 0 1");
    t_object *b = newobject_sprintf(patcher, "@vekclass colorselector @patching_rect 60 10 40 40 "
                                             "@color 0 0 0 1");
    t_object *view = canvastest::new_view(patcher);
    t_atom targets[2];
    atom_setobj(targets, a);
    atom_setobj(targets + 1, b);
    // With no targets there is nothing to colour, so no popup is made.
    ASSERT_EQ(colorpopup_new(view, 0, targets), nullptr);
    t_object *popup = colorpopup_new(view, 2, targets);
    ASSERT_NE(popup, nullptr);
    // The popup attaches itself to the panel; no link is enabled by hand here.
    ASSERT_NE(colorpanel_client(), nullptr);
    JColourSelector *selector = nullptr;
    ASSERT_TRUE(run_loop_until([&] { return (selector = panel_selector()) != nullptr; }, kWait));
    selector->swatchClicked(8);
    // Both boxes take the colour while the gesture is still open, ahead of the undo step awaited
    // below.
    EXPECT_EQ(colour_of(a), "0.812 0.373 0.373 1.000");
    EXPECT_EQ(colour_of(b), "0.812 0.373 0.373 1.000");
    // The undo step is recorded once the gesture has ended, which the release timer does while the
    // loop runs.
    ASSERT_TRUE(run_loop_until([&] { return top_undo(patcher) != "(none)"; }, kWait));
    const char *label = nullptr;
    elementlabel_lookup(S("transactions"), S("colorchange"), &label);
    EXPECT_EQ(top_undo(patcher), label ? label : "");
    // A change of a target's colour from elsewhere shows in the panel.
    t_atom green[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(green + i, i == 1 || i == 3 ? 1.0 : 0.0);
    object_attr_setvalueof(a, S("color"), 4, green);
    EXPECT_EQ(selector->getCurrentColour(), juce::Colour(0, 255, 0));
    // Selecting a alone no longer matches the two boxes the popup was opened for.
    atom_setobj(targets, a);
    object_attr_setvalueof(view, S("selectedboxes"), 1, targets); // the popup goes
    EXPECT_EQ(colorpanel_client(), nullptr);
    object_free(patcher);
}

} // namespace
