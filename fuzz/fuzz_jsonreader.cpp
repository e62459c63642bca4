// The JSON reader over any bytes: a parse either gives a dictionary or an array, or fails with
// a description; the straight reader and the byte-by-byte state machine agree on the outcome,
// the values and the description; the object length of the text never reaches past its end.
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
    t_jsonreader *stepwise = jsonreader_new();
    FUZZ_CHECK(stepwise);
    t_atom reference;
    reference.a_type = 77;
    t_ptr_int referencecode =
        jsonreader_parse_stepwise(stepwise, bytes, static_cast<t_ptr_int>(size), &reference);
    FUZZ_CHECK(code == referencecode);
    FUZZ_CHECK(code == 0 || code == -1);
    if (code == 0 && result.a_type != 77) {
        FUZZ_CHECK(atomisdictionary(&result) || atomisatomarray(&result));
        FUZZ_CHECK(reference.a_type != 77 && fuzz_json_of(result) == fuzz_json_of(reference));
        object_free(result.a_value.w_obj);
        object_free(reference.a_value.w_obj);
    } else {
        FUZZ_CHECK(result.a_type == 77 && reference.a_type == 77);
    }
    std::string text = fuzz_text(data, size);
    char description[JSONREADER_ERRORSTRING_SIZE];
    char referencedescription[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(reader, text.c_str(), description);
    jsonreader_errorstring(stepwise, text.c_str(), referencedescription);
    FUZZ_CHECK(memchr(description, 0, sizeof description));
    FUZZ_CHECK(strcmp(description, referencedescription) == 0);
    object_free(stepwise);
    object_free(reader);
    delete[] bytes;

    const char *end = jsontext_objectlength(text.c_str());
    FUZZ_CHECK(!end || (end > text.c_str() && end <= text.c_str() + text.size()));
    return 0;
}
