// Inspector recent-attribute files: any file reads into lists of non-empty names without
// duplicates, at most 4 box attributes and 10 per class, and what was read writes back to a file
// that reads again to the same lists.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "storage/prefs/preferences.h"
#include "ui/inspector/inspector.h"
#include "vek_symbol.h"

namespace {

std::string g_recentfile;

void check_list(const std::vector<t_symbol *> &list, std::size_t capacity) {
    FUZZ_CHECK(list.size() <= capacity);
    for (std::size_t i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(list[i] && list[i]->s_name[0]);
        FUZZ_CHECK(std::count(list.begin(), list.end(), list[i]) == 1);
    }
}

// The box list under null, then the list of every class the file named.
std::map<t_symbol *, std::vector<t_symbol *>> read_lists(const std::vector<t_symbol *> &classes) {
    std::map<t_symbol *, std::vector<t_symbol *>> out;
    out[nullptr] = inspector_recentlist(nullptr);
    check_list(out[nullptr], 4);
    for (t_symbol *c : classes) {
        out[c] = inspector_recentlist(c);
        check_list(out[c], 10);
    }
    return out;
}

// Every key of the text between quotes, as a class the file may have named.
std::vector<t_symbol *> quoted_names(const std::string &text) {
    std::vector<t_symbol *> out;
    for (std::size_t at = text.find('"'); at != std::string::npos;) {
        std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos) break;
        out.push_back(gensym(text.substr(at + 1, end - at - 1).c_str()));
        at = text.find('"', end + 1);
    }
    return out;
}

} // namespace

void fuzz_target_setup() {
    std::string folder = preferences_folder();
    FUZZ_CHECK(!folder.empty());
    g_recentfile = folder + "/" + kInspectorRecentFile;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(g_recentfile, data, size));
    std::vector<t_symbol *> classes = quoted_names(fuzz_text(data, size));
    inspector_recentread();
    const auto first = read_lists(classes);
    inspector_recentwrite();
    inspector_recentread();
    FUZZ_CHECK(read_lists(classes) == first);
    return 0;
}
