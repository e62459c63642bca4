// Old-format preset lines: each line of the text is parsed as the atoms of an "#X append" line of
// an old patcher and given to a fresh collector, which the next preset box takes over. Whatever
// the atoms, "#X" is unbound once the box has the slots, no slot lies above the highest slot
// number, the slots convert at "loadbang", every slot recalls without harm, and what the box
// saves it takes back and saves again the same.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/preset/preset_internal.h"
#include "vek.h"

namespace {

t_object *g_oldpreset_patcher = nullptr;

t_symbol *oldpreset_sym(const char *s) {
    return gensym(s);
}

// A new box of the patcher from its dictionary's text; null when none is made.
t_object *oldpreset_newbox(const char *text) {
    t_dictionary *box = dictionary_new();
    FUZZ_CHECK(box);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    dictionary_appendsym(box, oldpreset_sym("vekclass"), atom_getsym(av));
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, i < 2 ? 0. : 100.);
    dictionary_appendatoms(box, oldpreset_sym("patching_rect"), 4, rect);
    if (ac > 1) dictionary_appendatoms(box, oldpreset_sym("text"), ac - 1, av + 1);
    sysmem_freeptr(av);
    t_atom a, rv;
    atom_setobj(&a, box);
    atom_setobj(&rv, nullptr);
    object_method_typed(g_oldpreset_patcher, oldpreset_sym("newobject"), 1, &a, &rv);
    object_free(box);
    return static_cast<t_object *>(atom_getobj(&rv));
}

void oldpreset_append(t_object *collector, const std::string &line) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, line.c_str());
    object_method_typed(collector, oldpreset_sym("append"), ac, av, nullptr);
    sysmem_freeptr(av);
}

// The box's saved "preset_data" as JSON text ("" when it saves none).
std::string oldpreset_saved(t_preset *x) {
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(d);
    preset_savedata(x, d);
    t_atom value;
    std::string text;
    if (dictionary_getatom(d, oldpreset_sym("preset_data"), &value) == 0)
        text = fuzz_json_of(value);
    object_free(d);
    return text;
}

} // namespace

void fuzz_target_setup() {
    g_oldpreset_patcher = static_cast<t_object *>(
        object_new_typed(oldpreset_sym("nobox"), oldpreset_sym("jpatcher"), 0, nullptr));
    // Boxes the old records may name by position: an object box and a message box.
    oldpreset_newbox("newobj int 3");
    oldpreset_newbox("message 1 2");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(g_oldpreset_patcher);
    const std::string text = fuzz_text(data, size);
    t_object *collector =
        static_cast<t_object *>(object_new(oldpreset_sym("nobox"), oldpreset_sym("vpreset")));
    FUZZ_CHECK(collector && oldpreset_sym("#X")->s_thing == collector);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        oldpreset_append(collector, text.substr(at, end - at));
        at = end + 1;
    }
    auto *x = reinterpret_cast<t_preset *>(oldpreset_newbox("preset"));
    FUZZ_CHECK(x);
    FUZZ_CHECK(oldpreset_sym("#X")->s_thing == nullptr);
    FUZZ_CHECK(linklist_getsize(x->slots) <= kPresetMaxSlot);
    object_method(x, oldpreset_sym("loadbang"));
    FUZZ_CHECK(!x->oldpending);
    for (t_atom_long k = 1; k <= linklist_getsize(x->slots); ++k)
        object_method(x, oldpreset_sym("int"), reinterpret_cast<void *>(static_cast<t_ptr_int>(k)));
    const std::string saved = oldpreset_saved(x);
    auto *again = reinterpret_cast<t_preset *>(oldpreset_newbox("preset"));
    FUZZ_CHECK(again);
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(d);
    preset_savedata(x, d);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, oldpreset_sym("preset_data"), &ac, &av) == 0)
        preset_setdata(again, nullptr, ac, av);
    FUZZ_CHECK(oldpreset_saved(again) == saved);
    object_free(d);
    object_method(g_oldpreset_patcher, oldpreset_sym("deleteobj"), again);
    object_method(g_oldpreset_patcher, oldpreset_sym("deleteobj"), x);
    return 0;
}
