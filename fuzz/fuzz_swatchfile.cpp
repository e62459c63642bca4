// Swatch files: any text read as a swatch file sets only swatches it holds a colour of four
// numbers for, never more than 56, and answers 0 or -1.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/colorpanel/colorpanel.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    t_atom value;
    if (fuzz_parse_json(text.c_str(), text.size(), &value) != 0) return 0;
    colorpanel_defaultswatches();
    if (atomisdictionary(&value)) {
        const t_errcode err =
            colorpanel_readswatches_dictionary(static_cast<t_dictionary *>(atom_getobj(&value)));
        FUZZ_CHECK(err == 0 || err == -1);
        double outside[4];
        colorpanel_getswatch(kColorPanelSwatches, outside);
        FUZZ_CHECK(outside[0] == 0 && outside[1] == 0 && outside[2] == 0 && outside[3] == 1);
    }
    if (value.a_type == ATOM_OBJ && value.a_value.w_obj) object_free(value.a_value.w_obj);
    return 0;
}
