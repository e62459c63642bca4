// Plug-in bank and program files: any bytes read within their length; what was read is written,
// reads back to the same values (parameters bit for bit) and is written again byte for byte.
#include <cstring>

#include "fuzz/support/fuzz_support.h"
#include "objects/fxbank.h"

namespace {

// Comparing bytes rather than floats lets a NaN match itself and tells -0.0 from 0.0, which == on
// the vectors would not. The sizes must match first, as memcmp reads a's length from both; an
// empty vector may have a null data(), so it never reaches memcmp.
bool same_bits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool same_program(const fxbank::Program &a, const fxbank::Program &b) {
    return a.opaque == b.opaque && a.version == b.version && a.fxid == b.fxid &&
           a.fxversion == b.fxversion && a.numparams == b.numparams && a.name == b.name &&
           same_bits(a.params, b.params) && a.chunk == b.chunk;
}

bool same_bank(const fxbank::Bank &a, const fxbank::Bank &b) {
    if (a.opaque != b.opaque || a.version != b.version || a.fxid != b.fxid ||
        a.fxversion != b.fxversion || a.numprograms != b.numprograms ||
        a.currentprogram != b.currentprogram || a.chunk != b.chunk ||
        a.programs.size() != b.programs.size())
        return false;
    // The sizes were found equal above, so an index into a.programs is valid in b.programs too.
    for (size_t i = 0; i < a.programs.size(); ++i)
        if (!same_program(a.programs[i], b.programs[i])) return false;
    return true;
}

// The kind picks which member is written; the other one is ignored.
std::vector<uint8_t> write(const fxbank::File &f) {
    return f.kind == fxbank::Kind::Bank ? fxbank::write_bank(f.bank)
                                        : fxbank::write_program(f.program);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fxbank::File f;
    std::string why;
    if (!fxbank::read(data, size, &f, &why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    std::vector<uint8_t> written = write(f);
    fxbank::File again;
    FUZZ_CHECK(fxbank::read(written.data(), written.size(), &again, &why));
    // Checked before the values, because the comparison below picks bank or program by f.kind
    // alone.
    FUZZ_CHECK(again.kind == f.kind);
    FUZZ_CHECK(f.kind == fxbank::Kind::Bank ? same_bank(again.bank, f.bank)
                                            : same_program(again.program, f.program));
    // Compared with the first writing, not with data, so an accepted input may differ from its
    // written form.
    FUZZ_CHECK(write(again) == written);
    return 0;
}
