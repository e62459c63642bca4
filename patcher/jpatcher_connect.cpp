// the patcher's operations on its boxes and cords as a set: "connect" and "disconnect", the
// z-order passes, moving, sizing and scaling groups of boxes, unique scripting names, and the
// walks over a patcher and its subpatchers.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/narrow.h"
#include "runtime/host/object.h"
#include "runtime/host/msgstack.h"
#include "vek_atom.h"
#include "vek_boxgeometry.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Set by "hidden" around the message it carries: a "connect" then makes a hidden cord.
thread_local bool t_hiddenconnect = false;

// A box named by its index in the box list, or given as an object.
t_jbox *box_at(t_jpatcher *x, const t_atom *a) {
    // Indexes count from 0 in the box list, and one outside the list gives null rather than a box.
    if (a->a_type == ATOM_LONG) {
        t_atom_long i = atom_getlong(a);
        if (!x->p_boxes || i < 0 || i >= linklist_getsize(x->p_boxes)) return nullptr;
        return static_cast<t_jbox *>(linklist_getindex(x->p_boxes, i));
    }
    if (a->a_type != ATOM_OBJ) return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(a));
    // The cast comes only after the patcher has confirmed the object as one of its own boxes; an
    // object of another kind, or a box of another patcher, gives null.
    return jpatcher_holdsbox(x, o) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

bool is_box_atom(const t_atom *a) {
    return a->a_type == ATOM_LONG || a->a_type == ATOM_OBJ;
}

// Takes box, outlet, box, inlet and an optional colour: "connect 0 1 3 0" joins outlet 1 of box 0
// to inlet 0 of box 3. A box that cannot be resolved becomes null and is refused in
// jpatcher_connectboxes.
void *connect(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 4 || argc > 5 || !argv || !is_box_atom(argv) || argv[1].a_type != ATOM_LONG ||
        !is_box_atom(argv + 2) || argv[3].a_type != ATOM_LONG ||
        (argc == 5 && argv[4].a_type != ATOM_LONG)) {
        error("patcher: connect: invalid arguments");
        return jpatcher_result(VEK_ERR_GENERIC);
    }
    t_atom_long colour = 0;
    bool hidden = t_hiddenconnect;
    // A fifth argument alone decides visibility, whatever t_hiddenconnect says: -1 makes a hidden
    // cord with colour 0, while 3 makes a visible one with colour 3.
    if (argc == 5) {
        colour = atom_getlong(argv + 4);
        hidden = colour < 0;
        if (colour < 0) colour = 0;
    }
    return jpatcher_result(jpatcher_connectboxes(box_at(x, argv), x, atom_getlong(argv + 1),
                                                 box_at(x, argv + 2), atom_getlong(argv + 3),
                                                 colour, hidden));
}

void *disconnect(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // Refused as long as msg_stack_inloop answers true, before any cord is looked up or freed.
    if (argc < 4 || !argv || msg_stack_inloop()) return jpatcher_result(VEK_ERR_GENERIC);
    t_object *line = jpatcher_findline(x, box_at(x, argv), atom_getlong(argv + 1),
                                       box_at(x, argv + 2), atom_getlong(argv + 3));
    if (!line) return jpatcher_result(VEK_ERR_GENERIC);
    // Freeing the cord object is the whole of the disconnection; nothing else is undone here.
    object_free(line);
    return jpatcher_result(VEK_ERR_NONE);
}

void *hidden(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_SYM) return jpatcher_result(VEK_ERR_GENERIC);
    // The earlier value is kept and put back, not simply cleared, so that a "hidden" inside
    // another "hidden" leaves the outer one in force.
    bool kept = t_hiddenconnect;
    t_hiddenconnect = true;
    // The first atom is the selector of the carried message and the rest are its arguments:
    // "hidden connect 0 0 1 0" sends "connect" with four atoms. Its result is not passed on.
    typedmess_checked(&x->p_ob, argv->a_value.w_sym, argc - 1, argv + 1);
    t_hiddenconnect = kept;
    return jpatcher_result(VEK_ERR_NONE);
}

// The box an atom names: an id symbol, or a box object.
t_jbox *named_box(t_jpatcher *x, const t_atom *a) {
    if (a->a_type == ATOM_SYM) return jpatcher_boxbyid(x, a->a_value.w_sym);
    // A number is not taken as a list index here, unlike in "connect"; box_at is asked only about
    // objects.
    return a->a_type == ATOM_OBJ ? box_at(x, a) : nullptr;
}

// Atoms that name no box are dropped, so the result can be shorter than argc; moveboxes compares
// the two counts to notice this. The order of the arguments is kept.
std::vector<t_jbox *> named_boxes(t_jpatcher *x, t_atom_long argc, t_atom *argv) {
    std::vector<t_jbox *> boxes;
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (t_jbox *b = named_box(x, argv + i)) boxes.push_back(b);
    return boxes;
}

// Moves one box within the list; background boxes stay at its start.
void move_box(t_jpatcher *x, t_jbox *b, t_symbol *s) {
    t_linklist *list = x->p_boxes;
    // The list is split in two: background boxes fill indexes 0 to bg - 1 and the others follow.
    // With ten boxes and bg 3, a background box may move within 0 to 2 and another within 3 to 9,
    // so no move crosses the border.
    t_atom_long bg = jpatcher_bgcount(x);
    t_atom_long first = b->b_background ? 0 : bg;
    t_atom_long last = (b->b_background ? bg : linklist_getsize(list)) - 1;
    t_atom_long at = linklist_objptr2index(list, b);
    if (at < 0) return;
    t_atom_long to = at;
    if (s == JSYM("bringtofront"))
        to = last;
    else if (s == JSYM("sendtoback"))
        to = first;
    else if (s == JSYM("bringforward"))
        to = std::min(at + 1, last);
    else if (s == JSYM("sendbackward"))
        to = std::max(at - 1, first);
    // A box already at its limit stays put, and no "zorder" notification is sent for it.
    if (to == at) return;
    // The target is the final index, counted with the box taken out, so removal has to come first.
    // Moving from 2 to 4 in a list of six leaves five entries, and inserting at 4 puts the box
    // just before the last one.
    linklist_chuckobject(list, b);
    linklist_insertindex(list, b, to);
    jpatcher_boxnotify(b, JSYM("zorder"), x);
}

// One z-order pass: the named boxes are met walking from back to front ("bringtofront",
// "bringforward") or front to back (the others), so the moved boxes keep their order.
void zorder_pass(t_jpatcher *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::vector<t_jbox *> named = named_boxes(x, argc, argv);
    // The set makes a box named twice count once: its mark is erased when the walk meets it.
    std::unordered_set<t_jbox *> marked(named.begin(), named.end());
    // The walk runs over a separate vector, so reordering the patcher's list meanwhile does not
    // make it skip or repeat a box.
    std::vector<t_jbox *> walk = jpatcher_boxes(x);
    bool forward = s == JSYM("bringtofront") || s == JSYM("bringforward");
    // With A B C D, "sendtoback" for C and D meets D first, giving D A B C, and then C, giving C D
    // A B. The opposite walk would leave D before C.
    if (!forward) std::reverse(walk.begin(), walk.end());
    for (t_jbox *b : walk) {
        if (!marked.erase(b)) continue;
        // These two selectors only set the "background" attribute and do not call move_box.
        if (s == JSYM("includebg") || s == JSYM("excludebg"))
            object_attr_setlong(&b->b_ob, JSYM("background"), s == JSYM("includebg") ? 1 : 0);
        else
            move_box(x, b, s);
    }
}

// One handler for six selectors: s tells zorder_pass which was sent. It reports success even when
// no atom named a box.
void *zorder(t_jpatcher *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    zorder_pass(x, s, static_cast<t_atom_long>(argc), argv);
    return jpatcher_result(VEK_ERR_NONE);
}

// Adds the deltas to the box's present rectangle and stores the sum through the attribute named by
// which. A rectangle 10 20 60 22 with dx 5 and dh 8 becomes 15 20 60 30.
t_errcode offset_rect(t_jbox *b, t_symbol *which, double dx, double dy, double dw, double dh) {
    t_rect r{};
    jbox_rect_for_sym(&r, which, b);
    double v[4] = {r.x + dx, r.y + dy, r.width + dw, r.height + dh};
    return object_attr_setdouble_array(&b->b_ob, which, 4, v);
}

// Takes the name of a rectangle attribute, dx, dy and then at least one box.
void *moveboxes(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 4 || !argv || argv->a_type != ATOM_SYM) return jpatcher_result(VEK_ERR_GENERIC);
    t_symbol *which = argv->a_value.w_sym;
    double dx = atom_getfloat(argv + 1), dy = atom_getfloat(argv + 2);
    std::vector<t_jbox *> boxes = named_boxes(x, static_cast<t_atom_long>(argc - 3), argv + 3);
    // An atom that names no box makes the whole message report an error, but the boxes that were
    // found still move.
    t_errcode err = boxes.size() == static_cast<size_t>(argc - 3) ? VEK_ERR_NONE : VEK_ERR_GENERIC;
    std::unordered_set<t_jbox *> moved(boxes.begin(), boxes.end());
    // The begin and end calls must stay paired around the moves, which is why an error inside the
    // loop is noted and does not return early.
    jpatcher_beginmarkmoved(&x->p_ob);
    for (t_jbox *b : boxes) {
        t_errcode e = offset_rect(b, which, dx, dy, 0, 0);
        // The first error is the one reported; later boxes are still moved.
        if (err == VEK_ERR_NONE) err = e;
    }
    jpatcher_endmarkmoved(&x->p_ob);
    // The cords between moved boxes follow once every box is in place, so that pinning their
    // ends to the inlets finds the new positions.
    if (which == JSYM("patching_rect"))
        for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(x->p_lines))
            if (moved.count(l->box1) && moved.count(l->box2) && !jpatchline_points(l).empty())
                jpatchline_offsetmidpoints(&l->ob, dx, dy);
    // Only unresolved names and failed box moves count in the result; shifting the cords does not
    // change it.
    return jpatcher_result(err);
}

// The two numbers are added to width and height and are not the new size. Atoms that name no box
// are passed over without an error, unlike in moveboxes.
void *sizeboxes(t_jpatcher *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 4 || !argv || argv->a_type != ATOM_SYM) return jpatcher_result(VEK_ERR_GENERIC);
    for (t_jbox *b : named_boxes(x, static_cast<t_atom_long>(argc - 3), argv + 3))
        offset_rect(b, argv->a_value.w_sym, 0, 0, atom_getfloat(argv + 1), atom_getfloat(argv + 2));
    return jpatcher_result(VEK_ERR_NONE);
}

double clamp_scale(double v) {
    return std::clamp(v, 1.0, 10.0);
}

// The argument is an absolute scale, held to 1 to 10, and boxes are changed by its ratio to the
// last one. Going from 2 to 3 multiplies by 1.5, so an x of 100 becomes 150; asking for 20 is the
// same as asking for 10.
void *scale(t_jpatcher *x, double v) {
    v = clamp_scale(v);
    // The width of p_scale holds the scale of the rectangles and its height that of the fonts. A
    // value not above zero counts as 1, which also avoids dividing by zero.
    double ratio = v / (x->p_scale.width > 0 ? x->p_scale.width : 1.0);
    for (t_jbox *b : jpatcher_boxes(x))
        for (t_symbol *which : {JSYM("patching_rect"), JSYM("presentation_rect")}) {
            t_rect r{};
            jbox_rect_for_sym(&r, which, b);
            double s[4] = {r.x * ratio, r.y * ratio, r.width * ratio, r.height * ratio};
            object_attr_setdouble_array(&b->b_ob, which, 4, s);
        }
    // Stored only after the boxes have been changed, because the ratio is taken against the
    // previous value.
    x->p_scale.width = v;
    return jpatcher_result(VEK_ERR_NONE);
}

void *scalefonts(t_jpatcher *x, double v) {
    v = clamp_scale(v);
    double ratio = v / (x->p_scale.height > 0 ? x->p_scale.height : 1.0);
    for (t_jbox *b : jpatcher_boxes(x)) {
        double size = b->b_fontsize * ratio;
        object_attr_setdouble_array(&b->b_ob, JSYM("fontsize"), 1, &size);
    }
    x->p_scale.height = v;
    return jpatcher_result(VEK_ERR_NONE);
}

void *dumpboxes(t_jpatcher *x) {
    // The validity check is made just before each call, since an earlier "dump" may have freed a
    // box that the vector still lists.
    for (t_jbox *b : jpatcher_boxes(x))
        if (object_valid(&b->b_ob)) object_method(&b->b_ob, JSYM("dump"));
    return jpatcher_result(VEK_ERR_NONE);
}

// The object inside a box, or null when b_firstin is empty or is the box itself.
t_object *inner_of(t_jbox *b) {
    return b->b_firstin && b->b_firstin != &b->b_ob ? b->b_firstin : nullptr;
}

// The answer is narrowed to a short, and the walks test the narrowed value.
short call16(method f, void *a, void *b) {
    return narrow_wrapped<short>(reinterpret_cast<t_ptr_int>(f(a, b)));
}

// Whether a walk reaches a patcher for the first time (and notes it); null: every patcher counts.
using FirstVisit = std::function<bool(t_jpatcher *)>;

// Visits the boxes of a patcher with the descent step; the first nonzero answer stops. A box
// freed by an earlier visit is passed over.
short descend(t_jpatcher *x, method f, void *arg, t_atom_long flags, const FirstVisit *first) {
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (!object_valid(&b->b_ob)) continue;
        t_object *o = inner_of(b);
        if (!o) continue;
        for (t_atom_long i = 0;; ++i) {
            // object_subpatcher gets the address of a copy, so whatever it writes there cannot
            // disturb the count in i. The loop ends at the first index without a subpatcher.
            t_atom_long index = i;
            auto *sub = reinterpret_cast<t_jpatcher *>(object_subpatcher(o, &index, arg));
            if (!sub) break;
            // Flag 1 leaves out a subpatcher with a path of its own, and with it everything below
            // it.
            if ((flags & 1) && sub->p_path) continue;
            // A subpatcher already reached is left out with all its contents, so shared patchers
            // are not walked twice.
            if (first && !(*first)(sub)) continue;
            short r = 0;
            // Flag 2 puts a subpatcher after its contents, otherwise it comes before them. If x
            // holds B and B holds C, the order is B, C without the flag and C, B with it. The
            // function is not called for x itself; that is left to the caller.
            if (!(flags & 2) && (r = call16(f, sub, arg))) return r;
            if ((r = descend(sub, f, arg, flags, first))) return r;
            if ((flags & 2) && (r = call16(f, sub, arg))) return r;
        }
    }
    return 0;
}

// Has the form of a traverse callback; its null answer lets the walk go on to the next patcher.
void *clear_mark(t_jpatcher *x, void *) {
    x->p_traversemark = 0;
    return nullptr;
}

// The box at this level whose walk stopped, or null. A box freed by an earlier visit is passed
// over.
t_jbox *iterate(t_jpatcher *x, method f, void *data, t_atom_long flags) {
    for (t_jbox *b : jpatcher_boxes(x)) {
        if (!object_valid(&b->b_ob)) continue;
        t_object *o = inner_of(b);
        void *arg = &b->b_ob;
        // Flag 4 hands over the box itself, and flag 2 then has no effect. Without flag 4 the
        // inner object is handed over; a box that has none is skipped under flag 2 and otherwise
        // stands in for it.
        if (!(flags & 4)) {
            if (!o && (flags & 2)) continue;
            arg = o ? o : &b->b_ob;
        }
        // The caller's data comes first and the object second, the reverse of descend, where the
        // patcher comes first.
        if (call16(f, data, arg)) return b;
        // Flag 1 carries the walk into subpatchers, after the box that holds them has been
        // visited.
        if (!(flags & 1) || !o) continue;
        for (t_atom_long i = 0;; ++i) {
            t_atom_long index = i;
            auto *sub = reinterpret_cast<t_jpatcher *>(object_subpatcher(o, &index, data));
            if (!sub) break;
            // A stop further down is reported as the box at this level that contains it, so the
            // outermost caller gets a box of its own patcher.
            if (iterate(sub, f, data, flags)) return b;
        }
    }
    return nullptr;
}

} // namespace

t_errcode jpatcher_connectboxes(t_jbox *box1, t_jpatcher *x, t_atom_long outlet, t_jbox *box2,
                                t_atom_long inlet, t_atom_long colour, bool hidden) {
    // A second cord between the same outlet and inlet is refused as an error, as is a null box or
    // patcher.
    if (!box1 || !box2 || !x || jpatcher_findline(x, box1, outlet, box2, inlet))
        return VEK_ERR_GENERIC;
    // The cord's constructor arguments in order: patcher, source box, outlet, destination box,
    // inlet.
    t_atom args[5];
    atom_setobj(args, &x->p_ob);
    atom_setobj(args + 1, &box1->b_ob);
    atom_setlong(args + 2, outlet);
    atom_setobj(args + 3, &box2->b_ob);
    atom_setlong(args + 4, inlet);
    auto *line =
        static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("jpatchline"), 5, args));
    if (!line) return VEK_ERR_GENERIC;
    x->p_lastline = line;
    // Colours count from 1, and 0 sets no colour: 1 picks table entry 0 and 3 picks entry 2.
    if (colour > 0) {
        t_jrgba c = jbox_tablecolor(colour - 1);
        double v[4] = {c.red, c.green, c.blue, c.alpha};
        object_attr_setdouble_array(line, JSYM("color"), 4, v);
    }
    if (hidden) object_attr_setlong(line, JSYM("hidden"), 1);
    return VEK_ERR_NONE;
}

// Returns the name itself when it is free, or when there is no name table to check against. The
// result is not entered in the table, so asking again before it is entered gives the same answer.
t_symbol *jpatcher_uniqueboxname(t_jpatcher *x, t_symbol *name) {
    if (!x || !name || !x->p_nametable) return name;
    auto taken = [x](t_symbol *s) {
        t_object *o = nullptr;
        return hashtab_lookup(x->p_nametable, s, &o) == VEK_ERR_NONE;
    };
    if (!taken(name)) return name;
    // The number is added to the whole name: with "foo" and "foo[1]" taken the answer is "foo[2]",
    // while a taken "foo[1]" passed in is tried next as "foo[1][1]".
    for (int i = 1;; ++i) {
        std::string candidate = std::string(name->s_name) + "[" + std::to_string(i) + "]";
        t_symbol *s = gensym(candidate.c_str());
        if (!taken(s)) return s;
    }
}

// Calls f for x first and then for the patchers below it, each before its contents. The return
// value only tells whether the arguments were usable; the answer that stopped the walk, or 0, goes
// to out.
t_errcode jpatcher_traverse(t_jpatcher *x, method f, void *arg, t_ptr_int *out) {
    if (!x || !f) return VEK_ERR_INVALID_PTR;
    short r = call16(f, x, arg);
    if (!r) r = descend(x, f, arg, 0, nullptr);
    if (out) *out = r;
    return VEK_ERR_NONE;
}

namespace {

// f for the patcher and every patcher below it reached for the first time; the first nonzero
// answer, or 0.
short traverse_once(t_jpatcher *x, method f, void *arg, const FirstVisit &first) {
    // Noting x itself here means that a later walk with the same record, starting from or reaching
    // x, does not call f for it again.
    if (!first(x)) return 0;
    short r = call16(f, x, arg);
    return r ? r : descend(x, f, arg, 0, &first);
}

} // namespace

// The set belongs to the caller and is not emptied here, so several walks can share it and a
// patcher common to them is visited once. The second part of insert's result is true only for a
// patcher that was not yet in the set.
t_errcode jpatcher_traverseunique(t_jpatcher *x, method f, void *arg, t_jpatcherset *visited,
                                  t_ptr_int *out) {
    if (!x || !f || !visited) return VEK_ERR_INVALID_PTR;
    short r =
        traverse_once(x, f, arg, [visited](t_jpatcher *p) { return visited->insert(p).second; });
    if (out) *out = r;
    return VEK_ERR_NONE;
}

void jpatcher_traverseclear(t_jpatcher *x) {
    if (!x) return;
    x->p_traversemark = 0;
    jpatcher_traverse(x, reinterpret_cast<method>(clear_mark), nullptr, nullptr);
}

// Flags add up: 1 enters subpatchers, 2 skips boxes without an inner object, 4 passes boxes rather
// than their contents. On a stop, out receives the box of x where it happened, and null when the
// walk ran to its end.
t_errcode jpatcher_iterate(t_jpatcher *x, method f, void *data, t_atom_long flags, t_object **out) {
    if (!x || !f) return VEK_ERR_INVALID_PTR;
    t_jbox *b = iterate(x, f, data, flags);
    if (out) *out = b ? &b->b_ob : nullptr;
    return VEK_ERR_NONE;
}

t_errcode jpatcher_offsetboxrect(double dx, double dy, t_symbol *which, t_jbox *b) {
    return b && which ? offset_rect(b, which, dx, dy, 0, 0) : VEK_ERR_GENERIC;
}

namespace {

void *traverse_method(t_jpatcher *x, method f, void *arg, t_ptr_int *out) {
    return jpatcher_result(jpatcher_traverse(x, f, arg, out));
}

// The message form, as patcher_eachdo sends it: the patchers reached are the keys of a hash table
// that one walk keeps across its calls, and the stop flag is a long.
void *traverseunique_method(t_jpatcher *x, method f, void *arg, t_hashtab *visited,
                            t_atom_long *stop) {
    if (!x || !f || !visited) return jpatcher_result(VEK_ERR_INVALID_PTR);
    short r = traverse_once(x, f, arg, [visited](t_jpatcher *p) {
        // The patcher's address serves as the key; the cast only fits it to the table's key type
        // and does not make it a symbol.
        auto *key = reinterpret_cast<t_symbol *>(p);
        t_object *found = nullptr;
        if (hashtab_lookup(visited, key, &found) == VEK_ERR_NONE) return false;
        hashtab_store(visited, key, &p->p_ob);
        return true;
    });
    // Written on each completed call, with 0 when nothing stopped the walk, so an old value does
    // not linger.
    if (stop) *stop = r;
    return jpatcher_result(VEK_ERR_NONE);
}

void *traverseclear_method(t_jpatcher *x) {
    jpatcher_traverseclear(x);
    return nullptr;
}

void *iterate_method(t_jpatcher *x, method f, void *data, t_ptr_int flags, t_object **out) {
    return jpatcher_result(jpatcher_iterate(x, f, data, static_cast<t_atom_long>(flags), out));
}

} // namespace

// Each type list has to agree with its handler's parameters. ATOM_CCALL handlers take plain C
// arguments, ATOM_LISTARGS ones take the selector, a count and the atoms, and ATOM_FLOAT ones take
// a double.
void jpatcher_addconnectmethods(t_class *c) {
    class_addmethod(c, as_method(traverse_method), "traverse", ATOM_CCALL, 0);
    class_addmethod(c, as_method(traverseunique_method), "traverseunique", ATOM_CCALL, 0);
    class_addmethod(c, as_method(traverseclear_method), "traverseclear", ATOM_CCALL, 0);
    class_addmethod(c, as_method(iterate_method), "iterate", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connect), "connect", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(disconnect), "disconnect", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(hidden), "hidden", ATOM_LISTARGS, 0);
    for (const char *sel :
         {"bringtofront", "bringforward", "sendtoback", "sendbackward", "includebg", "excludebg"})
        class_addmethod(c, as_method(zorder), sel, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(moveboxes), "moveboxes", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(sizeboxes), "sizeboxes", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(scale), "scale", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(scalefonts), "scalefonts", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(dumpboxes), "dumpboxes", 0);
}
