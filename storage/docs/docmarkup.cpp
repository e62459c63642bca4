// docmarkup: documentation pages read as XML trees and written out as markup: a reference page
// as its title, digest, description and the lists it holds; a vignette or tutorial as its
// headings, paragraphs, lists and links.
#include "storage/docs/docmarkup.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "vek_atomtext.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xmltree.h"

namespace {

using Node = const t_xmltree_node;

// Frees the document when it leaves scope.
struct DocmarkupDocument {
    // Null when the document could not be made; docmarkup_frompage checks this before reading into
    // it.
    t_xmltree_document *doc = xmltree_document_new(nullptr, 0, nullptr);
    ~DocmarkupDocument() {
        if (doc) object_free(doc);
    }
};

bool docmarkup_is(Node *n, const char *tag) {
    // Symbols with the same text are the same pointer, so the node type can be compared directly.
    // A null or unnamed node simply does not match.
    return n && n->n_type == gensym("element") && n->n_name &&
           std::strcmp(n->n_name->s_name, tag) == 0;
}

Node *docmarkup_child(Node *parent, const char *tag) {
    // Looks at direct children only and returns the first match. A null parent gives null, so
    // lookups can be chained without checks.
    for (Node *n = parent ? parent->n_firstchild : nullptr; n; n = n->n_nextsibling)
        if (docmarkup_is(n, tag)) return n;
    return nullptr;
}

// The attribute's text; the reader keeps attributes as atoms, which are joined by blanks again.
std::string docmarkup_attr(Node *element, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    auto *e = reinterpret_cast<t_xmltree_element *>(const_cast<t_xmltree_node *>(element));
    // A missing attribute and an empty one both give the empty string, so callers test for that
    // alone.
    if (xmltree_element_getattribute(e, gensym(name), &ac, &av) != 0 || ac <= 0 || !av) {
        if (av) sysmem_freeptr(av);
        return "";
    }
    char *text = nullptr;
    t_atom_long size = 0;
    std::string out;
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_SYM_RAW) == 0 && text) out = text;
    // The text and the atoms are separate allocations that this function has to free; `out`
    // already holds its own copy.
    if (text) sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

// The character data, white space runs made one blank (a leading or trailing run kept as one
// blank, so that words of neighbouring nodes stay apart).
std::string docmarkup_chars(Node *n) {
    // The cast is valid for text and cdata nodes only, so callers check the type first.
    const char *data = reinterpret_cast<const t_xmltree_charnode *>(n)->c_data;
    std::string out;
    bool blank = false;
    for (const char *p = data ? data : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            blank = true;
            continue;
        }
        // The pending blank is written only when another character follows, which folds a run into
        // one: two blanks, "a", a newline and "b" give a blank, "a", a blank and "b".
        if (blank) out += ' ';
        blank = false;
        out += *p;
    }
    return blank ? out + ' ' : out;
}

// Declared ahead because it and docmarkup_element call each other, which is how nested elements
// are followed to any depth.
std::string docmarkup_inline(Node *parent);

std::string docmarkup_trim(const std::string &s) {
    // Looking for blanks is enough, since docmarkup_chars has already turned tabs and line ends
    // into them.
    const size_t from = s.find_first_not_of(' ');
    if (from == std::string::npos) return "";
    return s.substr(from, s.find_last_not_of(' ') - from + 1);
}

// The element's own characters as they read, for an "<o>" that names its class by its text.
std::string docmarkup_rawtext(Node *element) {
    std::string out;
    // Left unescaped on purpose of use: the result goes into a link target, which docmarkup_link
    // escapes itself.
    for (Node *n = element->n_firstchild; n; n = n->n_nextsibling)
        if (n->n_type == gensym("text") || n->n_type == gensym("cdata")) out += docmarkup_chars(n);
    return docmarkup_trim(out);
}

// The text goes in as it is, so callers pass it already escaped.
std::string docmarkup_heading(const std::string &text, int size) {
    return "<font size=\"" + std::to_string(size) + "\"><b>" + text + "</b></font><br />";
}

// One element inside running text.
std::string docmarkup_element(Node *n) {
    // The content is already markup here, with its characters escaped, and must not be escaped
    // again.
    const std::string inner = docmarkup_inline(n);
    const std::string tag = n->n_name->s_name;
    if (tag == "b" || tag == "i" || tag == "u") return "<" + tag + ">" + inner + "</" + tag + ">";
    if (tag == "m" || tag == "at" || tag == "ar" || tag == "code") return "<b>" + inner + "</b>";
    if (tag == "o") {
        const std::string name = docmarkup_attr(n, "name");
        // The name attribute wins over the element's text, so a link can read differently from the
        // object it opens.
        return docmarkup_link("object " + (name.empty() ? docmarkup_rawtext(n) : name), inner);
    }
    if (tag == "br") return "<br />";
    if (tag == "link") {
        const std::string name = docmarkup_attr(n, "name"), type = docmarkup_attr(n, "type");
        // The type picks the page's file extension: the name "intro" with type "vignette" gives
        // the target "page intro.vekvig.xml". Another type adds nothing to the name.
        const std::string ext = type == "tutorial"   ? ".vektut.xml"
                                : type == "refpage"  ? ".vekref.xml"
                                : type == "vignette" ? ".vekvig.xml"
                                                     : "";
        return docmarkup_link("page " + name + ext, inner.empty() ? name : inner);
    }
    // An element not handled above loses its tag but keeps its content, so unfamiliar tags do not
    // hide text.
    return inner;
}

std::string docmarkup_inline(Node *parent) {
    std::string out;
    for (Node *n = parent->n_firstchild; n; n = n->n_nextsibling) {
        // Character data is escaped here, at the one point where it enters running text. Nodes
        // that are neither character data nor named elements, such as comments, add nothing.
        if (n->n_type == gensym("text") || n->n_type == gensym("cdata"))
            out += docmarkup_escaped(docmarkup_chars(n));
        else if (n->n_type == gensym("element") && n->n_name)
            out += docmarkup_element(n);
    }
    return out;
}

// One block of a vignette or tutorial.
std::string docmarkup_block(Node *n) {
    // Needs a named element; callers check n_name before they call.
    const std::string tag = n->n_name->s_name;
    const std::string inner = docmarkup_trim(docmarkup_inline(n));
    if (tag == "h1" || tag == "header1") return docmarkup_heading(inner, kDocmarkupHeadingSize + 2);
    if (tag == "h2" || tag == "header2" || tag == "h3")
        return docmarkup_heading(inner, kDocmarkupHeadingSize);
    if (tag == "bullet" || tag == "li") return "&#8226; " + inner + "<br />";
    if (tag == "p" || tag == "digest" || tag == "description") return inner + "<br /><br />";
    if (tag == "ul" || tag == "ol" || tag == "bulletlist" || tag == "section") {
        std::string out;
        // Only child elements become blocks, so the white space that lays out the source between
        // list items is not printed.
        for (Node *c = n->n_firstchild; c; c = c->n_nextsibling)
            if (c->n_type == gensym("element") && c->n_name) out += docmarkup_block(c);
        // A section adds no break of its own, because the blocks inside it end their own lines.
        return out + (tag == "section" ? "" : "<br />");
    }
    // Other tags are treated as running text, so a link or bold element standing between blocks
    // still shows.
    return docmarkup_element(n);
}

std::string docmarkup_entrylist(Node *root, const char *list, const char *item, const char *title,
                                const char *detail) {
    Node *l = docmarkup_child(root, list);
    std::string out;
    for (Node *n = l ? l->n_firstchild : nullptr; n; n = n->n_nextsibling) {
        if (!docmarkup_is(n, item)) continue;
        std::string name = docmarkup_attr(n, "name");
        // Items that carry a number instead of a name, as inlets and outlets may, are shown by
        // their index.
        if (name.empty()) name = docmarkup_attr(n, "index");
        const std::string type = docmarkup_attr(n, "type");
        // Without a detail tag the item's own content is its description. With one, only that
        // child is read, and an item lacking it shows just its name and type.
        Node *d = detail ? docmarkup_child(n, detail) : n;
        out += "<b>" + docmarkup_escaped(name) + "</b>";
        if (!type.empty()) out += " <i>" + docmarkup_escaped(type) + "</i>";
        const std::string text = d ? docmarkup_trim(docmarkup_inline(d)) : "";
        // The colon appears only with a description: name "x", type "int" and text "size" read as
        // "x int: size", with the name bold and the type italic.
        out += (text.empty() ? "" : ": " + text) + "<br />";
    }
    // The heading is added last, once an item was found, so a missing or empty list leaves no
    // title behind.
    return out.empty() ? out : docmarkup_heading(title, kDocmarkupHeadingSize) + out + "<br />";
}

std::string docmarkup_seealso(Node *root) {
    Node *l = docmarkup_child(root, "seealsolist");
    std::string out;
    for (Node *n = l ? l->n_firstchild : nullptr; n; n = n->n_nextsibling)
        if (docmarkup_is(n, "seealso")) {
            const std::string name = docmarkup_attr(n, "name");
            // An item without a name has nothing to link to and is passed over; if no links
            // remain, the heading is dropped too.
            if (!name.empty())
                out += docmarkup_link("object " + name, docmarkup_escaped(name)) + "<br />";
        }
    return out.empty() ? out : docmarkup_heading("See Also", kDocmarkupHeadingSize) + out;
}

std::string docmarkup_refpage(Node *root) {
    std::string out =
        docmarkup_heading(docmarkup_escaped(docmarkup_attr(root, "name")), kDocmarkupTitleSize);
    // The order of the output is fixed here and does not follow the page: the digest comes before
    // the description wherever they stand, and a missing part is skipped.
    for (const char *block : {"digest", "description"})
        if (Node *n = docmarkup_child(root, block)) out += docmarkup_block(n);
    out += docmarkup_entrylist(root, "arguments", "argument", "Arguments", nullptr);
    out += docmarkup_entrylist(root, "inlets", "inlet", "Inlets", nullptr);
    out += docmarkup_entrylist(root, "outlets", "outlet", "Outlets", nullptr);
    out += docmarkup_entrylist(root, "messages", "message", "Messages", "description");
    out += docmarkup_entrylist(root, "attributes", "attribute", "Attributes", "description");
    return out + docmarkup_seealso(root);
}

std::string docmarkup_article(Node *root) {
    std::string out =
        docmarkup_heading(docmarkup_escaped(docmarkup_attr(root, "name")), kDocmarkupTitleSize);
    for (Node *n = root->n_firstchild; n; n = n->n_nextsibling) {
        if (n->n_type == gensym("element") && n->n_name)
            out += docmarkup_block(n);
        else if (n->n_type == gensym("text") || n->n_type == gensym("cdata"))
            out += docmarkup_escaped(docmarkup_trim(docmarkup_chars(n)));
    }
    return out;
}

Node *docmarkup_root(t_xmltree_document *doc) {
    // Skips what may stand before the root, such as comments. The node belongs to the document and
    // is valid only while that lives.
    for (Node *n = doc->d_node.n_firstchild; n; n = n->n_nextsibling)
        if (n->n_type == gensym("element")) return n;
    return nullptr;
}

} // namespace

std::string docmarkup_escaped(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&#38;" : c == '<' ? "&#60;" : c == '>' ? "&#62;" : std::string(1, c);
    return out;
}

std::string docmarkup_link(const std::string &target, const std::string &text) {
    std::string href;
    // The target is escaped here, with the quote included because it would end the attribute. The
    // link text is passed through, so it must already be markup.
    for (char c : target)
        href += c == '"' ? "&#34;" : c == '&' ? "&#38;" : c == '<' ? "&#60;" : std::string(1, c);
    return "<a href=\"" + href + "\">" + text + "</a>";
}

bool docmarkup_frompage(const char *text, size_t length, std::string &markup, std::string &error) {
    // The comma sets the message and then returns false. On failure `markup` keeps its old value;
    // on success `error` does.
    if (!text || length == 0) return error = "the page is empty", false;
    if (length > kDocmarkupMaxBytes) return error = "the page is too long to be shown", false;
    // Freed on every return below. The nodes go with it, but the markup consists of copied strings
    // and stays valid.
    DocmarkupDocument page;
    if (!page.doc) return error = "no memory to read the page", false;
    if (xmltree_document_readbuffer(page.doc, text, static_cast<t_ptr_int>(length)) != 0)
        return error = "the page is damaged (it is not well-formed XML)", false;
    Node *root = docmarkup_root(page.doc);
    // The name is checked here because the root's name chooses the writer below.
    if (!root || !root->n_name) return error = "the page has no content", false;
    const std::string kind = root->n_name->s_name;
    if (kind == "kvoobject")
        markup = docmarkup_refpage(root);
    else if (kind == "vignette" || kind == "chapter")
        markup = docmarkup_article(root);
    else
        return error = "the page's root element <" + kind + "> is not a documentation page", false;
    return true;
}

bool docmarkup_fromfile(const std::string &path, std::string &markup, std::string &error) {
    // Opened at its end, so that tellg gives the size and an overlong file is refused before it is
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return error = "the page could not be opened", false;
    if (static_cast<size_t>(in.tellg()) > kDocmarkupMaxBytes)
        return error = "the page is too long to be shown", false;
    // Back to the start; reading from the end would give no text.
    in.seekg(0);
    std::ostringstream all;
    // An empty file copies nothing, and docmarkup_frompage then reports the page as empty.
    all << in.rdbuf();
    const std::string text = all.str();
    return docmarkup_frompage(text.data(), text.size(), markup, error);
}
