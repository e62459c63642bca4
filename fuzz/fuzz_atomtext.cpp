// Atom text: any text parsed into atoms (new and caller arrays) and written back with every flag
// gives well-formed, terminated text that never runs past a caller's block. Box text: any text
// parsed into an atom buffer with each tokeniser flag and written back with the same flag reads
// back as the same atoms, of the same types and values.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_atomvalues.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/text/atombuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kFlags[] = {0, 0x2, 0x4, 0x6, 0x8, 0x10, 0x20, 0x40, 0x7e};

void write_all(t_atom_long ac, const t_atom *av) {
    for (t_atom_long flags : kFlags) {
        t_atom_long size = 0;
        char *text = nullptr;
        FUZZ_CHECK(atom_gettext(ac, av, &size, &text, flags) == 0);
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(ac == 0 ? size == 0 : size == static_cast<t_atom_long>(std::strlen(text) + 1));
        char block[16];
        std::memset(block, 'x', sizeof block);
        char *p = block;
        t_atom_long room = 8;
        FUZZ_CHECK(atom_gettext(ac, av, &room, &p, flags) == 0);
        FUZZ_CHECK(p == block && std::strlen(block) < 8 && block[8] == 'x');
        FUZZ_CHECK(std::strncmp(block, text, std::strlen(block)) == 0);
        sysmem_freeptr(text);
    }
}

t_atombuf *parsed(std::string text, t_atom_long flags) {
    t_atombuf *x = nullptr;
    char *p = text.data();
    atombuf_text_flags(&x, &p, static_cast<t_atom_long>(text.size()), flags);
    FUZZ_CHECK(x);
    return x;
}

void box_text_reads_back(const uint8_t *data, size_t size) {
    constexpr t_atom_long kTokeniserFlags[] = {0, READATOM_KEEPCOMMA, READATOM_KEEPSEMI,
                                               READATOM_KEEPCOMMA | READATOM_KEEPSEMI};
    for (t_atom_long flags : kTokeniserFlags) {
        t_atombuf *x = parsed(std::string(reinterpret_cast<const char *>(data), size), flags);
        t_handle *h = sysmem_newhandle(0);
        t_ptr_size n = 0;
        FUZZ_CHECK(h && atombuf_totext_flags(x, h, &n, flags) == 0);
        t_atombuf *back = parsed(std::string(h->h_data ? h->h_data : "", n), flags);
        FUZZ_CHECK(back->a_argc == x->a_argc);
        for (t_atom_long i = 0; i < x->a_argc; ++i)
            FUZZ_CHECK(fuzz_same_textatom(x->a_argv[i], back->a_argv[i]));
        sysmem_freehandle(h);
        atombuf_free(back);
        atombuf_free(x);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    FUZZ_CHECK(atom_setparse(&ac, &av, text.c_str()) == 0);
    FUZZ_CHECK(ac >= 0 && ac <= 0x100000 && (ac == 0) == (av == nullptr));
    write_all(ac, av);

    t_atom room[4];
    t_atom *rp = room;
    t_atom_long rc = 4;
    FUZZ_CHECK(atom_setparse(&rc, &rp, text.c_str()) == 0);
    FUZZ_CHECK(rp == room && rc >= 0 && rc <= 4 && rc == (ac < 4 ? ac : 4));
    sysmem_freeptr(av);
    box_text_reads_back(data, size);
    return 0;
}
