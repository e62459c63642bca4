// fuzz_support.h: what every fuzz target shares: the runtime's start-up, property checks that
// stop the run with a message, and value comparison and writing for the JSON targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vek_types.h"

// libFuzzer's initialisation (in the support library) runs the headless start-up sequence,
// counts console errors from then on and calls this, which a target defines when it needs more
// set-up of its own (the build renames it per target: see fuzz_dispatch.h).
void fuzz_target_setup();

// Console lines of the error kind posted since the start-up.
long fuzz_errors_posted();

// Reports a broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fuzz_fail(const char *what, const char *file, int line);

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) fuzz_fail(#condition, __FILE__, __LINE__);                               \
    } while (0)

// The temp folder's full name, without a final "/".
std::string fuzz_tempfolder_name();
// Writes the bytes as the whole file of the full name; false when that fails.
bool fuzz_write_file(const std::string &fullname, const uint8_t *data, size_t size);

// The input as a NUL-terminated text, cut at its first zero byte.
std::string fuzz_text(const uint8_t *data, size_t size);

// Equal values: the same type, numbers with the same value (floats as the JSON writer writes
// them), strings with the same text, dictionaries with the same keys in the same order and
// equal values, arrays with equal atoms.
bool fuzz_values_equal(const t_atom &a, const t_atom &b);

// The JSON text of a dictionary or array atom, as the writer writes it.
std::string fuzz_json_of(const t_atom &value);

// Parses the text; 0 with the value in *out (the caller frees its object) or the reader's code.
long fuzz_parse_json(const char *text, size_t length, t_atom *out);

// Frees the object of an object atom.
void fuzz_free_value(const t_atom &a);
