// XML tree: the node classes, their set-up and freeing, the children links and the document's
// node factories.
#include "storage/xml/xmltree_internal.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "runtime/host/linklist.h"
#include "runtime/host/nativecall.h"
#include "storage/storage_init.h"
#include "storage/xml/xmltree_messages_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_critical.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Filled by init_syms. Node types are told apart by comparing these pointers, so nothing may
// compare types before xmltree_init has run.
XmlTreeSyms s_syms;

struct XmlClasses {
    t_class *document;
    t_class *element;
    t_class *attribute;
    t_class *text;
    t_class *comment;
    t_class *cdata;
};
// All null until init_classes has made all six classes. It is assigned as a whole, so there is
// never a state with only some of them present.
XmlClasses s_classes;

// The global critical region for the time of a change to a children list and its links.
struct GlobalRegion {
    GlobalRegion() { critical_enter(0); }
    ~GlobalRegion() { critical_exit(0); }
    // A copy would leave the region a second time in its destructor, so copying is ruled out.
    GlobalRegion(const GlobalRegion &) = delete;
    GlobalRegion &operator=(const GlobalRegion &) = delete;
};

// Takes a member pointer instead of the class itself, because the class must be read after
// xmltree_init: an argument evaluated by the caller could still be null on first use. Returns null
// when the classes could not be made.
void *node_alloc(t_class *XmlClasses::*which) {
    xmltree_init();
    t_class *c = s_classes.*which;
    return c ? object_alloc(c) : nullptr;
}

// Takes child out of x's children list and joins its neighbours; the child is not freed.
void detach(t_xmltree_node *x, t_xmltree_node *child) {
    if (x->n_children) linklist_chuckobject(x->n_children, child);
    t_xmltree_node *prev = child->n_previoussibling, *next = child->n_nextsibling;
    if (prev)
        prev->n_nextsibling = next;
    else
        x->n_firstchild = next;
    if (next)
        next->n_previoussibling = prev;
    else
        x->n_lastchild = prev;
    // Cleared last, once the neighbours have been joined. The null parent also tells
    // xmltree_node_free that there is nothing left to detach from.
    child->n_previoussibling = child->n_nextsibling = child->n_parent = nullptr;
}

// Documents and attribute nodes never become children, nor does a node below itself.
bool may_insert(t_xmltree_node *x, t_xmltree_node *child) {
    if (!x || !child) return false;
    if (child->n_type == s_syms.document || child->n_type == s_syms.attribute) return false;
    // The walk starts at x itself, so a node cannot be put below itself either. With a above b
    // above c, putting a below c is refused because the walk from c reaches a. Such a loop would
    // make every recursive walk, freeing included, run without end.
    for (t_xmltree_node *up = x; up; up = up->n_parent)
        if (up == child) return false;
    return true;
}

// Links child between prev and next (either may be null) below x.
void link(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *prev, t_xmltree_node *next) {
    child->n_previoussibling = prev;
    child->n_nextsibling = next;
    if (prev)
        prev->n_nextsibling = child;
    else
        x->n_firstchild = child;
    if (next)
        next->n_previoussibling = child;
    else
        x->n_lastchild = child;
    child->n_parent = x;
    // A document has no owner, so its direct children get the document itself; nodes further down
    // take over the owner of their parent.
    child->n_ownerdocument = x->n_ownerdocument ? x->n_ownerdocument : x;
}

// Inserts child before reference (null: at the end; not a child of x: at the front).
t_errcode insert(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *reference, bool append) {
    // Tested before anything changes, so a refused insertion leaves both trees as they were.
    if (!may_insert(x, child)) return VEK_ERR_GENERIC;
    // The children list takes no lock of its own: it changes only in the global region.
    if (!x->n_children && !(x->n_children = linklist_newreadonly())) return VEK_ERR_GENERIC;
    GlobalRegion region;
    // This must come before the neighbours are read. When the last child of x is appended again,
    // n_lastchild would otherwise still be the child and it would be linked to itself.
    if (child->n_parent) detach(child->n_parent, child);
    if (append || !reference) {
        linklist_append(x->n_children, child);
        link(x, child, x->n_lastchild, nullptr);
    } else if (reference->n_parent == x) {
        linklist_insertbeforeobjptr(x->n_children, child, reference);
        // The previous sibling of the reference is read for the call before link overwrites it.
        // With children a and c, inserting b before c gives link the neighbours a and c.
        link(x, child, reference->n_previoussibling, reference);
    } else {
        linklist_insertindex(x->n_children, child, 0);
        link(x, child, nullptr, x->n_firstchild);
    }
    return VEK_ERR_NONE;
}

// Frees a list of nodes that their owner no longer holds: a child whose parent has no list
// does not try to leave it.
void free_nodes(t_linklist *list) {
    if (list) object_free(list);
}

// Setter of the link attributes: they change only through the children calls.
t_ptr_int refuse_set(void *, void *, t_atom_long, t_atom *) {
    return VEK_ERR_GENERIC;
}

// A read-only attribute gets a setter that always fails; otherwise no accessor is given and the
// attribute works on the field at the offset. Offsets into t_xmltree_node hold for every node
// class, because each node struct begins with one.
void add_offset_attr(t_class *c, const char *name, t_symbol *type, size_t offset, bool readonly) {
    class_addattr(c, attr_offset_new(name, type, 0, nullptr,
                                     readonly ? as_method(refuse_set) : nullptr,
                                     static_cast<t_ptr_int>(offset)));
}

struct MethodEntry {
    const char *name;
    method fun;
};

// The array size is deduced, so the method tables need neither a count nor an end marker.
template <size_t N> void add_methods(t_class *c, const MethodEntry (&methods)[N]) {
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

// Adds the shared node or character interface but does not register the class; init_classes does
// that once all classes exist. Returns null when class_new fails.
t_class *make_class(const char *name, method mnew, method mfree, size_t size,
                    t_errcode (*addinterface)(t_class *)) {
    t_class *c =
        class_new(name, mnew, mfree, static_cast<t_atom_long>(size), nullptr, ATOM_LISTARGS, 0);
    if (!c) return nullptr;
    addinterface(c);
    return c;
}

void init_syms() {
    // The values are assigned by position, so their order must match the fields of XmlTreeSyms
    // exactly.
    s_syms = {gensym(""),          gensym("document"),  gensym("element"),
              gensym("attribute"), gensym("text"),      gensym("comment"),
              gensym("cdata"),     gensym("nodevalue"), gensym("utf-8")};
}

void init_document_class(t_class *c) {
    add_methods(c, {
                       {"read", xmlmsg<xmltree_document_read>()},
                       {"write", xmlmsg<xmltree_document_write>()},
                       {"readbuffer", xmlmsg<xmltree_document_readbuffer>()},
                       {"print", xmlmsg<xmltree_document_print>()},
                       {"createelement", xmlmsg<xmltree_document_createelement>()},
                       {"createattribute", xmlmsg<xmltree_document_createattribute>()},
                       {"createtextnode", xmlmsg<xmltree_document_createtextnode>()},
                       {"createcomment", xmlmsg<xmltree_document_createcomment>()},
                       {"createcdatasection", xmlmsg<xmltree_document_createcdatasection>()},
                       {"createheader", xmlmsg<xmltree_document_createheader>()},
                       {"createprocessinginstruction",
                        xmlmsg<xmltree_document_createprocessinginstruction>()},
                       {"getelementsbytagname", xmlmsg<xmltree_document_getelementsbytagname>()},
                   });
    // Has its own setter, so that d_filename becomes the empty symbol, never null, when the
    // attribute is set without a symbol.
    class_addattr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr,
                                     as_method(xmltree_document_filename),
                                     offsetof(t_xmltree_document, d_filename)));
}

void init_element_class(t_class *c) {
    add_methods(c, {
                       {"getattribute", xmlmsg<xmltree_element_getattribute>()},
                       {"setattribute", xmlmsg<xmltree_element_setattribute>()},
                       {"removeattribute", xmlmsg<xmltree_element_removeattribute>()},
                       {"getattributenode", xmlmsg<xmltree_element_getattributenode>()},
                       {"setattributenode", xmlmsg<xmltree_element_setattributenode>()},
                       {"removeattributenode", xmlmsg<xmltree_element_removeattributenode>()},
                       {"getelementsbytagname", xmlmsg<xmltree_element_getelementsbytagname>()},
                   });
    // Uses the same field as "nodename", so setting either one renames the element under both.
    add_offset_attr(c, "tagname", gensym("symbol"), offsetof(t_xmltree_node, n_name), false);
}

// Runs once, from xmltree_init. The classes are collected in a local struct and published at the
// end.
void init_classes() {
    init_syms();
    XmlClasses k{};
    k.document = make_class("xmltree_document", as_method(xmltree_document_new),
                            as_method(xmltree_document_free), sizeof(t_xmltree_document),
                            xmltree_node_addinterface);
    k.element = make_class("xmltree_element", as_method(xmltree_element_new),
                           as_method(xmltree_element_free), sizeof(t_xmltree_element),
                           xmltree_node_addinterface);
    k.attribute = make_class("xmltree_attribute", as_method(xmltree_attribute_new),
                             as_method(xmltree_attribute_free), sizeof(t_xmltree_attribute),
                             xmltree_node_addinterface);
    k.text = make_class("xmltree_text", as_method(xmltree_text_new), as_method(xmltree_text_free),
                        sizeof(t_xmltree_text), xmltree_charnode_addinterface);
    k.comment = make_class("xmltree_comment", as_method(xmltree_comment_new),
                           as_method(xmltree_comment_free), sizeof(t_xmltree_comment),
                           xmltree_charnode_addinterface);
    k.cdata =
        make_class("xmltree_cdata", as_method(xmltree_cdata_new), as_method(xmltree_cdata_free),
                   sizeof(t_xmltree_cdata), xmltree_charnode_addinterface);
    // If one class is missing, none is registered and s_classes stays null, so node_alloc returns
    // null for every kind of node. There is no second attempt, since the once flag is already used
    // up.
    if (!k.document || !k.element || !k.attribute || !k.text || !k.comment || !k.cdata) return;
    init_document_class(k.document);
    init_element_class(k.element);
    // Like "tagname" on elements, this shares n_name with "nodename".
    add_offset_attr(k.attribute, "name", gensym("symbol"), offsetof(t_xmltree_node, n_name), false);
    add_offset_attr(k.attribute, "specified", gensym("long"),
                    offsetof(t_xmltree_attribute, a_specified), false);
    add_methods(k.text, {{"splittext", xmlmsg<xmltree_text_splittext>()}});
    add_methods(k.cdata, {{"splittext", xmlmsg<xmltree_cdata_splittext>()}});
    for (t_class *c : {k.document, k.element, k.attribute, k.text, k.comment, k.cdata})
        class_register(gensym("nobox"), c);
    s_classes = k;
}

// Text, comment and CDATA nodes share one struct and differ only in their class and in n_type.
template <typename T> T *charnode_alloc(t_class *XmlClasses::*which, t_symbol *type) {
    auto *x = static_cast<T *>(node_alloc(which));
    if (x) xmltree_charnode_new(x, type);
    return x;
}

void free_charnode_class(t_xmltree_charnode *x) {
    xmltree_charnode_free(x);
}

} // namespace

const XmlTreeSyms &xmltree_syms() {
    return s_syms;
}

// Cheap enough to be called for each new node: after the first run it only tests the flag. Other
// threads wait until the first run has ended. Nothing reached from init_classes may call it, as a
// nested call on the same flag would deadlock.
void xmltree_init() {
    static std::once_flag once;
    std::call_once(once, init_classes);
}

t_errcode xmltree_node_addinterface(t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    add_methods(c, {
                       {"insertbefore", xmlmsg<xmltree_node_insertbefore>()},
                       {"replacechild", xmlmsg<xmltree_node_replacechild>()},
                       {"removechild", xmlmsg<xmltree_node_removechild>()},
                       {"appendchild", xmlmsg<xmltree_node_appendchild>()},
                       {"haschildnodes", xmlmsg<xmltree_node_haschildnodes>()},
                       {"clonenode", xmlmsg<xmltree_node_clonenode>()},
                       {"removeallchildren", xmlmsg<xmltree_node_removeallchildren>()},
                       {"setnodevalueasstring", xmlmsg<xmltree_node_setnodevalasstring>()},
                       {"getnodevalueasstring", xmlmsg<xmltree_node_getnodevalasstring>()},
                       {"setnodevalueasatoms", xmlmsg<xmltree_node_nodevalue>()},
                       {"getnodevalueasatoms", xmlmsg<xmltree_node_getnodevalue>()},
                   });
    // The value is spread over several fields of the node, so reading and writing both go through
    // functions and the offset 0 stands for no field.
    class_addattr(c, attr_offset_new("nodevalue", gensym("atom"), 0,
                                     as_method(xmltree_node_getnodevalue),
                                     as_method(xmltree_node_nodevalue), 0));
    t_symbol *sym = gensym("symbol"), *obj = gensym("object");
    add_offset_attr(c, "nodename", sym, offsetof(t_xmltree_node, n_name), false);
    add_offset_attr(c, "nodetype", sym, offsetof(t_xmltree_node, n_type), true);
    // These are read-only because a change to one pointer would break its match with the
    // neighbours and the children list. "childnodes" is null until a first child is inserted, and
    // again after all children have been removed.
    const struct {
        const char *name;
        size_t offset;
    } links[] = {{"parentnode", offsetof(t_xmltree_node, n_parent)},
                 {"childnodes", offsetof(t_xmltree_node, n_children)},
                 {"firstchild", offsetof(t_xmltree_node, n_firstchild)},
                 {"lastchild", offsetof(t_xmltree_node, n_lastchild)},
                 {"previoussibling", offsetof(t_xmltree_node, n_previoussibling)},
                 {"nextsibling", offsetof(t_xmltree_node, n_nextsibling)},
                 {"attributes", offsetof(t_xmltree_node, n_attributes)},
                 {"ownerdocument", offsetof(t_xmltree_node, n_ownerdocument)}};
    for (const auto &l : links)
        add_offset_attr(c, l.name, obj, l.offset, true);
    return VEK_ERR_NONE;
}

// Builds on the node interface, so character nodes answer all its messages as well. "length" is
// read-only because it has to agree with the text in c_data.
t_errcode xmltree_charnode_addinterface(t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    xmltree_node_addinterface(c);
    add_methods(c, {
                       {"substringdata", xmlmsg<xmltree_charnode_substringdata>()},
                       {"appenddata", xmlmsg<xmltree_charnode_appenddata>()},
                       {"insertdata", xmlmsg<xmltree_charnode_insertdata>()},
                       {"deletedata", xmlmsg<xmltree_charnode_deletedata>()},
                       {"replacedata", xmlmsg<xmltree_charnode_replacedata>()},
                   });
    add_offset_attr(c, "length", gensym("long"), offsetof(t_xmltree_charnode, c_length), true);
    return VEK_ERR_NONE;
}

// Sets up freshly allocated memory. Called on a node in use, it would drop the lists and the value
// without freeing them.
t_errcode xmltree_node_new(t_xmltree_node *x, t_symbol *type) {
    if (!x) return VEK_ERR_INVALID_PTR;
    // The symbol table may still be empty when this runs, so the empty symbol is then made on the
    // spot.
    t_symbol *empty = s_syms.empty ? s_syms.empty : gensym("");
    x->n_name = empty;
    x->n_type = type ? type : empty;
    x->n_value = nullptr;
    x->n_valuecount = 0;
    x->n_valuetext = nullptr;
    x->n_parent = x->n_firstchild = x->n_lastchild = nullptr;
    x->n_previoussibling = x->n_nextsibling = x->n_ownerdocument = nullptr;
    x->n_children = x->n_attributes = nullptr;
    x->n_valueform = XMLTREE_VALUE_NONE;
    return VEK_ERR_NONE;
}

// Frees the node's contents and everything below it, going one call deeper for each level of the
// tree.
void xmltree_node_free(t_xmltree_node *x) {
    if (!x) return;
    // A parent without a list is itself giving up its children. The node then leaves the sibling
    // pointers alone, since its neighbours may already be freed.
    if (x->n_parent && x->n_parent->n_children) {
        GlobalRegion region;
        detach(x->n_parent, x);
    }
    t_linklist *children = x->n_children, *attributes = x->n_attributes;
    // Both fields are cleared before the lists are freed. Each child then finds its parent without
    // a list and does not try to take itself out of the list that is being freed.
    x->n_children = x->n_attributes = nullptr;
    free_nodes(children);
    free_nodes(attributes);
    x->n_firstchild = x->n_lastchild = nullptr;
    x->n_previoussibling = x->n_nextsibling = x->n_ownerdocument = nullptr;
    // A call without atoms clears the value through the same function that sets it.
    xmltree_node_nodevalue(x, nullptr, 0, nullptr);
}

t_errcode xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *type) {
    if (!x) return VEK_ERR_INVALID_PTR;
    xmltree_node_new(&x->c_node, type);
    // Character nodes have no name of their own, so "nodename" gives their type, such as "text" or
    // "comment".
    x->c_node.n_name = x->c_node.n_type;
    x->c_length = 0;
    x->c_data = nullptr;
    return VEK_ERR_NONE;
}

// The node part goes first, which takes the node out of its parent while the object is still
// whole; then the text is released.
void xmltree_charnode_free(t_xmltree_charnode *x) {
    if (!x) return;
    xmltree_node_free(&x->c_node);
    sysmem_freeptr(x->c_data);
    x->c_data = nullptr;
    x->c_length = 0;
}

// The message name and arguments are ignored. A new document counts as utf-8 without a
// declaration, and its owner stays null, which link relies on. d_current gets a value only when a
// text is parsed.
t_xmltree_document *xmltree_document_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_xmltree_document *>(node_alloc(&XmlClasses::document));
    if (!x) return nullptr;
    xmltree_node_new(&x->d_node, s_syms.document);
    x->d_filename = s_syms.empty;
    x->d_path = 0;
    x->d_current = nullptr;
    x->d_depth = 0;
    x->d_declared = 0;
    x->d_encoding = s_syms.utf8;
    x->d_hasinstruction = 0;
    x->d_target = x->d_data = s_syms.empty;
    x->d_converter = nullptr;
    x->d_parser = nullptr;
    return x;
}

t_xmltree_element *xmltree_element_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_xmltree_element *>(node_alloc(&XmlClasses::element));
    if (x) xmltree_node_new(x, s_syms.element);
    return x;
}

t_xmltree_attribute *xmltree_attribute_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_xmltree_attribute *>(node_alloc(&XmlClasses::attribute));
    if (!x) return nullptr;
    xmltree_node_new(&x->a_node, s_syms.attribute);
    // Starts at 0; the parser sets it to 1 for attributes read from a text.
    x->a_specified = 0;
    return x;
}

t_xmltree_text *xmltree_text_new(t_symbol *, t_atom_long, t_atom *) {
    return charnode_alloc<t_xmltree_text>(&XmlClasses::text, s_syms.text);
}

t_xmltree_comment *xmltree_comment_new(t_symbol *, t_atom_long, t_atom *) {
    return charnode_alloc<t_xmltree_comment>(&XmlClasses::comment, s_syms.comment);
}

t_xmltree_cdata *xmltree_cdata_new(t_symbol *, t_atom_long, t_atom *) {
    return charnode_alloc<t_xmltree_cdata>(&XmlClasses::cdata, s_syms.cdata);
}

// The tree is freed before the converter. d_parser needs no freeing here, because parse frees its
// parser itself before it returns.
void xmltree_document_free(t_xmltree_document *x) {
    if (!x) return;
    xmltree_node_free(&x->d_node);
    if (x->d_converter) object_free(x->d_converter);
    x->d_converter = nullptr;
}

void xmltree_element_free(t_xmltree_element *x) {
    xmltree_node_free(x);
}

void xmltree_attribute_free(t_xmltree_attribute *x) {
    if (x) xmltree_node_free(&x->a_node);
}

void xmltree_text_free(t_xmltree_text *x) {
    free_charnode_class(x);
}

void xmltree_comment_free(t_xmltree_comment *x) {
    free_charnode_class(x);
}

void xmltree_cdata_free(t_xmltree_cdata *x) {
    free_charnode_class(x);
}

// The tree takes over the child and frees it along with x. A child that already has a place moves
// to the end of x.
t_errcode xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child) {
    return insert(x, child, nullptr, true);
}

t_errcode xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child,
                                    t_xmltree_node *reference) {
    return insert(x, child, reference, false);
}

// The new child goes in before the old one is removed, because the old one marks the position: a,
// b, c with n for b becomes a, n, b, c and then a, n, c. A child from somewhere below old is
// thereby moved out before old is freed. If the insertion is refused, old stays.
t_errcode xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *old) {
    if (!x || !x->n_children || !old) return VEK_ERR_GENERIC;
    // An old node that is not a child of x, or a node replaced by itself, counts as success and
    // changes nothing.
    if (old->n_parent != x || child == old) return VEK_ERR_NONE;
    if (insert(x, child, old, false) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    return xmltree_node_removechild(x, old);
}

// Frees the child with everything below it, so the caller's pointer is invalid afterwards. A node
// that is not a child of x is left alone and reported as success.
t_errcode xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child) {
    if (!x || !x->n_children || !child) return VEK_ERR_GENERIC;
    if (child->n_parent != x) return VEK_ERR_NONE;
    {
        // The region covers only the unlinking. The freeing comes after it, so the global lock is
        // not held while a large subtree is taken apart.
        GlobalRegion region;
        detach(x, child);
    }
    object_free(child);
    return VEK_ERR_NONE;
}

t_errcode xmltree_node_removeallchildren(t_xmltree_node *x) {
    if (!x) return VEK_ERR_GENERIC;
    t_linklist *children;
    {
        // The list is unhooked in one step inside the region and freed outside it. The children
        // keep their parent pointer, but as x no longer has a list, none of them tries to detach
        // itself.
        GlobalRegion region;
        children = x->n_children;
        x->n_children = nullptr;
        x->n_firstchild = x->n_lastchild = nullptr;
    }
    free_nodes(children);
    return VEK_ERR_NONE;
}

// The size has to be tested as well, because the list remains after its last child has left. A
// null node counts as having no children.
t_atom_long xmltree_node_haschildnodes(t_xmltree_node *x) {
    return x && x->n_children && linklist_getsize(x->n_children) > 0 ? 1 : 0;
}

t_errcode xmltree_node_clonenode(t_xmltree_node *, t_atom_long) {
    return VEK_ERR_NONE;
}

t_errcode xmltree_text_splittext(t_xmltree_text *, t_atom_long) {
    return VEK_ERR_NONE;
}

t_errcode xmltree_cdata_splittext(t_xmltree_cdata *, t_atom_long) {
    return VEK_ERR_NONE;
}

// Tells whether a node may be cast to t_xmltree_charnode. The node must not be null.
bool xmltree_ischarnode(const t_xmltree_node *x) {
    return x->n_type == s_syms.text || x->n_type == s_syms.comment || x->n_type == s_syms.cdata;
}

// The new node has an owner document but no parent, so the caller must insert it or free it. A
// null name becomes the empty symbol.
t_xmltree_element *xmltree_element_make(t_symbol *name, t_xmltree_document *owner) {
    t_xmltree_element *x = xmltree_element_new(nullptr, 0, nullptr);
    if (!x) return nullptr;
    x->n_name = name ? name : s_syms.empty;
    // The cast relies on the node being the first member of the document struct.
    x->n_ownerdocument = reinterpret_cast<t_xmltree_node *>(owner);
    return x;
}

// Works like xmltree_element_make, but the node can never become a child: may_insert refuses
// attributes, and they are attached through the element's attribute calls.
t_xmltree_attribute *xmltree_attribute_make(t_symbol *name, t_xmltree_document *owner) {
    t_xmltree_attribute *x = xmltree_attribute_new(nullptr, 0, nullptr);
    if (!x) return nullptr;
    x->a_node.n_name = name ? name : s_syms.empty;
    x->a_node.n_ownerdocument = reinterpret_cast<t_xmltree_node *>(owner);
    return x;
}

// Any type other than text or comment makes a CDATA node. The text need not end in a zero; a null
// text or a length of 0 gives an empty node.
t_xmltree_charnode *xmltree_charnode_make(t_symbol *type, const char *text, t_ptr_int len,
                                          t_xmltree_document *owner) {
    t_xmltree_charnode *x = type == s_syms.text      ? xmltree_text_new(nullptr, 0, nullptr)
                            : type == s_syms.comment ? xmltree_comment_new(nullptr, 0, nullptr)
                                                     : xmltree_cdata_new(nullptr, 0, nullptr);
    if (!x) return nullptr;
    x->c_node.n_ownerdocument = reinterpret_cast<t_xmltree_node *>(owner);
    // When the text cannot be stored, the node is freed again, so the caller gets a complete node
    // or null.
    if (text && len > 0 && xmltree_charnode_appendlen(x, text, len) != VEK_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    return x;
}

// The element is only made here, not inserted; it appears in the tree once it is passed to one of
// the children calls.
t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *name) {
    return x ? xmltree_element_make(name, x) : nullptr;
}

t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name) {
    return x ? xmltree_attribute_make(name, x) : nullptr;
}

// Serves the three factories below, which get zero-terminated text and so have to measure it. A
// null text gives an empty node, a null document gives null.
static t_xmltree_charnode *create_charnode(t_xmltree_document *x, t_symbol *type,
                                           const char *text) {
    if (!x) return nullptr;
    return xmltree_charnode_make(type, text, text ? static_cast<t_ptr_int>(std::strlen(text)) : 0,
                                 x);
}

t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text) {
    return create_charnode(x, s_syms.text, text);
}

t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text) {
    return create_charnode(x, s_syms.comment, text);
}

t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text) {
    return create_charnode(x, s_syms.cdata, text);
}
