// classes, internal: the class-namespace table, the method lookup every dispatch path uses,
// and the case-insensitive class lookup.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/host/class.h"
#include "vek_types.h"

// A class made on its first use by make(), kept in slot. A make() that failed (out of memory)
// is tried again on the next use rather than leaving the class missing for the whole run.
template <class Make> t_class *class_lazy(std::atomic<t_class *> &slot, Make make) {
    t_class *c = slot.load(std::memory_order_acquire);
    if (c) return c;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    c = slot.load(std::memory_order_relaxed);
    if (!c) {
        c = make();
        slot.store(c, std::memory_order_release);
    }
    return c;
}

// Type codes a constructor entry and a method entry hold at most.
constexpr int kConstructorTypesMax = 6;
constexpr int kMethodTypesMax = 7;

// Makes the class-namespace table once (obex_init); 0, or -1 when it cannot be made.
t_errcode class_namespaces_init();

// A byte of a table header's type bytes, after the four of the tag: non-zero when lookups must go
// through the class. A table that grew moved, and the objects made before keep the retired copy,
// which lacks what was added or replaced since; a registered class with more entries than a scan
// takes looks its methods up by their method objects.
constexpr int kHeaderIndirect = 4;

inline bool table_indirect(const t_messlist *table) {
    return __atomic_load_n(&table[0].m_type[kHeaderIndirect], __ATOMIC_RELAXED) != 0;
}

// The dispatch stamp: it changes whenever an entry found earlier may stop answering as it did (an
// entry replaced in place, a table whose lookups must go through its class, a new object-creator),
// so that a sender keeping an entry with the stamp it was found under knows it still answers while
// the stamps agree. It counts in the bits from kDispatchStampShift up: a kept entry's address
// (below 2^48) and its stamp fit in one word read at once.
constexpr int kDispatchStampShift = 48;
constexpr uintptr_t kDispatchEntryMask = (uintptr_t{1} << kDispatchStampShift) - 1;
extern std::atomic<uintptr_t> class_dispatchstampword;
inline uintptr_t class_dispatchstamp() {
    return class_dispatchstampword.load(std::memory_order_acquire);
}
// Moves the stamp on, once the change is made.
void class_dispatchchanged();

// The entry of the selector in x's class (first match), or null: a scan of the object's own
// table, whose header tells (on the cache line the scan reads first) when that is not enough.
inline t_messlist *class_lookupfor(const t_object *x, const t_symbol *s) {
    t_messlist *own = x ? x->o_messlist : nullptr;
    if (!own) return nullptr;
    if (!table_indirect(own - 1)) [[likely]]
        return class_table_find(own - 1, s);
    return class_lookup(class_of(x), s);
}

// The tag in the header of the class's method table ("obex", "QOM!" or 0); 0 without a table.
uint32_t class_tag(const t_class *c);
// A method-table entry of the selector name, m and the type codes read from ap (up to seven,
// ending with 0).
t_messlist class_makeentry(method m, const char *name, va_list ap);
// Adds the entry as class_addmethod does: replaces the entry of the same selector in place or
// appends it, and stores a method object for it; 0, or -2 for a null class.
t_errcode class_addentry(t_class *c, const t_messlist &entry);

// Type codes of a method-table entry: the count given, then zeros.
void entry_settypes(t_messlist *e, const int *types, int count);
// Reads type codes after first until a 0 or max codes in all; returns the count.
int read_types(int *types, int max, int first, va_list ap);
// The function of the "sendbox" method that box classes get at registration.
method class_sendbox_method();
