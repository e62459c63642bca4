// Atom tokenisers: any bytes read with the message tokeniser (every flag combination) and the
// file-text tokeniser end, advance on every atom, and never keep a token above its limit. Each
// atom the message tokeniser reads, written alone as message text with the same flags, reads back
// as the same atom: the same type and value (a float within its text's precision).
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_atomvalues.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/core/atom_internal.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_atom.h"

namespace {

constexpr int kFileMode = 4;

short read_one(char *token, char **p, t_atom_long *position, t_atom_long n, t_atom *a, int mode) {
    return mode == kFileMode ? readatom_fileformat(token, p, position, n, a)
                             : readatom_withflags(token, p, position, n, a, mode);
}

// The atom's text with the tokeniser flags reads back, whole, as the same atom.
void reads_back(char *token, const t_atom &a, int flags) {
    AtomTextWriter writer(flags);
    writer.add(a);
    std::string text = writer.text();
    char *p = text.data();
    auto n = static_cast<t_atom_long>(text.size());
    t_atom_long position = 0;
    t_atom back;
    FUZZ_CHECK(readatom_withflags(token, &p, &position, n, &back, flags) == 1);
    FUZZ_CHECK(fuzz_same_textatom(a, back));
    FUZZ_CHECK(readatom_withflags(token, &p, &position, n, &back, flags) == 0);
}

// Reads every atom; each call that gives one moves the position forward within the text.
void read_all(const std::string &text, int mode) {
    auto token = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    auto again = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    char *p = const_cast<char *>(text.data());
    auto n = static_cast<t_atom_long>(text.size());
    t_atom_long position = 0;
    t_atom a;
    for (;;) {
        t_atom_long before = position;
        short got = read_one(token.get(), &p, &position, n, &a, mode);
        FUZZ_CHECK(position >= before && position <= n);
        if (!got) break;
        FUZZ_CHECK(position > before);
        FUZZ_CHECK(strlen(token.get()) < READATOM_TOKEN_SIZE);
        FUZZ_CHECK(a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_SYM ||
                   a.a_type == ATOM_SEMI || a.a_type == ATOM_COMMA || a.a_type == ATOM_DOLLAR ||
                   a.a_type == ATOM_DOLLSYM);
        if (a.a_type == ATOM_DOLLAR) FUZZ_CHECK(a.a_value.w_long >= 0 && a.a_value.w_long <= 9);
        if (mode != kFileMode) reads_back(again.get(), a, mode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    for (int mode = 0; mode <= kFileMode; ++mode)
        read_all(text, mode);
    t_atom av[64];
    short ac = 0;
    std::string zeroended = fuzz_text(data, size);
    FUZZ_CHECK(atoms_fromtext(zeroended.c_str(), av, &ac, 64) == 0 || ac == 64);
    return 0;
}
