// linklist tests: order, indexes, free modes, walks that change the list, sorting, locking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/containers/linklist_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "patcher/patchertab_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// An item that is a real object, so that a list can free it and send it messages; id tells the
// items apart in g_freed.
struct ListItem {
    t_object ob;
    int id;
};

std::vector<int> g_freed; // ids of items whose free function ran, in order
int g_pings;              // "ping" messages received

// Items are never made through this function; item() allocates them directly from the class.
void *listitem_new() {
    return nullptr;
}
void listitem_free(ListItem *x) {
    g_freed.push_back(x->id);
}
// Adding n lets a test check both the deliveries and the argument. The result is the item, not
// null, so linklist_methodindex can show whether the message arrived.
void *listitem_ping(ListItem *x, t_atom_long n) {
    g_pings += n;
    return x;
}

// The class is built and registered on the first call only, as later tests in the same run need
// the same one.
t_class *listitem_class() {
    static t_class *c = [] {
        t_class *k = class_new("linklist_testitem", as_method(listitem_new),
                               as_method(listitem_free), sizeof(ListItem), nullptr, 0);
        class_addmethod(k, as_method(listitem_ping), "ping", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

ListItem *item(int id) {
    auto *x = static_cast<ListItem *>(object_alloc(listitem_class()));
    x->id = id;
    return x;
}

// A list of plain markers (never freed) holding the given letters.
t_linklist *letters(const std::string &s) {
    t_linklist *x = linklist_new();
    // Without this flag the list would free its items as objects when it is freed, and the letters
    // are not pointers to anything.
    linklist_flags(x, OBJ_FLAG_REF);
    for (char c : s)
        linklist_append(x, reinterpret_cast<void *>(static_cast<t_ptr_uint>(c)));
    return x;
}

void *letter(char c) {
    return reinterpret_cast<void *>(static_cast<t_ptr_uint>(c));
}

// Reads the list forwards and backwards and checks that both walks and the stored size agree, so
// each use also tests the links and the count.
std::string order(t_linklist *x) {
    std::string s;
    for (t_linklist_node *n = x->l_head; n != nullptr; n = n->n_next)
        s += static_cast<char>(reinterpret_cast<t_ptr_uint>(n->n_item));
    std::string back;
    // Going from the tail, each letter is put in front of those already read, which gives
    // head-to-tail order again.
    for (t_linklist_node *n = x->l_tail; n != nullptr; n = n->n_prev)
        back.insert(back.begin(), static_cast<char>(reinterpret_cast<t_ptr_uint>(n->n_item)));
    EXPECT_EQ(s, back) << "prev links disagree with next links";
    EXPECT_EQ(static_cast<size_t>(linklist_getsize(x)), s.size());
    return s;
}

class LinklistTest : public ::testing::Test {
  protected:
    // Both globals outlive a test, so they are reset before each one.
    void SetUp() override {
        g_freed.clear();
        g_pings = 0;
    }
};

// Indexes outside the list are moved to the nearest end, and the result is where the item landed:
// -3 in "abc" gives 0 and "xabc", 99 gives 3 and "abcx".
TEST_F(LinklistTest, InsertIndexPlacesTheItemAndReturnsItsIndex) {
    struct Case {
        const char *start;
        t_atom_long index;
        t_atom_long result;
        const char *after;
    } cases[] = {
        {"", 0, 0, "x"},       {"", 5, 0, "x"},       {"abc", -3, 0, "xabc"}, {"abc", 0, 0, "xabc"},
        {"abc", 1, 1, "axbc"}, {"abc", 3, 3, "abcx"}, {"abc", 99, 3, "abcx"},
    };
    for (const Case &c : cases) {
        t_linklist *x = letters(c.start);
        EXPECT_EQ(linklist_insertindex(x, letter('x'), c.index), c.result)
            << c.start << " at " << c.index;
        EXPECT_EQ(order(x), c.after);
        object_free(x);
    }
}

// linklist_append returns the new count, not the index: the first item gives 1 although it sits at
// index 0. With two items, -1 and 2 are the nearest indexes outside.
TEST_F(LinklistTest, AppendReturnsTheNewCountAndIndexesOutsideGiveNull) {
    t_linklist *x = letters("");
    EXPECT_EQ(linklist_append(x, letter('a')), 1);
    EXPECT_EQ(linklist_append(x, letter('b')), 2);
    EXPECT_EQ(linklist_getindex(x, 1), letter('b'));
    EXPECT_EQ(linklist_getindex(x, -1), nullptr);
    EXPECT_EQ(linklist_getindex(x, 2), nullptr);
    EXPECT_EQ(linklist_objptr2index(x, letter('b')), 1);
    EXPECT_EQ(linklist_objptr2index(x, letter('z')), -1);
    EXPECT_EQ(linklist_objptr2index(x, nullptr), -1);
    object_free(x);
}

TEST_F(LinklistTest, NullListGivesTheFailureValues) {
    // A non-null start value shows that the failed search below really clears the pointer.
    void *out = letter('q');
    EXPECT_EQ(linklist_getsize(nullptr), 0);
    EXPECT_EQ(linklist_append(nullptr, letter('a')), -1);
    EXPECT_EQ(linklist_insertindex(nullptr, letter('a'), 0), -1);
    EXPECT_EQ(linklist_insertafterobjptr(nullptr, letter('a'), letter('b')), nullptr);
    EXPECT_EQ(linklist_deleteindex(nullptr, 0), -1);
    EXPECT_EQ(linklist_chuckptr(nullptr, nullptr), -1);
    EXPECT_EQ(linklist_makearray(nullptr, &out, 1), -1);
    EXPECT_EQ(linklist_getflags(nullptr), 0);
    EXPECT_EQ(linklist_findfirst(nullptr, &out, linklist_match, nullptr), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(linklist_funall_break(nullptr, as_method(listitem_new), nullptr), 0);
    // A missing list counts as sorted, like an empty one.
    EXPECT_EQ(linklist_issorted(nullptr), 1);
    // These calls return nothing; the test is only that they come back without touching the null
    // list.
    linklist_clear(nullptr);
    linklist_chuck(nullptr);
    linklist_rotate(nullptr, 1);
    linklist_sort(nullptr, linklist_match);
}

// Each removal frees the item by the list flags: 0x1 never, 0x4 as a memory block, 0 as an
// object; chuckindex never frees.
TEST_F(LinklistTest, FreeModesDecideHowRemovedItemsAreFreed) {
    enum Removal { DELETEINDEX, CLEAR, FREELIST, CHUCKINDEX, CHUCKLIST };
    // The names are indexed by Removal, so they must keep the order of the enum.
    const char *names[] = {"deleteindex", "clear", "object_free", "chuckindex", "chuck"};
    for (Removal r : {DELETEINDEX, CLEAR, FREELIST, CHUCKINDEX, CHUCKLIST}) {
        // The cast gives both entries the type int, which the braced list needs for a single
        // element type.
        for (t_atom_long flags : {0, static_cast<int>(OBJ_FLAG_OBJ)}) {
            g_freed.clear();
            t_linklist *x = linklist_new();
            linklist_flags(x, flags);
            ListItem *a = item(1);
            linklist_append(x, a);
            switch (r) {
            case DELETEINDEX: EXPECT_EQ(linklist_deleteindex(x, 0), 0); break;
            case CLEAR: linklist_clear(x); break;
            case FREELIST: object_free(x); break;
            case CHUCKINDEX: EXPECT_EQ(linklist_chuckindex(x, 0), 0); break;
            case CHUCKLIST: linklist_chuck(x); break;
            }
            // Items are freed only if the flags are 0 and the removal is not one of the two chuck
            // calls. For example, deleteindex with flags 0 leaves {1} in g_freed, while chuckindex
            // leaves it empty.
            bool frees = flags == 0 && r != CHUCKINDEX && r != CHUCKLIST;
            EXPECT_EQ(g_freed, frees ? std::vector<int>{1} : std::vector<int>{})
                << names[r] << " with flags " << flags;
            // Whoever has not lost the item to the list must free it here, or it would leak;
            // freeing it after the list did would be a double free.
            if (!frees) object_free(a);
            // object_free and linklist_chuck have already disposed of the list itself; after the
            // other removals it still exists.
            if (r != FREELIST && r != CHUCKLIST) object_free(x);
        }
    }
}

TEST_F(LinklistTest, DataFlagFreesItemsAsMemoryBlocks) {
    constexpr t_ptr_size HEAP_BLOCK = 40000; // past the pools: the block is not reused at once
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_DATA);
    void *block = sysmem_newptr(HEAP_BLOCK);
    linklist_append(x, block);
    linklist_deleteindex(x, 0);
    // The capture starts after the list has freed the block, so the message found below comes from
    // the second free.
    ConsoleCapture capture;
    sysmem_freeptr(block); // already freed by the list: reported, not freed again
    EXPECT_NE(capture.debugOutput().find("trying to free bad ptr"), std::string::npos);
    object_free(x);
}

TEST_F(LinklistTest, NodeFlagsKeepOneItemFromBeingFreed) {
    t_linklist *x = linklist_new();
    ListItem *a = item(1);
    ListItem *b = item(2);
    linklist_append(x, a);
    linklist_append(x, b);
    // The flag is set on the node of this one item, while the list's own flags stay 0. The call
    // returns 0 when it finds the item.
    EXPECT_EQ(linklist_objptrflags(x, a, OBJ_FLAG_REF), 0);
    EXPECT_EQ(linklist_getobjptrflags(x, a), OBJ_FLAG_REF);
    // An item that is not in the list gives 0, the same as an item without flags.
    EXPECT_EQ(linklist_getobjptrflags(x, letter('z')), 0);
    // This removes item 1 without freeing it, and freeing the list then frees only item 2. Item 1
    // stays with the test, which frees it at the end.
    linklist_deleteindex(x, 0);
    EXPECT_TRUE(g_freed.empty());
    object_free(x);
    EXPECT_EQ(g_freed, std::vector<int>{2});
    object_free(a);
}

// Deletes the item it is given; the walk must still visit every node.
void *delete_visited(void *o, void *list) {
    g_pings++;
    linklist_deleteobject(static_cast<t_linklist *>(list), o);
    return nullptr;
}

// The callback frees the node's item and removes it from the list during the walk. All four must
// still be visited in order, so the walk cannot depend on the current node staying linked.
TEST_F(LinklistTest, FunallCallbackMayDeleteItsOwnItem) {
    t_linklist *x = linklist_new();
    for (int id = 1; id <= 4; id++)
        linklist_append(x, item(id));
    EXPECT_EQ(linklist_funall(x, as_method(delete_visited), x), 0);
    EXPECT_EQ(g_pings, 4);
    EXPECT_EQ(g_freed, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(linklist_getsize(x), 0);
    EXPECT_EQ(x->l_head, nullptr);
    // The iterating flag must not outlast the walk, even when the walk has emptied the list.
    EXPECT_EQ(linklist_getflags(x) & OBJ_FLAG_ITERATING, 0);
    object_free(x);
}

// Notes each letter before deciding, so the one that stops the walk is in seen too: "abcd" gives
// "abc".
void *stop_at_c(void *o, void *seen) {
    *static_cast<std::string *>(seen) += static_cast<char>(reinterpret_cast<t_ptr_uint>(o));
    return o == letter('c') ? o : nullptr;
}

// Counts the calls made while the list carries the iterating flag, so g_pings equals the number of
// items only if the flag is set throughout the walk.
void *record_iterating(void *, void *list) {
    g_pings += (linklist_getflags(static_cast<t_linklist *>(list)) & OBJ_FLAG_ITERATING) != 0;
    return nullptr;
}

TEST_F(LinklistTest, FunallBreakStopsAtTheFirstNonzeroResult) {
    std::string seen;
    t_linklist *empty = letters("");
    EXPECT_EQ(linklist_funall_break(empty, as_method(stop_at_c), &seen), 0);
    t_linklist *x = letters("abcd");
    // The result is 1 for a walk that was stopped, not the index of the item, which is 2. A walk
    // that reaches the end, or an empty list, gives 0.
    EXPECT_EQ(linklist_funall_break(x, as_method(stop_at_c), &seen), 1);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(linklist_funall(x, as_method(record_iterating), x), 0);
    EXPECT_EQ(g_pings, 4);
    // Comparing all the flags shows that the iterating bit is gone and the list's own flag has
    // survived.
    EXPECT_EQ(linklist_getflags(x), OBJ_FLAG_REF);
    object_free(x);
    object_free(empty);
}

void *append_letter(void *o, void *seen) {
    *static_cast<std::string *>(seen) += static_cast<char>(reinterpret_cast<t_ptr_uint>(o));
    return nullptr;
}

// The reader's walk under one hold of the lock: every item in order, null items passed over.
TEST_F(LinklistTest, HeldWalkVisitsEveryNonNullItemInOrder) {
    std::string seen;
    // A null list and, below, a null function are both accepted and do nothing, so seen is still
    // empty before the real walk.
    linklist_funall_held(nullptr, as_method(append_letter), &seen);
    t_linklist *x = letters("abc");
    linklist_funall_held(x, nullptr, &seen);
    EXPECT_EQ(seen, "");
    // The list becomes a, null, b, c, and then gets another null at the end, so nulls are met both
    // between items and last.
    linklist_insertindex(x, nullptr, 1);
    linklist_append(x, nullptr);
    linklist_funall_held(x, as_method(append_letter), &seen);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(linklist_getflags(x) & OBJ_FLAG_ITERATING, 0);
    object_free(x);
}

TEST_F(LinklistTest, MethodallSendsToObjectItemsUnlessTheyAreData) {
    t_linklist *x = linklist_new();
    linklist_append(x, item(1));
    linklist_append(x, nullptr);
    linklist_append(x, item(2));
    t_symbol *ping = gensym("ping");
    linklist_methodall(x, ping, 3);
    // Two objects times 3 make 6; the null between them is skipped. The single message to index 2
    // then adds 1, making 7.
    EXPECT_EQ(g_pings, 6);
    EXPECT_NE(linklist_methodindex(x, 2, ping, 1), nullptr);
    EXPECT_EQ(linklist_methodindex(x, 1, ping, 1), nullptr);
    EXPECT_EQ(g_pings, 7);
    // With this flag the items count as plain data, so neither call sends anything and g_pings
    // stays at 7.
    linklist_flags(x, OBJ_FLAG_REF);
    linklist_methodall(x, ping, 3);
    EXPECT_EQ(linklist_methodindex(x, 0, ping, 1), nullptr);
    EXPECT_EQ(g_pings, 7);
    // The flags go back to 0 so that object_free frees the two items along with the list.
    linklist_flags(x, 0);
    object_free(x);
    EXPECT_EQ(g_freed, (std::vector<int>{1, 2}));
}

// A positive count moves items from the tail to the head and a negative one the other way. Counts
// wrap at the length: with three items 4 acts like 1, and -3 changes nothing.
TEST_F(LinklistTest, RotateMovesItemsAroundTheEnds) {
    struct Case {
        t_atom_long n;
        const char *after;
    } cases[] = {{1, "cab"}, {-1, "bca"}, {2, "bca"}, {4, "cab"}, {-3, "abc"}, {0, "abc"}};
    for (const Case &c : cases) {
        t_linklist *x = letters("abc");
        linklist_rotate(x, c.n);
        EXPECT_EQ(order(x), c.after) << "by " << c.n;
        object_free(x);
    }
    t_linklist *one = letters("a");
    linklist_rotate(one, 5);
    EXPECT_EQ(order(one), "a");
    object_free(one);
}

TEST_F(LinklistTest, MoveAfterAndBeforeObjptrRelinkTheNode) {
    t_linklist *x = letters("abc");
    t_linklist_node *a = x->l_head;
    // The move keeps the node and returns it, so pointers to it stay valid; only its neighbours
    // change.
    EXPECT_EQ(linklist_moveafterobjptr(x, letter('a'), letter('c')), a);
    EXPECT_EQ(order(x), "bca");
    EXPECT_EQ(linklist_movebeforeobjptr(x, letter('a'), letter('b')), a);
    EXPECT_EQ(order(x), "abc");
    // Moving an item next to itself changes nothing but still returns its node. A missing item or
    // a null anchor gives null and leaves the order alone.
    EXPECT_EQ(linklist_moveafterobjptr(x, letter('b'), letter('b')), a->n_next);
    EXPECT_EQ(linklist_moveafterobjptr(x, letter('z'), letter('a')), nullptr);
    EXPECT_EQ(linklist_movebeforeobjptr(x, letter('a'), nullptr), nullptr);
    EXPECT_EQ(order(x), "abc");
    object_free(x);
}

TEST_F(LinklistTest, InsertNextToObjptrAndChuckTheNode) {
    t_linklist *x = letters("ac");
    t_linklist_node *b = linklist_insertafterobjptr(x, letter('b'), letter('a'));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(linklist_insertbeforeobjptr(x, letter('x'), letter('z')), nullptr);
    linklist_insertbeforeobjptr(x, letter('0'), letter('a'));
    EXPECT_EQ(order(x), "0abc");
    // The node is at index 2 of "0abc", so the 3 returned matches the number of items left, not
    // the index.
    EXPECT_EQ(linklist_chuckptr(x, b), 3);
    EXPECT_EQ(order(x), "0ac");
    t_linklist *other = letters("q");
    // A node that belongs to another list is refused with -1, and this list is unchanged.
    EXPECT_EQ(linklist_chuckptr(x, other->l_head), -1);
    EXPECT_EQ(order(x), "0ac");
    object_free(other);
    object_free(x);
}

struct Keyed {
    int key;
    char tag;
};

// Gives nonzero for equal keys as well, telling the sort that the two are already in order, which
// is what keeps the sort stable.
t_atom_long keyed_notafter(void *a, void *b) {
    return static_cast<Keyed *>(a)->key <= static_cast<Keyed *>(b)->key;
}

TEST_F(LinklistTest, SortIsStableWhenEqualItemsCompareNonzero) {
    std::vector<Keyed> items;
    // The keys run 0, 2, 4, 1, 3 and repeat, so each occurs seven or eight times in 37 items. The
    // tags are all different and show the original order among equal keys.
    for (int i = 0; i < 37; i++)
        items.push_back({(i * 7) % 5, static_cast<char>('A' + i)});
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_REF);
    for (Keyed &k : items)
        linklist_append(x, &k);
    t_linklist_node *cached = x->l_head->n_next;
    // The cache is set by hand to the second node, so that the check at the end can show that
    // sorting leaves it on the same node.
    x->l_cache = cached;
    linklist_sort(x, keyed_notafter);
    std::vector<Keyed> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    ASSERT_EQ(linklist_getsize(x), 37);
    int i = 0;
    for (t_linklist_node *n = x->l_head; n != nullptr; n = n->n_next, i++) {
        auto *k = static_cast<Keyed *>(n->n_item);
        EXPECT_EQ(k->key, expected[i].key);
        EXPECT_EQ(k->tag, expected[i].tag) << "at " << i;
        // The sort must repair the backward links as well, so each node is checked against its
        // successor.
        if (n->n_next != nullptr) {
            EXPECT_EQ(n->n_next->n_prev, n);
        }
    }
    EXPECT_EQ(x->l_head->n_prev, nullptr);
    EXPECT_EQ(static_cast<Keyed *>(x->l_tail->n_item)->tag, expected.back().tag);
    EXPECT_EQ(x->l_cache, cached);
    object_free(x);
}

t_atom_long letter_before(void *a, void *b) {
    return reinterpret_cast<t_ptr_uint>(a) < reinterpret_cast<t_ptr_uint>(b);
}

TEST_F(LinklistTest, InsertSortedReverseSwapAndSubstitute) {
    t_linklist *x = letters("bdf");
    // The result is the index the item got: c goes between b and d at 1, and z, after everything
    // else, goes to the end at 4.
    EXPECT_EQ(linklist_insert_sorted(x, letter('c'), letter_before), 1);
    EXPECT_EQ(linklist_insert_sorted(x, letter('z'), letter_before), 4);
    EXPECT_EQ(order(x), "bcdfz");
    linklist_reverse(x);
    EXPECT_EQ(order(x), "zfdcb");
    linklist_swap(x, 0, 4);
    // Index 5 is outside the five items, so this swap does nothing; only the one before it, of z
    // and b, shows in the order.
    linklist_swap(x, 1, 5);
    EXPECT_EQ(order(x), "bfdcz");
    EXPECT_EQ(linklist_substitute(x, letter('f'), letter('e')), 0);
    EXPECT_EQ(order(x), "bedcz");
    // The new order is random, so only the contents are compared, after sorting the letters.
    linklist_shuffle(x);
    std::string shuffled = order(x);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, "bcdez");
    object_free(x);
}

TEST_F(LinklistTest, NextPrevAndLastStepThroughTheCachedNode) {
    t_linklist *x = letters("abc");
    void *out = letter('q');
    EXPECT_EQ(linklist_next(x, letter('a'), &out), 0);
    EXPECT_EQ(out, letter('b'));
    // linklist_next leaves the node it stepped to in the cache, here the node of b.
    EXPECT_EQ(x->l_cache, x->l_head->n_next);
    linklist_next(x, letter('c'), &out);
    EXPECT_EQ(out, nullptr);
    linklist_prev(x, letter('b'), &out);
    EXPECT_EQ(out, letter('a'));
    linklist_last(x, &out);
    EXPECT_EQ(out, letter('c'));
    EXPECT_EQ(x->l_cache, x->l_tail);
    // This deletes the node of c, which linklist_last had just cached. The cache must be cleared,
    // or it would point at a node that is gone.
    linklist_deleteindex(x, 2);
    EXPECT_EQ(x->l_cache, nullptr);
    // out still holds c from linklist_last, so the null shows that an item missing from the list
    // overwrites it.
    linklist_next(x, letter('z'), &out);
    EXPECT_EQ(out, nullptr);
    object_free(x);
}

t_atom_long is_vowel(void *o, void *) {
    return std::string("aeiou").find(static_cast<char>(reinterpret_cast<t_ptr_uint>(o))) !=
           std::string::npos;
}

TEST_F(LinklistTest, FindFirstFindAllAndRemovalByItem) {
    t_linklist *x = letters("bcade");
    void *found = nullptr;
    EXPECT_EQ(linklist_findfirst(x, &found, is_vowel, nullptr), 2);
    EXPECT_EQ(found, letter('a'));
    t_linklist *all = nullptr;
    // linklist_findall makes a new list holding the matches, here a and e. The same items stay in
    // x, so the result is disposed of with linklist_chuck, which leaves them alone.
    linklist_findall(x, &all, is_vowel, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(order(all), "ae");
    linklist_chuck(all);
    t_linklist *none = letters("");
    // With no match the pointer is set to null, not to an empty list.
    linklist_findall(none, &all, is_vowel, nullptr);
    EXPECT_EQ(all, nullptr);
    EXPECT_EQ(linklist_deleteobject(x, letter('c')), 0);
    EXPECT_EQ(linklist_chuckobject(x, letter('z')), -1);
    EXPECT_EQ(order(x), "bade");
    // The array ends with a null. Its first entry finds the starting node, a, and the count of
    // entries gives how many nodes go: two, a and the d after it. The '?' is not in the list and
    // only adds to the count, so "bade" becomes "be".
    void *run[] = {letter('a'), letter('?'), nullptr};
    linklist_deleteobjptr(x, run);
    EXPECT_EQ(order(x), "be");
    object_free(none);
    object_free(x);
}

TEST_F(LinklistTest, PruneRemovesAcceptedItemsAndKeepsThemWithFlagOne) {
    t_linklist *x = linklist_new();
    for (int id = 1; id <= 4; id++)
        linklist_append(x, item(id));
    auto odd = [](void *o, void *) -> void * {
        return static_cast<ListItem *>(o)->id % 2 != 0 ? o : nullptr;
    };
    // as_method needs a function pointer; a lambda that captures nothing converts to one here.
    void *(*test)(void *, void *) = odd;
    // Items 1 and 3 are about to leave the list without being freed, so their pointers are kept
    // for freeing below.
    std::vector<void *> kept = {linklist_getindex(x, 0), linklist_getindex(x, 2)};
    linklist_prune(x, as_method(test), nullptr, OBJ_FLAG_OBJ);
    EXPECT_TRUE(g_freed.empty());
    EXPECT_EQ(linklist_getsize(x), 2);
    // The odd items are already gone, so this second call, with flags that would free, finds
    // nothing to remove.
    linklist_prune(x, as_method(test), nullptr, 0);
    EXPECT_EQ(linklist_getsize(x), 2);
    for (void *o : kept)
        object_free(o);
    object_free(x);
    // The test frees 1 and 3 by hand first, and the list then frees 2 and 4.
    EXPECT_EQ(g_freed, (std::vector<int>{1, 3, 2, 4}));
}

TEST_F(LinklistTest, ArraysAtomsKeysAndUniqueAppend) {
    ListItem *a = item(1);
    ListItem *b = item(2);
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_OBJ);
    linklist_append(x, nullptr);
    linklist_appendunique(x, a);
    linklist_appendunique(x, b);
    // a is already in the list, so this adds nothing and the list stays null, a, b.
    linklist_appendunique(x, a);
    void *array[2];
    // The array has room for two, so only the null and a are copied, and the result is the number
    // written, not the size of the list.
    EXPECT_EQ(linklist_makearray(x, array, 2), 2);
    EXPECT_EQ(array[1], a);
    t_atom atoms[5];
    // With room for five, the three items are all written, the null one included in the count.
    EXPECT_EQ(linklist_getobjatoms(x, atoms, 5), 3);
    EXPECT_EQ(atoms[2].a_type, ATOM_OBJ);
    EXPECT_EQ(atoms[2].a_value.w_obj, &b->ob);
    void *found = nullptr;
    // The key is compared with the field behind the object header, which is id in a ListItem, so
    // the number 2 cast to a symbol pointer finds b. The null item at index 0 is passed over.
    EXPECT_EQ(linklist_findfirst_key(x, &found, reinterpret_cast<t_symbol *>(2)), 2);
    EXPECT_EQ(found, b);
    EXPECT_EQ(linklist_findfirst_key(x, &found, reinterpret_cast<t_symbol *>(3)), -1);
    EXPECT_EQ(found, nullptr);
    object_free(x);
    object_free(a);
    object_free(b);
}

// A patcher tab whose patcher's box stands at (x, y).
struct PlacedTab {
    t_jbox box{};
    t_jpatcher patcher{};
    t_patchertabimpl tab{};
    PlacedTab(double x, double y) {
        box.b_patching_rect = {x, y, 20, 20};
        // These pointers lead into this same PlacedTab, so a copy would still point at the box and
        // patcher of the one it was made from.
        patcher.p_box = &box;
        tab.t_patcher = &patcher;
    }
};

TEST_F(LinklistTest, IsSortedAsksThePatcherTabComparisonOfNeighbours) {
    // The comparison goes by x first and by y when x is equal: left comes first with x 10 although
    // its y is the largest, and middle precedes right because 10 is above 30.
    PlacedTab left(10, 50), middle(40, 10), right(40, 30);
    t_linklist *x = linklist_new();
    linklist_flags(x, OBJ_FLAG_REF);
    EXPECT_EQ(linklist_issorted(nullptr), 1);
    EXPECT_EQ(linklist_issorted(x), 1);
    linklist_append(x, &right.tab);
    EXPECT_EQ(linklist_issorted(x), 1);
    // Inserting at index 0 twice, middle and then left, builds the order left, middle, right.
    linklist_insertindex(x, &middle.tab, 0);
    linklist_insertindex(x, &left.tab, 0);
    EXPECT_EQ(linklist_issorted(x), 1);
    linklist_swap(x, 1, 2);
    EXPECT_EQ(linklist_issorted(x), 0);
    object_free(x);
}

// Both threads append to one list with no locking of their own; if the list did not guard its
// links and count, some of the 4000 items would be lost.
TEST_F(LinklistTest, ConcurrentAppendsAreAllKept) {
    constexpr int PER_THREAD = 2000;
    t_linklist *x = letters("");
    auto append = [x] {
        for (int i = 0; i < PER_THREAD; i++)
            linklist_append(x, letter('a'));
    };
    std::thread t1(append);
    std::thread t2(append);
    t1.join();
    t2.join();
    EXPECT_EQ(linklist_getsize(x), 2 * PER_THREAD);
    object_free(x);
}

// Two threads append two items of their own and remove them by object, first the older one: a
// removal takes its own object, never another thread's, so every removal finds its object and
// the list ends empty.
TEST_F(LinklistTest, ConcurrentRemovalsByObjectTakeOnlyTheirObject) {
    constexpr t_ptr_uint ROUNDS = 20000;
    for (bool chuck : {false, true}) {
        t_linklist *x = letters("");
        // Each thread adds one and waits until both have arrived, so that they really run against
        // each other.
        std::atomic<int> ready{0};
        std::atomic<int> missed{0};
        auto change = [&, x, chuck](t_ptr_uint base) {
            ready++;
            while (ready.load() < 2) {
            }
            for (t_ptr_uint i = 0; i < ROUNDS; i++) {
                void *items[2] = {reinterpret_cast<void *>(base + 2 * i),
                                  reinterpret_cast<void *>(base + 2 * i + 1)};
                for (void *item : items)
                    linklist_append(x, item);
                // The older item goes first, so it usually has a neighbour behind it, and that
                // neighbour's position may shift as the other thread changes the list.
                for (void *item : items)
                    if ((chuck ? linklist_chuckobject(x, item) : linklist_deleteobject(x, item)) !=
                        0)
                        missed++;
            }
        };
        // Each thread uses 40000 consecutive values, far fewer than the 0x100000 between the two
        // bases, so no item belongs to both. The values are never read as pointers.
        std::thread t1(change, 0x100000), t2(change, 0x200000);
        t1.join();
        t2.join();
        EXPECT_EQ(missed.load(), 0);
        EXPECT_EQ(linklist_getsize(x), 0);
        object_free(x);
    }
}

TEST_F(LinklistTest, ReadOnlyListsWorkWithoutTheLock) {
    t_linklist *x = letters("ab");
    linklist_readonly(x, 1);
    // This thread holds the list's lock until the other has finished. If a read-only list still
    // took the lock, the other thread would wait for it and join() would never return.
    critical_enter(x->l_lock);
    std::thread other([x] {
        linklist_append(x, letter('c'));
        EXPECT_EQ(linklist_getindex(x, 2), letter('c'));
    });
    other.join();
    critical_exit(x->l_lock);
    EXPECT_EQ(order(x), "abc");
    object_free(x);
}

TEST_F(LinklistTest, ClassIsRegisteredAndAnswersMessages) {
    t_class *c = linklist_initclass();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("linklist")), c);
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_NOZERO);
    t_linklist *x = letters("a");
    // The messages are looked up by name in the class. The append gives "ab" and the insert at
    // index 0 gives "0ab", with the index passed at pointer width like the item.
    object_method(x, gensym("append"), letter('b'));
    object_method(x, gensym("insert"), letter('0'), reinterpret_cast<void *>(0));
    EXPECT_EQ(order(x), "0ab");
    object_free(x);
}

} // namespace
