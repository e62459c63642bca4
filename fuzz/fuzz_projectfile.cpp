// Project files: any ".vekproj" bytes make a project (the file read or not), and a file that
// exists but did not read is never written over by a save.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "storage/projects/project_internal.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string project_folder;
// Id of project_folder, looked up once in setup and handed to the project made for each input.
t_pathid project_path = 0;

std::string read_file(const std::string &full) {
    std::ifstream in(full, std::ios::binary);
    std::stringstream s;
    // An empty file puts no characters into s and sets its fail bit, yet str() still gives "", so
    // an empty input compares equal. A file that cannot be opened gives "" as well.
    s << in.rdbuf();
    return s.str();
}

} // namespace

void fuzz_target_setup() {
    char name[MAX_PATH_CHARS];
    FUZZ_CHECK(path_topathname(path_tempfolder(), "", name) == 0);
    std::string base = std::string(name) + "/vek_fuzz_project_" + std::to_string(getpid());
    std::string docs = base + "/Documents";
    project_folder = base + "/p";
    // The single quotes keep a folder name with spaces as one shell word, and -p accepts folders
    // that already exist.
    FUZZ_CHECK(system(("mkdir -p '" + docs + "' '" + project_folder + "'").c_str()) == 0);
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    char leaf[MAX_PATH_CHARS];
    FUZZ_CHECK(path_frompathname(project_folder.c_str(), &project_path, leaf) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string file = project_folder + "/p.vekproj";
    FUZZ_CHECK(fuzz_write_file(file, data, size));
    auto *x = static_cast<t_project *>(object_new(gensym("nobox"), gensym("project"), gensym("p"),
                                                  project_path, static_cast<t_atom_long>(1)));
    FUZZ_CHECK(x);
    project_setautoorganize(x, 0);
    if (x->unreadable) {
        project_save(x);
        // The expected string is built with its size, so zero bytes count too: for the 3 input
        // bytes 'a', 0, 'b' all 3 must still be there after the save.
        FUZZ_CHECK(read_file(file) == std::string(reinterpret_cast<const char *>(data), size));
    }
    object_free(x);
    return 0;
}
