// hash table: fixed slots of bucket lists of key/value entries, with free modes and notices.
#include "runtime/containers/hashtab_internal.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "runtime/containers/linklist_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Maps symbols to values through an array of linklist buckets, picking the slot from the key's
// address. A store looks for the key's entry first and either swaps its value or appends a new
// entry; the slot array and the buckets are made on demand and published by compare-and-swap, so
// that threads racing to make the same one settle on a single copy. An entry's flags, joined with
// those of its table, decide whether its value is freed, gets forwarded messages and is announced
// to clients. Walks go bucket by bucket, so keys come in slot order.
constexpr t_atom_long kNotOwned = OBJ_FLAG_OBJ | OBJ_FLAG_REF;
// OBJ_FLAG_OBJ is left out on purpose of this mask: a value that is an object but not owned still
// gets messages, while references and plain data do not.
constexpr t_atom_long kNoMessages = OBJ_FLAG_REF | OBJ_FLAG_DATA;
constexpr int kForwardedWords = kNativeWords - 1; // the selector of "forward" takes one word

std::atomic<t_class *> s_table_class{nullptr};
// This pointer and the symbols below are plain variables: they are written before the release
// store of s_table_class, so a thread that has loaded a non-null table class sees them filled in.
t_class *s_entry_class;
t_symbol *s_forward;
t_symbol *s_objfun;
t_symbol *s_entry_new;
t_symbol *s_entry_free;
t_symbol *s_table_free;

// A table flag of the runtime's own, above those of the table class: the table frees its
// information block.
constexpr t_atom_long kOwnsInfo = t_atom_long{1} << 30;

bool table_usable(t_hashtab *x) {
    return x != nullptr;
}

// The slot array, or null while no key has arrived (most tables, an object's extras first of
// all, never hold one: they cost no slots until then).
t_linklist **table_slots(t_hashtab *x) {
    // The acquire load pairs with the exchange in publish_first, so a thread that sees the array
    // also sees its cleared slots.
    return __atomic_load_n(&x->h_slots, __ATOMIC_ACQUIRE);
}

// The object test: a value is an object while the live-object registry holds it.
bool value_isobject(void *value) {
    return value != nullptr && liveobject_contains(value);
}

t_atom_long entry_allflags(t_hashtab_entry *e) {
    // A table's flags count for each of its entries. kOwnsInfo is masked out because it concerns
    // the table's information block, not its values.
    return e->e_flags | (e->e_parent != nullptr ? e->e_parent->h_flags & ~kOwnsInfo : 0);
}

bool entry_notifies(t_hashtab *x, t_hashtab_entry *e) {
    return ((x->h_flags | e->e_flags) & HASHTAB_FLAG_NONOTIFY) == 0;
}

void table_notify(t_hashtab *x, t_symbol *s, void *data) {
    if ((x->h_flags & HASHTAB_FLAG_NONOTIFY) == 0) object_notify(x, s, data);
}

// Gives a reference into the array, so that callers can load the slot or exchange it atomically.
// The index is the key's address modulo the slot count: address 4096 with 11 slots gives slot 4.
// The slot count must therefore stay fixed while the table holds entries.
t_linklist *&table_slot(t_hashtab *x, t_linklist **slots, t_symbol *key) {
    auto hash = reinterpret_cast<t_ptr_uint>(key);
    return slots[hash % static_cast<t_ptr_uint>(x->h_slotcount)];
}

// The bucket of the key and the index of its entry there (-1 when absent).
t_atom_long table_find(t_hashtab *x, t_symbol *key, t_linklist **bucket, t_hashtab_entry **e) {
    t_linklist **slots = table_slots(x);
    *bucket = slots ? __atomic_load_n(&table_slot(x, slots, key), __ATOMIC_ACQUIRE) : nullptr;
    *e = nullptr;
    // A missing slot array and an empty slot both end here, with *bucket and *e null.
    if (*bucket == nullptr) return -1;
    void *found = nullptr;
    t_atom_long index = linklist_findfirst_key(*bucket, &found, key);
    *e = static_cast<t_hashtab_entry *>(found);
    return index;
}

// A read-only bucket takes no lock: it is walked here, as linklist_findfirst_key walks it.
t_hashtab_entry *table_entry(t_hashtab *x, t_symbol *key) {
    t_linklist **slots = table_slots(x);
    t_linklist *bucket =
        slots ? __atomic_load_n(&table_slot(x, slots, key), __ATOMIC_ACQUIRE) : nullptr;
    if (bucket == nullptr) return nullptr;
    if (!bucket->l_readonly) {
        void *found = nullptr;
        linklist_findfirst_key(bucket, &found, key);
        return static_cast<t_hashtab_entry *>(found);
    }
    for (t_linklist_node *node = bucket->l_head; node != nullptr; node = node->n_next) {
        auto *e = static_cast<t_hashtab_entry *>(node->n_item);
        // Keys are compared by address, as they are hashed, so the text of a symbol plays no part.
        if (e != nullptr && e->e_key == key) return e;
    }
    return nullptr;
}

void entry_freevalue(t_hashtab_entry *e) {
    void *value = e->e_value;
    t_atom_long flags = entry_allflags(e);
    if (value == nullptr) return;
    // Plain data is released as a memory block without asking the registry. Other owned values are
    // freed only while the registry holds them; a number or foreign pointer stored as a value is
    // left alone.
    if (flags & OBJ_FLAG_DATA)
        sysmem_freeptr(value);
    else if ((flags & kNotOwned) == 0 && value_isobject(value))
        object_free(value);
}

void entry_free(t_hashtab_entry *e) {
    // Must come before the fields are cleared: the choice of how to free the value reads both the
    // entry's flags and its parent's. Callers that want the value to survive set e_value to null
    // before freeing the entry.
    entry_freevalue(e);
    e->e_value = nullptr;
    e->e_flags = 0;
    e->e_parent = nullptr;
}

// The value an existing entry gives up to a store: freed unless not owned. A value stored again
// under its own key is kept, never freed while it stays stored.
void entry_replacevalue(t_hashtab_entry *e, t_object *value) {
    if (e->e_value != value && (entry_allflags(e) & kNotOwned) == 0) entry_freevalue(e);
}

// Sets the key, value, flags and parent explicitly, as the entry class carries CLASS_FLAG_NOZERO.
// The entry is not in any bucket yet; table_append puts it there.
t_hashtab_entry *entry_new(t_hashtab *x, t_symbol *key, t_object *value, t_atom_long flags) {
    auto *e = static_cast<t_hashtab_entry *>(object_alloc(s_entry_class));
    if (e == nullptr) return nullptr;
    e->e_key = key;
    e->e_value = value;
    e->e_flags = flags;
    e->e_parent = x;
    return e;
}

// Receiver of the "forward" message that hashtab_methodall sends to entries: s is the selector
// meant for the value. A fixed number of words is read whatever the sender passed, and w[0] to
// w[14] are handed on, so kForwardedWords must not fall below 15 without changing the call here
// and the one in hashtab_methodall.
void *entry_forward(t_hashtab_entry *e, t_symbol *s, ...) {
    t_ptr_int w[kForwardedWords];
    va_list ap;
    va_start(ap, s);
    nativecall_readwords(ap, w, kForwardedWords);
    va_end(ap);
    if (!value_isobject(e->e_value) || (entry_allflags(e) & kNoMessages) != 0) return nullptr;
    return object_method(e->e_value, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                         w[10], w[11], w[12], w[13], w[14]);
}

// Unlike entry_forward this does not look at the flags, so objects stored as references are
// visited too.
void *entry_objfun(t_hashtab_entry *e, method fun, void *arg) {
    if (fun != nullptr && value_isobject(e->e_value)) fun(e->e_value, arg);
    return nullptr;
}

void *entry_nullvalue(t_hashtab_entry *e, void *) {
    e->e_value = nullptr;
    return nullptr;
}

void *entry_appendvalue(t_hashtab_entry *e, t_linklist **list) {
    if (*list == nullptr) *list = linklist_new();
    linklist_append(*list, e->e_value);
    return nullptr;
}

void *entry_appendto(t_hashtab_entry *e, t_linklist *list) {
    linklist_append(list, e);
    return nullptr;
}

// The capacity bounds the walk: keys beyond it are passed over, so a table that grew after it was
// counted cannot overrun the array.
struct KeyCollector {
    t_symbol **keys;
    t_atom_long capacity;
    t_atom_long count;
};

void *entry_collectkey(t_hashtab_entry *e, KeyCollector *c) {
    if (c->count < c->capacity) c->keys[c->count++] = e->e_key;
    return nullptr;
}

// Bundles the caller's comparison with its argument, since linklist_findfirst carries a single
// argument. entry_testvalue unpacks it and passes the comparison the entry's value instead of the
// entry.
struct ValueTest {
    t_cmpfn cmp;
    void *arg;
};

t_atom_long entry_testvalue(void *e, void *test) {
    auto *t = static_cast<ValueTest *>(test);
    return t->cmp(static_cast<t_hashtab_entry *>(e)->e_value, t->arg);
}

// Puts fresh into the empty word; when another thread filled it first, fresh is discarded and
// the word's value returned.
template <typename T, typename Discard> T *publish_first(T *&word, T *fresh, Discard discard) {
    T *held = nullptr;
    if (__atomic_compare_exchange_n(&word, &held, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return fresh;
    discard(fresh);
    // The failed exchange has written the other thread's pointer into held.
    return held;
}

// The slot array, made with the first key. Threads storing the first keys at once keep the
// first array made.
t_linklist **table_makeslots(t_hashtab *x) {
    if (t_linklist **slots = table_slots(x)) return slots;
    auto bytes = static_cast<t_ptr_size>(x->h_slotcount) * sizeof(t_linklist *);
    // The memory has to be cleared, because a null slot is what marks a bucket as not made yet.
    auto *fresh = static_cast<t_linklist **>(sysmem_newptrclear(bytes));
    if (fresh == nullptr) return nullptr;
    return publish_first(x->h_slots, fresh, [](void *p) { sysmem_freeptr(p); });
}

// Appends e to its key's bucket. A missing bucket is made read-only, so that its first entry
// goes in without a lock while no other thread can see it, and published with its table's
// read-only state: it makes its region when it is first locked. Threads storing into one empty
// slot at once keep the first bucket made; the others append to it. False when e did not go in.
bool table_append(t_hashtab *x, t_symbol *key, t_hashtab_entry *e) {
    t_linklist **slots = table_makeslots(x);
    if (slots == nullptr) return false;
    t_linklist *&slot = table_slot(x, slots, key);
    t_linklist *bucket = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (bucket == nullptr) {
        t_linklist *fresh = linklist_newreadonly();
        if (fresh == nullptr) return false;
        if (linklist_append(fresh, e) < 0) {
            // Nothing was published and e is in no list, so it remains the caller's to free.
            object_free(fresh);
            return false;
        }
        // The table's state goes in before the exchange, since other threads can reach the bucket
        // as soon as that succeeds.
        fresh->l_readonly = x->h_readonly;
        if (__atomic_compare_exchange_n(&slot, &bucket, fresh, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            return true;
        linklist_chuck(fresh); // frees its node, not e
    }
    // Reached with the bucket found in the slot, or with the one another thread put there first:
    // the failed exchange stored that one in bucket.
    return linklist_append(bucket, e) >= 0;
}

// Common path of the store functions. An existing entry is reused, so a key keeps its place in its
// bucket; with keepold its old value is not freed and its flags stay as they are. The flags given
// always apply to a new entry.
t_errcode table_store(t_hashtab *x, t_symbol *key, t_object *value, t_atom_long flags,
                      bool keepold) {
    if (!table_usable(x)) return VEK_ERR_GENERIC;
    t_hashtab_entry *e = table_entry(x, key);
    if (e != nullptr) {
        if (!keepold) {
            // Runs while e_flags still describes the old value. If that was stored with
            // OBJ_FLAG_REF and the new one comes with 0, the old value is left alone and the new
            // one becomes owned; setting the flags first would free the reference.
            entry_replacevalue(e, value);
            e->e_flags = flags;
        }
        e->e_value = value;
    } else {
        if ((e = entry_new(x, key, value, flags)) == nullptr) return VEK_ERR_NONE;
        if (!table_append(x, key, e)) {
            // Without this, freeing the entry would also free the value, which still belongs to
            // the caller.
            e->e_value = nullptr;
            object_free(e);
            return VEK_ERR_NONE;
        }
    }
    // Sent after the value is in place, for a replaced value as well as for a new key, so a client
    // that looks the key up finds the new value.
    if (entry_notifies(x, e)) object_notify(x, s_entry_new, key);
    return VEK_ERR_NONE;
}

// Freeing a bucket reads the bucket, its first node and that node's entry: three dependent
// cache misses per bucket. Asking for each level of every bucket before the next level lets
// the misses of all buckets overlap instead of following one another.
void table_prefetch(t_hashtab *x) {
    // Reads h_slots without a null test; table_free makes that test before calling.
    for (t_atom_long i = 0; i < x->h_slotcount; i++)
        if (x->h_slots[i] != nullptr) __builtin_prefetch(x->h_slots[i]);
    for (t_atom_long i = 0; i < x->h_slotcount; i++)
        if (x->h_slots[i] != nullptr) __builtin_prefetch(x->h_slots[i]->l_head);
    for (t_atom_long i = 0; i < x->h_slotcount; i++)
        if (x->h_slots[i] != nullptr && x->h_slots[i]->l_head != nullptr)
            __builtin_prefetch(x->h_slots[i]->l_head->n_item);
}

// Frees every bucket; the slot array stays.
void table_freebuckets(t_hashtab *x) {
    t_linklist **slots = table_slots(x);
    for (t_atom_long i = 0; slots != nullptr && i < x->h_slotcount; i++) {
        t_linklist *bucket = slots[i];
        // The slot is emptied before its bucket is freed, so a lookup made while the values are
        // being freed does not walk a bucket that is going away.
        slots[i] = nullptr;
        object_free(bucket);
    }
}

// The buckets go first, because freeing an entry reads the flags of its parent table. The
// information block goes last, so clients told of the freeing can still read h_info.
void table_free(t_hashtab *x) {
    if (x->h_slots != nullptr) {
        table_prefetch(x);
        table_freebuckets(x);
        sysmem_freeptr(x->h_slots);
        x->h_slots = nullptr;
    }
    table_notify(x, s_table_free, nullptr);
    if (x->h_flags & kOwnsInfo) {
        sysmem_freeptr(x->h_info);
        x->h_info = nullptr;
    }
}

void *table_class_hashtab(void *) {
    return reinterpret_cast<void *>(1);
}

struct ClassMethod {
    const char *name;
    method fn;
};

void hashtab_addmethods(t_class *c) {
    // The functions are stored as plain method pointers, so the compiler does not check message
    // sends against them: changing a parameter list here means changing the senders of that
    // message too.
    const ClassMethod methods[] = {
        {"class_hashtab", as_method(table_class_hashtab)},
        {"store", as_method(hashtab_store)},
        {"lookup", as_method(hashtab_lookup)},
        {"delete", as_method(hashtab_delete)},
        {"clear", as_method(hashtab_clear)},
        {"chuckkey", as_method(hashtab_chuckkey)},
        {"chuck", as_method(hashtab_chuck)},
        {"getsize", as_method(hashtab_getsize)},
        {"print", as_method(hashtab_print)},
        {"findfirst", as_method(hashtab_findfirst)},
        {"methodall", as_method(hashtab_methodall)},
        {"funall", as_method(hashtab_funall)},
        {"funall_sorted", as_method(hashtab_funall_sorted)},
        {"objfunall", as_method(hashtab_objfunall)},
        {"getkeys", as_method(hashtab_getkeys)},
        {"readonly", as_method(hashtab_readonly)},
        {"flags", as_method(hashtab_flags)},
        {"getflags", as_method(hashtab_getflags)},
        {"storeflags", as_method(hashtab_storeflags)},
        {"lookupflags", as_method(hashtab_lookupflags)},
        {"lookupentry", as_method(hashtab_lookupentry)},
        {"keyflags", as_method(hashtab_keyflags)},
        {"getkeyflags", as_method(hashtab_getkeyflags)},
        {"tolinklist", as_method(hashtab_tolinklist)},
    };
    for (const ClassMethod &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
}

t_class *entry_makeclass() {
    t_class *c = class_new("hashtab_entry", as_method(entry_new), as_method(entry_free),
                           sizeof(t_hashtab_entry), nullptr, ATOM_CCALL, 0);
    if (c == nullptr) return nullptr;
    c->c_flags |= CLASS_FLAG_NOZERO;
    class_addmethod(c, as_method(entry_forward), "forward", ATOM_CCALL, 0);
    class_addmethod(c, as_method(entry_objfun), "objfun", ATOM_CCALL, 0);
    return c;
}

std::recursive_mutex &class_build_mutex() {
    // Recursive, because hashtab_initclass holds it while calling table_class, and because making
    // a table while the methods are being added may come back to table_class on the same thread.
    // As a local static it is constructed on first use, whatever the order in which globals are
    // set up.
    static std::recursive_mutex mutex;
    return mutex;
}

// Both classes, built on first need; the table class is published before its methods are
// added, so that building them may already make tables.
t_class *table_class() {
    t_class *c = s_table_class.load(std::memory_order_acquire);
    if (c != nullptr) return c;
    std::lock_guard<std::recursive_mutex> guard(class_build_mutex());
    // Checked again under the lock, as another thread may have built the classes while this one
    // waited.
    c = s_table_class.load(std::memory_order_acquire);
    if (c != nullptr) return c;
    s_forward = gensym("forward");
    s_objfun = gensym("objfun");
    s_entry_new = gensym("hashtab_entry_new");
    s_entry_free = gensym("hashtab_entry_free");
    s_table_free = gensym("hashtab_free");
    s_entry_class = entry_makeclass();
    c = class_new("hashtab", as_method(hashtab_new), as_method(table_free), sizeof(t_hashtab),
                  nullptr, ATOM_CCALL, 0);
    // Nothing has been published at this point, so the next call tries the build again.
    if (s_entry_class == nullptr || c == nullptr) return nullptr;
    c->c_flags |= CLASS_FLAG_NOZERO;
    s_table_class.store(c, std::memory_order_release);
    hashtab_addmethods(c);
    return c;
}

// Removes the entry found under key, its value freed by the flags unless keepvalue. The clients
// are told first; the entry is looked up again afterwards, as they may have changed the table.
t_errcode table_remove(t_hashtab *x, t_symbol *key, bool keepvalue) {
    if (!table_usable(x)) return VEK_ERR_GENERIC;
    t_linklist *bucket;
    t_hashtab_entry *e;
    if (table_find(x, key, &bucket, &e) < 0) return VEK_ERR_GENERIC;
    // A value the table does not own is detached before the clients are told, so the deletion
    // below cannot free it and clients looking up the key find null. With keepvalue it stays
    // visible during the notice and is detached afterwards.
    if (!keepvalue && (entry_allflags(e) & kNotOwned) != 0) e->e_value = nullptr;
    if (entry_notifies(x, e)) object_notify(x, s_entry_free, key);
    t_hashtab_entry *present;
    // Only the address of e is compared, since a client may have freed it. A missing key or a
    // different entry means the client has already removed or replaced it, and there is nothing
    // left to do. This search also refreshes bucket, which may have changed as well.
    if (table_find(x, key, &bucket, &present) < 0 || present != e) return VEK_ERR_NONE;
    if (keepvalue) e->e_value = nullptr;
    // Deleting the entry runs entry_free, which frees the value if it is still set.
    linklist_deleteobject(bucket, e);
    return VEK_ERR_NONE;
}

// Visits the buckets in slot order and skips slots that no key has reached; a table without a slot
// array gets no visits.
template <typename Visit> void table_eachbucket(t_hashtab *x, Visit visit) {
    t_linklist **slots = table_slots(x);
    for (t_atom_long i = 0; slots != nullptr && i < x->h_slotcount; i++)
        if (slots[i] != nullptr) visit(slots[i]);
}

} // namespace

t_class *hashtab_initclass() {
    static bool registered = false;
    std::lock_guard<std::recursive_mutex> guard(class_build_mutex());
    t_class *c = table_class();
    if (c != nullptr && !registered) {
        t_symbol *nobox = gensym("nobox");
        // The flag is set only when both registrations succeed; otherwise a later call tries
        // again. It is read and written under the build mutex.
        registered = class_register(nobox, c) == 0 && class_register(nobox, s_entry_class) == 0;
    }
    return c;
}

t_hashtab *hashtab_new(t_atom_long slotcount) {
    return hashtab_new_withroom(slotcount, 0);
}

t_hashtab *hashtab_new_withroom(t_atom_long slotcount, size_t room) {
    t_class *c = table_class();
    if (c == nullptr) return nullptr;
    auto *x = static_cast<t_hashtab *>(object_alloc_withroom(c, room));
    if (x == nullptr) return nullptr;
    if (slotcount < 1) slotcount = HASHTAB_DEFAULT_SLOTS;
    // An even count is made odd: 16 becomes 17. Allocated symbols sit at aligned addresses, so an
    // even count would leave slots unused: multiples of 16 taken modulo 16 all land in slot 0,
    // while modulo 17 they spread out.
    if (slotcount % 2 == 0) slotcount++;
    x->h_slotcount = slotcount;
    x->h_readonly = 0;
    x->h_flags = 0;
    x->h_info = nullptr;
    x->h_slots = nullptr;
    return x;
}

t_errcode hashtab_storeflags(t_hashtab *x, t_symbol *key, t_object *val, t_atom_long flags) {
    return table_store(x, key, val, flags, false);
}

// Storing over an existing key also resets that entry's flags to 0, so the new value is owned
// unless the table's flags say otherwise.
t_errcode hashtab_store(t_hashtab *x, t_symbol *key, t_object *val) {
    return table_store(x, key, val, 0, false);
}

// The old value is neither freed nor returned, so a caller that still needs it has to look it up
// before the store.
t_errcode hashtab_store_safe(t_hashtab *x, t_symbol *key, t_object *val) {
    return table_store(x, key, val, 0, true);
}

// Hands out the entry itself, which the table keeps owning: the pointer is good only until the key
// is removed or the table cleared.
t_errcode hashtab_lookupentry(t_hashtab *x, t_symbol *key, t_hashtab_entry **entry) {
    if (entry == nullptr) return VEK_ERR_GENERIC;
    *entry = table_usable(x) ? table_entry(x, key) : nullptr;
    return *entry != nullptr ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// The return code tells an absent key from one stored with a null value: both give a null *val,
// but only the absent key gives an error.
t_errcode hashtab_lookup(t_hashtab *x, t_symbol *key, t_object **val) {
    if (val == nullptr) return VEK_ERR_GENERIC;
    *val = nullptr;
    t_hashtab_entry *e = table_usable(x) ? table_entry(x, key) : nullptr;
    if (e == nullptr) return VEK_ERR_GENERIC;
    *val = e->e_value;
    return VEK_ERR_NONE;
}

// The flags are the entry's own, without those of the table that also govern it.
t_errcode hashtab_lookupflags(t_hashtab *x, t_symbol *key, t_object **val, t_atom_long *flags) {
    if (val == nullptr || flags == nullptr) return VEK_ERR_GENERIC;
    *val = nullptr;
    *flags = 0;
    t_hashtab_entry *e = table_usable(x) ? table_entry(x, key) : nullptr;
    if (e == nullptr) return VEK_ERR_GENERIC;
    *val = e->e_value;
    *flags = e->e_flags;
    return VEK_ERR_NONE;
}

t_errcode hashtab_delete(t_hashtab *x, t_symbol *key) {
    return table_remove(x, key, false);
}

// The value is not handed back, so the caller needs to have its pointer already.
t_errcode hashtab_chuckkey(t_hashtab *x, t_symbol *key) {
    return table_remove(x, key, true);
}

t_errcode hashtab_clear(t_hashtab *x) {
    if (!table_usable(x)) return VEK_ERR_GENERIC;
    table_freebuckets(x);
    // Clients get the table's notice once the buckets are gone, and none for the single entries.
    // The table keeps its slot array and can be stored into again.
    table_notify(x, s_table_free, nullptr);
    return VEK_ERR_GENERIC;
}

t_errcode hashtab_chuck(t_hashtab *x) {
    if (!table_usable(x)) return VEK_ERR_GENERIC;
    // With the values set to null, freeing the table destroys the entries but none of the values.
    hashtab_funall(x, as_method(entry_nullvalue), nullptr);
    table_notify(x, s_table_free, nullptr);
    object_free(x);
    return VEK_ERR_GENERIC;
}

// No count is kept in the table: each call asks every bucket, so the cost grows with the slots.
t_atom_long hashtab_getsize(t_hashtab *x) {
    if (!table_usable(x)) return 0;
    t_atom_long total = 0;
    table_eachbucket(x, [&](t_linklist *bucket) { total += linklist_getsize(bucket); });
    return total;
}

t_errcode hashtab_getkeys(t_hashtab *x, t_atom_long *kc, t_symbol ***kv) {
    if (kc == nullptr || kv == nullptr) return VEK_ERR_GENERIC;
    t_atom_long total = hashtab_getsize(x);
    KeyCollector c{*kv, *kc, 0};
    // The caller's array is used when both the count and the pointer are nonzero; otherwise a new
    // one is made, which the caller frees with sysmem_freeptr. An array of 2 for a table of 5 keys
    // gets the first two in slot order.
    if (total > 0 && (*kc == 0 || *kv == nullptr)) {
        c.keys = static_cast<t_symbol **>(sysmem_newptr(total * sizeof(t_symbol *)));
        c.capacity = c.keys != nullptr ? total : 0;
    }
    // An empty table sets *kv to null even when the caller passed an array, so a caller who
    // allocated it must keep its own pointer.
    if (total == 0 || c.keys == nullptr) {
        *kc = 0;
        *kv = nullptr;
        return total == 0 ? VEK_ERR_NONE : VEK_ERR_GENERIC;
    }
    hashtab_funall(x, as_method(entry_collectkey), &c);
    *kc = c.count;
    *kv = c.keys;
    return VEK_ERR_NONE;
}

// The comparison sees values, and *o receives the matching value rather than its entry. The first
// match in slot order wins, which need not be the one stored first.
t_errcode hashtab_findfirst(t_hashtab *x, void **o, t_cmpfn cmp, void *arg) {
    if (o != nullptr) *o = nullptr;
    if (!table_usable(x) || o == nullptr || cmp == nullptr) return VEK_ERR_GENERIC;
    ValueTest test{cmp, arg};
    t_linklist **slots = table_slots(x);
    for (t_atom_long i = 0; slots != nullptr && i < x->h_slotcount; i++) {
        void *found = nullptr;
        if (slots[i] != nullptr &&
            linklist_findfirst(slots[i], &found, entry_testvalue, &test) >= 0) {
            *o = static_cast<t_hashtab_entry *>(found)->e_value;
            return VEK_ERR_NONE;
        }
    }
    return VEK_ERR_GENERIC;
}

// The function is called with each entry, not its value; hashtab_objfunall is the variant that
// passes object values.
t_errcode hashtab_funall(t_hashtab *x, method fun, void *arg) {
    if (table_usable(x))
        table_eachbucket(x, [&](t_linklist *bucket) { linklist_funall(bucket, fun, arg); });
    return VEK_ERR_NONE;
}

void hashtab_funall_held(t_hashtab *x, method fun, void *arg) {
    if (table_usable(x) && fun != nullptr)
        table_eachbucket(x, [&](t_linklist *bucket) { linklist_funall_held(bucket, fun, arg); });
}

// Sorts a temporary list of the entries, so the order inside the table does not change. The
// function must leave the entries in the table, as the list still points to those not yet visited.
t_errcode hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_cmpfn cmp) {
    if (!table_usable(x) || fun == nullptr || cmp == nullptr) return VEK_ERR_NONE;
    t_linklist *entries = linklist_new();
    if (entries == nullptr) return VEK_ERR_NONE;
    hashtab_funall(x, as_method(entry_appendto), entries);
    linklist_sort(entries, cmp);
    linklist_funall(entries, fun, arg);
    // Frees the list alone; deleting its items would destroy entries the table owns.
    linklist_chuck(entries);
    return VEK_ERR_NONE;
}

t_errcode hashtab_methodall(t_hashtab *x, t_symbol *s, ...) {
    if (!table_usable(x)) return VEK_ERR_NONE;
    t_ptr_int w[kForwardedWords];
    va_list ap;
    va_start(ap, s);
    // The arguments are copied out once, because a va_list cannot be walked again for every
    // bucket. The copy then travels in two steps: each entry gets "forward" with s and the words,
    // and entry_forward sends s to the value.
    nativecall_readwords(ap, w, kForwardedWords);
    va_end(ap);
    table_eachbucket(x, [&](t_linklist *bucket) {
        linklist_methodall(bucket, s_forward, s, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                           w[8], w[9], w[10], w[11], w[12], w[13], w[14]);
    });
    return VEK_ERR_NONE;
}

t_errcode hashtab_objfunall(t_hashtab *x, method fun, void *arg) {
    if (table_usable(x))
        table_eachbucket(
            x, [&](t_linklist *bucket) { linklist_methodall(bucket, s_objfun, fun, arg); });
    return VEK_ERR_NONE;
}

// Appends the values to the given list. With a null list one is made at the first entry, so an
// empty table returns null; the address of list is passed to let the callback set it.
t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list) {
    if (table_usable(x)) hashtab_funall(x, as_method(entry_appendvalue), &list);
    return list;
}

void hashtab_readonly(t_hashtab *x, t_atom_long readonly) {
    if (!table_usable(x)) return;
    // Kept in the table as well, because buckets made later take their state from here in
    // table_append.
    x->h_readonly = readonly;
    table_eachbucket(x, [&](t_linklist *bucket) { linklist_readonly(bucket, readonly); });
}

void hashtab_flags(t_hashtab *x, t_atom_long flags) {
    // The private bit is kept as it was: callers can neither set nor clear it, and
    // hashtab_getflags hides it. Passing 0 to a table that owns its information block leaves that
    // ownership intact.
    if (table_usable(x)) x->h_flags = (flags & ~kOwnsInfo) | (x->h_flags & kOwnsInfo);
}

t_atom_long hashtab_getflags(t_hashtab *x) {
    return table_usable(x) ? x->h_flags & ~kOwnsInfo : 0;
}

// The table takes over info, which must be a sysmem block, and frees it with itself. An earlier
// block is freed only if the table owned it, so info must not be that same block.
void hashtab_owninfo(t_hashtab *x, void *info) {
    if (x->h_flags & kOwnsInfo) sysmem_freeptr(x->h_info);
    x->h_info = info;
    x->h_flags |= kOwnsInfo;
}

bool hashtab_ownsinfo(const t_hashtab *x) {
    return (x->h_flags & kOwnsInfo) != 0;
}

t_errcode hashtab_keyflags(t_hashtab *x, t_symbol *key, t_atom_long flags) {
    t_hashtab_entry *e = table_usable(x) ? table_entry(x, key) : nullptr;
    if (e == nullptr) return VEK_ERR_GENERIC;
    // Replaces the flags rather than adding to them, and so changes how the value already stored
    // will be treated when it is replaced or removed.
    e->e_flags = flags;
    return VEK_ERR_NONE;
}

// Gives 0 for an absent key as well as for an entry without flags; hashtab_lookupflags tells the
// two apart.
t_atom_long hashtab_getkeyflags(t_hashtab *x, t_symbol *key) {
    t_hashtab_entry *e = table_usable(x) ? table_entry(x, key) : nullptr;
    return e != nullptr ? e->e_flags : 0;
}

void hashtab_print(t_hashtab *x) {
    if (!table_usable(x)) return;
    t_atom_long total = 0;
    t_atom_long used = 0;
    t_atom_long most = 0;
    t_linklist **slots = table_slots(x);
    for (t_atom_long i = 0; slots != nullptr && i < x->h_slotcount; i++) {
        if (slots[i] == nullptr) continue;
        t_atom_long count = linklist_getsize(slots[i]);
        post("slot[%d] contains %d entries", i, count);
        // Empty slots were skipped, so they do not lower the average: buckets of 3 and 1 entries
        // in a table of 5 slots give a total of 4, 2 slots used, an average of 2.0 and a maximum
        // of 3.
        total += count;
        used++;
        most = std::max(most, count);
    }
    post("total size is %d entries", total);
    post("using %d out of %d slots", used, x->h_slotcount);
    // A table without buckets has no average: 0 rather than a division by zero.
    post("average entries per non-empty slot is %f", used > 0 ? double(total) / used : 0.0);
    post("maximum entries in a slot is %d", most);
}
