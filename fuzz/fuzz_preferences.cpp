// Preferences files: any file either reads into the application object's preferences or is kept
// aside as ".bad" with the defaults applied; what was read writes back to a file that reads again.
#include <cstdio>
#include <string>

#include "app/appfile_internal.h"
#include "app/app_init.h"
#include "app/preferences_internal.h"
#include "fuzz/support/fuzz_support.h"
#include "vek_preferences.h"

namespace {

std::string g_file;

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
    FUZZ_CHECK(preferences_getsym("system_fontname") != nullptr);
    preferences_save();
    std::string written;
    FUZZ_CHECK(appfile_read(g_file, &written) == 0);
    std::remove((g_file + ".bad").c_str());
    preferences_startup();
    FUZZ_CHECK(!appfile_exists(g_file + ".bad")); // what was written reads again
    preferences_save();
    return 0;
}
