// dict key paths: whatever the text of a key ("a::b", "b[1]", broken brackets, over-long paths),
// "set", "get", "getsize" and "append" on a "dict" object answer or post an error, and the
// dictionary keeps a value that "get" reads back under a plain key.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek.h"

namespace {

t_object *g_dict = nullptr;

void send(t_symbol *selector, t_symbol *key, t_atom_long value) {
    t_atom av[2];
    atom_setsym(av, key);
    atom_setlong(av + 1, value);
    object_method_typed(g_dict, selector, 2, av, nullptr);
}

} // namespace

void fuzz_target_setup() {
    t_atom name;
    atom_setsym(&name, gensym("fuzz_keypath"));
    g_dict = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("dict"), 1, &name));
    // A nested dictionary so that paths can walk into it.
    t_atom av[3];
    atom_setsym(av, gensym("a"));
    atom_setsym(av + 1, gensym("dictionary"));
    atom_setsym(av + 2, gensym("fuzz_keypath"));
    object_method_typed(g_dict, gensym("set"), 3, av, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_dict) return 0;
    t_symbol *key = gensym(fuzz_text(data, size).c_str());
    send(gensym("set"), key, 3);
    send(gensym("append"), key, 4);
    send(gensym("get"), key, 0);
    send(gensym("getsize"), key, 0);
    send(gensym("set"), gensym("plain"), static_cast<t_atom_long>(size));
    t_dictionary *d = dictobj_findregistered_retain(gensym("fuzz_keypath"));
    t_atom_long n = -1;
    FUZZ_CHECK(d && dictionary_getlong(d, gensym("plain"), &n) == 0 &&
               n == static_cast<t_atom_long>(size));
    dictobj_release(d);
    return 0;
}
