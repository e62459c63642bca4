// The XML reader over any bytes: a parse gives 0 or -1, and what it read before an error can be
// written. A document it accepts is written as "write" writes it, in its own encoding; that text
// reads back to the same tree (the declaration, the instruction, and every element, attribute
// value, comment, CDATA section and text line, in order) and is written again byte for byte.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/xml/xmltree_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_xmltree.h"

namespace {

// One parse: its result, the tree as lines of description, and the document's written text.
struct Parsed {
    t_errcode result = VEK_ERR_GENERIC;
    std::vector<std::string> tree;
    bool written = false;
    std::string text;
};

// A text whose end is unmistakable in a line of description: its length, then its bytes.
std::string counted(const std::string &text) {
    return std::to_string(text.size()) + ":" + text;
}

std::string data_of(const t_xmltree_node *x) {
    auto *c = reinterpret_cast<const t_xmltree_charnode *>(x);
    return c->c_data ? std::string(c->c_data, static_cast<size_t>(c->c_length)) : std::string();
}

std::string element_line(const t_xmltree_node *x) {
    std::string line = "element " + counted(x->n_name->s_name);
    std::string value;
    for (t_linklist_node *n = x->n_attributes ? x->n_attributes->l_head : nullptr; n;
         n = n->n_next) {
        auto *a = static_cast<const t_xmltree_node *>(n->n_item);
        xmltree_node_valuetext(a, &value);
        line += " " + counted(a->n_name->s_name) + "=" + counted(value);
    }
    return line;
}

// What the written form keeps of the nodes below x: one line per element, comment, CDATA
// section and text line, each after its depth.
void describe(const t_xmltree_node *x, int depth, std::vector<std::string> *out) {
    const XmlTreeSyms &s = xmltree_syms();
    const std::string at = std::to_string(depth) + " ";
    std::vector<std::string> lines;
    for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling) {
        if (c->n_type == s.text) {
            xmltree_text_lines(reinterpret_cast<const t_xmltree_charnode *>(c), &lines);
            for (const std::string &line : lines)
                out->push_back(at + "text " + counted(line));
        } else if (c->n_type == s.cdata || c->n_type == s.comment) {
            out->push_back(at + c->n_type->s_name + " " + counted(data_of(c)));
        } else {
            out->push_back(at + element_line(c));
            describe(c, depth + 1, out);
        }
    }
}

Parsed parse(const std::string &bytes) {
    // The bytes exactly, with no terminator: the reader must stop at the length.
    std::vector<char> exact(bytes.begin(), bytes.end());
    auto *d =
        static_cast<t_xmltree_document *>(object_new(gensym("nobox"), gensym("xmltree_document")));
    FUZZ_CHECK(d);
    Parsed p;
    p.result = xmltree_document_readbuffer(d, exact.data(), static_cast<t_ptr_int>(exact.size()));
    FUZZ_CHECK(p.result == 0 || p.result == -1);
    p.tree.push_back(std::to_string(d->d_declared) + " " + d->d_encoding->s_name);
    if (d->d_hasinstruction)
        p.tree.push_back("instruction " + counted(d->d_target->s_name) + " " +
                         counted(d->d_data->s_name));
    describe(&d->d_node, 0, &p.tree);
    p.written = xmltree_document_text(d, &p.text); // also what an error left behind
    object_free(d);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Parsed first = parse(std::string(reinterpret_cast<const char *>(data), size));
    if (first.result != 0) return 0;
    FUZZ_CHECK(first.written);
    Parsed second = parse(first.text);
    FUZZ_CHECK(second.result == 0); // an accepted document is written so that it reads back
    FUZZ_CHECK(second.tree == first.tree);
    FUZZ_CHECK(second.written && second.text == first.text);
    return 0;
}
