// accessor tests: the patcher, box, cord, view and text field accessors on a real patcher (each
// change heard as the attribute's notification), their answers for null objects and for
// attributes of another count, and the colour, rectangle and point conversions with atoms and
// dictionary entries.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "patcher/jaccessors_internal.h"
#include "patcher/jnewobj.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// gensym gives one pointer for equal strings, so the tests compare symbols with == and need no
// string comparison.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Hears what an object tells its clients, as "<message> <attribute name>".
struct Listener {
    // The header must stay first, since the runtime treats a Listener as an object. The list is a
    // borrowed pointer and not a vector member, because object_alloc runs no C++ constructors.
    t_object ob;
    std::vector<std::string> *heard;
};

// For "attr_modified" the data argument is the attribute object, which is asked for its name
// through "getname". A change of the title is therefore logged as "attr_modified title", while
// other messages are logged by their name alone.
void *listener_notify(Listener *l, t_symbol *, t_symbol *msg, void *, void *data) {
    std::string line = msg->s_name;
    if (msg == S("attr_modified") && data)
        line +=
            std::string(" ") + static_cast<t_symbol *>(object_method(data, S("getname")))->s_name;
    l->heard->push_back(line);
    return nullptr;
}

// The static initialiser runs once, on first use. The class is not registered in a namespace; the
// returned pointer is the way to reach it here.
t_class *listener_class() {
    static t_class *c = [] {
        t_class *k = class_new("acctest_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, as_method(listener_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

// Attached to an object for its lifetime.
class Heard {
  public:
    // The list pointer is stored before the listener is attached, so a notification sent from the
    // attach call onwards already has a place to go.
    explicit Heard(t_object *target) : target_(target) {
        l_ = static_cast<Listener *>(object_alloc(listener_class()));
        l_->heard = &lines_;
        object_attach_byptr_register(l_, target_, S("nobox"));
    }
    // Detaches before freeing, so the target cannot notify a listener that is gone. The target
    // must therefore still be alive here. The list is a member, so it outlives this body and can
    // take messages sent while detaching.
    ~Heard() {
        object_detach_byptr(l_, target_);
        object_free(l_);
    }
    // Not copyable: the listener holds the address of this object's list, and a copy would detach
    // and free the same listener a second time.
    Heard(const Heard &) = delete;
    Heard &operator=(const Heard &) = delete;
    const std::vector<std::string> &lines() const { return lines_; }
    // Compares whole lines, so a change of "patching_rect" does not count as one of "rect". It
    // looks at everything heard since construction, so a second change of the same attribute
    // cannot be told from the first without a new Heard.
    bool modified(const std::string &attr) const {
        for (const std::string &line : lines_)
            if (line == "attr_modified " + attr) return true;
        return false;
    }

  private:
    t_object *target_;
    Listener *l_;
    std::vector<std::string> lines_;
};

// A box with one inlet (itself), one outlet and a colour.
struct Port {
    // The box must be the first member, since the same pointer is used as a Port, a t_jbox and an
    // object.
    t_jbox b;
    t_outlet *out;
};

t_class *g_port = nullptr;

// Works in a fixed order: the box base, then the inlet and outlet, then the attributes from the
// dictionary, and jbox_ready last, when the box is complete. The cord made by the fixture needs
// the outlet created here.
void *port_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Port *>(object_alloc(g_port));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    // The box is its own first inlet, which is the object that jbox_get_object and
    // jbox_getdragtarget answer for a port. Some tests point this field elsewhere for a moment and
    // then put it back.
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    // The count is tested first so that argv + 1 is not read when fewer than two atoms arrive.
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(&x->b);
    return x;
}

// Only the box part is released; the Port has no storage of its own beyond it.
void *port_free(Port *x) {
    jbox_free(&x->b);
    return nullptr;
}

// The port completes its own text.
void *port_autocompletion(Port *x, t_object **provider) {
    *provider = &x->b.b_ob;
    return nullptr;
}

// An object whose multi-number attributes hold any count from 0 to 6, to show the accessors'
// answer to a count they do not expect; it has no presentation attributes.
constexpr t_atom_long kValuesMax = 6;
// The position in this list is the row in Values: name i uses count[i] and values[i]. Adding a
// name enlarges both arrays through kValueAttrCount.
const char *const kValueAttrs[] = {
    "patching_rect", "patching_position", "patching_size", "gridsize",  "startpoint", "endpoint",
    "rect",          "bgcolor",           "color",         "textcolor", "textmargins"};
constexpr size_t kValueAttrCount = std::size(kValueAttrs);

// Each attribute has its own count and a row of kValuesMax doubles, so it can hold a count that
// suits no accessor without disturbing its neighbours.
struct Values {
    t_object ob;
    t_atom_long count[kValueAttrCount];
    double values[kValueAttrCount][kValuesMax];
};

t_class *g_values = nullptr;

// Answers itself when asked with a nonzero flag, else nothing.
void *values_dragtarget(Values *x, t_atom_long flag) {
    return flag ? &x->ob : nullptr;
}

// A view with the attributes the view accessors name.
struct View {
    // The field types have to agree with the attribute types given in init_classes: char, float64
    // and object. The object pointers are plain references that a test fills in, and freeing them
    // is not this record's job.
    t_object ob;
    char visible;
    char locked;
    char presentation;
    double zoomfactor;
    t_object *nextview;
    t_object *topview;
    t_object *patcher;
    double rect[4];
};

t_class *g_view = nullptr;

// Called by each fixture construction, and again by one test, but the body runs once in the
// process. The classes must exist before the first box or object is made, as new_box finds the
// port by its registered name and the tests allocate from g_values and g_view.
void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_port = class_new("acctest_port", as_method(port_new), as_method(port_free), sizeof(Port),
                           nullptr, ATOM_LISTARGS, 0);
        // The colour flag is what gives the port the "color" attribute that the box colour check
        // writes later.
        jbox_initclass(g_port, JBOX_CLASS_COLOR);
        class_addmethod(g_port, as_method(port_autocompletion), "autocompletion", ATOM_CCALL, 0);
        class_register(S("box"), g_port);
        g_values = class_new("acctest_values", nullptr, nullptr, sizeof(Values), nullptr, 0);
        // Row i lies i rows into both arrays. With 8-byte doubles a row of six takes 48 bytes, so
        // "gridsize" at index 3 has its numbers 144 bytes after the start of values.
        for (size_t i = 0; i < kValueAttrCount; ++i)
            class_addattr(g_values, attr_offset_array_new(
                                        kValueAttrs[i], S("float64"), kValuesMax, 0, nullptr,
                                        nullptr, offsetof(Values, count) + i * sizeof(t_atom_long),
                                        offsetof(Values, values) + i * sizeof(double[kValuesMax])));
        class_addmethod(g_values, as_method(values_dragtarget), "dragtarget", ATOM_CCALL, 0);
        g_view = class_new("acctest_view", nullptr, nullptr, sizeof(View), nullptr, 0);
        // The three char attributes differ only in name and offset, so one loop adds them. The
        // type in the call below applies to all three, which is why the double zoomfactor is added
        // separately.
        for (auto [name, offset] : {std::pair{"visible", offsetof(View, visible)},
                                    std::pair{"locked", offsetof(View, locked)},
                                    std::pair{"presentation", offsetof(View, presentation)}})
            class_addattr(g_view, attr_offset_new(name, S("char"), 0, nullptr, nullptr,
                                                  static_cast<t_ptr_int>(offset)));
        class_addattr(g_view, attr_offset_new("zoomfactor", S("float64"), 0, nullptr, nullptr,
                                              offsetof(View, zoomfactor)));
        for (auto [name, offset] : {std::pair{"nextview", offsetof(View, nextview)},
                                    std::pair{"topview", offsetof(View, topview)},
                                    std::pair{"patcher", offsetof(View, patcher)}})
            class_addattr(g_view, attr_offset_new(name, S("object"), 0, nullptr, nullptr,
                                                  static_cast<t_ptr_int>(offset)));
        // The count offset is 0 here, unlike for g_values, because View has no count field: its
        // rectangle is a plain array of four numbers.
        class_addattr(g_view, attr_offset_array_new("rect", S("float64"), 4, 0, nullptr, nullptr, 0,
                                                    offsetof(View, rect)));
    });
}

// Two port boxes joined by a cord, and a text box, in a patcher.
class AccessorsTest : public ::testing::Test {
  protected:
    // The order of creation matters. Later boxes lie in front, so the list runs text_, b_, a_ from
    // front to back, and the tests of first, last, next and previous objects depend on it.
    AccessorsTest() {
        init_classes();
        x_ = new_patcher();
        a_ = new_box(x_, R"({"vekclass": "acctest_port", "patching_rect": [10, 20, 60, 22]})");
        b_ = new_box(x_, R"({"vekclass": "acctest_port", "patching_rect": [10, 120, 60, 22]})");
        text_ = new_box(x_, R"({"vekclass": "ptest_text", "text": "abc",
                               "patching_rect": [200, 20, 100, 20]})");
        // The cord is made only when both ports exist, since cordtest::cord needs its two ends.
        // Tests that use line_ assert it first, so a failed setup shows there and not as a crash.
        line_ = a_ && b_ ? cordtest::cord(x_, a_, 0, b_, 0) : nullptr;
    }
    // Frees the patcher alone; the boxes and the cord belong to it, so tests must not free them.
    // Members changed by a test must be back in a usable state by now.
    ~AccessorsTest() override { object_free(x_); }
    t_object *ob(t_jbox *b) { return &b->b_ob; }
    t_object *patcher() { return &x_->p_ob; }

    t_jpatcher *x_ = nullptr;
    t_jbox *a_ = nullptr;
    t_jbox *b_ = nullptr;
    t_jbox *text_ = nullptr;
    t_object *line_ = nullptr;
};

// A char attribute read and written by its accessors on one object.
struct CharCase {
    // The name serves twice: to find the notification the setter must cause and to read the value
    // through the generic attribute call.
    const char *attr;
    char (*get)(t_object *);
    t_errcode (*set)(t_object *, t_atom_long);
};

// Each setter passes the attribute (heard), keeps only the low 8 bits, reads back through the
// getter, and answers -1 for a null object whose getter answers 0.
void check_chars(t_object *target, const std::vector<CharCase> &cases) {
    for (const CharCase &c : cases) {
        SCOPED_TRACE(c.attr);
        // A new listener for each case, so that the notification checked below comes from this
        // attribute's setter and not from an earlier round.
        Heard heard(target);
        // 0x101 is 257, whose low byte is 1. The value is read back both by the accessor and by
        // name, which shows that the two reach the same attribute.
        ASSERT_EQ(c.set(target, 0x101), 0);
        EXPECT_TRUE(heard.modified(c.attr));
        EXPECT_EQ(c.get(target), 1);
        EXPECT_EQ(object_attr_getchar(target, S(c.attr)), 1);
        // 0x100 is 256, whose low byte is 0. A setter that merely tested for nonzero would store 1
        // here, so this tells truncation from a truth test. The attribute is left at 0 afterwards.
        ASSERT_EQ(c.set(target, 0x100), 0);
        EXPECT_EQ(c.get(target), 0);
        EXPECT_EQ(c.set(nullptr, 1), -1);
        EXPECT_EQ(c.get(nullptr), 0);
    }
}

// A record of several numbers as a list.
std::vector<double> values_of(const t_rect &r) {
    // As lists, records can be compared whole with EXPECT_EQ, which demands exact equality of each
    // number. The tests therefore mostly use values that floats and doubles both represent
    // exactly.
    return {r.x, r.y, r.width, r.height};
}

std::vector<double> values_of(const t_jrgba &c) {
    return {c.red, c.green, c.blue, c.alpha};
}

std::vector<double> values_of(const t_pt &p) {
    return {p.x, p.y};
}

std::vector<double> values_of(const t_size &s) {
    return {s.width, s.height};
}

// A getter of several numbers with its values as a list.
using ValuesGetter = std::function<t_errcode(t_object *, std::vector<double> &)>;

// T is deduced from the getter's second parameter, and it selects the matching values_of overload.
// The record starts at zero and the list is filled even when the getter fails, so a caller should
// check the code before using the numbers.
template <typename T> ValuesGetter getter_of(t_errcode (*get)(t_object *, T *)) {
    return [get](t_object *o, std::vector<double> &out) {
        T v = {};
        const t_errcode e = get(o, &v);
        out = values_of(v);
        return e;
    };
}

ValuesGetter pair_getter(t_errcode (*get)(t_object *, double *, double *)) {
    return [get](t_object *o, std::vector<double> &out) {
        // The list is sized before the addresses of its elements are passed, since the getter
        // writes straight into them.
        out.assign(2, 0);
        return get(o, &out[0], &out[1]);
    };
}

// A colour attribute read and written by its accessors on one object.
struct ColorCase {
    const char *attr;
    t_errcode (*get)(t_object *, t_jrgba *);
    t_errcode (*set)(t_object *, const t_jrgba *);
};

// The setter passes the attribute (heard) and the getter reads the colour back; null objects
// and records answer -1.
void check_color(t_object *target, const ColorCase &c) {
    SCOPED_TRACE(c.attr);
    Heard heard(target);
    // The four components are powers of two or sums of them, so they pass through float atoms
    // without rounding and can be compared exactly. They also differ from each other, so a swapped
    // pair would show.
    const t_jrgba color = {0.5, 0.25, 0.125, 0.75};
    ASSERT_EQ(c.set(target, &color), 0);
    EXPECT_TRUE(heard.modified(c.attr));
    t_jrgba back = {};
    EXPECT_EQ(c.get(target, &back), 0);
    EXPECT_EQ(values_of(back), values_of(color));
    EXPECT_EQ(c.set(nullptr, &color), -1);
    EXPECT_EQ(c.set(target, nullptr), -1);
    EXPECT_EQ(c.get(target, nullptr), -1);
}

} // namespace

TEST_F(AccessorsTest, PatcherAccessorsAnswerTheirAttributes) {
    ASSERT_TRUE(line_);
    // The view is made before the table is built, because jpatcher_get_firstview is expected to
    // answer it.
    RecordingView *view = view_new(x_);
    EXPECT_EQ(jpatcher_is_patcher(patcher()), 1);
    EXPECT_EQ(jpatcher_is_patcher(ob(a_)), 0);
    EXPECT_EQ(jpatcher_is_patcher(nullptr), 0);
    // Pairs each getter with its answer for the fixture's patcher. The same loop also asks each
    // one about a null object, for which the answer must be null.
    struct ObjCase {
        t_object *(*get)(t_object *);
        t_object *expected;
    };
    for (const ObjCase &c :
         std::vector<ObjCase>{{jpatcher_get_box, nullptr},
                              {jpatcher_get_firstobject, ob(text_)}, // the front box
                              {jpatcher_get_lastobject, ob(a_)},
                              {jpatcher_get_firstline, line_},
                              {jpatcher_get_firstview, &view->ob},
                              {jpatcher_get_toppatcher, patcher()},
                              {jpatcher_get_parentpatcher, nullptr}}) {
        EXPECT_EQ(c.get(patcher()), c.expected);
        EXPECT_EQ(c.get(nullptr), nullptr);
    }
    // Three boxes: the two ports and the text box. The cord is not counted.
    EXPECT_EQ(jpatcher_get_count(patcher()), 3);
    EXPECT_EQ(jpatcher_get_vekclass(patcher()), S("jpatcher"));
    EXPECT_EQ(jbox_get_vekclass(ob(a_)), S("acctest_port"));
    EXPECT_EQ(jpatcher_get_vekclass(nullptr), nullptr);
    // Freed while the patcher still exists, since view_free takes both.
    view_free(view, x_);
}

TEST_F(AccessorsTest, PatcherSettersPassTheAttribute) {
    // One listener covers the whole test. That works because the attributes checked against it all
    // differ; the two colour checks at the end share a name, and check_color makes its own
    // listener.
    Heard heard(patcher());
    EXPECT_EQ(jpatcher_set_title(patcher(), S("Mixer")), 0);
    EXPECT_TRUE(heard.modified("title"));
    EXPECT_EQ(jpatcher_get_title(patcher()), S("Mixer"));
    EXPECT_EQ(jpatcher_set_title(patcher(), nullptr), -1);
    EXPECT_EQ(jpatcher_set_title(nullptr, S("x")), -1);
    EXPECT_EQ(jpatcher_get_title(nullptr), nullptr);

    RecordingView *view = view_new(x_);
    // Starts the view at the opposite state, so that the 0 read from it afterwards must have come
    // from the patcher's setter.
    view->locked = 1;
    EXPECT_EQ(jpatcher_set_locked(patcher(), 0), 0);
    EXPECT_EQ(object_attr_getchar(patcher(), S("locked")), 0);
    EXPECT_EQ(view->locked, 0); // an open view takes the state too
    // Only the low byte of 257 is kept, so both the patcher and the view end up at 1.
    EXPECT_EQ(jpatcher_set_locked(patcher(), 0x101), 0);
    EXPECT_TRUE(heard.modified("locked"));
    EXPECT_EQ(object_attr_getchar(patcher(), S("locked")), 1);
    EXPECT_EQ(view->locked, 1);
    EXPECT_EQ(jpatcher_set_locked(nullptr, 1), -1);
    view_free(view, x_);

    EXPECT_EQ(jpatcher_set_gridsize(patcher(), 12, 18), 0);
    EXPECT_TRUE(heard.modified("gridsize"));
    double gx = 0;
    double gy = 0;
    EXPECT_EQ(jpatcher_get_gridsize(patcher(), &gx, &gy), 0);
    EXPECT_EQ(gx, 12);
    EXPECT_EQ(gy, 18);
    EXPECT_EQ(jpatcher_get_gridsize(patcher(), nullptr, &gy), 0); // either out may be null
    EXPECT_EQ(jpatcher_get_gridsize(nullptr, &gx, &gy), -1);
    EXPECT_EQ(jpatcher_set_gridsize(nullptr, 1, 1), -1);

    const t_rect r = {40, 50, 300, 200};
    EXPECT_EQ(jpatcher_set_rect(patcher(), &r), 0);
    EXPECT_TRUE(heard.modified("rect"));
    t_rect back = {};
    EXPECT_EQ(jpatcher_get_rect(patcher(), &back), 0);
    EXPECT_EQ(values_of(back), std::vector<double>({40, 50, 300, 200}));

    check_color(patcher(), {"bgcolor", jpatcher_get_bgcolor, jpatcher_set_bgcolor});
    // The text field's colour accessors are run on the patcher here. That they pass shows they
    // need an object with a "bgcolor" attribute and not a text field.
    check_color(patcher(), {"bgcolor", textfield_get_bgcolor, textfield_set_bgcolor});
}

TEST_F(AccessorsTest, ASubpatcherKnowsItsBoxAndParent) {
    // The holder is a box with an empty patcher inside it. With a single level of nesting, the
    // parent and the top patcher of the inner one are the same object, x_.
    t_jbox *holder = new_box(x_, R"({"vekclass": "ptest_sub", "patching_rect": [0, 0, 50, 20],
                                     "patcher": {"boxes": [], "lines": []}})");
    ASSERT_TRUE(holder);
    t_jpatcher *inner = box_subpatcher(holder);
    ASSERT_TRUE(inner);
    EXPECT_EQ(jpatcher_get_box(&inner->p_ob), ob(holder));
    EXPECT_EQ(jpatcher_get_parentpatcher(&inner->p_ob), patcher());
    EXPECT_EQ(jpatcher_get_toppatcher(&inner->p_ob), patcher());
    EXPECT_EQ(jpatcher_get_parentpatcher(nullptr), nullptr);
}

TEST_F(AccessorsTest, BoxCharAccessorsPassTheAttribute) {
    // Each flag goes through both 0x101 and 0x100 and ends at 0, so the box is again neither
    // hidden nor in the background when the checks end.
    check_chars(ob(a_), {{"hidden", jbox_get_hidden, jbox_set_hidden},
                         {"hinttrack", jbox_get_hinttrack, jbox_set_hinttrack},
                         {"background", jbox_get_background, jbox_set_background},
                         {"ignoreclick", jbox_get_ignoreclick, jbox_set_ignoreclick},
                         {"mousedragdelta", jbox_get_mousedragdelta, jbox_set_mousedragdelta}});
}

TEST_F(AccessorsTest, AnAttributeTheBoxLacksAnswersZeroAndTheError) {
    Heard heard(ob(a_));
    EXPECT_NE(jbox_set_outline(ob(a_), 1), 0); // the box base has no "outline"
    EXPECT_EQ(jbox_get_outline(ob(a_)), 0);
    // A refused setter must send nothing at all, so the whole log is checked and not just one
    // attribute name.
    EXPECT_TRUE(heard.lines().empty());
}

TEST_F(AccessorsTest, BoxFlagGettersReadTheirFields) {
    // The pointer to member names the field each getter should read. The test writes the field
    // directly, since these getters are checked without a setter.
    struct FlagCase {
        char (*get)(t_object *);
        char t_jbox::*field;
    };
    for (const FlagCase &c : std::vector<FlagCase>{{jbox_get_canhilite, &t_jbox::b_canhilite},
                                                   {jbox_get_drawfirstin, &t_jbox::b_drawfirstin},
                                                   {jbox_get_growy, &t_jbox::b_growy},
                                                   {jbox_get_growboth, &t_jbox::b_growboth},
                                                   {jbox_get_nogrow, &t_jbox::b_nogrow},
                                                   {jbox_get_drawinlast, &t_jbox::b_drawinlast}}) {
        // Both values are tried, so a getter that answers a constant fails on one of them.
        for (char v : {char{0}, char{1}}) {
            text_->*c.field = v;
            EXPECT_EQ(c.get(ob(text_)), v);
        }
        EXPECT_EQ(c.get(nullptr), 0);
    }
}

TEST_F(AccessorsTest, BoxGeometryAccessorsPassTheAttributes) {
    Heard heard(ob(a_));
    const t_rect r = {30, 40, 80, 24};
    EXPECT_EQ(jbox_set_patching_rect(ob(a_), &r), 0);
    EXPECT_TRUE(heard.modified("patching_rect"));
    t_rect back = {};
    EXPECT_EQ(jbox_get_rect_for_view(ob(a_), nullptr, &back), 0); // no view: patching
    EXPECT_EQ(values_of(back), std::vector<double>({30, 40, 80, 24}));

    const t_pt at = {5, 6};
    EXPECT_EQ(jbox_set_presentation_position(ob(a_), &at), 0);
    EXPECT_TRUE(heard.modified("presentation_position"));
    // A bare View is enough here: jbox_get_rect_for_view is given it to choose between the two
    // rectangles. With presentation set to 1 the answer is the presentation rectangle, whose
    // corner was just moved to 5, 6.
    auto *view = static_cast<View *>(object_alloc(g_view));
    view->presentation = 1;
    EXPECT_EQ(jbox_get_rect_for_view(ob(a_), &view->ob, &back), 0);
    // Only the corner is compared, because this test has set the presentation position but not yet
    // its size.
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 6);
    t_pt pt = {};
    EXPECT_EQ(jbox_get_presentation_position(ob(a_), &pt), 0);
    EXPECT_EQ(values_of(pt), std::vector<double>({5, 6}));

    const t_size size = {90, 30};
    EXPECT_EQ(jbox_set_size(ob(a_), &size), 0); // presentation, then patching
    // One setter call is followed by two reads, one for each rectangle, so a setter that reached
    // only one of them would show here.
    t_size s1 = {};
    t_size s2 = {};
    EXPECT_EQ(jbox_get_presentation_size(ob(a_), &s1), 0);
    EXPECT_EQ(jbox_get_patching_size(ob(a_), &s2), 0);
    EXPECT_EQ(std::vector<double>({s1.width, s1.height, s2.width, s2.height}),
              std::vector<double>({90, 30, 90, 30}));

    const t_pt moved = {70, 80};
    EXPECT_EQ(jbox_set_position(ob(a_), &moved), 0);
    EXPECT_EQ(jbox_get_patching_position(ob(a_), &pt), 0);
    EXPECT_EQ(values_of(pt), std::vector<double>({70, 80}));

    // One call writes both rectangles. Reading x from the presentation one and y from the patching
    // one shows that both arrived.
    const t_rect both = {1, 2, 100, 40};
    EXPECT_EQ(jbox_set_rect(ob(a_), &both), 0);
    EXPECT_EQ(jbox_get_presentation_rect(ob(a_), &back), 0);
    EXPECT_EQ(back.x, 1);
    EXPECT_EQ(jbox_get_rect_for_sym(ob(a_), S("patching_rect"), &back), 0);
    EXPECT_EQ(back.y, 2);
    EXPECT_EQ(jbox_set_rect_for_view(nullptr, nullptr, &both), -1);
    EXPECT_EQ(jbox_set_rect_for_sym(ob(a_), S("patching_rect"), nullptr), -1);
    // The view was allocated by the test and is attached to nothing, so the test frees it.
    object_free(view);
}

TEST_F(AccessorsTest, SettingBothRectanglesStopsWhenThereIsNoPresentationOne) {
    // The fixture has already done this, and a further call has no effect.
    init_classes();
    auto *v = static_cast<Values *>(object_alloc(g_values));
    const t_rect r = {1, 2, 3, 4};
    const t_pt p = {1, 2};
    const t_size s = {3, 4};
    // The box setters write the presentation attribute first and then the patching one. A Values
    // object has only the patching ones, so the first write fails and the second must not happen.
    // Otherwise "patching_rect" would hold 4 numbers, and the counts read below would not all be
    // 0.
    EXPECT_NE(jbox_set_rect(&v->ob, &r), 0);
    EXPECT_NE(jbox_set_position(&v->ob, &p), 0);
    EXPECT_NE(jbox_set_size(&v->ob, &s), 0);
    for (size_t i = 0; i < kValueAttrCount; ++i)
        EXPECT_EQ(v->count[i], 0) << kValueAttrs[i]; // nothing was set
    object_free(v);
}

TEST_F(AccessorsTest, BoxObjectNamesFontAndColour) {
    EXPECT_EQ(jbox_get_object(ob(a_)), ob(a_)); // the port is its own first inlet
    // Moving the first inlet to the other box shows that the getter follows this field. With the
    // field null it falls back to the box itself.
    a_->b_firstin = ob(b_);
    EXPECT_EQ(jbox_get_object(ob(a_)), ob(b_));
    a_->b_firstin = nullptr;
    EXPECT_EQ(jbox_get_object(ob(a_)), ob(a_));
    // The port gets its own inlet back before the rest of the test and the fixture's cleanup use
    // the box again.
    a_->b_firstin = ob(a_);
    EXPECT_EQ(jbox_get_object(nullptr), nullptr);

    EXPECT_EQ(jbox_get_patcher(ob(a_)), patcher());
    // a_ was made before b_, so it lies behind it: next leads from b_ to a_, and previous leads
    // back.
    EXPECT_EQ(jbox_get_nextobject(ob(b_)), ob(a_)); // from the front box back
    EXPECT_EQ(jbox_get_prevobject(ob(a_)), ob(b_));
    EXPECT_EQ(jbox_get_textfield(ob(text_)), text_->b_textfield);
    EXPECT_EQ(jbox_get_id(ob(a_)), a_->b_id);

    Heard heard(ob(a_));
    EXPECT_EQ(jbox_set_varname(ob(a_), S("left")), 0);
    EXPECT_TRUE(heard.modified("varname"));
    EXPECT_EQ(jbox_get_varname(ob(a_)), S("left"));
    EXPECT_EQ(jbox_set_varname(ob(a_), nullptr), -1);

    // The font attributes are changed on the text box, so it needs a listener of its own; the one
    // above hears only a_.
    Heard textheard(ob(text_));
    EXPECT_EQ(jbox_set_fontname(ob(text_), S("Courier New")), 0);
    EXPECT_TRUE(textheard.modified("fontname"));
    EXPECT_EQ(jbox_get_fontname(ob(text_)), S("Courier New"));
    EXPECT_EQ(jbox_set_fontsize(ob(text_), 14.5), 0);
    EXPECT_TRUE(textheard.modified("fontsize"));
    EXPECT_EQ(jbox_get_fontsize(ob(text_)), 14.5);
    EXPECT_EQ(jbox_set_fontsize(nullptr, 10), -1);
    EXPECT_EQ(jbox_get_fontsize(nullptr), 0);
    check_color(ob(a_), {"color", jbox_get_color, jbox_set_color});
}

TEST_F(AccessorsTest, HintAndAnnotationTextsAreCopiedWithoutNotification) {
    Heard heard(ob(a_));
    // The text is a string the test can change afterwards. If the box kept the pointer and not a
    // copy, the changed first letter would appear in the hint.
    std::string text = "drag me";
    jbox_set_hintstring(ob(a_), text.c_str());
    // The text comes first and the box second, the reverse of jbox_set_hintstring.
    jbox_set_annotationtext("notes", ob(a_));
    text[0] = 'X';
    EXPECT_STREQ(a_->b_hint, "drag me");
    EXPECT_STREQ(a_->b_annotation, "notes");
    // An empty string and a null one both clear the text, and a cleared text is stored as a null
    // pointer, not as an empty string. Code that reads these fields has to allow for null.
    jbox_set_hintstring(ob(a_), "");
    jbox_set_annotationtext(nullptr, ob(a_));
    EXPECT_EQ(a_->b_hint, nullptr);
    EXPECT_EQ(a_->b_annotation, nullptr);
    // Neither call has a result to check; the test only requires that a null box be accepted
    // without a crash.
    jbox_set_hintstring(nullptr, "x");
    jbox_set_annotationtext("x", nullptr);
    EXPECT_FALSE(heard.modified("hint"));
    EXPECT_FALSE(heard.modified("annotation"));
}

TEST_F(AccessorsTest, CordAccessorsPassTheAttributes) {
    ASSERT_TRUE(line_);
    EXPECT_EQ(jpatchline_get_box1(line_), ob(a_));
    EXPECT_EQ(jpatchline_get_box2(line_), ob(b_));
    EXPECT_EQ(jpatchline_get_outletnum(line_), 0);
    EXPECT_EQ(jpatchline_get_inletnum(line_), 0);
    // The patcher holds a single cord, so there is no next one.
    EXPECT_EQ(jpatchline_get_nextline(line_), nullptr);
    EXPECT_EQ(jpatchline_get_pending(line_), 0);
    // The four numbers are two points, 40, 60 and 40, 90, hence the count of 2 expected next.
    cordtest::set_midpoints(line_, {40, 60, 40, 90});
    EXPECT_EQ(jpatchline_get_nummidpoints(line_), 2);
    std::vector<double> start = cordtest::attr_doubles(line_, "startpoint");
    ASSERT_EQ(start.size(), 2u);
    // Starts at -1 so that an output the getter did not write would be noticed in the comparison.
    double sx = -1;
    double sy = -1;
    EXPECT_EQ(jpatchline_get_startpoint(line_, &sx, &sy), 0);
    EXPECT_EQ(std::vector<double>({sx, sy}), start);
    // Passing null for x must not stop y from being written. The expected y is read by attribute
    // name, so the test does not depend on where a cord meets a box of a given size.
    EXPECT_EQ(jpatchline_get_endpoint(line_, nullptr, &sy), 0);
    EXPECT_EQ(sy, cordtest::attr_doubles(line_, "endpoint").at(1));
    EXPECT_EQ(jpatchline_get_startpoint(nullptr, &sx, &sy), -1);

    check_chars(line_,
                {{"straightstart", jpatchline_get_straightstart, jpatchline_set_straightstart},
                 {"straightend", jpatchline_get_straightend, jpatchline_set_straightend},
                 {"hidden", jpatchline_get_hidden, jpatchline_set_hidden}});
    Heard heard(line_);
    EXPECT_EQ(jpatchline_set_straightthresh(line_, 2.5), 0);
    EXPECT_TRUE(heard.modified("straightthresh"));
    EXPECT_EQ(jpatchline_get_straightthresh(line_), 2.5);
    check_color(line_, {"color", jpatchline_get_color, jpatchline_set_color});
    // The three getters share one signature, so a null cord can be tried on them in one loop.
    for (t_object *(*get)(t_object *) :
         {jpatchline_get_box1, jpatchline_get_box2, jpatchline_get_nextline})
        EXPECT_EQ(get(nullptr), nullptr);
    EXPECT_EQ(jpatchline_get_nummidpoints(nullptr), 0);
    EXPECT_EQ(jpatchline_set_straightthresh(nullptr, 1), -1);
}

TEST_F(AccessorsTest, ViewAccessorsPassTheAttributes) {
    auto *view = static_cast<View *>(object_alloc(g_view));
    // These object fields are set directly, since the test checks only their getters. The view
    // names itself as its top view, which is enough to recognise the answer.
    view->patcher = patcher();
    view->topview = &view->ob;
    check_chars(&view->ob, {{"visible", patcherview_get_visible, patcherview_set_visible},
                            {"locked", patcherview_get_locked, patcherview_set_locked}});
    // Presentation is read but not set through an accessor, so the field is written directly.
    view->presentation = 1;
    EXPECT_EQ(patcherview_get_presentation(&view->ob), 1);
    // Held by pointer so that it can be ended early. The listener must detach while the view is
    // alive, and a plain local would be destroyed only after object_free at the end of the test.
    auto heard = std::make_unique<Heard>(&view->ob);
    EXPECT_EQ(patcherview_set_zoomfactor(&view->ob, 1.5), 0);
    EXPECT_TRUE(heard->modified("zoomfactor"));
    EXPECT_EQ(patcherview_get_zoomfactor(&view->ob), 1.5);
    EXPECT_EQ(patcherview_get_patcher(&view->ob), patcher());
    EXPECT_EQ(patcherview_get_topview(&view->ob), &view->ob);
    EXPECT_EQ(patcherview_get_nextview(&view->ob), nullptr);
    const t_rect r = {0, 0, 640, 480};
    EXPECT_EQ(patcherview_set_rect(&view->ob, &r), 0);
    EXPECT_TRUE(heard->modified("rect"));
    // The third number is the width, so the order in the attribute is x, y, width, height.
    EXPECT_EQ(view->rect[2], 640);
    EXPECT_EQ(patcherview_get_zoomfactor(nullptr), 0);
    EXPECT_EQ(patcherview_set_zoomfactor(nullptr, 2), -1);
    EXPECT_EQ(patcherview_get_patcher(nullptr), nullptr);
    // Detaches the listener now, before its target is freed on the next line.
    heard.reset();
    object_free(view);
}

TEST_F(AccessorsTest, TextFieldAccessorsPassTheAttributes) {
    // The text field belongs to the text box, so it is neither created nor freed here.
    t_object *tf = text_->b_textfield;
    ASSERT_TRUE(tf);
    EXPECT_EQ(textfield_get_owner(tf), ob(text_));
    check_chars(tf,
                {{"editonclick", textfield_get_editonclick, textfield_set_editonclick},
                 {"selectallonedit", textfield_get_selectallonedit, textfield_set_selectallonedit},
                 {"noactivate", textfield_get_noactivate, textfield_set_noactivate},
                 {"readonly", textfield_get_readonly, textfield_set_readonly},
                 {"wordwrap", textfield_get_wordwrap, textfield_set_wordwrap},
                 {"useellipsis", textfield_get_useellipsis, textfield_set_useellipsis},
                 {"autoscroll", textfield_get_autoscroll, textfield_set_autoscroll},
                 {"wantsreturn", textfield_get_wantsreturn, textfield_set_wantsreturn},
                 {"wantstab", textfield_get_wantstab, textfield_set_wantstab},
                 {"underline", textfield_get_underline, textfield_set_underline},
                 {"justification", textfield_get_justification, textfield_set_justification},
                 {"autofixwidth", textfield_get_autofixwidth, textfield_set_autofixwidth}});
    Heard heard(tf);
    // Four different margins make it visible which one lands where. The second is the top and the
    // fourth is the bottom, so 2 and 4 are expected even though the other two outputs are null.
    EXPECT_EQ(textfield_set_textmargins(tf, 1, 2, 3, 4), 0);
    EXPECT_TRUE(heard.modified("textmargins"));
    double top = 0;
    double bottom = 0;
    EXPECT_EQ(textfield_get_textmargins(tf, nullptr, &top, nullptr, &bottom), 0);
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 4);
    check_color(tf, {"textcolor", textfield_get_textcolor, textfield_set_textcolor});
    EXPECT_EQ(textfield_set_emptytext(tf, S("type")), 0);
    EXPECT_EQ(textfield_get_emptytext(tf), S("type"));
    EXPECT_EQ(textfield_set_textmargins(nullptr, 1, 1, 1, 1), -1);
    EXPECT_EQ(textfield_set_emptytext(nullptr, S("x")), -1);
    EXPECT_EQ(textfield_get_owner(nullptr), nullptr);
}

// Every getter of several numbers answers -1 when its attribute holds another count, and 0 with
// the values when it holds exactly that many.
TEST_F(AccessorsTest, GettersOfSeveralNumbersRefuseAnotherCount) {
    auto *v = static_cast<Values *>(object_alloc(g_values));
    // The count is what the getter insists on; the attribute itself accepts any number up to
    // kValuesMax. Wrapping the getters as ValuesGetter lets records, pairs and the four margins go
    // through the same loop.
    struct CountCase {
        const char *attr;
        t_atom_long count;
        ValuesGetter get;
    };
    const std::vector<CountCase> cases = {
        {"patching_rect", 4, getter_of(jbox_get_patching_rect)},
        {"patching_position", 2, getter_of(jbox_get_patching_position)},
        {"patching_size", 2, getter_of(jbox_get_patching_size)},
        {"gridsize", 2, pair_getter(jpatcher_get_gridsize)},
        {"startpoint", 2, pair_getter(jpatchline_get_startpoint)},
        {"endpoint", 2, pair_getter(jpatchline_get_endpoint)},
        {"rect", 4, getter_of(patcherview_get_rect)},
        {"bgcolor", 4, getter_of(jpatcher_get_bgcolor)},
        {"color", 4, getter_of(jpatchline_get_color)},
        {"textcolor", 4, getter_of(textfield_get_textcolor)},
        {"textmargins", 4,
         [](t_object *o, std::vector<double> &out) {
             // All four outputs are needed here, so the list is sized before its elements'
             // addresses are taken.
             out.assign(4, 0);
             return textfield_get_textmargins(o, &out[0], &out[1], &out[2], &out[3]);
         }},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.attr);
        // Tries one too few, one too many and none. For a getter of 4 that is 3, 5 and 0, so
        // kValuesMax has to stay above 5 for the larger count to be stored in full.
        for (t_atom_long n : {c.count - 1, c.count + 1, t_atom_long{0}}) {
            std::vector<t_atom> atoms(static_cast<size_t>(n));
            for (t_atom &a : atoms)
                atom_setfloat(&a, 0.5);
            // Asserted, so that a -1 from the getter below is caused by the count and not by a
            // failed store.
            ASSERT_EQ(object_attr_setvalueof(&v->ob, S(c.attr), n, atoms.data()), 0);
            std::vector<double> out;
            EXPECT_EQ(c.get(&v->ob, out), -1) << n << " values";
        }
        std::vector<t_atom> atoms(static_cast<size_t>(c.count));
        std::vector<double> expected;
        for (size_t i = 0; i < atoms.size(); ++i) {
            // Multiples of a quarter are exact in float and in double, so four numbers become
            // 0.25, 0.5, 0.75 and 1 and can be compared without a tolerance.
            atom_setfloat(&atoms[i], 0.25f * static_cast<float>(i + 1));
            expected.push_back(0.25 * static_cast<double>(i + 1));
        }
        ASSERT_EQ(object_attr_setvalueof(&v->ob, S(c.attr), c.count, atoms.data()), 0);
        std::vector<double> out;
        EXPECT_EQ(c.get(&v->ob, out), 0);
        EXPECT_EQ(out, expected);
        // This runs while the stored count is the right one, so the -1 can come only from the null
        // object.
        EXPECT_EQ(c.get(nullptr, out), -1);
    }
    object_free(v);
}

TEST_F(AccessorsTest, GenericAttributeFunctionsRefuseNullPointers) {
    t_rect r = {};
    t_pt p = {};
    t_size s = {};
    t_jrgba c = {};
    EXPECT_EQ(object_attr_get_rect(nullptr, S("patching_rect"), &r), -1);
    EXPECT_EQ(object_attr_get_rect(ob(a_), nullptr, &r), -1);
    EXPECT_EQ(object_attr_get_rect(ob(a_), S("patching_rect"), nullptr), -1);
    EXPECT_EQ(object_attr_set_rect(ob(a_), S("patching_rect"), nullptr), -1);
    EXPECT_EQ(object_attr_getpt(ob(a_), S("patching_position"), nullptr), -1);
    EXPECT_EQ(object_attr_setsize(nullptr, S("patching_size"), &s), -1);
    EXPECT_EQ(object_attr_getcolor(ob(a_), S("color"), nullptr), -1);
    EXPECT_EQ(object_attr_setcolor(nullptr, S("color"), &c), -1);
    // Two ordinary reads follow the refusals. The numbers expected are those of the rectangle the
    // fixture gave to a_, which also shows that the refused calls left it alone.
    EXPECT_EQ(object_attr_getsize(ob(a_), S("patching_size"), &s), 0);
    EXPECT_EQ(object_attr_getpt(ob(a_), S("patching_position"), &p), 0);
    EXPECT_EQ(std::vector<double>({p.x, p.y, s.width, s.height}),
              std::vector<double>({10, 20, 60, 22}));
    // An attribute the object lacks answers the attribute interface's error.
    EXPECT_NE(object_attr_get_rect(ob(a_), S("nosuchattr"), &r), 0);
}

TEST_F(AccessorsTest, PatcherQueriesOutsideThePluginInterface) {
    const t_rect r = {100, 80, 400, 300};
    // The attribute is written by name and read by its accessor, as the test has no dedicated
    // setter for it.
    ASSERT_EQ(object_attr_set_rect(patcher(), S("defrect"), &r), 0);
    t_rect back = {};
    EXPECT_EQ(jpatcher_get_defrect(patcher(), &back), 0);
    EXPECT_EQ(back.width, 400);
    // The field is written directly for each case. The name "box", an empty name and, after the
    // loop, a null symbol all count as the box namespace; another name does not.
    struct NamespaceCase {
        const char *ns;
        t_atom_long expected;
    };
    for (const NamespaceCase &c : std::vector<NamespaceCase>{{"box", 1}, {"", 1}, {"other", 0}}) {
        x_->p_classnamespace = S(c.ns);
        EXPECT_EQ(jpatcher_uses_box_namespace(patcher()), c.expected) << c.ns;
    }
    x_->p_classnamespace = nullptr;
    EXPECT_EQ(jpatcher_uses_box_namespace(patcher()), 1);
    // Puts a real symbol back before the fixture frees the patcher.
    x_->p_classnamespace = S("box");
}

TEST_F(AccessorsTest, AutocompletionFollowsThePreferenceAndTheObjectsMethod) {
    // The preference is shared by the whole process, so its value is kept here and written back at
    // the end for the tests that follow.
    const char previous = preferences_getchar("autocompletion");
    ASSERT_EQ(preferences_setchar("autocompletion", 1), 0);
    // With the preference on, the port's own method decides, and it names the port as the
    // provider.
    EXPECT_EQ(jbox_getautocompletion(ob(a_)), ob(a_));
    EXPECT_EQ(jbox_getautocompletion(ob(text_)), nullptr); // no "autocompletion" method
    EXPECT_EQ(jbox_getautocompletion(nullptr), nullptr);
    ASSERT_EQ(preferences_setchar("autocompletion", 0), 0);
    // The same port now answers nothing, so the preference outranks the object's method.
    EXPECT_EQ(jbox_getautocompletion(ob(a_)), nullptr);
    preferences_setchar("autocompletion", previous);
}

TEST_F(AccessorsTest, DragTargetIsTheMethodsAnswerElseTheHeldObject) {
    // The port has no "dragtarget" method, so the answer is the object it holds as first inlet:
    // first the port itself, then b_ once the field is moved.
    EXPECT_EQ(jbox_getdragtarget(ob(a_), 0), ob(a_));
    a_->b_firstin = ob(b_);
    EXPECT_EQ(jbox_getdragtarget(ob(a_), 1), ob(b_));
    a_->b_firstin = ob(a_);
    EXPECT_EQ(jbox_getdragtarget(nullptr, 0), nullptr);
    auto *v = static_cast<Values *>(object_alloc(g_values));
    // The nonzero flag must reach the method for this answer, because values_dragtarget returns
    // the object only in that case.
    EXPECT_EQ(jbox_getdragtarget(&v->ob, 1), &v->ob);
    EXPECT_EQ(jbox_getdragtarget(&v->ob, 0), nullptr); // the method's answer, even none
    object_free(v);
    auto *view = static_cast<View *>(object_alloc(g_view)); // no method, and no box
    EXPECT_EQ(jbox_getdragtarget(&view->ob, 0), &view->ob);
    object_free(view);
    // A record that is no live object is reported and answered unread.
    t_jbox junk = {};
    // A zeroed record on the stack was not made by object_alloc, so it lacks a live object's
    // header. The same pointer must come back, along with the console message.
    t_object *fake = &junk.b_ob;
    // Capturing starts just before the call, so the message found is the one that call posts.
    ConsoleCapture console;
    EXPECT_EQ(jbox_getdragtarget(fake, 0), fake);
    EXPECT_TRUE(console.postedContaining("zgetfn (dragtarget): corrupt object"));
}

// Colour conversions with exact values.

TEST(AccessorColors, BoxColourIndexesFromOne) {
    struct Case {
        t_atom_long index;
        int red, green, blue;
    };
    // Index n reads table entry n - 1, and anything outside 1 to 16 gives white. Index 65537
    // becomes 65536, whose low 16 bits are 0, so it reads entry 0; 65538 reads entry 1 in the same
    // way.
    for (const Case &c :
         std::vector<Case>{{1, 255, 255, 255},
                           {2, 204, 156, 97},
                           {6, 255, 227, 23},
                           {16, 255, 138, 215},
                           {0, 255, 255, 255},
                           {17, 255, 255, 255},
                           {-1, 255, 255, 255},
                           {65537, 255, 255, 255},   // index - 1 taken as 16 bits: entry 0
                           {65538, 204, 156, 97}}) { // and entry 1
        // Filled with 9, which is no expected component, so a component left unwritten, the alpha
        // included, would fail the comparison.
        t_jrgba out = {9, 9, 9, 9};
        set_jrgba_from_boxcolor_index(c.index, &out);
        EXPECT_EQ(values_of(out),
                  std::vector<double>({c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0}))
            << c.index;
    }
    // A null output must simply be ignored; there is no result to compare.
    set_jrgba_from_boxcolor_index(3, nullptr);
}

TEST(AccessorColors, PaletteEntriesAndBoxIndexRounding) {
    struct PaletteCase {
        // The components are 16-bit, so they are divided by 65535, unlike the box colours above,
        // which are divided by 255. The indexes count from 0 here.
        short index;
        unsigned short red, green, blue;
    };
    for (const PaletteCase &c : std::vector<PaletteCase>{{0, 0xffff, 0xffff, 0xffff},
                                                         {20, 0xeeee, 0xeeee, 0xeeee},
                                                         {21, 0xdddd, 0xdddd, 0xdddd},
                                                         {39, 0x7000, 0x1c69, 0x4d6b},
                                                         {47, 0x5eb3, 0xcddd, 0xcddd}}) {
        t_jrgba out = {};
        set_jrgba_from_palette_index(c.index, &out);
        EXPECT_EQ(values_of(out),
                  std::vector<double>({c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0}))
            << c.index;
    }
    // The palette ends at index 47. An index just outside either end leaves the output as it was,
    // whereas a box colour index out of range gives white.
    for (short outside : {short{-1}, short{48}}) {
        t_jrgba kept = {0.1, 0.2, 0.3, 0.4};
        set_jrgba_from_palette_index(outside, &kept);
        EXPECT_EQ(kept.red, 0.1) << outside;
    }
    // Box colour 3 is cccc 8ccc 8ccc; each component rounds to the nearest 16-bit value.
    struct IndexCase {
        double redoffset;
        short expected;
    };
    // The offsets shift red around 0xcccc, which is 52428. At -0.4 it is 52427.6 and rounds back
    // to 52428, so colour 3 is found. At -0.6 it is 52427.4 and rounds to 52427, which matches no
    // entry and gives -1.
    for (const IndexCase &c : std::vector<IndexCase>{{0, 3}, {-0.4, 3}, {0.4, 3}, {-0.6, -1}}) {
        const t_jrgba color = {(0xcccc + c.redoffset) / 65535.0, 0x8ccc / 65535.0, 0x8ccc / 65535.0,
                               1};
        EXPECT_EQ(get_boxcolor_index_from_jrgba(&color), c.expected) << c.redoffset;
    }
    EXPECT_EQ(get_boxcolor_index_from_jrgba(nullptr), -1);
}

TEST(AccessorColors, AtomsAndJrgba) {
    struct Case {
        std::vector<double> atoms;
        std::vector<double> expected;
    };
    // Components without an atom become 0, but a missing alpha becomes 1. An empty list therefore
    // gives opaque black, and a single atom gives a red.
    for (const Case &c : std::vector<Case>{{{}, {0, 0, 0, 1}},
                                           {{0.5}, {0.5, 0, 0, 1}},
                                           {{0.5, 0.25, 0.125}, {0.5, 0.25, 0.125, 1}},
                                           {{0.5, 0.25, 0.125, 0.75}, {0.5, 0.25, 0.125, 0.75}}}) {
        std::vector<t_atom> av(c.atoms.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setfloat(&av[i], static_cast<float>(c.atoms[i]));
        // The 9s show that missing components are really written and not left as they were.
        t_jrgba out = {9, 9, 9, 9};
        atomstojrgba(static_cast<t_atom_long>(av.size()), av.data(), &out);
        EXPECT_EQ(values_of(out), c.expected);
    }
    t_atom longs[3];
    // Integer atoms are taken at face value and not as bytes: 1 means full intensity, and the
    // missing fourth atom again gives an alpha of 1.
    atom_setlong(longs, 1);
    atom_setlong(longs + 1, 0);
    atom_setlong(longs + 2, 1);
    t_jrgba out = {};
    atomstojrgba(3, longs, &out);
    EXPECT_EQ(values_of(out), std::vector<double>({1, 0, 1, 1}));

    const t_jrgba color = {0.5, 0.25, 0.125, 0.75};
    // The two functions have the same signature, and the test holds both to the same result: four
    // float atoms with the alpha last.
    for (auto *convert : {jrgbatoatoms, jrgba_to_atoms}) {
        t_atom av[4];
        convert(&color, av);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(atom_gettype(av + i), ATOM_FLOAT);
        EXPECT_EQ(std::vector<double>({atom_getfloat(av), atom_getfloat(av + 1),
                                       atom_getfloat(av + 2), atom_getfloat(av + 3)}),
                  std::vector<double>({0.5, 0.25, 0.125, 0.75}));
    }
}

TEST(AccessorColors, AtomsAndSixteenBitColours) {
    // Without the float flag a component is clamped to 0 to 255 and multiplied by 257. So 255
    // gives 65535, 128 gives 32896 and 1 gives 257, while 300 counts as 255 and -5 as 0.
    struct LongCase {
        t_atom_long red, green, blue;
        unsigned short r, g, b;
    };
    for (const LongCase &c :
         std::vector<LongCase>{{255, 0, 300, 65535, 0, 65535}, {128, 1, -5, 32896, 257, 0}}) {
        t_atom av[3];
        atom_setlong(av, c.red);
        atom_setlong(av + 1, c.green);
        atom_setlong(av + 2, c.blue);
        RGBColor out = {};
        atomstorgb(av, &out, 0);
        EXPECT_EQ(std::vector<int>({out.red, out.green, out.blue}),
                  std::vector<int>({c.r, c.g, c.b}));
    }
    // 0.5 gives 32767.5, cut to 32767. 1.5 gives 98302.5, cut to 98302, and 98302 - 65536 is
    // 32766. -0.5 gives -32767.5, cut to -32767, which wraps to 32769. Unlike the integer form,
    // this one does not clamp.
    struct FloatCase {
        float value;
        unsigned short expected;
    };
    // Floats: times 65535, truncated, and only the low 16 bits kept.
    for (const FloatCase &c : std::vector<FloatCase>{
             {1.0f, 65535}, {0.5f, 32767}, {0.0f, 0}, {1.5f, 32766}, {-0.5f, 32769}}) {
        // All three atoms hold the same value, so comparing one component of the result is enough.
        t_atom av[3];
        for (t_atom &a : av)
            atom_setfloat(&a, c.value);
        RGBColor out = {};
        atomstorgb(av, &out, RGBCOLOR_FLOATS);
        EXPECT_EQ(out.green, c.expected) << c.value;
    }

    const RGBColor color = {0xabcd, 0x8000, 0x00ff};
    t_atom av[4];
    // The byte form keeps the high byte of each component without rounding: 0xabcd becomes 0xab,
    // and 0x00ff becomes 0.
    rgbtoatoms(&color, av, 0);
    EXPECT_EQ(
        std::vector<t_atom_long>({atom_getlong(av), atom_getlong(av + 1), atom_getlong(av + 2)}),
        std::vector<t_atom_long>({0xab, 0x80, 0}));
    EXPECT_EQ(atom_gettype(av), ATOM_LONG);
    // The float form writes a fourth atom, an alpha of 1.0, so the caller's array needs room for
    // four.
    rgbtoatoms(&color, av, RGBCOLOR_FLOATS);
    EXPECT_EQ(atom_gettype(av + 3), ATOM_FLOAT);
    // A quotient such as 0xabcd / 65535.0 is not exact in a float, so the expected values are
    // narrowed to float first; the unrounded doubles would differ from what the atoms hold.
    EXPECT_EQ(std::vector<double>({atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                   atom_getfloat(av + 3)}),
              std::vector<double>({static_cast<float>(0xabcd / 65535.0),
                                   static_cast<float>(0x8000 / 65535.0),
                                   static_cast<float>(0xff / 65535.0), 1.0}));
}

// Dictionary entries.

class AccessorDictionary : public ::testing::Test {
  protected:
    // Each test gets its own empty dictionary, freed with the fixture.
    AccessorDictionary() : d_(dictionary_new()) {}
    ~AccessorDictionary() override { object_free(d_); }
    // Returns a copy of the entry's atoms, so the result stays usable after the dictionary
    // changes. A missing key gives an empty list, which the size checks then report.
    std::vector<t_atom> entry(const char *key) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(d_, S(key), &ac, &av) != 0) return {};
        return std::vector<t_atom>(av, av + ac);
    }
    t_dictionary *d_;
};

TEST_F(AccessorDictionary, ColoursRoundTripAndMissingEntriesTakeTheDefault) {
    const t_jrgba color = {0.5, 0.25, 0.125, 0.75};
    ASSERT_EQ(dictionary_appendjrgba(d_, S("c"), &color), 0);
    ASSERT_EQ(entry("c").size(), 4u);
    EXPECT_EQ(atom_gettype(&entry("c")[3]), ATOM_FLOAT);
    const t_jrgba def = {0.1, 0.2, 0.3, 0.4};
    t_jrgba out = {};
    EXPECT_EQ(dictionary_getdefjrgba(d_, S("c"), &out, &def), 0);
    EXPECT_EQ(values_of(out), std::vector<double>({0.5, 0.25, 0.125, 0.75}));
    // A missing entry is an error and still fills the output with the default, so a caller may
    // ignore the code and use the colour.
    EXPECT_NE(dictionary_getdefjrgba(d_, S("missing"), &out, &def), 0);
    EXPECT_EQ(values_of(out), std::vector<double>({0.1, 0.2, 0.3, 0.4}));

    const RGBColor rgb = {0xffff, 0x8000, 0x0100};
    // The same colour is stored in both forms. The flag used for reading has to match the one used
    // for writing, because the entry holds only numbers: three integers or four floats.
    ASSERT_EQ(dictionary_appendrgbcolor(d_, S("bytes"), &rgb, 0), 0);
    ASSERT_EQ(dictionary_appendrgbcolor(d_, S("floats"), &rgb, RGBCOLOR_FLOATS), 0);
    EXPECT_EQ(entry("bytes").size(), 3u);
    EXPECT_EQ(entry("floats").size(), 4u);
    const RGBColor rgbdef = {1, 2, 3};
    // Byte storage loses the low half of each component. 0x8000 is stored as 0x80 and read as 0x80
    // times 257, which is 0x8080; 0x0100 is stored as 1 and read as 0x0101.
    RGBColor back = {};
    EXPECT_EQ(dictionary_getdefrgbcolor(d_, S("bytes"), &back, &rgbdef, 0), 0);
    EXPECT_EQ(std::vector<int>({back.red, back.green, back.blue}),
              std::vector<int>({0xffff, 0x8080, 0x0101})); // bytes come back times 257
    EXPECT_EQ(dictionary_getdefrgbcolor(d_, S("floats"), &back, &rgbdef, RGBCOLOR_FLOATS), 0);
    EXPECT_EQ(back.red, 0xffff);
    EXPECT_NE(dictionary_getdefrgbcolor(d_, S("missing"), &back, &rgbdef, 0), 0);
    EXPECT_EQ(std::vector<int>({back.red, back.green, back.blue}), std::vector<int>({1, 2, 3}));
    // A single integer is too short for a colour. The getter answers -1 and still supplies the
    // default.
    dictionary_appendlong(d_, S("short"), 7);
    // The colour already holds the default from the check before, so it is cleared first;
    // otherwise the 3 read below would prove nothing.
    back = {};
    EXPECT_EQ(dictionary_getdefrgbcolor(d_, S("short"), &back, &rgbdef, 0), -1);
    EXPECT_EQ(back.blue, 3);
}

TEST_F(AccessorDictionary, RectanglesAndPointsRoundTripAndShortEntriesAnswerMinusOne) {
    const t_rect r = {1.5, 2, 300, 40.25};
    const t_pt p = {-3, 7.5};
    // The record keeps top before left, while the stored entry has left before top. Four different
    // numbers make the exchange visible in the atoms and its reversal visible on reading.
    const Rect qd = {10, 20, 110, 220}; // top, left, bottom, right
    ASSERT_EQ(dictionary_appendtrect(d_, S("r"), &r), 0);
    ASSERT_EQ(dictionary_appendtpt(d_, S("p"), &p), 0);
    ASSERT_EQ(dictionary_appendqdrect(d_, S("qd"), &qd), 0);
    std::vector<t_atom> stored = entry("qd");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(std::vector<t_atom_long>({atom_getlong(&stored[0]), atom_getlong(&stored[1]),
                                        atom_getlong(&stored[2]), atom_getlong(&stored[3])}),
              std::vector<t_atom_long>({20, 10, 220, 110})); // left, top, right, bottom
    t_rect rback = {};
    t_pt pback = {};
    Rect qdback = {};
    EXPECT_EQ(dictionary_gettrect(d_, S("r"), &rback), 0);
    EXPECT_EQ(values_of(rback), std::vector<double>({1.5, 2, 300, 40.25}));
    EXPECT_EQ(dictionary_gettpt(d_, S("p"), &pback), 0);
    EXPECT_EQ(values_of(pback), std::vector<double>({-3, 7.5}));
    EXPECT_EQ(dictionary_getqdrect(d_, S("qd"), &qdback), 0);
    EXPECT_EQ(std::vector<int>({qdback.top, qdback.left, qdback.bottom, qdback.right}),
              std::vector<int>({10, 20, 110, 220}));

    // One atom is too few for a point, and the three below are too few for either rectangle.
    dictionary_appendlong(d_, S("one"), 5);
    t_atom three[3];
    for (t_atom &a : three)
        atom_setlong(&a, 1);
    dictionary_appendatoms(d_, S("three"), 3, three);
    const t_pt pkept = {9, 9};
    // Known values show that a short entry leaves the output untouched. This differs from the
    // colour getters, which write a default in that case.
    pback = pkept;
    EXPECT_EQ(dictionary_gettpt(d_, S("one"), &pback), -1);
    EXPECT_EQ(pback.x, 9);
    EXPECT_EQ(dictionary_gettrect(d_, S("three"), &rback), -1);
    EXPECT_EQ(dictionary_getqdrect(d_, S("three"), &qdback), -1);
    // Still the 10 from the successful read above, so the failed read changed nothing.
    EXPECT_EQ(qdback.top, 10);
    EXPECT_NE(dictionary_gettrect(d_, S("missing"), &rback), 0);
    EXPECT_EQ(dictionary_gettpt(d_, S("p"), nullptr), -1);
    EXPECT_EQ(dictionary_appendtrect(d_, S("x"), nullptr), -1);
}

TEST_F(AccessorDictionary, EntriesSurviveAJsonFileByteForByte) {
    TempTree tree;
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    // From here on path stands for the dicts folder, and the writes and reads below give only a
    // file name with it.
    ASSERT_EQ(path_frompathname((tree.folder("dicts") + "/").c_str(), &path, name), 0);
    const t_jrgba color = {0.5, 0.25, 0, 1};
    const t_rect r = {10, 20.5, 300, 40};
    const Rect qd = {1, 2, 3, 4};
    const t_pt p = {0.75, -2};
    dictionary_appendjrgba(d_, S("bgcolor"), &color);
    dictionary_appendtrect(d_, S("rect"), &r);
    dictionary_appendqdrect(d_, S("qd"), &qd);
    dictionary_appendtpt(d_, S("pt"), &p);
    ASSERT_EQ(dictionary_write(d_, "entries.json", path), 0);
    // Opened in binary mode so that the carriage returns arrive unchanged and can be compared.
    std::ifstream in(tree.path("dicts/entries.json"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Pins the exact form: CRLF line ends, tabs, and entries in the order they were added. Floats
    // keep a decimal point even when whole, as in 10.0, while integers have none. The qd entry
    // shows left before top: 1, 2, 3, 4 is written as 2, 1, 4, 3.
    EXPECT_EQ(text.str(), "{\r\n"
                          "\t\"bgcolor\" : [ 0.5, 0.25, 0.0, 1.0 ],\r\n"
                          "\t\"rect\" : [ 10.0, 20.5, 300.0, 40.0 ],\r\n"
                          "\t\"qd\" : [ 2, 1, 4, 3 ],\r\n"
                          "\t\"pt\" : [ 0.75, -2.0 ]\r\n"
                          "}\r\n");
    t_dictionary *back = nullptr;
    ASSERT_EQ(dictionary_read("entries.json", path, &back), 0);
    ASSERT_TRUE(back);
    t_jrgba cback = {};
    t_rect rback = {};
    Rect qdback = {};
    t_pt pback = {};
    // No default is needed, because the entry is known to exist; null is passed for it.
    EXPECT_EQ(dictionary_getdefjrgba(back, S("bgcolor"), &cback, nullptr), 0);
    EXPECT_EQ(dictionary_gettrect(back, S("rect"), &rback), 0);
    EXPECT_EQ(dictionary_getqdrect(back, S("qd"), &qdback), 0);
    EXPECT_EQ(dictionary_gettpt(back, S("pt"), &pback), 0);
    EXPECT_EQ(std::vector<double>({cback.red, cback.green, rback.y, pback.x, pback.y}),
              std::vector<double>({0.5, 0.25, 20.5, 0.75, -2}));
    EXPECT_EQ(std::vector<int>({qdback.top, qdback.left, qdback.bottom, qdback.right}),
              std::vector<int>({1, 2, 3, 4}));
    // Writing what was read must give the same bytes, which shows that numbers, their types and
    // the order of entries all survive the trip.
    ASSERT_EQ(dictionary_write(back, "again.json", path), 0);
    std::ifstream again(tree.path("dicts/again.json"), std::ios::binary);
    std::stringstream againtext;
    againtext << again.rdbuf();
    EXPECT_EQ(againtext.str(), text.str());
    // The dictionary that was read belongs to the test; the fixture frees only d_.
    object_free(back);

    tree.file("dicts/bad.json", "{\"rect\": [1, 2,, 3]}");
    ConsoleCapture console;
    // A pointer that is not null, and that must not be followed, shows that a failed read really
    // sets the output to null.
    back = reinterpret_cast<t_dictionary *>(1);
    EXPECT_NE(dictionary_read("bad.json", path, &back), 0);
    EXPECT_EQ(back, nullptr);
    // A search limited to position 0 tests that the output begins with this text; whatever follows
    // about the error itself is left open.
    EXPECT_EQ(console.debugOutput().rfind("dictionary_read error in bad.json:\n", 0), 0u)
        << console.debugOutput();
}

namespace {

// Stands in for the application object and keeps the atoms of each "newfilebrowser".
struct AppRecorder {
    // The list of requests is a borrowed pointer to a local of the test, as the object is
    // allocated without running constructors.
    t_object ob;
    std::vector<std::string> *asked;
};

// Joins the names of the arguments with a bar, so one request becomes one string. Each argument
// must be a symbol, since its name is read without a check.
void *apprecorder_newfilebrowser(AppRecorder *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    std::string line;
    for (t_atom_long i = 0; i < argc; ++i)
        line += (i ? "|" : "") + std::string(atom_getsym(argv + i)->s_name);
    x->asked->push_back(line);
    return nullptr;
}

} // namespace

TEST(AccessorEntryPoints, OpenQueryAsksTheApplicationForAFileBrowser) {
    static t_class *c = [] {
        t_class *k = class_new("acctest_app", nullptr, nullptr, sizeof(AppRecorder), nullptr, 0);
        class_addmethod(k, as_method(apprecorder_newfilebrowser), "newfilebrowser", ATOM_LISTARGS,
                        0);
        return k;
    }();
    std::vector<std::string> asked;
    auto *app = static_cast<AppRecorder *>(object_alloc(c));
    app->asked = &asked;
    // The application object is found through the "vek" symbol, so whatever it pointed to is kept
    // and put back. The recorder takes its place only while the calls below run.
    t_object *previous = static_cast<t_object *>(S("vek")->s_thing);
    S("vek")->s_thing = &app->ob;
    classname_openquery("metro");
    // A text of 2000 letters is longer than a query may be; the second request is expected to
    // carry only the first 1024.
    classname_openquery(std::string(2000, 'a').c_str());
    classname_openhelp("metro");
    classname_openrefpage("metro");
    // The old object is restored before the recorder is freed, so the symbol does not point at
    // freed memory.
    S("vek")->s_thing = previous;
    object_free(app);
    // Four calls were made but only the two queries ask for a browser; the help and reference page
    // calls must send no such request.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "@default_query|ezquery text contains metro");
    EXPECT_EQ(asked[1], "@default_query|ezquery text contains " + std::string(1024, 'a'));
}

namespace {

// A clipboard that holds the types 4 and 1 and logs what it is asked.
std::vector<t_atom_long> g_clipboardasked;

t_class *g_clipboard = nullptr;

void *clipboard_new() {
    return object_alloc(g_clipboard);
}

// The answer is a number passed back as a pointer: 1 for the types 4 and 1, and 0 for others.
void *clipboard_hasdatatype(t_object *, t_ptr_int type) {
    g_clipboardasked.push_back(static_cast<t_atom_long>(type));
    return reinterpret_cast<void *>(type == 4 || type == 1 ? 1 : 0);
}

} // namespace

TEST(AccessorEntryPoints, ClipboardTypesAreTheMaskOfTheTypesItHas) {
    // Class registration is shared by the whole process. If a clipboard class already exists, this
    // test steps aside, since its own answers would not be the ones asked for.
    if (class_findbyname(S("nobox"), S("clipboard"))) GTEST_SKIP() << "the program's clipboard";
    // Must run before the class is registered below: with no class there is no clipboard to ask,
    // and the mask is 0.
    EXPECT_EQ(clipboard_datatypes(), 0); // no clipboard can be made
    g_clipboard =
        class_new("clipboard", as_method(clipboard_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(g_clipboard, as_method(clipboard_hasdatatype), "hasdatatype", ATOM_CCALL, 0);
    class_register(S("nobox"), g_clipboard);
    // The types held are combined as bits, and 4 with 1 makes 5.
    EXPECT_EQ(clipboard_datatypes(), 5);
    // Each of the five types is asked about once, in this order. The earlier call adds nothing to
    // the log, as it had no clipboard to question.
    EXPECT_EQ(g_clipboardasked, (std::vector<t_atom_long>{2, 4, 16, 8, 1}));
}
