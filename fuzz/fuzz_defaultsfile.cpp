// Object defaults files: any file either reads into the object defaults or leaves them as they
// were with a console error; what was read writes back to a file that reads again.
#include <string>

#include "storage/prefs/appfile.h"
#include "app/defaults.h"
#include "storage/prefs/preferences.h"
#include "fuzz/support/fuzz_support.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string g_file;
t_pathid g_folder = 0;

} // namespace

void fuzz_target_setup() {
    std::string folder = preferences_folder();
    FUZZ_CHECK(!folder.empty());
    g_file = folder + "/fuzz.vekdefaults";
    FUZZ_CHECK(appfile_write(g_file, "{}") == 0);
    char leaf[MAX_PATH_CHARS];
    FUZZ_CHECK(path_frompathname(g_file.c_str(), &g_folder, leaf) == 0);
    FUZZ_CHECK(defaults_getobject() != nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(appfile_write(g_file, bytes) == 0);
    if (defaults_readfile(g_folder, "fuzz.vekdefaults") != VEK_ERR_NONE) return 0;
    FUZZ_CHECK(preferences_writefile(1, gensym("defaults"), defaults_getobject(),
                                     "back.vekdefaults", g_folder) == VEK_ERR_NONE);
    FUZZ_CHECK(defaults_readfile(g_folder, "back.vekdefaults") == VEK_ERR_NONE);
    return 0;
}
