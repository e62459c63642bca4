// xmltree_internal.h: what the document model hands the XML reader and writer: the type
// symbols, node making without a message, data appended by length, the value text, and the
// written form of text nodes and whole documents.
#pragma once

#include <string>
#include <vector>

#include "vek_xmltree.h"

// The type symbols, made once by xmltree_init.
struct XmlTreeSyms {
    t_symbol *empty;
    t_symbol *document;
    t_symbol *element;
    t_symbol *attribute;
    t_symbol *text;
    t_symbol *comment;
    t_symbol *cdata;
    t_symbol *nodevalue;
    t_symbol *utf8;
};
const XmlTreeSyms &xmltree_syms();

// New nodes of the classes with the name (elements, attributes) or data (character nodes, len
// bytes of text) and the owner document; null without memory.
t_xmltree_element *xmltree_element_make(t_symbol *name, t_xmltree_document *owner);
t_xmltree_attribute *xmltree_attribute_make(t_symbol *name, t_xmltree_document *owner);
t_xmltree_charnode *xmltree_charnode_make(t_symbol *type, const char *text, t_ptr_int len,
                                          t_xmltree_document *owner);

// Appends len bytes to the node's data, the block growing geometrically; 0, or -1 for a node
// whose data would pass kXmlDataMax bytes or no memory.
t_errcode xmltree_charnode_appendlen(t_xmltree_charnode *x, const char *text, t_ptr_int len);
// Data bytes a character node holds at most.
constexpr t_ptr_int kXmlDataMax = 0x7FFFFFFE;

// True for the three character-node types.
bool xmltree_ischarnode(const t_xmltree_node *x);

// The value as text into out (atoms written as text, bounded by XMLTREE_ATOMTEXT_SIZE).
void xmltree_node_valuetext(const t_xmltree_node *x, std::string *out);

// The lines a text node is written as, without their indentation and escapes: its data cut at
// CR, LF and zero bytes, each line without the blanks at its ends, blank lines left out.
void xmltree_text_lines(const t_xmltree_charnode *x, std::vector<std::string> *lines);

// The whole document as "write" puts it in its file, in the document's encoding; false (posted)
// when the text cannot be converted to that encoding.
bool xmltree_document_text(const t_xmltree_document *x, std::string *bytes);
