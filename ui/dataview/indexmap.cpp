// The class "indexmap": row ids in display order, an id table and the map's lock.
#include "ui/dataview/indexmap.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kGrowth = 100;

t_class *g_class = nullptr;

// Holds a map's lock until the enclosing scope ends, so early returns release it too. Copying is
// deleted because a copy would leave the critical region a second time.
class MapLock {
  public:
    explicit MapLock(const t_indexmap *x) : lock_(x->lock) { critical_enter(lock_); }
    ~MapLock() { critical_exit(lock_); }
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;

  private:
    t_critical lock_;
};

// The table owns the entries and the array only points at them, which works because an
// unordered_map keeps its elements at fixed addresses when it rehashes. If the array can't be
// allocated, capacity stays 0 and the first append goes through grow.
void make_rows(t_indexmap *x) {
    x->table = new std::unordered_map<t_rowid, t_indexmap_entry>();
    x->entries = static_cast<t_indexmap_entry **>(
        sysmem_newptrclear(static_cast<t_ptr_size>(kGrowth * sizeof(t_indexmap_entry *))));
    x->capacity = x->entries ? kGrowth : 0;
    x->count = 0;
}

void free_rows(t_indexmap *x) {
    delete x->table;
    x->table = nullptr;
    sysmem_freeptr(x->entries);
    x->entries = nullptr;
    x->count = x->capacity = 0;
}

void indexmap_free(t_indexmap *x) {
    free_rows(x);
    critical_free(x->lock);
}

// Grows by at least a hundred slots and by half the capacity, in whole hundreds, so that
// appending stays amortised constant time for large maps.
bool grow(t_indexmap *x) {
    // Half the capacity is rounded up to a whole hundred: 100 gives 50, rounded to 100, for a new
    // capacity of 200; 300 gives 150, rounded to 200, for 500.
    t_atom_long half = (x->capacity / 2 + kGrowth - 1) / kGrowth * kGrowth;
    t_atom_long capacity = x->capacity + std::max(kGrowth, half);
    auto *entries = static_cast<t_indexmap_entry **>(sysmem_resizeptrclear(
        x->entries, static_cast<t_ptr_size>(capacity * sizeof(t_indexmap_entry *))));
    if (!entries) return false;
    x->entries = entries;
    x->capacity = capacity;
    return true;
}

t_indexmap_entry *find(const t_indexmap *x, t_rowid id) {
    if (!x->table) return nullptr;
    auto it = x->table->find(id);
    return it == x->table->end() ? nullptr : &it->second;
}

struct SortCall {
    t_indexmap_cmpfn cmp;
    void *context;
};

// The list's comparator receives just two items, so the caller's function and context travel here.
// One slot per thread keeps sorts on different threads apart.
thread_local SortCall *t_sortcall = nullptr;

struct Rebuild {
    t_indexmap *map;
    t_atom_long position;
};

// Runs for each id in sorted order and hands out positions from 0. The ids were read from this
// same map under its lock, which is why the lookup isn't tested.
void place_sorted(void *id, Rebuild *r) {
    t_indexmap_entry *entry = find(r->map, reinterpret_cast<t_rowid>(id));
    entry->index = r->position;
    r->map->entries[r->position++] = entry;
}

t_atom_long sort_compare(void *a, void *b) {
    return t_sortcall->cmp(t_sortcall->context, reinterpret_cast<t_rowid>(a),
                           reinterpret_cast<t_rowid>(b));
}

} // namespace

void indexmap_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_class = class_new("indexmap", nullptr, as_method(indexmap_free),
                            static_cast<t_atom_long>(sizeof(t_indexmap)), nullptr, 0, 0);
    });
}

t_indexmap *indexmap_new() {
    indexmap_initclass();
    auto *x = static_cast<t_indexmap *>(object_alloc(g_class));
    if (!x) return nullptr;
    critical_new(&x->lock);
    make_rows(x);
    return x;
}

void indexmap_clear(t_indexmap *x) {
    MapLock hold(x);
    free_rows(x);
    make_rows(x);
}

void indexmap_append(t_indexmap *x, t_rowid id) {
    MapLock hold(x);
    // The duplicate test comes first, so a repeated id never enlarges the array.
    if (find(x, id) || (x->count >= x->capacity && !grow(x))) return;
    auto placed = x->table->emplace(id, t_indexmap_entry{x->count, id, 0});
    x->entries[x->count++] = &placed.first->second;
}

t_atom_long indexmap_delete(t_indexmap *x, t_rowid id) {
    MapLock hold(x);
    t_indexmap_entry *entry = find(x, id);
    if (!entry) return -1;
    // Closes the gap: with B deleted from A B C D, C moves to 1 and D to 2, then slot 3 is
    // cleared. Erasing from the table comes last since it destroys the entry.
    for (t_atom_long i = entry->index + 1; i < x->count; ++i) {
        x->entries[i - 1] = x->entries[i];
        x->entries[i - 1]->index = i - 1;
    }
    x->entries[--x->count] = nullptr;
    x->table->erase(id);
    return 0;
}

// Marks first, then compacts once, so the cost is one lookup per listed id plus one walk over the
// rows. Repeated or unknown ids change nothing more, and a null list removes nothing.
t_atom_long indexmap_delete_multiple(t_indexmap *x, t_atom_long count, const t_rowid *ids) {
    MapLock hold(x);
    for (t_atom_long i = 0; ids && i < count; ++i) {
        t_indexmap_entry *entry = find(x, ids[i]);
        if (entry && entry->index < x->count) entry->deleted = 1;
    }
    t_atom_long kept = 0;
    // kept never passes i, so a write can't hit a row still to be read. Deleting B and D from A B
    // C D leaves A at 0 and C at 1.
    for (t_atom_long i = 0; i < x->count; ++i) {
        t_indexmap_entry *entry = x->entries[i];
        if (entry->deleted) {
            x->table->erase(entry->id);
            continue;
        }
        entry->index = kept;
        x->entries[kept++] = entry;
    }
    std::fill(x->entries + kept, x->entries + x->count, nullptr);
    x->count = kept;
    return 0;
}

void indexmap_sort(t_indexmap *x, t_indexmap_cmpfn cmp, void *context) {
    MapLock hold(x);
    t_linklist *ids = linklist_new();
    if (!ids) return;
    for (t_atom_long i = 0; i < x->count; ++i)
        linklist_append(ids, reinterpret_cast<void *>(x->entries[i]->id));
    SortCall call{cmp, context};
    // Saved and put back so that a cmp which itself sorts another map on this thread doesn't lose
    // the outer sort's function and context.
    SortCall *outer = t_sortcall;
    t_sortcall = &call;
    linklist_sort(ids, sort_compare);
    t_sortcall = outer;
    Rebuild rebuild{x, 0};
    linklist_funall(ids, as_method(place_sorted), &rebuild);
    linklist_chuck(ids);
}

namespace {

bool restore(t_indexmap *x, const std::vector<t_indexmap_entry *> &entries) {
    std::copy(entries.begin(), entries.end(), x->entries);
    return false;
}

} // namespace

bool indexmap_permute(t_indexmap *x, const t_atom_long *from, t_atom_long count) {
    MapLock hold(x);
    if (count != x->count || (count > 0 && !from)) return false;
    // The entries' places double as the marks of the indexes taken; kept for the next call.
    static thread_local std::vector<t_indexmap_entry *> order;
    order.assign(x->entries, x->entries + count);
    // Taking an index nulls its slot, so a repeat finds null. For rows A B C, from {2, 0, 1}
    // passes and gives C A B, while {0, 0, 1} fails at the second 0 and the old order is put back.
    for (t_atom_long i = 0; i < count; ++i) {
        if (from[i] < 0 || from[i] >= count || !x->entries[from[i]]) return restore(x, order);
        x->entries[from[i]] = nullptr;
    }
    for (t_atom_long i = 0; i < count; ++i) {
        x->entries[i] = order[static_cast<size_t>(from[i])];
        x->entries[i]->index = i;
    }
    return true;
}

t_atom_long indexmap_getcount(const t_indexmap *x) {
    return x->count;
}

t_rowid indexmap_getid(const t_indexmap *x, t_atom_long index) {
    if (index < 0 || index >= x->count) return 0;
    return x->entries[index]->id;
}

t_atom_long indexmap_getindex(const t_indexmap *x, t_rowid id) {
    MapLock hold(x);
    t_indexmap_entry *entry = find(x, id);
    return entry ? entry->index : -1;
}
