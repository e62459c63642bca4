// XML document reading: expat's handlers build the tree below the document; files and buffers
// are parsed whole, and a parse error is posted with its line.
#include "storage/xml/xmltree_internal.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Elements open at once at most: every walk of the tree (freeing, writing, printing) recurses
// once per level, so a hostile text cannot reach the end of a thread's stack through them.
constexpr t_atom_long kMaxDepth = 512;
// Bytes of the erroneous line quoted after a parse error.
constexpr size_t kErrorLineMax = 255;

// Encodings a document keeps as its declared one. A name outside this list, or none at all, leaves
// d_declared at 0 and d_encoding at utf-8.
const char *const kEncodings[] = {"utf-8", "utf-16", "iso-8859-1", "us-ascii"};

// expat reads the names of an ISO-8859-1 or UTF-16 text through its Latin-1 table, which takes
// the letters U+00AA, U+00B5 and U+00BA; XML 1.0 names hold none of them and expat refuses them
// in UTF-8, so a name with one could be written in no form that reads back.
const char *const kLatin1TableLetters[] = {"\xC2\xAA", "\xC2\xB5", "\xC2\xBA"};

// The handlers get the document as an untyped pointer because set_handlers passes it to expat as
// user data.
t_xmltree_document *doc(void *x) {
    return static_cast<t_xmltree_document *>(x);
}

// Symbols are compared by address, so each name goes through gensym first. A null encoding is
// refused before the search.
bool accepted(t_symbol *encoding) {
    return encoding && std::any_of(std::begin(kEncodings), std::end(kEncodings),
                                   [encoding](const char *e) { return encoding == gensym(e); });
}

// This only records the encoding; it has no effect on how the text is decoded. "windows-1252", for
// example, gives d_declared 0 and d_encoding utf-8.
void declare(t_xmltree_document *x, t_symbol *encoding) {
    x->d_declared = accepted(encoding) ? 1 : 0;
    x->d_encoding = x->d_declared ? encoding : xmltree_syms().utf8;
}

void xml_decl(void *x, const XML_Char *, const XML_Char *encoding, int) {
    declare(doc(x), encoding ? gensym(encoding) : nullptr);
}

// The current node takes child, which becomes current when it opens a level.
void enter(t_xmltree_document *d, t_xmltree_node *child) {
    // The append comes first because it needs the old d_current as parent. Each call must be
    // matched by one xmltree_document_xmlparse_element_end, which undoes both the depth and the
    // current node.
    xmltree_node_appendchild(d->d_current, child);
    d->d_depth++;
    d->d_current = child;
}

// XML_FALSE makes the stop final: XML_Parse returns an error and parse goes on to report_error. A
// refused text therefore posts two messages, the reason from the caller and then the place. It
// needs d_parser, so it works only from a handler while parse is running.
void stop(t_xmltree_document *d) {
    XML_StopParser(static_cast<XML_Parser>(d->d_parser), XML_FALSE);
}

// True (posted, parsing stopped) when the name holds a letter that XML 1.0 names never hold.
bool refused_name(t_xmltree_document *d, const char *name) {
    // A byte search is enough here: 0xC2 occurs in UTF-8 only as the first byte of a two-byte
    // character, so a match is the letter itself and not part of another one.
    auto in_name = [name](const char *letter) { return std::strstr(name, letter) != nullptr; };
    if (!name ||
        std::none_of(std::begin(kLatin1TableLetters), std::end(kLatin1TableLetters), in_name))
        return false;
    error("xmltree_document: %s is not an XML name", name);
    stop(d);
    return true;
}

// expat's attribute array alternates names and values and ends with a null. Stepping by two tests
// the names only; a value may hold these letters.
bool refused_names(t_xmltree_document *d, const char *name, const XML_Char **attributes) {
    if (refused_name(d, name)) return true;
    for (const XML_Char **a = attributes; a && a[0]; a += 2)
        if (refused_name(d, a[0])) return true;
    return false;
}

// The document has room for one instruction, outside the tree: a later one replaces an earlier
// one, and its place among the nodes is not kept.
void xml_instruction(void *x, const XML_Char *target, const XML_Char *data) {
    t_xmltree_document *d = doc(x);
    if (refused_name(d, target)) return;
    d->d_hasinstruction = 1;
    d->d_target = gensym(target ? target : "");
    d->d_data = gensym(data ? data : "");
}

// Tested before a level is entered: at depth 511 one more element may open and makes 512, at 512
// the next is refused. CDATA sections count as levels too.
bool too_deep(t_xmltree_document *d) {
    if (d->d_depth < kMaxDepth) return false;
    error("xmltree_document: elements nested deeper than %ld", static_cast<long>(kMaxDepth));
    stop(d);
    return true;
}

// Runs after the element has been entered. If an attribute cannot be made, the remaining ones are
// left out but the element stays open, so its end event still finds the level to close.
void add_attributes(t_xmltree_document *d, t_xmltree_element *e, const XML_Char **attributes) {
    for (const XML_Char **a = attributes; a && a[0] && a[1]; a += 2) {
        t_xmltree_attribute *attr = xmltree_attribute_make(gensym(a[0]), d);
        if (!attr) return;
        xmltree_node_setnodevalasstring(&attr->a_node, a[1]);
        attr->a_specified = 1;
        xmltree_element_setattributenode(e, attr);
    }
}

void report_error(XML_Parser p, const char *text, t_ptr_int length, const char *filename) {
    XML_Index at = XML_GetCurrentByteIndex(p);
    const char *message = XML_ErrorString(XML_GetErrorCode(p));
    // expat gives -1 when it has no position. Clamping to the range 0 to length keeps the line
    // count and the quoted text inside the buffer.
    auto offset = static_cast<t_ptr_int>(std::clamp<XML_Index>(at, 0, length));
    if (filename)
        error("xmltree_document: error reading file %s at byte offset %d / %s", filename,
              static_cast<int>(offset), message ? message : "");
    else
        error("xmltree_document: error reading buffer at byte offset %d / %s",
              static_cast<int>(offset), message ? message : "");
    long line = 1 + static_cast<long>(std::count(text, text + offset, '\n'));
    std::string rest;
    for (t_ptr_int i = offset; i < length && rest.size() < kErrorLineMax; i++) {
        if (text[i] == '\r' || text[i] == '\n') break;
        rest.push_back(text[i]);
    }
    error("line (%ld): %s", line, rest.c_str());
}

void set_handlers(XML_Parser p, t_xmltree_document *x) {
    XML_SetUserData(p, x);
    XML_SetXmlDeclHandler(p, xml_decl);
    XML_SetElementHandler(p, xmltree_document_xmlparse_element_start,
                          xmltree_document_xmlparse_element_end);
    // Having a default handler also makes expat stop expanding entities defined in the document's
    // own DTD: a reference to one goes to this handler, which ignores it. Without it, nested
    // definitions could blow a short text up to a huge one.
    XML_SetDefaultHandler(p, xmltree_document_xmlparse_default);
    XML_SetCharacterDataHandler(p, xmltree_document_xmlparse_characterdata);
    XML_SetCommentHandler(p, xmltree_document_xmlparse_comment);
    XML_SetDoctypeDeclHandler(p, xmltree_document_xmlparse_doctype_start,
                              xmltree_document_xmlparse_doctype_end);
    XML_SetCdataSectionHandler(p, xmltree_document_xmlparse_cdata_start,
                               xmltree_document_xmlparse_cdata_end);
    XML_SetProcessingInstructionHandler(p, xml_instruction);
}

// Parses the whole text into the document; 0, -1 (posted) or -4. Neither a converter nor an
// encoding is given to expat: it hands every text over in UTF-8, whatever the file declares.
t_errcode parse(t_xmltree_document *x, const char *text, t_ptr_int length, const char *filename) {
    // Parsing starts at the document node itself, so top-level nodes become its direct children.
    // After an error the nodes built so far stay in the tree.
    x->d_current = &x->d_node;
    x->d_depth = 0;
    // XML_Parse takes its length as an int, so a longer text has to be refused before the cast
    // below.
    if (length > INT_MAX) {
        error("xmltree_document: text of %ld bytes is too long to read", static_cast<long>(length));
        return VEK_ERR_GENERIC;
    }
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        error("xmltree_document: could not allocate memory for parser");
        return VEK_ERR_OUT_OF_MEM;
    }
    set_handlers(p, x);
    x->d_parser = p;
    t_errcode r = VEK_ERR_NONE;
    // The text is passed in one final call, so expat also reports what is missing at its end, such
    // as an element left open or a text without any element.
    if (XML_Parse(p, text, static_cast<int>(length), XML_TRUE) == XML_STATUS_ERROR) {
        // The error code and position are read from the parser, so this must come before
        // XML_ParserFree.
        report_error(p, text, length, filename);
        r = VEK_ERR_GENERIC;
    }
    x->d_parser = nullptr;
    x->d_current = &x->d_node;
    XML_ParserFree(p);
    return r;
}

// A symbol as first argument is looked up in the search path, and a failed lookup does not fall
// back to the dialog. With anything else the user is asked. The name buffer must hold
// MAX_PATH_CHARS bytes.
bool choose_file(t_atom_long argc, t_atom *argv, char *name, t_pathid *path) {
    t_fourcc type = 0;
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYM && argv[0].a_value.w_sym) {
        strncpy_zero(name, argv[0].a_value.w_sym->s_name, MAX_PATH_CHARS);
        return locatefile_extended(name, path, &type, nullptr, 0) == 0;
    }
    return open_dialog(name, path, &type, nullptr, 0) == 0;
}

// The file stays open; the caller closes it. The handle with the text is freed on success and
// failure alike.
t_errcode read_open_file(t_xmltree_document *x, t_filehandle *f, const char *name, t_pathid path) {
    t_handle *h = sysmem_newhandle(0);
    if (!h) {
        error("xmltree_document: could not allocate buffer for reading file");
        return VEK_ERR_GENERIC;
    }
    t_errcode r = sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_LF | SYSFILE_TEXT_RAW);
    if (r == VEK_ERR_NONE) {
        char full[MAX_PATH_CHARS];
        // The full path is used only in error messages, so the plain name will do when it cannot
        // be built.
        if (path_topathname(path, name, full) != 0) strncpy_zero(full, name, MAX_PATH_CHARS);
        t_ptr_size size = sysmem_handlesize(h);
        r = parse(x, h->h_data ? h->h_data : "", static_cast<t_ptr_int>(size), full);
    } else {
        error("xmltree_document: could not read file %s", name);
    }
    sysmem_freehandle(h);
    return r;
}

} // namespace

// Both checks come before any node is made, so a refused element leaves nothing to free.
void xmltree_document_xmlparse_element_start(void *x, const char *name, const char **attributes) {
    t_xmltree_document *d = doc(x);
    if (too_deep(d) || refused_names(d, name, attributes)) return;
    t_xmltree_element *e = xmltree_element_make(gensym(name), d);
    if (!e) return stop(d); // a level not entered may not be left
    enter(d, e);
    add_attributes(d, e, attributes);
}

void xmltree_document_xmlparse_element_end(void *x, const char *) {
    t_xmltree_document *d = doc(x);
    d->d_depth--;
    // After a stop in the start handler, expat still delivers the end of an empty element such as
    // <a/>. The current node may then be the document, which has no parent, and the fallback keeps
    // d_current from becoming null.
    d->d_current = d->d_current->n_parent ? d->d_current->n_parent : &d->d_node;
}

void xmltree_document_xmlparse_cdata_end(void *x) {
    xmltree_document_xmlparse_element_end(x, nullptr);
}

// expat may deliver one run of text in several pieces, and the text is not zero-terminated.
// "a&amp;b" can come as "a", "&" and "b"; each piece is added to the text node that is the last
// child, giving one node "a&b". An element or comment in between starts a new text node.
void xmltree_document_xmlparse_characterdata(void *x, const char *text, int length) {
    t_xmltree_document *d = doc(x);
    t_xmltree_node *at = d->d_current;
    // The cast relies on c_node being the first member of t_xmltree_charnode.
    if (at->n_type == xmltree_syms().cdata) {
        xmltree_charnode_appendlen(reinterpret_cast<t_xmltree_charnode *>(at), text, length);
        return;
    }
    t_xmltree_node *last = at->n_lastchild;
    if (last && last->n_type == xmltree_syms().text) {
        xmltree_charnode_appendlen(reinterpret_cast<t_xmltree_charnode *>(last), text, length);
        return;
    }
    if (t_xmltree_charnode *t = xmltree_charnode_make(xmltree_syms().text, text, length, d))
        xmltree_node_appendchild(at, &t->c_node);
}

// A comment opens no level, so d_current and the depth stay as they are. One before the root
// element lands directly below the document.
void xmltree_document_xmlparse_comment(void *x, const char *text) {
    t_xmltree_document *d = doc(x);
    t_ptr_int length = text ? static_cast<t_ptr_int>(std::strlen(text)) : 0;
    if (t_xmltree_charnode *c = xmltree_charnode_make(xmltree_syms().comment, text, length, d))
        xmltree_node_appendchild(d->d_current, &c->c_node);
}

// The section is entered as a level so that the character data that follows goes into it and not
// into a neighbouring text node. An empty section still leaves a node.
void xmltree_document_xmlparse_cdata_start(void *x) {
    t_xmltree_document *d = doc(x);
    if (too_deep(d)) return;
    t_xmltree_charnode *c = xmltree_charnode_make(xmltree_syms().cdata, nullptr, 0, d);
    if (!c) return stop(d);
    enter(d, &c->c_node);
}

void xmltree_document_xmlparse_default(void *, const char *, int) {}

// Document type declarations are read past; the tree gets no node for them.
void xmltree_document_xmlparse_doctype_start(void *, const char *, const char *, const char *,
                                             int) {}

void xmltree_document_xmlparse_doctype_end(void *) {}

t_errcode xmltree_document_readbuffer(t_xmltree_document *x, const char *text, t_ptr_int length) {
    if (!x || !text || length < 0) return VEK_ERR_GENERIC;
    // Callers may count the terminating zero, which expat would refuse as a character: length 5
    // for "<a/>" becomes 4. Nodes already below the document stay, and the new ones follow them.
    if (length > 0 && text[length - 1] == 0) length--;
    return parse(x, text, length, nullptr);
}

t_errcode xmltree_document_read(t_xmltree_document *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (!x) return VEK_ERR_GENERIC;
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    if (!choose_file(argc, argv, name, &path)) return VEK_ERR_GENERIC;
    t_filehandle *f = nullptr;
    // The file is opened before the document is touched, so a cancelled dialog or a file that
    // cannot be opened leaves the old tree, name and path in place.
    if (path_opensysfile(name, path, &f, 1) != 0 || !f) return VEK_ERR_GENERIC;
    x->d_filename = gensym(name);
    x->d_path = path;
    // From here on the old tree is gone, even if reading or parsing then fails.
    xmltree_node_removeallchildren(&x->d_node);
    t_errcode r = read_open_file(x, f, name, path);
    sysfile_close(f);
    return r;
}

// An encoding that is not accepted is no error: the document falls back to utf-8, just as when a
// text is read.
t_errcode xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding) {
    if (!x) return VEK_ERR_GENERIC;
    declare(x, encoding);
    return VEK_ERR_NONE;
}

// Fills the same single slot as an instruction found while parsing. Null arguments become the
// empty symbol, so neither field is ever set to null here.
t_errcode xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target,
                                                       t_symbol *data) {
    if (!x) return VEK_ERR_GENERIC;
    x->d_hasinstruction = 1;
    x->d_target = target ? target : xmltree_syms().empty;
    x->d_data = data ? data : xmltree_syms().empty;
    return VEK_ERR_NONE;
}

// Setter of the "filename" attribute. It changes the stored name only and opens no file; a call
// without a symbol clears the name.
t_errcode xmltree_document_filename(t_xmltree_document *x, void *, t_atom_long argc, t_atom *argv) {
    if (!x) return VEK_ERR_GENERIC;
    bool sym = argc > 0 && argv && argv[0].a_type == ATOM_SYM && argv[0].a_value.w_sym;
    x->d_filename = sym ? argv[0].a_value.w_sym : xmltree_syms().empty;
    return VEK_ERR_NONE;
}
