// storage stand-ins: a name table and plug-in loading that find nothing, so that class lookup
// ends without loading.
#include "standins/storage.h"

#include <atomic>

#include "vek_strings.h"
#include "vek_symbol.h"

namespace {

// Longest file name the name table hands out, without the terminator.
constexpr t_atom_long kNameMax = 511;

std::atomic<t_atom_long> g_nametabcount{0};

} // namespace

short nametab_filename(char *buf, t_symbol *classname) {
    ++g_nametabcount;
    if (buf && classname) strncpy_zero(buf, classname->s_name, kNameMax + 1);
    return 0;
}

short nametab_resolvename(char *filename, t_symbol **classname) {
    if (classname) *classname = filename ? gensym(filename) : nullptr;
    return 0;
}

t_atom_long loader_loadexternal(char *, short, t_symbol *) {
    return -1;
}

t_atom_long storage_nametabcount() {
    return g_nametabcount.load();
}
