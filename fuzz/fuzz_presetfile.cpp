// Preset files: any file either reads into a preset box or is refused with one console error and
// the box's slots as they were; every slot read recalls without harm, and what was read writes a
// file that reads back and writes again the same, byte for byte.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "ui/preset/preset_internal.h"
#include "vek.h"

namespace {

std::string folder_name;
std::string in_name, out_name, again_name;
t_object *g_patcher = nullptr;
t_preset *g_read = nullptr;  // reads the input
t_preset *g_again = nullptr; // reads what the first wrote

t_symbol *S(const char *s) {
    return gensym(s);
}

t_preset *new_preset() {
    t_dictionary *d = dictionary_new();
    t_dictionary *box = dictionary_new();
    dictionary_appendsym(box, S("vekclass"), S("preset"));
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, i < 2 ? 0. : 100.);
    dictionary_appendatoms(box, S("patching_rect"), 4, rect);
    t_atom a, rv;
    atom_setobj(&a, box);
    atom_setobj(&rv, nullptr);
    object_method_typed(g_patcher, S("newobject"), 1, &a, &rv);
    object_free(box);
    object_free(d);
    return static_cast<t_preset *>(atom_getobj(&rv));
}

// The slots as text: per slot its number, whether stored, and its atoms.
std::string slots_text(t_preset *x) {
    std::string text;
    const t_atom_long count = linklist_getsize(x->slots);
    for (t_atom_long k = 1; k <= count; ++k) {
        t_preobj *p = preset_slot(x, k);
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(p->atoms, &ac, &av);
        char *t = nullptr;
        t_atom_long n = 0;
        atom_gettext(ac, av, &n, &t, 0);
        text += std::to_string(k) + (p->stored ? "+" : "-") + (t ? t : "") + "\n";
        sysmem_freeptr(t);
    }
    return text;
}

std::string file_bytes(const std::string &name) {
    std::ifstream in(folder_name + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

void fuzz_target_setup() {
    folder_name = fuzz_tempfolder_name();
    const std::string pid = std::to_string(getpid());
    in_name = "vek_fuzz_in_" + pid + ".vekpresets";
    out_name = "vek_fuzz_out_" + pid + ".vekpresets";
    again_name = "vek_fuzz_again_" + pid + ".vekpresets";
    g_patcher = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    if (!g_patcher) return;
    g_read = new_preset();
    g_again = new_preset();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(g_read && g_again);
    FUZZ_CHECK(fuzz_write_file(folder_name + "/" + in_name, data, size));
    t_preset *x = g_read;
    object_method(x, S("clearall"));
    object_method(x, S("store"), reinterpret_cast<void *>(2));
    const std::string before = slots_text(x);
    const long errors = fuzz_errors_posted();
    if (preset_readpath(x, in_name.c_str(), path_tempfolder()) != 0) {
        FUZZ_CHECK(fuzz_errors_posted() > errors);
        FUZZ_CHECK(slots_text(x) == before);
    } else {
        for (t_atom_long k = 1; k <= linklist_getsize(x->slots); ++k)
            object_method(x, S("int"), reinterpret_cast<void *>(static_cast<t_ptr_int>(k)));
        FUZZ_CHECK(preset_writepath(x, 0, out_name.c_str(), path_tempfolder()) == 0);
        t_preset *y = g_again;
        object_method(y, S("clearall"));
        FUZZ_CHECK(preset_readpath(y, out_name.c_str(), path_tempfolder()) == 0);
        FUZZ_CHECK(preset_writepath(y, 0, again_name.c_str(), path_tempfolder()) == 0);
        FUZZ_CHECK(file_bytes(out_name) == file_bytes(again_name));
    }
    for (const std::string &name : {in_name, out_name, again_name})
        unlink((folder_name + "/" + name).c_str());
    return 0;
}
