// Old-format box records: any text read as the atoms of the box message its first byte picks
// ("newex", "newobj", "button" ... "user") sent to a patcher. Whatever the atoms, "#P" is
// bound as before, a box made is one of the patcher's, and the patcher writes its dictionary and
// frees.
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kMostAtoms = 256;
// The object box's own records first: they go to it directly.
constexpr const char *kSelectors[] = {"newex",   "newobj",  "button",   "toggle",   "slider",
                                      "message", "comment", "number",   "flonum",   "inlet",
                                      "outlet",  "user",    "bpatcher", "vpicture", "preset"};
constexpr size_t kObjectBoxRecords = 2;

std::vector<t_atom> atoms_of(const std::string &text) {
    std::vector<t_atom> atoms;
    t_binbuf *b = binbuf_new();
    FUZZ_CHECK(b);
    std::string copy = text;
    char *p = copy.data();
    if (binbuf_text(b, &p, copy.size()) == 0) {
        t_atom_long index = 0;
        t_ptr_int offset = 0;
        t_atom a;
        while (static_cast<t_atom_long>(atoms.size()) < kMostAtoms &&
               binbuf_getatom(b, &index, &offset, &a) == 0)
            atoms.push_back(a);
    }
    object_free(b); // symbols outlive the buffer; object atoms are not made from text
    return atoms;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // '0' picks "newex", '1' "newobj", '2' "button" ...
    size_t pick = static_cast<unsigned char>(data[0] - '0') % std::size(kSelectors);
    t_symbol *selector = gensym(kSelectors[pick]);
    std::vector<t_atom> record = atoms_of(fuzz_text(data + 1, size - 1));
    t_symbol *bound = gensym("#P");
    t_object *before = bound->s_thing;
    auto *x = static_cast<t_jpatcher *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    FUZZ_CHECK(x);
    auto argc = static_cast<t_atom_long>(record.size());
    t_atom *argv = record.empty() ? nullptr : record.data();
    t_object *box = pick < kObjectBoxRecords ? jnewobj_newoldbox(x, selector, argc, argv)
                                             : jpatcher_newoldbox(x, selector, argc, argv);
    FUZZ_CHECK(bound->s_thing == before);
    if (box) FUZZ_CHECK(linklist_objptr2index(x->p_boxes, box) >= 0);
    if (pick < kObjectBoxRecords && record.size() < 4) FUZZ_CHECK(!box);
    t_dictionary *d = dictionary_new();
    FUZZ_CHECK(jpatcher_appendtodictionary(x, d) == 0);
    object_free(d);
    object_free(x);
    FUZZ_CHECK(bound->s_thing == before);
    return 0;
}
