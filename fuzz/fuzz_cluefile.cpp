// Clue files: any file either fills the clue table or empties it with one console error; every
// entry found afterwards has both texts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "tools/clue.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string folder_name;
std::string in_name;

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name();
    in_name = "vek_fuzz_clues_" + std::to_string(getpid()) + ".json";
    jclue_initclass();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(folder_name + "/" + in_name, data, size));
    long errors = fuzz_errors_posted();
    jclue_readfile(in_name.c_str(), path_tempfolder());
    FUZZ_CHECK(fuzz_errors_posted() - errors <= 1);
    t_symbol *headline = nullptr;
    t_symbol *text = nullptr;
    if (jclue_lookup(gensym("vekwindow"), gensym("object"), &headline, &text))
        FUZZ_CHECK(headline && text);
    return 0;
}
