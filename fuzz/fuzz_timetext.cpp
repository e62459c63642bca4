// Time text: any text parsed into atoms and read as a time value with every parse flag either
// fails with every output 0 or gives one of the unit symbols; a success formats back into at
// most five atoms whose last is the unit, and parses again.
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_itm.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kFlags[] = {0, 0x1, 0x2, 0x4, 0x6, 0x4000, 0x4003};

void read_with(t_atom_long ac, t_atom *av, t_atom_long flags) {
    double ticks = -1, ms = -1;
    t_symbol *unit = nullptr;
    t_itm_bbu bbu{};
    char isbbu = 0;
    t_itm *itm = itm_getglobal();
    t_atom_long err = itm_parse(itm, ac, av, flags, &ticks, &ms, &unit, &bbu, &isbbu);
    if (err != 0) {
        FUZZ_CHECK(err == -1 && ticks == 0 && ms == 0 && unit == nullptr && isbbu == 0);
        return;
    }
    FUZZ_CHECK(unit != nullptr && itm_ismaybeunit(unit));
    if (flags & 0x4000) FUZZ_CHECK(!(ticks < 0) && !(ms < 0));
    t_atom_long fc = 0;
    t_atom *fv = nullptr;
    itm_format(itm, ms, ticks, 0, unit, &fc, &fv);
    FUZZ_CHECK(fc >= 1 && fc <= 5 && atom_getsym(fv + fc - 1) == unit);
    double again = 0;
    itm_parse(itm, fc, fv, flags, &again, &again, &unit, &bbu, &isbbu);
    sysmem_freeptr(fv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = fuzz_text(data, size);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text.c_str()) != 0) return 0;
    for (t_atom_long flags : kFlags)
        read_with(ac, av, flags);
    sysmem_freeptr(av);
    return 0;
}
