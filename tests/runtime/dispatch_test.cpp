// dispatch tests: typed calls and their argument conversion, lookup fallbacks, native calls,
// typed-atom calls, the object-creator and the video/matrix bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "app/app_init.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Carries a call's arguments from the probe functions back to the test that sent the message. The
// count starts at -1 so that a list method called with no atoms, which stores 0, can be told from
// one that did not run.
struct Received {
    int calls = 0;
    t_object *self = nullptr;
    t_atom_long longs[7] = {};
    double reals[7] = {};
    t_symbol *sym = nullptr;
    t_object *obj = nullptr;
    t_symbol *selector = nullptr;
    t_atom_long count = -1;
    t_atom *atoms = nullptr;
};

// Shared by the probes and the tests. The fixture resets it before a test; a test that counts
// calls more than once, or that does not use the fixture, has to reset it itself. The obj member
// is also an input: probe_decorated answers with it.
Received g_got;

// Returning x lets a test tell a completed call (x) from a refused one (nullptr).
void *probe_pair(t_object *x, t_atom_long a, double b) {
    g_got.calls++;
    g_got.self = x;
    g_got.longs[0] = a;
    g_got.reals[0] = b;
    return x;
}

void *probe_sixone(t_object *x, double a, double b, double c, double d, double e, double f,
                   t_atom_long n) {
    g_got.calls++;
    g_got.self = x;
    double reals[] = {a, b, c, d, e, f};
    std::memcpy(g_got.reals, reals, sizeof reals);
    g_got.longs[0] = n;
    return x;
}

// The parameters stay unnamed because the call is expected to be refused; the counter is enough to
// show whether it ran.
void *probe_seven(t_object *x, double, double, double, double, double, double, double) {
    g_got.calls++;
    return x;
}

// Values are stored by kind, not by parameter position: a, d and g go to longs[0] to longs[2], b
// and e to reals[0] and reals[1].
void *probe_mixed(t_object *x, t_atom_long a, double b, t_symbol *c, t_atom_long d, double e,
                  t_object *f, t_atom_long g) {
    g_got.calls++;
    g_got.self = x;
    g_got.longs[0] = a;
    g_got.reals[0] = b;
    g_got.sym = c;
    g_got.longs[1] = d;
    g_got.reals[1] = e;
    g_got.obj = f;
    g_got.longs[2] = g;
    return x;
}

void *probe_longs(t_object *x, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d,
                  t_atom_long e, t_atom_long f, t_atom_long g) {
    g_got.calls++;
    g_got.self = x;
    t_atom_long longs[] = {a, b, c, d, e, f, g};
    std::memcpy(g_got.longs, longs, sizeof longs);
    return x;
}

// Registered twice, as "obj" with an object parameter and as "symb" with a symbol parameter. The
// one "symb" call in the tests must be refused, so a symbol does not arrive here as an object.
void *probe_obj(t_object *x, t_object *o) {
    g_got.calls++;
    g_got.obj = o;
    return x;
}

void *probe_opt(t_object *x, t_atom_long a, double b, t_symbol *c) {
    g_got.calls++;
    g_got.longs[0] = a;
    g_got.reals[0] = b;
    g_got.sym = c;
    return x;
}

void *probe_list(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    g_got.calls++;
    g_got.self = x;
    g_got.selector = s;
    g_got.count = ac;
    g_got.atoms = av;
    // The first atom is read only if there is one: "tail" with a single atom calls this with ac 0.
    if (ac > 0) g_got.longs[0] = atom_getlong(av);
    return x;
}

// Answers in two ways so that they can be told apart: rv gets ten times the atom count, and the
// return value is a fixed 7. Two atoms give 20 in rv and 7 as the result.
void *probe_result(t_object *, t_symbol *, t_atom_long ac, t_atom *, t_atom *rv) {
    g_got.calls++;
    atom_setlong(rv, ac * 10);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(7));
}

// Takes raw words with no atom conversion. The sum as return value shows that both words arrived,
// for example 40 and 2 give 42.
void *probe_words(t_object *x, t_ptr_int a, t_ptr_int b) {
    g_got.calls++;
    g_got.self = x;
    g_got.longs[0] = static_cast<t_atom_long>(a);
    g_got.longs[1] = static_cast<t_atom_long>(b);
    return reinterpret_cast<void *>(a + b);
}

// Has no object parameter, unlike the probes, so it fits only calls that leave the object out.
// Weighting a by 100 exposes the order: 30 and 12 give 3012, swapped they would give 1230.
void *make_two(t_ptr_int a, t_ptr_int b) {
    g_got.calls++;
    return reinterpret_cast<void *>(a * 100 + b);
}

// Lets the test choose where a message is forwarded, by setting g_got.obj before the call.
t_object *probe_decorated(t_object *, t_symbol *) {
    return g_got.obj;
}

// Counts in the same counter as the message probes, so freeing a probe object adds a call. A test
// that frees one before checking calls must reset g_got in between.
void probe_free(t_object *) {
    g_got.calls++;
}

// Short forms for the signatures below, where a list of type codes ends with 0.
constexpr int L = ATOM_LONG, F = ATOM_FLOAT, S = ATOM_SYM, O = ATOM_OBJ;

// The static is initialised by the lambda on the first call, so the class is built and registered
// once and shared by the tests. It must therefore not be freed by a test.
t_class *probe_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("dtest_probe", nullptr, as_method(probe_free), sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(probe_pair), "pair", L, ATOM_FLOAT_OPT, 0);
        class_addmethod(k, as_method(probe_sixone), "sixone", F, F, F, F, F, F, L, 0);
        class_addmethod(k, as_method(probe_seven), "seven", F, F, F, F, F, F, F, 0);
        class_addmethod(k, as_method(probe_mixed), "mixed", L, F, S, L, F, O, L, 0);
        class_addmethod(k, as_method(probe_longs), "longs", L, L, L, L, L, L, L, 0);
        class_addmethod(k, as_method(probe_obj), "obj", O, 0);
        class_addmethod(k, as_method(probe_obj), "symb", S, 0);
        class_addmethod(k, as_method(probe_opt), "opt", ATOM_LONG_OPT, ATOM_FLOAT_OPT, ATOM_SYM_OPT,
                        0);
        class_addmethod(k, as_method(probe_list), "set", ATOM_LISTARGS, 0);
        // Same function as "set", but the leading long takes one atom off the list before the rest
        // is handed over.
        class_addmethod(k, as_method(probe_list), "tail", L, ATOM_LISTARGS, 0);
        class_addmethod(k, as_method(probe_result), "result", ATOM_LISTRESULT, 0);
        class_addmethod(k, as_method(probe_words), "words", ATOM_CCALL, 0);
        // The plain entry says nothing about argument types. The typed wrapper added next under
        // the same name supplies them, so a message made of atoms can still be converted.
        class_addmethod(k, as_method(probe_pair), "cant", ATOM_CCALL, 0);
        class_addtypedwrapper(k, as_method(probe_pair), "cant", L, ATOM_FLOAT_OPT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A class without "anything", attributes or decorator.
t_class *plain_class() {
    static t_class *c = [] {
        t_class *k = class_new("dtest_plain", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Has no method but "decorator", so a message such as "words" can succeed only if it is passed on
// to the object the decorator returns.
t_class *decorated_class() {
    static t_class *c = [] {
        t_class *k = class_new("dtest_decorated", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(probe_decorated), "decorator", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Gives a test a fresh probe object x and empty records. The test must leave x alive, since
// TearDown frees it.
class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_got = Received{};
        // The recorder log is shared between tests too; tests that expect exactly one entry depend
        // on this.
        recorder_log().clear();
        x = static_cast<t_object *>(object_alloc(probe_class()));
    }
    void TearDown() override { object_free(x); }

    // Takes the atoms by value to have a writable array for typedmess. The count is narrowed to
    // short, so lists beyond 32767 atoms have to go through another call.
    void *send(const char *selector, std::vector<t_atom> atoms) {
        return typedmess(x, gensym(selector), static_cast<short>(atoms.size()), atoms.data());
    }

    t_object *x = nullptr;
};

TEST_F(DispatchTest, OptionalFloatDefaultsAndExtraArgumentsWarn) {
    ConsoleCapture capture;
    EXPECT_EQ(send("pair", {along(3)}), x);
    EXPECT_EQ(g_got.self, x);
    EXPECT_EQ(g_got.longs[0], 3);
    EXPECT_EQ(g_got.reals[0], 0.0);
    send("pair", {along(3), afloat(1.5)});
    EXPECT_EQ(g_got.reals[0], 1.5);
    // Leaving out the optional float and giving both arguments are equally silent; a line here
    // would also spoil the count of one below.
    EXPECT_TRUE(capture.lines().empty());
    g_got = Received{};
    // The third atom is dropped, not fatal: the method runs once with the first two, and one
    // warning names the class and the message.
    send("pair", {along(3), afloat(1.5), along(7)});
    EXPECT_EQ(g_got.calls, 1);
    EXPECT_EQ(g_got.longs[0], 3);
    EXPECT_EQ(g_got.reals[0], 1.5);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_WARNING);
    EXPECT_EQ(capture.lines()[0].text, "dtest_probe: extra arguments for message \"pair\"");
}

// Seven doubles take 7 * 8 = 56 bytes of arguments. The refusal must come before the call, hence
// the zero counter, and must be an error tied to the object.
TEST_F(DispatchTest, FrameOfFiftySixBytesIsRefused) {
    ConsoleCapture capture;
    std::vector<t_atom> seven(7, afloat(2.5));
    EXPECT_EQ(send("seven", seven), nullptr);
    EXPECT_EQ(g_got.calls, 0);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_ERROR);
    EXPECT_EQ(capture.lines()[0].object, x);
    EXPECT_EQ(capture.lines()[0].text, "message too long (\"seven\")");

    // Also seven arguments, but the last is a long, and this one must get through. So the limit is
    // on the size of the arguments, not on their number.
    std::vector<t_atom> sixone = {afloat(1), afloat(2), afloat(3), afloat(4),
                                  afloat(5), afloat(6), along(-7)};
    EXPECT_EQ(send("sixone", sixone), x);
    EXPECT_EQ(g_got.calls, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_got.reals[i], i + 1.0);
    EXPECT_EQ(g_got.longs[0], -7);
}

TEST_F(DispatchTest, MixedParametersArriveInDeclarationOrder) {
    t_object *other = recorder_new();
    // The atoms do not all match the declared types: the long 5 goes to a float parameter and
    // arrives as 5.0, and -6.9 goes to a long and is cut towards zero to -6.
    send("mixed",
         {along(-1), afloat(2.25), asym("abc"), along(4), along(5), aobj(other), afloat(-6.9)});
    EXPECT_EQ(g_got.calls, 1);
    EXPECT_EQ(g_got.longs[0], -1);
    EXPECT_EQ(g_got.reals[0], 2.25);
    EXPECT_EQ(g_got.sym, gensym("abc"));
    EXPECT_EQ(g_got.longs[1], 4);
    EXPECT_EQ(g_got.reals[1], 5.0);
    EXPECT_EQ(g_got.obj, other);
    EXPECT_EQ(g_got.longs[2], -6);

    // Seven longs must pass although seven doubles are refused. Alternating signs and distinct
    // values make a swapped or badly sign-extended argument visible.
    send("longs", {along(1), along(-2), along(3), along(-4), along(5), along(-6), along(7)});
    const t_atom_long expected[] = {1, -2, 3, -4, 5, -6, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(g_got.longs[i], expected[i]) << i;
    recorder_free(other);
}

TEST_F(DispatchTest, ArgumentConversions) {
    struct Case {
        const char *selector;
        t_atom atom;
        bool called;
        // This member and the next hide the helper functions along() and afloat() only inside the
        // struct; the table below still calls the helpers.
        t_atom_long along;
        double afloat;
        const char *posted; // the one console line, or null
    };
    // Floats are cut towards zero, so -2.7 gives -2. Values outside the 32-bit range, on either
    // side, and NaN all give INT32_MIN, which -2147483648 also gives as an exact result.
    // 2147483520 is 2^31 - 128, the largest float below 2^31, and must come through unchanged. A
    // symbol like "#1" counts as 0 for a long, while "abc" is refused. The wording of a refusal
    // depends on the wanted type: for float and symbol parameters it starts with the class name,
    // for long and object parameters it does not.
    const Case cases[] = {
        {"pair", afloat(-2.7f), true, -2, 0.0, nullptr},
        {"pair", afloat(3e9f), true, INT32_MIN, 0.0, nullptr},
        {"pair", afloat(-3e9f), true, INT32_MIN, 0.0, nullptr},
        {"pair", afloat(-1.0e20f), true, INT32_MIN, 0.0, nullptr},
        {"pair", afloat(NAN), true, INT32_MIN, 0.0, nullptr},
        {"pair", afloat(-2147483648.0f), true, INT32_MIN, 0.0, nullptr},
        {"pair", afloat(2147483520.0f), true, 2147483520, 0.0, nullptr},
        {"pair", asym("#1"), true, 0, 0.0, nullptr},
        {"pair", asym("abc"), false, 0, 0.0, "bad arguments for message \"pair\""},
        {"sixone", asym("abc"), false, 0, 0.0, "dtest_probe: bad arguments for message \"sixone\""},
        {"symb", along(1), false, 0, 0.0, "dtest_probe: bad arguments for message \"symb\""},
        {"opt", asym("#3"), true, 0, 0.0, nullptr},
        {"opt", along(4), true, 4, 0.0, nullptr},
        {"sixone", along(1), false, 0, 0.0, "missing arguments for message \"sixone\""},
        {"obj", along(1), false, 0, 0.0, "bad arguments for message \"obj\""},
        {"obj", asym("dtest_unbound_name"), false, 0, 0.0, "dtest_unbound_name: no such object"},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so that a line posted by one case is not counted in the next.
        ConsoleCapture capture;
        g_got = Received{};
        send(c.selector, {c.atom});
        // The call count matters even where 0 is expected as the argument, because a method that
        // did not run would leave 0 there as well.
        EXPECT_EQ(g_got.calls, c.called ? 1 : 0) << c.selector;
        if (c.called) {
            EXPECT_EQ(g_got.longs[0], c.along) << c.selector;
        }
        if (c.posted) {
            ASSERT_EQ(capture.lines().size(), 1u) << c.selector;
            EXPECT_EQ(capture.lines()[0].text, c.posted);
        } else {
            EXPECT_TRUE(capture.lines().empty()) << c.selector;
        }
    }
}

TEST_F(DispatchTest, OptionalArgumentsDefaultWhenAbsent) {
    // All three parameters are optional, so an empty message is still a call and not a "missing
    // arguments" error.
    send("opt", {});
    EXPECT_EQ(g_got.calls, 1);
    EXPECT_EQ(g_got.longs[0], 0);
    EXPECT_EQ(g_got.reals[0], 0.0);
    EXPECT_EQ(g_got.sym, gensym(""));
    send("pair", {afloat(2.0f), afloat(0.5f)});
    EXPECT_EQ(g_got.longs[0], 2);
    EXPECT_EQ(g_got.reals[0], 0.5);
}

TEST_F(DispatchTest, ObjectArgumentsFromBoundSymbols) {
    // Binds the new object to the name, which is what lets the symbol sent below stand for it.
    t_object *other = recorder_new("dtest_bound");
    send("obj", {asym("dtest_bound")});
    EXPECT_EQ(g_got.obj, other);
    // A zeroed word posing as an object: the symbol is bound, so this is not "no such object", but
    // what it points to fails the object check.
    t_ptr_int garbage = 0;
    gensym("dtest_garbage")->s_thing = reinterpret_cast<t_object *>(&garbage);
    ConsoleCapture capture;
    g_got = Received{};
    send("obj", {asym("dtest_garbage")});
    EXPECT_EQ(g_got.calls, 0);
    EXPECT_TRUE(capture.posted("dtest_garbage: garbage object"));
    // Reported as a bug, not as an ordinary error, since a bound symbol should lead to a valid
    // object.
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_BUG);
    // The symbol outlives this test but garbage is a local variable, so the binding must go before
    // the function returns.
    gensym("dtest_garbage")->s_thing = nullptr;
    recorder_free(other, "dtest_bound");
}

TEST_F(DispatchTest, ListMethodsTakeTheRemainingAtoms) {
    std::vector<t_atom> atoms = {along(5), along(6), asym("z")};
    send("set", atoms);
    EXPECT_EQ(g_got.selector, gensym("set"));
    EXPECT_EQ(g_got.count, 3);
    // The 5 is used up by the declared long, for which probe_list has no parameter. The probe sees
    // the two atoms after it, so the count is 2 and the first value 6.
    send("tail", atoms);
    EXPECT_EQ(g_got.self, x);
    EXPECT_EQ(g_got.count, 2);
    EXPECT_EQ(g_got.longs[0], 6);
    // With nothing after the long the method is still called, with a count of 0. The count was 2
    // before, so the 0 proves a new call.
    send("tail", {along(5)});
    EXPECT_EQ(g_got.count, 0);
}

TEST_F(DispatchTest, CodeOnlyMethodsUseTheirTypedWrapper) {
    // The atoms are converted by the types of the wrapper, a long and an optional float, because
    // the method's own entry has none.
    send("cant", {along(9), afloat(0.25)});
    EXPECT_EQ(g_got.longs[0], 9);
    EXPECT_EQ(g_got.reals[0], 0.25);
}

TEST_F(DispatchTest, UnknownSelectorsAndCorruptObjects) {
    t_object *plain = static_cast<t_object *>(object_alloc(plain_class()));
    ConsoleCapture capture;
    EXPECT_EQ(typedmess(plain, gensym("nosuch"), 0, nullptr), nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].object, plain);
    EXPECT_EQ(capture.lines()[0].text, "doesn't understand \"nosuch\"");
    // The three lookups differ on an unknown selector: getfn posts an error and returns
    // method_false, egetfn returns method_false silently, and zgetfn returns nullptr silently.
    // That is why the line count goes to 2 here and stays there.
    EXPECT_EQ(getfn(plain, gensym("nosuch")), as_method(method_false));
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(egetfn(plain, gensym("nosuch")), as_method(method_false));
    EXPECT_EQ(zgetfn(plain, gensym("nosuch")), nullptr);
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(zgetfn(x, gensym("set")), as_method(probe_list));
    // Freed here on purpose: the calls below need a pointer to an object that is no longer valid,
    // so nothing after this may rely on plain.
    object_free(plain);

    capture.clear();
    EXPECT_EQ(typedmess(plain, gensym("set"), 0, nullptr), nullptr);
    EXPECT_EQ(getfn(plain, gensym("set")), as_method(method_false));
    // For an invalid object zgetfn returns method_false and posts an error, unlike the silent
    // nullptr for an unknown selector above.
    EXPECT_EQ(zgetfn(nullptr, gensym("set")), as_method(method_false));
    std::vector<std::string> texts;
    for (const PostedLine &line : capture.lines())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"typedmess: set: corrupt object",
                                               "getfn (set): corrupt object",
                                               "zgetfn (set): corrupt object"}));
}

TEST_F(DispatchTest, AnythingAnswersUnknownSelectors) {
    t_object *r = recorder_new();
    t_atom a = along(1);
    // The recorder has no method of this name; its "anything" method gets the message with the
    // selector that was sent, as the log entry shows.
    EXPECT_EQ(typedmess(r, gensym("whatever"), 1, &a), r);
    ASSERT_EQ(recorder_log().size(), 1u);
    EXPECT_EQ(recorder_text(recorder_log()[0]), "whatever 1");
    recorder_free(r);
}

TEST_F(DispatchTest, ObjectMethodPassesWords) {
    // The casts give the arguments the width probe_words reads, since this path passes them on
    // without conversion. The result 42 is 40 + 2.
    EXPECT_EQ(object_method(x, gensym("words"), (t_ptr_int)40, (t_ptr_int)2),
              reinterpret_cast<void *>(42));
    EXPECT_EQ(g_got.self, x);
    EXPECT_EQ(g_got.longs[1], 2);
}

TEST_F(DispatchTest, ObjectMethodRefusals) {
    t_object *plain = static_cast<t_object *>(object_alloc(plain_class()));
    ConsoleCapture capture;
    EXPECT_EQ(object_method(x, nullptr), nullptr);
    EXPECT_EQ(object_method(nullptr, gensym("words")), nullptr);
    // An unknown selector on a valid object returns nullptr without posting, so three refused
    // calls leave just two lines.
    EXPECT_EQ(object_method(plain, gensym("nosuch"), (t_ptr_int)1), nullptr);
    std::vector<std::string> texts;
    for (const PostedLine &line : capture.lines())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"trying to call NULL method",
                                               "method words called on invalid object"}));
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_WARNING);
    object_free(plain);
}

TEST_F(DispatchTest, GetvalueofDescribesAnObjectWithoutOne) {
    t_object *plain = static_cast<t_object *>(object_alloc(plain_class()));
    // A zero count and a null pointer ask for the atoms to be allocated. The caller then owns the
    // block and frees it with sysmem_freeptr.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(object_method(plain, gensym("getvalueof"), &ac, &av), nullptr);
    ASSERT_EQ(ac, 1);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(atom_getsym(av), gensym("object (dtest_plain)"));
    sysmem_freeptr(av);
    // Here the caller brings its own space for two atoms. The answer is written into it, the count
    // drops from 2 to 1 and the pointer stays the same, so there is nothing to free.
    t_atom mine[2] = {};
    t_atom *p = mine;
    ac = 2;
    object_method(plain, gensym("getvalueof"), &ac, &p);
    EXPECT_EQ(p, mine);
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(&mine[0]), gensym("object (dtest_plain)"));
    object_free(plain);
}

TEST_F(DispatchTest, ObjectMethodFreeAndDecorator) {
    t_object *front = static_cast<t_object *>(object_alloc(decorated_class()));
    // The decorator now answers x, so "words" runs on x and not on front: 1 + 2 gives 3, and self
    // is x.
    g_got.obj = x;
    EXPECT_EQ(object_method(front, gensym("words"), (t_ptr_int)1, (t_ptr_int)2),
              reinterpret_cast<void *>(3));
    EXPECT_EQ(g_got.self, x);
    g_got.obj = nullptr;
    EXPECT_EQ(object_method(front, gensym("words"), (t_ptr_int)1, (t_ptr_int)2), nullptr);
    // A decorator that answers the object itself offers no other receiver. The call must end with
    // nullptr and not go round in circles.
    g_got.obj = front;
    EXPECT_EQ(object_method(front, gensym("words")), nullptr);
    // The class has no "free" method; the selector is handled by object_method itself. It destroys
    // front, so no object_free may follow.
    object_method(front, gensym("free"));
    EXPECT_FALSE(object_valid(front));
}

TEST_F(DispatchTest, ObjectMethodTypedTakesTheSelectorFromTheAtoms) {
    std::vector<t_atom> atoms = {asym("set"), along(5)};
    // Without a selector the first atom supplies it and is taken off the list, so of two atoms one
    // reaches the method. The result is a status, 0 for done and -1 for refused.
    EXPECT_EQ(object_method_typed(x, nullptr, 2, atoms.data(), nullptr), 0);
    EXPECT_EQ(g_got.selector, gensym("set"));
    EXPECT_EQ(g_got.count, 1);
    EXPECT_EQ(g_got.longs[0], 5);
    ConsoleCapture capture;
    EXPECT_EQ(object_method_typed(nullptr, gensym("set"), 0, nullptr, nullptr), -1);
    EXPECT_TRUE(capture.posted("method set called on invalid object"));
    EXPECT_EQ(object_method_typed(x, gensym("nosuch_typed"), 0, nullptr, nullptr), -1);
}

TEST_F(DispatchTest, ObjectMethodTypedfunByFirstTypeCode) {
    t_class *c = probe_class();
    t_atom rv;
    atom_setlong(&rv, 99);
    std::vector<t_atom> atoms = {along(1), along(2)};
    // The entry has a result parameter, so rv changes from 99 to 2 * 10 = 20, while the method's
    // own return value 7 is passed back.
    EXPECT_EQ(object_method_typedfun(x, class_mess(c, gensym("result")), gensym("result"), 2,
                                     atoms.data(), &rv),
              7);
    EXPECT_EQ(atom_getlong(&rv), 20);
    // A method that writes a result cannot be called without a place for it, so a null rv is
    // refused.
    EXPECT_EQ(object_method_typedfun(x, class_mess(c, gensym("result")), gensym("result"), 2,
                                     atoms.data(), nullptr),
              -1);
    // A code-only entry has no types to convert atoms by. The call is refused and rv is set to
    // ATOM_NONE, so the earlier 20 does not remain as a false result.
    EXPECT_EQ(
        object_method_typedfun(x, class_mess(c, gensym("words")), gensym("words"), 0, nullptr, &rv),
        -1);
    EXPECT_EQ(rv.a_type, ATOM_NONE);
    EXPECT_EQ(object_method_typedfun(x, nullptr, gensym("x"), 0, nullptr, nullptr), -1);
    g_got = Received{};
    // The probe returns x, but for an ordinary typed entry the caller gets the status 0.
    EXPECT_EQ(object_method_typedfun(x, class_mess(c, gensym("pair")), gensym("pair"), 1,
                                     atoms.data(), nullptr),
              0);
    EXPECT_EQ(g_got.longs[0], 1);
}

// Typed calls count their atoms in 16 bits: a longer message is refused rather than cut, while
// a method that takes the whole list gets every atom.
TEST_F(DispatchTest, CountsBeyondSixteenBitsAreRefusedOrPassedWhole) {
    t_class *c = probe_class();
    // 40000 is above 32767, the largest signed 16-bit value; cut to a short it would become
    // -25536.
    std::vector<t_atom> atoms(40000, along(3));
    ConsoleCapture capture;
    EXPECT_EQ(object_method_typedfun(x, class_mess(c, gensym("tail")), gensym("tail"), 40000,
                                     atoms.data(), nullptr),
              -1);
    EXPECT_EQ(g_got.calls, 0);
    EXPECT_TRUE(capture.posted("message too long (\"tail\")"));
    EXPECT_EQ(object_method_typedfun(x, class_mess(c, gensym("set")), gensym("set"), 40000,
                                     atoms.data(), nullptr),
              0);
    EXPECT_EQ(g_got.count, 40000);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("dtest_probe"), 40000, atoms.data()),
              nullptr);
    EXPECT_TRUE(capture.posted("dtest_probe: too many arguments (40000)"));
}

TEST_F(DispatchTest, ObjectGetmethod) {
    EXPECT_EQ(object_getmethod(x, gensym("set")), as_method(probe_list));
    // "free" is not in the class's message table, yet the lookup answers with object_free. Unknown
    // names and a null object give method_false, which can still be called.
    EXPECT_EQ(object_getmethod(x, gensym("free")), as_method(object_free));
    EXPECT_EQ(object_getmethod(x, gensym("nosuch")), as_method(method_false));
    EXPECT_EQ(object_getmethod(nullptr, gensym("set")), as_method(method_false));
}

TEST_F(DispatchTest, TypedCallsToTheObjectCreatorPassNoObject) {
    // Must come first, because it is what binds the creator to the "#N" symbol read next.
    objectcreator_init();
    t_object *creator = gensym("#N")->s_thing;
    ASSERT_EQ(creator, objectcreator_get());
    EXPECT_EQ(gensym("g_vek_newest")->s_thing,
              reinterpret_cast<t_object *>(objectcreator_newestslot()));
    // An entry built by hand and not added to any class: two longs, with 0 ending the list.
    t_messlist entry{gensym("make"), as_method(make_two), {ATOM_LONG, ATOM_LONG, 0}};
    t_atom atoms[2] = {along(30), along(12)};
    void *made = typedmess(creator, gensym("make"), 2, atoms);
    EXPECT_EQ(made, nullptr); // the creator has no method "make"
    // Skips the lookup that just failed and calls the entry directly. The creator is not passed
    // on, so 30 and 12 land in a and b and give 3012, which is also stored as the newest object.
    // The value is only compared, not used as a pointer.
    made = dispatch_typedcall(creator, &entry, entry.m_sym, 2, atoms);
    EXPECT_EQ(made, reinterpret_cast<void *>(3012));
    EXPECT_EQ(*objectcreator_newestslot(), reinterpret_cast<t_object *>(3012));
}

// The entry a caller looked up itself is called as typedmess calls it: converted arguments, the
// creator without an object, and nothing for a missing entry or a freed object.
TEST_F(DispatchTest, TypedmessCallCallsTheEntryItIsGiven) {
    t_atom pair[2] = {along(5), afloat(1.5)};
    t_messlist *e = class_mess(probe_class(), gensym("pair"));
    ASSERT_NE(e, nullptr);
    typedmess_call(pair, x, e, gensym("pair"), 2);
    EXPECT_EQ(g_got.calls, 1);
    EXPECT_EQ(g_got.longs[0], 5);
    EXPECT_EQ(g_got.reals[0], 1.5);

    t_atom two[2] = {along(4), along(2)};
    t_messlist make{gensym("make"), as_method(make_two), {ATOM_LONG, ATOM_LONG, 0}};
    objectcreator_init();
    EXPECT_EQ(typedmess_call(two, objectcreator_get(), &make, make.m_sym, 2),
              reinterpret_cast<void *>(402));

    ConsoleCapture capture;
    // A null entry returns nullptr silently, so of the three refused calls only the last two, with
    // a freed and a null object, post a line.
    EXPECT_EQ(typedmess_call(pair, x, nullptr, gensym("pair"), 2), nullptr);
    t_object *gone = static_cast<t_object *>(object_alloc(probe_class()));
    object_free(gone);
    // Has to follow object_free, whose probe_free call would otherwise be counted.
    g_got = Received{};
    EXPECT_EQ(typedmess_call(pair, gone, e, gensym("pair"), 2), nullptr);
    EXPECT_EQ(typedmess_call(pair, nullptr, e, gensym("pair"), 2), nullptr);
    EXPECT_EQ(g_got.calls, 0);
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].text, "typedmess: pair: corrupt object");
}

// The entry looked up is the one typedmess would call: the class's own (its typed wrapper for a
// code-only method), else "anything"; none, with typedmess's error, for the rest.
TEST_F(DispatchTest, TypedmessLookupFindsTheEntryTypedmessCalls) {
    t_object *r = recorder_new();
    t_object *plain = static_cast<t_object *>(object_alloc(plain_class()));
    t_object *gone = static_cast<t_object *>(object_alloc(probe_class()));
    object_free(gone);
    struct Case {
        t_object *object;
        const char *selector;
        t_messlist *entry;
        const char *error;
    };
    const Case cases[] = {
        {x, "pair", class_mess(probe_class(), gensym("pair")), nullptr},
        {x, "cant", class_typedwrapper_get(probe_class(), gensym("cant")), nullptr},
        {r, "whatever", class_mess(object_class(r), gensym("anything")), nullptr},
        {plain, "nosuch", nullptr, "doesn't understand \"nosuch\""},
        {gone, "pair", nullptr, "typedmess: pair: corrupt object"},
        {nullptr, "pair", nullptr, "typedmess: pair: corrupt object"},
    };
    for (const Case &c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(typedmess_lookup(c.object, gensym(c.selector), 0), c.entry) << c.selector;
        EXPECT_EQ(capture.texts(),
                  c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.selector;
    }
    // Guards the "cant" case above, which could otherwise pass by comparing nullptr with nullptr.
    ASSERT_NE(class_typedwrapper_get(probe_class(), gensym("cant")), nullptr);

    t_atom two[2] = {along(1), along(2)};
    t_symbol *hello = gensym("hello");
    // The entry found is "anything", but the selector is passed separately, so the recorder logs
    // "hello". The single log entry also shows that the lookups above called no method.
    EXPECT_EQ(typedmess_call(two, r, typedmess_lookup(r, hello, 0), hello, 2), r);
    ASSERT_EQ(recorder_log().size(), 1u);
    EXPECT_EQ(recorder_text(recorder_log()[0]), "hello 1 2");
    object_free(plain);
    recorder_free(r);
}

TEST(DispatchPseudo, FixedEntries) {
    // Fills the fixed entries, so it has to run before they are read.
    dispatch_pseudo_init();
    EXPECT_EQ(dispatch_nonmethod_entry()->m_sym, gensym("nonmethod"));
    EXPECT_EQ(dispatch_nonmethod_entry()->m_fun, as_method(method_false));
    EXPECT_EQ(dispatch_free_entry()->m_sym, gensym("free"));
    EXPECT_EQ(dispatch_free_entry()->m_fun, as_method(object_free));
    EXPECT_EQ(method_true(nullptr), reinterpret_cast<void *>(1));
    EXPECT_EQ(method_false(nullptr), nullptr);
    EXPECT_EQ(nullfn(nullptr), nullptr);
}

// The bridge: "vantel" answers each function name with a function of the family.
void *bridge_method(t_object *x, t_symbol *s, t_ptr_int a) {
    g_got.calls++;
    g_got.self = x;
    g_got.selector = s;
    g_got.longs[0] = static_cast<t_atom_long>(a);
    return x;
}

// Gives probe_pair for any name, an answer the test can recognise as coming from the bridge.
method bridge_getmethod(t_object *, t_symbol *) {
    return as_method(probe_pair);
}

void *vantel_answer(t_object *, t_symbol *) {
    return nullptr;
}

// There are two steps: the method on the "vantel" object returns the address of a function, and
// that function does the work. The two accessors below hand out bridge_method and bridge_getmethod
// in the same way.
void *vantel_function(t_object *) {
    return reinterpret_cast<void *>(as_method(vantel_answer));
}
void *vantel_method(t_object *) {
    return reinterpret_cast<void *>(as_method(bridge_method));
}
void *vantel_getmethod(t_object *) {
    return reinterpret_cast<void *>(as_method(bridge_getmethod));
}

TEST(DispatchBridge, MatrixClassesGoThroughTheBridge) {
    g_got = Received{};
    t_class *qom = class_new("dtest_qom", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    const uint32_t tag = VEK_CLASS_TAG_QOM;
    // The class tag lives in the type bytes of the first message table entry, so writing them
    // turns an ordinary class into a matrix class.
    std::memcpy(qom->c_messlist[0].m_type, &tag, sizeof tag);
    EXPECT_EQ(class_tag(qom), VEK_CLASS_TAG_QOM);
    auto *m = static_cast<t_object *>(object_alloc(qom));
    // With no object bound to "vantel" there is nothing to ask, so the setup fails and no function
    // is available.
    EXPECT_FALSE(matrixbridge_init());
    EXPECT_EQ(matrixbridge_function(MATRIXBRIDGE_OBJECT_METHOD), nullptr);

    t_class *vc = class_new("dtest_vantel", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    const char *names[] = {"exp_qom_object_findregistered",
                           "exp_vek_qom_obex_qomob_get",
                           "exp_vek_qom_method_is_attr",
                           "exp_vek_qom_method_is_undocumented",
                           "exp_vek_qom_method_is_groupreference",
                           "exp_vek_qom_obex_attrlist_get",
                           "exp_qom_mop_ioproc_tosym",
                           "exp_vek_qom_classex_get",
                           "exp_vek_defer_method",
                           "exp_vek_qom_usurp_method"};
    for (const char *name : names)
        class_addmethod(vc, as_method(vantel_function), name, ATOM_CCALL, 0);
    class_addmethod(vc, as_method(vantel_method), "exp_qom_object_method", ATOM_CCALL, 0);
    auto *vantel = static_cast<t_object *>(object_alloc(vc));
    gensym("vantel")->s_thing = vantel;
    EXPECT_FALSE(matrixbridge_init()); // one function still missing
    // A failed setup can be tried again: adding the last name is enough for the next attempt to
    // succeed.
    class_addmethod(vc, as_method(vantel_getmethod), "exp_qom_object_getmethod", ATOM_CCALL, 0);
    EXPECT_TRUE(matrixbridge_init());
    EXPECT_EQ(matrixbridge_function(MATRIXBRIDGE_USURP_METHOD), as_method(vantel_answer));

    // The class has no methods of its own, so the selector and the word 8 reach bridge_method
    // unchanged.
    EXPECT_EQ(object_method(m, gensym("anything_at_all"), (t_ptr_int)8), m);
    EXPECT_EQ(g_got.selector, gensym("anything_at_all"));
    EXPECT_EQ(g_got.longs[0], 8);
    EXPECT_EQ(object_getmethod(m, gensym("x")), as_method(probe_pair));
    gensym("vantel")->s_thing = nullptr;
    EXPECT_TRUE(matrixbridge_init()); // available once and for all
    // Undoes the lasting setup, so that later tests do not find a ready bridge. The objects are
    // then freed before their classes.
    matrixbridge_forget();
    object_free(m);
    object_free(vantel);
    class_free(qom);
    class_free(vc);
}

// Old-style classes have the tag 0 in their table header.
TEST(DispatchOldStyle, FreeAndMethodsWithoutTheObexTag) {
    g_got = Received{};
    t_class *old = class_new("dtest_oldstyle", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    std::memset(old->c_messlist[0].m_type, 0, sizeof old->c_messlist[0].m_type);
    class_addmethod(old, as_method(probe_words), "words", ATOM_CCALL, 0);
    auto *o = static_cast<t_object *>(object_alloc(old));
    EXPECT_EQ(object_method(o, gensym("words"), (t_ptr_int)5, (t_ptr_int)6),
              reinterpret_cast<void *>(11));
    EXPECT_EQ(object_method(o, gensym("nosuch")), nullptr);
    // Old-style classes answer differently from the others: "free" gives freeobject, not
    // object_free, and an unknown name gives nullptr, not method_false.
    EXPECT_EQ(object_getmethod(o, gensym("free")), as_method(freeobject));
    EXPECT_EQ(object_getmethod(o, gensym("nosuch")), nullptr);
    object_method(o, gensym("free"));
    EXPECT_FALSE(object_valid(o));
    class_free(old);
}

} // namespace
