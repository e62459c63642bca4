// patcher object tests: construction forms, reset values, guarded and computed attributes,
// notifications and the teardown order.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "vek_eventcontext.h"
#include "objects/loadbang.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/time/qelem_internal.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"
#include "vek_loading.h"
#include "vek_scheduler.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

long key_number(t_jpatcher *x) {
    long n = 0;
    EXPECT_EQ(std::sscanf(x->p_uniquekey->s_name, "pat-%ld", &n), 1);
    return n;
}

} // namespace

TEST(JpatcherNew, AnEmptyPatcherHasTheResetValues) {
    t_jpatcher *first = new_patcher();
    t_jpatcher *x = new_patcher();
    ASSERT_NE(x, nullptr);
    const double defrect[4] = {0, 0, 640, 480};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((&x->p_defrect.x)[i], defrect[i]);
    EXPECT_EQ(x->p_classnamespace, S("box"));
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("fileversion")), 1);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("statusbarvisible")), 2);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("toolbarvisible")), 1);
    EXPECT_EQ(object_attr_getsym(&x->p_ob, S("readonlytoolbarid")), S("readonlypatcher"));
    EXPECT_EQ(key_number(x), key_number(first) + 1);
    // The colours come from the object defaults: a new patcher is white, not transparent black.
    EXPECT_EQ(x->p_bgcolor.red, 1.0);
    EXPECT_EQ(x->p_bgcolor.alpha, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(x->p_default_plcolor.alpha), 0.9f);
    EXPECT_EQ(x->p_default_fontname, S("Arial"));
    EXPECT_EQ(x->p_default_fontsize, 12.0);
    EXPECT_EQ(S("#P")->s_thing, nullptr);
    object_free(x);
    object_free(first);
}

TEST(JpatcherNew, AtomsGiveTheRectangleAndWaitForPop) {
    t_object *outer = S("#P")->s_thing;
    t_atom av[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(av + i, (t_atom_long[]){10, 20, 300, 200}[i]);
    auto *x = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 4, av));
    ASSERT_NE(x, nullptr);
    const double defrect[4] = {10, 20, 300, 200};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((&x->p_defrect.x)[i], defrect[i]);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("importing")), 1);
    EXPECT_EQ(x->p_untitled, 1);
    EXPECT_EQ(S("#P")->s_thing, &x->p_ob); // still bound until the old text's "#P pop"
    object_method_typed(&x->p_ob, S("pop"), 0, nullptr, nullptr); // "#P pop": not shown
    EXPECT_EQ(S("#P")->s_thing, outer);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("importing")), 0);
    object_free(x);
}

namespace {

// What the attribute definer of a prototype table saw while a patcher was built.
struct Definer {
    t_object ob;
    struct Seen {
        t_object *patcher;
        t_atom_long kind, variant;
        t_object *context_object;
        t_scheduler *scheduler;
    };
    std::vector<Seen> *seen;
};

void definer_define(Definer *d, t_object *patcher, t_dictionary *) {
    t_eventcontext *c = eventcontext_get();
    d->seen->push_back(
        {patcher, c ? c->kind : -1, c ? c->variant : -1, c ? c->object : nullptr, scheduler_get()});
}

Definer *definer_new(std::vector<Definer::Seen> *seen) {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("ptest_definer").c_str(), nullptr, nullptr,
                               sizeof(Definer), nullptr, 0);
        class_addmethod(k, as_method(definer_define), "defineattributes", ATOM_CCALL, 0);
        return k;
    }();
    auto *d = static_cast<Definer *>(object_alloc(c));
    d->seen = seen;
    return d;
}

t_object *obex_value(void *x, const char *key) {
    t_object *v = nullptr;
    object_obex_lookup(x, S(key), &v);
    return v;
}

} // namespace

TEST(JpatcherNew, APrototypeTableGivesItsEntriesAScheduleAndABuildingContext) {
    std::vector<Definer::Seen> seen;
    Definer *definer = definer_new(&seen);
    t_hashtab *own = hashtab_new(0);  // stands for an object the host keeps
    t_hashtab *dflt = hashtab_new(0); // "defaults" stay with the host in plug context 2
    t_hashtab *table = hashtab_new(0);
    hashtab_storeflags(table, S("##attributedefiner##"), &definer->ob, 0x200 | OBJ_FLAG_OBJ);
    hashtab_storeflags(table, S("hostvalue"), reinterpret_cast<t_object *>(own), OBJ_FLAG_OBJ);
    hashtab_storeflags(table, S("defaults"), reinterpret_cast<t_object *>(dflt), OBJ_FLAG_OBJ);
    t_eventcontext *before = eventcontext_get();
    t_scheduler *current = scheduler_get();
    S("##nextobexprototype##")->s_thing = reinterpret_cast<t_object *>(table);
    t_jpatcher *x = new_patcher();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(S("##nextobexprototype##")->s_thing, nullptr);
    // Built in a loading context of its own, on a scheduler of its own, both undone after.
    auto *own_scheduler = reinterpret_cast<t_scheduler *>(obex_value(x, "#S"));
    ASSERT_NE(own_scheduler, nullptr);
    EXPECT_NE(own_scheduler, current);
    EXPECT_EQ(own_scheduler->s_owner, &x->p_ob);
    EXPECT_EQ(scheduler_getchaintoglobal(own_scheduler), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].patcher, &x->p_ob);
    EXPECT_EQ(seen[0].kind, EVENTCONTEXT_LOADING);
    EXPECT_EQ(seen[0].variant, 0x400);
    EXPECT_EQ(seen[0].context_object, &x->p_ob);
    EXPECT_EQ(seen[0].scheduler, own_scheduler);
    EXPECT_EQ(eventcontext_get(), before);
    EXPECT_EQ(scheduler_get(), current);
    // The entries, but "defaults", are the patcher's; the inheritable ones go on in a table.
    EXPECT_EQ(obex_value(x, "hostvalue"), reinterpret_cast<t_object *>(own));
    EXPECT_EQ(obex_value(x, "defaults"), nullptr);
    auto *inherit = reinterpret_cast<t_hashtab *>(obex_value(x, "##obexprototype##"));
    ASSERT_NE(inherit, nullptr);
    EXPECT_NE(inherit, table);
    t_object *v = nullptr;
    EXPECT_EQ(hashtab_lookup(inherit, S("##attributedefiner##"), &v), 0);
    EXPECT_EQ(v, &definer->ob);
    EXPECT_EQ(hashtab_lookup(inherit, S("#RP"), &v), 0);
    EXPECT_EQ(v, &x->p_ob);
    EXPECT_NE(hashtab_lookup(inherit, S("hostvalue"), &v), 0);
    // A subpatcher built inside takes the inherited entries and its parent's scheduler.
    t_object *outer = S("#P")->s_thing;
    S("#P")->s_thing = &x->p_ob;
    t_jpatcher *sub = new_patcher();
    S("#P")->s_thing = outer;
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].patcher, &sub->p_ob);
    EXPECT_EQ(seen[1].scheduler, own_scheduler);
    EXPECT_EQ(seen[1].context_object, before ? before->object : nullptr);
    EXPECT_EQ(obex_value(sub, "#S"), &own_scheduler->s_ob);
    EXPECT_EQ(obex_value(sub, "##obexprototype##"), reinterpret_cast<t_object *>(inherit));
    EXPECT_EQ(obex_value(sub, "hostvalue"), nullptr);
    EXPECT_EQ(scheduler_get(), current);
    object_free(sub);
    object_free(x); // frees its scheduler
    object_free(table);
    object_free(own);
    object_free(dflt);
    object_free(definer);
}

TEST(JpatcherAttributes, GuardedSettersKeepTheirRules) {
    t_jpatcher *x = new_patcher();
    EXPECT_EQ(x->p_locked, 1); // the state its views open in
    object_attr_setlong(&x->p_ob, S("locked"), 0);
    EXPECT_EQ(x->p_locked, 0);
    object_attr_setlong(&x->p_ob, S("locked"), 5);
    EXPECT_EQ(x->p_locked, 1);
    EXPECT_NE(object_attr_setvalueof(&x->p_ob, S("locked"), 0, nullptr), 0); // no value: refused
    EXPECT_EQ(x->p_locked, 1);
    object_attr_setlong(&x->p_ob, S("presentation"), 5);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("presentation")), -1);
    object_attr_setlong(&x->p_ob, S("presentation"), 0);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("presentation")), 0);
    EXPECT_NE(object_attr_setlong(&x->p_ob, S("noedit"), 0), 0); // zero is refused
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("noedit")), 0);
    object_attr_setlong(&x->p_ob, S("noedit"), 1);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("noedit")), 1);
    for (const char *word : {"pleas", "PLEASE", "yes"}) {
        object_method(x, S("allowedit"), S(word));
        EXPECT_EQ(object_attr_getlong(&x->p_ob, S("noedit")), 1) << word;
    }
    object_method(x, S("allowedit"), S("please"));
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("noedit")), 0);
    object_attr_setlong(&x->p_ob, S("boxanimatetime"), 20000);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("boxanimatetime")), 10000);
    object_free(x);
}

TEST(JpatcherAttributes, CountsAndNeighboursAreComputed) {
    t_jpatcher *x = new_patcher();
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("count")), 0);
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("firstobject")), nullptr);
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color", "patching_rect": [1, 2, 30, 40]})");
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color", "background": 1})");
    t_jbox *c = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("count")), 3);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("bgcount")), 1);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("fgcount")) +
                  object_attr_getlong(&x->p_ob, S("bgcount")),
              object_attr_getlong(&x->p_ob, S("count")));
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("firstobject")), &c->b_ob); // a new box goes back
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("lastobject")), &a->b_ob);
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("toppatcher")), &x->p_ob);
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("parentpatcher")), nullptr);
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("firstview")), nullptr);
    double rect[4] = {};
    object_attr_getdouble_array(&x->p_ob, S("rect"), 4, rect);
    EXPECT_EQ(rect[2], 640);
    RecordingView *v = view_new(x);
    EXPECT_EQ(object_attr_getobj(&x->p_ob, S("firstview")), &v->ob);
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherAttributes, SubpatchersKnowTheirParents) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_sub", "patcher": {}}}]}})");
    ASSERT_NE(b, nullptr);
    t_jpatcher *sub = box_subpatcher(b);
    ASSERT_NE(sub, nullptr);
    auto *inner = box_subpatcher(static_cast<t_jbox *>(linklist_getindex(sub->p_boxes, 0)));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(object_attr_getobj(&inner->p_ob, S("parentpatcher")), &sub->p_ob);
    EXPECT_EQ(object_attr_getobj(&inner->p_ob, S("toppatcher")), &x->p_ob);
    EXPECT_EQ(object_gettoppatcher(&inner->p_ob), &x->p_ob);
    object_free(x);
}

TEST(JpatcherNotify, ViewsHearTheChangesOfPatcherAndBoxes) {
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    object_attr_setsym(&x->p_ob, S("title"), S("hello"));
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color", "varname": "one"})");
    ASSERT_NE(b, nullptr);
    t_object *held = nullptr;
    EXPECT_EQ(hashtab_lookup(x->p_nametable, S("one"), &held), 0);
    EXPECT_EQ(held, &b->b_ob);
    object_attr_setsym(&b->b_ob, S("varname"), S("two"));
    EXPECT_NE(hashtab_lookup(x->p_nametable, S("one"), &held), 0); // only the new name is left
    EXPECT_EQ(hashtab_lookup(x->p_nametable, S("two"), &held), 0);
    object_free(b);
    EXPECT_NE(hashtab_lookup(x->p_nametable, S("two"), &held), 0);
    EXPECT_EQ(jpatcher_count(x), 0);
    const std::vector<std::string> &log = *v->log;
    auto has = [&log](const char *line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    EXPECT_TRUE(has("patchernotify title"));
    EXPECT_TRUE(has("boxnotify newobject"));
    EXPECT_TRUE(has("boxnotify varname_unset"));
    EXPECT_TRUE(has("boxnotify varname_set"));
    EXPECT_EQ(log.back(), "boxnotify free");
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherFree, FreebangReachesTheInnermostObjectsFirstAndEachOnce) {
    t_jpatcher *x = new_patcher();
    t_jbox *outer = new_box(x, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_color", "level": 2}},
        {"box": {"vekclass": "ptest_sub", "level": 3, "patcher": {"boxes": [
            {"box": {"vekclass": "ptest_color", "level": 4}}]}}}]}})");
    ASSERT_NE(outer, nullptr);
    object_attr_setlong(&outer->b_ob, S("level"), 1);
    new_box(x, R"({"vekclass": "ptest_color", "level": 5})");
    freebang_log().clear();
    // Freeing an inner patcher first runs its own pass; the outer pass does not repeat it.
    t_jpatcher *sub = box_subpatcher(outer);
    auto *subbox = static_cast<t_jbox *>(linklist_getindex(sub->p_boxes, 0));
    jpatcher_freebang(box_subpatcher(subbox));
    object_free(x);
    EXPECT_EQ(freebang_log(), (std::vector<t_atom_long>{4, 3, 2, 5, 1}));
}

namespace {

// A patcher holding a "p" box whose patcher holds another; each level has a box of level 1 to 3.
t_jpatcher *nested_p_boxes() {
    return patcher_fromjson(R"({"patcher": {"boxes": [
        {"box": {"vekclass": "newobj", "text": "p inner", "patcher": {"boxes": [
            {"box": {"vekclass": "ptest_color", "level": 2}},
            {"box": {"vekclass": "newobj", "text": "p deeper", "patcher": {"boxes": [
                {"box": {"vekclass": "ptest_color", "level": 3}}]}}}]}}},
        {"box": {"vekclass": "ptest_color", "level": 1}}]}})");
}

// The patcher of the patcher's one "p" box.
t_jpatcher *held_patcher(t_jpatcher *x) {
    for (t_jbox *b : jpatcher_boxes(x))
        if (b->b_firstin && jpatcher_is(b->b_firstin))
            return reinterpret_cast<t_jpatcher *>(b->b_firstin);
    return nullptr;
}

void *record_patcher(t_jpatcher *p, std::vector<t_jpatcher *> *seen) {
    seen->push_back(p);
    return nullptr;
}

// The level of a test box, 0 for an object box.
void *record_level(std::vector<t_atom_long> *levels, t_jbox *b) {
    bool objectbox = object_classname(b) == S("newobj");
    levels->push_back(objectbox ? 0 : object_attr_getlong(&b->b_ob, S("level")));
    return nullptr;
}

} // namespace

// A patcher answers itself as its only subpatcher, so every walk enters the patcher of a "p" box.
TEST(JpatcherWalks, WalksEnterThePatchersOfPBoxes) {
    t_jpatcher *x = nested_p_boxes();
    ASSERT_NE(x, nullptr);
    t_atom_long index = 0;
    EXPECT_EQ(object_subpatcher(&x->p_ob, &index, nullptr), &x->p_ob);
    EXPECT_EQ(object_subpatcher(&x->p_ob, &index, nullptr), nullptr);
    t_jpatcher *inner = held_patcher(x);
    ASSERT_NE(inner, nullptr);
    t_jpatcher *deeper = held_patcher(inner);
    ASSERT_NE(deeper, nullptr);

    std::vector<t_jpatcher *> patchers;
    t_ptr_int out = -1;
    jpatcher_traverse(x, reinterpret_cast<method>(record_patcher), &patchers, &out);
    EXPECT_EQ(patchers, (std::vector<t_jpatcher *>{x, inner, deeper}));
    EXPECT_EQ(out, 0);

    std::vector<t_atom_long> levels; // boxes passed (flag 4) and subpatchers entered (flag 1)
    t_object *stopped = nullptr;
    jpatcher_iterate(x, reinterpret_cast<method>(record_level), &levels, 5, &stopped);
    EXPECT_EQ(levels, (std::vector<t_atom_long>{1, 0, 0, 3, 2})); // the list runs back to front
    EXPECT_EQ(stopped, nullptr);

    EXPECT_EQ(jpatcher_subpatchers(x), std::vector<t_jpatcher *>{inner});
    freebang_log().clear();
    jpatcher_freebang(x);
    EXPECT_EQ(freebang_log(), (std::vector<t_atom_long>{3, 2, 1}));
    object_free(x);
    EXPECT_EQ(freebang_log(), (std::vector<t_atom_long>{3, 2, 1}));
}

namespace {

// A patcher of two subpatcher boxes: level 1 holds a patcher with a level 3 box (its patcher
// empty), level 2 a patcher with a level 4 box (its patcher empty). The list runs back to front,
// so the level 2 box is walked first.
struct WalkTree {
    t_jpatcher *top = nullptr;
    std::map<t_atom_long, t_jbox *> boxes;                 // by level
    std::map<t_atom_long, t_jpatcher *> patchers;          // the patcher each box holds, by level
    std::map<t_atom_long, std::vector<std::string>> heard; // what each patcher notified
    std::vector<NotifyClient *> clients;

    WalkTree() {
        top = patcher_fromjson(R"({"patcher": {"boxes": [
            {"box": {"vekclass": "ptest_sub", "level": 1, "patcher": {"boxes": [
                {"box": {"vekclass": "ptest_sub", "level": 3, "patcher": {}}}]}}},
            {"box": {"vekclass": "ptest_sub", "level": 2, "patcher": {"boxes": [
                {"box": {"vekclass": "ptest_sub", "level": 4, "patcher": {}}}]}}}]}})");
        if (top) collect(top);
    }
    void collect(t_jpatcher *p) {
        for (t_jbox *b : jpatcher_boxes(p)) {
            t_atom_long level = object_attr_getlong(&b->b_ob, gensym("level"));
            boxes[level] = b;
            patchers[level] = box_subpatcher(b);
            if (!patchers[level]) continue;
            clients.push_back(notifyclient_new(&heard[level]));
            object_attach_byptr(clients.back(), patchers[level]);
            collect(patchers[level]);
        }
    }
    ~WalkTree() {
        for (NotifyClient *c : clients)
            object_free(c);
    }
    // The levels whose patchers have had their loadbang, in level order.
    std::string loaded() const {
        std::string text;
        for (const auto &[level, p] : patchers)
            if (loadbangs(level) > 0) text += std::to_string(level);
        return text;
    }
    t_atom_long loadbangs(t_atom_long level) const {
        auto it = heard.find(level);
        return it == heard.end() ? 0
                                 : static_cast<t_atom_long>(std::count(
                                       it->second.begin(), it->second.end(), "loadbang_start"));
    }
};

// Runs the walk with the hook, which is cleared afterwards whatever the walk did.
template <typename Walk> void with_hook(WalkHook hook, Walk walk) {
    walk_hook() = std::move(hook);
    walk();
    walk_hook() = nullptr;
}

} // namespace

TEST(JpatcherWalks, LoadbangFinishesEachInnerPatcherBeforeTheNextBoxAndReachesEachOnce) {
    WalkTree t;
    ASSERT_NE(t.top, nullptr);
    // "<level>:<levels loaded by then>" when the walk first asks a box; a "clean" after each
    // loadbang asks the embedded patchers again.
    std::vector<std::string> asked;
    std::set<t_atom_long> seen;
    with_hook(
        [&](t_jbox *b, const char *) {
            t_atom_long level = object_attr_getlong(&b->b_ob, gensym("level"));
            if (seen.insert(level).second)
                asked.push_back(std::to_string(level) + ":" + t.loaded());
        },
        [&] { loadbang_patcher(&t.top->p_ob); });
    EXPECT_EQ(asked, (std::vector<std::string>{"2:", "1:", "4:", "3:24"}));
    for (t_atom_long level : {1, 2, 3, 4})
        EXPECT_EQ(t.loadbangs(level), 1) << level;
    EXPECT_NE(t.top->p_loadbangserial, 0);
    object_free(t.top);
}

// What a box does when the walk reaches it: frees another box (with the patcher it holds) or
// adds one. The walk goes on over what is left; a box added meanwhile waits for the next walk.
TEST(JpatcherWalks, LoadbangWalkSurvivesBoxesFreedOrAddedOnTheWay) {
    struct Case {
        const char *name;
        t_atom_long when;   // the level of the box whose answer acts
        t_atom_long freed;  // the level of the box it frees, or 0 to add a box to the top
        const char *loaded; // the levels whose patchers then have their loadbang
    };
    const Case cases[] = {
        {"frees a box the walk has not reached", 2, 1, "24"},
        {"frees a box whose patcher waits for its loadbang", 1, 2, "13"},
        {"frees a box inside a patcher the walk is in", 4, 3, "124"},
        {"adds a box to the top", 2, 0, "1234"},
    };
    for (const Case &c : cases) {
        WalkTree t;
        ASSERT_NE(t.top, nullptr);
        bool acted = false;
        t_jbox *added = nullptr;
        auto act = [&](t_jbox *b, const char *) {
            if (acted || object_attr_getlong(&b->b_ob, gensym("level")) != c.when) return;
            acted = true;
            if (c.freed) {
                object_free(t.boxes.at(c.freed));
                std::erase_if(t.patchers,
                              [](const auto &e) { return !jpatcher_is(&e.second->p_ob); });
            } else {
                added = new_box(t.top, R"({"vekclass": "ptest_sub", "level": 5, "patcher": {}})");
            }
        };
        with_hook(act, [&] { loadbang_patcher(&t.top->p_ob); });
        EXPECT_TRUE(acted) << c.name;
        EXPECT_EQ(t.loaded(), c.loaded) << c.name;
        EXPECT_NE(t.top->p_loadbangserial, 0) << c.name;
        if (added) {
            ASSERT_NE(box_subpatcher(added), nullptr);
            EXPECT_EQ(box_subpatcher(added)->p_loadbangserial, 0) << c.name;
        }
        object_free(t.top);
    }
}

namespace {

// A visit of jpatcher_iterate that logs the box's level and, at one box, frees another.
struct FreeingVisit {
    t_jbox *when = nullptr;
    t_jbox *gone = nullptr;
    std::vector<t_atom_long> levels;
};

void *visit_and_free(FreeingVisit *v, t_jbox *b) {
    v->levels.push_back(object_attr_getlong(&b->b_ob, gensym("level")));
    if (b == v->when) object_free(v->gone);
    return nullptr;
}

} // namespace

TEST(JpatcherWalks, IteratePassesOverABoxFreedByAnEarlierVisit) {
    WalkTree t;
    ASSERT_NE(t.top, nullptr);
    FreeingVisit v{t.boxes.at(2), t.boxes.at(1), {}};
    t_object *stopped = nullptr;
    jpatcher_iterate(t.top, reinterpret_cast<method>(visit_and_free), &v, 4, &stopped);
    EXPECT_EQ(v.levels, std::vector<t_atom_long>{2});
    EXPECT_EQ(stopped, nullptr);
    EXPECT_EQ(jpatcher_count(t.top), 1);
    object_free(t.top);
}

TEST(JpatcherFree, FreebangWalkSurvivesAnObjectThatFreesOtherBoxes) {
    struct Case {
        const char *name;
        t_atom_long when;                 // the level whose "freebang" frees the other box
        t_atom_long freed;                // the level of the box freed
        std::vector<t_atom_long> reached; // the freebangs sent, in order
    };
    const std::vector<Case> cases = {
        {"a box later in the same patcher", 2, 1, {4, 3, 2}},
        // A patcher freed with its box runs its own pass then.
        {"the box of a patcher still to be walked", 4, 1, {4, 3, 2}},
        {"the box of a patcher already walked", 3, 2, {4, 3, 1}},
    };
    for (const Case &c : cases) {
        WalkTree t;
        ASSERT_NE(t.top, nullptr);
        std::map<t_atom_long, t_jbox *> boxes = t.boxes;
        freebang_log().clear();
        bool acted = false;
        auto act = [&](t_jbox *b, const char *selector) {
            if (acted || std::string(selector) != "freebang" ||
                object_attr_getlong(&b->b_ob, gensym("level")) != c.when)
                return;
            acted = true;
            object_free(boxes.at(c.freed));
        };
        with_hook(act, [&] { jpatcher_freebang(t.top); });
        EXPECT_EQ(freebang_log(), c.reached) << c.name;
        object_free(t.top);
    }
}

TEST(JpatcherNotify, AnnouncementsFromOtherThreadsWaitForTheMainThread) {
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_NE(b, nullptr);
    qelem_service(1000);
    v->log->clear();
    std::thread other([&] {
        jpatcher_patchernotify(x, S("title"));
        jpatcher_boxnotify(b, S("color"), x);
        jpatcher_linenotify(&b->b_ob, S("linechanged"), x);
    });
    other.join();
    EXPECT_TRUE(v->log->empty());
    qelem_service(1000);
    EXPECT_EQ(*v->log, (std::vector<std::string>{"patchernotify title", "boxnotify color",
                                                 "linenotify linechanged"}));
    view_free(v, x);
    object_free(x);
}
