// docsearch.h: the search over every documentation page: an index of each page's title, digest
// and plain text, kept in step with the files (a page changed, added or removed is read again at
// the next refresh), and queries answered as pages ranked by where their words occur.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vek_types.h"

// Pages longer than this are left out of the index as damaged.
constexpr uintmax_t kDocsearchMaxBytes = 1 << 20;
// The excerpt shown under a hit: the text from the sentence's start before the match, cut at a
// blank this many characters on; the look back for that start goes at most kDocsearchLookBack.
constexpr size_t kDocsearchExcerptLength = 150;
constexpr size_t kDocsearchLookBack = 50;

// Scores of one query word: the page's name is the word, the name or title starts with it, the
// title holds it, the digest holds it, the text holds it.
constexpr int kDocsearchNameScore = 100;
constexpr int kDocsearchPrefixScore = 50;
constexpr int kDocsearchTitleScore = 30;
constexpr int kDocsearchDigestScore = 10;
constexpr int kDocsearchTextScore = 1;

struct t_docsearch_page {
    std::string path;  // the file's full name
    std::string name;  // the file name without its extension
    std::string ext;   // ".vekref.xml", ".vekvig.xml", ".vektut.xml" or ".xml"
    std::string kind;  // the root element: "kvoobject", "vignette" or "chapter"
    std::string title; // the title element's name, else the name
    std::string digest;
    std::string text; // the plain text, white space runs made one blank
    std::string lowname, lowtitle, lowdigest, lowtext; // lower-cased for matching
    int64_t stamp = 0;                                 // modification time, to see a change
    uintmax_t size = 0;
};

struct t_docsearch_hit {
    const t_docsearch_page *page; // valid until the next refresh
    int score;
};

// Sets the documentation folder the index covers (its subfolders are walked for "*.xml" pages);
// the index is emptied and read again at the next refresh.
void docsearch_setroot(const std::string &root);
// The documentation folder of the search path ("docs"), or empty when there is none.
std::string docsearch_defaultroot();
// Brings the index in step with the files: reads new and changed pages, drops removed ones.
// The number of pages read or dropped.
size_t docsearch_refresh();
// The pages the index holds, in file-name order.
const std::vector<t_docsearch_page> &docsearch_pages();
// Every page that holds each word of the query (case-insensitive, in its name, title, digest or
// text), best first; equal scores by title. An empty query finds nothing.
std::vector<t_docsearch_hit> docsearch_query(const std::string &query);
// The page read from its text: title, digest and plain text; false when it is no page (no root
// element, or a title tag marked private).
bool docsearch_readpage(const std::string &xml, t_docsearch_page &page);
// The full name of the file of that name under the documentation folder, or empty.
std::string docsearch_locate(const std::string &root, const std::string &file);
// The plain text of markup: tags dropped, the five named entities and numeric references read,
// white space runs made one blank.
std::string docsearch_plaintext(const std::string &xml);
// The excerpt of the text around the first match of the query's first word, the match wrapped
// in "<b>" and "</b>"; the text is escaped for the markup.
std::string docsearch_excerpt(const t_docsearch_page &page, const std::string &query);
