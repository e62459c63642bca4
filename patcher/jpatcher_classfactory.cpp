// the class factory: makes the objects of object boxes in a patcher whose class namespace is not
// "box", one factory per namespace, registered under the namespace's name.
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using t_classfactory_maker = void *(*)(t_symbol *ns, t_symbol *classname, t_atom_long argc,
                                       t_atom *argv, void *extra);

// A factory for one class namespace: factory_new fills ns and maker when the object is made, and
// factory_anything reads both for each box text it receives. The object header stays first, so
// that a pointer to the record also serves as a t_object.
struct t_jpatcher_classfactory {
    t_object ob;
    t_symbol *ns;
    t_classfactory_maker maker;
};

t_class *g_factoryclass = nullptr;

void *factory_new(t_symbol *ns, method maker) {
    // Needs g_factoryclass set, which jpatcher_classfactory_initclass does before any factory is
    // asked for.
    auto *x = static_cast<t_jpatcher_classfactory *>(object_alloc(g_factoryclass));
    if (!x) return nullptr;
    x->ns = ns ? ns : JSYM("box");
    x->maker = reinterpret_cast<t_classfactory_maker>(maker);
    return x;
}

// The words of an object box: the class name and its arguments.
void *factory_anything(t_jpatcher_classfactory *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    // The class name arrives as the selector, apart from the arguments: the words "foo 1 2" give s
    // foo and argc 2. Without a maker the object comes straight from the namespace ns.
    void *made =
        x->maker ? x->maker(x->ns, s, argc, argv, nullptr) : object_new_typed(x->ns, s, argc, argv);
    *objectcreator_newestslot() = static_cast<t_object *>(made);
    // A failed creation has stored null in the slot too, so the slot does not go on naming an
    // earlier object.
    return made;
}

} // namespace

void jpatcher_classfactory_initclass() {
    if (g_factoryclass) return;
    t_class *c = class_new("jpatcher_classfactory", as_method(factory_new), nullptr,
                           sizeof(t_jpatcher_classfactory), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(factory_anything), "anything", ATOM_LISTARGS, 0);
    class_register(JSYM("nobox"), c);
    g_factoryclass = c;
}

t_object *jpatcher_getclassfactory(t_jpatcher *x) {
    if (!x || !x->p_classnamespace || x->p_classnamespace == JSYM("box"))
        return JSYM("#N")->s_thing;
    t_symbol *factories = JSYM("jpatcher_classfactory");
    auto *f = static_cast<t_object *>(object_findregistered(factories, x->p_classnamespace));
    if (f) return f;
    jpatcher_classfactory_initclass();
    f = static_cast<t_object *>(object_new(JSYM("nobox"), factories, x->p_classnamespace, nullptr));
    // Once registered, the factory is found by the lookup above on the next call; a failed one is
    // not registered, so the next call tries again.
    if (f) object_register(factories, x->p_classnamespace, f);
    return f;
}
