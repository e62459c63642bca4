// docsearch_test.cpp: the search over every documentation page: queries and the pages they rank,
// the index kept in step with changed, added and removed files, the plain text read from a page,
// and the excerpt shown under a hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/docs/docsearch.h"
#include "tests/support/temp_folder.h"

namespace {

// A small documentation folder of its own, indexed afresh for each test.
class Docsearch : public ::testing::Test {
  protected:
    // The word metro stands in one page's name, in the texts of two others and in a private page,
    // so a single query covers both ranking and exclusion.
    void SetUp() override {
        tree.write("docs/refpages/vek-ref/metro.vekref.xml",
                   "<kvoobject name=\"metro\"><digest>Outputs bangs at a regular interval"
                   "</digest><description>A timer that ticks.</description></kvoobject>");
        tree.write("docs/refpages/vek-ref/delay.vekref.xml",
                   "<kvoobject name=\"delay\"><digest>Delays a bang</digest><description>Sends "
                   "the bang later, like a metro that ticks once.</description></kvoobject>");
        tree.write("docs/refpages/vek-ref/print.vekref.xml",
                   "<kvoobject name=\"print\"><digest>Writes to the console</digest>"
                   "</kvoobject>");
        tree.write("docs/vignettes/intro/vekvig.intro.xml",
                   "<vignette name=\"Getting Started\"><p>Place a box, then connect a metro "
                   "to a print &amp; lock the patcher.</p></vignette>");
        tree.write("docs/vignettes/core/draft.vekvig.xml",
                   "<vignette name=\"Draft\" private=\"1\"><p>metro draft</p></vignette>");
        // Text without a documentation root must be passed over without keeping the other pages
        // out of the index.
        tree.write("docs/vignettes/core/broken.vekvig.xml", "no page at all");
        // Has the root of a reference page and still must not turn up in the index.
        tree.write("docs/_kvo_common.xml", "<kvoobject name=\"style\"/>");
        // The root has to be set first, because the refresh reads the pages below it.
        docsearch_setroot(tree.full("docs"));
        docsearch_refresh();
    }
    // Takes the search off the temporary folder before tree is destroyed.
    void TearDown() override { docsearch_setroot(""); }

    // Reduces the hits to page names in ranked order, copied so that the result does not depend on
    // the index afterwards.
    std::vector<std::string> ranked(const std::string &query) {
        std::vector<std::string> names;
        for (const t_docsearch_hit &hit : docsearch_query(query))
            names.push_back(hit.page->name);
        return names;
    }

    TempFolder tree;
};

TEST_F(Docsearch, QueriesRankThePagesThatHoldEveryWord) {
    // The words of a query may match in different parts of a page: print console finds print in
    // the name and console in the digest. For metro console no page holds both words. The sign &
    // is found because the text is searched after its entities are decoded.
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"metro", {"metro", "vekvig.intro", "delay"}}, // name, then text, by title
        {"METRO", {"metro", "vekvig.intro", "delay"}}, // case does not matter
        {"bang", {"delay", "metro"}},                  // digest: "Delays" before "Outputs"
        {"pri", {"print", "vekvig.intro"}},            // name prefix before text
        {"getting", {"vekvig.intro"}},                 // title prefix
        {"metro console", {}},                         // every word must be found
        {"print console", {"print"}},
        {"  ", {}},
        {"draft", {}}, // private pages are not indexed
        {"style", {}}, // nor style files
        {"&", {"vekvig.intro"}},
    };
    for (const auto &[query, names] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(ranked(query), names);
    }
}

TEST_F(Docsearch, TheIndexFollowsPagesChangedAddedAndRemoved) {
    // The four are metro, delay, print and the introduction; the private, broken and style files
    // are not counted.
    EXPECT_EQ(docsearch_pages().size(), 4u);
    EXPECT_EQ(docsearch_refresh(), 0u) << "nothing changed";
    // The new digest is longer, so the file differs in size and not only in its time of writing.
    tree.write("docs/refpages/vek-ref/print.vekref.xml",
               "<kvoobject name=\"print\"><digest>Writes lines to the console, with a much "
               "longer digest</digest></kvoobject>");
    tree.write("docs/tutorials/vek-tut/t1.vektut.xml",
               "<chapter name=\"Tutorial 1: Timing\"><p>Use a metro.</p></chapter>");
    std::filesystem::remove(tree.full("docs/refpages/vek-ref/delay.vekref.xml"));
    // One page changed, one added and one removed: the result counts all three kinds.
    EXPECT_EQ(docsearch_refresh(), 3u);
    EXPECT_EQ(ranked("metro"), (std::vector<std::string>{"metro", "vekvig.intro", "t1"}));
    // This word is only in the rewritten digest, so finding it shows that the page was read again.
    EXPECT_EQ(ranked("lines"), std::vector<std::string>{"print"});
    // Four pages, less delay, plus the new tutorial.
    EXPECT_EQ(docsearch_pages().size(), 4u);
}

TEST(DocsearchText, PlainTextDropsTagsReadsEntitiesAndJoinsWhiteSpace) {
    // A tag separates words, so one and two do not run together even with no blank between their
    // elements. Character references work in decimal and hexadecimal: &#65; is A and &#x42; is B.
    // An unknown entity and a lone & stay as written, and a tag that is never closed is dropped up
    // to the end of the text.
    const std::pair<const char *, const char *> cases[] = {
        {"<p>a  <b>bold</b>\n\tword</p>", "a bold word"},
        {"x&lt;y &amp;&amp; z&gt;w &quot;q&quot; &#65;&#x42;", "x<y && z>w \"q\" AB"},
        {"<a>one</a><b>two</b>", "one two"},
        {"&unknown; &", "&unknown; &"},
        {"cut <tag", "cut"},
        {"", ""},
    };
    for (const auto &[xml, text] : cases)
        EXPECT_EQ(docsearch_plaintext(xml), text) << xml;
}

TEST(DocsearchText, APageNeedsADocumentationRootAndAPrivateTitleIsNoPage) {
    t_docsearch_page page;
    // Set before reading, because a page without a title falls back on the name already in the
    // structure.
    page.name = "x";
    EXPECT_FALSE(docsearch_readpage("<html><p>x</p></html>", page));
    EXPECT_FALSE(docsearch_readpage("", page));
    // The value 2 keeps a page out just as the 1 in the fixture's draft does.
    EXPECT_FALSE(docsearch_readpage("<chapter name=\"x\" private=\"2\">", page));
    // The XML declaration and the comment ahead of the root must be passed over to find it.
    ASSERT_TRUE(docsearch_readpage("<?xml version=\"1.0\"?><!-- c --><chapter>x</chapter>", page));
    EXPECT_EQ(page.title, "x") << "a page without a title is called by its name";
    EXPECT_EQ(page.kind, "chapter");
}

TEST(DocsearchText, TheExcerptStartsAtTheSentenceBeforeTheMatchAndEndsNear150Characters) {
    t_docsearch_page page;
    // Both fields are filled by hand, without a file. They hold the same text, lowtext in lower
    // case, and must stay equal in length so that a place in one is the same place in the other.
    page.text = "Intro. The metro outputs bangs " + std::string(200, 'x') + " tail";
    page.lowtext = "intro. the metro outputs bangs " + std::string(200, 'x') + " tail";
    // The excerpt starts at the capital T after "Intro. ". The words before the x's take 24
    // characters, so the 150th falls inside the run of 200; the run is kept whole and only the
    // tail gives way to the dots.
    EXPECT_EQ(docsearch_excerpt(page, "metro"),
              "The <b>metro</b> outputs bangs " + std::string(200, 'x') + " ...");
    page.text = page.lowtext = "a <b> & c";
    // The page's own signs are escaped inside the bold mark too, so only the marks that the
    // excerpt adds act as markup.
    EXPECT_EQ(docsearch_excerpt(page, "&"), "<b>&amp;</b> c")
        << "without a capital letter before it the excerpt starts at the match";
    EXPECT_EQ(docsearch_excerpt(page, "zzz"), "a &lt;b&gt; &amp; c")
        << "without a match the excerpt is the text's start";
}

} // namespace
