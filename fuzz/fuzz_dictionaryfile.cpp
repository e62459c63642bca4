// Dictionary files: any file either reads into a dictionary or fails with the reader's report;
// what reads, writes back to a file that reads to the same values.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_path.h"

namespace {

std::string folder_name;
std::string in_name, out_name;

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name();
    in_name = "vek_fuzz_in_" + std::to_string(getpid()) + ".json";
    out_name = "vek_fuzz_out_" + std::to_string(getpid()) + ".json";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(folder_name + "/" + in_name, data, size));
    t_dictionary *d = nullptr;
    t_errcode err = dictionary_read(in_name.c_str(), path_tempfolder(), &d);
    if (err != 0) {
        FUZZ_CHECK(!d);
        return 0;
    }
    FUZZ_CHECK(d);
    FUZZ_CHECK(dictionary_write(d, out_name.c_str(), path_tempfolder()) == 0);
    t_dictionary *back = nullptr;
    FUZZ_CHECK(dictionary_read(out_name.c_str(), path_tempfolder(), &back) == 0 && back);
    t_atom a, b;
    atom_setobj(&a, d);
    atom_setobj(&b, back);
    FUZZ_CHECK(fuzz_values_equal(a, b));
    object_free(d);
    object_free(back);
    unlink((folder_name + "/" + in_name).c_str());
    unlink((folder_name + "/" + out_name).c_str());
    return 0;
}
