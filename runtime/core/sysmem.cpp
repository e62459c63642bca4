// memory blocks: every block carries a 16-byte header that freeing checks; small blocks come
// from a size-class pool with lock-protected free lists, the rest from the heap; handles are
// growable buffers built on blocks.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/runtime_init.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/core/sysmem_faults_internal.h"
#include "runtime/core/spinlock_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/platform/pages_internal.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr uint32_t SYSMEM_KIND_HEAP = 0x4C415247;
constexpr uint32_t SYSMEM_KIND_POOL = 0x534D414C;
constexpr uint32_t SYSMEM_CHECK_INUSE = 0x474F4F44;
constexpr t_ptr_size SYSMEM_POOL_MAXREQUEST = 32751;   // sysmem_newptr's largest pool request
constexpr short SYSMEM_GETBYTES_HEAPSTART = 32752;     // getbytes' sizes from here go to the heap
constexpr t_ptr_size SYSMEM_HEAP_MAXSIZE = UINT32_MAX; // what the header's size word can hold
constexpr uintptr_t SYSMEM_LOWWATER_MARGIN = 1024;
constexpr uintptr_t SYSMEM_BLOCK_ALIGN = 16; // blocks are carved so that data stays 16-aligned
constexpr t_atom_long SYSMEM_HANDLE_MINCAPACITY = 16;
constexpr t_atom_long SYSMEM_HANDLE_MAXLENGTH = INT32_MAX;
constexpr t_atom_long SYSMEM_HANDLE_LOCKED = 128;

struct BlockHeader {
    uint32_t size; // bytes requested
    uint32_t kind;
    uint32_t check; // SYSMEM_CHECK_INUSE while in use, 0 once freed
    uint32_t reserved;
};
static_assert(sizeof(BlockHeader) == 16, "block headers are four 32-bit words");

struct PoolSpec {
    uintptr_t granule;
    uintptr_t chunksize;
    uintptr_t classes;
};
constexpr PoolSpec SYSMEM_POOL_SPECS[SYSMEM_POOL_COUNT] = {
    // small blocks: every getbytes and sysmem_newptr up to 32,751 bytes
    {8, SYSMEM_POOL_CHUNKBYTES, 2048},
    {16, 32768, 512}, // kept with a spare chunk; nothing draws from it
};

struct Pool {
    uintptr_t cursor;
    void *chunk; // raw heap block of the current chunk
    uintptr_t end;
    uintptr_t lowwater;
    void *spare;
    std::vector<BlockHeader *> freelists; // one head per size class
    uintptr_t chunksize;
    uintptr_t granule;
    uintptr_t classes;
    intptr_t classmask; // a class size with any of these bits set is served from the heap
    std::atomic<t_ptr_int> handedout;
    std::atomic<t_ptr_int> givenback;
    unsigned shift;
    // The parts of the two counts for blocks of the chunks, changed only under the pool lock and
    // so with plain stores: the other parts change under other locks or none.
    std::atomic<t_ptr_int> chunkout;
    std::atomic<t_ptr_int> chunkback;
};

struct ChunkRange {
    uintptr_t start;
    uintptr_t end;
    Pool *pool;
};

// What a pool allocation has to post once the pool lock is released.
struct CarveNotes {
    bool memlow = false;
    uintptr_t newchunk = 0;
};

// Guards the pools' free lists, cursors, spares and chunk ranges; held for a few instructions
// (the rare new chunk excepted).
SpinLock pool_lock;
// The pools and the registries below are never destroyed: threads still running at exit may
// allocate and free.
std::array<Pool, SYSMEM_POOL_COUNT> &pools = *new std::array<Pool, SYSMEM_POOL_COUNT>;
// Every chunk ever made, by usable start: a sorted array, searched on every free and grown
// only when a chunk is made.
std::vector<ChunkRange> &chunk_ranges = *new std::vector<ChunkRange>;
std::atomic<bool> pools_active{false};
std::atomic<bool> mem_is_low{false};

// Under the sanitizers every pool request is its own heap block (same headers, same counters),
// so that overflows, reads after free and leaks of pool blocks are reported, and so that
// ThreadSanitizer sees a freed block's locks go with it; tests of the carving turn it back on.
// GCC defines the __SANITIZE_ macros; clang only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SYSMEM_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SYSMEM_UNDER_SANITIZER 1
#endif
#endif
#ifdef SYSMEM_UNDER_SANITIZER
constexpr bool SYSMEM_POOL_CARVES = false;
#else
constexpr bool SYSMEM_POOL_CARVES = true;
#endif
std::atomic<bool> pool_carving{SYSMEM_POOL_CARVES};

// Every live block that came from the heap, its address disguised so that leak checkers
// still report heap blocks that nobody frees.
std::mutex &heap_lock = *new std::mutex;
std::unordered_set<uintptr_t> &heap_blocks = *new std::unordered_set<uintptr_t>;
constexpr uintptr_t SYSMEM_ADDRESS_DISGUISE = ~(uintptr_t)0;

uintptr_t sysmem_heapkey(void *ptr) {
    return (uintptr_t)ptr ^ SYSMEM_ADDRESS_DISGUISE;
}

BlockHeader *sysmem_header(void *ptr) {
    return static_cast<BlockHeader *>(ptr) - 1;
}

uintptr_t sysmem_alignup(uintptr_t value, uintptr_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

void sysmem_writeheader(BlockHeader *h, uint32_t size, uint32_t kind) {
    h->size = size;
    h->kind = kind;
    h->check = SYSMEM_CHECK_INUSE;
    h->reserved = 0;
}

void sysmem_badptr(const char *caller, void *ptr) {
    cpost("%s: trying to free bad ptr %lx\n", caller, (unsigned long)(uintptr_t)ptr);
}

// A heap block with its header, not yet entered among the live heap blocks.
void *sysmem_heapraw(t_ptr_size size) {
    void *raw = size <= SYSMEM_HEAP_MAXSIZE ? malloc(sizeof(BlockHeader) + size) : nullptr;
    if (!raw) {
        cpost("sysmem_newptr: unable to allocate block of size %ld!\n", (long)size);
        return nullptr;
    }
    BlockHeader *h = static_cast<BlockHeader *>(raw);
    sysmem_writeheader(h, (uint32_t)size, SYSMEM_KIND_HEAP);
    return h + 1;
}

void sysmem_heapenter(void *ptr) {
    std::lock_guard<std::mutex> guard(heap_lock);
    heap_blocks.insert(sysmem_heapkey(ptr));
}

void *sysmem_heapnew(t_ptr_size size) {
    void *ptr = sysmem_heapraw(size);
    if (ptr) sysmem_heapenter(ptr);
    return ptr;
}

#ifdef SYSMEM_UNDER_SANITIZER
// A chunk with room to align its start to the granule. The leak checker looks for pointers only in
// heap blocks, so chunks stay heap blocks there.
void *chunk_memory(uintptr_t bytes) {
    return calloc(1, bytes + SYSMEM_BLOCK_ALIGN);
}
#else
// Chunks are fresh from the system and so already zero. Under the pool lock; chunks are never
// given back.
void *chunk_memory(uintptr_t bytes) {
    if (bytes > platform_pages::kLargePage) return platform_pages::pages_new(bytes);
    return platform_pages::pages_carve(bytes, SYSMEM_BLOCK_ALIGN);
}
#endif

// Under the pool lock.
void *pool_preparechunk(Pool &pool) {
    void *raw = chunk_memory(pool.chunksize);
    if (!raw) return nullptr;
    uintptr_t start = sysmem_alignup((uintptr_t)raw, pool.granule);
    ChunkRange range{start, start + pool.chunksize, &pool};
    auto at = std::upper_bound(chunk_ranges.begin(), chunk_ranges.end(), start,
                               [](uintptr_t p, const ChunkRange &r) { return p < r.start; });
    chunk_ranges.insert(at, range);
    return raw;
}

// Under the pool lock: the spare becomes the current chunk; the rest of the old one is left.
uintptr_t pool_takespare(Pool &pool) {
    pool.chunk = pool.spare;
    pool.spare = nullptr;
    pool.cursor = sysmem_alignup((uintptr_t)pool.chunk, pool.granule);
    pool.end = pool.cursor + pool.chunksize;
    pool.lowwater = pool.end - SYSMEM_LOWWATER_MARGIN;
    return pool.cursor;
}

void pool_make(Pool &pool, const PoolSpec &spec) {
    pool.granule = spec.granule;
    pool.chunksize = spec.chunksize;
    pool.classes = spec.classes;
    pool.classmask = (intptr_t)1 - (intptr_t)(spec.granule * spec.classes);
    pool.shift = (unsigned)__builtin_ctzl(spec.granule);
    pool.freelists.assign(spec.classes, nullptr);
    pool.handedout = 0;
    pool.givenback = 0;
    pool.chunkout = 0;
    pool.chunkback = 0;
    pool.spare = pool_preparechunk(pool);
    if (pool.spare) pool_takespare(pool);
    pool.spare = pool_preparechunk(pool);
}

// Under the pool lock.
void pool_count(std::atomic<t_ptr_int> &counter, uintptr_t bytes) {
    counter.store(counter.load(std::memory_order_relaxed) + (t_ptr_int)bytes,
                  std::memory_order_relaxed);
}

uintptr_t pool_classsize(const Pool &pool, t_ptr_size request) {
    return sysmem_alignup(request + sizeof(BlockHeader), pool.granule);
}

// Under the pool lock: a block of the class size at the cursor, or null.
BlockHeader *pool_carve(Pool &pool, uintptr_t classsize, CarveNotes &notes) {
    if (!pool.spare) pool.spare = pool_preparechunk(pool);
    uintptr_t block = sysmem_alignup(pool.cursor, SYSMEM_BLOCK_ALIGN);
    if (!pool.spare && block + classsize > pool.lowwater) {
        mem_is_low = true;
        notes.memlow = true;
    }
    if (block + classsize > pool.end) {
        if (!pool.spare) return nullptr;
        notes.newchunk = pool_takespare(pool);
        pool.spare = pool_preparechunk(pool);
        block = sysmem_alignup(pool.cursor, SYSMEM_BLOCK_ALIGN);
    }
    pool.cursor = block + classsize;
    return reinterpret_cast<BlockHeader *>(block);
}

// Under the pool lock.
BlockHeader *pool_take(Pool &pool, uintptr_t classsize, CarveNotes &notes) {
    BlockHeader *&head = pool.freelists[classsize >> pool.shift];
    if (!head) return pool_carve(pool, classsize, notes);
    BlockHeader *block = head;
    memcpy(&head, static_cast<const void *>(block + 1), sizeof head);
    // The next block of this class is most likely the next one asked for; fetching its link now
    // spares that allocation a cache miss.
    if (head) __builtin_prefetch(head + 1, 1);
    return block;
}

void pool_postnotes(const CarveNotes &notes) {
    if (!runtime_debugging()) return;
    if (notes.memlow) post("setting g_vek_memislow");
    if (notes.newchunk) post("ate new alloc %lx", (unsigned long)notes.newchunk);
}

// Large classes come from the heap, with the pool header inside a heap block of the given size.
void *pool_heapalloc(t_ptr_size bytes, t_ptr_size request) {
    void *raw = sysmem_heapraw(bytes);
    if (!raw) return nullptr;
    BlockHeader *h = static_cast<BlockHeader *>(raw);
    sysmem_writeheader(h, (uint32_t)request, SYSMEM_KIND_POOL);
    sysmem_heapenter(h + 1);
    return h + 1;
}

void *pool_alloc(Pool &pool, t_ptr_size request) {
    uintptr_t classsize = pool_classsize(pool, request);
    bool large = (intptr_t)classsize & pool.classmask;
    if (large || !pool_carving.load(std::memory_order_relaxed)) {
        pool.handedout += (t_ptr_int)classsize;
        if (large) return pool_heapalloc(classsize, request);
        return pool_heapalloc(sizeof(BlockHeader) + request, request); // no slack past the end
    }
    CarveNotes notes;
    BlockHeader *block;
    {
        std::lock_guard<SpinLock> guard(pool_lock);
        pool_count(pool.chunkout, classsize);
        block = pool_take(pool, classsize, notes);
        if (block) sysmem_writeheader(block, (uint32_t)request, SYSMEM_KIND_POOL);
    }
    pool_postnotes(notes);
    return block ? block + 1 : nullptr;
}

// Under the pool lock: the chunk holding a block at ptr, or null.
const ChunkRange *pool_chunkof(void *ptr) {
    uintptr_t p = (uintptr_t)ptr;
    auto it = std::upper_bound(chunk_ranges.begin(), chunk_ranges.end(), p,
                               [](uintptr_t q, const ChunkRange &r) { return q < r.start; });
    if (it == chunk_ranges.begin()) return nullptr;
    --it;
    bool inside = p >= it->start + sizeof(BlockHeader) && p < it->end;
    return inside && p % SYSMEM_BLOCK_ALIGN == 0 ? &*it : nullptr;
}

enum class FreeResult { Freed, NotMine, BadPool, Bad };

// Under the pool lock.
FreeResult pool_freechunkblock(Pool &pool, BlockHeader *h) {
    if (h->kind != SYSMEM_KIND_POOL || h->size > SYSMEM_POOL_MAXREQUEST) return FreeResult::Bad;
    uintptr_t classsize = pool_classsize(pool, h->size);
    if (h->check != SYSMEM_CHECK_INUSE || ((intptr_t)classsize & pool.classmask))
        return FreeResult::BadPool;
    h->check = 0;
    pool_count(pool.chunkback, classsize);
    BlockHeader *&head = pool.freelists[classsize >> pool.shift];
    memcpy(static_cast<void *>(h + 1), &head, sizeof head);
    head = h;
    return FreeResult::Freed;
}

FreeResult pool_free(void *ptr) {
    std::lock_guard<SpinLock> guard(pool_lock);
    const ChunkRange *chunk = pool_chunkof(ptr);
    if (!chunk) return FreeResult::NotMine;
    return pool_freechunkblock(*chunk->pool, sysmem_header(ptr));
}

// Under the heap lock, for a live heap block: its heap allocation, or null when the header
// was overwritten.
void *heap_release(void *ptr) {
    BlockHeader *h = sysmem_header(ptr);
    if (h->check != SYSMEM_CHECK_INUSE) return nullptr;
    if (h->kind == SYSMEM_KIND_HEAP) {
        h->check = 0;
        return h;
    }
    if (h->kind != SYSMEM_KIND_POOL) return nullptr;
    Pool &pool = pools[SYSMEM_POOL_SMALL];
    pool.givenback += (t_ptr_int)pool_classsize(pool, h->size);
    h->check = 0;
    BlockHeader *outer = sysmem_header(h);
    outer->check = 0;
    return outer;
}

FreeResult heap_free(void *ptr) {
    void *raw;
    {
        std::lock_guard<std::mutex> guard(heap_lock);
        auto it = heap_blocks.find(sysmem_heapkey(ptr));
        if (it == heap_blocks.end()) return FreeResult::NotMine;
        raw = heap_release(ptr);
        if (!raw) return FreeResult::Bad;
        heap_blocks.erase(it);
    }
    free(raw);
    return FreeResult::Freed;
}

// Carving scopes. While a thread is inside one, its small requests are cut from a block of its
// own with no lock: the pieces of a structure built in one go (a document being read) sit
// together and cost a bump of a cursor. A block counts the pieces still in use and goes back to
// the heap with the last of them, whichever thread frees it. The blocks are aligned to their
// size, and a lock-free map with a bit per block tells a freed piece from any other pointer
// without reading memory that might not be ours.
constexpr uint32_t SYSMEM_KIND_CARVED = 0x43415256;
constexpr uintptr_t SYSMEM_CARVE_BLOCKSHIFT = 16;
constexpr uintptr_t SYSMEM_CARVE_BLOCKSIZE = uintptr_t(1) << SYSMEM_CARVE_BLOCKSHIFT;
constexpr t_ptr_size SYSMEM_CARVE_MAXREQUEST = 4096;
constexpr unsigned SYSMEM_CARVE_ROOTSHIFT = 32; // a map node per 4 GB of addresses
constexpr size_t SYSMEM_CARVE_ROOTS = size_t(1) << (48 - SYSMEM_CARVE_ROOTSHIFT);
constexpr size_t SYSMEM_CARVE_NODEWORDS =
    (size_t(1) << (SYSMEM_CARVE_ROOTSHIFT - SYSMEM_CARVE_BLOCKSHIFT)) / 64;

struct alignas(64) CarveBlock {
    // Pieces freed minus pieces carved while the block is being carved (never above 0); its
    // owner adds the count it carved when it moves on, and whoever brings it to 0 frees it.
    std::atomic<int64_t> live;
    // The bytes of its pieces, set when its carver leaves it: counted handed out then and given
    // back when its last piece goes, so that pieces cost no shared counter.
    t_ptr_int bytes;
};

struct CarveNode {
    std::atomic<uint64_t> bits[SYSMEM_CARVE_NODEWORDS] = {};
};

// Map nodes stay for the life of the process.
constinit std::atomic<CarveNode *> carve_roots[SYSMEM_CARVE_ROOTS] = {};

std::atomic<CarveNode *> &carve_root(uintptr_t block) {
    return carve_roots[block >> SYSMEM_CARVE_ROOTSHIFT];
}

struct CarveBit {
    std::atomic<uint64_t> *word;
    uint64_t mask;
};

CarveBit carve_bit(CarveNode *node, uintptr_t block) {
    size_t index =
        (block & ((uintptr_t(1) << SYSMEM_CARVE_ROOTSHIFT) - 1)) >> SYSMEM_CARVE_BLOCKSHIFT;
    return CarveBit{&node->bits[index / 64], uint64_t(1) << (index % 64)};
}

bool carve_mark(uintptr_t block) {
    std::atomic<CarveNode *> &root = carve_root(block);
    CarveNode *node = root.load(std::memory_order_acquire);
    if (!node) {
        auto *fresh = new (std::nothrow) CarveNode;
        if (!fresh) return false;
        if (root.compare_exchange_strong(node, fresh, std::memory_order_acq_rel))
            node = fresh;
        else
            delete fresh;
    }
    CarveBit b = carve_bit(node, block);
    b.word->fetch_or(b.mask, std::memory_order_release);
    return true;
}

void carve_unmark(uintptr_t block) {
    if (CarveNode *node = carve_root(block).load(std::memory_order_acquire)) {
        CarveBit b = carve_bit(node, block);
        b.word->fetch_and(~b.mask, std::memory_order_release);
    }
}

std::atomic<bool> carve_any{false};

// The block the carved piece at ptr was cut from, or null for any other pointer.
CarveBlock *carve_blockof(void *ptr) {
    if (!carve_any.load(std::memory_order_relaxed)) return nullptr;
    uintptr_t p = (uintptr_t)ptr;
    uintptr_t block = p & ~(SYSMEM_CARVE_BLOCKSIZE - 1);
    if ((p >> 48) != 0 || p < block + sizeof(CarveBlock) + sizeof(BlockHeader)) return nullptr;
    CarveNode *node = carve_root(block).load(std::memory_order_acquire);
    if (!node) return nullptr;
    CarveBit b = carve_bit(node, block);
    if (!(b.word->load(std::memory_order_acquire) & b.mask)) return nullptr;
    return reinterpret_cast<CarveBlock *>(block);
}

// Blocks whose pieces are all freed wait for the next scope, as the pools keep their chunks:
// handing them back to the system would have the next document fault every page in again.
constexpr size_t SYSMEM_CARVE_KEPTBLOCKS = 100000;
SpinLock carve_lock;
std::vector<CarveBlock *> &carve_kept = *new std::vector<CarveBlock *>;

#ifdef SYSMEM_UNDER_SANITIZER
void *carve_blockmemory() {
    return aligned_alloc(SYSMEM_CARVE_BLOCKSIZE, SYSMEM_CARVE_BLOCKSIZE);
}

// A block past the kept ones goes back to the heap; true when it went.
bool carve_giveback(void *block) {
    free(block);
    return true;
}
#else
// Blocks are cut from regions of large pages, fresh and unfaulted until carved.
void *carve_blockmemory() {
    return platform_pages::pages_carve(SYSMEM_CARVE_BLOCKSIZE, SYSMEM_CARVE_BLOCKSIZE);
}

// Such a block cannot be freed: past the kept ones, its memory goes back to the system and the
// block is kept all the same.
bool carve_giveback(void *block) {
    platform_pages::pages_release(block, SYSMEM_CARVE_BLOCKSIZE);
    return false;
}
#endif

// A block whose memory goes back gives back its part of the object map with it; a kept block
// keeps that part too, as the next document carved from it would fault the page in again.
bool carve_return(void *block) {
    liveobject_forget(block, SYSMEM_CARVE_BLOCKSIZE);
    return carve_giveback(block);
}

// Open giving-back scopes: while there are any, emptied blocks give their memory back soon.
std::atomic<int> carve_givingback{0};
// Blocks emptied inside giving-back scopes wait for a run of this many: each release of memory
// interrupts every processor the program's threads ran on, so adjacent blocks go back together.
constexpr size_t SYSMEM_CARVE_GIVEBACKRUN = 32;
std::vector<CarveBlock *> &carve_emptied = *new std::vector<CarveBlock *>;
// Blocks whose memory and part of the object map went back in a run, kept for reuse.
std::vector<CarveBlock *> &carve_released = *new std::vector<CarveBlock *>;

#ifdef SYSMEM_UNDER_SANITIZER
void carve_releaserun(std::vector<CarveBlock *> &blocks) {
    for (CarveBlock *block : blocks)
        carve_return(block);
}
#else
// Gives back the blocks' memory and their part of the object map, each run of adjacent blocks
// in one call.
void carve_releaserun(std::vector<CarveBlock *> &blocks) {
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i + 1;
        while (j < blocks.size() &&
               (uintptr_t)blocks[j] == (uintptr_t)blocks[j - 1] + SYSMEM_CARVE_BLOCKSIZE)
            ++j;
        size_t bytes = (j - i) * SYSMEM_CARVE_BLOCKSIZE;
        liveobject_forget(blocks[i], bytes);
        platform_pages::pages_release(blocks[i], bytes);
        i = j;
    }
    std::lock_guard<SpinLock> guard(carve_lock);
    carve_released.insert(carve_released.end(), blocks.begin(), blocks.end());
}
#endif

// Gives back the emptied blocks when they make a run (or, with all, whatever there is).
void carve_giveback_flush(bool all) {
    std::vector<CarveBlock *> run;
    {
        std::lock_guard<SpinLock> guard(carve_lock);
        if (carve_emptied.empty() || (!all && carve_emptied.size() < SYSMEM_CARVE_GIVEBACKRUN))
            return;
        run.swap(carve_emptied);
    }
    carve_releaserun(run);
}

void carve_keep(void *block, bool always) {
    bool giveback = !always && carve_givingback.load(std::memory_order_relaxed) > 0;
    {
        std::lock_guard<SpinLock> guard(carve_lock);
        if (giveback) {
            carve_emptied.push_back(static_cast<CarveBlock *>(block));
        } else if (always || carve_kept.size() < SYSMEM_CARVE_KEPTBLOCKS) {
            carve_kept.push_back(static_cast<CarveBlock *>(block));
            return;
        }
    }
    if (giveback) {
        carve_giveback_flush(false);
        return;
    }
    if (carve_return(block)) return;
    std::lock_guard<SpinLock> guard(carve_lock);
    carve_kept.push_back(static_cast<CarveBlock *>(block));
}

void carve_release(CarveBlock *block, int64_t count) {
    if (block->live.fetch_add(count, std::memory_order_acq_rel) + count != 0) return;
    pools[SYSMEM_POOL_SMALL].givenback.fetch_add(block->bytes, std::memory_order_relaxed);
    carve_unmark((uintptr_t)block);
    carve_keep(block, false);
}

void *carve_takeblock() {
    {
        std::lock_guard<SpinLock> guard(carve_lock);
        // Resident blocks first; a block whose memory went back faults it in again.
        for (std::vector<CarveBlock *> *list : {&carve_kept, &carve_emptied, &carve_released}) {
            if (list->empty()) continue;
            CarveBlock *block = list->back();
            list->pop_back();
            return block;
        }
    }
    return carve_blockmemory();
}

// A carved piece: its header and the request, rounded so that the next piece's data stays
// 16-aligned (blocks start their pieces 16-aligned).
uintptr_t carve_piecesize(t_ptr_size request) {
    return sysmem_alignup(request + sizeof(BlockHeader), SYSMEM_BLOCK_ALIGN);
}
static_assert(sizeof(CarveBlock) % SYSMEM_BLOCK_ALIGN == 0, "pieces start 16-aligned");

struct Carver {
    int depth = 0;
    int paused = 0;
    CarveBlock *block = nullptr;
    uintptr_t cursor = 0;
    int64_t carved = 0;
    // Inside a freeing batch, frees of pieces of one block are counted here and given to the
    // block together when a piece of another block is freed or the batch ends.
    int batchdepth = 0;
    CarveBlock *freeblock = nullptr;
    int64_t freed = 0;
};

thread_local Carver t_carver;

void batch_flush(Carver &c) {
    if (!c.freeblock) return;
    carve_release(c.freeblock, -c.freed);
    c.freeblock = nullptr;
    c.freed = 0;
}

void carver_retire(Carver &c) {
    if (!c.block) return;
    // Pieces are cut one after another: the block's bytes are those up to the cursor.
    c.block->bytes = (t_ptr_int)(c.cursor - ((uintptr_t)c.block + sizeof(CarveBlock)));
    pools[SYSMEM_POOL_SMALL].handedout.fetch_add(c.block->bytes, std::memory_order_relaxed);
    carve_release(c.block, c.carved);
    c.block = nullptr;
    c.carved = 0;
}

bool carver_newblock(Carver &c) {
    carver_retire(c);
    void *raw = carve_takeblock();
    if (!raw) return false;
    auto *block = new (raw) CarveBlock;
    block->live.store(0, std::memory_order_relaxed);
    block->bytes = 0;
    if (!carve_mark((uintptr_t)block)) {
        carve_keep(raw, true);
        return false;
    }
    carve_any.store(true, std::memory_order_relaxed);
    c.block = block;
    c.cursor = (uintptr_t)block + sizeof(CarveBlock);
    return true;
}

bool carve_fits(const Carver &c, uintptr_t piece) {
    return c.block && c.cursor + piece <= (uintptr_t)c.block + SYSMEM_CARVE_BLOCKSIZE;
}

// Cuts the piece at the cursor of the carver's block, which has room for it.
void *carve_cut(Carver &c, uintptr_t piece, t_ptr_size request) {
    uintptr_t at = c.cursor;
    c.cursor = at + piece;
    c.carved++;
    auto *h = reinterpret_cast<BlockHeader *>(at);
    sysmem_writeheader(h, (uint32_t)request, SYSMEM_KIND_CARVED);
    return h + 1;
}

bool carving_now(const Carver &c, t_ptr_size request) {
    return c.depth > 0 && !c.paused && request <= SYSMEM_CARVE_MAXREQUEST &&
           pool_carving.load(std::memory_order_relaxed);
}

// A carved piece of the request, or null when this thread carves nothing now.
void *carve_alloc(t_ptr_size request) {
    Carver &c = t_carver;
    if (!carving_now(c, request)) return nullptr;
    uintptr_t piece = carve_piecesize(request);
    if (!carve_fits(c, piece) && !carver_newblock(c)) return nullptr;
    return carve_cut(c, piece, request);
}

// Most new blocks inside a carving scope: a piece of the current block, cut where the call is,
// with none of the work of the general path; null for every other case.
[[gnu::always_inline]] inline void *carve_quick(t_ptr_size request) {
    Carver &c = t_carver;
    if (!carving_now(c, request)) return nullptr;
    uintptr_t piece = carve_piecesize(request);
    return carve_fits(c, piece) ? carve_cut(c, piece, request) : nullptr;
}

[[gnu::always_inline]] inline FreeResult carve_free(CarveBlock *block, void *ptr) {
    BlockHeader *h = sysmem_header(ptr);
    if (h->kind != SYSMEM_KIND_CARVED || h->check != SYSMEM_CHECK_INUSE) return FreeResult::Bad;
    h->check = 0;
    Carver &c = t_carver;
    if (c.batchdepth == 0) {
        carve_release(block, -1);
    } else {
        if (c.freeblock != block) batch_flush(c);
        c.freeblock = block;
        c.freed++;
    }
    return FreeResult::Freed;
}

// Most frees inside a freeing batch: a piece of the block whose frees the batch is counting.
// That block stays carved while the batch holds frees of it, so its map need not be read; a
// piece refused here is refused again, and reported, by the general path.
[[gnu::always_inline]] inline bool carve_freequick(void *ptr) {
    const Carver &c = t_carver;
    auto block = reinterpret_cast<uintptr_t>(c.freeblock);
    auto p = reinterpret_cast<uintptr_t>(ptr);
    if (c.batchdepth == 0 || !block || (p & ~(SYSMEM_CARVE_BLOCKSIZE - 1)) != block ||
        p < block + sizeof(CarveBlock) + sizeof(BlockHeader))
        return false;
    return carve_free(c.freeblock, ptr) == FreeResult::Freed;
}

void sysmem_freeblock(void *ptr) {
    if (!ptr) return;
    FreeResult result;
    if (CarveBlock *block = carve_blockof(ptr))
        result = carve_free(block, ptr);
    else
        result = pool_free(ptr);
    if (result == FreeResult::NotMine) result = heap_free(ptr);
    if (result == FreeResult::BadPool)
        sysmem_badptr("freebytes", ptr);
    else if (result != FreeResult::Freed)
        sysmem_badptr("sysmem_freeptr", ptr);
}

// A large heap block grown or shrunk in place where the system can (a block of pages is
// remapped, not copied and faulted in again); null when ptr is no such block or the system
// refuses, and then nothing changed.
void *heap_resize(void *ptr, t_ptr_size newsize) {
    if (newsize > SYSMEM_HEAP_MAXSIZE) return nullptr;
    std::lock_guard<std::mutex> guard(heap_lock);
    auto it = heap_blocks.find(sysmem_heapkey(ptr));
    if (it == heap_blocks.end()) return nullptr;
    BlockHeader *h = sysmem_header(ptr);
    if (h->check != SYSMEM_CHECK_INUSE || h->kind != SYSMEM_KIND_HEAP) return nullptr;
    auto *moved = static_cast<BlockHeader *>(realloc(h, sizeof(BlockHeader) + newsize));
    if (!moved) return nullptr;
    heap_blocks.erase(it);
    moved->size = (uint32_t)newsize;
    heap_blocks.insert(sysmem_heapkey(moved + 1));
    return moved + 1;
}

// Makes room for newlength; the old data stays when the new block cannot be made.
t_errcode handle_grow(t_handle *h, t_ptr_size newlength) {
    int64_t capacity = std::max<int64_t>(h->h_capacity, SYSMEM_HANDLE_MINCAPACITY);
    while (capacity < (int64_t)newlength)
        capacity *= 2;
    capacity = std::min<int64_t>(capacity, SYSMEM_HANDLE_MAXLENGTH);
    char *data = static_cast<char *>(sysmem_newptr((t_ptr_size)capacity));
    if (!data) return VEK_ERR_GENERIC;
    memcpy(data, h->h_data, (size_t)h->h_capacity);
    sysmem_freeptr(h->h_data);
    h->h_data = data;
    h->h_capacity = (t_atom_long)capacity;
    return VEK_ERR_NONE;
}

// getbytes' block once the size is known to be positive.
void *bytes_new(short size) {
    if (size >= SYSMEM_GETBYTES_HEAPSTART || !pools_active) return sysmem_heapnew((t_ptr_size)size);
    if (void *piece = carve_alloc((t_ptr_size)size)) return piece;
    return pool_alloc(pools[SYSMEM_POOL_SMALL], (t_ptr_size)size);
}

// Allocations of this thread that came back empty.
thread_local t_atom_long t_failures = 0;

// Every new block passes here, so that failures are counted (test builds can make one fail).
template <typename Make> void *sysmem_attempt(Make make) {
    void *block = sysmem_fault_fires() ? nullptr : make();
    if (!block) ++t_failures;
    return block;
}

} // namespace

void *sysmem_newptr(t_ptr_size size) {
    if (size == 0) return nullptr;
    return sysmem_attempt([size] {
        if (pools_active && size <= SYSMEM_POOL_MAXREQUEST) {
            if (void *piece = carve_quick(size)) return piece;
            return bytes_new(narrow_clamped<short>(size));
        }
        return sysmem_heapnew(size);
    });
}

void *sysmem_newptrclear(t_ptr_size size) {
    void *ptr = sysmem_newptr(size);
    if (ptr) memset(ptr, 0, size);
    return ptr;
}

void *sysmem_resizeptr(void *ptr, t_ptr_size newsize) {
    void *block = sysmem_growptr(ptr, newsize);
    if (!block) sysmem_freeptr(ptr);
    return block;
}

void *sysmem_growptr(void *ptr, t_ptr_size newsize) {
    if (ptr && newsize > SYSMEM_POOL_MAXREQUEST)
        if (void *moved = heap_resize(ptr, newsize)) return moved;
    void *block = sysmem_newptr(newsize);
    if (!block) return nullptr;
    if (ptr) memcpy(block, ptr, std::min(sysmem_ptrsize(ptr), newsize));
    sysmem_freeptr(ptr);
    return block;
}

void *sysmem_resizeptrclear(void *ptr, t_ptr_size newsize) {
    t_ptr_size oldsize = sysmem_ptrsize(ptr);
    char *block = static_cast<char *>(sysmem_resizeptr(ptr, newsize));
    if (block && newsize > oldsize) memset(block + oldsize, 0, newsize - oldsize);
    return block;
}

t_ptr_size sysmem_ptrsize(void *ptr) {
    return ptr ? sysmem_header(ptr)->size : 0;
}

void sysmem_freeptr(void *ptr) {
    if (!carve_freequick(ptr)) sysmem_freeblock(ptr);
}

void sysmem_copyptr(const void *src, void *dst, t_ptr_size bytes) {
    if (src && dst && bytes) memmove(dst, src, bytes);
}

char *sysmem_strdup(const char *s) {
    if (!s) return nullptr;
    t_ptr_size size = strlen(s) + 1;
    auto *copy = static_cast<char *>(sysmem_newptr(size));
    if (copy) memcpy(copy, s, size);
    return copy;
}

char *getbytes(short size) {
    if (size == 0) return nullptr;
    if (size < 0) {
        error("getbytes: trying to alloc negative number of bytes");
        return nullptr;
    }
    return static_cast<char *>(sysmem_attempt([size] { return bytes_new(size); }));
}

void freebytes(void *ptr, short size) {
    (void)size;
    sysmem_freeblock(ptr);
}

void utils_init() {
    {
        std::lock_guard<SpinLock> guard(pool_lock);
        if (pools_active) return;
        for (int i = 0; i < SYSMEM_POOL_COUNT; i++)
            pool_make(pools[i], SYSMEM_POOL_SPECS[i]);
        pools_active = true;
    }
    gensym("willfree");
}

void sysmem_pool_reserve() {
    std::lock_guard<SpinLock> guard(pool_lock);
    if (!pools_active) return;
    for (Pool &pool : pools)
        if (!pool.spare) pool.spare = pool_preparechunk(pool);
}

bool sysmem_pool_wantsreserve() {
    std::lock_guard<SpinLock> guard(pool_lock);
    if (!pools_active) return false;
    for (const Pool &pool : pools)
        if (!pool.spare) return true;
    return false;
}

bool sysmem_poolsactive() {
    return pools_active;
}

bool sysmem_pool_setcarving(bool carve) {
    return pool_carving.exchange(carve);
}

bool sysmem_pool_carves() {
    return pool_carving.load(std::memory_order_relaxed);
}

void *sysmem_chunkmemory(uintptr_t bytes) {
    return chunk_memory(bytes);
}

void sysmem_carve_begin() {
    t_carver.depth++;
}

void sysmem_carve_end() {
    Carver &c = t_carver;
    if (c.depth > 0 && --c.depth == 0) carver_retire(c);
}

void sysmem_freebatch_begin() {
    t_carver.batchdepth++;
}

void sysmem_freebatch_end() {
    Carver &c = t_carver;
    if (c.batchdepth > 0 && --c.batchdepth == 0) batch_flush(c);
}

void sysmem_giveback_begin() {
    carve_givingback.fetch_add(1, std::memory_order_relaxed);
}

void sysmem_giveback_end() {
    if (carve_givingback.fetch_sub(1, std::memory_order_relaxed) == 1) carve_giveback_flush(true);
}

void sysmem_carve_pause(bool pause) {
    t_carver.paused += pause ? 1 : -1;
}

int sysmem_carve_resume() {
    int paused = t_carver.paused;
    if (paused > 0) t_carver.paused = 0;
    return paused;
}

void sysmem_carve_unresume(int paused) {
    if (paused > 0) t_carver.paused = paused;
}

bool sysmem_memislow() {
    return mem_is_low;
}

void *sysmem_newptr_heap(t_ptr_size size) {
    return size ? sysmem_attempt([size] { return sysmem_heapnew(size); }) : nullptr;
}

t_atom_long sysmem_failurecount() {
    return t_failures;
}

void sysmem_pool_counters(int pool, t_ptr_int *handedout, t_ptr_int *givenback) {
    bool valid = pool >= 0 && pool < SYSMEM_POOL_COUNT;
    const Pool *p = valid ? &pools[pool] : nullptr;
    if (handedout) *handedout = p ? p->handedout.load() + p->chunkout.load() : 0;
    if (givenback) *givenback = p ? p->givenback.load() + p->chunkback.load() : 0;
}

void sysmem_pool_resetcounters() {
    std::lock_guard<SpinLock> guard(pool_lock);
    for (Pool &pool : pools) {
        pool.handedout = 0;
        pool.givenback = 0;
        pool.chunkout = 0;
        pool.chunkback = 0;
    }
}

void sysmem_returnfree() {
    std::vector<CarveBlock *> blocks;
    {
        std::lock_guard<SpinLock> guard(carve_lock);
        blocks.swap(carve_kept);
        blocks.insert(blocks.end(), carve_emptied.begin(), carve_emptied.end());
        carve_emptied.clear();
    }
    // A block that cannot be freed gives its memory back and stays kept.
    std::erase_if(blocks, [](CarveBlock *block) { return carve_return(block); });
    {
        std::lock_guard<SpinLock> guard(carve_lock);
        carve_kept.insert(carve_kept.end(), blocks.begin(), blocks.end());
    }
    platform_pages::pages_carve_releaseunused();
    platform_pages::pages_trim_heap();
}

void sysmem_releasepages(void *ptr, t_ptr_size bytes) {
    if (!ptr) return;
    const uintptr_t start = sysmem_alignup((uintptr_t)ptr, platform_pages::kPage);
    const uintptr_t end = ((uintptr_t)ptr + bytes) & ~(uintptr_t)(platform_pages::kPage - 1);
    if (end > start) platform_pages::pages_release(reinterpret_cast<void *>(start), end - start);
}

t_handle *sysmem_newhandle(t_ptr_size length) {
    if (length > (t_ptr_size)SYSMEM_HANDLE_MAXLENGTH) return nullptr;
    t_handle *h = static_cast<t_handle *>(sysmem_newptr(sizeof(t_handle)));
    if (!h) return nullptr;
    t_atom_long capacity = std::max((t_atom_long)length, SYSMEM_HANDLE_MINCAPACITY);
    h->h_data = static_cast<char *>(sysmem_newptr((t_ptr_size)capacity));
    if (!h->h_data) {
        sysmem_freeptr(h);
        return nullptr;
    }
    h->h_length = (t_atom_long)length;
    h->h_capacity = capacity;
    h->h_flags = 0;
    return h;
}

t_handle *sysmem_newhandleclear(t_ptr_size length) {
    t_handle *h = sysmem_newhandle(length);
    if (h) memset(h->h_data, 0, length);
    return h;
}

t_errcode sysmem_resizehandle(t_handle *h, t_ptr_size newlength) {
    if (!h || newlength > (t_ptr_size)SYSMEM_HANDLE_MAXLENGTH) return VEK_ERR_GENERIC;
    if (h->h_capacity < (t_atom_long)newlength && handle_grow(h, newlength) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    h->h_length = (t_atom_long)newlength;
    return VEK_ERR_NONE;
}

t_ptr_size sysmem_handlesize(t_handle *h) {
    return h ? (t_ptr_size)h->h_length : 0;
}

t_errcode sysmem_freehandle(t_handle *h) {
    if (!h) return VEK_ERR_NONE;
    sysmem_freeptr(h->h_data);
    sysmem_freeptr(h);
    return VEK_ERR_NONE;
}

t_handle *newhandle(t_ptr_size size) {
    return sysmem_newhandle(size);
}

t_atom_long growhandle(t_handle *h, t_ptr_size size) {
    return sysmem_resizehandle(h, size) == VEK_ERR_NONE ? 0 : 1;
}

void disposhandle(t_handle *h) {
    sysmem_freehandle(h);
}

t_atom_long sysmem_lockhandle(t_handle *h, t_atom_long lock) {
    if (!h) return 0;
    t_atom_long previous = h->h_flags;
    h->h_flags = lock ? SYSMEM_HANDLE_LOCKED : 0;
    return previous;
}

t_errcode sysmem_ptrandhand(const void *src, t_handle *h, t_ptr_size count) {
    if (!src || !h || !count) return VEK_ERR_GENERIC;
    t_ptr_size oldlength = (t_ptr_size)h->h_length;
    if (sysmem_resizehandle(h, oldlength + count) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    h->h_flags = SYSMEM_HANDLE_LOCKED;
    memcpy(h->h_data + oldlength, src, count);
    h->h_flags = 0;
    return VEK_ERR_NONE;
}

t_errcode sysmem_handleappend(const char *s, t_handle *h) {
    if (!s || !h) return VEK_ERR_GENERIC;
    t_ptr_size at = (t_ptr_size)h->h_length;
    if (at > 0 && h->h_data[at - 1] == 0) at--;
    t_ptr_size count = strlen(s) + 1;
    if (sysmem_resizehandle(h, at + count) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    memcpy(h->h_data + at, s, count);
    return VEK_ERR_NONE;
}

t_errcode sysmem_ptrbeforehand(const void *src, t_handle *h, t_ptr_size count) {
    if (!src || !h || !count) return VEK_ERR_GENERIC;
    t_ptr_size oldlength = (t_ptr_size)h->h_length;
    if (sysmem_resizehandle(h, oldlength + count) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    memmove(h->h_data + count, h->h_data, oldlength);
    memcpy(h->h_data, src, count);
    return VEK_ERR_NONE;
}

t_errcode sysmem_nullterminatehandle(t_handle *h) {
    if (!h) return VEK_ERR_GENERIC;
    t_ptr_size length = (t_ptr_size)h->h_length;
    if (length > 0 && h->h_data[length - 1] == 0) return VEK_ERR_NONE;
    if (sysmem_resizehandle(h, length + 1) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    h->h_data[length] = 0;
    return VEK_ERR_NONE;
}
