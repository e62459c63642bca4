// The XML reader over any bytes: a parse gives 0 or -1 and keeps what it read; the tree is
// written in the fixed layout, its attribute values read back unchanged, and once that text reads
// back cleanly its writing is a fixed point.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/xml/xmltree_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"
#include "vek_xmltree.h"

namespace {

t_xmltree_document *newdoc() {
    return static_cast<t_xmltree_document *>(
        object_new(gensym("nobox"), gensym("xmltree_document")));
}

// The children of the document written at depth 0 into memory.
std::string tree_text(t_xmltree_document *d) {
    t_handle *h = sysmem_newhandle(0);
    FUZZ_CHECK(h);
    t_filehandle *f = nullptr;
    FUZZ_CHECK(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWS, &f) == 0);
    for (t_xmltree_node *c = d->d_node.n_firstchild; c; c = c->n_nextsibling)
        FUZZ_CHECK(xmltree_node_write(c, f, 0) == 0);
    t_ptr_size length = 0;
    sysfile_getpos(f, &length);
    std::string text(h->h_data ? h->h_data : "", length);
    sysfile_close(f);
    sysmem_freehandle(h);
    return text;
}

// The attribute values of the elements below the node, in document order.
void attribute_values(const t_xmltree_node *x, std::vector<std::string> *out) {
    for (const t_xmltree_node *c = x->n_firstchild; c; c = c->n_nextsibling) {
        std::string value;
        for (t_linklist_node *n = c->n_attributes ? c->n_attributes->l_head : nullptr; n;
             n = n->n_next) {
            xmltree_node_valuetext(static_cast<const t_xmltree_node *>(n->n_item), &value);
            out->push_back(value);
        }
        attribute_values(c, out);
    }
}

// Parses the text into a new document; its written text and attribute values, or nothing when
// the parse failed.
bool reread(const std::string &text, std::string *out, std::vector<std::string> *values) {
    t_xmltree_document *d = newdoc();
    FUZZ_CHECK(d);
    t_errcode r = xmltree_document_readbuffer(d, text.data(), static_cast<t_ptr_int>(text.size()));
    FUZZ_CHECK(r == 0 || r == -1);
    if (r == 0) {
        *out = tree_text(d);
        attribute_values(&d->d_node, values);
    }
    object_free(d);
    return r == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The bytes exactly, with no terminator: the reader must stop at the length.
    auto *bytes = new char[size ? size : 1];
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>(data[i]);
    t_xmltree_document *d = newdoc();
    FUZZ_CHECK(d);
    t_errcode r = xmltree_document_readbuffer(d, bytes, static_cast<t_ptr_int>(size));
    FUZZ_CHECK(r == 0 || r == -1);
    delete[] bytes;
    std::string first = tree_text(d); // also what an error left behind
    std::vector<std::string> values, again, unused;
    attribute_values(&d->d_node, &values);
    object_free(d);
    if (r != 0) return 0;
    std::string second, third;
    if (!reread(first, &second, &again)) return 0;
    FUZZ_CHECK(again == values); // attribute values are written so that they read back unchanged
    if (reread(second, &third, &unused)) FUZZ_CHECK(second == third);
    return 0;
}
