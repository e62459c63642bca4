// patcher loadbang tests: the three passes and their notifications, once per idle pass, the
// order over nested subpatchers, a large patcher, "closebang", and the dirty state a save and
// "clean" leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "objects/loadbang.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

std::vector<std::string> &heard_log() {
    static std::vector<std::string> log;
    return log;
}

// An object of a class named as the passes select boxes ("preset", "loadbang" ...), which the
// tests put inside boxes; it logs "<class>:<tag>" for "loadbang" and "close:<tag>:<symbol>" for
// "closebang".
struct Inner {
    t_object ob;
    std::string *tag;
};

void *inner_loadbang(Inner *x, void *self) {
    heard_log().push_back(std::string(object_classname(x)->s_name) + ":" + *x->tag +
                          (self == x ? "" : " (not itself)"));
    return nullptr;
}

void *inner_closebang(Inner *x, t_symbol *s) {
    heard_log().push_back("close:" + *x->tag + ":" + s->s_name);
    return nullptr;
}

void *inner_free(Inner *x) {
    delete x->tag;
    return nullptr;
}

Inner *inner_new(const char *classname, const std::string &tag) {
    static std::map<std::string, t_class *> classes;
    t_class *&c = classes[classname];
    if (!c) {
        c = class_new(classname, nullptr, as_method(inner_free), sizeof(Inner), nullptr, 0);
        class_addmethod(c, as_method(inner_loadbang), "loadbang", ATOM_CCALL, 0);
        class_addmethod(c, as_method(inner_closebang), "closebang", ATOM_CCALL, 0);
    }
    auto *x = static_cast<Inner *>(object_alloc(c));
    x->tag = new std::string(tag);
    return x;
}

// Boxes whose objects are Inner objects; the boxes get themselves back before they go.
class Loadbang : public ::testing::Test {
  protected:
    void SetUp() override { heard_log().clear(); }
    void TearDown() override {
        for (auto &[box, inner] : inners_) {
            box->b_firstin = &box->b_ob;
            object_free(inner);
        }
        for (t_jpatcher *p : patchers_)
            object_free(p);
    }
    t_jpatcher *patcher() { return patchers_.emplace_back(new_patcher()); }
    t_jbox *holding(t_jpatcher *p, const char *classname, const std::string &tag) {
        t_jbox *b = new_box(p, R"({"vekclass": "ptest_color"})");
        Inner *inner = inner_new(classname, tag);
        b->b_firstin = &inner->ob;
        inners_.emplace_back(b, inner);
        return b;
    }

    std::vector<t_jpatcher *> patchers_;
    std::vector<std::pair<t_jbox *, Inner *>> inners_;
};

} // namespace

TEST_F(Loadbang, PresetsThenOtherObjectsThenTheLoadNotifiersWhateverTheirOrder) {
    t_jpatcher *x = patcher();
    // The list runs from the newest box: notifiers first, presets last.
    holding(x, "ptest_plain", "a");
    holding(x, "preset", "b");
    holding(x, "ptest_plain", "c");
    holding(x, "preset", "d");
    holding(x, "patcherargs", "e");
    holding(x, "loadmess", "f");
    holding(x, "loadbang", "g");
    std::vector<std::string> notified;
    NotifyClient *client = notifyclient_new(&notified);
    object_attach_byptr(client, x);
    object_method(x, S("loadbang"));
    EXPECT_EQ(heard_log(),
              (std::vector<std::string>{"preset:d", "preset:b", "ptest_plain:c", "ptest_plain:a",
                                        "loadbang:g", "loadmess:f", "patcherargs:e"}));
    EXPECT_EQ(notified,
              (std::vector<std::string>{"loadbang_start", "loadbang_parameter", "loadbang_pattr",
                                        "loadbang_internal", "loadbang_loadbang", "loadbang_end"}));
    object_detach_byptr(client, x);
    object_free(client);
}

TEST_F(Loadbang, APatcherIsLoadbangedOncePerIdlePass) {
    t_jpatcher *x = patcher();
    holding(x, "ptest_plain", "a");
    object_method(x, S("loadbang"));
    object_method(x, S("loadbang"));
    EXPECT_EQ(heard_log().size(), 1u);
    jpatcher_idlepassed();
    object_method(x, S("loadbang"));
    EXPECT_EQ(heard_log().size(), 2u);
    // A patcher made after the pass has its own first loadbang.
    t_jpatcher *y = patcher();
    holding(y, "ptest_plain", "b");
    object_method(y, S("loadbang"));
    EXPECT_EQ(heard_log().back(), "ptest_plain:b");
}

// The walk gives each subpatcher its loadbang before its parent's, and the passes of one patcher
// do not descend into the patchers of its boxes.
TEST_F(Loadbang, InnerPatchersAreLoadbangedBeforeTheirParents) {
    t_jpatcher *top = patcher();
    holding(top, "loadbang", "top-notifier");
    holding(top, "preset", "top-preset");
    t_jbox *outer = new_box(top, R"({"vekclass": "ptest_sub", "patcher": {"boxes": [
        {"box": {"vekclass": "ptest_sub", "patcher": {}}}]}})");
    t_jpatcher *mid = box_subpatcher(outer);
    t_jpatcher *inner = box_subpatcher(jpatcher_boxes(mid).at(0));
    holding(mid, "ptest_plain", "mid");
    holding(inner, "loadbang", "inner-notifier");
    holding(inner, "ptest_plain", "inner");
    object_method(top, S("loadbang"));
    EXPECT_EQ(heard_log(),
              (std::vector<std::string>{"preset:top-preset", "loadbang:top-notifier"}));
    heard_log().clear();
    jpatcher_idlepassed();
    loadbang_patcher(&top->p_ob);
    EXPECT_EQ(heard_log(), (std::vector<std::string>{"ptest_plain:inner", "loadbang:inner-notifier",
                                                     "ptest_plain:mid", "preset:top-preset",
                                                     "loadbang:top-notifier"}));
}

// Ten thousand boxes are each loadbanged once in one walk of the box list.
TEST_F(Loadbang, EveryBoxOfALargePatcherIsReachedOnce) {
    constexpr size_t kBoxes = 10000;
    t_jpatcher *x = patcher();
    for (size_t i = 0; i < kBoxes; ++i)
        holding(x, i % 100 == 0 ? "preset" : "ptest_plain", std::to_string(i));
    object_method(x, S("loadbang"));
    ASSERT_EQ(heard_log().size(), kBoxes);
    std::vector<std::string> sorted = heard_log();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(heard_log().front(), "preset:9900"); // the newest preset comes first
}

TEST_F(Loadbang, ClosebangReachesTheObjectsThatAnswerIt) {
    t_jpatcher *x = patcher();
    holding(x, "ptest_plain", "a");
    new_box(x, R"({"vekclass": "ptest_color"})"); // answers no "closebang"
    holding(x, "loadbang", "b");
    object_method(x, S("closebang"));
    EXPECT_EQ(heard_log(), (std::vector<std::string>{"close:b:bang", "close:a:bang"}));
}

namespace {

// The patcher's controller in these tests: its undo position is a number the test sets.
struct Undo {
    t_object ob;
    t_atom_long serial;
};

void *undo_serial(Undo *x) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->serial));
}

Undo *undo_new(t_atom_long serial) {
    static t_class *c = [] {
        t_class *k = class_new("ptest_undo", nullptr, nullptr, sizeof(Undo), nullptr, 0);
        class_addmethod(k, as_method(undo_serial), "topserialnumber", 0);
        return k;
    }();
    auto *x = static_cast<Undo *>(object_alloc(c));
    x->serial = serial;
    return x;
}

// Puts the undo position in place of the patcher's controller while it lives.
class WithUndo {
  public:
    WithUndo(t_jpatcher *x, t_atom_long serial) : x_(x), kept_(x->p_controller) {
        undo_ = undo_new(serial);
        x->p_controller = &undo_->ob;
    }
    ~WithUndo() {
        x_->p_controller = kept_;
        object_free(undo_);
    }
    WithUndo(const WithUndo &) = delete;
    WithUndo &operator=(const WithUndo &) = delete;
    void set(t_atom_long serial) { undo_->serial = serial; }

  private:
    t_jpatcher *x_;
    t_object *kept_;
    Undo *undo_;
};

t_atom_long dirty(t_jpatcher *x) {
    return object_attr_getlong(&x->p_ob, S("dirty"));
}

} // namespace

TEST(JpatcherDirty, ASaveOrCleanMakesTheCurrentUndoPositionTheSavedOne) {
    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope scope(app);
    t_pathid folder = folder_id(app);
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_sub", "patcher": {}})");
    t_jpatcher *sub = box_subpatcher(b);
    {
        WithUndo top(x, 3), inner(sub, 0);
        EXPECT_EQ(dirty(x), 1);
        ASSERT_EQ(jpatcher_saveto(x, "saved.vekpat", folder), 0);
        EXPECT_EQ(dirty(x), 0);
        top.set(4); // an edit after the save
        EXPECT_EQ(dirty(x), 1);
        object_method(x, S("clean"));
        EXPECT_EQ(dirty(x), 0);
        inner.set(9); // an edit in the embedded patcher makes its file's patcher dirty
        EXPECT_EQ(dirty(x), 1);
        jpatcher_set_dirty(x, 0);
        EXPECT_EQ(dirty(x), 0);
        // The "dirty" message tells the clients only.
        object_method(x, S("dirty"));
        EXPECT_EQ(dirty(x), 0);
        // A patcher of a collective never counts as changed.
        top.set(5);
        EXPECT_EQ(dirty(x), 1);
        x->p_collective = &x->p_ob;
        EXPECT_EQ(dirty(x), 0);
        x->p_collective = nullptr;
    }
    object_free(x);
}
