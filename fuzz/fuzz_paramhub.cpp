// Parameter hub: the stored values a hosting device hands back as a blob, its JSON states of
// values and remotes, and the "parameters" names of a patcher file. Whatever the bytes, the hub
// takes what fits and posts a console error for a blob or saved names it cannot use.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_object *g_patcher = nullptr;
t_object *g_hub = nullptr;

// Two stored-only records without objects: the restore reads, converts and rounds their values.
void add_records() {
    t_class *c = class_new("param_object", nullptr, nullptr, sizeof(t_param_object), nullptr, 0);
    class_register(gensym("paramhubfuzz"), c);
    const char *names[] = {"i", "b"};
    const t_atom_long types[] = {PARAM_TYPE_INT, PARAM_TYPE_BLOB};
    for (int i = 0; i < 2; ++i) {
        auto *p = static_cast<t_param_object *>(object_alloc(c));
        object_register(gensym("nobox"), symbol_unique(), p);
        p->p_longname = p->p_shortname = gensym(names[i]);
        p->p_type = types[i];
        p->p_visibility = PARAM_VISIBILITY_STORED;
        p->p_index = -1;
        hashtab_storeflags(param_name_table(param_table_name(g_patcher)), p->p_longname, &p->p_ob,
                           0);
    }
}

} // namespace

void fuzz_target_setup() {
    g_patcher =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    g_hub = param_hub_get(g_patcher, 1);
    add_records();
    object_method(g_hub, gensym("gather"), nullptr);
    object_method(g_hub, gensym("swap"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    object_method(g_hub, gensym("setblob"), data, reinterpret_cast<void *>(size));
    std::string text = fuzz_text(data, size);
    object_method(g_hub, gensym("restoreparamsfromjson"), text.c_str());
    object_method(g_hub, gensym("restoreremotesfromjson"), text.c_str());
    t_atom parsed = {};
    if (fuzz_parse_json(text.c_str(), text.size(), &parsed) == 0 && atomisdictionary(&parsed)) {
        auto *d = reinterpret_cast<t_dictionary *>(parsed.a_value.w_obj);
        object_method(g_hub, gensym("restorefromdictionary"), d);
        t_atom_long n = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys(d, &n, &keys);
        for (t_atom_long i = 0; i < n; ++i)
            if (auto *a = static_cast<t_object *>(
                    object_method(g_hub, gensym("getnamesforboxpath"), keys[i]))) {
                t_atom_long ac = 0;
                t_atom *av = nullptr;
                atomarray_getatoms(reinterpret_cast<t_atomarray *>(a), &ac, &av);
                FUZZ_CHECK(ac >= 1 && ac <= 3 && av[0].a_type == ATOM_SYM);
                object_free(a);
            }
        dictionary_freekeys(d, n, keys);
    }
    if (parsed.a_type == ATOM_OBJ) fuzz_free_value(parsed);
    char *block = nullptr;
    t_atom_long length = 0;
    object_method(g_hub, gensym("getblob"), &block, &length);
    return 0;
}
