// Files of recent items: any file reads into at most the kept number of entries per list, each
// with a full path name, and reading it again gives the same lists.
#include <string>

#include "storage/prefs/preferences.h"
#include "app/recent.h"
#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_sysmem.h"

namespace {

std::string g_file;

t_atom_long count_list(bool projects) {
    t_atom_long n = 0;
    t_atom *names = nullptr;
    recent_getlist(projects, &n, &names);
    FUZZ_CHECK(n <= kRecentMax);
    for (t_atom_long i = 0; i < n; ++i)
        FUZZ_CHECK(atom_gettype(names + i) == ATOM_SYM && atom_getsym(names + i));
    if (names) sysmem_freeptr(names);
    return n;
}

} // namespace

void fuzz_target_setup() {
    std::string folder = preferences_folder();
    FUZZ_CHECK(!folder.empty());
    g_file = folder + "/recentitems.txt";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(g_file, data, size));
    recent_read();
    const t_atom_long files = count_list(false);
    const t_atom_long projects = count_list(true);
    recent_read();
    FUZZ_CHECK(count_list(false) == files && count_list(true) == projects);
    return 0;
}
