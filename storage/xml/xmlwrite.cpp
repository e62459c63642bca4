// XML document writing and printing: the fixed indented layout (TAB per level, LF line ends),
// the four escapes and their reverse, and the console outline.
#include "storage/xml/xmltree_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_charset.h"
#include "vek_fileformat.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Turns a tree of nodes into XML bytes for a file, or into an outline on the console. A document
// is first built whole as UTF-8 in an XmlOut, with write_node and write_element calling each other
// down the tree, and is then converted to its own encoding. The highest code of that encoding is
// set before any text is written, so that escape can turn what will not fit into references.
// Saving builds these bytes before it creates the file. The reverse of the four escapes stands
// apart and works on plain strings.
constexpr t_fourcc kTextType = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr size_t kPrintValueMax = 1023;
constexpr unsigned kAllCodes = 0x10FFFF;

struct Entity {
    char c;
    const char *text;
};
constexpr Entity kEntities[] = {{'"', "&quot;"}, {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};

// The text being written and the highest character code its encoding holds; text and
// attribute values write higher codes as character references.
struct XmlOut {
    // Holds UTF-8 until the whole document is built; any conversion comes afterwards.
    std::string text;
    unsigned maxcode = kAllCodes;
};

bool is_blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool is_trailing_blank(char c) {
    return is_blank(c) || c == '\v' || c == '\f';
}

// The code of the UTF-8 sequence at s (n bytes left) and its length; 0 bytes when malformed.
unsigned decode(const unsigned char *s, size_t n, size_t *used) {
    // The lead byte gives the number of bytes that follow. A stray continuation byte (0x80 to
    // 0xBF) gives 0 and so counts as malformed.
    int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : s[0] >= 0xC0 ? 1 : 0;
    *used = 0;
    if (extra == 0 || static_cast<size_t>(extra) >= n) return 0;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. E2
    // 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
    unsigned code = s[0] & (0x3Fu >> extra);
    for (int i = 1; i <= extra; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (s[i] & 0x3Fu);
    }
    *used = static_cast<size_t>(extra) + 1;
    return code;
}

// A reader turns a raw tab, line feed or carriage return in an attribute value into a space;
// written as character references they read back as themselves.
constexpr Entity kAttributeBlanks[] = {{'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}};

// The four escapes apply to text and attribute values alike, so a quote in plain text is also
// written as &quot;. Null means the character has no entity.
const char *entity_of(char c, bool attribute) {
    for (const Entity &k : kEntities)
        if (c == k.c) return k.text;
    if (attribute)
        for (const Entity &k : kAttributeBlanks)
            if (c == k.c) return k.text;
    return nullptr;
}

// Entities go first, then references for codes above maxcode; everything else is copied byte by
// byte. With maxcode at kAllCodes nothing is decoded, so UTF-8 passes through as it is.
void escape(XmlOut *o, const char *s, size_t n, bool attribute = false) {
    for (size_t i = 0; i < n; i++) {
        if (const char *entity = entity_of(s[i], attribute)) {
            o->text += entity;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        size_t used = 0;
        unsigned code = c >= 0x80 && o->maxcode < kAllCodes
                            ? decode(reinterpret_cast<const unsigned char *>(s + i), n - i, &used)
                            : 0;
        // With us-ascii, C3 A9 decodes to 233, above 127, and is written as "&#233;". Malformed
        // bytes have used at 0 and are copied. When a sequence fits, its lead byte is copied here
        // and its other bytes follow in later rounds, since decode rejects them as lead bytes.
        if (used && code > o->maxcode) {
            o->text += "&#" + std::to_string(code) + ";";
            // The loop adds the last step itself, so one less than the sequence length is skipped.
            i += used - 1;
        } else {
            o->text.push_back(s[i]);
        }
    }
}

void indent(XmlOut *o, t_atom_long depth) {
    // A negative depth, which a caller of xmltree_node_write may pass, counts as 0 instead of
    // becoming a huge size.
    o->text.append(static_cast<size_t>(depth > 0 ? depth : 0), '\t');
}

// Each trimmed line goes on its own indented line, so the original line ends and outer blanks are
// not kept. Text made up of blanks alone writes nothing.
void write_text(XmlOut *o, const t_xmltree_charnode *x, t_atom_long depth) {
    std::vector<std::string> lines;
    xmltree_text_lines(x, &lines);
    for (const std::string &line : lines) {
        indent(o, depth);
        escape(o, line.data(), line.size());
        o->text.push_back('\n');
    }
}

// The data of a CDATA section; a "]]>" inside it is split over two sections.
void write_cdata(XmlOut *o, const t_xmltree_charnode *x, t_atom_long depth) {
    std::string data(x->c_data ? x->c_data : "", static_cast<size_t>(x->c_length));
    // The replacement is 15 characters long, and stepping over it keeps the search from finding
    // the "]]>" just inserted. The data "a]]>b" comes out as "<![CDATA[a]]]]><![CDATA[>b]]>",
    // which reads back as "a" with "]]" and then ">b".
    for (size_t at = 0; (at = data.find("]]>", at)) != std::string::npos; at += 15)
        data.replace(at, 3, "]]]]><![CDATA[>");
    indent(o, depth);
    o->text += "<![CDATA[" + data + "]]>\n";
}

void write_comment(XmlOut *o, const t_xmltree_charnode *x, t_atom_long depth) {
    indent(o, depth);
    o->text += "<!--";
    o->text.append(x->c_data ? x->c_data : "", static_cast<size_t>(x->c_length));
    o->text += "-->\n";
}

// Declared ahead because write_element calls it for the children, and it calls write_element in
// turn.
void write_node(XmlOut *o, const t_xmltree_node *x, t_atom_long depth);

void write_element(XmlOut *o, const t_xmltree_node *x, t_atom_long depth) {
    indent(o, depth);
    o->text += "<";
    o->text += x->n_name->s_name;
    std::string value;
    for (t_linklist_node *n = x->n_attributes ? x->n_attributes->l_head : nullptr; n;
         n = n->n_next) {
        auto *a = static_cast<const t_xmltree_node *>(n->n_item);
        xmltree_node_valuetext(a, &value);
        o->text += " ";
        o->text += a->n_name->s_name;
        o->text += "=\"";
        escape(o, value.data(), value.size(), true);
        o->text += "\"";
    }
    // An element without children closes itself on the same line; otherwise the end tag stands on
    // its own line at the depth of the start tag.
    if (!x->n_firstchild) {
        o->text += " />\n";
        return;
    }
    o->text += ">\n";
    for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling)
        write_node(o, c, depth + 1);
    indent(o, depth);
    o->text += "</";
    o->text += x->n_name->s_name;
    o->text += ">\n";
}

void write_node(XmlOut *o, const t_xmltree_node *x, t_atom_long depth) {
    const XmlTreeSyms &s = xmltree_syms();
    // The cast is made before the type is known, but the result is used just for the three
    // character types tested below. Any other type is written as an element.
    auto *c = reinterpret_cast<const t_xmltree_charnode *>(x);
    if (x->n_type == s.text)
        write_text(o, c, depth);
    else if (x->n_type == s.cdata)
        write_cdata(o, c, depth);
    else if (x->n_type == s.comment)
        write_comment(o, c, depth);
    else
        write_element(o, x, depth);
}

// Encodings are compared as symbols, by pointer. Any name other than these two gets the full
// range, so its text is written without references.
unsigned max_code(t_symbol *encoding) {
    if (encoding == gensym("iso-8859-1")) return 0xFF;
    if (encoding == gensym("us-ascii")) return 0x7F;
    return kAllCodes;
}

void document_text(const t_xmltree_document *x, XmlOut *o) {
    char line[1024];
    if (x->d_declared) {
        std::snprintf(line, sizeof line,
                      "<?xml version=\"1.0\" encoding=\"%s\" standalone=\"yes\"?>\n\n",
                      x->d_encoding->s_name);
        o->text += line;
    }
    // The instruction is written whether or not there is a declaration, and each of the two is
    // followed by an empty line.
    if (x->d_hasinstruction)
        o->text += "<?" + std::string(x->d_target->s_name) + " " + x->d_data->s_name + "?>\n\n";
    for (const t_xmltree_node *c = x->d_node.n_firstchild; c; c = c->n_nextsibling)
        write_node(o, c, 0);
}

} // namespace

// Cuts the data at each CR, LF or NUL, trims the pieces and drops the empty ones. "  a b \r\n c"
// gives "a b" and "c": the piece between CR and LF is empty, so CR LF needs no case of its own.
void xmltree_text_lines(const t_xmltree_charnode *x, std::vector<std::string> *lines) {
    lines->clear();
    const char *p = x->c_data, *end = x->c_data + x->c_length;
    // Null data yields no lines.
    while (p && p < end) {
        const char *stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != 0)
            stop++;
        const char *first = p, *last = stop;
        while (first < last && is_blank(*first))
            first++;
        // Vertical tab and form feed are trimmed at the end of a line but kept at its start.
        while (last > first && is_trailing_blank(last[-1]))
            last--;
        if (last > first) lines->emplace_back(first, last);
        p = stop + 1;
    }
}

bool xmltree_document_text(const t_xmltree_document *x, std::string *bytes) {
    XmlOut o;
    // Must be set before document_text runs, because escape decides on references while the text
    // is being built.
    o.maxcode = max_code(x->d_encoding);
    document_text(x, &o);
    // UTF-8 needs no conversion, and an empty document skips it too.
    if (x->d_encoding == xmltree_syms().utf8 || o.text.empty()) {
        *bytes = std::move(o.text);
        return true;
    }
    char *out = nullptr;
    t_ptr_size outlength = 0;
    if (charset_convert(xmltree_syms().utf8, o.text.data(), o.text.size(), x->d_encoding, &out,
                        &outlength) != VEK_ERR_NONE) {
        error("xmltree_document_write: could not convert the document to %s",
              x->d_encoding->s_name);
        return false;
    }
    bytes->assign(out, outlength > 0 ? outlength - 1 : 0); // without the terminator
    sysmem_freeptr(out);
    return true;
}

namespace {

// Writes the bytes, then ends the file at the position reached. Writing 40 bytes over a file of
// 100 leaves 40, with no tail of the old contents.
t_errcode write_bytes(t_filehandle *f, const std::string &bytes) {
    t_ptr_size count = bytes.size();
    // count goes in as the number of bytes wanted and is compared afterwards, so a short write is
    // an error too. Empty bytes skip the write but still set the end of the file.
    if (count && (sysfile_write(f, &count, bytes.data()) != 0 || count != bytes.size()))
        return VEK_ERR_GENERIC;
    t_ptr_size at = 0;
    if (sysfile_getpos(f, &at) != 0) return VEK_ERR_GENERIC;
    return sysfile_seteof(f, at) == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// A symbol as first argument names the file in the default folder without a dialog. Anything else
// opens the save dialog, and false means that it gave no file.
bool choose_file(t_atom_long argc, t_atom *argv, char *name, t_pathid *path) {
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYM && argv[0].a_value.w_sym) {
        strncpy_zero(name, argv[0].a_value.w_sym->s_name, MAX_PATH_CHARS);
        *path = path_getdefault();
        return true;
    }
    strncpy_zero(name, "untitled.xml", MAX_PATH_CHARS);
    t_fourcc type = kTextType;
    return saveasdialog_extended(name, path, &type, &type, 1) == 0;
}

// Prints four spaces per level where the writer uses tabs, and leaves values unescaped. Nodes of
// every type are shown by name and attributes, so character data does not appear.
void print_node(const t_xmltree_node *x, t_atom_long depth) {
    std::string line(static_cast<size_t>(depth) * 4, ' ');
    line += "<";
    line += x->n_name->s_name;
    std::string value;
    for (t_linklist_node *n = x->n_attributes ? x->n_attributes->l_head : nullptr; n;
         n = n->n_next) {
        auto *a = static_cast<const t_xmltree_node *>(n->n_item);
        xmltree_node_valuetext(a, &value);
        // Limits each attribute value to 1023 bytes on the console; the written file has no such
        // limit.
        if (value.size() > kPrintValueMax) value.resize(kPrintValueMax);
        line += " " + std::string(a->n_name->s_name) + "=\"" + value + "\"";
    }
    if (!x->n_firstchild) {
        // The line is passed as an argument, not as the format, so a percent sign in a value is
        // printed as it stands.
        post("%s />", line.c_str());
        return;
    }
    post("%s>", line.c_str());
    for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling)
        print_node(c, depth + 1);
    post("%s</%s>", std::string(static_cast<size_t>(depth) * 4, ' ').c_str(), x->n_name->s_name);
}

} // namespace

// Returns VEK_ERR_NONE in every case; failures to convert, open or write are told on the console.
t_errcode xmltree_document_write(t_xmltree_document *x, t_symbol *, t_atom_long argc,
                                 t_atom *argv) {
    if (!x) return VEK_ERR_NONE;
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    if (!choose_file(argc, argv, name, &path)) return VEK_ERR_NONE;
    std::string bytes;
    // Built before the file is created, so a document that cannot be converted leaves an existing
    // file untouched.
    if (!xmltree_document_text(x, &bytes)) return VEK_ERR_NONE;
    t_filehandle *f = nullptr;
    if (path_createsysfile(name, path, kTextType, &f) != 0 || !f) {
        error("xmltree_document_write: could not open file %s", name);
        return VEK_ERR_NONE;
    }
    // Recorded once the file is open, so a cancelled dialog, a failed conversion or a failed open
    // keeps the earlier name and folder.
    x->d_filename = gensym(name);
    x->d_path = path;
    if (write_bytes(f, bytes) != VEK_ERR_NONE)
        error("xmltree_document_write: could not write file %s", name);
    sysfile_close(f);
    return VEK_ERR_NONE;
}

// Writes one node and its children at the file's current position, as UTF-8 without a declaration.
// The caller keeps the file open and in its ownership.
t_errcode xmltree_node_write(t_xmltree_node *x, t_filehandle *f, t_atom_long depth) {
    if (!x || !f) return VEK_ERR_GENERIC;
    XmlOut o;
    write_node(&o, x, depth);
    t_ptr_size count = o.text.size();
    return count ? sysfile_write(f, &count, o.text.data()) : VEK_ERR_NONE;
}

void xmltree_document_print(t_xmltree_document *x) {
    if (!x) return;
    for (const t_xmltree_node *c = x->d_node.n_firstchild; c; c = c->n_nextsibling)
        print_node(c, 0);
}

// Returns a new block that the caller frees with sysmem_freeptr, or null when the text is null,
// empty or holds none of the four entities; the length is then left unset. Character references
// such as "&#9;" are not reversed.
char *xmltree_unescape(const char *text, t_ptr_int *length) {
    if (!text || !*text) return nullptr;
    std::string out;
    bool found = false;
    for (const char *p = text; *p;) {
        const Entity *e = nullptr;
        for (const Entity &k : kEntities)
            if (std::strncmp(p, k.text, std::strlen(k.text)) == 0) e = &k;
        if (!e) {
            out.push_back(*p++);
            continue;
        }
        out.push_back(e->c);
        // Moves past the whole entity, so its result is not read again: "&amp;lt;" becomes "&lt;",
        // not "<".
        p += std::strlen(e->text);
        found = true;
    }
    if (!found) return nullptr;
    auto *block = static_cast<char *>(sysmem_newptr(out.size() + 1));
    if (!block) return nullptr;
    std::memcpy(block, out.c_str(), out.size() + 1);
    // The length leaves out the terminator that the block also holds.
    if (length) *length = static_cast<t_ptr_int>(out.size());
    return block;
}
