// docpage_test.cpp: reference pages found by help name on the search path and read into their
// texts; damaged pages refused with one line naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/docs/docpage.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

namespace {

// Pages held as strings go through docpage_parse, while a small folder tree on the search path
// serves docpage_find and docpage_locate. This sample is shared: one test reads its texts, another
// cuts it in half to damage it, and the fixture writes it out as the page of gate. A page that was
// read belongs to the test, which gives it back with docpage_free; a refused one is null. Refusals
// also show on the console, so the tests capture its lines and compare them.
const char *const kDocpagePage = R"(<?xml version="1.0" encoding="utf-8"?>
<kvoobject name="gate">
	<digest>  Passes messages   to one outlet  </digest>
	<description>Opens one
		outlet &amp; closes the others.<![CDATA[ <raw> ]]></description>
	<messages>
		<message name="int"><arg name="outlet" type="int" optional="0"/>
			<description>Opens that outlet.</description></message>
		<message name="bang"/>
		<message><description>nameless, skipped</description></message>
	</messages>
	<attributes>
		<attribute name="embed" type="char"><description>Saves it.</description></attribute>
	</attributes>
</kvoobject>
)";

// The file name turns up in the console lines about a refused page, and the damage tests expect
// the default one there.
t_docpage *docpage_fromtext(const std::string &text, const char *file = "gate.vekref.xml") {
    return docpage_parse(text.data(), text.size(), file);
}

TEST(Docpage, ReadsTheDigestDescriptionAndEachListedEntryWithWhiteSpaceMadeOneBlank) {
    ConsoleCapture console;
    t_docpage *page = docpage_fromtext(kDocpagePage);
    ASSERT_NE(page, nullptr);
    // The nameless message in the sample is skipped silently; it does not count as damage.
    EXPECT_EQ(console.texts(), std::vector<std::string>{});
    // gensym gives the same symbol for the same text, so comparing pointers compares the texts.
    EXPECT_EQ(docpage_name(page), gensym("gate"));
    EXPECT_EQ(docpage_digest(page), gensym("Passes messages to one outlet"));
    // The line break and tabs inside the description shrink to one blank, &amp; is decoded, and
    // the CDATA part is taken literally, so its <raw> stays as text instead of being read as a
    // tag.
    EXPECT_EQ(docpage_description(page), gensym("Opens one outlet & closes the others. <raw>"));
    EXPECT_EQ(docpage_messagedescription(page, gensym("int")), gensym("Opens that outlet."));
    // An entry listed without a description answers the empty symbol and an entry not listed
    // answers null, so a caller can tell the two apart.
    EXPECT_EQ(docpage_messagedescription(page, gensym("bang")), gensym(""));
    EXPECT_EQ(docpage_messagedescription(page, gensym("float")), nullptr);
    EXPECT_EQ(docpage_attrdescription(page, gensym("embed")), gensym("Saves it."));
    EXPECT_EQ(docpage_attrdescription(page, gensym("int")), nullptr)
        << "messages are not attributes";
    docpage_free(page);
}

TEST(Docpage, TheListsKeepThePagesOrderAndNameEachEntryOnce) {
    const std::string text =
        "<kvoobject><messages><message name=\"int\"/><message name=\"bang\"/>"
        "<message name=\"int\"/></messages><seealsolist><seealso name=\"gate\"/>"
        "<seealso/><seealso name=\"switch\"/></seealsolist></kvoobject>";
    t_docpage *page = docpage_fromtext(text);
    ASSERT_NE(page, nullptr);
    // The second int is dropped and the first keeps its place.
    EXPECT_EQ(docpage_entries(page, DOCPAGE_MESSAGES),
              (std::vector<t_symbol *>{gensym("int"), gensym("bang")}));
    // The seealso without a name leaves no entry, not an empty one.
    EXPECT_EQ(docpage_entries(page, DOCPAGE_SEEALSO),
              (std::vector<t_symbol *>{gensym("gate"), gensym("switch")}));
    // A list the page lacks and a null page both answer an empty vector, so a caller may loop over
    // the result without a check.
    EXPECT_TRUE(docpage_entries(page, DOCPAGE_ATTRIBUTES).empty());
    EXPECT_TRUE(docpage_entries(nullptr, DOCPAGE_MESSAGES).empty());
    docpage_free(page);
}

TEST(Docpage, APageWithoutTheListsOrTextsAnswersEmptyTexts) {
    t_docpage *page = docpage_fromtext("<kvoobject/>");
    ASSERT_NE(page, nullptr);
    for (t_symbol *text : {docpage_name(page), docpage_digest(page), docpage_description(page)})
        EXPECT_EQ(text, gensym(""));
    EXPECT_EQ(docpage_attrdescription(page, gensym("embed")), nullptr);
    docpage_free(page);
    // On a null page the plain texts answer the empty symbol, but a lookup by name answers null,
    // just as for an entry that is not listed.
    EXPECT_EQ(docpage_digest(nullptr), gensym(""));
    EXPECT_EQ(docpage_messagedescription(nullptr, gensym("int")), nullptr);
}

struct DocpageDamaged {
    // Label of the case, printed by SCOPED_TRACE when a check fails.
    const char *what;
    std::string text;
    std::string last; // the line that names the page, after any of the XML reader's own
};

TEST(Docpage, ADamagedPageIsRefusedWithOneLineNamingTheFile) {
    const std::string page = kDocpagePage;
    // Three different refusals are told apart: text that does not parse, well-formed XML with
    // another root, and a page over the limit. A kvoobject below another root does not count. In
    // the last case the blanks alone fill kDocpageMaxBytes, and the two tags add 11 and 12 bytes,
    // so the page is 23 bytes too long.
    const DocpageDamaged cases[] = {
        {"empty", "", "docpage: gate.vekref.xml is damaged and was not read"},
        {"cut short", page.substr(0, page.size() / 2),
         "docpage: gate.vekref.xml is damaged and was not read"},
        {"not XML", "digest: one line", "docpage: gate.vekref.xml is damaged and was not read"},
        {"two roots", "<kvoobject/><kvoobject/>",
         "docpage: gate.vekref.xml is damaged and was not read"},
        {"another root", "<chapter name=\"gate\"><digest>x</digest></chapter>",
         "docpage: gate.vekref.xml has no kvoobject element"},
        {"root nested", "<doc><kvoobject name=\"gate\"/></doc>",
         "docpage: gate.vekref.xml has no kvoobject element"},
        {"too long", "<kvoobject>" + std::string(kDocpageMaxBytes, ' ') + "</kvoobject>",
         "docpage: gate.vekref.xml is too long to be a reference page"},
    };
    for (const DocpageDamaged &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        EXPECT_EQ(docpage_fromtext(c.text), nullptr);
        std::vector<std::string> texts = console.texts();
        // Must be fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(texts.empty());
        // The XML reader may post lines of its own first, so only the closing line is compared,
        // and the count then makes sure it was posted once.
        EXPECT_EQ(texts.back(), c.last);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), c.last), 1);
    }
}

TEST(Docpage, TheXmlReadersOwnLinesSayWhereAPageBreaks) {
    ConsoleCapture console;
    EXPECT_EQ(docpage_fromtext("<kvoobject>\n<digest>x</kvoobject>"), nullptr);
    // Offset 23 is where the wrong closing name starts: 11 bytes for the root tag, 1 for the line
    // break, 8 for the digest tag, 1 for x and 2 for the opening of the end tag. The quoted line
    // begins at that same place.
    EXPECT_EQ(console.texts(),
              (std::vector<std::string>{"xmltree_document: error reading buffer at byte offset 23 "
                                        "/ mismatched tag",
                                        "line (2): kvoobject>",
                                        "docpage: gate.vekref.xml is damaged and was not read"}));
}

TEST(Docpage, FileNamesWriteThePercentSignAndTheSlashAsEscapes) {
    // The percent sign has to be escaped along with the slash, or a name that already contains %2F
    // would get the same file as one with a slash. In a/%b the slash becomes %2F and the percent
    // sign %25; other characters, such as those of <<, stay as they are.
    const std::pair<const char *, const char *> names[] = {
        {"metro", "metro.vekref.xml"},   {"/", "%2F.vekref.xml"}, {"%", "%25.vekref.xml"},
        {"a/%b", "a%2F%25b.vekref.xml"}, {"<<", "<<.vekref.xml"},
    };
    for (const auto &[help, file] : names)
        EXPECT_EQ(docpage_filename(gensym(help)), file) << help;
}

// A documentation folder of its own on the search list, for one test.
class DocpageOnPath : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(tree.root().empty());
        tree.write("docs/refpages/vek-ref/gate.vekref.xml", kDocpagePage);
        // Put in a second reference folder, so that a search looking only into vek-ref would miss
        // it.
        tree.write("docs/refpages/xol-ref/ramp.vekref.xml",
                   "<kvoobject name=\"ramp\"><digest>Ramps</digest></kvoobject>");
        // Stored under the escaped name that docpage_filename makes for the slash.
        tree.write("docs/refpages/vek-ref/%2F.vekref.xml",
                   "<kvoobject name=\"/\"><digest>Divides</digest></kvoobject>");
        tree.write("docs/refpages/vek-ref/broken.vekref.xml", "<kvoobject><digest>");
        // A valid page outside the reference folders, which a search by help name must not find.
        tree.write("docs/tutorials/vek-tut/stray.vekref.xml", "<kvoobject/>");
        char name[MAX_PATH_CHARS];
        // Turns the folder's path into the id that the search path works with; TearDown needs the
        // same id to take the folder off again.
        ASSERT_EQ(path_frompathname(tree.root().c_str(), &root, name), 0);
        ASSERT_EQ(path_addpath(root, 1, 0), 0);
    }
    // Keeps later tests from finding these pages. It runs before tree is destroyed, so the folder
    // leaves the search path first.
    void TearDown() override { path_removepath(root); }

    TempFolder tree;
    t_pathid root = 0;
};

TEST_F(DocpageOnPath, FindsAPageByHelpNameInEachReferenceFolder) {
    const std::pair<const char *, const char *> found[] = {
        {"gate", "Passes messages to one outlet"}, {"ramp", "Ramps"}, {"/", "Divides"}};
    for (const auto &[help, digest] : found) {
        SCOPED_TRACE(help);
        t_docpage *page = docpage_find(gensym(help));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(docpage_digest(page), gensym(digest));
        docpage_free(page);
    }
    t_pathid folder = 0;
    char file[MAX_PATH_CHARS];
    // Zero means found. Folder and file name come back separately, and joining the folder with an
    // empty file name below gives the path of the folder itself.
    ASSERT_EQ(docpage_locate(gensym("ramp"), &folder, file), 0);
    EXPECT_STREQ(file, "ramp.vekref.xml");
    char full[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(folder, "", full), 0);
    EXPECT_EQ(std::string(full), tree.full("docs/refpages/xol-ref"));
}

TEST_F(DocpageOnPath, AMissingPageIsNoErrorAndADamagedOneIsPostedOnce) {
    ConsoleCapture console;
    // stray does exist, but under the tutorials, so it counts as missing just like an unknown or
    // empty name.
    for (const char *help : {"nosuchclass", "stray", ""})
        EXPECT_EQ(docpage_find(gensym(help)), nullptr) << help;
    EXPECT_EQ(docpage_find(nullptr), nullptr);
    // Nothing may be posted up to here, so the three lines counted at the end all come from the
    // broken page.
    EXPECT_EQ(console.texts(), std::vector<std::string>{});
    EXPECT_EQ(docpage_find(gensym("broken")), nullptr);
    EXPECT_TRUE(console.posted("docpage: broken.vekref.xml is damaged and was not read"));
    EXPECT_EQ(console.texts().size(), 3u) << "the XML reader's two lines and ours";
}

} // namespace
