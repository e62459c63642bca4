// conflicts editor tests without a display: which entries conflict with their disk files, the
// action menu's index mapping, the date-and-size texts, the rows and cells of a patcher's editor,
// the chosen actions carried out by the collective's merge, and the editor's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "patcher/patcher_init.h"
#include "runtime/host/object.h"
#include "tests/storage/resolveconflicts_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/free_watch.h"
#include "ui/dataview/jdataview.h"
#include "ui/resolveconflicts/resolveconflicts.h"
#include "vek_attr.h"
#include "vek_dictionary.h"
#include "vek_jdataview.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"

namespace {

// The first tests call the conflict rule, the menu mapping and the text function directly, with no
// editor. The fixture then builds a whole scene: disk files, a collective compared with them, and
// a patcher that owns the collective. Its helpers send the viewer the messages for cells, menus
// and choices, so rows are checked without drawing anything. Rows count from 1 and follow the
// order of the collective's entries, leaving out those that do not conflict. A choice made in a
// row shows up in the collective's counts and decides what merge() writes; open() has to come
// before any use of the viewer.
constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_atom_ulong kDate = kConflictDate;
constexpr t_atom_ulong kOlder = kConflictOlder;
const std::string kLeft = "\u2190 ";
const std::string kRight = " \u2192";

TEST(ResolveConflictsRule, AnEntryConflictsByDateOrSizeUnlessItsDiskDateIsZero) {
    struct Case {
        const char *what;
        t_fourcc type;
        t_atom_ulong date, size, diskdate;
        t_atom_long disksize;
        bool conflicts;
    };
    // Only the disk date can switch the comparison off: with a disk date of 0, sizes 10 and 99 do
    // not conflict, while an entry date of 0 against a real disk date does. For a bundle the size
    // is left out, so 4 against 0 with equal dates is no conflict.
    const Case cases[] = {
        {"same date and size", kText, kDate, 10, kDate, 10, false},
        {"other date", kText, kDate, 10, kOlder, 10, true},
        {"same date, other size", kText, kDate, 10, kDate, 11, true},
        {"bundle: same date, other size", kXpcBundleType, kDate, 4, kDate, 0, false},
        {"bundle: other date", kXpcBundleType, kDate, 4, kOlder, 4, true},
        {"no disk date", kText, kDate, 10, 0, 99, false},
        {"no disk date, no date", kText, 0, 10, 0, 10, false},
        {"no entry date", kText, 0, 10, kDate, 10, true},
    };
    for (const Case &c : cases) {
        // The entry belongs to no collective and its disk fields are filled in by hand, so no disk
        // file takes part.
        t_xpcentry *e = xpcentry_new(nullptr, "a.txt");
        ASSERT_NE(e, nullptr);
        e->type = c.type;
        e->moddate = c.date;
        e->size = c.size;
        e->diskdate = c.diskdate;
        e->disksize = c.disksize;
        EXPECT_EQ(xpcentry_conflicts(e), c.conflicts) << c.what;
        object_free(e);
    }
    EXPECT_FALSE(xpcentry_conflicts(nullptr));
}

TEST(ResolveConflictsMenu, IndexesAndActionsMapBothWays) {
    struct Case {
        t_atom_long index, action;
    };
    for (const Case &c : {Case{0, XPCENTRY_MERGE_UNRESOLVED}, Case{1, XPCENTRY_MERGE_USECOLLECTIVE},
                          Case{2, XPCENTRY_MERGE_USEDISK}}) {
        EXPECT_EQ(rcviewer_actionofindex(c.index), c.action) << "index " << c.index;
        EXPECT_EQ(rcviewer_indexofaction(c.action), c.index) << "action " << c.action;
    }
    // An index outside 0 to 2 gives -1, which is no action, so a caller can tell it from a real
    // choice.
    for (t_atom_long index : {-1, 3, 100})
        EXPECT_EQ(rcviewer_actionofindex(index), -1) << "no item " << index;
    // Actions without a menu item show as item 0. The way back is therefore not exact for them:
    // index 0 gives XPCENTRY_MERGE_UNRESOLVED.
    for (t_atom_long action :
         {t_atom_long(XPCENTRY_MERGE_NOTHING), t_atom_long(4), t_atom_long(-1)})
        EXPECT_EQ(rcviewer_indexofaction(action), 0) << "action " << action;
}

// Builds the expected date with the system's own relative format instead of a fixed string, so the
// tests do not depend on how a date is worded.
std::string date_text(t_atom_ulong secs) {
    t_datetime d{};
    systime_secondstodate(secs, &d);
    char text[128] = "";
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, 0, text, sizeof text);
    return text;
}

TEST(ResolveConflictsText, TheSizeIsInBytesKilobytesOrMegabytes) {
    struct Case {
        t_atom_ulong size;
        t_fourcc type;
        const char *suffix;
    };
    // Units change at exactly 1024 and 1048576, and the division drops the remainder: 1048575 /
    // 1024 gives 1023 KB, and 5 * 1048576 + 7 gives 5 MB. A bundle gets the date alone.
    const Case cases[] = {
        {0, kText, " - 0 bytes"},      {1023, kText, " - 1023 bytes"},
        {1024, kText, " - 1 KB"},      {1048575, kText, " - 1023 KB"},
        {1048576, kText, " - 1 MB"},   {5 * 1048576 + 7, kText, " - 5 MB"},
        {1048576, kXpcBundleType, ""},
    };
    const std::string when = date_text(kDate);
    // An empty date would leave only the suffixes to compare, so the test stops here in that case.
    ASSERT_FALSE(when.empty());
    for (const Case &c : cases)
        EXPECT_EQ(rcviewer_dateandsize(kDate, c.size, c.type), when + c.suffix) << c.size;
}

// A patcher whose collective holds two files that differ from the disk files of the same names
// (one newer in the collective, one newer on disk) and one that is the same.
class ResolveConflictsEditor : public ::testing::Test, protected ConflictsScene {
  protected:
    // The disk files come first because make() has the collective compare itself with them. The
    // matching entry stands between the two conflicts, so row 2 being b.txt shows that rows count
    // conflicts and not entries.
    void SetUp() override {
        disk("a.txt", "disk a", kOlder);
        disk("b.txt", "disk b, newer", kDate + 60);
        disk("same.txt", "same", kDate);
        ASSERT_TRUE(make({{"a.txt", kText, "collective a", 0, kDate},
                          {"same.txt", kText, "same", 0, kDate},
                          {"b.txt", kText, "coll b", 0, kDate}}));
    }
    std::string cell(const char *column, t_rowid row) {
        // The buffer starts empty, so a row for which the viewer writes nothing comes back as "".
        char text[512] = "";
        object_method(viewer(), gensym("getcelltext"), gensym(column), row, text,
                      static_cast<t_atom_long>(sizeof text));
        return text;
    }
    // Returns the item names of a row's action menu. The viewer hands over two allocated arrays,
    // the items and their enabled flags, and both are freed here.
    std::vector<std::string> menu(t_rowid row) {
        t_atom_long count = 0;
        t_atom *atoms = nullptr;
        char *enable = nullptr;
        object_method(viewer(), gensym("getcellmenu"), gensym("action"), row, &count, &atoms,
                      &enable);
        std::vector<std::string> items;
        for (t_atom_long i = 0; i < count; ++i) {
            items.push_back(atom_getsym(atoms + i)->s_name);
            EXPECT_EQ(enable[i], 1) << "item " << i << " is enabled";
        }
        if (atoms) sysmem_freeptr(atoms);
        if (enable) sysmem_freeptr(enable);
        return items;
    }
    // Sends the message named as the action column's valuemsg, with the index of the picked menu
    // item as its single value.
    void choose(t_rowid row, t_atom_long index) {
        t_atom a;
        atom_setlong(&a, index);
        object_method(viewer(), gensym("action_setvalue"), gensym("action"), row,
                      static_cast<t_atom_long>(1), &a);
    }
    t_atom_long shown_index(t_rowid row) {
        t_atom value;
        t_atom_long count = 1;
        object_method(viewer(), gensym("getcellvalue"), gensym("action"), row, &count, &value);
        // Gives -1 when the viewer does not answer with exactly one value, which no real menu
        // index equals.
        return count == 1 ? atom_getlong(&value) : -1;
    }
    bool red(t_rowid row) {
        // Starts as opaque black, so a viewer that sets no colour counts as not red.
        t_jrgba c{0, 0, 0, 1};
        object_method(viewer(), gensym("getcelltextcolor"), gensym("action"), row, &c);
        return c.red == 1 && c.green == 0 && c.blue == 0 && c.alpha == 1;
    }
    t_atom_long style(t_rowid row) {
        t_atom_long s = 0, unused = 0;
        object_method(viewer(), gensym("getcelltextstyle"), gensym("action"), row, &s, &unused);
        return s;
    }
};

TEST_F(ResolveConflictsEditor, ListsOneRowPerConflictWithItsTexts) {
    open();
    ASSERT_NE(editor(), nullptr);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(object_attr_getobj(editor(), gensym("patcher")), patcher);
    EXPECT_EQ(object_attr_getobj(editor(), gensym("collective")),
              reinterpret_cast<t_object *>(coll->get()));
    EXPECT_EQ(object_attr_getobj(viewer(), gensym("owner")), editor());
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    EXPECT_EQ(cell("name", 1), "a.txt");
    EXPECT_EQ(cell("name", 2), "b.txt");
    // The sizes are the lengths of the contents from SetUp: "collective a" has 12 bytes, "disk a"
    // 6 and "disk b, newer" 13.
    EXPECT_EQ(cell("device", 1), date_text(kDate) + " - 12 bytes");
    EXPECT_EQ(cell("disk", 1), date_text(kOlder) + " - 6 bytes");
    EXPECT_EQ(cell("disk", 2), date_text(kDate + 60) + " - 13 bytes");
    EXPECT_EQ(cell("action", 1), "Choose...");
    EXPECT_EQ(cell("name", 3), "") << "no third conflict";
    // Newer and older come from comparing the two dates. The collective's a.txt has kDate against
    // kOlder on disk, so the device version is the newer one; b.txt on disk is 60 seconds later,
    // which turns the labels round.
    EXPECT_EQ(menu(1), (std::vector<std::string>{"No Action", kLeft + "Use (Newer) Device Version",
                                                 "Use (Older) Disk Version" + kRight}));
    EXPECT_EQ(menu(2), (std::vector<std::string>{"No Action", kLeft + "Use (Older) Device Version",
                                                 "Use (Newer) Disk Version" + kRight}));
    t_atom_long kind = 0, options = 0;
    object_method(viewer(), gensym("action_rowcomponent"), gensym("action"), t_rowid(1), &kind,
                  &options);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(options, 5);
    t_jcolumn *action = jdataview_getnamedcolumn(dv(), gensym("action"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->label, gensym("Action"));
    EXPECT_EQ(action->width, 140);
    EXPECT_EQ(action->minwidth, 35);
    EXPECT_EQ(action->maxwidth, 250);
    EXPECT_EQ(action->valuemsg, gensym("action_setvalue"));
    // The action column stands between the two versions, so the left arrow of an action points to
    // the device column and the right arrow to the disk column.
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < jdataview_getnumcolumns(dv()); ++i)
        names.push_back(jcolumn_getname(jdataview_getnthcolumn(dv(), i))->s_name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "device", "action", "disk"}));
}

TEST_F(ResolveConflictsEditor, ChoosingAnActionStoresItAndChangesTheRowsLook) {
    open();
    ASSERT_NE(viewer(), nullptr);
    // Both conflicts start unresolved, and an unresolved row shows its action in red with text
    // style 1.
    EXPECT_EQ(count("numunresolvedconflicts"), 2);
    EXPECT_TRUE(red(1));
    EXPECT_EQ(style(1), 1);
    // Item 2 takes the disk version. The cell now names the choice without "Newer" or "Older",
    // loses the red and the style, and the unresolved count falls from 2 to 1.
    choose(1, 2);
    EXPECT_EQ(shown_index(1), 2);
    EXPECT_EQ(cell("action", 1), "Use Disk Version" + kRight);
    EXPECT_FALSE(red(1));
    EXPECT_EQ(style(1), 0);
    EXPECT_EQ(count("numunresolvedconflicts"), 1);
    EXPECT_EQ(count("nummergeactionusedisk"), 1);
    choose(2, 1);
    EXPECT_EQ(cell("action", 2), kLeft + "Use Device Version");
    EXPECT_EQ(count("numunresolvedconflicts"), 0);
    choose(2, 7); // no such item: nothing changes
    EXPECT_EQ(shown_index(2), 1);
    // Item 0 takes a choice back: the row is unresolved again, with its first text and colour.
    choose(2, 0);
    EXPECT_EQ(shown_index(2), 0);
    EXPECT_EQ(cell("action", 2), "Choose...");
    EXPECT_TRUE(red(2));
    EXPECT_EQ(count("numunresolvedconflicts"), 1);
}

// Takes one conflict each way, so both directions of the merge are seen. For a.txt the disk file
// is replaced, and for b.txt it stays; the side that lost is looked for below the folder out.
TEST_F(ResolveConflictsEditor, TheMergeCarriesOutTheChosenActions) {
    open();
    ASSERT_NE(viewer(), nullptr);
    choose(1, 1); // a.txt: the collective's copy
    choose(2, 2); // b.txt: the disk file
    merge();
    EXPECT_EQ(testcoll_readfile(app + "/a.txt"), "collective a");
    EXPECT_EQ(testcoll_readfile(app + "/b.txt"), "disk b, newer");
    EXPECT_EQ(testcoll_readfile(app + "/same.txt"), "same");
    // The file written from the collective gets the entry's date, not the time of the merge.
    t_atom_ulong date = 0;
    path_getfilemoddate("a.txt", folder_id(app), &date);
    EXPECT_EQ(date, kDate);
    path_getfilemoddate("b.txt", folder_id(app), &date);
    EXPECT_EQ(date, kDate + 60) << "the kept disk file is untouched";
    // The replaced disk file and the collective's copy that lost are both kept.
    EXPECT_EQ(kept(), (std::vector<std::string>{"coll b", "disk a"}));
}

TEST_F(ResolveConflictsEditor, RowsFollowTheCollectivesConflicts) {
    open();
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    // Changing a disk file does not alter the rows by itself. The collective first has to compare
    // again with "initmerge", and only then does the editor have new conflicts to pick up.
    disk("same.txt", "changed on disk", kOlder);
    object_method(coll->get(), gensym("initmerge"), nullptr);
    object_method(editor(), gensym("refreshconflicts"));
    EXPECT_EQ(jdataview_getnumrows(dv()), 3);
    // The new conflict takes the place of its entry, between a.txt and b.txt, so b.txt moves from
    // row 2 to row 3.
    EXPECT_EQ(cell("name", 2), "same.txt");
    // Both files now have the date and the length of their entries, so two of the three conflicts
    // end and b.txt becomes row 1.
    disk("a.txt", "collective a", kDate);
    disk("same.txt", "same", kDate);
    object_method(coll->get(), gensym("initmerge"), nullptr);
    object_method(patcher, gensym("resolveconflicts")); // the same editor, refreshed
    EXPECT_EQ(jdataview_getnumrows(dv()), 1);
    EXPECT_EQ(cell("name", 1), "b.txt");
    ConsoleCapture capture;
    // The console lists conflicts with the same numbering and the same date and size texts as the
    // rows.
    object_method(editor(), gensym("listconflicts"));
    EXPECT_TRUE(capture.posted("conflict 1: b.txt: device (" + date_text(kDate) +
                               " - 6 bytes), disk (" + date_text(kDate + 60) + " - 13 bytes)"));
}

TEST_F(ResolveConflictsEditor, APatcherWithoutCollectiveShowsNoRows) {
    // Takes the collective away before the editor is made. The editor still opens, and asking it
    // for row 1 gives an empty text and an empty menu.
    object_attr_setobj(patcher, gensym("collective"), nullptr);
    open();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv()), 0);
    EXPECT_EQ(cell("name", 1), "");
    EXPECT_TRUE(menu(1).empty());
}

TEST_F(ResolveConflictsEditor, TheWindowComesBackAtItsLastRectangle) {
    open();
    t_object *window = object_attr_getobj(editor(), gensym("window"));
    ASSERT_NE(window, nullptr);
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(window, gensym("rect"), 4, rect);
    // The rectangle of a first editor, when the patcher holds no earlier one.
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{200, 100, 660, 380}));
    const double moved[4] = {40, 50, 500, 300};
    object_attr_setdouble_array(window, gensym("rect"), 4, const_cast<double *>(moved));
    object_free(window); // as closing it: the editor goes with it
    EXPECT_EQ(editor(), nullptr);
    // The preferences hang on the patcher under a key of their own, so they are still there once
    // the editor is gone.
    t_object *prefs = nullptr;
    object_obex_lookup(patcher, gensym("resolveconflicts_editor_prefs"), &prefs);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(object_classname(prefs), gensym("rcpreferences"));
    open();
    ASSERT_NE(editor(), nullptr);
    // The window has to be fetched again: the earlier pointer belongs to the window freed above.
    window = object_attr_getobj(editor(), gensym("window"));
    object_attr_getdouble_array(window, gensym("rect"), 4, rect);
    EXPECT_EQ(std::vector<double>(rect, rect + 4), std::vector<double>(moved, moved + 4));
}

TEST_F(ResolveConflictsEditor, FreeingThePatcherFreesTheEditorAndItsWindow) {
    open();
    t_object *window = object_attr_getobj(editor(), gensym("window"));
    ASSERT_NE(window, nullptr);
    FreeWatch watch;
    // The watch has to begin before the patcher goes, since the window cannot be asked anything
    // afterwards.
    watch.watch(window);
    object_free(patcher);
    // Keeps the scene's destructor from freeing the patcher a second time.
    patcher = nullptr;
    EXPECT_TRUE(watch.freed(window));
}

} // namespace
