// patcher defaults: values of plug-in objects kept per patcher under a key, a patcher without
// one of its own taking its parent's, then the global value kept for the patcher -1.
#include <map>
#include <vector>

#include "app/defaults.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Patchers are only compared, never followed, so a freed one's value is merely unreachable.
using Values = std::map<const void *, std::vector<t_atom>>;

std::map<t_symbol *, Values> &g_table = *new std::map<t_symbol *, Values>;

// Deeper than this, a chain of parent patchers is a cycle.
constexpr int kParentLimit = 256;

const void *kGlobal = reinterpret_cast<const void *>(-1);

const std::vector<t_atom> *value_of(t_symbol *key, const void *patcher) {
    auto values = g_table.find(key);
    if (values == g_table.end()) return nullptr;
    auto found = values->second.find(patcher);
    return found == values->second.end() ? nullptr : &found->second;
}

t_object *parent_of(t_object *patcher) {
    return patcher == kGlobal ? nullptr : object_attr_getobj(patcher, gensym("parentpatcher"));
}

} // namespace

void patcher_setdefault(t_object *patcher, t_symbol *key, t_atom_long argc, t_atom *argv) {
    if (!key || argc < 0 || (argc > 0 && !argv)) return;
    g_table[key][patcher] = std::vector<t_atom>(argv, argv + argc);
}

t_errcode patcher_getdefault(t_object *patcher, t_symbol *key, t_atom_long *argc, t_atom **argv) {
    if (!argc || !argv) return VEK_ERR_GENERIC;
    *argc = 0;
    *argv = nullptr;
    const std::vector<t_atom> *v = nullptr;
    for (int depth = 0; !v && patcher && depth < kParentLimit;
         ++depth, patcher = parent_of(patcher))
        v = value_of(key, patcher);
    if (!v) v = value_of(key, kGlobal);
    if (!v) return VEK_ERR_GENERIC;
    const auto bytes = static_cast<t_ptr_size>(v->size() * sizeof(t_atom));
    *argv = static_cast<t_atom *>(sysmem_newptr(bytes ? bytes : sizeof(t_atom)));
    if (!*argv) return VEK_ERR_GENERIC;
    if (bytes) sysmem_copyptr(v->data(), *argv, bytes);
    *argc = static_cast<t_atom_long>(v->size());
    return VEK_ERR_NONE;
}

t_errcode patcher_removedefault(t_object *patcher, t_symbol *key) {
    auto values = g_table.find(key);
    if (values == g_table.end() || values->second.erase(patcher) == 0) return VEK_ERR_GENERIC;
    return VEK_ERR_NONE;
}
