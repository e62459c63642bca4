// list object tests: "pack" with its element types, inlets, "send" and presets; "unpack" right to
// left; "trigger" with every kind of record; "bag" adding, removing and dumping, also while its
// receivers change it.
#include <gtest/gtest.h>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_binbuf.h"

namespace {

// A step is an inlet number followed by a message; a sent line is "o" and the outlet number
// followed by what went out. The output of all steps forms one list in order, so an empty list
// means the box must stay silent.
struct ScriptCase {
    const char *box;
    std::vector<std::string> steps;
    std::vector<std::string> sent;
};

// The first word picks the creator, and a word not named here falls through to pack.
ObjectPtr make_list(const std::string &box) {
    const std::string name = box.substr(0, box.find(' '));
    if (name == "unpack") return make_object(unpack_new, box);
    if (name == "trigger" || name == "t") return make_object(trigger_new, box);
    if (name == "bag") {
        std::vector<t_atom> args = atoms_of(box);
        // The box name is the first atom, so the mode is the second: "bag dup" passes dup, and a
        // lone "bag" passes the empty symbol.
        t_symbol *mode = args.size() > 1 ? atom_getsym(&args[1]) : gensym("");
        return ObjectPtr(static_cast<t_object *>(bag_new(mode)));
    }
    return make_object(pack_new, box);
}

void run_cases(const std::vector<ScriptCase> &cases) {
    for (const ScriptCase &c : cases) {
        // Each row gets a fresh object, so no state carries over. A box that cannot be made ends
        // the run, while wrong output only marks its own row.
        ObjectPtr x = make_list(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(drive(x.get(), c.steps), c.sent) << c.box;
    }
}

TEST(Pack, ElementsKeepTheirTypes) {
    // The arguments fix each slot's type, and input is converted to it: 2.7 into an int slot is
    // stored as 2, a number into a symbol slot as the empty symbol, and -3e9 stops at the smallest
    // 32-bit int. When the first element is a symbol, it becomes the message name and no "list" is
    // sent.
    run_cases({
        {"pack 0 0.5 foo", {"0 float 2.7"}, {"o0 list 2 0.5 foo"}},
        {"pack foo 1", {"0 bang"}, {"o0 foo 1"}},
        {"pack", {"1 int 4", "0 int 3"}, {"o0 list 3 4"}},
        {"pack i f s", {"1 int 2", "2 int 7", "0 bang"}, {"o0 list 0 2 \"\""}},
        {"pack 0 f bar", {"1 float 0.1", "2 int 7", "0 bang"}, {"o0 list 0 0.100000001 \"\""}},
        {"pack 0 0 x", {"2 symbol bar", "1 symbol baz", "0 bang"}, {"o0 list 0 0 bar"}},
        {"pack 0 0", {"0 symbol bar"}, {"o0 list 0 0"}},
        {"pack foo 0", {"0 symbol bar"}, {"o0 bar 0"}},
        {"pack 0 0", {"1 float 2.9", "0 float -3e9"}, {"o0 list -2147483648 2"}},
    });
}

TEST(Pack, ListsSetAndMessagesFillFromTheirInlet) {
    // Values fill from the inlet they arrive at to the right, and the surplus is dropped: 5 6 7 at
    // inlet 1 of three elements stores 5 and 6. A message's name counts as its first value. "set"
    // stores without sending, even at the left inlet.
    run_cases({
        {"pack 0 0 0", {"1 set 5 6 7", "0 bang"}, {"o0 list 0 5 6"}},
        {"pack 0 0 0", {"1 list 5 6", "0 bang"}, {"o0 list 0 5 6"}},
        {"pack 0 0 0", {"0 list 1 2"}, {"o0 list 1 2 0"}},
        {"pack 0 x 0", {"0 set foo 2.5 bar", "0 bang"}, {"o0 list 0 \"\" 0"}},
        {"pack foo 0 0", {"0 bar 1 2"}, {"o0 bar 1 2"}},
        {"pack 0 0", {"0 bar 3"}, {"o0 list 0 3"}},
        {"pack 0 x 0", {"1 bar 4", "0 bang"}, {"o0 list 0 bar 4"}},
        {"pack 0 0", {"0 list 3.5 4.5"}, {"o0 list 3 4"}},
    });
}

TEST(Pack, NthSendsOneElement) {
    // Elements count from 1, so of the six requests only 1, 2 and 3 answer; 0, 4 and -1 send
    // nothing.
    run_cases({
        {"pack 1 2.5 foo",
         {"0 nth 0", "0 nth 1", "0 nth 2", "0 nth 3", "0 nth 4", "0 nth -1"},
         {"o0 int 1", "o0 float 2.5", "o0 foo"}},
        {"pack 1 2", {"0 nth 2"}, {"o0 int 2"}},
    });
}

TEST(Pack, ListIsAPack) {
    ObjectPtr x = make_object(pack_new, "list 1 2");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x.get()), gensym("pack"));
    EXPECT_EQ(drive(x.get(), {"0 bang"}), std::vector<std::string>{"o0 list 1 2"});
}

TEST(Pack, SendReachesTheBoundObjectFromTheLeftInletOnly) {
    ObjectPtr target = make_list("pack 0 0 0");
    t_symbol *name = gensym("lists_test_pack_target");
    // "send" finds its receiver through the symbol's s_thing, so binding the name by hand is
    // enough.
    name->s_thing = target.get();
    struct Case {
        const char *box;
        std::vector<std::string> steps;
        std::vector<std::string> received; // what the target then sends on a bang
    };
    // What arrives is stored by the target's own rules: "bar 9" puts 0 in its first int slot and 9
    // in the second.
    const Case cases[] = {
        {"pack 7 8", {"0 send lists_test_pack_target"}, {"o0 list 7 8 0"}},
        {"pack 7 8", {"1 send lists_test_pack_target"}, {"o0 list 0 0 0"}},
        {"pack 7 8", {"0 send lists_test_unbound"}, {"o0 list 0 0 0"}},
        {"pack bar 9", {"0 send lists_test_pack_target"}, {"o0 list 0 9 0"}},
    };
    for (const Case &c : cases) {
        // Clears the values of the last row without making the target send.
        send_text(target.get(), "set 0 0 0");
        ObjectPtr x = make_list(c.box);
        EXPECT_TRUE(drive(x.get(), c.steps).empty()) << c.box;
        EXPECT_EQ(drive(target.get(), {"0 bang"}), c.received) << c.box;
    }
    // Symbols outlive the test, so the name must not go on pointing at the target once it is
    // freed.
    name->s_thing = nullptr;
    ObjectPtr x = make_list("pack");
    ConsoleCapture capture;
    drive(x.get(), {"0 send", "0 send 3"});
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"missing or incorrect arguments to send",
                                        "missing or incorrect arguments to send"}));
}

// While a preset is collected, "_preset" is bound to the buffer that collects it.
TEST(Pack, PresetAppendsItselfAndItsElements) {
    ObjectPtr x = make_list("pack 1 2.5 foo");
    method preset = zgetfn(x.get(), gensym("preset"));
    ASSERT_NE(preset, nullptr);
    // Nothing is bound yet, so this call must simply return.
    method_as<void (*)(t_object *)>(preset)(x.get()); // nothing is collected
    t_binbuf *buffer = binbuf_new();
    t_symbol *bound = gensym("_preset");
    // The buffer stands in the symbol's object slot only for the one call and is unbound before it
    // is read and freed.
    bound->s_thing = reinterpret_cast<t_object *>(buffer);
    method_as<void (*)(t_object *)>(preset)(x.get());
    bound->s_thing = nullptr;
    std::vector<t_atom> atoms;
    t_atom_long typeindex = 0;
    t_ptr_int valueoffset = 0;
    t_atom a;
    // The two positions start at 0 and are advanced by each call; a nonzero result marks the end.
    while (binbuf_getatom(buffer, &typeindex, &valueoffset, &a) == 0)
        atoms.push_back(a);
    // The object, its class name, "list", the three elements and a closing semicolon.
    ASSERT_EQ(atoms.size(), 7u);
    EXPECT_EQ(atoms[0].a_type, ATOM_OBJ);
    EXPECT_EQ(atoms[0].a_value.w_obj, x.get());
    EXPECT_EQ(atom_getsym(&atoms[1]), gensym("pack"));
    EXPECT_EQ(atom_getsym(&atoms[2]), gensym("list"));
    EXPECT_EQ(atom_getlong(&atoms[3]), 1);
    EXPECT_EQ(atom_getfloat(&atoms[4]), 2.5f);
    EXPECT_EQ(atom_getsym(&atoms[5]), gensym("foo"));
    EXPECT_EQ(atoms[6].a_type, ATOM_SEMI);
    freeobject(reinterpret_cast<t_object *>(buffer));
}

TEST(Pack, HelpTextsNameTheElementTypes) {
    ObjectPtr x = make_list("pack 0 0.5 foo");
    // Inlets count from 0 but elements from 1, and only the left inlet's text mentions output.
    EXPECT_EQ(assist_text(x.get(), 1, 0), "int to be Element 1 In List, Causes Output");
    EXPECT_EQ(assist_text(x.get(), 1, 1), "float to be Element 2 In List");
    EXPECT_EQ(assist_text(x.get(), 1, 2), "symbol to be Element 3 In List");
    EXPECT_EQ(assist_text(x.get(), 2, 0), "Combined list from Inputs");
    EXPECT_EQ(inlet_count(x.get()), 3);
    EXPECT_EQ(outlet_count(x.get()), 1);
}

TEST(Unpack, ElementsGoOutRightToLeft) {
    // A short list sends only the elements it has, and values beyond the outlets are dropped.
    // Numbers do not pass a symbol outlet, while a symbol at an int outlet goes out as 0. Values
    // are kept, so after 5 and then 2.5 a bang sends s, 0 and 2, the untouched outlets giving
    // their starting values.
    run_cases({
        {"unpack 0 f", {"0 list 1.9 3"}, {"o1 float 3", "o0 int 1"}},
        {"unpack s s", {"0 list 1 2"}, {}},
        {"unpack s s", {"0 foo bar"}, {"o1 bar", "o0 foo"}},
        {"unpack", {"0 list 1 2 3"}, {"o1 int 2", "o0 int 1"}},
        {"unpack 0 0 0", {"0 list 4"}, {"o0 int 4"}},
        {"unpack 0 0",
         {"0 list foo 2", "0 bang"},
         {"o1 int 2", "o0 int 0", "o1 int 2", "o0 int 0"}},
        {"unpack 0 f s",
         {"0 int 5", "0 float 2.5", "0 bang"},
         {"o0 int 5", "o0 int 2", "o2 s", "o1 float 0", "o0 int 2"}},
        {"unpack f 0", {"0 foo 3.5 9"}, {"o1 int 3", "o0 float 0"}},
    });
}

TEST(Unpack, OutletsAreTypedByTheirElements) {
    ObjectPtr x = make_list("unpack 0 f foo");
    ASSERT_EQ(outlet_count(x.get()), 3);
    EXPECT_EQ(outlet_nth(x.get(), 0)->o_type, gensym("int"));
    EXPECT_EQ(outlet_nth(x.get(), 1)->o_type, gensym("float"));
    // A symbol goes out as a message of its own name, so this outlet has no fixed type.
    EXPECT_EQ(outlet_nth(x.get(), 2)->o_type, nullptr);
    EXPECT_EQ(assist_text(x.get(), 2, 1), "Element 2 of List");
    EXPECT_EQ(assist_text(x.get(), 1, 0), "List to be Unpacked");
}

TEST(Trigger, RecordsSendRightToLeft) {
    // A constant such as 5 or bar goes out whatever comes in, even on a bang. Type letters convert
    // the input: 3 becomes the empty symbol for s, and a bang becomes 0 for i. With no arguments
    // there are two int outlets.
    run_cases({
        {"t b i f", {"0 int 3"}, {"o2 float 3", "o1 int 3", "o0 bang"}},
        {"t f", {"0 float 0.1"}, {"o0 float 0.100000001"}},
        {"t s", {"0 int 3"}, {"o0 \"\""}},
        {"t i b", {"0 bang"}, {"o1 bang", "o0 int 0"}},
        {"t", {"0 float 2.5"}, {"o1 int 2", "o0 int 2"}},
        {"t 5 2.5 bar", {"0 int 1"}, {"o2 bar", "o1 float 2.5", "o0 int 5"}},
        {"t 5 2.5 bar", {"0 bang"}, {"o2 bar", "o1 float 2.5", "o0 int 5"}},
        {"t i", {"0 float -3e9"}, {"o0 int -2147483648"}},
    });
}

TEST(Trigger, ListAndMessageRecordsPassTheInputOn) {
    // "l" passes input unchanged. "s" keeps a message but puts the empty symbol in place of a
    // number or of the word list. "#1" cuts a list that starts with a number to that number. With
    // "t f i" both records take the list's first element, so 2.5 3 gives 2 and 2.5, and an empty
    // list sends nothing.
    run_cases({
        {"t l",
         {"0 int 3", "0 float 1.5", "0 list 1 2", "0 foo 1", "0 foo"},
         {"o0 int 3", "o0 float 1.5", "o0 list 1 2", "o0 foo 1", "o0 foo"}},
        {"t s",
         {"0 foo 1", "0 foo", "0 float 1.5", "0 list 1 2"},
         {"o0 foo 1", "o0 foo", "o0 \"\"", "o0 \"\" 1 2"}},
        {"t #1",
         {"0 int 3", "0 float 1.5", "0 foo 2", "0 list 4.5 2", "0 list bar 2"},
         {"o0 int 3", "o0 float 1.5", "o0 foo 2", "o0 float 4.5", "o0 \"\" bar 2"}},
        {"t l s #1", {"0 bang"}, {"o2 bang", "o1 bang", "o0 bang"}},
        {"t f i",
         {"0 list foo 2", "0 list 2.5 3"},
         {"o1 int 0", "o0 float 0", "o1 int 2", "o0 float 2.5"}},
        {"t i", {"0 list"}, {}},
    });
}

TEST(Trigger, OutletsAreTypedByTheirRecords) {
    struct Case {
        const char *arg;
        const char *type; // null: untyped
        const char *help;
    };
    // Single type letters and words that start with # name a kind of record. Other words are
    // constants whose outlet is typed by the word itself, even "x" and "ii", but "getfoo" stays
    // untyped.
    const Case cases[] = {
        {"i", "int", "int"},      {"f", "float", "float"},
        {"b", "bang", "bang"},    {"l", nullptr, "list"},
        {"s", nullptr, "symbol"}, {"#2", nullptr, "anything"},
        {"7", "int", "7"},        {"0.5", "float", "0.500000"},
        {"foo", "foo", "foo"},    {"getfoo", nullptr, "getfoo"},
        {"x", "x", "x"},          {"ii", "ii", "ii"},
    };
    for (const Case &c : cases) {
        // The extra b puts the argument under test at outlet 0, which fires second and so reads
        // "Output Order 2".
        ObjectPtr x = make_list(std::string("t ") + c.arg + " b");
        ASSERT_EQ(outlet_count(x.get()), 2) << c.arg;
        EXPECT_EQ(outlet_nth(x.get(), 0)->o_type, c.type ? gensym(c.type) : nullptr) << c.arg;
        EXPECT_EQ(assist_text(x.get(), 2, 0), std::string("Output Order 2 (") + c.help + ")");
        EXPECT_EQ(assist_text(x.get(), 2, 1), "Output Order 1 (bang)");
        EXPECT_EQ(assist_text(x.get(), 1, 0), "Message to be Fanned to Multiple Outputs");
    }
}

// Only numbers and symbols make records; an argument of another type is left out.
TEST(Trigger, ArgumentsOfOtherTypesMakeNoRecord) {
    t_atom other;
    atom_setobj(&other, nullptr);
    std::vector<t_atom> args = {atoms_of("i")[0], other, atoms_of("f")[0]};
    ObjectPtr x(static_cast<t_object *>(trigger_new(gensym("t"), 3, args.data())));
    ASSERT_NE(x, nullptr);
    // The skipped argument leaves no gap: i keeps outlet 0 and f takes outlet 1.
    EXPECT_EQ(outlet_count(x.get()), 2);
    EXPECT_EQ(drive(x.get(), {"0 int 2"}), (std::vector<std::string>{"o1 float 2", "o0 int 2"}));
    ObjectPtr none(static_cast<t_object *>(trigger_new(gensym("t"), 1, &other)));
    ASSERT_NE(none, nullptr);
    // An object without records is still made; it has no outlets and takes input silently.
    EXPECT_EQ(outlet_count(none.get()), 0);
    EXPECT_TRUE(drive(none.get(), {"0 int 2", "0 bang", "0 list 1 2", "0 foo"}).empty());
}

TEST(Bag, AddsOnlyWhileTheRightInletSaysSo) {
    // A list's second number decides between adding and removing, like a number at the right
    // inlet, and a dump runs from newest to oldest. Without dup an equal item is not added twice.
    // With 5, 6, 5 held, cut sends and removes the oldest 5, so the dump gives 5, 6; taking the
    // newest would have left 6, 5.
    run_cases({
        {"bag", {"0 int 5", "0 bang", "1 int 1", "0 int 5", "0 bang"}, {"o0 int 5"}},
        {"bag", {"0 list 5 1", "0 list 6 1", "0 bang"}, {"o0 int 6", "o0 int 5"}},
        {"bag", {"1 int 1", "0 int 5", "0 int 5", "0 length"}, {"o0 int 1"}},
        {"bag dup",
         {"1 int 1", "0 int 5", "0 int 6", "0 int 5", "0 cut", "0 bang"},
         {"o0 int 5", "o0 int 5", "o0 int 6"}},
        {"bag", {"1 int 1", "0 float 2.9", "0 bang"}, {"o0 int 2"}},
        {"bag", {"0 cut", "0 length"}, {"o0 int 0"}},
    });
}

TEST(Bag, RemovingTakesTheNewestEqualItem) {
    // From 1, 2, 1 the removal leaves 1, 2, dumped as 2, 1; removing the oldest 1 would dump 1, 2.
    // Removing a value that is not held changes nothing.
    run_cases({
        {"bag dup",
         {"0 list 1 1", "0 list 2 1", "0 list 1 1", "0 list 1 0", "0 bang"},
         {"o0 int 2", "o0 int 1"}},
        {"bag", {"0 list 1 1", "0 list 9 0", "0 list 1 0", "0 bang", "0 length"}, {"o0 int 0"}},
        {"bag", {"0 list 1 1", "0 list 2 1", "0 clear", "0 bang", "0 length"}, {"o0 int 0"}},
    });
}

TEST(Bag, SendCallsTheBoundObjectPerItemOrWithTheLength) {
    // dup lets the target keep repeats, so items sent once too often would show.
    ObjectPtr target = make_list("bag dup");
    send_text(inlet_of(target.get(), 1), "int 1");
    t_symbol *name = gensym("lists_test_bag_target");
    name->s_thing = target.get();
    ObjectPtr x = make_list("bag");
    drive(x.get(), {"0 list 3 1", "0 list 4 1", "0 send lists_test_bag_target",
                    "0 send lists_test_bag_target length", "0 send lists_test_bag_target other",
                    "0 send lists_test_unbound"});
    name->s_thing = nullptr;
    // The target received 4, 3 and then the length 2, and dumps them newest first. The word
    // "other" and the unbound name added nothing.
    EXPECT_EQ(drive(target.get(), {"0 bang"}),
              (std::vector<std::string>{"o0 int 2", "o0 int 3", "o0 int 4"}));
    ConsoleCapture capture;
    drive(x.get(), {"0 send", "0 send 2"});
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"missing or incorrect arguments to send",
                                        "missing or incorrect arguments to send"}));
}

// A receiver that empties the bag it hears from, as a patch cord back to "clear" would.
struct Clearer {
    // Must stay the first member, so that a pointer to the struct is also a pointer to its object.
    t_object ob;
    // Neither pointer is owned: the test sets both after object_alloc and keeps what they point to
    // alive until the object is freed.
    t_object *bag;
    std::vector<t_atom_long> *heard;
};

void clearer_int(Clearer *x, t_atom_long n) {
    x->heard->push_back(n);
    // Runs inside the bag's own dump, so the items are gone before the outlet call returns.
    send_text(x->bag, "clear");
}

TEST(Bag, AReceiverMayEmptyTheBagWhileItIsDumped) {
    // The static local registers the class once per process, even when the test is repeated.
    static t_class *c = [] {
        t_class *k = class_new("liststest_clearer", nullptr, nullptr, sizeof(Clearer), nullptr, 0);
        class_addmethod(k, as_method(clearer_int), "int", ATOM_LONG, 0);
        return k;
    }();
    ObjectPtr bag = make_list("bag");
    drive(bag.get(), {"0 list 1 1", "0 list 2 1", "0 list 3 1"});
    std::vector<t_atom_long> heard;
    auto *clearer = static_cast<Clearer *>(object_alloc(c));
    clearer->bag = bag.get();
    clearer->heard = &heard;
    outlet_add(outlet_nth(bag.get(), 0), &clearer->ob);
    send_text(bag.get(), "bang");
    // The first call already empties the bag, yet all three items arrive, so the dump must not
    // depend on the live contents. The length of 0 below shows that the clear did take effect.
    EXPECT_EQ(heard, (std::vector<t_atom_long>{3, 2, 1}));
    // The connection goes before the object is freed, because the bag lives on and sends again
    // below.
    outlet_rm(outlet_nth(bag.get(), 0), &clearer->ob);
    object_free(clearer);
    EXPECT_EQ(drive(bag.get(), {"0 length"}), std::vector<std::string>{"o0 int 0"});
}

TEST(PackAndBag, OnlyTheLeftInletIsHot) {
    // Both a fixed pair of inlets and a count set by the arguments are covered; coldness must be 0
    // at the left and 1 at the others.
    for (const char *box : {"bag", "pack 1 2 3"}) {
        ObjectPtr x = make_list(box);
        for (t_atom_long i = 0; i < inlet_count(x.get()); ++i)
            EXPECT_EQ(inlet_coldness(x.get(), i), i > 0) << box << " " << i;
    }
}

TEST(Bag, HelpTexts) {
    ObjectPtr x = make_list("bag");
    // The leading spaces are part of the texts and are compared with them.
    EXPECT_EQ(assist_text(x.get(), 1, 0), " list Adds Items, bang Dumps Items");
    EXPECT_EQ(assist_text(x.get(), 1, 1), " Item Value in List");
    EXPECT_EQ(assist_text(x.get(), 2, 0), " Output for Items When bang is Received");
}

} // namespace
