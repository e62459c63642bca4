// Old binary patcher format: any bytes read as a "vekb" stream end with the atoms read so far and
// never read past the data; what was read writes back as a stream that reads the same atoms.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "runtime/text/binbuf_oldformat_internal.h"
#include "runtime/text/binbuf_store_internal.h"
#include "vek_object.h"
#include "vek_path.h"

namespace {

std::vector<t_atom> read_stream(const uint8_t *data, size_t size) {
    std::vector<t_atom> atoms;
    t_handle *h = sysmem_newhandle(size);
    FUZZ_CHECK(h);
    if (size) memcpy(h->h_data, data, size);
    t_toolfile *f = toolfile_newfromhandle(h, static_cast<t_atom_long>(size));
    FUZZ_CHECK(f);
    if (bf_readheader(f, 1) != 0) {
        object_free(f);
    } else {
        t_atom a;
        while (bf_getatom(&a) == 0 && atoms.size() < 100000)
            atoms.push_back(a);
        bf_closeread();
    }
    sysmem_freehandle(h);
    return atoms;
}

bool same(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    if (a.a_type == ATOM_FLOAT)
        return memcmp(&a.a_value.w_float, &b.a_value.w_float, sizeof(float)) == 0;
    if (a.a_type == ATOM_SYM || a.a_type == ATOM_DOLLSYM) return a.a_value.w_sym == b.a_value.w_sym;
    if (a.a_type == ATOM_DOLLAR) return a.a_value.w_long % 16 == b.a_value.w_long % 16;
    return a.a_value.w_long == b.a_value.w_long;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<t_atom> atoms = read_stream(data, size);
    if (atoms.empty()) return 0;
    t_binbuf *b = binbuf_new();
    binbuf_addatoms(b, static_cast<t_atom_long>(atoms.size()), atoms.data(), false, false);
    // One file per process: several fuzzing processes share the temporary folder.
    static const std::string file = "vek_fuzz_oldbinary_" + std::to_string(getpid()) + ".vekb";
    const char *name = file.c_str();
    t_pathid temp = path_tempfolder();
    FUZZ_CHECK(binbuf_write(b, name, temp, 1) == 0);
    t_binbuf *back = binbuf_new();
    FUZZ_CHECK(binbuf_read(back, name, temp, 1) == 0);
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    for (const t_atom &expected : atoms) {
        FUZZ_CHECK(binbuf_getatom(back, &index, &offset, &a) == 0);
        FUZZ_CHECK(same(a, expected));
    }
    FUZZ_CHECK(binbuf_getatom(back, &index, &offset, &a) == 1);
    object_free(back);
    object_free(b);
    return 0;
}
