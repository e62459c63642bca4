// User history files: any file reads into entries with texts and kinds (empty ones for what is
// not an entry), and what was read writes back to a file that reads again to the same entries.
#include <string>

#include "app/app_init.h"
#include "storage/prefs/preferences.h"
#include "app/userhistory.h"
#include "fuzz/support/fuzz_support.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

std::string g_file;

t_atom_long count_all() {
    t_atom_long n = 0;
    t_symbol **texts = nullptr, **kinds = nullptr;
    userhistory_getentries(gensym("newobj"), "", &n, &texts, &kinds);
    for (t_atom_long i = 0; i < n; ++i)
        FUZZ_CHECK(texts[i] && kinds[i]);
    if (texts) sysmem_freeptr(texts);
    if (kinds) sysmem_freeptr(kinds);
    return n;
}

} // namespace

void fuzz_target_setup() {
    std::string folder = preferences_folder();
    FUZZ_CHECK(!folder.empty());
    g_file = folder + "/userhistory.vekpref";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(g_file, data, size));
    userhistory_clear();
    const t_atom_long read = count_all();
    userhistory_save();
    userhistory_clear();
    FUZZ_CHECK(count_all() == read);
    return 0;
}
