/* vek_xmltree.h: the XML document model (documents, elements, attributes, text, comments and
   CDATA sections as objects), reading XML text into it, writing it as indented XML and
   printing its outline.
   Threads: any thread, one thread at a time for each document; changes to the children of a
   node hold the global critical region. */
#ifndef VEK_XMLTREE_H
#define VEK_XMLTREE_H

#include "vek_types.h"
#include "vek_linklist.h"
#include "vek_path.h"
#include "vek_sysfile.h"

VEK_BEGIN_C

/* The six classes "xmltree_document", "xmltree_element", "xmltree_attribute", "xmltree_text",
   "xmltree_comment" and "xmltree_cdata" live in the "nobox" namespace: make nodes with
   object_new(gensym("nobox"), gensym(<class>)) or the document's factories, free them with
   object_free. A node in a tree is owned by its parent (an attribute by its element); freeing
   a node frees its subtree. Messages carry the names of the functions below without the
   "xmltree_node_", "xmltree_element_", "xmltree_charnode_" or "xmltree_document_" prefix. */

/* Value forms of a node. */
enum { XMLTREE_VALUE_NONE = 0, XMLTREE_VALUE_ATOMS = 1, XMLTREE_VALUE_TEXT = 2 };

/* Atoms a node value holds at most, and bytes of the text form of atoms at most. */
#define XMLTREE_MAX_VALUE_ATOMS 2048
#define XMLTREE_ATOMTEXT_SIZE 8192

/* The part every node class begins with. */
typedef struct xmltree_node {
    t_object n_ob;
    t_symbol *n_name; /* tag or attribute name; the type symbol for character nodes */
    t_atom *n_value;  /* atom form of the value (owned) */
    t_atom_long n_valuecount;
    char *n_valuetext; /* text form of the value (owned) */
    t_symbol *n_type;  /* "document", "element", "attribute", "text", "comment", "cdata" */
    struct xmltree_node *n_parent;
    t_linklist *n_children; /* owns the children; made on the first insertion */
    struct xmltree_node *n_firstchild;
    struct xmltree_node *n_lastchild;
    struct xmltree_node *n_previoussibling;
    struct xmltree_node *n_nextsibling;
    t_linklist *n_attributes; /* owns the attribute nodes of an element */
    struct xmltree_node *n_ownerdocument;
    char n_valueform; /* XMLTREE_VALUE_ */
} t_xmltree_node;

/* Text, comment and CDATA nodes: the node part and their characters. */
typedef struct xmltree_charnode {
    t_xmltree_node c_node;
    t_atom_long c_length; /* bytes of data without the terminator */
    char *c_data;         /* owned, zero-terminated; null when empty */
} t_xmltree_charnode;

typedef t_xmltree_node t_xmltree_element;
typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

typedef struct xmltree_attribute {
    t_xmltree_node a_node;
    t_atom_long a_specified;
} t_xmltree_attribute;

typedef struct xmltree_document {
    t_xmltree_node d_node;
    t_symbol *d_filename; /* the last file read or written; the empty symbol when made */
    t_pathid d_path;
    t_xmltree_node *d_current; /* the node receiving children while parsing */
    t_atom_long d_depth;       /* nesting depth while parsing */
    char d_declared;           /* 1: written with an XML declaration */
    t_symbol *d_encoding;      /* "utf-8", "utf-16", "iso-8859-1" or "us-ascii" */
    char d_hasinstruction;
    t_symbol *d_target; /* the processing instruction kept, or the empty symbol */
    t_symbol *d_data;
    t_object *d_converter; /* the charset converter while writing, else null */
    void *d_parser;        /* the parser while reading, else null */
} t_xmltree_document;

/* Start-up: registers the six classes once (also run on first use). */
VEK_EXPORT void xmltree_init(void);

/* Class set-up: the node messages and attributes; the character-node ones besides. 0. */
VEK_EXPORT t_errcode xmltree_node_addinterface(t_class *c);
VEK_EXPORT t_errcode xmltree_charnode_addinterface(t_class *c);

/* Node part set-up (empty name, the type or the empty symbol, no links, no value) and
   clearing (children, attributes and value freed). 0. */
VEK_EXPORT t_errcode xmltree_node_new(t_xmltree_node *x, t_symbol *type);
VEK_EXPORT void xmltree_node_free(t_xmltree_node *x);
VEK_EXPORT t_errcode xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *type);
VEK_EXPORT void xmltree_charnode_free(t_xmltree_charnode *x);

/* Constructors and free functions of the classes (object_new and object_free call them; the
   constructors ignore their arguments). */
VEK_EXPORT t_xmltree_document *xmltree_document_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_xmltree_element *xmltree_element_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_xmltree_attribute *xmltree_attribute_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_xmltree_text *xmltree_text_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_xmltree_comment *xmltree_comment_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT t_xmltree_cdata *xmltree_cdata_new(t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT void xmltree_document_free(t_xmltree_document *x);
VEK_EXPORT void xmltree_element_free(t_xmltree_element *x);
VEK_EXPORT void xmltree_attribute_free(t_xmltree_attribute *x);
VEK_EXPORT void xmltree_text_free(t_xmltree_text *x);
VEK_EXPORT void xmltree_comment_free(t_xmltree_comment *x);
VEK_EXPORT void xmltree_cdata_free(t_xmltree_cdata *x);

/* Children. A child that already has a parent is taken out of it first; a node is never
   inserted below itself. 0, or -1 for a null child, a refused insertion or (remove, replace)
   a node without children. removechild and replacechild free the node taken out. */
VEK_EXPORT t_errcode xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
/* A null reference appends; a reference that is not a child inserts at the front. */
VEK_EXPORT t_errcode xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child,
                                               t_xmltree_node *reference);
VEK_EXPORT t_errcode xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *child,
                                               t_xmltree_node *old);
VEK_EXPORT t_errcode xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
VEK_EXPORT t_errcode xmltree_node_removeallchildren(t_xmltree_node *x);
/* 1 when the node has at least one child, else 0. */
VEK_EXPORT t_atom_long xmltree_node_haschildnodes(t_xmltree_node *x);
/* Not supported: 0, nothing done. */
VEK_EXPORT t_errcode xmltree_node_clonenode(t_xmltree_node *x, t_atom_long deep);
VEK_EXPORT t_errcode xmltree_text_splittext(t_xmltree_text *x, t_atom_long offset);
VEK_EXPORT t_errcode xmltree_cdata_splittext(t_xmltree_cdata *x, t_atom_long offset);

/* Values. The setter stores a copy of at most XMLTREE_MAX_VALUE_ATOMS atoms (none for argc 0
   or a null argv); the second argument of both is ignored (it is the attribute object when
   they serve as the "nodevalue" accessors). 0. */
VEK_EXPORT t_errcode xmltree_node_nodevalue(t_xmltree_node *x, void *ignored, t_atom_long argc,
                                            t_atom *argv);
/* The value as atoms (text parsed, at most XMLTREE_MAX_VALUE_ATOMS): into the caller's argv
   when *argc and *argv are given (at most *argc atoms), else a new array (sysmem_freeptr);
   *argc receives the count. Nothing is written for a node without a value. 0, -1 for null
   pointers or no memory. */
VEK_EXPORT t_errcode xmltree_node_getnodevalue(t_xmltree_node *x, void *ignored, t_atom_long *argc,
                                               t_atom **argv);
/* Stores a copy of the text (no value for null). 0, -1 for a null node or no memory. */
VEK_EXPORT t_errcode xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
/* The value as text (atoms written as text, at most XMLTREE_ATOMTEXT_SIZE bytes): into the
   caller's block of *size bytes (cut, terminated; *size becomes the bytes written plus 1) when
   both are given, else a new block (sysmem_freeptr). 0, -1 for null pointers or no memory. */
VEK_EXPORT t_errcode xmltree_node_getnodevalasstring(t_xmltree_node *x, t_atom_long *size,
                                                     char **text);

/* One value atom (-1 for a null node), or count values (at most XMLTREE_MAX_VALUE_ATOMS; -1
   for a null node or values). */
VEK_EXPORT t_errcode xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *v);
VEK_EXPORT t_errcode xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long v);
VEK_EXPORT t_errcode xmltree_node_nodevalue_float(t_xmltree_node *x, t_atom_float v);
VEK_EXPORT t_errcode xmltree_node_nodevalue_sym_array(t_xmltree_node *x, t_atom_long count,
                                                      t_symbol **values);
VEK_EXPORT t_errcode xmltree_node_nodevalue_long_array(t_xmltree_node *x, t_atom_long count,
                                                       t_atom_long *values);
VEK_EXPORT t_errcode xmltree_node_nodevalue_float_array(t_xmltree_node *x, t_atom_long count,
                                                        t_atom_float *values);
/* The first value atom (the empty symbol or 0 without one). */
VEK_EXPORT t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x);
VEK_EXPORT t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x);
VEK_EXPORT t_atom_float xmltree_node_getnodevalue_float(t_xmltree_node *x);
/* Fills at most capacity values; the number of value atoms (0 for a null node or values). */
VEK_EXPORT t_atom_long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, t_atom_long capacity,
                                                           t_symbol **values);
VEK_EXPORT t_atom_long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, t_atom_long capacity,
                                                            t_atom_long *values);
VEK_EXPORT t_atom_long xmltree_node_getnodevalue_float_array(t_xmltree_node *x,
                                                             t_atom_long capacity,
                                                             t_atom_float *values);

/* Element attributes, found by name. getattribute: the attribute's value as atoms (as
   xmltree_node_getnodevalue); -1 when missing. setattribute: sets or adds; the setter's
   result, -1 for a null element or name. removeattribute: 0, -1 when missing. */
VEK_EXPORT t_errcode xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name,
                                                  t_atom_long *argc, t_atom **argv);
VEK_EXPORT t_errcode xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name,
                                                  t_atom_long argc, t_atom *argv);
VEK_EXPORT t_errcode xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name);
/* The attribute node of that name (owned by the element), or null. */
VEK_EXPORT t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x,
                                                                 t_symbol *name);
/* Adds the node (the element owns it), replacing and freeing one of the same name. 0, -1 for
   a null element or node. */
VEK_EXPORT t_errcode xmltree_element_setattributenode(t_xmltree_element *x,
                                                      t_xmltree_attribute *attr);
/* Removes and frees the attribute of the node's name. 0. */
VEK_EXPORT t_errcode xmltree_element_removeattributenode(t_xmltree_element *x,
                                                         t_xmltree_attribute *attr);
VEK_EXPORT t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name);
VEK_EXPORT t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name);
VEK_EXPORT t_atom_float xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name);
VEK_EXPORT t_errcode xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name,
                                                      t_symbol *v);
VEK_EXPORT t_errcode xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name,
                                                       t_atom_long v);
VEK_EXPORT t_errcode xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name,
                                                        t_atom_float v);
VEK_EXPORT t_atom_long xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name,
                                                              t_atom_long capacity,
                                                              t_symbol **values);
VEK_EXPORT t_atom_long xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name,
                                                               t_atom_long capacity,
                                                               t_atom_long *values);
VEK_EXPORT t_atom_long xmltree_element_getattribute_float_array(t_xmltree_element *x,
                                                                t_symbol *name,
                                                                t_atom_long capacity,
                                                                t_atom_float *values);
VEK_EXPORT t_errcode xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name,
                                                            t_atom_long count, t_symbol **values);
VEK_EXPORT t_errcode xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name,
                                                             t_atom_long count,
                                                             t_atom_long *values);
VEK_EXPORT t_errcode xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name,
                                                              t_atom_long count,
                                                              t_atom_float *values);
/* Every node of that name in document order, the node itself first: a new list that does not
   own the nodes (free it with linklist_chuck), or null when none matches. */
VEK_EXPORT t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, t_symbol *name);
VEK_EXPORT t_linklist *xmltree_document_getelementsbytagname(t_xmltree_node *x, t_symbol *name);
/* 1 when name is not null and is the node's name, else 0. */
VEK_EXPORT t_atom_long xmltree_element_symcompare(t_xmltree_node *x, t_symbol *name);
VEK_EXPORT t_atom_long xmltree_attr_symcompare(t_xmltree_node *x, t_symbol *name);

/* Character data. substringdata: a new block (sysmem_freeptr) of count characters from
   offset, both clamped into the data; null when there is no data. insertdata and deletedata
   refuse an offset outside 0..length with -1; deletedata stops at the end. 0, or -1 for a
   null node or no memory. */
VEK_EXPORT char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_atom_long offset,
                                                t_atom_long count);
VEK_EXPORT t_errcode xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
VEK_EXPORT t_errcode xmltree_charnode_insertdata(t_xmltree_charnode *x, t_atom_long offset,
                                                 const char *text);
VEK_EXPORT t_errcode xmltree_charnode_deletedata(t_xmltree_charnode *x, t_atom_long offset,
                                                 t_atom_long count);
VEK_EXPORT t_errcode xmltree_charnode_replacedata(t_xmltree_charnode *x, t_atom_long offset,
                                                  t_atom_long count, const char *text);

/* Factories: new nodes with the document as owner, inserted nowhere (the caller inserts or
   frees them); null without memory. Character nodes hold a copy of the text. */
VEK_EXPORT t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *name);
VEK_EXPORT t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x,
                                                                 t_symbol *name);
VEK_EXPORT t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text);
VEK_EXPORT t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x,
                                                             const char *text);
VEK_EXPORT t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x,
                                                                const char *text);
/* Declares the encoding when it is one of the four accepted (lower case); otherwise no
   declaration and "utf-8". 0. */
VEK_EXPORT t_errcode xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding);
/* Keeps one processing instruction, written after the declaration. 0. */
VEK_EXPORT t_errcode xmltree_document_createprocessinginstruction(t_xmltree_document *x,
                                                                  t_symbol *target, t_symbol *data);
/* Setter of the "filename" attribute: the symbol, or the empty symbol. 0. */
VEK_EXPORT t_errcode xmltree_document_filename(t_xmltree_document *x, void *attr, t_atom_long argc,
                                               t_atom *argv);

/* Reading: "read" finds the file named by a symbol argument (or asks with the open dialog)
   and parses it in place of the children; "readbuffer" appends what length bytes of text
   hold. 0; -1 for a file not found or unreadable or a parse error (posted, the nodes read
   before it kept); -4 without a parser. No external entity is loaded. */
VEK_EXPORT t_errcode xmltree_document_read(t_xmltree_document *x, t_symbol *s, t_atom_long argc,
                                           t_atom *argv);
VEK_EXPORT t_errcode xmltree_document_readbuffer(t_xmltree_document *x, const char *text,
                                                 t_ptr_int length);
/* Writing: the file named by a symbol argument in the default folder (or chosen with the save
   dialog) is replaced by the document's XML text. 0 (also when cancelled or failing, which is
   posted; a failure leaves the file as it was). */
VEK_EXPORT t_errcode xmltree_document_write(t_xmltree_document *x, t_symbol *s, t_atom_long argc,
                                            t_atom *argv);
/* Writes the node and its subtree as XML text, UTF-8, at the depth. 0, or the write error. */
VEK_EXPORT t_errcode xmltree_node_write(t_xmltree_node *x, t_filehandle *f, t_atom_long depth);
/* Posts the document's outline to the console, one line per node. */
VEK_EXPORT void xmltree_document_print(t_xmltree_document *x);

/* The text with "&quot;", "&amp;", "&lt;" and "&gt;" replaced by their characters: a new block
   (sysmem_freeptr) and *length its length, or null when the text holds none of them. */
VEK_EXPORT char *xmltree_unescape(const char *text, t_ptr_int *length);

/* The reader's handlers (user data: the document). */
VEK_EXPORT void xmltree_document_xmlparse_element_start(void *x, const char *name,
                                                        const char **attributes);
VEK_EXPORT void xmltree_document_xmlparse_element_end(void *x, const char *name);
VEK_EXPORT void xmltree_document_xmlparse_characterdata(void *x, const char *text, int length);
VEK_EXPORT void xmltree_document_xmlparse_comment(void *x, const char *text);
VEK_EXPORT void xmltree_document_xmlparse_cdata_start(void *x);
VEK_EXPORT void xmltree_document_xmlparse_cdata_end(void *x);
VEK_EXPORT void xmltree_document_xmlparse_default(void *x, const char *text, int length);
VEK_EXPORT void xmltree_document_xmlparse_doctype_start(void *x, const char *name,
                                                        const char *sysid, const char *pubid,
                                                        int internal);
VEK_EXPORT void xmltree_document_xmlparse_doctype_end(void *x);

VEK_END_C

#endif
