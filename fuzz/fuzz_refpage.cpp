// Reference pages: any file either reads into a page without a console error, or is refused with
// at most the XML reader's two lines and the reader's own one; a page read answers every question.
#include <unistd.h>

#include <string>

#include "fuzz/support/fuzz_support.h"
#include "storage/docs/docpage.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

std::string refpage_folder;
std::string refpage_name;

} // namespace

void fuzz_target_setup() {
    refpage_folder = fuzz_tempfolder_name();
    refpage_name = "vek_fuzz_" + std::to_string(getpid()) + ".vekref.xml";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(refpage_folder + "/" + refpage_name, data, size));
    long errors = fuzz_errors_posted();
    t_docpage *page = docpage_read(path_tempfolder(), refpage_name.c_str());
    long posted = fuzz_errors_posted() - errors;
    if (!page) {
        FUZZ_CHECK(posted >= 1 && posted <= 3);
        return 0;
    }
    FUZZ_CHECK(posted == 0);
    FUZZ_CHECK(docpage_name(page) && docpage_digest(page) && docpage_description(page));
    for (const char *name : {"int", "bang", "patching_rect", ""}) {
        docpage_attrdescription(page, gensym(name));
        docpage_messagedescription(page, gensym(name));
    }
    docpage_free(page);
    return 0;
}
