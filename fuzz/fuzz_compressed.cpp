// Compressed text: any text decodes to a terminated handle or fails, with no allocation beyond
// what the text can hold; any bytes compress (both forms) and decompress to themselves.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

namespace {

void check_terminated(t_handle *h) {
    t_ptr_size length = sysmem_handlesize(h);
    FUZZ_CHECK(length >= 1 && h->h_data[length - 1] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    auto len = static_cast<t_ptr_int>(size);
    t_handle *h = sysmem_newhandle(0);
    FUZZ_CHECK(h);
    if (compression_decompressjson_headless(text, len, h) == 0) check_terminated(h);
    if (compression_decompressjson_marked(text, len, h) == 0) check_terminated(h);
    compression_hasmarker(text, len);

    // Round trips of the bytes up to the first zero (the decoded form ends at its zero).
    std::string plain = fuzz_text(data, size);
    for (bool marked : {false, true}) {
        t_errcode made = marked ? compression_compressjson_marked(
                                      plain.c_str(), static_cast<t_ptr_int>(plain.size()), h)
                                : compression_compressjson_headless(
                                      plain.c_str(), static_cast<t_ptr_int>(plain.size()), h);
        FUZZ_CHECK(made == 0);
        std::string packed(h->h_data, sysmem_handlesize(h) - 1);
        t_handle *back = sysmem_newhandle(0);
        t_errcode read = marked ? compression_decompressjson_marked(
                                      packed.c_str(), static_cast<t_ptr_int>(packed.size()), back)
                                : compression_decompressjson_headless(
                                      packed.c_str(), static_cast<t_ptr_int>(packed.size()), back);
        FUZZ_CHECK(read == 0);
        check_terminated(back);
        FUZZ_CHECK(std::string(back->h_data) == plain);
        sysmem_freehandle(back);
    }
    sysmem_freehandle(h);
    return 0;
}
