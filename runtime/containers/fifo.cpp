// recent-items list: a bounded list of symbols, most recent first, that drops its oldest item.
#include "runtime/containers/fifo_internal.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps a bounded list of items on top of a linklist, newest at index 0. A push inserts at the
// front and, once the size passes the capacity, takes the last item off; moving an item to the
// front is a removal without freeing followed by a push. The chuck field decides, both on eviction
// and when the whole list goes, whether items are merely unlinked or deleted by the list.
t_class *fifo_class;

void fifo_free(t_fifo *x) {
    if (!x->list) return;
    if (x->chuck)
        linklist_chuck(x->list);
    else
        object_free(x->list);
}

void fifo_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("fifo", as_method(fifo_new), as_method(fifo_free), sizeof(t_fifo),
                               nullptr, ATOM_CCALL, 0);
        if (!c) return;
        class_register(gensym("nobox"), c);
        fifo_class = c;
    });
}

// A deleted item is freed by the list, so there is nothing left to hand back.
void *fifo_remove(t_fifo *x, t_atom_long index) {
    // The item is read before it is unlinked, as the index no longer leads to it afterwards.
    void *item = linklist_getindex(x->list, index);
    if (x->chuck) {
        linklist_chuckindex(x->list, index);
        return item;
    }
    linklist_deleteindex(x->list, index);
    return nullptr;
}

t_symbol *fifo_atomsym(const t_atom *a) {
    return a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym : gensym("");
}

} // namespace

t_fifo *fifo_new(t_atom_long capacity) {
    if (capacity < 0) {
        error("fifo_new: negative capacity %d", capacity);
        return nullptr;
    }
    fifo_initclass();
    auto *x = static_cast<t_fifo *>(object_alloc(fifo_class));
    if (!x) return nullptr;
    x->list = linklist_new();
    x->capacity = capacity;
    x->chuck = 1;
    if (x->list) return x;
    // The free method runs here with a null list and returns at once.
    object_free(x);
    return nullptr;
}

void *fifo_push(void *item, t_fifo *x) {
    if (!x) return nullptr;
    linklist_insertindex(x->list, item, 0);
    t_atom_long size = linklist_getsize(x->list);
    // With capacity 3 and three items held, the insert makes 4 and index 3 goes. With capacity 0
    // the item just pushed is itself the last one and leaves at once.
    return size > x->capacity ? fifo_remove(x, size - 1) : nullptr;
}

void *fifo_movetofront(t_fifo *x, void *item) {
    if (!x) return nullptr;
    t_atom_long index = linklist_objptr2index(x->list, item);
    if (index == 0) return nullptr;
    // The item stays in the list, so it is never freed on the way to the front.
    if (index > 0) linklist_chuckindex(x->list, index);
    // A present item has just been unlinked, so the push only restores the old size; an absent one
    // (negative index) makes the list longer and may evict the oldest.
    return fifo_push(item, x);
}

t_errcode fifo_getatoms(t_fifo *x, t_atom_long *ac, t_atom **av) {
    if (!x || !ac || !av) return VEK_ERR_GENERIC;
    if (*ac < 0 && *av) {
        error("fifo_getatoms: negative count %d", *ac);
        return VEK_ERR_GENERIC;
    }
    std::vector<void *> items(linklist_getsize(x->list));
    if (items.empty()) return VEK_ERR_NONE;
    t_atom_long count =
        linklist_makearray(x->list, items.data(), static_cast<t_atom_long>(items.size()));
    // Five items and a caller's count of 3 give the three most recent.
    if (*ac > 0 && *av) {
        count = std::min(count, *ac);
    } else {
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * items.size()));
        if (!*av) return VEK_ERR_GENERIC;
    }
    for (t_atom_long i = 0; i < count; i++)
        atom_setsym(*av + i, static_cast<t_symbol *>(items[i]));
    *ac = count;
    return VEK_ERR_NONE;
}

void fifo_pushatoms(t_atom_long ac, t_atom_long flags, t_fifo *x, const t_atom *av) {
    if (!x) return;
    if (ac < 0 || (ac > 0 && !av)) {
        error("fifo_pushatoms: bad atoms (count %d)", ac);
        return;
    }
    for (t_atom_long k = 0; k < ac; k++) {
        // For atoms a b c the default reads c, b, a, which leaves a in front; FIFO_PUSH_FORWARD
        // leaves c in front.
        t_symbol *s = fifo_atomsym(av + ((flags & FIFO_PUSH_FORWARD) ? k : ac - 1 - k));
        if (flags & FIFO_PUSH_UNIQUE)
            fifo_movetofront(x, s);
        else
            fifo_push(s, x);
    }
}
