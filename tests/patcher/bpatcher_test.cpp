// the box class "bpatcher": its inner patcher loaded from a file by name with arguments or from
// its embedded dictionary, the inlets and outlets its inner boxes give it, replacing the patcher
// with the cords that still fit, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcher/bpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Each test gets its own temporary folder "app", handed to scope_ before any box is made. A file
// put there with write() can then be named in a box by its bare file name, so write() has to come
// before the bpatcher() call that loads it.
class BpatcherTest : public ::testing::Test {
  protected:
    BpatcherTest() : app_(tree_.folder("app")), scope_(app_) {}
    // This body runs before the members are destroyed, so the patcher and its boxes go while the
    // folder and the path scope still exist. top_ is null when no test step asked for a patcher.
    ~BpatcherTest() override {
        if (top_) object_free(top_);
    }

    void write(const std::string &name, const std::string &content) {
        tree_.file("app/" + name, content);
    }
    // Makes the outer patcher on first use; later calls return the same one, so boxes made in one
    // test share it and can be joined by cords.
    t_jpatcher *top() {
        if (!top_) top_ = new_patcher();
        return top_;
    }
    // keys is a piece of JSON without its braces, pasted after a comma, so it must hold at least
    // one key.
    t_jbox *bpatcher(const std::string &keys) {
        return new_box(top(), R"({"vekclass": "bpatcher", "patching_rect": [50, 50, 200, 100], )" +
                                  keys + "}");
    }
    // The cast holds only while p_ob is the first member of t_jpatcher. An empty box gives null,
    // which passes through unchanged.
    static t_jpatcher *inner(t_jbox *b) {
        return reinterpret_cast<t_jpatcher *>(bpatcher_getpatcher(&b->b_ob));
    }
    // Copies the attribute's atoms into a vector and frees the buffer the getter handed over, so
    // callers own nothing. A null patcher or a failed read gives an empty vector, which is why
    // callers check the size before indexing.
    static std::vector<t_atom> arguments(t_jpatcher *p) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        if (!p || object_attr_getvalueof(&p->p_ob, S("arguments"), &n, &v) != 0) return {};
        std::vector<t_atom> out(v, v + n);
        sysmem_freeptr(v);
        return out;
    }

    // The order of these members matters: app_ is taken from tree_, and scope_ is built from app_.
    // They are destroyed in reverse, so the scope ends before the folder goes.
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_jpatcher *top_ = nullptr;
};

TEST_F(BpatcherTest, AFileLoadedByNameGivesTheBoxItsIoletsAndArguments) {
    // The first list makes inlets and the second outlets: two entries and one, hence the counts 2
    // and 1 below.
    write("three.vekpat", iolets_json({90, 10}, {40}));
    t_jbox *b = bpatcher(R"("name": "three.vekpat", "args": [7, "x"])");
    ASSERT_NE(b, nullptr);
    t_jpatcher *p = inner(b);
    ASSERT_NE(p, nullptr);
    // Box and patcher point at each other, and the box's first inlet object is the inner
    // patcher's. With nothing loaded it is the box itself, as the missing file test shows.
    EXPECT_EQ(p->p_box, b);
    EXPECT_EQ(b->b_firstin, &p->p_ob);
    EXPECT_EQ(jbox_countinlets(b), 2);
    EXPECT_EQ(jbox_countoutlets(b), 1);
    std::vector<t_atom> args = arguments(p);
    // The box's own arguments start at index 1, so 7 and "x" need a list of at least three atoms.
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(atom_getlong(&args[1]), 7);
    EXPECT_EQ(atom_getsym(&args[2]), S("x"));
    EXPECT_EQ(object_attr_getsym(&b->b_ob, S("name")), S("three.vekpat"));
    EXPECT_STREQ(static_cast<const char *>(object_method(&b->b_ob, S("pname"))), "three.vekpat");
}

// The embedded contents win over the name; saved, the box writes them under "patcher".
TEST_F(BpatcherTest, EmbeddedContentsLoadWithoutTheFileAndSaveBack) {
    // The file has three inlets, the embedded patcher one inlet and two outlets, so the counts
    // below tell which of the two was loaded.
    write("file.vekpat", iolets_json({10, 50, 90}, {}));
    t_jbox *b = bpatcher(R"("name": "file.vekpat", "embed": 1, "patcher": )" +
                         patcher_json({10}, {10, 60}));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(inner(b), nullptr);
    EXPECT_EQ(jbox_countinlets(b), 1);
    EXPECT_EQ(jbox_countoutlets(b), 2);
    const std::string saved = box_tojson(b);
    EXPECT_NE(saved.find("\"patcher\""), std::string::npos) << saved;
    // The match includes the writer's spaces around the colon, so it also depends on the layout of
    // the saved JSON.
    EXPECT_NE(saved.find("\"embed\" : 1"), std::string::npos) << saved;
}

// Replacing the patcher keeps the cords whose inlet still exists and drops the others.
TEST_F(BpatcherTest, ReplacingThePatcherKeepsTheCordsThatStillFit) {
    write("wide.vekpat", iolets_json({10, 50, 90}, {}));
    write("narrow.vekpat", iolets_json({10}, {}));
    t_jbox *src = bpatcher(R"("name": "<none>")");
    t_jbox *b = bpatcher(R"("name": "wide.vekpat")");
    ASSERT_TRUE(src && b);
    // The source box gets three outlets from an embedded patcher.
    t_dictionary *d = json_parse(iolets_json({}, {10, 50, 90}));
    t_dictionary *pd = nullptr;
    // pd is the dictionary nested in d, so d has to live until the attribute has been set from it;
    // only d is freed.
    ASSERT_EQ(dictionary_getdictionary(d, S("patcher"), &pd), 0);
    t_atom a;
    atom_setobj(&a, pd);
    object_attr_setvalueof(&src->b_ob, S("patcherdictionary"), 1, &a);
    object_free(d);
    ASSERT_EQ(jbox_countoutlets(src), 3);
    // Cord i runs from outlet i to inlet i, so a cord that survives can be told by its inlet
    // number.
    for (t_atom_long i = 0; i < 3; ++i)
        ASSERT_NE(cordtest::cord(top(), src, i, b, i), nullptr) << i;
    ASSERT_EQ(linklist_getsize(top()->p_lines), 3);
    // The new patcher has one inlet: the cords to inlets 1 and 2 have nowhere to end and go, while
    // the one to inlet 0 stays on the same box.
    object_method(&b->b_ob, S("replace"), S("narrow.vekpat"));
    EXPECT_EQ(jbox_countinlets(b), 1);
    ASSERT_EQ(linklist_getsize(top()->p_lines), 1);
    auto *kept = static_cast<t_object *>(linklist_getindex(top()->p_lines, 0));
    EXPECT_EQ(jpatchline_get_inletnum(kept), 0);
    EXPECT_EQ(jpatchline_get_box2(kept), &b->b_ob);
}

TEST_F(BpatcherTest, AMissingFileLeavesTheBoxEmptyWithAnError) {
    // The capture has to exist before the box is made, since the error is posted while the box
    // loads.
    ConsoleCapture capture;
    t_jbox *b = bpatcher(R"("name": "nosuch")");
    ASSERT_NE(b, nullptr);
    // The box itself is still created. It has no patcher and no inlets, and its first inlet object
    // falls back to the box.
    EXPECT_EQ(inner(b), nullptr);
    EXPECT_EQ(b->b_firstin, &b->b_ob);
    EXPECT_EQ(jbox_countinlets(b), 0);
    EXPECT_TRUE(capture.posted("bpatcher: error loading patcher nosuch"));
}

TEST_F(BpatcherTest, NoscrollIsTheNegationOfLockedDragScroll) {
    t_jbox *b = bpatcher(R"("name": "<none>")");
    ASSERT_NE(b, nullptr);
    struct Case {
        const char *set;
        t_atom_long value;
        t_atom_long lockeddragscroll, noscroll;
    };
    // The cases run in order on one box, each starting from the state the last one left. Setting
    // lockeddragscroll to 1 gives the pair 1, 0; noscroll 1 turns it into 0, 1; noscroll 0 turns
    // it back into 1, 0.
    for (const Case &c : {Case{"lockeddragscroll", 1, 1, 0}, Case{"noscroll", 1, 0, 1},
                          Case{"noscroll", 0, 1, 0}}) {
        object_attr_setlong(&b->b_ob, S(c.set), c.value);
        EXPECT_EQ(object_attr_getlong(&b->b_ob, S("lockeddragscroll")), c.lockeddragscroll)
            << c.set << " " << c.value;
        EXPECT_EQ(object_attr_getlong(&b->b_ob, S("noscroll")), c.noscroll)
            << c.set << " " << c.value;
    }
    // Without a loaded file "pname" answers with the class name instead of a file name.
    EXPECT_STREQ(static_cast<const char *>(object_method(&b->b_ob, S("pname"))), "bpatcher");
}

// Old-format box arguments become the keys of the box dictionary.
TEST_F(BpatcherTest, OldFormatArgumentsBecomeDictionaryKeys) {
    // This box serves only to look up the method; the dictionary that is filled is a new one for
    // each case.
    t_jbox *b = bpatcher(R"("name": "<none>")");
    ASSERT_NE(b, nullptr);
    // Called by the object maker with the box dictionary in place of the object.
    using t_stdargs = void *(*)(t_dictionary *, t_symbol *, t_atom_long, t_atom *);
    auto stdargs = reinterpret_cast<t_stdargs>(zgetfn(&b->b_ob, S("stdargs")));
    ASSERT_NE(stdargs, nullptr);
    struct Case {
        std::vector<t_atom> atoms;
        std::string json; // the keys written, in order
    };
    auto L = [](t_atom_long n) {
        t_atom a;
        atom_setlong(&a, n);
        return a;
    };
    auto Y = [](const char *s) {
        t_atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    // The first four atoms are the rectangle, the next two the offset, then come the name, a
    // number of flags and the arguments. Here the 3 gives border 1, embed 1 and noscroll 0. Six
    // atoms write just the rectangle and offset; five are too few, and nothing is written at all.
    const Case cases[] = {
        {{L(10), L(20), L(100), L(60), L(0), L(0), Y("foo"), L(3), Y("a"), Y("b")},
         R"({"patching_rect":[10,20,100,60],"offset":[0,0],"name":"foo","border":1,"embed":1,)"
         R"("noscroll":0,"args":["a","b"]})"},
        {{L(1), L(2), L(3), L(4), L(5), L(6)}, R"({"patching_rect":[1,2,3,4],"offset":[5,6]})"},
        {{L(1), L(2), L(3), L(4), L(5)}, "{}"},
    };
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_new();
        // The method takes a pointer to atoms it could change, so it gets a copy rather than the
        // constant case.
        std::vector<t_atom> atoms = c.atoms;
        stdargs(d, S("bpatcher"), static_cast<t_atom_long>(atoms.size()), atoms.data());
        std::string written = json_write(d);
        // Removing the white space makes the comparison independent of the writer's layout, but
        // not of the order of the keys. It would also remove spaces inside strings, so the
        // expected values must contain none.
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [](char ch) {
                                         return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
                                     }),
                      written.end());
        EXPECT_EQ(written, c.json);
        object_free(d);
    }
}

} // namespace
