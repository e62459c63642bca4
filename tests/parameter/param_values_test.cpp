// Parameter values: the linear, real and normalised forms, steps and clipping, the ranges and
// types, the texts of every unit style, and the value calls of an object with its parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/parameter/param_fixture.h"
#include "tests/support/console_capture.h"
#include "vek_parameter.h"

using namespace paramtest;

namespace {

// Registration comes before object_new, which finds the class by its name in the "nobox"
// namespace. The null last argument creates the record without arguments, so tests start from its
// defaults. The caller owns the record and frees it with object_free.
t_param_object *record_new() {
    register_classes();
    return static_cast<t_param_object *>(object_new(S("nobox"), S("param_object"), nullptr));
}

// The minimum is written before the maximum, and for an Int parameter that order matters: the end
// set last gives way when the span is too wide. Set the type first if the range has to follow its
// rules.
void set_range(t_param_object *x, double lo, double hi) {
    object_attr_setfloat(&x->p_ob, S("parameter_mmin"), static_cast<t_atom_float>(lo));
    object_attr_setfloat(&x->p_ob, S("parameter_mmax"), static_cast<t_atom_float>(hi));
}

// The type is switched to Enum before the items are set. The items then define the range: three of
// them give the values 0 to 2.
void set_enum(t_param_object *x, std::vector<const char *> items) {
    std::vector<t_atom> av(items.size());
    for (size_t i = 0; i < items.size(); i++)
        atom_setsym(&av[i], S(items[i]));
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_ENUM);
    object_attr_setvalueof(&x->p_ob, S("parameter_enum"), static_cast<t_atom_long>(av.size()),
                           av.data());
}

// The hooks are a member, so they exist before SetUp creates the record and last until after
// TearDown has freed it. Each test gets a fresh record.
class ParamValuesTest : public ::testing::Test {
  protected:
    void SetUp() override { x = record_new(); }
    void TearDown() override { object_free(x); }
    TestHooks hooks;
    t_param_object *x = nullptr;
};

// Other tests lean on these values without setting them, such as the Float type, the 0 to 127
// range and the Native unit style, 10. A changed default can therefore fail tests further down.
TEST_F(ParamValuesTest, ANewRecordHasTheDefaults) {
    EXPECT_EQ(x->p_type, PARAM_TYPE_FLOAT);
    EXPECT_EQ(x->p_index, -1);
    EXPECT_EQ(x->p_range_min, 0);
    EXPECT_EQ(x->p_range_duz, 127);
    EXPECT_EQ(x->p_unitstyle, 10);
    EXPECT_EQ(x->p_exponent, 1.0);
    EXPECT_EQ(x->p_speedlim, 1.0);
    EXPECT_EQ(x->p_hub_flag, 1);
    // Symbols are compared by pointer, so an unset long name has to be the empty symbol itself,
    // not null.
    EXPECT_EQ(x->p_longname, S(""));
    EXPECT_EQ(x->p_loaded, 0);
}

// With exponent 2 on 0 to 100, the linear 50 is the fraction 0.5, its square is 0.25, and the real
// value is 25. Going back takes the square root, so 25 gives 50 again, or 0.5 in normalised form.
TEST_F(ParamValuesTest, TheExponentCurvesTheRealValue) {
    set_range(x, 0, 100);
    // The field is written directly, so no attribute setter takes part in this check of the curve.
    x->p_exponent = 2;
    EXPECT_DOUBLE_EQ(param_exponent_apply(x, 50), 25);
    EXPECT_DOUBLE_EQ(param_exponent_unapply(x, 25), 50);
    EXPECT_DOUBLE_EQ(param_real_to_normalized(x, 25), 0.5);
    EXPECT_DOUBLE_EQ(param_normalized_to_real(x, 0.5), 25);
    // Outside the range, both ends hold.
    EXPECT_DOUBLE_EQ(param_exponent_apply(x, 150), 100);
    EXPECT_DOUBLE_EQ(param_exponent_apply(x, -3), 0);
    EXPECT_DOUBLE_EQ(param_normalized_to_real(x, 1.7), 100);
    EXPECT_DOUBLE_EQ(param_normalized_to_real(x, -0.2), 0);
}

// Five steps on 0 to 100 lie 100 / (5 - 1) = 25 apart, giving 0, 25, 50, 75 and 100. An input of
// 40 is 1.6 steps and goes to 50. The input 12.5 is exactly half a step and must go up to 25;
// rounding halves to even would give 0. 12.4 stays just below the half and goes to 0.
TEST_F(ParamValuesTest, StepsQuantiseHalvesAwayFromZero) {
    set_range(x, 0, 100);
    object_attr_setlong(&x->p_ob, S("parameter_steps"), 5); // no owner: the setter ignores it
    EXPECT_EQ(x->p_steps, 0);
    // Set in the field itself, since the setter has just been shown to leave it at 0 without an
    // owner.
    x->p_steps = 5;
    struct Case {
        double in;
        double out;
    };
    for (Case c : std::vector<Case>{{30, 25},
                                    {40, 50},
                                    {37.5, 50},
                                    {12.5, 25},
                                    {12.4, 0},
                                    {-20, 0},
                                    {130, 100},
                                    {100, 100}})
        EXPECT_DOUBLE_EQ(param_quantize(x, c.in), c.out) << c.in;
    // The spacing divides by the steps minus one, which a single step would make zero, so the
    // value has to pass through unchanged.
    x->p_steps = 1; // one step is continuous
    EXPECT_DOUBLE_EQ(param_quantize(x, 37.5), 37.5);
}

// Halves round away from zero on both sides, so 2.5 becomes 3 and -2.5 becomes -3. The normalised
// 0.26 is -10 + 0.26 * 20 = -4.8, which rounds to -5.
TEST_F(ParamValuesTest, IntAndEnumValuesAreWholeNumbers) {
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_INT);
    set_range(x, -10, 10);
    EXPECT_DOUBLE_EQ(param_set_linear(x, 2.5), 3);
    EXPECT_DOUBLE_EQ(param_set_linear(x, -2.5), -3);
    EXPECT_DOUBLE_EQ(param_set_linear(x, 99), 10);
    EXPECT_DOUBLE_EQ(param_normalized_to_real(x, 0.26), -5); // -4.8
    set_enum(x, {"off", "slow", "fast"});
    // The -10 to 10 range set for the Int no longer counts: an Enum runs from 0 to its item count
    // minus one.
    EXPECT_EQ(param_lo(x), 0);
    EXPECT_EQ(param_hi(x), 2);
    EXPECT_EQ(x->p_lin_duz, 2);
    EXPECT_DOUBLE_EQ(param_set_linear(x, 1.5), 2);
    EXPECT_DOUBLE_EQ(param_set_linear(x, 7), 2);
}

// Whichever end is set last is moved to keep the span. Here the minimum 0 stands and the maximum
// 1000 comes down to 0 + 255.
TEST_F(ParamValuesTest, AnIntRangeSpansAtMost255) {
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_INT);
    set_range(x, 0, 1000);
    EXPECT_EQ(x->p_range_min, 0);
    EXPECT_EQ(x->p_range_duz, 255);
    EXPECT_EQ(x->p_lin_duz, 255);
    // The minimum set after the maximum is raised instead.
    object_attr_setfloat(&x->p_ob, S("parameter_mmin"), -300);
    EXPECT_EQ(x->p_range_min, 0);
    // "parameter_range" orders its two numbers and keeps the span.
    t_atom av[2];
    atom_setlong(&av[0], 900);
    atom_setlong(&av[1], 100);
    // Sorted, the pair is 100 and 900. The lower number is kept and the upper is cut to 100 + 255
    // = 355.
    object_attr_setvalueof(&x->p_ob, S("parameter_range"), 2, av);
    EXPECT_EQ(x->p_range_min, 100);
    EXPECT_EQ(x->p_range_duz, 355);
    t_atom_long ac = 0;
    t_atom *out = nullptr;
    // A zero count and a null pointer ask the getter to allocate the atoms, so the test has to
    // free them with sysmem_freeptr. An Int parameter returns its range as long atoms.
    object_attr_getvalueof(&x->p_ob, S("parameter_range"), &ac, &out);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_gettype(&out[0]), ATOM_LONG);
    EXPECT_EQ(atom_getlong(&out[0]), 100);
    EXPECT_EQ(atom_getlong(&out[1]), 355);
    sysmem_freeptr(out);
}

// Numbers in the wrong order are swapped, while one symbol makes the whole call ignored. If "low"
// were read as 0, the second call would give -2 to 0, and the check for 5.5 would catch it.
TEST_F(ParamValuesTest, AFloatRangeIsOrderedAndIgnoresSymbols) {
    t_atom av[2];
    atom_setfloat(&av[0], 5.5);
    atom_setfloat(&av[1], -2);
    object_attr_setvalueof(&x->p_ob, S("parameter_range"), 2, av);
    EXPECT_DOUBLE_EQ(x->p_range_min, -2);
    EXPECT_DOUBLE_EQ(x->p_range_duz, 5.5);
    atom_setsym(&av[0], S("low"));
    object_attr_setvalueof(&x->p_ob, S("parameter_range"), 2, av);
    EXPECT_DOUBLE_EQ(x->p_range_min, -2);
    EXPECT_DOUBLE_EQ(x->p_range_duz, 5.5);
    // The automation value follows a range that moves past it.
    x->p_automation.value = 4;
    object_attr_setfloat(&x->p_ob, S("parameter_mmax"), 3);
    EXPECT_DOUBLE_EQ(x->p_automation.value, 3);
}

// Codes are clamped to the nearest valid one: 0 to 4 for the type, 0 to 10 for the unit style and
// 0 to 2 for the visibility.
TEST_F(ParamValuesTest, SettersClampTheirCodes) {
    struct Case {
        const char *attr;
        t_atom_long in;
        t_atom_long out;
    };
    for (Case c : std::vector<Case>{{"parameter_type", -4, 0},
                                    {"parameter_type", 3, 3},
                                    {"parameter_type", 9, 4},
                                    {"parameter_unitstyle", -1, 0},
                                    {"parameter_unitstyle", 9, 9},
                                    {"parameter_unitstyle", 12, 10},
                                    {"parameter_invisible", -1, 0},
                                    {"parameter_invisible", 7, 2}}) {
        // The rows share one record, so the type is put back to Float each time. Otherwise the row
        // that clamps 9 to 4 would leave a File parameter, and the visibility rows would then
        // follow the rule for File.
        object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_FLOAT);
        object_attr_setlong(&x->p_ob, S(c.attr), c.in);
        EXPECT_EQ(object_attr_getlong(&x->p_ob, S(c.attr)), c.out) << c.attr << " " << c.in;
    }
    // Blob and File parameters are never automated.
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_BLOB);
    object_attr_setlong(&x->p_ob, S("parameter_invisible"), 0);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, S("parameter_invisible")), 1);
}

// Float takes modes 0 to 4 and clamps others to them. Int keeps the 4 but turns 1 into 0, and the
// Enum and Blob rows end at 0. The Enum row follows an Int row that left mode 4 behind, so it also
// shows that an old mode does not survive.
TEST_F(ParamValuesTest, ModulationModesFollowTheType) {
    struct Case {
        t_atom_long type;
        t_atom_long mode;
        t_atom_long kept;
    };
    for (Case c : std::vector<Case>{{PARAM_TYPE_FLOAT, 1, 1},
                                    {PARAM_TYPE_FLOAT, 2, 2},
                                    {PARAM_TYPE_FLOAT, 3, 3},
                                    {PARAM_TYPE_FLOAT, 8, 4},
                                    {PARAM_TYPE_FLOAT, -1, 0},
                                    {PARAM_TYPE_INT, 1, 0},
                                    {PARAM_TYPE_INT, 4, 4},
                                    {PARAM_TYPE_ENUM, 4, 0},
                                    {PARAM_TYPE_BLOB, 4, 0}}) {
        object_attr_setlong(&x->p_ob, S("parameter_type"), c.type);
        object_attr_setlong(&x->p_ob, S("parameter_modmode"), c.mode);
        EXPECT_EQ(object_attr_getlong(&x->p_ob, S("parameter_modmode")), c.kept)
            << c.type << " " << c.mode;
        // The modulation value restarts with the mode: 1 for unipolar, 0 for the others.
        EXPECT_DOUBLE_EQ(x->p_modulation.value, c.kept == PARAM_MOD_UNIPOLAR ? 1.0 : 0);
    }
}

// Atoms are joined with a space, so "Cut" and 2 become "Cut 2". With no atoms the two columns
// differ: a short name stays as it was, but the units are cleared.
TEST_F(ParamValuesTest, NamesJoinTheirAtomsAndEmptyNamesAreIgnored) {
    t_atom av[2];
    atom_setsym(&av[0], S("Cut"));
    atom_setlong(&av[1], 2);
    object_attr_setvalueof(&x->p_ob, S("parameter_shortname"), 2, av);
    EXPECT_EQ(x->p_shortname, S("Cut 2"));
    object_attr_setvalueof(&x->p_ob, S("parameter_shortname"), 0, nullptr);
    EXPECT_EQ(x->p_shortname, S("Cut 2"));
    object_attr_setvalueof(&x->p_ob, S("parameter_units"), 2, av);
    EXPECT_EQ(x->p_units, S("Cut 2"));
    object_attr_setvalueof(&x->p_ob, S("parameter_units"), 0, nullptr);
    EXPECT_EQ(x->p_units, S(""));
    // The order takes integers only.
    atom_setfloat(&av[0], 3.5);
    object_attr_setvalueof(&x->p_ob, S("parameter_order"), 1, av);
    EXPECT_EQ(x->p_order, 0);
    atom_setlong(&av[0], 3);
    object_attr_setvalueof(&x->p_ob, S("parameter_order"), 1, av);
    EXPECT_EQ(x->p_order, 3);
}

// A Float parameter keeps just the first of the three atoms, whereas a Blob keeps the whole list.
// The type has to be changed before the second call for that to apply.
TEST_F(ParamValuesTest, InitialValuesOfNumbersKeepOneAtom) {
    t_atom av[3];
    atom_setfloat(&av[0], 0.25);
    atom_setlong(&av[1], 7);
    atom_setsym(&av[2], S("x"));
    object_attr_setvalueof(&x->p_ob, S("parameter_initial"), 3, av);
    ASSERT_NE(x->p_initial, nullptr);
    EXPECT_EQ(atomarray_getsize(x->p_initial), 1);
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_BLOB);
    object_attr_setvalueof(&x->p_ob, S("parameter_initial"), 3, av);
    EXPECT_EQ(atomarray_getsize(x->p_initial), 3);
    // Not yet registered: the Blob keeps the same atoms as its stored value.
    ASSERT_NE(x->p_stored_value, nullptr);
    EXPECT_EQ(atomarray_getsize(x->p_stored_value), 3);
}

// The style, type and value are the input of text_of and the text is the expected result. Tests
// that compare the result themselves leave the text empty.
struct TextCase {
    t_atom_long style;
    t_atom_long type;
    double value;
    const char *text;
};

// The buffer starts as "unchanged", so a call that writes nothing can be told from one that writes
// an empty text. The type and style stay set on the record after the call.
std::string text_of(t_param_object *x, const TextCase &c) {
    object_attr_setlong(&x->p_ob, S("parameter_type"), c.type);
    object_attr_setlong(&x->p_ob, S("parameter_unitstyle"), c.style);
    char text[256] = "unchanged";
    param_value_text(x, c.value, text);
    return text;
}

TEST_F(ParamValuesTest, EveryUnitStyleHasItsText) {
    // The range is wide enough that no value in the table is clipped; the default maximum of 127
    // would cut 55500 or 12345.
    set_range(x, -200000, 200000);
    // Milliseconds show two decimals below 10, one below 100 and none from there on, then change
    // to seconds at 1000. The text 1.00 for 1.005 comes from the double lying just below it. Int
    // percent cuts 42.9 to 42, while Native Int rounds 3.6 to 4. The semitone sign comes from the
    // unrounded value, hence "+0 st" for 0.4. Note 60 is 60 / 12 - 2 = octave 3, so C3, and 13 is
    // C# in octave -1.
    const std::vector<TextCase> cases = {
        {0, PARAM_TYPE_FLOAT, 2.5, "3"},
        {0, PARAM_TYPE_FLOAT, -2.5, "-3"},
        {1, PARAM_TYPE_FLOAT, 1.005, "1.00"},
        {1, PARAM_TYPE_FLOAT, -0.125, "-0.12"},
        {10, PARAM_TYPE_FLOAT, 3.14159, "3.14"},
        {10, PARAM_TYPE_INT, 3.6, "4"},
        {2, PARAM_TYPE_FLOAT, 5.555, "5.55 ms"},
        {2, PARAM_TYPE_FLOAT, 55.55, "55.5 ms"},
        {2, PARAM_TYPE_FLOAT, 555.5, "556 ms"},
        {2, PARAM_TYPE_FLOAT, 5550, "5.55 s"},
        {2, PARAM_TYPE_FLOAT, 55500, "55.5 s"},
        {3, PARAM_TYPE_FLOAT, 440, "440 Hz"},
        {3, PARAM_TYPE_FLOAT, 1000, "1.00 kHz"},
        {3, PARAM_TYPE_FLOAT, 12345, "12.3 kHz"},
        {4, PARAM_TYPE_FLOAT, -80, "-inf dB"},
        {4, PARAM_TYPE_FLOAT, -12.3, "-12 dB"},
        {4, PARAM_TYPE_FLOAT, -5.5, "-5.5 dB"},
        {4, PARAM_TYPE_FLOAT, 0, "0.0 dB"},
        {5, PARAM_TYPE_FLOAT, 5, "5.00 %"},
        {5, PARAM_TYPE_FLOAT, 50, "50.0 %"},
        {5, PARAM_TYPE_FLOAT, 100, "100 %"},
        {5, PARAM_TYPE_INT, 42.9, "42 %"},
        {6, PARAM_TYPE_FLOAT, -0.4, "C"},
        {6, PARAM_TYPE_FLOAT, -3, "3L"},
        {6, PARAM_TYPE_FLOAT, 2.6, "3R"},
        {6, PARAM_TYPE_FLOAT, 0, "C"},
        {7, PARAM_TYPE_FLOAT, -0.4, "0 st"},
        {7, PARAM_TYPE_FLOAT, -0.6, "-1 st"},
        {7, PARAM_TYPE_FLOAT, 0, "0 st"},
        {7, PARAM_TYPE_FLOAT, 0.4, "+0 st"},
        {7, PARAM_TYPE_FLOAT, 2.5, "+3 st"},
        {8, PARAM_TYPE_FLOAT, 128, "+"},
        {8, PARAM_TYPE_FLOAT, -1, "-"},
        {8, PARAM_TYPE_FLOAT, 0, "C-2"},
        {8, PARAM_TYPE_FLOAT, 13, "C#-1"},
        {8, PARAM_TYPE_FLOAT, 60, "C3"},
        {8, PARAM_TYPE_FLOAT, 127, "G8"},
        {9, PARAM_TYPE_FLOAT, 1.5, "1.50"}, // Custom without units: as Native
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(text_of(x, c), c.text) << "style " << c.style << " value " << c.value;
}

// The unit style has no say for an Enum, so each style tried gives the same item. The value is
// rounded to an index: 1.6 becomes 2, which is "fast".
TEST_F(ParamValuesTest, EnumItemsAreTheirText) {
    set_enum(x, {"off", "slow", "fast"});
    for (t_atom_long style : {0, 4, 9, 10}) {
        EXPECT_EQ(text_of(x, {style, PARAM_TYPE_ENUM, 1, ""}), "slow");
        EXPECT_EQ(text_of(x, {style, PARAM_TYPE_ENUM, 1.6, ""}), "fast");
    }
    // The exponent curve clamps to the items first.
    EXPECT_EQ(text_of(x, {10, PARAM_TYPE_ENUM, 9, ""}), "fast");
    // Items are the text of any atom.
    t_atom av[2];
    atom_setlong(&av[0], 12);
    atom_setfloat(&av[1], 0.5);
    object_attr_setvalueof(&x->p_ob, S("parameter_enum"), 2, av);
    EXPECT_EQ(text_of(x, {10, PARAM_TYPE_ENUM, 0, ""}), "12");
    EXPECT_EQ(text_of(x, {10, PARAM_TYPE_ENUM, 1, ""}), "0.5");
}

// Each item is its own index as a number, so the text "255" at index 255 proves that the first 256
// were kept and the last 44 dropped.
TEST_F(ParamValuesTest, AnEnumerationKeepsAtMost256Items) {
    std::vector<t_atom> av(300);
    for (size_t i = 0; i < av.size(); i++)
        atom_setlong(&av[i], static_cast<t_atom_long>(i));
    object_attr_setlong(&x->p_ob, S("parameter_type"), PARAM_TYPE_ENUM);
    object_attr_setvalueof(&x->p_ob, S("parameter_enum"), 300, av.data());
    EXPECT_EQ(x->p_enum_count, 256);
    EXPECT_EQ(param_hi(x), 255);
    EXPECT_EQ(text_of(x, {10, PARAM_TYPE_ENUM, 255, ""}), "255");
}

// The number is formatted for its type first, with two decimals for Float and rounding for Int,
// and the units follow after a space. The capture has to stay empty: no formatter is a normal
// case, not an error.
TEST_F(ParamValuesTest, CustomUnitsWithoutAFormatterAreAppended) {
    set_range(x, 0, 100);
    object_attr_setsym(&x->p_ob, S("parameter_units"), S("grains"));
    ConsoleCapture console;
    EXPECT_EQ(text_of(x, {9, PARAM_TYPE_FLOAT, 12.5, ""}), "12.50 grains");
    EXPECT_EQ(text_of(x, {9, PARAM_TYPE_INT, 12.5, ""}), "13 grains");
    EXPECT_TRUE(console.texts().empty());
}

// The buffer keeps the starting text from text_of, which shows that the failing call reports to
// the console without writing to it.
TEST_F(ParamValuesTest, ANativeBlobIsAnErrorAndLeavesTheText) {
    ConsoleCapture console;
    EXPECT_EQ(text_of(x, {10, PARAM_TYPE_BLOB, 1, ""}), "unchanged");
    EXPECT_TRUE(console.posted("error in native unit style resolution"));
}

} // namespace
