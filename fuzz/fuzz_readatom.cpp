// Atom tokenisers: any bytes read with the message tokeniser (every flag combination) and the
// file-text tokeniser end, advance on every atom, and never keep a token above its limit.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "runtime/core/atom_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_atom.h"

namespace {

// Reads every atom; each call that gives one moves the position forward within the text.
void read_all(const std::string &text, int mode) {
    auto token = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    char *p = const_cast<char *>(text.data());
    auto n = static_cast<t_atom_long>(text.size());
    t_atom_long position = 0;
    t_atom a;
    for (;;) {
        t_atom_long before = position;
        short got = mode == 4 ? readatom_fileformat(token.get(), &p, &position, n, &a)
                              : readatom_withflags(token.get(), &p, &position, n, &a, mode);
        FUZZ_CHECK(position >= before && position <= n);
        if (!got) break;
        FUZZ_CHECK(position > before);
        FUZZ_CHECK(strlen(token.get()) < READATOM_TOKEN_SIZE);
        FUZZ_CHECK(a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_SYM ||
                   a.a_type == ATOM_SEMI || a.a_type == ATOM_COMMA || a.a_type == ATOM_DOLLAR ||
                   a.a_type == ATOM_DOLLSYM);
        if (a.a_type == ATOM_DOLLAR) FUZZ_CHECK(a.a_value.w_long >= 0 && a.a_value.w_long <= 9);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    for (int mode = 0; mode <= 4; ++mode)
        read_all(text, mode);
    t_atom av[64];
    short ac = 0;
    std::string zeroended = fuzz_text(data, size);
    FUZZ_CHECK(atoms_fromtext(zeroended.c_str(), av, &ac, 64) == 0 || ac == 64);
    return 0;
}
