// Parameter colours, parameter-aware methods and the parameter test box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_jbox.h"
#include "vek_linklist.h"
#include "vek_method_object.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_parameter.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Equal names give the same symbol pointer, which is why the tests below can compare symbols with
// a plain EXPECT_EQ.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Joins the atoms with single blanks. A float is cut to the first four characters of its
// six-decimal text, so 3.5 reads "3.50", 20 reads "20.0" and 440 reads "440."; expected texts must
// be written in that cut form. An atom that is neither symbol nor float is read as an integer.
std::string atoms_text(t_atom_long ac, const t_atom *av) {
    std::string out;
    for (t_atom_long i = 0; i < ac; ++i) {
        if (!out.empty()) out += ' ';
        if (av[i].a_type == ATOM_SYM)
            out += atom_getsym(&av[i])->s_name;
        else if (av[i].a_type == ATOM_FLOAT)
            out += std::to_string(atom_getfloat(&av[i])).substr(0, 4);
        else
            out += std::to_string(atom_getlong(&av[i]));
    }
    return out;
}

t_object *global() {
    return param_global_get();
}

// ---- colours

// The parameter colours in list order with their built-in colours, as 0xRRGGBB.
struct NamedColor {
    // Shifts the wanted byte down, masks it and scales it to 0..1: for 0xaab2b7, part(16) is 0xaa,
    // 170 / 255, about 0.667.
    const char *name;
    unsigned rgb;
    double part(int shift) const { return ((rgb >> shift) & 0xff) / 255.0; }
    double red() const { return part(16); }
    double green() const { return part(8); }
    double blue() const { return part(0); }
};
// The position in this table is the index the tests expect for the name, so the order of the rows
// matters as much as their values.
const NamedColor kBuiltIn[] = {
    {"surface_bg", 0xaab2b7},        {"control_bg", 0x929da8},
    {"control_text_bg", 0xe8e8e8},   {"control_fg", 0x000514},
    {"control_fg_on", 0x000000},     {"control_fg_off", 0x000000},
    {"control_selection", 0xeaf20e}, {"control_zombie", 0xd0d8e2},
    {"value_arc", 0xf26000},         {"value_bar", 0xf2c14f},
    {"active_automation", 0xff0061}, {"inactive_automation", 0xc0c8d6},
    {"macro_assigned", 0x00da48},    {"contrast_frame", 0x465366},
    {"key_assignment", 0xff6400},    {"midi_assignment", 0x4437ff},
    {"macro_assignment", 0x00da48},  {"assignment_text_bg", 0xd9dde2},
    {"control_fg_zombie", 0x67748c}, {"value_arc_zombie", 0xc0c8d6},
    {"numbox_triangle", 0xff6100},   {"macro_title", 0xd9dde2},
    {"selection", 0xf9d20e},         {"led_bg", 0x7f8693},
};

// Stores as many atoms as the caller lists, so a colour with fewer than four parts can be sent on
// purpose. The caller owns the dictionary and frees it.
t_dictionary *colors_dict(const std::vector<std::pair<const char *, std::vector<double>>> &in) {
    t_dictionary *d = dictionary_new();
    for (const auto &[name, parts] : in) {
        std::vector<t_atom> av(parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
            atom_setfloat(&av[i], parts[i]);
        dictionary_appendatoms(d, S(name), static_cast<t_atom_long>(av.size()), av.data());
    }
    return d;
}

// Sends the dictionary by message to the global parameter object. The dictionary stays the
// caller's, and the tests free it straight after the call.
void colors_changed(t_dictionary *d) {
    object_method(global(), S("colors_changed"), d);
}

// Puts every colour back to its built-in value, so the tests leave the table as they found it.
class ParamColorTest : public ::testing::Test {
  protected:
    // A change leaves unnamed entries alone, so the restoring dictionary has to name all of the
    // built-in colours, not just the ones a test touched.
    void TearDown() override {
        std::vector<std::pair<const char *, std::vector<double>>> all;
        for (const NamedColor &c : kBuiltIn)
            all.push_back({c.name, {c.red(), c.green(), c.blue(), 1}});
        t_dictionary *d = colors_dict(all);
        colors_changed(d);
        object_free(d);
    }
};

// Walks the table both ways, name to index and index to name, and then reads the colour itself. It
// expects the built-in colours to be in force, which is what the fixture's tear-down provides
// between tests.
TEST_F(ParamColorTest, EveryNameHasItsIndexAndItsBuiltInColour) {
    for (size_t i = 0; i < std::size(kBuiltIn); ++i) {
        const NamedColor &c = kBuiltIn[i];
        SCOPED_TRACE(c.name);
        // The message result comes back as a pointer, so the integer is recovered through a
        // pointer-sized type before it is narrowed.
        auto index = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(
            object_method(global(), S("colorname_to_index"), S(c.name))));
        EXPECT_EQ(index, static_cast<t_atom_long>(i));
        EXPECT_EQ(object_method(global(), S("index_to_colorname"),
                                reinterpret_cast<void *>(static_cast<t_ptr_int>(i))),
                  S(c.name));
        // Starting from -1, which is no colour part, shows up a part that the call failed to
        // write.
        t_jrgba out{-1, -1, -1, -1};
        ASSERT_EQ(object_parameter_color_get(nullptr, S(c.name), &out), 0);
        EXPECT_NEAR(out.red, c.red(), 1e-6);
        EXPECT_NEAR(out.green, c.green(), 1e-6);
        EXPECT_NEAR(out.blue, c.blue(), 1e-6);
        EXPECT_DOUBLE_EQ(out.alpha, 1.0);
    }
    // The list and the current colours are published through the s_thing of two well-known
    // symbols, where other code can find them without the global object.
    auto *list = reinterpret_cast<t_linklist *>(S("rova_color_list")->s_thing);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linklist_getsize(list), 24);
    EXPECT_NE(S("rova_current_colors")->s_thing, nullptr);
}

// The table has 24 entries, so 24 is the first index past its end and -1 the first below it. Both
// give null, while an unknown name gives -1.
TEST_F(ParamColorTest, NamesOutsideTheListAreRefused) {
    EXPECT_EQ(object_method(global(), S("index_to_colorname"), reinterpret_cast<void *>(24)),
              nullptr);
    EXPECT_EQ(object_method(global(), S("index_to_colorname"),
                            reinterpret_cast<void *>(static_cast<t_ptr_int>(-1))),
              nullptr);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(global(), S("colorname_to_index"), S("no_such_colour"))),
              -1);
    // Alpha starts at 0 to show a side effect of a refused lookup: red, green and blue keep what
    // the caller had, but alpha comes back as 1.
    t_jrgba out{0.25, 0.5, 0.75, 0};
    EXPECT_EQ(object_parameter_color_get(nullptr, S("no_such_colour"), &out), -1);
    EXPECT_DOUBLE_EQ(out.red, 0.25);
    EXPECT_DOUBLE_EQ(out.green, 0.5);
    EXPECT_DOUBLE_EQ(out.blue, 0.75);
    EXPECT_DOUBLE_EQ(out.alpha, 1.0);
    EXPECT_EQ(object_parameter_color_get(nullptr, nullptr, &out), -1);
}

// A host's colours replace the named entries only; a part left out is black, alpha 1; a value
// that is not a colour is ignored.
TEST_F(ParamColorTest, ChangedColoursReplaceOnlyTheNamedEntries) {
    // One complete colour and one with a single part: value_bar's 0.5 becomes red, with green and
    // blue filled in as 0 and alpha as 1.
    t_dictionary *d = colors_dict({{"control_fg", {1, 0, 0, 1}}, {"value_bar", {0.5}}});
    // A symbol where numbers are expected; led_bg must keep its built-in 0x7f8693, which is 127,
    // 134, 147 in the cases below.
    dictionary_appendsym(d, S("led_bg"), S("red"));
    colors_changed(d);
    object_free(d);
    struct Case {
        const char *name;
        double red, green, blue, alpha;
    } cases[] = {
        {"control_fg", 1, 0, 0, 1},
        {"value_bar", 0.5, 0, 0, 1},
        {"led_bg", 127 / 255.0, 134 / 255.0, 147 / 255.0, 1},
        {"surface_bg", 170 / 255.0, 178 / 255.0, 183 / 255.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_jrgba out{};
        ASSERT_EQ(object_parameter_color_get(nullptr, S(c.name), &out), 0);
        EXPECT_NEAR(out.red, c.red, 1e-6);
        EXPECT_NEAR(out.green, c.green, 1e-6);
        EXPECT_NEAR(out.blue, c.blue, 1e-6);
        EXPECT_DOUBLE_EQ(out.alpha, c.alpha);
    }
    // A second change keeps what the first set for names it leaves out.
    d = colors_dict({{"value_bar", {0, 1, 0, 1}}});
    colors_changed(d);
    object_free(d);
    // control_fg was in the first dictionary and not in the second, so it must still be red.
    t_jrgba out{};
    object_parameter_color_get(nullptr, S("control_fg"), &out);
    EXPECT_DOUBLE_EQ(out.red, 1.0);
}

// The patcher's background follows "surface_bg" through its named default.
TEST_F(ParamColorTest, ARegisteredClassColourFollowsItsNamedColour) {
    // The defaults object carries the class colours as attributes. The test reads one there after
    // the named colour changes, without setting the attribute itself.
    auto *defaults = static_cast<t_object *>(object_method(global(), S("getdefaults")));
    ASSERT_NE(defaults, nullptr);
    ASSERT_NE(object_attr_get(defaults, S("jpatcher_bgcolor")), nullptr);
    t_dictionary *d = colors_dict({{"surface_bg", {1, 0, 0, 1}}});
    colors_changed(d);
    object_free(d);
    double parts[4] = {};
    // The return value is the number of parts read, so 4 also confirms that alpha is present.
    ASSERT_EQ(object_attr_getdouble_array(defaults, S("jpatcher_bgcolor"), 4, parts), 4);
    EXPECT_DOUBLE_EQ(parts[0], 1.0);
    EXPECT_DOUBLE_EQ(parts[1], 0.0);
    EXPECT_DOUBLE_EQ(parts[2], 0.0);
    EXPECT_DOUBLE_EQ(parts[3], 1.0);
}

// ---- parameter-aware methods

// A class with a "parameter_enable" switch and a "valueof" that records what it is given, and
// real, pre and post functions that record their calls.
struct Probe {
    // The object header comes first so that a pointer to the probe is also a pointer to its
    // t_object.
    t_object ob;
    // The attribute reaches this field by its offset and as a "char", so the type here and the one
    // in probe_class must agree.
    char enable;
};

// Shared by all the recording functions below. Its order is the order of the calls, and send()
// empties it before each message.
std::vector<std::string> g_log;

// Setter of the "valueof" attribute. An entry from here means that the dispatcher published a
// value, and its absence that it did not.
void *valueof_set(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    g_log.push_back("valueof " + atoms_text(ac, av));
    return nullptr;
}

void real_long(t_object *, t_atom_long n) {
    g_log.push_back("real " + std::to_string(n));
}
// Returns ten times its argument, so the log tells whether the later stages got the original value
// or the replaced one: 3 goes in, 30 must come out in "real".
t_atom_long pre_long(t_object *, t_atom_long n) {
    g_log.push_back("pre " + std::to_string(n));
    return n * 10;
}
void post_long(t_object *, t_atom_long n) {
    g_log.push_back("post " + std::to_string(n));
}
void real_float(t_object *, double f) {
    g_log.push_back("real " + std::to_string(f).substr(0, 4));
}
// Adds 1 for the same purpose as the factor in pre_long: 0.5 must reach the real method as 1.5.
double pre_float(t_object *, double f) {
    g_log.push_back("pre " + std::to_string(f).substr(0, 4));
    return f + 1;
}
// Serves both "list" and "anything", and logs the selector it receives so that the two can be told
// apart.
void real_list(t_object *, t_symbol *s, t_atom_long ac, t_atom *av) {
    g_log.push_back(std::string("real ") + s->s_name + " " + atoms_text(ac, av));
}
void post_list(t_object *, t_symbol *s, t_atom_long ac, t_atom *av) {
    g_log.push_back(std::string("post ") + s->s_name + " " + atoms_text(ac, av));
}
void real_bang(t_object *) {
    g_log.push_back("real bang");
}

// Class creation takes a constructor, but the probes are made with object_alloc in make_probe, so
// this one has nothing to build.
void *probe_new() {
    return nullptr;
}

// Two classes: one whose methods have every stage, one with the real methods only.
struct ProbeClasses {
    t_class *full;
    t_class *plain;
};

// Builds and registers one probe class. The unique name lets the function run twice without the
// classes clashing, and the attributes and methods are all added before class_register.
t_class *probe_class(bool stages) {
    t_class *c = class_new(unique_name("paramprobe").c_str(), as_method(probe_new), nullptr,
                           sizeof(Probe), nullptr, 0);
    class_addattr(c, attr_offset_new("parameter_enable", S("char"), 0, nullptr, nullptr,
                                     offsetof(Probe, enable)));
    class_addattr(c, attribute_new("valueof", S("atom"), 0, nullptr, as_method(valueof_set)));
    if (stages) {
        // The arguments after the flags depend on them: the pre function if its flag is set, then
        // the post function if its flag is set, then the argument types closed by 0. A flag
        // without its function, or the other way round, would shift the rest of the list.
        class_parameter_addmethod(c, as_method(real_long), "int",
                                  PARAM_METHOD_PRE | PARAM_METHOD_POST, as_method(pre_long),
                                  as_method(post_long), ATOM_LONG, 0);
        class_parameter_addmethod(c, as_method(real_float), "float", PARAM_METHOD_PRE,
                                  as_method(pre_float), ATOM_FLOAT, 0);
        class_parameter_addmethod(c, as_method(real_list), "list", PARAM_METHOD_POST,
                                  as_method(post_list), ATOM_LISTARGS, 0);
    } else {
        // With flags 0 no stage functions follow, so the argument types come directly after the
        // flags.
        class_parameter_addmethod(c, as_method(real_long), "int", 0, ATOM_LONG, 0);
        class_parameter_addmethod(c, as_method(real_float), "float", 0, ATOM_FLOAT, 0);
        class_parameter_addmethod(c, as_method(real_list), "list", 0, ATOM_LISTARGS, 0);
    }
    class_parameter_addmethod(c, as_method(real_list), "anything", 0, ATOM_LISTARGS, 0);
    // The first 0 is the flags and the second closes an empty list of argument types.
    class_parameter_addmethod(c, as_method(real_bang), "bang", 0, 0);
    class_register(S("nobox"), c);
    return c;
}

// The static local builds both classes on first use and hands the same pair to the later tests, so
// no class is registered again.
ProbeClasses &probe_classes() {
    static ProbeClasses classes{probe_class(true), probe_class(false)};
    return classes;
}

// Allocates the instance without running probe_new and writes the switch straight into the field,
// bypassing the attribute. The caller frees the probe.
Probe *make_probe(t_class *c, char enable) {
    auto *x = static_cast<Probe *>(object_alloc(c));
    x->enable = enable;
    return x;
}

// Sends one typed message and returns a copy of the log, so the result does not change when the
// next message clears it. The arguments are taken by value because the call needs a pointer to
// atoms it may write to.
std::vector<std::string> send(Probe *x, const char *selector, std::vector<t_atom> args) {
    g_log.clear();
    object_method_typed(x, S(selector), static_cast<t_atom_long>(args.size()), args.data(),
                        nullptr);
    return g_log;
}

t_atom L(t_atom_long n) {
    return along(n);
}
t_atom F(double f) {
    return afloat(f);
}
t_atom Y(const char *s) {
    return asym(s);
}

// Each row gives the exact sequence of calls, so a stage that is missing, extra or out of order
// fails it. Following int 3 on the staged class when enabled: pre_long logs 3 and returns 30,
// real_long and post_long get 30, and no "valueof" entry follows because a post function is
// registered.
TEST(ParamMethodTest, TheDispatcherRunsTheStagesTheObjectsStateAllows) {
    using Log = std::vector<std::string>;
    struct Case {
        bool stages;
        char enable;
        const char *selector;
        std::vector<t_atom> args;
        Log expected;
    } cases[] = {
        // Disabled: only the real method, whatever else is registered.
        {true, 0, "int", {L(3)}, {"real 3"}},
        {true, 0, "float", {F(0.5)}, {"real 0.50"}},
        {true, 0, "list", {L(1), L(2)}, {"real list 1 2"}},
        // Enabled with pre and post: the pre function's value goes on; the post replaces the
        // store.
        {true, 1, "int", {L(3)}, {"pre 3", "real 30", "post 30"}},
        {true, 1, "float", {F(0.5)}, {"pre 0.50", "real 1.50", "valueof 1.50"}},
        {true, 1, "list", {L(1), L(2)}, {"real list 1 2", "post list 1 2"}},
        // Enabled without stages: the value is published as it came.
        {false, 1, "int", {L(3)}, {"real 3", "valueof 3"}},
        {false, 1, "float", {F(0.25)}, {"real 0.25", "valueof 0.25"}},
        {false, 1, "list", {L(1), Y("a")}, {"real list 1 a", "valueof 1 a"}},
        // Any other selector goes through "anything" and is stored behind its selector.
        {false, 1, "hello", {L(7)}, {"real hello 7", "valueof hello 7"}},
        {false, 0, "hello", {L(7)}, {"real hello 7"}},
        // A bang only runs the real method.
        {false, 1, "bang", {}, {"real bang"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.stages ? " staged" : " plain") +
                     (c.enable ? " enabled" : " disabled"));
        // A fresh probe for each case keeps the switch of one row from affecting the next.
        Probe *x = make_probe(c.stages ? probe_classes().full : probe_classes().plain, c.enable);
        EXPECT_EQ(send(x, c.selector, c.args), c.expected);
        object_free(x);
    }
}

// The stages can be looked up as attributes of the method object. "int" has all three, while
// "anything" was added without stages even in the full class, so its pre_method attribute does not
// exist at all.
TEST(ParamMethodTest, TheFunctionsAreKeptOnTheMethodObject) {
    t_class *c = probe_classes().full;
    Probe *x = make_probe(c, 1);
    t_object *mo = object_getmethod_object(&x->ob, S("int"));
    ASSERT_NE(mo, nullptr);
    for (const char *name : {"real_method", "pre_method", "post_method"})
        EXPECT_NE(object_attr_getobj(mo, S(name)), nullptr) << name;
    t_object *plain = object_getmethod_object(&x->ob, S("anything"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(object_attr_get(plain, S("pre_method")), nullptr);
    object_free(x);
    // A null class is answered with the error code -2 before anything is registered.
    EXPECT_EQ(class_parameter_addmethod(nullptr, as_method(real_bang), "bang", 0, 0), -2);
}

// A custom dispatcher answers the message; fn stays the real method it may look up.
t_atom_long g_custom_calls = 0;
// Counts its calls and logs nothing, so an entry in g_log can come only from the functions
// registered beside it.
void custom_dispatch(t_object *, t_atom_long) {
    ++g_custom_calls;
}

// The same function is registered in two ways: as a custom dispatcher for "int", in front of
// real_long, and as a plain class method for "in1". Both must be called directly.
TEST(ParamMethodTest, ACustomClassMethodAnswersInsteadOfTheDefault) {
    t_class *c = class_new(unique_name("paramcustom").c_str(), as_method(probe_new), nullptr,
                           sizeof(Probe), nullptr, 0);
    class_parameter_addmethod(c, as_method(real_long), "int", PARAM_METHOD_CUSTOM,
                              as_method(custom_dispatch), ATOM_LONG, 0);
    class_parameter_addmethod(c, as_method(custom_dispatch), "in1", PARAM_METHOD_CLASSMETHOD,
                              ATOM_LONG, 0);
    class_register(S("nobox"), c);
    Probe *x = make_probe(c, 1);
    g_custom_calls = 0;
    g_log.clear();
    // The integer travels as a pointer-sized argument of the untyped message call.
    object_method(x, S("int"), reinterpret_cast<void *>(5));
    object_method(x, S("in1"), reinterpret_cast<void *>(5));
    EXPECT_EQ(g_custom_calls, 2);
    // The empty log shows that real_long was not run, although the probe is enabled and "int" has
    // it as the real method.
    EXPECT_TRUE(g_log.empty());
    // The custom dispatcher's method object still holds the real method. The one for "in1" has no
    // such attribute, because there the registered function is itself the method.
    EXPECT_NE(object_attr_getobj(object_getmethod_object(&x->ob, S("int")), S("real_method")),
              nullptr);
    EXPECT_EQ(object_attr_get(object_getmethod_object(&x->ob, S("in1")), S("real_method")),
              nullptr);
    object_free(x);
}

// ---- the test box

struct Tester {
    // Null if the box could not be created; the destructor allows for that, the other members do
    // not. The struct owns the object and has no guard against being copied, so it is used as a
    // local in each test.
    t_object *x;
    Tester() : x(static_cast<t_object *>(object_new(S("box"), S("param_tester")))) {}
    ~Tester() {
        if (x) object_free(x);
    }
    // Passes the caller's count and array pointer on unchanged. An array supplied by the caller is
    // filled in place, and a null one asks the box to allocate.
    t_atom_long get(t_atom_long *ac, t_atom **av) {
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(x, S("getvalueof"), ac, av)));
    }
    void set(std::vector<t_atom> v) {
        object_method(x, S("setvalueof"),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(v.size())), v.data());
    }
    // Starts with a null array so that the box allocates one of the right size, which is then
    // freed here with sysmem_freeptr.
    std::string value() {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        get(&ac, &av);
        std::string out = atoms_text(ac, av);
        if (av) sysmem_freeptr(av);
        return out;
    }
};

// Before a first value is set, reading succeeds with 0 and leaves the caller's count and atoms as
// they were, here 2 and 99.
TEST(ParamTesterTest, KeepsTheLastValueItIsGiven) {
    Tester t;
    ASSERT_NE(t.x, nullptr);
    t_atom mine[2];
    atom_setlong(&mine[0], 99);
    t_atom_long ac = 2;
    t_atom *av = mine;
    EXPECT_EQ(t.get(&ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(&mine[0]), 99);
    t.set({L(1), Y("two"), F(3.5)});
    EXPECT_EQ(t.value(), "1 two 3.50");
    // An empty list does not clear the value; the three atoms set before it remain.
    t.set({});
    EXPECT_EQ(t.value(), "1 two 3.50");
    t.set({L(4)});
    EXPECT_EQ(t.value(), "4");
    // An array of the caller's that is too small is refused, not overrun.
    t.set({L(1), L(2), L(3)});
    t_atom one[1];
    // The count going in is the capacity of the array: one slot for three stored values, so the
    // answer is -1. A null count in the last check is answered with 0.
    ac = 1;
    av = one;
    EXPECT_EQ(t.get(&ac, &av), -1);
    EXPECT_EQ(t.get(nullptr, &av), 0);
}

TEST(ParamTesterTest, OutsideAPatcherItsHubMessagesDoNothing) {
    Tester t;
    // The capture starts after the box exists, so whatever its creation may print is not counted.
    ConsoleCapture capture;
    for (const char *selector : {"gather", "blobtest"})
        object_method(t.x, S(selector));
    object_method(t.x, S("dblclick"));
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(capture.debugOutput().find("missing parameter hub"), std::string::npos);
}

TEST(ParamTesterTest, InAPatcherWithoutAHubEachHubMessageIsReported) {
    // Here the box does sit in a patcher, which is the difference from the test above: a patcher
    // is found but it has no hub, and that is worth a message.
    auto *patcher =
        static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    t_object *box = newobject_sprintf(patcher, "@vekclass newobj @text param_tester");
    ASSERT_NE(box, nullptr);
    t_object *x = jbox_get_object(box);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(object_classname(x), S("param_tester"));
    for (const char *selector : {"gather", "blobtest", "dblclick"}) {
        SCOPED_TRACE(selector);
        // A new capture for each selector, so the message from one cannot satisfy the check for
        // the next.
        ConsoleCapture capture;
        object_method(x, S(selector));
        // Debug output and console texts are joined, because the test cares that the message
        // appears and not which of the two carries it.
        std::string all = capture.debugOutput();
        for (const std::string &line : capture.texts())
            all += line;
        EXPECT_NE(all.find("parameter: missing parameter hub."), std::string::npos) << all;
    }
    // The box belongs to the patcher and goes with it.
    object_free(patcher);
}

// ---- settings as attributes, inspector entries and saving

std::string sub_text(t_object *x, const char *sub) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(x, S("valueof"), S(sub), &ac, &av) != VEK_ERR_NONE)
        return "<none>";
    std::string out = atoms_text(ac, av);
    if (av) sysmem_freeptr(av);
    return out;
}

// The result of the write is not returned, so tests that expect a refused write read the setting
// or the record afterwards.
void set_sub(t_object *x, const char *sub, std::vector<t_atom> v) {
    object_attr_attr_setvalueof(x, S("valueof"), S(sub), static_cast<t_atom_long>(v.size()),
                                v.data());
}

// The names of the owner's "_parameter_" entries, sorted.
std::vector<std::string> entries_of(t_object *x) {
    // An rfind from position 0 that returns 0 means the name begins with the prefix. The array of
    // names is freed, but not the symbols in it. Sorting makes the result independent of the order
    // in which attributes were added.
    std::vector<std::string> out;
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(x, &n, &names) != VEK_ERR_NONE) return out;
    for (t_atom_long i = 0; i < n; ++i)
        if (std::string(names[i]->s_name).rfind("_parameter_", 0) == 0)
            out.push_back(names[i]->s_name);
    if (names) sysmem_freeptr(names);
    std::sort(out.begin(), out.end());
    return out;
}

// The test binaries count the class preparation instead of doing it; the test box's class is
// prepared here once, as class registration prepares it in the program.
void prepare_tester_class() {
    // The flag makes later calls do nothing, so the class is prepared a single time however many
    // testers are built.
    static bool done = false;
    if (done) return;
    done = true;
    param_class_prepare(class_findbyname(S("box"), S("param_tester")));
}

// Other parameter tests put simpler attribute hooks in place; these tests use the program's
// while they run, and give theirs back.
struct ProgramAttributeHooks {
    // The member initialiser copies the current hooks before the constructor body installs the
    // program's. Taken the other way round, the copy would hold the new hooks and the destructor
    // would give back the wrong ones.
    ParamAttributeHooks before = param_attribute_hooks();
    ProgramAttributeHooks() { param_attrs_installhooks(); }
    ~ProgramAttributeHooks() { param_attribute_hooks() = before; }
    // Copying is forbidden because each copy would put its saved hooks back when destroyed,
    // possibly while another guard is still in use.
    ProgramAttributeHooks(const ProgramAttributeHooks &) = delete;
    ProgramAttributeHooks &operator=(const ProgramAttributeHooks &) = delete;
};

// A test box in a patcher of its own with its parameter enabled.
struct EnabledTester {
    // Declared first, so the hooks are in place before the patcher is made and are given back
    // last, after the destructor body has freed the patcher with its boxes.
    ProgramAttributeHooks hooks;
    t_jpatcher *patcher = new_patcher();
    t_object *box = nullptr;
    t_object *x = nullptr;
    // The order matters: the class is prepared before a box of it is made, and the type is set
    // before the parameter is enabled, because enabling picks the inspector entries from the type.
    // If the box fails, x stays null, which the tests check first.
    explicit EnabledTester(t_atom_long type = PARAM_TYPE_FLOAT) {
        prepare_tester_class();
        box = newobject_sprintf(&patcher->p_ob,
                                "@vekclass newobj @text param_tester @patching_rect 10 10 80 22");
        x = box ? jbox_get_object(box) : nullptr;
        if (!x) return;
        // Float is what the box starts with, so it needs no initialising call.
        if (type != PARAM_TYPE_FLOAT) object_parameter_init(x, type);
        object_attr_setlong(x, S("parameter_enable"), 1);
    }
    ~EnabledTester() { object_free(patcher); }
};

TEST(ParamAttrsTest, TheValueofAttributeCarriesTheSettings) {
    EnabledTester t;
    ASSERT_NE(t.x, nullptr);
    ASSERT_NE(object_attr_get(t.x, S("parameter_enable")), nullptr);
    EXPECT_EQ(object_attr_getlong(t.x, S("parameter_enable")), 1);
    ASSERT_NE(param_record_of(t.x), nullptr);
    t_object *valueof = object_attr_get(t.x, S("valueof"));
    ASSERT_NE(valueof, nullptr);
    // The links run in both directions: the record points to the attribute, and the attribute's
    // parameter_owner points back to the box.
    EXPECT_EQ(param_record_of(t.x)->p_valueof_attr, valueof);
    EXPECT_EQ(object_attr_getobj(valueof, S("parameter_owner")), t.x);
    struct Case {
        const char *attrattr;
        std::string text;
    } own[] = {{"invisible", "1"},
               {"label", "Parameter Value"},
               {"save", "0"},
               {"category", "Parameter"},
               {"attr_attr_save", "1"}};
    for (const Case &c : own) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(valueof, S(c.attrattr), &ac, &av), 0) << c.attrattr;
        EXPECT_EQ(atoms_text(ac, av), c.text) << c.attrattr;
        sysmem_freeptr(av);
    }
    // A setting written through the sub-attribute reaches the record, and back.
    set_sub(t.x, "parameter_longname", {Y("Cutoff")});
    EXPECT_EQ(param_record_of(t.x)->p_longname, S("Cutoff"));
    EXPECT_EQ(sub_text(t.x, "parameter_longname"), "Cutoff");
    set_sub(t.x, "parameter_steps", {L(5)});
    EXPECT_EQ(param_record_of(t.x)->p_steps, 5);
    // The annotation name takes a symbol; anything else clears it.
    object_attr_setsym(t.x, S("annotation_name"), S("Brightness"));
    EXPECT_EQ(object_attr_getsym(t.x, S("annotation_name")), S("Brightness"));
    object_attr_setlong(t.x, S("annotation_name"), 3);
    EXPECT_EQ(object_attr_getsym(t.x, S("annotation_name")), S(""));
}

// Which settings show in the inspector depends on the type the parameter has when it is
// enabled; classes made parameter-capable automatically offer the whole type menu.
TEST(ParamAttrsTest, InspectorEntriesFollowTheTypeAtEnabling) {
    using Names = std::vector<std::string>;
    // Kept in alphabetical order, because entries_of returns sorted names and the vectors are
    // compared element by element.
    const Names numeric = {
        "_parameter_defer",          "_parameter_exponent",  "_parameter_initial",
        "_parameter_initial_enable", "_parameter_invisible", "_parameter_linknames",
        "_parameter_longname",       "_parameter_modmode",   "_parameter_modrange",
        "_parameter_order",          "_parameter_range",     "_parameter_shortname",
        "_parameter_speedlim",       "_parameter_steps",     "_parameter_type",
        "_parameter_units",          "_parameter_unitstyle"};
    struct Case {
        t_atom_long type;
        Names entries;
    } cases[] = {
        {PARAM_TYPE_FLOAT, numeric},
        {PARAM_TYPE_ENUM, numeric},
        {PARAM_TYPE_BLOB,
         {"_parameter_initial", "_parameter_initial_enable", "_parameter_invisible",
          "_parameter_longname", "_parameter_order", "_parameter_shortname", "_parameter_type"}},
        {PARAM_TYPE_FILE,
         {"_parameter_initial", "_parameter_initial_enable", "_parameter_longname",
          "_parameter_order", "_parameter_type"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A new tester for each type, since the entries are chosen at enabling and the type has to
        // be known by then.
        EnabledTester t(c.type);
        ASSERT_NE(t.x, nullptr);
        EXPECT_EQ(entries_of(t.x), c.entries);
    }
}

TEST(ParamAttrsTest, TypeMenuAndInitialValueEntriesComeAndGo) {
    EnabledTester t;
    ASSERT_NE(t.x, nullptr);
    // The switch has three settings: 2 offers the whole menu, 1 offers it without letting the type
    // become blob, and 0 removes the entry and refuses changes of type.
    EXPECT_EQ(sub_text(t.x, "parameter_type_enable"), "2");
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(
        object_attr_getvalueof(object_attr_get(t.x, S("_parameter_type")), S("enumvals"), &ac, &av),
        0);
    EXPECT_EQ(atoms_text(ac, av), "Float Int (0-255) Enum Blob");
    sysmem_freeptr(av);

    set_sub(t.x, "parameter_type_enable", {L(0)});
    EXPECT_EQ(object_attr_get(t.x, S("_parameter_type")), nullptr);
    // With the menu off the write is ignored, so the record still says float.
    set_sub(t.x, "parameter_type", {L(PARAM_TYPE_ENUM)});
    EXPECT_EQ(param_record_of(t.x)->p_type, PARAM_TYPE_FLOAT);

    set_sub(t.x, "parameter_type_enable", {L(1)});
    EXPECT_NE(object_attr_get(t.x, S("_parameter_type")), nullptr);
    // At 1 a blob is refused and the float type stays, while the enum two lines further on is
    // accepted.
    set_sub(t.x, "parameter_type", {L(PARAM_TYPE_BLOB)});
    EXPECT_EQ(param_record_of(t.x)->p_type, PARAM_TYPE_FLOAT);
    set_sub(t.x, "parameter_type", {L(PARAM_TYPE_ENUM)});
    EXPECT_EQ(param_record_of(t.x)->p_type, PARAM_TYPE_ENUM);

    // Works like the type entry: 0 takes the inspector's initial value away, 1 brings it back, and
    // the switch itself stays readable meanwhile.
    set_sub(t.x, "parameter_initial_editable", {L(0)});
    EXPECT_EQ(object_attr_get(t.x, S("_parameter_initial")), nullptr);
    EXPECT_EQ(sub_text(t.x, "parameter_initial_editable"), "0");
    set_sub(t.x, "parameter_initial_editable", {L(1)});
    EXPECT_NE(object_attr_get(t.x, S("_parameter_initial")), nullptr);
}

TEST(ParamAttrsTest, AnInspectorEntryEditsTheSettingAndMarksAPluggedParameterDirty) {
    EnabledTester t;
    ASSERT_NE(t.x, nullptr);
    t_param_object *r = param_record_of(t.x);
    t_atom name = Y("Gain");
    // Written through the inspector entry and not through "valueof"; the record must change all
    // the same. The dirty mark stays 0 because the parameter has no place in a table yet.
    object_attr_setvalueof(t.x, S("_parameter_longname"), 1, &name);
    EXPECT_EQ(r->p_longname, S("Gain"));
    EXPECT_EQ(r->p_dirty, 0);
    // Setting the index by hand makes the parameter count as plugged, without a hub to gather it.
    // From here on the same kind of edit sets the dirty mark.
    r->p_index = 3;
    t_atom steps = L(4);
    object_attr_setvalueof(t.x, S("_parameter_steps"), 1, &steps);
    EXPECT_EQ(r->p_steps, 4);
    EXPECT_EQ(r->p_dirty, 1);
    t_object *entry = object_attr_get(t.x, S("_parameter_steps"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(object_attr_getsym(entry, S("label")), S("Steps"));
    // The order attribute is a symbol, so its number is compared as text.
    EXPECT_EQ(object_attr_getsym(entry, S("order")), S("18"));
    EXPECT_EQ(object_attr_getsym(entry, S("category")), S("Parameter"));
    for (const char *flag : {"hidefromquickref", "nofreeze", "dragdisabled"})
        EXPECT_EQ(object_attr_getlong(entry, S(flag)), 1) << flag;
    // Disabling the parameter takes its inspector entries away again; not one with the prefix may
    // be left.
    object_attr_setlong(t.x, S("parameter_enable"), 0);
    EXPECT_TRUE(entries_of(t.x).empty());
}

TEST(ParamAttrsTest, SavedSettingsComeBackAndSaveToTheSameBytes) {
    // The tester in the inner block restores the hooks it found when it ends. This outer guard is
    // installed before it, so those are the program's hooks and they are still in force for the
    // loading below.
    ProgramAttributeHooks hooks;
    std::string first;
    {
        EnabledTester t;
        ASSERT_NE(t.x, nullptr);
        set_sub(t.x, "parameter_longname", {Y("Cutoff")});
        set_sub(t.x, "parameter_shortname", {Y("Cut")});
        set_sub(t.x, "parameter_mmin", {F(20)});
        set_sub(t.x, "parameter_mmax", {F(2000)});
        set_sub(t.x, "parameter_unitstyle", {L(3)});
        set_sub(t.x, "parameter_exponent", {F(2.5)});
        set_sub(t.x, "parameter_modmode", {L(2)});
        set_sub(t.x, "parameter_initial_enable", {L(1)});
        set_sub(t.x, "parameter_initial", {F(440)});
        set_sub(t.x, "parameter_defer", {L(1)});
        set_sub(t.x, "parameter_invisible", {L(1)});
        set_sub(t.x, "parameter_info", {Y("brightness")});
        // The text is taken while the tester lives. The block then frees the first patcher, so the
        // loaded one cannot lean on its records.
        first = patcher_tojson(t.patcher);
    }
    EXPECT_NE(first.find("\"saved_attribute_attributes\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"parameter_longname\" : \"Cutoff\""), std::string::npos) << first;
    t_jpatcher *again = patcher_fromjson(first);
    ASSERT_NE(again, nullptr);
    t_object *box = jpatcher_get_firstobject(&again->p_ob);
    ASSERT_NE(box, nullptr);
    t_object *x = jbox_get_object(box);
    ASSERT_NE(x, nullptr);
    // The texts are in the cut form of atoms_text: 440 shows as "440." and 2000 as "2000".
    struct Case {
        const char *sub;
        std::string text;
    } cases[] = {
        {"parameter_longname", "Cutoff"}, {"parameter_shortname", "Cut"},
        {"parameter_mmin", "20.0"},       {"parameter_mmax", "2000"},
        {"parameter_unitstyle", "3"},     {"parameter_exponent", "2.50"},
        {"parameter_modmode", "2"},       {"parameter_initial_enable", "1"},
        {"parameter_initial", "440."},    {"parameter_defer", "1"},
        {"parameter_invisible", "1"},     {"parameter_info", "brightness"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sub_text(x, c.sub), c.text) << c.sub;
    // Saving the loaded patcher must give the same text character for character, which also covers
    // settings that the table above does not list.
    EXPECT_EQ(patcher_tojson(again), first);
    object_free(again);
}

// An integer speed limit of 0 in an old file loads as 1 ms; the plain value is not restored as
// an attribute.
TEST(ParamAttrsTest, SettingsReadFromABoxDictionary) {
    // The settings hold an integer 0 as speed limit, and "valueof" also appears among the plain
    // attributes with the value 3.
    t_dictionary *box = json_parse(
        R"({"vekclass": "newobj", "saved_object_attributes": {"valueof": 3, "parameter_enable": 1},)"
        R"( "saved_attribute_attributes": {"valueof": {"parameter_longname": "A",)"
        R"( "parameter_speedlim": 0}}})");
    ASSERT_NE(box, nullptr);
    // This call does two things: it returns the settings as a dictionary that the caller frees,
    // and it removes "valueof" from the box's plain attributes. The neighbouring parameter_enable
    // entry must survive.
    t_dictionary *settings = param_settings_from_box(box);
    ASSERT_NE(settings, nullptr);
    t_dictionary *objattrs = nullptr;
    ASSERT_EQ(dictionary_getdictionary(box, S("saved_object_attributes"), &objattrs), 0);
    EXPECT_FALSE(dictionary_hasentry(objattrs, S("valueof")));
    EXPECT_TRUE(dictionary_hasentry(objattrs, S("parameter_enable")));
    // The type is checked besides the value: the integer 0 must come back as a float atom holding
    // 1.0.
    t_atom a;
    ASSERT_EQ(dictionary_getatom(settings, S("parameter_speedlim"), &a), 0);
    EXPECT_EQ(atom_gettype(&a), ATOM_FLOAT);
    EXPECT_DOUBLE_EQ(atom_getfloat(&a), 1.0);
    t_symbol *name = nullptr;
    ASSERT_EQ(dictionary_getsym(settings, S("parameter_longname"), &name), 0);
    EXPECT_EQ(name, S("A"));
    object_free(settings);
    // A float 0 is kept; a box without saved settings has none.
    t_dictionary *other =
        json_parse(R"({"saved_attribute_attributes": {"valueof": {"parameter_speedlim": 0.0}}})");
    settings = param_settings_from_box(other);
    ASSERT_NE(settings, nullptr);
    // Starts at -1 so that a missing entry cannot pass for a stored 0.
    double limit = -1;
    dictionary_getfloat(settings, S("parameter_speedlim"), &limit);
    EXPECT_DOUBLE_EQ(limit, 0.0);
    object_free(settings);
    object_free(other);
    object_free(box);
    t_dictionary *none = json_parse(R"({"vekclass": "newobj"})");
    EXPECT_EQ(param_settings_from_box(none), nullptr);
    EXPECT_EQ(param_settings_from_box(nullptr), nullptr);
    object_free(none);
}

// An index that names no setting, whether between the others, past them or negative, gives the
// empty symbol and does not mark anything dirty. The dirty question is asked here with a null
// record, which these indices allow.
TEST(ParamAttrsTest, TheInfoIndexNamesItsSettings) {
    struct Case {
        t_atom_long index;
        const char *attr;
        bool dirty;
    } cases[] = {
        {0, "parameter_mval", false},
        {1, "parameter_type", true},
        {4, "parameter_longname", true},
        {12, "parameter_initial_enable", true},
        {14, "parameter_initial_editable", false},
        {19, "", false},
        {22, "parameter_focus", false},
        {27, "parameter_dirty", false},
        {32, "parameter_fileref_path", true},
        {35, "", false},
        {36, "parameter_defer", true},
        {37, "", false},
        {-1, "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(param_info_attr(c.index), S(c.attr)) << c.index;
        EXPECT_EQ(param_info_marks_dirty(nullptr, c.index), c.dirty) << c.index;
    }
    // For index 13 the answer depends on the record: a change counts as dirty only while the
    // initial value is enabled. A zeroed record on the stack is enough, since the test needs just
    // that one field.
    t_param_object r{};
    r.p_initial_enable = 0;
    EXPECT_FALSE(param_info_marks_dirty(&r, 13));
    r.p_initial_enable = 1;
    EXPECT_TRUE(param_info_marks_dirty(&r, 13));
}

// "gather" numbers the patcher's parameters; "print" lists the table in use, each record with
// its position, long name, index and state.
TEST(ParamTesterTest, PrintListsTheGatheredTable) {
    EnabledTester t;
    ASSERT_NE(t.x, nullptr);
    set_sub(t.x, "parameter_longname", {Y("Alpha")});
    // A second box in the tester's patcher, enabled by hand because EnabledTester sets up only its
    // own.
    t_object *box2 = newobject_sprintf(
        &t.patcher->p_ob, "@vekclass newobj @text param_tester @patching_rect 10 50 80 22");
    ASSERT_NE(box2, nullptr);
    t_object *y = jbox_get_object(box2);
    object_attr_setlong(y, S("parameter_enable"), 1);
    set_sub(y, "parameter_longname", {Y("Beta")});
    // The order value places Beta behind Alpha in the gathered table.
    set_sub(y, "parameter_order", {L(1)});
    // The load step is run by hand for both records before "gather", so that both are ready to be
    // numbered.
    param_loadfn(param_record_of(t.x));
    param_loadfn(param_record_of(y));
    object_method(t.x, S("gather"));
    ConsoleCapture capture;
    object_method(t.x, S("print"));
    // The blank at the end of each record line stands before the state, which is empty for an
    // active parameter. The comparison is exact, so that blank has to stay.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{
                                   "================== parameter list",
                                   "0: Alpha (0) ",
                                   "1: Beta (1) ",
                                   "================== active parameters",
                                   "0: Alpha (0) ",
                                   "1: Beta (1) ",
                               }));
    // A parameter switched off stays in the list as inactive until the next gathering.
    object_attr_setlong(y, S("parameter_enable"), 0);
    capture.clear();
    object_method(t.x, S("print"));
    // The size is asserted first so that reading element 2 cannot run past the end. That element
    // is the second record of the first list: the heading is 0 and Alpha is 1.
    ASSERT_GE(capture.texts().size(), 3u);
    EXPECT_EQ(capture.texts()[2], "1: Beta (1) inactive");
}

} // namespace
