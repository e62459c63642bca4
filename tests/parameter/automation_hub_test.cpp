// hub automation tests: "setautomationvalue" and "setmodulationvalue" by active index (slot
// checks, clamping and quantising, the events the records' clients get, capture during a
// restore) and the 32-byte automation records written into a hosting device's buffer, with the
// full-buffer message.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/parameter/record_double.h"
#include "tests/support/console_capture.h"
#include "transport/parameter_internal.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_hashtab.h"

namespace {

using paramtest::new_record;
using paramtest::obj;
using paramtest::Record;

// Filled by the two clients below and emptied in SetUp, so a test sees just its own events.
std::vector<ParamAutomationEvent> g_automate, g_modulate;

// The record double's automation clients: every event passed to them.
void *record_automate(t_object *, ParamAutomationEvent *e) {
    // The event is copied, so the test can look at it after the call without relying on the
    // caller's storage.
    g_automate.push_back(*e);
    return nullptr;
}
void *record_modulate(t_object *, ParamAutomationEvent *e) {
    g_modulate.push_back(*e);
    return nullptr;
}

// A hosting device's plug interface, its automation buffer and its audio buffer.
struct Plug {
    // The object header stays the first member in these doubles, because the same memory is used
    // both as a t_object and as the struct.
    t_object ob;
    // Both pointers are borrowed: the test allocates and frees the buffers itself, and either may
    // be null.
    t_object *buffer;
    t_object *audio;
};
struct Buffer {
    t_object ob;
    bool full;
    // object_alloc runs no C++ constructor, so the test builds this vector by placement new and
    // destroys it by hand.
    std::vector<std::vector<unsigned char>> records;
};
struct Audio {
    t_object ob;
    double time;
};

void *plug_automationoutput(Plug *x, t_object *) {
    return x->buffer;
}
void *plug_audiobuffer(Plug *x) {
    return x->audio;
}
void *buffer_write(Buffer *x, t_ptr_int a, t_ptr_int b, const unsigned char *record) {
    // A null return tells the writer that the record was not taken; a write that succeeds returns
    // the buffer itself.
    if (x->full || a != 1 || b != 1) return nullptr;
    // Copies the 32 bytes, so the record passed in need not outlive the call.
    x->records.emplace_back(record, record + 32);
    return x;
}
void *audio_getschedtime(Audio *x, double *out) {
    *out = x->time;
    return nullptr;
}

// Makes and registers a class with the given methods. Callers keep the result in a static, so each
// name is registered once per process.
t_class *make_class(const char *name, t_atom_long size,
                    std::vector<std::pair<method, const char *>> m) {
    t_class *c = class_new(name, nullptr, nullptr, size, nullptr, 0, 0);
    for (auto &[fn, sel] : m)
        class_addmethod(c, fn, sel, ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    return c;
}

class HubAutomation : public ::testing::Test {
  protected:
    // Zeroed, so a test starts with no plug interface and no restore capture; SetUp adds the
    // table.
    t_param_hub hub{};
    std::vector<Record *> records;
    std::vector<t_param_object *> active;

    void SetUp() override {
        // The record class is shared by the whole process, so the static initialiser adds the two
        // client methods once, however many tests run.
        static bool once = [] {
            t_class *c = paramtest::record_class();
            class_addmethod(c, as_method(record_automate), "param_automate", ATOM_CCALL, 0);
            class_addmethod(c, as_method(record_modulate), "param_modulate", ATOM_CCALL, 0);
            return true;
        }();
        (void)once;
        g_automate.clear();
        g_modulate.clear();
        Record *fl = new_record("cutoff");
        fl->r.p_range_min = 20;
        // This is the upper end of the range: a target of 1e9 ends at 100.
        fl->r.p_range_duz = 100;
        Record *stepped = new_record("steps");
        stepped->r.p_range_min = 0;
        stepped->r.p_range_duz = 1;
        // Five steps over 0 to 1 lie 0.25 apart: 0, 0.25, 0.5, 0.75 and 1.
        stepped->r.p_steps = 5;
        Record *en = new_record("choice", PARAM_TYPE_ENUM);
        // Three choices give the values 0 to 2.
        en->r.p_enum_count = 3;
        records = {fl, stepped, en};
        // Slot 1 is left empty on purpose, which puts "steps" at index 2 and "choice" at index 3.
        active = {&fl->r, nullptr, &stepped->r, &en->r};
        for (std::size_t i = 0; i < active.size(); ++i)
            if (active[i]) active[i]->p_index = static_cast<t_atom_long>(i);
        // The hub borrows the vector's storage, so active must not grow or shrink while the hub is
        // in use.
        hub.h_table_a.active = active.data();
        hub.h_table_a.active_count = static_cast<t_atom_long>(active.size());
        hub.h_current = &hub.h_table_a;
    }
    void TearDown() override {
        // A test that starts a capture leaves it to the fixture to free.
        if (hub.h_restore_capture) object_free(hub.h_restore_capture);
        for (Record *r : records)
            object_free(obj(r));
    }
};

TEST_F(HubAutomation, TargetsAreClampedAndQuantisedPerType) {
    struct Case {
        t_atom_long index;
        double value, want;
    };
    // For "steps", 0.3 is 1.2 steps of 0.25 and goes to 0.25, while 0.4 is 1.6 steps and goes to
    // 0.5. The enum is clamped to 0 to 2 but not rounded, so 1.4 stays.
    const Case cases[] = {
        {0, 50, 50}, {0, 5, 20},    {0, 1e9, 100}, {2, 0.3, 0.25}, {2, 0.4, 0.5},
        {2, -3, 0},  {3, 1.4, 1.4}, {3, 7, 2},     {3, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        g_automate.clear();
        EXPECT_EQ(param_automation_set(&hub, c.index, c.value, 1000, 50, 77), 0);
        t_param_object *p = active[static_cast<std::size_t>(c.index)];
        ParamRamp r = p->p_automation;
        // With a ramp of 50 the value does not jump, so the check adds the rate times the
        // remaining time and compares where the ramp will end.
        EXPECT_DOUBLE_EQ(r.value + r.rate * r.remaining, c.want) << "the ramp ends at the target";
        ASSERT_EQ(g_automate.size(), 1u);
        EXPECT_EQ(g_automate[0].time, 1000);
        EXPECT_EQ(g_automate[0].index, c.index);
        // The event carries a float, so the wanted double is narrowed the same way before an exact
        // comparison.
        EXPECT_EQ(g_automate[0].value, static_cast<float>(c.want));
        EXPECT_EQ(g_automate[0].ramp, 50);
        EXPECT_EQ(g_automate[0].extra, 77);
        // Stops the ramp, so the next case on the same parameter starts from rest at 0.
        p->p_automation = ParamRamp{0, 0, 0, 0};
    }
}

TEST_F(HubAutomation, IndicesOutsideTheTableAndEmptySlotsAreIgnored) {
    // In turn: below the table, the empty slot, one past the last slot 3, and far outside. The
    // calls still return 0, so a caller gets no sign that nothing was set.
    for (t_atom_long index : {-1, 1, 4, 1000000}) {
        EXPECT_EQ(param_automation_set(&hub, index, 1, 0, 0, 0), 0);
        EXPECT_EQ(param_modulation_set(&hub, index, 1, 0, 0, 0), 0);
    }
    // A hub with no current table must be accepted too, by the setters and by the tick.
    t_param_hub none{};
    EXPECT_EQ(param_automation_set(&none, 0, 1, 0, 0, 0), 0);
    param_automation_tick(&none);
    EXPECT_TRUE(g_automate.empty());
    EXPECT_TRUE(g_modulate.empty());
}

TEST_F(HubAutomation, ModulationIsPassedAsGivenAndRamped) {
    EXPECT_EQ(param_modulation_set(&hub, 0, 2.5, 10, 100, -4), 0);
    ASSERT_EQ(g_modulate.size(), 1u);
    EXPECT_EQ(g_modulate[0].value, 2.5f); // not clamped
    EXPECT_EQ(g_modulate[0].extra, -4);
    // From 0 to 2.5 over a ramp of 100 is 0.025 per unit of time. 2.5 lies below the range's
    // minimum of 20, which does not matter to modulation.
    EXPECT_DOUBLE_EQ(active[0]->p_modulation.rate, 0.025);
    EXPECT_TRUE(g_automate.empty());
}

TEST_F(HubAutomation, ARestoreCaptureKeepsTheLastValueAndIgnoresModulation) {
    // While this table is set, automation goes into it in place of the parameters: no event is
    // sent and no ramp starts.
    hub.h_restore_capture = hashtab_new(0);
    param_automation_set(&hub, 0, 30, 0, 0, 0);
    param_automation_set(&hub, 0, 1000, 0, 0, 0); // clamped to 100
    param_automation_set(&hub, 2, 0.3, 0, 0, 0);
    param_modulation_set(&hub, 0, 0.5, 0, 0, 0);
    EXPECT_TRUE(g_automate.empty());
    EXPECT_TRUE(g_modulate.empty());
    EXPECT_EQ(active[0]->p_automation.rate, 0);
    EXPECT_EQ(active[0]->p_modulation.rate, 0);
    // Two entries for three automation calls: the second value for "cutoff" replaced the first,
    // and the modulation added none.
    EXPECT_EQ(hashtab_getsize(hub.h_restore_capture), 2);
    struct Case {
        const char *name;
        double value;
    };
    // Entries are keyed by the parameter's name and hold the value after clamping and quantising:
    // 1000 became 100 and 0.3 became 0.25.
    for (const Case &c : {Case{"cutoff", 100}, Case{"steps", 0.25}}) {
        t_object *value = nullptr;
        ASSERT_EQ(hashtab_lookup(hub.h_restore_capture, gensym(c.name), &value), 0);
        auto *array = reinterpret_cast<t_atomarray *>(value);
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(array, &ac, &av);
        // A captured value is an array of one float atom, not a bare number.
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_gettype(av), ATOM_FLOAT);
        EXPECT_DOUBLE_EQ(atom_getfloat(av), c.value);
    }
}

TEST_F(HubAutomation, AutomationRecordsReachTheHostsBuffer) {
    static t_class *plugs = make_class("paramtest_plug", static_cast<t_atom_long>(sizeof(Plug)),
                                       {{as_method(plug_automationoutput), "automationoutput"},
                                        {as_method(plug_audiobuffer), "audiobuffer"}});
    static t_class *buffers =
        make_class("paramtest_buffer", static_cast<t_atom_long>(sizeof(Buffer)),
                   {{as_method(buffer_write), "write"}});
    static t_class *audios = make_class("paramtest_audio", static_cast<t_atom_long>(sizeof(Audio)),
                                        {{as_method(audio_getschedtime), "server_getschedtime"}});
    auto *plug = static_cast<Plug *>(object_alloc(plugs));
    auto *buffer = static_cast<Buffer *>(object_alloc(buffers));
    // Starts the vector's life in the raw object memory; it has to happen before the first write
    // appends a record.
    new (&buffer->records) std::vector<std::vector<unsigned char>>();
    auto *audio = static_cast<Audio *>(object_alloc(audios));
    audio->time = 1234.5;
    plug->buffer = &buffer->ob;

    // Without a plug interface nothing is written.
    EXPECT_EQ(param_automation_write(&hub, active[0]), -1);
    hub.h_plug_interface = &plug->ob;
    // The record takes the automation's current value, so it is set directly here, with no ramp
    // involved.
    active[2]->p_automation.value = 0.75;
    EXPECT_EQ(param_automation_write(&hub, active[2]), 0); // no audio buffer: time 0
    // From here the record's time comes from the audio object's clock, 1234.5, instead of 0.
    plug->audio = &audio->ob;
    active[3]->p_automation.value = 2;
    EXPECT_EQ(param_automation_write(&hub, active[3]), 0);
    ASSERT_EQ(buffer->records.size(), 2u);
    // Builds the expected record: the time as a double at byte 0, the index as a 32-bit integer at
    // 8, the value as a float at 12, and zeros from 16 to 31. The whole 32 bytes are compared, so
    // the tail has to be cleared as well.
    auto expect = [](double time, std::int32_t index, float value) {
        std::vector<unsigned char> bytes(32, 0);
        std::memcpy(bytes.data(), &time, 8);
        std::memcpy(bytes.data() + 8, &index, 4);
        std::memcpy(bytes.data() + 12, &value, 4);
        return bytes;
    };
    EXPECT_EQ(buffer->records[0], expect(0.0, 2, 0.75f));
    EXPECT_EQ(buffer->records[1], expect(1234.5, 3, 2.f));

    // A record without a number in the table writes nothing.
    active[0]->p_index = -1;
    EXPECT_EQ(param_automation_write(&hub, active[0]), -1);
    // Gives the record its number back, so that the next failure comes from the full buffer and
    // not from the index.
    active[0]->p_index = 0;

    ConsoleCapture capture;
    buffer->full = true;
    EXPECT_EQ(param_automation_write(&hub, active[0]), -1);
    EXPECT_EQ(capture.debugOutput(), "create_param_automation: parambuffer is full!\n");
    // The refused write left nothing behind: the two earlier records are still the only ones.
    EXPECT_EQ(buffer->records.size(), 2u);

    // A plug interface that has no buffer to offer fails the same way as having no interface.
    plug->buffer = nullptr;
    EXPECT_EQ(param_automation_write(&hub, active[0]), -1);
    // Matches the placement new above and must come before object_free, which releases the memory
    // without knowing of the vector.
    buffer->records.~vector();
    object_free(&plug->ob);
    object_free(&buffer->ob);
    object_free(&audio->ob);
}

} // namespace
