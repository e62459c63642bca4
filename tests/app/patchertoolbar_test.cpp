// patcher toolbar: the items of a toolbar definition laid out as toolkit items, text in place of
// an image that is not found, commands run by clicks, and item states taken from the commands.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/patchertoolbar.h"
#include "patcherview/frame/patcherframecomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/tabs/tabactionmenu.h"
#include "runtime/host/nativecall.h"
#include "tests/ui/jmenu_test_support.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A stand-in view: its "toolbarid", the window it answers for "getholder", what it was told
// ("toolbarclick") and its "updatecommand" answers (1 when not listed).
struct FakeView {
    // The object header has to stay the first field, because the object system and
    // patchertoolbar_make handle the view through a t_object pointer.
    t_object ob;
    t_symbol *toolbarid;
    t_object *holder;
    // The recorder and the answers are held by pointer because object_alloc hands out plain memory
    // of the class's size and runs no C++ constructors. The fixture owns both containers.
    std::vector<std::string> *heard;
    std::map<std::string, long> *answers;
};

void *view_getholder(FakeView *x, t_object **out) {
    if (out) *out = x->holder;
    return nullptr;
}

void *view_toolbarclick(FakeView *x, t_jtoolbaritem *item) {
    x->heard->push_back(std::string("toolbarclick ") + item->name->s_name);
    return nullptr;
}

void *view_updatecommand(FakeView *x, t_symbol *name, t_atom_long *) {
    const auto found = x->answers->find(name->s_name);
    // The answer travels as an integer inside the pointer-sized return value. A command that is
    // not listed answers 1, so items count as enabled unless a test stores 0 for them.
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(found == x->answers->end() ? 1 : found->second));
}

t_class *view_class() {
    // The static local registers the class once per process. The tests that follow share it, so
    // the class must hold nothing that belongs to a single test.
    static t_class *c = [] {
        t_class *k = class_new("tbtest_view", nullptr, nullptr, sizeof(FakeView), nullptr, 0);
        class_addmethod(k, as_method(view_getholder), "getholder", ATOM_CCALL, 0);
        class_addmethod(k, as_method(view_toolbarclick), "toolbarclick", ATOM_CCALL, 0);
        class_addmethod(k, as_method(view_updatecommand), "updatecommand", ATOM_CCALL, 0);
        // The offset lets the attribute read the struct field directly, so a test that assigns
        // view->toolbarid changes what the toolbar code sees without calling a setter.
        class_addattr(k, attr_offset_new("toolbarid", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(FakeView, toolbarid)));
        return k;
    }();
    return c;
}

// Makes a command whose label is the same as its name, which is why the tests expect the name
// wherever an item falls back to its label. Each command is aimed at the "jmtest_app" target,
// whose received messages the tests read back through app.
t_jcommand *command(const char *name, const char *icon, t_atom_long flags = 0) {
    return jcommand_new(gensym(name), gensym(name), gensym("jmtest_app"), nullptr, nullptr, nullptr,
                        nullptr, "", flags, 0, gensym(icon), nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr);
}

// Holds one view, the command target and the toolbar made for the view. A test may change the
// commands, the answers or the view's toolbarid first and then calls make(), since the toolbar is
// built from the definition the view names at that moment.
class PatcherToolbarTest : public JmenuTest {
  protected:
    void SetUp() override {
        JmenuTest::SetUp();
        command("tbrun", "tbtest_nosuch.png");
        command("tbplain", "");
        command("tbdial", "", 0x80);
        std::vector<t_atom> names;
        // The list mixes three command names with three special entries. Their positions matter,
        // because the expected item ids in the layout test are derived from them.
        for (const char *n : {"tbrun", "-", " ", "--", "tbplain", "tbdial"}) {
            names.emplace_back();
            atom_setsym(&names.back(), gensym(n));
        }
        jtoolbar_new(gensym("tbtest"), 0, static_cast<t_atom_long>(names.size()), names.data());
        view = static_cast<FakeView *>(object_alloc(view_class()));
        view->toolbarid = gensym("tbtest");
        // The holder is what the view reports as its window, so commands run from the toolbar
        // reach the same target whose messages the tests check.
        view->holder = app.object();
        view->heard = &heard;
        view->answers = &answers;
    }
    void TearDown() override {
        // The toolbar was built on the view's object and has to go before that object is freed.
        // The base class is torn down last, after everything that uses its setup.
        toolbar.reset();
        object_free(view);
        JmenuTest::TearDown();
    }
    PatcherToolbarComponent &make() {
        toolbar = patchertoolbar_make(&view->ob);
        // This is EXPECT rather than ASSERT because ASSERT returns from the function without a
        // value, which does not compile in a function returning a reference.
        EXPECT_NE(toolbar, nullptr);
        return *static_cast<PatcherToolbarComponent *>(toolbar.get());
    }
    // Finds an item by its command name. The cast skips separators and spacers, which are other
    // component types, and the result is null when no item matches, so callers check it before
    // use.
    PatcherToolbarItemComponent *item(PatcherToolbarComponent &bar, const char *name) {
        for (int i = 0; i < bar.getNumItems(); ++i)
            if (auto *c = dynamic_cast<PatcherToolbarItemComponent *>(bar.getItemComponent(i)))
                if (c->getItem() && std::string(c->getItem()->name->s_name) == name) return c;
        return nullptr;
    }

    CommandTarget app;
    FakeView *view = nullptr;
    std::vector<std::string> heard;
    std::map<std::string, long> answers;
    std::unique_ptr<juce::Component> toolbar;
};

TEST_F(PatcherToolbarTest, ItemsAndSpecialItemsAreLaidOutInDefinitionOrder) {
    PatcherToolbarComponent &bar = make();
    EXPECT_EQ(bar.getHeight(), 26);
    ASSERT_EQ(bar.getNumItems(), 6);
    // A command's id is its one-based position in the whole definition, special entries included:
    // "tbplain" is the fifth entry and gets 5, not 2. The entries "-", " " and "--" get the
    // toolkit's negative ids -1, -2 and -3.
    const int expected[] = {1, -1, -2, -3, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar.getItemId(i), expected[i]) << i;
    juce::Array<int> all;
    bar.getFactory()->getAllToolbarItemIds(all);
    // The factory lists the command ids first and the special ones after them, so this order
    // differs from the order on the bar.
    EXPECT_EQ(all, juce::Array<int>({1, 5, 6, -1, -2, -3}));
}

TEST_F(PatcherToolbarTest, AnItemWithoutItsImageShowsTheImageNameAsTextOfItsWidth) {
    PatcherToolbarComponent &bar = make();
    struct Case {
        const char *item;
        const char *text;
    } cases[] = {{"tbrun", "tbtest_nosuch.png"}, {"tbplain", "tbplain"}};
    // The font must match the one the item measures with, in face, size and style, or the widths
    // differ.
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
    for (const Case &c : cases) {
        PatcherToolbarItemComponent *i = item(bar, c.item);
        ASSERT_NE(i, nullptr) << c.item;
        EXPECT_EQ(i->getTextWidth(), font.getStringWidth(c.text)) << c.item;
        int preferred = 0, minimum = 0, maximum = 0;
        // The arguments are a bar thickness of 26 and not vertical. Preferred and maximum both
        // equal the text width, so the bar cannot stretch the item.
        i->getToolbarItemSizes(26, false, preferred, minimum, maximum);
        EXPECT_EQ(preferred, i->getTextWidth()) << c.item;
        EXPECT_EQ(maximum, i->getTextWidth()) << c.item;
    }
}

TEST_F(PatcherToolbarTest, AClickRunsTheCommandAfterTellingTheView) {
    PatcherToolbarComponent &bar = make();
    PatcherToolbarItemComponent *run = item(bar, "tbrun");
    ASSERT_NE(run, nullptr);
    run->clicked();
    EXPECT_EQ(heard, (std::vector<std::string>{"toolbarclick tbrun"}));
    // The command has no toggle flag, so the message carries 0 even though its state is off. A
    // toggle in the same state would send 1.
    EXPECT_EQ(app.messages(), (std::vector<std::string>{"tbrun 0"}));
}

// A toggle's button has no menu item to read a check mark from: a click sends the inverse of the
// command's state, which the button shows.
TEST_F(PatcherToolbarTest, AClickOnAToggleSendsTheInverseOfItsShownState) {
    command("tbtoggle", "", 0x1 | 0x2); // a toggle that reports no options change
    const t_atom name = [] {
        t_atom a;
        atom_setsym(&a, gensym("tbtoggle"));
        return a;
    }();
    jtoolbar_new(gensym("tbtoggles"), 0, 1, const_cast<t_atom *>(&name));
    // The id has to change before make(), which builds the bar from the definition named here
    // instead of the fixture's.
    view->toolbarid = gensym("tbtoggles");
    PatcherToolbarComponent &bar = make();
    PatcherToolbarItemComponent *toggle = item(bar, "tbtoggle");
    ASSERT_NE(toggle, nullptr);
    // The hover keeps the items active, because the test has no active window to do so.
    bar.setMouseOver(true);
    for (const bool on : {false, true}) {
        // Writing the field does not reach the button by itself; the refresh on the next line
        // copies the state over.
        C("tbtoggle")->checked = on;
        bar.refreshItemStates();
        EXPECT_EQ(toggle->getToggleState(), on);
        // Messages pile up over the passes, so they are cleared to leave just the one sent by this
        // click.
        app.messages().clear();
        toggle->clicked();
        EXPECT_EQ(app.messages(), std::vector<std::string>{on ? "tbtoggle 0" : "tbtoggle 1"});
    }
}

TEST_F(PatcherToolbarTest, ItemStatesFollowTheCommandsAndTheWindowsActivity) {
    PatcherToolbarComponent &bar = make();
    PatcherToolbarItemComponent *run = item(bar, "tbrun");
    PatcherToolbarItemComponent *dial = item(bar, "tbdial");
    ASSERT_TRUE(run && dial);
    EXPECT_EQ(dial->getStyle(), PatcherToolbarItemComponent::dial);
    // These states are set before the hover begins, and no refresh is called: setMouseOver itself
    // takes the commands' states. Later changes, made while the mouse is already over the bar,
    // need the explicit refresh.
    answers["tbrun"] = 0;
    C("tbdial")->checked = 64;
    bar.setMouseOver(true);
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(dial->isEnabled());
    EXPECT_EQ(dial->getValue(), 64);
    answers["tbrun"] = 1;
    C("tbrun")->checked = 1;
    bar.refreshItemStates();
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(run->getToggleState());
    // An inactive window without the mouse over the toolbar shows every item disabled.
    bar.setMouseOver(false);
    // The answers still say enabled at this point, so the loss of the hover alone turns both items
    // off.
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(dial->isEnabled());
}

// A mouse event on the item at a point of its own, pressed at another.
juce::MouseEvent mouse_at(juce::Component &c, juce::Point<int> at, juce::Point<int> down) {
    // Both points are relative to the component, which is also given as the originator. The last
    // two arguments are a single click and the flag that the mouse has been dragged.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), down.toFloat(),
                            juce::Time::getCurrentTime(), 1, true);
}

TEST_F(PatcherToolbarTest, DraggingADialUpRaisesItsValueWithinItsRangeAndRunsTheCommand) {
    PatcherToolbarComponent &bar = make();
    PatcherToolbarItemComponent *dial = item(bar, "tbdial");
    ASSERT_NE(dial, nullptr);
    const juce::Point<int> press(10, 100);
    // The press records where the drag starts. Without it the first drag step would have no
    // position to measure from.
    dial->mouseDown(mouse_at(*dial, press, press));
    struct Step {
        int y;
        int value;
    } steps[] = {{90, 10}, {95, 5}, {200, 0}, {-200, 127}, {-180, 107}};
    for (const Step &s : steps) {
        dial->mouseDrag(mouse_at(*dial, {10, s.y}, press));
        EXPECT_EQ(dial->getValue(), s.value) << s.y;
        EXPECT_EQ(C("tbdial")->checked, s.value) << s.y;
    }
    // Every drag step sent one message, including the two whose values were cut to the range.
    EXPECT_EQ(app.messages().size(), std::size(steps));
    // A disabled command is not dragged.
    answers["tbdial"] = 0;
    // Moving up another 120 pixels would have reached 127 if the command were enabled, so a value
    // still at 107 shows the drag was ignored.
    dial->mouseDrag(mouse_at(*dial, {10, -300}, press));
    EXPECT_EQ(dial->getValue(), 107);
    dial->mouseUp(mouse_at(*dial, {10, -300}, press));
}

TEST(ToolbarCaption, GoesUnderTheItemWithinTheScreenAndAboveItNearTheBottom) {
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    struct Case {
        const char *label;
        juce::Rectangle<int> item;
        bool statusbar;
        juce::Rectangle<int> expected;
    } cases[] = {
        // Text 40 wide, font 16 high: 45 by 20, centred under the item, 2 below it.
        {"under", {100, 500, 26, 26}, false, {93, 528, 45, 20}},
        {"kept right of the left edge", {0, 500, 26, 26}, false, {0, 528, 45, 20}},
        {"kept left of the right edge", {980, 500, 26, 26}, false, {955, 528, 45, 20}},
        {"above near the bottom", {100, 770, 26, 26}, false, {93, 748, 45, 20}},
        {"above the status bar", {100, 770, 26, 26}, true, {93, 728, 45, 20}},
    };
    // The left edge is the item's x plus half of the item width minus the text width: 100 + (26 -
    // 40) / 2 = 93. At x 0 this gives -7, moved to 0, and at 980 it gives 973, moved to 1000 - 45
    // = 955. An item at y 770 would put the caption's bottom at 818, past 800, so it goes above at
    // 770 - 2 - 20 = 748, and 20 higher with a status bar.
    for (const Case &c : cases)
        EXPECT_EQ(toolbarcaption_place(c.item, 40, 16, area, c.statusbar), c.expected) << c.label;
}

TEST_F(PatcherToolbarTest, TheCaptionNamesTheCommandByItsStateAndFollowsTheHover) {
    t_jcommand *run = C("tbrun");
    run->caption = gensym("Run It");
    run->downcaption = gensym("Stop It");
    PatcherToolbarComponent &bar = make();
    // The local variable hides the fixture's method of the same name, so the call has to go
    // through this.
    PatcherToolbarItemComponent *item = this->item(bar, "tbrun");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->captionText(), "Run It");
    // The state is set on the button alone, without notifying listeners, to show that the caption
    // text follows the button's shown state.
    item->setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(item->captionText(), "Stop It");
    run->downcaption = gensym("");
    EXPECT_EQ(item->captionText(), "tbrun"); // the label
    const juce::Point<int> at(5, 5);
    // The handlers are called directly, so the caption has to appear and disappear within the
    // calls themselves, with no message loop or timer running.
    item->mouseEnter(mouse_at(*item, at, at));
    ASSERT_NE(item->getCaption(), nullptr);
    EXPECT_EQ(item->getCaption()->getText(), "tbrun");
    item->mouseExit(mouse_at(*item, at, at));
    EXPECT_EQ(item->getCaption(), nullptr);
}

TEST_F(PatcherToolbarTest, AViewWithoutItemsHasNoToolbar) {
    view->toolbarid = gensym("tbtest_none");
    // The maker is called directly because make() expects a toolbar and dereferences it, while
    // here null is the right result.
    EXPECT_EQ(patchertoolbar_make(&view->ob), nullptr);
}

// What the installation gives the patcher view, taken out and the previous calls put back.
struct Installed {
    // Each setter returns the previous value, so passing null both reads and clears it. The calls
    // are held in a shared struct returned by reference, hence the copy before the installation
    // overwrites it. Reading the new lister and restoring the old one is a single call. When the
    // constructor ends, the global hooks are as before and the installed ones can be reached only
    // through the members.
    Installed() {
        const PatcherToolbarMaker keptMaker = patcherframe_settoolbarmaker(nullptr);
        const PatcherToolbarCalls keptCalls = patcherframe_toolbarcalls();
        const TabMenuLister keptLister = tabactionmenu_setlister(nullptr);
        patchertoolbar_install();
        calls = patcherframe_toolbarcalls();
        lister = tabactionmenu_setlister(keptLister);
        patcherframe_toolbarcalls() = keptCalls;
        patcherframe_settoolbarmaker(keptMaker);
    }
    PatcherToolbarCalls calls{};
    TabMenuLister lister = nullptr;
};

TEST_F(PatcherToolbarTest, TheViewFindsItemsByNameRefreshesThemAndReadsAClickedItemsCommand) {
    const Installed installed;
    PatcherToolbarComponent &bar = make();
    // Giving the bar a size makes the toolkit lay out its items, so the bounds compared below are
    // those of a placed item.
    bar.setBounds(0, 0, 600, 26);
    PatcherToolbarItemComponent *plain = item(bar, "tbplain");
    ASSERT_NE(plain, nullptr);
    juce::Rectangle<int> r;
    ASSERT_TRUE(installed.calls.itemscreenbounds(bar, gensym("tbplain"), r));
    EXPECT_EQ(r, plain->getScreenBounds());
    EXPECT_FALSE(installed.calls.itemscreenbounds(bar, gensym("tbnosuch"), r));
    juce::Component other;
    // The calls accept any component, so one that is not a patcher toolbar has to be turned away
    // rather than cast blindly.
    EXPECT_FALSE(installed.calls.itemscreenbounds(other, gensym("tbplain"), r));
    // gensym returns the same symbol for the same name, so comparing the pointers is enough.
    EXPECT_EQ(installed.calls.itemcommand(item(bar, "tbrun")->getItem()), gensym("tbrun"));
    // The mouse over the bar makes the items active; a refresh takes the commands' states.
    bar.setMouseOver(true);
    answers["tbplain"] = 0;
    installed.calls.refresh(bar);
    EXPECT_FALSE(plain->isEnabled());
    answers["tbplain"] = 1;
    installed.calls.refresh(bar);
    EXPECT_TRUE(plain->isEnabled());
}

// The tab action menu's definition: plain commands, separators, and an enumerating command once
// for all the items its enumeration made.
TEST_F(PatcherToolbarTest, TheTabMenuDefinitionIsListedInItsOrder) {
    const Installed installed;
    // The fifth argument is the enumeration message. It makes this an enumerating command, and the
    // lister reports it as enummsg.
    jcommand_new(gensym("tmlist"), gensym("Listed"), gensym("jmtest_app"), nullptr,
                 gensym("tmentries"), nullptr, nullptr, "", 0, 0, nullptr, nullptr, nullptr,
                 nullptr, nullptr, 0, nullptr);
    std::vector<t_atom> names;
    for (const char *n : {"tbplain", "-", "tmlist", "tbrun"}) {
        names.emplace_back();
        atom_setsym(&names.back(), gensym(n));
    }
    jmenu_new(gensym("tab_actionmenu"), gensym("Tabs"), nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, 0, static_cast<t_atom_long>(names.size()), names.data());
    std::vector<std::string> listed;
    // The lister is called through the saved pointer because the global one has already been put
    // back. The separator flag is tested first, so the command and label of a separator are not
    // read.
    for (const TabMenuDefinitionItem &i : installed.lister(gensym("tab_actionmenu")))
        listed.push_back(i.separator ? "-"
                                     : std::string(i.command->s_name) + " " + i.label->s_name +
                                           " [" + (i.enummsg ? i.enummsg->s_name : "") + "]");
    EXPECT_EQ(listed, (std::vector<std::string>{"tbplain tbplain []", "-",
                                                "tmlist Listed [tmentries]", "tbrun tbrun []"}));
    // An unknown menu name gives an empty list, so a caller can loop over the result without a
    // separate check.
    EXPECT_TRUE(installed.lister(gensym("tbtest_nosuchmenu")).empty());
}

} // namespace
