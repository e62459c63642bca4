// Translation lines: any text is read as a line of a translation file without fault, stores at
// most one pair per two quotes, and any text escaped character by character reads back as itself.
#include <algorithm>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/translation/translation.h"

namespace {

std::string escaped_and_closed(const std::string &text) {
    std::string out;
    for (char c : text) {
        out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    const auto quotes = std::count(text.begin(), text.end(), '"');
    const t_atom_long pairs = translation_parsequoted(text.c_str());
    FUZZ_CHECK(pairs >= 0 && pairs <= quotes / 2);
    std::string back;
    const std::string line = escaped_and_closed(text);
    const char *rest = translation_readquoted(line.c_str(), back);
    FUZZ_CHECK(rest && *rest == '\0');
    FUZZ_CHECK(back == text);
    return 0;
}
