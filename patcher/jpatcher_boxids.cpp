// the patcher's tables of boxes: linear probing that keeps each run ordered by distance from home
// (an entry far from its home takes the place of one nearer its own), and removal that moves
// later entries of a run back, so that no removed marks are left to lengthen searches.
#include "patcher/jpatcher_boxids.h"

#include "runtime/host/liveobjects.h"
#include "vek_sysmem.h"

#include <utility>

namespace {

constexpr size_t kFirstSize = 64;
// A table grows when an entry would fill it beyond seven eighths: a search stops at the first
// entry nearer its home than the key would be, so misses stay short in a full table.
constexpr size_t kFullEighths = 7;
constexpr size_t kNowhere = ~size_t(0);

} // namespace

template <typename Slot> size_t t_boxtable<Slot>::home(const void *key) const {
    // Keys are records of at least 16 bytes: the low bits carry nothing.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key) >> 4);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

template <typename Slot> size_t t_boxtable<Slot>::distance(size_t i, const void *key) const {
    return (i - home(key)) & (slots_.size() - 1);
}

template <typename Slot> t_jbox *t_boxtable<Slot>::find(const void *key) const {
    if (!key || slots_.empty()) return nullptr;
    size_t i = where(key);
    return i == kNowhere ? nullptr : slots_[i].value();
}

template <typename Slot> void t_boxtable<Slot>::place(Slot carried) {
    size_t i = home(carried.key);
    for (size_t d = 0;; ++d, i = next(i)) {
        Slot &s = slots_[i];
        if (!s.key) {
            s = carried;
            return;
        }
        if (size_t held = distance(i, s.key); held < d) {
            std::swap(s, carried);
            d = held;
        }
    }
}

template <typename Slot> void t_boxtable<Slot>::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{});
    for (const Slot &s : old)
        if (s.key) place(s);
}

template <typename Slot> size_t t_boxtable<Slot>::where(const void *key) const {
    size_t i = home(key);
    for (size_t d = 0;; ++d, i = next(i)) {
        const void *held = slots_[i].key;
        if (held == key) return i;
        // An entry nearer its home than key would be here: key is not in the table.
        if (!held || distance(i, held) < d) return kNowhere;
    }
}

template <typename Slot> void t_boxtable<Slot>::put(const void *key, t_jbox *box) {
    if (!key) return;
    if (size_t i = slots_.empty() ? kNowhere : where(key); i != kNowhere) {
        slots_[i] = Slot::of(key, box);
        return;
    }
    if ((count_ + 1) * 8 > slots_.size() * kFullEighths) grow();
    place(Slot::of(key, box));
    ++count_;
}

template <typename Slot> void t_boxtable<Slot>::erase(const void *key, const t_jbox *box) {
    if (!key || slots_.empty()) return;
    size_t i = where(key);
    if (i == kNowhere || slots_[i].value() != box) return;
    // Moves back every later entry of the run that is not at its home.
    for (size_t j = next(i); slots_[j].key && distance(j, slots_[j].key) > 0; j = next(j)) {
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --count_;
}

template class t_boxtable<t_boxpair>;

bool t_boxids::holds(const void *object) const {
    if (!object || !liveobject_contains(object)) return false;
    if (sysmem_ptrsize(const_cast<void *>(object)) < sizeof(t_jbox)) return false;
    const t_symbol *id = static_cast<const t_jbox *>(object)->b_id;
    return id && ids_.find(id) == object;
}
