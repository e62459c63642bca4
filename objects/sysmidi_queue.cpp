// sysmidi_queue.cpp: the MIDI input queue: drivers append packets from their own threads, the
// scheduler's poll takes them one at a time. Records lie back to back in a ring; one starting
// before the capacity may run into the slack after it.
#include <algorithm>
#include <cstring>

#include "objects/sysmidi_internal.h"
#include "runtime/host/wakeup.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_sysmem.h"

namespace {

// A record holds the port pointer, a flag byte, an int32 count, the time unless this bit is set,
// then the data, all packed without padding.
constexpr unsigned char kStampNow = 0x80;
// The most data bytes one record carries: a longer packet is queued as several, so that every
// record fits the slack wherever it starts.
constexpr t_atom_long kMaxChunk = SYSMIDI_SLACK - SYSMIDI_TIMED;

t_critical g_lock = nullptr;

// Copies through memcpy because a field may start at an address not aligned for its type.
template <typename T> void put(unsigned char *&at, const T &value) {
    std::memcpy(at, &value, sizeof(T));
    at += sizeof(T);
}

template <typename T> T take(const unsigned char *&at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// True when a record of that size written at w leaves the unread records whole.
bool queue_fits(const t_sysmidi *x, t_atom_long w, t_atom_long r, t_atom_long size) {
    t_atom_long end = w + size;
    if (w < r) return end < r;
    return end < x->limit || r > 0;
}

bool queue_put(t_sysmidi *x, t_midiport *port, const unsigned char *data, double time,
               t_atom_long count, bool stamp) {
    const t_atom_long w = x->writepos.load(std::memory_order_relaxed);
    // Measured against heldpos, not readpos: the record last handed out is still being read in
    // place by the poll's caller.
    const t_atom_long r = x->heldpos.load(std::memory_order_acquire);
    const t_atom_long size = (stamp ? SYSMIDI_HEAD : SYSMIDI_TIMED) + count;
    if (!queue_fits(x, w, r, size)) return false;
    unsigned char *at = x->buffer + w;
    put(at, port);
    put(at, stamp ? kStampNow : static_cast<unsigned char>(0));
    put(at, static_cast<int32_t>(count));
    if (!stamp) put(at, time);
    std::memcpy(at, data, static_cast<size_t>(count));
    const t_atom_long end = w + size;
    // Stored last, with release order, so a reader that sees the new position also sees the whole
    // record.
    x->writepos.store(end >= x->limit ? 0 : end, std::memory_order_release);
    return true;
}

} // namespace

t_critical sysmidi_queuelock() {
    if (!g_lock) critical_new(&g_lock);
    return g_lock;
}

void sysmidi_queuenew(t_sysmidi *x) {
    x->capacity = x->limit = SYSMIDI_CAPACITY;
    x->readpos = 0;
    x->writepos = 0;
    x->heldpos = 0;
    x->buffer = static_cast<unsigned char *>(sysmem_newptr(SYSMIDI_CAPACITY + SYSMIDI_SLACK));
    if (!x->buffer) x->capacity = x->limit = 0;
}

void sysmidi_queuefree(t_sysmidi *x) {
    critical_enter(sysmidi_queuelock());
    sysmem_freeptr(x->buffer);
    x->buffer = nullptr;
    x->capacity = x->limit = 0;
    x->readpos = x->writepos = x->heldpos = 0;
    critical_exit(sysmidi_queuelock());
}

// Compares the positions without taking the lock, so the answer may already be out of date when
// the caller acts on it.
bool midilayer_inputwaiting() {
    t_sysmidi *x = sysmidi_get();
    return x && x->readpos.load(std::memory_order_acquire) !=
                    x->writepos.load(std::memory_order_acquire);
}

void sysmidi_enqbigpacket(t_midiport *port, const unsigned char *data, double time,
                          t_atom_long count, short stamp) {
    t_sysmidi *x = sysmidi_get();
    if (!x || !port || !data || count <= 0) return;
    critical_enter(sysmidi_queuelock());
    bool whole = x->buffer != nullptr;
    // The first chunk that does not fit ends the loop, and the packet counts once as dropped
    // however many chunks it needed. A null buffer counts as a drop too.
    for (t_atom_long done = 0; whole && done < count; done += kMaxChunk)
        whole = queue_put(x, port, data + done, time, std::min(kMaxChunk, count - done), stamp);
    if (!whole) ++x->dropped;
    critical_exit(sysmidi_queuelock());
    wakeup_mainclocks(); // a resting poll takes the packet now
}

t_atom_long sysmidi_pollinput(t_midiport **port, unsigned char **bytes, double *time,
                              t_atom_long *count) {
    t_sysmidi *x = sysmidi_get();
    if (!x) return -1;
    critical_enter(sysmidi_queuelock());
    if (t_atom_long lost = x->dropped - x->reported) {
        // Marked as reported before the lock is let go, so a loss is posted once; the error is
        // posted outside the lock, and drivers can go on queueing meanwhile.
        x->reported = x->dropped;
        critical_exit(sysmidi_queuelock());
        error("sysmidi: input queue full: %ld packets dropped", static_cast<long>(lost));
        critical_enter(sysmidi_queuelock());
    }
    const t_atom_long r = x->readpos.load(std::memory_order_relaxed);
    // Asking for the next packet gives up the previous one: only now may writers reuse its bytes.
    x->heldpos.store(r, std::memory_order_release);
    if (!x->buffer || r == x->writepos.load(std::memory_order_acquire)) {
        critical_exit(sysmidi_queuelock());
        return -1;
    }
    const unsigned char *at = x->buffer + r;
    auto *p = take<t_midiport *>(at);
    const auto flags = take<unsigned char>(at);
    const t_atom_long n = take<int32_t>(at);
    // A record stamped on arrival carries no time and gets the clock's time at this poll.
    const double when = (flags & kStampNow) ? clock_fgettime() : take<double>(at);
    if (port) *port = p;
    // Points into the ring, not at a copy, so the bytes hold only until the next poll.
    if (bytes) *bytes = x->buffer + (at - x->buffer);
    if (time) *time = when;
    if (count) *count = n;
    const auto end = static_cast<t_atom_long>(at - x->buffer) + n;
    // Must wrap by the same rule as queue_put, or reader and writer would disagree on where the
    // next record starts.
    x->readpos.store(end >= x->limit ? 0 : end, std::memory_order_release);
    auto *d = p ? reinterpret_cast<t_mididriver *>(p->m_driver) : nullptr;
    if (d && d->d_inputdone) d->d_inputdone(p->m_driver, p);
    critical_exit(sysmidi_queuelock());
    return 0;
}

t_atom_long sysmidi_droppedpackets() {
    t_sysmidi *x = sysmidi_get();
    if (!x) return 0;
    critical_enter(sysmidi_queuelock());
    t_atom_long dropped = x->dropped;
    critical_exit(sysmidi_queuelock());
    return dropped;
}
