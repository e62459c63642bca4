// Dictionary entries read as colours, rectangles and points: whatever a JSON file holds under a
// key, the readers answer 0 or an error, read no atom past the entry's end, and leave the record
// as it was when they refuse.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_jdictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

void read_entry(t_dictionary *d, t_symbol *key) {
    const t_jrgba def = {0.1, 0.2, 0.3, 0.4};
    t_jrgba color = {};
    dictionary_getdefjrgba(d, key, &color, &def);
    for (t_atom_long flags : {t_atom_long{0}, t_atom_long{RGBCOLOR_FLOATS}}) {
        const RGBColor rgbdef = {1, 2, 3};
        RGBColor rgb = {};
        if (dictionary_getdefrgbcolor(d, key, &rgb, &rgbdef, flags) != 0)
            FUZZ_CHECK(std::memcmp(&rgb, &rgbdef, sizeof rgb) == 0);
    }
    const t_rect rectkept = {7, 7, 7, 7};
    t_rect rect = rectkept;
    if (dictionary_gettrect(d, key, &rect) != 0) FUZZ_CHECK(rect.x == 7 && rect.height == 7);
    t_pt pt = {7, 7};
    if (dictionary_gettpt(d, key, &pt) != 0) FUZZ_CHECK(pt.x == 7 && pt.y == 7);
    Rect qd = {7, 7, 7, 7};
    if (dictionary_getqdrect(d, key, &qd) != 0) FUZZ_CHECK(qd.top == 7 && qd.right == 7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_atom value = {};
    if (fuzz_parse_json(text.c_str(), text.size(), &value) != 0) return 0;
    if (atomisdictionary(&value)) {
        auto *d = static_cast<t_dictionary *>(atom_getobj(&value));
        t_atom_long n = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys(d, &n, &keys);
        for (t_atom_long i = 0; i < n; ++i)
            read_entry(d, keys[i]);
        if (keys) dictionary_freekeys(d, n, keys);
        read_entry(d, gensym("missing"));
    }
    fuzz_free_value(value);
    return 0;
}
