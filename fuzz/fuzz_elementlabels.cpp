// Element-label files: any text read as the element-label file fills the tables without fault,
// and every lookup then answers either a label (0) or the id's own text (-1).
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "patcher/elementlabels.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

void check_lookup(const char *cls, const char *id) {
    const char *label = nullptr;
    t_errcode err = elementlabel_lookup(gensym(cls), gensym(id), &label);
    FUZZ_CHECK(label != nullptr);
    FUZZ_CHECK(err == 0 || (err == -1 && std::strcmp(label, id) == 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    t_atom value;
    if (fuzz_parse_json(text.c_str(), text.size(), &value) != 0) return 0;
    if (atomisdictionary(&value))
        elementlabels_read(static_cast<t_dictionary *>(atom_getobj(&value)));
    if (value.a_type == ATOM_OBJ && value.a_value.w_obj) object_free(value.a_value.w_obj);
    for (const char *id : {"move", "", "typing"})
        check_lookup("transactions", id);
    check_lookup("", "");
    elementlabels_clear();
    return 0;
}
