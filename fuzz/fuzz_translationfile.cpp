// Translation files and locale sources: any file is read into the table without fault, storing
// at most one pair per two quotes before its first zero byte, and any locale source gives a
// language name without zero bytes, or none.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/translation_internal.h"
#include "fuzz/support/fuzz_support.h"

namespace {

std::string locales;

} // namespace

void fuzz_target_setup() {
    locales = fuzz_tempfolder_name() + "/vek_fuzz_locales_" + std::to_string(getpid());
    std::filesystem::create_directories(locales);
    translation_setlocalefolder(locales.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = fuzz_text(data, size);
    const auto quotes = std::count(text.begin(), text.end(), '"');
    const long pairs = translation_readtext(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(pairs >= 0 && pairs <= quotes / 2);
    FUZZ_CHECK(fuzz_write_file(locales + "/zz_ZZ", data, size));
    const std::string name = translation_nativename("zz");
    FUZZ_CHECK(name.find('\0') == std::string::npos && name.size() <= 4 * size);
    return 0;
}
