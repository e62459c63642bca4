// operator hover help tests: the popup's height from the description's lines, the content patcher
// of bubble and linked text, the bubble painted in its grey gradient, the popup shown under its
// box, the reference file of each domain, and the help freed with its owner.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/host/object.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/free_watch.h"
#include "ui/docwindow/helpover.h"
#include "ui/markup/markup.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *ho_sym(const char *s) {
    return gensym(s);
}

TEST(HelpoverSize, ThreeLinesAtAFontHeightOf13Point6Make88) {
    EXPECT_EQ(helpover_height(3, 13.6), 88);
    // With no lines, 45 remains, the part of the height that does not depend on the text.
    EXPECT_EQ(helpover_height(0, 13.4), 45);
    double fontheight = 0;
    // An empty description has no lines, yet the font height is still written, since the popup's
    // height is worked out from both.
    EXPECT_EQ(helpover_measure("", "Arial", &fontheight), 0);
    EXPECT_GT(fontheight, 0);
    const t_atom_long one = helpover_measure("sum", "Arial", nullptr);
    // Each of the three words is too wide to share a line with another, so there are at least
    // three lines; more are accepted, in case a word is itself broken.
    const t_atom_long many = helpover_measure(std::string(60, 'w') + " " + std::string(60, 'w') +
                                                  " " + std::string(60, 'w'),
                                              "Arial", nullptr);
    EXPECT_EQ(one, 1);
    EXPECT_GE(many, 3) << "a long description wraps at 184 pixels";
}

TEST(HelpoverSize, EachDomainHasItsReferenceFile) {
    EXPECT_STREQ(helpover_referencefile(ho_sym("qom")), "zif_vantel_operators.vekvig.xml");
    EXPECT_STREQ(helpover_referencefile(ho_sym("dsp")), "zif~_operators.vekvig.xml");
    EXPECT_STREQ(helpover_referencefile(ho_sym("common")), "zif_common_operators.vekvig.xml");
    // A missing domain falls back to the file of the common one.
    EXPECT_STREQ(helpover_referencefile(nullptr), "zif_common_operators.vekvig.xml");
}

class HelpoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both classes must be registered before object_new can find them by name. SetUp runs for
        // each test, so the calls have to bear being repeated.
        markup_initclass();
        helpover_initclass();
        patcher = new_patcher();
        view = show_view(patcher);
        box = new_box(patcher, "op", 100, 40, 40, 20);
        // The arguments are the view, a name, the owner, the operator and its description. The box
        // is the owner here, so the help's life is tied to it.
        help = static_cast<t_helpover *>(object_new(ho_sym("nobox"), ho_sym("helpover"), view,
                                                    ho_sym("extra"), box, ho_sym("+"),
                                                    "Adds two values."));
        ASSERT_NE(help, nullptr);
    }
    void TearDown() override {
        // The help goes before the patcher, because its owner is a box in that patcher and an
        // owner takes its help with it; the other order could free it twice. It is null if SetUp
        // stopped at its assertion, as TearDown still runs then.
        if (help) object_free(help);
        object_free(patcher);
    }
    // Walks the boxes of the content patcher and names the class of the object inside each, so the
    // tests do not depend on the order of the boxes.
    std::vector<std::string> classes() {
        std::vector<std::string> names;
        for (t_object *b = jpatcher_get_firstobject(help->patcher); b; b = jbox_get_nextobject(b))
            names.push_back(object_classname(jbox_get_object(b))->s_name);
        return names;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *box = nullptr;
    t_helpover *help = nullptr;
};

TEST_F(HelpoverTest, TheContentIsABubbleUnderALinkedNameAndTheDescription) {
    ASSERT_NE(help->patcher, nullptr);
    t_rect r{};
    jpatcher_get_rect(help->patcher, &r);
    EXPECT_EQ(r.width, 200);
    // The expected height must be measured in the font the help itself uses: the application's
    // system font, or Arial if there is no application object or the name is empty.
    t_object *app = ho_sym("vek")->s_thing;
    t_symbol *font = app ? object_attr_getsym(app, ho_sym("system_fontname")) : nullptr;
    double fontheight = 0;
    const t_atom_long lines = helpover_measure(
        "Adds two values.", font && font->s_name[0] ? font->s_name : "Arial", &fontheight);
    EXPECT_EQ(r.height, helpover_height(lines, fontheight));
    std::vector<std::string> names = classes();
    EXPECT_NE(std::find(names.begin(), names.end(), "helpoverui"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "markup"), names.end());
    auto *m = reinterpret_cast<t_markup *>(help->markup);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->text, "<a href=\"doc\" title=\"Open Operator Documentation\">+</a><br />"
                          "Adds two values.<br />");
    // A click on the linked operator name is thus sent to this help object as the message
    // "linkaction".
    EXPECT_EQ(m->listener, &help->ob);
    EXPECT_EQ(m->listenermessage, ho_sym("linkaction"));
    EXPECT_EQ(help->domain, ho_sym("common"));
}

TEST_F(HelpoverTest, TheBubbleIsPaintedInGreyUnderItsArrow) {
    t_object *content = show_view(help->patcher);
    ASSERT_NE(content, nullptr);
    const juce::Image shot = view_snapshot(content);
    ASSERT_TRUE(shot.isValid());
    // The column x 100 is the middle of the 200 wide popup, and y 30 is already inside the body.
    // Equal red and blue mean grey, and the bounds come to about 38 and 122 of 255.
    const juce::Colour body = shot.getPixelAt(100, 30);
    EXPECT_NEAR(body.getRed(), body.getBlue(), 2) << "grey";
    EXPECT_GE(body.getRed(), 0.15 * 255) << "within the gradient's greys";
    EXPECT_LE(body.getRed(), 0.48 * 255);
    t_rect r{};
    jpatcher_get_rect(help->patcher, &r);
    const juce::Colour low = shot.getPixelAt(100, static_cast<int>(r.height) - 4);
    EXPECT_LT(low.getRed(), body.getRed()) << "darker towards the bottom";
    // The corner may be transparent or show a light background; either way the dark bubble does
    // not reach it.
    const juce::Colour corner = shot.getPixelAt(2, 2);
    EXPECT_TRUE(corner.getAlpha() == 0 || corner.getRed() > 200)
        << "beside the arrow the bubble leaves the background";
    // This second view shows the help's own patcher, so it must go before TearDown frees the help.
    object_free(content);
}

TEST_F(HelpoverTest, VisShowsThePopupAndTheHelpGoesWithItsOwner) {
    // The answer is a pointer used as a flag: null means hidden.
    EXPECT_EQ(object_method(help, ho_sym("isvisible")), nullptr);
    object_method(help, ho_sym("vis"));
    ASSERT_NE(help->popup, nullptr);
    EXPECT_NE(object_method(help, ho_sym("isvisible")), nullptr);
    // Any object that announces its freeing can be an owner. A dictionary serves here, because
    // freeing the fixture's box would take the help under test with it.
    t_object *owner = reinterpret_cast<t_object *>(dictionary_new());
    auto *other = static_cast<t_helpover *>(object_new(
        ho_sym("nobox"), ho_sym("helpover"), view, ho_sym(""), owner, ho_sym("-"), "Subtracts."));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(object_valid(&other->ob));
    FreeWatch watch;
    // The watch has to be set before the owner is freed; afterwards the pointer serves just as an
    // address to ask about and must not be freed again.
    watch.watch(&other->ob);
    object_free(owner); // the owner's "free" frees the help
    EXPECT_TRUE(watch.freed(&other->ob));
}

} // namespace
