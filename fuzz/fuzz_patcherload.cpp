// Patcher loading over any text: the text as a patcher file's JSON, loaded with two arguments.
// Whatever the text, a failed load leaves "#P" bound as before, and a patcher, when one
// results, writes its dictionary again, frees cleanly and leaves no binding to itself. What it
// writes loads again and is written again the same, byte for byte.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/patcher_roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_patcher_roundtrip(std::string(reinterpret_cast<const char *>(data), size), 0);
    return 0;
}
