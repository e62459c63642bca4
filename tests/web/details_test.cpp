// details box tests: the default content and an item's, the buttons made from their attributes
// (none from an empty message), their layout along the bottom, a click reported to the box's
// clients, "show" and "getname" without a view, and the colours drawn.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "ui/details/details.h"
#include "vek.h"

namespace {

// Each test gets a new patcher with one details box. The view is left to the tests, because one of
// them checks the box without any.
class DetailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class has to be registered before new_box can make a box from the name "details".
        details_initclass();
        patcher = new_patcher();
        // The second button has a text but an empty message. The two background colours, white for
        // an item and blue for the defaults, differ so that a snapshot tells which state was
        // drawn.
        box = reinterpret_cast<t_details *>(
            new_box(patcher, R"({"vekclass": "details", "patching_rect": [0, 0, 300, 120],)"
                             R"( "deftitle": "Objects", "defdigest": "all of them",)"
                             R"( "defdesc": "Pick one to learn more.",)"
                             R"( "button1": ["open", "Open It"], "button2": ["", "Never"],)"
                             R"( "button3": ["help", "Help"],)"
                             R"( "bgcolor": [1, 1, 1, 1], "defaultbgcolor": [0, 0, 1, 1],)"
                             R"( "titlecolor": [0, 0, 0, 1], "textcolor": [0, 0, 0, 1]})"));
        ASSERT_NE(box, nullptr);
    }
    // Only the patcher is freed, as the box was made inside it.
    void TearDown() override { object_free(patcher); }

    t_object *ob() { return &box->b.b_ob; }

    DetailsComponent *show_in_view() {
        object_method(ob(), gensym("newpatcherview"), nullptr);
        DetailsComponent *c = details_component(box);
        // The size is set by hand, and the button positions checked later follow from the height
        // of 120.
        if (c) c->setSize(300, 120);
        return c;
    }

    // The item travels as a list of one symbol; an empty name asks for the defaults.
    void show(const char *item) {
        t_atom a;
        atom_setsym(&a, gensym(item));
        object_method_typed(ob(), gensym("show"), 1, &a, nullptr);
    }

    t_jpatcher *patcher = nullptr;
    t_details *box = nullptr;
};

// A client that records each notification as "message data", the data read as a symbol.
struct DetailsClient {
    // The object header must come first, since the object functions treat a pointer to the client
    // as a pointer to a t_object.
    t_object ob;
    // The list belongs to the test and must outlive the client. It is held by pointer because
    // object_alloc runs no C++ constructors.
    std::vector<std::string> *heard;
};

// The data is read as a symbol for "action" alone; with other messages it may be something else,
// so they are recorded with nothing after the blank. A click on the third button gives "action
// help".
void *detailsclient_notify(DetailsClient *c, t_symbol *, t_symbol *msg, void *, void *data) {
    c->heard->push_back(
        std::string(msg->s_name) + " " +
        (msg == gensym("action") && data ? static_cast<t_symbol *>(data)->s_name : ""));
    return nullptr;
}

DetailsClient *detailsclient_new(std::vector<std::string> *heard) {
    // The static makes the class once, however many clients are created.
    static t_class *c = [] {
        t_class *k =
            class_new("details_test_client", nullptr, nullptr, sizeof(DetailsClient), nullptr, 0);
        class_addmethod(k, as_method(detailsclient_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    auto *client = static_cast<DetailsClient *>(object_alloc(c));
    client->heard = heard;
    return client;
}

// Writes one bracket for each run of the layout, with its number of glyphs and "b:" when it is
// bold. " - all of them" counts 1 + 3 + 2 + 4 = 10. Without a layout the result is empty.
std::string details_line(const juce::TextLayout *layout) {
    std::string s;
    for (int i = 0; layout && i < layout->getNumLines(); ++i)
        for (const auto *run : layout->getLine(i).runs)
            s += "[" + std::string(run->font.isBold() ? "b:" : "") +
                 std::to_string(run->glyphs.size()) + "]";
    return s;
}

TEST_F(DetailsTest, ShowAndGetNameWithoutAViewFindNoComponent) {
    show("metro");
    // The symbol starts as something other than null, so the check proves that "getname" wrote its
    // answer.
    t_symbol *name = gensym("unset");
    object_method(ob(), gensym("getname"), &name);
    EXPECT_EQ(name, nullptr);
}

TEST_F(DetailsTest, TheEmptyItemShowsTheDefaultsAndHidesTheButtons) {
    DetailsComponent *c = show_in_view();
    ASSERT_NE(c, nullptr);
    show("");
    EXPECT_TRUE(c->isShowingDefaults());
    EXPECT_EQ(c->getDescription(), juce::String("Pick one to learn more."));
    // "Objects" bold, then " - all of them" plain (blanks take no glyph).
    EXPECT_EQ(details_line(c->getLayout()), "[b:7][10]");
    // The index follows the attribute number less one, and the missing second button does not
    // shift the third.
    ASSERT_NE(c->getButton(0), nullptr);
    EXPECT_EQ(c->getButton(1), nullptr) << "an empty message makes no button";
    ASSERT_NE(c->getButton(2), nullptr);
    EXPECT_FALSE(c->getButton(0)->isVisible());
    EXPECT_FALSE(c->getButton(2)->isVisible());
}

TEST_F(DetailsTest, AnItemShowsItsNameAndTheButtonsAlongTheBottom) {
    DetailsComponent *c = show_in_view();
    show("metro");
    t_symbol *name = nullptr;
    object_method(ob(), gensym("getname"), &name);
    EXPECT_EQ(name, gensym("metro"));
    EXPECT_FALSE(c->isShowingDefaults());
    EXPECT_TRUE(c->getDescription().isEmpty());
    EXPECT_EQ(details_line(c->getLayout()), "[b:5]");
    juce::HyperlinkButton *open = c->getButton(0), *help = c->getButton(2);
    ASSERT_TRUE(open && help);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(open->getButtonText(), juce::String("Open It"));
    const juce::Font link("Arial", 13.0f, juce::Font::underlined);
    // The width is measured with the link font instead of being written as a number, because it
    // depends on the fonts installed.
    const int w = link.getStringWidth("Open It");
    // The top is 120 - 20 - 5 = 95. The first button ends at 5 + w + 5, and the next one starts 10
    // further on, at 5 + w + 15; the button that was not made takes no room.
    EXPECT_EQ(open->getBounds(), juce::Rectangle<int>(5, 95, w + 5, 20));
    EXPECT_EQ(help->getBounds().getX(), 5 + w + 15);
    EXPECT_EQ(help->getBounds().getY(), 95);
}

TEST_F(DetailsTest, AButtonClickNotifiesTheClientsWithItsMessage) {
    std::vector<std::string> heard;
    DetailsClient *client = detailsclient_new(&heard);
    // Registering the client with the box is what makes the box's notifications reach
    // detailsclient_notify.
    object_attach_byptr_register(client, ob(), gensym("box"));
    DetailsComponent *c = show_in_view();
    show("metro");
    c->getButton(2)->triggerClick(); // the click arrives through the message loop
    const bool clicked = run_loop_until(
        [&] { return std::find(heard.begin(), heard.end(), "action help") != heard.end(); }, 30000);
    // The client is detached before it is freed. The box lives until TearDown, when both the
    // client and the list it writes to are gone.
    object_detach_byptr(client, ob());
    object_free(client);
    EXPECT_TRUE(clicked) << ::testing::PrintToString(heard);
}

TEST_F(DetailsTest, TheBackgroundIsTheDefaultsOrTheItemsColour) {
    DetailsComponent *c = show_in_view();
    show("");
    juce::Image image = c->createComponentSnapshot(c->getLocalBounds());
    // The point is the middle of the box, away from the text at the top and the buttons at the
    // bottom, so it shows the plain background.
    EXPECT_EQ(image.getPixelAt(150, 60), juce::Colours::blue);
    EXPECT_EQ(image.getPixelAt(150, 0), juce::Colours::black) << "the line along the top";
    show("metro");
    image = c->createComponentSnapshot(c->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(150, 60), juce::Colours::white);
}

} // namespace
