// Nested patchers: the input is the JSON of a top patcher, a zero byte, and the JSON of the
// abstraction file "fuzzabs.vekpat" in the folder searched first, so that boxes of either (and of
// their subpatchers) may name "fuzzabs". Whatever loads saves, loads from its save and saves
// again the same, byte for byte.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/patcher_roundtrip.h"
#include "vek_path.h"

namespace {

std::string folder_name;
t_pathid folder = 0;

// Removes the folder when the run ends.
struct FolderRemover {
    ~FolderRemover() {
        std::error_code ignored;
        if (!folder_name.empty()) std::filesystem::remove_all(folder_name, ignored);
    }
} remover;

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name() + "/vek_fuzz_nested_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_name);
    char name[MAX_PATH_CHARS];
    FUZZ_CHECK(path_frompathname(folder_name.c_str(), &folder, name) == 0 && folder);
    path_setdefault(folder, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    size_t split = bytes.find('\0');
    std::string abstraction = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    std::string top = bytes.substr(0, split);
    FUZZ_CHECK(fuzz_write_file(folder_name + "/fuzzabs.vekpat",
                               reinterpret_cast<const uint8_t *>(abstraction.data()),
                               abstraction.size()));
    fuzz_patcher_roundtrip(top, folder);
    return 0;
}
