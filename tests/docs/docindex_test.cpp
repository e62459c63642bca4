// docindex_test.cpp: the documentation folder indexes: tag names and the private mark read from
// a page's first bytes, the numbered title order, index keys of page URLs, and indexes built from
// a documentation folder of the search path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/docs/docindex.h"
#include "tests/support/temp_folder.h"
#include "vek.h"

namespace {

struct DocindexTagCase {
    // The tag's text from just after its "<". A row without the closing ">" stands for a tag that
    // was cut off.
    const char *tag;
    // When false, the two fields after it are not compared.
    bool found;
    const char *name;
    bool isprivate;
};

TEST(Docindex, ATagGivesItsNameUnescapedAndThePrivateMarkOnlyForANonZeroNumber) {
    const DocindexTagCase cases[] = {
        {"chapter name=\"Tutorial 3: Loops\">", true, "Tutorial 3: Loops", false},
        {"kvoobject name=\"&lt;&lt;\" category=\"x\">", true, "<<", false},
        {"vignette name=\"a &amp; b\" private=\"1\">", true, "a & b", true},
        {"vignette name=\"a\" private=\"0\">", true, "a", false},
        {"vignette name=\"a\" private = \"12\">", true, "a", true},
        {"vignette name=\"a\" private=\"yes\">", true, "a", false},
        {"vignette private=\"1\" name=\"a\">", true, "a", false}, // the mark counts after the name
        {"vignette name=\"\">", false, "", false},
        {"vignette name=\"a\"", false, "", false}, // no ">"
        {"vignette title=\"a\">", false, "", false},
        {"vignette name=\"unclosed>", false, "", false},
    };
    for (const DocindexTagCase &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string name;
        // Starts as true, the opposite of what most rows expect, so a parser that never wrote it
        // would fail the rows without a private mark.
        bool isprivate = true;
        EXPECT_EQ(docindex_parsetag(c.tag, name, isprivate), c.found);
        if (!c.found) continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(isprivate, c.isprivate);
    }
}

// Builds an entry for the ordering test. A null title makes it untitled, and the third field stays
// null because the order under test does not depend on it.
t_docindex_entry docindex_entry(const char *name, const char *title) {
    return {gensym(name), title ? gensym(title) : nullptr, nullptr};
}

TEST(Docindex, UntitledEntriesComeFirstAndNumberedTitlesSortByTheirNumber) {
    std::vector<t_docindex_entry> entries = {
        docindex_entry("t10", "Tutorial 10: Sequencing"), docindex_entry("basics", "Basics"),
        docindex_entry("t2", "Tutorial 2: Numbers"),      docindex_entry("loose", nullptr),
        docindex_entry("t1", "Tutorial 1: Hello"),        docindex_entry("ax", "Appendix B: Keys"),
        docindex_entry("aa", "Appendix A: Files"),
    };
    // Sorts with the comparison function under test. Plain text order would put "Tutorial 10"
    // before "Tutorial 2"; comparing the numbers gives 1, 2, 10. The untitled "loose" leads, and
    // the appendices precede "Basics" by their titles.
    std::stable_sort(entries.begin(), entries.end(), docindex_before);
    std::vector<std::string> order;
    for (const t_docindex_entry &e : entries)
        order.push_back(e.name->s_name);
    EXPECT_EQ(order, (std::vector<std::string>{"loose", "aa", "ax", "basics", "t1", "t2", "t10"}));
}

TEST(Docindex, APageURLGivesTheKeyOfItsFolderAndSubfolder) {
    // The key joins the last two folders of the path with "|", whatever comes before them. One
    // folder or none is too few, and an .html page gets no key even in the right folders.
    const std::pair<const char *, const char *> cases[] = {
        {"file:///opt/vek/docs/refpages/vek-ref/metro.vekref.xml", "refpages|vek-ref"},
        {"docs/tutorials/vek-tut/t1.vektut.xml", "tutorials|vek-tut"},
        {"vek-ref/metro.vekref.xml", nullptr},
        {"metro.vekref.xml", nullptr},
        {"file:///opt/vek/docs/refpages/vek-ref/metro.html", nullptr},
    };
    for (const auto &[url, key] : cases) {
        SCOPED_TRACE(url);
        t_symbol *got = docindex_keyforurl(url);
        if (!key)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_EQ(got, gensym(key));
    }
}

// A documentation folder of its own on the search path, indexed afresh for each test.
class DocindexOnPath : public ::testing::Test {
  protected:
    // The order matters: the pages must be on disk and their root on the search path before
    // docindex_buildall reads them. The tree mixes titled pages with one lacking a tag, one marked
    // private and one with a foreign extension, so the tests can check what is left out.
    void SetUp() override {
        tree.write("docs/tutorials/vek-tut/t10.vektut.xml",
                   "<chapter name=\"Tutorial 10: Sequencing\"><openfile name=\"t10.vekpat\"/>");
        tree.write("docs/tutorials/vek-tut/t2.vektut.xml",
                   "<chapter name=\"Tutorial 2: Numbers\">");
        tree.write("docs/tutorials/vek-tut/notes.vektut.xml", "<p>no chapter tag</p>");
        tree.write("docs/tutorials/vek-tut/hidden.vektut.xml",
                   "<chapter name=\"Draft\" private=\"1\">");
        tree.write("docs/tutorials/vek-tut/readme.txt", "not a page");
        tree.write("docs/refpages/vek-ref/metro.vekref.xml", "<kvoobject name=\"metro\">");
        // Output buffer the call requires; only the path id stored in root is used afterwards.
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(tree.root().c_str(), &root, name), 0);
        ASSERT_EQ(path_addpath(root, 1, 0), 0);
        docindex_clear();
        docindex_buildall();
    }
    // Takes the folder off the search path and drops the indexes built from it, so later tests do
    // not see its pages. The tree member is destroyed only after this has run.
    void TearDown() override {
        path_removepath(root);
        docindex_clear();
    }
    // Gives the listed texts in index order, with the page name standing in where there is no
    // title. A key without an index gives an empty list instead of a null access.
    std::vector<std::string> titles(const char *key) {
        std::vector<std::string> out;
        t_docindex *index = docindex_find(gensym(key));
        // Since one branch is a temporary, the conditional yields a copy of the entries, which the
        // range loop keeps alive until it ends.
        for (const t_docindex_entry &e : index ? index->entries : std::vector<t_docindex_entry>{})
            out.push_back((e.title ? e.title : e.name)->s_name);
        return out;
    }

    TempFolder tree;
    t_pathid root = 0;
};

// Of the five files in the folder three are listed: the private draft and the .txt file are
// missing. "notes" has no title, so it comes first and appears under its file name.
TEST_F(DocindexOnPath, ATutorialFolderListsItsChaptersInOrderWithoutPrivatePages) {
    EXPECT_EQ(titles("tutorials|vek-tut"), (std::vector<std::string>{"notes", "Tutorial 2: Numbers",
                                                                     "Tutorial 10: Sequencing"}));
    t_docindex *index = docindex_find(gensym("tutorials|vek-tut"));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->ext, gensym(".vektut.xml"));
    // One page naming a patch in an openfile tag is enough to set this for the whole index.
    EXPECT_EQ(index->haspatch, 1);
    // Chapter 10 sorts last, so back() is the page whose openfile tag names this patch.
    EXPECT_EQ(index->entries.back().patch, gensym("t10.vekpat"));
    EXPECT_EQ(index->entries.front().title, nullptr) << "a page without its tag has no title";
}

TEST_F(DocindexOnPath, ReferencePagesAreListedByNameAndMissingFoldersHaveNoIndex) {
    EXPECT_EQ(titles("refpages|vek-ref"), std::vector<std::string>{"metro"});
    EXPECT_EQ(docindex_find(gensym("refpages|vek-ref"))->kind & kDocindexHelpByName, 1);
    EXPECT_EQ(docindex_find(gensym("refpages|xol-ref")), nullptr);
    EXPECT_EQ(docindex_find(gensym("vignettes|intro")), nullptr);
    // Building directly for a folder that does not exist reports an error through a nonzero
    // result.
    EXPECT_NE(docindex_build("nosuch", ".vekvig.xml", "intro", "vignette", nullptr, 0), 0);
}

// SetUp has already built the indexes without this page. The second build runs without
// docindex_clear, so it must replace the old entries: the new chapter appears in its place and the
// others are not doubled.
TEST_F(DocindexOnPath, ARebuildSeesAPageAddedSinceTheLastOne) {
    tree.write("docs/tutorials/vek-tut/t1.vektut.xml", "<chapter name=\"Tutorial 1: Hello\">");
    docindex_buildall();
    EXPECT_EQ(titles("tutorials|vek-tut"),
              (std::vector<std::string>{"notes", "Tutorial 1: Hello", "Tutorial 2: Numbers",
                                        "Tutorial 10: Sequencing"}));
}

} // namespace
