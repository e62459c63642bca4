// box chains that change at run time: an object's added or removed inlets and outlets, the
// inlets and outlets of a box showing a patcher ordered by its inlet and outlet boxes, the
// cords renumbered after either, whether a cord may connect, and the width the iolets need.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/inout.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

t_inlet **link_of(t_inlet *i) {
    return &i->i_next;
}

t_outlet **link_of(t_outlet *o) {
    return &o->o_next;
}

t_jbox *box_of_owner(t_object *owner) {
    t_object *box = nullptr;
    if (!owner || object_obex_lookup(owner, JSYM("#B"), &box) != VEK_ERR_NONE) return nullptr;
    return reinterpret_cast<t_jbox *>(box);
}

// The inlet box behind an inlet record: the owner of the outlet the record feeds.
t_jbox *iolet_box(t_inlet *i) {
    t_object *target = i->i_target;
    if (!target || !outlet_isoutlet(target)) return nullptr;
    return box_of_owner(reinterpret_cast<t_outlet *>(target)->o_owner);
}

// The outlet box behind an outlet record: the owner of the inlet that feeds it.
t_jbox *iolet_box(t_outlet *o) {
    return o->o_source ? box_of_owner(o->o_source->i_owner) : nullptr;
}

// The patching x of the record's box; NaN (never at or right of anything) without one.
template <typename T> double x_of(T *record) {
    t_jbox *b = iolet_box(record);
    return b ? b->b_patching_rect.x : std::numeric_limits<double>::quiet_NaN();
}

// Moves the record before the first one whose box lies at or right of its own; false when the
// record is not in the chain.
template <typename T> bool reorder(T **head, T *moved) {
    T **slot = head;
    while (*slot && *slot != moved)
        slot = link_of(*slot);
    if (!*slot) return false;
    *slot = *link_of(moved);
    const double x = x_of(moved);
    slot = head;
    while (*slot && !(x_of(*slot) >= x))
        slot = link_of(*slot);
    *link_of(moved) = *slot;
    *slot = moved;
    return true;
}

bool holds_container(t_object *o) {
    return o->o_inlet &&
           object_classname(reinterpret_cast<t_object *>(o->o_inlet)) == JSYM("obex_container");
}

// The cords of the box's patcher that end (start) at the box, renumbered.
void renumber(t_jbox *b, bool inlets, bool outlets) {
    t_jpatcher *p = b->b_patcher;
    if (!p) return;
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(p->p_lines)) {
        if (!object_valid(&l->ob)) continue;
        if (inlets && l->box2 == b) jpatchline_updateinletnum(&l->ob, 1);
        if (outlets && object_valid(&l->ob) && l->box1 == b) jpatchline_updateoutletnum(&l->ob, 1);
    }
}

void announce(t_jbox *b) {
    if (b->b_patcher) jpatcher_boxnotify(b, JSYM("inletoutlet"), b->b_patcher);
    jbox_redraw(b);
}

// Whether the outlet may join the inlet: the outlet system, then the source object's
// "connectionaccept" when both boxes hold an object.
bool pair_allowed(t_jbox *out, t_atom_long n, t_jbox *in, t_atom_long m, bool ask) {
    auto *outlet = static_cast<t_outlet *>(jbox_getoutlet(out, n));
    void *inlet = jbox_getinlet(in, m);
    if (!outlet || !inlet || !outlet_canadd(outlet, static_cast<t_object *>(inlet))) return false;
    t_object *from = out->b_firstin, *to = in->b_firstin;
    method accept = ask && from && to ? zgetfn(from, JSYM("connectionaccept")) : nullptr;
    if (!accept) return true;
    using t_accept = t_ptr_int (*)(t_object *, t_object *, t_ptr_int, t_ptr_int, void *, void *);
    return method_as<t_accept>(accept)(from, to, n, m, outlet, inlet) != 0;
}

} // namespace

void jbox_dynlet_update(t_jbox *b) {
    if (!b) return;
    jbox_updateiolets(b);
    renumber(b, true, true);
    announce(b);
}

void jbox_inletmoved(void *inlet, t_jbox *box) {
    t_object *o = box ? box->b_firstin : nullptr;
    if (!o || !inlet || holds_container(o)) return;
    t_inlet *oldhead = o->o_inlet;
    if (!reorder(&o->o_inlet, static_cast<t_inlet *>(inlet))) return;
    t_inlet *head = o->o_inlet;
    if (head != oldhead && oldhead && !head->i_extras) // the first inlet holds the extras
        head->i_extras = std::exchange(oldhead->i_extras, nullptr);
    jbox_updateiolets(box);
    renumber(box, true, false);
    announce(box);
}

void jbox_outletmoved(void *outlet, t_jbox *box) {
    t_object *o = box ? box->b_firstin : nullptr;
    if (!o || !outlet || !reorder(&o->o_outlet, static_cast<t_outlet *>(outlet))) return;
    jbox_updateiolets(box);
    renumber(box, false, true);
    announce(box);
}

t_atom_long jbox_canconnect(t_jbox *outbox, t_atom_long n, t_jbox *inbox, t_atom_long m) {
    if (!outbox || !inbox || outbox == inbox) return 0;
    const t_atom_long ins = jbox_countinlets(inbox), outs = jbox_countoutlets(outbox);
    if (ins == 0 || outs == 0) return 0;
    if (n >= 0 && m >= 0) return pair_allowed(outbox, n, inbox, m, true) ? -1 : 0;
    for (t_atom_long i = n >= 0 ? n : 0; i < (n >= 0 ? n + 1 : outs); ++i)
        for (t_atom_long j = m >= 0 ? m : 0; j < (m >= 0 ? m + 1 : ins); ++j)
            if (pair_allowed(outbox, i, inbox, j, false)) return -1;
    return 0;
}

double jbox_minwidthforiolets(t_jbox *b) {
    t_jpatcher *p = b ? b->b_patcher : nullptr;
    if (!p) return 0;
    const double c = static_cast<double>(std::max(jbox_countinlets(b), jbox_countoutlets(b)));
    const double w = p->p_inlettargetwidth;
    return c * w + 2 * p->p_inletinset + w * 0.5 * (c - 1);
}
