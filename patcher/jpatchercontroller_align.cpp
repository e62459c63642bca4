// jpatchercontroller alignment: lining boxes up, aligning their edges or centres, spreading them
// evenly, fixing their widths, and the cords' midpoints: lined up, routed, moved and removed.
#include <algorithm>
#include <utility>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatchercontroller_ops.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A box with its rectangle as it was before the operation. Every target place is worked out from
// these copies, so moving one box does not shift the goal for the next.
struct Placed {
    t_jbox *box;
    t_rect r;
};

// The symbol picks which of the box's rectangles is read, and the same symbol must go to move_to
// so that the rectangle measured is the one changed.
std::vector<Placed> placed(t_object *x, t_symbol *which, t_atom_long argc, t_atom *argv) {
    std::vector<Placed> boxes;
    for (t_jbox *b : jpatchercontroller_boxes(x, argc, argv)) {
        boxes.push_back({b, {}});
        jbox_rect_for_sym(&boxes.back().r, which, b);
    }
    return boxes;
}

// "setboxrect" with recording, for a box whose place changed.
void move_to(t_object *x, t_symbol *which, const Placed &p, double px, double py) {
    // An exact comparison is enough, as callers pass the old coordinate back unchanged for the
    // axis they leave alone. A box already in place gets no message and so adds nothing to the
    // undo entry.
    if (px == p.r.x && py == p.r.y) return;
    jpatchercontroller_setboxrect_rect(t_rect{px, py, p.r.width, p.r.height}, p.box, x, 1, which);
}

void *alignboxes(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // The first atom names the rectangle and the rest name boxes, so two atoms or fewer cannot
    // hold the two boxes needed.
    if (argc <= 2 || !argv || argv[0].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_symbol *which = atom_getsym(argv);
    std::vector<Placed> boxes = placed(x, which, argc - 1, argv + 1);
    // Counted again because the atoms may yield fewer boxes than there are atoms.
    if (boxes.size() < 2) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    auto by_x = [](const Placed &a, const Placed &b) { return a.r.x < b.r.x; };
    auto by_y = [](const Placed &a, const Placed &b) { return a.r.y < b.r.y; };
    // These refer to elements of the vector, which must therefore not grow or be reordered while
    // they are in use.
    const Placed &left = *std::min_element(boxes.begin(), boxes.end(), by_x);
    const Placed &top = *std::min_element(boxes.begin(), boxes.end(), by_y);
    // The spreads are measured between the boxes' origins, not their outer edges. Origins (10,10),
    // (110,14) and (210,8) spread 200 across and 6 down, so they count as a row and all take y 10
    // from the leftmost box.
    double hspread = std::max_element(boxes.begin(), boxes.end(), by_x)->r.x - left.r.x;
    double vspread = std::max_element(boxes.begin(), boxes.end(), by_y)->r.y - top.r.y;
    const double y = left.r.y, xx = top.r.x;
    jpatchercontroller_begintransaction_command(JSYM("lineup"), x);
    // When the spread down is larger or equal, the boxes count as a column: each keeps its y and
    // takes the x of the topmost box.
    for (const Placed &p : boxes)
        move_to(x, which, p, hspread > vspread ? p.r.x : xx, hspread > vspread ? y : p.r.y);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

struct Extent {
    double left, right, top, bottom;
};

// Starts from the first box, so the vector must not be empty; callers check the number of boxes
// before they ask.
Extent extent_of(const std::vector<Placed> &boxes) {
    Extent e{boxes[0].r.x, boxes[0].r.x + boxes[0].r.width, boxes[0].r.y,
             boxes[0].r.y + boxes[0].r.height};
    for (const Placed &p : boxes) {
        e.left = std::min(e.left, p.r.x);
        e.right = std::max(e.right, p.r.x + p.r.width);
        e.top = std::min(e.top, p.r.y);
        e.bottom = std::max(e.bottom, p.r.y + p.r.height);
    }
    return e;
}

// The aligned place of a box, or false for an unknown alignment.
bool aligned(t_symbol *how, const Extent &e, const t_rect &r, t_pt *out) {
    *out = {r.x, r.y};
    // Only one coordinate changes and the other keeps the box's own value. For "align_center" with
    // edges at 0 and 100, a box 20 wide goes to 50 - 10 = 40.
    if (how == JSYM("align_left"))
        out->x = e.left;
    else if (how == JSYM("align_center"))
        out->x = (e.left + e.right) * 0.5 - r.width * 0.5;
    else if (how == JSYM("align_right"))
        out->x = e.right - r.width;
    else if (how == JSYM("align_top"))
        out->y = e.top;
    else if (how == JSYM("align_middle"))
        out->y = (e.top + e.bottom) * 0.5 - r.height * 0.5;
    else if (how == JSYM("align_bottom"))
        out->y = e.bottom - r.height;
    else
        return false;
    return true;
}

void *alignboxes_specific(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // Two names come first, the rectangle and the alignment, so at least four atoms are needed for
    // two boxes.
    if (argc <= 3 || !argv || argv[0].a_type != ATOM_SYM || argv[1].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_symbol *which = atom_getsym(argv), *how = atom_getsym(argv + 1);
    std::vector<Placed> boxes = placed(x, which, argc - 2, argv + 2);
    t_pt at{};
    // The size test must stay first, since it keeps extent_of away from an empty vector. The trial
    // on the first box only checks the alignment's name, so an unknown one is turned away before a
    // transaction opens.
    if (boxes.size() < 2 || !aligned(how, extent_of(boxes), boxes[0].r, &at))
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    // Taken once from the old rectangles and kept for the whole loop, so the common edge does not
    // drift as boxes move.
    const Extent e = extent_of(boxes);
    jpatchercontroller_begintransaction_menu(JSYM("alignmenu"), x, how);
    for (const Placed &p : boxes) {
        aligned(how, e, p.r, &at);
        move_to(x, which, p, at.x, at.y);
    }
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

void *distribute(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    // Two names and at least three boxes: with only two, both are already at the ends and there is
    // nothing between them to spread.
    if (argc <= 4 || !argv || argv[0].a_type != ATOM_SYM || argv[1].a_type != ATOM_SYM)
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_symbol *which = atom_getsym(argv), *direction = atom_getsym(argv + 1);
    bool across = direction == JSYM("distribute_horizontally");
    if (!across && direction != JSYM("distribute_vertically"))
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    std::vector<Placed> boxes = placed(x, which, argc - 2, argv + 2);
    if (boxes.size() < 3) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    const Extent e = extent_of(boxes);
    double sum = 0;
    for (const Placed &p : boxes)
        sum += across ? p.r.width : p.r.height;
    double span = across ? e.right - e.left : e.bottom - e.top;
    // Three boxes 20 wide at x 0, 30 and 100 span 120 and fill 60, which leaves two gaps of 30 and
    // puts them at 0, 50 and 100. If the boxes fill more than the span, the gap is 0 and they are
    // packed edge to edge, which can reach past the old extent.
    double gap = std::max(0.0, (span - sum) / static_cast<double>(boxes.size() - 1));
    // The running edge below needs the boxes in order of position. The sort is stable, so boxes
    // with the same origin keep the order they were given in.
    std::stable_sort(boxes.begin(), boxes.end(), [across](const Placed &a, const Placed &b) {
        return across ? a.r.x < b.r.x : a.r.y < b.r.y;
    });
    jpatchercontroller_begintransaction_menu(JSYM("distributemenu"), x, direction);
    // The first box stays where it is, and edge holds the far side of the box placed last.
    double edge = across ? boxes[0].r.x + boxes[0].r.width : boxes[0].r.y + boxes[0].r.height;
    for (size_t i = 1; i < boxes.size(); ++i) {
        const Placed &p = boxes[i];
        move_to(x, which, p, across ? edge + gap : p.r.x, across ? p.r.y : edge + gap);
        // Advances by the gap and this box's own size, so boxes of different sizes still get equal
        // gaps, not equal distances between origins.
        edge += gap + (across ? p.r.width : p.r.height);
    }
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// Atoms that do not lead to a cord are skipped, so a mixed selection of boxes and cords can be
// passed as it is.
std::vector<t_object *> cords(t_object *x, t_atom_long argc, t_atom *argv) {
    std::vector<t_object *> lines;
    for (t_atom_long i = 0; argv && i < argc; ++i) {
        t_object *l = jpatchercontroller_resolve(x, argv + i);
        if (jpatchline_is(l)) lines.push_back(l);
    }
    return lines;
}

// "alignlines" and "route": each cord's midpoints recorded, then the cord's own message.
void *cord_message(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv, t_atom *rv) {
    std::vector<t_object *> lines = cords(x, argc, argv);
    if (lines.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    // One function serves both messages and tells them apart by the selector; anything other than
    // "route" is treated as a line-up.
    bool route = s == JSYM("route");
    jpatchercontroller_begintransaction_command(route ? JSYM("route") : JSYM("lineup"), x);
    // Must come before the loop, because the cords change their own midpoints and undo needs the
    // old ones.
    jpatchercontroller_savemidpoints_of(x, lines);
    for (t_object *l : lines)
        object_method(l, route ? JSYM("route") : JSYM("lineup"));
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// Boxes whose class does not answer "bfixwidth" are left alone. A symbol target fixes the patching
// rectangle and then, for a box in the presentation, the presentation rectangle too; an object
// target is sent once, as given.
void fix_width(t_jbox *b, const t_atom *target) {
    if (!zgetfn(&b->b_ob, JSYM("bfixwidth"))) return;
    t_atom arg = *target;
    object_method_typed(&b->b_ob, JSYM("bfixwidth"), 1, &arg, nullptr);
    if (target->a_type != ATOM_SYM || !b->b_presentation) return;
    atom_setsym(&arg, JSYM("presentation_rect"));
    object_method_typed(&b->b_ob, JSYM("bfixwidth"), 1, &arg, nullptr);
}

void *fixwidth(t_object *x, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (argc < 2 || !argv || (argv[0].a_type != ATOM_SYM && argv[0].a_type != ATOM_OBJ))
        return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    std::vector<t_jbox *> boxes = jpatchercontroller_boxes(x, argc - 1, argv + 1);
    if (boxes.empty()) return jpatchercontroller_answer(rv, VEK_ERR_NONE);
    t_atom target = argv[0];
    // Whatever symbol was given, the patching rectangle is the one handled first. The change is
    // made to a copy, so the caller's atoms stay as they were.
    if (target.a_type == ATOM_SYM) atom_setsym(&target, JSYM("patching_rect"));
    jpatchercontroller_begintransaction_command(JSYM("fixwidth"), x);
    // The boxes change their width themselves, without a recorded "setboxrect", so the old
    // rectangles have to be saved before any of them is told.
    jpatchercontroller_saverects(x, jpatchercontroller_rectname(&target), boxes);
    if (target.a_type == ATOM_SYM) {
        std::vector<t_jbox *> shown;
        // The same test as in fix_width. The two must agree, or a presentation rectangle could
        // change without having been saved for undo.
        for (t_jbox *b : boxes)
            if (b->b_presentation) shown.push_back(b);
        jpatchercontroller_saverects(x, JSYM("presentation_rect"), shown);
    }
    for (t_jbox *b : boxes)
        fix_width(b, &target);
    jpatchercontroller_endtransaction(x);
    return jpatchercontroller_answer(rv, VEK_ERR_NONE);
}

// "alignlines" and "route" share a function, which relies on being handed the selector it was
// called by.
const std::pair<const char *, t_jpatchercontroller_op> kAlignOps[] = {
    {"alignboxes", alignboxes}, {"alignboxes_specific", alignboxes_specific},
    {"distribute", distribute}, {"alignlines", cord_message},
    {"route", cord_message},    {"fixwidth", fixwidth},
};

t_jpatchline *line_of(t_object *line) {
    return jpatchline_is(line) ? reinterpret_cast<t_jpatchline *>(line) : nullptr;
}

} // namespace

// Packs the call into the "setboxrect" message in the order rectangle name, record flag, box, x,
// y, width, height. The receiver reads the atoms by position, so the order must not change.
t_errcode jpatchercontroller_setboxrect_rect(t_rect r, t_jbox *box, t_object *x, t_atom_long record,
                                             t_symbol *which) {
    if (!box || !which) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(7);
    atom_setsym(&atoms[0], which);
    atom_setlong(&atoms[1], record);
    atom_setobj(&atoms[2], &box->b_ob);
    atom_setfloat(&atoms[3], r.x);
    atom_setfloat(&atoms[4], r.y);
    atom_setfloat(&atoms[5], r.width);
    atom_setfloat(&atoms[6], r.height);
    return jpatchercontroller_send(x, JSYM("setboxrect"), std::move(atoms));
}

// The message holds the rectangle name, dx and dy, then one atom for each box, so two boxes make
// five atoms.
t_errcode jpatchercontroller_moveboxes_by(t_atom_long count, t_object *x, t_jbox **boxes,
                                          t_symbol *which, double dx, double dy) {
    if (count < 1 || !boxes || !which) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms(3);
    atom_setsym(&atoms[0], which);
    atom_setfloat(&atoms[1], dx);
    atom_setfloat(&atoms[2], dy);
    for (t_atom_long i = 0; i < count; ++i) {
        atoms.emplace_back();
        // The address is taken after the vector has grown, as growing may move its atoms
        // elsewhere.
        atom_setobj(&atoms.back(), boxes[i]);
    }
    return jpatchercontroller_send(x, JSYM("moveboxes"), std::move(atoms));
}

t_errcode jpatchercontroller_saveboxrects(t_object *x, t_atom_long count, t_jbox **boxes,
                                          t_symbol *which) {
    // A count of 0 is accepted even with a null array. The test comes before the transaction
    // opens, so a refused call leaves none open.
    if (count < 0 || (count > 0 && !boxes) || !which) return VEK_ERR_GENERIC;
    jpatchercontroller_begintransaction_label(JSYM("saveboxrects"), x);
    jpatchercontroller_saverects(x, which, std::vector<t_jbox *>(boxes, boxes + count));
    return jpatchercontroller_endtransaction(x);
}

// Saves in a transaction of its own: inside an open one it nests, otherwise it can become a
// separate undo entry.
t_errcode jpatchercontroller_savemidpoints(t_object *x, t_atom_long count, t_object **lines) {
    if (count < 1 || !lines) return VEK_ERR_GENERIC;
    jpatchercontroller_begintransaction_label(JSYM("movelines"), x);
    jpatchercontroller_savemidpoints_of(x, std::vector<t_object *>(lines, lines + count));
    return jpatchercontroller_endtransaction(x);
}

// Records nothing, so a caller that wants undo must save the midpoints first. Objects that are not
// cords are skipped.
void jpatchercontroller_offsetmidpoints(t_atom_long count, t_object **lines, double dx, double dy) {
    for (t_atom_long i = 0; lines && i < count; ++i)
        if (line_of(lines[i])) jpatchline_offsetmidpoints(lines[i], dx, dy);
}

t_errcode jpatchercontroller_movesegment(t_object *x, t_object *line, t_atom_long segment,
                                         double dx, double dy, t_atom_long record) {
    if (!line_of(line)) return VEK_ERR_GENERIC;
    // The old midpoints are saved before the segment moves. A caller moving in several small steps
    // can ask for this on the first step only, and undo then returns to where the segment began.
    if (record) jpatchercontroller_savemidpoints(x, 1, &line);
    t_atom atoms[3];
    atom_setlong(atoms, segment);
    atom_setfloat(atoms + 1, dx);
    atom_setfloat(atoms + 2, dy);
    // Takes the message's return value, which is not used; callers get only the error code.
    t_atom ignored;
    return object_method_typed(line, JSYM("movesegment"), 3, atoms, &ignored);
}

t_errcode jpatchercontroller_removesegment(t_object *x, t_object *line, t_atom_long segment) {
    if (!line_of(line)) return VEK_ERR_GENERIC;
    jpatchercontroller_begintransaction_label(JSYM("removesegment"), x);
    jpatchercontroller_savemidpoints_of(x, {line});
    // object_method takes untyped arguments, so the index is passed as a pointer-sized integer.
    // Its answer is not looked at: the result returned is that of closing the transaction.
    object_method(line, JSYM("removesegment"), t_ptr_int{segment});
    return jpatchercontroller_endtransaction(x);
}

void jpatchercontroller_addalignmethods(t_class *c) {
    // With ATOM_LISTRESULT each operation receives the selector, the atoms and an atom for its
    // answer, which matches the signature the table's functions share.
    for (const auto &[name, op] : kAlignOps)
        class_addmethod(c, as_method(op), name, ATOM_LISTRESULT, 0);
}
