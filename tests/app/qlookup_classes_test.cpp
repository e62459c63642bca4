// The program's quick-lookup file against the classes the program registers: every class the file
// lists is registered, every registered built-in class is listed (the stand-ins for plug-in box
// classes are not the program's own), and every entry has what the
// palettes show. A binary of its own, so that no other test's classes are registered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "storage/qlookup/qlookup.h"
#include "tests/support/console_capture.h"
#include "tests/support/registered_classes.h"
#include "vek.h"

namespace {

class QlookupClasses : public ::testing::Test {
  protected:
    // Reads the real lookup file from the resources and copies its class names into a set of
    // strings. The copies let the key array be freed at once and let the tests compare names
    // without asking the table again.
    void SetUp() override {
        std::string file =
            std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces/obj-qlookup.json";
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(file.c_str(), &folder, name), 0) << file;
        ConsoleCapture capture;
        ASSERT_EQ(qlookup_readfile(kQlookupFile, folder), 0);
        // The reader complains on the debug output about a category without entries, so silence
        // there is part of the requirement.
        EXPECT_EQ(capture.debugOutput(), "") << "no empty categories";
        t_atom_long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys(qlookup_table(), &count, &keys);
        for (t_atom_long i = 0; i < count; ++i)
            listed.insert(keys[i]->s_name);
        if (keys) dictionary_freekeys(qlookup_table(), count, keys);
    }
    // The table is shared by the process and not owned by the fixture, so it is emptied here
    // before the next SetUp reads the file again.
    void TearDown() override { qlookup_free(); }

    t_pathid folder = 0;
    std::set<std::string> listed;
};

TEST_F(QlookupClasses, EveryListedClassIsRegisteredAndEveryBuiltInClassIsListed) {
    std::set<std::string> registered = registered_classnames();
    for (const std::string &name : listed)
        EXPECT_TRUE(registered.count(name)) << name << " is listed but not registered";
    for (const std::string &name : registered_builtinnames())
        EXPECT_TRUE(listed.count(name)) << name << " is registered but not listed";
    // Internal classes are the exceptions: they must exist, or the exception is stale, and must
    // not appear in the file. A class that gains an entry has to leave the internal list.
    for (const std::string &name : registered_internalnames()) {
        EXPECT_TRUE(registered.count(name)) << name << ": the internal list is out of date";
        EXPECT_FALSE(listed.count(name)) << name;
    }
}

TEST_F(QlookupClasses, EveryEntryHasADigestAndACategoryAndPaletteEntriesTheirIcon) {
    for (const std::string &name : listed) {
        SCOPED_TRACE(name);
        t_dictionary *entry = nullptr;
        ASSERT_EQ(dictionary_getdictionary(qlookup_table(), gensym(name.c_str()), &entry), 0);
        t_symbol *digest = qlookup_entrytext(entry, gensym("digest"));
        ASSERT_NE(digest, nullptr);
        // At least 11 characters, which rules out an empty digest or one that is just a short
        // word.
        EXPECT_GT(std::string(digest->s_name).size(), 10u);
        t_atom_long argc = 0;
        t_atom *argv = nullptr;
        ASSERT_EQ(dictionary_getatoms(entry, gensym("category"), &argc, &argv), 0);
        EXPECT_GE(argc, 1);
        t_atom_long flags = 0;
        dictionary_getlong(entry, gensym("flags"), &flags);
        // Classes outside the palette need no action, caption or picture, so the remaining checks
        // are skipped for them.
        if (!(flags & QLOOKUP_FLAG_PALETTE)) continue;
        for (const char *key : {"palette_action", "palette_caption", "pic"})
            EXPECT_NE(qlookup_entrytext(entry, gensym(key)), nullptr) << key;
    }
}

TEST_F(QlookupClasses, TheObjectBoxIsListedUnderBasicWithItsIcon) {
    // Looks the class up through its category, so an entry filed under another category would not
    // be found although the table has it.
    t_dictionary *entry = qlookup_findentry(gensym("Basic"), gensym("newobj"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(qlookup_entrytext(entry, gensym("palette_caption")), gensym("Object"));
    EXPECT_EQ(qlookup_entrytext(entry, gensym("pic")), gensym("newobj.svg"));
}

} // namespace
