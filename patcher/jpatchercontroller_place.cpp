// jpatchercontroller placement: the one step every box made by an edit passes through: selected,
// brought to the front, recorded for undo, kept in view, moved to a point or clear of the other
// boxes, and opened for typing, as the placement flags ask.
#include <algorithm>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Finishes boxes that an edit has just made, using the patcher's collection of new objects as its
// input. The entry function gathers boxes, view, flags and replay state into one Placement and
// hands it to a fixed series of steps. Selection, stacking and the undo record come first, then
// widths, since the later steps measure rectangles that a new width would change. Moves of the
// whole group go through the controller's "moveboxes" message. The edit mark and the box tag on
// the controller are used up along the way, and the paste offset may be reset.
constexpr double kOverlapMargin = 3;
// The largest total shift to the right; when clearing the other boxes takes more than this, the
// group stays where it is.
constexpr double kOverlapGiveUp = 500;
constexpr double kPasteOffsetStep = 15;
// A paste offset closer than this to the right or bottom edge of the visible area starts over at
// kPasteOffsetStep.
constexpr double kIntoViewMargin = 50;

// What the steps share for one placement. The boxes are plain pointers into the patcher, view may
// be null, and replaying is read once so that the steps agree on it.
struct Placement {
    t_object *x;
    t_jpatchercontroller *c;
    t_atom_long flags;
    t_object *view;
    std::vector<t_jbox *> boxes;
    bool replaying;
};

std::vector<t_jbox *> collected(t_jpatcher *p) {
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    std::vector<t_jbox *> boxes;
    if (jpatcher_getnewobjects(p, &n, &atoms) != VEK_ERR_NONE) return boxes;
    for (t_atom_long i = 0; i < n; ++i)
        boxes.push_back(static_cast<t_jbox *>(atom_getobj(atoms + i)));
    // The atom array is handed over by the patcher's call and freed here; the boxes it points to
    // are not.
    sysmem_freeptr(atoms);
    return boxes;
}

std::vector<t_atom> box_atoms(const std::vector<t_jbox *> &boxes) {
    return jpatchercontroller_objectatoms(jpatchercontroller_boxobjects(boxes));
}

// The smallest rectangle holding both. For 40 by 20 at (100, 50) and 60 by 20 at (120, 90) the
// edges are 100, 50, 180 and 110, giving 80 by 60 at (100, 50).
t_rect union_of(const t_rect &a, const t_rect &b) {
    double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    double right = std::max(a.x + a.width, b.x + b.width);
    double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

t_rect bounds_of(const std::vector<t_jbox *> &boxes, t_symbol *which) {
    t_rect bounds{};
    for (size_t i = 0; i < boxes.size(); ++i) {
        t_rect r{};
        jbox_rect_for_sym(&r, which, boxes[i]);
        // The first rectangle is taken as it is; joining it to the zeroed bounds would stretch the
        // result to the origin.
        bounds = i == 0 ? r : union_of(bounds, r);
    }
    return bounds;
}

// The comparisons are strict, so rectangles that only touch along an edge do not overlap. The loop
// in avoid_overlap relies on this to move on.
bool overlaps(const t_rect &a, const t_rect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The box to open for typing, or null: only a single new box of one of these three classes
// qualifies, and only when the controller's c_editnewbox is set.
t_jbox *marked_for_typing(const Placement &pl) {
    if (!pl.c->c_editnewbox || pl.boxes.size() != 1) return nullptr;
    t_symbol *cls = object_classname(&pl.boxes[0]->b_ob);
    return cls == JSYM("newobj") || cls == JSYM("message") || cls == JSYM("comment") ? pl.boxes[0]
                                                                                     : nullptr;
}

void show_in_view(const Placement &pl, bool typing) {
    if (!pl.view) return;
    std::vector<t_atom> atoms = box_atoms(pl.boxes);
    auto n = static_cast<t_atom_long>(atoms.size());
    // In a view that works in the presentation rectangle the new boxes also get their
    // "presentation" attribute set. This is left out while undo or redo replays.
    if (!pl.replaying && jpatchercontroller_viewrectname(pl.view) == JSYM("presentation_rect")) {
        t_atom on;
        atom_setlong(&on, -1);
        jpatchercontroller_setattr_objects(1, pl.x, n, atoms.data(), JSYM("presentation"), &on);
    }
    // A view without a "locked" attribute counts as unlocked.
    bool unlocked =
        !object_attr_get(pl.view, JSYM("locked")) || !object_attr_getlong(pl.view, JSYM("locked"));
    // A box about to be opened for typing is not selected as well.
    if ((pl.flags & kPlaceSelect) && unlocked && !typing &&
        object_attr_get(pl.view, JSYM("selectedboxes")))
        object_attr_setvalueof(pl.view, JSYM("selectedboxes"), n, atoms.data());
}

void record_removal(const Placement &pl, t_object *transaction) {
    std::vector<t_atom> refs;
    for (t_jbox *b : pl.boxes)
        if (t_dictionary *r = jpatcher_makereference(&b->b_ob)) {
            refs.emplace_back();
            atom_setobj(&refs.back(), &r->d_ob);
        }
    // The inverse of making the boxes is removing them, so undo gets one "removeobjects" naming
    // them all by reference. Boxes that yield no reference are left out, and an empty list records
    // nothing.
    if (transaction && !refs.empty())
        jpatchercontroller_record(pl.x, nullptr, JSYM("removeobjects"),
                                  static_cast<t_atom_long>(refs.size()), refs.data());
}

void fix_widths(const Placement &pl) {
    for (t_jbox *b : pl.boxes) {
        // Boxes whose class has no "bfixwidth" keep their width.
        if (!zgetfn(&b->b_ob, JSYM("bfixwidth"))) continue;
        t_atom arg;
        // The argument tells the box which rectangle to fit: through the view when there is one,
        // else by the name of the patching rectangle.
        if (pl.view)
            atom_setobj(&arg, pl.view);
        else
            atom_setsym(&arg, JSYM("patching_rect"));
        object_method_typed(&b->b_ob, JSYM("bfixwidth"), 1, &arg, nullptr);
    }
}

void move_group(const Placement &pl, t_symbol *which, double dx, double dy) {
    // A zero shift sends nothing, so no empty move ends up among the undo records.
    if (dx == 0 && dy == 0) return;
    std::vector<t_atom> atoms(3);
    atom_setsym(&atoms[0], which);
    atom_setfloat(&atoms[1], dx);
    atom_setfloat(&atoms[2], dy);
    std::vector<t_atom> boxes = box_atoms(pl.boxes);
    atoms.insert(atoms.end(), boxes.begin(), boxes.end());
    jpatchercontroller_send(pl.x, JSYM("moveboxes"), atoms);
}

void keep_in_view(const Placement &pl, t_symbol *which) {
    t_rect v{};
    object_method(pl.view, JSYM("getvisiblecanvasrect"), &v);
    // A reference into the controller, so a reset here lasts beyond this placement. With a visible
    // area of 800 by 600 at the origin, an offset x of 760 is past 750 and both coordinates return
    // to 15.
    t_pt &o = pl.c->c_pasteoffset;
    if (o.x > v.x + v.width - kIntoViewMargin || o.y > v.y + v.height - kIntoViewMargin)
        o = {kPasteOffsetStep, kPasteOffsetStep};
    t_rect b = bounds_of(pl.boxes, which);
    // A view that tells no visible area gives nothing to keep the group in.
    if (v.width <= 0 || v.height <= 0 || overlaps(b, v)) return;
    // A group that shows even in part stays put. Otherwise its corner lands at the view's corner
    // plus the offset: a group at (1000, 40), a view at (0, 0) and an offset of (15, 15) give a
    // move of -985, -25.
    move_group(pl, which, v.x - b.x + o.x, v.y - b.y + o.y);
}

void to_place_point(const Placement &pl, t_symbol *which) {
    for (t_jbox *b : pl.boxes) {
        t_rect r{};
        jbox_rect_for_sym(&r, which, b);
        // Each box keeps its size and takes the same corner, so several boxes end up on top of one
        // another.
        double v[4] = {pl.c->c_placepoint.x, pl.c->c_placepoint.y, r.width, r.height};
        object_attr_setdouble_array(&b->b_ob, which, 4, v);
    }
}

void arrange(const Placement &pl) {
    const t_atom_long wanted = kPlaceAtOffset | kPlaceScroll | kPlaceIntoView | kPlacePoint;
    // Without a view there is no rectangle to work in; a replay goes on even with none of these
    // flags, for the sake of the scroll below.
    if (!pl.view || !((pl.flags & wanted) || pl.replaying)) return;
    t_symbol *which = jpatchercontroller_viewrectname(pl.view);
    if (pl.flags & kPlaceIntoView) keep_in_view(pl, which);
    if (pl.flags & kPlaceAtOffset) {
        // Measured again, because keep_in_view may have moved the group; when both flags are set
        // this position wins.
        t_rect b = bounds_of(pl.boxes, which);
        const t_pt &at = pl.c->c_patcher->p_placementoffset;
        move_group(pl, which, at.x - b.x, at.y - b.y);
    }
    if ((pl.flags & kPlaceScroll) || pl.replaying) {
        // The bounds are taken after the moves above, so the view scrolls to where the boxes now
        // are.
        t_rect b = bounds_of(pl.boxes, which);
        object_method(pl.view, JSYM("scrollviewtoshow"), &b, t_ptr_int{1});
    }
    if (pl.flags & kPlacePoint) to_place_point(pl, which);
}

// The group moves right past the boxes it lands on, unless that takes it too far.
void avoid_overlap(const Placement &pl) {
    t_symbol *which = jpatchercontroller_viewrectname(pl.view);
    t_rect r = bounds_of(pl.boxes, which);
    // The margin is added on every side: 60 by 20 at (10, 10) becomes 66 by 26 at (7, 7).
    r = {r.x - kOverlapMargin, r.y - kOverlapMargin, r.width + 2 * kOverlapMargin,
         r.height + 2 * kOverlapMargin};
    std::vector<t_rect> others;
    for (t_jbox *b : jpatcher_boxes(pl.c->c_patcher)) {
        if (std::find(pl.boxes.begin(), pl.boxes.end(), b) != pl.boxes.end()) continue;
        others.emplace_back();
        jbox_rect_for_sym(&others.back(), which, b);
    }
    double shift = 0;
    // Each round jumps to the right edge of the farthest box hit, which clears every box hit in
    // that round, so the loop ends. From x 7, hitting a box that spans 50 to 90 gives a shift of
    // 83; the group, first at 10, ends at 93, three clear of it.
    for (;;) {
        bool hit = false;
        double right = 0;
        for (const t_rect &o : others)
            if (overlaps(r, o)) {
                right = hit ? std::max(right, o.x + o.width) : o.x + o.width;
                hit = true;
            }
        if (!hit) break;
        shift += right - r.x;
        r.x = right;
        if (shift > kOverlapGiveUp) return;
    }
    move_group(pl, which, shift, 0);
}

} // namespace

void jpatchercontroller_place(t_atom_long flags, t_object *x, t_object *transaction,
                              t_object *view) {
    t_jpatchercontroller *c = jpatchercontroller_cast(x);
    if (!c || !c->c_patcher) return;
    // The collection has to be still open in the patcher, so callers close it only after this
    // returns.
    Placement pl{x, c, flags, view, collected(c->c_patcher), jpatchercontroller_replaying(x) != 0};
    if (!pl.boxes.empty()) {
        t_jbox *typing = marked_for_typing(pl);
        show_in_view(pl, typing != nullptr);
        if ((flags & kPlaceFront) && !pl.replaying) {
            std::vector<t_atom> atoms = box_atoms(pl.boxes);
            t_atom ignored;
            object_method_typed(&c->c_patcher->p_ob, JSYM("bringtofront"),
                                static_cast<t_atom_long>(atoms.size()), atoms.data(), &ignored);
        }
        record_removal(pl, transaction);
        if (flags & kPlaceFixWidth) fix_widths(pl);
        // The tag is added to the marks a box already has, then cleared so that it serves one
        // placement only.
        if (flags & kPlaceTag) {
            for (t_jbox *b : pl.boxes)
                b->b_mark |= c->c_boxtag;
            c->c_boxtag = 0;
        }
        arrange(pl);
        if ((flags & kPlaceAvoidOverlap) && view) avoid_overlap(pl);
        // Typing starts last, once the box has its final width and place.
        if (typing && view) object_method(view, JSYM("begineditbox"), typing);
    }
    // Cleared even when no boxes were collected, so the request does not carry over to a later
    // edit.
    c->c_editnewbox = 0;
}
