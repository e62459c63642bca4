// controller whole-document tests: a long seeded run of edits through the controller's messages
// undone and redone to the exact saved text, and copying and pasting between patchers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "patcher/clipboard_internal.h"
#include "patcher/jpatchline_internal.h"
#include "tests/patcher/controller_ops_support.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace opstest;

namespace {

// The number of edits by build: the sanitizer (debug) build is many times slower, so it makes
// as many as keep the test within seconds; the optimised build makes the long sequence.
#ifdef NDEBUG
constexpr int kEdits = 10000;
#else
constexpr int kEdits = 5000;
#endif

std::string read_fixture(const char *name) {
    // Binary mode keeps the bytes as they are on platforms that would translate line ends. A file
    // that cannot be opened gives an empty string here, without an error.
    std::ifstream in(std::string(VEK_FIXTURES_DIR) + "/patcher/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A small linear congruential generator: the same seed gives the same edits on every platform.
class Dice {
  public:
    explicit Dice(unsigned seed) : state_(seed) {}
    unsigned below(unsigned n) {
        // The product wraps modulo 2 to the 64, which is well defined for unsigned numbers and
        // serves as the generator's modulus. The low bits of such a generator repeat quickly, so
        // the shift drops 33 of them and keeps the upper 31. The range n must not be zero.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(state_ >> 33) % n;
    }
    // Both ends are included: between(-20, 20) draws from 41 values, 0 to 40, and adds -20. The
    // result is a whole number held in a double, ready for float atoms.
    double between(int low, int high) {
        return low + static_cast<int>(below(static_cast<unsigned>(high - low + 1)));
    }

  private:
    unsigned long long state_;
};

unsigned seed_to_use() {
    const char *given = std::getenv("VEK_EDIT_SEED");
    // The variable is read as a decimal number, and text that does not start with one gives seed
    // 0. The seed in use is shown when the test fails, so a run can be repeated.
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261214u;
}

class RandomEdits : public ControllerOps {
  public:
    void SetUp() override {
        ControllerOps::SetUp();
        patcher_test_initclasses();
        // The base class has already made a patcher. It is freed and replaced by the one loaded
        // from the fixture, and c has to be read again because it still points to the old
        // patcher's controller.
        object_free(p);
        p = patcher_fromjson(read_fixture("edits.vekpat"));
        ASSERT_NE(p, nullptr);
        c = p->p_controller;
        ASSERT_NE(c, nullptr);
    }

    std::vector<t_object *> cords() {
        std::vector<t_object *> all;
        for (t_atom_long i = 0; i < linklist_getsize(p->p_lines); ++i)
            all.push_back(static_cast<t_object *>(linklist_getindex(p->p_lines, i)));
        return all;
    }

    // One to three distinct boxes, as object atoms.
    std::vector<t_atom> some_boxes(Dice &dice) {
        std::vector<t_jbox *> all = boxes();
        std::vector<t_atom> chosen;
        unsigned n = 1 + dice.below(3);
        // Drawn boxes are taken out of the list, so none is chosen twice. With fewer boxes than
        // draws the loop stops early, and an empty patcher gives an empty list, which the edit
        // then sends as it is.
        for (unsigned i = 0; i < n && !all.empty(); ++i) {
            size_t k = dice.below(static_cast<unsigned>(all.size()));
            chosen.push_back(obj(all[k]));
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(k));
        }
        return chosen;
    }

    std::vector<t_jbox *> hops() {
        std::vector<t_jbox *> found;
        for (t_jbox *b : boxes())
            if (object_classname(&b->b_ob) == gensym("opstest_hop")) found.push_back(b);
        return found;
    }

    std::vector<t_jbox *> texts() {
        std::vector<t_jbox *> found;
        for (t_jbox *b : boxes())
            if (b->b_textfield) found.push_back(b);
        return found;
    }

    void send_with(const char *selector, std::vector<t_atom> head, std::vector<t_atom> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        send(selector, head);
    }

    void send_dictionary(const char *selector, std::vector<t_atom> head, const std::string &json) {
        // The dictionary goes in as the last atom, after whatever the message takes first. It
        // stays the property of this helper and is freed once the message has returned, so the
        // receiver cannot keep the pointer.
        t_dictionary *d = json_parse(json);
        ASSERT_NE(d, nullptr) << json;
        head.push_back(obj(d));
        send(selector, head);
        object_free(d);
    }

    void new_box(Dice &dice) {
        // The coordinates are cast to int before they are written, as to_string of a double would
        // give text such as 35.000000.
        send_dictionary("newobjects", {lng(0)},
                        R"({"box": {"vekclass": "opstest_hop", "patching_rect": [)" +
                            std::to_string(static_cast<int>(dice.between(0, 500))) + ", " +
                            std::to_string(static_cast<int>(dice.between(0, 400))) + ", 60, 22]}}");
    }

    void new_cord(Dice &dice) {
        std::vector<t_jbox *> ends = hops();
        // A cord is tried only when there are two opstest_hop boxes. The ends are drawn
        // independently, so both may be the same box or repeat an existing cord; such a request
        // may be refused, which the run allows for.
        if (ends.size() < 2) return;
        t_jbox *from = ends[dice.below(static_cast<unsigned>(ends.size()))];
        t_jbox *to = ends[dice.below(static_cast<unsigned>(ends.size()))];
        send_dictionary("newlines", {},
                        std::string(R"({"patchline": {"source": [")") + from->b_id->s_name +
                            "\", " + std::to_string(dice.below(2)) + R"(], "destination": [")" +
                            to->b_id->s_name + "\", 0]}}");
    }

    void retype(Dice &dice, int step) {
        std::vector<t_jbox *> typed = texts();
        if (typed.empty()) return;
        t_jbox *b = typed[dice.below(static_cast<unsigned>(typed.size()))];
        // An object box is remade from its new text; a text box keeps it.
        const char *head =
            object_classname(&b->b_ob) == gensym("newobj") ? "opstest_nothing " : "words ";
        t_string *text = string_new((head + std::to_string(step)).c_str());
        send("entertext", {obj(b), lng(0), obj(text)});
        object_free(text);
    }

    // One edit chosen by the dice; removals grow likelier as the patcher fills.
    void edit(Dice &dice, int step) {
        static const char *const aligns[] = {"align_left", "align_center", "align_right",
                                             "align_top",  "align_middle", "align_bottom"};
        static const char *const flags[] = {"hide", "show", "bringtofront", "sendtoback"};
        const bool crowded = boxes().size() > 24;
        // Above 24 boxes the kind of edit is not drawn: case 0 removes one to three boxes until
        // the count is back at 24 or less, which keeps a long run from growing without limit.
        // Otherwise a number from 0 to 13 picks the edit, and 13 falls to the default.
        switch (crowded ? 0 : dice.below(14)) {
        case 0: send("removeobjects", some_boxes(dice)); break;
        case 1:
            send_with(
                "moveboxes",
                {sym("patching_rect"), num(dice.between(-20, 20)), num(dice.between(-20, 20))},
                some_boxes(dice));
            break;
        case 2:
            send_with("sizeboxes",
                      {sym("patching_rect"), num(dice.between(-5, 15)), num(dice.between(-5, 15))},
                      some_boxes(dice));
            break;
        case 3: new_box(dice); break;
        case 4:
            if (std::vector<t_object *> all = cords(); !all.empty())
                send("removelines", {obj(all[dice.below(static_cast<unsigned>(all.size()))])});
            break;
        case 5: new_cord(dice); break;
        case 6:
            // The list is the attribute's name, the number of values, the values and then the
            // boxes. The step number in the hint makes the new value differ from those set
            // earlier.
            send_with("setattr",
                      {sym("hint"), lng(1), sym(("hint " + std::to_string(step)).c_str())},
                      some_boxes(dice));
            break;
        case 7: send(flags[dice.below(4)], some_boxes(dice)); break;
        case 8:
            send_with("alignboxes_specific", {sym("patching_rect"), sym(aligns[dice.below(6)])},
                      some_boxes(dice));
            break;
        case 9:
            send_with("distribute",
                      {sym("patching_rect"),
                       sym(dice.below(2) ? "distribute_horizontally" : "distribute_vertically")},
                      some_boxes(dice));
            break;
        case 10: send("duplicate", some_boxes(dice)); break;
        case 11:
            send("copy", some_boxes(dice));
            send("paste", {});
            break;
        case 12: retype(dice, step); break;
        default: send_with("alignboxes", {sym("patching_rect")}, some_boxes(dice));
        }
    }

    // Repeats the step while the controller says it can and returns how many succeeded. The break
    // matters: a step that fails while can stays true would loop for ever. The caller asks canundo
    // once more afterwards, so an early stop does not pass unnoticed.
    t_atom_long walk(const char *can, const char *step) {
        t_atom_long n = 0;
        while (ask(can)) {
            if (ask(step) != 0) break;
            ++n;
        }
        return n;
    }
};

TEST_F(RandomEdits, UndoingEveryEditGivesBackTheSavedTextAndRedoingGivesTheEditedOne) {
    const unsigned seed = seed_to_use();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set VEK_EDIT_SEED to repeat another)");
    const std::string original = patcher_tojson(p);
    ASSERT_NE(original.find("opstest_nothing 2"), std::string::npos);
    ConsoleCapture console; // refused cords and the like post
    Dice dice(seed);
    for (int step = 0; step < kEdits; ++step)
        edit(dice, step);
    const std::string edited = patcher_tojson(p);
    ASSERT_NE(edited, original);

    // The count may be lower than the number of edits, as some find nothing to work on or are
    // refused. It is kept because the redo has to take exactly as many steps. Comparing whole
    // saved texts also catches changes in order or in attributes that a check of single boxes
    // would miss.
    const t_atom_long undone = walk("canundo", "undo");
    EXPECT_FALSE(ask("canundo"));
    EXPECT_EQ(patcher_tojson(p), original);
    EXPECT_EQ(walk("canredo", "redo"), undone);
    EXPECT_EQ(patcher_tojson(p), edited);
}

// The cords' ends in the order of the patcher's list, which is the order a save writes them.
std::string cord_order(t_jpatcher *p) {
    std::string s;
    for (t_atom_long i = 0; i < linklist_getsize(p->p_lines); ++i) {
        auto *l = static_cast<t_jpatchline *>(linklist_getindex(p->p_lines, i));
        s += std::string(l->box1->b_id->s_name) + ">" + l->box2->b_id->s_name + " ";
    }
    return s;
}

TEST_F(ControllerOps, UndoneRemovalsPutTheCordsBackInTheirPlaces) {
    // The cords form a ring: a to b, b to c3, c3 to d, d to a. Removing c3 takes the second and
    // third cords, from the middle of the list, and removing a and c3 together takes all four. An
    // undo that appended the cords at the end would give another order and another saved text.
    t_jbox *a = box(0, 0), *b = box(100, 0), *c3 = box(200, 0), *d = box(300, 0);
    t_object *ab = cord(a, 0, b, 0);
    cord(b, 0, c3, 0);
    t_object *cd = cord(c3, 0, d, 0);
    cord(d, 0, a, 0);
    const std::string before = cord_order(p);
    const std::string saved = patcher_tojson(p);
    // Boxes by id: an undone removal makes new boxes; the cords' case comes first, while they live.
    const std::string id_a = a->b_id->s_name, id_c = c3->b_id->s_name;
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
    };
    const Case cases[] = {
        {"removelines", {obj(cd), obj(ab)}},
        {"removeobjects", {sym(id_c.c_str())}},
        {"removeobjects", {sym(id_a.c_str()), sym(id_c.c_str())}},
    };
    // Each case undoes its own removal, so the next one starts from the same document. The order
    // of the cases matters, because the cord pointers in the first are good only until boxes are
    // removed.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selector);
        ASSERT_EQ(send(k.selector, k.atoms), 0);
        ASSERT_EQ(ask("undo"), 0);
        EXPECT_EQ(cord_order(p), before);
        EXPECT_EQ(patcher_tojson(p), saved);
    }
}

TEST_F(ControllerOps, MovingBoxesJoinedByAStraightCordMovesThemAndKeepsTheCordStraight) {
    t_jbox *a = box(0, 0), *b = box(100, 50);
    cord(a, 0, b, 0);
    ASSERT_EQ(send("moveboxes", {sym("patching_rect"), num(5), num(7), obj(a), obj(b)}), 0);
    EXPECT_EQ(rect(a), "5 7 60 22");
    EXPECT_EQ(rect(b), "105 57 60 22");
    auto *l = static_cast<t_jpatchline *>(linklist_getindex(p->p_lines, 0));
    // A straight cord has no midpoints. Moving both ends by the same 5 and 7 must leave that list
    // empty and not turn the cord into a bent one.
    EXPECT_EQ(cordtest::attr_doubles(&l->ob, "midpoints"), std::vector<double>{});
}

// Puts data of a kind on the clipboard, as another program would.
void clipboard_put(t_atom_long kind, const std::string &data) {
    auto *board = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    ASSERT_NE(board, nullptr);
    // The untyped call passes its arguments at pointer width, so the kind and the length are cast
    // to pointers. The length is given explicitly and does not rely on a terminator. The data
    // outlives the board object, which is freed right after.
    object_method(board, gensym("setdata"), reinterpret_cast<void *>(kind),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(data.size())), data.c_str());
    object_free(board);
}

// The box's entry without its id and rectangle: what a paste keeps.
std::string kept_entry(t_jbox *b) {
    t_dictionary *d = json_parse(box_tojson(b));
    if (!d) return "(none)";
    // inner starts at the outer dictionary, so an entry without a "box" key is still handled and
    // not read through an unset pointer. Freeing d releases the nested dictionary as well, hence
    // the text is written first.
    t_dictionary *inner = d;
    dictionary_getdictionary(d, gensym("box"), &inner);
    dictionary_deleteentry(inner, gensym("id"));
    dictionary_deleteentry(inner, gensym("patching_rect"));
    std::string text = json_write(d);
    object_free(d);
    return text;
}

class Pasting : public ControllerOps {
  public:
    void SetUp() override {
        ControllerOps::SetUp();
        patcher_test_initclasses();
        // The clipboard outlives a test's patcher, so it is overwritten here to keep a paste from
        // finding what an earlier test copied.
        clipboard_put(kClipboardText, "");
    }
    // The hint serves as a name that survives a paste; ids cannot do this, since a pasted box gets
    // a new one.
    t_jbox *hinted(t_jpatcher *in, const char *hint, int x) {
        return new_box(in, R"({"vekclass": "opstest_hop", "hint": ")" + std::string(hint) +
                               R"(", "patching_rect": [)" + std::to_string(x) + ", 30, 60, 22]}");
    }
};

TEST_F(Pasting, BoxesCopiedInOnePatcherArePastedInAnotherWithTheCordsBetweenThem) {
    t_jbox *a = hinted(p, "a", 10), *b = hinted(p, "b", 100), *c3 = hinted(p, "c", 200);
    // The three cords form a ring, but just a to b has both ends among the copied boxes. The other
    // two touch c, which is not copied, so a single cord must arrive in the second patcher.
    cord(a, 0, b, 0);
    cord(b, 1, c3, 0);
    cord(c3, 0, a, 0);
    ASSERT_EQ(send("copy", {obj(a), obj(b)}), 0);

    t_jpatcher *q = new_patcher();
    ASSERT_NE(q, nullptr);
    t_jbox *there = hinted(q, "there", 300);
    t_atom rv;
    // The odd starting value makes sure that the 0 checked below was written by the paste.
    atom_setlong(&rv, -99);
    object_method_typed(q->p_controller, gensym("paste"), 0, nullptr, &rv);
    EXPECT_EQ(atom_getlong(&rv), 0);

    std::vector<t_jbox *> pasted;
    for (t_atom_long i = 0; i < linklist_getsize(q->p_boxes); ++i) {
        auto *made = static_cast<t_jbox *>(linklist_getindex(q->p_boxes, i));
        if (made != there) pasted.push_back(made);
    }
    ASSERT_EQ(pasted.size(), 2u);
    // The list begins with the box already in the second patcher and grows with each pasted one,
    // so a new id is compared with both kinds.
    std::vector<t_symbol *> ids = {there->b_id};
    for (t_jbox *made : pasted) {
        const std::string hint = object_attr_getsym(&made->b_ob, gensym("hint"))->s_name;
        t_jbox *from = hint == "a" ? a : b;
        SCOPED_TRACE(hint);
        EXPECT_EQ(kept_entry(made), kept_entry(from));
        for (t_symbol *id : ids)
            EXPECT_NE(made->b_id, id);
        ids.push_back(made->b_id);
    }
    ASSERT_EQ(linklist_getsize(q->p_lines), 1);
    auto *line = static_cast<t_jpatchline *>(linklist_getindex(q->p_lines, 0));
    EXPECT_EQ(object_attr_getsym(&line->box1->b_ob, gensym("hint")), gensym("a"));
    EXPECT_EQ(line->outletnum, 0);
    EXPECT_EQ(object_attr_getsym(&line->box2->b_ob, gensym("hint")), gensym("b"));
    EXPECT_EQ(line->inletnum, 0);
    object_free(q);
}

TEST_F(Pasting, TextThatIsNoPatcherMakesNothing) {
    box(10, 10);
    const std::string before = state();
    // The data is put on the clipboard as plain text, and words that are no patcher are refused
    // without a console message. The damaged patchers in the next test, offered as patcher data,
    // do get one.
    clipboard_put(kClipboardText, "just some words");
    ConsoleCapture console;
    EXPECT_EQ(send("paste", {}), -1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(undo_entries(), 0);
    EXPECT_EQ(console.texts(), std::vector<std::string>{})
        << ::testing::PrintToString(console.texts());
}

TEST_F(Pasting, APasteThatFailsHalfWayLeavesTheDocumentAndTheUndoListAlone) {
    // The entries before the damaged one are good, so a paste working in order has something to
    // take back when it fails. The damage is a "box" that holds a number, a bare number among the
    // boxes, and a line entry without a "patchline". The "patcher" wrapper is present in the third
    // text alone.
    const char *const damaged[] = {
        R"({"boxes": [{"box": {"vekclass": "opstest_hop", "patching_rect": [0, 0, 60, 22]}},
                      {"box": 7}], "lines": []})",
        R"({"boxes": [{"box": {"vekclass": "opstest_hop", "patching_rect": [0, 0, 60, 22]}},
                      7], "lines": []})",
        R"({"patcher": {"boxes": [{"box": {"vekclass": "opstest_hop",
                                            "patching_rect": [0, 0, 60, 22]}}],
                        "lines": [{"cord": {}}]}})",
    };
    box(10, 10);
    const std::string before = state();
    for (const char *text : damaged) {
        SCOPED_TRACE(text);
        clipboard_put(kClipboardPatcher, text);
        ConsoleCapture console;
        EXPECT_EQ(send("paste", {}), -1);
        EXPECT_EQ(console.texts(),
                  std::vector<std::string>{
                      "paste: the patcher has an entry that is not a box or a cord"});
        EXPECT_EQ(state(), before);
        EXPECT_EQ(undo_entries(), 0);
    }
}

} // namespace
