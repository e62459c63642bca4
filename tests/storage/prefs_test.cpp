// preference store tests: the store on an object and class of the test's own, reached through
// the store's hooks as the application's object is, the store's answers while no hooks are
// filled, the labels and flags of definitions, option bytes, a preferences-style file written
// and read back, and the start-up reader handing a file that did not read to the defaults hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/prefs/preferences.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Runs the preference store on a throwaway class and object in place of the application's. The
// store reaches its object, its class, the label translation and the defaults action through a
// table of hooks, which the fixture points at globals in this file and puts back afterwards. The
// order within a test matters: SetUp makes the class, the test defines preferences on it, and then
// owner() allocates the object that holds the values. Tests that need the store's own files direct
// it to a temporary folder, and TearDown undoes that.
t_symbol *S(const char *s) {
    return gensym(s);
}

struct Owner {
    t_object ob;
};

// The hooks are lambdas without captures, turned into plain function pointers by the leading plus,
// so what they hand out has to live in globals. This one stays null until a test calls owner().
t_object *g_owner = nullptr;
t_class *g_ownerclass = nullptr;
int g_defaultsapplied = 0;
// The values passed to the notifier, in the order they came.
std::vector<t_atom_long> g_notified;

// Stands in for the application: its object, its class, a visible translation and a count of
// the defaults applied.
const PreferencesHooks kOwnerHooks = {
    +[] { return g_owner; },
    +[] { return g_ownerclass; },
    +[](const char *text) { return gensym((std::string("tr:") + text).c_str()); },
    +[] { ++g_defaultsapplied; },
};

void owner_notify(t_object *, t_atom_long value) {
    g_notified.push_back(value);
}

class PrefsStoreTest : public ::testing::Test {
  protected:
    // Copied while the fixture is built, before SetUp replaces the hooks, so TearDown can put back
    // what was there.
    PreferencesHooks saved_ = preferences_hooks();
    TempFolder folder_;

    void SetUp() override {
        // A name of its own for each test gives each a class without preferences, so definitions
        // from one test cannot show up in the next.
        g_ownerclass = class_new(unique_name("prefstest_owner").c_str(), nullptr, nullptr,
                                 sizeof(Owner), nullptr, 0);
        class_register(S("nobox"), g_ownerclass);
        g_owner = nullptr;
        g_defaultsapplied = 0;
        g_notified.clear();
        preferences_hooks() = kOwnerHooks;
    }
    void TearDown() override {
        preferences_setfolder(nullptr);
        // The object is freed while the test's hooks are still in place; the earlier hooks return
        // only after that.
        if (g_owner) object_free(g_owner);
        g_owner = nullptr;
        preferences_hooks() = saved_;
    }

    // The owner, made once the class has its preferences.
    t_object *owner() {
        // Later calls return the same object, which TearDown frees, so a test must not free it
        // itself.
        if (!g_owner) g_owner = static_cast<t_object *>(object_alloc(g_ownerclass));
        return g_owner;
    }

    t_pathid folder() {
        t_pathid id = 0;
        char name[MAX_PATH_CHARS];
        EXPECT_EQ(path_frompathname(folder_.root().c_str(), &id, name), 0);
        return id;
    }

    std::string attrattr(const char *name, const char *which) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        std::string text = "<none>";
        if (class_attr_attr_getvalueof(g_ownerclass, S(name), S(which), &ac, &av) == 0 && ac > 0)
            text = atom_gettype(av) == ATOM_SYM ? atom_getsym(av)->s_name
                                                : std::to_string(atom_getlong(av));
        // The atom array was allocated for the caller; it is released once its text has been
        // copied.
        if (av) sysmem_freeptr(av);
        return text;
    }
};

TEST_F(PrefsStoreTest, WithoutTheApplicationTheStoreAnswersEmptyAndDefinesNothing) {
    // A value-initialised table has only null hooks, which is the store's state with no
    // application behind it: getters then answer empty or 0, and setters and definitions fail.
    preferences_hooks() = PreferencesHooks{};
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_atom one;
    atom_setlong(&one, 1);
    char byte = 0;
    EXPECT_EQ(preferences_getsym("prefstest_any"), S(""));
    EXPECT_EQ(preferences_getlong("prefstest_any"), 0);
    EXPECT_EQ(preferences_getchar("prefstest_any"), 0);
    EXPECT_EQ(preferences_setsym("prefstest_any", S("x")), VEK_ERR_GENERIC);
    EXPECT_EQ(preferences_setlong("prefstest_any", 1), VEK_ERR_GENERIC);
    EXPECT_EQ(preferences_getatoms("prefstest_any", &ac, &av), VEK_ERR_GENERIC);
    EXPECT_EQ(preferences_setatoms("prefstest_any", 1, &one), VEK_ERR_GENERIC);
    EXPECT_EQ(preferences_define("prefstest_any", "long", "Any", nullptr, nullptr, 0, nullptr,
                                 nullptr, 0),
              nullptr);
    EXPECT_EQ(preferences_defineoption("prefstest_any", "Any", nullptr, &byte, nullptr, 0),
              nullptr);
    // The failed read of the atoms left the pointer alone, so there is nothing to free.
    EXPECT_EQ(av, nullptr);
}

TEST_F(PrefsStoreTest, DefinitionsGoOnTheHooksClassWithTranslatedLabelsAndTheirFlags) {
    struct Case {
        const char *name;
        const char *label;
        t_atom_long flags;
        const char *shownlabel, *save, *invisible;
    };
    // A label with a blank is kept in quotation marks, so "Two Words" reads back as "tr:Two Words"
    // with the quotes, while "Plain" has none. Saving is marked on the attribute unless the flag
    // forbids it, and invisibility only when its flag is given.
    const Case cases[] = {
        {"prefstest_plain", "Plain", 0, "tr:Plain", "1", "<none>"},
        {"prefstest_spaced", "Two Words", 0, "\"tr:Two Words\"", "1", "<none>"},
        {"prefstest_hidden", "Hidden", PREFERENCES_FLAGS_INVISIBLE, "tr:Hidden", "1", "1"},
        {"prefstest_unsaved", "Unsaved", PREFERENCES_FLAGS_DONTSAVE, "tr:Unsaved", "<none>",
         "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(preferences_define(c.name, "long", c.label, "onoff", "Patching", 0, nullptr,
                                     nullptr, c.flags),
                  nullptr);
        EXPECT_EQ(attrattr(c.name, "label"), c.shownlabel);
        // The category goes through the translation as the label does; the style is a keyword and
        // does not.
        EXPECT_EQ(attrattr(c.name, "category"), "tr:Patching");
        EXPECT_EQ(attrattr(c.name, "style"), "onoff");
        EXPECT_EQ(attrattr(c.name, "save"), c.save);
        EXPECT_EQ(attrattr(c.name, "invisible"), c.invisible);
    }
    // The object is made now that the class has its definitions. The value set through the store
    // is then read from the object directly, showing that both use the same storage.
    owner();
    EXPECT_EQ(preferences_setlong("prefstest_plain", 42), VEK_ERR_NONE);
    EXPECT_EQ(preferences_getlong("prefstest_plain"), 42);
    EXPECT_EQ(object_attr_getlong(owner(), S("prefstest_plain")), 42);
}

TEST_F(PrefsStoreTest, AnOptionHoldsTheCallersByteAndTellsTheNotifierOfEachChange) {
    char byte = 0;
    ASSERT_NE(preferences_defineoption("prefstest_option", "Option", "Interface", &byte,
                                       as_method(owner_notify), 0),
              nullptr);
    EXPECT_EQ(attrattr("prefstest_option", "style"), "onoff");
    owner();
    EXPECT_EQ(preferences_setchar("prefstest_option", 1), VEK_ERR_NONE);
    EXPECT_EQ(byte, 1);
    // Writing the byte directly goes past the store, so the notifier hears nothing and the log
    // below holds just the two changes made through it, 1 and 0.
    byte = -1; // the byte is read signed
    EXPECT_EQ(preferences_getlong("prefstest_option"), -1);
    EXPECT_EQ(preferences_setchar("prefstest_option", 0), VEK_ERR_NONE);
    EXPECT_EQ(g_notified, (std::vector<t_atom_long>{1, 0}));
}

TEST_F(PrefsStoreTest, APreferencesStyleFileWritesTheSavedValuesAndReadsThemBack) {
    preferences_define("prefstest_size", "long", "Size", nullptr, nullptr, 0, nullptr, nullptr, 0);
    preferences_define("prefstest_scratch", "long", "Scratch", nullptr, nullptr, 0, nullptr,
                       nullptr, PREFERENCES_FLAGS_DONTSAVE);
    owner();
    preferences_setlong("prefstest_size", 7);
    preferences_setlong("prefstest_scratch", 3);
    ASSERT_EQ(preferences_writefile(0, S("settings"), owner(), "test.vekpref", folder()),
              VEK_ERR_NONE);
    // The unsaved preference stays out; lines end with CR LF.
    EXPECT_EQ(folder_.read("test.vekpref"), "{\r\n\t\"settings\" : \t{\r\n\t\t\"prefstest_size\" : "
                                            "7\r\n\t}\r\n\r\n}\r\n");
    // The value in memory is changed to 1 so that the 7 checked below can only have come from the
    // file. The scratch value has no entry there and keeps its 3.
    preferences_setlong("prefstest_size", 1);
    t_dictionary *dict = nullptr;
    t_dictionary *sub = nullptr;
    ASSERT_EQ(preferences_readfile(folder(), "test.vekpref", owner(), S("settings"), &dict, &sub),
              VEK_ERR_NONE);
    EXPECT_EQ(preferences_getlong("prefstest_size"), 7);
    EXPECT_EQ(preferences_getlong("prefstest_scratch"), 3);
    EXPECT_TRUE(dictionary_hasentry(sub, S("prefstest_size")));
    // Only the outer dictionary is freed; sub is the "settings" entry inside it.
    object_free(dict);
}

// A write whose text the file holds already leaves the file untouched (a start that sets a
// preference to the value read from its file writes nothing); a changed value is written.
TEST_F(PrefsStoreTest, AWriteOfTheTextTheFileHoldsLeavesItUntouched) {
    preferences_define("prefstest_size", "long", "Size", nullptr, nullptr, 0, nullptr, nullptr, 0);
    owner();
    // preferences_writedictionary takes a file name without a folder, so the store's own folder
    // must point at the temporary one.
    preferences_setfolder(folder_.root().c_str());
    t_dictionary *d = dictionary_new();
    // Pairs one way of writing a file with a change that alters the text it would write.
    struct Case {
        const char *file;
        std::function<t_errcode()> write;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"test.vekpref",
         [&] { return preferences_writefile(0, S("settings"), owner(), "test.vekpref", folder()); },
         [] { preferences_setlong("prefstest_size", 8); }},
        {"dict.json", [&] { return preferences_writedictionary(d, "dict.json"); },
         [&] { dictionary_appendlong(d, S("count"), 4); }},
    };
    preferences_setlong("prefstest_size", 7);
    dictionary_appendlong(d, S("count"), 3);
    // Two days back is far enough that any rewrite shows in the file's time, whatever the
    // resolution of the file system's clock.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string full = folder_.full(c.file);
        ASSERT_EQ(c.write(), VEK_ERR_NONE);
        const std::string first = folder_.read(c.file);
        // The first write made the file; its time is set back so that the second write, with
        // nothing changed, can be shown to leave it alone.
        std::filesystem::last_write_time(full, old);
        ASSERT_EQ(c.write(), VEK_ERR_NONE);
        EXPECT_EQ(std::filesystem::last_write_time(full), old);
        EXPECT_EQ(folder_.read(c.file), first);
        c.change();
        ASSERT_EQ(c.write(), VEK_ERR_NONE);
        EXPECT_NE(std::filesystem::last_write_time(full), old);
        EXPECT_NE(folder_.read(c.file), first);
    }
    object_free(d);
}

TEST_F(PrefsStoreTest, StartUpHandsAFileThatDidNotReadToTheDefaultsHookAndMovesItAside) {
    preferences_define("prefstest_size", "long", "Size", nullptr, nullptr, 0, nullptr, nullptr, 0);
    owner();
    preferences_setfolder(folder_.root().c_str());
    // Text that is not valid JSON makes the read fail, which leads to the defaults hook and to the
    // file being renamed.
    folder_.write("vekpreferences.vekpref", "{ not json");
    {
        ConsoleCapture console;
        preferences_startup();
        EXPECT_TRUE(console.posted(
            "the preferences file " + folder_.full("vekpreferences.vekpref") +
            " did not read; it was moved to " + folder_.full("vekpreferences.vekpref.bad")));
    }
    EXPECT_EQ(g_defaultsapplied, 1);
    EXPECT_EQ(folder_.read("vekpreferences.vekpref.bad"), "{ not json");
    preferences_setlong("prefstest_size", 5);
    preferences_save();
    // The value in memory is cleared after saving, so the 5 found after the second start must come
    // from the file.
    preferences_setlong("prefstest_size", 0);
    preferences_startup(); // the file just written reads: no defaults
    EXPECT_EQ(g_defaultsapplied, 1);
    EXPECT_EQ(preferences_getlong("prefstest_size"), 5);
    t_atom stored;
    EXPECT_EQ(preferences_getatomforkey(S("prefstest_size"), &stored), VEK_ERR_NONE);
    EXPECT_EQ(atom_getlong(&stored), 5);
    // The value read at start-up stays available by its key until the next save; after this one
    // the same question fails.
    preferences_save();
    EXPECT_EQ(preferences_getatomforkey(S("prefstest_size"), &stored), VEK_ERR_GENERIC);
}

} // namespace
