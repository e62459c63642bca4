// XML elements: attribute nodes found by name, typed attribute values and the search of a
// subtree by tag name.
#include "storage/xml/xmltree_internal.h"

#include <algorithm>
#include <vector>

#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

// Adapter with the untyped signature linklist_findfirst calls. The list holds t_xmltree_attribute
// pointers that are read here as nodes, so a_node has to stay at the start of that struct.
t_atom_long name_matches(void *node, void *name) {
    return xmltree_element_symcompare(static_cast<t_xmltree_node *>(node),
                                      static_cast<t_symbol *>(name));
}

// Returns null for a missing element, list or name as well as for no match, so callers need only
// one test. The first match is enough because setattributenode keeps names unique in the list.
t_xmltree_attribute *find(t_xmltree_element *x, t_symbol *name) {
    if (!x || !x->n_attributes || !name) return nullptr;
    void *found = nullptr;
    linklist_findfirst(x->n_attributes, &found, name_matches, name);
    return static_cast<t_xmltree_attribute *>(found);
}

// The list is made on first use, so an element without attributes may have a null n_attributes;
// false means the list could not be created.
bool ensure_list(t_xmltree_element *x) {
    return x->n_attributes || (x->n_attributes = linklist_new());
}

// Shared body of the typed setters: set turns one value into one atom, and the resulting vector
// goes to xmltree_element_setattribute.
template <typename T, typename Set>
t_errcode set_typed(t_xmltree_element *x, t_symbol *name, t_atom_long count, const T *values,
                    Set set) {
    if (!x || !name || !values) return VEK_ERR_GENERIC;
    // A negative count becomes 0 and values past the limit are dropped without an error. A count
    // of 0 still reaches setattribute, which creates the attribute if the name is new.
    count = std::clamp<t_atom_long>(count, 0, XMLTREE_MAX_VALUE_ATOMS);
    std::vector<t_atom> atoms(static_cast<size_t>(count));
    for (t_atom_long i = 0; i < count; i++)
        set(&atoms[static_cast<size_t>(i)], values[i]);
    return xmltree_element_setattribute(x, name, count, atoms.data());
}

// Lets the typed getters reuse the node value calls, since an attribute keeps its value in its
// embedded node.
t_xmltree_node *attr_node(t_xmltree_element *x, t_symbol *name) {
    t_xmltree_attribute *a = find(x, name);
    return a ? &a->a_node : nullptr;
}

// Preorder walk of the subtree below and including x, without recursion.
t_linklist *collect_by_name(t_xmltree_node *x, t_symbol *name) {
    // The result is also null when no node matches, because the list is created only at the first
    // match. Its entries are the tree's own nodes, not copies.
    if (!x || !name) return nullptr;
    t_linklist *found = nullptr;
    for (t_xmltree_node *n = x; n;) {
        if (n->n_name == name && (found || (found = linklist_new()))) linklist_append(found, n);
        // Children come before siblings. For r with children a and c, and b below a, the order is
        // r, a, b, c.
        if (n->n_firstchild) {
            n = n->n_firstchild;
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a next sibling: from b to a,
        // whose sibling is c. Stopping at x keeps the walk out of x's own siblings and parents.
        while (n != x && !n->n_nextsibling)
            n = n->n_parent;
        // Back at x means the whole subtree has been visited.
        n = n == x ? nullptr : n->n_nextsibling;
    }
    return found;
}

} // namespace

// Compares symbol pointers, not their text, so both names must be the same symbol object. A null
// node or name counts as no match.
t_atom_long xmltree_element_symcompare(t_xmltree_node *x, t_symbol *name) {
    return x && name && x->n_name == name ? 1 : 0;
}

t_atom_long xmltree_attr_symcompare(t_xmltree_node *x, t_symbol *name) {
    return xmltree_element_symcompare(x, name);
}

// A missing attribute is an error here, whereas the typed getters below answer with a default
// value.
t_errcode xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name, t_atom_long *argc,
                                       t_atom **argv) {
    t_xmltree_attribute *a = find(x, name);
    if (!a) return VEK_ERR_GENERIC;
    return object_attr_getvalueof(&a->a_node.n_ob, xmltree_syms().nodevalue, argc, argv);
}

t_errcode xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name, t_atom_long argc,
                                       t_atom *argv) {
    if (!x || !name || !ensure_list(x)) return VEK_ERR_GENERIC;
    // An existing attribute gets its new value in place, so pointers to its node and its position
    // in the list stay as they were.
    if (t_xmltree_attribute *a = find(x, name))
        return object_attr_setvalueof(&a->a_node.n_ob, xmltree_syms().nodevalue, argc, argv);
    auto *owner = reinterpret_cast<t_xmltree_document *>(x->n_ownerdocument);
    t_xmltree_attribute *a = xmltree_attribute_make(name, owner);
    if (!a) return VEK_ERR_GENERIC;
    t_errcode r = object_attr_setvalueof(&a->a_node.n_ob, xmltree_syms().nodevalue, argc, argv);
    // No attribute of this name was found above, so this call appends the node rather than
    // replacing one. The element's list holds it from here on.
    xmltree_element_setattributenode(x, a);
    return r;
}

t_errcode xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name) {
    t_xmltree_attribute *a = find(x, name);
    if (!a) return VEK_ERR_GENERIC;
    linklist_deleteobject(x->n_attributes, a);
    return VEK_ERR_NONE;
}

t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, t_symbol *name) {
    return find(x, name);
}

// Puts attr in the list under its own name, displacing another node of that name. The new node
// goes to the end, so a replacement can change the attribute order.
t_errcode xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
    if (!x || !attr || !ensure_list(x)) return VEK_ERR_GENERIC;
    t_xmltree_attribute *old = find(x, attr->a_node.n_name);
    // Without this test, setting a node that is already in the list would delete it and then
    // append the deleted pointer.
    if (old == attr) return VEK_ERR_NONE;
    if (old) linklist_deleteobject(x->n_attributes, old);
    linklist_append(x->n_attributes, attr);
    return VEK_ERR_NONE;
}

t_errcode xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr) {
    if (attr) xmltree_element_removeattribute(x, attr->a_node.n_name);
    return VEK_ERR_NONE;
}

// A missing attribute reads as the empty symbol, so the result alone can't tell it from an empty
// value; getattributenode can.
t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_sym(a) : xmltree_syms().empty;
}

// Reads the first value only, and 0 stands for a missing attribute as well as for a stored zero.
t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_long(a) : 0;
}

t_atom_float xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_float(a) : 0;
}

// The single value is passed as an array of one, so a null symbol is stored as the empty symbol
// and not refused.
t_errcode xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name, t_symbol *v) {
    return xmltree_element_setattribute_sym_array(x, name, 1, &v);
}

t_errcode xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name, t_atom_long v) {
    return xmltree_element_setattribute_long_array(x, name, 1, &v);
}

t_errcode xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name, t_atom_float v) {
    return xmltree_element_setattribute_float_array(x, name, 1, &v);
}

// The result is the number of values the attribute has, which can exceed capacity; only the first
// capacity entries are written. The long and float versions behave the same way.
t_atom_long xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name,
                                                   t_atom_long capacity, t_symbol **values) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_sym_array(a, capacity, values) : 0;
}

t_atom_long xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name,
                                                    t_atom_long capacity, t_atom_long *values) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_long_array(a, capacity, values) : 0;
}

t_atom_long xmltree_element_getattribute_float_array(t_xmltree_element *x, t_symbol *name,
                                                     t_atom_long capacity, t_atom_float *values) {
    t_xmltree_node *a = attr_node(x, name);
    return a ? xmltree_node_getnodevalue_float_array(a, capacity, values) : 0;
}

// Null entries become the empty symbol, so no symbol atom is stored with a null pointer.
t_errcode xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name,
                                                 t_atom_long count, t_symbol **values) {
    return set_typed(x, name, count, values,
                     [](t_atom *a, t_symbol *v) { atom_setsym(a, v ? v : xmltree_syms().empty); });
}

t_errcode xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name,
                                                  t_atom_long count, t_atom_long *values) {
    return set_typed(x, name, count, values, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
}

t_errcode xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name,
                                                   t_atom_long count, t_atom_float *values) {
    return set_typed(x, name, count, values,
                     [](t_atom *a, t_atom_float v) { atom_setfloat(a, v); });
}

// The search includes x itself, so an element whose own name matches is the first entry of its
// result.
t_linklist *xmltree_element_getelementsbytagname(t_xmltree_node *x, t_symbol *name) {
    return collect_by_name(x, name);
}

t_linklist *xmltree_document_getelementsbytagname(t_xmltree_node *x, t_symbol *name) {
    return collect_by_name(x, name);
}
