// Project archives: any bytes unpacked as an archive either are refused or write only inside
// the destination folder, files only under names the archive holds, and name a project file
// only when one was unpacked.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "fuzz/support/fuzz_support.h"
#include "storage/projects/vekzlib.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

namespace fs = std::filesystem;

std::string base, dest, archive;
t_object *zip = nullptr;

// Every file unpacked below the destination is the name of a file entry of the archive (either
// separator).
bool files_are_entries(const std::string &folder) {
    juce::ZipFile held{juce::File(juce::String(archive))};
    std::set<std::string> names;
    for (int i = 0; i < held.getNumEntries(); ++i) {
        std::string name(held.getEntry(i)->filename.toRawUTF8()); // bytes, never walked as text
        std::replace(name.begin(), name.end(), '\\', '/');
        names.insert(name);
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (!names.contains(fs::relative(it->path(), folder, ec).generic_string())) return false;
    }
    return true;
}

size_t entries_below(const std::string &folder) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec))
        ++n;
    return n;
}

} // namespace

void fuzz_target_setup() {
    char name[MAX_PATH_CHARS];
    FUZZ_CHECK(path_topathname(path_tempfolder(), "", name) == 0);
    base = std::string(name) + "/vek_fuzz_archive_" + std::to_string(getpid());
    dest = base + "/dest/inner";
    archive = base + "/in.vekzip";
    fs::create_directories(dest);
    zip = static_cast<t_object *>(object_new(gensym("nobox"), gensym("vekzlib")));
    FUZZ_CHECK(zip);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(archive.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(fclose(f) == 0);
    char project[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    object_method(zip, gensym("unvekzip"), archive.c_str(), dest.c_str(), project, &folder);
    // Nothing may appear beside the destination: only "inner" lies in its parent.
    FUZZ_CHECK(entries_below(base + "/dest") == entries_below(dest) + 1);
    FUZZ_CHECK(!project[0] || folder != 0);
    FUZZ_CHECK(files_are_entries(dest));
    fs::remove_all(dest);
    fs::create_directories(dest);
    return 0;
}
