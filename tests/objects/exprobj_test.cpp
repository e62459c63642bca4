// expr and if box tests: inlets made from the variables, what each message stores and sends,
// the then/else/out2/send forms of "if", dollar arguments, assist texts and failed creations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_expr.h"

namespace {

// Receives what an outlet sends and keeps it as text: "int 3", "float 0.5", "big", "list 1 a".
struct t_recorder {
    // The object header stands first, so the pointer object_alloc returns can be used as a
    // t_recorder, and &r->ob can be handed out as the object itself.
    t_object ob;
    // Borrowed, not owned: it points into the fixture's logs_. It has to be set before the first
    // message arrives, because record() dereferences it unchecked.
    std::vector<std::string> *log;
};

// "%g" drops trailing zeros, so 44.0 reads "44" and 2.25 reads "2.25", while -0.0 keeps its sign
// as "-0". Inside a list a float 3 and an int 3 therefore look the same; for a single number the
// "int " or "float " prefix added by the methods below tells them apart.
std::string atom_text(const t_atom &a) {
    char buf[64];
    switch (a.a_type) {
    case ATOM_LONG: return std::to_string(a.a_value.w_long);
    case ATOM_FLOAT: std::snprintf(buf, sizeof buf, "%g", a.a_value.w_float); return buf;
    case ATOM_SYM: return a.a_value.w_sym->s_name;
    default: return "?";
    }
}

void record(t_recorder *x, const std::string &text) {
    x->log->push_back(text);
}

void rec_bang(t_recorder *x) {
    record(x, "bang");
}

void rec_int(t_recorder *x, t_atom_long n) {
    record(x, "int " + std::to_string(n));
}

// Goes through an atom so that a single float is written in the same format as one inside a list.
void rec_float(t_recorder *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    record(x, "float " + atom_text(a));
}

// Serves both "list" and "anything". The selector opens the text, so a list of 2.5, foo and 4 is
// kept as "list 2.5 foo 4" and a bare word as that word alone.
void rec_anything(t_recorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string text = s->s_name;
    for (t_atom_long i = 0; i < argc; i++)
        text += " " + atom_text(argv[i]);
    record(x, text);
}

// The class is built on the first call and kept in a static, so the recorders of all tests share
// one class.
t_class *recorder_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("exprtest_recorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
        class_addmethod(k, as_method(rec_bang), "bang", 0);
        class_addmethod(k, as_method(rec_int), "int", ATOM_LONG, 0);
        class_addmethod(k, as_method(rec_float), "float", ATOM_FLOAT, 0);
        class_addmethod(k, as_method(rec_anything), "list", ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(rec_anything), "anything", ATOM_LISTARGS, 0);
        return k;
    }();
    return c;
}

// The box text as atoms, split at blanks: integers and numbers with a "." as numbers, the rest
// as symbols (so quoted names keep their quotes, as the expression needs).
std::vector<t_atom> atoms_of(const std::string &text) {
    std::vector<t_atom> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        char *end = nullptr;
        // A word counts as an integer if strtol consumes it to its end. "10" does; "2.5" stops at
        // the point and "$i1" at once, so both go on to the float check.
        long n = std::strtol(word.c_str(), &end, 10);
        if (!*end) {
            out.push_back(along(static_cast<t_atom_long>(n)));
            continue;
        }
        float f = std::strtof(word.c_str(), &end);
        // The "." is required because strtof also accepts words such as "inf", "nan" or "1e3",
        // which must stay symbols here.
        out.push_back(!*end && word.find('.') != std::string::npos ? afloat(f)
                                                                   : asym(word.c_str()));
    }
    return out;
}

// Makes boxes from their text, connects recorders to them and frees both after each test. A test
// sends messages with send() or send_inlet() and then compares logs_ with the expected lines.
class BoxTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Freed from back to front. Boxes are appended and recorders are put at the front, so each
        // box goes before the recorders: after making x and listening twice, made_ is r1, r0, x,
        // and x is freed first.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
    }
    t_object *make(void *(*creator)(t_symbol *, t_ptr_int, t_atom *), const char *name,
                   const std::string &text) {
        std::vector<t_atom> av = atoms_of(text);
        auto *x = static_cast<t_object *>(
            creator(gensym(name), static_cast<t_ptr_int>(av.size()), av.data()));
        // A failed creation gives null and leaves nothing to free, so the failure tests can go
        // through the same helper.
        if (x) made_.push_back(x);
        return x;
    }
    t_object *expr(const std::string &text) { return make(exprobj_new, "expr", text); }
    t_object *cond(const std::string &text) { return make(if_new, "if", text); }
    // A recorder connected to outlet n of x; its log is logs_[log], logs_[n] by default.
    void listen(t_object *x, int n, int log = -1) {
        auto *r = static_cast<t_recorder *>(object_alloc(recorder_class()));
        // logs_ has two entries, so the index chosen here must be 0 or 1. listen(evaluated, 0, 1)
        // records outlet 0 into logs_[1], which keeps two boxes apart.
        r->log = &logs_[log < 0 ? n : log];
        made_.insert(made_.begin(), &r->ob);
        // A fatal assertion in a helper ends just the helper; the calling test goes on with its
        // next line.
        ASSERT_EQ(outlet_add(outlet_nth(x, n), &r->ob), 0);
    }
    // Binds the recorder to a name instead of an outlet. TearDown frees the recorder but does not
    // unbind it, so the test has to clear s_thing itself.
    t_object *bound_recorder(const char *name, int n) {
        auto *r = static_cast<t_recorder *>(object_alloc(recorder_class()));
        r->log = &logs_[n];
        made_.insert(made_.begin(), &r->ob);
        gensym(name)->s_thing = &r->ob;
        return &r->ob;
    }
    // The arguments are taken by value, so typedmess works on a copy and a caller can send the
    // same vector to several boxes.
    static void send(t_object *x, const char *selector, std::vector<t_atom> args = {}) {
        typedmess(x, gensym(selector), static_cast<short>(args.size()), args.data());
    }
    // Sends through inlet n (0 the object itself).
    static void send_inlet(t_object *x, int n, const char *selector, std::vector<t_atom> args) {
        // Inlets count from 0 but variables from 1, so inlet n feeds variable n + 1: send_inlet(y,
        // 1, ...) sets $i2.
        auto *target = n ? reinterpret_cast<t_object *>(inlet_nth(x, n)) : x;
        send(target, selector, args);
    }
    static std::string assist(t_object *x, t_atom_long msg, t_atom_long index) {
        // Starts empty, so a box that writes no text yields an empty string instead of leftover
        // bytes.
        char text[512] = "";
        object_method(x, gensym("assist"), nullptr, msg, index, text);
        return text;
    }

    // One log for each outlet of a box, or one for each of two boxes being compared.
    std::vector<std::string> logs_[2];

  private:
    std::vector<t_object *> made_;
};

using Log = std::vector<std::string>;

TEST_F(BoxTest, ExprMakesAnInletForEveryVariableUpToTheHighestNamed) {
    t_object *x = expr("$i1 + $f3");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(outlet_count(x), 1);
    listen(x, 0);
    // The unnamed second inlet takes ints as "in1" and ignores them.
    send_inlet(x, 1, "int", {along(5)});
    send_inlet(x, 2, "float", {afloat(0.25f)});
    send(x, "int", {along(2)});
    EXPECT_EQ(logs_[0], (Log{"float 2.25"}));
    t_object *y = expr("$i1 + $i2 * 10 + $f3");
    listen(y, 0);
    logs_[0].clear();
    // An integer slot truncates: 4.9 is stored as 4 and the 1.5 below as 1. The result is 1 + 4 *
    // 10 + 3 = 44, a float because $f3 takes part.
    send_inlet(y, 1, "float", {afloat(4.9f)});
    send_inlet(y, 2, "int", {along(3)});
    send(y, "float", {afloat(1.5f)});
    EXPECT_EQ(logs_[0], (Log{"float 44"}));
}

// Even without variables the box keeps its left inlet. The 7 and the 2.5 have no slot to land in;
// they merely trigger the evaluation, which gives 2 each time.
TEST_F(BoxTest, ExprWithoutVariablesOutputsOnEveryHit) {
    t_object *x = expr("1 + 1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 1);
    listen(x, 0);
    send(x, "bang");
    send(x, "int", {along(7)});
    send(x, "float", {afloat(2.5f)});
    EXPECT_EQ(logs_[0], (Log{"int 2", "int 2", "int 2"}));
}

TEST_F(BoxTest, ExprConvertsIntoTheKindOfEachSlot) {
    t_object *f = expr("$f1 * 2");
    t_object *i = expr("$i1 * 2");
    listen(f, 0);
    send(f, "int", {along(3)});
    EXPECT_EQ(logs_[0], (Log{"float 6"}));
    logs_[0].clear();
    listen(i, 0);
    send(i, "float", {afloat(2.7f)});
    // Truncation is toward zero: -2.7 becomes -2 and the result -4, where rounding down would give
    // -6.
    send(i, "float", {afloat(-2.7f)});
    EXPECT_EQ(logs_[0], (Log{"int 4", "int -4"}));
}

// expr_eval turns the slots it gets no atom for into integer slots holding 0; an inlet's number
// never reaches such a slot again, so later evaluations still see 0 there.
TEST_F(BoxTest, ExprEvalOnABoxLeavesTheSlotsItClearedToItself) {
    ConsoleCapture capture;
    t_object *o = expr("$i1 + $i2");
    ASSERT_NE(o, nullptr);
    auto *x = reinterpret_cast<t_expr *>(o);
    std::vector<t_atom> in = {along(3), along(4)};
    t_atom r;
    send(o, "in1", {along(10)});
    // One atom for two slots: $i1 becomes 3, and $i2 is cleared, so the 10 stored just before does
    // not count and the sum is 3.
    ASSERT_EQ(expr_eval(x, 1, in.data(), &r), 1);
    EXPECT_EQ(r.a_value.w_long, 3);
    // This second "in1" is the one refused, which accounts for the single error expected at the
    // end; the first came while the slot still belonged to the inlet.
    send(o, "in1", {along(10)});
    ASSERT_EQ(expr_eval(x, 1, in.data(), &r), 1);
    EXPECT_EQ(r.a_value.w_long, 3);
    // Atoms passed to expr_eval still fill the cleared slot, 3 + 4 = 7, but the 4 is not kept: the
    // next call with one atom gives 3 again.
    ASSERT_EQ(expr_eval(x, 2, in.data(), &r), 1);
    EXPECT_EQ(r.a_value.w_long, 7);
    ASSERT_EQ(expr_eval(x, 1, in.data(), &r), 1);
    EXPECT_EQ(r.a_value.w_long, 3);
    EXPECT_EQ(capture.texts(), (Log{"expr_integer: bad type for inlet 2"}));
}

TEST_F(BoxTest, ExprTableInletTakesTheNameAndOutputsOnlyWhenTheLeftInletIsHit) {
    ConsoleCapture capture;
    // No table has the name sent below. size() then counts as 0 without posting anything, so 4 + 0
    // gives "int 4".
    t_object *x = expr("$i1 + size(\"$s2\")");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 2);
    listen(x, 0);
    send_inlet(x, 1, "symbol", {asym("exprobjtest_none")});
    EXPECT_TRUE(logs_[0].empty());
    send(x, "int", {along(4)});
    EXPECT_EQ(logs_[0], (Log{"int 4"}));
    // Messages of the wrong kind for a slot.
    send(x, "ft1", {afloat(1.0f)});
    send(x, "in1", {along(1)});
    send(x, "sm1", {along(1)});
    EXPECT_EQ(capture.texts(),
              (Log{"expr_flt: bad type for inlet 2", "expr_integer: bad type for inlet 2",
                   "list: inlet 2 expects a symbol"}));
}

TEST_F(BoxTest, ExprSymbolAndSetStoreTheLeftTableSlot) {
    ConsoleCapture capture;
    t_object *x = expr("$s1[0]");
    ASSERT_NE(x, nullptr);
    listen(x, 0);
    // Both messages are refused for carrying a number, but "symbol" also evaluates while "set"
    // just stores. The third line comes from that evaluation, which still finds no name in the
    // slot.
    send(x, "set", {along(3)});
    send(x, "symbol", {along(3)});
    EXPECT_EQ(capture.texts(), (Log{"list: inlet 1 expects a symbol",
                                    "list: inlet 1 expects a symbol", "no string for inlet 0"}));
    capture.clear();
    // A proper name is stored silently; the missing table is reported when the bang evaluates, and
    // no result is sent.
    send(x, "set", {asym("exprobjtest_none")});
    send(x, "bang");
    EXPECT_EQ(capture.texts(), (Log{"no such table \"exprobjtest_none\""}));
    EXPECT_TRUE(logs_[0].empty());
}

// The division is reported and leaves the dividend, so 5 / 0 sends 5 instead of suppressing the
// output.
TEST_F(BoxTest, ExprDivisionByZeroStillOutputs) {
    ConsoleCapture capture;
    t_object *x = expr("5 / $i1");
    listen(x, 0);
    send(x, "int", {along(0)});
    EXPECT_EQ(logs_[0], (Log{"int 5"}));
    EXPECT_EQ(capture.texts(), (Log{"divide by zero detected"}));
}

// With two strings as operands min() yields neither an int nor a float. The report starts with the
// message that caused the evaluation, here "bang".
TEST_F(BoxTest, ExprReportsAResultThatIsNoNumberAndSendsNothing) {
    ConsoleCapture capture;
    t_object *x = expr("min(\"a\", \"b\")");
    ASSERT_NE(x, nullptr);
    listen(x, 0);
    send(x, "bang");
    EXPECT_TRUE(logs_[0].empty());
    EXPECT_EQ(capture.texts(), (Log{"bang: unrecognized result 7"}));
}

TEST_F(BoxTest, ExprCreationFailuresMakeNoObject) {
    struct {
        const char *text;
        Log lines;
    } cases[] = {
        {"", {"missing an expression"}},
        {"1 +", {"missing operand", "+", ""}},
        {"foo(2)", {"function foo not found"}},
    };
    for (const auto &c : cases) {
        // A fresh capture for each case, so the lines of one failure do not run into the next.
        ConsoleCapture capture;
        EXPECT_EQ(expr(c.text), nullptr) << c.text;
        EXPECT_EQ(capture.texts(), c.lines) << c.text;
    }
    ConsoleCapture capture;
    // Not every complaint stops the creation: this variable is reported, yet the box is made, and
    // its number 2 adds no second inlet.
    t_object *x = expr("$~2 + 1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 1);
    EXPECT_EQ(capture.texts(), (Log{"bad type (14) inlet = 1\n"}));
}

// For inlets (first number 1) the leftmost text also describes the box, while the others list just
// the variables that share the inlet's number. For outlets the first number is 2.
TEST_F(BoxTest, ExprAssistTexts) {
    t_object *x = expr("$i1 + $i2");
    EXPECT_EQ(assist(x, 1, 0), " Evaluate Expression, int $i1, float $f1, table $s1");
    EXPECT_EQ(assist(x, 1, 1), "int $i2, float $f2, table $s2");
    EXPECT_EQ(assist(x, 2, 0), " Expression Result");
}

TEST_F(BoxTest, IfSendsTheThenOrElseMessage) {
    t_object *x = cond("$i1 > 10 then big else small");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(outlet_count(x), 1);
    EXPECT_EQ(inlet_count(x), 1);
    listen(x, 0);
    send(x, "int", {along(11)});
    send(x, "int", {along(5)});
    // The bang evaluates the stored 5 again, so "small" comes twice.
    send(x, "bang");
    EXPECT_EQ(logs_[0], (Log{"big", "small", "small"}));
}

TEST_F(BoxTest, IfOut2GoesToTheSecondOutlet) {
    t_object *x = cond("$i1 then out2 $i1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(outlet_count(x), 2);
    listen(x, 0);
    listen(x, 1);
    send(x, "int", {along(7)});
    // A false condition without an else part sends nothing, so logs_[1] keeps just the 7.
    send(x, "int", {along(0)});
    EXPECT_TRUE(logs_[0].empty());
    EXPECT_EQ(logs_[1], (Log{"int 7"}));

    // An out2 in either branch is enough for the second outlet.
    t_object *y = cond("$i1 then a else out2 b");
    EXPECT_EQ(outlet_count(y), 2);
}

TEST_F(BoxTest, IfSendReachesANamedReceiverAndMakesNoOutlet) {
    bound_recorder("exprobjtest_foo", 0);
    t_object *x = cond("$i1 then send exprobjtest_foo bang");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(outlet_count(x), 0);
    send(x, "int", {along(1)});
    send(x, "int", {along(0)});
    EXPECT_EQ(logs_[0], (Log{"bang"}));
    struct {
        const char *text;
        t_atom_long outlets;
    } shapes[] = {
        {"1 then send exprobjtest_foo bang else send exprobjtest_foo 1", 0},
        {"1 then send exprobjtest_foo bang else x", 1},
        {"1 then send exprobjtest_foo bang else out2 x", 2},
        {"1 then", 1},
        {"1 then x else", 1},
    };
    for (const auto &s : shapes) {
        t_object *y = cond(s.text);
        ASSERT_NE(y, nullptr) << s.text;
        EXPECT_EQ(outlet_count(y), s.outlets) << s.text;
    }
    // The symbol outlives the test, so it must let go of the recorder before TearDown frees it.
    gensym("exprobjtest_foo")->s_thing = nullptr;
}

TEST_F(BoxTest, IfFloatConditionIsTrueWhenItsBitsAreNot0) {
    t_object *x = cond("$f1 then $f1");
    listen(x, 0);
    send(x, "float", {afloat(0.5f)});
    send(x, "float", {afloat(0.0f)});
    // -0.0 compares equal to 0 but has its sign bit set, so it counts as true and is sent, while
    // the 0.0 above is false.
    send(x, "float", {afloat(-0.0f)});
    EXPECT_EQ(logs_[0], (Log{"float 0.5", "float -0"}));
}

TEST_F(BoxTest, IfDollarArgumentsNameInletsAndFillTheMessage) {
    ConsoleCapture capture;
    // Variables in the message make inlets just as those in the condition do: $s3 brings the count
    // to three.
    t_object *x = cond("$i1 then $f2 $s3 $i1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    listen(x, 0);
    send_inlet(x, 1, "float", {afloat(2.5f)});
    send_inlet(x, 2, "symbol", {asym("foo")});
    send(x, "int", {along(4)});
    EXPECT_EQ(logs_[0], (Log{"list 2.5 foo 4"}));
    // A long reaching the float inlet is converted; ints reach it as "ft1".
    send(x, "set", {along(1), along(3), asym("bar")});
    send(x, "bang");
    EXPECT_EQ(logs_[0].back(), "list 3 bar 1");
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(BoxTest, IfStoreRuleConvertsOrRefuses) {
    ConsoleCapture capture;
    t_object *x = cond("$i1 then $i1");
    listen(x, 0);
    send(x, "set", {afloat(1.5f)});
    send(x, "bang");
    // The refused symbol leaves the slot as it was, so the second bang sends the earlier 1 again.
    // That 1 is the 1.5 after truncation.
    send(x, "set", {asym("foo")});
    send(x, "bang");
    EXPECT_EQ(logs_[0], (Log{"int 1", "int 1"}));
    EXPECT_EQ(capture.texts(), (Log{"type conflict, 0, if 1, in 3"}));
    // Inlet numbers above 9 are ignored.
    capture.clear();
    // Counted from 0, "in9" means the tenth inlet, the same one the tenth atom of the "set" below
    // would reach. Both are dropped without a report.
    send(x, "in9", {along(3)});
    send(x, "set",
         {along(1), along(2), along(3), along(4), along(5), along(6), along(7), along(8), along(9),
          along(10)});
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(BoxTest, IfSymbolInletWithoutASymbolSendsTheEmptySymbol) {
    t_object *x = cond("1 then $s1");
    ASSERT_NE(x, nullptr);
    listen(x, 0);
    send(x, "bang");
    // A message is sent all the same: the recorder takes its selector as the whole text, so the
    // log gains one entry.
    EXPECT_EQ(logs_[0], (Log{""}));
}

// A message that goes straight to its outlet arrives as the evaluator would send it: each
// message beside the same one ended by a comma, which only the evaluator takes. The inlets are set
// to the values given, then the box is banged.
TEST_F(BoxTest, IfMessagesSentStraightArriveAsEvaluatedOnes) {
    struct Case {
        const char *message;
        std::vector<t_atom> second; // the value of inlet 2, when one is set
    };
    const Case cases[] = {
        {"$i1", {}},
        {"7", {}},
        {"2.5", {}},
        {"$i1 2", {}},
        {"2.5 x", {}},
        {"bang", {}},
        {"x", {}},
        {"int 3", {}},
        {"float 4", {}},
        {"list a b", {}},
        {"set $i1 x", {}},
        {"#f1", {}},
        {"a #i2 x", {}},
        {"x $s2", {}},
        {"$f2", {afloat(2.5)}},
        {"$f2 $i1", {afloat(2.5)}},
        {"$s2 $i1", {asym("foo")}},
        {"$s2", {asym("bang")}},
        {"$s2 5", {asym("int")}},
    };
    for (const Case &c : cases) {
        logs_[0].clear();
        logs_[1].clear();
        t_object *direct = cond(std::string("$i1 then ") + c.message);
        // The comma stands after a blank, so atoms_of makes it a symbol of its own.
        t_object *evaluated = cond(std::string("$i1 then ") + c.message + " ,");
        ASSERT_NE(direct, nullptr) << c.message;
        ASSERT_NE(evaluated, nullptr) << c.message;
        listen(direct, 0, 0);
        listen(evaluated, 0, 1);
        // The 3 goes to inlet 1 and makes the condition true in both boxes; the value for inlet 2,
        // if the case has one, follows it.
        std::vector<t_atom> values = {along(3)};
        values.insert(values.end(), c.second.begin(), c.second.end());
        for (t_object *x : {direct, evaluated}) {
            send(x, "set", values);
            send(x, "bang");
        }
        // Without this check two boxes that both sent nothing would pass as equal.
        EXPECT_FALSE(logs_[1].empty()) << c.message;
        EXPECT_EQ(logs_[0], logs_[1]) << c.message;
    }
}

TEST_F(BoxTest, IfCreationFailures) {
    ConsoleCapture capture;
    EXPECT_EQ(cond("$i1 > 1 big"), nullptr);
    EXPECT_EQ(capture.texts(), (Log{"if: missing then"}));
    capture.clear();
    // The expression reports its own three lines first, then the box adds a fourth that quotes the
    // text up to "then".
    EXPECT_EQ(cond("1 + then x"), nullptr);
    EXPECT_EQ(capture.texts(), (Log{"missing operand", "+", "", "bad expression 1 + "}));
}

TEST_F(BoxTest, IfAssistTexts) {
    t_object *x = cond("$i1 + $i2 then out2 a");
    EXPECT_EQ(assist(x, 1, 1), "int = $i2, float = $f2");
    // out2 gives this box its second outlet, so outlet index 1 has a text to ask for.
    EXPECT_EQ(assist(x, 2, 0), " Message Following \"then\" or \"else\"");
    EXPECT_EQ(assist(x, 2, 1), " Message if \"out2\" Follows then or else");
}

} // namespace
