// dictionary: ordered maps from symbol keys to atom values; the dictionary owns its entries and
// each entry the object it holds, unless the entry's flags say otherwise.
#include "runtime/containers/dictionary_internal.h"
#include "runtime/containers/once_internal.h"
#include "runtime/containers/prefetch_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/atom_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/host/class.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/host/critical.h"
#include "runtime/core/vekdebug_internal.h"
#include "runtime/text/atombuf_internal.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kEntryNotOwned =
    DICTIONARY_ENTRY_FLAG_NOTOWNED | DICTIONARY_ENTRY_FLAG_REFERENCE;
// Room of one dump line.
constexpr size_t kDumpLineMax = 4096;

t_class *dictionary_class;
t_class *entry_class;

// The count of dictionaries is the sum of one count per thread and of the counts of threads that
// ended: each thread changes its own with plain stores, so that making and freeing a dictionary
// costs no locked instruction. The sum is worked out only for a debug hook that watches it.
struct ThreadInstances;
std::mutex &g_instances_lock = *new std::mutex;
std::vector<ThreadInstances *> &g_instances_threads = *new std::vector<ThreadInstances *>;
t_atom_long g_instances_ended = 0; // under g_instances_lock

struct ThreadInstances {
    std::atomic<t_atom_long> count{0};
    ThreadInstances() {
        std::lock_guard<std::mutex> guard(g_instances_lock);
        g_instances_threads.push_back(this);
    }
    ~ThreadInstances() {
        std::lock_guard<std::mutex> guard(g_instances_lock);
        g_instances_ended += count.load(std::memory_order_relaxed);
        std::erase(g_instances_threads, this);
    }
};
// The thread's count, registered on its first use; the plain pointer spares each use the guard
// of a thread-local object with a constructor.
thread_local std::atomic<t_atom_long> *t_instances = nullptr;

[[gnu::noinline, gnu::cold]] std::atomic<t_atom_long> &instances_register() {
    thread_local ThreadInstances instances;
    t_instances = &instances.count;
    return instances.count;
}

t_atom_long instances_sum() {
    std::lock_guard<std::mutex> guard(g_instances_lock);
    t_atom_long sum = g_instances_ended;
    for (const ThreadInstances *t : g_instances_threads)
        sum += t->count.load(std::memory_order_relaxed);
    return sum;
}

struct Symbols {
    t_symbol *nobox, *empty, *dictionary, *atomarray, *string, *object_clone, *instances;
};

const Symbols &syms() {
    static const Symbols s{gensym("nobox"),
                           gensym(""),
                           gensym("dictionary"),
                           gensym("atomarray"),
                           gensym("string"),
                           gensym("object_clone"),
                           gensym("dictionary_instances")};
    return s;
}

void instances_changed(t_atom_long delta) {
    std::atomic<t_atom_long> &count = t_instances ? *t_instances : instances_register();
    count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    if (vekdebug_hooked()) vekdebug_setformat(syms().instances, "l", instances_sum());
}

bool is_class(t_object *o, t_symbol *name) {
    return o && object_classname_compare(o, name);
}

bool entry_owns(const t_dictionary_entry *e) {
    return e->e_value.a_type == ATOM_OBJ && (e->e_flags & kEntryNotOwned) == 0;
}

const t_object *owned_value(const t_dictionary_entry *e) {
    return entry_owns(e) ? e->e_value.a_value.w_obj : nullptr;
}

void entry_free(t_dictionary_entry *e) {
    if (entry_owns(e) && e->e_value.a_value.w_obj) object_free(e->e_value.a_value.w_obj);
}

// Up to this many entries a key is found by looking at each; beyond, through the index.
constexpr t_atom_long kLinearEntries = 8;
// Entries of the first block of a dictionary made without a size.
constexpr t_atom_long kFirstBlockEntries = 8;

} // namespace

// A run of entry records; records never move, so an entry handed out stays where it is until it
// is removed.
struct dictionary_block {
    dictionary_block *b_next;
    t_atom_long b_capacity;
    t_atom_long b_used;
    t_dictionary_entry b_entries[1];
};

namespace {

// The region of a dictionary that is not read-only, made by the first caller that needs it.
t_critical dictionary_region(t_dictionary *d) {
    return critical_once(&d->d_lock);
}

// Holds the dictionary's region unless it is read-only.
class DictLock {
  public:
    explicit DictLock(t_dictionary *d) : d_(d) { lock(); }
    ~DictLock() { unlock(); }
    DictLock(const DictLock &) = delete;
    DictLock &operator=(const DictLock &) = delete;

    void lock() {
        if (!d_ || __atomic_load_n(&d_->d_readonly, __ATOMIC_ACQUIRE)) return;
        region_ = dictionary_region(d_);
        critical_enter(region_);
        held_ = true;
    }
    void unlock() {
        if (held_) critical_exit(region_);
        held_ = false;
    }

  private:
    t_dictionary *d_;
    bool held_ = false;
    t_critical region_ = nullptr;
};

size_t block_bytes(t_atom_long capacity) {
    return offsetof(dictionary_block, b_entries) + sizeof(t_dictionary_entry) * capacity;
}

// A first block of records with the order array after them.
size_t contents_bytes(t_atom_long capacity) {
    return block_bytes(capacity) + sizeof(t_dictionary_entry *) * capacity;
}

// Where a dictionary made with its size (dictionary_newreadonly) keeps its first block: after
// its record, in the same allocation.
dictionary_block *inline_block(t_dictionary *d) {
    return reinterpret_cast<dictionary_block *>(d + 1);
}

void block_free(t_dictionary *d, dictionary_block *b) {
    if (b != inline_block(d)) sysmem_freeptr(b);
}

// A record for a new entry: a spare one, the next of the newest block, or one of a new block.
t_dictionary_entry *entry_take(t_dictionary *d) {
    if (t_dictionary_entry *e = d->d_spare; e && d->d_iterating == 0) {
        d->d_spare = reinterpret_cast<t_dictionary_entry *>(e->e_value.a_value.w_obj);
        return e;
    }
    dictionary_block *b = d->d_blocks;
    if (!b || b->b_used == b->b_capacity) {
        t_atom_long capacity = std::max(kFirstBlockEntries, d->d_count);
        b = static_cast<dictionary_block *>(sysmem_newptr(block_bytes(capacity)));
        if (!b) return nullptr;
        b->b_next = d->d_blocks;
        b->b_capacity = capacity;
        b->b_used = 0;
        d->d_blocks = b;
    }
    return &b->b_entries[b->b_used++];
}

void entry_init(t_dictionary_entry *e, t_symbol *key, const t_atom *value, t_atom_long flags) {
    e->e_ob.o_messlist = entry_class->c_messlist + 1;
    e->e_ob.o_magic = VEK_OBJECT_MAGIC;
    e->e_ob.o_inlet = nullptr;
    e->e_ob.o_outlet = nullptr;
    e->e_key = key;
    e->e_value = *value;
    e->e_flags = flags;
}

// A record no longer in use; it is taken again once no walk is in progress.
void entry_give(t_dictionary *d, t_dictionary_entry *e) {
    e->e_key = nullptr;
    e->e_ob.o_magic = 0;
    e->e_value.a_type = ATOM_NONE;
    e->e_value.a_value.w_obj = reinterpret_cast<t_object *>(d->d_spare);
    d->d_spare = e;
}

uint32_t key_hash(t_symbol *key) {
    auto bits = reinterpret_cast<t_ptr_uint>(key) >> 4;
    return static_cast<uint32_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
}

uint32_t slot_of(const t_dictionary *d, t_symbol *key) {
    return key_hash(key) & static_cast<uint32_t>(d->d_indexmask);
}

void index_put(t_dictionary *d, t_atom_long place) {
    uint32_t slot = slot_of(d, d->d_order[place]->e_key);
    while (d->d_index[slot])
        slot = (slot + 1) & static_cast<uint32_t>(d->d_indexmask);
    d->d_index[slot] = static_cast<uint32_t>(place + 1);
}

// Rebuilds the index for at least the given number of places; false without memory.
bool index_build(t_dictionary *d, t_atom_long places) {
    t_atom_long slots = 16;
    while (slots < places * 2)
        slots *= 2;
    auto *index = static_cast<uint32_t *>(sysmem_newptrclear(sizeof(uint32_t) * slots));
    if (!index) return false;
    sysmem_freeptr(d->d_index);
    d->d_index = index;
    d->d_indexmask = slots - 1;
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) index_put(d, i);
    return true;
}

// The place of the key's entry in the order, or -1.
t_atom_long place_of(const t_dictionary *d, t_symbol *key) {
    if (!d->d_index) {
        for (t_atom_long i = 0; i < d->d_ordercount; i++)
            if (d->d_order[i] && d->d_order[i]->e_key == key) return i;
        return -1;
    }
    for (uint32_t slot = slot_of(d, key);;
         slot = (slot + 1) & static_cast<uint32_t>(d->d_indexmask)) {
        uint32_t held = d->d_index[slot];
        if (!held) return -1;
        t_dictionary_entry *e = d->d_order[held - 1];
        if (e && e->e_key == key) return held - 1;
    }
}

t_dictionary_entry *entry_find(t_dictionary *d, t_symbol *key) {
    if (!d || !key) return nullptr;
    t_atom_long place = place_of(d, key);
    return place >= 0 ? d->d_order[place] : nullptr;
}

// Closes up the holes of the order; the index follows.
void order_compact(t_dictionary *d) {
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) d->d_order[kept++] = d->d_order[i];
    d->d_ordercount = kept;
    if (d->d_index) index_build(d, kept + 1);
}

bool contents_reserve(t_dictionary *d, t_atom_long entries);

// Moves the order to a heap array of the given capacity (out of the record's own room the first
// time); false without memory, the order unchanged.
bool order_grow(t_dictionary *d, t_atom_long capacity) {
    size_t bytes = sizeof(t_dictionary_entry *) * capacity;
    auto *order = static_cast<t_dictionary_entry **>(
        d->d_orderinline ? sysmem_newptr(bytes) : sysmem_growptr(d->d_order, bytes));
    if (!order) return false;
    if (d->d_orderinline) std::copy_n(d->d_order, d->d_ordercount, order);
    d->d_orderinline = 0;
    d->d_order = order;
    d->d_ordercapacity = capacity;
    return true;
}

// Makes room for one more place in the order (and its index); false without memory.
bool order_reserve(t_dictionary *d) {
    if (d->d_ordercount - d->d_count > d->d_count && d->d_iterating == 0) order_compact(d);
    if (d->d_ordercapacity == 0 && !d->d_blocks && !contents_reserve(d, kFirstBlockEntries))
        return false;
    if (d->d_ordercount == d->d_ordercapacity &&
        !order_grow(d, std::max(kFirstBlockEntries, d->d_ordercapacity * 2)))
        return false;
    t_atom_long places = d->d_ordercount + 1;
    if (d->d_index ? places * 2 > d->d_indexmask + 1 : d->d_count + 1 > kLinearEntries)
        return index_build(d, places);
    return true;
}

// Room for more entries in one step: a block of records, the order and the index, so that the
// stores that follow allocate nothing; false without memory.
bool room_for(t_dictionary *d, t_atom_long more) {
    if (d->d_ordercapacity == 0 && !d->d_blocks)
        return contents_reserve(d, std::max(kFirstBlockEntries, more));
    dictionary_block *newest = d->d_blocks;
    t_atom_long free = newest ? newest->b_capacity - newest->b_used : 0;
    if (free < more) {
        t_atom_long capacity = std::max(kFirstBlockEntries, more);
        auto *b = static_cast<dictionary_block *>(sysmem_newptr(block_bytes(capacity)));
        if (!b) return false;
        b->b_next = d->d_blocks;
        b->b_capacity = capacity;
        b->b_used = 0;
        d->d_blocks = b;
    }
    t_atom_long places = d->d_ordercount + more;
    if (places > d->d_ordercapacity && !order_grow(d, places)) return false;
    if (d->d_index ? places * 2 > d->d_indexmask + 1 : d->d_count + more > kLinearEntries)
        return index_build(d, places);
    return true;
}

// Takes the entry at place out of the order and the index; the record is given back and the
// value it held returned (to be freed by the caller when it was owned).
t_atom entry_unlink(t_dictionary *d, t_atom_long place, bool *owned) {
    t_dictionary_entry *e = d->d_order[place];
    t_atom value = e->e_value;
    *owned = entry_owns(e);
    d->d_order[place] = nullptr; // its index slot now leads to a hole, which lookups pass
    d->d_count--;
    entry_give(d, e);
    return value;
}

void value_free(const t_atom &value, bool owned) {
    if (owned && value.a_value.w_obj) object_free(value.a_value.w_obj);
}

// Puts the new entry record e, with room made for its place, at the end of the order; the key's
// old entry (at place, or none when it is -1) goes, its value returned to be freed by the caller
// when owned (unless the same object is stored again).
t_atom entry_place(t_dictionary *d, t_dictionary_entry *e, t_symbol *key, const t_atom *value,
                   t_atom_long flags, bool *owned, t_atom_long place) {
    t_atom old = {};
    *owned = false;
    if (place >= 0) {
        old = entry_unlink(d, place, owned);
        if (*owned && value->a_type == ATOM_OBJ && old.a_value.w_obj == value->a_value.w_obj)
            *owned = false; // stored again: kept
    }
    entry_init(e, key, value, flags);
    d->d_order[d->d_ordercount] = e;
    if (d->d_index) index_put(d, d->d_ordercount);
    d->d_ordercount++;
    d->d_count++;
    return old;
}

// The core of every store: the key's old entry goes (its owned value freed, unless the same
// object is stored again) and the new one takes the last place.
t_errcode dictionary_store(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags) {
    if (!d || !key || !value) return VEK_ERR_GENERIC;
    dictionary_initclass();
    if (!entry_class) return VEK_ERR_GENERIC;
    t_atom old = {};
    bool owned = false;
    {
        DictLock lock(d);
        if (!order_reserve(d)) return VEK_ERR_GENERIC;
        t_dictionary_entry *e = entry_take(d);
        if (!e) return VEK_ERR_GENERIC;
        old = entry_place(d, e, key, value, flags, &owned, place_of(d, key));
    }
    value_free(old, owned);
    return VEK_ERR_NONE;
}

// Removes the key's entry; its owned value is freed unless keep is set. -1 when missing.
t_errcode entry_remove(t_dictionary *d, t_symbol *key, bool keep) {
    if (!d || !key) return VEK_ERR_GENERIC;
    t_atom old;
    bool owned = false;
    {
        DictLock lock(d);
        t_atom_long place = place_of(d, key);
        if (place < 0) return VEK_ERR_GENERIC;
        old = entry_unlink(d, place, &owned);
    }
    if (!keep) value_free(old, owned);
    return VEK_ERR_NONE;
}

// A snapshot of the entries in storing order, to walk while the dictionary may change.
std::vector<t_dictionary_entry> entries_of(t_dictionary *d) {
    std::vector<t_dictionary_entry> entries;
    if (!d) return entries;
    DictLock lock(d);
    entries.reserve(d->d_count);
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) entries.push_back(*d->d_order[i]);
    return entries;
}

// Frees every owned value and all the storage; the dictionary is left empty. The caller holds
// the lock or is the only one to see the dictionary.
void contents_free(t_dictionary *d) {
    t_dictionary_entry **order = d->d_order;
    t_atom_long count = d->d_ordercount;
    dictionary_block *blocks = d->d_blocks;
    uint32_t *index = d->d_index;
    d->d_order = nullptr;
    d->d_ordercount = d->d_ordercapacity = d->d_count = 0;
    d->d_index = nullptr;
    d->d_indexmask = 0;
    d->d_blocks = nullptr;
    d->d_spare = nullptr;
    for (t_atom_long i = 0; i < count; i++) {
        t_dictionary_entry *e = order[i];
        if (!e) continue;
        if (i + 1 < count && order[i + 1])
            prefetch_following(owned_value(e), owned_value(order[i + 1]));
        entry_free(e);
    }
    if (!d->d_orderinline && order) sysmem_freeptr(order);
    d->d_orderinline = 0;
    if (index) sysmem_freeptr(index);
    while (blocks) {
        dictionary_block *next = blocks->b_next;
        block_free(d, blocks);
        blocks = next;
    }
}

// Makes b, of contents_bytes(entries), the first block, with the order array after its records.
void contents_place(t_dictionary *d, dictionary_block *b, t_atom_long entries) {
    b->b_next = nullptr;
    b->b_capacity = entries;
    b->b_used = 0;
    d->d_blocks = b;
    d->d_order = reinterpret_cast<t_dictionary_entry **>(b->b_entries + entries);
    d->d_ordercapacity = entries;
    d->d_orderinline = 1;
}

// Room for the given number of entries before any is stored: the first block, with the order
// array after its records in the same allocation.
bool contents_reserve(t_dictionary *d, t_atom_long entries) {
    if (entries <= 0) return true;
    auto *b = static_cast<dictionary_block *>(sysmem_newptr(contents_bytes(entries)));
    if (!b) return false;
    contents_place(d, b, entries);
    return true;
}

// Moves the first block out of the dictionary's own allocation into one of its own, so that its
// contents can change hands; false without memory, nothing changed.
bool contents_outline(t_dictionary *d) {
    dictionary_block *old = inline_block(d);
    dictionary_block **link = &d->d_blocks;
    while (*link && *link != old)
        link = &(*link)->b_next;
    if (!*link) return true;
    size_t bytes = contents_bytes(old->b_capacity);
    auto *b = static_cast<dictionary_block *>(sysmem_newptr(bytes));
    if (!b) return false;
    std::memcpy(static_cast<void *>(b), old, bytes);
    auto from = reinterpret_cast<t_ptr_uint>(old->b_entries);
    auto end = reinterpret_cast<t_ptr_uint>(old->b_entries + old->b_capacity);
    auto moved = [&](t_dictionary_entry *e) {
        auto at = reinterpret_cast<t_ptr_uint>(e);
        return at >= from && at < end ? b->b_entries + (e - old->b_entries) : e;
    };
    if (d->d_orderinline)
        d->d_order = reinterpret_cast<t_dictionary_entry **>(b->b_entries + b->b_capacity);
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) d->d_order[i] = moved(d->d_order[i]);
    d->d_spare = moved(d->d_spare);
    for (t_dictionary_entry *e = d->d_spare; e;) {
        t_dictionary_entry *next =
            moved(reinterpret_cast<t_dictionary_entry *>(e->e_value.a_value.w_obj));
        e->e_value.a_value.w_obj = reinterpret_cast<t_object *>(next);
        e = next;
    }
    *link = b;
    return true;
}

t_errcode store_object(t_dictionary *d, t_symbol *key, t_object *o, t_atom_long flags) {
    t_atom a;
    atom_setobj(&a, o);
    return dictionary_store(d, key, &a, flags);
}

// A string object read through a converting getter becomes the symbol of its text for good; the
// string is freed when its holder owned it.
bool atom_destring(t_atom *a, bool owned) {
    if (!atomisstring(a)) return false;
    auto *s = reinterpret_cast<t_string *>(a->a_value.w_obj);
    const char *text = string_getptr(s);
    t_symbol *sym = gensym(text ? text : "");
    if (owned) object_free(s);
    atom_setsym(a, sym);
    return true;
}

void atomarray_destring(t_atomarray *x) {
    bool owned = (atomarray_getflags(x) & ATOMARRAY_FLAG_FREECHILDREN) != 0;
    for (t_atom_long i = 0; i < atomarray_getsize(x); i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        if (atom_destring(&a, owned)) atomarray_setindex(x, i, &a);
    }
}

void entry_values(t_dictionary_entry *e, t_atom_long *argc, t_atom **argv) {
    if (atomisatomarray(&e->e_value)) {
        auto *x = reinterpret_cast<t_atomarray *>(e->e_value.a_value.w_obj);
        atomarray_destring(x);
        atomarray_getatoms(x, argc, argv);
        return;
    }
    atom_destring(&e->e_value, entry_owns(e));
    *argc = 1;
    *argv = &e->e_value;
}

// The word of a value that getobject and getatomarray hand out when it is not an object.
t_object *value_word(const t_atom &a) {
    if (a.a_type == ATOM_OBJ) return a.a_value.w_obj;
    if (a.a_type == ATOM_SYM || a.a_type == ATOM_DOLLSYM)
        return reinterpret_cast<t_object *>(a.a_value.w_sym);
    t_atom_ulong bits = 0;
    std::memcpy(&bits, &a.a_value, sizeof bits);
    return reinterpret_cast<t_object *>(static_cast<t_ptr_uint>(bits));
}

t_errcode copy_out(t_atom_long n, const t_atom *src, t_atom_long *argc, t_atom **argv) {
    if (*argc > 0 && *argv) {
        n = std::min(n, *argc);
    } else {
        *argv = n > 0 ? static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * n)) : nullptr;
        if (n > 0 && !*argv) return VEK_ERR_GENERIC;
    }
    if (n > 0) std::memmove(*argv, src, sizeof(t_atom) * n);
    *argc = n;
    return VEK_ERR_NONE;
}

const char *dollar_text(t_atom_long n) {
    static constexpr const char *kDollars[] = {"$0", "$1", "$2", "$3", "$4",
                                               "$5", "$6", "$7", "$8", "$9"};
    return n >= 0 && n <= 9 ? kDollars[n] : kDollars[0];
}

const char *value_text(const t_atom &a) {
    switch (a.a_type) {
    case ATOM_SYM: return a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
    case ATOM_SEMI: return ";";
    case ATOM_COMMA: return ",";
    case ATOM_DOLLAR: return dollar_text(a.a_value.w_long);
    case ATOM_DOLLSYM: {
        std::string name = "$";
        if (a.a_value.w_sym) name += a.a_value.w_sym->s_name;
        return gensym(name.c_str())->s_name;
    }
    default: break;
    }
    if (atomisstring(&a)) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj));
        return text ? text : "";
    }
    return "";
}

// Stores one entry of another dictionary into d by the clone rule.
t_errcode clone_entry(t_dictionary *d, const t_dictionary_entry *e, const char *who) {
    const t_atom &v = e->e_value;
    if (v.a_type != ATOM_OBJ) return dictionary_store(d, e->e_key, &v, 0);
    if (e->e_flags & kEntryNotOwned) return dictionary_store(d, e->e_key, &v, e->e_flags);
    t_object *o = v.a_value.w_obj;
    auto *copy = o ? static_cast<t_object *>(object_method(o, syms().object_clone)) : nullptr;
    if (!copy) {
        t_symbol *classname = o ? object_classname(o) : nullptr;
        cpost("%s: non-clonable entity for key %s; class is %s", who, e->e_key->s_name,
              classname ? classname->s_name : "<NULL>");
    }
    return store_object(d, e->e_key, copy, 0);
}

t_dictionary *dictionary_newcopy(t_dictionary *d) {
    t_dictionary *copy = d ? dictionary_new() : nullptr;
    if (copy) dictionary_clone_to_existing(d, copy);
    return copy;
}

// Read-only: calls take no lock. Made writable again, the dictionary has its region at once.
void dictionary_readonly(t_dictionary *d, t_atom_long readonly) {
    if (!d) return;
    if (!readonly) dictionary_region(d);
    __atomic_store_n(&d->d_readonly, readonly ? 1 : 0, __ATOMIC_RELEASE);
}

void dictionary_free(t_dictionary *d) {
    SysmemFreeBatch batch;
    contents_free(d);
    if (d->d_lock) critical_free(d->d_lock);
    d->d_lock = nullptr;
    instances_changed(-1);
}

t_errcode dictionary_serializeblob(t_dictionary *d, t_handle **out) {
    if (!d || !out) return VEK_ERR_GENERIC;
    void *writer = object_new(syms().nobox, gensym("jsonwriter"));
    if (!writer) return VEK_ERR_GENERIC;
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(writer, gensym("writedictionary"), d)));
    object_method(writer, gensym("getoutput"), out);
    object_method(writer, gensym("detachoutput"), reinterpret_cast<void *>(1));
    object_free(writer);
    return result;
}

// The receiving dictionary takes the parsed entries; the old ones go with the parsed object.
t_errcode dictionary_deserializeblob(t_dictionary *d, void *, const char *text) {
    if (!d || !text) return VEK_ERR_GENERIC;
    void *reader = object_new(syms().nobox, gensym("jsonreader"));
    if (!reader) return VEK_ERR_GENERIC;
    t_atom parsed = {};
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(reader, gensym("parse"), text, &parsed)));
    object_free(reader);
    t_object *o = parsed.a_type == ATOM_OBJ ? parsed.a_value.w_obj : nullptr;
    if (is_class(o, syms().dictionary)) {
        auto *from = reinterpret_cast<t_dictionary *>(o);
        DictLock lock(d);
        // Records kept in either dictionary's own allocation could not change hands.
        if (contents_outline(d) && contents_outline(from)) {
            std::swap(d->d_order, from->d_order);
            std::swap(d->d_ordercount, from->d_ordercount);
            std::swap(d->d_ordercapacity, from->d_ordercapacity);
            std::swap(d->d_count, from->d_count);
            std::swap(d->d_index, from->d_index);
            std::swap(d->d_indexmask, from->d_indexmask);
            std::swap(d->d_blocks, from->d_blocks);
            std::swap(d->d_spare, from->d_spare);
            std::swap(d->d_orderinline, from->d_orderinline);
        } else {
            result = VEK_ERR_GENERIC;
        }
    }
    if (o) object_free(o);
    return result;
}

void dump_line(t_atom_long to_debugger, const char *fmt, ...) VEK_PRINTF(2, 3);

void dump_line(t_atom_long to_debugger, const char *fmt, ...) {
    char line[kDumpLineMax];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (to_debugger)
        cpost("%s\n", line);
    else
        post("%s", line);
}

void dump_entries(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger);

void dump_nested(t_dictionary *d, t_atom_long to_debugger) {
    dump_line(to_debugger, "--begin--");
    dump_entries(d, 1, to_debugger);
    dump_line(to_debugger, "--end--");
}

void dump_atomarray(t_atomarray *x, t_atom_long to_debugger) {
    t_atom_long count = atomarray_getsize(x);
    dump_line(to_debugger, "-> atomarray (%ld items)", (long)count);
    for (t_atom_long i = 0; i < count; i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        dump_line(to_debugger, "%ld: %s", (long)i, atom_string(&a));
        if (atomisdictionary(&a))
            dump_nested(reinterpret_cast<t_dictionary *>(a.a_value.w_obj), to_debugger);
    }
}

void dump_entries(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger) {
    for (const t_dictionary_entry &e : entries_of(d)) {
        const t_atom &v = e.e_value;
        dump_line(to_debugger, "key: %s, type %ld, value %s", e.e_key->s_name, (long)v.a_type,
                  atom_string(&v));
        if (!recurse) continue;
        if (atomisdictionary(&v))
            dump_nested(reinterpret_cast<t_dictionary *>(v.a_value.w_obj), to_debugger);
        else if (atomisatomarray(&v))
            dump_atomarray(reinterpret_cast<t_atomarray *>(v.a_value.w_obj), to_debugger);
    }
}

t_dictionary_entry *entry_construct() {
    return static_cast<t_dictionary_entry *>(object_alloc(entry_class));
}

struct MethodEntry {
    const char *name;
    method fun;
};

void dictionary_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"appendlong", as_method(dictionary_appendlong)},
        {"appendfloat", as_method(dictionary_appendfloat)},
        {"appendsym", as_method(dictionary_appendsym)},
        {"appendatom", as_method(dictionary_appendatom)},
        {"appendatoms", as_method(dictionary_appendatoms)},
        {"appendatomarray", as_method(dictionary_appendatomarray)},
        {"appenddictionary", as_method(dictionary_appenddictionary)},
        {"getlong", as_method(dictionary_getlong)},
        {"getfloat", as_method(dictionary_getfloat)},
        {"getsym", as_method(dictionary_getsym)},
        {"getatom", as_method(dictionary_getatom)},
        {"getatoms", as_method(dictionary_getatoms)},
        {"copyatoms", as_method(dictionary_copyatoms)},
        {"getatomarray", as_method(dictionary_getatomarray)},
        {"getdictionary", as_method(dictionary_getdictionary)},
        {"getentrycount", as_method(dictionary_getentrycount)},
        {"getkeys", as_method(dictionary_getkeys)},
        {"getorderedkeys", as_method(dictionary_getkeys_ordered)},
        {"freekeys", as_method(dictionary_freekeys)},
        {"deleteentry", as_method(dictionary_deleteentry)},
        {"clear", as_method(dictionary_clear)},
        {"funall", as_method(dictionary_funall)},
        {"object_clone", as_method(dictionary_newcopy)},
        {"newcopy", as_method(dictionary_newcopy)},
        {"copyunique", as_method(dictionary_copyunique)},
        {"readonly", as_method(dictionary_readonly)},
        {"serializeblob", as_method(dictionary_serializeblob)},
        {"deserializeblob", as_method(dictionary_deserializeblob)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

void entry_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"getkey", as_method(dictionary_entry_getkey)},
        {"getvalue", as_method(dictionary_entry_getvalue)},
        {"getvalues", as_method(dictionary_entry_getvalues)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

} // namespace

void dictionary_initclass() {
    static MadeOnce once;
    made_once(once, [] {
        t_class *e =
            class_new("dictionary_entry", as_method(entry_construct), as_method(entry_free),
                      sizeof(t_dictionary_entry), nullptr, ATOM_CCALL, 0);
        t_class *d = class_new("dictionary", as_method(dictionary_new), as_method(dictionary_free),
                               sizeof(t_dictionary), nullptr, ATOM_CCALL, 0);
        if (!e || !d) return;
        entry_addmethods(e);
        dictionary_addmethods(d);
        class_register(syms().nobox, e);
        class_register(syms().nobox, d);
        entry_class = e;
        dictionary_class = d;
    });
}

// Every field after the header starts at zero: no entries, no index, no region.
// With a size, the first block comes in the dictionary's own allocation.
static t_dictionary *dictionary_make(bool readonly, t_atom_long entries = 0) {
    dictionary_initclass();
    if (!dictionary_class) return nullptr;
    size_t room = entries > 0 ? contents_bytes(entries) : 0;
    auto *d = static_cast<t_dictionary *>(object_alloc_withroom(dictionary_class, room));
    if (!d) return nullptr;
    instances_changed(1);
    d->d_readonly = readonly ? 1 : 0;
    if (room && class_of(&d->d_ob) == dictionary_class) {
        contents_place(d, inline_block(d), entries);
        return d;
    }
    if (!contents_reserve(d, entries)) {
        object_free(d);
        return nullptr;
    }
    return d;
}

t_dictionary *dictionary_new(void) {
    return dictionary_make(false);
}

t_dictionary *dictionary_newreadonly(t_atom_long entries) {
    return dictionary_make(true, entries);
}

void dictionary_share(t_dictionary *d) {
    if (d) __atomic_store_n(&d->d_readonly, 0, __ATOMIC_RELEASE);
}

t_errcode dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value) {
    t_atom a;
    atom_setfloat(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value) {
    t_atom a;
    atom_setsym(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value) {
    return dictionary_store(d, key, value, 0);
}

t_errcode dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value) {
    if (!d || !key) return VEK_ERR_GENERIC;
    auto *s = static_cast<t_object *>(object_new(syms().nobox, syms().string, value));
    if (!s) return VEK_ERR_GENERIC;
    t_errcode result = store_object(d, key, s, 0);
    if (result) object_free(s);
    return result;
}

t_errcode dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value) {
    return store_object(d, key, value, 0);
}

t_errcode dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value,
                                        t_atom_long flags) {
    return store_object(d, key, value, flags);
}

t_errcode dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_dictionary *value) {
    if (!value || !is_class(&value->d_ob, syms().dictionary)) return VEK_ERR_GENERIC;
    return store_object(d, key, &value->d_ob, 0);
}

t_errcode dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_atomarray *value) {
    if (!value || !is_class(&value->ob, syms().atomarray)) return VEK_ERR_GENERIC;
    return store_object(d, key, &value->ob, 0);
}

t_errcode dictionary_appendatoms(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                 const t_atom *argv) {
    return dictionary_appendatoms_flags(d, key, argc, argv, 0);
}

t_errcode dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                       const t_atom *argv, t_atom_long flags) {
    if (!d || !key) return VEK_ERR_GENERIC;
    t_atomarray *x = atomarray_new(argc, argv);
    if (!x) return VEK_ERR_GENERIC;
    if ((flags & kEntryNotOwned) == 0) atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    t_errcode result = store_object(d, key, &x->ob, 0);
    if (result) {
        atomarray_flags(x, 0);
        object_free(x);
    }
    return result;
}

t_errcode dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, t_binbuf *b) {
    t_atombuf *atoms = atombuf_frombinbuf(b);
    t_errcode result = -1;
    if (atombuf_count(atoms) > 0)
        result = dictionary_appendatoms(d, key, atoms->a_argc, atoms->a_argv);
    atombuf_free(atoms);
    return result;
}

t_errcode dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value) {
    DictLock lock(d);
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !value) return VEK_ERR_GENERIC;
    atom_destring(&e->e_value, entry_owns(e));
    *value = e->e_value;
    return VEK_ERR_NONE;
}

t_errcode dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return VEK_ERR_GENERIC;
    *value = atom_getlong(&a);
    return VEK_ERR_NONE;
}

t_errcode dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return VEK_ERR_GENERIC;
    *value = atom_getfloat(&a);
    return VEK_ERR_NONE;
}

t_errcode dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return VEK_ERR_GENERIC;
    *value = a.a_type == ATOM_SYM ? a.a_value.w_sym : syms().empty;
    return a.a_type == ATOM_SYM ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value) {
    DictLock lock(d);
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !value) return VEK_ERR_GENERIC;
    *value = value_text(e->e_value);
    return VEK_ERR_NONE;
}

t_errcode dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return VEK_ERR_GENERIC;
    *value = value_word(a);
    return a.a_type == ATOM_OBJ ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_atomarray **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return VEK_ERR_GENERIC;
    *value = reinterpret_cast<t_atomarray *>(value_word(a));
    return atomisatomarray(&a) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_dictionary **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a) || a.a_type != ATOM_OBJ) return VEK_ERR_GENERIC;
    *value = reinterpret_cast<t_dictionary *>(a.a_value.w_obj);
    return atomisdictionary(&a) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

t_errcode dictionary_getatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv) {
    DictLock lock(d);
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !argc || !argv) return VEK_ERR_GENERIC;
    entry_values(e, argc, argv);
    return VEK_ERR_NONE;
}

t_errcode dictionary_copyatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv) {
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    if (!argc || !argv || dictionary_getatoms(d, key, &n, &atoms)) return VEK_ERR_GENERIC;
    return copy_out(n, atoms, argc, argv);
}

t_atom_long dictionary_copyattrargs(t_dictionary *d, t_symbol *key, t_atom_long argc, t_atom *argv,
                                    t_atom_long *outc, t_atom **outv) {
    if (outc) *outc = 0;
    if (outv) *outv = nullptr;
    DictLock lock(d);
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !outc || !outv) return 0;
    // The entry's own atoms, strings left as they are.
    t_atom_long n = 1;
    t_atom *entry = &e->e_value;
    if (atomisatomarray(&e->e_value) &&
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(e->e_value.a_value.w_obj), &n, &entry) !=
            VEK_ERR_NONE)
        return 0;
    if (n <= 0 || !entry) return 0;
    auto *copy = static_cast<t_atom *>(sysmem_newptr(n * static_cast<t_ptr_int>(sizeof(t_atom))));
    if (!copy) return 0;
    std::copy_n(entry, n, copy);
    bool changed = false;
    for (t_atom_long i = 0; i < n; ++i) {
        if (!atom_replacearg(argc, entry + i, argv, '#', false, true)) continue;
        // The entry now holds the argument; the copy keeps the text that was typed, and a string
        // object the entry held is the copy's to drop.
        if (atomisstring(copy + i)) {
            t_object *str = copy[i].a_value.w_obj;
            const char *text = string_getptr(reinterpret_cast<t_string *>(str));
            atom_setsym(copy + i, gensym(text ? text : ""));
            object_free(str);
        }
        if (copy[i].a_type != ATOM_SYM ||
            std::strcmp(atom_string(entry + i), copy[i].a_value.w_sym->s_name) != 0)
            changed = true;
    }
    if (!changed) {
        sysmem_freeptr(copy);
        return 0;
    }
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisstring(copy + i)) {
            const char *text = string_getptr(reinterpret_cast<t_string *>(copy[i].a_value.w_obj));
            atom_setsym(copy + i, gensym(text ? text : ""));
        }
    *outc = n;
    *outv = copy;
    return 1;
}

t_errcode dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value,
                                t_atom_long def) {
    t_errcode result = dictionary_getlong(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def) {
    t_errcode result = dictionary_getfloat(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def) {
    t_errcode result = dictionary_getsym(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, const t_atom *def) {
    t_errcode result = dictionary_getatom(d, key, value);
    if (result && value && def) *value = *def;
    return result;
}

t_errcode dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value,
                                  const char *def) {
    t_errcode result = dictionary_getstring(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv,
                                 t_atom *def) {
    t_errcode result = dictionary_getatoms(d, key, argc, argv);
    if (result && argv) *argv = def;
    return result;
}

t_errcode dictionary_copydefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv,
                                  t_atom *def) {
    return dictionary_getdefatoms(d, key, argc, argv, def);
}

t_atom_long dictionary_hasentry(t_dictionary *d, t_symbol *key) {
    DictLock lock(d);
    return entry_find(d, key) ? 1 : 0;
}

t_atom_long dictionary_entryisstring(t_dictionary *d, t_symbol *key) {
    DictLock lock(d);
    t_dictionary_entry *e = entry_find(d, key);
    return e && atomisstring(&e->e_value) ? 1 : 0;
}

t_atom_long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key) {
    t_atom a;
    return dictionary_getatom(d, key, &a) == 0 && atomisatomarray(&a) ? 1 : 0;
}

t_atom_long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key) {
    t_atom a;
    return dictionary_getatom(d, key, &a) == 0 && atomisdictionary(&a) ? 1 : 0;
}

void dictionary_appendkeys(t_dictionary *d, std::vector<t_symbol *> &keys) {
    if (!d) return;
    DictLock lock(d);
    keys.reserve(keys.size() + static_cast<size_t>(d->d_count));
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) keys.push_back(d->d_order[i]->e_key);
}

// True when the pairs' keys are all different and there are few enough of them to be found
// without an index.
static bool keys_distinct(t_atom_long pairs, const t_atom *atoms) {
    if (pairs > kLinearEntries) return false;
    uint64_t seen = 0;
    for (t_atom_long i = 0; i < pairs; i++) {
        t_symbol *key = atoms[2 * i].a_value.w_sym;
        uint64_t bit = uint64_t{1} << (key_hash(key) & 63);
        if (seen & bit)
            for (t_atom_long j = 0; j < i; j++)
                if (atoms[2 * j].a_value.w_sym == key) return false;
        seen |= bit;
    }
    return true;
}

// Pairs of different keys into a dictionary with no entry yet, whose first block and order
// have room for them: the records are written in order. False when that is not the case.
static bool append_fresh(t_dictionary *d, t_atom_long pairs, const t_atom *atoms) {
    dictionary_block *b = d->d_blocks;
    if (d->d_ordercount != 0 || d->d_spare || !b || b->b_next || b->b_used != 0 ||
        b->b_capacity < pairs || d->d_ordercapacity < pairs || d->d_index ||
        !keys_distinct(pairs, atoms))
        return false;
    for (t_atom_long i = 0; i < pairs; i++) {
        t_dictionary_entry *e = &b->b_entries[i];
        entry_init(e, atoms[2 * i].a_value.w_sym, &atoms[2 * i + 1], 0);
        d->d_order[i] = e;
    }
    b->b_used = pairs;
    d->d_ordercount = d->d_count = pairs;
    return true;
}

t_errcode dictionary_appendpairs(t_dictionary *d, t_atom_long pairs, const t_atom *atoms) {
    if (!d || pairs < 0 || (pairs > 0 && !atoms)) return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; i < pairs; i++)
        if (atoms[2 * i].a_type != ATOM_SYM || !atoms[2 * i].a_value.w_sym) return VEK_ERR_GENERIC;
    dictionary_initclass();
    if (!entry_class) return VEK_ERR_GENERIC;
    if (__atomic_load_n(&d->d_readonly, __ATOMIC_ACQUIRE) && append_fresh(d, pairs, atoms))
        return VEK_ERR_NONE;
    std::vector<t_atom> replaced; // values of repeated keys, freed once the lock is left
    {
        DictLock lock(d);
        if (!room_for(d, pairs)) return VEK_ERR_GENERIC;
        // Into an empty dictionary, a key whose bit the keys before it left clear is new.
        bool empty = d->d_ordercount == 0;
        uint64_t seen = 0;
        for (t_atom_long i = 0; i < pairs; i++) {
            t_symbol *key = atoms[2 * i].a_value.w_sym;
            uint64_t bit = uint64_t{1} << (key_hash(key) & 63);
            t_atom_long place = empty && !(seen & bit) ? -1 : place_of(d, key);
            seen |= bit;
            bool owned = false;
            t_atom old = entry_place(d, entry_take(d), key, &atoms[2 * i + 1], 0, &owned, place);
            if (owned) replaced.push_back(old);
        }
    }
    for (const t_atom &old : replaced)
        value_free(old, true);
    return VEK_ERR_NONE;
}

bool dictionary_reserve(t_dictionary *d, t_atom_long more) {
    if (!d || more <= 0) return true;
    DictLock lock(d);
    return room_for(d, more);
}

t_atom_long dictionary_getentrycount(t_dictionary *d) {
    return d ? __atomic_load_n(&d->d_count, __ATOMIC_RELAXED) : 0;
}

// The keys in storing order, or in the order of a 59-slot table of buckets (slot by address,
// a bucket in storing order), which callers have always been given.
static t_errcode keys_out(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys, bool bucketed) {
    if (!d || !numkeys || !keys) return VEK_ERR_GENERIC;
    std::vector<t_symbol *> names;
    {
        DictLock lock(d);
        names.reserve(d->d_count);
        for (t_atom_long i = 0; i < d->d_ordercount; i++)
            if (d->d_order[i]) names.push_back(d->d_order[i]->e_key);
    }
    if (bucketed)
        std::stable_sort(names.begin(), names.end(), [](t_symbol *a, t_symbol *b) {
            constexpr t_ptr_uint kSlots = HASHTAB_DEFAULT_SLOTS;
            return reinterpret_cast<t_ptr_uint>(a) % kSlots <
                   reinterpret_cast<t_ptr_uint>(b) % kSlots;
        });
    *numkeys = static_cast<t_atom_long>(names.size());
    *keys = nullptr;
    if (names.empty()) return VEK_ERR_NONE;
    *keys = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * names.size()));
    if (!*keys) return VEK_ERR_GENERIC;
    std::copy(names.begin(), names.end(), *keys);
    return VEK_ERR_NONE;
}

t_errcode dictionary_getkeys(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys) {
    return keys_out(d, numkeys, keys, true);
}

t_errcode dictionary_getkeys_ordered(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys) {
    return keys_out(d, numkeys, keys, false);
}

void dictionary_freekeys(t_dictionary *, t_atom_long, t_symbol **keys) {
    sysmem_freeptr(keys);
}

t_errcode dictionary_deleteentry(t_dictionary *d, t_symbol *key) {
    return entry_remove(d, key, false);
}

t_errcode dictionary_chuckentry(t_dictionary *d, t_symbol *key) {
    return entry_remove(d, key, true);
}

// While a walk is in progress the entries are taken out one by one, so that the records it
// holds stay; else all the storage goes at once.
t_errcode dictionary_clear(t_dictionary *d) {
    if (!d) return VEK_ERR_GENERIC;
    {
        SysmemFreeBatch batch;
        DictLock lock(d);
        if (d->d_iterating == 0) {
            contents_free(d);
        } else {
            for (t_atom_long i = 0; i < d->d_ordercount; i++) {
                if (!d->d_order[i]) continue;
                bool owned = false;
                t_atom value = entry_unlink(d, i, &owned);
                value_free(value, owned);
            }
        }
    }
    dictionary_readonly(d, 0);
    return VEK_ERR_NONE;
}

// Each entry in storing order, the lock let go around each call; entries stored meanwhile come
// later in the walk, removed ones are passed over.
void dictionary_funall(t_dictionary *d, method fn, void *arg) {
    if (!d || !fn) return;
    DictLock lock(d);
    d->d_iterating++;
    for (t_atom_long i = 0; i < d->d_ordercount; i++) {
        t_dictionary_entry *e = d->d_order[i];
        if (!e) continue;
        lock.unlock();
        fn(e, arg);
        lock.lock();
    }
    d->d_iterating--;
}

t_symbol *dictionary_entry_getkey(t_dictionary_entry *x) {
    return x ? x->e_key : nullptr;
}

void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value) {
    if (x && value) *value = x->e_value;
}

void dictionary_entry_getvalues(t_dictionary_entry *x, t_atom_long *argc, t_atom **argv) {
    if (x && argc && argv) entry_values(x, argc, argv);
}

t_errcode dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst) {
    if (!src || !dst) return VEK_ERR_GENERIC;
    if (src == dst) return VEK_ERR_NONE; // clearing dst would empty the source first
    dictionary_clear(dst);
    for (const t_dictionary_entry &e : entries_of(src))
        clone_entry(dst, &e, "dictionary_clone_cb");
    return VEK_ERR_NONE;
}

t_errcode dictionary_copyunique(t_dictionary *dst, t_dictionary *src) {
    if (!dst || !src) return VEK_ERR_GENERIC;
    for (const t_dictionary_entry &e : entries_of(src))
        if (!dictionary_hasentry(dst, e.e_key)) clone_entry(dst, &e, "dictionary_copyunique_cb");
    return VEK_ERR_NONE;
}

t_errcode dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys) {
    if (!src || !dst || !keys) return VEK_ERR_GENERIC;
    for (const t_dictionary_entry &e : entries_of(src)) {
        bool wanted = false;
        for (t_symbol **k = keys; *k && !wanted; k++)
            wanted = *k == e.e_key;
        if (wanted) clone_entry(dst, &e, "dictionary_clone_cb");
    }
    return VEK_ERR_NONE;
}

t_errcode dictionary_dump(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger) {
    dump_entries(d, recurse, to_debugger);
    return VEK_ERR_NONE;
}
