// Preferences files: any file either reads into the application object's preferences or is kept
// aside as ".bad" with the defaults applied; what was read writes back to a file that reads again,
// and the values read outlive the save.
#include <cstdio>
#include <string>
#include <vector>

#include "storage/prefs/appfile.h"
#include "app/app_init.h"
#include "storage/prefs/preferences.h"
#include "app/vekapp_internal.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/core/liveobjects_internal.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_sysmem.h"

namespace {

std::string g_file;

// The objects among the preferences' values (dictionaries and arrays read from a file, and
// whatever else a value holds).
std::vector<void *> held_objects() {
    t_object *x = &vek_object()->ob;
    std::vector<void *> held;
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(x, names[i], &ac, &av);
        for (t_atom_long j = 0; j < ac; ++j)
            if (av[j].a_type == ATOM_OBJ && liveobject_contains(av[j].a_value.w_obj))
                held.push_back(av[j].a_value.w_obj);
        if (av) sysmem_freeptr(av);
    }
    if (names) sysmem_freeptr(names);
    return held;
}

} // namespace

void fuzz_target_setup() {
    std::string folder = preferences_folder();
    FUZZ_CHECK(!folder.empty());
    g_file = folder + "/vekpreferences.vekpref";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(appfile_write(g_file, bytes) == 0);
    std::remove((g_file + ".bad").c_str());
    preferences_startup();
    std::string kept;
    if (appfile_read(g_file + ".bad", &kept) == 0) FUZZ_CHECK(kept == bytes);
    FUZZ_CHECK(appfile_exists(g_file) != appfile_exists(g_file + ".bad")); // read, or moved aside
    FUZZ_CHECK(preferences_getsym("system_fontname") != nullptr);
    std::vector<void *> held = held_objects();
    preferences_save();
    for (void *x : held)
        FUZZ_CHECK(liveobject_contains(x)); // the values read outlive the file and its saving
    std::string written;
    FUZZ_CHECK(appfile_read(g_file, &written) == 0);
    std::remove((g_file + ".bad").c_str());
    preferences_startup();
    FUZZ_CHECK(!appfile_exists(g_file + ".bad")); // what was written reads again
    preferences_save();
    return 0;
}
