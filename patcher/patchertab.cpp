// patcher tabs: the order of tab items by the positions of their patchers' boxes.
#include "patcher/patchertab.h"

#include "patcher/patchertab_internal.h"
#include "vek_jbox.h"

namespace {

// The box holding the tab's patcher, or null.
const t_jbox *tab_box(const void *item) {
    auto *tab = static_cast<const t_patchertabimpl *>(item);
    return tab && tab->t_patcher ? tab->t_patcher->p_box : nullptr;
}

} // namespace

// A tab without a box goes first: before any other, and after none.
t_atom_long patchertab_compare(void *first, void *second) {
    const t_jbox *a = tab_box(first);
    const t_jbox *b = tab_box(second);
    if (!a) return 1;
    if (!b) return 0;
    const t_rect &ra = a->b_patching_rect;
    const t_rect &rb = b->b_patching_rect;
    return rb.x > ra.x || (rb.x == ra.x && rb.y > ra.y) ? 1 : 0;
}
