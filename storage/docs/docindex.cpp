// docindex: the folder indexes of the documentation, one per documentation folder, built from
// the first bytes of each page and kept in a table by "folder|subfolder".
#include "storage/docs/docindex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"
#include "vek_xmltree.h"

namespace {

// Builds, stores and looks up sorted page lists for the documentation folders. A build resolves
// the folder, walks its files, reads the title and patch from the start of each matching page,
// sorts the entries and moves the finished index into this table. The table is keyed by symbol
// pointer, so keys have to come from gensym, as docindex_build and docindex_keyforurl make them.
// It owns the indexes: a pointer from docindex_find lasts until that key is built again or the
// table is cleared.
std::map<t_symbol *, std::unique_ptr<t_docindex>> &docindex_table() {
    static std::map<t_symbol *, std::unique_ptr<t_docindex>> table;
    return table;
}

std::string docindex_unescape(const std::string &text) {
    t_ptr_int length = 0;
    char *plain = xmltree_unescape(text.c_str(), &length);
    // Text that cannot be unescaped is used as it stands. Otherwise the returned buffer belongs to
    // this function and is freed after the copy.
    if (!plain) return text;
    std::string out(plain, static_cast<size_t>(length));
    sysmem_freeptr(plain);
    return out;
}

// Whether the text from `at` reads: optional blanks, "=", blanks, a double-quoted number other
// than 0 (the value of a "private" attribute).
bool docindex_privatevalue(const char *at, const char *end) {
    while (at < end && (*at == ' ' || *at == '=' || *at == '\t'))
        ++at;
    if (at >= end || *at != '"') return false;
    // The search is bounded by `end`, so a closing quote beyond the tag does not count; an empty
    // value is not a number either.
    const char *close = static_cast<const char *>(std::memchr(at + 1, '"', end - at - 1));
    if (!close || close == at + 1) return false;
    const std::string number(at + 1, close);
    if (!std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(c); }))
        return false;
    return std::strtol(number.c_str(), nullptr, 10) != 0;
}

// The page's first bytes, at most kDocindexHeadBytes - 1 of them.
bool docindex_head(t_pathid folder, const char *file, std::string &head) {
    t_filehandle *fh = nullptr;
    if (path_opensysfile(file, folder, &fh, PATH_READ_PERM) != 0 || !fh) return false;
    char buffer[kDocindexHeadBytes];
    t_ptr_size count = kDocindexHeadBytes - 1;
    // A failed read leaves an empty head, not an error: the page still counts as opened and goes
    // on without title or patch.
    if (sysfile_read(fh, &count, buffer) != 0) count = 0;
    sysfile_close(fh);
    head.assign(buffer, count);
    // Cuts the text at the first zero byte, so later searches see the same text through the string
    // and through c_str().
    head.resize(std::strlen(head.c_str()));
    return true;
}

// The name read from the tag at the first occurrence of the element's name, or false.
bool docindex_element(const std::string &head, const char *element, std::string &name,
                      bool &isprivate) {
    // The bare name is searched for, without its opening bracket, so the text handed on starts at
    // the element name.
    const size_t at = head.find(element);
    return at != std::string::npos && docindex_parsetag(head.c_str() + at, name, isprivate);
}

bool docindex_wholenumber(const std::string &s, size_t from, size_t to, long &out) {
    // An empty range is no number; this also covers a colon that stands before the range starts.
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = std::strtol(s.substr(from, to - from).c_str(), nullptr, 10);
    return true;
}

// The numbered order of two "Name N: ..." titles; false when they are not both so numbered.
bool docindex_numbered(const std::string &a, const std::string &b, bool &before) {
    const size_t ca = a.find(':'), cb = b.find(':');
    if (ca == std::string::npos || cb == std::string::npos) return false;
    // The last blank before the colon splits the title. "Tutorial 3: A" and "Tutorial 12: B" share
    // the nine characters up to that blank, and 3 sorts before 12, where a byte-wise comparison
    // would put 12 first.
    const size_t blank = a.rfind(' ', ca);
    if (blank == std::string::npos || b.compare(0, blank + 1, a, 0, blank + 1) != 0) return false;
    long na = 0, nb = 0;
    if (!docindex_wholenumber(a, blank + 1, ca, na) || !docindex_wholenumber(b, blank + 1, cb, nb))
        return false;
    before = na < nb;
    return true;
}

std::unique_ptr<t_docindex> docindex_walk(t_pathid folder, const char *ext,
                                          const char *titleelement, const char *patchelement,
                                          t_atom_long kind) {
    std::unique_ptr<t_docindex> index;
    t_folderiter *it = path_openfolder(folder);
    if (!it) return index;
    char file[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, file, 0)) {
        const char *found = std::strstr(file, ext);
        if (!found) continue;
        // Made at the first matching file, so a folder without pages returns null and the caller
        // can tell it from an index.
        if (!index) index.reset(new t_docindex{{}, gensym(ext), 0, kind});
        // The name ends where the extension is first found: "metro.vekref.xml" with ".vekref.xml"
        // gives "metro".
        t_docindex_entry entry{gensym(std::string(file, static_cast<size_t>(found - file)).c_str()),
                               nullptr, nullptr};
        std::string head;
        if (titleelement || patchelement) {
            // Only a page that was read and is marked private is dropped. One that cannot be
            // opened keeps its entry with a null title.
            if (docindex_head(folder, file, head) &&
                !docindex_readhead(head, titleelement, patchelement, entry))
                continue;
        } else {
            entry.title = entry.name;
        }
        if (entry.patch) index->haspatch = 1;
        index->entries.push_back(entry);
    }
    path_closefolder(it);
    return index;
}

} // namespace

bool docindex_parsetag(const char *text, std::string &name, bool &isprivate) {
    isprivate = false;
    // A tag whose closing bracket lies beyond the bytes read is treated as having no name.
    const char *end = text ? std::strchr(text, '>') : nullptr;
    if (!end) return false;
    const std::string tag(text, end);
    const size_t attr = tag.find("name");
    const size_t open = attr == std::string::npos ? attr : tag.find('"', attr);
    if (open == std::string::npos) return false;
    const size_t close = tag.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) return false;
    name = docindex_unescape(tag.substr(open + 1, close - open - 1));
    const size_t priv = tag.find("private", open + 1);
    // The search starts after the quote that opens the name, so the attribute is looked for behind
    // the name. The 7 is the length of "private", and the end passed on keeps the reading inside
    // the tag.
    if (priv != std::string::npos)
        isprivate = docindex_privatevalue(text + priv + 7, text + tag.size());
    return true;
}

bool docindex_readhead(const std::string &head, const char *titleelement, const char *patchelement,
                       t_docindex_entry &entry) {
    // Both elements are read into the same two variables. The private mark counts for the title
    // alone; what the patch tag sets is ignored.
    std::string name;
    bool isprivate = false;
    if (titleelement && docindex_element(head, titleelement, name, isprivate)) {
        if (isprivate) return false;
        entry.title = gensym(name.c_str());
    }
    if (patchelement && docindex_element(head, patchelement, name, isprivate))
        entry.patch = gensym(name.c_str());
    return true;
}

bool docindex_before(const t_docindex_entry &a, const t_docindex_entry &b) {
    // Two entries without titles compare as equal, as a sort order requires.
    if (!a.title || !b.title) return !a.title && b.title;
    const std::string ta = a.title->s_name, tb = b.title->s_name;
    bool before = false;
    if (docindex_numbered(ta, tb, before)) return before;
    return ta < tb;
}

t_errcode docindex_build(const char *folder, const char *ext, const char *subfolder,
                         const char *titleelement, const char *patchelement, t_atom_long kind) {
    t_pathid docs = 0, top = 0, sub = 0;
    // The path is resolved one level at a time, and the first error returns before the table is
    // touched, so an older index under the key survives.
    if (short err = path_sysnameinpath("docs", &docs)) return err;
    if (short err = path_getpath(docs, folder, &top)) return err;
    if (short err = path_getpath(top, subfolder, &sub)) return err;
    std::unique_ptr<t_docindex> index = docindex_walk(sub, ext, titleelement, patchelement, kind);
    // Finding no pages counts as success and also leaves an older index in place.
    if (!index) return VEK_ERR_NONE;
    // Entries that compare equal keep the order in which the folder listed them.
    std::stable_sort(index->entries.begin(), index->entries.end(), docindex_before);
    const std::string key = std::string(folder) + "|" + subfolder;
    docindex_table()[gensym(key.c_str())] = std::move(index);
    return VEK_ERR_NONE;
}

void docindex_buildall() {
    // The error code is dropped so that one failing folder does not stop the rows after it.
    for (const t_docindex_spec &s : kDocindexSpecs)
        docindex_build(s.folder, s.ext, s.subfolder, s.titleelement, s.patchelement, s.kind);
}

t_docindex *docindex_find(t_symbol *key) {
    auto found = key ? docindex_table().find(key) : docindex_table().end();
    return found == docindex_table().end() ? nullptr : found->second.get();
}

bool docindex_hastable() {
    return !docindex_table().empty();
}

void docindex_clear() {
    docindex_table().clear();
}

t_symbol *docindex_keyforurl(const char *url) {
    if (!url || !std::strstr(url, ".xml")) return nullptr;
    std::string text(url);
    size_t last = text.rfind('/');
    if (last == std::string::npos) return nullptr;
    // The page name goes first, then the last remaining slash becomes the bar:
    // "docs/refpages/vek-ref" turns into "docs/refpages|vek-ref".
    text.resize(last);
    size_t bar = text.rfind('/');
    if (bar == std::string::npos) return nullptr;
    text[bar] = '|';
    // The bar has replaced its slash, so this finds the one before the folder. A URL that starts
    // directly with the folder name has none and gives null.
    size_t start = text.rfind('/', bar);
    if (start == std::string::npos) return nullptr;
    return gensym(text.substr(start + 1).c_str());
}
