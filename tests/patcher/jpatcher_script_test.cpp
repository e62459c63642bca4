// patcher scripting tests: "script" commands making, naming, connecting, moving and deleting boxes
// by their scripting names, with the texts they post.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// "sctest_node": outlets as many as its argument (one at least), a second inlet, and a log of
// the messages its object receives as "selector args".
struct Node {
    // The header comes first so that a Node pointer can serve as an object pointer. The address of
    // inlet is handed to proxy_new, so the field has to live as long as the proxy does.
    t_object ob;
    void *proxy;
    t_atom_long inlet;
};

t_class *g_node = nullptr;
// All nodes write to this one log and lines don't say which node heard them, so a test must clear
// it before the command it checks.
std::vector<std::string> g_heard;

// A missing argument, or one of 1 or less, gives one outlet: "sctest_node" and "sctest_node 1"
// have one, "sctest_node 3" has three.
void *node_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<Node *>(object_alloc(g_node));
    if (!x) return nullptr;
    x->proxy = proxy_new(&x->ob, 1, &x->inlet);
    t_atom_long n = argc > 0 && atom_getlong(argv) > 1 ? atom_getlong(argv) : 1;
    for (t_atom_long i = 0; i < n; ++i)
        outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

void node_free(Node *x) {
    object_free(x->proxy);
}

// The line is the selector followed by each atom's text after a space, so a list of 3 and 4 is
// logged as "list 3 4". The text buffer of each atom is released here once it has been copied.
void *node_anything(Node *, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string line = s->s_name;
    for (t_atom_long i = 0; i < argc; ++i) {
        char *text = nullptr;
        t_atom_long size = 0;
        atom_gettext(1, argv + i, &size, &text, 0);
        line += std::string(" ") + (text ? text : "");
        if (text) sysmem_freeptr(text);
    }
    g_heard.push_back(line);
    return nullptr;
}

// An int arrives as a bare number, so it is packed into one atom to be logged in the same form as
// other messages, for example "int 3".
void *node_int(Node *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    return node_anything(x, S("int"), 1, &a);
}

void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_node = class_new("sctest_node", as_method(node_new), as_method(node_free), sizeof(Node),
                           nullptr, ATOM_LISTARGS, 0);
        class_addmethod(g_node, as_method(node_int), "int", ATOM_LONG, 0);
        // There is no "float" method, so a float is expected to arrive here with its selector and
        // be logged as "float 2.5".
        class_addmethod(g_node, as_method(node_anything), "anything", ATOM_LISTARGS, 0);
        class_addmethod(g_node, as_method(node_anything), "list", ATOM_LISTARGS, 0);
        class_register(S("box"), g_node);
    });
}

// Atoms from text, as a message box would send them.
std::vector<t_atom> atoms(const std::string &text) {
    // The parsed array is copied into the vector and then released, so callers have nothing to
    // free.
    t_atom_long n = 0;
    t_atom *v = nullptr;
    atom_setparse(&n, &v, text.c_str());
    std::vector<t_atom> out(v, v + n);
    if (v) sysmem_freeptr(v);
    return out;
}

// The command word is the first argument of the "script" message, not its selector. Number types
// survive the parsing, and the tests depend on it: "0" arrives as a long and "0.5" as a float,
// which some commands refuse.
void script(t_jpatcher *x, const std::string &text) {
    std::vector<t_atom> a = atoms(text);
    typedmess(&x->p_ob, S("script"), static_cast<short>(a.size()), a.data());
}

// One patcher per test, with the classes registered before it is made. The log is global and
// outlives a test, so it is emptied here.
struct Fixture {
    t_jpatcher *x;
    Fixture() {
        init_classes();
        x = new_patcher();
        g_heard.clear();
    }
    ~Fixture() { object_free(x); }
    // The box is looked up anew on each call, so the answer follows a name that a command has
    // moved to another box.
    t_jbox *named(const char *name) const { return jpatcher_getnamedbox(x, S(name)); }
    // A node box "sctest_node <outlets>" at the place, named.
    t_jbox *node(const char *name, int outlets = 1, int px = 20, int py = 30) const {
        // The name is pasted into the JSON unescaped. An empty one leaves the box without a
        // scripting name, which the "class" and "nth" test relies on.
        t_jbox *b =
            new_box(x, R"({"vekclass": "newobj", "text": "sctest_node )" + std::to_string(outlets) +
                           R"(", "patching_rect": [)" + std::to_string(px) + ", " +
                           std::to_string(py) + R"(, 80, 22], "varname": ")" + name + R"("})");
        return b;
    }
    t_rect rect(const char *name) const {
        // When no box has the name the rectangle stays all zeros.
        t_rect r{};
        if (t_jbox *b = named(name)) jbox_get_patching_rect(&b->b_ob, &r);
        return r;
    }
    bool connected(const char *a, t_atom_long o, const char *b, t_atom_long i) const {
        return jpatcher_findline(x, named(a), o, named(b), i) != nullptr;
    }
};

TEST(Script, ConnectFamilyByNameWithItsReports) {
    struct Case {
        const char *command;
        bool cord_after; // a 0 -> b 0 exists afterwards
        const char *posted;
    };
    // The rows run in order on one patcher and build on each other: the third command fails, yet
    // the cord from the first row is still there, so cord_after is true. The column looks only at
    // outlet 0 to inlet 0, so "connect a 1 b 1" has false there and is checked after the loop.
    const Case cases[] = {
        {"connect a 0 b 0", true, nullptr},
        {"connect a 0 b 0", true, nullptr}, // the cord exists: quiet
        {"connect a 5 b 0", true, "script connect: can't make connection (a 5 -> b 0)"},
        {"connect a 0 nobody 0", true, "script connect: can't make connection (a 0 -> nobody 0)"},
        {"connect a -1 b 0", true, "script connect: can't make connection (a -1 -> b 0)"},
        {"disconnect a 0 b 0", false, nullptr},
        {"disconnect a 0 b 0", false, "script disconnect: connection not found"},
        {"connect a 0.5 b 0", false, nullptr}, // a float where a long is needed: no command
        {"connect a 0 b", false, nullptr},
        {"connectcolor a 0 b 0 3", true, nullptr},
        {"disconnect a 0 b 0", false, nullptr},
        {"connect a 1 b 1", false, nullptr},
        {"frobnicate a 0 b 0", false, nullptr},
    };
    Fixture f;
    f.node("a", 2);
    f.node("b", 1, 20, 120);
    for (const Case &c : cases) {
        // A fresh capture for each row keeps one command's posts from counting for the next.
        ConsoleCapture console;
        script(f.x, c.command);
        EXPECT_EQ(f.connected("a", 0, "b", 0), c.cord_after) << c.command;
        if (c.posted)
            EXPECT_EQ(console.texts(), std::vector<std::string>{c.posted}) << c.command;
        else
            EXPECT_TRUE(console.texts().empty()) << c.command;
    }
    EXPECT_TRUE(f.connected("a", 1, "b", 1));
}

TEST(Script, ConnectHiddenAndInColourMakeSuchCords) {
    Fixture f;
    f.node("a", 2);
    f.node("b", 1, 20, 120);
    script(f.x, "hidden connect a 0 b 0");
    // This cord uses the other outlet and inlet, so both cords exist side by side and the second
    // shows that "hidden" applied to the first command alone.
    script(f.x, "connectcolor a 1 b 1 2");
    t_object *hidden = jpatcher_findline(f.x, f.named("a"), 0, f.named("b"), 0);
    t_object *coloured = jpatcher_findline(f.x, f.named("a"), 1, f.named("b"), 1);
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(object_attr_getlong(hidden, S("hidden")), 1);
    EXPECT_EQ(object_attr_getlong(coloured, S("hidden")), 0);
    t_jrgba c{};
    jpatchline_get_color(coloured, &c);
    // Colours in the command count from one and the table from zero, so the 2 sent above is entry
    // 1.
    t_jrgba want = jbox_tablecolor(1);
    EXPECT_FLOAT_EQ(static_cast<float>(c.red), static_cast<float>(want.red));
    EXPECT_FLOAT_EQ(static_cast<float>(c.green), static_cast<float>(want.green));
    EXPECT_FLOAT_EQ(static_cast<float>(c.blue), static_cast<float>(want.blue));
}

TEST(Script, NewobjectAndNewdefaultMakeBoxes) {
    Fixture f;
    script(f.x, "newobject sctest_node 3");
    std::vector<t_jbox *> boxes = jpatcher_boxes(f.x);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(jbox_countoutlets(boxes[0]), 3);
    // "newobject" takes no name, so its box must have an empty one.
    EXPECT_EQ(jbox_get_varname(&boxes[0]->b_ob), S(""));

    struct Case {
        const char *command;
        const char *name;
        t_atom_long hidden;
        double x, y;
    };
    // Unlike "move", this command takes a position in floats. The first row also shows that the 2
    // after the class name reaches the object as its argument, which gives it two outlets.
    const Case cases[] = {
        {"hidden newdefault bar 10 20 sctest_node 2", "bar", 1, 10, 20},
        {"newdefault baz 10.5 20.5 sctest_node", "baz", 0, 10.5, 20.5},
    };
    for (const Case &c : cases) {
        script(f.x, c.command);
        t_jbox *b = f.named(c.name);
        ASSERT_NE(b, nullptr) << c.command;
        EXPECT_EQ(b->b_hidden, c.hidden) << c.command;
        EXPECT_DOUBLE_EQ(f.rect(c.name).x, c.x) << c.command;
        EXPECT_DOUBLE_EQ(f.rect(c.name).y, c.y) << c.command;
        EXPECT_EQ(object_classname(jbox_get_object(&b->b_ob)), S("sctest_node")) << c.command;
    }
    EXPECT_EQ(jbox_countoutlets(f.named("bar")), 2);
    // The position may be left out. The earlier "bar" loses its name but stays in the patcher, so
    // the boxes number 1 + 2 + 1 = 4.
    script(f.x, "newdefault bar sctest_node 4"); // the name moves to the new box
    EXPECT_EQ(jbox_countoutlets(f.named("bar")), 4);
    EXPECT_EQ(jpatcher_boxes(f.x).size(), 4u);
    // Both malformed commands must leave the count at 4.
    script(f.x, "newdefault 5 sctest_node"); // no name: nothing
    script(f.x, "newdefault qux 10 20");     // no class after the position: nothing
    EXPECT_EQ(jpatcher_boxes(f.x).size(), 4u);
}

TEST(Script, NewdefaultKeepsAQuoteInsideASymbol) {
    Fixture f;
    // The atoms are made by hand so that the quotes reach the command inside one symbol, without a
    // text parser reading them first.
    t_atom a[5];
    atom_setsym(a, S("newdefault"));
    atom_setsym(a + 1, S("q"));
    atom_setsym(a + 2, S("sctest_node"));
    atom_setlong(a + 3, 2);
    atom_setsym(a + 4, S("say \"hi\""));
    typedmess(&f.x->p_ob, S("script"), 5, a);
    t_jbox *b = f.named("q");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_text, nullptr);
    // b_text points to a pointer to the atom buffer, hence the cast to a double pointer and the
    // dereference.
    t_atombuf *text = *reinterpret_cast<t_atombuf **>(b->b_text);
    ASSERT_EQ(text->a_argc, 3);
    EXPECT_EQ(atom_getsym(text->a_argv), S("sctest_node"));
    EXPECT_EQ(atom_getlong(text->a_argv + 1), 2);
    EXPECT_EQ(atom_getsym(text->a_argv + 2), S("say \"hi\""));
    // As text, the symbol with the space is wrapped in quotes and its own quotes are escaped,
    // while the atoms checked above hold it plain.
    EXPECT_EQ(jbox_textstring(b), "sctest_node 2 \"say \\\"hi\\\"\"");
}

TEST(Script, NewNamesTheBoxTheMessageMadeAndMovesTheName) {
    Fixture f;
    // What follows the name is a message to the patcher, and the box that message makes receives
    // the name.
    script(f.x, "new one toggle 10 10 15 0");
    t_jbox *first = f.named("one");
    ASSERT_NE(first, nullptr);
    script(f.x, "hidden new one toggle 40 10 15 0");
    t_jbox *second = f.named("one");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(jbox_get_varname(&first->b_ob), S(""));
    EXPECT_EQ(second->b_hidden, 1);
    EXPECT_EQ(first->b_hidden, 0);
    // The "hidden" prefix may affect only the box of its own command; a flag left set here would
    // hide boxes made later.
    EXPECT_EQ(f.x->p_hidenewobjects, 0);
    ConsoleCapture console;
    script(f.x, "new bad connect 99 0 98 0"); // answers an error code, not an object
    EXPECT_EQ(console.texts(), std::vector<std::string>{"instantiating object via scripting: "
                                                        "name=bad"});
}

TEST(Script, GeometryCommandsByName) {
    Fixture f;
    f.node("a");
    t_jbox *b = f.node("b", 1, 200, 300);
    t_size s = {100, 30};
    jbox_set_patching_size(&b->b_ob, &s);
    // The rectangle is read back instead of assumed, as a box may settle on a size other than the
    // one asked for.
    const t_rect rb = f.rect("b");
    const double h = f.rect("a").height; // the box keeps the height its text needs
    struct Case {
        const char *command;
        double x, y, width; // a's patching rectangle afterwards
    };
    // Each row starts from where the last one left the box: "offset a 5 -5" moves it from 10, 20
    // to 15, 15, and the width of 60 set by "size" holds to the end. The number after the two
    // names in "offsetfrom" picks the corner of b to measure from: 0 is top left, 1 is bottom
    // right. Commands with an unknown name change nothing.
    const Case cases[] = {
        {"move a 10 20", 10, 20, 80},
        {"move a 10.5 20", 10, 20, 80}, // a float where a long is needed
        {"offset a 5 -5", 15, 15, 80},
        {"size a 60 40", 15, 15, 60},
        {"offsetfrom a b 0 10 0", rb.x + 10, rb.y, 60},
        {"offsetfrom a b 1 10 -5", rb.x + rb.width + 10, rb.y + rb.height - 5, 60},
        {"move nobody 1 1", rb.x + rb.width + 10, rb.y + rb.height - 5, 60},
        {"offsetfrom a nobody 0 0 0", rb.x + rb.width + 10, rb.y + rb.height - 5, 60},
    };
    for (const Case &c : cases) {
        // The height is taken before each command, since it must stay the same for all of them
        // except "size".
        const double before = f.rect("a").height;
        script(f.x, c.command);
        t_rect r = f.rect("a");
        EXPECT_DOUBLE_EQ(r.x, c.x) << c.command;
        EXPECT_DOUBLE_EQ(r.y, c.y) << c.command;
        EXPECT_DOUBLE_EQ(r.width, c.width) << c.command;
        // rfind with position 0 matches only at the start, so this asks whether the command begins
        // with "size". The exact height is left open; it need only exceed the first one.
        if (std::string(c.command).rfind("size", 0) == 0)
            EXPECT_GT(r.height, h) << c.command;
        else
            EXPECT_DOUBLE_EQ(r.height, before) << c.command;
    }
}

TEST(Script, FlagAndOrderCommandsByName) {
    enum Place { Any, Front, Back }; // a last in the list (in front), or first
    struct Case {
        const char *command;
        char hidden, ignoreclick, background;
        Place place;
    };
    // The flags carry over from row to row, so each row lists the full state. "hide" without a
    // name does nothing, and in the last row the extra 1.5 doesn't stop the box from being hidden.
    const Case cases[] = {
        {"hide a", 1, 0, 0, Any},         {"show a", 0, 0, 0, Any},
        {"ignoreclick a", 0, 1, 0, Any},  {"respondtoclick a", 0, 0, 0, Any},
        {"sendtoback a", 0, 0, 0, Back},  {"bringtofront a", 0, 0, 0, Front},
        {"sendtoback a", 0, 0, 0, Back},  {"background a 1", 0, 0, 1, Any},
        {"background a 0", 0, 0, 0, Any}, {"hide", 0, 0, 0, Any},
        {"hide a 1.5", 1, 0, 0, Any},
    };
    Fixture f;
    t_jbox *a = f.node("a");
    // A second box is needed for the order to mean anything; with one box, front and back would be
    // the same.
    f.node("b");
    for (const Case &c : cases) {
        script(f.x, c.command);
        EXPECT_EQ(a->b_hidden, c.hidden) << c.command;
        EXPECT_EQ(a->b_ignoreclick, c.ignoreclick) << c.command;
        EXPECT_EQ(a->b_background, c.background) << c.command;
        std::vector<t_jbox *> order = jpatcher_boxes(f.x);
        if (c.place != Any) {
            EXPECT_EQ(c.place == Front ? order.back() : order.front(), a) << c.command;
        }
    }
}

TEST(Script, SendAndSendboxChooseTheSelector) {
    struct Case {
        const char *command;
        const char *heard; // null: nothing
    };
    // One number is sent as "int" or "float", several atoms beginning with a number as "list", and
    // a leading symbol becomes the selector itself, so "send a set 5" is heard as "set 5". A name
    // with nothing after it sends nothing.
    const Case cases[] = {
        {"send a 3", "int 3"},          {"send a 3 4", "list 3 4"}, {"send a 2.5", "float 2.5"},
        {"send a 2.5 1", "list 2.5 1"}, {"send a set 5", "set 5"},  {"send a", nullptr},
        {"send nobody 3", nullptr},
    };
    Fixture f;
    f.node("a");
    for (const Case &c : cases) {
        g_heard.clear();
        script(f.x, c.command);
        if (c.heard)
            EXPECT_EQ(g_heard, std::vector<std::string>{c.heard}) << c.command;
        else
            EXPECT_TRUE(g_heard.empty()) << c.command;
    }
    g_heard.clear();
    // "sendbox" addresses the box and not the object in it, so the node hears nothing while the
    // box's own attribute changes.
    script(f.x, "sendbox a hidden 1");
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(f.named("a")->b_hidden, 1);
}

TEST(Script, DeleteTakesTheNameAndTheBox) {
    Fixture f;
    f.node("a");
    f.node("b");
    script(f.x, "connect a 0 b 0");
    script(f.x, "delete a");
    EXPECT_EQ(f.named("a"), nullptr);
    EXPECT_EQ(jpatcher_boxes(f.x).size(), 1u);
    // The cord to the deleted box has to go with it.
    EXPECT_EQ(linklist_getsize(f.x->p_lines), 0);
    ConsoleCapture console;
    // The name is already gone, and 3 is no name at all; both are ignored without a post.
    script(f.x, "delete a");
    script(f.x, "delete 3");
    EXPECT_TRUE(console.texts().empty());
    EXPECT_EQ(jpatcher_boxes(f.x).size(), 1u);
}

TEST(Script, ClassAndNthNameBoxesInListOrder) {
    struct Case {
        const char *command;
        int named; // index of the box that holds the name "n" afterwards, -1 none
    };
    // "nth" counts boxes of the class in list order, so 2 is index 1. "class" matches the argument
    // in the box's text, so 3 finds the box made as "sctest_node 3" at index 2. When nothing
    // matches, the name stays where the row before put it.
    const Case cases[] = {
        {"nth n sctest_node 2", 1},   {"nth n sctest_node 4", 1}, // no fourth: unchanged
        {"class n sctest_node 3", 2}, {"class n sctest_node 1", 0},
        {"class n sctest_node 9", 0}, {"nth n sctest_node 1.0", 0},
    };
    Fixture f;
    t_jbox *boxes[] = {f.node("", 1), f.node("", 2), f.node("", 3)};
    for (const Case &c : cases) {
        script(f.x, c.command);
        t_jbox *n = f.named("n");
        // This remains -1 if no box has the name or if it belongs to a box that isn't one of the
        // three.
        int index = -1;
        for (int i = 0; i < 3; ++i)
            if (boxes[i] == n) index = i;
        EXPECT_EQ(index, c.named) << c.command;
    }
    EXPECT_EQ(jbox_get_varname(&boxes[2]->b_ob), S(""));
}

TEST(Script, ReplaceRebuildsTheNamedBoxKeepingItsCords) {
    Fixture f;
    f.node("a", 1);
    f.node("b", 1, 20, 120);
    script(f.x, "connect a 0 b 0");
    // The id is saved first because "replace" builds the box anew, and a pointer to the old one
    // could not be used afterwards.
    t_symbol *id = f.named("a")->b_id;
    script(f.x, "replace a toggle 0 0 15 0");
    t_jbox *a = f.named("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->b_id, id);
    // This is the class of the box itself, not of an object inside it: a toggle is a box class of
    // its own and no longer a "newobj" box.
    EXPECT_NE(object_classname(&a->b_ob), S("newobj"));
    EXPECT_TRUE(f.connected("a", 0, "b", 0));
    EXPECT_EQ(jpatcher_boxes(f.x).size(), 2u);
}

} // namespace
