// hashtab tests: slot counts, colliding keys, free modes, notifications, key lists, printing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/containers/hashtab_internal.h"
#include "runtime/containers/linklist_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// The object header comes first, so a Value pointer and the t_object pointer inside it hold the
// same address. The callbacks below rely on this when they cast a table's stored value back to
// Value and read its id.
struct Value {
    t_object ob;
    int id;
};

std::vector<int> g_freed; // ids of freed values, in order (clients, with id -1, are left out)
std::vector<std::pair<std::string, void *>> g_notices; // (message, data) received by the client
// Sum of the arguments passed to "ping", not the number of calls, so a total checks both how many
// values were reached and what each one received.
int g_pings;

// Serves only to register the class. The tests make instances in value() through object_alloc,
// which takes the class and no constructor arguments.
void *value_new() {
    return nullptr;
}
void value_free(Value *x) {
    if (x->id >= 0) g_freed.push_back(x->id);
}
void *value_ping(Value *x, t_atom_long n) {
    g_pings += n;
    return x;
}

// Copies the message name into a string but keeps data as a bare pointer, so tests compare it by
// address, for example with the key's symbol, and must not read through it.
void *client_notify(t_object *, t_symbol *, t_symbol *msg, void *, void *data) {
    g_notices.emplace_back(msg->s_name, data);
    return nullptr;
}

t_class *value_class() {
    // The static local runs the lambda on the first call only, so the class is built and
    // registered once and every later call returns the same pointer.
    static t_class *c = [] {
        t_class *k = class_new("hashtab_testvalue", as_method(value_new), as_method(value_free),
                               sizeof(Value), nullptr, 0);
        class_addmethod(k, as_method(value_ping), "ping", ATOM_CCALL, 0);
        class_addmethod(k, as_method(client_notify), "notify", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

Value *value(int id) {
    // object_alloc takes the size given to class_new, sizeof(Value), so there is room for id
    // behind the header. The id has to be set here because value_free reads it.
    auto *x = static_cast<Value *>(object_alloc(value_class()));
    x->id = id;
    return x;
}

t_object *obj(Value *v) {
    return &v->ob;
}

// Turns a plain number into a key so that a test can choose the slot: the table places a key by
// its address modulo the slot count, so key(10) in a table of 7 goes to slot 3. No symbol exists
// at that address, so nothing may dereference it.
t_symbol *key(t_ptr_uint n) {
    return reinterpret_cast<t_symbol *>(n);
}

// A client attached to the table that records its notices; freeing the table or the client
// detaches it.
class Listener {
  public:
    explicit Listener(t_hashtab *x) : client_(value(-1)) {
        // Registers the table under its own pointer and attaches the client in one step. The
        // notices are cleared afterwards, so a test sees only what happens once the listener is in
        // place.
        object_attach_byptr_register(client_, x, gensym("nobox"));
        g_notices.clear();
    }
    ~Listener() { object_free(client_); }
    // A copy would hold the same client pointer, and the second destructor would free it again.
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

  private:
    Value *client_;
};

class HashtabTest : public ::testing::Test {
  protected:
    // The records are globals that outlive a single test, so each test has to start from empty
    // ones.
    void SetUp() override {
        g_freed.clear();
        g_notices.clear();
        g_pings = 0;
    }
};

// The slot array is made with the first key, a bucket with the first key of its slot.
TEST_F(HashtabTest, SlotCountsAreOddWith59ForNone) {
    // Zero and negative sizes become 59, and an even size goes up to the next odd number: 2
    // becomes 3 and 58 becomes 59. Odd sizes, even 1, are kept.
    struct Case {
        t_atom_long asked;
        t_atom_long made;
    } cases[] = {{0, 59}, {-5, 59}, {58, 59}, {7, 7}, {1, 1}, {2, 3}, {997, 997}};
    for (const Case &c : cases) {
        t_hashtab *x = hashtab_new(c.asked);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->h_slotcount, c.made) << "asked " << c.asked;
        EXPECT_EQ(x->h_slots, nullptr) << "asked " << c.asked;
        hashtab_storeflags(x, key(1), nullptr, OBJ_FLAG_REF);
        ASSERT_NE(x->h_slots, nullptr);
        int buckets = 0;
        for (t_atom_long i = 0; i < x->h_slotcount; i++)
            buckets += x->h_slots[i] != nullptr;
        EXPECT_EQ(buckets, 1) << "asked " << c.asked;
        // Key 1 goes to slot 1 modulo the slot count, which is slot 0 in the one-slot table and
        // slot 1 in all the others.
        EXPECT_NE(x->h_slots[1 % c.made], nullptr) << "asked " << c.asked;
        object_free(x);
    }
}

// Callback for walks that pass the entry itself. It turns the key back into the number given to
// key().
void *collect_key(t_hashtab_entry *e, std::vector<t_ptr_uint> *keys) {
    keys->push_back(reinterpret_cast<t_ptr_uint>(e->e_key));
    return nullptr;
}

TEST_F(HashtabTest, KeysSharingASlotAreToldApart) {
    // Asking for 0 gives 59 slots, and 0, 59 and 118 are all multiples of 59, so the three keys
    // share slot 0.
    t_hashtab *x = hashtab_new(0);
    // The values are bare numbers, not objects. The reference flag keeps the table from freeing
    // them when an entry is deleted or the table goes away.
    hashtab_flags(x, OBJ_FLAG_REF);
    hashtab_store(x, key(0), reinterpret_cast<t_object *>(100));
    hashtab_store(x, key(59), reinterpret_cast<t_object *>(159));
    hashtab_store(x, key(118), reinterpret_cast<t_object *>(218));
    EXPECT_EQ(linklist_getsize(x->h_slots[0]), 3);
    EXPECT_EQ(hashtab_getsize(x), 3);
    // The walk that holds each bucket's lock once still reaches every key the slot chains.
    std::vector<t_ptr_uint> walked;
    hashtab_funall_held(x, as_method(collect_key), &walked);
    // Within a bucket the walk follows the order of storing.
    EXPECT_EQ(walked, (std::vector<t_ptr_uint>{0, 59, 118}));
    for (t_ptr_uint k : {0, 59, 118}) {
        t_object *v = nullptr;
        EXPECT_EQ(hashtab_lookup(x, key(k), &v), 0);
        EXPECT_EQ(v, reinterpret_cast<t_object *>(k + 100));
    }
    // Takes out the middle entry of the chain, then checks that the one behind it can still be
    // found.
    EXPECT_EQ(hashtab_delete(x, key(59)), 0);
    t_object *v = nullptr;
    EXPECT_EQ(hashtab_lookup(x, key(59), &v), -1);
    EXPECT_EQ(hashtab_lookup(x, key(118), &v), 0);
    EXPECT_EQ(v, reinterpret_cast<t_object *>(218));
    object_free(x);
}

TEST_F(HashtabTest, StoreOverAKeyFreesTheOldObjectAndStoreSafeDoesNot) {
    t_hashtab *x = hashtab_new(7);
    Value *a = value(1);
    Value *replaced = value(2);
    hashtab_store(x, gensym("k"), obj(a));
    // Replacing through hashtab_store frees value 1 at once, before the table itself is freed.
    EXPECT_EQ(hashtab_store(x, gensym("k"), obj(replaced)), 0);
    EXPECT_EQ(g_freed, std::vector<int>{1});
    Value *b = value(3);
    // The safe variant lets go of value 2 without freeing it, so from here the test owns it and
    // has to free it at the end.
    EXPECT_EQ(hashtab_store_safe(x, gensym("k"), obj(b)), 0);
    EXPECT_EQ(g_freed, std::vector<int>{1});
    t_object *v = nullptr;
    hashtab_lookup(x, gensym("k"), &v);
    EXPECT_EQ(v, obj(b));
    object_free(x);
    // Only value 3 was still in the table, so it is the only id added when the table is freed.
    EXPECT_EQ(g_freed, (std::vector<int>{1, 3}));
    object_free(replaced);
}

TEST_F(HashtabTest, StoringTheHeldValueAgainKeepsIt) {
    t_hashtab *x = hashtab_new(7);
    Value *a = value(1);
    hashtab_store(x, gensym("k"), obj(a));
    // Old and new value are the same pointer here. Freeing the old one as in an ordinary
    // replacement would leave the entry pointing at freed memory. Flags of 0 keep the table as
    // owner, so the value is freed exactly once, with the table.
    hashtab_storeflags(x, gensym("k"), obj(a), 0);
    EXPECT_TRUE(g_freed.empty());
    t_object *v = nullptr;
    hashtab_lookup(x, gensym("k"), &v);
    EXPECT_EQ(v, obj(a));
    object_free(x);
    EXPECT_EQ(g_freed, std::vector<int>{1});
}

TEST_F(HashtabTest, DataFlagFreesReplacedValuesAsMemoryBlocks) {
    constexpr t_ptr_size HEAP_BLOCK = 40000; // past the pools: the block is not reused at once
    t_hashtab *x = hashtab_new(7);
    hashtab_flags(x, OBJ_FLAG_DATA);
    void *block = sysmem_newptr(HEAP_BLOCK);
    hashtab_store(x, gensym("k"), static_cast<t_object *>(block));
    // Storing null over the block is what makes the table free it. The capture starts only
    // afterwards, so the message checked below can come only from the test's own second free.
    hashtab_store(x, gensym("k"), nullptr);
    ConsoleCapture capture;
    sysmem_freeptr(block); // already freed by the table: reported, not freed again
    EXPECT_NE(capture.debugOutput().find("trying to free bad ptr"), std::string::npos);
    object_free(x);
}

// Replacing, deleting and freeing leave values that are not objects as they were, without a
// word to the console.
TEST_F(HashtabTest, NonObjectValuesAreNeverFreedAsObjects) {
    // Capturing starts before the table exists, so the final checks for silence cover storing,
    // replacing, deleting and freeing.
    ConsoleCapture capture;
    t_hashtab *x = hashtab_new(7);
    // An array on the stack: neither an object nor a heap block, so the table must not hand it to
    // any kind of free.
    char text[] = "not an object";
    void *block = sysmem_newptr(32);
    memset(block, 'b', 32);
    hashtab_store(x, gensym("a"), static_cast<t_object *>(static_cast<void *>(text)));
    hashtab_store(x, gensym("b"), static_cast<t_object *>(block));
    hashtab_store(x, gensym("b"), nullptr);
    t_object *found = nullptr;
    EXPECT_EQ(hashtab_lookup(x, gensym("b"), &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(hashtab_delete(x, gensym("a")), 0);
    EXPECT_EQ(hashtab_getsize(x), 1);
    object_free(x);
    EXPECT_STREQ(text, "not an object");
    // A size of 32 shows that the memory manager still knows the block, and the fill of 'b' shows
    // that nobody wrote to it.
    EXPECT_EQ(sysmem_ptrsize(block), 32u); // still a live block of the caller's
    EXPECT_EQ(std::string(static_cast<char *>(block), 32), std::string(32, 'b'));
    sysmem_freeptr(block);
    EXPECT_TRUE(g_freed.empty());
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(capture.debugOutput(), "");
}

TEST_F(HashtabTest, NullValueIsPresent) {
    t_hashtab *x = hashtab_new(7);
    hashtab_store(x, gensym("k"), nullptr);
    // Starts out non-null so that the null check after the lookup proves the call wrote to v. A
    // second pointer, held, keeps the object reachable for freeing.
    t_object *v = obj(value(1));
    t_object *held = v;
    EXPECT_EQ(hashtab_lookup(x, gensym("k"), &v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(hashtab_lookup(x, gensym("absent"), &v), -1);
    // The key is present, but without a place to put the value the lookup fails with the same -1
    // as for an absent key.
    EXPECT_EQ(hashtab_lookup(x, gensym("k"), nullptr), -1);
    t_hashtab_entry *e = nullptr;
    EXPECT_EQ(hashtab_lookupentry(x, gensym("k"), &e), 0);
    EXPECT_EQ(e->e_key, gensym("k"));
    EXPECT_EQ(e->e_parent, x);
    object_free(x);
    object_free(held);
}

TEST_F(HashtabTest, ChuckkeyKeepsTheValueAndDeleteFreesItUnlessNotOwned) {
    // Ownership can be given up for the whole table or for one entry. Either flag at either level
    // keeps delete from freeing; only with no flags at all is the value freed.
    struct Case {
        t_atom_long tableflags;
        t_atom_long entryflags;
        bool freed;
    } cases[] = {{0, 0, true},
                 {OBJ_FLAG_OBJ, 0, false},
                 {OBJ_FLAG_REF, 0, false},
                 {0, OBJ_FLAG_OBJ, false},
                 {0, OBJ_FLAG_REF, false}};
    for (const Case &c : cases) {
        g_freed.clear();
        t_hashtab *x = hashtab_new(7);
        hashtab_flags(x, c.tableflags);
        Value *a = value(1);
        Value *b = value(2);
        hashtab_storeflags(x, gensym("a"), obj(a), c.entryflags);
        hashtab_storeflags(x, gensym("b"), obj(b), c.entryflags);
        // Removing by chuckkey never frees, whatever the flags. A second removal of the same key
        // returns -1, which shows that the entry is gone.
        EXPECT_EQ(hashtab_chuckkey(x, gensym("a")), 0);
        EXPECT_EQ(hashtab_chuckkey(x, gensym("a")), -1);
        EXPECT_EQ(hashtab_delete(x, gensym("b")), 0);
        EXPECT_EQ(hashtab_delete(x, gensym("b")), -1);
        EXPECT_EQ(hashtab_getsize(x), 0);
        // Value 1 was chucked, so it never shows up here; value 2 does only when the table owned
        // it.
        EXPECT_EQ(g_freed, c.freed ? std::vector<int>{2} : std::vector<int>{})
            << c.tableflags << "/" << c.entryflags;
        EXPECT_EQ(a->id, 1); // still usable
        object_free(a);
        // When the table owned b, delete has already freed it, and freeing it again here would be
        // a double free.
        if (!c.freed) object_free(b);
        object_free(x);
    }
}

TEST_F(HashtabTest, NotificationsFollowStoresAndRemovals) {
    t_hashtab *x = hashtab_new(7);
    Listener listener(x);
    hashtab_store(x, gensym("a"), nullptr);
    // The flag on this one entry silences its removal as well as its store, so "quiet" leaves no
    // notice at all.
    hashtab_storeflags(x, gensym("quiet"), nullptr, HASHTAB_FLAG_NONOTIFY);
    hashtab_delete(x, gensym("quiet"));
    hashtab_chuckkey(x, gensym("a"));
    hashtab_store(x, gensym("b"), nullptr);
    // Clearing sends a single "hashtab_free" with null data rather than a removal notice for "b".
    // The -1 is its usual result, not a sign of failure: the table stays usable and is freed
    // below.
    EXPECT_EQ(hashtab_clear(x), -1);
    std::vector<std::pair<std::string, void *>> expected = {
        {"hashtab_entry_new", gensym("a")},
        {"hashtab_entry_free", gensym("a")},
        {"hashtab_entry_new", gensym("b")},
        {"hashtab_free", nullptr},
    };
    EXPECT_EQ(g_notices, expected);
    object_free(x);
}

TEST_F(HashtabTest, TableFlag0x100SilencesEveryNotification) {
    t_hashtab *x = hashtab_new(7);
    hashtab_flags(x, HASHTAB_FLAG_NONOTIFY);
    // The flag is already set when the client attaches, and it also holds back the notice that
    // clearing the table would otherwise send.
    Listener listener(x);
    hashtab_store(x, gensym("a"), nullptr);
    hashtab_delete(x, gensym("a"));
    hashtab_store(x, gensym("b"), nullptr);
    hashtab_clear(x);
    EXPECT_TRUE(g_notices.empty());
    object_free(x);
}

TEST_F(HashtabTest, ChuckKeepsValuesAndNotifiesBeforeFreeing) {
    t_hashtab *x = hashtab_new(7);
    Value *a = value(1);
    hashtab_store(x, gensym("a"), obj(a));
    {
        // Attached after the store, so the notice for the new entry is not recorded and the first
        // one must come from the chuck.
        Listener listener(x);
        // Chucking disposes of the table but leaves its values alone. The table must not be
        // touched or freed afterwards, and value 1 goes back to the test.
        EXPECT_EQ(hashtab_chuck(x), -1);
        // Has to stop the test when no notice came, because front() on an empty vector is
        // undefined.
        ASSERT_FALSE(g_notices.empty());
        EXPECT_EQ(g_notices.front(), (std::pair<std::string, void *>{"hashtab_free", nullptr}));
    }
    EXPECT_TRUE(g_freed.empty());
    object_free(a);
    EXPECT_EQ(hashtab_chuck(nullptr), -1);
    EXPECT_EQ(hashtab_clear(nullptr), -1);
}

TEST_F(HashtabTest, GetkeysFillsTheCallersArrayOrAllocatesOne) {
    t_hashtab *x = hashtab_new(7);
    for (t_ptr_uint k : {12, 3, 10, 7, 5})
        hashtab_store(x, key(k), nullptr);
    // With 7 slots the keys 12, 3, 10, 7 and 5 fall into slots 5, 3, 3, 0 and 5. Keys are listed
    // slot by slot and in storing order within a slot, giving 7, 3, 10, 12, 5. An array with room
    // for two receives just 7 and 3.
    t_symbol *room[2] = {nullptr, nullptr};
    t_symbol **keys = room;
    t_atom_long count = 2;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(keys, room);
    EXPECT_EQ(room[0], key(7));
    EXPECT_EQ(room[1], key(3));
    // A count of 0 with a null array asks the table to allocate one. The caller then owns it and
    // releases it with sysmem_freeptr.
    count = 0;
    keys = nullptr;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    // The vector below is built from keys and count, so a wrong count must end the test before
    // that range is read.
    ASSERT_EQ(count, 5);
    std::vector<t_symbol *> all(keys, keys + count);
    EXPECT_EQ(all, (std::vector<t_symbol *>{key(7), key(3), key(10), key(12), key(5)}));
    sysmem_freeptr(keys);
    t_hashtab *empty = hashtab_new(7);
    count = 2;
    keys = room;
    EXPECT_EQ(hashtab_getkeys(empty, &count, &keys), 0);
    EXPECT_EQ(count, 0);
    // An empty table sets the pointer to null even though the caller passed an array, so callers
    // must not rely on it after the call.
    EXPECT_EQ(keys, nullptr);
    object_free(empty);
    object_free(x);
}

TEST_F(HashtabTest, PrintPostsTheSlotUsage) {
    t_hashtab *x = hashtab_new(7);
    for (t_ptr_uint k : {0, 7, 1})
        hashtab_store(x, key(k), nullptr);
    ConsoleCapture capture;
    hashtab_print(x);
    std::vector<std::string> texts;
    for (const PostedLine &line : capture.lines())
        texts.push_back(line.text);
    // Keys 0 and 7 share slot 0 and key 1 is alone in slot 1. That makes 3 entries in 2 used
    // slots, an average of 1.5; the five empty slots get no line of their own.
    std::vector<std::string> expected = {
        "slot[0] contains 2 entries",
        "slot[1] contains 1 entries",
        "total size is 3 entries",
        "using 2 out of 7 slots",
        "average entries per non-empty slot is 1.500000",
        "maximum entries in a slot is 2",
    };
    EXPECT_EQ(texts, expected);
    object_free(x);
}

// Predicate for hashtab_findfirst, which passes the stored value and not the entry. A nonzero
// result ends the search.
t_atom_long is_value_2(void *v, void *) {
    return v != nullptr && static_cast<Value *>(v)->id == 2;
}

void *count_entry(t_hashtab_entry *e, int *n) {
    *n += e->e_key != nullptr;
    return nullptr;
}

// Counterpart of collect_entry_id for walks that hand over the value directly instead of its
// entry.
void *collect_id(Value *v, std::vector<int> *ids) {
    ids->push_back(v->id);
    return nullptr;
}

void *collect_entry_id(t_hashtab_entry *e, std::vector<int> *ids) {
    ids->push_back(reinterpret_cast<Value *>(e->e_value)->id);
    return nullptr;
}

// Sort callback: nonzero means that a may stand before b, so higher ids come first.
t_atom_long entry_id_descending(void *a, void *b) {
    auto id = [](void *e) {
        return reinterpret_cast<Value *>(static_cast<t_hashtab_entry *>(e)->e_value)->id;
    };
    return id(a) >= id(b);
}

TEST_F(HashtabTest, WalksReachEveryEntryAndObjectValue) {
    // Keys 1 to 3 fall into slots 1 to 3 of 7, so a walk in slot order also yields the ids in
    // ascending order.
    t_hashtab *x = hashtab_new(7);
    for (int id = 1; id <= 3; id++)
        hashtab_store(x, key(static_cast<t_ptr_uint>(id)), obj(value(id)));
    void *found = nullptr;
    EXPECT_EQ(hashtab_findfirst(x, &found, is_value_2, nullptr), 0);
    EXPECT_EQ(static_cast<Value *>(found)->id, 2);
    int entries = 0;
    EXPECT_EQ(hashtab_funall(x, as_method(count_entry), &entries), 0);
    EXPECT_EQ(entries, 3);
    std::vector<int> ids;
    EXPECT_EQ(hashtab_objfunall(x, as_method(collect_id), &ids), 0);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    ids.clear();
    hashtab_funall_sorted(x, as_method(collect_entry_id), &ids, entry_id_descending);
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 1}));
    ids.clear();
    // Run after the sorted walk, this also shows that sorting did not change the table's own
    // order.
    hashtab_funall_held(x, as_method(collect_entry_id), &ids);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hashtab_methodall(x, gensym("ping"), 2), 0);
    EXPECT_EQ(g_pings, 6);
    // An entry marked as a reference is skipped by hashtab_methodall. The first call adds 2 for
    // each of three values, 6 in all; the second adds 1 for each of the two still reached, making
    // 8.
    hashtab_keyflags(x, key(2), OBJ_FLAG_REF);
    hashtab_methodall(x, gensym("ping"), 1);
    EXPECT_EQ(g_pings, 8);
    t_linklist *values = hashtab_tolinklist(x, nullptr);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(linklist_getsize(values), 3);
    // Discards the list without freeing the values in it, which still belong to the table.
    linklist_chuck(values);
    // Gives ownership of value 2 back to the table; otherwise freeing the table would leave it
    // alive and only two ids would be recorded.
    hashtab_keyflags(x, key(2), 0);
    object_free(x);
    EXPECT_EQ(g_freed.size(), 3u);
}

// Ignores its first argument, so it fits walks that pass entries as well as walks that pass
// values.
void *count_call(void *, int *n) {
    ++*n;
    return nullptr;
}

// A table that never held a key has no slots yet; every call answers as for an emptied table.
TEST_F(HashtabTest, ATableThatNeverHeldAKeyAnswersAsEmpty) {
    t_hashtab *fresh = hashtab_new(7);
    t_hashtab *emptied = hashtab_new(7);
    hashtab_store(emptied, key(3), nullptr);
    hashtab_chuckkey(emptied, key(3));
    for (t_hashtab *x : {fresh, emptied}) {
        SCOPED_TRACE(x == fresh ? "fresh" : "emptied");
        // A non-null start value lets the check below prove that a failed lookup sets the output
        // to null instead of leaving it alone.
        t_object *v = reinterpret_cast<t_object *>(1);
        EXPECT_EQ(hashtab_lookup(x, key(3), &v), -1);
        EXPECT_EQ(v, nullptr);
        t_hashtab_entry *e = nullptr;
        EXPECT_EQ(hashtab_lookupentry(x, key(3), &e), -1);
        EXPECT_EQ(hashtab_delete(x, key(3)), -1);
        EXPECT_EQ(hashtab_chuckkey(x, key(3)), -1);
        EXPECT_EQ(hashtab_keyflags(x, key(3), 1), -1);
        EXPECT_EQ(hashtab_getsize(x), 0);
        void *found = reinterpret_cast<void *>(1);
        EXPECT_EQ(hashtab_findfirst(x, &found, is_value_2, nullptr), -1);
        EXPECT_EQ(found, nullptr);
        int calls = 0;
        EXPECT_EQ(hashtab_funall(x, as_method(count_call), &calls), 0);
        EXPECT_EQ(hashtab_objfunall(x, as_method(count_call), &calls), 0);
        hashtab_funall_held(x, as_method(count_call), &calls);
        // One counter serves all three walks, so zero means that none of them made a call.
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(hashtab_tolinklist(x, nullptr), nullptr);
        EXPECT_EQ(hashtab_clear(x), -1);
    }
    {
        ConsoleCapture capture;
        // With no used slot there is nothing to divide by, and the average is posted as zero.
        hashtab_print(fresh);
        std::vector<std::string> texts;
        for (const PostedLine &line : capture.lines())
            texts.push_back(line.text);
        EXPECT_EQ(texts,
                  (std::vector<std::string>{"total size is 0 entries", "using 0 out of 7 slots",
                                            "average entries per non-empty slot is 0.000000",
                                            "maximum entries in a slot is 0"}));
    }
    // Read-only before the first key: the buckets made afterwards are read-only.
    hashtab_readonly(fresh, 1);
    hashtab_storeflags(fresh, key(3), nullptr, OBJ_FLAG_REF);
    ASSERT_NE(fresh->h_slots, nullptr);
    // Key 3 lies in slot 3 of 7. Its bucket did not exist when the table was made read-only, so
    // the setting must have been carried over when the bucket was created.
    EXPECT_EQ(fresh->h_slots[3]->l_readonly, 1);
    t_object *v = reinterpret_cast<t_object *>(1);
    EXPECT_EQ(hashtab_lookup(fresh, key(3), &v), 0);
    EXPECT_EQ(v, nullptr);
    object_free(emptied);
    object_free(fresh);
}

// Threads storing the first keys of a fresh table at once share one slot array: every key lands.
TEST_F(HashtabTest, FirstKeysStoredFromManyThreadsAllLand) {
    constexpr int kThreads = 4;
    constexpr t_ptr_uint kKeys = 64;
    // The first store happens once in the life of a table, so each round needs a new table to get
    // another chance at threads colliding there.
    for (int round = 0; round < 20; ++round) {
        t_hashtab *x = hashtab_new(7);
        hashtab_flags(x, OBJ_FLAG_REF);
        // Serves as a starting gate: each thread counts itself off and then spins until the count
        // reaches 0, so that all four begin storing at nearly the same moment.
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([x, t, &waiting] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                for (t_ptr_uint k = 1; k <= kKeys; ++k)
                    hashtab_store(x, key(k * kThreads + t), reinterpret_cast<t_object *>(k));
            });
        for (std::thread &th : threads)
            th.join();
        // Keys are k * 4 + t, so each thread has its own remainder modulo 4 and no two store the
        // same key. Four threads with 64 keys each must leave 256 entries; fewer would mean a lost
        // bucket or slot array.
        EXPECT_EQ(hashtab_getsize(x), kThreads * static_cast<t_atom_long>(kKeys));
        object_free(x);
    }
}

// A table that owns its information block frees it when freed, chucked or handed another
// (the leak checker of the sanitised build watches), and the class's flags neither show nor
// clear that ownership.
TEST_F(HashtabTest, ATableFreesTheInformationBlockItOwns) {
    for (bool chuck : {false, true}) {
        t_hashtab *x = hashtab_new(0);
        EXPECT_FALSE(hashtab_ownsinfo(x));
        // Ownership is a state of its own: it is reported as taken even while there is no block to
        // free.
        hashtab_owninfo(x, nullptr);
        EXPECT_TRUE(hashtab_ownsinfo(x));
        hashtab_owninfo(x, sysmem_newptr(24));
        // Handing over the second block must free the first one, since the table keeps only the
        // latest.
        hashtab_owninfo(x, sysmem_newptr(48));
        hashtab_flags(x, HASHTAB_FLAG_NONOTIFY | OBJ_FLAG_REF);
        EXPECT_EQ(hashtab_getflags(x), HASHTAB_FLAG_NONOTIFY | OBJ_FLAG_REF);
        EXPECT_TRUE(hashtab_ownsinfo(x));
        hashtab_store(x, key(3), reinterpret_cast<t_object *>(3));
        hashtab_flags(x, 0);
        EXPECT_EQ(hashtab_getflags(x), 0);
        EXPECT_TRUE(hashtab_ownsinfo(x));
        if (chuck)
            hashtab_chuck(x);
        else
            object_free(x);
    }
}

// Made read-only, a table answers each lookup as it did while it took its lock: keys sharing a
// bucket at its head, middle and tail, keys never stored, and a key taken out before.
TEST_F(HashtabTest, ReadOnlyLookupsAnswerAsLockedOnes) {
    t_hashtab *x = hashtab_new(7);
    // Adding k % 3 to a multiple of 7 puts all 40 keys into slots 0, 1 and 2, in chains of 13 or
    // 14. Value and upper flag bits both carry k, so a lookup that stops at the wrong entry of a
    // chain is noticed.
    for (t_ptr_uint k = 1; k <= 40; ++k)
        hashtab_storeflags(x, key(k * 7 + k % 3), reinterpret_cast<t_object *>(k),
                           OBJ_FLAG_REF | static_cast<t_atom_long>(k << 8));
    // Takes out key 142, from the middle of the chain in slot 2.
    hashtab_chuckkey(x, key(20 * 7 + 20 % 3));
    struct Answer {
        t_errcode code;
        t_object *value;
        t_atom_long flags;
        t_hashtab_entry *entry;
        bool operator==(const Answer &) const = default;
    };
    auto answers = [x] {
        std::vector<Answer> out;
        // Covers 0 to 315. The largest stored key is 281, so the range includes stored keys, gaps
        // between them, numbers past the end and slots 3 to 6, which never received a key.
        for (t_ptr_uint n = 0; n <= 45 * 7; ++n) {
            // Zeroed first, so a field that a failing call leaves unwritten still compares equal
            // between the two runs.
            Answer a{};
            a.code = hashtab_lookup(x, key(n), &a.value);
            hashtab_lookupflags(x, key(n), &a.value, &a.flags);
            hashtab_lookupentry(x, key(n), &a.entry);
            out.push_back(a);
        }
        return out;
    };
    // Has to be gathered before the table becomes read-only, as it is the reference for the second
    // run. Entry pointers are compared too, so the switch must not rebuild entries.
    const std::vector<Answer> locked = answers();
    hashtab_readonly(x, 1);
    EXPECT_TRUE(answers() == locked);
    t_object *v = nullptr;
    // 21 is divisible by 3, so its key is exactly 147. These direct checks guard against both runs
    // being wrong in the same way.
    EXPECT_EQ(hashtab_lookup(x, key(21 * 7), &v), 0);
    EXPECT_EQ(v, reinterpret_cast<t_object *>(21));
    EXPECT_EQ(hashtab_lookup(x, key(20 * 7 + 2), &v), -1);
    EXPECT_EQ(hashtab_lookup(x, key(46 * 7), &v), -1);
    object_free(x);
}

TEST_F(HashtabTest, FlagsKeyFlagsAndReadOnly) {
    t_hashtab *x = hashtab_new(7);
    hashtab_storeflags(x, gensym("k"), nullptr, OBJ_FLAG_REF);
    t_object *v = nullptr;
    t_atom_long flags = 0;
    EXPECT_EQ(hashtab_lookupflags(x, gensym("k"), &v, &flags), 0);
    EXPECT_EQ(flags, OBJ_FLAG_REF);
    // Without a place for the flags the call fails, although the key is present.
    EXPECT_EQ(hashtab_lookupflags(x, gensym("k"), &v, nullptr), -1);
    EXPECT_EQ(hashtab_keyflags(x, gensym("k"), 0), 0);
    EXPECT_EQ(hashtab_getkeyflags(x, gensym("k")), 0);
    EXPECT_EQ(hashtab_keyflags(x, gensym("absent"), 1), -1);
    hashtab_flags(x, OBJ_FLAG_OBJ);
    EXPECT_EQ(hashtab_getflags(x), OBJ_FLAG_OBJ);
    EXPECT_EQ(hashtab_getflags(nullptr), 0);
    hashtab_readonly(x, 1);
    // Read-only does not refuse stores: the new key is added and counted below, and a bucket made
    // for it must carry the setting as well.
    hashtab_store(x, gensym("other"), nullptr);
    for (t_atom_long i = 0; i < x->h_slotcount; i++)
        if (x->h_slots[i] != nullptr) {
            EXPECT_EQ(x->h_slots[i]->l_readonly, 1);
        }
    EXPECT_EQ(hashtab_getsize(x), 2);
    object_free(x);
}

TEST_F(HashtabTest, ClassesAreRegisteredAndAnswerMessages) {
    // Returns the class that is also found by name in the "nobox" namespace, so both ways lead to
    // the same pointer.
    t_class *c = hashtab_initclass();
    ASSERT_NE(c, nullptr);
    t_symbol *nobox = gensym("nobox");
    EXPECT_EQ(class_findbyname(nobox, gensym("hashtab")), c);
    EXPECT_NE(class_findbyname(nobox, gensym("hashtab_entry")), nullptr);
    t_hashtab *x = hashtab_new(0);
    EXPECT_NE(object_method(x, gensym("class_hashtab")), nullptr);
    // Sends the store by name with a null value, which still counts as an entry.
    object_method(x, gensym("store"), gensym("k"), nullptr);
    EXPECT_EQ(hashtab_getsize(x), 1);
    object_free(x);
}

} // namespace
