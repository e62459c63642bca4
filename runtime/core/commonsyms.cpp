// common-symbol table: frequent names as numbered symbols, filled once at start, then only read.
#include "vek_commonsyms.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr const char *kCommonSymbolNames[] = {
#include "runtime/core/commonsyms_table.inc"
};

static_assert(std::size(kCommonSymbolNames) == COMMON_SYMBOLS_WORDS - 1,
              "one name for every slot after the version word");

std::atomic<t_common_symbols *> g_table{nullptr};
std::mutex g_fillLock;

} // namespace

// The gensym calls follow the slot order: they make the program's first dynamic symbols.
void common_symbols_init() {
    std::lock_guard guard(g_fillLock);
    if (g_table.load(std::memory_order_acquire)) return;
    auto *t = static_cast<t_common_symbols *>(sysmem_newptr(sizeof(t_common_symbols)));
    if (!t) return;
    t->cs_words[0].cw_long = COMMON_SYMBOLS_VERSION;
    for (size_t slot = 1; slot < COMMON_SYMBOLS_WORDS; ++slot)
        t->cs_words[slot].cw_sym = gensym(kCommonSymbolNames[slot - 1]);
    g_table.store(t, std::memory_order_release);
}

t_common_symbols *common_symbols_gettable() {
    if (t_common_symbols *t = g_table.load(std::memory_order_acquire)) return t;
    common_symbols_init();
    return g_table.load(std::memory_order_acquire);
}
