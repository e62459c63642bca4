// patcher domains: a graph per patcher and domain whose nodes are the domain's objects and whose
// edges are their cords, the proxy inlets and outlet arrays of domain objects, and the
// registration of a domain's class namespace.
#include "vek_patcherdomain.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "runtime/core/class_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/servicehooks.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_multigraph.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps one graph per patcher and domain, made with the first node added and freed when the last
// one is removed. Nodes enter and leave through a registry named from the patcher. The cord
// functions instead ask the objects at both ends for their domain, node and graph by message, so
// an object without those methods takes no part. The inlet and outlet functions build pointer
// arrays closed by a null entry, and the caller keeps the count and hands it back to resize. The
// last two functions fill a domain's class namespace and add classes to it.
template <typename T> T **new_array(t_atom_long entries) {
    auto bytes = static_cast<t_ptr_size>(entries + 1) * sizeof(T *);
    return static_cast<T **>(sysmem_newptrclear(bytes)); // the extra entry is the end mark
}

t_symbol *type_symbol(const char *type) {
    return type ? gensym(type) : nullptr;
}

// ---- graphs

// The namespace a patcher's domain graphs are registered in: one per patcher, named by it.
t_symbol *graph_namespace(t_object *x) {
    // Starts as null, so if the lookup stores nothing the name is still well defined, built from a
    // null pointer.
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    char name[48];
    // The pointer value makes the name differ per patcher. The prefix is 14 characters and a
    // 64-bit address at most 16 hex digits, so with the end mark 31 of the 48 bytes are used.
    std::snprintf(name, sizeof name, "patcherdomain_%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(patcher));
    return gensym(name);
}

t_multigraph *graph_find(t_object *x, t_symbol *domain) {
    return static_cast<t_multigraph *>(object_findregistered(graph_namespace(x), domain));
}

t_multigraph *graph_make(t_object *x, t_symbol *domain) {
    t_multigraph *g = multigraph_new(x, 0);
    // A graph that could not be registered would never be found by graph_find, so it is freed and
    // the caller sees null.
    if (g && !object_register(graph_namespace(x), domain, g)) {
        object_free(g);
        return nullptr;
    }
    return g;
}

using getdomain_fn = t_symbol *(*)(t_object *, t_ptr_int, t_ptr_int);
using getnode_fn = t_multinode *(*)(t_object *, t_symbol *, t_ptr_int, t_ptr_int);
using getgraph_fn = t_multigraph *(*)(t_object *, t_symbol *);

t_symbol *domain_of(t_object *x, t_atom_long outlet) {
    // A null object or a class without the method gives null, which the callers read as "not in a
    // domain". node_of and graph_of follow the same rule.
    method m = x ? zgetfn(x, gensym("patcherdomain_getdomain")) : nullptr;
    // The 1 says that the index is an outlet's, in the same order of arguments that node_of uses.
    return m ? method_as<getdomain_fn>(m)(x, 1, outlet) : nullptr;
}

t_multinode *node_of(t_object *x, t_symbol *domain, t_atom_long isoutlet, t_atom_long index) {
    method m = x ? zgetfn(x, gensym("patcherdomain_getmultinode")) : nullptr;
    return m ? method_as<getnode_fn>(m)(x, domain, isoutlet, index) : nullptr;
}

t_multigraph *graph_of(t_object *x, t_symbol *domain) {
    method m = x ? zgetfn(x, gensym("patcherdomain_getmultigraph")) : nullptr;
    return m ? method_as<getgraph_fn>(m)(x, domain) : nullptr;
}

// Cords in screen order: by the x of their end points, then by the y.
t_atom_long endpoint_before(void *a, void *b) {
    // The edge data is the patchline that patcherdomain_simple_patchlineupdate stored when it
    // connected the nodes.
    auto *ea = static_cast<t_multiedge *>(a), *eb = static_cast<t_multiedge *>(b);
    double ax = 0, ay = 0, bx = 0, by = 0;
    patcherquery_hooks().jpatchline_get_endpoint(static_cast<t_object *>(ea->e_data), &ax, &ay);
    patcherquery_hooks().jpatchline_get_endpoint(static_cast<t_object *>(eb->e_data), &bx, &by);
    // The x decides first: (10, 50) goes before (20, 5), and (10, 5) before (10, 50). Equal points
    // also answer 1.
    return ax < bx || (ax == bx && ay <= by) ? 1 : 0;
}

void sort_outlet_edges(t_multinode *node, t_atom_long outlet) {
    // An outlet number outside the node's outputs, or an outlet with no edge list, is passed over.
    if (outlet >= 0 && outlet < node->m_numoutputs && node->m_outputs[outlet])
        linklist_sort(node->m_outputs[outlet], endpoint_before);
}

} // namespace

t_multinode *patcherdomain_node_new(t_object *x, t_symbol *domain, t_atom_long inlets,
                                    t_atom_long outlets, t_multigraph **graph) {
    // Cleared before any check, so after a failure the caller holds null and not a stale graph.
    if (graph) *graph = nullptr;
    if (!x || !domain) return nullptr;
    t_multigraph *g = graph_find(x, domain);
    if (!g) g = graph_make(x, domain);
    t_multinode *node = g ? multinode_new(inlets, outlets, x, MULTIGRAPH_DATA_OBJ) : nullptr;
    if (!node || multigraph_add(g, node) < 0) {
        if (node) object_free(node);
        // A graph made just above for this node has no nodes and goes again; one that already
        // serves other nodes stays.
        if (g && g->g_nodes && linklist_getsize(g->g_nodes) == 0) object_free(g);
        return nullptr;
    }
    if (graph) *graph = g;
    return node;
}

t_errcode patcherdomain_node_free(t_object *x, t_symbol *domain, t_multinode *node) {
    if (!node) return VEK_ERR_NONE;
    // The graph is found through the patcher of x, so x must still lead to the same patcher as
    // when its node was added.
    t_multigraph *g = x && domain ? graph_find(x, domain) : nullptr;
    if (g && multigraph_remove(g, node) == 0) object_free(g); // its last node: edges went with it
    // The node is freed even when no graph was found, so the caller must drop its pointer either
    // way.
    object_free(node);
    return VEK_ERR_NONE;
}

t_atom_long patcherdomain_simple_connectionaccept(t_object *src, t_object *dst, t_atom_long outlet,
                                                  t_atom_long inlet) {
    // The source outlet sets the domain, and the destination is then asked for a node in that same
    // domain.
    t_symbol *domain = domain_of(src, outlet);
    if (!domain) return 0;
    t_multinode *from = node_of(src, domain, 1, outlet);
    t_multinode *to = node_of(dst, domain, 0, inlet);
    // A cord is refused if it would close a loop. With A to B to C already joined, a cord from C
    // to A fails because A has C as a descendant. A cord from a node to itself is refused by the
    // direct comparison.
    return from && to && from != to && !multinode_hasdescendant(to, from) ? 1 : 0;
}

t_atom_long patcherdomain_simple_patchlineupdate(t_object *x, t_object *patchline,
                                                 t_atom_long updatetype, t_object *src,
                                                 t_atom_long outlet, t_object *dst,
                                                 t_atom_long inlet) {
    // Just the source end acts, so a cord reported to both of its objects changes the graph once.
    // Type 0 disconnects, 1 connects and 2 sorts again; other values do nothing.
    if (!x || x != src || updatetype < 0 || updatetype > 2) return 0;
    t_symbol *domain = domain_of(src, outlet);
    t_multigraph *g = domain ? graph_of(src, domain) : nullptr;
    t_multinode *from = g ? node_of(src, domain, 1, outlet) : nullptr;
    t_multinode *to = g ? node_of(dst, domain, 0, inlet) : nullptr;
    // With either end outside the domain there is no edge to keep, and 0 leaves the cord itself
    // alone.
    if (!from || !to) return 0;
    if (updatetype == 0) {
        multigraph_disconnect(g, from, outlet, to, inlet);
        return 0;
    }
    if (updatetype == 1) {
        // A node made without inputs has no place for an edge at inlet 0. This is tested before
        // connecting, so the graph is unchanged when -1 is returned.
        if (inlet == 0 && to->m_numinputs == 0) {
            object_error(x, "%s inlet 0 ignored", object_classname(dst)->s_name);
            return -1;
        }
        // The patchline is held as the edge's data by reference; endpoint_before needs it there to
        // read the cord's position.
        t_errcode err =
            multigraph_connect(g, from, outlet, to, inlet, patchline, MULTIGRAPH_DATA_REF);
        if (err) {
            object_error(x, "infinite loop connecting outlet %ld to (%s) inlet %ld",
                         static_cast<long>(outlet), object_classname(dst)->s_name,
                         static_cast<long>(inlet));
            return err;
        }
    }
    // Reached after a connection and directly for type 2, so the outlet's edges are put back in
    // screen order in both cases.
    sort_outlet_edges(from, outlet);
    return 0;
}

t_errcode patcherdomain_makeinlets(t_object *x, t_atom_long count, t_proxy ***array,
                                   t_atom_long *location) {
    if (!array) return VEK_ERR_INVALID_PTR;
    *array = nullptr;
    // The count includes inlet 0, which needs no proxy. A count of 3 gives proxies 1 and 2 in
    // entries 0 and 1, then the null end mark; a count of 1 gives no array.
    if (count < 2) return VEK_ERR_NONE;
    t_proxy **a = new_array<t_proxy>(count - 1);
    if (!a) return VEK_ERR_OUT_OF_MEM;
    // Made from the highest number down, the reverse of the appending loop in
    // patcherdomain_inlets_resize. Proxy k is stored at k - 1.
    for (t_atom_long k = count - 1; k >= 1; --k)
        a[k - 1] = proxy_new(x, k, location);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_makeoutlets(t_object *x, t_atom_long count, t_outlet ***array,
                                    const char *type) {
    if (!array) return VEK_ERR_INVALID_PTR;
    *array = nullptr;
    if (count < 1) return VEK_ERR_NONE;
    t_outlet **a = new_array<t_outlet>(count);
    if (!a) return VEK_ERR_OUT_OF_MEM;
    // Made from the last to the first, but entry i is still outlet i, with no shift as for inlets.
    for (t_atom_long i = count - 1; i >= 0; --i)
        a[i] = outlet_construct(x, type_symbol(type));
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_inlets_resize(t_object *x, t_atom_long newcount, t_proxy ***array,
                                      t_atom_long oldcount) {
    if (!array) return VEK_ERR_INVALID_PTR;
    // Inlet 0 is not in the array, so both counts are at least 1 and a request for 0 acts like 1.
    newcount = std::max<t_atom_long>(newcount, 1);
    oldcount = std::max<t_atom_long>(oldcount, 1);
    t_proxy **old = *array;
    t_proxy **a = newcount > 1 ? new_array<t_proxy>(newcount - 1) : nullptr;
    // The new array is had before any inlet changes, so running out of memory leaves the old array
    // and its proxies as they were.
    if (newcount > 1 && !a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long k = 1; k < std::min(newcount, oldcount); ++k)
        a[k - 1] = old ? old[k - 1] : nullptr;
    // Going from 2 to 4 keeps proxy 1 and appends proxies 2 and 3. These get no location, so their
    // number is read through proxy_getinlet.
    for (t_atom_long k = oldcount; k < newcount; ++k)
        a[k - 1] = proxy_append(x, k, nullptr);
    // Going from 4 to 2 deletes proxy 3 and then proxy 2, each with its inlet.
    for (t_atom_long k = oldcount - 1; k >= newcount; --k)
        if (old) proxy_delete(old[k - 1]);
    // Frees the block of pointers; the kept proxies now belong to the new array.
    sysmem_freeptr(old);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_outlets_resize(t_object *x, t_atom_long newcount, t_outlet ***array,
                                       t_atom_long oldcount, const char *type) {
    if (!array) return VEK_ERR_INVALID_PTR;
    t_outlet **old = *array;
    // Without an old array nothing can be kept, so the old count becomes 0 and the full new count
    // is appended.
    oldcount = old ? std::max<t_atom_long>(oldcount, 0) : 0;
    newcount = std::max<t_atom_long>(newcount, 0);
    t_outlet **a = newcount > 0 ? new_array<t_outlet>(newcount) : nullptr;
    if (newcount > 0 && !a) return VEK_ERR_OUT_OF_MEM;
    for (t_atom_long i = 0; i < std::min(newcount, oldcount); ++i)
        a[i] = old[i];
    for (t_atom_long i = oldcount; i < newcount; ++i)
        a[i] = outlet_append(x, nullptr, type_symbol(type));
    for (t_atom_long i = oldcount - 1; i >= newcount; --i)
        outlet_delete(old[i]); // the array's own surplus, from the last
    sysmem_freeptr(old);
    *array = a;
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_freeinlets(t_object *, t_proxy **array) {
    // The null end mark stops the loop, so no count is needed. Unlike proxy_delete, this makes no
    // call to delete the inlets.
    for (t_proxy **p = array; p && *p; ++p)
        object_free(*p);
    sysmem_freeptr(array);
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_freeoutlets(t_object *, t_outlet **array) {
    // The block of pointers alone is freed; the outlets are not touched here.
    sysmem_freeptr(array);
    return VEK_ERR_NONE;
}

t_errcode patcherdomain_namespace_init(t_symbol *ns, method factory) {
    if (!ns) return VEK_ERR_INVALID_PTR;
    t_symbol *factories = gensym("jpatcher_classfactory");
    // A namespace that already has a factory keeps it, so a later call with another factory does
    // not replace it.
    if (factory && !object_findregistered(factories, ns))
        if (void *f = object_new(gensym("nobox"), factories, ns, factory))
            object_register(factories, ns, f);
    // A "newobj" class in the namespace shows that the copies were made before, so a repeated call
    // ends here.
    if (class_findregistered(ns, gensym("newobj"), false)) return VEK_ERR_NONE;
    t_symbol *box = gensym("box");
    t_errcode err = class_copy(box, gensym("newobj"), ns, nullptr);
    t_errcode comment = class_copy(box, gensym("comment"), ns, nullptr);
    // Both copies are tried even if the first fails, and the first error is the one returned.
    return err ? err : comment;
}

t_errcode patcherdomain_class_register(t_symbol *ns, t_class *c) {
    if (!c) return VEK_ERR_INVALID_PTR;
    // The box flag is off while class_register runs, so the class enters ns without it. It is set
    // afterwards whether or not it was set before.
    c->c_flags &= ~CLASS_FLAG_BOX;
    class_register(ns, c);
    c->c_flags |= CLASS_FLAG_BOX;
    return VEK_ERR_NONE;
}
