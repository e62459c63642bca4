// jpatcher box arrays: all boxes of a patcher as object atoms, the filters that keep some of
// them in place, the attribute query and the sorts by place and by z-order.
#include <algorithm>
#include <unordered_map>

#include "patcher/boxgeometry_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jpatcher.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Serves both cord filters: iolet is an outlet of the box for receives_from and an inlet of it for
// sends_to.
struct Connect {
    t_jbox *box;
    t_atom_long iolet;
};

// The fixed box is the source here and the candidate the destination; sends_to swaps the two. The
// candidate's own end is passed as -1, since the filter names no inlet for it.
t_atom_long receives_from(t_object *candidate, void *data) {
    auto *c = static_cast<Connect *>(data);
    return jbox_canconnect(c->box, c->iolet, reinterpret_cast<t_jbox *>(candidate), -1);
}

t_atom_long sends_to(t_object *candidate, void *data) {
    auto *c = static_cast<Connect *>(data);
    return jbox_canconnect(reinterpret_cast<t_jbox *>(candidate), -1, c->box, c->iolet);
}

struct Area {
    t_symbol *attr;
    t_rect r;
};

// The comparisons are strict, so boxes that only touch the area are left out: with an area at x 0
// and width 10, a box at x 10 fails because 10 < 10 is false. An area without width or height
// meets no box.
t_atom_long intersects(t_object *candidate, void *data) {
    const auto *a = static_cast<Area *>(data);
    const t_rect &r = a->r;
    t_rect b{};
    if (!boxgeom_rect(candidate, a->attr, &b) || r.width <= 0 || r.height <= 0) return 0;
    return b.x < r.x + r.width && b.y < r.y + r.height && r.x < b.x + b.width &&
           r.y < b.y + b.height;
}

// Only the origin of r is read, as the point. Left and top edges belong to the box, right and
// bottom edges do not: a box at x 10 with width 20 holds 10 but not 30, so boxes lying edge to
// edge never both claim a point.
t_atom_long contains(t_object *candidate, void *data) {
    const auto *a = static_cast<Area *>(data);
    t_rect b{};
    if (!boxgeom_rect(candidate, a->attr, &b)) return 0;
    return b.x <= a->r.x && a->r.x < b.x + b.width && b.y <= a->r.y && a->r.y < b.y + b.height;
}

t_atom_long passes(t_object *candidate, void *data) {
    return jpatcher_queryattr(candidate, static_cast<t_jpatcher_attrquery *>(data));
}

struct Excluded {
    t_jpatcher *patcher;
};

// Drops a candidate only when it is both marked and in this patcher's box list; a box of another
// patcher stays in the array even when its temp bit is set.
t_atom_long not_marked(t_object *candidate, void *data) {
    t_jpatcher *x = static_cast<Excluded *>(data)->patcher;
    auto *b = reinterpret_cast<t_jbox *>(candidate);
    return !(jpatcher_box_istemp(b, x) && boxgeom_zindex(x, candidate) >= 0);
}

// The filters' common checks: -1 for a missing argument, 0 for an empty array (nothing to do),
// else the predicate's filter.
t_errcode filter(t_atom *atoms, t_atom_long *count, bool present, t_jpatcher_boxpredicate keep,
                 void *data) {
    // The count is tested before the atoms, so an empty array may come with a null pointer; null
    // atoms with a positive count are refused by jpatcher_filterboxatoms.
    if (!count || !present) return VEK_ERR_GENERIC;
    if (*count <= 0) return VEK_ERR_NONE;
    return jpatcher_filterboxatoms(atoms, keep, data, count);
}

// Types must match first, so the long 1 and the float 1.0 differ. Floats are compared in single
// precision, which lets a value stored as a 32-bit float equal the double it was set from. Other
// types are equal by type alone.
bool same_atom(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case ATOM_LONG: return a.a_value.w_long == b.a_value.w_long;
    case ATOM_FLOAT:
        return static_cast<float>(a.a_value.w_float) == static_cast<float>(b.a_value.w_float);
    case ATOM_SYM: return a.a_value.w_sym == b.a_value.w_sym;
    case ATOM_OBJ: return a.a_value.w_obj == b.a_value.w_obj;
    default: return true;
    }
}

// The less-than test of one value; false with a post for a value that is not a number.
bool less_than(const t_atom &value, const t_atom &limit) {
    const bool numbers = (value.a_type == ATOM_LONG || value.a_type == ATOM_FLOAT) &&
                         (limit.a_type == ATOM_LONG || limit.a_type == ATOM_FLOAT);
    if (!numbers) {
        post("jpatcher_queryattr: not meaningful on this data type");
        return false;
    }
    // Two longs are compared as integers, so large values lose no digits to a float conversion; a
    // mixed pair is compared as floats.
    if (value.a_type == ATOM_LONG && limit.a_type == ATOM_LONG)
        return value.a_value.w_long < limit.a_value.w_long;
    return atom_getfloat(&value) < atom_getfloat(&limit);
}

// Expects op 0 (equal, item by item) or -1 (less than); jpatcher_queryattr has already turned op 1
// into a negated -1. Arrays of different length fail either test.
bool test(const t_jpatcher_attrquery *q, t_atom_long n, const t_atom *values, int32_t op) {
    if (n != q->q_count) return false;
    if (op == 0) {
        for (t_atom_long i = 0; i < n; ++i)
            if (!same_atom(values[i], q->q_values[i])) return false;
        return true;
    }
    if (op != -1) {
        post("jpatcher_queryattr: unknown attr_op");
        return false;
    }
    if (n != 1) {
        post("jpatcher_queryattr: can't test array attr in this way");
        return false;
    }
    return less_than(values[0], q->q_values[0]);
}

// A merge sort that takes the left item when compare answers nonzero: any answer of compare
// leaves every item in the array once.
void merge_sort(std::vector<t_object *> &v, std::vector<t_object *> &scratch, size_t lo, size_t hi,
                t_jpatcher_boxcompare compare) {
    // The range is half open, lo included and hi not, and scratch must be at least as long as v.
    // Ranges of zero or one item end the recursion.
    if (hi - lo < 2) return;
    const size_t mid = lo + (hi - lo) / 2;
    merge_sort(v, scratch, lo, mid, compare);
    merge_sort(v, scratch, mid, hi, compare);
    size_t i = lo, j = mid, k = lo;
    // With a compare that answers nonzero for equal items, as compare_on does, ties take the left
    // item first and so keep their earlier order.
    while (i < mid && j < hi)
        scratch[k++] = compare(v[i], v[j]) ? v[i++] : v[j++];
    while (i < mid)
        scratch[k++] = v[i++];
    while (j < hi)
        scratch[k++] = v[j++];
    for (k = lo; k < hi; ++k)
        v[k] = scratch[k];
}

// Both rects start at zero, so a null box sorts as if it lay at 0. The test is <= rather than < to
// keep merge_sort stable for boxes at the same position.
t_atom_long compare_on(t_object *a, t_object *b, const char *attr, bool vertical) {
    t_rect ra{}, rb{};
    boxgeom_rect(a, gensym(attr), &ra);
    boxgeom_rect(b, gensym(attr), &rb);
    return vertical ? ra.y <= rb.y : ra.x <= rb.x;
}

} // namespace

// Without a view the answer is the patching rect.
t_symbol *boxgeom_rectattr(t_object *view) {
    const bool presentation = view && object_attr_getlong(view, gensym("presentation"));
    return gensym(presentation ? "presentation_rect" : "patching_rect");
}

bool boxgeom_rect(t_object *box, t_symbol *attr, t_rect *r) {
    return box && jbox_get_rect_for_sym(box, attr, r) == VEK_ERR_NONE;
}

t_object *boxgeom_object(const t_atom *a) {
    return a && a->a_type == ATOM_OBJ ? a->a_value.w_obj : nullptr;
}

// The caller owns the block and frees it with sysmem_freeptr. The count grows as atoms are
// written, so it is 0 whenever null is returned.
t_atom *boxgeom_newatoms(const std::vector<t_object *> &objects, t_atom_long *count) {
    *count = 0;
    if (objects.empty()) return nullptr;
    auto *atoms = static_cast<t_atom *>(
        sysmem_newptr(static_cast<t_atom_long>(objects.size() * sizeof(t_atom))));
    if (!atoms) return nullptr;
    for (t_object *o : objects)
        atom_setobj(atoms + (*count)++, o);
    return atoms;
}

// A higher index is nearer the front. A missing patcher, box list or box gives -1, the same as a
// box that is not in the list.
t_atom_long boxgeom_zindex(t_jpatcher *x, t_object *box) {
    return x && x->p_boxes && box ? linklist_objptr2index(x->p_boxes, box) : -1;
}

// A patcher without boxes gives a null array and a count of 0, and that is not an error.
t_errcode jpatcher_getboxatoms(t_atom **atoms, t_object *patcher, t_atom_long *count) {
    if (!atoms || !count || !patcher) return VEK_ERR_GENERIC;
    std::vector<t_object *> boxes;
    for (t_jbox *b : jpatcher_boxes(boxgeom_patcher(patcher)))
        boxes.push_back(&b->b_ob);
    *atoms = boxgeom_newatoms(boxes, count);
    return VEK_ERR_NONE;
}

// Compacts in place: kept never runs ahead of i, so no atom is overwritten before it is read. If
// the atoms at 0, 2 and 4 of five pass, they end up in slots 0, 1 and 2 and the count becomes 3.
// Atoms that hold no object are dropped without asking the predicate, and the order is kept.
t_errcode jpatcher_filterboxatoms(t_atom *atoms, t_jpatcher_boxpredicate predicate, void *data,
                                  t_atom_long *count) {
    if (!atoms || !predicate || !count) return VEK_ERR_GENERIC;
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < *count; ++i) {
        t_object *o = boxgeom_object(atoms + i);
        if (o && predicate(o, data)) atoms[kept++] = atoms[i];
    }
    *count = kept;
    return VEK_ERR_NONE;
}

t_errcode jpatcher_filter_canreceive(t_atom *atoms, t_atom_long *count, t_object *patcher,
                                     t_object *box, t_atom_long outlet) {
    Connect c{reinterpret_cast<t_jbox *>(box), outlet};
    return filter(atoms, count, patcher && box, receives_from, &c);
}

t_errcode jpatcher_filter_cansend(t_atom *atoms, t_atom_long *count, t_object *patcher,
                                  t_object *box, t_atom_long inlet) {
    Connect c{reinterpret_cast<t_jbox *>(box), inlet};
    return filter(atoms, count, patcher && box, sends_to, &c);
}

t_errcode jpatcher_filter_intersecting(t_atom *atoms, t_atom_long *count, t_symbol *rectattr,
                                       t_object *patcher, const t_rect *r) {
    // The area is built before the arguments are checked, so a null r needs a stand-by rect here;
    // filter then returns the error before any box is tested.
    Area a{rectattr, r ? *r : t_rect{}};
    return filter(atoms, count, rectattr && patcher && r, intersects, &a);
}

t_errcode jpatcher_filter_containing(t_atom *atoms, t_atom_long *count, t_symbol *rectattr,
                                     t_object *patcher, const t_pt *point) {
    Area a{rectattr, point ? t_rect{point->x, point->y, 0, 0} : t_rect{}};
    return filter(atoms, count, rectattr && patcher && point, contains, &a);
}

t_errcode jpatcher_filter_byattr(t_atom *atoms, t_atom_long *count, const t_atom *value,
                                 t_symbol *attr, t_object *patcher) {
    // An equality query for exactly one value, so an attribute holding several values, such as a
    // rect, never matches. The cast is harmless because the query only reads the value.
    t_jpatcher_attrquery q{attr, 0, 0, 1, const_cast<t_atom *>(value)};
    return filter(atoms, count, value && attr && patcher, passes, &q);
}

t_errcode jpatcher_filter_excluding(t_atom *atoms, const t_atom *excluded, t_object *patcher,
                                    t_atom_long excludedcount, t_atom_long *count) {
    if (!count || !patcher || (excludedcount > 0 && !excluded)) return VEK_ERR_GENERIC;
    if (*count <= 0) return VEK_ERR_NONE;
    t_jpatcher *x = boxgeom_patcher(patcher);
    Excluded e{x};
    // The temp bits sit in the boxes and are shared with other users, so the current ones are
    // pushed before clearing and popped after filtering. Keep any new return out of the stretch
    // between push and pop, or the stack goes out of step.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    // Marking only sets bits in the boxes the atoms name.
    jpatcher_box_marktemp(excludedcount, const_cast<t_atom *>(excluded), x);
    t_errcode err = jpatcher_filterboxatoms(atoms, not_marked, &e, count);
    jpatcher_box_poptemp(x);
    return err;
}

t_atom_long jpatcher_queryattr(t_object *box, const t_jpatcher_attrquery *query) {
    if (!box || !query || !query->q_attr || (query->q_count > 0 && !query->q_values)) return 0;
    t_atom_long n = 0;
    t_atom *values = nullptr;
    // An attribute that cannot be read gives 0 even for a negated query: "not equal" still
    // requires that the box has the attribute.
    if (object_attr_getvalueof(box, query->q_attr, &n, &values) != VEK_ERR_NONE) {
        if (values) sysmem_freeptr(values);
        return 0;
    }
    int32_t op = query->q_op;
    bool negate = query->q_negate != 0;
    // Op 1 means "at least", tested as not less than. With a limit of 3, a value of 5 or 3 is not
    // less, so the false result is negated to a match, while 2 is less and fails. A query that is
    // already negated flips back to plain less than.
    if (op == 1) {
        op = -1;
        negate = !negate;
    }
    const bool result = test(query, n, values, op);
    if (values) sysmem_freeptr(values);
    return result != negate;
}

// Sorts a copy of the object pointers and writes them back as object atoms. An atom that holds no
// object reaches compare as null and returns as a null object, so a compare function has to accept
// null.
void jpatcher_sortboxes(t_atom_long count, t_atom *atoms, t_jpatcher_boxcompare compare) {
    if (count < 2 || !atoms || !compare) return;
    std::vector<t_object *> boxes;
    for (t_atom_long i = 0; i < count; ++i)
        boxes.push_back(boxgeom_object(atoms + i));
    std::vector<t_object *> scratch(boxes.size());
    merge_sort(boxes, scratch, 0, boxes.size(), compare);
    for (t_atom_long i = 0; i < count; ++i)
        atom_setobj(atoms + i, boxes[static_cast<size_t>(i)]);
}

t_atom_long jpatcher_compare_patching_x(t_object *a, t_object *b) {
    return compare_on(a, b, "patching_rect", false);
}

t_atom_long jpatcher_compare_patching_y(t_object *a, t_object *b) {
    return compare_on(a, b, "patching_rect", true);
}

t_atom_long jpatcher_compare_presentation_x(t_object *a, t_object *b) {
    return compare_on(a, b, "presentation_rect", false);
}

t_atom_long jpatcher_compare_presentation_y(t_object *a, t_object *b) {
    return compare_on(a, b, "presentation_rect", true);
}

// Every rectattr other than "patching_rect", null included, sorts by the presentation rect.
t_errcode jpatcher_sortbyy(t_atom *atoms, t_atom_long count, t_symbol *rectattr,
                           t_object *patcher) {
    if (!patcher) return VEK_ERR_GENERIC;
    jpatcher_sortboxes(count, atoms,
                       rectattr == gensym("patching_rect") ? jpatcher_compare_patching_y
                                                           : jpatcher_compare_presentation_y);
    return VEK_ERR_NONE;
}

// Walks the patcher's boxes from the front and emits each one as often as the atoms name it. With
// boxes A, B, C from back to front, the atoms A, X, C, A become C, A, A, X when X is not in the
// patcher.
void jpatcher_orderfronttoback(t_atom_long count, t_object *patcher, t_atom *atoms) {
    if (count < 2 || !patcher || !atoms) return;
    std::unordered_map<t_object *, t_atom_long> named; // a box named twice stays twice
    for (t_atom_long i = 0; i < count; ++i)
        ++named[boxgeom_object(atoms + i)];
    std::vector<t_atom> ordered;
    std::vector<t_jbox *> boxes = jpatcher_boxes(boxgeom_patcher(patcher));
    for (auto b = boxes.rbegin(); b != boxes.rend(); ++b) {
        auto found = named.find(&(*b)->b_ob);
        if (found == named.end()) continue;
        t_atom a{};
        atom_setobj(&a, found->first);
        ordered.insert(ordered.end(), static_cast<size_t>(found->second), a);
        // Erasing what has been emitted leaves in the map only the objects that are not boxes of
        // this patcher, which is what the last loop looks for.
        named.erase(found);
    }
    // Atoms naming no box of the patcher keep their order behind the boxes.
    for (t_atom_long i = 0; i < count; ++i)
        if (named.count(boxgeom_object(atoms + i))) ordered.push_back(atoms[i]);
    // Each input atom was counted once, either under its box or as a leftover, so ordered holds
    // exactly count atoms and fits the caller's array.
    std::copy(ordered.begin(), ordered.end(), atoms);
}
