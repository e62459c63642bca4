// Binary data in dictionaries: an entry of any count and text decodes or is refused without
// memory beyond what the text carries; any bytes encode and decode to themselves.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    // A claimed count from the first four bytes, the entry's text from the rest.
    int32_t count;
    memcpy(&count, data, 4);
    std::string text = fuzz_text(data + 4, size - 4);
    t_string *str = string_new(text.c_str());
    t_atom atoms[3];
    atom_setlong(&atoms[0], count);
    atom_setsym(&atoms[1], gensym("blob"));
    atom_setobj(&atoms[2], str);
    t_atomarray *entry = atomarray_new(3, atoms);
    atomarray_flags(entry, ATOMARRAY_FLAG_FREECHILDREN);
    char *decoded = nullptr;
    t_ptr_int decodedsize = 0;
    t_symbol *type = nullptr;
    if (atomarray_decodebinarydata(entry, &decoded, &decodedsize, &type) == 0) {
        FUZZ_CHECK(decodedsize == count && type == gensym("blob"));
        FUZZ_CHECK(static_cast<size_t>(decodedsize) <= text.size() * 6 / 8);
        sysmem_freeptr(decoded);
    } else {
        FUZZ_CHECK(!decoded && decodedsize == 0);
    }
    object_free(entry);

    // The whole input as data.
    t_dictionary *d = dictionary_new();
    t_symbol *key = gensym("data");
    if (binarydata_appendtodictionary(reinterpret_cast<const char *>(data),
                                      static_cast<t_ptr_int>(size), key, gensym("blob"), d) == 0) {
        t_atomarray *stored = nullptr;
        FUZZ_CHECK(dictionary_getatomarray(d, key, &stored) == 0);
        FUZZ_CHECK(atomarray_decodebinarydata(stored, &decoded, &decodedsize, &type) == 0);
        FUZZ_CHECK(static_cast<size_t>(decodedsize) == size && !memcmp(decoded, data, size));
        sysmem_freeptr(decoded);
    }
    object_free(d);
    return 0;
}
