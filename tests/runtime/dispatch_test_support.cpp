// dispatch test support: the recording receiver class.
#include "tests/runtime/dispatch_test_support.h"

namespace {

// Supplies a receiver whose catch-all method copies the selector and atoms of a message into one
// log shared by the recorders, so entries outlive the sender's atom array. A name is bound through
// its symbol's s_thing, so the name given at creation must be passed again when the object is
// freed.
void *recorder_anything(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    recorder_log().push_back({x, s ? s->s_name : "", std::vector<t_atom>(av, av + ac)});
    return x;
}

t_class *recorder_class() {
    // Built and registered on the first call; later calls return the same class.
    static t_class *c = [] {
        t_class *k = class_new("dtest_recorder", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(recorder_anything), "anything", ATOM_LISTARGS, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

std::vector<ReceivedMessage> &recorder_log() {
    static std::vector<ReceivedMessage> log;
    return log;
}

t_object *recorder_new(const char *name) {
    auto *x = static_cast<t_object *>(object_alloc(recorder_class()));
    if (name) gensym(name)->s_thing = x;
    return x;
}

void recorder_free(t_object *x, const char *name) {
    if (name) gensym(name)->s_thing = nullptr;
    object_free(x);
}

std::string recorder_text(const ReceivedMessage &m) {
    std::string text = m.selector;
    for (const t_atom &a : m.atoms)
        text += std::string(" ") + atom_string(&a);
    return text;
}
