// docmarkup_test.cpp: documentation pages turned into the markup the documentation window shows:
// a reference page's sections and links, a vignette's headings, paragraphs and links, the
// program's own introduction, and damaged or foreign pages refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "storage/docs/docmarkup.h"
#include "tests/support/console_capture.h"

namespace {

// Whole pages go to docmarkup_frompage or docmarkup_fromfile, and the markup or error string that
// comes back is compared. Good pages held as strings pass through docmarkup_of, whose failed
// expectation is not fatal, so the checks on the text after it still run. Refused pages call the
// functions directly because those tests need the error text. The last two tests read the
// introduction from the resources folder next to the fixtures, so they depend on that page's
// content as well as on the code.
std::string docmarkup_of(const std::string &page) {
    std::string markup, error;
    EXPECT_TRUE(docmarkup_frompage(page.data(), page.size(), markup, error)) << error;
    return markup;
}

TEST(Docmarkup, AReferencePageShowsItsTextsListsAndSeeAlsoLinks) {
    const std::string markup = docmarkup_of(R"(<kvoobject name="a&lt;b">
        <digest>Compares   two numbers</digest>
        <description>Outputs 1 when the <m>left</m> is less, see <o>==</o>.</description>
        <arguments><argument name="right" type="int" optional="1">The right operand.</argument></arguments>
        <messages><message name="int"><description>Compares it.</description></message></messages>
        <attributes><attribute name="embed" type="char"><description>Saves.</description></attribute></attributes>
        <seealsolist><seealso name="=="/><seealso name=""/></seealsolist>
    </kvoobject>)");
    // Each part is searched for on its own, so the order of the sections is not checked here. The
    // name a&lt;b is read as a<b and written back with &#60;, which covers both decoding and
    // escaping.
    const char *expected[] = {
        "<font size=\"20\"><b>a&#60;b</b></font>",
        "Compares two numbers<br /><br />",
        "Outputs 1 when the <b>left</b> is less, see <a href=\"object ==\">==</a>.",
        "<b>Arguments</b></font><br /><b>right</b> <i>int</i>: The right operand.<br />",
        "<b>Messages</b></font><br /><b>int</b>: Compares it.<br />",
        "<b>Attributes</b></font><br /><b>embed</b> <i>char</i>: Saves.<br />",
        "<b>See Also</b></font><br /><a href=\"object ==\">==</a><br />",
    };
    for (const char *part : expected)
        EXPECT_NE(markup.find(part), std::string::npos) << part << "\nin\n" << markup;
    // The search covers the whole markup, so no text of the page above may contain this word.
    EXPECT_EQ(markup.find("Inlets"), std::string::npos) << "an empty list has no heading";
}

TEST(Docmarkup, AVignetteShowsHeadingsParagraphsBulletsAndPageLinks) {
    const std::string markup = docmarkup_of(
        "<vignette name=\"Start\"><h2>Boxes &amp; cords</h2><p>Press <m>n</m>.</p>"
        "<ul><li>one</li></ul><p><link type=\"tutorial\" name=\"t1\">First</link> then "
        "<link type=\"vignette\" name=\"keys\"/></p></vignette>");
    // The whole string is compared, so order and line breaks count. The link's type picks the file
    // ending: tutorial t1 becomes t1.vektut.xml and vignette keys becomes keys.vekvig.xml. A link
    // without text of its own shows its name.
    EXPECT_EQ(markup, "<font size=\"20\"><b>Start</b></font><br />"
                      "<font size=\"15\"><b>Boxes &#38; cords</b></font><br />"
                      "Press <b>n</b>.<br /><br />"
                      "&#8226; one<br /><br />"
                      "<a href=\"page t1.vektut.xml\">First</a> then "
                      "<a href=\"page keys.vekvig.xml\">keys</a><br /><br />");
}

TEST(Docmarkup, DamagedAndForeignPagesAreRefusedWithAReason) {
    // The last page is one byte over the limit and holds only blanks, which are not well-formed
    // XML either; the expected reason therefore requires the length to be judged before the
    // parsing.
    const std::pair<std::string, const char *> cases[] = {
        {"", "the page is empty"},
        {"<vignette name=\"x\"><p>cut", "the page is damaged (it is not well-formed XML)"},
        {"plain words", "the page is damaged (it is not well-formed XML)"},
        {"<html><body/></html>", "the page's root element <html> is not a documentation page"},
        {std::string(kDocmarkupMaxBytes + 1, ' '), "the page is too long to be shown"},
    };
    for (const auto &[page, reason] : cases) {
        ConsoleCapture console;
        std::string markup, error;
        EXPECT_FALSE(docmarkup_frompage(page.data(), page.size(), markup, error));
        EXPECT_EQ(error, reason);
    }
    std::string markup, error;
    EXPECT_FALSE(docmarkup_fromfile("/no/such/folder/x.vekref.xml", markup, error));
    EXPECT_EQ(error, "the page could not be opened");
}

TEST(Docmarkup, TheIntroductionForNewUsersReadsAndLinksToReferencePages) {
    std::string markup, error;
    // A fatal check, because without markup every part looked for below would fail too and bury
    // the real reason.
    ASSERT_TRUE(docmarkup_fromfile(std::string(VEK_FIXTURES_DIR) +
                                       "/../../resources/docs/vignettes/intro/vekvig.intro.xml",
                                   markup, error))
        << error;
    for (const char *part :
         {"Getting Started", "Placing a box", "Connecting boxes", "Locking the patcher",
          "The console", "Saving", "<a href=\"object print\">print</a>"})
        EXPECT_NE(markup.find(part), std::string::npos) << part << "\n" << markup.substr(0, 300);
}

// A new user types the boxes the introduction names: each is a built-in class with its page.
TEST(Docmarkup, EveryBoxTheIntroductionNamesHasAReferencePage) {
    const std::string docs = std::string(VEK_FIXTURES_DIR) + "/../../resources/docs/";
    std::ifstream in(docs + "vignettes/intro/vekvig.intro.xml");
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An unreadable file gives an empty string, in which the loop below would find nothing to
    // check.
    ASSERT_FALSE(page.empty());
    size_t named = 0;
    for (size_t at = page.find("<o>"); at != std::string::npos; at = page.find("<o>", at)) {
        // Steps over the three characters of the tag to the name's start, which also keeps the
        // next search from finding the same tag again. With a tag at 10, the name print starts at
        // 13 and its end tag is found at 18, so five characters are cut out.
        at += 3;
        const std::string name = page.substr(at, page.find("</o>", at) - at);
        ++named;
        EXPECT_TRUE(
            std::filesystem::is_regular_file(docs + "refpages/vek-ref/" + name + ".vekref.xml"))
            << name;
    }
    // Without this the test would pass on an introduction that marks no box names at all.
    EXPECT_GT(named, 0u);
}

} // namespace
