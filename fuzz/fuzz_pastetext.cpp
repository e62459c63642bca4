// Pasted text: whatever the clipboard holds, a paste into a code editor inserts either that text
// or the non-empty text its compressed patcher decodes to, and never fails.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/codeeditor/jedcodeeditorcomponent.h"
#include "vek_textforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string clip = fuzz_text(data, size);
    const std::string pasted = jedcodeeditor_pastetext(clip);
    if (!compression_hasmarker(clip.c_str(), static_cast<t_ptr_int>(clip.size())))
        FUZZ_CHECK(pasted == clip);
    FUZZ_CHECK(pasted == clip || !pasted.empty());
    return 0;
}
