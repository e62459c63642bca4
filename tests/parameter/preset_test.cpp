// preset box tests: the records objects add while a slot is stored, storing, recalling and
// clearing slots through messages and the mouse, which objects take part, the grid's hit test,
// slots saved in the patcher and in preset files, damaged and foreign files, the old format's
// collector and the link to a storage object.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/sched.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "ui/preset/preset_internal.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_preset.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// "prtest_dial": a box that is its own object, keeping a long "level" that "int" and "set" change
// and that it describes with preset_int when asked.
struct Dial {
    // Must stay the first member, because a Dial pointer is used as a t_jbox and as a t_object.
    t_jbox b;
    t_atom_long level;
    t_atom_long sets; // how many times its level was set
};

// Null until dial_initclass has run, which also makes it the mark that the class is registered
// already.
t_class *g_dial = nullptr;
// When set, the next dial to change its level first sends this message to this preset box.
t_object *g_reenter = nullptr;
// The message as text, selector first; read only while g_reenter is set.
const char *g_reentry = nullptr;

// One inlet, so that the preset box's outlets can reach it.
void *dial_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(g_dial));
    if (!b) return nullptr;
    jbox_new(b, JBOX_DRAWFIRSTIN, argc, argv);
    // The box is its own object, so what arrives at its first inlet goes to the dial itself.
    b->b_firstin = &b->b_ob;
    // The saved attributes, level among them, are applied before the box is declared ready.
    if (t_dictionary *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(b, d);
    jbox_ready(b);
    return b;
}

void *dial_int(Dial *x, t_atom_long n) {
    // The exchange clears g_reenter before the message goes out, so a dial that is set as a result
    // of it does not send it again. The level changes only afterwards, which puts the message in
    // the middle of a recall.
    if (t_object *box = std::exchange(g_reenter, nullptr)) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, g_reentry);
        // The first atom is the selector, the rest are its arguments: "read one.vekpresets"
        // becomes the message read with one argument.
        object_method_typed(box, atom_getsym(av), ac - 1, av + 1, nullptr);
        sysmem_freeptr(av);
    }
    x->level = n;
    ++x->sets;
    return nullptr;
}

// Called while a slot is being stored. The record it adds names the selector int, so recalling the
// slot ends in dial_int with the level of that time.
void *dial_preset(Dial *x) {
    preset_int(&x->b.b_ob, x->level);
    return nullptr;
}

void *dial_free(Dial *x) {
    jbox_free(&x->b);
    return nullptr;
}

void dial_initclass() {
    // Fixtures call this before each test, but the class may be registered only once.
    if (g_dial) return;
    t_class *c = class_new("prtest_dial", as_method(dial_new), as_method(dial_free), sizeof(Dial),
                           nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(dial_int), "int", ATOM_LONG, 0);
    // Shares the handler of int, so records made with preset_int and preset_set both restore the
    // level and both count in sets.
    class_addmethod(c, as_method(dial_int), "set", ATOM_LONG, 0);
    class_addmethod(c, as_method(dial_preset), "preset", 0);
    class_addattr(c,
                  attr_offset_new("level", S("long"), 0, nullptr, nullptr, offsetof(Dial, level)));
    class_register(S("box"), c);
    g_dial = c;
}

// extra lands inside the box's object, right after the rectangle, so it has to start with a comma
// when it is not empty.
std::string box_json(const char *cls, const char *id, int x, int y, const char *extra = "") {
    return std::string(R"({"box": {"vekclass": ")") + cls + R"(", "id": ")" + id +
           R"(", "patching_rect": [)" + std::to_string(x) + ", " + std::to_string(y) +
           ", 100, 40]" + extra + "}}";
}

// The line ends at inlet 0 of the destination; outlets count from 0 too, so 2 is the third outlet.
std::string line_json(const char *from, int outlet, const char *to) {
    return std::string(R"({"patchline": {"source": [")") + from + "\", " + std::to_string(outlet) +
           R"(], "destination": [")" + to + R"(", 0]}})";
}

std::string patcher_text(const std::vector<std::string> &boxes,
                         const std::vector<std::string> &lines = {}) {
    std::string text = R"({"patcher": {"boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i)
        text += (i ? ", " : "") + boxes[i];
    text += R"(], "lines": [)";
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? ", " : "") + lines[i];
    return text + "]}}";
}

t_object *find_box(t_jpatcher *p, const char *id) {
    // gensym returns the same symbol for the same text, so comparing pointers compares ids. With
    // duplicate ids the first box in the patcher's list is returned.
    for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
        if (jbox_get_id(b) == S(id)) return b;
    return nullptr;
}

// Slot k's atoms as text: objects by their box id ("null" for none), longs and symbols as they are.
std::string slot_text(t_preset *x, t_atom_long k) {
    // The slot is used without a check, so k must be a slot that exists. The atoms still belong to
    // the slot and are not freed here.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(preset_slot(x, k)->atoms, &ac, &av);
    std::string text;
    for (t_atom_long i = 0; i < ac; ++i) {
        auto *o = static_cast<t_object *>(atom_getobj(av + i));
        text += i ? " " : "";
        if (av[i].a_type == ATOM_OBJ)
            text += o ? jbox_get_id(o)->s_name : "null";
        else if (av[i].a_type == ATOM_SYM)
            text += atom_getsym(av + i)->s_name;
        else
            text += std::to_string(atom_getlong(av + i));
    }
    return text;
}

// Keeps the patchers a test makes and frees them at its end. The box pointers that preset() and
// dial() return are borrowed from those patchers.
class PresetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher_test_initclasses();
        dial_initclass();
    }
    void TearDown() override {
        for (t_jpatcher *p : patchers)
            object_free(p);
    }

    // A patcher of a preset box "obj-p" and dials "obj-1" ... "obj-n", with the lines given.
    t_jpatcher *make(int dials, const std::vector<std::string> &lines = {},
                     const std::vector<std::string> &more = {}) {
        // The preset box covers y 0 to 40 and dial i starts at 50 times i, so the first dial at 50
        // and the second at 100 overlap nothing.
        std::vector<std::string> boxes = {box_json("preset", "obj-p", 0, 0)};
        for (int i = 1; i <= dials; ++i) {
            const std::string id = "obj-" + std::to_string(i);
            boxes.push_back(box_json("prtest_dial", id.c_str(), 0, 50 * i));
        }
        boxes.insert(boxes.end(), more.begin(), more.end());
        return keep(patcher_fromjson(patcher_text(boxes, lines)));
    }
    // A null patcher is passed on but not recorded, so the caller can still assert on it and
    // TearDown has only real ones to free.
    t_jpatcher *keep(t_jpatcher *p) {
        if (p) patchers.push_back(p);
        return p;
    }
    t_preset *preset(t_jpatcher *p) { return reinterpret_cast<t_preset *>(find_box(p, "obj-p")); }
    Dial *dial(t_jpatcher *p, int i) {
        return reinterpret_cast<Dial *>(find_box(p, ("obj-" + std::to_string(i)).c_str()));
    }
    // Sends a line of text as the box would get it from a message: "store 1" calls store with one
    // argument, "1" calls int and "1.9" calls float.
    static void send(t_preset *x, const char *text) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, text);
        if (ac < 1) return;
        // A line that starts with a number has no selector of its own, so one is chosen from the
        // number's type and only that first atom is sent.
        t_symbol *s = av[0].a_type == ATOM_SYM ? atom_getsym(av) : nullptr;
        if (s)
            object_method_typed(x, s, ac - 1, av + 1, nullptr);
        else
            object_method_typed(x, S(av[0].a_type == ATOM_FLOAT ? "float" : "int"), 1, av, nullptr);
        sysmem_freeptr(av);
    }
    static std::vector<t_atom_long> states(t_preset *x, t_atom_long upto) {
        std::vector<t_atom_long> s;
        for (t_atom_long k = 1; k <= upto; ++k)
            s.push_back(preset_slotstate(x, k));
        return s;
    }
    // Counts empty slots as well: after "store 5" on a box with two slots it is 5.
    static t_atom_long slots(t_preset *x) { return linklist_getsize(x->slots); }
    // Writes the field directly, so sets does not count it. The patcher needs at least as many
    // dials as there are levels.
    void set_levels(t_jpatcher *p, std::vector<t_atom_long> levels) {
        for (size_t i = 0; i < levels.size(); ++i)
            dial(p, static_cast<int>(i) + 1)->level = levels[i];
    }
    std::vector<t_atom_long> levels(t_jpatcher *p, int n) {
        std::vector<t_atom_long> l;
        for (int i = 1; i <= n; ++i)
            l.push_back(dial(p, i)->level);
        return l;
    }

    std::vector<t_jpatcher *> patchers;
};

// Short names let the expected states read as a row: T, T, C means that slots 1 and 2 are stored
// and slot 3 is current.
constexpr t_atom_long P = PRESET_SLOT_PRESSED, C = PRESET_SLOT_CURRENT, T = PRESET_SLOT_STORED,
                      E = PRESET_SLOT_EMPTY;

// The records the exported calls leave in a collecting buffer, as text.
std::string collected(void (*describe)(t_object *)) {
    t_binbuf *b = binbuf_new();
    // The exported calls add their records to whatever this symbol's s_thing points to. Hanging a
    // plain buffer there takes the place of a store in progress; the old value is put back after
    // the call.
    t_symbol *slot = S("_preset");
    t_object *before = slot->s_thing;
    slot->s_thing = reinterpret_cast<t_object *>(b);
    // Another binbuf plays the describing object, hence the class name binbuf in the expected
    // records of preset_int and preset_set.
    t_object *self = reinterpret_cast<t_object *>(binbuf_new());
    describe(self);
    slot->s_thing = before;
    std::string text;
    t_atom_long type = 0;
    t_ptr_int value = 0;
    t_atom a;
    // Any result other than 0 ends the loop, which is how the end of the buffer shows.
    while (binbuf_getatom(b, &type, &value, &a) == 0) {
        if (a.a_type == ATOM_OBJ)
            text += atom_getobj(&a) == self ? "<self> " : "<obj> ";
        else if (a.a_type == ATOM_SEMI)
            text += "; ";
        else {
            // atom_gettext allocates the text, so it is freed for each atom; a null is read as no
            // text.
            char *t = nullptr;
            t_atom_long n = 0;
            atom_gettext(1, &a, &n, &t, 0);
            text += std::string(t ? t : "") + " ";
            sysmem_freeptr(t);
        }
    }
    object_free(self);
    object_free(b);
    return text;
}

TEST(PresetRecords, EachCallAddsOneRecordEndedByASemicolon) {
    struct Case {
        const char *what;
        void (*describe)(t_object *);
        const char *expected;
    } cases[] = {
        {"preset_int", [](t_object *o) { preset_int(o, 7); }, "<self> binbuf int 7 ; "},
        {"preset_set", [](t_object *o) { preset_set(o, -3); }, "<self> binbuf set -3 ; "},
        {"letters, the unknown skipped",
         [](t_object *o) {
             // The unknown letters - and x use up no argument. The letters o, s, s, l, f, s
             // therefore pair in order with the object, binbuf, state, 4, 0.5 and name.
             preset_store("os-sxlfs", o, S("binbuf"), S("state"), 4, 0.5, S("name"));
         },
         "<self> binbuf state 4 0.5 name ; "},
        {"two records",
         [](t_object *o) {
             preset_int(o, 1);
             preset_set(o, 2);
         },
         "<self> binbuf int 1 ; <self> binbuf set 2 ; "},
        // 25 words: object, two symbols, then 11 floats of two words each use 25; the rest drop.
        {"100 bytes of arguments",
         [](t_object *o) {
             preset_store("ossfffffffffffl", o, S("binbuf"), S("f"), 1., 2., 3., 4., 5., 6., 7., 8.,
                          9., 10., 11., 12.);
         },
         "<self> binbuf f 1. 2. 3. 4. 5. 6. 7. 8. 9. 10. 11. ; "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(collected(c.describe), c.expected) << c.what;
}

TEST(PresetRecords, WithoutAStoreInProgressNothingHappens) {
    // The test means something only if no earlier one left a collector behind.
    ASSERT_EQ(S("_preset")->s_thing, nullptr);
    // A null object, or a format without any object, must do no harm as long as there is nowhere
    // to put a record.
    preset_int(nullptr, 1);
    preset_set(nullptr, 1);
    preset_store("l", 1);
    EXPECT_EQ(S("_preset")->s_thing, nullptr);
}

TEST_F(PresetTest, StoreAndRecallGiveBackEveryObjectsState) {
    t_jpatcher *p = make(2);
    t_preset *x = preset(p);
    ASSERT_NE(x, nullptr);
    set_levels(p, {10, 20});
    send(x, "store 1");
    set_levels(p, {30, 40});
    send(x, "store 2");
    send(x, "1");
    EXPECT_EQ(levels(p, 2), (std::vector<t_atom_long>{10, 20}));
    EXPECT_EQ(x->current, 1);
    send(x, "2");
    EXPECT_EQ(levels(p, 2), (std::vector<t_atom_long>{30, 40}));
    // Moves the levels away from the stored ones, so the next check can pass only if bang really
    // recalled slot 2.
    set_levels(p, {0, 0});
    send(x, "bang");
    EXPECT_EQ(levels(p, 2), (std::vector<t_atom_long>{30, 40})) << "bang recalls the current slot";
    send(x, "1.9");
    EXPECT_EQ(levels(p, 2), (std::vector<t_atom_long>{10, 20})) << "a float is truncated";
}

TEST_F(PresetTest, SlotRecordsHoldCountObjectClassSelectorAndArguments) {
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    set_levels(p, {5});
    send(x, "store 1");
    // The leading 5 counts itself as well: count, object, class, selector and one argument.
    EXPECT_EQ(slot_text(x, 1), "5 obj-1 prtest_dial int 5");
}

// The messages on slots, each from a fresh box whose slots 1 and 2 are stored, 1 current.
TEST_F(PresetTest, MessagesChangeSlotsAsTable) {
    struct Case {
        const char *messages;
        // The length of the slot list, not the number of stored slots. Clearing leaves it alone:
        // after "clear -1" it is still 2.
        t_atom_long slots;
        // 0 means that no slot is current, as after "clear", which without a number empties the
        // current slot.
        t_atom_long current;
        std::vector<t_atom_long> states; // of slots 1 .. states.size()
    } cases[] = {
        {"store 3", 3, 3, {T, T, C}}, {"store 5", 5, 5, {T, T, E, E, C}},
        {"store 2049", 2, 1, {C, T}}, {"store 2048", 2048, 2048, {T, T, E}},
        {"store -1", 2, 1, {C, T}},   {"store", 2, 1, {C, T}},
        {"clear", 2, 0, {E, T}},      {"clear 2", 2, 1, {C, E}},
        {"clear -1", 2, 0, {E, E}},   {"clear 2049", 2, 1, {C, T}},
        {"clearall", 2, 0, {E, E}},   {"5", 2, 1, {C, T}},
        {"2", 2, 2, {T, C}},          {"0", 2, 1, {C, T}},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = make(1);
        t_preset *x = preset(p);
        // Slot 2 comes first, so that slot 1 is the one left current. Then "store" and "store -1"
        // change neither list nor states, and "store 2048" is accepted while "store 2049" is not.
        send(x, "store 2");
        send(x, "store 1");
        send(x, c.messages);
        EXPECT_EQ(slots(x), c.slots) << c.messages;
        EXPECT_EQ(x->current, c.current) << c.messages;
        EXPECT_EQ(states(x, static_cast<t_atom_long>(c.states.size())), c.states) << c.messages;
    }
}

TEST_F(PresetTest, StoreWithNoCurrentSlotStoresSlotOneAndMakesItCurrent) {
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    // With no current slot a bang has nothing to aim at and must leave current at 0.
    send(x, "bang"); // nothing to recall
    EXPECT_EQ(x->current, 0);
    send(x, "store");
    EXPECT_EQ(x->current, 1);
    EXPECT_EQ(states(x, 1), std::vector<t_atom_long>{C});
}

TEST_F(PresetTest, RecallingAnEmptySlotSendsAndChangesNothing) {
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    Catch *heard = catch_new();
    // Outlet 1, counting from 0, reports the number of a recalled slot.
    outlet_add(outlet_nth(&x->box.b_ob, 1), &heard->ob);
    // Brings slots 1 and 2 into being as empty ones. The two messages after it cover both kinds of
    // nothing: 5 lies past the end of the list, 2 lies inside it but was never stored.
    send(x, "store 3");
    send(x, "5");
    send(x, "2");
    EXPECT_TRUE(heard->heard->empty());
    send(x, "3");
    EXPECT_EQ(*heard->heard, std::vector<std::string>{"int 3"});
    object_free(heard);
}

TEST_F(PresetTest, ARecordOfADeletedObjectIsSkippedAndTheOthersRun) {
    t_jpatcher *p = make(3);
    t_preset *x = preset(p);
    set_levels(p, {1, 2, 3});
    send(x, "store 1");
    // Zeroed so that a level of 1 or 3 afterwards can only come from the recall.
    set_levels(p, {0, 0, 0});
    object_method(p, S("deleteobj"), find_box(p, "obj-2"));
    ASSERT_EQ(find_box(p, "obj-2"), nullptr);
    send(x, "1");
    EXPECT_EQ(dial(p, 1)->level, 1);
    EXPECT_EQ(dial(p, 3)->level, 3);
}

TEST_F(PresetTest, OutletsChooseWhichObjectsTakePart) {
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        // A 0 marks a dial that was not part of the slot. One line from the left outlet switches
        // from every box to just the connected ones, so in the last case the dials without a line
        // drop out too.
        std::vector<t_atom_long> recalled; // levels after storing 1 2 3, zeroing and recalling
    } cases[] = {
        {"every box", {}, {1, 2, 3}},
        {"left outlet includes", {line_json("obj-p", 0, "obj-2")}, {0, 2, 0}},
        {"third outlet excludes", {line_json("obj-p", 2, "obj-3")}, {1, 2, 0}},
        {"the left outlet wins",
         {line_json("obj-p", 0, "obj-1"), line_json("obj-p", 2, "obj-1")},
         {1, 0, 0}},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = make(3, c.lines);
        t_preset *x = preset(p);
        set_levels(p, {1, 2, 3});
        send(x, "store 1");
        set_levels(p, {0, 0, 0});
        send(x, "1");
        EXPECT_EQ(levels(p, 3), c.recalled) << c.what;
    }
}

TEST_F(PresetTest, AnObjectInAnObjectBoxTakesPartOnlyThroughTheLeftOutlet) {
    const std::string pack = R"({"box": {"vekclass": "newobj", "id": "obj-9", "text": "pack 0 0",)"
                             R"( "patching_rect": [200, 0, 60, 20]}})";
    for (bool connected : {false, true}) {
        t_jpatcher *p = make(0,
                             connected ? std::vector<std::string>{line_json("obj-p", 0, "obj-9")}
                                       : std::vector<std::string>{},
                             {pack});
        t_preset *x = preset(p);
        send(x, "store 1");
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(preset_slot(x, 1)->atoms, &ac, &av);
        EXPECT_EQ(ac > 0, connected) << (connected ? "connected" : "unconnected");
        if (connected && ac > 3) {
            // Atoms 0 and 1 are the count and the object, so the class is at 2 and the selector at
            // 3. The class is that of the object in the box, not newobj.
            EXPECT_EQ(atom_getsym(av + 2), S("pack"));
            EXPECT_EQ(atom_getsym(av + 3), S("list"));
        }
    }
}

TEST_F(PresetTest, HitTestFindsTheSlotOfAPoint) {
    t_jpatcher *p = make(0);
    t_preset *x = preset(p);
    // This area holds 8 columns and 3 rows, 24 slots counted row by row from 1. Row 1, column 3
    // gives 1 * 8 + 3 + 1 = 12. Points outside go to the nearest cell: 500, 500 is slot 24 and
    // -10, -10 is slot 1.
    const t_rect r{0, 0, 100, 40};
    struct Case {
        double x, y;
        t_atom_long slot;
    } cases[] = {
        {40, 20, 12}, // cell 12: column 3 of 8, row 1 of 3
        {0, 0, 1},    {3, 3, 1},   {14.9, 3, 1},   {15, 3, 2},    {99, 3, 8},
        {500, 3, 8},  {3, 39, 17}, {500, 500, 24}, {-10, -10, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(preset_hittest(x, r, {c.x, c.y}), c.slot) << c.x << "," << c.y;
    // An area too small for one circle has no slots at all, and 0 is the answer for that.
    EXPECT_EQ(preset_hittest(x, {0, 0, 10, 10}, {5, 5}), 0) << "no whole circle";
}

TEST_F(PresetTest, ClickRecallsShiftClickStoresAndShiftAltClickClears) {
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    Catch *recalled = catch_new(), *stored = catch_new();
    outlet_add(outlet_nth(&x->box.b_ob, 1), &recalled->ob);
    outlet_add(outlet_nth(&x->box.b_ob, 3), &stored->ob);
    constexpr t_atom_long kShift = 2, kAlt = 8;
    // The second column starts at x 15, as the hit test above shows, so x 20 in the top row is
    // slot 2.
    const t_pt slot2{20, 5};
    set_levels(p, {42});
    // Pressing with shift only arms the slot. The store happens on release, which is why the
    // stored outlet is checked after mouseup.
    object_method(x, S("mousedown"), nullptr, slot2, kShift);
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, P})) << "armed";
    object_method(x, S("mouseup"), nullptr, slot2, kShift);
    EXPECT_EQ(*stored->heard, std::vector<std::string>{"int 2"});
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, C}));
    set_levels(p, {0});
    // A plain click recalls on the press already; the release merely turns the pressed look into
    // the current one.
    object_method(x, S("mousedown"), nullptr, slot2, 0);
    EXPECT_EQ(dial(p, 1)->level, 42);
    EXPECT_EQ(*recalled->heard, std::vector<std::string>{"int 2"});
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, P}));
    object_method(x, S("mouseup"), nullptr, slot2, 0);
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, C}));
    // This point lies in slot 1, which the store into slot 2 left empty.
    object_method(x, S("mousedown"), nullptr, t_pt{5, 5}, 0);
    EXPECT_EQ(recalled->heard->size(), 1u) << "an empty slot does nothing";
    object_method(x, S("mousedown"), nullptr, slot2, kShift | kAlt);
    object_method(x, S("mouseup"), nullptr, slot2, kShift | kAlt);
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, E}));
    // Still the one message from the store: clearing reports nothing at this outlet.
    EXPECT_EQ(stored->heard->size(), 1u);
    object_free(recalled);
    object_free(stored);
}

TEST_F(PresetTest, AssistanceTexts) {
    t_jpatcher *p = make(0);
    t_preset *x = preset(p);
    const struct {
        // io is 1 for the inlet and 2 for the outlets; index counts from 0 within them.
        t_atom_long io, index;
        const char *text;
    } cases[] = {{1, 0, "Store or Recall Presets"},
                 {2, 0, "Connect to Objects to Include in a Preset"},
                 {2, 1, "Preset Number When Recalled"},
                 {2, 2, "Connect to Objects to Exclude From a Preset"},
                 {2, 3, "Preset Number When Stored"}};
    for (const auto &c : cases) {
        char text[256] = {};
        // object_method takes untyped arguments of pointer size, so the two numbers are cast to
        // pointers to pass them whole.
        object_method(x, S("assist"), nullptr, reinterpret_cast<void *>(c.io),
                      reinterpret_cast<void *>(c.index), text);
        EXPECT_STREQ(text, c.text);
    }
}

// Saving.

TEST_F(PresetTest, SavedSlotsNameObjectsByBoxIdAndComeBackAfterLoading) {
    t_jpatcher *p = make(2);
    t_preset *x = preset(p);
    set_levels(p, {7, 8});
    // Slot 1 exists but stays empty, so the saved number has to come from the slot's position, not
    // from counting the stored ones.
    send(x, "store 2");
    const std::string saved = patcher_tojson(p);
    EXPECT_NE(saved.find(R"("number" : 2)"), std::string::npos) << saved;
    for (const char *record :
         {R"(5, "obj-1", "prtest_dial", "int", 7)", R"(5, "obj-2", "prtest_dial", "int", 8)"})
        EXPECT_NE(saved.find(record), std::string::npos) << saved;
    t_jpatcher *q = keep(patcher_fromjson(saved));
    ASSERT_NE(q, nullptr);
    // Loaded records hold box ids as names; loadbang turns them into objects. Saving has to turn
    // them back, or the second save would differ from the first.
    object_method(q, S("loadbang"));
    EXPECT_EQ(patcher_tojson(q), saved) << "the same bytes on a second save";
    set_levels(q, {0, 0});
    send(preset(q), "2");
    EXPECT_EQ(levels(q, 2), (std::vector<t_atom_long>{7, 8}));
}

TEST_F(PresetTest, NamesAreResolvedBeforeTheFirstRecallWithoutALoadbang) {
    t_jpatcher *p = make(1);
    set_levels(p, {9});
    send(preset(p), "store 1");
    t_jpatcher *q = keep(patcher_fromjson(patcher_tojson(p)));
    // Set while the loaded names are not yet resolved. No loadbang is sent here, so the recall
    // itself must resolve them before it runs the records.
    EXPECT_EQ(preset(q)->namespending, 1);
    send(preset(q), "1");
    EXPECT_EQ(dial(q, 1)->level, 9);
}

TEST_F(PresetTest, NoStoredSlotLeavesPresetDataOut) {
    t_jpatcher *p = make(1);
    send(preset(p), "store 3");
    // The list still has three slots, all of them empty, so leaving the key out depends on what is
    // stored and not on the list's length.
    send(preset(p), "clear -1");
    EXPECT_EQ(box_tojson(&preset(p)->box).find("preset_data"), std::string::npos);
}

TEST_F(PresetTest, ARecordOfADeletedObjectIsSavedAsInvalidAndRecallsNothing) {
    t_jpatcher *p = make(2);
    set_levels(p, {1, 2});
    send(preset(p), "store 1");
    object_method(p, S("deleteobj"), find_box(p, "obj-1"));
    const std::string saved = patcher_tojson(p);
    // The count and the other atoms of the record are kept, with this word in the place of the box
    // id, so the record for obj-2 that follows is still found.
    EXPECT_NE(saved.find(R"("<invalid>")"), std::string::npos) << saved;
    t_jpatcher *q = keep(patcher_fromjson(saved));
    reinterpret_cast<Dial *>(find_box(q, "obj-2"))->level = 0;
    send(preset(q), "1");
    EXPECT_EQ(reinterpret_cast<Dial *>(find_box(q, "obj-2"))->level, 2);
}

TEST_F(PresetTest, SlotDictionariesWithoutAUsableNumberOrDataAreSkipped) {
    // Only the last entry is usable. The others have number 0, no number, no data, a number above
    // the limit of 2048, or are no dictionary. The list ends at 2 slots, so number 3 without data
    // must not lengthen it.
    const std::string data =
        R"(, "preset_data": [{"number": 0, "data": [5, "obj-1", "prtest_dial", "int", 1]},)"
        R"( {"data": [5, "obj-1", "prtest_dial", "int", 2]}, {"number": 3},)"
        R"( {"number": 99999, "data": [1]}, "not a dictionary",)"
        R"( {"number": 2, "data": [5, "obj-1", "prtest_dial", "int", 4]}])";
    t_jpatcher *p =
        keep(patcher_fromjson(patcher_text({box_json("preset", "obj-p", 0, 0, data.c_str()),
                                            box_json("prtest_dial", "obj-1", 0, 50)})));
    t_preset *x = preset(p);
    EXPECT_EQ(slots(x), 2);
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, T}));
    send(x, "2");
    EXPECT_EQ(dial(p, 1)->level, 4);
}

TEST_F(PresetTest, TheFirstOfTwoBoxesWithTheSameIdIsUsed) {
    const std::string data =
        R"(, "preset_data": [{"number": 1, "data": [5, "obj-1", "prtest_dial", "int", 6]}])";
    t_jpatcher *p = keep(patcher_fromjson(patcher_text(
        {box_json("preset", "obj-p", 0, 0, data.c_str()), box_json("prtest_dial", "obj-1", 0, 50),
         box_json("prtest_dial", "obj-1", 0, 100)})));
    ASSERT_NE(p, nullptr);
    std::vector<Dial *> dials;
    for (t_object *b = jpatcher_get_firstobject(&p->p_ob); b; b = jbox_get_nextobject(b))
        if (object_classname(b) == S("prtest_dial")) dials.push_back(reinterpret_cast<Dial *>(b));
    ASSERT_EQ(dials.size(), 2u);
    // Loading renames the second "obj-1"; force the clash to test the lookup's order.
    for (Dial *d : dials)
        d->b.b_id = S("obj-1");
    send(preset(p), "1");
    // Exactly one dial was set; the next check tells that it was the one earlier in the patcher's
    // list.
    EXPECT_EQ(dials[0]->sets + dials[1]->sets, 1);
    EXPECT_EQ(dials[0]->level, 6);
}

// Files.

class PresetFileTest : public PresetTest {
  protected:
    void SetUp() override {
        // The base class registers the box classes, which have to exist before a patcher is made.
        PresetTest::SetUp();
        folder = tree.folder("presets");
        // Kept so that TearDown can put it back. With the test's own folder as the default, a bare
        // name such as a.vekpresets is written to and read from there.
        default_folder = path_getdefault();
        path_setdefault(folder_id(folder), 0);
    }
    void TearDown() override {
        path_setdefault(default_folder, 0);
        PresetTest::TearDown();
    }
    std::string read(const std::string &name) {
        // Binary mode keeps the line ends as they were written, which the test of the empty
        // dictionary compares byte by byte. A file that cannot be opened reads as an empty string.
        std::ifstream in(tree.path("presets/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every slot, whether stored, and its atoms as text, in slot order.
    static std::string slot_texts(t_preset *x) {
        // With slot 1 empty and level 5 stored in slot 2 the text is "1- ; 2: 5 obj-1 prtest_dial
        // int 5; ". Two boxes with equal text hold the same slots.
        std::string text;
        for (t_atom_long k = 1; k <= slots(x); ++k)
            text += std::to_string(k) + (preset_slot(x, k)->stored ? ": " : "- ") +
                    slot_text(x, k) + "; ";
        return text;
    }

    TempTree tree;
    std::string folder;
    t_pathid default_folder = 0;
};

TEST_F(PresetFileTest, AWrittenFileReadsBackEqual) {
    t_jpatcher *p = make(2);
    t_preset *x = preset(p);
    set_levels(p, {1, 2});
    send(x, "store 1");
    set_levels(p, {3, 4});
    send(x, "store 3");
    send(x, "write a.vekpresets");
    const std::string written = read("a.vekpresets");
    ASSERT_FALSE(written.empty());
    // Slot 2 exists but is empty, so the file must not mention it.
    EXPECT_EQ(written.find("\"number\" : 2"), std::string::npos);

    // A second patcher with the same box ids, so the names in the file find objects there. Its
    // levels are all 0 until the recall.
    t_jpatcher *q = make(2);
    t_preset *y = preset(q);
    send(y, "read a.vekpresets");
    // Slots 1 and 3 are stored and neither is current, as reading a file recalls nothing.
    EXPECT_EQ(states(y, 3), (std::vector<t_atom_long>{T, E, T}));
    send(y, "write b.vekpresets");
    EXPECT_EQ(read("b.vekpresets"), written) << "written and read back equal";
    set_levels(q, {0, 0});
    send(y, "1");
    EXPECT_EQ(levels(q, 2), (std::vector<t_atom_long>{1, 2})) << "names resolved at once";
}

TEST_F(PresetFileTest, ARecalledObjectMayReadAFileIntoTheSlotBeingRecalled) {
    t_jpatcher *p = make(2);
    t_preset *x = preset(p);
    set_levels(p, {1, 2});
    send(x, "store 1");
    send(x, "write one.vekpresets");
    set_levels(p, {0, 0});
    // The first dial to be recalled sends the read, which replaces the contents of slot 1 while
    // the box is still working through its records. Both levels must arrive all the same, so the
    // recall must not depend on the slot's atoms staying in place.
    g_reenter = &x->box.b_ob;
    g_reentry = "read one.vekpresets";
    send(x, "1");
    // Null proves that the message went out, so the test did not pass without the nested read.
    EXPECT_EQ(g_reenter, nullptr);
    EXPECT_EQ(levels(p, 2), (std::vector<t_atom_long>{1, 2}));
}

TEST_F(PresetFileTest, WriteWithASlotWritesOnlyThatSlot) {
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    send(x, "store 1");
    send(x, "store 3");
    // A number before the name limits the file to that slot.
    send(x, "write 3 three.vekpresets");
    const std::string text = read("three.vekpresets");
    EXPECT_NE(text.find("\"number\" : 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"number\" : 1"), std::string::npos) << text;
    // Back to 0, or the next write without a number would be limited to slot 3 as well.
    EXPECT_EQ(x->singleslot, 0);
    send(x, "write all.vekpresets");
    EXPECT_NE(read("all.vekpresets").find("\"number\" : 1"), std::string::npos);
}

TEST_F(PresetFileTest, NoStoredSlotWritesAnEmptyDictionary) {
    t_jpatcher *p = make(1);
    send(preset(p), "write empty.vekpresets");
    EXPECT_EQ(read("empty.vekpresets"), "{\r\n\r\n}\r\n");
}

TEST_F(PresetFileTest, DamagedAndForeignFilesPostAnErrorAndChangeNoSlot) {
    struct Case {
        const char *name;
        // Null means that no file is made, for the case of a file that is not found.
        const char *content;
        const char *error;
    } cases[] = {
        {"cut.vekpresets", R"({"preset_data": [{"number": 1, "data": [5, )",
         "preset: cut.vekpresets is not a readable preset file"},
        {"garbage.vekpresets", "\x01\x02\xff not json",
         "preset: garbage.vekpresets is not a readable preset file"},
        {"patcher.vekpresets", R"({"patcher": {"boxes": []}})",
         "preset: patcher.vekpresets holds no preset data"},
        {"wrongkind.vekpresets", R"({"preset_data": {"number": 1}})",
         "preset: wrongkind.vekpresets holds no preset data"},
        {"old.txt", "some text", "importing old preset files not implemented"},
        {"absent.vekpresets", nullptr, "preset: file absent.vekpresets not found"},
    };
    for (const Case &c : cases) {
        if (c.content) tree.file("presets/" + std::string(c.name), c.content);
        t_jpatcher *p = make(1);
        t_preset *x = preset(p);
        set_levels(p, {5});
        send(x, "store 2");
        // The full text of the slots is compared, so a file that fails halfway through reading
        // would show even if it changed a single atom.
        const std::string before = slot_texts(x);
        ConsoleCapture console;
        send(x, (std::string("read ") + c.name).c_str());
        EXPECT_TRUE(console.posted(c.error)) << c.name;
        EXPECT_EQ(slot_texts(x), before) << c.name;
    }
}

TEST_F(PresetFileTest, ObjectsInsideSlotDataNameNothing) {
    tree.file("presets/nested.vekpresets",
              R"({"preset_data": [{"number": 1, "data": [6, {"a": 1}, "prtest_dial", "int", 3,)"
              R"( {"b": 2}]}, {"number": 2, "data": [5, "obj-1", "prtest_dial", "int", 8]}]})");
    t_jpatcher *p = make(1);
    t_preset *x = preset(p);
    send(x, "read nested.vekpresets");
    // The first record has dictionaries where the box id and the last argument belong. It names no
    // object, so no dial may be set, while slot 2 of the same file works as usual.
    send(x, "1");
    EXPECT_EQ(dial(p, 1)->sets, 0);
    send(x, "2");
    EXPECT_EQ(dial(p, 1)->level, 8);
}

// The old format.

TEST_F(PresetTest, OldFormatSlotsNameBoxesByPositionAndConvertAtLoadbang) {
    t_jpatcher *p = keep(patcher_fromjson(patcher_text({box_json("prtest_dial", "obj-1", 0, 50)})));
    ASSERT_NE(p, nullptr);
    t_object *collector = static_cast<t_object *>(object_new(S("nobox"), S("vpreset")));
    ASSERT_NE(collector, nullptr);
    // A new collector hangs itself on this symbol, where the preset box made next looks for it.
    EXPECT_EQ(S("#X")->s_thing, collector);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Slot 2: box 1 gets "int 11", box 7 (none) "int 3"; "append" twice. The preset box, made
    // last, is first in the patcher's list, the dial second.
    atom_setparse(&ac, &av, "2 0 1 0 0 0 int 11 \\; 7 0 0 0 int 3 \\;");
    // One append can carry several records, each ended by a semicolon. The first number is the
    // slot, and each record begins with the position of its box.
    object_method_typed(collector, S("append"), ac, av, nullptr);
    sysmem_freeptr(av);
    ac = 0;
    av = nullptr;
    atom_setparse(&ac, &av, "2 0 1 0 0 0 set 12 \\;");
    object_method_typed(collector, S("append"), ac, av, nullptr);
    sysmem_freeptr(av);
    // Made after the appends, since it takes over what the collector holds at that moment.
    t_jbox *made =
        new_box(p, R"({"vekclass": "preset", "id": "obj-p", "patching_rect": [0, 0, 100, 40]})");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(S("#X")->s_thing, nullptr) << "the box took the collector";
    t_preset *x = preset(p);
    // Positions can be turned into boxes only once the patcher is complete, so the conversion
    // waits for loadbang.
    EXPECT_EQ(x->oldpending, 1);
    EXPECT_EQ(states(x, 2), (std::vector<t_atom_long>{E, T}));
    object_method(x, S("loadbang"));
    // Both appends end up in slot 2, one after the other. Position 1 is the dial, as the preset
    // box is at 0. Position 7 has no box and becomes a null object with the class <invalid>, so
    // its record runs nothing.
    EXPECT_EQ(slot_text(x, 2), "5 obj-1 prtest_dial int 11 5 null <invalid> int 3 "
                               "5 obj-1 prtest_dial set 12");
    send(x, "2");
    EXPECT_EQ(dial(p, 1)->level, 12);
    // Both records for the dial ran, in their order: first 11, then 12, which is why the level
    // ends at 12.
    EXPECT_EQ(dial(p, 1)->sets, 2);
}

// An old patcher's "preset" message makes the box at the rectangle of its arguments, and leaves
// every other class findable afterwards.
TEST_F(PresetTest, AnOldFormatPresetMessageMakesTheBoxAtItsRectangle) {
    t_jpatcher *p = keep(patcher_fromjson(patcher_text({})));
    ASSERT_NE(p, nullptr);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The arguments are x, y, width and height.
    atom_setparse(&ac, &av, "10 20 60 40");
    object_method_typed(p, S("preset"), ac, av, nullptr);
    sysmem_freeptr(av);
    ASSERT_NE(p->p_lastbox, nullptr);
    EXPECT_EQ(object_classname(p->p_lastbox), S("preset"));
    const t_rect &r = p->p_lastbox->b_patching_rect;
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
              (std::vector<double>{10, 20, 60, 40}));
    EXPECT_NE(class_findbyname(S("nobox"), S("jpatcher")), nullptr);
    EXPECT_NE(class_findbyname(S("box"), S("preset")), nullptr);
}

// The storage link: a box "prtest_storage" records what it is sent.

struct Storage {
    t_jbox b;
    // Made in storage_new and deleted in storage_free; tests only read it.
    std::vector<std::string> *heard;
};
t_class *g_storage = nullptr;

void *storage_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = reinterpret_cast<Storage *>(testbox_alloc(g_storage, argc, argv));
    if (x) x->heard = new std::vector<std::string>;
    return x;
}
void *storage_free(Storage *x) {
    delete x->heard;
    jbox_free(&x->b);
    return nullptr;
}
void *storage_anything(Storage *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    // The selector is put in front of the arguments, so four messages can share this handler:
    // write with 2 and f.json is kept as "write 2 f.json".
    std::string text = s->s_name;
    for (t_atom_long i = 0; i < ac; ++i)
        text += " " + (av[i].a_type == ATOM_SYM ? std::string(atom_getsym(av + i)->s_name)
                                                : std::to_string(atom_getlong(av + i)));
    x->heard->push_back(text);
    return nullptr;
}
void *storage_int(Storage *x, t_atom_long n) {
    x->heard->push_back("int " + std::to_string(n));
    return nullptr;
}
// The array is allocated here and left to the caller; the storage keeps no pointer to it.
void *storage_usedslots(Storage *, t_atom_long *ac, t_atom **av) {
    *ac = 3;
    *av = static_cast<t_atom *>(sysmem_newptr(3 * sizeof(t_atom)));
    atom_setlong(*av, 2);
    // 0 is no slot number of the grid. The states the test expects, with only 2 and 4 stored, show
    // that the box passes over it.
    atom_setlong(*av + 1, 0);
    atom_setlong(*av + 2, 4);
    return nullptr;
}
void *storage_slotname(Storage *, t_atom_long k) {
    return k == 4 ? S("chorus") : S("");
}

void storage_initclass() {
    if (g_storage) return;
    t_class *c = class_new("prtest_storage", as_method(storage_new), as_method(storage_free),
                           sizeof(Storage), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    for (const char *s : {"store", "delete", "read", "write"})
        class_addmethod(c, as_method(storage_anything), s, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(storage_int), "int", ATOM_LONG, 0);
    // ATOM_CCALL hands the arguments over untyped, as the C function declares them, so pointers to
    // the results can be passed.
    class_addmethod(c, as_method(storage_usedslots), "usedslotlist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(storage_slotname), "slotname_get", ATOM_CCALL, 0);
    class_register(S("box"), c);
    g_storage = c;
}

TEST_F(PresetTest, ALinkedBoxForwardsToTheStorageObjectAndShowsItsSlots) {
    storage_initclass();
    t_jpatcher *p =
        make(0, {}, {box_json("prtest_storage", "obj-s", 200, 0, R"(, "varname": "keep")")});
    t_preset *x = preset(p);
    auto *storage = reinterpret_cast<Storage *>(find_box(p, "obj-s"));
    ASSERT_NE(storage, nullptr);
    // Gives the box a slot of its own, to show that it disappears from view once the box is
    // linked.
    send(x, "store 1");
    object_attr_setsym(&x->box.b_ob, S("pattrstorage"), S(""));
    sched_dequeue();
    EXPECT_EQ(states(x, 1), std::vector<t_atom_long>{C}) << "an unlinked box keeps its slots";
    object_attr_setsym(&x->box.b_ob, S("pattrstorage"), S("keep"));
    // Runs the queued work before the link is checked, as after each change of the attribute in
    // this test.
    sched_dequeue();
    ASSERT_EQ(x->storage, &storage->b.b_ob);
    // These are the storage's slots 2 and 4. Slot 1, stored in the box before, is no longer shown.
    EXPECT_EQ(states(x, 4), (std::vector<t_atom_long>{E, T, E, T}));
    EXPECT_EQ(preset_labeltext(x, 4), "4: chorus");
    EXPECT_EQ(preset_labeltext(x, 2), "2");
    // From here on the box changes nothing itself and passes each message on: a number becomes
    // int, "clear 2" becomes "delete 2", and "clear -1" becomes delete without an argument.
    send(x, "store 3");
    send(x, "2");
    send(x, "clear 2");
    send(x, "clear -1");
    send(x, "read f.json");
    send(x, "write 2 f.json");
    EXPECT_EQ(*storage->heard, (std::vector<std::string>{"store 3", "int 2", "delete 2", "delete",
                                                         "read f.json", "write 2 f.json"}));
    const std::string saved = box_tojson(&x->box);
    EXPECT_NE(saved.find(R"("pattrstorage" : "keep")"), std::string::npos) << saved;
    // A linked box saves the name of its storage and no slots, since those belong to the storage
    // object.
    EXPECT_EQ(saved.find("preset_data"), std::string::npos);
    object_attr_setsym(&x->box.b_ob, S("pattrstorage"), S(""));
    sched_dequeue();
    EXPECT_EQ(x->storage, nullptr);
    EXPECT_EQ(states(x, 4), (std::vector<t_atom_long>{E, E, E, E})) << "unlinking clears";
}

} // namespace
