// post ring: a fixed ring of posted texts under the rings' one spin lock, with the overflow flag
// that drops every post from the moment the ring is full until the drain has taken its last entry.
#include "tools/postring.h"

#include <cstring>
#include <mutex>

#include "runtime/host/liveobjects.h"
#include "vek_sysmem.h"

namespace {

// The poster when it still is an allocated object, else null.
t_object *postring_liveposter(t_object *x) {
    return x && liveobject_contains(x) && x->o_magic == VEK_OBJECT_MAGIC ? x : nullptr;
}

t_atom_long postring_next(const t_postring *r, t_atom_long index) {
    return index + 1 == r->capacity ? 0 : index + 1;
}

} // namespace

SpinLock &postring_lock() {
    // A cache line of its own, so that no other thread's writes nearby take the line from a
    // poster; nothing to destroy, so threads still running at exit may post.
    alignas(64) static constinit SpinLock lock;
    return lock;
}

bool postring_init(t_postring *r) {
    r->entries = static_cast<t_postentry *>(
        sysmem_newptrclear(static_cast<t_ptr_size>(kPostRingCapacity * sizeof(t_postentry))));
    if (!r->entries) return false;
    r->capacity = kPostRingCapacity;
    r->read = r->write = r->count = 0;
    r->overflow = 0;
    return true;
}

void postring_free(t_postring *r) {
    if (!r->entries) return;
    for (t_atom_long i = 0, at = r->read; i < r->count; ++i, at = postring_next(r, at))
        sysmem_freeptr(r->entries[at].text);
    sysmem_freeptr(r->entries);
    r->entries = nullptr;
    r->count = 0;
}

char *postring_copytext(const char *text) {
    size_t length = std::strlen(text);
    if (length && text[length - 1] == '\n') --length;
    char *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(length + 1)));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool postring_push(t_postring *r, const t_postentry &entry) {
    if (r->overflow || r->count >= r->capacity) {
        r->overflow = 1;
        return false;
    }
    r->entries[r->write] = entry;
    r->write = postring_next(r, r->write);
    ++r->count;
    return true;
}

t_atom_long postring_take(t_postring *r, t_postentry *out, bool *report) {
    *report = false;
    std::lock_guard<SpinLock> guard(postring_lock());
    if (r->count == 0) return -1;
    *out = r->entries[r->read];
    r->entries[r->read].text = nullptr;
    out->poster = postring_liveposter(out->poster);
    r->read = postring_next(r, r->read);
    --r->count;
    if (r->count == 0 && r->overflow) {
        r->overflow = 0;
        *report = true;
    }
    return 0;
}

t_atom_long postring_count(t_postring *r) {
    std::lock_guard<SpinLock> guard(postring_lock());
    return r->count;
}
