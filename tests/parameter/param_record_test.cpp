// Parameter records: enabling and disabling an object's parameter, registration under a unique
// long name in the top patcher's tables, successors of records whose owner is gone, and the
// value calls an object makes of its parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/liveobjects.h"
#include "tests/parameter/param_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/plug_device.h"
#include "vek_eventcontext.h"
#include "vek_parameter.h"
#include "vek_scheduler.h"

using namespace paramtest;

namespace {

// A record takes its long name and enters the top patcher's tables on this notification, not when
// it is enabled. Tests that change settings before registration therefore call enable() first and
// load() after the changes.
void load(t_param_object *r) {
    object_method(r, S("notify"), S("nobox"), S("loadbang_parameter"), nullptr, nullptr);
}

// Looks the name up in the top patcher's name table. The result starts as null, so a top patcher
// that has no table yet gives null instead of a failed lookup.
t_param_object *registered(t_object *top, const char *name) {
    t_hashtab *names = param_name_table(param_table_name(top));
    t_object *r = nullptr;
    if (names) hashtab_lookup(names, S(name), &r);
    return reinterpret_cast<t_param_object *>(r);
}

// Gives each test one top patcher and tracks the knobs and subpatchers made under it. A knob
// starts without a record. enable() makes the record and load() registers it, and loaded_knob()
// does both.
class ParamRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        register_classes();
        top = patcher_new();
    }
    void TearDown() override {
        // Knobs go first, then the subpatchers, then the top patcher. Each subpatcher was made
        // with top as its parent, so top has to outlive them all.
        for (Knob *k : knobs)
            object_free(k);
        for (Patcher *p : subs)
            object_free(p);
        object_free(top);
    }
    // The parameter is still disabled on return, but the saved settings, with the type in them,
    // already wait in the knob's obex. A test can edit them before it calls enable().
    Knob *knob(Patcher *p, const char *varname, t_atom_long type = PARAM_TYPE_FLOAT) {
        Knob *k = knob_new(p, varname, type);
        knobs.push_back(k);
        return k;
    }
    Patcher *sub() {
        Patcher *p = patcher_new(top);
        subs.push_back(p);
        return p;
    }
    // If enabling gives no record, the knob is returned unregistered and load() is skipped, so the
    // caller's param_record_of() is what shows the failure.
    Knob *loaded_knob(Patcher *p, const char *varname, t_atom_long type = PARAM_TYPE_FLOAT) {
        Knob *k = knob(p, varname, type);
        t_param_object *r = enable(k);
        if (r) load(r);
        return k;
    }
    // Frees a knob in the middle of a test and takes it off the list, since TearDown would
    // otherwise free it a second time. The erase compares the pointer and does not read the freed
    // knob.
    void forget(Knob *k) {
        object_free(k);
        std::erase(knobs, k);
    }
    TestHooks hooks;
    Patcher *top = nullptr;
    std::vector<Patcher *> subs;
    std::vector<Knob *> knobs;
};

// The record comes into being when parameter_enable is set, not when the knob is made. Enabling
// also gives the owner its valueof attribute and uses up the prepared dictionary.
TEST_F(ParamRecordTest, EnablingMakesTheRecordAndItsValueAttribute) {
    Knob *k = knob(top, "vol");
    EXPECT_EQ(param_record_of(&k->ob), nullptr);
    EXPECT_EQ(object_attr_getlong(&k->ob, S("parameter_enable")), 0);
    t_param_object *r = enable(k);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(object_classname(r), S("param_object"));
    EXPECT_EQ(r->p_owner, &k->ob);
    EXPECT_EQ(r->p_enabled, 1);
    EXPECT_EQ(r->p_type, PARAM_TYPE_FLOAT); // from the prepared settings
    EXPECT_EQ(r->p_patcher, &top->ob);
    EXPECT_NE(object_attr_get(&k->ob, S("valueof")), nullptr);
    EXPECT_EQ(object_attr_getlong(&k->ob, S("parameter_enable")), 1);
    t_object *d = nullptr;
    object_obex_lookup(k, S("_parameter_dictionary"), &d);
    EXPECT_EQ(d, nullptr); // used and freed
}

// The saved maximum is appended before the type is, so applying the entries in the order they were
// added would set the range on a Float first. The cut to 255 shows that the type was taken out of
// turn.
TEST_F(ParamRecordTest, SavedSettingsAreAppliedTypeAndRangeFirst) {
    Knob *k = knob(top, "cut");
    t_object *found = nullptr;
    object_obex_lookup(k, S("_parameter_dictionary"), &found);
    auto *d = reinterpret_cast<t_dictionary *>(found);
    ASSERT_NE(d, nullptr);
    // An Int range of 0..1000 is cut only because the type comes first.
    dictionary_appendlong(d, S("parameter_mmax"), 1000);
    dictionary_appendlong(d, S("parameter_unitstyle"), 4);
    // knob() already stored a Float type, so that entry is removed before the Int type is appended
    // behind the other two.
    dictionary_deleteentry(d, S("parameter_type"));
    dictionary_appendlong(d, S("parameter_type"), PARAM_TYPE_INT);
    t_param_object *r = enable(k);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->p_type, PARAM_TYPE_INT);
    EXPECT_EQ(r->p_range_duz, 255);
    EXPECT_EQ(r->p_unitstyle, 4);
}

TEST_F(ParamRecordTest, AnObjectWithoutSettingsGetsABlob) {
    Knob *k = knob(top, "blob");
    t_object *d = nullptr;
    object_obex_lookup(k, S("_parameter_dictionary"), &d);
    // The dictionary is taken out of the obex before it is freed, so the knob is not left holding
    // a pointer to a freed object for enable() to find.
    object_obex_chuck(k, S("_parameter_dictionary"));
    object_free(d);
    t_param_object *r = enable(k);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->p_type, PARAM_TYPE_BLOB);
}

// Disabling keeps the record attached to its owner and marks it as retired, and it takes the
// valueof attribute away. Enabling again brings back the same record, which still holds its name
// in the table without a second load().
TEST_F(ParamRecordTest, DisablingRetiresAndEnablingRevivesTheSameRecord) {
    Knob *k = loaded_knob(top, "vol");
    t_param_object *r = param_record_of(&k->ob);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(object_parameter_isenabled(&k->ob));
    object_attr_setlong(&k->ob, S("parameter_enable"), 0);
    EXPECT_FALSE(object_parameter_isenabled(&k->ob));
    EXPECT_EQ(param_record_of(&k->ob), r);
    EXPECT_EQ(r->p_bogus, PARAM_BOGUS_RETIRED);
    EXPECT_EQ(object_attr_get(&k->ob, S("valueof")), nullptr);
    EXPECT_EQ(object_attr_getlong(&k->ob, S("parameter_enable")), 0);
    EXPECT_EQ(object_parameter_is_initialized(&k->ob), 0);
    // Starts at 7 so that the 0 expected below must have been written by the call.
    double out = 7;
    object_parameter_value_get(&k->ob, 0, 1, &out);
    EXPECT_EQ(out, 0); // no parameter: nothing to read
    EXPECT_EQ(enable(k), r);
    EXPECT_TRUE(object_parameter_isenabled(&k->ob));
    EXPECT_EQ(r->p_bogus, PARAM_BOGUS_ACTIVE);
    EXPECT_NE(object_attr_get(&k->ob, S("valueof")), nullptr);
    EXPECT_EQ(registered(&top->ob, "vol"), r);
}

// Registration fills two tables: one leads from the name to the record, the other from the record
// back to its name. Both have to agree for a record to be found and removed again.
TEST_F(ParamRecordTest, TheLongNameIsTheBoxsScriptingName) {
    Knob *k = loaded_knob(top, "vol");
    t_param_object *r = param_record_of(&k->ob);
    EXPECT_EQ(r->p_longname, S("vol"));
    EXPECT_EQ(r->p_shortname, S("vol"));
    EXPECT_EQ(r->p_loaded, 1);
    EXPECT_EQ(r->p_table_name, param_table_name(&top->ob));
    EXPECT_EQ(registered(&top->ob, "vol"), r);
    t_object *name = nullptr;
    // The table is keyed by pointer, so the record's own address is cast to a symbol and used as
    // the key. It is not a real symbol and must not be read as one.
    hashtab_lookup(param_record_table(r->p_table_name), reinterpret_cast<t_symbol *>(r), &name);
    EXPECT_EQ(reinterpret_cast<t_symbol *>(name), S("vol"));
    // The table name is the top patcher's address in upper-case hexadecimal.
    char expected[64];
    // A patcher at address 0x1a2b, for example, would have the table name "__parameter_1A2B".
    std::snprintf(expected, sizeof expected, "__parameter_%lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(top)));
    EXPECT_STREQ(r->p_table_name->s_name, expected);
    // Loading again changes nothing.
    load(r);
    // The record already holds "vol" itself. If a second load searched for a free name, it would
    // collide with its own entry and become "vol[1]".
    EXPECT_EQ(r->p_longname, S("vol"));
}

// Each knob sits in a subpatcher of its own, so the scripting names do not clash there. Names must
// be unique across the whole top patcher, which is why the second and third get a number. The
// short name takes the number too.
TEST_F(ParamRecordTest, CollidingNamesAreNumberedInLoadOrder) {
    Knob *a = loaded_knob(sub(), "vol");
    Knob *b = loaded_knob(sub(), "vol");
    Knob *c = loaded_knob(sub(), "vol");
    EXPECT_EQ(param_record_of(&a->ob)->p_longname, S("vol"));
    EXPECT_EQ(param_record_of(&b->ob)->p_longname, S("vol[1]"));
    EXPECT_EQ(param_record_of(&c->ob)->p_longname, S("vol[2]"));
    EXPECT_EQ(param_record_of(&c->ob)->p_shortname, S("vol[2]"));
    EXPECT_EQ(registered(&top->ob, "vol[1]"), param_record_of(&b->ob));
    // Every record now belongs to the top patcher.
    EXPECT_EQ(param_record_of(&c->ob)->p_patcher, &top->ob);
}

TEST_F(ParamRecordTest, ANumberedNameIsCutBackToItsBase) {
    loaded_knob(top, "vol");
    loaded_knob(top, "vol[1]");
    // The number is cut off before the search, so "vol[1]" becomes "vol", then "vol" and "vol[1]"
    // are found taken and "vol[2]" is free. Adding to the full name would give "vol[1][1]"
    // instead.
    Knob *c = loaded_knob(top, "vol[1]");
    // vol[1] collides: the search starts again from "vol".
    EXPECT_EQ(param_record_of(&c->ob)->p_longname, S("vol[2]"));
    Knob *d = loaded_knob(top, "vol[3]");
    EXPECT_EQ(param_record_of(&d->ob)->p_longname, S("vol[3]")); // free: kept as it is
}

// When an owner is freed, its registered record stays in the table with its settings. The next
// knob that loads under the same name takes over the name without a number, along with the short
// name, the unit style and the range minimum.
TEST_F(ParamRecordTest, ASuccessorInheritsTheSettingsOfAFreedOwner) {
    Knob *a = loaded_knob(sub(), "vol");
    t_param_object *old = param_record_of(&a->ob);
    object_attr_setlong(&old->p_ob, S("parameter_unitstyle"), 4);
    object_attr_setfloat(&old->p_ob, S("parameter_mmin"), -70);
    object_attr_setsym(&old->p_ob, S("parameter_shortname"), S("Volume"));
    // The path is set on the box by hand so that the record has something recognisable to save
    // when the owner goes.
    t_object *box = nullptr;
    object_obex_lookup(a, S("#B"), &box);
    reinterpret_cast<Box *>(box)->path = S("mixer::vol");
    forget(a);
    EXPECT_EQ(old->p_bogus, PARAM_BOGUS_OWNER_FREED);
    EXPECT_EQ(old->p_saved_boxpath, S("mixer::vol"));
    EXPECT_EQ(old->p_owner, nullptr);
    EXPECT_EQ(registered(&top->ob, "vol"), old); // kept until a successor comes
    Knob *b = loaded_knob(sub(), "vol");
    t_param_object *r = param_record_of(&b->ob);
    // The new record was made by enable() while the old one was still in the table, so the two
    // addresses cannot be the same by reuse of memory.
    EXPECT_NE(r, old);
    EXPECT_EQ(r->p_longname, S("vol"));
    EXPECT_EQ(r->p_shortname, S("Volume"));
    EXPECT_EQ(r->p_unitstyle, 4);
    EXPECT_EQ(r->p_range_min, -70);
    EXPECT_EQ(r->p_bogus, PARAM_BOGUS_ACTIVE);
    EXPECT_EQ(registered(&top->ob, "vol"), r);
}

// Only a record that holds its name in the top patcher's table outlives its owner: the others
// have no successor to wait for and go with the owner (a leak otherwise, the suite's leak check
// does not see, since the registry still reaches them).
TEST_F(ParamRecordTest, ARecordOutlivesItsOwnerOnlyWhileItHoldsItsName) {
    // One way for an owner to go: whether its record was registered, whether it was disabled
    // first, whether the patcher reported a replacement, and whether the record should still exist
    // afterwards.
    struct Case {
        const char *what;
        bool load;
        bool disable;
        bool replacing;
        bool kept;
    } cases[] = {
        {"enabled, never registered", false, false, false, false},
        {"retired before registration", false, true, false, false},
        {"never registered, freed while replacing", false, false, true, false},
        {"registered", true, false, false, true},
        {"registered, then retired", true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Knob *k = c.load ? loaded_knob(top, "vol") : knob(top, "vol");
        t_param_object *r = c.load ? param_record_of(&k->ob) : enable(k);
        ASSERT_NE(r, nullptr);
        if (c.disable) object_attr_setlong(&k->ob, S("parameter_enable"), 0);
        // The hook answers 1 just while the knob is freed, so the owner counts as replaced. It is
        // set back to 0 before the next case runs.
        if (c.replacing)
            parameter_patcher_hooks().replacing = [](t_object *) -> t_atom_long { return 1; };
        forget(k);
        parameter_patcher_hooks().replacing = [](t_object *) -> t_atom_long { return 0; };
        // The record may be gone by now, so its address is looked up among the live objects and
        // none of its fields are read.
        EXPECT_EQ(liveobject_contains(&r->p_ob), c.kept);
        EXPECT_EQ(registered(&top->ob, "vol"), c.kept ? r : nullptr);
        if (c.kept) object_free(r); // the next case registers "vol" afresh
    }
}

// An owner freed while its patcher is being replaced leaves a record with a different mark. The
// successor still gets the plain name "vol", but none of the old settings.
TEST_F(ParamRecordTest, AReplacedOwnersSuccessorTakesOnlyTheName) {
    Knob *a = loaded_knob(sub(), "vol");
    t_param_object *old = param_record_of(&a->ob);
    object_attr_setlong(&old->p_ob, S("parameter_unitstyle"), 4);
    parameter_patcher_hooks().replacing = [](t_object *) -> t_atom_long { return 1; };
    forget(a);
    parameter_patcher_hooks().replacing = [](t_object *) -> t_atom_long { return 0; };
    EXPECT_EQ(old->p_bogus, PARAM_BOGUS_OWNER_REPLACED);
    Knob *b = loaded_knob(sub(), "vol");
    t_param_object *r = param_record_of(&b->ob);
    EXPECT_EQ(r->p_longname, S("vol"));
    // This is the value of a record that inherited nothing. Taking over the old record's settings
    // would give 4.
    EXPECT_EQ(r->p_unitstyle, 10);
    EXPECT_EQ(registered(&top->ob, "vol"), r);
}

// The name "vol" still belongs to a living knob, so the third knob collides and tries "vol[1]".
// That name is held by a record without an owner, so it is taken over and the count does not go on
// to "vol[2]".
TEST_F(ParamRecordTest, AFreedOwnersNumberedNameIsReused) {
    loaded_knob(top, "vol");
    Knob *b = loaded_knob(top, "vol");
    ASSERT_EQ(param_record_of(&b->ob)->p_longname, S("vol[1]"));
    forget(b);
    Knob *c = loaded_knob(top, "vol");
    EXPECT_EQ(param_record_of(&c->ob)->p_longname, S("vol[1]"));
    EXPECT_EQ(registered(&top->ob, "vol[1]"), param_record_of(&c->ob));
}

// The mark depends on the patcher around the owner: one made with a file path of its own sets it,
// a plain subpatcher does not.
TEST_F(ParamRecordTest, AnOwnerInAFiledSubpatcherIsMarked) {
    Patcher *filed = patcher_new(top, "/tmp/inner.vekpat");
    subs.push_back(filed);
    Knob *a = loaded_knob(filed, "vol");
    Knob *b = loaded_knob(sub(), "pan");
    EXPECT_EQ(param_record_of(&a->ob)->p_in_file_patcher, 1);
    EXPECT_EQ(param_record_of(&b->ob)->p_in_file_patcher, 0);
}

// The initial value and its enable flag are set between enable() and load(), because registration
// is the step that applies them. The value must reach both the knob and the record.
TEST_F(ParamRecordTest, TheInitialValueIsAppliedAtRegistration) {
    Knob *k = knob(top, "vol");
    t_param_object *r = enable(k);
    ASSERT_NE(r, nullptr);
    t_atom a;
    atom_setfloat(&a, 42);
    object_attr_setvalueof(&r->p_ob, S("parameter_initial"), 1, &a);
    object_attr_setlong(&r->p_ob, S("parameter_initial_enable"), 1);
    load(r);
    EXPECT_DOUBLE_EQ(k->value, 42);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 42);
}

} // namespace

// A knob's parameter registered on a scheduler of the test's own, whose time the test moves.
class ParamValueCallsTest : public ParamRecordTest {
  protected:
    void SetUp() override {
        ParamRecordTest::SetUp();
        sched = scheduler_new();
        // The scheduler that was current is kept, so that TearDown can put it back for the tests
        // that follow.
        previous = scheduler_set(sched);
        scheduler_settime(sched, 1000);
        // The top patcher's hub answers with the patcher's scheduler.
        object_obex_storeflags(top, S("#S"), reinterpret_cast<t_object *>(sched), 2);
    }
    void TearDown() override {
        // The knobs and the top patcher hold the scheduler under "#S", so they are freed by the
        // base class before the scheduler itself is.
        ParamRecordTest::TearDown();
        scheduler_set(previous);
        object_free(sched);
    }
    // A knob of the type with the range, registered.
    // (Each has a name of its own: a successor of a freed knob would inherit its settings.)
    t_param_object *param(t_atom_long type, double lo = 0, double hi = 100) {
        // The count is static, so it runs on through all the tests of one process and gives vol1,
        // vol2 and so on.
        static int made = 0;
        k = knob(top, ("vol" + std::to_string(++made)).c_str(), type);
        object_obex_storeflags(k, S("#S"), reinterpret_cast<t_object *>(sched), 2);
        t_param_object *r = enable(k);
        if (!r) return nullptr;
        // The range is set before load(), so the record is registered with its final limits. Tests
        // that pass no range work on 0 to 100.
        object_attr_setfloat(&r->p_ob, S("parameter_mmin"), static_cast<t_atom_float>(lo));
        object_attr_setfloat(&r->p_ob, S("parameter_mmax"), static_cast<t_atom_float>(hi));
        load(r);
        return r;
    }
    // Moves the time on from where it stands, so calls add up: later(20) and then later(40) from
    // 1000 run the scheduler to 1020 and then to 1060.
    void later(double ms) {
        double now = 0;
        scheduler_gettime(sched, &now);
        scheduler_run(sched, now + ms);
    }
    t_scheduler *sched = nullptr;
    t_scheduler *previous = nullptr;
    Knob *k = nullptr;
};

// Both pointers are read or written by the call: the mode picks which one is the input, and both
// are filled from the value that was really taken. On an Int, 25.5 becomes 26 and the normalized
// value 0.26, not 0.255. In the same way 0.333 gives 33.3, then 33, then 0.33.
TEST_F(ParamValueCallsTest, SettingAValueReachesTheOwnerInEachForm) {
    struct Case {
        t_atom_long type;
        t_atom_long mode;
        double in;
        double owner;      // what the knob holds afterwards
        double real;       // *real afterwards
        double normalized; // *normalized afterwards
    };
    const std::vector<Case> cases = {
        {PARAM_TYPE_FLOAT, PARAM_VALUE_SET_REAL, 25.5, 25.5, 25.5, 0.255},
        {PARAM_TYPE_FLOAT, PARAM_VALUE_SET_NORMALIZED, 0.75, 75, 75, 0.75},
        {PARAM_TYPE_FLOAT, PARAM_VALUE_SET_REAL, 250, 100, 100, 1},
        {PARAM_TYPE_FLOAT, PARAM_VALUE_SET_NORMALIZED, -1, 0, 0, 0},
        {PARAM_TYPE_INT, PARAM_VALUE_SET_REAL, 25.5, 26, 26, 0.26},
        {PARAM_TYPE_INT, PARAM_VALUE_SET_NORMALIZED, 0.333, 33, 33, 0.33},
    };
    for (const Case &c : cases) {
        t_param_object *r = param(c.type);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->p_type, c.type);
        // Both start with the input, since the mode alone decides which of them is read.
        double real = c.in;
        double normalized = c.in;
        EXPECT_EQ(object_parameter_value_set(&k->ob, c.mode, &normalized, &real, 0), 0);
        EXPECT_NEAR(k->value, c.owner, 1e-4) << c.type << " " << c.in;
        EXPECT_NEAR(real, c.real, 1e-4) << c.type << " " << c.in;
        EXPECT_NEAR(normalized, c.normalized, 1e-6) << c.type << " " << c.in;
        EXPECT_EQ(eventcontext_get(), nullptr); // every context was ended
        // The time moves on after the knob is freed, so that anything still scheduled for it comes
        // due here and not in the next case.
        forget(k);
        later(10);
    }
}

TEST_F(ParamValueCallsTest, TheOwnersValueIsQuantisedAndSentBackOnce) {
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    // Five steps over 0 to 100 lie at 0, 25, 50, 75 and 100. The value 30 is 1.2 steps up, so it
    // goes to 25.
    r->p_steps = 5;
    object_attr_setfloat(&k->ob, S("valueof"), 30);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 25);
    EXPECT_DOUBLE_EQ(k->value, 25);
    EXPECT_EQ(k->sets, 1);
    EXPECT_EQ(eventcontext_get(), nullptr);
    double out = 0;
    // The third argument picks the form: 0 reads the normalized value, 25 / 100 = 0.25, and 1
    // reads the real one.
    object_parameter_value_get(&k->ob, 0, 0, &out);
    EXPECT_DOUBLE_EQ(out, 0.25);
    object_parameter_value_get(&k->ob, 1, 1, &out);
    EXPECT_DOUBLE_EQ(out, 25); // the automation value, clamped and quantised as the hub keeps it
    // A selector of 2 must leave the output alone, so the -1 has to survive the call.
    out = -1;
    object_parameter_value_get(&k->ob, 2, 1, &out);
    EXPECT_DOUBLE_EQ(out, -1);
}

// An immediate set changes the record, but does not send the value back to the knob, so the count
// of sets stays at 0. The normalized value is still worked out from the real one, 40 / 100. Both
// flags must be down again after the call, or later changes would be treated as part of this one.
TEST_F(ParamValueCallsTest, ImmediateValuesSkipTheEchoToTheOwner) {
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    double real = 40;
    double normalized = 0;
    object_parameter_value_set(&k->ob, PARAM_VALUE_SET_REAL_IMMEDIATE, &normalized, &real, 1);
    EXPECT_EQ(k->sets, 0);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 40);
    EXPECT_DOUBLE_EQ(real, 40); // the pending value while immediate
    EXPECT_DOUBLE_EQ(normalized, 0.4);
    EXPECT_EQ(r->p_immediate, 0);
    EXPECT_EQ(r->p_from_owner, 0);
}

// Reading and writing differ for an Int: reading the knob's 3.7 drops the fraction and gives 3,
// while setting 6.5 rounds up to 7.
TEST_F(ParamValueCallsTest, TheOwnersValueReadsAsAWholeNumberUnlessFloat) {
    t_param_object *r = param(PARAM_TYPE_INT, 0, 10);
    ASSERT_NE(r, nullptr);
    k->value = 3.7;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_parameter_value_getvalueof(&k->ob, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_FLOAT_EQ(atom_getfloat(av), 3);
    // The atoms come in a block made for the caller, who has to free it.
    sysmem_freeptr(av);
    t_atom a;
    atom_setfloat(&a, 6.5);
    object_parameter_value_setvalueof(&k->ob, 1, &a, 1);
    EXPECT_DOUBLE_EQ(k->value, 7);
}

// A Blob has no numeric value. Its atoms reach the owner and the stored array whole, and a numeric
// set is refused with -1 and clears the normalized value it was given.
TEST_F(ParamValueCallsTest, BlobsPassAllTheirAtoms) {
    t_param_object *r = param(PARAM_TYPE_BLOB);
    ASSERT_NE(r, nullptr);
    t_atom av[3];
    atom_setlong(&av[0], 1);
    atom_setsym(&av[1], S("two"));
    atom_setfloat(&av[2], 3.5);
    object_parameter_value_setvalueof(&k->ob, 3, av, 0);
    EXPECT_EQ(k->atoms, 3);
    ASSERT_NE(r->p_stored_value, nullptr);
    EXPECT_EQ(atomarray_getsize(r->p_stored_value), 3);
    double real = 0.5;
    double normalized = 0.5;
    EXPECT_EQ(object_parameter_value_set(&k->ob, PARAM_VALUE_SET_NORMALIZED, &normalized, &real, 0),
              -1);
    EXPECT_EQ(normalized, 0);
}

// With a limit of 50 ms, the 10 goes out at once at 1000. The 20 and the 30 come too early and
// wait, and the 30 replaces the 20. At 1020 nothing has been sent yet, and by 1060 the limit has
// passed and 30 goes out as the second set.
TEST_F(ParamValueCallsTest, OutputsWithinTheSpeedLimitWaitAndTheLastValueWins) {
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    object_attr_setfloat(&r->p_ob, S("parameter_speedlim"), 50);
    for (t_atom_float v : {10.0f, 20.0f, 30.0f})
        object_attr_setfloat(&k->ob, S("valueof"), v);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 10);
    EXPECT_EQ(k->sets, 1);
    later(20);
    EXPECT_EQ(k->sets, 1);
    later(40);
    EXPECT_EQ(k->sets, 2);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 30);
    EXPECT_DOUBLE_EQ(k->value, 30);
}

// All rows use a range of 0 to 100. Unipolar fits value * (1 + amount) / 2, so 40 at 0.5 gives 30.
// Bipolar moves by the distance to the nearer limit, so 80 at 0.5 gives 80 + 0.5 * 20 = 90.
// Additive moves by half the range, so 40 at 0.5 gives 40 + 0.5 * 50 = 65. Absolute adds the
// amount as it is. Results stop at the limits.
TEST_F(ParamValueCallsTest, ModulationKeepsTheValueInItsRange) {
    struct Case {
        t_atom_long mode;
        double value;
        double modulation;
        double out;
    };
    const std::vector<Case> cases = {
        {PARAM_MOD_NONE, 40, 0.5, 40},      {PARAM_MOD_UNIPOLAR, 40, 1.0, 40},
        {PARAM_MOD_UNIPOLAR, 40, 0.5, 30},  {PARAM_MOD_UNIPOLAR, 40, 0, 20},
        {PARAM_MOD_BIPOLAR, 20, 0.5, 30},   {PARAM_MOD_BIPOLAR, 80, 0.5, 90},
        {PARAM_MOD_BIPOLAR, 80, 3, 100},    {PARAM_MOD_BIPOLAR, 20, -3, 0},
        {PARAM_MOD_ADDITIVE, 40, 0.5, 65},  {PARAM_MOD_ADDITIVE, 40, 2, 100},
        {PARAM_MOD_ADDITIVE, 40, -2, 0},    {PARAM_MOD_ABSOLUTE, 40, 15, 55},
        {PARAM_MOD_ABSOLUTE, 40, 500, 100}, {PARAM_MOD_ABSOLUTE, 40, -500, 0},
    };
    for (const Case &c : cases) {
        t_param_object *r = param(PARAM_TYPE_FLOAT);
        ASSERT_NE(r, nullptr);
        object_attr_setlong(&r->p_ob, S("parameter_modmode"), c.mode);
        // The amount is written straight into the record, so nothing goes out yet. It takes effect
        // when the value is set on the next line.
        r->p_modulation.value = c.modulation;
        object_attr_setfloat(&k->ob, S("valueof"), static_cast<t_atom_float>(c.value));
        EXPECT_NEAR(k->value, c.out, 1e-4) << c.mode << " " << c.value << " " << c.modulation;
        forget(k);
        later(10);
    }
}

// Ramps on registered records, moved by the hub's "tick" as the scheduler's time is stepped: an
// automation ramp carries the owner to its target, a modulation ramp moves what the owner gets
// by the mode; each step lands where the elapsed time says, the last one on the target, and a
// tick after the end outputs nothing.
TEST_F(ParamValueCallsTest, RampsFollowTheSchedulersTimeThroughTick) {
    struct Tick {
        double after; // ms since the previous step
        double value; // the owner's value then
    };
    // A ramp and the values expected on its way. An automation ramp goes from the base to the
    // target: 0 to 80 in 40 ms is at 20 after 10 ms and at 50 after 25 ms. A modulation ramp moves
    // the amount from 0 and leaves the base alone: an additive 0.5 over 10 ms is at 0.25 halfway,
    // which adds 0.25 * 50 = 12.5 to 40.
    struct Case {
        const char *what;
        bool modulation;
        t_atom_long modmode;
        double base;   // the value set before the ramp
        double target; // automation value or modulation amount
        double ramp;   // ms
        std::vector<Tick> ticks;
    } cases[] = {
        {"automation up", false, PARAM_MOD_NONE, 0, 80, 40, {{10, 20}, {15, 50}, {30, 80}}},
        {"automation down", false, PARAM_MOD_NONE, 90, 10, 20, {{5, 70}, {5, 50}, {10, 10}}},
        {"modulation, absolute", true, PARAM_MOD_ABSOLUTE, 40, 20, 20, {{10, 50}, {40, 60}}},
        {"modulation, additive", true, PARAM_MOD_ADDITIVE, 40, 0.5, 10, {{5, 52.5}, {5, 65}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_param_object *r = param(PARAM_TYPE_FLOAT);
        ASSERT_NE(r, nullptr);
        object_attr_setlong(&r->p_ob, S("parameter_modmode"), c.modmode);
        t_object *hub = param_hub_get(&top->ob, 0);
        ASSERT_NE(hub, nullptr);
        // The ramp calls name a parameter by its index, so "gather" and "swap" have to run first
        // to give the record one.
        object_method(hub, S("gather"), nullptr);
        object_method(hub, S("swap"));
        ASSERT_GE(r->p_index, 0);
        object_attr_setfloat(&k->ob, S("valueof"), static_cast<t_atom_float>(c.base));
        // The base value has to be with the knob before the ramp starts, and the start time is
        // read after this step so that the first tick measures from there.
        later(5);
        ASSERT_NEAR(k->value, c.base, 1e-4);
        double now = 0;
        scheduler_gettime(sched, &now);
        auto *h = reinterpret_cast<t_param_hub *>(hub);
        if (c.modulation)
            param_modulation_set(h, r->p_index, c.target, now, c.ramp, 0);
        else
            param_automation_set(h, r->p_index, c.target, now, c.ramp, 0);
        for (const Tick &t : c.ticks) {
            // The times add up: steps of 10, 15 and 30 ms put the ticks at 10, 25 and 55 ms after
            // the start. The last one is past the end of a 40 ms ramp and must give the target
            // exactly.
            later(t.after);
            object_method(hub, S("tick"));
            EXPECT_NEAR(k->value, t.value, 1e-4) << "after " << t.after;
        }
        // The value alone would not show a repeated output of the target, so the number of sets is
        // compared as well.
        const long sets = k->sets;
        later(10);
        object_method(hub, S("tick"));
        EXPECT_EQ(k->sets, sets) << "the ramp has ended";
        forget(k);
        later(10);
    }
}

// With a pointer to fill, the text comes in a block that the caller frees. With null, it is
// written to the record's own buffer. Once the parameter is disabled, the call fails with -1.
TEST_F(ParamValueCallsTest, TheValueTextIsInANewBlockOrTheRecordsBuffer) {
    t_param_object *r = param(PARAM_TYPE_FLOAT, 0, 20000);
    ASSERT_NE(r, nullptr);
    object_attr_setlong(&r->p_ob, S("parameter_unitstyle"), 3);
    char *text = nullptr;
    EXPECT_EQ(object_parameter_string_get(&k->ob, 1500, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "1.50 kHz");
    sysmem_freeptr(text);
    EXPECT_EQ(object_parameter_string_get(&k->ob, 15, nullptr), 0);
    EXPECT_STREQ(r->p_text, "15.0 Hz");
    object_attr_setlong(&k->ob, S("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_string_get(&k->ob, 15, nullptr), -1);
}

TEST_F(ParamValueCallsTest, AutomatedMeansIndexedVisibleAndNumeric) {
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(object_parameter_is_automated(&k->ob), 0);
    // The index is set by hand in place of the hub's "gather" and "swap". It stays at 3 below, so
    // the change to 0 comes from the invisible setting alone.
    r->p_index = 3;
    EXPECT_EQ(object_parameter_is_automated(&k->ob), 1);
    object_attr_setlong(&r->p_ob, S("parameter_invisible"), 1);
    EXPECT_EQ(object_parameter_is_automated(&k->ob), 0);
    EXPECT_EQ(object_parameter_is_plugged(&k->ob), 0);
    EXPECT_EQ(object_parameter_is_initialized(&k->ob), 1);
    EXPECT_EQ(object_parameter_is_automated(nullptr), 0);
}

// The locked box menu's parameter items: the plug device of the top patcher lists them for an
// automated parameter only, and hears the chosen one by the parameter's index.
TEST_F(ParamValueCallsTest, TheContextMenuItemsComeFromThePlugDeviceForAnAutomatedParameter) {
    PlugDevice device({"Show Automation", "(Map to Macro"});
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    std::vector<std::vector<char>> buffers(4, std::vector<char>(256, 0));
    std::vector<char *> names;
    for (auto &b : buffers)
        names.push_back(b.data());
    // Filled with a value that is neither 0 nor 1, so an entry the device did not write can be
    // told apart.
    char enabled[4] = {9, 9, 9, 9};
    // Puts the "(" back in front of each disabled item, so the result can be compared with the
    // list the device was made from.
    auto items = [&] {
        t_atom_long count = -1;
        object_parameter_contextmenu_items(&k->ob, &count, names.data(), enabled, 4);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < count; ++i)
            out.push_back(std::string(enabled[i] ? "" : "(") + names[static_cast<size_t>(i)]);
        return out;
    };
    // No device, or a parameter that is not automated: no items, and a choice goes nowhere.
    EXPECT_TRUE(items().empty());
    // The device is there now, but the parameter has no index yet, so neither the list nor the
    // choice may reach it. The empty log shows this.
    device.attach(&top->ob);
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(object_parameter_contextmenu_action(&k->ob, 0), -1);
    EXPECT_TRUE(device.log.empty());
    r->p_index = 3;
    EXPECT_EQ(items(), (std::vector<std::string>{"Show Automation", "(Map to Macro"}));
    EXPECT_EQ(object_parameter_contextmenu_action(&k->ob, 1), 0);
    // The parameter's index comes first in both entries: a request for index 3 with room for 4
    // items, then item 1 chosen for index 3. The calls made earlier left no entry.
    EXPECT_EQ(device.log, (std::vector<std::string>{"items 3 max 4", "action 3 1"}));
}

// An event context is opened around a value sent to the owner. This owner's setter does nothing
// with the value, so the record has to end the context by itself. If it stayed open, the owner's
// next own change would be taken for an echo.
TEST_F(ParamValueCallsTest, AnOwnerThatIgnoresItsValueLeavesNoContextBehind) {
    t_param_object *r = param(PARAM_TYPE_FLOAT);
    ASSERT_NE(r, nullptr);
    object_deleteattr(&k->ob, S("valueof"));
    t_object *deaf = attribute_new("valueof", S("atom"), 0, as_method(valueof_get),
                                   as_method(+[](t_object *, void *, t_atom_long, t_atom *) {
                                       // Takes the value and drops it, without storing it or
                                       // telling the record.
                                       return static_cast<void *>(nullptr);
                                   }));
    ASSERT_EQ(object_addattr(&k->ob, deaf), 0);
    // The record keeps its own pointer to the owner's valueof attribute, so it has to be moved
    // from the deleted one to the replacement.
    r->p_valueof_attr = deaf;
    double real = 60;
    double normalized = 0;
    object_parameter_value_set(&k->ob, PARAM_VALUE_SET_REAL, &normalized, &real, 0);
    EXPECT_DOUBLE_EQ(r->p_lin_value, 60);
    EXPECT_EQ(eventcontext_get(), nullptr);
    // And the next change from the owner's side is taken as such.
    EXPECT_EQ(param_context_state(r), 0);
}

// A setting can be read and written by its number as well as by its attribute name. The same
// number comes back in the notification when the setting changes.
TEST_F(ParamRecordTest, SettingsAreReachedByTheirInfoIndex) {
    Knob *k = loaded_knob(top, "vol");
    t_param_object *r = param_record_of(&k->ob);
    t_atom_long shortname = -1;
    // The index is searched for by name, so the test does not depend on the place of the setting
    // in the list. The search ends at the first match, and index 35 is left out because it is the
    // device state.
    for (t_atom_long i = 0; i < 35 && shortname < 0; i++)
        if (param_info_attr(i) == S("parameter_shortname")) shortname = i;
    ASSERT_GE(shortname, 0);
    t_atom a;
    atom_setsym(&a, S("Volume"));
    EXPECT_EQ(object_parameter_setinfo(&k->ob, shortname, 1, &a), 0);
    EXPECT_EQ(r->p_shortname, S("Volume"));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(object_parameter_getinfo(&k->ob, shortname, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), S("Volume"));
    sysmem_freeptr(av);
    // The device state is read only; a setting needs atoms.
    EXPECT_EQ(object_parameter_setinfo(&k->ob, 35, 1, &a), -1);
    EXPECT_EQ(object_parameter_setinfo(&k->ob, shortname, 0, nullptr), -1);
    // A record's change reaches its owner's notify as the index and value.
    t_param_notify_out out;
    EXPECT_EQ(object_parameter_notify(&k->ob, S("nobox"), S("attr_modified"), r,
                                      object_attr_get(&r->p_ob, S("parameter_shortname")), &out),
              1);
    EXPECT_EQ(out.index, shortname);
    ASSERT_EQ(out.argc, 1);
    EXPECT_EQ(atom_getsym(out.argv), S("Volume"));
    // Each notification that returns 1 leaves a new block of atoms in the output, which has to be
    // freed before the structure is used again.
    sysmem_freeptr(out.argv);
    // Here the data pointer carries the state itself, the number 2, and not an address. It comes
    // back as an integer atom under index 35.
    EXPECT_EQ(object_parameter_notify(&k->ob, S("nobox"), S("devicestatechanged"), nullptr,
                                      reinterpret_cast<void *>(2), &out),
              1);
    EXPECT_EQ(out.index, 35);
    EXPECT_EQ(atom_getlong(out.argv), 2);
    sysmem_freeptr(out.argv);
    // A message that is no change of a setting returns 0 and sets the index to -1, so the 35 from
    // the call before is not left standing.
    EXPECT_EQ(object_parameter_notify(&k->ob, S("nobox"), S("free"), r, nullptr, &out), 0);
    EXPECT_EQ(out.index, -1);
}
