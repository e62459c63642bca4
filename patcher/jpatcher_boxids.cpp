// the patcher's tables of boxes: linear probing, and removal that moves later entries of a run
// back, so that no removed marks are left to lengthen searches.
#include "patcher/jpatcher_boxids.h"

namespace {

constexpr size_t kFirstSize = 64;

} // namespace

template <typename Slot> size_t t_boxtable<Slot>::home(const void *key) const {
    // Keys are records of at least 16 bytes: the low bits carry nothing.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key) >> 4);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

template <typename Slot> t_jbox *t_boxtable<Slot>::find(const void *key) const {
    if (!key || slots_.empty()) return nullptr;
    for (size_t i = home(key);; i = next(i)) {
        const Slot &s = slots_[i];
        if (s.key == key) return s.value();
        if (!s.key) return nullptr;
    }
}

template <typename Slot> void t_boxtable<Slot>::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{});
    for (const Slot &s : old) {
        if (!s.key) continue;
        size_t i = home(s.key);
        while (slots_[i].key)
            i = next(i);
        slots_[i] = s;
    }
}

template <typename Slot> void t_boxtable<Slot>::put(const void *key, t_jbox *box) {
    if (!key) return;
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = home(key);
    for (; slots_[i].key; i = next(i)) {
        if (slots_[i].key == key) {
            slots_[i] = Slot::of(key, box);
            return;
        }
    }
    slots_[i] = Slot::of(key, box);
    ++count_;
}

template <typename Slot> void t_boxtable<Slot>::erase(const void *key, const t_jbox *box) {
    if (!key || slots_.empty()) return;
    size_t i = home(key);
    for (; slots_[i].key != key; i = next(i))
        if (!slots_[i].key) return;
    if (slots_[i].value() != box) return;
    // Moves back every later entry of the run that may live in the freed slot.
    for (size_t j = next(i);; j = next(j)) {
        if (!slots_[j].key) break;
        size_t h = home(slots_[j].key);
        bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
        if (movable) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = Slot{};
    --count_;
}

template class t_boxtable<t_boxpair>;
template class t_boxtable<t_boxself>;
