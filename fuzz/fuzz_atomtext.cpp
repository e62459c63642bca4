// Atom text: any text parsed into atoms (new and caller arrays) and written back with every flag
// gives well-formed, terminated text that never runs past a caller's block.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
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
    return 0;
}
