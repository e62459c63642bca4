// What the JSON reader reads, the writer writes so that it reads back to the same values, and
// the second writing is the same text as the first.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    t_atom first;
    if (fuzz_parse_json(reinterpret_cast<const char *>(data), size, &first) != 0 ||
        first.a_type != ATOM_OBJ)
        return 0;
    std::string written = fuzz_json_of(first);
    t_atom second;
    FUZZ_CHECK(fuzz_parse_json(written.c_str(), written.size(), &second) == 0);
    FUZZ_CHECK(second.a_type == ATOM_OBJ);
    FUZZ_CHECK(fuzz_values_equal(first, second));
    std::string again = fuzz_json_of(second);
    if (getenv("FUZZ_VERBOSE")) printf("%s\n--\n%s\n", written.c_str(), again.c_str());
    FUZZ_CHECK(again == written);
    fuzz_free_value(first);
    fuzz_free_value(second);
    return 0;
}
