// Patcher loading over any text: the text as a patcher file's JSON, loaded with two arguments.
// Whatever the text, a failed load leaves "#P" bound as before, and a patcher, when one
// results, writes its dictionary again, frees cleanly and leaves no binding to itself. What it
// writes loads again with the same places and sizes: the window rectangles and font size of each
// patcher, and the rectangles and font size of every box written both times (found by its id,
// in subpatchers too) are written the same again.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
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

// Both dictionaries hold the key with equal values, or neither holds it.
bool same_entry(t_dictionary *a, t_dictionary *b, const char *key) {
    t_symbol *k = gensym(key);
    t_atom_long na = 0, nb = 0;
    t_atom *va = nullptr, *vb = nullptr;
    bool ha = dictionary_getatoms(a, k, &na, &va) == VEK_ERR_NONE;
    bool hb = dictionary_getatoms(b, k, &nb, &vb) == VEK_ERR_NONE;
    if (ha != hb || na != nb) return false;
    for (t_atom_long i = 0; ha && i < na; ++i)
        if (!fuzz_values_equal(va[i], vb[i])) return false;
    return true;
}

// The box dictionaries of a patcher dictionary by id.
std::map<t_symbol *, t_dictionary *> boxes_of(t_dictionary *p) {
    std::map<t_symbol *, t_dictionary *> boxes;
    t_atomarray *array = nullptr;
    if (dictionary_getatomarray(p, gensym("boxes"), &array) != VEK_ERR_NONE || !array) return boxes;
    t_atom_long n = 0;
    t_atom *entries = nullptr;
    atomarray_getatoms(array, &n, &entries);
    for (t_atom_long i = 0; i < n; ++i) {
        auto *entry = static_cast<t_dictionary *>(atom_getobj(entries + i));
        t_dictionary *box = nullptr;
        t_symbol *id = nullptr;
        if (entry && dictionary_getdictionary(entry, gensym("box"), &box) == VEK_ERR_NONE &&
            dictionary_getsym(box, gensym("id"), &id) == VEK_ERR_NONE)
            boxes[id] = box;
    }
    return boxes;
}

void check_places(t_dictionary *a, t_dictionary *b) {
    for (const char *key : {"rect", "openrect", "default_fontsize"})
        FUZZ_CHECK(same_entry(a, b, key));
    std::map<t_symbol *, t_dictionary *> second = boxes_of(b);
    for (const auto &[id, box] : boxes_of(a)) {
        auto again = second.find(id);
        if (again == second.end()) continue;
        for (const char *key : {"patching_rect", "presentation_rect", "fontsize"})
            FUZZ_CHECK(same_entry(box, again->second, key));
        t_dictionary *sub = nullptr, *subagain = nullptr;
        if (dictionary_getdictionary(box, gensym("patcher"), &sub) == VEK_ERR_NONE &&
            dictionary_getdictionary(again->second, gensym("patcher"), &subagain) == VEK_ERR_NONE)
            check_places(sub, subagain);
    }
}

t_dictionary *patcher_of(t_dictionary *file) {
    t_dictionary *p = nullptr;
    FUZZ_CHECK(dictionary_getdictionary(file, gensym("patcher"), &p) == VEK_ERR_NONE);
    return p;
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
    if (getenv("FUZZ_VERBOSE")) printf("%s\n--\n%s\n", text.c_str(), text_of(resaved).c_str());
    check_places(patcher_of(saved), patcher_of(resaved));
    object_free(saved);
    object_free(resaved);
    return 0;
}
