// expression language tests: operators, functions and precedence against values python3 computes
// with C semantics, parse errors with their texts, division guards, tables and the checksum
// service, through the exported expr_new and expr_eval.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects/expr_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"
#include "vek_expr.h"
#include "tests/support/python3.h"

namespace {

// An expression made from its whole text as one symbol atom; null when it does not compile.
t_expr *make(const std::string &text, t_atom *types = nullptr) {
    // The compiled text ends with a space, because each atom is written out followed by one. A
    // non-null types must have room for kExprInlets atoms. The caller frees the returned
    // expression.
    t_atom a = asym(text.c_str());
    return expr_new(1, &a, types);
}

// The ok flag is false both when the text does not compile and when the evaluation fails, and
// value then carries no result to check.
struct Result {
    bool ok = false;
    t_atom value{};
};

// Integer-only expressions run as integer programs; stack forces the general evaluation.
Result evaluate(const std::string &text, std::vector<t_atom> inputs = {}, bool stack = false) {
    Result r;
    t_expr *x = make(text);
    if (!x) return r;
    // This has to happen between compiling and evaluating, since expr_new builds the program and
    // expr_eval picks the way to run by this pointer.
    if (stack) x->ints = nullptr;
    // Only a return of exactly 1 counts as success. An empty vector gives count 0, so its data
    // pointer may be null.
    r.ok = expr_eval(x, static_cast<t_atom_long>(inputs.size()), inputs.data(), &r.value) == 1;
    object_free(x);
    return r;
}

// The python text also fixes the expected result type: a python float stands for ATOM_FLOAT and a
// python int for ATOM_LONG. That is why "3 == 3." expects 1.0 while "3 == 3" expects 1.
struct Case {
    const char *text;
    std::vector<t_atom> inputs;
    const char *python; // the same value with C's 32-bit integer and single-float semantics
};

// Python helpers: w wraps to 32 bits, cdiv and cmod truncate toward zero, f32 rounds to single.
constexpr const char *kPythonHelpers = R"(import math, struct
def w(x): return ((int(x) + 2**31) % 2**32) - 2**31
def cdiv(a, b):
    q = abs(a) // abs(b)
    return w(q if (a < 0) == (b < 0) else -q)
def cmod(a, b):
    r = abs(a) % abs(b)
    return w(r if a >= 0 else -r)
def f32(x): return struct.unpack('f', struct.pack('f', x))[0]
def show(v): print(('f %r' % f32(v)) if isinstance(v, float) else ('i %d' % v))
)";

// Runs the python expressions and answers one "i <n>" or "f <repr>" line per case.
std::vector<std::string> python_values(const std::vector<Case> &cases) {
    // One python run serves the whole table, so the cost of starting the interpreter is paid once
    // and not per case.
    TempFolder folder;
    std::string script = kPythonHelpers;
    // Each case adds one show() call, and show prints one line, so output line i belongs to case
    // i. A case that printed more or less would shift the lines after it.
    for (const Case &c : cases)
        script += std::string("show(") + c.python + ")\n";
    folder.write("cases.py", script);
    std::string command =
        test_python3() + " " + folder.full("cases.py") + " > " + folder.full("out.txt");
    // One raising expression ends the script with a nonzero status and drops the whole answer. The
    // empty list then fails the caller's size check instead of passing with fewer cases.
    if (std::system(command.c_str()) != 0) return {};
    std::istringstream in(folder.read("out.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An ASSERT here leaves only this function, so a failed case does not stop the caller from
// checking the ones after it.
void expect_value(const Case &c, const std::string &expected, bool stack) {
    Result r = evaluate(c.text, c.inputs, stack);
    ASSERT_TRUE(r.ok) << c.text;
    // The letter selects the expected atom type and the number starts two characters in: "i -7" is
    // parsed from "-7". The type is asserted before the union is read, since the other member
    // would only give reinterpreted bits.
    if (expected[0] == 'i') {
        ASSERT_EQ(r.value.a_type, ATOM_LONG) << c.text;
        EXPECT_EQ(r.value.a_value.w_long, std::strtol(expected.c_str() + 2, nullptr, 10)) << c.text;
    } else {
        ASSERT_EQ(r.value.a_type, ATOM_FLOAT) << c.text;
        // The comparison is exact and needs no tolerance. Python has already rounded to single and
        // prints a repr that reads back to the same double, so narrowing it returns the same
        // float.
        EXPECT_EQ(r.value.a_value.w_float,
                  static_cast<float>(std::strtod(expected.c_str() + 2, nullptr)))
            << c.text;
    }
}

// All expected values are fetched first. Then each case runs twice, once as compiled and once with
// its integer program removed, and both runs must give python's type and value.
TEST(ExprLanguage, OperatorsFunctionsAndPrecedenceMatchAnIndependentEvaluation) {
    // Some expectations differ from plain mathematics. Shift counts are taken modulo 32, so 1 <<
    // 33 is 2. The factorial wraps: 33! holds 31 factors of two and becomes -2147483648, 34! holds
    // 32 and becomes 0, while fact(0) is 0 and not 1. When min compares equal values it returns
    // its second operand with that operand's type, so min(3, 3.) is 3.0 and min(3., 3) is 3. A
    // zero divisor is replaced by 1, so 5 / 0 is 5.
    const std::vector<Case> cases = {
        // Precedence and grouping: equal precedence groups from the left.
        {"1 - 2 - 3", {}, "w((1 - 2) - 3)"},
        {"2 * 3 + 4", {}, "w((2 * 3) + 4)"},
        {"-2 * 3", {}, "w((-2) * 3)"},
        {"1 + 2 * 3 - 4 / 2", {}, "w(1 + (2 * 3) - cdiv(4, 2))"},
        {"24 / 4 / 2 * 3 % 5", {}, "cmod(cdiv(cdiv(24, 4), 2) * 3, 5)"},
        {"1 | 2 ^ 3 & 4", {}, "1 | (2 ^ (3 & 4))"},
        {"6 & 3 == 3", {}, "6 & int(3 == 3)"},
        {"1 < 2 == 1", {}, "int(int(1 < 2) == 1)"},
        {"2 != 3 > 1", {}, "int(2 != int(3 > 1))"},
        {"1 + 2 << 3", {}, "w((1 + 2) << 3)"},
        {"64 >> 1 + 1", {}, "64 >> 2"},
        {"1 || 0 && 0", {}, "int(1 or (0 and 0))"},
        {"0 && 1 || 1", {}, "int((0 and 1) or 1)"},
        {"!0 + ~0", {}, "1 + ~0"},
        {"-$i1 * -$i2", {along(3), along(4)}, "w(-3 * -4)"},
        {"(1 + 2) * 3", {}, "9"},
        {"[1 + 2] * 3", {}, "9"},
        {"-(-5)", {}, "5"},
        {"1 - -1", {}, "2"},
        {"$i1 * 2 + $f2", {along(3), afloat(0.5f)}, "f32(3 * 2 + f32(0.5))"},
        {"min(1 + 2, 2 * 2) * 2", {}, "6"},
        // Integer arithmetic wraps and truncates toward zero.
        {"2147483647 + 1", {}, "w(2147483647 + 1)"},
        {"-2147483647 - 1 - 1", {}, "w(-2147483647 - 2)"},
        {"65536 * 65536", {}, "w(65536 * 65536)"},
        {"-7 / 2", {}, "cdiv(-7, 2)"},
        {"7 / 2", {}, "cdiv(7, 2)"},
        {"-7 % 3", {}, "cmod(-7, 3)"},
        {"7 % -3", {}, "cmod(7, -3)"},
        {"$i1 / $i2", {along(-2147483647 - 1), along(-1)}, "w(2147483648)"},
        {"$i1 % $i2", {along(-2147483647 - 1), along(-1)}, "0"},
        {"-$i1", {along(-2147483647 - 1)}, "w(2147483648)"},
        {"1 << 33", {}, "1 << (33 % 32)"},
        {"1 << 31", {}, "w(1 << 31)"},
        {"-8 >> 1", {}, "-8 >> 1"},
        {"-1 >> 40", {}, "-1 >> (40 % 32)"},
        {"0x1F", {}, "0x1F"},
        {"0XfF + 1", {}, "0xff + 1"},
        {"4294967297", {}, "w(4294967297)"},
        // Division and remainder by constants, with extreme dividends.
        {"$i1 / 7", {along(-2147483647 - 1)}, "cdiv(-2**31, 7)"},
        {"$i1 % 7", {along(-2147483647 - 1)}, "cmod(-2**31, 7)"},
        {"$i1 / -7", {along(2147483647)}, "cdiv(2**31 - 1, -7)"},
        {"$i1 % -7", {along(2147483647)}, "cmod(2**31 - 1, -7)"},
        {"$i1 / 2147483648", {along(-2147483647 - 1)}, "1"},
        {"$i1 % 2147483648", {along(-5)}, "-5"},
        {"$i1 / -2", {along(-2147483647 - 1)}, "w(2**30)"},
        {"$i1 / 1", {along(-9)}, "-9"},
        {"$i1 / -1", {along(-2147483647 - 1)}, "w(2**31)"},
        {"($i1 + 1) / 3 % 2", {along(-8)}, "cmod(cdiv(-7, 3), 2)"},
        // A constant joined to a first operator of two leaves, on either side.
        {"($i1 + $i2) * 3", {along(5), along(-9)}, "w((5 - 9) * 3)"},
        {"3 - $i1 * $i2", {along(70000), along(70000)}, "w(3 - 70000 * 70000)"},
        {"($i1 - $i2) - 3", {along(5), along(9)}, "-7"},
        {"100 / ($i1 - 3)", {along(-7)}, "cdiv(100, -10)"},
        {"100 / ($i1 - 3)", {along(3)}, "100"},
        {"12 & $i1 / 7", {along(-100)}, "12 & cdiv(-100, 7)"},
        {"($i1 % 7) ^ 9", {along(-100)}, "cmod(-100, 7) ^ 9"},
        {"(2 << $i1) == 16", {along(3)}, "1"},
        {"($i1 < 2) || 0", {along(1)}, "1"},
        {"0 && $i1 != $i2", {along(1), along(2)}, "0"},
        {"($i1 + $i2) * 3 - $i3 / 7 + ($i1 & 255) ^ ($i2 << 2) | $i3 % 5",
         {along(300), along(-1234), along(98765)},
         "((((300 - 1234) * 3 - cdiv(98765, 7) + (300 & 255)) ^ w(-1234 << 2)) | "
         "cmod(98765, 5))"},
        // Floats: single precision, an integer operand converted.
        {"7. / 2", {}, "f32(7.0 / 2.0)"},
        {"7 % 2.5", {}, "cmod(7, 2)"},
        {"1.5 + 2", {}, "f32(1.5 + 2.0)"},
        {"0.1 + 0.2", {}, "f32(f32(0.1) + f32(0.2))"},
        {"1.25 * $f1", {afloat(4.0f)}, "f32(1.25 * 4.0)"},
        {"16777217 + 0.", {}, "f32(f32(16777217.0) + 0.0)"},
        {"- 2.5", {}, "-2.5"},
        {"3 == 3.", {}, "1.0"},
        {"3 == 3", {}, "1"},
        {"3 > 2.5", {}, "1.0"},
        {"2.5 >= 3", {}, "0.0"},
        {"2.5 != 2.5", {}, "0.0"},
        // Logic and bit operators truncate float operands first.
        {"$f1 && 1", {afloat(0.5f)}, "0"},
        {"$f1 || 0", {afloat(-1.5f)}, "1"},
        {"$f1 | 1", {afloat(6.7f)}, "6 | 1"},
        {"~2.9", {}, "~2"},
        {"!0.", {}, "1"},
        {"!0.5", {}, "0"},
        {"5.9 << 1.9", {}, "5 << 1"},
        // Functions.
        {"min(3, 3.)", {}, "3.0"},
        {"min(3., 3)", {}, "3"},
        {"min(2, 2.5)", {}, "2"},
        {"duz(2, 5.5)", {}, "5.5"},
        {"duz(7, 5.5)", {}, "7"},
        {"int(-2.7)", {}, "-2"},
        {"int(7)", {}, "7"},
        {"float(3)", {}, "3.0"},
        {"float(2.5)", {}, "2.5"},
        {"pow(2, 10)", {}, "1024"},
        {"pow(2., 10)", {}, "1024.0"},
        {"pow(2, 0.5)", {}, "f32(2 ** 0.5)"},
        {"pow(2, -1)", {}, "0"},
        {"sqrt(4)", {}, "2.0"},
        {"exp(1)", {}, "math.exp(1.0)"},
        {"log10(1000)", {}, "math.log10(1000.0)"},
        {"ln(10)", {}, "math.log(10.0)"},
        {"log(10)", {}, "math.log(10.0)"},
        {"sin(1)", {}, "math.sin(1.0)"},
        {"cos(1)", {}, "math.cos(1.0)"},
        {"tan(1)", {}, "math.tan(1.0)"},
        {"asin(0.5)", {}, "math.asin(0.5)"},
        {"acos(0.5)", {}, "math.acos(0.5)"},
        {"atan(1)", {}, "math.atan(1.0)"},
        {"sinh(1)", {}, "math.sinh(1.0)"},
        {"cosh(1)", {}, "math.cosh(1.0)"},
        {"tanh(1)", {}, "math.tanh(1.0)"},
        {"atan2(1, 2)", {}, "math.atan2(1.0, 2.0)"},
        {"fact(0)", {}, "0"},
        {"fact(5)", {}, "120"},
        {"fact(5.9)", {}, "120"},
        {"fact(13)", {}, "w(math.factorial(13))"},
        {"fact(33)", {}, "w(math.factorial(33))"},
        {"fact(34)", {}, "w(math.factorial(34))"},
        {"fact(2147483647)", {}, "0"},
        {"fact(-3)", {}, "0"},
        {"abs(-5)", {}, "5"},
        {"abs(-2.5)", {}, "2.5"},
        {"abs($i1)", {along(-2147483647 - 1)}, "w(2147483648)"},
        {"bitfill(3)", {}, "127"},
        {"bitfill(2.9)", {}, "0"},
        {"random(5, 5)", {}, "5"},
        // Division by zero uses 1 and goes on.
        {"5 / 0", {}, "5"},
        {"5 % 0.5", {}, "0"},
        {"5. / 0", {}, "5.0"},
        {"5 / 0.", {}, "5.0"},
    };
    std::vector<std::string> expected = python_values(cases);
    // This must be an ASSERT, because the loop below indexes expected by the case number and would
    // read past the end of a shorter list.
    ASSERT_EQ(expected.size(), cases.size()) << "python3 did not evaluate every case";
    for (size_t i = 0; i < cases.size(); i++) {
        expect_value(cases[i], expected[i], false);
        expect_value(cases[i], expected[i], true);
    }
}

// A constant joined to a first operator of two leaves may start an integer program's
// accumulator: on either side, for every pair of operators, the value is the general one.
TEST(ExprLanguage, ConstantsJoinedToAFirstOperatorGiveTheGeneralValue) {
    const char *ops[] = {"+",  "-",  "*",  "/", "%",  "&", "|",  "^",  "<<",
                         ">>", "==", "!=", "<", "<=", ">", ">=", "&&", "||"};
    // The first operator gets two inlets, an inlet with a constant on its right, or a constant
    // with an inlet on its right.
    const char *leaves[][2] = {{"$i1", "$i2"}, {"$i1", "7"}, {"-3", "$i2"}};
    // Besides ordinary values, the pairs bring the smallest integer with -1, whose quotient does
    // not fit in 32 bits, and a zero on the left.
    const std::vector<std::vector<t_atom>> inputs = {
        {along(5), along(-3)}, {along(-2147483647 - 1), along(-1)}, {along(0), along(9)}};
    ConsoleCapture capture; // dividing by zero posts, alike in both evaluations
    for (const char *outer : ops)
        for (const char *inner : ops)
            for (const auto &leaf : leaves)
                for (bool constleft : {false, true}) {
                    // The parentheses make the inner operator run first whatever the precedences
                    // are. With - outside and * inside the texts are "11 - ($i1 * $i2)" and "($i1
                    // * $i2) - 11", which for 5 and -3 give 26 and -26, so swapped operands would
                    // show.
                    std::string pair =
                        std::string("(") + leaf[0] + " " + inner + " " + leaf[1] + ")";
                    std::string text = constleft ? "11 " + std::string(outer) + " " + pair
                                                 : pair + " " + outer + " 11";
                    for (const std::vector<t_atom> &in : inputs) {
                        // Each call compiles its own object, so no inlet value carries over from
                        // one way of evaluating to the other.
                        Result ints = evaluate(text, in), general = evaluate(text, in, true);
                        ASSERT_TRUE(ints.ok && general.ok) << text;
                        EXPECT_EQ(ints.value.a_type, general.value.a_type) << text;
                        EXPECT_EQ(ints.value.a_value.w_long, general.value.a_value.w_long)
                            << text << " with " << in[0].a_value.w_long;
                    }
                }
}

// Division by a constant multiplies; every quotient and remainder must still be C's.
TEST(ExprLanguage, DivisionByConstantsGivesTheQuotientsOfCpp) {
    // The smallest value is written as a subtraction because 2147483648 does not fit in a 32-bit
    // int, and the minus sign would be applied only after the literal had been read.
    const t_atom_long min = -2147483647 - 1, max = 2147483647;
    std::vector<t_atom_long> divisors = {min, max, -max, 65536, -65536, 641, -641, 6700417};
    // Zero is left out because the expected values come from C++ division, where a zero divisor is
    // undefined.
    for (t_atom_long d = -40; d <= 40; d++)
        if (d != 0) divisors.push_back(d);
    for (t_atom_long d : divisors) {
        std::vector<t_atom_long> dividends = {0,       1,       -1,        min,       max,
                                              min + 1, max - 1, 123456789, -987654321};
        // Quotients change at multiples of the divisor, so these dividends lie on multiples and
        // close to them. For 7 and a factor of 1 they are 7, 8 and 6, with quotients 1, 1 and 0.
        // The sums and products are unsigned because they overflow for large divisors, which is
        // defined only for unsigned types.
        for (uint32_t near : {0u, 1u, 0u - 1u})
            for (uint32_t times : {1u, 0u - 1u, 3u, 0u - 7u})
                dividends.push_back(
                    static_cast<t_atom_long>((static_cast<uint32_t>(d) + near) * times));
        for (const char *op : {"/", "%"}) {
            // In hexadecimal a negative divisor is one constant, not a negated one.
            char text[32];
            std::snprintf(text, sizeof text, "$i1 %s 0x%x", op, static_cast<unsigned>(d));
            // The divisor has to be part of the text to be a constant, so there is one compilation
            // per divisor and operator. Only the dividend goes through the inlet, and each call
            // overwrites it.
            t_expr *x = make(text);
            ASSERT_NE(x, nullptr);
            for (t_atom_long n : dividends) {
                t_atom in = along(n), r;
                ASSERT_EQ(expr_eval(x, 1, &in, &r), 1);
                // The quotient of the smallest integer and -1 does not fit, so C++ leaves both n /
                // d and n % d undefined here. They are not computed; the expected values are the
                // wrapped quotient, which is the smallest integer again, and remainder 0.
                bool wraps = n == min && d == -1;
                t_atom_long expected = wraps          ? (op[0] == '/' ? min : 0)
                                       : op[0] == '/' ? n / d
                                                      : n % d;
                EXPECT_EQ(r.a_value.w_long, expected) << n << op << d;
            }
            object_free(x);
        }
    }
}

// The value and the posted lines of one evaluation.
struct Outcome {
    Result result;
    std::vector<std::string> posted;
};

// The capture is set up before the text is compiled, so lines from compiling would be included
// too. The texts are copied into the outcome before the capture ends.
Outcome run_capturing(const std::string &text, const std::vector<t_atom> &inputs, bool stack) {
    ConsoleCapture capture;
    Result r = evaluate(text, inputs, stack);
    return {r, capture.texts()};
}

// Every shape of `shapes`, with every pair of operators put for its @ (outer) and # (inner) and
// over inputs that reach the integer limits, evaluated by its integer program and by the general
// evaluation: the same value, type and posted lines. `also` checks more of each case, given the
// text, the inputs and the general evaluation's outcome.
template <typename Also>
void expect_programs_agree(std::initializer_list<const char *> shapes, Also also) {
    const char *ops[] = {"||", "&&", "|",  "^",  "&", "!=", "==", ">=", ">",
                         "<=", "<",  ">>", "<<", "-", "+",  "%",  "/",  "*"};
    const t_atom_long min = -2147483647 - 1, max = 2147483647;
    // The first row is ordinary. The second leads to the overflowing quotient by -1 and to
    // division by zero. The third has the largest integer, a shift count above 31 and a negative
    // one.
    const std::vector<std::vector<t_atom>> inputs = {{along(5), along(-7), along(3)},
                                                     {along(min), along(-1), along(0)},
                                                     {along(max), along(33), along(-1)}};
    for (const char *shape : shapes)
        for (const char *outer : ops)
            for (const char *inner : ops) {
                std::string text;
                // Every @ in a shape becomes the same outer operator and every # the same inner
                // one. "$i1 @ ($i2 # $i3)" with - and * becomes "$i1 - ($i2 * $i3)", which for 5,
                // -7 and 3 is 26.
                for (const char *c = shape; *c; c++)
                    text += *c == '@' ? outer : *c == '#' ? inner : std::string(1, *c);
                for (const std::vector<t_atom> &in : inputs) {
                    // The two runs have separate captures and separate objects, so their lines can
                    // be compared as whole lists.
                    Outcome fast = run_capturing(text, in, false),
                            general = run_capturing(text, in, true);
                    ASSERT_TRUE(fast.result.ok && general.result.ok) << text;
                    EXPECT_EQ(fast.result.value.a_type, ATOM_LONG) << text;
                    EXPECT_EQ(fast.result.value.a_value.w_long, general.result.value.a_value.w_long)
                        << text << " with $i1 " << in[0].a_value.w_long;
                    // Comparing the lists checks the number and order of the messages as well: an
                    // expression that divides by zero twice must post twice in both runs.
                    EXPECT_EQ(fast.posted, general.posted) << text;
                    // The extra check receives the general outcome, so it can compare against that
                    // value without evaluating it again.
                    also(text, in, general);
                }
            }
}

// An operator joining the value so far to an operator of two leaves runs in one step of an
// integer program; every pair of operators, every place of the leaves and a constant divisor
// must give the general evaluation's value and errors.
TEST(ExprLanguage, IntegerProgramsAgreeWithTheGeneralEvaluationForEveryOperatorPair) {
    // The constants 0 and -1 put a zero divisor and the overflowing quotient into the program text
    // itself, while the shape with $i3 on both sides uses one slot for both leaves. The last shape
    // goes on after the joined operator, so a wrong intermediate value reaches the result.
    expect_programs_agree({"$i1 @ ($i2 # $i3)", "$i1 @ ($i2 # 7)", "$i1 @ (-3 # $i2)",
                           "$i1 @ ($i2 # 0)", "$i1 @ ($i2 # -1)", "$i1 @ ($i3 # $i3)",
                           "$i1 * 2 @ ($i2 # 5) - ($i3 # $i1)"},
                          [](const std::string &, const std::vector<t_atom> &, const Outcome &) {});
}

// Operands of an operator that are both built from operators keep one value aside while the
// other is built. Those programs, and the value left as the expression's result when the caller
// gives no atom, must be the general evaluation's.
TEST(ExprLanguage, ProgramsThatKeepValuesAsideAgreeWithTheGeneralEvaluation) {
    // In these shapes both sides of an operator are themselves operators, some of them several
    // levels deep, and one shape mixes in the unary -, ~ and !.
    expect_programs_agree(
        {"(($i1 @ $i2) # ($i3 @ 7)) @ ((-3 # $i2) @ ($i1 # $i3))",
         "($i1 # ($i2 @ ($i3 # ($i1 @ 5)))) @ (($i2 # $i3) # 9)",
         "-($i1 @ $i2) # ~($i3 @ 6) @ !($i2 # $i1)",
         "(2 @ $i1) # (($i2 @ $i3) # ($i3 @ ($i1 # -5)))"},
        [](const std::string &text, const std::vector<t_atom> &in, const Outcome &general) {
            // The captures used for the two compared runs have ended by now, so this third
            // evaluation needs its own for the division messages it may post.
            ConsoleCapture capture;
            t_expr *x = make(text);
            ASSERT_NE(x, nullptr) << text;
            // Clearing the stored result first means that a nonzero value found below must have
            // been written by this evaluation.
            x->result = {};
            // expr_eval takes a pointer to atoms that are not const, so it gets a copy and the
            // shared input rows stay as they are.
            std::vector<t_atom> held = in;
            // With a null result atom the call still returns 1, and the value has to be read from
            // the expression's own result field.
            EXPECT_EQ(expr_eval(x, 3, held.data(), nullptr), 1) << text;
            EXPECT_EQ(x->result.kind, EX_INT) << text;
            EXPECT_EQ(x->result.i, general.result.value.a_value.w_long) << text;
            object_free(x);
        });
}

// A zero divisor does not make the evaluation fail: expr_eval still returns 1. The message is the
// only sign, so its count, kind and object are what is checked.
TEST(ExprLanguage, DivisionByZeroIsReportedOnceAsAnErrorOfTheExpression) {
    // The texts cover integer and float division and the remainder. In "5 % 0.5" the divisor is
    // not zero as written, but the remainder works on truncated integers and 0.5 becomes 0.
    for (const char *text : {"5 / 0", "5 % 0.5", "5 % 0", "5. / 0."}) {
        ConsoleCapture capture;
        t_expr *x = make(text);
        ASSERT_NE(x, nullptr);
        t_atom r;
        EXPECT_EQ(expr_eval(x, 0, nullptr, &r), 1) << text;
        std::vector<PostedLine> lines = capture.lines();
        // The size is asserted before the first line is indexed, and a second report of the same
        // division would fail here.
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].text, "divide by zero detected");
        EXPECT_EQ(lines[0].kind, 1);
        EXPECT_EQ(lines[0].object, reinterpret_cast<t_object *>(x));
        object_free(x);
    }
}

TEST(ExprLanguage, RandomStaysBetweenItsBounds) {
    bool varied = false;
    t_atom_long first = -1;
    for (int i = 0; i < 200; i++) {
        // Every draw compiles a new expression, so the test also requires that the numbers go on
        // from one object to the next and do not restart with each of them.
        Result r = evaluate("random(0, 10)");
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.value.a_type, ATOM_LONG);
        EXPECT_GE(r.value.a_value.w_long, 0);
        // The upper bound itself is excluded, so the draws are 0 to 9. Equal bounds simply give
        // that bound, which the check of wrapped bounds below relies on.
        EXPECT_LT(r.value.a_value.w_long, 10);
        // The first value must be stored before the comparison on the next line. In the other
        // order the initial -1 would differ from the first draw and make varied true at once.
        if (i == 0) first = r.value.a_value.w_long;
        varied = varied || r.value.a_value.w_long != first;
    }
    EXPECT_TRUE(varied);
    // The bounds keep their low 16 bits as signed values: 65541 is 5.
    Result wrapped = evaluate("random(65541, 65541)");
    EXPECT_EQ(wrapped.value.a_value.w_long, 5);
}

struct ErrorCase {
    const char *text;
    std::vector<std::string> lines; // the console lines before "bad expression"
};

// Each text fails to compile with exactly these lines, then "bad expression" with the text.
TEST(ExprLanguage, CompileErrorsPostTheirTextsAndMakeNoObject) {
    // For many errors the message is followed by the tokens concerned, one per line, and then an
    // empty line. Numbers and names are posted with a trailing space, operators without. Inlets
    // are shown counted from zero in some of these dumps, so "$s1 + 1" reports "$s0 ".
    const std::vector<ErrorCase> cases = {
        {"min(1)", {"function \"min\" needs 2 arguments", "min ", "(", "1 ", ") ", ""}},
        {"foo(1)", {"function foo not found"}},
        {"(1 + 2", {"open parenthesis not matched"}},
        {"t[1", {"open bracket not matched"}},
        {"(1 ]", {"parenthesis or brackets not matched"}},
        {"1 + 2 )", {"parenthesis or brackets not matched"}},
        {"1 +", {"missing operand", "+", ""}},
        {"1 2", {"missing operation", "1 ", "2 ", ""}},
        {"- - 1", {"missing operand", "-", ""}},
        {"+ 1", {"not a uniary operator", "+", "1 ", ""}},
        {"$i10", {"inlet out of range: 10 "}},
        {"$i0", {"inlet out of range: 0 "}},
        {"$i1 + $f1", {"inlets can only have one type: $f1 "}},
        {"$s1 + 1", {"tables need left bracket", "$s0 ", ""}},
        {"$x1", {"syntax error $x1 "}},
        {"$i1.5", {"syntax error 1.5 "}},
        {"$", {"syntax error $ "}},
        {"1 @ 2", {"syntax error @ 2 "}},
        {"1.5.2", {"expr: syntax error 1.5.2 "}},
        {"12a", {"expr: syntax error 12a "}},
        {"1e5", {"expr: syntax error 1e5 "}},
        {"0x1.5", {"expr: syntax error 0x1.5 "}},
        {"1 = 2", {" ="}},
        {"1 ; 2", {"expr: ';' not implemented\n"}},
        {"foo + 1", {"bad string \"foo\""}},
        {"()", {"empty \"()\"", "(", ") ", ""}},
        {"t[]", {"empty \"[]\"", "t ", "[", "] ", ""}},
        {"sqrt()", {"missing argument", "sqrt ", "(", ") ", ""}},
        {"1, 2", {"illegal comma", ",", "2 ", ""}},
        {"min(1, )", {"illegal comma", ",", ""}},
        {"(1, 2)", {"illegal comma", ",", "2 ", ""}},
        {"\"foo\" + 1", {"symbols allowed for functions only", "\"foo\" ", ""}},
        {"\"\"", {"empty symbol: \"\" "}},
        {"\"1\"", {"bad symbol name: 1\" "}},
        {"size(\"t)", {"missing '\"'"}},
    };
    for (const ErrorCase &c : cases) {
        ConsoleCapture capture;
        // Passing an array for the types runs the failing compilation with that optional argument
        // present. Its contents are not looked at afterwards.
        t_atom types[kExprInlets];
        EXPECT_EQ(make(c.text, types), nullptr) << c.text;
        std::vector<std::string> expected = c.lines;
        // The space after the text comes from writing the single atom out, which puts one behind
        // it.
        expected.push_back(std::string("bad expression ") + c.text + " ");
        // Whole lists are compared, so an additional message or a missing empty line fails as
        // well.
        EXPECT_EQ(capture.texts(), expected) << c.text;
    }
}

TEST(ExprLanguage, ErrorsOfTheNumberScannerHaveNoObjectAndTheOthersHaveTheExpression) {
    ConsoleCapture capture;
    EXPECT_EQ(make("1.5.2"), nullptr);
    EXPECT_EQ(make("foo(1)"), nullptr);
    std::vector<PostedLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].object, nullptr);
    EXPECT_EQ(lines[1].kind, 0); // "bad expression" is a plain post
    EXPECT_EQ(lines[2].kind, 1);
    // The pointer is only compared with null. make returned no expression, so the test holds
    // nothing it could compare it with and must not follow it.
    EXPECT_NE(lines[2].object, nullptr);
}

TEST(ExprLanguage, DeepNestingAndLongTextsAreRefusedWithAMessage) {
    ConsoleCapture capture;
    // Exactly kExprNestingMax levels must still compile, and the one pair added further down must
    // not, which pins the limit from both sides.
    std::string deep = std::string(kExprNestingMax, '(') + "1" + std::string(kExprNestingMax, ')');
    t_expr *nested = make(deep);
    ASSERT_NE(nested, nullptr);
    object_free(nested);
    std::string deeper = "(" + deep + ")";
    EXPECT_EQ(make(deeper), nullptr);
    EXPECT_TRUE(capture.posted("expression nested too deeply"));

    // Without clearing, the lines of the refused nesting would still be there while the next
    // message is looked for.
    capture.clear();
    std::vector<t_atom> atoms;
    // The 200 pairs and the final 1 make 201 ones. If nothing were cut, the sum would be 201.
    for (int i = 0; i < 200; i++) {
        atoms.push_back(along(1));
        atoms.push_back(asym("+"));
    }
    atoms.push_back(along(1));
    // The text is cut after the atom that fills it ("1 + ... + 1 ", 64 ones) and compiled.
    t_expr *cut = expr_new(static_cast<t_atom_long>(atoms.size()), atoms.data(), nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(capture.posted("expr: args truncated"));
    t_atom r;
    ASSERT_EQ(expr_eval(cut, 0, nullptr, &r), 1);
    // Each "1 + " takes four characters, so 64 ones take 63 * 4 + 2 = 254. The cut falls after a
    // number, which is why the shortened text still compiles; after a + it would lack an operand.
    EXPECT_EQ(r.a_value.w_long, 64);
    object_free(cut);

    // expr_compile needs an existing expression to work on, so a trivial one is made first.
    t_expr *x = make("1");
    ASSERT_NE(x, nullptr);
    capture.clear();
    // Calling expr_compile directly avoids the cutting that expr_new does on its atoms, so the
    // length check itself is reached. Here 1 means failure, while for expr_eval it means success.
    EXPECT_EQ(expr_compile(std::string(kExprTextMax + 1, '1').c_str(), x), 1);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"expression too long"});
    object_free(x);
}

TEST(ExprLanguage, ArgumentAtomsBecomeTextAndTypesReportEachInletKind) {
    ConsoleCapture capture;
    std::vector<t_atom> atoms = {asym("$i1"), asym("*"),   afloat(2.5f), asym("+"), asym("$f3"),
                                 asym("+"),   asym("$s4"), asym("["),    along(0),  asym("]")};
    // This atom has a type the conversion does not know. It adds nothing to the text and posts one
    // line, and it is left out again when the same atoms go to expr_new.
    atoms.push_back(adollsym("x"));
    EXPECT_EQ(argstostr(static_cast<t_atom_long>(atoms.size()), atoms.data()),
              "$i1 * 2.500000 + $f3 + $s4 [ 0 ] ");
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"argstostr: wrong type 13"});
    // ATOM_NONE leaves no trace in the text, and the number 1 in the dollar atom is not written
    // either.
    const t_atom marks[] = {amark(ATOM_SEMI), amark(ATOM_NONE), amark(ATOM_COMMA),
                            amark(ATOM_DOLLAR, 1)};
    EXPECT_EQ(argstostr(4, marks), "; , $ ");
    t_atom types[kExprInlets];
    t_expr *x = expr_new(static_cast<t_atom_long>(atoms.size() - 1), atoms.data(), types);
    ASSERT_NE(x, nullptr);
    // Entry i describes inlet i + 1, so $i1, $f3 and $s4 fill entries 0, 2 and 3. An inlet the
    // text does not use has type 0, even when it lies between used ones.
    const short expected[kExprInlets] = {
        EXPR_INLET_INT, 0, EXPR_INLET_FLOAT, EXPR_INLET_SYMBOL, 0, 0, 0, 0, 0};
    for (int i = 0; i < kExprInlets; i++)
        EXPECT_EQ(types[i].a_type, expected[i]) << i;
    object_free(x);
    // A signal inlet is accepted by the compiler and reported among the types, but expr_eval
    // cannot compute with it: it returns 0 and posts a line.
    t_expr *signal = make("$~2 + 1", types);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(types[1].a_type, EXPR_INLET_SIGNAL);
    capture.clear();
    t_atom r;
    EXPECT_EQ(expr_eval(signal, 0, nullptr, &r), 0);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"ex_eval: unexpected type 20"});
    object_free(signal);
}

TEST(ExprLanguage, EvalStoresOnlyFittingAtomsAndRefusesOtherObjects) {
    // All the evaluations use this one object because its inlet slots keep their values between
    // calls. The order of the calls is therefore part of the test.
    t_expr *x = make("$i1 + $f2");
    ASSERT_NE(x, nullptr);
    t_atom r;
    std::vector<t_atom> in = {along(3), afloat(0.5f)};
    ASSERT_EQ(expr_eval(x, 2, in.data(), &r), 1);
    EXPECT_EQ(r.a_type, ATOM_FLOAT);
    EXPECT_EQ(r.a_value.w_float, 3.5f);
    // A float for the integer slot and a long for the float slot leave both as they were.
    std::vector<t_atom> wrong = {afloat(9.5f), along(7)};
    ASSERT_EQ(expr_eval(x, 2, wrong.data(), &r), 1);
    EXPECT_EQ(r.a_value.w_float, 3.5f);
    // Inputs beyond the count become the long 0.
    ASSERT_EQ(expr_eval(x, 1, in.data(), &r), 1);
    // The result is still a float although the cleared slot holds a long 0: 3 + 0 comes back as
    // 3.0.
    EXPECT_EQ(r.a_type, ATOM_FLOAT);
    EXPECT_EQ(r.a_value.w_float, 3.0f);

    ConsoleCapture capture;
    // This is a valid object of another class, passed under a false pointer type. It must be
    // refused in the same way as null, with a 0 and one message each.
    t_object *other = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    EXPECT_EQ(expr_eval(reinterpret_cast<t_expr *>(other), 0, nullptr, &r), 0);
    EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &r), 0);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"invalid object for expr_eval",
                                                         "invalid object for expr_eval"}));
    object_free(other);
    object_free(x);
}

// An expression of integers alone takes only long atoms into its slots and clears those beyond
// the count to 0, whether its integer program or the general evaluation runs it.
TEST(ExprLanguage, IntegerExpressionsStoreOnlyLongAtomsAndClearTheSlotsBeyondTheCount) {
    // Each entry is one call in a running sequence, and its expected value depends on what the
    // earlier calls left in the slots.
    struct Call {
        std::vector<t_atom> inputs;
        t_atom_long expected;
        // The count the call passes, when not that of the inputs.
        std::optional<t_atom_long> count = std::nullopt;
    };
    std::vector<t_atom> ten;
    for (t_atom_long n = 1; n <= 10; n++)
        ten.push_back(along(n));
    // The value is $i1 * 10 + $i2. Slots 3 and 4 give 34, and the unfitting atoms keep it at 34. A
    // single 5 clears the second slot for 50, and then only the 7 fits, for 57. After that -2 and
    // 1 give -19. Reordering or removing an entry changes the expectations of those that follow.
    const std::vector<Call> calls = {
        {{along(3), along(4)}, 34},
        {{afloat(9.5f), asym("a")}, 34}, // neither fits: both slots keep their values
        {{along(5)}, 50},                // the second slot becomes 0
        {{afloat(1.5f), along(7)}, 57},  // the first slot keeps 5
        {{along(-2), along(1), along(99)}, -19},
        {{}, 0},
        {ten, 12},                     // the atoms beyond the slots are left out
        {{along(6), along(7)}, 60, 1}, // only the counted atoms are stored
        {{along(8), along(9)}, 0, -3}, // a negative count gives no atom
    };
    for (bool stack : {false, true}) {
        // A new object for each way of evaluating starts the sequence from the same state.
        t_expr *x = make("$i1 * 10 + $i2");
        ASSERT_NE(x, nullptr);
        if (stack) x->ints = nullptr;
        for (const Call &c : calls) {
            t_atom r;
            // An empty list is passed as a null pointer. The cast is needed because the parameter
            // is not const.
            t_atom *in = c.inputs.empty() ? nullptr : const_cast<t_atom *>(c.inputs.data());
            t_atom_long count = c.count.value_or(static_cast<t_atom_long>(c.inputs.size()));
            ASSERT_EQ(expr_eval(x, count, in, &r), 1);
            EXPECT_EQ(r.a_type, ATOM_LONG);
            EXPECT_EQ(r.a_value.w_long, c.expected)
                << "stack " << stack << " call with " << c.inputs.size() << " inputs";
        }
        object_free(x);
    }
}

// A table object as the table class answers: its data and count by C calls.
struct t_testtable {
    // The object header has to be the first member, since the object functions and s_thing treat a
    // pointer to the table as a pointer to a t_object.
    t_object ob;
    t_atom_long *data;
    t_atom_long count;
};

// The answer is the address of the data field and not of the elements, so the caller follows two
// pointers to reach a value.
void *testtable_handle(t_testtable *x, t_atom_long ***out) {
    *out = &x->data;
    return nullptr;
}

void *testtable_size(t_testtable *x, t_atom_long *out) {
    *out = x->count;
    return nullptr;
}

// Binds a table of three elements to the name exprtest_t for the length of one test. The fixture
// object is built anew for each test, so stores made by one test do not reach the next.
class ExprTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class is registered once, on the first SetUp, and shared by the later ones; only the
        // table object is made for each test.
        static t_class *c = [] {
            t_class *k = class_new("tabledata", nullptr, nullptr, sizeof(t_testtable), nullptr, 0);
            class_addmethod(k, as_method(testtable_handle), "gettabhandle", ATOM_CCALL, 0);
            class_addmethod(k, as_method(testtable_size), "getsize", ATOM_CCALL, 0);
            return k;
        }();
        table_ = static_cast<t_testtable *>(object_alloc(c));
        table_->data = data_;
        table_->count = 3;
        // The expressions find a table through the object bound to its name, so the binding comes
        // last, when data and count are filled in.
        gensym("exprtest_t")->s_thing = &table_->ob;
    }
    void TearDown() override {
        // The name is unbound before the object is freed, so that it does not go on pointing at
        // freed memory.
        gensym("exprtest_t")->s_thing = nullptr;
        object_free(table_);
    }
    t_atom_long data_[3] = {10, 20, 30};
    t_testtable *table_ = nullptr;
};

TEST_F(ExprTableTest, ElementsAndTableFunctions) {
    // Index 4 wraps to 4 % 3 = 1, and -2 counts back to element 1. Index 0.5 lies halfway between
    // 10 and 20 and gives 15, while 2.5 has no next element and gives the last. Sum and Avg leave
    // out their end index: 0 to 2 adds 10 and 20. An end of -1 means through the last element, but
    // -2 gives an empty range and 0. A negative start counts as 0, and an end past the table stops
    // at its size.
    struct {
        const char *text;
        t_atom_long value;
    } cases[] = {
        {"exprtest_t[1]", 20},
        {"exprtest_t[4]", 20},
        {"exprtest_t[0.5]", 15},
        {"exprtest_t[2.5]", 30},
        {"exprtest_t[-2]", 20},
        {"exprtest_t[1 + 1] * 2", 60},
        {"size(\"exprtest_t\")", 3},
        {"sum(\"exprtest_t\")", 60},
        {"Sum(\"exprtest_t\", 1, -1)", 50},
        {"Sum(\"exprtest_t\", -5, 2)", 30},
        {"Sum(\"exprtest_t\", 0, 9)", 60},
        {"Sum(\"exprtest_t\", 0, -2)", 0},
        {"avg(\"exprtest_t\")", 20},
        {"Avg(\"exprtest_t\", 0, 2)", 15},
        {"Avg(\"exprtest_t\", 2, 2)", 0},
        {"size(\"exprtest_none\")", 0},
        {"sum(\"exprtest_none\")", 0},
        {"store(\"exprtest_none\", 0, 5)", 5},
    };
    ConsoleCapture capture;
    for (const auto &c : cases) {
        Result r = evaluate(c.text);
        ASSERT_TRUE(r.ok) << c.text;
        EXPECT_EQ(r.value.a_type, ATOM_LONG) << c.text;
        EXPECT_EQ(r.value.a_value.w_long, c.value) << c.text;
    }
    // A name without a table is no error for these functions: size and sum give 0 and store gives
    // back its value, with nothing posted.
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(ExprTableTest, StoreWritesTheElementModuloTheCount) {
    // Index 5 wraps to 5 % 3 = 2, and the value of the call is the number stored.
    Result r = evaluate("store(\"exprtest_t\", 5, 7)");
    EXPECT_EQ(r.value.a_value.w_long, 7);
    EXPECT_EQ(data_[2], 7);
    // A negative index is not counted from the end when storing: -4 writes element 0, whereas
    // reading at -2 gives element 1.
    evaluate("store(\"exprtest_t\", -4, 1)");
    EXPECT_EQ(data_[0], 1);
    // "&&" evaluates both sides, so the store runs although the left side is false.
    evaluate("0 && store(\"exprtest_t\", 1, 99)");
    EXPECT_EQ(data_[1], 99);
    // An empty table has no element to wrap to. The store still returns its 4 and the read adds 0,
    // so the sum is 4.
    table_->count = 0;
    r = evaluate("store(\"exprtest_t\", 0, 4) + exprtest_t[3]");
    EXPECT_EQ(r.value.a_value.w_long, 4);
}

TEST_F(ExprTableTest, MinusOneGivesTheNameAndATableInletNamesTheTable) {
    // Reading at exactly -1 does not give the last element but the table's name as a symbol, so
    // this result is no number.
    Result r = evaluate("exprtest_t[-1]");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.a_type, ATOM_SYM);
    EXPECT_EQ(r.value.a_value.w_sym, gensym("exprtest_t"));
    r = evaluate("$s1[2] + 1", {asym("exprtest_t")});
    EXPECT_EQ(r.value.a_value.w_long, 31);
    // An inlet can also stand inside the quotes. The long 0 only fills the first place, so that
    // the symbol arrives as the second input.
    r = evaluate("size(\"$s2\")", {along(0), asym("exprtest_t")});
    EXPECT_EQ(r.value.a_value.w_long, 3);
}

// A table slot that an evaluation without its atom turned into an integer slot takes a long
// next time; a number names no table.
TEST_F(ExprTableTest, ALongInAClearedTableSlotNamesNoTable) {
    // Both calls need the same object, because the first one changes the kind of slot that the
    // second one fills. The messages count inlets from zero, so $s1 is reported as inlet 0.
    t_expr *x = make("$s1[0]");
    ASSERT_NE(x, nullptr);
    ConsoleCapture capture;
    t_atom r, in = along(5);
    EXPECT_EQ(expr_eval(x, 0, nullptr, &r), 0);
    EXPECT_EQ(expr_eval(x, 1, &in, &r), 0);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"no string for inlet 0", "no string for inlet 0"}));
    object_free(x);
}

TEST_F(ExprTableTest, TableErrorsPostTheirTexts) {
    // A failing element access ends the evaluation, and expr_eval does not return 1. A table
    // function with a wrong argument posts its line, gives the integer 0 and lets the evaluation
    // go on. The ok field separates the two kinds.
    struct {
        const char *text;
        std::vector<t_atom> inputs;
        bool ok;
        const char *line;
    } cases[] = {
        {"exprtest_none[0]", {}, false, "no such table \"exprtest_none\""},
        {"$s1[0]", {}, false, "no string for inlet 0"},
        {"exprtest_t[min(\"a\", \"b\")]", {}, false, "bad argument for table \"exprtest_t\""},
        {"sum(1)", {}, true, "sum: need a table name"},
        {"size(2.5)", {}, true, "size: need a table name"},
        {"Sum(\"exprtest_t\", 1.5, 2)", {}, true, "Sum: boundries have to be int values"},
        {"Avg(1, 0, 2)", {}, true, "Avg: need a table name"},
        {"Avg(\"exprtest_t\", 0, 2.)", {}, true, "Avg: boundries have to be int values"},
        {"store(\"exprtest_t\", 1.5, 2)", {}, true, "store: arguments have to be integer"},
        {"store(3, 1, 2)", {}, true, "store: need a table name"},
    };
    for (const auto &c : cases) {
        ConsoleCapture capture;
        Result r = evaluate(c.text, c.inputs);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // The value is checked only for evaluations that succeeded, since a failed one leaves no
        // result to compare.
        if (c.ok) {
            EXPECT_EQ(r.value.a_type, ATOM_LONG) << c.text;
            EXPECT_EQ(r.value.a_value.w_long, 0) << c.text;
        }
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.line}) << c.text;
    }
}

// The result passes through a single byte, so only its low eight bits survive: 2, 5 and 7 make
// 257, which is stored as 1.
void *checksum_method(t_object *, t_ptr_int a, t_ptr_int b, t_ptr_int c, unsigned char *out) {
    *out = static_cast<unsigned char>(a * 100 + b * 10 + c);
    return nullptr;
}

// The same expression is evaluated before and after an object is bound to the name. Without one,
// it gives 0 and posts a line; with one, the value comes from the object's checksum method.
TEST(ExprLanguage, ChecksumAsksTheObjectBoundToItsName) {
    ConsoleCapture capture;
    t_symbol *name = gensym("__sxformat__");
    Result r = evaluate("checksum(1, 2, 3)");
    EXPECT_EQ(r.value.a_value.w_long, 0);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"checksum: no current object"});
    t_class *c = class_new("exprtest_checksum", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(checksum_method), "checksum", ATOM_CCALL, 0);
    auto *o = static_cast<t_object *>(object_alloc(c));
    name->s_thing = o;
    // The float argument is truncated before the call, so 3.9 arrives as 3 and the result is 100 +
    // 20 + 3 = 123.
    r = evaluate("checksum(1, 2, 3.9)");
    EXPECT_EQ(r.value.a_value.w_long, 123);
    r = evaluate("checksum(2, 5, 7)");
    EXPECT_EQ(r.value.a_value.w_long, 257 - 256);
    // The binding would outlast this test, since the name belongs to the whole process, so it is
    // removed before its object is freed.
    name->s_thing = nullptr;
    object_free(o);
}

} // namespace
