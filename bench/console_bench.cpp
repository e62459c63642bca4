// Console posting: one post from a worker thread, the cost to the posting thread alone (nothing
// waits on the main thread), against pushing a record of the same shape, its text copied the same
// way, into a bounded single-producer ring built on atomics. And the main thread's drain of
// 100,000 posts into rows.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/console.h"
#include "tools/jvekwindow.h"
#include "vek.h"

namespace {

constexpr const char *kText = "metro: tick 1024 reached the counter at 120 bpm\n";
// Posts between two untimed emptyings of the ring, below the ring's capacity.
constexpr int64_t kBatch = 4096;
constexpr int64_t kDrainTotal = 100000;

t_class *g_posterclass = nullptr;

// A plain object that posts: its name is its class name, as for most boxes.
t_object *new_poster() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_posterclass = class_new("bench_poster", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), g_posterclass);
    });
    return static_cast<t_object *>(object_alloc(g_posterclass));
}

// The rows are made and handed over; the view only keeps their number.
struct CountingView {
    int64_t rows = 0;
    ConsoleRowView view{addrows, extendrow, this};

    static void addrows(void *arg, t_postrow **, t_atom_long count) {
        static_cast<CountingView *>(arg)->rows += count;
    }
    static void extendrow(void *, t_postrow *, const char *) {}
};

// A fresh console window with an empty ring and no rows, showing its rows in the view, for the
// length of one benchmark.
class FreshConsole {
  public:
    explicit FreshConsole(CountingView &view) {
        jvekwindow_setrowview(&view.view);
        jvekwindow_shutdown();
        jvekwindow_open();
        window = reinterpret_cast<t_jvekwindow *>(jvekwindow_console());
    }
    ~FreshConsole() {
        jvekwindow_drainall(window);
        jvekwindow_clearrows(window);
        jvekwindow_shutdown();
        jvekwindow_setrowview(nullptr);
    }
    FreshConsole(const FreshConsole &) = delete;
    FreshConsole &operator=(const FreshConsole &) = delete;

    t_jvekwindow *window;
};

// Empties the ring without making rows, freeing the texts as the drain does.
void empty_ring(t_jvekwindow *x) {
    t_postentry e{};
    bool report = false;
    while (postring_take(&x->ring, &e, &report) == 0)
        sysmem_freeptr(e.text);
}

// The same copy of the text the post ring keeps.
char *copy_text(const char *text) {
    size_t length = std::strlen(text);
    if (length && text[length - 1] == '\n') --length;
    char *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(length + 1)));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// A bounded single-producer single-consumer ring of post entries.
class EntryQueue {
  public:
    bool push(const t_postentry &e) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kSize) return false;
        slots_[tail & (kSize - 1)] = e;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    bool pop(t_postentry *out) {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        *out = slots_[head & (kSize - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    static constexpr size_t kSize = 16384;
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
    std::array<t_postentry, kSize> slots_{};
};

void empty_queue(EntryQueue &q) {
    t_postentry e{};
    while (q.pop(&e))
        sysmem_freeptr(e.text);
}

// Runs the benchmark's loop on a thread of its own, which is not the main thread; the CPU time
// the benchmark reads is that thread's.
template <typename Loop> void on_worker(Loop loop) {
    std::thread worker(loop);
    worker.join();
}

void BM_PostFromWorker(benchmark::State &state) {
    CountingView view;
    FreshConsole console(view);
    t_object *poster = new_poster();
    on_worker([&] {
        int64_t inbatch = 0;
        for (auto _ : state) {
            object_poststring(poster, VEK_POST_KIND_POST,
                              POST_LINE_CLOSE | POST_LINE_ADD | POST_LINE_ROW, kText);
            if (++inbatch < kBatch) continue;
            state.PauseTiming();
            empty_ring(console.window);
            inbatch = 0;
            state.ResumeTiming();
        }
    });
    empty_ring(console.window);
    object_free(poster);
    state.SetItemsProcessed(state.iterations());
}

void BM_PostPeerQueue(benchmark::State &state) {
    auto queue = std::make_unique<EntryQueue>();
    t_object *poster = new_poster();
    t_symbol *name = object_classname(poster);
    on_worker([&] {
        int64_t inbatch = 0;
        for (auto _ : state) {
            t_postentry e{poster, name, VEK_POST_KIND_POST,
                          POST_LINE_CLOSE | POST_LINE_ADD | POST_LINE_ROW, copy_text(kText)};
            if (!queue->push(e)) sysmem_freeptr(e.text);
            if (++inbatch < kBatch) continue;
            state.PauseTiming();
            empty_queue(*queue);
            inbatch = 0;
            state.ResumeTiming();
        }
    });
    empty_queue(*queue);
    object_free(poster);
    state.SetItemsProcessed(state.iterations());
}

// 100,000 posts drained into rows on the main thread: posted untimed a ring's worth at a time,
// each ring drained timed; the rows are freed untimed after each round.
void BM_PostDrain100k(benchmark::State &state) {
    CountingView view;
    FreshConsole console(view);
    t_object *poster = new_poster();
    for (auto _ : state) {
        for (int64_t done = 0; done < kDrainTotal; done += kPostRingCapacity) {
            state.PauseTiming();
            for (int64_t i = 0; i < kPostRingCapacity; ++i)
                object_poststring(poster, VEK_POST_KIND_POST,
                                  POST_LINE_CLOSE | POST_LINE_ADD | POST_LINE_ROW, kText);
            state.ResumeTiming();
            jvekwindow_drainall(console.window);
        }
        state.PauseTiming();
        bool onerowapost =
            view.rows == kDrainTotal && jvekwindow_rowcount(console.window) == kDrainTotal;
        jvekwindow_clearrows(console.window);
        view.rows = 0;
        if (!onerowapost) {
            state.SkipWithError("the drain did not make one row a post");
            break;
        }
        state.ResumeTiming();
    }
    object_free(poster);
    state.SetItemsProcessed(state.iterations() * kDrainTotal);
}

} // namespace

BENCHMARK(BM_PostFromWorker);
BENCHMARK(BM_PostPeerQueue);
BENCHMARK(BM_PostDrain100k)->Unit(benchmark::kMillisecond);
