// Patcher loading over any text: the text as a patcher file's JSON, loaded with two arguments.
// Whatever the text, a failed load leaves "#P" bound as before, and a patcher, when one
// results, writes its dictionary again, frees cleanly and leaves no binding to itself. What it
// writes loads again and is written again the same, byte for byte.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_object *load(std::string text) {
    t_atom args[2];
    atom_setlong(&args[0], 5);
    atom_setsym(&args[1], gensym("six"));
    char name[] = "fuzz.vekpat";
    return jpatcher_load_frombuffer(name, 0, text.data(), static_cast<t_ptr_int>(text.size()), 2,
                                    args);
}

// The patcher's file dictionary ({"patcher": P}); frees the patcher.
t_dictionary *save_and_free(t_object *p) {
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(p), d) == 0);
    FUZZ_CHECK(dictionary_hasentry(d, gensym("patcher")));
    object_free(p);
    FUZZ_CHECK(gensym("#P")->s_thing != p); // no binding outlives the patcher
    return d;
}

std::string text_of(t_dictionary *d) {
    t_atom a;
    atom_setobj(&a, d);
    return fuzz_json_of(a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_symbol *bound = gensym("#P");
    t_object *before = bound->s_thing;
    t_object *p = load(std::string(reinterpret_cast<const char *>(data), size));
    if (!p) {
        FUZZ_CHECK(bound->s_thing == before);
        return 0;
    }
    t_dictionary *saved = save_and_free(p);
    std::string text = text_of(saved);
    t_object *again = load(text);
    FUZZ_CHECK(again);
    t_dictionary *resaved = save_and_free(again);
    std::string again_text = text_of(resaved);
    if (getenv("FUZZ_VERBOSE")) printf("%s\n--\n%s\n", text.c_str(), again_text.c_str());
    FUZZ_CHECK(again_text == text);
    object_free(saved);
    object_free(resaved);
    return 0;
}
