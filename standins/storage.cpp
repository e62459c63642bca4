// storage stand-ins: patcher files that never load, and dictionaries that find nothing.
#include "standins/storage.h"

#include <atomic>
#include <cstdio>

#include "vek_atom.h"
#include "vek_symbol.h"

namespace {

std::atomic<t_atom_long> g_fileloads{0};

} // namespace

t_object *dictionary_prototypefromclass(t_class *) {
    return nullptr;
}

t_errcode dictionary_appendattribute(t_object *, t_symbol *, t_symbol *, t_object *) {
    return VEK_ERR_GENERIC;
}

t_errcode dictionary_defaultsprototype(t_object *, t_class *) {
    return VEK_ERR_NONE;
}

t_object *fileload_extended(char *, short, t_atom_long, short, t_atom *, short *err) {
    ++g_fileloads;
    if (err) *err = 0;
    return nullptr;
}

t_atom_long storage_fileloadcount() {
    return g_fileloads.load();
}

void crosshatch(t_atom *out) {
    char name[3] = "#0";
    for (int i = 0; i < 10; ++i) {
        name[1] = static_cast<char>('0' + i);
        atom_setsym(&out[i], gensym(name));
    }
}
