// Key-colon text (the named-dictionary text): whatever JSON it gives, the JSON reader reads into
// a dictionary, and the dictionary's atoms convert back; text nested beyond the reader's limit
// is refused with a console error and an error text.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_sysmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_atom_long length = 0;
    char *json = nullptr;
    long errors = fuzz_errors_posted();
    t_errcode converted = dictobj_jsonfromstring(&length, &json, text.c_str());
    if (converted != 0) {
        FUZZ_CHECK(fuzz_errors_posted() > errors); // refused with a console error
        return 0;
    }
    FUZZ_CHECK(json);
    if (length > 0) {
        t_atom value;
        FUZZ_CHECK(fuzz_parse_json(json, static_cast<size_t>(length), &value) == 0);
        FUZZ_CHECK(atomisdictionary(&value));
        fuzz_free_value(value);
    }
    sysmem_freeptr(json);

    t_dictionary *d = nullptr;
    char errorstring[512] = "";
    errors = fuzz_errors_posted();
    t_errcode read = dictobj_dictionaryfromstring(&d, text.c_str(), 0, errorstring);
    FUZZ_CHECK(read == 0 || (read == -1 && fuzz_errors_posted() > errors && errorstring[0]));
    if (d) {
        t_atom_long argc = 0;
        t_atom *argv = nullptr;
        dictobj_dictionarytoatoms(d, &argc, &argv);
        if (argv) sysmem_freeptr(argv);
        object_free(d);
    }
    return 0;
}
