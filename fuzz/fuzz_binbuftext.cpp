// Message-buffer text: any bytes parse (replacing and appending, in both tokeniser modes); the
// buffer's own text then reads back to atoms of the same types, and writing that again gives the
// same text.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_binbuf.h"
#include "vek_object.h"

namespace {

std::string text_of(t_binbuf *b) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size n = 0;
    FUZZ_CHECK(h && binbuf_totext(b, h, &n) == 0);
    std::string text(h->h_data, n);
    sysmem_freehandle(h);
    return text;
}

std::vector<short> types_of(t_binbuf *b) {
    std::vector<short> types;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        types.push_back(a.a_type);
    FUZZ_CHECK(index == b->b_count && b->b_typesize + offset == b->b_used);
    return types;
}

// Symbols spelled like hexadecimal numbers are written bare and read back as numbers.
bool same_kinds(const std::vector<short> &a, const std::vector<short> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i] == ATOM_SYM && (b[i] == ATOM_LONG || b[i] == ATOM_FLOAT)))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    t_binbuf *b = binbuf_new();
    FUZZ_CHECK(b);
    readatom_filemode = true;
    binbuf_parsetext(b, text, size, false);
    readatom_filemode = false;
    binbuf_parsetext(b, text, size, false);
    FUZZ_CHECK(binbuf_parsetext(b, text, size, true) == 0);

    std::string written = text_of(b);
    t_binbuf *back = binbuf_new();
    char *p = written.data();
    FUZZ_CHECK(binbuf_text(back, &p, written.size()) == 0);
    FUZZ_CHECK(same_kinds(types_of(b), types_of(back)));
    std::string again = text_of(back);
    t_binbuf *third = binbuf_new();
    p = again.data();
    binbuf_text(third, &p, again.size());
    FUZZ_CHECK(text_of(third) == again);
    object_free(third);
    object_free(back);
    object_free(b);
    return 0;
}
