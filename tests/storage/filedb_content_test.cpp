// file database content tests: patcher tags and docs text, and documentation pages with their
// titles, private pages and metadata.
#include <gtest/gtest.h>

#include "tests/storage/filedb_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_symbol.h"

namespace {

// Builds one box dictionary. Without text the "text" key is left out altogether instead of being
// written empty. The text is pasted in as it stands, so a caller must already have escaped it for
// JSON, quotes and backslashes included.
std::string box(const char *cls, const char *text = nullptr) {
    std::string b = std::string(R"({"box":{"vekclass":")") + cls + "\"";
    if (text) b += std::string(R"(,"text":")") + text + "\"";
    return b + "}}";
}

// Joins finished boxes into a patcher document. The comma goes before every box but the first, so
// an empty list still gives a valid empty array.
std::string patcher(std::initializer_list<std::string> boxes) {
    std::string out = R"({"patcher":{"boxes":[)";
    bool first = true;
    for (const std::string &b : boxes) {
        out += (first ? "" : ",") + b;
        first = false;
    }
    return out + "]}}";
}

class FileDbContentTest : public ::testing::Test {
  protected:
    FileDbScope db;

    // A fatal failure here makes gtest skip the test body, so no test queries a database whose
    // plug-in did not load.
    void SetUp() override { ASSERT_TRUE(sqlite_plugin_load()); }

    // Gives one single-column row per tag, in the order the tags were stored. The name is pasted
    // into the SQL, so it must not hold a single quote.
    t_rows tags(const std::string &name) {
        return db.rows("SELECT data FROM metadata WHERE class = 'tag' AND object_name = '" + name +
                       "' ORDER BY metadata_id");
    }

    // Indexes a page of the "pages" folder (outside the search path) as the kind.
    void page(const std::string &file, const std::string &xml, const char *kind,
              const char *object = "obj") {
        // The file has to exist before the call below, which opens it by name and folder.
        db.tree.file("pages/" + file, xml);
        db_indexdocxml(file.c_str(), folder_id(db.tree.path("pages")), 99, gensym(object),
                       gensym(kind));
    }
};

// An empty tags list means that the patcher must get no tag at all.
struct TagCase {
    const char *name;
    std::string content;
    t_rows tags;
};

TEST_F(FileDbContentTest, PatchersAreTaggedByTheBoxesTheyHold) {
    // An inlet beside "in~ 1" yields only "poly", while an outlet without such a box yields
    // "abstraction". One patcher can collect several tags, and they are compared in stored order.
    const TagCase cases[] = {
        {"polyonly", patcher({box("inlet"), box("newobj", "in~ 1")}), {{"poly"}}},
        {"abstr",
         patcher({box("outlet"), box("newobj", "cycle~ 440")}),
         {{"abstraction"}, {"xol"}}},
        {"spectral",
         patcher({box("newobj", "fftin~ 1"), box("newobj", "notein")}),
         {{"pfft"}, {"midi"}}},
        {"plain", patcher({box("newobj", "two words")}), {}},
        {"vantel", patcher({box("newobj", "qom.grab")}), {{"vantel"}}},
    };
    // The patchers are written before the start, so that its update finds them all in one pass.
    for (const TagCase &c : cases)
        db.tree.file(std::string("app/lib/") + c.name + ".vekpat", c.content);
    db.start();
    for (const TagCase &c : cases)
        EXPECT_EQ(tags(c.name), c.tags) << c.name;
    // Each box text is followed by one space, which explains the trailing space here.
    EXPECT_EQ(db.value("SELECT doc_content FROM docs WHERE doc_title = 'plain'"), "two words ");
    EXPECT_EQ(db.value("SELECT tags FROM objects WHERE name = 'abstr'"), "abstraction, xol");
}

TEST_F(FileDbContentTest, BoxesInsideBoxesAreWalkedAndOtherClassesNamed) {
    std::string sub = patcher({box("inlet"), box("newobj", "in~ 2"), box("newobj", "midiin")});
    // Cuts the 11 characters of the opening {"patcher": and the last brace, 12 in all, which
    // leaves the {"boxes":[...]} dictionary that a box holds under its own "patcher" key.
    sub = sub.substr(std::string(R"({"patcher":)").size(), sub.size() - 12); // the inner dictionary
    std::string inner = R"({"box":{"vekclass":"newobj","text":"p sub","patcher":)" + sub + "}}";
    db.tree.file("app/lib/outer.vekpat",
                 patcher({inner, box("toggle"), box("message", R"(say \"hi\"\t\tnow)")}));
    db.start();
    // The nested midiin tags the outer patcher, but the nested "in~ 2" does not make it "poly".
    EXPECT_EQ(tags("outer"), (t_rows{{"midi"}, {"xol"}}));
    // A box without text, such as the toggle, gives its class name, yet the inlet gives nothing.
    // Double quotes become single ones and the two tabs shrink to one space.
    EXPECT_EQ(db.value("SELECT doc_content FROM docs WHERE doc_title = 'outer'"),
              "p sub in~ 2 midiin toggle say 'hi' now ");
}

TEST_F(FileDbContentTest, AReferencePageGivesItsTextTitleAndMetadata) {
    db.start();
    page("loop.vekref.xml",
         "<?xml version=\"1.0\"?>\n<kvoobject name=\"loop\">\n<digest>  Repeats \"it\"\n</digest>\n"
         "<metadatalist><metadata name=\"tag\">Control</metadata>"
         "<metadata name=\"tag\" object=\"other\"/>"
         "<metadata name=\"tag\" kind=\"nosuchrole\">x</metadata></metadatalist></kvoobject>",
         "reffile");
    // The title comes from the page's name attribute, and 99 is the id that page() passes in.
    EXPECT_EQ(db.rows("SELECT doc_title, doc_type, object_id_ext FROM docs"),
              (t_rows{{"loop Reference", "reffile", "99"}}));
    // The object attribute of the second entry stays in force for the rows after it, so the
    // description lands on "other". An empty entry is stored as "no value", and the entry with an
    // unknown kind adds no row.
    EXPECT_EQ(db.rows("SELECT object_name, class, data FROM metadata ORDER BY metadata_id"),
              (t_rows{{"loop", "tag", "Control"},
                      {"other", "tag", "no value"},
                      {"other", "description", "Repeats 'it'"},
                      {"loop.vekref.xml", "description", "other reference"}}));
}

TEST_F(FileDbContentTest, APrivatePageAddsNothing) {
    db.start();
    // The page carries both a digest and a tag, so that either one leaking through would show up
    // in the counts below.
    page("secret.vekref.xml",
         "<kvoobject name=\"secret\" private=\"1\"><digest>d</digest><metadatalist><metadata "
         "name=\"tag\">t</metadata></metadatalist></kvoobject>",
         "reffile");
    EXPECT_EQ(db.value("SELECT count(*) FROM docs"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM metadata"), "0");
}

TEST_F(FileDbContentTest, ATutorialWithoutANameIsTitledWithItsFileName) {
    db.start();
    page("first.vektut.xml", "<chapter><header>Start here</header><p>Body</p></chapter>",
         "tutorial", "first");
    // The title falls back to the whole file name, while the description comes from the header
    // alone and is filed under "first".
    EXPECT_EQ(db.rows("SELECT doc_title, doc_content FROM docs"),
              (t_rows{{"first.vektut.xml", "Start here Body"}}));
    EXPECT_EQ(db.rows("SELECT object_name, class, data FROM metadata"),
              (t_rows{{"first", "description", "Start here"}}));
}

TEST_F(FileDbContentTest, APageThatDoesNotParseIsReportedAndAddsNothing) {
    db.start();
    ConsoleCapture console;
    page("bad.vekref.xml", "<kvoobject name=\"bad\"><digest>", "reffile");
    EXPECT_TRUE(console.posted("pathcache: could not parse xml document bad.vekref.xml"));
    // Called directly because page() would create the file first, and this case needs a name that
    // is not on disk.
    db_indexdocxml("missing.vekref.xml", folder_id(db.tree.path("pages")), 1, gensym("m"),
                   gensym("reffile"));
    EXPECT_TRUE(console.posted("pathcache: could not open file missing.vekref.xml"));
    EXPECT_EQ(db.value("SELECT count(*) FROM docs"), "0");
}

} // namespace
