// watchpoint history: the class "history", a fixed ring of atoms, and its texts.
#include "tools/history.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps the last atoms added in a ring of fixed capacity, where start is the oldest atom's slot
// and count the number held. Adding fills the slots in order, then overwrites the oldest. The text
// functions copy atoms out of the ring into a plain array for atom_gettext. history_initclass must
// run before history_new, which allocates from g_class.
t_class *g_class = nullptr;

void history_free(t_history *x) {
    sysmem_freeptr(x->buffer);
}

// The atom i places after the oldest.
const t_atom &history_at(const t_history *x, t_atom_long i) {
    return x->buffer[(x->start + i) % x->capacity];
}

// The newest n atoms, oldest first.
std::vector<t_atom> history_newest(const t_history *x, t_atom_long n) {
    // Needs n from 0 to count; a larger n would start at a negative place.
    std::vector<t_atom> atoms;
    for (t_atom_long i = x->count - n; i < x->count; ++i)
        atoms.push_back(history_at(x, i));
    return atoms;
}

} // namespace

void history_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("history", nullptr, as_method(history_free), sizeof(t_history), nullptr, 0);
        class_register(gensym("nobox"), c);
        g_class = c;
    });
}

t_history *history_new(t_atom_long capacity) {
    // Also keeps the capacity from being 0, which history_at and history_add divide by.
    if (capacity < 1) capacity = kHistoryCapacity;
    auto *x = static_cast<t_history *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->buffer = static_cast<t_atom *>(
        sysmem_newptrclear(static_cast<t_ptr_size>(capacity * sizeof(t_atom))));
    if (!x->buffer) {
        object_free(x);
        return nullptr;
    }
    x->capacity = capacity;
    return x;
}

void history_add(t_history *x, t_atom_long count, const t_atom *atoms) {
    for (t_atom_long i = 0; i < count; ++i) {
        // True only until the ring is full, as start leaves 0 only then. With capacity 3, adding
        // 1, 2, 3, 4 leaves 4, 2, 3 in the slots and start at 1.
        if (x->start + x->count < x->capacity) {
            x->buffer[x->start + x->count++] = atoms[i];
            continue;
        }
        x->buffer[x->start] = atoms[i];
        x->start = (x->start + 1) % x->capacity;
    }
}

void history_clear(t_history *x) {
    // Both must go to 0: a start left at 1 would cost history_add a slot.
    x->start = x->count = 0;
}

void history_recenttext(t_history *x, char *text) {
    text[0] = 0;
    if (x->count < 2) return;
    std::vector<t_atom> atoms;
    // Skips the newest atom and takes up to three before it, newest first: after 1 to 5 these are
    // 4, 3, 2.
    for (t_atom_long i = 2; i <= std::min<t_atom_long>(x->count, 4); ++i)
        atoms.push_back(history_at(x, x->count - i));
    // The caller's buffer needs at least this much room.
    t_atom_long size = kHistoryRecentMax + 1;
    atom_gettext(static_cast<t_atom_long>(atoms.size()), atoms.data(), &size, &text, 0);
}

t_errcode history_gettext(t_atom_long count, t_history *x, t_atom_long *length, char **text) {
    if (!x || !length || !text) return VEK_ERR_GENERIC;
    // Counts below 1 or beyond what is held mean the whole history.
    if (count < 1 || count > x->count) count = x->count;
    std::vector<t_atom> atoms = history_newest(x, count);
    return atom_gettext(count, atoms.data(), length, text, 0);
}
