// Enumerated menu entries: a folder listed with its subfolders, a function's texts, the
// submenu of a command's entries, removal and re-enumeration with the owner bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/jmenu_test_support.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

// No target object is passed; the receiver of "listsizes" is looked up through the symbol
// enumtarget. Tests that leave enumtarget out call the jmenu_enumerate functions themselves, while
// the others let jmenu_addcommand do the listing.
t_jcommand *enumerated(const char *name, t_atom_long flags, const char *enumtarget = "") {
    return jcommand_new(gensym(name), gensym("Listed"), nullptr, gensym(enumtarget),
                        gensym("listsizes"), nullptr, nullptr, "", flags, 0, nullptr, nullptr,
                        nullptr, nullptr, nullptr, 0, nullptr);
}

t_jmenu *menu(const char *name) {
    return jmenu_new(gensym(name), gensym(name), nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, 0, 0, nullptr);
}

class JmenuFolder : public JmenuTest {
  protected:
    // The tree mixes every case the listings separate: two plain files written out of order, names
    // with a leading dot at the top and inside "sub", a file with another suffix, and folders two
    // levels deep. It has to be on disk before a test calls jmenu_enumerate_path.
    void SetUp() override {
        JmenuTest::SetUp();
        for (const char *file :
             {"b.vekpat", "a.vekpat", ".hidden.vekpat", "notes.nothing", "sub/c.vekpat",
              "sub/.x.vekpat", "sub/deeper/d.vekpat", ".dotfolder/e.vekpat"})
            dir.write(file, "{}");
        cmd = enumerated("extra", 0);
        m = menu("extras");
        entries = hashtab_new(0);
    }
    void TearDown() override {
        // The table is created anew for each test and freed while the base fixture is still up, so
        // this comes before JmenuTest::TearDown.
        object_free(entries);
        JmenuTest::TearDown();
    }
    FileFolder dir;
    t_jcommand *cmd = nullptr;
    t_jmenu *m = nullptr;
    t_hashtab *entries = nullptr;
};

TEST_F(JmenuFolder, SubfoldersBecomeNestedSubmenusAndDotFilesNeverAppear) {
    // Bit 1 turns subfolders into submenus and bit 2 drops the suffix, so "a.vekpat" is listed as
    // "a"; with 1 alone, as in the next test, the suffix stays. The class "patcher" leaves out
    // "notes.nothing".
    jmenu_enumerate_path(m, cmd, dir.id(), 1 | 2, nullptr, gensym("patcher"), entries);
    EXPECT_EQ(texts("extras"), (Texts{"a", "b", "sub"}));
    EXPECT_EQ(texts("enumeratepath_sub"), (Texts{"c", "deeper"}));
    EXPECT_EQ(texts("enumeratepath_deeper"), (Texts{"d"}));
    EXPECT_EQ(item("extras", 2)->kind, JMENUITEM_SUBMENU);
    EXPECT_EQ(item("extras", 2)->submenu, jmenu_lookup(gensym("enumeratepath_sub")));
    // The submenu carries the flags of the listing that made it, 1 | 2 = 3.
    EXPECT_EQ(jmenu_lookup(gensym("enumeratepath_sub"))->flags, 3);
    EXPECT_EQ(jmenu_lookup(gensym("enumeratepath_.dotfolder")), nullptr);

    t_fourcc type = 0;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    t_atom_long extra = -1;
    // The entries table leads from an item's id back to its file. The id comes from the item
    // itself, and an id that no listing gave out, such as 1 below, answers -1. extra starts at -1
    // so that the expected 0 proves it was written.
    ASSERT_EQ(jmenu_enumerate_getfile(entries, item("extras", 0)->id, &type, name, &folder, &extra),
              0);
    EXPECT_STREQ(name, "a.vekpat");
    EXPECT_EQ(folder, dir.id());
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(jmenu_enumerate_getfile(entries, 1, &type, name, &folder, &extra), -1);
    // This lookup takes only a file name and no table, and answers the folder that really holds
    // the file, here two levels down. A dot file the listing skipped is not found.
    ASSERT_EQ(jmenu_enumerate_findfile(gensym("d.vekpat"), &type, name, &folder), 0);
    EXPECT_EQ(folder, dir.id("sub/deeper"));
    EXPECT_EQ(jmenu_enumerate_findfile(gensym(".hidden.vekpat"), &type, name, &folder), -1);
}

// Submenus are named after the folder alone, so "sub" and "sub/sub" would both ask for
// "enumeratepath_sub". The test therefore follows the submenu pointers from item to item instead
// of looking the menus up by name, which could not tell the two apart.
TEST_F(JmenuFolder, AFolderInsideAFolderOfTheSameNameGetsAMenuOfItsOwn) {
    dir.write("sub/sub/inner.vekpat", "{}");
    jmenu_enumerate_path(m, cmd, dir.id(), 1, nullptr, gensym("patcher"), entries);
    t_jmenu *outer = item("extras", 2)->submenu;
    ASSERT_NE(outer, nullptr);
    const auto &items = *outer->items;
    ASSERT_EQ(items.size(), 3u); // c.vekpat, deeper, sub
    t_jmenu *inner = items[2]->submenu;
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    // One item proves the inner folder's listing was not mixed with that of the outer folder,
    // which has three.
    ASSERT_EQ(inner->items->size(), 1u);
    EXPECT_EQ((*inner->items)[0]->text, "inner.vekpat");
}

TEST_F(JmenuFolder, WithoutATypeClassEveryEntryIsAnItem) {
    // Flag 4 adds "..." to each text. Bit 1 is not set and no class is given, so "sub" becomes a
    // plain item and "notes.nothing" is listed too; names with a leading dot are still left out.
    jmenu_enumerate_path(m, cmd, dir.id(), 4, nullptr, nullptr, nullptr);
    EXPECT_EQ(texts("extras"), (Texts{"a.vekpat...", "b.vekpat...", "notes.nothing...", "sub..."}));
}

TEST_F(JmenuFolder, TheFilterSkipsFilesAndAListingReplacesTheLastOne) {
    jmenu_enumerate_path(m, cmd, dir.id(), 0, nullptr, gensym("patcher"), entries);
    jmenu_enumerate_path(
        m, cmd, dir.id(), 0,
        [](t_fourcc, const char *name, short) -> t_atom_long { return name[0] == 'a'; },
        gensym("patcher"), entries);
    EXPECT_EQ(texts("extras"), (Texts{"b.vekpat"}));
}

TEST_F(JmenuTest, AFunctionListsItsTextsUntilItAnswersZero) {
    t_jcommand *cmd = enumerated("data", 0);
    t_jmenu *m = menu("datamenu");
    t_hashtab *entries = hashtab_new(0);
    // The null in the middle stands for an entry without an object: it still gets a menu item, but
    // its id must not be found in the table.
    t_object *data[] = {&cmd->ob, nullptr, &m->ob};
    jmenu_enumerate_data(
        m, cmd,
        [](t_atom_long index, void *arg, char *text, void **out) -> t_atom_long {
            // The end has to be answered before data is read, because index 3 is already past its
            // three elements.
            if (index == 3) return 0;
            std::snprintf(text, 32, "entry %ld", static_cast<long>(index));
            *out = static_cast<t_object **>(arg)[index];
            return 1;
        },
        data, entries);
    EXPECT_EQ(texts("datamenu"), (Texts{"entry 0", "entry 1", "entry 2"}));
    t_object *found = nullptr;
    // The table is keyed by the item's id, cast to a symbol pointer although it is no symbol. Item
    // 2 leads to data[2], the menu object; item 1 had a null object and has no entry.
    EXPECT_EQ(
        hashtab_lookup(entries, reinterpret_cast<t_symbol *>(item("datamenu", 2)->id), &found), 0);
    EXPECT_EQ(found, &m->ob);
    EXPECT_NE(
        hashtab_lookup(entries, reinterpret_cast<t_symbol *>(item("datamenu", 1)->id), &found), 0);
    // The values are the live command and menu, which the test still uses as its own, so the table
    // is given up with hashtab_chuck and not with object_free as in the folder fixture.
    hashtab_chuck(entries);
}

TEST_F(JmenuTest, ASubmenuCommandKeepsOneHolderAcrossReEnumerations) {
    CommandTarget target;
    t_jcommand *cmd = enumerated("fonts", JCOMMAND_SUBMENU, "jmtest_app");
    t_jmenu *m = menu("format");
    // The target must exist by now, because adding the command already lists its entries: round 0
    // checks that first listing, and rounds 1 and 2 check those made by the invalidate at the end
    // of the round before.
    jmenu_addcommand(m, cmd);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(m->items->size(), 1u) << round;
        // The holder is fetched again in each round, since re-enumeration may replace the item. A
        // listing that added a second holder would fail the size check above.
        const t_jmenuitem *holder = item("format", 0);
        EXPECT_EQ(holder->kind, JMENUITEM_COMMAND);
        EXPECT_EQ(holder->submenu, jmenu_lookup(gensym("fonts_submenu")));
        EXPECT_EQ(texts("fonts_submenu"), (Texts{"9", "10", "12"})) << round;
        EXPECT_EQ(jmenu_lookup(gensym("fonts_submenu"))->flags, JMENU_ENUMSUBMENU);
        jmenu_command_invalidate(gensym("fonts"), nullptr, nullptr);
    }
    const t_atom_long before = jmenu_changecount();
    // A null menu clears the command's entries wherever they are. The holder item stays in
    // "format", but its submenu pointer must be null because the submenu itself is gone from the
    // lookup.
    jmenu_clearenums(nullptr, cmd);
    EXPECT_GT(jmenu_changecount(), before);
    EXPECT_EQ(m->items->size(), 1u);
    EXPECT_EQ(item("format", 0)->submenu, nullptr);
    EXPECT_EQ(jmenu_lookup(gensym("fonts_submenu")), nullptr);
}

TEST_F(JmenuTest, ReEnumeratingForAnObjectBindsItAsOwner) {
    CommandTarget owner("jmtest_owner");
    // Whatever "owner" is bound to beforehand is kept for comparison. The target is registered as
    // "jmtest_owner", so the first listing finds no receiver under "owner" and shows only the
    // placeholder.
    t_object *bound = gensym("owner")->s_thing;
    t_jcommand *cmd = enumerated("owned", 0, "owner");
    t_jmenu *m = menu("ownedmenu");
    jmenu_addcommand(m, cmd);
    EXPECT_EQ(texts("ownedmenu"), (Texts{"standin"}));
    // Passing an object binds it to "owner" just while the entries are listed; the old binding is
    // back afterwards. The later call without an object therefore falls back to "standin".
    jmenu_command_invalidate(gensym("owned"), m, owner.object());
    EXPECT_EQ(texts("ownedmenu"), (Texts{"9", "10", "12"}));
    EXPECT_EQ(gensym("owner")->s_thing, bound);
    jmenu_command_invalidate(gensym("owned"), nullptr, nullptr);
    EXPECT_EQ(texts("ownedmenu"), (Texts{"standin"}));
}

// The command has the shortcut "k", which must not carry over to the disabled text. Both texts get
// ids of their own, and the id of "On" leads back to the command until jmenu_clearenums takes both
// items out.
TEST_F(JmenuTest, EnumeratedItemsAndDisabledTextsHaveIdsButNoShortcut) {
    t_jcommand *cmd =
        jcommand_new(gensym("listed"), gensym("Listed"), nullptr, nullptr, nullptr, nullptr,
                     nullptr, "k", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    t_jmenu *m = menu("listedmenu");
    const t_atom_long on = jmenu_addenumitem(m, cmd, "On");
    const t_atom_long off = jmenu_adddisabledtext(m, cmd, "Off");
    EXPECT_NE(on, off);
    EXPECT_EQ(jcommand_lookup_byitemid(on), cmd);
    EXPECT_TRUE(jmenu_lookupitem_byid(on)->enabled);
    EXPECT_FALSE(jmenu_lookupitem_byid(off)->enabled);
    EXPECT_EQ(jmenu_lookupitem_byid(off)->shortcut.kind, SHORTCUT_NONE);
    // Native positions count from 1, so the second item is 2 here but would be 1 for item().
    EXPECT_EQ(nativeText("listedmenu", 2), "Off");
    jmenu_clearenums(m, cmd);
    EXPECT_TRUE(m->items->empty());
    EXPECT_EQ(jcommand_lookup_byitemid(on), nullptr);
}

} // namespace
