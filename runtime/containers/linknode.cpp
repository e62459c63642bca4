// list nodes: 32-byte pieces cut from chunks kept for reuse, with no header each; freed nodes
// wait on one free list under a spin lock. While the pools do not carve (the sanitizer builds'
// default) every node is a heap block of its own, so that overflows, reads after free and leaks
// of nodes are still reported.
#include "runtime/containers/linknode_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/core/spinlock_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "vek_post.h"

namespace {

constexpr uintptr_t kLinknodeChunkBytes = SYSMEM_POOL_CHUNKBYTES; // 8,192 nodes a chunk
constexpr uintptr_t kLinknodeAlign = 32; // a node never straddles two cache lines
static_assert(sizeof(t_linklist_node) == kLinknodeAlign, "a node is four words");
// The flags word of a node on the free list, so that a second free of it is refused.
constexpr t_atom_long kLinknodeFreed = 0x46524545;

struct LinknodeStore {
    SpinLock lock; // guards everything below but heapnodes
    t_linklist_node *freelist = nullptr;
    uintptr_t cursor = 0;
    uintptr_t end = 0;
    std::vector<uintptr_t> chunks; // the chunks' starts, sorted
    t_ptr_int inuse = 0;
    t_ptr_int spare = 0;
    std::atomic<bool> heapnodes{false}; // some node was made a heap block
};

// Never destroyed: threads still running at exit make and free nodes.
LinknodeStore &linknode_store = *new LinknodeStore;

// Under the lock: a fresh chunk becomes the one nodes are cut from; false when none is left.
bool linknode_newchunk(LinknodeStore &s) {
    auto start = reinterpret_cast<uintptr_t>(sysmem_chunkmemory(kLinknodeChunkBytes));
    if (start == 0) return false;
    s.chunks.insert(std::upper_bound(s.chunks.begin(), s.chunks.end(), start), start);
    s.cursor = (start + kLinknodeAlign - 1) & ~(kLinknodeAlign - 1);
    s.end = start + kLinknodeChunkBytes;
    return true;
}

// Under the lock: a node from the free list, else cut from the current chunk, or null.
t_linklist_node *linknode_take(LinknodeStore &s) {
    if (t_linklist_node *node = s.freelist) {
        s.freelist = node->n_next;
        s.spare--;
        node->n_flags = 0;
        return node;
    }
    if (s.end - s.cursor < sizeof(t_linklist_node) && !linknode_newchunk(s)) return nullptr;
    auto *node = reinterpret_cast<t_linklist_node *>(s.cursor);
    s.cursor += sizeof(t_linklist_node);
    return node;
}

// Under the lock: puts a carved node on the free list; false when it is there already.
bool linknode_giveback(LinknodeStore &s, t_linklist_node *node) {
    if (node->n_flags == kLinknodeFreed) return false;
    node->n_flags = kLinknodeFreed;
    node->n_next = s.freelist;
    s.freelist = node;
    s.inuse--;
    s.spare++;
    return true;
}

// Under the lock: true when the node was cut from a chunk.
bool linknode_carved(const LinknodeStore &s, const t_linklist_node *node) {
    auto p = reinterpret_cast<uintptr_t>(node);
    auto it = std::upper_bound(s.chunks.begin(), s.chunks.end(), p);
    return it != s.chunks.begin() && p < *(it - 1) + kLinknodeChunkBytes;
}

enum class LinknodeFate { Reused, Refused, Heap };

// A node given back goes onto the free list, or is refused there, or is a heap block.
LinknodeFate linknode_return(t_linklist_node *node) {
    LinknodeStore &s = linknode_store;
    bool maybeheap = s.heapnodes.load(std::memory_order_relaxed);
    std::lock_guard<SpinLock> guard(s.lock);
    if (maybeheap && !linknode_carved(s, node)) return LinknodeFate::Heap;
    return linknode_giveback(s, node) ? LinknodeFate::Reused : LinknodeFate::Refused;
}

t_linklist_node *linknode_heapnew() {
    linknode_store.heapnodes.store(true, std::memory_order_relaxed);
    return static_cast<t_linklist_node *>(malloc(sizeof(t_linklist_node)));
}

} // namespace

t_linklist_node *linknode_new() {
    if (!sysmem_pool_carves()) return linknode_heapnew();
    LinknodeStore &s = linknode_store;
    std::lock_guard<SpinLock> guard(s.lock);
    t_linklist_node *node = linknode_take(s);
    if (node != nullptr) s.inuse++;
    return node;
}

void linknode_free(t_linklist_node *node) {
    if (node == nullptr) return;
    LinknodeFate fate = linknode_return(node);
    if (fate == LinknodeFate::Heap)
        free(node);
    else if (fate == LinknodeFate::Refused)
        cpost("linknode_free: trying to free bad ptr %lx\n", (unsigned long)(uintptr_t)node);
}

LinknodeCounts linknode_counts() {
    LinknodeStore &s = linknode_store;
    std::lock_guard<SpinLock> guard(s.lock);
    return {s.inuse, s.spare, static_cast<t_ptr_int>(s.chunks.size())};
}
