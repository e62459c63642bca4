// docsearch: the search index of every documentation page, kept in step with the files by their
// modification times and sizes, and the ranked queries over it.
#include "storage/docs/docsearch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "storage/docs/docindex.h"
#include "vek_path.h"

namespace fs = std::filesystem;

namespace {

// Keeps one index of documentation pages in memory and answers word queries from it.
// docsearch_setroot names the folder and empties the index; docsearch_refresh must then run before
// queries find anything. A refresh walks the folder, keeps entries whose time and size are
// unchanged, reads the others through docsearch_load and docsearch_readpage, and rebuilds the page
// list. Queries score lower-cased copies of the texts, and the hits point into that list, so the
// next refresh or docsearch_setroot makes them invalid. The state is shared and has no lock, so
// these calls must not overlap.
constexpr const char *kDocsearchExtensions[] = {".vekref.xml", ".vekvig.xml", ".vektut.xml"};
// A file whose root element is not one of these is no page, and the matching name becomes the
// page's kind.
constexpr const char *kDocsearchRoots[] = {"kvoobject", "vignette", "chapter"};

struct DocsearchState {
    std::string root;
    // Every file seen, by full name, including those that are no page; these have an empty path.
    std::map<std::string, t_docsearch_page> byfile;
    // Copies of the real pages only, in the order of the map's keys. Hits point into this vector.
    std::vector<t_docsearch_page> pages;
};

DocsearchState &docsearch_state() {
    static DocsearchState state;
    return state;
}

std::string docsearch_lower(const std::string &s) {
    std::string out(s);
    // Works byte by byte and keeps the length, so a position found in lowtext is also valid in
    // text; docsearch_excerpt depends on this. The cast is needed because tolower is undefined for
    // negative values.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool docsearch_endswith(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    // The size is tested first, since the subtraction would wrap round for a shorter string.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The caller keeps the blank flag between calls, so white space at a chunk border is still made
// one: "a " followed by " b" gives "a b". A blank at the very end is never written.
void docsearch_append(std::string &out, const std::string &chunk, bool &blank) {
    for (char c : chunk) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
}

// The character an entity stands for, or the entity as it is.
std::string docsearch_entity(const std::string &entity) {
    // "nbsp" becomes an ordinary blank, so docsearch_append merges it with the white space around
    // it.
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    if (auto found = named.find(entity); found != named.end()) return found->second;
    if (entity.size() > 1 && entity[0] == '#') {
        // "#65" is read as decimal and "#x41" as hexadecimal, and both give "A".
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const long code = std::strtol(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
        // Codes from 128 up do not fit in one ASCII byte and stay as written, as does a reference
        // without digits, which strtol reads as 0.
        if (code > 0 && code < 128) return std::string(1, static_cast<char>(code));
    }
    return "&" + entity + ";";
}

// The text between the first <tag> and its </tag>, or empty.
std::string docsearch_element(const std::string &xml, const char *tag) {
    // The start tag is matched literally, so one with attributes is not found.
    const std::string open = std::string("<") + tag + ">", close = std::string("</") + tag + ">";
    const size_t from = xml.find(open);
    if (from == std::string::npos) return "";
    const size_t to = xml.find(close, from);
    if (to == std::string::npos) return "";
    return xml.substr(from + open.size(), to - from - open.size());
}

// The name of the document's root element and where its start tag begins.
std::string docsearch_rootname(const std::string &xml, size_t &at) {
    for (at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        // Passes over the XML declaration, processing instructions and markup that starts with
        // "<!".
        if (xml.compare(at, 2, "<?") == 0 || xml.compare(at, 2, "<!") == 0) continue;
        size_t end = at + 1;
        // The name stops at the first other character, so "<chapter name=" gives "chapter".
        while (end < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[end])) ||
                                    xml[end] == '_' || xml[end] == '-' || xml[end] == '.'))
            ++end;
        return xml.substr(at + 1, end - at - 1);
    }
    // Here at is npos, so callers must check the name before using the position.
    return "";
}

std::string docsearch_extension(const std::string &file) {
    // The double extensions are tried before plain ".xml", which every one of them also ends with.
    for (const char *ext : kDocsearchExtensions)
        if (docsearch_endswith(file, ext)) return ext;
    return ".xml";
}

int64_t docsearch_stamp(const fs::directory_entry &e) {
    std::error_code ec;
    const auto t = e.last_write_time(ec);
    // The tick count is only compared for equality with an earlier one, so its unit does not
    // matter.
    return ec ? 0 : static_cast<int64_t>(t.time_since_epoch().count());
}

bool docsearch_readfile(const fs::path &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Reads one page file into the index; false when it is no page or cannot be read.
// A file that is no page stays in the table with an empty path, so that it is read again only
// when it changes.
bool docsearch_load(const fs::directory_entry &e, t_docsearch_page &page) {
    std::error_code ec;
    // Time and size are set before anything can fail, because docsearch_refresh stores them even
    // for a file that is no page.
    page.stamp = docsearch_stamp(e);
    page.size = e.file_size(ec);
    std::string xml;
    if (ec || page.size > kDocsearchMaxBytes || !docsearch_readfile(e.path(), xml)) return false;
    const std::string file = e.path().filename().string();
    page.ext = docsearch_extension(file);
    // "dial.vekref.xml" has 15 characters and its extension 11, which leaves "dial". The walk
    // admits only names ending in ".xml", so the subtraction cannot wrap. docsearch_readpage needs
    // the name already set.
    page.name = file.substr(0, file.size() - page.ext.size());
    if (!docsearch_readpage(xml, page)) return false;
    // Set last, because a path that is not empty marks the entry as a real page.
    page.path = e.path().string();
    return true;
}

bool docsearch_ispagefile(const fs::directory_entry &e) {
    std::error_code ec;
    if (!e.is_regular_file(ec)) return false;
    const std::string file = e.path().filename().string();
    // Files whose name starts with "_" are left out of the index.
    return !file.empty() && file[0] != '_' && docsearch_endswith(file, ".xml");
}

std::vector<fs::directory_entry> docsearch_walk(const std::string &root) {
    std::vector<fs::directory_entry> found;
    std::error_code ec;
    if (root.empty()) return found;
    // The error code forms keep the iterator from throwing when it opens or advances; an error
    // ends the walk with the files found so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (docsearch_ispagefile(*it)) found.push_back(*it);
    return found;
}

bool docsearch_unchanged(const DocsearchState &s, const fs::directory_entry &e) {
    auto known = s.byfile.find(e.path().string());
    std::error_code ec;
    // Both time and size must match, so a file replaced by one with the same time but another
    // length is read again.
    return known != s.byfile.end() && known->second.stamp == docsearch_stamp(e) &&
           known->second.size == e.file_size(ec);
}

// The word must be lower-cased already. For a page named "metro" with the title "Metro", the word
// "metro" scores 100 + 30 = 130, and "met" scores 50 + 30 = 80. A digest holding the word adds 10.
int docsearch_wordscore(const t_docsearch_page &p, const std::string &w) {
    int score = 0;
    if (p.lowname == w)
        score += kDocsearchNameScore;
    else if (p.lowname.rfind(w, 0) == 0 || p.lowtitle.rfind(w, 0) == 0)
        score += kDocsearchPrefixScore;
    if (p.lowtitle.find(w) != std::string::npos) score += kDocsearchTitleScore;
    if (p.lowdigest.find(w) != std::string::npos) score += kDocsearchDigestScore;
    // The text counts only when nothing else matched; it just keeps the page among the hits.
    if (score == 0 && p.lowtext.find(w) != std::string::npos) score += kDocsearchTextScore;
    return score;
}

std::vector<std::string> docsearch_words(const std::string &query) {
    std::vector<std::string> words;
    std::istringstream in(docsearch_lower(query));
    // Splits at white space, so a query of blanks gives no words.
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string docsearch_escaped(const std::string &text) {
    std::string out;
    // Each character is replaced once, so the "&" of an inserted reference is not escaped again.
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Where the excerpt starts: an upper-case letter at most kDocsearchLookBack characters back
// from the match (the match itself counted), else the match.
size_t docsearch_excerptstart(const std::string &text, size_t match) {
    // For a match at 100, stop is 51 and the loop tests 100 down to 51, which is 50 characters.
    // Near the start of the text stop is 0.
    const size_t stop = match + 1 > kDocsearchLookBack ? match + 1 - kDocsearchLookBack : 0;
    for (size_t i = match + 1; i-- > stop;)
        if (text[i] >= 'A' && text[i] <= 'Z') return i;
    return match;
}

} // namespace

std::string docsearch_plaintext(const std::string &xml) {
    std::string out;
    bool blank = false;
    size_t i = 0;
    while (i < xml.size()) {
        const size_t lt = xml.find_first_of("<&", i);
        // With no further markup the length is npos, which takes the rest of the string.
        docsearch_append(out, xml.substr(i, lt == std::string::npos ? lt : lt - i), blank);
        if (lt == std::string::npos) break;
        const size_t end = xml.find(xml[lt] == '<' ? '>' : ';', lt);
        if (end == std::string::npos) { // a tag cut short is dropped, a lone "&" kept
            if (xml[lt] == '&') docsearch_append(out, xml.substr(lt), blank);
            break;
        }
        // A tag counts as white space, so "<p>one</p><p>two</p>" gives "one two" and not "onetwo".
        // Nothing is noted while out is empty.
        if (xml[lt] == '<')
            blank = blank || !out.empty();
        else
            docsearch_append(out, docsearch_entity(xml.substr(lt + 1, end - lt - 1)), blank);
        // Goes on after the closing character, so a decoded "&lt;" is never scanned again as the
        // start of a tag.
        i = end + 1;
    }
    return out;
}

bool docsearch_readpage(const std::string &xml, t_docsearch_page &page) {
    size_t at = 0;
    const std::string root = docsearch_rootname(xml, at);
    // This and the private check come before the first write, so a refused page keeps its fields
    // as they were.
    if (std::find(std::begin(kDocsearchRoots), std::end(kDocsearchRoots), root) ==
        std::end(kDocsearchRoots))
        return false;
    std::string title;
    bool isprivate = false;
    if (docindex_parsetag(xml.c_str() + at, title, isprivate) && isprivate) return false;
    page.kind = root;
    // Falls back to the file name, so page.name must be set before the call.
    page.title = title.empty() ? page.name : title;
    page.digest = docsearch_plaintext(docsearch_element(xml, "digest"));
    // Starting at the root element keeps the prolog out of the searchable text.
    page.text = docsearch_plaintext(xml.substr(at));
    page.lowname = docsearch_lower(page.name);
    page.lowtitle = docsearch_lower(page.title);
    page.lowdigest = docsearch_lower(page.digest);
    page.lowtext = docsearch_lower(page.text);
    return true;
}

std::string docsearch_locate(const std::string &root, const std::string &file) {
    std::error_code ec;
    // Only a bare file name is accepted, which keeps the search inside the folder.
    if (root.empty() || file.empty() || file.find('/') != std::string::npos) return "";
    // Walks the disk at each call and does not use the index. Directory order is unspecified, so
    // among files of the same name no particular one is promised.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == file && it->is_regular_file(ec)) return it->path().string();
    return "";
}

void docsearch_setroot(const std::string &root) {
    DocsearchState &s = docsearch_state();
    s.root = root;
    // Emptied even when the folder is the same as before, so this also forces a full read.
    s.byfile.clear();
    s.pages.clear();
}

std::string docsearch_defaultroot() {
    t_pathid docs = 0;
    char full[MAX_PATH_CHARS];
    if (path_sysnameinpath("docs", &docs) != 0 || path_topathname(docs, "", full) != 0) return "";
    return full;
}

size_t docsearch_refresh() {
    DocsearchState &s = docsearch_state();
    const std::vector<fs::directory_entry> files = docsearch_walk(s.root);
    size_t changes = 0;
    std::map<std::string, t_docsearch_page> next;
    for (const fs::directory_entry &e : files) {
        if (docsearch_unchanged(s, e)) {
            // The page is moved out, but its key stays in byfile, so the search for removed files
            // below still works.
            next.emplace(e.path().string(), std::move(s.byfile[e.path().string()]));
            continue;
        }
        ++changes;
        t_docsearch_page page;
        if (!docsearch_load(e, page)) {
            // A failed load may have filled some fields. Only time and size are carried over, so
            // the entry has an empty path and the file is not read again until it changes.
            t_docsearch_page none;
            none.stamp = page.stamp;
            none.size = page.size;
            page = std::move(none);
        }
        next.emplace(e.path().string(), std::move(page));
    }
    // Names no longer found on disk count as changes too, so a renamed file counts twice: once as
    // new and once as removed.
    for (const auto &entry : s.byfile)
        if (!next.count(entry.first)) ++changes;
    s.byfile = std::move(next);
    s.pages.clear();
    for (const auto &entry : s.byfile)
        if (!entry.second.path.empty()) s.pages.push_back(entry.second);
    return changes;
}

const std::vector<t_docsearch_page> &docsearch_pages() {
    return docsearch_state().pages;
}

std::vector<t_docsearch_hit> docsearch_query(const std::string &query) {
    std::vector<t_docsearch_hit> hits;
    const std::vector<std::string> words = docsearch_words(query);
    if (words.empty()) return hits;
    for (const t_docsearch_page &p : docsearch_state().pages) {
        int total = 0;
        for (const std::string &w : words) {
            const int score = docsearch_wordscore(p, w);
            // Every word must occur somewhere in the page, so one miss discards the points
            // gathered so far.
            if (score == 0) {
                total = 0;
                break;
            }
            total += score;
        }
        if (total > 0) hits.push_back({&p, total});
    }
    // Titles are compared in their original case. Pages equal in both score and title keep their
    // index order.
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) {
        return a.score != b.score ? a.score > b.score : a.page->title < b.page->title;
    });
    return hits;
}

std::string docsearch_excerpt(const t_docsearch_page &page, const std::string &query) {
    const std::vector<std::string> words = docsearch_words(query);
    // Only the first word is looked for, and only in the text. A page found by its title or digest
    // alone may have no match here; its excerpt then starts at position 0 with nothing in bold.
    size_t match = words.empty() ? std::string::npos : page.lowtext.find(words[0]);
    const size_t length = match == std::string::npos ? 0 : words[0].size();
    if (match == std::string::npos) match = 0;
    const size_t start = docsearch_excerptstart(page.text, match);
    std::string text = page.text.substr(start);
    if (text.size() >= kDocsearchExcerptLength) {
        // The blank is sought from 150 characters after the match, counted within the excerpt: a
        // match at 100 with a start at 80 searches from 170. A query word holds no blank, so the
        // cut never falls inside the match.
        const size_t cut = text.find(' ', match - start + kDocsearchExcerptLength);
        if (cut != std::string::npos) text.resize(cut);
        if (text.size() > kDocsearchExcerptLength) text += " ...";
    }
    const size_t at = match - start;
    if (length == 0) return docsearch_escaped(text);
    // The three pieces are escaped separately and last, because the offsets count unescaped
    // characters and the "<b>" tags must stay markup.
    return docsearch_escaped(text.substr(0, at)) + "<b>" +
           docsearch_escaped(text.substr(at, length)) + "</b>" +
           docsearch_escaped(text.substr(at + length));
}
