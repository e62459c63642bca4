// Message-buffer text: any bytes parse (replacing and appending, in both tokeniser modes); the
// buffer's own text then reads back to the same atoms, of the same types and values, and so does
// the text file the buffer writes; writing those atoms again gives the same text.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_atomvalues.h"
#include "fuzz/support/fuzz_support.h"
#include "runtime/text/binbuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "vek_binbuf.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_sysmem.h"

namespace {

std::string text_of(t_binbuf *b) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size n = 0;
    FUZZ_CHECK(h && binbuf_totext(b, h, &n) == 0);
    std::string text(h->h_data, n);
    sysmem_freehandle(h);
    return text;
}

std::vector<t_atom> atoms_of(t_binbuf *b) {
    std::vector<t_atom> atoms;
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    while (binbuf_getatom(b, &index, &offset, &a) == 0)
        atoms.push_back(a);
    FUZZ_CHECK(index == b->b_count && b->b_typesize + offset == b->b_used);
    return atoms;
}

t_binbuf *parsed(std::string text) {
    t_binbuf *b = binbuf_new();
    FUZZ_CHECK(b);
    char *p = text.data();
    FUZZ_CHECK(binbuf_text(b, &p, text.size()) == 0);
    return b;
}

bool same_atoms(const std::vector<t_atom> &a, const std::vector<t_atom> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!fuzz_same_textatom(a[i], b[i])) return false;
    return true;
}

// A line break the writer did not put at the end of a message: one inside a name, the only bytes
// a text file's line endings could change. Only texts holding one go through a file, which is
// slow to write.
bool breaks_inside(const std::string &text) {
    size_t ends = 0, pos = 0;
    while ((pos = text.find(";\r\n", pos)) != std::string::npos) {
        ++ends;
        pos += 3;
    }
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
               return c == '\r' || c == '\n';
           })) != 2 * ends;
}

// The buffer written as a text file and read back.
t_binbuf *through_text_file(t_binbuf *b, const std::string &text) {
    // One file per process: several fuzzing processes share the temporary folder.
    static const std::string file = "vek_fuzz_binbuftext_" + std::to_string(getpid()) + ".txt";
    t_pathid temp = path_tempfolder();
    FUZZ_CHECK(binbuf_write(b, file.c_str(), temp, 0) == 0);
    std::ifstream in(fuzz_tempfolder_name() + "/" + file, std::ios::binary);
    FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == text);
    t_binbuf *back = binbuf_new();
    FUZZ_CHECK(back && binbuf_read(back, file.c_str(), temp, 0) == 0);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    t_binbuf *b = binbuf_new();
    FUZZ_CHECK(b);
    readatom_filemode = true;
    binbuf_parsetext(b, text, size, false);
    readatom_filemode = false;
    binbuf_parsetext(b, text, size, false);
    FUZZ_CHECK(binbuf_parsetext(b, text, size, true) == 0);
    std::vector<t_atom> atoms = atoms_of(b);

    std::string written = text_of(b);
    t_binbuf *back = parsed(written);
    std::vector<t_atom> read = atoms_of(back);
    FUZZ_CHECK(same_atoms(atoms, read));
    if (breaks_inside(written)) {
        t_binbuf *fromfile = through_text_file(b, written);
        FUZZ_CHECK(same_atoms(read, atoms_of(fromfile)));
        object_free(fromfile);
    }

    std::string again = text_of(back);
    t_binbuf *third = parsed(again);
    FUZZ_CHECK(same_atoms(read, atoms_of(third)));
    FUZZ_CHECK(text_of(third) == again);
    object_free(third);
    object_free(back);
    object_free(b);
    return 0;
}
