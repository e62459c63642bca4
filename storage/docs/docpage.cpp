// docpage: reference pages found by help name and read into their digest, description and the
// descriptions of the attributes and messages they list.
#include "storage/docs/docpage.h"

#include <map>
#include <string>
#include <vector>

#include "vek_sysmem.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_xmltree.h"

// Turns a reference page into a t_docpage of symbols that callers query by name. docpage_find
// first gets a folder and file name from docpage_locate, then docpage_read loads the file into a
// handle and gives its bytes to docpage_parse. That builds a temporary XML tree, and
// docpage_frommodel copies the wanted texts out of it before the tree is freed. Each text is
// stored as a symbol from gensym, so a page keeps no pointer into the tree or the file buffer, and
// names can be map keys compared by pointer. The caller owns the page until docpage_free.
struct t_docpage {
    t_symbol *name = nullptr;
    t_symbol *digest = nullptr;
    t_symbol *description = nullptr;
    std::map<t_symbol *, t_symbol *> attributes;
    std::map<t_symbol *, t_symbol *> messages;
    std::vector<t_symbol *> attributeorder; // as the page lists them
    std::vector<t_symbol *> messageorder;
    std::vector<t_symbol *> seealsos;
};

namespace {

// Symbols with equal text are the same pointer, so comparing pointers is enough here.
bool docpage_istag(const t_xmltree_node *n, const char *tag) {
    return n->n_type == gensym("element") && n->n_name && n->n_name == gensym(tag);
}

// Looks at direct children only, so the "description" inside an attribute entry is never taken for
// the page's own. The parent must not be null.
const t_xmltree_node *docpage_child(const t_xmltree_node *parent, const char *tag) {
    for (const t_xmltree_node *n = parent->n_firstchild; n; n = n->n_nextsibling)
        if (docpage_istag(n, tag)) return n;
    return nullptr;
}

// The text and CDATA directly inside the element, runs of white space made one blank, trimmed.
t_symbol *docpage_text(const t_xmltree_node *element) {
    // A null element skips the loop and gives the empty symbol, so callers can pass the result of
    // docpage_child unchecked.
    std::string out;
    bool blank = false;
    for (const t_xmltree_node *n = element ? element->n_firstchild : nullptr; n;
         n = n->n_nextsibling) {
        // Child elements are skipped with their contents: "a <b>x</b> c" gives "a c". The check
        // also has to come before the cast below, which holds only for character nodes.
        if (n->n_type != gensym("text") && n->n_type != gensym("cdata")) continue;
        const char *data = reinterpret_cast<const t_xmltree_charnode *>(n)->c_data;
        for (const char *p = data ? data : ""; *p; ++p) {
            bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
            if (space) {
                // A blank is only noted here and written before the next visible character.
                // Leading white space is dropped because out is still empty, and trailing white
                // space because nothing follows it. The note survives from one node to the next.
                blank = !out.empty();
                continue;
            }
            if (blank) out += ' ';
            blank = false;
            out += *p;
        }
    }
    return gensym(out.c_str());
}

t_symbol *docpage_attrname(const t_xmltree_node *element) {
    t_symbol *name = xmltree_element_getattribute_sym(
        reinterpret_cast<t_xmltree_element *>(const_cast<t_xmltree_node *>(element)),
        gensym("name"));
    // An empty name counts as a missing one.
    return name && name->s_name[0] ? name : nullptr;
}

// Each listed entry of the list element by its name, with its "description" child's text.
void docpage_collect(const t_xmltree_node *list, const char *tag,
                     std::map<t_symbol *, t_symbol *> &into, std::vector<t_symbol *> &order) {
    // Entries without a name are skipped. When a name occurs twice, emplace keeps the first
    // description and reports no insertion, so the order list holds each name once and matches the
    // map's keys.
    for (const t_xmltree_node *n = list ? list->n_firstchild : nullptr; n; n = n->n_nextsibling)
        if (docpage_istag(n, tag))
            if (t_symbol *name = docpage_attrname(n))
                if (into.emplace(name, docpage_text(docpage_child(n, "description"))).second)
                    order.push_back(name);
}

t_docpage *docpage_frommodel(const t_xmltree_node *root) {
    auto *page = new t_docpage;
    page->name = docpage_attrname(root);
    // Keeps the name non-null, so docpage_name gives the empty symbol for a page without one.
    if (!page->name) page->name = gensym("");
    page->digest = docpage_text(docpage_child(root, "digest"));
    page->description = docpage_text(docpage_child(root, "description"));
    docpage_collect(docpage_child(root, "attributes"), "attribute", page->attributes,
                    page->attributeorder);
    docpage_collect(docpage_child(root, "messages"), "message", page->messages, page->messageorder);
    // The map serves only to drop repeated names; the page keeps just the order list.
    std::map<t_symbol *, t_symbol *> seen;
    docpage_collect(docpage_child(root, "seealsolist"), "seealso", seen, page->seealsos);
    return page;
}

// Frees the document when it leaves scope.
struct DocpageDocument {
    t_xmltree_document *doc = xmltree_document_new(nullptr, 0, nullptr);
    ~DocpageDocument() {
        if (doc) object_free(doc);
    }
};

// Null means the name is not listed, while a listed entry without a description gives the empty
// symbol. Callers rely on the difference.
t_symbol *docpage_lookup(const std::map<t_symbol *, t_symbol *> &table, t_symbol *name) {
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

// Whether the folder's last name component is "docs".
bool docpage_isdocs(t_pathid id) {
    char full[MAX_PATH_CHARS];
    if (path_topathname(id, "", full) != 0) return false;
    std::string name(full);
    // Trailing slashes go first, so "/a/docs/" is tested as "/a/docs"; a lone "/" is kept.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    // The slash is part of the comparison, so "/a/mydocs" does not match.
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "/docs") == 0;
}

// The page of the help name in the reference subfolders of one documentation folder.
bool docpage_infolder(t_pathid docs, t_symbol *helpname, t_pathid *folder, char *filename) {
    char base[MAX_PATH_CHARS];
    if (path_topathname(docs, "", base) != 0) return false;
    for (const char *sub : kDocpageSubfolders) {
        std::string full =
            std::string(base) + "/" + kDocpageFolder + "/" + sub + "/" + docpage_filename(helpname);
        // A name too long for the path buffers is passed over and the next subfolder tried. The
        // first subfolder with the page wins, so the order of kDocpageSubfolders is a priority.
        if (full.size() < MAX_PATH_CHARS && path_frompathname(full.c_str(), folder, filename) == 0)
            return true;
    }
    return false;
}

} // namespace

// "%" is escaped as well as "/", so that two help names never share a file: "a/b" becomes "a%2Fb",
// while "a%2Fb" becomes "a%252Fb".
std::string docpage_filename(t_symbol *helpname) {
    std::string out;
    for (const char *p = helpname ? helpname->s_name : ""; *p; ++p)
        out += *p == '%' ? "%25" : *p == '/' ? "%2F" : std::string(1, *p);
    return out + kDocpageExtension;
}

t_errcode docpage_locate(t_symbol *helpname, t_pathid *folder, char *filename) {
    if (!helpname || !helpname->s_name[0]) return VEK_ERR_GENERIC;
    t_pathid docs = 0;
    if (path_sysnameinpath("docs", &docs) == 0 &&
        docpage_infolder(docs, helpname, folder, filename))
        return VEK_ERR_NONE;
    // The symbol's s_thing holds the address of the list's head pointer, read afresh at each call.
    // When nothing is bound there, the loop does not run.
    auto **head = reinterpret_cast<t_pathnode **>(gensym("__pathlist_search__")->s_thing);
    // The folder already tried above is skipped by its id, and the first page found in list order
    // is taken.
    for (t_pathnode *n = head ? *head : nullptr; n; n = n->pn_next)
        if (n->pn_id != docs && docpage_isdocs(n->pn_id) &&
            docpage_infolder(n->pn_id, helpname, folder, filename))
            return VEK_ERR_NONE;
    return VEK_ERR_GENERIC;
}

t_docpage *docpage_parse(const char *text, t_ptr_size length, const char *filename) {
    const char *file = filename ? filename : "";
    if (!text) return nullptr;
    // Checked before the length is cast to a signed type and before any parsing. A page of exactly
    // 1048576 bytes still passes.
    if (length > kDocpageMaxBytes) {
        error("docpage: %s is too long to be a reference page", file);
        return nullptr;
    }
    // Held by a local object so that each return below frees the tree.
    DocpageDocument page;
    if (!page.doc) return nullptr;
    if (xmltree_document_readbuffer(page.doc, text, static_cast<t_ptr_int>(length)) != 0) {
        error("docpage: %s is damaged and was not read", file);
        return nullptr;
    }
    // The root is looked for among all children of the document node, so nodes before it, such as
    // comments, do no harm.
    const t_xmltree_node *root = docpage_child(&page.doc->d_node, kDocpageRoot);
    if (!root) {
        error("docpage: %s has no %s element", file, kDocpageRoot);
        return nullptr;
    }
    return docpage_frommodel(root);
}

t_docpage *docpage_find(t_symbol *helpname) {
    t_pathid folder = 0;
    char name[MAX_PATH_CHARS];
    return docpage_locate(helpname, &folder, name) == 0 ? docpage_read(folder, name) : nullptr;
}

t_docpage *docpage_read(t_pathid folder, const char *name) {
    t_filehandle *fh = nullptr;
    t_ptr_size size = 0;
    if (path_opensysfile(name, folder, &fh, PATH_READ_PERM) != 0 || !fh) {
        error("docpage: could not open %s", name);
        return nullptr;
    }
    t_docpage *page = nullptr;
    // The size is checked before the file is loaded. If it cannot be found out, reading goes ahead
    // and docpage_parse checks the length itself.
    if (sysfile_geteof(fh, &size) == 0 && size > kDocpageMaxBytes) {
        error("docpage: %s is too long to be a reference page", name);
    } else if (t_handle *h = sysmem_newhandle(0)) {
        if (sysfile_readtextfile(fh, h, 0, SYSFILE_TEXT_LF | SYSFILE_TEXT_RAW) == 0)
            page = docpage_parse(h->h_data ? h->h_data : "", sysmem_handlesize(h), name);
        else
            error("docpage: could not read %s", name);
        // The handle can go now, because the page holds symbols and not pointers into this text.
        sysmem_freehandle(h);
    }
    // Every branch after the opening comes through here, so a new early return above would leave
    // the file open.
    sysfile_close(fh);
    return page;
}

void docpage_free(t_docpage *page) {
    // Deleting null does nothing. The symbols belong to the symbol table and stay.
    delete page;
}

t_symbol *docpage_name(const t_docpage *page) {
    return page ? page->name : gensym("");
}

t_symbol *docpage_digest(const t_docpage *page) {
    return page ? page->digest : gensym("");
}

t_symbol *docpage_description(const t_docpage *page) {
    return page ? page->description : gensym("");
}

t_symbol *docpage_attrdescription(const t_docpage *page, t_symbol *attrname) {
    return page ? docpage_lookup(page->attributes, attrname) : nullptr;
}

t_symbol *docpage_messagedescription(const t_docpage *page, t_symbol *selector) {
    return page ? docpage_lookup(page->messages, selector) : nullptr;
}

const std::vector<t_symbol *> &docpage_entries(const t_docpage *page, t_docpage_list list) {
    // A static empty list lets a null page return a reference that stays valid. For a real page
    // the reference lasts until docpage_free.
    static const std::vector<t_symbol *> none;
    if (!page) return none;
    return list == DOCPAGE_MESSAGES     ? page->messageorder
           : list == DOCPAGE_ATTRIBUTES ? page->attributeorder
                                        : page->seealsos;
}
