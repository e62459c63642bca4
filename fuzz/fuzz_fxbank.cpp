// Plug-in bank and program files: any bytes read within their length; what was read, written out
// and read again, writes the same bytes.
#include "fuzz/support/fuzz_support.h"
#include "objects/fxbank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fxbank::File f;
    std::string why;
    if (!fxbank::read(data, size, &f, &why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    bool bank = f.kind == fxbank::Kind::Bank;
    std::vector<uint8_t> written =
        bank ? fxbank::write_bank(f.bank) : fxbank::write_program(f.program);
    fxbank::File again;
    FUZZ_CHECK(fxbank::read(written.data(), written.size(), &again, &why));
    std::vector<uint8_t> rewritten =
        bank ? fxbank::write_bank(again.bank) : fxbank::write_program(again.program);
    FUZZ_CHECK(rewritten == written);
    return 0;
}
