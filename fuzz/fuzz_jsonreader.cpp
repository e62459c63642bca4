// The JSON reader over any bytes: a parse either gives a dictionary or an array, or fails with
// a description; the straight reader and the byte-by-byte state machine agree on the outcome,
// the values and the description; the object length of the text never reaches past its end. A
// parse leaving a patcher's box and cord entries in the text takes only texts the whole parse
// reads, with places inside the text, and those entries read one at a time give the whole
// parse's values.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "storage/formats/jsonreader_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The deferred arrays of the deferring parse's value filled from their entries' places.
void fill_deferred(t_jsonreader *reader, const char *bytes, size_t size, const t_atom &top,
                   const t_jsondeferral &d) {
    t_dictionary *patcher = nullptr;
    if (atomisdictionary(&top))
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(top.a_value.w_obj),
                                 gensym("patcher"), &patcher);
    for (size_t k = 0; k < d.keys.size(); k++) {
        if (!d.deferred[k]) {
            FUZZ_CHECK(d.entries[k].empty());
            continue;
        }
        t_atomarray *array = nullptr;
        FUZZ_CHECK(patcher && dictionary_getatomarray(patcher, d.keys[k], &array) == 0 && array);
        FUZZ_CHECK(atomarray_getsize(array) == 0);
        for (const t_jsonspan &span : d.entries[k]) {
            FUZZ_CHECK(span.start >= 0 && span.length > 1 &&
                       static_cast<size_t>(span.start + span.length) <= size);
            FUZZ_CHECK(bytes[span.start] == '{' && bytes[span.start + span.length - 1] == '}');
            t_atom entry;
            FUZZ_CHECK(jsonreader_parse_len(reader, bytes + span.start, span.length, &entry) == 0);
            FUZZ_CHECK(atomisdictionary(&entry));
            atomarray_appendatom(array, &entry);
        }
    }
}

void check_deferring(const char *bytes, size_t size) {
    t_jsondeferral d;
    d.outer = gensym("patcher");
    d.keys = {gensym("boxes"), gensym("lines")};
    t_jsonreader *reader = jsonreader_new();
    FUZZ_CHECK(reader);
    auto length = static_cast<t_ptr_int>(size);
    t_atom deferred;
    deferred.a_type = 77;
    if (jsonreader_parse_deferring(reader, bytes, length, &deferred, &d) != 0) {
        FUZZ_CHECK(deferred.a_type == 77);
        for (const std::vector<t_jsonspan> &spans : d.entries)
            FUZZ_CHECK(spans.empty());
        object_free(reader);
        return;
    }
    t_atom whole;
    whole.a_type = 77;
    FUZZ_CHECK(jsonreader_parse_len(reader, bytes, length, &whole) == 0);
    if (whole.a_type == 77) {
        FUZZ_CHECK(deferred.a_type == 77);
    } else {
        fill_deferred(reader, bytes, size, deferred, d);
        FUZZ_CHECK(fuzz_json_of(deferred) == fuzz_json_of(whole));
        object_free(whole.a_value.w_obj);
        object_free(deferred.a_value.w_obj);
    }
    object_free(reader);
}

} // namespace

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
    check_deferring(bytes, size);
    delete[] bytes;

    const char *end = jsontext_objectlength(text.c_str());
    FUZZ_CHECK(!end || (end > text.c_str() && end <= text.c_str() + text.size()));
    return 0;
}
