// Character sets: any bytes convert between any two encodings or fail cleanly; valid UTF-8
// goes to UTF-16 and back unchanged; counting and moving by characters agree, forward and
// backward, and never leave the text.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/text/charset_internal.h"
#include "vek_charset.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

const char *const kEncodings[] = {"utf-8",    "utf-16",  "utf-16be", "utf-16le",  "iso-8859-1",
                                  "us-ascii", "ms-ansi", "macroman", "shift_jis", "ebcdic"};

// UTF-8 as the converters take it: no overlong forms, surrogates or code points past U+10FFFF
// (the runtime's own check is looser, by lead and continuation bytes only).
bool strictly_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80                 ? 1
                : b >= 0xC2 && b <= 0xDF ? 2
                : b >= 0xE0 && b <= 0xEF ? 3
                : b >= 0xF0 && b <= 0xF4 ? 4
                                         : 0;
        if (!n || i + n > s.size()) return false;
        uint32_t code = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; k++) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = code << 6 | (c & 0x3F);
        }
        if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const char *from = kEncodings[data[0] % std::size(kEncodings)];
    const char *to = kEncodings[(data[0] / std::size(kEncodings)) % std::size(kEncodings)];
    std::vector<char> bytes(data + 1, data + size); // exactly the bytes, no terminator
    char *out = nullptr;
    t_ptr_size outlength = 0;
    if (charset_convert(gensym(from), bytes.data(), bytes.size(), gensym(to), &out, &outlength) ==
        0) {
        FUZZ_CHECK(out && outlength >= 1 && out[outlength - 1] == 0);
        sysmem_freeptr(out);
    } else {
        FUZZ_CHECK(!out);
    }
    charset_guessencoding(bytes.data(), bytes.size());

    std::string text = fuzz_text(data + 1, size - 1);
    t_atom_long ascii = -1;
    t_atom_long valid =
        charset_isvalidutf8(text.c_str(), static_cast<t_atom_long>(text.size()), &ascii);
    t_atom_long bytecount = 0;
    t_atom_long count = charset_utf8_count(text.c_str(), &bytecount);
    FUZZ_CHECK(bytecount == static_cast<t_atom_long>(text.size()));

    // Moving: a block holding exactly the text and its terminator.
    std::vector<char> block(text.c_str(), text.c_str() + text.size() + 1);
    t_atom_long moved = 0;
    char *end = charset_utf8_offset(block.data(), count, &moved);
    FUZZ_CHECK(end == block.data() + text.size() && moved == bytecount);
    char *back = charset_utf8_offset_within(block.data(), end, -count, &moved);
    FUZZ_CHECK(back >= block.data() && back <= end && moved == back - end);
    back = charset_utf8_offset_within(block.data(), end, -count - 5, &moved);
    FUZZ_CHECK(back >= block.data());
    if (valid) {
        // Valid text: backward moves undo forward ones exactly.
        back = charset_utf8_offset(end, -count, &moved);
        FUZZ_CHECK(back == block.data() && moved == -bytecount);
    }
    if (valid && strictly_utf8(text)) {
        t_atom_long units = 0;
        unsigned short *wide = charset_utf8tounicode(text.c_str(), &units);
        FUZZ_CHECK(wide);
        t_atom_long converted = 0;
        char *again = charset_unicodetoutf8(wide, units, &converted);
        FUZZ_CHECK(again && std::string(again) == text);
        sysmem_freeptr(again);
        sysmem_freeptr(wide);
    }
    return 0;
}
