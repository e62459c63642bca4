// file database content: documentation pages and patchers flattened into the docs table, with
// the tags and descriptions they declare added as metadata.
#include "storage/filedb/filedb_state_internal.h"

#include <cstring>

#include "vek_atom.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_xmltree.h"

namespace {

// Texts kept from pages: titles, descriptions and metadata data.
constexpr size_t kTitleMax = 255;
constexpr size_t kDescriptionMax = 511;
// These limits count bytes and are applied by first_text before db_cleantext trims, so leading
// blanks in a page use up part of the allowance.
constexpr size_t kDatumMax = 4095;

// The box classification of a patcher.
struct BoxFlags {
    // The inlets, spectral and poly flags describe the patcher itself and are set only by
    // top-level boxes; signal, vantel and midi can come from a box at any depth.
    bool inlets = false, spectral = false, poly = false, signal = false, vantel = false,
         midi = false;
};

bool begins(const char *text, const char *head) {
    return !strncmp(text, head, strlen(head));
}

// "midi" and "note" count anywhere in the box text, arguments included, so "notein 2" matches. The
// listed words must equal the whole text.
bool is_midi_word(const char *text) {
    static const char *const kWords[] = {"bendout", "bendin",   "pgmout",  "pgmin",    "polyin",
                                         "polyout", "rtin",     "sysexin", "touchout", "touchin",
                                         "xbendin", "xbendout", "sxformat"};
    if (strstr(text, "midi") || strstr(text, "note")) return true;
    for (const char *w : kWords)
        if (!strcmp(text, w)) return true;
    return false;
}

// White-space runs as one blank, double quotes as single quotes.
void append_flat(std::string &out, const char *text) {
    // The state starts afresh with each call, so runs are collapsed within one text but not across
    // two appended in turn.
    bool inspace = false;
    for (const char *p = text; *p; ++p) {
        bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
        if (space && inspace) continue;
        inspace = space;
        out += space ? ' ' : (*p == '"' ? '\'' : *p);
    }
}

// The first three tests exclude each other, the last two are independent. At top level "in~ 1"
// sets poly and, through the '~', signal; in a subpatcher the same text sets only signal.
void classify_newobj(const char *text, bool top, BoxFlags &f) {
    if (top && (begins(text, "fftin~") || begins(text, "fftout~")))
        f.spectral = true;
    else if (top && (begins(text, "in~") || begins(text, "out~")))
        f.poly = true;
    else if (is_midi_word(text))
        f.midi = true;
    if (begins(text, "qom.")) f.vantel = true;
    if (strchr(text, '~')) f.signal = true;
}

// Declared ahead because walk_box and walk_boxes call each other to descend into subpatchers.
void walk_boxes(t_dictionary *patcher, bool top, BoxFlags &f, std::string &out, size_t limit);

// Adds one box to the flat text and the flags. The class name is written only where it says
// something the text does not: a newobj "metro 500" adds "metro 500 ", while a "toggle" without
// text adds "toggle ". Inlets, outlets, messages and comments add just their text.
void walk_box(t_dictionary *box, bool top, BoxFlags &f, std::string &out, size_t limit) {
    const char *text = nullptr;
    bool hastext = dictionary_getstring(box, gensym("text"), &text) == 0 && text;
    t_symbol *cls = nullptr;
    dictionary_getsym(box, gensym("vekclass"), &cls);
    std::string name = cls ? cls->s_name : "";
    if (name == "inlet" || name == "outlet") {
        if (top) f.inlets = true;
    } else if (name == "newobj") {
        if (hastext) classify_newobj(text, top, f);
    } else if (name != "message" && name != "comment") {
        out += name + " ";
    }
    if (hastext) {
        append_flat(out, text);
        out += ' ';
    }
    // Contents of a subpatcher follow the text of its box, with top set to false so that its
    // inlets do not classify the outer patcher.
    t_dictionary *sub = nullptr;
    if (dictionary_getdictionary(box, gensym("patcher"), &sub) == 0 && sub)
        walk_boxes(sub, false, f, out, limit);
    // Trimmed after each box rather than stopping the walk, so later boxes can still set flags
    // once the text is full.
    if (out.size() > limit) out.resize(limit);
}

void walk_boxes(t_dictionary *patcher, bool top, BoxFlags &f, std::string &out, size_t limit) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(patcher, gensym("boxes"), &ac, &av) != 0) return;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (av[i].a_type != ATOM_OBJ || !av[i].a_value.w_obj) continue;
        // The class has to be checked before the cast below, as an object atom alone does not
        // prove that the entry is a dictionary.
        if (!object_classname_compare(av[i].a_value.w_obj, gensym("dictionary"))) continue;
        auto entry = reinterpret_cast<t_dictionary *>(av[i].a_value.w_obj);
        t_dictionary *box = nullptr;
        if (dictionary_getdictionary(entry, gensym("box"), &box) == 0 && box)
            walk_box(box, top, f, out, limit);
    }
}

void add_tag(t_symbol *name, t_symbol *kind, const char *tag) {
    db_addmetadata(name->s_name, kind->s_name, 0, "tag", tag, true);
}

// Spectral outranks poly, and poly outranks inlets, so a patcher gets at most one of those three
// tags. One with both "in~" and an inlet at top level is tagged "poly", and neither "abstraction"
// nor "xol". The two zif kinds are tagged by kind alone, without looking at the flags.
void add_patcher_tags(const BoxFlags &f, t_symbol *name, t_symbol *kind) {
    std::string k = kind->s_name;
    if (k == "zifdsp" || k == "zifjit") {
        add_tag(name, kind, "zif");
        add_tag(name, kind, k == "zifdsp" ? "dsp" : "vantel");
        return;
    }
    if (k != "patcher") return;
    if (f.spectral)
        add_tag(name, kind, "pfft");
    else if (f.poly)
        add_tag(name, kind, "poly");
    else if (f.inlets)
        add_tag(name, kind, "abstraction");
    if (f.midi) add_tag(name, kind, "midi");
    if (f.vantel) add_tag(name, kind, "vantel");
    if (f.signal && !f.spectral && !f.poly) add_tag(name, kind, "xol");
}

// --- documentation pages ---

struct PageKind {
    // Serves three uses that must agree: the kind passed to db_indexdocxml, the type stored in
    // docs, and the role name under which descriptions are filed.
    const char *kind;
    // Element whose "name" and "private" attributes speak for the page.
    const char *root;
    // Element whose leading text becomes the description.
    const char *description;
};

constexpr PageKind kPages[] = {
    {"reffile", "kvoobject", "digest"},
    {"tutorial", "chapter", "header"},
    {"vignette", "vignette", "header1"},
};

const PageKind *page_kind(const char *kind) {
    for (const PageKind &p : kPages)
        if (!strcmp(p.kind, kind)) return &p;
    return nullptr;
}

// The document flag has to fit the node: true for the document's own node, false for an element,
// whose descendants are then searched. Gives null when nothing matches.
t_xmltree_node *first_named(t_xmltree_node *x, const char *name, bool document) {
    t_linklist *list = document ? xmltree_document_getelementsbytagname(x, gensym(name))
                                : xmltree_element_getelementsbytagname(x, gensym(name));
    if (!list) return nullptr;
    auto first = static_cast<t_xmltree_node *>(linklist_getindex(list, 0));
    // Only the list is let go here; the node stays part of the document and is still used by the
    // caller.
    linklist_chuck(list);
    return first;
}

std::string attribute_text(t_xmltree_node *element, const char *name) {
    t_symbol *value = xmltree_element_getattribute_sym(element, gensym(name));
    return value ? value->s_name : "";
}

// The data of the element's first child when it is a text node, at most max characters.
bool first_text(t_xmltree_node *element, size_t max, std::string *out) {
    // A null element is accepted, so the result of first_named can be passed straight in. On false
    // the output is left untouched.
    t_xmltree_node *child = element ? element->n_firstchild : nullptr;
    if (!child || child->n_type != gensym("text")) return false;
    auto *text = reinterpret_cast<t_xmltree_charnode *>(child);
    *out = std::string(text->c_data ? text->c_data : "").substr(0, max);
    return true;
}

bool read_page(t_xmltree_document *doc, const char *filename, t_pathid path) {
    t_filehandle *fh = nullptr;
    if (path_opensysfile(filename, path, &fh, PATH_READ_PERM) != 0) {
        error("pathcache: could not open file %s", filename);
        return false;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        // The count is both the room offered and the bytes received, so it must be set again for
        // each read.
        t_ptr_size count = sizeof chunk;
        if (sysfile_read(fh, &count, chunk) != 0 || count == 0) break;
        text.append(chunk, count);
    }
    sysfile_close(fh);
    std::string lf;
    // Brings line ends to a single LF: a CR before an LF is dropped, a lone CR is replaced.
    // "a\r\nb\rc" becomes "a\nb\nc".
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r')
            lf += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            lf += '\n';
    if (xmltree_document_readbuffer(doc, lf.c_str(), static_cast<t_ptr_int>(lf.size())) != 0) {
        error("pathcache: could not parse xml document %s", filename);
        return false;
    }
    return true;
}

// Joins the text nodes of the whole page in list order with a blank between them, flattening each
// as append_flat does: nodes "a  b" and "c" give "a b c". A node without data adds only its
// separator.
std::string page_text(t_xmltree_document *doc) {
    std::string out;
    t_linklist *texts = xmltree_document_getelementsbytagname(&doc->d_node, gensym("text"));
    for (t_atom_long i = 0, n = texts ? linklist_getsize(texts) : 0; i < n; ++i) {
        auto *node = static_cast<t_xmltree_charnode *>(linklist_getindex(texts, i));
        if (i) out += ' ';
        bool inspace = false;
        for (const char *p = node->c_data ? node->c_data : ""; *p; ++p) {
            bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
            if (space && inspace) continue;
            inspace = space;
            out += space ? ' ' : (*p == '"' ? '\'' : *p);
        }
    }
    if (texts) linklist_chuck(texts);
    return out;
}

// The metadata elements of the root's first "metadatalist"; the object name of the last one.
std::string page_metadata(t_xmltree_node *root, const std::string &rootname) {
    std::string last;
    t_xmltree_node *list = first_named(root, "metadatalist", false);
    t_linklist *items =
        list ? xmltree_element_getelementsbytagname(list, gensym("metadata")) : nullptr;
    for (t_atom_long i = 0, n = items ? linklist_getsize(items) : 0; i < n; ++i) {
        auto *m = static_cast<t_xmltree_node *>(linklist_getindex(items, i));
        std::string object = attribute_text(m, "object");
        if (object.empty()) object = rootname;
        std::string role = attribute_text(m, "kind");
        if (role.empty()) role = "object";
        t_atom_long roleid = 0;
        // An entry whose role is not known is skipped whole and does not count as the last object.
        if (!db_rolelookup(role.c_str(), &roleid, nullptr)) continue;
        last = object;
        std::string datum;
        datum = first_text(m, kDatumMax, &datum) ? db_cleantext(datum) : "no value";
        // These rows carry object id 0 and are tied to their object by name and role id instead.
        // The three bound values fill the "?" marks in order, while the role id is formatted into
        // the statement.
        db_querybound(nullptr, {object, attribute_text(m, "name"), datum},
                      "INSERT INTO metadata ('object_id_ext', 'object_name', 'object_role_id_ext', "
                      "'class', 'data') VALUES \t\t\t\t\t\t\t\t\t( 0, ?, %ld, ?, ? )",
                      static_cast<long>(roleid));
    }
    if (items) linklist_chuck(items);
    return last;
}

void insert_description(const std::string &object, t_atom_long role, const std::string &data) {
    db_querybound(nullptr, {object, data},
                  "INSERT INTO metadata ('object_id_ext', 'object_name', 'object_role_id_ext', "
                  "'class', 'data') VALUES \t\t\t\t\t\t  ( 0, ?, %ld, 'description', ? )",
                  static_cast<long>(role));
}

// Gives 0 for an unknown role, because db_rolelookup leaves the preset value alone on a miss.
t_atom_long role_id(const char *name) {
    t_atom_long role = 0;
    db_rolelookup(name, &role, nullptr);
    return role;
}

// A reference page yields two rows: the digest filed under the object, and "<object> reference"
// filed under the page's file name. Other pages yield one row, under the role of their own kind.
void add_description(const PageKind &page, const char *filename, const std::string &object,
                     const std::string &description) {
    if (!strcmp(page.kind, "reffile")) {
        insert_description(object, role_id("object"), description);
        insert_description(filename, role_id("reffile"), object + " reference");
        return;
    }
    insert_description(object, role_id(page.kind), description);
}

void index_page(t_xmltree_document *doc, const PageKind &page, const char *filename,
                t_atom_long objectid, t_symbol *objectname) {
    t_xmltree_node *root = first_named(&doc->d_node, page.root, true);
    // A private page stores nothing at all. A page without the expected root goes on, with its
    // file name as title.
    if (root && xmltree_element_getattribute_long(root, gensym("private"))) return;
    std::string rootname = root ? attribute_text(root, "name") : "";
    std::string title = rootname;
    // A reference page for "abc" is titled "abc Reference"; other kinds use the root's name as it
    // is.
    if (!title.empty() && !strcmp(page.kind, "reffile"))
        title = (rootname + " Reference").substr(0, kTitleMax);
    if (title.empty()) title = filename;
    std::string description;
    if (first_text(first_named(&doc->d_node, page.description, true), kDescriptionMax,
                   &description))
        description = db_cleantext(description);
    std::string text = page_text(doc);
    if (!text.empty()) db_storedoc(objectid, title.c_str(), page.kind, text.c_str());
    std::string last = root && !strcmp(page.root, "kvoobject") ? page_metadata(root, rootname) : "";
    // The description goes to the object named by the last accepted metadata entry, else to the
    // name the caller gave, even if that is empty.
    if (last.empty()) last = objectname ? objectname->s_name : "";
    if (!description.empty()) add_description(page, filename, last, description);
}

} // namespace

// Trims blanks, tabs and line feeds at both ends and turns double quotes into single ones; white
// space inside stays. Text that is all white space gives an empty string, and that early return is
// needed since substr would throw on npos.
std::string db_cleantext(const std::string &text) {
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\n");
    std::string out = text.substr(start, end - start + 1);
    for (char &c : out)
        if (c == '"') c = '\'';
    return out;
}

// Keeps one row per title, type and object id by looking first and then updating or inserting, so
// indexing a page again replaces its text. A failed lookup leaves a null result, counts as no row
// and leads to the insert.
void db_storedoc(t_atom_long objectid, const char *title, const char *type, const char *text) {
    t_object *engine = db_engine();
    if (!engine) return;
    t_object *result = nullptr;
    db_querysafe(&result, {title, type},
                 "SELECT DISTINCT doc_id FROM docs WHERE doc_title = ? AND doc_type = ? AND "
                 "object_id_ext = %ld",
                 static_cast<long>(objectid));
    bool exists = sqlresult_numrecords(result) > 0;
    if (result) object_free(result);
    if (exists)
        db_querysafe(nullptr, {text, title, type},
                     "UPDATE docs SET doc_content = ? WHERE doc_title = ? AND doc_type = ? AND "
                     "object_id_ext = %ld",
                     static_cast<long>(objectid));
    else
        db_querysafe(nullptr, {title, type, text},
                     "INSERT INTO docs (doc_title, doc_type, doc_content, object_id_ext) VALUES "
                     "(?, ?, ?, %ld) ",
                     static_cast<long>(objectid));
}

void db_indexpatchercontent(t_pathid path, const char *filename, t_atom_long objectid,
                            t_symbol *objectname, t_symbol *kind) {
    BoxFlags flags;
    t_atom_ulong size = 0;
    t_dictionary *d = nullptr;
    // The file size is fetched first because it also caps the flattened text; a failure there
    // skips reading the dictionary.
    bool readable = path_getfilesize(filename, path, &size) == 0 &&
                    dictionary_read(filename, path, &d) == 0 && d;
    t_symbol *name = objectname && objectname->s_name[0] ? objectname : gensym(filename);
    if (readable) {
        std::string text;
        t_dictionary *patcher = nullptr;
        if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher)
            walk_boxes(patcher, true, flags, text, static_cast<size_t>(size));
        db_storedoc(objectid, name->s_name, kind->s_name, text.c_str());
    }
    // Freed only after the walk, which reads strings held by the dictionary; the text and flags
    // are separate copies.
    if (d) object_free(d);
    // Runs even when the file could not be read: the flags are then all false, so a "patcher" gets
    // no tags but the zif kinds still get theirs.
    add_patcher_tags(flags, name, kind);
}

// Kinds without an entry in kPages, and a null kind, are ignored before anything is opened.
void db_indexdocxml(const char *filename, t_pathid path, t_atom_long objectid, t_symbol *objectname,
                    t_symbol *kind) {
    if (!db_engine()) return;
    const PageKind *page = page_kind(kind ? kind->s_name : "");
    if (!page) return;
    t_xmltree_document *doc = xmltree_document_new(nullptr, 0, nullptr);
    if (!doc) {
        error("pathcache: could not create xmltree doc");
        return;
    }
    if (read_page(doc, filename, path)) index_page(doc, *page, filename, objectid, objectname);
    // Reached whether or not the page could be read. Nodes found by index_page must not be used
    // after this, which is why it copies texts into strings.
    object_free(doc);
}
