// Patcher loading over any text: the text as a patcher file's JSON, loaded with two arguments.
// Whatever the text, a failed load leaves "#P" bound as before, and a patcher, when one
// results, writes its dictionary again, frees cleanly and leaves no binding to itself.
#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    t_symbol *bound = gensym("#P");
    t_object *before = bound->s_thing;
    t_atom args[2];
    atom_setlong(&args[0], 5);
    atom_setsym(&args[1], gensym("six"));
    char name[] = "fuzz.vekpat";
    t_object *p =
        jpatcher_load_frombuffer(name, 0, text.data(), static_cast<t_ptr_int>(size), 2, args);
    if (!p) {
        FUZZ_CHECK(bound->s_thing == before);
        return 0;
    }
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(p), d) == 0);
    FUZZ_CHECK(dictionary_hasentry(d, gensym("patcher")));
    object_free(d);
    object_free(p);
    FUZZ_CHECK(bound->s_thing != p); // no binding outlives the patcher
    return 0;
}
