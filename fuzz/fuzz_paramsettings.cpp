// Parameter settings saved with a box, and the colours a host sends: whatever a JSON file holds,
// the settings read back are a copy without an integer speed limit of 0, the box keeps no plain
// "valueof" among its saved attributes, and every parameter colour still reads as a colour.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_symbol.h"

namespace {

void check_settings(t_dictionary *box) {
    t_dictionary *settings = param_settings_from_box(box);
    t_dictionary *objattrs = nullptr;
    if (dictionary_getdictionary(box, gensym("saved_object_attributes"), &objattrs) == 0 &&
        objattrs)
        FUZZ_CHECK(!dictionary_hasentry(objattrs, gensym("valueof")));
    if (!settings) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(settings, gensym("parameter_speedlim"), &ac, &av) == 0 && ac == 1)
        FUZZ_CHECK(!(atom_gettype(av) == ATOM_LONG && atom_getlong(av) == 0));
    object_free(settings);
}

void check_colors(t_dictionary *colors) {
    t_object *global = param_global_get();
    FUZZ_CHECK(global != nullptr);
    object_method(global, gensym("colors_changed"), colors);
    for (t_atom_long i = 0; i < 24; ++i) {
        auto *name = static_cast<t_symbol *>(
            object_method(global, gensym("index_to_colorname"), reinterpret_cast<void *>(i)));
        FUZZ_CHECK(name != nullptr);
        t_jrgba c = {};
        FUZZ_CHECK(object_parameter_color_get(nullptr, name, &c) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_atom value = {};
    if (fuzz_parse_json(text.c_str(), text.size(), &value) == 0) {
        auto *o = static_cast<t_object *>(atomisdictionary(&value) ? atom_getobj(&value) : nullptr);
        check_colors(reinterpret_cast<t_dictionary *>(o));
        if (o) check_settings(reinterpret_cast<t_dictionary *>(o));
        fuzz_free_value(value);
    }
    return 0;
}
