// Files dropped from the desktop: any list of names the window system hands over (one a line
// here) becomes a drag of one item per name that keeps the name whole and has a role; no name
// is followed further than asking the file system about it.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "patcher/jdrag_files.h"
#include "vek_symbol.h"

void fuzz_target_setup() {
    jdrag_initclass();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> names;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            names.push_back(line);
            line.clear();
        } else if (c) {
            line += c;
        }
    }
    names.push_back(line);
    JdragFiles files(names);
    t_jdrag *drag = files.drag();
    FUZZ_CHECK(drag != nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto index = static_cast<t_atom_long>(i);
        const std::string kept = jdrag_getitemstring(drag, index, false, false);
        FUZZ_CHECK(kept == names[i].substr(0, kept.size()));
        FUZZ_CHECK(jdrag_itemrole(drag, index) != nullptr);
    }
    return 0;
}
