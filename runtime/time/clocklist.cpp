// clock lists: a scheduler's time-sorted clocks as a treap keyed by (due time, set order), its
// in-order thread being the clocks' c_next chain headed by the scheduler's s_clocks.
#include "runtime/time/clocklist_internal.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "runtime/time/sched_internal.h"

namespace {

t_clocklinks &links(t_clock *x) {
    return reinterpret_cast<t_clocknode *>(x)->n_links;
}

t_clocktree &tree_of(t_clock **list) {
    void *record = reinterpret_cast<char *>(list) - offsetof(t_scheduler, s_clocks);
    auto *s = static_cast<t_scheduler *>(record);
    return reinterpret_cast<t_schedulernode *>(s)->n_tree;
}

// A NaN due time sorts first, where an insert by comparison used to put it.
double clocklist_key(double due) {
    return std::isnan(due) ? -std::numeric_limits<double>::infinity() : due;
}

bool before(t_clock *a, t_clock *b) {
    const t_clocklinks &la = links(a), &lb = links(b);
    return la.l_key < lb.l_key || (la.l_key == lb.l_key && la.l_seq < lb.l_seq);
}

// A well-mixed priority from the set counter (splitmix64).
uint64_t priority_of(uint64_t seq) {
    uint64_t z = seq + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void replace_child(t_clocktree &tree, t_clock *parent, t_clock *from, t_clock *to) {
    if (!parent)
        tree.t_root = to;
    else if (links(parent).l_left == from)
        links(parent).l_left = to;
    else
        links(parent).l_right = to;
    if (to) links(to).l_parent = parent;
}

// Lifts x above its parent.
void rotate_up(t_clocktree &tree, t_clock *x) {
    t_clock *p = links(x).l_parent;
    replace_child(tree, links(p).l_parent, p, x);
    if (links(p).l_left == x) {
        links(p).l_left = links(x).l_right;
        if (links(p).l_left) links(links(p).l_left).l_parent = p;
        links(x).l_right = p;
    } else {
        links(p).l_right = links(x).l_left;
        if (links(p).l_right) links(links(p).l_right).l_parent = p;
        links(x).l_left = p;
    }
    links(p).l_parent = x;
}

// Hangs x as a leaf and threads it between its in-order neighbours.
void attach_leaf(t_clocktree &tree, t_clock **list, t_clock *x) {
    t_clock *parent = nullptr, *prev = nullptr, *next = nullptr;
    for (t_clock *c = tree.t_root; c;) {
        parent = c;
        if (before(x, c)) {
            next = c;
            c = links(c).l_left;
        } else {
            prev = c;
            c = links(c).l_right;
        }
    }
    links(x).l_parent = parent;
    if (!parent)
        tree.t_root = x;
    else if (next == parent)
        links(parent).l_left = x;
    else
        links(parent).l_right = x;
    links(x).l_prev = prev;
    x->c_next = next;
    if (prev)
        prev->c_next = x;
    else
        *list = x;
    if (next) links(next).l_prev = x;
}

void reset_links(t_clock *x) {
    links(x) = t_clocklinks{};
    x->c_list = nullptr;
    x->c_next = nullptr;
}

} // namespace

void clocklist_insert(t_clock **list, t_clock *x, double due) {
    t_clocktree &tree = tree_of(list);
    t_clocklinks &l = links(x);
    l = t_clocklinks{};
    l.l_key = clocklist_key(due);
    l.l_seq = ++tree.t_seq;
    l.l_priority = priority_of(l.l_seq);
    attach_leaf(tree, list, x);
    while (l.l_parent && links(l.l_parent).l_priority < l.l_priority)
        rotate_up(tree, x);
    x->c_list = list;
}

void clocklist_remove(t_clock *x) {
    t_clock **list = x->c_list;
    t_clocktree &tree = tree_of(list);
    t_clocklinks &l = links(x);
    if (l.l_prev)
        l.l_prev->c_next = x->c_next;
    else
        *list = x->c_next;
    if (x->c_next) links(x->c_next).l_prev = l.l_prev;
    while (l.l_left && l.l_right) {
        bool left = links(l.l_left).l_priority > links(l.l_right).l_priority;
        rotate_up(tree, left ? l.l_left : l.l_right);
    }
    replace_child(tree, l.l_parent, x, l.l_left ? l.l_left : l.l_right);
    reset_links(x);
}

void clocklist_clear(t_clock **list) {
    while (t_clock *c = *list) {
        *list = c->c_next;
        reset_links(c);
    }
    tree_of(list).t_root = nullptr;
}

// Equal keys may appear where rounding meets; the set order renumbered along the list keeps
// the tree's order the list's.
void clocklist_shift(t_clock **list, double dt) {
    t_clocktree &tree = tree_of(list);
    for (t_clock *c = *list; c; c = c->c_next) {
        c->c_due += dt;
        c->c_nominal += dt;
        links(c).l_key = clocklist_key(c->c_due);
        links(c).l_seq = ++tree.t_seq;
    }
}

// Sorted lists are the schedulers' own: the clock's scheduler's, or the main one's while that
// scheduler is chained to it. Every-tick lists and the lists of setclocks are plain chains.
bool clocklist_issorted(t_clock **list) {
    t_clock *first = *list;
    return !first || list == &first->c_scheduler->s_clocks || list == &scheduler_main()->s_clocks;
}
