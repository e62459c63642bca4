// reveal tests: the view that shows an object's patcher is found and brought forward, its boxes
// highlighted with the info of the caller (a console row's text), at most 256 at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/tools/console_test_support.h"
#include "tools/jvekwindow.h"
#include "tools/reveal.h"
#include "vek.h"
#include "vek_stringobj.h"

namespace {

// A view that logs "vis", "tinge" (the count, the first object's class, the info's text, the
// three flags) and "inspector" (the boxes' classes).
struct LogView {
    t_object ob;
    // A pointer, because object_alloc does not run C++ constructors. SetUp creates the vector and
    // logview_free deletes it.
    std::vector<std::string> *log;
};

t_class *g_logview = nullptr;

void *logview_vis(LogView *v) {
    v->log->push_back("vis");
    return nullptr;
}

// Tells three cases apart: no atom at all gives "none", an atom without an object "null", and
// otherwise the object is read as a t_string without checking its class.
std::string info_text(t_atom *info) {
    if (!info) return "none";
    auto *o = static_cast<t_object *>(atom_getobj(info));
    return o ? string_getptr(reinterpret_cast<t_string *>(o)) : "null";
}

// Only the first object is named, so a call must bring at least one.
void *logview_tinge(LogView *v, t_ptr_int count, t_atom *objects, t_atom *info, t_ptr_int a,
                    t_ptr_int b, t_ptr_int c) {
    v->log->push_back("tinge " + std::to_string(count) + " " +
                      object_classname(static_cast<t_object *>(atom_getobj(objects)))->s_name +
                      " " + info_text(info) + " " + std::to_string(a) + std::to_string(b) +
                      std::to_string(c));
    return nullptr;
}

// Names each class it receives, which shows whether boxes or the objects inside them were sent.
void *logview_inspector(LogView *v, t_symbol *, t_atom_long argc, t_atom *argv) {
    std::string line = "inspector";
    for (t_atom_long i = 0; i < argc; ++i)
        line += std::string(" ") +
                object_classname(static_cast<t_object *>(atom_getobj(argv + i)))->s_name;
    v->log->push_back(line);
    return nullptr;
}

void *logview_free(LogView *v) {
    delete v->log;
    return nullptr;
}

class RevealTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class lasts for the whole process, whereas SetUp runs for each test, so it is
        // registered only the first time.
        if (!g_logview) {
            g_logview = class_new("rtest_view", nullptr, as_method(logview_free), sizeof(LogView),
                                  nullptr, 0);
            class_addmethod(g_logview, as_method(logview_vis), "vis", ATOM_CCALL, 0);
            class_addmethod(g_logview, as_method(logview_tinge), "tinge", ATOM_CCALL, 0);
            class_addmethod(g_logview, as_method(logview_inspector), "inspector", ATOM_LISTARGS, 0);
            class_register(gensym("nobox"), g_logview);
        }
        patcher = new_patcher();
        view = static_cast<LogView *>(object_alloc(g_logview));
        view->log = new std::vector<std::string>;
        // Being in p_views is what makes this view the one found for the patcher.
        linklist_append(patcher->p_views, view);
        // 300 objects, so that a request for all of them exceeds the limit of 256.
        for (int i = 0; i < 300; ++i) {
            t_object *o = consoletest::named_poster("poster");
            // The link under "#P" ties the object to the patcher. An object without it reveals
            // nothing, as the first test shows.
            object_obex_store(o, gensym("#P"), &patcher->p_ob);
            objects.push_back(o);
        }
    }
    void TearDown() override {
        for (t_object *o : objects)
            object_free(o);
        // Takes the view out of the list without freeing it, so it is freed exactly once, on the
        // next line, and the patcher is left with no pointer to it.
        linklist_chuckobject(patcher->p_views, view);
        object_free(view);
        object_free(patcher);
    }

    t_jpatcher *patcher = nullptr;
    LogView *view = nullptr;
    std::vector<t_object *> objects;
};

TEST_F(RevealTest, ObjectsOutsideAPatcherRevealNothing) {
    t_object *loose = consoletest::plain_poster();
    EXPECT_EQ(object_reveal(nullptr, 1), nullptr);
    EXPECT_EQ(object_reveal(loose, 1), nullptr);
    // None of these calls may reach the view. The last one has a count of 1 with no array, so the
    // pointer must be checked before the count is trusted.
    object_show(1, &loose, nullptr);
    object_inspect(1, &loose);
    object_show(1, nullptr, nullptr);
    EXPECT_TRUE(view->log->empty());
    object_free(loose);
    // Set to values other than zero first, so the zeros below prove that the call wrote them.
    short x = 5, y = 6;
    post_getpos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(RevealTest, ShowingBringsTheViewForwardAndHighlightsAtMost256Objects) {
    t_string *info = string_new("the text");
    t_atom a;
    atom_setobj(&a, info);
    // With 0 as its second argument the view is only looked up: it is returned, but no "vis" is
    // logged.
    EXPECT_EQ(object_reveal(objects[0], 0), &view->ob);
    EXPECT_TRUE(view->log->empty());
    // The 300 objects arrive as 256. The log holds a single "vis", so object_show brings the view
    // forward while object_showinpatcher, which takes its arguments the other way round, only
    // highlights.
    object_show(300, objects.data(), &a);
    object_showinpatcher(objects.data(), 2);
    EXPECT_EQ(*view->log, (std::vector<std::string>{"vis", "tinge 256 ctest_named the text 110",
                                                    "tinge 2 ctest_named none 110"}));
    // The text is still the caller's after the call and is freed here.
    object_free(info);
}

// A user-interface box outside any patcher is revealed by the object it holds.
TEST_F(RevealTest, AUserInterfaceBoxRevealsThePatcherOfTheObjectItHolds) {
    static t_class *c = [] {
        t_class *k = class_new("rtest_uibox", nullptr, nullptr, sizeof(t_jbox), nullptr, 0);
        // This flag marks the class as a user-interface box, the kind for which the held object is
        // consulted.
        k->c_flags |= CLASS_FLAG_UIOBJECT;
        return k;
    }();
    auto *box = static_cast<t_jbox *>(object_alloc(c));
    EXPECT_EQ(object_reveal(&box->b_ob, 0), nullptr);
    // The box itself still has no "#P" link. The patcher is found through objects[0], which has
    // one.
    box->b_firstin = objects[0];
    EXPECT_EQ(object_reveal(&box->b_ob, 0), &view->ob);
    // The class has no free method of its own, so objects[0] is left for TearDown to free.
    object_free(box);
}

TEST_F(RevealTest, InspectingSendsTheBoxesOfTheObjectsThatHaveOne) {
    t_object *box = consoletest::plain_poster();
    // Only objects[1] gets a box. objects[0] has none and is left out, so two objects lead to one
    // entry, and its class is that of the box, not of the object.
    object_obex_store(objects[1], gensym("#B"), box);
    object_inspect(2, objects.data());
    EXPECT_EQ(*view->log, (std::vector<std::string>{"vis", "inspector ctest_plain"}));
    object_free(box);
}

TEST_F(RevealTest, OpeningARowHighlightsItsPosterWithTheRowsTextWhileThePosterLives) {
    t_postrow *row = postrow_new(objects[0], gensym("poster"), "posted text", 1);
    jvekwindow_openrow(row);
    EXPECT_EQ(*view->log, (std::vector<std::string>{"vis", "tinge 1 ctest_named posted text 110"}));
    // Also erased from the vector, since TearDown would otherwise free it a second time.
    object_free(objects[0]);
    objects.erase(objects.begin());
    jvekwindow_openrow(row);
    // Still the two entries of the first opening: with its poster gone, a row brings no view
    // forward and highlights nothing.
    EXPECT_EQ(view->log->size(), 2u);
    object_free(row);
}

} // namespace
