// operator tests: the integer and float variants of the seventeen operators, their right
// operands, wrapping and trapping edges, lists spread over the inlets, creation failures and
// the help texts.
#include <gtest/gtest.h>

#include <limits>

#include "objects/creators.h"
#include "storage/loader/nametab_internal.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_atombuf.h"
#include "vek_jbox.h"
#include "vek_obex.h"

namespace {

// Builds operators from box text such as "+ 1.5", sends them scripted messages and compares
// everything their outlets emit with the expected records. Most behaviour tests are tables of
// ScriptCase rows run by run_cases, which makes the object, passes the steps to drive and checks
// the result. The remaining tests look at the class, the inlets and outlets, the help texts and
// the console error directly. TextBox supplies a minimal box with text for the two tests that need
// one, bound either to the symbol "#B" or to the object under that key.
ObjectPtr make_operator(const std::string &text) {
    return make_object(operator_new, text);
}

// One row of a table: the text the operator is made from, the steps as "<inlet> <message>", and
// the complete list of records expected from all the steps together.
struct ScriptCase {
    const char *box;
    std::vector<std::string> steps;
    std::vector<std::string> sent;
};

// Each row gets a new operator, while the steps within a row share its operands. The records are
// compared as a whole, so an unexpected extra output fails as surely as a missing one. A failed
// creation ends the table at that row.
void run_cases(const std::vector<ScriptCase> &cases) {
    for (const ScriptCase &c : cases) {
        ObjectPtr x = make_operator(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(drive(x.get(), c.steps), c.sent) << c.box;
    }
}

TEST(Operators, TheArgumentChoosesTheVariant) {
    // A float argument selects float arithmetic, and an integer, a symbol or no argument selects
    // integer arithmetic. With "+ 1" the incoming 2.7 is cut to 2, giving 3. With "+ foo" the
    // right operand counts as 0, so 2 comes out unchanged. Comparisons send an int even in the
    // float variant.
    run_cases({
        {"+ 1.5", {"0 int 2"}, {"o0 float 3.5"}},
        {"+ 1", {"0 float 2.7"}, {"o0 int 3"}},
        {"+ foo", {"0 int 2"}, {"o0 int 2"}},
        {"+", {"0 int 2"}, {"o0 int 2"}},
        {"> 1.5", {"0 int 2"}, {"o0 int 1"}},
        {"- 2.5", {"0 float 1"}, {"o0 float -1.5"}},
        {"* 0.5", {"0 int 3"}, {"o0 float 1.5"}},
    });
}

TEST(Operators, DivisionAndRemainderNeverSeeAZeroRightOperand) {
    // An integer zero on the right gives the results of a 1: 7 / 0 sends 7 and 7 % 0 sends 0,
    // whether the zero came as the argument or through the right inlet. Integer results are cut
    // toward zero, so -7 / 2 is -3 and -7 % 3 is -1, keeping the sign of the left operand. Float
    // division does let the zero through and yields inf or -inf. Float remainder follows the same
    // sign rule: -7 less two times -2.5 leaves -2.
    run_cases({
        {"/ 0", {"0 int 7"}, {"o0 int 7"}},
        {"/ 2", {"1 int 0", "0 int 8"}, {"o0 int 8"}},
        {"/ 2", {"0 int -7"}, {"o0 int -3"}},
        {"% 0", {"0 int 7"}, {"o0 int 0"}},
        {"% 3", {"0 int -7"}, {"o0 int -1"}},
        {"% 3", {"0 int 7", "1 int 0", "0 int 7"}, {"o0 int 1", "o0 int 0"}},
        {"/ 0.", {"0 int 1"}, {"o0 float inf"}},
        {"/ 4.", {"0 float 1."}, {"o0 float 0.25"}},
        {"/ 1.",
         {"1 float 4.", "0 float 1.", "1 float 0.", "0 float -1."},
         {"o0 float 0.25", "o0 float -inf"}},
        {"/ 1.", {"1 int 8", "0 int 2"}, {"o0 float 0.25"}},
        {"% 2.5", {"0 float 7."}, {"o0 float 2"}},
        {"% 2.5", {"0 float -7."}, {"o0 float -2"}},
    });
}

// The most negative integer divided by -1 overflows; the processor's division would trap.
TEST(Operators, TheMostNegativeIntegerDividedByMinusOneOrZeroDoesNotTrap) {
    // The true quotient 2147483648 is one above the largest 32-bit integer, so the expected result
    // is the left operand itself, with remainder 0. The rows starting from 5 bring in -1 and then
    // 0 through the right inlet, which shows that the handling is not tied to the creation
    // argument. The last row checks that -1 still negates an ordinary value.
    run_cases({
        {"/ -1", {"0 int -2147483648"}, {"o0 int -2147483648"}},
        {"% -1", {"0 int -2147483648"}, {"o0 int 0"}},
        {"/ 0", {"0 int -2147483648"}, {"o0 int -2147483648"}},
        {"% 0", {"0 int -2147483648"}, {"o0 int 0"}},
        {"/ 5",
         {"1 int -1", "0 int -2147483648", "1 int 0", "0 bang"},
         {"o0 int -2147483648", "o0 int -2147483648"}},
        {"% 5", {"1 int -1", "0 int -2147483648", "1 int 0", "0 bang"}, {"o0 int 0", "o0 int 0"}},
        {"/ -1", {"0 int 7"}, {"o0 int -7"}},
    });
}

TEST(Operators, IntegerArithmeticWrapsAt32Bits) {
    // Results keep their low 32 bits: 65536 * 65536 is 2 to the power 32, which leaves 0. Shift
    // counts use only their low five bits, so 33 shifts by 1, -1 by 31 and 32 by 0. The right
    // shift carries the sign and rounds down, so -3 >> 1 is -2, where a division by 2 would give
    // -1.
    run_cases({
        {"+ 1", {"0 int 2147483647"}, {"o0 int -2147483648"}},
        {"- 1", {"0 int -2147483648"}, {"o0 int 2147483647"}},
        {"* 65536", {"0 int 65536"}, {"o0 int 0"}},
        {"* -1", {"0 int -2147483648"}, {"o0 int -2147483648"}},
        {"<< 33", {"0 int 1"}, {"o0 int 2"}},
        {"<< 31", {"0 int 3"}, {"o0 int -2147483648"}},
        {"<< -1", {"0 int 1"}, {"o0 int -2147483648"}},
        {">> 1", {"0 int -3"}, {"o0 int -2"}},
        {">> 32", {"0 int -3"}, {"o0 int -3"}},
    });
}

// A float at the left of an integer variant is truncated; NaN and values out of range become
// the most negative integer.
TEST(Operators, FloatsAtAnIntegerVariantAreTruncatedByTheConvention) {
    // Both 3e9 and -3e9 lie outside the 32-bit range and end at the same value. The right inlet
    // truncates too: 2.9 is stored as 2, and 1 + 2 gives 3. In the last row the variant stays
    // float although an int replaces 0.5, so the sum is sent as a float.
    run_cases({
        {"+ 0", {"0 float -2.9"}, {"o0 int -2"}},
        {"+ 0", {"0 float 3e9"}, {"o0 int -2147483648"}},
        {"+ 0", {"0 float -3e9"}, {"o0 int -2147483648"}},
        {"+ 0", {"0 float nan"}, {"o0 int -2147483648"}},
        {"+ 0", {"1 float 2.9", "0 int 1"}, {"o0 int 3"}},
        {"+ 0.5", {"1 int 2", "0 int 1"}, {"o0 float 3"}},
    });
}

TEST(Operators, ComparisonsAndLogicSendOneOrZero) {
    // The bitwise rows are the exception to one or zero, since they send the combined bits: 10 is
    // 1010 and 12 is 1100 in binary, giving 1000 (8) for & and 1110 (14) for |. For the logical
    // operators any nonzero value counts as true, hence 1 for -5.
    run_cases({
        {"== 3", {"0 int 3", "0 int 4"}, {"o0 int 1", "o0 int 0"}},
        {"!= 3", {"0 int 3", "0 int 4"}, {"o0 int 0", "o0 int 1"}},
        {">= 2.5", {"0 float 2.5", "0 float 2.4"}, {"o0 int 1", "o0 int 0"}},
        {"<= 2", {"0 int 2", "0 int 3"}, {"o0 int 1", "o0 int 0"}},
        {"< 2.5", {"0 float 2.4", "0 float 2.5"}, {"o0 int 1", "o0 int 0"}},
        {"> 2", {"0 int 3", "0 int 2"}, {"o0 int 1", "o0 int 0"}},
        {"== 0.5", {"0 float 0.5"}, {"o0 int 1"}},
        {"&& 2", {"0 int 3", "0 int 0"}, {"o0 int 1", "o0 int 0"}},
        {"|| 0", {"0 int 0", "0 int -5"}, {"o0 int 0", "o0 int 1"}},
        {"& 12", {"0 int 10"}, {"o0 int 8"}},
        {"| 12", {"0 int 10"}, {"o0 int 14"}},
    });
}

TEST(Operators, SetAndTheRightInletSendNothingAndBangRepeats) {
    // A silent step shows up as a missing record: three steps in the second row yield one output,
    // 5.5 - 0.5. In the last row the left operand was never set and counts as 0, so both bangs
    // send 0 * 4.
    run_cases({
        {"- 2", {"0 set 5", "0 bang"}, {"o0 int 3"}},
        {"- 2.", {"0 set 5.5", "1 float 0.5", "0 bang"}, {"o0 float 5"}},
        {"* 3", {"1 int 4", "0 bang", "0 bang"}, {"o0 int 0", "o0 int 0"}},
    });
}

// The runtime spreads a list: the second atom to the right inlet first, then the first atom.
TEST(Operators, AListAtTheLeftSetsBothOperands) {
    // With "3 4" the 4 must be stored before the 3 triggers, or the result would be 3 - 0 instead
    // of -1. The right operand then persists: after "3.5 1" a plain 10 gives 9. A zero arriving in
    // a list is treated as 1, so 12 / 0 sends 12.
    run_cases({
        {"- 0", {"0 list 3 4", "0 bang"}, {"o0 int -1", "o0 int -1"}},
        {"- 0.", {"0 list 3.5 1", "0 int 10"}, {"o0 float 2.5", "o0 float 9"}},
        {"/ 6", {"0 list 12 0"}, {"o0 int 12"}},
    });
}

TEST(Operators, UnknownNamesMakeNothing) {
    EXPECT_EQ(make_operator("+++ 1"), nullptr);
}

// The box namespace holds the integer class under each name; the float class has the same name.
TEST(Operators, ClassesAreRegisteredWithTheirHelpNames) {
    // The field floats tells whether a float argument makes a second variant; where it is false
    // the loop stops before trying one.
    struct Case {
        const char *name;
        const char *help;
        bool floats;
    };
    const Case cases[] = {
        {"+", "plus", true},        {"-", "minus", true},       {"*", "times", true},
        {"/", "div", true},         {">", "greaterthan", true}, {">=", "greaterthaneq", true},
        {"<", "lessthan", true},    {"<=", "lessthaneq", true}, {"==", "equals", true},
        {"!=", "notequals", true},  {"&", "bitand", false},     {"|", "bitor", false},
        {"&&", "logand", false},    {"||", "logor", false},     {"%", "modulo", true},
        {"<<", "shiftleft", false}, {">>", "shiftright", false}};
    for (const Case &c : cases) {
        ObjectPtr i = make_operator(std::string(c.name) + " 1");
        ASSERT_NE(i, nullptr) << c.name;
        t_class *registered = class_findbyname(gensym("box"), gensym(c.name));
        EXPECT_EQ(object_class(i.get()), registered) << c.name;
        EXPECT_EQ(object_classname(i.get()), gensym(c.name));
        char help[512]; // the lookup writes at most 511 characters
        EXPECT_EQ(nametab_lookupfilename(gensym(c.name), help), 1) << c.name;
        EXPECT_STREQ(help, c.help);
        if (!c.floats) continue;
        ObjectPtr f = make_operator(std::string(c.name) + " 1.5");
        ASSERT_NE(f, nullptr) << c.name;
        // The two variants can be told apart only by class pointer, because both report the same
        // class name.
        EXPECT_NE(object_class(f.get()), registered) << c.name;
        EXPECT_EQ(object_classname(f.get()), gensym(c.name));
    }
}

TEST(Operators, OutletsAreTypedByTheResult) {
    // The type follows the result and not the operands, so comparisons with a float argument still
    // have an int outlet.
    const std::pair<const char *, const char *> cases[] = {
        {"+ 1", "int"},   {"+ 1.5", "float"}, {"% 1.5", "float"}, {"/ 1.5", "float"},
        {"> 1.5", "int"}, {"!= 1.5", "int"},  {"<< 1", "int"}};
    for (const auto &[box, type] : cases) {
        ObjectPtr x = make_operator(box);
        ASSERT_NE(x, nullptr) << box;
        EXPECT_EQ(outlet_count(x.get()), 1) << box;
        EXPECT_EQ(inlet_count(x.get()), 2) << box;
        EXPECT_EQ(outlet_nth(x.get(), 0)->o_type, gensym(type)) << box;
    }
}

// A box whose text the operator reads for its outlet's help text.
class TextBox {
  public:
    explicit TextBox(const std::string &text) {
        // The class is made once and shared by every TextBox.
        static t_class *c = [] {
            t_class *k = class_new("objtest_textbox", nullptr, nullptr, sizeof(t_jbox), nullptr, 0);
            k->c_flags |= CLASS_FLAG_BOX;
            return k;
        }();
        std::vector<t_atom> atoms = atoms_of(text);
        text_ = atombuf_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
        box_ = static_cast<t_jbox *>(object_alloc(c));
        // The box stores the address of the member text_, not the buffer itself, so a TextBox must
        // stay where it was built for as long as its box is in use.
        box_->b_text = reinterpret_cast<void **>(&text_);
    }
    ~TextBox() {
        // The box is freed before the text it points to.
        object_free(box_);
        atombuf_free(text_);
    }
    t_object *object() { return &box_->b_ob; }

  private:
    t_atombuf *text_;
    t_jbox *box_;
};

// The error names the box being made: the object bound to "#B".
TEST(Operators, IntegerOnlyOperatorsRefuseAFloatArgument) {
    TextBox box("& 1.5");
    t_symbol *current = gensym("#B");
    // The symbol is shared by everything that looks up "#B", so its previous binding is kept and
    // put back after the loop.
    t_object *outer = current->s_thing;
    current->s_thing = box.object();
    for (const char *name : {"&", "|", "&&", "||", "<<", ">>"}) {
        // A new capture for each operator makes the count of one line apply to that operator
        // alone.
        ConsoleCapture capture;
        EXPECT_EQ(make_operator(std::string(name) + " 1.5"), nullptr) << name;
        ASSERT_EQ(capture.lines().size(), 1u) << name;
        EXPECT_EQ(capture.lines()[0].text, "int only");
        EXPECT_EQ(capture.lines()[0].kind, 1);
        EXPECT_EQ(capture.lines()[0].object, box.object());
        EXPECT_NE(make_operator(std::string(name) + " 1"), nullptr) << name;
    }
    current->s_thing = outer;
}

TEST(Operators, AssistNamesTheOperandsAndTheOperatorOfTheBox) {
    ObjectPtr x = make_operator("* 2");
    EXPECT_EQ(assist_text(x.get(), 1, 0), "Set Left Operand, Trigger the Calculation");
    EXPECT_EQ(assist_text(x.get(), 1, 1), "Set Right Operand");
    // There is no third inlet. The helper's buffer starts as "unset", so the empty result shows
    // that the method did write to it.
    EXPECT_EQ(assist_text(x.get(), 1, 2), "");
    EXPECT_EQ(assist_text(x.get(), 2, 0), "Result");
    TextBox box("* 2");
    object_obex_store(x.get(), gensym("#B"), box.object());
    EXPECT_EQ(assist_text(x.get(), 2, 0), "Result = Left * Right");
    TextBox empty("");
    object_obex_store(x.get(), gensym("#B"), empty.object());
    EXPECT_EQ(assist_text(x.get(), 2, 0), "Result");
    // x was declared first and is destroyed last, after both text boxes, so the link is dropped
    // before the box it names goes away.
    object_obex_store(x.get(), gensym("#B"), nullptr);
}

TEST(Operators, OnlyTheLeftInletIsHot) {
    for (const char *box : {"+ 1", "+ 1.5"}) {
        ObjectPtr x = make_operator(box);
        // The helper answers -1 without an "inletinfo" method, so expecting 0 also proves that the
        // method exists.
        EXPECT_EQ(inlet_coldness(x.get(), 0), 0) << box;
        EXPECT_EQ(inlet_coldness(x.get(), 1), 1) << box;
    }
}

} // namespace
