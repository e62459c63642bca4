// data tree objects: the tree "jdatatree" that a client fills with "jdatatreeitem" items and
// callbacks, shown in a box of a patcher view by its component.
#include "ui/datatree/jdatatree.h"

#include <mutex>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

t_class *g_tree = nullptr;
t_class *g_item = nullptr;

void detachroot(t_jdatatree *x) {
    if (x->root) object_detach_byptr(x, x->root);
    x->root = nullptr;
}

// The root item is going: forget it.
void *tree_notify(t_jdatatree *x, t_symbol *, t_symbol *, void *sender, void *) {
    if (sender && sender == x->root) detachroot(x);
    return nullptr;
}

void tree_free(t_jdatatree *x) {
    jdatatree_detachview(x);
    detachroot(x);
}

// Freed through its component: posts and frees the object.
void *item_free_cb(t_jdatatreeitem *x) {
    post("freeing jdatatreeitem (callback from Component)");
    x->component = nullptr;
    object_free(x);
    return nullptr;
}

void item_free(t_jdatatreeitem *) {}

} // namespace

void jdatatree_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_tree = class_new("jdatatree", nullptr, as_method(tree_free),
                           static_cast<t_atom_long>(sizeof(t_jdatatree)), nullptr, 0, 0);
        class_addmethod(g_tree, as_method(tree_notify), "notify", ATOM_CCALL, 0);
        class_register(gensym("nobox"), g_tree);
        g_item = class_new("jdatatreeitem", nullptr, as_method(item_free),
                           static_cast<t_atom_long>(sizeof(t_jdatatreeitem)), nullptr, 0, 0);
        class_addmethod(g_item, as_method(item_free_cb), "free_cb", ATOM_CCALL, 0);
        class_register(gensym("nobox"), g_item);
    });
}

t_jdatatree *jdatatree_new() {
    jdatatree_initclass();
    auto *x = static_cast<t_jdatatree *>(object_alloc(g_tree));
    if (!x) return nullptr;
    x->owner = nullptr;
    x->root = nullptr;
    x->component = nullptr;
    x->callbacks = {};
    return x;
}

t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data) {
    jdatatree_initclass();
    auto *x = static_cast<t_jdatatreeitem *>(object_alloc(g_item));
    if (!x) return nullptr;
    x->name = name ? name : gensym("");
    x->data = data;
    x->component = new DataTreeItemComponent(x);
    return x;
}

DataTreeComponent *jdatatree_attachview(t_jdatatree *x, t_object *view) {
    t_jdatatreeitem *root = x->root;
    if (x->component) x->component->setRootItem(nullptr); // the root's items outlive the old view
    delete x->component;
    x->component = new DataTreeComponent(*x);
    x->component->setCallbacks(x->callbacks);
    if (view && zgetfn(view, gensym("setcontainedcomponent")))
        object_method(view, gensym("setcontainedcomponent"), x->owner,
                      static_cast<juce::Component *>(x->component));
    jdatatree_setroot(x, root);
    return x->component;
}

void jdatatree_detachview(t_jdatatree *x) {
    detachroot(x);
    delete x->component;
    x->component = nullptr;
}

void jdatatree_setroot(t_jdatatree *x, t_jdatatreeitem *root) {
    detachroot(x);
    if (!root || !root->component) {
        if (x->component) x->component->setRootItem(nullptr);
        return;
    }
    if (x->component) x->component->setRootItem(root->component);
    x->root = root;
    object_attach_byptr_register(x, root, gensym("nobox"));
}

void jdatatree_addchild(t_jdatatreeitem *parent, t_jdatatreeitem *child) {
    if (parent && parent->component && child && child->component)
        parent->component->addSubItem(child->component);
}
