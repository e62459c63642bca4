// Plug-in object properties over any bytes: the bytes as an ELF image whose properties section
// is read, and as the section's JSON text itself; only symbol values ever reach the table.
#include "fuzz/support/fuzz_support.h"
#include "runtime/platform/elfsection_internal.h"
#include "storage/loader/loader_internal.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kNeverFree = 0x1;

// Every value stored must be an interned symbol, whatever the input.
void check_table(t_hashtab *table) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    FUZZ_CHECK(hashtab_getkeys(table, &count, &keys) == 0);
    for (t_atom_long i = 0; i < count; ++i) {
        t_object *value = nullptr;
        FUZZ_CHECK(hashtab_lookup(table, keys[i], &value) == 0);
        auto *s = reinterpret_cast<t_symbol *>(value);
        FUZZ_CHECK(s && gensym(s->s_name) == s);
    }
    if (keys) sysmem_freeptr(keys);
}

void parse_checked(const char *data, size_t size) {
    t_hashtab *table = hashtab_new(0);
    FUZZ_CHECK(table);
    hashtab_flags(table, kNeverFree);
    objectproperties_parse(data, size, table);
    check_table(table);
    object_free(table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string section;
    if (elfsection_readmemory(data, size, "KVOOBJECTPROPERTIES", &section)) {
        FUZZ_CHECK(section.size() <= kElfSectionMax);
        parse_checked(section.data(), section.size());
    }
    parse_checked(reinterpret_cast<const char *>(data), size);
    return 0;
}
