// box z-order: a box's place in its patcher's list, which runs from back (index 0) to front with
// the background boxes first. A move asked while the list is being walked waits for the main
// queue, so no walk sees the list re-linked under it.
#include <iterator>

#include "patcher/jboxes_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

namespace {

using t_move = t_atom_long (*)(t_jbox *, t_jbox *);

// Answers null for a null box, a box outside a patcher or a patcher without a list, so callers
// need just one test.
t_linklist *list_of(t_jbox *b) {
    return b && b->b_patcher ? b->b_patcher->p_boxes : nullptr;
}

// A negative answer stands both for no list and for a box that is not in it; the moves turn it
// into their -1 result.
t_atom_long index_of(t_jbox *b) {
    t_linklist *l = list_of(b);
    return l ? linklist_objptr2index(l, b) : -1;
}

// The index a box may not reach moving forward: the end of its section.
t_atom_long front_limit(t_jbox *b) {
    // With 2 background boxes among 5, a background box stops below 2 and a foreground box below
    // 5, so their topmost places are 1 and 4.
    return b->b_background ? jpatcher_bgcount(b->b_patcher) : jpatcher_count(b->b_patcher);
}

// The caller has checked that the box is listed and that the index stays in its section. The index
// counts the list without the box: from 1 to 2 in A B C D, removing B leaves A C D and inserting
// at 2 gives A C B D.
void move_to(t_jbox *b, t_atom_long at) {
    t_linklist *l = list_of(b);
    linklist_chuckobject(l, b);
    linklist_insertindex(l, b, at);
    jpatcher_boxnotify(b, JSYM("zorder"), b->b_patcher);
}

t_atom_long bringtofront(t_jbox *b, t_jbox *) {
    if (index_of(b) < 0) return -1;
    jbox_bringtofront(b);
    return 0;
}

t_atom_long sendtoback(t_jbox *b, t_jbox *) {
    t_linklist *l = list_of(b);
    if (index_of(b) < 0) return -1;
    linklist_chuckobject(l, b);
    // With 2 background boxes, a foreground box lands at index 2, just in front of them.
    linklist_insertindex(l, b, b->b_background ? 0 : jpatcher_bgcount(b->b_patcher));
    jpatcher_boxnotify(b, JSYM("zorder"), b->b_patcher);
    return 0;
}

t_atom_long bringforward(t_jbox *b, t_jbox *) {
    t_atom_long i = index_of(b);
    if (i < 0) return -1;
    // A box already at the front of its section stays put without a notification, and the answer
    // is still 0.
    if (i < front_limit(b) - 1) move_to(b, i + 1);
    return 0;
}

// A foreground box must stay above the background section: with 2 background boxes, index 3 may
// drop to 2, but index 2 may not drop to 1.
bool can_go_back(t_jbox *b, t_atom_long i) {
    return i >= 1 && (b->b_background || jpatcher_bgcount(b->b_patcher) < i);
}

t_atom_long sendbackward(t_jbox *b, t_jbox *) {
    t_atom_long i = index_of(b);
    if (i < 1) return -1;
    if (can_go_back(b, i)) move_to(b, i - 1);
    return 0;
}

t_atom_long orderafter(t_jbox *b, t_jbox *other) {
    if (!other) return sendtoback(b, nullptr);
    // The index test comes first because it also catches a null box before its patcher is read.
    if (index_of(b) < 0 || other->b_patcher != b->b_patcher || other == b) return -1;
    linklist_chuckobject(list_of(b), b);
    // The other box's index is read after the removal, which may have shifted it: moving A after C
    // in A B C D leaves B C D, finds C at 1 and inserts at 2, giving B C A D.
    t_atom_long at = linklist_objptr2index(list_of(b), other);
    linklist_insertindex(list_of(b), b, at + 1);
    jpatcher_boxnotify(b, JSYM("zorder"), b->b_patcher);
    return 0;
}

t_atom_long orderbefore(t_jbox *b, t_jbox *other) {
    if (!other) return bringtofront(b, nullptr);
    // These tests are made here because jbox_orderbefore returns nothing and could not report a
    // refused move.
    if (index_of(b) < 0 || other->b_patcher != b->b_patcher || other == b) return -1;
    jbox_orderbefore(b, other);
    return 0;
}

t_atom_long orderincrement(t_jbox *b, t_jbox *) {
    t_atom_long i = index_of(b);
    auto *next = i < 0 ? nullptr : static_cast<t_jbox *>(linklist_getindex(list_of(b), i + 1));
    return next ? orderafter(b, next) : -1;
}

t_atom_long orderdecrement(t_jbox *b, t_jbox *) {
    t_atom_long i = index_of(b);
    auto *prev = i < 1 ? nullptr : static_cast<t_jbox *>(linklist_getindex(list_of(b), i - 1));
    return prev ? orderbefore(b, prev) : -1;
}

struct Move {
    const char *selector;
    t_move move;
};

// The position in this table is the template argument of order_method, so entries must stay in
// step with the numbers in jbox_addordermethods.
constexpr Move kMoves[] = {
    {"orderafter", orderafter},         {"orderbefore", orderbefore},
    {"orderincrement", orderincrement}, {"orderdecrement", orderdecrement},
    {"bringtofront", bringtofront},     {"bringforward", bringforward},
    {"sendtoback", sendtoback},         {"sendbackward", sendbackward},
};

t_move move_named(t_symbol *s) {
    for (const Move &m : kMoves)
        if (s == gensym(m.selector)) return m.move;
    return nullptr;
}

// The deferred move: the other box, when one was given, must still be alive.
void *run_deferred(t_jbox *b, t_symbol *s, short argc, t_atom *argv) {
    // The selector is what carries the choice of move through the queue. The move then makes its
    // index and patcher tests afresh, since the list may have changed in the meantime.
    t_move move = move_named(s);
    auto *other = argc > 0 ? static_cast<t_jbox *>(atom_getobj(argv)) : nullptr;
    if (move && (!other || object_valid(&other->b_ob))) move(b, other);
    return nullptr;
}

// Runs the move now, or queues it when the box list is being walked (answering 0).
t_atom_long order(t_jbox *b, t_jbox *other, t_symbol *s) {
    t_linklist *l = list_of(b);
    if (l && (l->l_flags & OBJ_FLAG_ITERATING)) {
        t_atom a;
        atom_setobj(&a, other);
        // A missing other box is sent as no arguments at all, which run_deferred turns back into
        // null.
        defer_low(b, as_method(run_deferred), s, other ? 1 : 0, other ? &a : nullptr);
        return 0;
    }
    // The lookup needs no null test because order_method passes selectors taken from kMoves
    // itself.
    return move_named(s)(b, other);
}

// Each N gives a separate plain function that can be registered as a method and knows its own
// selector, which order needs for a deferred move. The assertion rejects an N past the table.
template <size_t N> void *order_method(t_jbox *b, t_jbox *other) {
    static_assert(N < std::size(kMoves));
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(order(b, other, gensym(kMoves[N].selector))));
}

// Makes the same test as bringforward, so a yes means that move would change the list now; an
// unlisted box gets 0.
void *canmoveforward(t_jbox *b) {
    t_atom_long i = index_of(b);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(i >= 0 && i < front_limit(b) - 1));
}

void *canmovebackward(t_jbox *b) {
    t_atom_long i = index_of(b);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(i >= 0 && can_go_back(b, i)));
}

} // namespace

void jbox_bringtofront(t_jbox *b) {
    t_jpatcher *x = b ? b->b_patcher : nullptr;
    // A box that is not in the list is refused here, as the insertion below would otherwise add
    // it.
    if (!x || !x->p_boxes || linklist_objptr2index(x->p_boxes, b) < 0) return;
    linklist_chuckobject(x->p_boxes, b);
    // The background count is read after the removal, so the moved box must no longer be part of
    // it.
    if (b->b_background)
        linklist_insertindex(x->p_boxes, b, jpatcher_bgcount(x));
    else
        linklist_append(x->p_boxes, b);
    jpatcher_boxnotify(b, JSYM("zorder"), x);
}

void jbox_orderbefore(t_jbox *b, t_jbox *other) {
    t_jpatcher *x = b ? b->b_patcher : nullptr;
    if (!other) {
        jbox_bringtofront(b);
        return;
    }
    if (!x || other->b_patcher != x || other == b) return;
    linklist_chuckobject(x->p_boxes, b);
    t_atom_long at = linklist_objptr2index(x->p_boxes, other);
    // Reading the index after the removal makes it the right slot in either direction: D before B
    // in A B C D leaves A B C, and inserting at 1 gives A D B C.
    linklist_insertindex(x->p_boxes, b, at < 0 ? 0 : at);
    jpatcher_boxnotify(b, JSYM("zorder"), x);
}

void jbox_addordermethods(t_class *c) {
    class_addmethod(c, as_method(order_method<0>), "orderafter", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<1>), "orderbefore", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<2>), "orderincrement", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<3>), "orderdecrement", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<4>), "bringtofront", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<5>), "bringforward", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<6>), "sendtoback", ATOM_CCALL, 0);
    class_addmethod(c, as_method(order_method<7>), "sendbackward", ATOM_CCALL, 0);
    class_addmethod(c, as_method(canmoveforward), "canmoveforward", ATOM_CCALL, 0);
    class_addmethod(c, as_method(canmovebackward), "canmovebackward", ATOM_CCALL, 0);
}
