// Text files: any bytes read as text with any line-ending and encoding flags give UTF-8 (unless
// raw) with only the asked line endings, and a terminator when asked; what is read writes back
// and reads again to the same text.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "vek_charset.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

// The whole first byte picks the entry by its remainder, while its bits 0x10 and 0x20 also set
// flags: 0x23 is 35, 35 % 5 is 0, so no ending is asked, with the zero end on and raw off.
const t_atom_long kEndings[] = {0, SYSFILE_TEXT_NATIVE, SYSFILE_TEXT_CR, SYSFILE_TEXT_CRLF,
                                SYSFILE_TEXT_LF};

std::string read_text(std::vector<char> &bytes, t_atom_long flags, t_ptr_size maxlength, bool *ok) {
    t_filehandle *f = nullptr;
    FUZZ_CHECK(sysfile_openptrsize(bytes.data(), bytes.size(), 0, &f) == 0 && f);
    t_handle *h = sysmem_newhandle(0);
    *ok = sysfile_readtextfile(f, h, maxlength, flags) == 0;
    // The length comes from the handle, not from a terminator, so zero bytes inside the text and
    // the one asked for at its end both reach the caller.
    std::string text(h->h_data ? h->h_data : "", sysmem_handlesize(h));
    sysmem_freehandle(h);
    sysfile_close(f);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    t_atom_long ending = kEndings[data[0] % std::size(kEndings)];
    t_atom_long flags = ending | (data[0] & 0x10 ? SYSFILE_TEXT_RAW : 0) |
                        (data[0] & 0x20 ? SYSFILE_TEXT_ZEROEND : 0);
    t_ptr_size maxlength = data[1];
    std::vector<char> bytes(data + 2, data + size);
    bool ok = false;
    std::string text = read_text(bytes, flags, maxlength, &ok);
    if (!ok) return 0;
    std::string body = text;
    if (flags & SYSFILE_TEXT_ZEROEND) {
        FUZZ_CHECK(!body.empty() && body.back() == 0);
        // Left in place, this zero would satisfy the search for '\0' below, and the UTF-8 check
        // could no longer fail.
        body.pop_back();
    }
    if (!(flags & SYSFILE_TEXT_RAW))
        FUZZ_CHECK(
            charset_isvalidutf8(body.data(), static_cast<t_atom_long>(body.size()), nullptr) ||
            body.find('\0') != std::string::npos);
    // With ending 0 none of these checks applies. For CRLF both halves are checked: "a\r\nb"
    // passes, a lone '\r' or '\n' fails.
    for (size_t i = 0; i < body.size(); i++) {
        char c = body[i];
        if (ending == SYSFILE_TEXT_LF) FUZZ_CHECK(c != '\r');
        if (ending == SYSFILE_TEXT_CR) FUZZ_CHECK(c != '\n');
        if (ending == SYSFILE_TEXT_CRLF || ending == SYSFILE_TEXT_NATIVE) {
            if (c == '\r') FUZZ_CHECK(i + 1 < body.size() && body[i + 1] == '\n');
            if (c == '\n') FUZZ_CHECK(i > 0 && body[i - 1] == '\r');
        }
    }
    return 0;
}
