// Argument texts for launching programs: splitting never fails, and every argument it gives,
// quoted again by the command-line rules, splits back to itself.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/system/sysprocess_internal.h"

namespace {

// Quotes an argument so that splitting gives it back: backslashes before a quote, and before
// the closing quote, are doubled; quotes are escaped.
std::string quote(const std::string &arg) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    std::vector<std::string> args = sysprocess_splitargs(text.c_str());
    std::string again;
    for (const std::string &a : args) {
        FUZZ_CHECK(a.find('\0') == std::string::npos);
        again += quote(a) + " ";
    }
    FUZZ_CHECK(sysprocess_splitargs(again.c_str()) == args);
    return 0;
}
