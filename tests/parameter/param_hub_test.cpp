// param_hub tests: the hub's name table and numbering after adds, renames and frees, the queries
// by number, the patcher file's names, restores, the blob and bad saved data.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "tests/parameter/param_fixture.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// An object with a parameter value: its "valueof" (any atoms) and, per object, the path the
// patcher file saves its names under.
struct Owner {
    // The header has to stay the first member: records keep &ob in p_owner, and value_of casts
    // that pointer straight back to an Owner.
    t_object ob;
    // Null until the first owner_set. The owner holds the array, and owner_free releases it.
    t_atomarray *value;
};

// Hands out a fresh copy, so the caller's atoms stay good when the owner's value changes later.
// The block has room for n + 1 atoms, so an owner without a value still asks for a block of
// non-zero size and reports a count of 0.
t_errcode owner_get(Owner *x, t_atom_long *ac, t_atom **av) {
    t_atom_long n = x->value ? atomarray_getsize(x->value) : 0;
    t_atom *src = nullptr;
    if (n) atomarray_getatoms(x->value, &n, &src);
    *av = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(n + 1) * sizeof(t_atom)));
    for (t_atom_long i = 0; i < n; ++i)
        (*av)[i] = src[i];
    *ac = n;
    return VEK_ERR_NONE;
}

// Replaces the whole value and makes the array on first use. A call with 0 and null empties the
// value but keeps the array, which owner_get then reports as 0 atoms.
t_errcode owner_set(Owner *x, t_atom_long ac, t_atom *av) {
    if (!x->value) x->value = atomarray_new(0, nullptr);
    atomarray_setatoms(x->value, ac, av);
    return VEK_ERR_NONE;
}

// Attribute accessors get the attribute as an extra second argument. Dropping it and forwarding to
// owner_get and owner_set keeps the "valueof" attribute and the "getvalueof" and "setvalueof"
// messages on the same storage.
t_errcode owner_attr_get(Owner *x, void *, t_atom_long *ac, t_atom **av) {
    return owner_get(x, ac, av);
}

t_errcode owner_attr_set(Owner *x, void *, t_atom_long ac, t_atom *av) {
    return owner_set(x, ac, av);
}

void owner_free(Owner *x) {
    if (x->value) object_free(x->value);
}

t_class *owner_class() {
    // The static initializer runs once, so the class is made and registered on the first call and
    // later calls return the same pointer.
    static t_class *c = [] {
        t_class *k =
            class_new("phubtest_owner", nullptr, as_method(owner_free), sizeof(Owner), nullptr, 0);
        class_addmethod(k, as_method(owner_get), "getvalueof", ATOM_CCALL, 0);
        class_addmethod(k, as_method(owner_set), "setvalueof", ATOM_CCALL, 0);
        class_register(S("phubtest"), k);
        return k;
    }();
    return c;
}

// The record frees its two atom arrays, so a test may give p_initial a new array and forget about
// it. The owner is not freed here: the fixture's owners list does that.
void record_free(t_param_object *p) {
    if (p->p_stored_value) object_free(p->p_stored_value);
    if (p->p_initial) object_free(p->p_initial);
}

// Records of the record's layout, in a namespace of their own (the class name is what the hub
// knows records by).
t_class *record_class() {
    static t_class *c = [] {
        t_class *k = class_new("param_object", nullptr, as_method(record_free),
                               sizeof(t_param_object), nullptr, 0);
        class_register(S("phubtest"), k);
        return k;
    }();
    return c;
}

// A record of that name and order, registered so that the hub can attach to it, not numbered.
t_param_object *new_record(t_symbol *name, t_atom_long order) {
    auto *p = static_cast<t_param_object *>(object_alloc(record_class()));
    // symbol_unique gives the record a registration name of its own, so two records with the same
    // long name can be registered side by side, as the replacement test needs.
    object_register(S("nobox"), symbol_unique(), p);
    p->p_longname = name;
    p->p_shortname = name;
    p->p_order = order;
    p->p_index = -1;
    return p;
}

// The fields that add copies into a new record. The last one also decides whether the record gets
// an owner.
struct RecordShape {
    const char *name;
    t_atom_long order;
    t_atom_long type;
    char visibility;
    t_atom_long bogus;
};

// Works on a real patcher, its hub and the name table the hub reads. Tests put records into the
// table with add and call renumber to bring the hub's numbering up to date; what the hub says is
// then compared with the records and the owners' values.
class HubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = reinterpret_cast<t_object *>(new_patcher());
        hub = reinterpret_cast<t_param_hub *>(param_hub_get(patcher, 1));
        ASSERT_NE(hub, nullptr);
        // Looked up after the hub was asked for with the create flag, and required to exist,
        // because add stores into it without a check.
        names = param_name_table(param_table_name(patcher));
        ASSERT_NE(names, nullptr);
    }
    // The patcher goes first, while the owners are still alive, so the p_owner pointers of its
    // records stay good until it is gone.
    void TearDown() override {
        object_free(patcher);
        for (Owner *o : owners)
            object_free(o);
    }

    Owner *owner(const char *path) {
        auto *o = static_cast<Owner *>(object_alloc(owner_class()));
        // Owner has no obex field of its own, unlike the types of param_fixture.h, so the object
        // is given an obex before an attribute is added to this one instance.
        object_obex_enforce(o);
        object_addattr(&o->ob, attribute_new("valueof", S("atom"), 0, as_method(owner_attr_get),
                                             as_method(owner_attr_set)));
        t_atom a = asym(path);
        // The path hangs on the "valueof" attribute, not on the object. With "path::pan" here, the
        // saved patcher lists that parameter's names under "path::pan".
        object_attr_addattr_atoms(&o->ob, S("valueof"), "parameter_path", S("symbol"), 0, 1, &a);
        owners.push_back(o);
        return o;
    }

    // A record registered in the name table under its long name; with an owner at that path
    // unless it is made as a placeholder (bogus).
    t_param_object *add(const RecordShape &r) {
        t_param_object *p = new_record(S(r.name), r.order);
        p->p_type = r.type;
        p->p_visibility = r.visibility;
        p->p_bogus = r.bogus;
        p->p_range_duz = 127;
        p->p_patcher = patcher;
        // A record made as a placeholder gets no owner, so value_of must not be used on it: it
        // reads p_owner without a check.
        if (r.bogus < PARAM_BOGUS_OWNER_FREED)
            p->p_owner = &owner((std::string("path::") + r.name).c_str())->ob;
        // Stored last, when name, type and owner are filled in. Flag 0 leaves the record to the
        // table; a test that takes it out with hashtab_chuckkey has to free it or put it back.
        hashtab_storeflags(names, p->p_longname, &p->p_ob, 0);
        return p;
    }

    // Gathering builds the next table from the name table, and the swap puts it into use. Without
    // the second step the queries go on answering from the table before.
    void renumber() {
        object_method(hub, S("gather"), nullptr);
        object_method(hub, S("swap"));
    }

    // Reads the numbering back through the hub's own messages, in number order. The count comes
    // first, and on a hub that never gathered that call gathers by itself.
    std::vector<std::string> active_names() {
        std::vector<std::string> out;
        t_atom_long n = 0;
        object_method(hub, S("getparamcount"), &n);
        for (t_atom_long i = 0; i < n; ++i) {
            const char *name = nullptr;
            object_method(hub, S("getparamname"), reinterpret_cast<void *>(t_ptr_int{i}), &name);
            out.push_back(name ? name : "(null)");
        }
        return out;
    }

    // Reads the owner directly, so a test sees what a restore really delivered and not what the
    // hub believes. The atoms are copied, and an owner that was never set gives an empty list.
    static std::vector<t_atom> value_of(t_param_object *p) {
        auto *o = reinterpret_cast<Owner *>(p->p_owner);
        t_atom_long n = 0;
        t_atom *av = nullptr;
        if (!o->value || atomarray_getatoms(o->value, &n, &av) != VEK_ERR_NONE) return {};
        return std::vector<t_atom>(av, av + n);
    }

    t_object *patcher = nullptr;
    t_param_hub *hub = nullptr;
    t_hashtab *names = nullptr;
    std::vector<Owner *> owners;
};

// Joins the atoms with single spaces. Floats come out with six decimals, so 0.5 reads "0.500000"
// while the whole number 4 reads "4", which lets a test tell the two types apart. An atom of
// another type adds no text: a dictionary followed by 2 gives "2".
std::string text_of(const std::vector<t_atom> &atoms) {
    std::string out;
    for (const t_atom &a : atoms) {
        if (!out.empty()) out += " ";
        if (a.a_type == ATOM_LONG) out += std::to_string(a.a_value.w_long);
        if (a.a_type == ATOM_FLOAT) out += std::to_string(a.a_value.w_float);
        if (a.a_type == ATOM_SYM) out += a.a_value.w_sym->s_name;
    }
    return out;
}

// Numbers go through object_method as pointer-sized words. This packs one as an argument, and code
// unpacks a returned one, so that a failure can be compared with -1.
void *word(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

t_atom_long code(void *r) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(r));
}

TEST_F(HubTest, TheHubIsMadeOnceAndKeptInThePatcher) {
    // With 0 the call only finds an existing hub, with 1 it makes one if needed. Both must return
    // the hub that SetUp got.
    EXPECT_EQ(param_hub_get(patcher, 0), &hub->h_ob);
    EXPECT_EQ(param_hub_get(patcher, 1), &hub->h_ob);
    t_object *kept = nullptr;
    object_obex_lookup(patcher, S("_parameter_hub"), &kept);
    EXPECT_EQ(kept, &hub->h_ob);
    char expected[64];
    // The table's name ends in the patcher's address in upper-case hex, so two patchers alive at
    // once have different tables.
    std::snprintf(expected, sizeof expected, "__parameter_%" PRIXPTR,
                  reinterpret_cast<uintptr_t>(patcher));
    EXPECT_STREQ(param_table_name(patcher)->s_name, expected);
    EXPECT_NE(param_table_name(patcher)->s_thing, nullptr); // the record table
    t_object *other = reinterpret_cast<t_object *>(new_patcher());
    // This patcher was never asked for a hub with 1, and the asking itself must not make one.
    EXPECT_EQ(param_hub_get(other, 0), nullptr);
    object_free(other);
}

// Only valid, automated numbers get a number; equal orders go by byte-wise name ("B" < "a").
TEST_F(HubTest, GatheringNumbersTheAutomatedParametersByOrderThenName) {
    // Order 0 puts "first" at number 0. "a" and "B" share order 1 and go by bytes, 66 before 97,
    // so "B" gets 1 and "a" gets 2. The other five must end with -1.
    const RecordShape shapes[] = {
        {"a", 1, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_AUTOMATED, 0},
        {"B", 1, PARAM_TYPE_INT, PARAM_VISIBILITY_AUTOMATED, 0},
        {"first", 0, PARAM_TYPE_ENUM, PARAM_VISIBILITY_AUTOMATED, 0},
        {"blob", 0, PARAM_TYPE_BLOB, PARAM_VISIBILITY_STORED, 0},
        {"file", 0, PARAM_TYPE_FILE, PARAM_VISIBILITY_STORED, 0},
        {"hidden", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_HIDDEN, 0},
        {"stored", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_STORED, 0},
        {"retired", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_AUTOMATED, PARAM_BOGUS_RETIRED},
    };
    std::vector<t_param_object *> made;
    for (const RecordShape &s : shapes)
        made.push_back(add(s));
    // A stale number is planted in every record, since new_record already sets -1 and the test
    // could not otherwise tell that gathering clears it.
    for (t_param_object *p : made)
        p->p_index = 7;
    renumber();
    EXPECT_EQ(active_names(), (std::vector<std::string>{"first", "B", "a"}));
    const t_atom_long indexes[] = {2, 1, 0, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->p_index, indexes[i]) << shapes[i].name;
    // File parameters are numbered in a list of their own: "file" has number 0 there although its
    // p_index is -1.
    t_atom_long files = 0;
    object_method(hub, S("getfilerefcount"), &files);
    EXPECT_EQ(files, 1);
    const char *fname = nullptr;
    object_method(hub, S("getfilerefname"), word(0), &fname);
    EXPECT_STREQ(fname, "file");
}

TEST_F(HubTest, CountingOnAHubThatNeverGatheredGathersFirst) {
    EXPECT_EQ(code(object_method(hub, S("has_gathered"))), 0);
    add({"x", 0, PARAM_TYPE_FLOAT, 0, 0});
    // Starts at a value the hub would not give, so the 1 below must have been written by the call.
    // There is no renumber here on purpose.
    t_atom_long n = -5;
    EXPECT_EQ(code(object_method(hub, S("getparamcount"), &n)), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(code(object_method(hub, S("has_gathered"))), 1);
}

TEST_F(HubTest, QueriesAnswerFromTheOldTableUntilTheSwap) {
    add({"one", 0, PARAM_TYPE_FLOAT, 0, 0});
    renumber();
    add({"two", 0, PARAM_TYPE_FLOAT, 0, 0});
    // Gathered but not yet swapped: the count stays 1 although the name table already holds two
    // records.
    object_method(hub, S("gather"), nullptr);
    t_atom_long n = 0;
    object_method(hub, S("getparamcount"), &n);
    EXPECT_EQ(n, 1);
    object_method(hub, S("swap"));
    EXPECT_EQ(active_names(), (std::vector<std::string>{"one", "two"}));
}

// A record taking the name of another takes its number; replacing a live one is an error.
TEST_F(HubTest, ASecondRecordOfTheSameNameReplacesTheFirstAndKeepsItsNumber) {
    struct Case {
        t_atom_long old_bogus;
        bool error;
    };
    // Replacing an active record posts the error; replacing one whose owner is gone passes
    // silently. The number moves to the new record both times.
    const Case cases[] = {{PARAM_BOGUS_ACTIVE, true}, {PARAM_BOGUS_OWNER_FREED, false}};
    // Takes number 0, so the records under test get 1 or more and an inherited number cannot be
    // mistaken for a zeroed field.
    add({"z", 0, PARAM_TYPE_FLOAT, 0, 0});
    for (const Case &c : cases) {
        t_symbol *name = c.error ? S("vol0") : S("vol1");
        t_param_object *old = add({name->s_name, 1, PARAM_TYPE_FLOAT, 0, 0});
        renumber();
        ASSERT_GE(old->p_index, 1);
        t_atom_long number = old->p_index;
        // Set after numbering, because a record that is already a placeholder when the hub gathers
        // would be purged and have no number to pass on.
        old->p_bogus = c.old_bogus;
        t_param_object *fresh = new_record(name, 1);
        ConsoleCapture console;
        param_hub_add_parameter(hub, fresh);
        EXPECT_EQ(console.posted("attempting to replace a non-bogus object in "
                                 "param_hub_add_parameter!"),
                  c.error);
        EXPECT_EQ(fresh->p_index, number);
        t_param_object *named = nullptr;
        object_method(hub, S("getnamedparameter"), name, &named);
        EXPECT_EQ(named, fresh);
        // The old record must be out of the current list, not merely hidden behind the new one,
        // because it is freed a few lines down.
        EXPECT_EQ(linklist_objptr2index(hub->h_current->parameters, old), -1);
        // The name table keeps the old record (a record's registration swaps them there).
        hashtab_chuckkey(names, name);
        // Chucking removed the entry without freeing the record, so it is freed here. The new
        // record then takes the place in the table, which holds it from now on.
        object_free(old);
        hashtab_storeflags(names, name, &fresh->p_ob, 0);
    }
}

TEST_F(HubTest, RenamesAndFreesReachTheTablesAndTheClients) {
    std::vector<std::string> heard;
    NotifyClient *client = notifyclient_new(&heard);
    // Attached before the first record is added, so the list of heard messages is complete from
    // the start.
    object_attach_byptr_register(client, hub, S("nobox"));
    t_param_object *a = add({"a", 0, PARAM_TYPE_FLOAT, 0, 0});
    add({"b", 0, PARAM_TYPE_FLOAT, 0, 0});
    renumber();
    // A rename: the record leaves the table under its old name and comes back under the new.
    hashtab_chuckkey(names, S("a"));
    a->p_longname = S("c");
    hashtab_storeflags(names, a->p_longname, &a->p_ob, 0);
    renumber();
    EXPECT_EQ(active_names(), (std::vector<std::string>{"b", "c"}));
    // Owner gone: the record stays a placeholder until the next gather purges it.
    a->p_bogus = PARAM_BOGUS_OWNER_FREED;
    renumber();
    EXPECT_EQ(active_names(), (std::vector<std::string>{"b"}));
    t_object *gone = nullptr;
    EXPECT_NE(hashtab_lookup(names, S("c"), &gone), VEK_ERR_NONE);
    // Two adds for "a" and "b", then a remove and an add for the rename to "c", and a last remove
    // when the placeholder is purged.
    EXPECT_EQ(heard, (std::vector<std::string>{"param_add", "param_add", "param_remove",
                                               "param_add", "param_remove"}));
    // Detached while the hub is still alive; TearDown frees the patcher later, and the hub must
    // not be left with a freed client.
    object_detach_byptr(client, hub);
    object_free(client);
}

TEST_F(HubTest, QueriesWithABadNumberFailAndClearTheirOutputs) {
    t_param_object *p = add({"p", 0, PARAM_TYPE_ENUM, 0, 0});
    // Three items give the range 0 to 2 checked at the end.
    p->p_enum_count = 3;
    p->p_modmode = PARAM_MOD_BIPOLAR;
    renumber();
    // One parameter exists, so 0 is the only good number and 1 is the first past the end. The
    // outputs are filled with other values on each pass, so the test sees them cleared and not
    // just left alone.
    const t_atom_long bad[] = {-1, 1, 1000};
    for (t_atom_long i : bad) {
        const char *name = "x";
        t_atom_long type = 9;
        float lo = 5, hi = 5, value = 5;
        EXPECT_EQ(code(object_method(hub, S("getparamname"), word(i), &name)), -1);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(code(object_method(hub, S("getparamtype"), word(i), &type)), -1);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(code(object_method(hub, S("getparamvaluerange"), word(i), &lo, &hi)), -1);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 0);
        EXPECT_EQ(code(object_method(hub, S("getparamvalue"), word(i), &value)), -1);
        EXPECT_EQ(value, 0);
    }
    float lo = 5, hi = 5;
    EXPECT_EQ(code(object_method(hub, S("getparamvaluerange"), word(0), &lo, &hi)), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2); // an Enum ranges over its items
    t_atom_long mode = 9;
    object_method(hub, S("getparammodmode"), word(0), &mode);
    EXPECT_EQ(mode, 0); // an Enum is not modulated
}

TEST_F(HubTest, ModulationModesAsAHostSeesThem) {
    struct Case {
        t_atom_long type, mode, seen;
    };
    // A Float keeps the bipolar mode. An Int reports it as 0 but keeps the absolute mode, and an
    // Enum reports 0 even for that.
    const Case cases[] = {{PARAM_TYPE_FLOAT, PARAM_MOD_BIPOLAR, PARAM_MOD_BIPOLAR},
                          {PARAM_TYPE_INT, PARAM_MOD_BIPOLAR, 0},
                          {PARAM_TYPE_INT, PARAM_MOD_ABSOLUTE, PARAM_MOD_ABSOLUTE},
                          {PARAM_TYPE_ENUM, PARAM_MOD_ABSOLUTE, 0}};
    int n = 0;
    for (const Case &c : cases) {
        // The name takes n before it is raised and the order takes it after: "m0" has order 1 and
        // "m3" has order 4. The hub's numbers 0 to 3 therefore match the positions in cases.
        std::string name = "m" + std::to_string(n++);
        t_param_object *p = add({gensym(name.c_str())->s_name, n, c.type, 0, 0});
        p->p_modmode = c.mode;
    }
    renumber();
    for (size_t i = 0; i < std::size(cases); ++i) {
        t_atom_long mode = -7;
        object_method(hub, S("getparammodmode"), word(static_cast<t_atom_long>(i)), &mode);
        EXPECT_EQ(mode, cases[i].seen) << i;
    }
}

TEST_F(HubTest, FocusMovesFromRecordToRecord) {
    t_param_object *a = add({"a", 0, PARAM_TYPE_FLOAT, 0, 0});
    t_param_object *b = add({"b", 0, PARAM_TYPE_FLOAT, 0, 0});
    object_method(hub, S("wantsfocus"), a);
    EXPECT_EQ(a->p_focus, 1);
    // The hub remembers one focused record, so giving the focus to b has to clear the flag on a as
    // well.
    object_method(hub, S("wantsfocus"), b);
    EXPECT_EQ(a->p_focus, 0);
    EXPECT_EQ(b->p_focus, 1);
    object_method(hub, S("unselectdevice"));
    EXPECT_EQ(b->p_focus, 0);
    EXPECT_EQ(hub->h_focused, nullptr);
}

// A remote-control object: the hub sorts by its "lastindex" and tells it its "index".
struct Remote {
    t_object ob;
    t_atom_long lastindex;
    t_atom_long index;
};

void *remote_index(Remote *x, t_atom_long i) {
    x->index = i;
    return nullptr;
}

t_class *remote_class() {
    static t_class *c = [] {
        t_class *k = class_new("phubtest_remote", nullptr, nullptr, sizeof(Remote), nullptr, 0);
        class_addmethod(k, as_method(remote_index), "index", ATOM_LONG, 0);
        class_addattr(k, attr_offset_new("lastindex", S("long"), 0, nullptr, nullptr,
                                         offsetof(Remote, lastindex)));
        class_register(S("phubtest"), k);
        return k;
    }();
    return c;
}

// Remotes are numbered by their last index, those without one (-1) after all others; a freed
// remote leaves a hole until the next gather.
TEST_F(HubTest, RemotesAreNumberedByTheirLastIndex) {
    t_hashtab *remotes = hashtab_new(0);
    // The hub finds the remotes through this entry in the patcher. It has to be in place before
    // the first count, which does the gathering here.
    object_obex_storeflags(patcher, S("_remote_hash"), &remotes->h_ob, 0);
    // Sorted, 2 comes before 5 and the -1 goes last, so r2 gets number 0, r1 gets 1 and r0 gets 2.
    const t_atom_long last[] = {-1, 5, 2};
    std::vector<Remote *> made;
    for (size_t i = 0; i < std::size(last); ++i) {
        auto *r = static_cast<Remote *>(object_alloc(remote_class()));
        object_obex_enforce(r);
        object_obex_store(r, S("#P"), patcher);
        r->lastindex = last[i];
        // Overwritten only by the "index" message, so a remote that was not told its number would
        // still show -9.
        r->index = -9;
        made.push_back(r);
        // Flag 1 keeps the table from owning the remote; the test frees the three itself.
        hashtab_storeflags(remotes, gensym(("r" + std::to_string(i)).c_str()), &r->ob, 1);
    }
    t_atom_long count = 0;
    object_method(hub, S("getremotecount"), &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(made[2]->index, 0);
    EXPECT_EQ(made[1]->index, 1);
    EXPECT_EQ(made[0]->index, 2);
    // Taken out of the table before it is freed, so the next gather cannot come across a dead
    // pointer. The hub's own slot 1 is cleared by the free itself, as checked below.
    hashtab_chuckkey(remotes, S("r1"));
    object_free(made[1]);
    EXPECT_EQ(hub->h_current->remotes[1], nullptr);
    object_method(hub, S("resendremotes")); // passes the hole by
    renumber();
    object_method(hub, S("getremotecount"), &count);
    EXPECT_EQ(count, 2);
    // The gather closes the hole: r2 keeps 0 and r0 moves up from 2 to 1.
    EXPECT_EQ(made[0]->index, 1);
    // Taken out of the patcher before the table is freed; otherwise TearDown would free the
    // patcher with an entry that points at a dead table.
    object_obex_chuck(patcher, S("_remote_hash"));
    object_free(remotes); // its entries are not owned
    object_free(made[0]);
    object_free(made[2]);
}

// A patcher that had a hub of its own and now lies inside another loses that hub once the top
// patcher's hub has run its first queued step.
TEST_F(HubTest, ASubpatchersOwnHubGoesWhenItsTopPatcherHasOne) {
    t_jbox *holder = new_box(reinterpret_cast<t_jpatcher *>(patcher),
                             R"({"vekclass": "bpatcher", "patcher": {}})");
    ASSERT_NE(holder, nullptr);
    auto *inner = reinterpret_cast<t_object *>(box_subpatcher(holder));
    ASSERT_NE(inner, nullptr);
    // Gives the inner patcher a hub of its own, the state that the queued step has to clean up.
    ASSERT_NE(param_hub_get(inner, 1), nullptr);
    // The removal is queued work, so the queue is run until nothing waits. Checking straight after
    // the line above would still find the inner hub.
    while (qelem_countwaiting(1 << 20) > 0)
        sched_dequeue();
    EXPECT_EQ(param_hub_get(inner, 0), nullptr);
    EXPECT_EQ(param_name_table(param_table_name(inner)), nullptr);
    EXPECT_EQ(param_hub_get(patcher, 0), &hub->h_ob);
}

// ---- Saving and restoring ----

TEST_F(HubTest, SavedValuesHoldTheAutomatedValueAndTheBlob) {
    t_param_object *a = add({"name1", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_AUTOMATED, 0});
    t_param_object *b = add({"name2", 1, PARAM_TYPE_INT, PARAM_VISIBILITY_STORED, 0});
    // The automated value is read from the record, not from the owner, whose value is never set
    // for this one. The stored-only value comes from the owner and is saved inside "blob" as a
    // list of one, [ 3 ].
    a->p_automation.value = 0.25;
    t_atom three = along(3);
    owner_set(reinterpret_cast<Owner *>(b->p_owner), 1, &three);
    renumber();
    // Must be null going in: the call hands back a new text, which the caller frees, and refuses
    // with -1 if the pointer is already in use, as "busy" shows.
    char *text = nullptr;
    ASSERT_EQ(code(object_method(hub, S("saveparamstojson"), &text)), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text,
                 "{\r\n\t\"name1\" : 0.25,\r\n\t\"blob\" : \t{\r\n\t\t\"name2\" : [ 3 ]\r\n\t}"
                 "\r\n\r\n}\r\n");
    sysmem_freeptr(text);
    char *busy = const_cast<char *>("x");
    EXPECT_EQ(code(object_method(hub, S("saveparamstojson"), &busy)), -1);
}

TEST_F(HubTest, RestoringABlobRoundsWholeNumbersAwayFromZero) {
    struct Case {
        t_atom_long type;
        const char *blob;
        const char *value;
    };
    // Halves go away from zero, so -2.5 becomes -3 and 1.5 becomes 2, while 2.4 goes down to 2.
    // Values too large for 32 bits stop at the limits, and a Blob keeps its atoms unrounded.
    const Case cases[] = {
        {PARAM_TYPE_INT, "{\"v\": 2.6}", "3"},
        {PARAM_TYPE_INT, "{\"v\": -2.5}", "-3"},
        {PARAM_TYPE_ENUM, "{\"v\": 1.5}", "2"},
        {PARAM_TYPE_INT, "{\"v\": 2.4}", "2"},
        {PARAM_TYPE_INT, "{\"v\": 1e18}", "2147483647"},
        {PARAM_TYPE_INT, "{\"v\": -1e18}", "-2147483648"},
        {PARAM_TYPE_BLOB, "{\"v\": [1.5, \"s\"]}", "1.500000 s"},
        // A dictionary inside a value reaches the object as a copy the restore frees after it.
        {PARAM_TYPE_BLOB, "{\"v\": [{\"f\": \"x\"}, 2]}", "2"},
    };
    for (const Case &c : cases) {
        t_param_object *p = add({"v", 0, c.type, PARAM_VISIBILITY_STORED, 0});
        renumber();
        object_method(hub, S("setblob"), c.blob,
                      word(static_cast<t_atom_long>(std::strlen(c.blob))));
        EXPECT_EQ(text_of(value_of(p)), c.value) << c.blob;
        // Removes this case's record, and the renumber drops it from the hub's table too, so the
        // next case can add a new "v" with another type.
        hashtab_delete(names, S("v"));
        renumber();
    }
}

TEST_F(HubTest, ABlobGivenDuringARestoreIsHandedBackByteForByte) {
    t_param_object *p = add({"s", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_STORED, 0});
    renumber();
    // Not the hub's own formatting, and no terminator: the bytes must come back as given.
    const char given[] = {'{', '"', 's', '"', ':', '4', '}'};
    // Between beginrestore and endrestore a blob is held and not applied. That is why getblob can
    // return the very bytes given, and why the value is checked only after the bracket is closed.
    object_method(hub, S("beginrestore"));
    object_method(hub, S("setblob"), given, word(sizeof given));
    char *block = nullptr;
    t_atom_long size = 0;
    ASSERT_EQ(code(object_method(hub, S("getblob"), &block, &size)), 0);
    ASSERT_EQ(size, static_cast<t_atom_long>(sizeof given));
    EXPECT_EQ(std::memcmp(block, given, sizeof given), 0);
    object_method(hub, S("endrestore"));
    // The text is "4" and not "4.000000": the whole number in the JSON reaches the owner as a long
    // atom even though the parameter is a Float.
    EXPECT_EQ(text_of(value_of(p)), "4");
}

TEST_F(HubTest, TheHubsOwnBlobRoundTripsExactly) {
    t_param_object *p = add({"s", 0, PARAM_TYPE_BLOB, PARAM_VISIBILITY_STORED, 0});
    t_atom v[] = {along(1), afloat(0.5), asym("word")};
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 3, v);
    renumber();
    char *block = nullptr;
    t_atom_long size = 0;
    ASSERT_EQ(code(object_method(hub, S("getblob"), &block, &size)), 0);
    // Copied at once, since the block is not the test's to free and getblob is called again below.
    // The size counts a terminating zero byte, so that byte is part of the string compared.
    std::string first(block, static_cast<size_t>(size));
    EXPECT_EQ(first, std::string("{\r\n\t\"s\" : [ 1, 0.5, \"word\" ]\r\n}\r\n") + '\0');
    object_method(hub, S("blobtest"));
    EXPECT_EQ(text_of(value_of(p)), "1 0.500000 word");
    // The owner's value and the record's stored copy are both emptied, so the text checked after
    // setblob can only have come from the blob.
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 0, nullptr);
    if (p->p_stored_value) atomarray_clear(p->p_stored_value);
    object_method(hub, S("setblob"), first.data(), word(size));
    EXPECT_EQ(text_of(value_of(p)), "1 0.500000 word");
    ASSERT_EQ(code(object_method(hub, S("getblob"), &block, &size)), 0);
    EXPECT_EQ(std::string(block, static_cast<size_t>(size)), first);
}

TEST_F(HubTest, ADamagedBlobIsAConsoleErrorAndChangesNothing) {
    t_param_object *p = add({"s", 0, PARAM_TYPE_INT, PARAM_VISIBILITY_STORED, 0});
    t_atom seven = along(7);
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 1, &seven);
    renumber();
    // An array cut short, valid JSON that is not a dictionary, plain text, and bytes that begin
    // with a zero. The last needs its length spelled out, because a string built from the literal
    // alone would end at that zero.
    const std::string damaged[] = {"{\"s\": [1", "[1, 2]", "not json", std::string("\0{}", 3)};
    for (const std::string &d : damaged) {
        ConsoleCapture console;
        object_method(hub, S("setblob"), d.data(), word(static_cast<t_atom_long>(d.size())));
        EXPECT_TRUE(console.posted(
            "parameters: the stored values are not a JSON dictionary; nothing was restored"))
            << d;
        EXPECT_EQ(text_of(value_of(p)), "7");
    }
}

// A restore that leaves out a stored-only parameter gives it its initial value once.
TEST_F(HubTest, TheInitialValueIsAppliedByTheFirstRestoreOnly) {
    t_param_object *p = add({"s", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_STORED, 0});
    t_atom initial = afloat(9.5);
    p->p_initial = atomarray_new(1, &initial);
    // Tells the hub to use p_initial. The two brackets below hold no blob at all, so the parameter
    // counts as left out of both restores.
    p->p_initial_enable = 1;
    renumber();
    t_atom now = afloat(1);
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 1, &now);
    object_method(hub, S("beginrestore"));
    object_method(hub, S("endrestore"));
    EXPECT_EQ(text_of(value_of(p)), "9.500000");
    // Back to 1 before the second, equally empty bracket. If the initial value were applied again,
    // the text would be "9.500000".
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 1, &now);
    object_method(hub, S("beginrestore"));
    object_method(hub, S("endrestore"));
    EXPECT_EQ(text_of(value_of(p)), "1.000000");
}

TEST_F(HubTest, MisplacedRestoreBracketsAreToldAndHarmless) {
    t_param_object *p = add({"s", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_STORED, 0});
    t_atom two = along(2);
    owner_set(reinterpret_cast<Owner *>(p->p_owner), 1, &two);
    renumber();
    {
        ConsoleCapture console;
        // With no restore open there is nothing to apply, so the message appears and the value
        // stays 2.
        object_method(hub, S("endrestore"));
        EXPECT_NE(console.debugOutput().find(
                      "param hub restore -- end restore called without begin: THIS IS BAD\n"),
                  std::string::npos);
        EXPECT_EQ(text_of(value_of(p)), "2");
    }
    ConsoleCapture console;
    object_method(hub, S("beginrestore"));
    // The text is exactly 7 bytes long. The 5 in it must never reach the owner, because the second
    // beginrestore discards it.
    object_method(hub, S("setblob"), "{\"s\":5}", word(7));
    object_method(hub, S("beginrestore")); // drops what was captured
    EXPECT_NE(console.debugOutput().find("param hub restore -- recursive restore: THIS IS BAD\n"),
              std::string::npos);
    object_method(hub, S("endrestore"));
    EXPECT_EQ(text_of(value_of(p)), "2");
}

TEST_F(HubTest, RestoringFromJsonNeedsADictionary) {
    add({"s", 0, PARAM_TYPE_FLOAT, PARAM_VISIBILITY_STORED, 0});
    renumber();
    const char *bad[] = {"[1]", "", "{", "7", nullptr};
    for (const char *t : bad)
        EXPECT_EQ(code(object_method(hub, S("restoreparamsfromjson"), t)), -1) << (t ? t : "null");
    EXPECT_EQ(code(object_method(hub, S("restoreparamsfromjson"), "{\"blob\":{\"s\":3}}")), 0);
}

// ---- The patcher file's names ----

TEST_F(HubTest, SavedNamesAreHandedOutOncePerBoxPath) {
    t_dictionary *d = dictionary_new();
    t_atom names3[] = {asym("long"), asym("short"), along(4)};
    dictionary_appendatoms(d, S("obj-1"), 3, names3);
    object_method(hub, S("restorefromdictionary"), d);
    // Freed before the names are asked for, so the hub has to keep what it needs from the
    // dictionary.
    object_free(d);
    auto *first =
        static_cast<t_atomarray *>(object_method(hub, S("getnamesforboxpath"), S("obj-1")));
    ASSERT_NE(first, nullptr);
    t_atom_long n = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(first, &n, &av);
    EXPECT_EQ(text_of(std::vector<t_atom>(av, av + n)), "long short 4");
    // The array returned belongs to the caller. Handing it out also used up the saved entry, which
    // is why the next ask finds something else.
    object_free(first);
    // The second ask falls back to a placeholder left at that path, then to nothing.
    t_param_object *gone = add({"old", 2, PARAM_TYPE_FLOAT, 0, PARAM_BOGUS_OWNER_FREED});
    // A placeholder has no owner to ask for its path, so the path is kept in the record. Its long
    // and short names are both "old" and its order is 2, which gives "old old 2".
    gone->p_saved_boxpath = S("obj-1");
    auto *second =
        static_cast<t_atomarray *>(object_method(hub, S("getnamesforboxpath"), S("obj-1")));
    ASSERT_NE(second, nullptr);
    atomarray_getatoms(second, &n, &av);
    EXPECT_EQ(text_of(std::vector<t_atom>(av, av + n)), "old old 2");
    object_free(second);
    gone->p_saved_boxpath = S("elsewhere");
    EXPECT_EQ(object_method(hub, S("getnamesforboxpath"), S("obj-1")), nullptr);
}

TEST_F(HubTest, BadSavedNamesAreConsoleErrorsAndDropped) {
    auto *d = static_cast<t_dictionary *>(nullptr);
    // "number" starts with a number where the long name belongs, "long" has one item too many, and
    // "order" ends in a word instead of a number. "one" is accepted: a single name may stand
    // without a short name and an order.
    const char *json = "{\"good\": [\"a\", \"b\", 1], \"number\": [3, \"b\", 1], "
                       "\"empty\": [\"\", \"b\"], \"long\": [\"a\", \"b\", 1, 2], "
                       "\"order\": [\"a\", \"b\", \"c\"], \"one\": \"x\"}";
    d = json_parse(json);
    ASSERT_NE(d, nullptr);
    ConsoleCapture console;
    object_method(hub, S("restorefromdictionary"), d);
    object_free(d);
    const char *bad[] = {"number", "empty", "long", "order"};
    for (const char *b : bad) {
        EXPECT_TRUE(console.posted(std::string("parameters: the saved names of \"") + b +
                                   "\" are not a long name, a short name and an order; the "
                                   "parameter keeps its own"))
            << b;
        EXPECT_EQ(object_method(hub, S("getnamesforboxpath"), S(b)), nullptr) << b;
    }
    const char *good[] = {"good", "one"};
    for (const char *g : good) {
        auto *a = static_cast<t_atomarray *>(object_method(hub, S("getnamesforboxpath"), S(g)));
        EXPECT_NE(a, nullptr) << g;
        if (a) object_free(a);
    }
}

// A patcher saved with its parameters' names, loaded again and given the same records, saves
// the same bytes.
TEST_F(HubTest, APatcherWithParametersSavesTheSameBytesAfterReloading) {
    add({"vol", 1, PARAM_TYPE_FLOAT, 0, 0});
    add({"pan", 0, PARAM_TYPE_INT, PARAM_VISIBILITY_STORED, 0});
    std::string first = patcher_tojson(reinterpret_cast<t_jpatcher *>(patcher));
    // The names are saved by path as long name, short name and order. Type and visibility are not
    // among them.
    ASSERT_NE(first.find("\"parameters\" : \t\t{\r\n\t\t\t\"path::pan\" : [ \"pan\", \"pan\", 0 ],"
                         "\r\n\t\t\t\"path::vol\" : [ \"vol\", \"vol\", 1 ]\r\n\t\t}"),
              std::string::npos)
        << first.substr(first.find("\"parameters\""), 200);
    t_object *again = reinterpret_cast<t_object *>(patcher_fromjson(first));
    ASSERT_NE(again, nullptr);
    auto *hub2 = reinterpret_cast<t_param_hub *>(param_hub_get(again, 0));
    ASSERT_NE(hub2, nullptr); // loading made it, for the names
    t_hashtab *names2 = param_name_table(param_table_name(again));
    // What each record's registration does: take the names saved for its path.
    const char *paths[] = {"path::pan", "path::vol"};
    for (const char *path : paths) {
        auto *saved =
            static_cast<t_atomarray *>(object_method(hub2, S("getnamesforboxpath"), S(path)));
        ASSERT_NE(saved, nullptr) << path;
        t_atom_long n = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(saved, &n, &av);
        ASSERT_EQ(n, 3);
        // Only names, order and path are filled in. The type and visibility differ from the first
        // patcher's "pan", and the saved text must still be the same.
        t_param_object *p = new_record(atom_getsym(av), atom_getlong(av + 2));
        p->p_shortname = atom_getsym(av + 1);
        p->p_owner = &owner(path)->ob;
        // Freed only now, because av points into this array; the symbols taken from it live on.
        object_free(saved);
        hashtab_storeflags(names2, p->p_longname, &p->p_ob, 0);
    }
    EXPECT_EQ(patcher_tojson(reinterpret_cast<t_jpatcher *>(again)), first);
    object_free(again);
}

// ---- With the parameter records objects make ----

class HubWithRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paramtest::register_classes();
        // No hub is made here. The first parameter loaded brings it about, so hub() gives null
        // until then and a test has to load something before using it.
        top = paramtest::patcher_new();
    }
    void TearDown() override {
        // The knobs hold a pointer to the patcher, so they are freed before it. Each one's
        // parameter also ends while the hub is still there.
        for (paramtest::Knob *k : knobs)
            object_free(k);
        object_free(top);
    }
    // Makes a named knob in the patcher, enables its parameter and sends the record the
    // "loadbang_parameter" notice. Returns null, without sending it, if enabling gave no record.
    t_param_object *loaded(const char *name, t_atom_long type = PARAM_TYPE_FLOAT) {
        paramtest::Knob *k = paramtest::knob_new(top, name, type);
        knobs.push_back(k);
        t_param_object *r = paramtest::enable(k);
        if (r) object_method(r, S("notify"), S("nobox"), S("loadbang_parameter"), nullptr, nullptr);
        return r;
    }
    void forget(t_param_object *r) {
        auto *k = reinterpret_cast<paramtest::Knob *>(r->p_owner);
        // Dropped from the list before it is freed, or TearDown would free the same knob twice.
        // The record itself stays behind as a placeholder.
        std::erase(knobs, k);
        object_free(k);
    }
    t_param_hub *hub() { return reinterpret_cast<t_param_hub *>(param_hub_get(&top->ob, 0)); }
    paramtest::Patcher *top = nullptr;
    std::vector<paramtest::Knob *> knobs;
};

TEST_F(HubWithRecordsTest, ASuccessorOfAFreedOwnerTakesOverItsNumber) {
    loaded("a");
    t_param_object *b = loaded("b");
    ASSERT_NE(hub(), nullptr);
    t_atom_long n = 0;
    object_method(hub(), S("getparamcount"), &n);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(b->p_index, 1);
    forget(b);
    EXPECT_EQ(b->p_bogus, PARAM_BOGUS_OWNER_FREED);
    // A new knob with the same scripting name makes a new record, which takes number 1 from the
    // placeholder at once, without a gather asked for by the test.
    t_param_object *successor = loaded("b");
    ASSERT_NE(successor, b);
    EXPECT_EQ(successor->p_index, 1);
    t_param_object *named = nullptr;
    object_method(hub(), S("getnamedparameter"), S("b"), &named);
    EXPECT_EQ(named, successor);
    const char *name = nullptr;
    object_method(hub(), S("getparamname"), word(1), &name);
    EXPECT_STREQ(name, "b");
}

TEST_F(HubWithRecordsTest, AStoredOnlyValueComesBackThroughTheBlob) {
    t_param_object *r = loaded("level", PARAM_TYPE_INT);
    // Makes the parameter stored-only, so its value travels in the blob. The gather and swap that
    // follow bring the hub's tables into line before the restore.
    object_attr_setlong(&r->p_ob, S("parameter_invisible"), PARAM_VISIBILITY_STORED);
    object_method(hub(), S("gather"), nullptr);
    object_method(hub(), S("swap"));
    const char blob[] = "{\"level\": 2.6}";
    // One less than the array size, to leave out the terminator. The Int parameter rounds 2.6 up,
    // and the knob receives 3 through its "setvalueof".
    object_method(hub(), S("setblob"), blob, word(sizeof blob - 1));
    EXPECT_EQ(reinterpret_cast<paramtest::Knob *>(r->p_owner)->value, 3);
}

} // namespace
