// Message-buffer text: any bytes parse (replacing and appending, in both tokeniser modes); the
// buffer's own text then reads back to atoms of the same types, also through a text file's line
// endings, and writing that again gives the same text.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_binbuf.h"
#include "vek_object.h"
#include "vek_sysfile.h"
#include "vek_sysmem.h"

namespace {

std::string text_of(t_binbuf *b) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size n = 0;
    FUZZ_CHECK(h && binbuf_totext(b, h, &n) == 0);
    std::string text(h->h_data, n);
    sysmem_freehandle(h);
    return text;
}

// Each atom's type, and a symbol's name.
struct Kind {
    short type;
    std::string name;
};

std::vector<Kind> kinds_of(t_binbuf *b) {
    std::vector<Kind> kinds;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        kinds.push_back({a.a_type, a.a_type == ATOM_SYM ? a.a_value.w_sym->s_name : ""});
    FUZZ_CHECK(index == b->b_count && b->b_typesize + offset == b->b_used);
    return kinds;
}

// Symbols spelled like hexadecimal numbers ("0x" first) are written bare and read back as
// numbers; a dollar symbol holding a line break is written quoted and reads back as the plain
// symbol of its text.
bool same_kinds(const std::vector<Kind> &a, const std::vector<Kind> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        bool hex = a[i].type == ATOM_SYM && a[i].name.starts_with("0x") &&
                   (b[i].type == ATOM_LONG || b[i].type == ATOM_FLOAT);
        if (a[i].type != b[i].type && !hex && !(a[i].type == ATOM_DOLLSYM && b[i].type == ATOM_SYM))
            return false;
    }
    return true;
}

// The text as a text file holds it: every line break the system's.
std::string through_text_file(const std::string &text) {
    t_handle *in = sysmem_newhandle(0), *out = sysmem_newhandle(0);
    FUZZ_CHECK(in && out && sysmem_resizehandle(in, text.size()) == 0);
    if (!text.empty()) std::memcpy(in->h_data, text.data(), text.size());
    t_filehandle *f = nullptr;
    FUZZ_CHECK(sysfile_openhandle(out, SYSFILE_WRITABLE | SYSFILE_GROWS, &f) == 0);
    FUZZ_CHECK(sysfile_writetextfile(f, in, SYSFILE_TEXT_NATIVE) == 0);
    t_ptr_size length = 0;
    sysfile_getpos(f, &length);
    std::string written(out->h_data ? out->h_data : "", length);
    sysfile_close(f);
    sysmem_freehandle(in);
    sysmem_freehandle(out);
    return written;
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
    FUZZ_CHECK(same_kinds(kinds_of(b), kinds_of(back)));
    std::string filed = through_text_file(written);
    t_binbuf *fromfile = binbuf_new();
    p = filed.data();
    FUZZ_CHECK(binbuf_text(fromfile, &p, filed.size()) == 0);
    FUZZ_CHECK(same_kinds(kinds_of(b), kinds_of(fromfile)));
    object_free(fromfile);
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
