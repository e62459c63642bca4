// Browser child messages: any bytes, split at any point, give a window id and message texts, or
// stop at a damaged length and take nothing after it; every text is parsed into a command or
// refused, never read past its end.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "ui/web/webchild.h"

void fuzz_target_setup() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t split = data[0] % (size + 1);
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    WebChildReader whole, parts;
    std::vector<std::string> once, twice;
    const bool intact = whole.add(bytes, &once);
    bool partsIntact = parts.add(bytes.substr(0, std::min(split, bytes.size())), &twice);
    if (partsIntact && split < bytes.size()) partsIntact = parts.add(bytes.substr(split), &twice);
    FUZZ_CHECK(intact == partsIntact);
    FUZZ_CHECK(once == twice);
    FUZZ_CHECK(whole.hasWindow() == (bytes.size() >= sizeof(unsigned long)));
    for (const std::string &json : once) {
        FUZZ_CHECK(json.size() <= kWebChildMaxMessage);
        std::string cmd;
        juce::var params;
        if (webchild_parse(json, &cmd, &params)) FUZZ_CHECK(cmd.size() <= json.size());
    }
    return 0;
}
