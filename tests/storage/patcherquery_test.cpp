// patcher query tests: kinds of patcher objects, sub-patcher walks, the walk over every open
// patcher and single copies of patcher files, with a small patcher class of the tests' own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "storage/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "standins/app.h"
#include "tests/support/window_list.h"
#include "storage/loader/nametab_internal.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

struct t_pqpatcher {
    // Has to stay the first member: memory from object_alloc is cast to t_pqpatcher, and the tests
    // pass the struct pointer itself to object_free.
    t_object ob;
    // Held by pointer because object_alloc knows only the class and runs no C++ constructor;
    // pq_new makes the vector and pq_free deletes it. The sub-patchers in it are not owned, so one
    // may sit in several patchers.
    std::vector<t_object *> *subs; // sub-patchers in its boxes
    t_object *parent;
    // Not set in pq_new, so the count relies on object_alloc handing out zeroed memory.
    t_atom_long vis;
};

// Holds bare addresses and is not emptied by the walk itself. Clear it before each walk, or a new
// object at the address of a freed one would be skipped as already seen.
std::set<t_object *> g_traversed; // the walk's visited table, kept by the test class

t_class *pq_class();

t_pqpatcher *pq_new(t_object *parent = nullptr) {
    auto *x = static_cast<t_pqpatcher *>(object_alloc(pq_class()));
    x->subs = new std::vector<t_object *>;
    x->parent = parent;
    return x;
}

void pq_free(t_pqpatcher *x) {
    delete x->subs;
}

// A patcher's first sub-patcher is itself; then those of its boxes.
t_object *pq_subpatcher(t_pqpatcher *x, t_atom_long index, void *) {
    if (index == 0) return &x->ob;
    // With one sub-patcher, index 1 gives subs[0] and index 2 is past the size of 1, so the answer
    // is null and the caller's loop ends.
    return static_cast<size_t>(index) <= x->subs->size() ? (*x->subs)[index - 1] : nullptr;
}

// Depth-first walk that calls fn on this patcher and then on those below it. fn's result is
// written to *stop, which the whole walk shares, so a nonzero result deep down also ends the loops
// of the callers above.
void *pq_traverseunique(t_pqpatcher *x, t_patcher_eachfn fn, void *arg, void *, t_atom_long *stop) {
    if (*stop || g_traversed.count(&x->ob)) return nullptr;
    // Marked before fn and the loop run, so a patcher that contains itself through its
    // sub-patchers is met only once and the recursion ends.
    g_traversed.insert(&x->ob);
    *stop = fn(&x->ob, arg);
    for (t_object *sub : *x->subs)
        if (!*stop) object_method(sub, gensym("traverseunique"), fn, arg, nullptr, stop);
    return nullptr;
}

void *pq_getparent(t_pqpatcher *x) {
    return x->parent;
}

void *pq_vis(t_pqpatcher *x) {
    ++x->vis;
    return nullptr;
}

t_class *pq_class() {
    // The static local builds and registers the class on the first call and returns the same one
    // afterwards.
    static t_class *c = [] {
        t_class *k =
            class_new("pq_patcher", nullptr, as_method(pq_free), sizeof(t_pqpatcher), nullptr, 0);
        class_addmethod(k, as_method(pq_subpatcher), "subpatcher", ATOM_CCALL, 0);
        class_addmethod(k, as_method(pq_traverseunique), "traverseunique", ATOM_CCALL, 0);
        class_addmethod(k, as_method(pq_getparent), "getparent", ATOM_CCALL, 0);
        class_addmethod(k, as_method(pq_vis), "vis", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A box class whose "subpatcher" takes the atom form with a result atom.
void *pq_subpatcher_atoms(t_object *x, t_symbol *, t_ptr_int ac, t_atom *av, t_atom *rv) {
    // Only index 0 fills the result atom. For a later index rv stays as the caller set it, which
    // has to read as no sub-patcher.
    if (ac == 1 && atom_getlong(av) == 0) atom_setobj(rv, x);
    return nullptr;
}

// Returns 0 so that the walk goes on; pq_traverseunique would take another value as a request to
// stop.
t_atom_long collect(t_object *patcher, void *arg) {
    static_cast<std::vector<t_object *> *>(arg)->push_back(patcher);
    return 0;
}

TEST(PatcherQueryTest, KindsComeFromTheClassName) {
    struct Case {
        const char *classname;
        t_atom_long patcher, newex, bpatcher;
    };
    const Case cases[] = {
        {"jpatcher", 1, 0, 0}, {"newobj", 0, 1, 0}, {"bpatcher", 0, 0, 1}, {"pq_other", 0, 0, 0}};
    for (const Case &c : cases) {
        // Not registered: the names stay free for the real classes.
        t_class *k = class_new(c.classname, nullptr, nullptr, sizeof(t_object), nullptr, 0);
        auto *x = static_cast<t_object *>(object_alloc(k));
        EXPECT_EQ(ispatcher(x), c.patcher) << c.classname;
        EXPECT_EQ(isnewex(x), c.newex) << c.classname;
        EXPECT_EQ(isbpatcher(x), c.bpatcher) << c.classname;
        // The newobj row passes null and the other rows pass an object that is no newobj; both
        // must answer 0.
        EXPECT_EQ(newex_knows(c.newex ? nullptr : x, gensym("bang")), 0);
        // The object goes before its class, which it still needs while it is being freed.
        object_free(x);
        class_free(k);
    }
    EXPECT_EQ(ispatcher(nullptr), 0);
}

TEST(PatcherQueryTest, SubpatchersComeFromEitherMethodForm) {
    t_pqpatcher *p = pq_new();
    t_pqpatcher *sub = pq_new();
    p->subs->push_back(&sub->ob);
    t_atom_long index = 0;
    // Each call asks for the current index and then moves it on, even when nothing is found: 0
    // gives the patcher, 1 gives sub, 2 gives null, and index ends at 3.
    EXPECT_EQ(object_subpatcher(&p->ob, &index, nullptr), &p->ob);
    EXPECT_EQ(object_subpatcher(&p->ob, &index, nullptr), &sub->ob);
    EXPECT_EQ(object_subpatcher(&p->ob, &index, nullptr), nullptr);
    EXPECT_EQ(index, 3);

    t_class *k = class_new("pq_atoms", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, as_method(pq_subpatcher_atoms), "subpatcher", ATOM_LISTRESULT, 0);
    class_register(gensym("nobox"), k);
    auto *a = static_cast<t_object *>(object_alloc(k));
    index = 0;
    EXPECT_EQ(object_subpatcher(a, &index, nullptr), a);
    EXPECT_EQ(object_subpatcher(a, &index, nullptr), nullptr);
    EXPECT_EQ(index, 2);

    auto *plain = static_cast<t_object *>(
        object_alloc(class_findregistered(gensym("box"), gensym("onecopy"), false)));
    ASSERT_NE(plain, nullptr);
    // An object that cannot be asked for sub-patchers leaves the index alone, unlike one that was
    // asked and had none left; starting at 7 makes the difference visible.
    index = 7;
    EXPECT_EQ(object_subpatcher(plain, &index, nullptr), nullptr);
    EXPECT_EQ(index, 7);
    object_free(plain);
    object_free(a);
    object_free(sub);
    object_free(p);
}

TEST(PatcherQueryTest, EachDoReachesASharedAbstractionOncePerPatcherObject) {
    t_pqpatcher *one = pq_new();
    t_pqpatcher *two = pq_new();
    t_pqpatcher *shared = pq_new();
    t_pqpatcher *inner = pq_new(&two->ob); // has a parent: reached through it
    one->subs->push_back(&shared->ob);
    two->subs->push_back(&shared->ob);
    two->subs->push_back(&inner->ob);
    ui_openpatcherwindow(&one->ob);
    ui_openpatcherwindow(&two->ob);
    ui_openpatcherwindow(&inner->ob);
    g_traversed.clear();
    std::vector<t_object *> seen;
    patcher_eachdo(collect, &seen);
    ui_closepatcherwindows();
    // The walk from one reaches shared; the walk from two skips shared, already in g_traversed,
    // and goes on to inner. The open window of inner adds no second visit.
    std::vector<t_object *> expected{&one->ob, &shared->ob, &two->ob, &inner->ob};
    EXPECT_EQ(seen, expected);
    for (t_pqpatcher *p : {inner, shared, two, one})
        object_free(p);
}

// The open window of a file, as the window list would answer for it.
t_object *g_windowpatcher = nullptr;

t_object *find_window(const char *name, short path) {
    return name && !std::strcmp(name, "pq_file.vekpat") && path == -5 ? g_windowpatcher : nullptr;
}

TEST(PatcherQueryTest, OneCopyShowsAnOpenWindowAgain) {
    t_pqpatcher *p = pq_new();
    char name[] = "pq_file.vekpat";
    g_windowpatcher = &p->ob;
    // Kept so that the hook can be put back below. The checks in between are EXPECTs, which do not
    // leave the test, so the hook is restored even when one fails.
    auto *findbyfilename = window_hooks().jwind_findbyfilename;
    window_hooks().jwind_findbyfilename = find_window;
    EXPECT_EQ(onecopy_fileload(name, -5), &p->ob);
    EXPECT_EQ(onecopy_fileload(name, -5), &p->ob);
    // Each of the two loads that found the open window sent it one "vis" instead of reading the
    // file.
    EXPECT_EQ(p->vis, 2);
    EXPECT_EQ(onecopy_fileload(name, -6), nullptr); // another folder: a load, of nothing
    window_hooks().jwind_findbyfilename = findbyfilename;
    object_free(p);
}

TEST(PatcherQueryTest, VpatcherTakesThePendingPatcher) {
    t_pqpatcher *p = pq_new();
    // The symbol's s_thing hands over a pending patcher. The first call takes it and clears the
    // symbol, so the second call finds nothing pending and makes a jpatcher of its own.
    gensym("#PO")->s_thing = &p->ob;
    EXPECT_EQ(patcher_vpatcher(10, 20, 110, 220, 0), &p->ob);
    EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
    auto *made = patcher_vpatcher(10, 20, 110, 220, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), gensym("jpatcher"));
    object_free(made);
    object_free(p);
}

} // namespace
