// eventcontext: each thread's current event-context record.
#include "vek_eventcontext.h"

#include "runtime/core/eventcontext_internal.h"

#include <utility>

#include "vek_sysmem.h"

namespace {

thread_local t_eventcontext *t_current = nullptr;

} // namespace

t_eventcontext *eventcontext_new(t_atom_long kind, t_atom_long variant, t_object *object) {
    auto *record = static_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
    if (!record) return nullptr;
    record->kind = kind;
    record->variant = variant;
    record->object = object;
    return record;
}

// Only swaps the current record: the caller must store the returned one in record->previous, which
// eventcontext_pop goes back to.
t_eventcontext *eventcontext_push(t_eventcontext *record) {
    return std::exchange(t_current, record);
}

t_eventcontext *eventcontext_get() {
    return t_current;
}

// Frees the record it takes off, so nobody may keep a pointer to it.
void eventcontext_pop() {
    t_eventcontext *record = t_current;
    if (!record) return;
    t_current = record->previous;
    sysmem_freeptr(record);
}

// Reaches this thread's chain only; records of other threads keep the object.
void eventcontext_forgetobject(const t_object *x) {
    for (t_eventcontext *e = t_current; e; e = e->previous)
        if (e->object == x) e->object = nullptr;
}
