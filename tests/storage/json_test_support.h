// json_test_support.h: helpers of the JSON tests: reading and writing through the classes'
// messages, building values, and a probe of the memory pools' balance for leak checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/atoms.h"
#include "tests/support/pool_balance.h"
#include "storage/formats/jsonreader_internal.h"
#include "storage/formats/jsonwriter_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

inline void json_classes_init() {
    jsonreader_initclass();
    jsonwriter_initclass();
}

inline void *json_msg(void *x, const char *selector, auto... words) {
    return object_method(x, gensym(selector), words...);
}

inline t_ptr_int json_result(void *word) {
    return reinterpret_cast<t_ptr_int>(word);
}

// The outcome of one parse: its result, the atom it wrote (type 77 when untouched) and the
// reader's description of the failure.
struct ParseOutcome {
    t_ptr_int code;
    t_atom atom;
    std::string error;
};

constexpr short kUntouched = 77;

inline ParseOutcome json_parse(const std::string &text) {
    void *reader = object_new(gensym("nobox"), gensym("jsonreader"));
    EXPECT_NE(reader, nullptr);
    ParseOutcome out{};
    out.atom.a_type = kUntouched;
    out.code = json_result(json_msg(reader, "parse_len", text.c_str(),
                                    static_cast<t_ptr_int>(text.size()), &out.atom));
    char description[JSONREADER_ERRORSTRING_SIZE];
    json_msg(reader, "errorstring", text.c_str(), description);
    out.error = description;
    object_free(reader);
    return out;
}

inline void json_free(const ParseOutcome &p) {
    if (p.atom.a_type == ATOM_OBJ) object_free(p.atom.a_value.w_obj);
}

inline t_dictionary *as_dictionary(const t_atom &a) {
    return atomisdictionary(&a) ? reinterpret_cast<t_dictionary *>(a.a_value.w_obj) : nullptr;
}

inline t_atomarray *as_atomarray(const t_atom &a) {
    return atomisatomarray(&a) ? reinterpret_cast<t_atomarray *>(a.a_value.w_obj) : nullptr;
}

inline std::string string_text(const t_atom &a) {
    if (!atomisstring(&a)) return "<not a string>";
    const char *text = string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj));
    return text ? text : "";
}

// The writer's text for one value, written with the given message, and the message's result.
inline std::string json_write(const char *selector, void *value, t_ptr_int *result = nullptr) {
    void *writer = object_new(gensym("nobox"), gensym("jsonwriter"));
    EXPECT_NE(writer, nullptr);
    t_ptr_int r = json_result(json_msg(writer, selector, value));
    if (result) *result = r;
    t_handle *h = nullptr;
    json_msg(writer, "getoutput", &h);
    std::string text = h && h->h_data ? std::string(h->h_data) : std::string();
    object_free(writer);
    return text;
}

inline std::string json_write_dictionary(t_dictionary *d) {
    return json_write("writedictionary", d);
}

inline std::string json_write_atom(const t_atom &a, t_ptr_int *result = nullptr) {
    t_atom copy = a;
    return json_write("writeatom", &copy, result);
}

// A symbol atom; a null name makes an atom holding no symbol at all.
inline t_atom sym_atom(const char *name) {
    t_atom a;
    atom_setsym(&a, name ? gensym(name) : nullptr);
    return a;
}

inline t_atom typed_atom(short type, t_atom_long v) {
    t_atom a{};
    a.a_type = type;
    a.a_value.w_long = v;
    return a;
}
