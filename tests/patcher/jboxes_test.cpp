// box making tests: ids, placeholder boxes that keep their entry, and the patcher's operations
// that take boxes and cords out.
#include <gtest/gtest.h>

#include <thread>

#include "patcher/jboxes_internal.h"
#include "runtime/time/sched_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// gensym gives one pointer for each distinct string, so the tests can compare ids and class names
// with EXPECT_EQ on the pointers.
t_symbol *S(const char *s) {
    return gensym(s);
}

} // namespace

// Ids come from a counter that goes on counting when a box is freed, so an id that named one box
// cannot come to name another in the same patcher.
TEST(Jboxes, BoxesWithoutIdsCountUpAndNeverReuseANumber) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color"})");
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color"})");
    t_jbox *c = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->b_id, S("obj-1"));
    EXPECT_EQ(b->b_id, S("obj-2"));
    EXPECT_EQ(c->b_id, S("obj-3"));
    // Freeing the middle box separates the possible rules: filling the gap would give obj-2 and
    // counting the boxes left would give obj-3, which c still holds. Only a counter that never
    // goes back gives obj-4.
    object_free(b);
    t_jbox *d = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->b_id, S("obj-4"));
    object_free(x);
}

// The entry gives a position and no size, so x and y come from it while 100 by 20 is what a
// placeholder gets by default.
TEST(Jboxes, AnUnknownClassGivesAPlaceholderWhereTheEntrySaidAndPosts) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jbtest_nosuch", "patching_position": [50, 60]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("juibogus"));
    EXPECT_EQ(b->b_bogus, 1);
    EXPECT_EQ(b->b_patching_rect.x, 50);
    EXPECT_EQ(b->b_patching_rect.y, 60);
    EXPECT_EQ(b->b_patching_rect.width, 100);
    EXPECT_EQ(b->b_patching_rect.height, 20);
    EXPECT_TRUE(capture.posted("jbtest_nosuch: no such object"));
    // The placeholder's own class is juibogus; the name that was asked for survives in this
    // attribute.
    EXPECT_EQ(object_attr_getsym(&b->b_ob, S("realclass")), S("jbtest_nosuch"));
    EXPECT_EQ(jpatcher_count(x), 1);
    object_free(x);
}

// On saving, the wanted class name goes back under "vekclass" and the attribute that held it is
// not written, so a later load asks for the same class again. Keys unknown to the box keep their
// values and types, here a number beside a string.
TEST(Jboxes, APlaceholderSavesTheKeysNoBoxAttributeHas) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jbtest_gone", "patching_rect": [1, 2, 30, 40],)"
                           R"( "jbtest_speed": [3, "fast"], "numinlets": 2})");
    ASSERT_NE(b, nullptr);
    std::string json = box_tojson(b);
    EXPECT_NE(json.find("\"vekclass\" : \"jbtest_gone\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"jbtest_speed\" : [ 3, \"fast\" ]"), std::string::npos) << json;
    EXPECT_EQ(json.find("realclass"), std::string::npos) << json;
    object_free(x);
}

// Stacking keys place a box once, as it is made; kept and saved by a placeholder they would move
// it again on every load, and the file, written front to back, would change order each time.
TEST(Jboxes, APlaceholderDoesNotKeepItsStackingKeys) {
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [
            {"box": {"vekclass": "jbtest_gone", "id": "obj-1", "orderfront": 1}},
            {"box": {"vekclass": "ptest_color", "id": "obj-2", "orderfront": 1}},
            {"box": {"vekclass": "ptest_color", "id": "obj-3", "orderbefore": "obj-2"}}]}})");
    ASSERT_NE(x, nullptr);
    std::string saved = patcher_tojson(x);
    object_free(x);
    EXPECT_EQ(saved.find("orderfront"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("orderbefore"), std::string::npos) << saved;
    // The saved text is loaded and saved once more, and the whole text is compared, so a change in
    // box order shows up as well as a leftover key.
    t_jpatcher *y = patcher_fromjson(saved);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(patcher_tojson(y), saved);
    object_free(y);
}

TEST(Jboxes, PlaceholdersSwallowEveryMessageAndGrowOutletsForCords) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jbtest_absent"})");
    ASSERT_NE(b, nullptr);
    object_method_long(b, S("int"), 3, nullptr);
    object_method(b, S("jbtest_whatever"));
    EXPECT_FALSE(capture.postedContaining("doesn't understand"));
    EXPECT_EQ(jbox_getnumoutlets(b), 0);
    // The number is the index wanted, not how many to add: starting from no outlets, 3 makes four
    // of them, 0 to 3, and the one at index 3 is returned.
    void *o3 = jbogus_addoutlets(b, 3);
    EXPECT_NE(o3, nullptr);
    EXPECT_EQ(jbox_getnumoutlets(b), 4);
    EXPECT_EQ(jbox_getoutlet(b, 3), o3);
    void *i1 = jbogus_addinlets(b, 1);
    EXPECT_NE(i1, nullptr);
    EXPECT_EQ(jbox_getnuminlets(b), 2);
    EXPECT_EQ(jbox_getinlet(b, 1), i1);
    // A box of a known class has fixed outlets as far as this call goes: it gets null back.
    t_jbox *plain = new_box(x, R"({"vekclass": "ptest_color"})");
    EXPECT_EQ(jbogus_addoutlets(plain, 2), nullptr);
    object_free(x);
}

namespace {

// Compares whole lines, so "boxnotify redraw" would not match "boxnotify redrawcontents".
bool logged(RecordingView *v, const std::string &line) {
    for (const std::string &l : *v->log)
        if (l == line) return true;
    return false;
}

} // namespace

TEST(JpatcherNotify, ATitleSetOnAnotherThreadReachesTheViewsAtTheNextIdlePass) {
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    std::thread other([x] { object_attr_setsym(&x->p_ob, gensym("title"), gensym("jbtest_t")); });
    // Joining first means the attribute is already set when the log is checked, so the missing
    // line shows that delivery waits for sched_dequeue on this thread.
    other.join();
    EXPECT_FALSE(logged(v, "patchernotify title"));
    sched_dequeue();
    EXPECT_TRUE(logged(v, "patchernotify title"));
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherNotify, PendingRedrawCodesGiveRedrawcontentsOrRedraw) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color"})");
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color"})");
    RecordingView *v = view_new(x);
    jbox_redrawcontents(a);
    jbox_redraw(b);
    EXPECT_EQ(a->b_redrawrequest, 3);
    EXPECT_EQ(b->b_redrawrequest, 2);
    // The log is compared as a whole below, so whatever was logged before the flush has to go
    // first.
    v->log->clear();
    jpatcher_flushboxredraws(x);
    std::vector<std::string> expected; // in list order
    for (t_jbox *box : jpatcher_boxes(x))
        expected.push_back(box == a ? "boxnotify redrawcontents" : "boxnotify redraw");
    EXPECT_EQ(*v->log, expected);
    EXPECT_EQ(a->b_redrawrequest, 0);
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherNotify, MarktempOutsideAPassPostsAndMarksNothing) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color"})");
    t_atom id;
    atom_setsym(&id, a->b_id);
    jpatcher_box_marktemp(1, &id, x);
    EXPECT_TRUE(
        capture.postedContaining("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!"));
    EXPECT_EQ(a->b_mark, 0);
    // Each push moves to the next mark bit: the first pass uses 1, the second 2. The mark made in
    // the second pass therefore reads as 2, and after one pop the open pass is 1 again, in which
    // the box was never marked.
    jpatcher_box_pushtemp(x);
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    jpatcher_box_marktemp(1, &id, x);
    EXPECT_EQ(jpatcher_box_istemp(a, x), 2);
    jpatcher_box_poptemp(x);
    EXPECT_EQ(jpatcher_box_istemp(a, x), 0);
    jpatcher_box_poptemp(x);
    EXPECT_EQ(x->p_tempmask, 0);
    object_free(x);
}

// Pass n owns bit n - 1 of b_mark, so the 31st has 1 << 30 and the top bit of the 32 is left for
// the export flag. One more pass would run into that flag.
TEST(JpatcherNotify, TempPassesNest31DeepAndADeeperOneIsRefusedWithoutTouchingMarks) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *a = new_box(x, R"({"vekclass": "ptest_color"})");
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color"})");
    t_atom ida, idb;
    atom_setsym(&ida, a->b_id);
    atom_setsym(&idb, b->b_id);
    t_atom boxa;
    atom_setobj(&boxa, &a->b_ob);
    // The export mark is set before any pass opens, so the checks further down can show that
    // clearing and popping passes leave it alone.
    jpatcher_box_markexport(1, &boxa, x);
    for (int level = 1; level <= 31; ++level) {
        jpatcher_box_pushtemp(x);
        jpatcher_box_cleartemp(x);
        jpatcher_box_marktemp(1, &ida, x);
    }
    EXPECT_EQ(x->p_tempmask, 1 << 30);
    EXPECT_FALSE(capture.postedContaining("jpatcher_box_pushtemp"));
    const t_atom_long marks = a->b_mark;
    EXPECT_EQ(marks, static_cast<t_atom_long>(0xFFFFFFFFu)); // 31 pass bits and the export flag
    // Two passes too deep: refused, posted, and neither marks, clears nor finds anything.
    for (int extra = 0; extra < 2; ++extra) {
        // Box a carries the marks of all 31 real passes, yet must read as 0 here: a refused pass
        // must not fall back on the bit of the pass below it.
        jpatcher_box_pushtemp(x);
        jpatcher_box_cleartemp(x);
        jpatcher_box_marktemp(1, &idb, x);
        EXPECT_EQ(jpatcher_box_istemp(a, x), 0);
        EXPECT_EQ(jpatcher_box_istemp(b, x), 0);
    }
    EXPECT_TRUE(capture.postedContaining(
        "jpatcher_box_pushtemp: more than 31 nested passes; this one marks nothing"));
    EXPECT_EQ(a->b_mark, marks);
    EXPECT_EQ(b->b_mark, 0);
    // While a refused pass is open, collecting a subset returns an error and leaves the dictionary
    // without a "boxes" entry.
    t_dictionary *d = dictionary_new();
    EXPECT_NE(jpatcher_appendboxsubset(x, d, 1, &idb), 0);
    EXPECT_FALSE(dictionary_hasentry(d, S("boxes")));
    object_free(d);
    // Their pops leave the 31st pass open, then the passes close one by one.
    jpatcher_box_poptemp(x);
    // Refused pushes still count towards the nesting, so every push keeps its own pop. Were they
    // not counted, these two pops would close the passes 31 and 30 and leave the mask at 1 << 28.
    jpatcher_box_poptemp(x);
    EXPECT_EQ(x->p_tempmask, 1 << 30);
    EXPECT_EQ(jpatcher_box_istemp(a, x), 1 << 30);
    t_atom_long count = 0;
    jpatcher_box_countexport(a, &count);
    EXPECT_EQ(count, 1);
    for (int level = 31; level >= 1; --level) {
        // Clearing works on the open pass, so it has to come before the pop. Done at each level,
        // it takes away all 31 bits and leaves just the export flag.
        jpatcher_box_cleartemp(x);
        jpatcher_box_poptemp(x);
    }
    EXPECT_EQ(x->p_tempmask, 0);
    EXPECT_EQ(a->b_mark, kExportMark);
    // A new outermost pass after all that works as ever.
    jpatcher_box_pushtemp(x);
    jpatcher_box_marktemp(1, &idb, x);
    EXPECT_EQ(jpatcher_box_istemp(b, x), 1);
    jpatcher_box_poptemp(x);
    object_free(x);
}

TEST(Jboxes, DrawParamsComeFromThePatcherAndTheBorderOnlyWithTheOutline) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_NE(b, nullptr);
    t_boxdrawparams p{};
    // A marker value: the call must leave this field as the caller set it, so 42 has to survive
    // both calls.
    p.d_spare = 42;
    b->b_outline = 0;
    jbox_getdrawparams(b, nullptr, &p);
    EXPECT_EQ(p.d_inletheight, 3.0f);
    EXPECT_EQ(p.d_inletvoffset, 0.0f);
    EXPECT_EQ(p.d_outletheight, 3.0f);
    EXPECT_EQ(p.d_outletvoffset, 0.0f);
    EXPECT_EQ(p.d_spare, 42.0f);
    EXPECT_EQ(p.d_cornersize, 1.0f);
    EXPECT_EQ(p.d_borderthickness, 0.0f);
    EXPECT_DOUBLE_EQ(p.d_bordercolor.red, 146 / 255.0);
    EXPECT_DOUBLE_EQ(p.d_bordercolor.blue, 146 / 255.0);
    EXPECT_DOUBLE_EQ(p.d_bordercolor.alpha, 1.0);
    EXPECT_DOUBLE_EQ(p.d_fillcolor.green, 1.0);
    EXPECT_DOUBLE_EQ(p.d_fillcolor.alpha, 0.0);
    // The patcher's own values are read (as floats), the thickness with the outline flag.
    x->p_drawingparameters[0] = 4.25;
    // Slot 0 feeds the inlet height, 5 the corner size, 6 the border thickness and 14 the fill's
    // alpha. The values chosen are exact in a float, so the comparisons need no tolerance.
    x->p_drawingparameters[5] = 6;
    x->p_drawingparameters[6] = 2.5;
    x->p_drawingparameters[14] = 0.5;
    b->b_outline = 1;
    jbox_getdrawparams(b, nullptr, &p);
    EXPECT_EQ(p.d_inletheight, 4.25f);
    EXPECT_EQ(p.d_cornersize, 6.0f);
    EXPECT_EQ(p.d_borderthickness, 2.5f);
    EXPECT_DOUBLE_EQ(p.d_fillcolor.alpha, 0.5);
    EXPECT_EQ(p.d_spare, 42.0f);
    object_free(x);
}

TEST(Jboxes, DrawParamsOfACorruptBoxRecordPostAndDoNotAskIt) {
    ConsoleCapture capture;
    t_jbox record{}; // never made: no live object, no magic number
    t_jbox *fake = &record;
    // With the outline on, a thickness of 0 cannot be put down to the flag being off; it shows
    // that the defaults were used.
    fake->b_outline = 1;
    t_boxdrawparams p{};
    p.d_spare = 7;
    jbox_getdrawparams(fake, nullptr, &p);
    EXPECT_TRUE(capture.postedContaining("zgetfn (getdrawparams): corrupt object"));
    EXPECT_EQ(p.d_inletheight, 3.0f); // the defaults, not the record's
    EXPECT_EQ(p.d_borderthickness, 0.0f);
    EXPECT_EQ(p.d_spare, 7.0f);
}

TEST(Jboxes, APlaceholderKeepsADictionaryValuedKeyAcrossSaves) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jbtest_nested", "jbtest_inner": {"mood": "calm"}})");
    ASSERT_NE(b, nullptr);
    // The second round matters: a save that handed the inner dictionary over instead of leaving it
    // with the box would pass once and then find it gone.
    for (int round = 0; round < 2; ++round) {
        std::string json = box_tojson(b);
        EXPECT_NE(json.find("\"jbtest_inner\" : "), std::string::npos) << json;
        EXPECT_NE(json.find("\"mood\" : \"calm\""), std::string::npos) << json;
    }
    object_free(x);
}
