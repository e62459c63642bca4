// Signed text and keys: a key text of any bytes is taken or refused ("bad key"), signed text of
// any bytes reads or is refused, and a dictionary signed with one key of a pair reads back with
// the other to the same values.
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "vek_atom.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_sysmem.h"
#include "vek_textforms.h"

namespace {

// A 64-bit pair: quick enough to apply on every run.
const char kSmallPublic[] = "10001,5f5eea16a8911cbf";
const char kSmallPrivate[] = "e3bc729ddc4cc31,5f5eea16a8911cbf";
constexpr size_t kKeyMax = 48;  // key texts longer than this only slow the run down
constexpr size_t kDataMax = 64; // bytes given to the key arithmetic

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The key is the text before the first line feed, the rest is the data.
    std::string all(reinterpret_cast<const char *>(data), size);
    size_t cut = all.find('\n');
    if (cut == std::string::npos || cut > kKeyMax) return 0;
    std::string key = fuzz_text(data, cut);
    std::string rest = all.substr(cut + 1);

    char *out = nullptr;
    t_ptr_int outsize = 0;
    std::string bytes = rest.substr(0, kDataMax);
    if (signedtext_applykey(key.c_str(), bytes.data(), static_cast<t_ptr_int>(bytes.size()), &out,
                            &outsize) == 0) {
        FUZZ_CHECK(out && outsize >= 0);
        sysmem_freeptr(out);
    } else {
        FUZZ_CHECK(!out && outsize == 0);
    }

    t_dictionary *d = nullptr;
    if (signedtext_todictionary(key.c_str(), rest.data(), static_cast<t_ptr_int>(rest.size()),
                                &d) == 0) {
        FUZZ_CHECK(d);
        object_free(d);
    }

    t_atom value;
    if (fuzz_parse_json(rest.data(), rest.size(), &value) == 0 && atomisdictionary(&value)) {
        auto *source = reinterpret_cast<t_dictionary *>(value.a_value.w_obj);
        t_handle *signedtext = sysmem_newhandle(0);
        FUZZ_CHECK(signedtext_fromdictionary(source, signedtext, kSmallPrivate) == 0);
        t_dictionary *back = nullptr;
        FUZZ_CHECK(signedtext_todictionary(kSmallPublic, signedtext->h_data,
                                           static_cast<t_ptr_int>(sysmem_handlesize(signedtext)),
                                           &back) == 0);
        t_atom read;
        atom_setobj(&read, back);
        FUZZ_CHECK(fuzz_values_equal(value, read));
        object_free(back);
        sysmem_freehandle(signedtext);
    }
    fuzz_free_value(value);
    return 0;
}
