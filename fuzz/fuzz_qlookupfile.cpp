// Quick-lookup files: any file either fills the table, every entry completed with its name and
// flags, or leaves it empty; a query over what was read never fails.
#include <unistd.h>

#include <string>

#include "fuzz/support/fuzz_support.h"
#include "storage/qlookup/qlookup.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string folder_name;
std::string in_name;

t_atom_long accept_all(void *, t_symbol *, t_symbol *, t_atom_long, t_symbol *) {
    return 1;
}

void check_entry(t_symbol *key, t_dictionary *entry) {
    FUZZ_CHECK(qlookup_entrytext(entry, gensym("name")) == key);
    // Starts with every bit set, so a lookup that returned 0 without storing a value would fail
    // the mask test below. A stored 0 passes, as does any mix of the three flags.
    t_atom_long flags = -1;
    FUZZ_CHECK(dictionary_getlong(entry, gensym("flags"), &flags) == 0);
    FUZZ_CHECK((flags & ~(QLOOKUP_FLAG_PALETTE | QLOOKUP_FLAG_AUDIO | QLOOKUP_FLAG_VIDEO)) == 0);
}

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name();
    in_name = "vek_fuzz_qlookup_" + std::to_string(getpid()) + ".json";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Written by full path but read back by file name and folder id, so folder_name and
    // path_tempfolder() must mean the same folder.
    FUZZ_CHECK(fuzz_write_file(folder_name + "/" + in_name, data, size));
    if (qlookup_readfile(in_name.c_str(), path_tempfolder()) != 0) {
        FUZZ_CHECK(!qlookup_table() && !qlookup_categories());
        return 0;
    }
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(qlookup_table(), &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        t_dictionary *entry = nullptr;
        if (dictionary_getdictionary(qlookup_table(), keys[i], &entry) == 0 && entry)
            check_entry(keys[i], entry);
    }
    // The keys are released through the table they came from, so this has to come before
    // qlookup_free().
    if (keys) dictionary_freekeys(qlookup_table(), count, keys);
    object_free(qlookup_query(accept_all, nullptr, 0, 0, nullptr));
    // The table outlives a single run; dropping it here keeps one input's entries from reaching
    // the null check of a later refused file.
    qlookup_free();
    return 0;
}
