// box quick-reference tests: the entries of a box's object (attributes with types, values and
// access, messages with argument types, section headers), the box a chosen entry creates above
// the box and connects to the clicked inlet as one undoable step, and the text it types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jbox_quickref.h"
#include "patcherview/canvas/quickrefmenu.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "runtime/host/nativecall.h"
#include "vek.h"
#include "vek_oldstyle.h"

namespace {

// "qrtest": a box that is its own object, with attributes of every kind of access and
// messages of every kind of argument.
struct QrBox {
    // The box header comes first, so the same address serves as a t_jbox and as a QrBox, and the
    // offsetof values given to the attributes count from the start of the whole struct.
    t_jbox box;
    t_atom_long level;
    t_atom_long mode;
    double color[4];
    t_atom_long hidden;
    t_atom_long secret;
    t_atom_long fixed;
};

// Set as the last step of initclasses, which also uses it as its "already done" mark. qr_new
// allocates from it, so no qrtest box can be made before that call.
t_class *g_qr = nullptr;

// Its first inlet is its own, and drawn.
void *qr_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    t_jbox *b = testbox_alloc(g_qr, argc, argv);
    if (b) b->b_drawfirstin = 1;
    return b;
}

// Stands behind each qrtest message except "checkin". The listing tests look only at the name and
// argument types a message was registered with, so one empty function serves them all.
void *qr_nothing(void *) {
    return nullptr;
}

// The ready-made boxes' classes, registered here while the program has none of its own: one
// outlet each, and the attribute an attrui shows or the text a message box holds.
struct MadeBox {
    // Must stay first: made_new and the tests cast between t_jbox and MadeBox.
    t_jbox box;
    t_symbol *attr;
    t_symbol *text;
};

// One constructor serves all five ready-made classes. It finds the class to allocate from by the
// name the box is being made under, so that name has to be registered in "box" already.
void *made_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    t_jbox *b = testbox_alloc(class_findbyname(gensym("box"), s), argc, argv);
    if (!b) return nullptr;
    outlet_new(&b->b_ob, nullptr);
    const char *text = nullptr;
    // The text comes from the dictionary in the second argument. Interning it with gensym lets it
    // outlive that dictionary and lets the tests compare it by pointer.
    if (argc >= 2 && atomisdictionary(argv + 1) &&
        dictionary_getstring(static_cast<t_dictionary *>(atom_getobj(argv + 1)), gensym("text"),
                             &text) == VEK_ERR_NONE)
        reinterpret_cast<MadeBox *>(b)->text = gensym(text);
    return b;
}

// The box takes every message at its first inlet but "clear".
t_atom_long qr_checkin(QrBox *, t_symbol *word) {
    return word == gensym("clear") ? 1 : 0;
}

// SetUp calls this before each test, and the early return keeps the class from being built and
// registered a second time.
void initclasses() {
    if (g_qr) return;
    t_class *c = class_new("qrtest", as_method(qr_new), as_method(jbox_free), sizeof(QrBox),
                           nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, 0);
    // The messages are registered as bang, int, set, name, clear, but the tests expect bang, int,
    // clear, name, set, so a listing that merely followed registration order would fail.
    class_addmethod(c, as_method(qr_nothing), "bang", 0);
    class_addmethod(c, as_method(qr_nothing), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(qr_nothing), "set", ATOM_LONG, ATOM_FLOAT, 0);
    class_addmethod(c, as_method(qr_nothing), "name", ATOM_SYM_OPT, 0);
    class_addmethod(c, as_method(qr_nothing), "clear", 0);
    class_addmethod(c, as_method(qr_checkin), "checkin", ATOM_CCALL, 0);
    class_addattr(
        c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(QrBox, level)));
    class_addattr(
        c, attr_offset_new("mode", gensym("long"), 0, nullptr, nullptr, offsetof(QrBox, mode)));
    // With the enumindex style the stored number picks a word from enumvals, counting from 0. The
    // value 2 that SetUp stores therefore lists as "2: fast".
    class_attr_addattr_parse(c, "mode", "style", gensym("symbol"), 0, "enumindex");
    class_attr_addattr_parse(c, "mode", "enumvals", gensym("atom"), 0, "off slow fast");
    // The attribute is called "tint" although its field is color. The listings show the
    // attribute's name and print all four doubles.
    class_addattr(c, attr_offset_array_new("tint", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(QrBox, color)));
    class_addattr(
        c, attr_offset_new("hidden", gensym("long"), 0, nullptr, nullptr, offsetof(QrBox, hidden)));
    // Both "hidden" and "secret" pass the filter in objectentries yet appear in no expected list,
    // so the exact comparisons fail if either marking stops keeping its attribute out.
    class_attr_addattr_parse(c, "hidden", "invisible", gensym("long"), 0, "1");
    class_addattr(
        c, attr_offset_new("secret", gensym("long"), 0, nullptr, nullptr, offsetof(QrBox, secret)));
    class_attr_addattr_parse(c, "secret", "hidefromquickref", gensym("long"), 0, "1");
    // Users cannot set this one. It is listed, with "(get)" after it, only when QUICKREF_READONLY
    // is among the flags.
    class_addattr(c, attr_offset_new("fixed", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(QrBox, fixed)));
    class_register(gensym("box"), c);
    g_qr = c;
}

// The ready-made classes the program does not have yet, registered once for these tests (their
// binary has no test that needs them missing).
void registermade() {
    // A later call finds the names registered by the first one and skips them, so this too can run
    // before each test.
    for (const char *name : {"button", "number", "flonum", "message", "attrui"}) {
        if (class_findbyname(gensym("box"), gensym(name))) continue;
        t_class *m = class_new(name, as_method(made_new), as_method(jbox_free), sizeof(MadeBox),
                               nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(m, 0);
        class_addattr(m, attr_offset_new("attr", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(MadeBox, attr)));
        class_register(gensym("box"), m);
    }
}

// Gives each test a new patcher holding a single qrtest box at (100, 200), with mode 2 and level
// 7. The expected strings, positions and box counts below all rest on these values.
class QuickrefTest : public ::testing::Test {
  protected:
    void SetUp() override {
        initclasses();
        registermade();
        patcher = new_patcher();
        box = new_box(patcher, R"({"vekclass": "qrtest", "patching_rect": [100, 200, 60, 22],
                                   "numinlets": 1})");
        // A fatal failure here makes gtest skip the test body, so no test runs with a null box.
        ASSERT_TRUE(box);
        object_attr_setlong(&box->b_ob, gensym("mode"), 2);
        object_attr_setlong(&box->b_ob, gensym("level"), 7);
    }
    void TearDown() override { object_free(patcher); }

    // Lists the object's entries under the given flags and keeps those that start with one of the
    // test class's names or with a plain section header, in the order they were listed.
    std::vector<std::string> objectentries(t_atom_long flags) {
        std::vector<std::string> all;
        jbox_quickref_items(&box->b_ob, flags, all);
        std::vector<std::string> mine; // the test class's own, without the box base's
        // A name has to be the first thing after the indent. In "    level [int]" both searches
        // give 4, so it stays; in "Box Attributes:" the header is found at 4 but the text starts
        // at 0, so it goes. The break adds an entry once even if several names match. "checkin" is
        // not in the list, so its entry would not show up here.
        for (const std::string &e : all)
            for (const char *own : {"level", "mode", "tint", "hidden", "secret", "fixed", "bang",
                                    "int", "set", "name", "clear", "Attributes:", "Messages:"})
                if (e.find(own) != std::string::npos && e.find_first_not_of(' ') == e.find(own)) {
                    mine.push_back(e);
                    break;
                }
        return mine;
    }
    t_object *controller() { return jpatcher_get_controller(&patcher->p_ob); }
    std::vector<t_jbox *> boxes() {
        std::vector<t_jbox *> out;
        for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
            out.push_back(reinterpret_cast<t_jbox *>(b));
        return out;
    }

    t_jpatcher *patcher = nullptr;
    t_jbox *box = nullptr;
};

TEST_F(QuickrefTest, ThePopupListsAttributesAndMessagesWithTypesAndValues) {
    std::vector<std::string> entries = objectentries(QUICKREF_POPUP);
    const std::vector<std::string> expected = {
        "Attributes:",
        "    level [int] (val = 7)",
        "    mode [int] (val = 2: fast)",
        "    tint [float array[4]] (val = 0. 0. 0. 0.)",
        "Messages:",
        "    bang",
        "    int [int]",
        "    clear",
        "    name [symbol]",
        "    set [int, float]",
    };
    // Comparing whole vectors checks the order and the absence of extra entries as well as the
    // text.
    EXPECT_EQ(entries, expected);
}

TEST_F(QuickrefTest, FlagsDecideHeadersTypesAndReadOnlyAttributes) {
    struct Case {
        t_atom_long flags;
        std::vector<std::string> entries;
    };
    // Without the popup's flags, entries lose their indent, headers and attribute types, and the
    // value stands alone in parentheses. "fixed" is registered last but expected first, which
    // shows that attributes are ordered by name.
    const Case cases[] = {
        {QUICKREF_ATTRS, {"level (7)", "mode (2: fast)", "tint (0. 0. 0. 0.)"}},
        {QUICKREF_ATTRS | QUICKREF_READONLY,
         {"fixed (0) (get)", "level (7)", "mode (2: fast)", "tint (0. 0. 0. 0.)"}},
        {QUICKREF_MESSAGES, {"bang", "int [int]", "clear", "name [symbol]", "set [int, float]"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(objectentries(c.flags), c.entries) << c.flags;
    // Calls the listing directly because objectentries would drop the blank entry: an empty string
    // contains none of its names.
    std::vector<std::string> blanks;
    jbox_quickref_items(&box->b_ob, QUICKREF_POPUP | QUICKREF_BLANKS, blanks);
    ASSERT_GE(blanks.size(), 2u);
    EXPECT_EQ(blanks[0], "");
    EXPECT_EQ(blanks[1], "Attributes:");
}

TEST_F(QuickrefTest, ABoxThatIsItsOwnObjectListsItsEntriesOnceWithoutBoxHeaders) {
    std::vector<std::string> entries = jbox_quickref_entries(&box->b_ob, QUICKREF_POPUP, false);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Attributes:"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Box Attributes:"), 0);
    // The box and its object are the same here, so the last argument must make no difference to
    // the list.
    EXPECT_EQ(entries, jbox_quickref_entries(&box->b_ob, QUICKREF_POPUP, true));
}

TEST_F(QuickrefTest, ChosenEntriesMakeTheirBoxAboveConnectedToTheInlet) {
    struct Case {
        const char *entry;
        const char *cls;
        const char *text; // the message box's text, or the attrui's attribute
    };
    // The declared arguments decide the message text: "clear" takes none and stands alone, while
    // "set" takes an int and a float and gets $1 $2. "nosuch" is no message of the class and gets
    // a single $1. "level" is an attribute, so it becomes an attrui instead.
    const Case cases[] = {
        {"bang", "button", nullptr},         {"int", "number", nullptr},
        {"float", "flonum", nullptr},        {"clear", "message", "clear"},
        {"set", "message", "\"set\" $1 $2"}, {"nosuch", "message", "\"nosuch\" $1"},
        {"level", "attrui", "level"},
    };
    // Lives across the whole loop, so a line posted by any case, including its undo, fails the
    // check at the end.
    ConsoleCapture capture;
    for (const Case &c : cases) {
        t_jbox *made = jbox_quickref_makebox(&box->b_ob, nullptr, 0, gensym(c.entry));
        ASSERT_TRUE(made) << c.entry;
        EXPECT_EQ(object_classname(made), gensym(c.cls)) << c.entry;
        t_rect r{};
        // Fills the rectangle's four doubles starting at x. The clicked box is at (100, 200), so
        // the new one shares its left edge and sits 30 higher, at y 170.
        object_attr_getdouble_array(&made->b_ob, gensym("patching_rect"), 4, &r.x);
        EXPECT_EQ(r.x, 100) << c.entry;
        EXPECT_EQ(r.y, 170) << c.entry;
        // Each round ends with an undo that removes its cord, so the first line can only be the
        // one just made.
        t_object *line = jpatcher_get_firstline(&patcher->p_ob);
        ASSERT_TRUE(line) << c.entry;
        EXPECT_EQ(jpatchline_get_box1(line), &made->b_ob) << c.entry;
        EXPECT_EQ(jpatchline_get_box2(line), &box->b_ob) << c.entry;
        EXPECT_EQ(jpatchline_get_inletnum(line), 0) << c.entry;
        if (c.text) {
            auto *m = reinterpret_cast<MadeBox *>(made);
            bool attrui = std::string(c.cls) == "attrui";
            EXPECT_EQ(attrui ? m->attr : m->text, gensym(c.text)) << c.entry;
        }
        // The undo also restores the patcher for the next case. The made box and its line are gone
        // afterwards, so neither pointer may be used past this point.
        EXPECT_EQ(object_method(controller(), gensym("undo")), nullptr) << c.entry;
        EXPECT_EQ(boxes().size(), 1u) << c.entry; // box and cord went in one step
        EXPECT_EQ(jpatcher_get_firstline(&patcher->p_ob), nullptr) << c.entry;
    }
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace

namespace {

TEST_F(QuickrefTest, ThePopupEndsWithTheActionsOfTheBoxsHelpName) {
    std::vector<QuickrefItem> items = jbox_quickref_menuitems(0, &box->b_ob);
    // Guards the subtraction below, which would wrap around in size_t if there were fewer than
    // five items.
    ASSERT_GT(items.size(), 5u);
    EXPECT_EQ(items.front().text, "Attributes:");
    EXPECT_TRUE(items.front().header);
    std::vector<std::string> tail;
    for (size_t i = items.size() - 5; i < items.size(); ++i)
        tail.push_back(items[i].text);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Actions:", "Open qrtest Help File", "Open qrtest Reference",
                        "Search for qrtest in File Browser", "Send Message..."}));
    EXPECT_EQ(items.back().id, static_cast<t_atom_long>(items.size()) - 1); // the header has none
}

TEST_F(QuickrefTest, ChoosingAnEntryMakesItsBoxAndNothingElseDoes) {
    std::vector<QuickrefItem> items = jbox_quickref_menuitems(0, &box->b_ob);
    // Neither 0 nor a number past the end belongs to an item, so the patcher must still hold just
    // the original box.
    jbox_quickref_choose(items, 0, &box->b_ob, nullptr, 0);
    jbox_quickref_choose(items, static_cast<t_atom_long>(items.size()) + 1, &box->b_ob, nullptr, 0);
    EXPECT_EQ(boxes().size(), 1u);
    t_atom_long set = 0;
    // Ids depend on how many entries come before, so the test looks the item up by its text. The
    // trailing space keeps out longer names that begin with "set", and 0 can mean "not found"
    // because choosing 0 makes nothing.
    for (const QuickrefItem &item : items)
        if (item.text.rfind("    set ", 0) == 0) set = item.id;
    ASSERT_NE(set, 0);
    jbox_quickref_choose(items, set, &box->b_ob, nullptr, 0);
    std::vector<t_jbox *> all = boxes();
    ASSERT_EQ(all.size(), 2u);
    // Picks out the new box without relying on where the patcher inserts it.
    t_jbox *made = all[0] == box ? all[1] : all[0];
    EXPECT_EQ(reinterpret_cast<MadeBox *>(made)->text, gensym("\"set\" $1 $2"));
}

// The entry of a frozen attribute ends with its frozen value and shows in the frozen colour; a
// message the clicked inlet refuses ("checkin" answers nonzero) is disabled, the others are not.
TEST_F(QuickrefTest, FrozenAttributesShowTheirValueAndRefusedMessagesAreDisabled) {
    object_attr_setlong(&box->b_ob, gensym("level"), 7);
    ASSERT_EQ(object_attr_freeze(&box->b_ob, gensym("level"), 1), 0);
    // The live value moves to 9 after freezing at 7, so the " {7}" expected below can only come
    // from the frozen value.
    object_attr_setlong(&box->b_ob, gensym("level"), 9);
    std::vector<QuickrefItem> items = jbox_quickref_menuitems(0, &box->b_ob, 0);
    // Matches a name followed by a space, or an entry that is the name alone, such as "    bang".
    // It returns a pointer into items, which goes stale once items is assigned again.
    auto find = [&](const char *word) -> const QuickrefItem * {
        for (const QuickrefItem &item : items)
            if (item.text.rfind(std::string("    ") + word + " ", 0) == 0 ||
                item.text == std::string("    ") + word)
                return &item;
        return nullptr;
    };
    const QuickrefItem *level = find("level");
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->frozen);
    EXPECT_EQ(level->text.substr(level->text.size() - 4), " {7}") << level->text;
    const QuickrefItem *mode = find("mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->frozen);
    EXPECT_EQ(mode->text.find('{'), std::string::npos) << mode->text;
    const struct {
        const char *word;
        bool disabled;
    } cases[] = {{"clear", true}, {"bang", false}, {"set", false}, {"level", false}};
    for (const auto &c : cases) {
        const QuickrefItem *item = find(c.word);
        ASSERT_NE(item, nullptr) << c.word;
        EXPECT_EQ(item->disabled, c.disabled) << c.word;
    }
    object_attr_freeze(&box->b_ob, gensym("level"), 0);
    // The items are a snapshot, so the list is built anew to see the unfreezing. find captures
    // items by reference and searches the new list.
    items = jbox_quickref_menuitems(0, &box->b_ob, 0);
    EXPECT_FALSE(find("level")->frozen);
}

} // namespace
