// Web links and pages: any address a page's link or a navigation carries is split into words
// and atoms without reading past it, a word keeps at most 1023 bytes and a link at most 1024
// words; any page text gives a title no longer than itself.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/web/jweb.h"
#include "ui/web/webbrowserlayer.h"
#include "vek_atom.h"

void fuzz_target_setup() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> words = jweb_linkwords(text);
    FUZZ_CHECK(words.size() <= 1024);
    for (const std::string &w : words) {
        FUZZ_CHECK(w.size() <= 1023);
        const t_atom a = jweb_wordtoatom(w);
        FUZZ_CHECK(atom_gettype(&a) == ATOM_SYM || atom_gettype(&a) == ATOM_LONG ||
                   atom_gettype(&a) == ATOM_FLOAT);
    }
    FUZZ_CHECK(jweb_unescape(text).size() <= text.size());
    FUZZ_CHECK(webbrowserlayer_htmltitle(text).size() <= text.size());
    return 0;
}
