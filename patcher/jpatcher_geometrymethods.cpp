// jpatcher geometry methods: the box under a point ("hittest"), the span of boxes ("boxspan"),
// the boxes nearest below a box ("getneighbors") and the boxes reached downstream of a set of
// boxes ("findconnected"), all called directly with native arguments.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "patcher/boxgeometry_internal.h"
#include "patcher/jpatchline_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The cast drops the signature, so the compiler cannot check that senders of a message pass what
// its function takes. Changing the parameters of a function below means changing its senders too.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Filter for jpatcher_filterboxatoms; data must point to a bool. Hidden boxes and those that
// ignore clicks are left out in either case, background boxes only while that bool is true.
t_atom_long clickable(t_object *o, void *data) {
    const bool bglocked = *static_cast<bool *>(data);
    return !jbox_get_hidden(o) && !jbox_get_ignoreclick(o) && !(bglocked && jbox_get_background(o));
}

void *hittest(t_jpatcher *x, t_object *view, double px, double py, t_atom_long *part,
              t_object **box, t_atom_long *index) {
    // The results are reset before anything can fail, so an early return reads as a hit on
    // nothing. Each of the three pointers may be null.
    if (part) *part = JBOX_HIT_NOTHING;
    if (index) *index = 0;
    if (box) *box = nullptr;
    t_atom *atoms = nullptr;
    t_atom_long n = 0;
    t_errcode err = jpatcher_getboxatoms(&atoms, &x->p_ob, &n);
    if (err != VEK_ERR_NONE) return jpatcher_result(err);
    bool bglocked = x->p_bglocked != 0;
    // Filtering comes before the search so that a box that cannot be clicked does not cover one
    // behind it. The call updates n, which then counts the boxes left.
    if (n > 0) jpatcher_filterboxatoms(atoms, clickable, &bglocked, &n);
    t_object *found = nullptr;
    jpatcher_nearestbox(view, &x->p_ob, n, atoms, &found, px, py);
    if (atoms) sysmem_freeptr(atoms);
    t_atom_long kind = JBOX_HIT_NOTHING, at = 0;
    // jpatcher_nearestbox also answers with a box the point lies outside of. Which part was hit,
    // if any, is therefore asked of the box itself.
    if (found) jbox_hittest_view(reinterpret_cast<t_jbox *>(found), view, &kind, &at, px, py);
    if (part) *part = kind;
    if (index) *index = at;
    if (box) *box = found;
    return jpatcher_result(VEK_ERR_NONE);
}

void *boxspan(t_jpatcher *x, t_object *view, t_atom_long count, const t_atom *atoms, t_rect *span) {
    return jpatcher_result(jpatcher_boxspan(&x->p_ob, view, count, atoms, span));
}

// The list ends at a null pointer or at the empty symbol, whichever comes first; a null list
// excludes nothing. Symbols are unique per name, so comparing pointers is enough.
bool excluded_class(t_jbox *b, t_symbol **excluded) {
    t_symbol *name = object_classname(jbox_get_object(&b->b_ob));
    for (t_symbol **s = excluded; s && *s && *s != gensym(""); ++s)
        if (*s == name) return true;
    return false;
}

struct Held {
    t_jbox *box;
    double distance;
};

// Once n are held, a candidate takes the place of the farthest held box farther than it.
void hold(std::vector<Held> &held, size_t n, Held c) {
    if (held.size() < n) {
        held.push_back(c);
        return;
    }
    // With boxes at 5 and 9 held and n = 2, a candidate at 7 replaces the one at 9, while one at
    // 12 is dropped. A candidate at an equal distance does not displace a held box.
    Held *farthest = nullptr;
    for (Held &h : held)
        if (h.distance > c.distance && (!farthest || h.distance > farthest->distance))
            farthest = &h;
    if (farthest) *farthest = c;
}

void *getneighbors(t_jpatcher *x, t_jbox *box, t_atom_long flags, t_atom_long n,
                   t_symbol **excluded, t_atom_long *count, t_atom **atoms) {
    if (!box || !count || !atoms) return jpatcher_result(VEK_ERR_GENERIC);
    const t_rect &from = box->b_patching_rect;
    // Distances run from the middle of this box's bottom edge to the middle of each candidate's
    // top edge.
    const double refx = from.x + from.width / 2, refy = from.y + from.height;
    std::vector<Held> held;
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (b == box || n <= 0) continue;
        // Boxes without inlets are considered only if bit 1 of flags is set.
        if ((!(flags & 1) && jbox_countinlets(b) == 0) || excluded_class(b, excluded)) continue;
        const t_rect &r = b->b_patching_rect;
        // Horizontal and vertical distances are added after each is cut to a whole number. From a
        // box at (100, 100), 50 by 20, the reference is (125, 120); a box at (110, 150), 40 wide,
        // has its top middle at (130, 150) and so a distance of 30 + 5 = 35.
        const double d =
            std::fabs(std::trunc(r.y - refy)) + std::fabs(std::trunc(r.x + r.width / 2 - refx));
        hold(held, static_cast<size_t>(n), {b, d});
    }
    // The order is that of the held slots, not of distance, because a replacement takes over the
    // slot of the box it displaces.
    std::vector<t_object *> found;
    for (const Held &h : held)
        found.push_back(&h.box->b_ob);
    *atoms = boxgeom_newatoms(found, count);
    return jpatcher_result(VEK_ERR_NONE);
}

// The marks are a temp pass of their own, so the marks of passes around it stay.
void *findconnected(t_jpatcher *x, t_atom_long count, t_atom *given, t_atom_long *outcount,
                    t_atom **out) {
    if (!outcount || !out || (count > 0 && !given)) return jpatcher_result(VEK_ERR_GENERIC);
    *outcount = 0;
    *out = nullptr;
    if (!x->p_lines) return jpatcher_result(VEK_ERR_GENERIC);
    // Cords indexed by sending box, so that following a box costs a lookup instead of a pass over
    // all the cords. Cords lacking either end are left out.
    std::unordered_multimap<t_jbox *, t_jbox *> receivers;
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(x->p_lines))
        if (l->box1 && l->box2) receivers.emplace(l->box1, l->box2);
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    // The marks serve as the visited set: the given boxes are marked first and the search starts
    // from whatever carries a mark.
    jpatcher_box_marktemp(count, given, x);
    std::vector<t_jbox *> pending;
    for (t_jbox *b : jpatcher_boxes(x))
        if (jpatcher_box_istemp(b, x)) pending.push_back(b);
    while (!pending.empty()) {
        t_jbox *from = pending.back();
        pending.pop_back();
        auto [first, last] = receivers.equal_range(from);
        for (auto r = first; r != last; ++r)
            if (!jpatcher_box_istemp(r->second, x)) {
                // Marked when queued, not when taken off, so a box enters pending at most once and
                // a feedback loop of cords still comes to an end.
                r->second->b_mark |= x->p_tempmask;
                pending.push_back(r->second);
            }
    }
    // Collected by walking the box list again, so the result is in list order rather than the
    // order of discovery, and includes the given boxes themselves.
    std::vector<t_object *> marked;
    for (t_jbox *b : jpatcher_boxes(x))
        if (jpatcher_box_istemp(b, x)) marked.push_back(&b->b_ob);
    // The marks must be gone and the pass popped before returning, to balance the push above;
    // p_tempmask is the patcher's shared state.
    jpatcher_box_cleartemp(x);
    jpatcher_box_poptemp(x);
    *out = boxgeom_newatoms(marked, outcount);
    return jpatcher_result(VEK_ERR_NONE);
}

} // namespace

void jpatcher_addgeometrymethods(t_class *c) {
    class_addmethod(c, fn(hittest), "hittest", ATOM_CCALL, 0);
    class_addmethod(c, fn(boxspan), "boxspan", ATOM_CCALL, 0);
    class_addmethod(c, fn(getneighbors), "getneighbors", ATOM_CCALL, 0);
    class_addmethod(c, fn(findconnected), "findconnected", ATOM_CCALL, 0);
}
