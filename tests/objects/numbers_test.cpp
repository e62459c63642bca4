// number object tests: "int" and "float" with their "send", the accumulator's two variants and
// its rounding, "abs" at the edges of the integers, seeded and clock-seeded "random", and the
// transitions "change" reports.
#include <gtest/gtest.h>

#include <set>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Plays short message scripts to the number objects and compares what leaves their outlets, in
// order, with the expected text. A step reads "<inlet> <message>" and a result "o<outlet> <type>
// <value>". make_number calls the creators directly, drive plays the steps, and run_cases joins
// the two for the tables; tests that need another sender or listener use a recorder of their own.
// The steps of a case share one object, so each depends on the state the earlier ones left.
struct ScriptCase {
    const char *box;
    std::vector<std::string> steps;
    std::vector<std::string> sent;
};

// A creator of the whole argument list, or one of the typed ones given the box's first argument.
ObjectPtr make_number(const std::string &box) {
    std::vector<t_atom> args = atoms_of(box);
    // Element 0 is the box's name, so the first argument is element 1. A missing one becomes 0.
    auto first_long = [&] { return args.size() > 1 ? atom_getlong(&args[1]) : 0; };
    const std::string name = atom_getsym(&args[0])->s_name;
    if (name == "int" || name == "i")
        return ObjectPtr(static_cast<t_object *>(int_new(first_long())));
    if (name == "float" || name == "f")
        return ObjectPtr(
            static_cast<t_object *>(float_new(args.size() > 1 ? atom_getfloat(&args[1]) : 0.0)));
    if (name == "random")
        return ObjectPtr(static_cast<t_object *>(
            random_new(first_long(), args.size() > 2 ? atom_getlong(&args[2]) : 0)));
    // These creators need the whole list, because the type of the argument picks the variant:
    // "accum 1" counts in integers, "accum 1.5" in floats.
    if (name == "accum") return make_object(accum_new, box);
    if (name == "abs") return make_object(abs_new, box);
    // Any name not handled above ends up here, so a misspelt box in a table would be tested as a
    // "change".
    return make_object(change_new, box);
}

// ASSERT_NE returns from this helper only: an object that is not made ends the rest of its table,
// while the calling test goes on.
void run_cases(const std::vector<ScriptCase> &cases) {
    for (const ScriptCase &c : cases) {
        ObjectPtr x = make_number(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(drive(x.get(), c.steps), c.sent) << c.box;
    }
}

// The right inlet and "set" store without output, so a bang has to follow to show the value. "int"
// drops the fraction towards zero, 2.9 to 2 and -2.9 to -2, and gives -2147483648 for what does
// not fit 32 bits, such as 3e9 or nan.
TEST(Numbers, IntAndFloatStoreAndSend) {
    run_cases({
        {"int 4",
         {"0 bang", "0 int 7", "1 int 9", "0 bang", "0 set 2", "0 bang"},
         {"o0 int 4", "o0 int 7", "o0 int 9", "o0 int 2"}},
        {"int",
         {"0 float 2.9", "0 float -2.9", "0 float 3e9", "0 float nan"},
         {"o0 int 2", "o0 int -2", "o0 int -2147483648", "o0 int -2147483648"}},
        {"int", {"1 float 5.7", "0 bang"}, {"o0 int 5"}},
        {"float 1.5",
         {"0 bang", "0 int 3", "1 int 2", "0 bang", "0 set 0.25", "0 bang"},
         {"o0 float 1.5", "o0 float 3", "o0 float 2", "o0 float 0.25"}},
        {"float", {"0 float -0.5"}, {"o0 float -0.5"}},
    });
}

// A double reaching "int" is reduced to single precision before it is truncated.
TEST(Numbers, IntTruncatesTheSinglePrecisionValueOfADouble) {
    ObjectPtr x = make_number("int");
    OutletRecorder recorder;
    recorder.listen(x.get());
    method m = zgetfn(x.get(), gensym("float"));
    ASSERT_NE(m, nullptr);
    // Called with its native signature, so that the method gets a real double. 16777217 is 2^24 +
    // 1, the first integer that single precision cannot hold, and it rounds to 16777216.
    method_as<void (*)(t_object *, double)>(m)(x.get(), 16777217.0);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"o0 int 16777216"});
}

// "send <name> [value]": the object bound to the name gets the stored (or new) value.
TEST(Numbers, SendReachesTheObjectBoundToTheName) {
    ObjectPtr target_int = make_number("int");
    ObjectPtr target_float = make_number("float");
    t_symbol *ti = gensym("numbers_test_int_target");
    t_symbol *tf = gensym("numbers_test_float_target");
    // "send" finds its receiver through the symbol's s_thing, so setting the field is all the
    // binding needed.
    ti->s_thing = target_int.get();
    tf->s_thing = target_float.get();
    struct Case {
        const char *box;
        const char *message;
        t_object *target;
        std::vector<std::string> sent;
        const char *stored; // what a bang of the sender then sends
    };
    // A value given with the message is also stored in the sender: after "send ... 8" a bang sends
    // 8, not 3. "int" disregards a float here, so 8.5 leaves the stored 3 to be sent. A name bound
    // to nothing sends nothing and keeps the value.
    const Case cases[] = {
        {"int 3", "send numbers_test_int_target", target_int.get(), {"o0 int 3"}, "o0 int 3"},
        {"int 3", "send numbers_test_int_target 8", target_int.get(), {"o0 int 8"}, "o0 int 8"},
        {"int 3", "send numbers_test_int_target 8.5", target_int.get(), {"o0 int 3"}, "o0 int 3"},
        {"float 1.5",
         "send numbers_test_float_target",
         target_float.get(),
         {"o0 float 1.5"},
         "o0 float 1.5"},
        {"float 1.5",
         "send numbers_test_float_target 2.25",
         target_float.get(),
         {"o0 float 2.25"},
         "o0 float 2.25"},
        {"float 1.5",
         "send numbers_test_float_target 16777217",
         target_float.get(),
         {"o0 float 16777216"},
         "o0 float 16777216"},
        {"int 3", "send numbers_test_unbound", nullptr, {}, "o0 int 3"},
    };
    for (const Case &c : cases) {
        ObjectPtr x = make_number(c.box);
        OutletRecorder recorder;
        // The recorder listens to the receiver, not the sender, so a message it catches has passed
        // through the bound object.
        if (c.target) recorder.listen(c.target);
        send_text(x.get(), c.message);
        EXPECT_EQ(recorder.take(), c.sent) << c.message;
        EXPECT_EQ(drive(x.get(), {"0 bang"}), std::vector<std::string>{c.stored}) << c.message;
    }
    // Symbols outlive the test but the two targets do not, so the names would be left pointing at
    // freed objects.
    ti->s_thing = nullptr;
    tf->s_thing = nullptr;
}

// The number in "send 5" does not count as a name, so it fails just as an empty "send" does. The
// error is posted once and tied to the object that got the message.
TEST(Numbers, SendWithoutANameIsAnError) {
    for (const char *box : {"int", "float"})
        for (const char *message : {"send", "send 5"}) {
            ObjectPtr x = make_number(box);
            ConsoleCapture capture;
            EXPECT_TRUE(drive(x.get(), {std::string("0 ") + message}).empty());
            ASSERT_EQ(capture.lines().size(), 1u) << box << " " << message;
            EXPECT_EQ(capture.lines()[0].text, "missing or incorrect arguments to send");
            EXPECT_EQ(capture.lines()[0].object, x.get());
        }
}

// The integer accumulator rounds halves away from zero; its middle inlet truncates.
TEST(Numbers, AccumAddsMultipliesAndRounds) {
    // In the first case 2.4 is cut to 2 before it is added, giving 3; times 0.5 that is 1.5, which
    // goes out as 2. The float variant keeps fractions: (1.5 + 0.25) * 2 = 3.5. Integers pass
    // through single precision in both variants, hence 16777216 for 16777217.
    run_cases({
        {"accum 1", {"1 float 2.4", "0 bang", "2 float 0.5", "0 bang"}, {"o0 int 3", "o0 int 2"}},
        {"accum",
         {"0 float -2.5", "0 float 2.5", "0 float -2.4"},
         {"o0 int -3", "o0 int 3", "o0 int -2"}},
        {"accum", {"0 set 4", "1 int 3", "0 bang", "0 int 10"}, {"o0 int 7", "o0 int 10"}},
        {"accum", {"0 float 3e10"}, {"o0 int -2147483648"}},
        {"accum 1.5",
         {"0 bang", "1 float 0.25", "2 float 2", "0 bang"},
         {"o0 float 1.5", "o0 float 3.5"}},
        {"accum 0.5",
         {"0 int 16777217", "0 set 0.75", "0 bang"},
         {"o0 float 16777216", "o0 float 0.75"}},
        {"accum 16777217", {"0 bang"}, {"o0 int 16777216"}},
    });
}

// Both variants are checked, as they are separate classes that have to offer the same three
// inlets.
TEST(Numbers, AccumInletsStandInTheirOrder) {
    for (const char *box : {"accum 1", "accum 1.5"}) {
        ObjectPtr x = make_number(box);
        ASSERT_EQ(inlet_count(x.get()), 3) << box;
        EXPECT_EQ(assist_text(x.get(), 1, 0), " int Sets and Outputs Value, bang Outputs Value");
        EXPECT_EQ(assist_text(x.get(), 1, 1), " Add Input to Current Value");
        EXPECT_EQ(assist_text(x.get(), 1, 2), " Multiplies Current Value by Input");
        EXPECT_EQ(assist_text(x.get(), 2, 0), " Accumulator Output");
    }
}

TEST(Numbers, AccumRefusesASymbolArgument) {
    ConsoleCapture capture;
    EXPECT_EQ(make_number("accum foo"), nullptr);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"accum: bad input arg"});
}

// Without an argument the result is an integer, so -2.5 gives 2; "1." switches to floats, and even
// -3 comes out as a float. The lowest 32-bit integer has no positive counterpart and stays as it
// is, whereas the float mode can show 2147483648.
TEST(Numbers, AbsKeepsItsModeAndTheMostNegativeInteger) {
    run_cases({
        {"abs",
         {"0 int -5", "0 int 5", "0 float -2.5", "0 int -2147483648"},
         {"o0 int 5", "o0 int 5", "o0 int 2", "o0 int -2147483648"}},
        {"abs 1.",
         {"0 int -3", "0 float -0.", "0 float -2.5", "0 float 0.5"},
         {"o0 float 3", "o0 float 0", "o0 float 2.5", "o0 float 0.5"}},
        {"abs 1.", {"0 int -2147483648"}, {"o0 float 2.14748365e+09"}},
    });
}

std::vector<std::string> bangs(t_object *x, int n) {
    return drive(x, std::vector<std::string>(n, "0 bang"));
}

// Every value a random object sends, as integers.
std::set<int> random_values(t_object *x, int n) {
    // The set drops repeats and sorts, so its first and last elements are the lowest and highest
    // value drawn. The number is the text after the last space, 42 in "o0 int 42".
    std::set<int> values;
    for (const std::string &r : bangs(x, n))
        values.insert(std::stoi(r.substr(r.rfind(' ') + 1)));
    return values;
}

TEST(Numbers, RandomStaysInItsRange) {
    struct Case {
        const char *box;
        int highest; // inclusive
    };
    // A range of 0 or below leaves 0 as the only value; otherwise the highest is the range less
    // one. The fixed seed 7 makes every run draw the same numbers.
    const Case cases[] = {{"random 0 7", 0}, {"random -5 7", 0},        {"random 100 7", 99},
                          {"random 2 7", 1}, {"random 32767 7", 32766}, {"random 100000 7", 99999}};
    for (const Case &c : cases) {
        ObjectPtr x = make_number(c.box);
        std::set<int> values = random_values(x.get(), 2000);
        EXPECT_GE(*values.begin(), 0) << c.box;
        EXPECT_LE(*values.rbegin(), c.highest) << c.box;
        // 2000 draws give each of 100 values about 20 chances, so the small ranges must be covered
        // whole. They cannot cover 100000 values, so for the large ranges it is enough that the
        // highest draw lies in the upper half.
        if (c.highest < 100) {
            EXPECT_EQ(values.size(), static_cast<size_t>(c.highest) + 1) << c.box; // covered whole
        } else {
            EXPECT_GT(*values.rbegin(), c.highest / 2) << c.box; // spread over the range
        }
    }
    ObjectPtr x = make_number("random 100 7");
    // The right inlet treats a negative range as the argument does: only 0 is left.
    drive(x.get(), {"1 int -3"});
    EXPECT_EQ(random_values(x.get(), 50), std::set<int>{0});
}

TEST(Numbers, RandomSequencesFollowTheirSeed) {
    ObjectPtr a = make_number("random 1000 42");
    ObjectPtr b = make_number("random 1000 42");
    ObjectPtr c = make_number("random 1000 43");
    std::vector<std::string> first = bangs(a.get(), 20);
    EXPECT_EQ(bangs(b.get(), 20), first);
    EXPECT_NE(bangs(c.get(), 20), first);
    // By now a has used up 20 numbers, so it can repeat them only if "seed" restarts the sequence.
    drive(a.get(), {"0 seed 42"});
    EXPECT_EQ(bangs(a.get(), 20), first);
    // The lowest integer is an edge case for a seed; the sequence must still vary and not stick at
    // one value.
    drive(a.get(), {"0 seed -2147483648"});
    EXPECT_GT(random_values(a.get(), 100).size(), 1u);
}

// Seeded from the clock in the same millisecond, two objects still differ.
TEST(Numbers, RandomSeededFromTheClockDiffers) {
    // Without a second argument make_number passes 0 as the seed, which selects the clock. Ten
    // draws from a million values make a chance match negligible.
    ObjectPtr a = make_number("random 1000000");
    ObjectPtr b = make_number("random 1000000");
    EXPECT_NE(bangs(a.get(), 10), bangs(b.get(), 10));
}

// The transition outlets fire before the left one, so "o1" or "o2" stands ahead of "o0". A plain
// "change" starts from 0, which is why a first 0 is silent. In the modes "+" and "-" the left
// outlet sends 1 for a rise or -1 for a fall in place of the number: from 5 in mode "-", 7 is
// silent, 6 sends -1, and 0 sends -1 after the "o2".
TEST(Numbers, ChangeReportsChangesAndTransitions) {
    run_cases({
        {"change",
         {"0 int 3", "0 int 3", "0 int 0", "0 int 5"},
         {"o1 int 1", "o0 int 3", "o2 int 1", "o0 int 0", "o1 int 1", "o0 int 5"}},
        {"change 0 +", {"0 int 1", "0 int 2", "0 int 1"}, {"o1 int 1", "o0 int 1", "o0 int 1"}},
        {"change 5 -", {"0 int 7", "0 int 6", "0 int 0"}, {"o0 int -1", "o2 int 1", "o0 int -1"}},
        {"change 0.5", {"0 float 0.5", "0 float 0.25", "0 int 1"}, {"o0 float 0.25", "o0 int 1"}},
        {"change",
         {"0 float 2.7", "0 float 2.2", "0 float -0.5"},
         {"o1 int 1", "o0 int 2", "o2 int 1", "o0 int 0"}},
        {"change", {"0 set 4", "0 int 4", "0 int 0"}, {"o2 int 1", "o0 int 0"}},
        {"change", {"0 set", "0 set foo", "0 int 0"}, {}},
        {"change",
         {"0 mode +", "0 int 2", "0 mode", "0 int 1"},
         {"o1 int 1", "o0 int 1", "o0 int 1"}},
        {"change 3", {"0 int 3"}, {}},
    });
}

TEST(Numbers, HelpTexts) {
    struct Case {
        const char *box;
        // Kind 1 asks for the text of an inlet, 2 for that of an outlet; the index counts from 0
        // at the left.
        t_atom_long kind, index;
        const char *text;
    };
    const Case cases[] = {
        {"int", 1, 0, " bang Outputs Value, int Sets and Outputs Value"},
        {"int", 1, 1, " Set Value Without Output"},
        {"float", 2, 0, " Value"},
        {"abs", 1, 0, " Input for Absolute Value"},
        {"abs", 2, 0, " Absolute Value of Input"},
        {"random", 1, 0, " Causes Random Number Output"},
        {"random", 1, 1, " Set the Random Number Range"},
        {"random", 2, 0, " Random Number Output"},
        {"change", 1, 0, " Repeated to Output if Number Changes"},
        {"change", 2, 0, " Number if it Changes"},
        {"change", 2, 1, " 1 for Logical Transition from 0 to Non-Zero"},
        {"change", 2, 2, " 1 for Logical Transition from Non-Zero to 0"},
    };
    for (const Case &c : cases) {
        ObjectPtr x = make_number(c.box);
        EXPECT_EQ(assist_text(x.get(), c.kind, c.index), c.text) << c.box;
    }
}

TEST(Numbers, OnlyTheLeftInletIsHot) {
    for (const char *box : {"int", "float", "accum 1", "accum 1.5", "random"}) {
        ObjectPtr x = make_number(box);
        // The expected value is a comparison: 0 for the left inlet and 1 for each one to its
        // right.
        for (t_atom_long i = 0; i < inlet_count(x.get()); ++i)
            EXPECT_EQ(inlet_coldness(x.get(), i), i > 0) << box << " " << i;
    }
}

// Each class is set up once, on the first object, under its own name.
TEST(Numbers, ObjectsOfANameShareTheirClass) {
    // Each string serves both as the box text and as the expected class name, so only boxes
    // without arguments fit in this loop.
    for (const char *box : {"int", "float", "abs", "random", "change"}) {
        ObjectPtr a = make_number(box);
        ObjectPtr b = make_number(box);
        EXPECT_EQ(object_class(a.get()), object_class(b.get())) << box;
        EXPECT_EQ(object_classname(a.get()), gensym(box));
        EXPECT_TRUE(class_is_box(object_class(a.get()))) << box;
    }
    ObjectPtr i = make_number("accum 1");
    ObjectPtr f = make_number("accum 1.5");
    // "accum" is the exception: its integer and float variants are two classes, and the float one
    // still goes by the plain name.
    EXPECT_NE(object_class(i.get()), object_class(f.get()));
    EXPECT_EQ(object_classname(f.get()), gensym("accum"));
}

} // namespace
