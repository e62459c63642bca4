// patcher round trips: load, save, load the save and save again, for the patcher targets.
#include "fuzz/support/patcher_roundtrip.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The text is taken by value because the loader wants a writable buffer: the caller's string stays
// unchanged for later comparison. The name is a local array for the same reason.
t_object *load(std::string text, t_pathid folder) {
    t_atom args[2];
    atom_setlong(&args[0], 5);
    atom_setsym(&args[1], gensym("six"));
    char name[] = "fuzz.vekpat";
    return jpatcher_load_frombuffer(name, folder, text.data(), static_cast<t_ptr_int>(text.size()),
                                    2, args);
}

// The patcher's file text ({"patcher": P}); frees the patcher.
std::string save_and_free(t_object *p) {
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(p), d) == 0);
    FUZZ_CHECK(dictionary_hasentry(d, gensym("patcher")));
    // The patcher goes before the JSON is written, so the dictionary must hold its content without
    // it. Below, p is only compared as an address, never read.
    object_free(p);
    FUZZ_CHECK(gensym("#P")->s_thing != p); // no binding outlives the patcher
    t_atom a;
    atom_setobj(&a, d);
    std::string text = fuzz_json_of(a);
    object_free(d);
    return text;
}

} // namespace

// The input itself is not compared with the first save, since it may be laid out differently; only
// the two saves must match.
void fuzz_patcher_roundtrip(const std::string &text, t_pathid folder) {
    t_symbol *bound = gensym("#P");
    t_object *before = bound->s_thing;
    t_object *p = load(text, folder);
    if (!p) {
        FUZZ_CHECK(bound->s_thing == before);
        return;
    }
    std::string saved = save_and_free(p);
    t_object *again = load(saved, folder);
    FUZZ_CHECK(again);
    std::string resaved = save_and_free(again);
    // Printed before the check because a mismatch ends the process there.
    if (getenv("FUZZ_VERBOSE")) printf("%s\n--\n%s\n", saved.c_str(), resaved.c_str());
    FUZZ_CHECK(resaved == saved);
}
