// linked list: doubly linked list of untyped items with its own lock and free modes.
#include "runtime/containers/linklist_internal.h"

#include <atomic>
#include <mutex>

#include "runtime/containers/linknode_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_random.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Either flag, on the list or on the node, makes node_free leave the item alone. OBJ_FLAG_DATA is
// not in the mask, because data items are owned and go to sysmem_freeptr.
constexpr t_atom_long kNotOwned = OBJ_FLAG_OBJ | OBJ_FLAG_REF;
// Tested against the list's flags by linklist_methodall and linklist_methodindex. OBJ_FLAG_OBJ is
// left out, so a list that doesn't own its objects still sends them messages.
constexpr t_atom_long kNoMessages = OBJ_FLAG_REF | OBJ_FLAG_DATA;
// list_methodnode reads words[0] to words[15], so this must not drop below 16.
constexpr int kForwardedWords = kNativeWords;

// The list's own region, made by the first operation that locks (a list made read-only by its
// maker needs none until it stops being read-only); racing first lockers keep the first region
// made. The global region stands in when none can be made.
t_critical list_region(t_linklist *x) {
    t_critical region = __atomic_load_n(&x->l_lock, __ATOMIC_ACQUIRE);
    if (region != nullptr) return region;
    t_critical fresh = nullptr;
    critical_new(&fresh);
    if (fresh == nullptr) return nullptr;
    // On failure the exchange writes the winner's region into region, so the loser frees its own
    // and returns the one that was stored.
    if (__atomic_compare_exchange_n(&x->l_lock, &region, fresh, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return fresh;
    critical_free(fresh);
    return region;
}

// Holds the list's lock unless the list is read-only (or always, for the flag operations).
class ListLock {
  public:
    explicit ListLock(t_linklist *x, bool always = false) : x_(x), always_(always) { lock(); }
    ~ListLock() { unlock(); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

    // Tests l_readonly afresh at each call, so list_walk's relocking follows a change made during
    // a visit.
    void lock() {
        if (always_ || !x_->l_readonly) {
            region_ = list_region(x_);
            critical_enter(region_);
            held_ = true;
        }
    }
    // Goes by held_ and region_ rather than by l_readonly, which may have changed since the lock
    // was taken (linklist_readonly does just that). Enter and exit therefore stay paired on one
    // region. A second call does nothing.
    void unlock() {
        if (held_) critical_exit(region_);
        held_ = false;
    }

  private:
    t_linklist *x_;
    bool always_;
    bool held_ = false;
    t_critical region_ = nullptr;
};

// Flags start at 0, so the list's flags alone decide who owns the item until linklist_objptrflags
// or a chuck call marks the node. A null item is accepted.
t_linklist_node *node_new(void *item) {
    t_linklist_node *node = linknode_new();
    if (node == nullptr) return nullptr;
    node->n_item = item;
    node->n_next = nullptr;
    node->n_prev = nullptr;
    node->n_flags = 0;
    return node;
}

// Links node before `before`, or at the end when before is null.
void node_linkbefore(t_linklist *x, t_linklist_node *node, t_linklist_node *before) {
    // In an empty list both before and the tail are null, so the node becomes head and tail at
    // once. The caller holds the lock and passes a node that is in no chain.
    t_linklist_node *prev = before != nullptr ? before->n_prev : x->l_tail;
    node->n_next = before;
    node->n_prev = prev;
    if (prev != nullptr)
        prev->n_next = node;
    else
        x->l_head = node;
    if (before != nullptr)
        before->n_prev = node;
    else
        x->l_tail = node;
    x->l_count++;
}

// When after is the tail its n_next is null, which node_linkbefore takes as "append". A null after
// puts the node first.
void node_linkafter(t_linklist *x, t_linklist_node *node, t_linklist_node *after) {
    node_linkbefore(x, node, after != nullptr ? after->n_next : x->l_head);
}

// The node must be in x: a null link is read as "this is the head" or "this is the tail", so a
// detached node would reset the list's ends.
void node_unlink(t_linklist *x, t_linklist_node *node) {
    if (node->n_prev != nullptr)
        node->n_prev->n_next = node->n_next;
    else
        x->l_head = node->n_next;
    if (node->n_next != nullptr)
        node->n_next->n_prev = node->n_prev;
    else
        x->l_tail = node->n_prev;
    node->n_next = node->n_prev = nullptr;
    // The cached and current pointers must not outlive the node, which callers usually free next;
    // node_holding reads the cached one without checking that it is still linked.
    if (x->l_cache == node) x->l_cache = nullptr;
    if (x->l_current == node) x->l_current = nullptr;
    x->l_count--;
}

// The one rule for every removal that frees a node; the node is already out of the chain (and
// so no longer the cached or current node).
void node_free(t_linklist *x, t_linklist_node *node) {
    void *item = node->n_item;
    // List flags and node flags are joined, so one marked node keeps its item even in a list that
    // owns the rest. How an owned item is freed depends on the list's OBJ_FLAG_DATA alone.
    if (item != nullptr && ((x->l_flags | node->n_flags) & kNotOwned) == 0) {
        if (x->l_flags & OBJ_FLAG_DATA)
            sysmem_freeptr(item);
        else
            object_free(item);
    }
    linknode_free(node);
}

t_linklist_node *node_atindex(t_linklist *x, t_atom_long index) {
    // With the index inside 0 to l_count - 1 the walk can't run off the chain.
    // linklist_insertindex relies on the null for index == l_count to append.
    if (index < 0 || index >= x->l_count) return nullptr;
    t_linklist_node *node = x->l_head;
    while (index-- > 0)
        node = node->n_next;
    return node;
}

// The node holding item: the cached node first, then the first from the head.
t_linklist_node *node_holding(t_linklist *x, void *item) {
    // Trying the cached node first lets stepping work with duplicates. In A B A, linklist_last
    // caches the second A, so linklist_prev from A gives B; a search from the head would find the
    // first A, which has nothing before it.
    if (x->l_cache != nullptr && x->l_cache->n_item == item) return x->l_cache;
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next)
        if (node->n_item == item) return node;
    return nullptr;
}

// True when node is linked into x (a cheap check of its neighbours' links).
bool node_belongs(t_linklist *x, t_linklist_node *node) {
    // An end node is checked against l_head or l_tail instead of a neighbour. The test reads the
    // node's own links, so the pointer must still refer to a live node.
    bool prev_ok = node->n_prev != nullptr ? node->n_prev->n_next == node : x->l_head == node;
    bool next_ok = node->n_next != nullptr ? node->n_next->n_prev == node : x->l_tail == node;
    return prev_ok && next_ok;
}

// Detaches the whole chain so that frees running from it see an empty list.
t_linklist_node *chain_take(t_linklist *x) {
    // The nodes keep their n_next links, so the caller can go on walking the returned chain.
    // l_flags is untouched, because node_free still needs it.
    t_linklist_node *chain = x->l_head;
    x->l_head = x->l_tail = x->l_cache = x->l_current = nullptr;
    x->l_count = 0;
    return chain;
}

// Walks the list as every callback walk does: the lock is released around each visit and the
// next node is read before it, so a visit may remove its own node. skip runs under the lock;
// visit returns true to stop the walk. Returns true when a visit stopped it.
template <typename Skip, typename Visit> bool list_walk(t_linklist *x, Skip skip, Visit visit) {
    ListLock lock(x);
    // A walk may run inside another walk's visit. The inner one finds the iterating flag already
    // set and leaves it for the outer one to clear.
    t_atom_long saved = x->l_flags;
    x->l_flags |= OBJ_FLAG_ITERATING;
    bool stopped = false;
    for (t_linklist_node *node = x->l_head; node != nullptr && !stopped;) {
        x->l_current = node;
        // Item and next are read while the lock is held. The visit may free its own node, but the
        // following node has to stay in place until the walk reaches it.
        void *item = node->n_item;
        t_linklist_node *next = node->n_next;
        if (!skip(item)) {
            lock.unlock();
            stopped = visit(node, item);
            lock.lock();
        }
        node = next;
    }
    if ((saved & OBJ_FLAG_ITERATING) == 0) x->l_flags &= ~OBJ_FLAG_ITERATING;
    return stopped;
}

// Lets null items through as well, so functions given to linklist_funall, linklist_funall_break
// and linklist_prune must cope with a null item.
bool skip_none(void *) {
    return false;
}

// Frees every node and the items it owns; the caller holds the lock, or nobody else can reach
// the list.
void clear_nodes(t_linklist *x) {
    // Detaching comes first because freeing an item may run code that comes back to this list; it
    // then finds the list empty instead of half freed.
    t_linklist_node *node = chain_take(x);
    while (node != nullptr) {
        t_linklist_node *next = node->n_next;
        // Freeing an item reads its header; fetching the next one meanwhile hides that miss.
        if (next != nullptr) __builtin_prefetch(next->n_item);
        node_free(x, node);
        node = next;
    }
}

// A list being freed is no one else's; one that never made its region needs none for this.
void linklist_free(t_linklist *x) {
    if (x->l_lock == nullptr)
        clear_nodes(x);
    else
        linklist_clear(x);
    critical_free(x->l_lock);
}

// Merges two runs of at most psize and qsize nodes starting at p and q onto the tail.
t_linklist_node *sort_merge(t_linklist_node *p, t_atom_long psize, t_linklist_node *q,
                            t_atom_long qsize, t_cmpfn cmp, t_linklist_node **head,
                            t_linklist_node **tail) {
    // The first run is counted beforehand, so psize is exact. The second may be cut short by the
    // end of the list, hence the null tests on q.
    while (psize > 0 || (qsize > 0 && q != nullptr)) {
        t_linklist_node *taken;
        // A nonzero cmp(p, q) means p goes first. On 0 the later run's node is taken, so equal
        // items keep their order only if cmp returns nonzero for them. With "less than", runs 2 5
        // and 3 merge to 2 3 5.
        if (psize > 0 && (qsize == 0 || q == nullptr || cmp(p->n_item, q->n_item))) {
            taken = p;
            p = p->n_next;
            psize--;
        } else {
            taken = q;
            q = q->n_next;
            qsize--;
        }
        // Back links are rebuilt here. The taken node's n_next stays stale until the next node is
        // hung on it, or until sort_pass ends the chain.
        taken->n_prev = *tail;
        if (*tail != nullptr)
            (*tail)->n_next = taken;
        else
            *head = taken;
        *tail = taken;
    }
    // This is where the next pair of runs starts, or null at the end of the list.
    return q;
}

// One pass of the bottom-up merge sort with runs of k nodes; how many pairs it merged.
t_atom_long sort_pass(t_linklist *x, t_atom_long k, t_cmpfn cmp) {
    // The list must have at least one node, since tail is dereferenced after the loop;
    // linklist_sort sees to that.
    t_linklist_node *p = x->l_head;
    t_linklist_node *head = nullptr;
    t_linklist_node *tail = nullptr;
    t_atom_long merges = 0;
    while (p != nullptr) {
        merges++;
        // Moves q up to k nodes ahead to find the second run. A short last run leaves q null and
        // psize below k, and is then passed through by itself.
        t_linklist_node *q = p;
        t_atom_long psize = 0;
        while (psize < k && q != nullptr) {
            q = q->n_next;
            psize++;
        }
        p = sort_merge(p, psize, q, k, cmp, &head, &tail);
    }
    // The last node taken may still point to a node that now stands earlier, which would close a
    // loop in the chain.
    tail->n_next = nullptr;
    x->l_head = head;
    x->l_tail = tail;
    return merges;
}

// Moves the node of o next to the node of objptr (after it when after is true).
t_linklist_node *list_move(t_linklist *x, void *o, void *objptr, bool after) {
    if (x == nullptr || o == nullptr || objptr == nullptr) return nullptr;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, o);
    t_linklist_node *anchor = node_holding(x, objptr);
    // Moving a node next to itself changes nothing but counts as success. Null means that one of
    // the two items isn't in the list.
    if (node == nullptr || anchor == nullptr || node == anchor)
        return node != nullptr && anchor != nullptr ? node : nullptr;
    // Unlinking first makes the anchor's neighbours right before the link functions read them. It
    // also drops the node from the cache if it was the cached one.
    node_unlink(x, node);
    if (after)
        node_linkafter(x, node, anchor);
    else
        node_linkbefore(x, node, anchor);
    return node;
}

t_linklist_node *list_insertnext(t_linklist *x, void *o, void *objptr, bool after) {
    if (x == nullptr || objptr == nullptr) return nullptr;
    ListLock lock(x);
    // The anchor is looked up before a node is made, so a miss leaves nothing to free. Unlike
    // objptr, o may be null.
    t_linklist_node *anchor = node_holding(x, objptr);
    if (anchor == nullptr) return nullptr;
    t_linklist_node *node = node_new(o);
    if (node == nullptr) return nullptr;
    if (after)
        node_linkafter(x, node, anchor);
    else
        node_linkbefore(x, node, anchor);
    return node;
}

// The node after (or before) the node of p becomes the cached node; its item goes to *out.
t_atom_long list_step(t_linklist *x, void *p, void **out, bool forward) {
    // Cleared before the other checks, so a missing item or the end of the list leaves null there.
    // The return value is 0 in either case.
    if (out != nullptr) *out = nullptr;
    if (x == nullptr || out == nullptr) return 0;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, p);
    if (node == nullptr) return 0;
    t_linklist_node *step = forward ? node->n_next : node->n_prev;
    // Stepping off the end sets the cache to null, and the next lookup then starts from the head
    // again.
    x->l_cache = step;
    *out = step != nullptr ? step->n_item : nullptr;
    return 0;
}

// Both callers have already ruled out null items and lists whose flags forbid messages.
void *list_methodnode(void *item, t_symbol *s, const t_ptr_int *words) {
    return object_method(item, s, words[0], words[1], words[2], words[3], words[4], words[5],
                         words[6], words[7], words[8], words[9], words[10], words[11], words[12],
                         words[13], words[14], words[15]);
}

std::atomic<t_class *> s_linklist_class{nullptr};

// Recursive because linklist_initclass holds it while calling linklist_class, which takes it
// again. As a local static it is ready even for a list made during static initialisation.
std::recursive_mutex &class_build_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

struct ClassMethod {
    const char *name;
    method fn;
};

// Runs once for the class, under the build mutex. Each name is bound to a function through
// as_method, so a changed signature here won't show up as a compile error at the message's
// senders.
void linklist_addmethods(t_class *c) {
    const ClassMethod methods[] = {
        {"chuck", as_method(linklist_chuck)},
        {"getsize", as_method(linklist_getsize)},
        {"getindex", as_method(linklist_getindex)},
        {"objptr2index", as_method(linklist_objptr2index)},
        {"append", as_method(linklist_append)},
        {"insert", as_method(linklist_insertindex)},
        {"delete", as_method(linklist_deleteindex)},
        {"clear", as_method(linklist_clear)},
        {"makearray", as_method(linklist_makearray)},
        {"reverse", as_method(linklist_reverse)},
        {"rotate", as_method(linklist_rotate)},
        {"shuffle", as_method(linklist_shuffle)},
        {"swap", as_method(linklist_swap)},
        {"findfirst", as_method(linklist_findfirst)},
        {"findall", as_method(linklist_findall)},
        {"methodall", as_method(linklist_methodall)},
        {"methodindex", as_method(linklist_methodindex)},
        {"sort", as_method(linklist_sort)},
        {"funall", as_method(linklist_funall)},
        {"funall_break", as_method(linklist_funall_break)},
        {"funindex", as_method(linklist_funindex)},
        {"substitute", as_method(linklist_substitute)},
        {"prev", as_method(linklist_prev)},
        {"next", as_method(linklist_next)},
        {"last", as_method(linklist_last)},
        {"readonly", as_method(linklist_readonly)},
        {"flags", as_method(linklist_flags)},
        {"getflags", as_method(linklist_getflags)},
        {"objptrflags", as_method(linklist_objptrflags)},
        {"getobjptrflags", as_method(linklist_getobjptrflags)},
    };
    for (const ClassMethod &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
}

// The class, built on first need. The pointer is published before the methods are added, so
// that building them may already make lists.
t_class *linklist_class() {
    // The common path takes no mutex. The second load, under the mutex, catches a class that
    // another thread built while this one waited.
    t_class *c = s_linklist_class.load(std::memory_order_acquire);
    if (c != nullptr) return c;
    std::lock_guard<std::recursive_mutex> guard(class_build_mutex());
    c = s_linklist_class.load(std::memory_order_acquire);
    if (c != nullptr) return c;
    c = class_new("linklist", as_method(linklist_new), as_method(linklist_free), sizeof(t_linklist),
                  nullptr, ATOM_CCALL, 0);
    if (c == nullptr) return nullptr;
    // list_alloc writes the count, links, flags and lock itself, so lists don't depend on zeroed
    // memory. A field added to t_linklist needs setting there too.
    c->c_flags |= CLASS_FLAG_NOZERO;
    s_linklist_class.store(c, std::memory_order_release);
    linklist_addmethods(c);
    return c;
}

} // namespace

t_class *linklist_initclass() {
    static bool registered = false;
    std::lock_guard<std::recursive_mutex> guard(class_build_mutex());
    t_class *c = linklist_class();
    // A failed registration leaves registered false, so the next call tries again. The class is
    // returned either way. The mutex also guards this flag.
    if (c != nullptr && !registered) registered = class_register(gensym("nobox"), c) == 0;
    return c;
}

// An empty list without a region yet.
static t_linklist *list_alloc(t_atom_long readonly) {
    t_class *c = linklist_class();
    if (c == nullptr) return nullptr;
    auto *x = static_cast<t_linklist *>(object_alloc(c));
    if (x == nullptr) return nullptr;
    x->l_count = 0;
    x->l_head = x->l_tail = x->l_cache = x->l_current = nullptr;
    x->l_readonly = readonly;
    x->l_flags = 0;
    x->l_lock = nullptr;
    return x;
}

// Makes the region at once, so that the first operation on the list has no need to.
t_linklist *linklist_new() {
    t_linklist *x = list_alloc(0);
    if (x != nullptr) critical_new(&x->l_lock);
    return x;
}

// Ordinary operations on this list take no lock, so its maker must keep other threads from
// changing it meanwhile. The flag operations lock regardless and so create the region.
t_linklist *linklist_newreadonly() {
    return list_alloc(1);
}

// Frees the nodes and the list but leaves the items alive, whatever the flags say.
void linklist_chuck(t_linklist *x) {
    if (x == nullptr) return;
    {
        // The inner scope releases the lock before object_free, because freeing the list also
        // frees the region the lock stands on.
        ListLock lock(x);
        t_linklist_node *node = chain_take(x);
        while (node != nullptr) {
            t_linklist_node *next = node->n_next;
            linknode_free(node);
            node = next;
        }
    }
    object_free(x);
}

// Reads the count without the lock, so the value may be out of date once other threads change the
// list.
t_atom_long linklist_getsize(t_linklist *x) {
    return x != nullptr ? x->l_count : 0;
}

// Null stands both for an index out of range and for a null item stored there.
void *linklist_getindex(t_linklist *x, t_atom_long index) {
    if (x == nullptr) return nullptr;
    ListLock lock(x);
    t_linklist_node *node = node_atindex(x, index);
    return node != nullptr ? node->n_item : nullptr;
}

t_atom_long linklist_objptr2index(t_linklist *x, void *p) {
    if (x == nullptr || p == nullptr) return -1;
    ListLock lock(x);
    // Counts from the head and ignores the cached node, so a duplicate item gives its lowest
    // index.
    t_atom_long index = 0;
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next, index++)
        if (node->n_item == p) return index;
    return -1;
}

// The array needs room for max entries. Slots past the returned count are left as they were, and
// -1 is returned only for null arguments.
t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max) {
    if (x == nullptr || a == nullptr) return -1;
    ListLock lock(x);
    t_atom_long n = 0;
    for (t_linklist_node *node = x->l_head; node != nullptr && n < max; node = node->n_next)
        a[n++] = node->n_item;
    return n;
}

t_atom_long linklist_getobjatoms(t_linklist *x, t_atom *a, t_atom_long max) {
    if (x == nullptr || a == nullptr) return -1;
    ListLock lock(x);
    t_atom_long n = 0;
    for (t_linklist_node *node = x->l_head; node != nullptr && n < max; node = node->n_next) {
        // Items are tagged as objects without a check, so this suits only lists whose items are
        // objects.
        a[n].a_type = ATOM_OBJ;
        a[n].a_value.w_obj = static_cast<t_object *>(node->n_item);
        n++;
    }
    return n;
}

t_atom_long linklist_append(t_linklist *x, void *o) {
    if (x == nullptr) return -1;
    ListLock lock(x);
    t_linklist_node *node = node_new(o);
    if (node == nullptr) return -1;
    node_linkbefore(x, node, nullptr);
    // This is the new count, not the index: the first append to an empty list returns 1.
    return x->l_count;
}

t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index) {
    if (x == nullptr) return -1;
    ListLock lock(x);
    t_linklist_node *node = node_new(o);
    if (node == nullptr) return -1;
    // Out-of-range indexes are clamped. With three items, -2 becomes 0, and 7 becomes 3, for which
    // node_atindex gives null and the node is appended.
    if (index < 0) index = 0;
    if (index > x->l_count) index = x->l_count;
    node_linkbefore(x, node, node_atindex(x, index));
    return index;
}

t_atom_long linklist_insert_sorted(t_linklist *x, void *o, t_cmpfn cmp) {
    if (x == nullptr || cmp == nullptr) return -1;
    ListLock lock(x);
    t_linklist_node *node = node_new(o);
    if (node == nullptr) return -1;
    t_atom_long index = 0;
    t_linklist_node *before = x->l_head;
    // Stops at the first item that o sorts before. With "less than", putting 3 into 1 3 3 5 gives
    // index 3, after its equals; with "less or equal" it gives index 1.
    while (before != nullptr && !cmp(o, before->n_item)) {
        before = before->n_next;
        index++;
    }
    node_linkbefore(x, node, before);
    return index;
}

t_linklist_node *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr) {
    return list_insertnext(x, o, objptr, true);
}

t_linklist_node *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr) {
    return list_insertnext(x, o, objptr, false);
}

void linklist_appendunique(t_linklist *x, void *o) {
    if (x == nullptr) return;
    ListLock lock(x);
    // Search and append share one hold of the lock, so two threads can't both add the same item.
    if (node_holding(x, o) != nullptr) return;
    t_linklist_node *node = node_new(o);
    if (node != nullptr) node_linkbefore(x, node, nullptr);
}

t_linklist_node *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr) {
    return list_move(x, o, objptr, true);
}

t_linklist_node *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr) {
    return list_move(x, o, objptr, false);
}

void linklist_reverse(t_linklist *x) {
    if (x == nullptr) return;
    ListLock lock(x);
    // The links are swapped in the body, so n_prev now holds the old next node and the loop still
    // moves towards the old tail.
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_prev) {
        t_linklist_node *next = node->n_next;
        node->n_next = node->n_prev;
        node->n_prev = next;
    }
    t_linklist_node *head = x->l_head;
    x->l_head = x->l_tail;
    x->l_tail = head;
}

// Rotating by a multiple of the count changes nothing, so n is taken modulo the count: the
// order is that of n single moves, without their cost for large n.
void linklist_rotate(t_linklist *x, t_atom_long n) {
    if (x == nullptr) return;
    ListLock lock(x);
    t_atom_long count = x->l_count;
    if (count < 2) return;
    // Positive n moves items from the tail to the front. For A B C D E, n = 2 or 7 gives 2 moves
    // and D E A B C; n = -1 becomes 4 moves and B C D E A.
    t_atom_long moves = static_cast<t_atom_long>(static_cast<int64_t>(n) % count);
    if (moves < 0) moves += count;
    if (moves == 0) return;
    t_linklist_node *head = node_atindex(x, count - moves);
    // Joins the ends into a ring, then cuts it just before the new head. moves lies between 1 and
    // count - 1, so the new head isn't the old one and has a node before it.
    x->l_tail->n_next = x->l_head;
    x->l_head->n_prev = x->l_tail;
    x->l_tail = head->n_prev;
    x->l_tail->n_next = nullptr;
    head->n_prev = nullptr;
    x->l_head = head;
}

void linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b) {
    if (x == nullptr) return;
    ListLock lock(x);
    t_linklist_node *na = node_atindex(x, a);
    t_linklist_node *nb = node_atindex(x, b);
    if (na == nullptr || nb == nullptr) return;
    // Only the items change places. Node flags stay with the position, so a flag set through
    // linklist_objptrflags now applies to the other item.
    void *item = na->n_item;
    na->n_item = nb->n_item;
    nb->n_item = item;
}

void linklist_shuffle(t_linklist *x) {
    t_atom_long count = linklist_getsize(x);
    // Each swap locks for itself, and linklist_swap ignores an index that no longer exists if the
    // list shrinks meanwhile. An empty list skips the loop and so the modulo by zero.
    for (t_atom_long i = 0; i < count; i++)
        linklist_swap(x, i, rerand() % count);
}

void linklist_sort(t_linklist *x, t_cmpfn cmp) {
    if (x == nullptr || cmp == nullptr || x->l_count == 0) return;
    ListLock lock(x);
    // Checked again under the lock, since the list may have been emptied after the first test and
    // sort_pass needs a node.
    if (x->l_head == nullptr) return;
    // Run length doubles until a pass merges a single pair. Five nodes take three passes: k = 1
    // merges 3 pairs, k = 2 merges 2, and k = 4 merges 1 and ends the loop.
    for (t_atom_long k = 1; sort_pass(x, k, cmp) > 1; k *= 2) {
    }
}

t_atom_long linklist_substitute(t_linklist *x, void *p, void *newp) {
    if (x == nullptr) return 0;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, p);
    // The old item is not freed, and the new one takes over the node's flags.
    if (node != nullptr) node->n_item = newp;
    return 0;
}

t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index) {
    if (x == nullptr) return -1;
    t_linklist_node *node;
    {
        ListLock lock(x);
        node = node_atindex(x, index);
        if (node == nullptr) return -1;
        node_unlink(x, node);
    }
    // Done after the lock is released, so the item's own free code doesn't run while this list is
    // locked.
    node_free(x, node);
    return index;
}

t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index) {
    if (x == nullptr) return -1;
    ListLock lock(x);
    t_linklist_node *node = node_atindex(x, index);
    if (node == nullptr) return -1;
    node_unlink(x, node);
    // Marks the node as not owning its item, so node_free releases the node and leaves the item to
    // the caller.
    node->n_flags |= OBJ_FLAG_OBJ;
    node_free(x, node);
    return index;
}

// Unlinks the first node holding o, found and unlinked under one hold of the lock so that
// another thread's removal cannot put a different item where o was found; the node, or null.
static t_linklist_node *list_takeobject(t_linklist *x, void *o) {
    if (o == nullptr) return nullptr; // null items are never found
    ListLock lock(x);
    // Searches from the head and ignores the cache, so among duplicates the first one goes.
    t_linklist_node *node = x->l_head;
    while (node != nullptr && node->n_item != o)
        node = node->n_next;
    if (node != nullptr) node_unlink(x, node);
    return node;
}

// Returns 0 on success, unlike linklist_deleteindex, which returns the index. The item is freed
// outside the lock if the list owns it.
t_atom_long linklist_deleteobject(t_linklist *x, void *o) {
    if (x == nullptr) return -1;
    t_linklist_node *node = list_takeobject(x, o);
    if (node == nullptr) return -1;
    node_free(x, node);
    return 0;
}

t_atom_long linklist_chuckobject(t_linklist *x, void *o) {
    if (x == nullptr) return -1;
    t_linklist_node *node = list_takeobject(x, o);
    if (node == nullptr) return -1;
    node->n_flags |= OBJ_FLAG_OBJ;
    node_free(x, node);
    return 0;
}

t_atom_long linklist_chuckptr(t_linklist *x, t_linklist_node *p) {
    if (x == nullptr || p == nullptr) return -1;
    ListLock lock(x);
    if (x->l_count == 0 || !node_belongs(x, p)) return -1;
    node_unlink(x, p);
    // With the item cleared, node_free has nothing to free but the node. The return value is the
    // count left, so removing the last node gives 0.
    p->n_item = nullptr;
    node_free(x, p);
    return x->l_count;
}

void linklist_deleteobjptr(t_linklist *x, void **items) {
    if (x == nullptr || items == nullptr || items[0] == nullptr) return;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, items[0]);
    for (void **entry = items; *entry != nullptr && node != nullptr; entry++) {
        t_linklist_node *next = node->n_next;
        node_unlink(x, node);
        node_free(x, node);
        node = next;
    }
}

void linklist_clear(t_linklist *x) {
    if (x == nullptr) return;
    // Items are freed while the lock is held, unlike in linklist_deleteindex.
    ListLock lock(x);
    clear_nodes(x);
}

void linklist_prune(t_linklist *x, method fun, void *arg, t_atom_long flags) {
    if (x == nullptr || fun == nullptr) return;
    list_walk(x, skip_none, [&](t_linklist_node *node, void *item) {
        // A non-null result means "remove". The visit runs with the lock released, so unlinking
        // takes it again below; the walk has already read the next node.
        if (fun(item, arg) == nullptr) return false;
        {
            ListLock lock(x);
            node_unlink(x, node);
        }
        // With OBJ_FLAG_OBJ in the call's own flags, removed items stay alive whatever the list's
        // flags say.
        if (flags & OBJ_FLAG_OBJ) node->n_item = nullptr;
        node_free(x, node);
        return false;
    });
}

t_atom_long linklist_findfirst(t_linklist *x, void **o, t_cmpfn cmp, void *arg) {
    if (o != nullptr) *o = nullptr;
    if (x == nullptr || cmp == nullptr) return -1;
    ListLock lock(x);
    t_atom_long index = 0;
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next, index++) {
        // Null items are not shown to cmp but still count towards the index. cmp runs with the
        // lock held.
        if (node->n_item != nullptr && cmp(node->n_item, arg)) {
            if (o != nullptr) *o = node->n_item;
            return index;
        }
    }
    return -1;
}

void linklist_findall(t_linklist *x, t_linklist **out, t_cmpfn cmp, void *arg) {
    if (out == nullptr) return;
    *out = nullptr;
    if (x == nullptr || cmp == nullptr) return;
    ListLock lock(x);
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next) {
        if (node->n_item == nullptr || !cmp(node->n_item, arg)) continue;
        // Made at the first match, so no match leaves *out null. The new list has flags 0 and
        // would free the shared items along with itself; the caller uses linklist_chuck or sets a
        // flag such as OBJ_FLAG_REF to keep them.
        if (*out == nullptr) *out = linklist_new();
        linklist_append(*out, node->n_item);
    }
}

t_atom_long linklist_match(void *a, void *b) {
    return a == b ? 1 : 0;
}

t_atom_long linklist_findfirst_key(t_linklist *x, void **o, t_symbol *key) {
    if (o != nullptr) *o = nullptr;
    if (x == nullptr) return -1;
    ListLock lock(x);
    t_atom_long index = 0;
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next, index++) {
        auto *item = static_cast<t_object *>(node->n_item);
        // Reads a symbol pointer directly behind the object header, so non-null items must have
        // that layout. Keys are compared as pointers, which works because gensym gives one symbol
        // per name.
        if (item != nullptr && *reinterpret_cast<t_symbol **>(item + 1) == key) {
            if (o != nullptr) *o = item;
            return index;
        }
    }
    return -1;
}

void linklist_funall_held(t_linklist *x, method fun, void *arg) {
    if (x == nullptr || fun == nullptr) return;
    // The lock stays held and n_next is read after fun returns, so fun must not remove the node.
    // Null items are skipped, and the iterating flag isn't set.
    ListLock lock(x);
    for (t_linklist_node *node = x->l_head; node != nullptr; node = node->n_next)
        if (node->n_item != nullptr) fun(node->n_item, arg);
}

t_atom_long linklist_issorted(t_linklist *x) {
    if (x == nullptr) return 1;
    ListLock lock(x);
    // Compares neighbours using the patchertab_compare hook's order, not one chosen by the caller.
    // An empty or one-item list counts as sorted.
    for (t_linklist_node *node = x->l_head; node != nullptr && node->n_next != nullptr;
         node = node->n_next)
        if (!patcherquery_hooks().patchertab_compare(node->n_item, node->n_next->n_item)) return 0;
    return 1;
}

t_atom_long linklist_next(t_linklist *x, void *p, void **next) {
    return list_step(x, p, next, true);
}

t_atom_long linklist_prev(t_linklist *x, void *p, void **prev) {
    return list_step(x, p, prev, false);
}

t_atom_long linklist_last(t_linklist *x, void **item) {
    if (item != nullptr) *item = nullptr;
    if (x == nullptr || item == nullptr) return 0;
    ListLock lock(x);
    // Caching the tail makes a following linklist_prev start there, even if the same item also
    // occurs earlier.
    x->l_cache = x->l_tail;
    *item = x->l_tail != nullptr ? x->l_tail->n_item : nullptr;
    return 0;
}

t_atom_long linklist_funall(t_linklist *x, method fun, void *arg) {
    if (x == nullptr || fun == nullptr) return 0;
    list_walk(x, skip_none, [&](t_linklist_node *, void *item) {
        fun(item, arg);
        return false;
    });
    return 0;
}

t_atom_long linklist_funall_break(t_linklist *x, method fun, void *arg) {
    if (x == nullptr || fun == nullptr) return 0;
    bool stopped = list_walk(
        x, skip_none, [&](t_linklist_node *, void *item) { return fun(item, arg) != nullptr; });
    return stopped ? 1 : 0;
}

void *linklist_funindex(t_linklist *x, t_atom_long i, method fun, void *arg) {
    if (x == nullptr || fun == nullptr) return nullptr;
    ListLock lock(x);
    t_linklist_node *node = node_atindex(x, i);
    // fun runs with the lock held, unlike in linklist_funall. A null result may come from fun or
    // from an index out of range.
    return node != nullptr ? fun(node->n_item, arg) : nullptr;
}

void linklist_methodall(t_linklist *x, t_symbol *s, ...) {
    if (x == nullptr) return;
    t_ptr_int words[kForwardedWords];
    va_list ap;
    va_start(ap, s);
    // The arguments are copied once because a va_list can't be read again for each item; the same
    // words then go to every receiver.
    nativecall_readwords(ap, words, kForwardedWords);
    va_end(ap);
    // Evaluated per item under the lock, so setting the list's flags during a visit stops the
    // messages to the items that follow.
    auto skip = [x](void *item) { return item == nullptr || (x->l_flags & kNoMessages) != 0; };
    list_walk(x, skip, [&](t_linklist_node *, void *item) {
        list_methodnode(item, s, words);
        return false;
    });
}

void *linklist_methodindex(t_linklist *x, t_atom_long i, t_symbol *s, ...) {
    if (x == nullptr) return nullptr;
    t_ptr_int words[kForwardedWords];
    va_list ap;
    va_start(ap, s);
    nativecall_readwords(ap, words, kForwardedWords);
    va_end(ap);
    ListLock lock(x);
    t_linklist_node *node = node_atindex(x, i);
    if (node == nullptr || node->n_item == nullptr || (x->l_flags & kNoMessages) != 0)
        return nullptr;
    return list_methodnode(node->n_item, s, words);
}

void linklist_readonly(t_linklist *x, t_atom_long readonly) {
    if (x == nullptr) return;
    // Forced, because an ordinary ListLock would skip locking when the list is read-only, which is
    // the state being changed.
    ListLock lock(x, true);
    x->l_readonly = readonly;
}

void linklist_flags(t_linklist *x, t_atom_long flags) {
    if (x == nullptr) return;
    ListLock lock(x, true);
    // Replaces the whole set. To add one flag, read linklist_getflags first and pass the combined
    // value.
    x->l_flags = flags;
}

t_atom_long linklist_getflags(t_linklist *x) {
    if (x == nullptr) return 0;
    ListLock lock(x, true);
    // During a walk the value also contains OBJ_FLAG_ITERATING.
    return x->l_flags;
}

t_atom_long linklist_objptrflags(t_linklist *x, void *p, t_atom_long flags) {
    if (x == nullptr) return 0;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, p);
    // node_free joins these with the list's flags, so a node can exempt its item from being freed
    // but can't undo an exemption that the list sets.
    if (node != nullptr) node->n_flags = flags;
    return 0;
}

t_atom_long linklist_getobjptrflags(t_linklist *x, void *p) {
    if (x == nullptr) return 0;
    ListLock lock(x);
    t_linklist_node *node = node_holding(x, p);
    // 0 means either that the item has no flags or that it isn't in the list.
    return node != nullptr ? node->n_flags : 0;
}
