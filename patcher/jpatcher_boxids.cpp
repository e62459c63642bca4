// the patcher's index of boxes by id: linear probing, and removal that moves later entries of a
// run back, so that no removed marks are left to lengthen searches.
#include "patcher/jpatcher_boxids.h"

namespace {

constexpr size_t kFirstSize = 64;

} // namespace

size_t t_boxids::home(const t_symbol *id) const {
    // Symbols are records of at least 16 bytes: the low bits carry nothing.
    auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id) >> 4);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

t_jbox *t_boxids::find(const t_symbol *id) const {
    if (!id || slots_.empty()) return nullptr;
    for (size_t i = home(id);; i = next(i)) {
        const Slot &s = slots_[i];
        if (s.id == id) return s.box;
        if (!s.id) return nullptr;
    }
}

void t_boxids::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{});
    for (const Slot &s : old) {
        if (!s.id) continue;
        size_t i = home(s.id);
        while (slots_[i].id)
            i = next(i);
        slots_[i] = s;
    }
}

void t_boxids::put(t_symbol *id, t_jbox *box) {
    if (!id) return;
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = home(id);
    for (; slots_[i].id; i = next(i)) {
        if (slots_[i].id == id) {
            slots_[i].box = box;
            return;
        }
    }
    slots_[i] = {id, box};
    ++count_;
}

void t_boxids::erase(const t_symbol *id, const t_jbox *box) {
    if (!id || slots_.empty()) return;
    size_t i = home(id);
    for (; slots_[i].id != id; i = next(i))
        if (!slots_[i].id) return;
    if (slots_[i].box != box) return;
    // Moves back every later entry of the run that may live in the freed slot.
    for (size_t j = next(i);; j = next(j)) {
        if (!slots_[j].id) break;
        size_t h = home(slots_[j].id);
        bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
        if (movable) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = Slot{};
    --count_;
}
