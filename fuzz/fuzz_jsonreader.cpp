// The JSON reader over any bytes: a parse either gives a dictionary or an array, or fails with
// a description; the object length of the text never reaches past its end.
#include <cstring>

#include "fuzz/support/fuzz_support.h"
#include "storage/formats/jsonreader_internal.h"
#include "vek_atom.h"
#include "vek_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The bytes exactly, with no terminator: the reader must stop at the length.
    auto *bytes = new char[size ? size : 1];
    if (size) memcpy(bytes, data, size);
    t_jsonreader *reader = jsonreader_new();
    FUZZ_CHECK(reader);
    t_atom result;
    result.a_type = 77;
    t_ptr_int code = jsonreader_parse_len(reader, bytes, static_cast<t_ptr_int>(size), &result);
    FUZZ_CHECK(code == 0 || code == -1);
    if (code == 0 && result.a_type != 77) {
        FUZZ_CHECK(atomisdictionary(&result) || atomisatomarray(&result));
        object_free(result.a_value.w_obj);
    } else {
        FUZZ_CHECK(result.a_type == 77);
    }
    std::string text = fuzz_text(data, size);
    char description[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, text.c_str(), description);
    FUZZ_CHECK(memchr(description, 0, sizeof description));
    object_free(reader);
    delete[] bytes;

    const char *end = jsontext_objectlength(text.c_str());
    FUZZ_CHECK(!end || (end > text.c_str() && end <= text.c_str() + text.size()));
    return 0;
}
