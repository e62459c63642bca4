// The program's quick-lookup file against the classes the program registers: every class the file
// lists is registered, every registered built-in class is listed (the stand-ins for plug-in box
// classes are not the program's own), and every entry has what the
// palettes show. A binary of its own, so that no other test's classes are registered.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/host/class.h"
#include "standins/ui_boxes.h"
#include "storage/qlookup/qlookup.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Registered names that are no class a user places, with the reason.
const std::set<std::string> kInternal = {
    "#N",       // the object creator itself, whose messages make the built-in objects
    "anything", // the object creator's fallback that loads any other name from a file
    "newex",    // the word for an object box in old-format patcher files
    "vpatcher", // the word that starts a subpatcher in old-format patcher files
    "vpreset",  // the word for a preset line in old-format patcher files
    "comlet",   // the word for an inlet or outlet comment in old-format patcher files
    "sendbox",  // a method every old-style class gets, listed in the creator's table
    "onecopy",  // the marker class of patchers loaded only once, with no instances
};

// The classes of the "box" namespace and the names of the object creator's table.
std::set<std::string> registered_classnames() {
    std::set<std::string> names;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(class_namespace_table(gensym("box"), false), &count, &keys);
    for (t_atom_long i = 0; i < count; ++i)
        names.insert(keys[i]->s_name);
    if (keys) sysmem_freeptr(keys);
    t_class *creator = object_class(gensym("#N")->s_thing);
    for (t_atom_long i = 1; creator && i < creator->c_messcount - 1; ++i)
        if (t_symbol *s = creator->c_messlist[i].m_sym) names.insert(s->s_name);
    return names;
}

class QlookupClasses : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string file =
            std::string(VEK_FIXTURES_DIR) + "/../../resources/interfaces/obj-qlookup.json";
        char name[MAX_PATH_CHARS];
        ASSERT_EQ(path_frompathname(file.c_str(), &folder, name), 0) << file;
        ConsoleCapture capture;
        ASSERT_EQ(qlookup_readfile(kQlookupFile, folder), 0);
        EXPECT_EQ(capture.debugOutput(), "") << "no empty categories";
        t_atom_long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys(qlookup_table(), &count, &keys);
        for (t_atom_long i = 0; i < count; ++i)
            listed.insert(keys[i]->s_name);
        if (keys) dictionary_freekeys(qlookup_table(), count, keys);
    }
    void TearDown() override { qlookup_free(); }

    t_pathid folder = 0;
    std::set<std::string> listed;
};

TEST_F(QlookupClasses, EveryListedClassIsRegisteredAndEveryBuiltInClassIsListed) {
    std::set<std::string> registered = registered_classnames();
    for (const std::string &name : listed)
        EXPECT_TRUE(registered.count(name)) << name << " is listed but not registered";
    for (const std::string &name : registered) {
        if (kInternal.count(name) || uiboxes_isstandin(gensym(name.c_str()))) continue;
        EXPECT_TRUE(listed.count(name)) << name << " is registered but not listed";
    }
    for (const std::string &name : kInternal) {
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
        EXPECT_GT(std::string(digest->s_name).size(), 10u);
        t_atom_long argc = 0;
        t_atom *argv = nullptr;
        ASSERT_EQ(dictionary_getatoms(entry, gensym("category"), &argc, &argv), 0);
        EXPECT_GE(argc, 1);
        t_atom_long flags = 0;
        dictionary_getlong(entry, gensym("flags"), &flags);
        if (!(flags & QLOOKUP_FLAG_PALETTE)) continue;
        for (const char *key : {"palette_action", "palette_caption", "pic"})
            EXPECT_NE(qlookup_entrytext(entry, gensym(key)), nullptr) << key;
    }
}

TEST_F(QlookupClasses, TheObjectBoxIsListedUnderBasicWithItsIcon) {
    t_dictionary *entry = qlookup_findentry(gensym("Basic"), gensym("newobj"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(qlookup_entrytext(entry, gensym("palette_caption")), gensym("Object"));
    EXPECT_EQ(qlookup_entrytext(entry, gensym("pic")), gensym("newobj.svg"));
}

} // namespace
