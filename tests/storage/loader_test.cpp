// plug-in loader and name table tests: real ".vke" modules built beside the tests, loaded from
// an application folder of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/platform/elfsection.h"
#include "standins/app.h"
#include "storage/loading/loader.h"
#include "storage/loading/nametab.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_loading.h"
#include "vek_oldstyle.h"

namespace {

// An application folder holding copies of the test plug-ins, with the path system started
// from it.
class PluginFolder {
  public:
    PluginFolder() : app_(tree_.folder("app")), scope_(app_) {
        for (const char *name : {"ldnew", "ldold", "ldnomain", "ldprops"})
            std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/" + name + ".vke",
                                       app_ + "/" + name + ".vke");
        tree_.file("app/ldbad.vke", "not a library\n");
        id_ = folder_id(app_);
    }
    t_pathid id() const { return id_; }
    std::string file(const std::string &name, const std::string &content) const {
        return tree_.file("app/" + name, content);
    }

  private:
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

t_atom_long load(const char *file, t_pathid path, const char *classname) {
    std::string name = file;
    return loader_loadexternal(name.data(), path, gensym(classname));
}

size_t count_containing(const ConsoleCapture &capture, const std::string &part) {
    size_t n = 0;
    for (const PostedLine &line : capture.lines())
        if (line.text.find(part) != std::string::npos) ++n;
    return n;
}

TEST(LoaderTest, MissingMainFailsAndIsNotRetriedBeforeTheNextPass) {
    PluginFolder folder;
    ConsoleCapture capture;
    t_atom_long modules = loader_modulecount();
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain, undefined main"), 1u);
    EXPECT_EQ(loader_modulecount(), modules + 1); // stays loaded and listed
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain"), 1u);
    loader_clearfailed();
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain"), 2u);
    loader_clearfailed();
}

TEST(LoaderTest, AFileThatDoesNotLoadIsReportedOncePerPass) {
    PluginFolder folder;
    ConsoleCapture capture;
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(count_containing(capture, "Error -1 loading external ldbad"), 1u);
    EXPECT_NE(capture.debugOutput().find("ldbad.vke"), std::string::npos);
    loader_clearfailed();
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(count_containing(capture, "Error -1 loading external ldbad"), 2u);
    loader_clearfailed();
}

TEST(LoaderTest, PropertiesAreReadOnceWithoutLoadingThePlugin) {
    PluginFolder folder;
    folder.file("ldtext.vke", "{\"kvofactoryexternal\": \"yes\"}");
    unsetenv("VEK_LDPROPS_LOADED");
    t_atom_long reads = objectproperties_readcount();
    t_symbol *file = gensym("ldprops.vke");
    EXPECT_EQ(objectproperties_lookup(file, gensym("kvofactoryexternal")), gensym("yes"));
    EXPECT_EQ(objectproperties_lookup(file, gensym("count")), nullptr); // a number
    EXPECT_EQ(objectproperties_lookup(file, gensym("kind")), gensym("test"));
    EXPECT_EQ(objectproperties_lookup(file, gensym("absent")), nullptr);
    EXPECT_EQ(objectproperties_readcount(), reads + 1);
    EXPECT_EQ(std::getenv("VEK_LDPROPS_LOADED"), nullptr);
    // Files without the section, or not ELF at all, have no properties, and are cached too.
    for (const char *name : {"ldnew.vke", "ldtext.vke", "ldmissing.vke"})
        EXPECT_EQ(objectproperties_lookup(gensym(name), gensym("kvofactoryexternal")), nullptr);
    EXPECT_EQ(objectproperties_lookup(gensym("ldtext.vke"), gensym("x")), nullptr);
    EXPECT_EQ(objectproperties_readcount(), reads + 4);
}

std::string file_bytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoaderTest, DamagedImagesHaveNoPropertiesSection) {
    std::string image = file_bytes(std::string(VEK_TEST_PLUGINS_DIR) + "/ldprops.vke");
    ASSERT_GT(image.size(), 64u);
    std::string section;
    ASSERT_TRUE(elfsection_readmemory(image.data(), image.size(), "KVOOBJECTPROPERTIES", &section));
    EXPECT_EQ(section.find("{\"kvofactoryexternal\": \"yes\""), 0u);
    EXPECT_EQ(section.back(), '\0');
    EXPECT_FALSE(elfsection_readmemory(image.data(), image.size(), "NOSUCHSECTION", &section));
    // Every cut of the image either still holds the whole section or reads as none.
    for (size_t cut = 0; cut < image.size(); cut += 97) {
        std::string part;
        if (elfsection_readmemory(image.data(), cut, "KVOOBJECTPROPERTIES", &part)) {
            EXPECT_EQ(part, section) << cut;
        }
    }
    // Flipped bytes in the headers give an answer, never a crash.
    for (size_t at = 0; at < 64; ++at) {
        std::string damaged = image;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        std::string part;
        elfsection_readmemory(damaged.data(), damaged.size(), "KVOOBJECTPROPERTIES", &part);
    }
    EXPECT_FALSE(elfsection_readfile("/nonexistent/ld.vke", "KVOOBJECTPROPERTIES", &section));
}

TEST(LoaderTest, PropertiesTextKeepsOnlySymbolValues) {
    struct Case {
        std::string text;
        const char *key;
        const char *value; // null: absent
    };
    const Case cases[] = {
        {"{\"a\": \"b\"}", "a", "b"},
        {std::string("{\"a\": \"b\"}\0{\"c\": \"d\"}", 20), "c", nullptr},
        {"{\"a\": [1, 2]}", "a", nullptr},
        {"{\"a\": {\"b\": \"c\"}}", "a", nullptr},
        {"[\"a\", \"b\"]", "a", nullptr},
        {"{\"a\": \"b\"", "a", nullptr},
        {"", "a", nullptr},
        {"\"a\"", "a", nullptr},
    };
    for (const Case &c : cases) {
        t_hashtab *table = hashtab_new(0);
        hashtab_flags(table, 0x1);
        objectproperties_parse(c.text.data(), c.text.size(), table);
        t_object *value = nullptr;
        hashtab_lookup(table, gensym(c.key), &value);
        EXPECT_EQ(value, c.value ? reinterpret_cast<t_object *>(gensym(c.value)) : nullptr)
            << c.text;
        object_free(table);
    }
}

TEST(LoaderTest, ANewStylePluginGivesItsClassesTheFilesName) {
    PluginFolder folder;
    t_object *app = gensym("vek")->s_thing;
    ASSERT_NE(app, nullptr);
    for (const char *classname : {"ldnew_a", "ldnew_b"}) {
        t_atom av[2];
        atom_setsym(&av[0], gensym(classname));
        atom_setsym(&av[1], gensym("ldnew"));
        object_method_typed(app, gensym("objectfile"), 2, av, nullptr);
    }
    char name[] = "ldnew.vke";
    t_symbol *resolved = nullptr;
    EXPECT_EQ(nametab_resolvename(name, &resolved), 1);
    EXPECT_EQ(resolved, gensym("ldnew_a"));

    t_class *b = class_findbyname(gensym("box"), gensym("ldnew_b"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->c_flags & CLASS_FLAG_ALIAS);
    t_class *a = class_findbyname(gensym("box"), gensym("ldnew_a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b->c_newmess, a->c_newmess);
    EXPECT_EQ(a->c_filename, gensym("ldnew"));
    EXPECT_EQ(class_getpath(a), folder.id());
    t_class *byfile = class_findbyname(gensym("box"), gensym("ldnew"));
    ASSERT_NE(byfile, nullptr);
    EXPECT_TRUE(byfile->c_flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(auxtable_checksym(gensym("LDNEW_A")), gensym("ldnew_a"));
}

struct t_ldold {
    t_object ob;
    t_atom_long last;
};

TEST(LoaderTest, AnOldStylePluginIsCompletedByTheLoader) {
    PluginFolder folder;
    t_class *c = class_findbyname(gensym("box"), gensym("ldold"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_filename, gensym("ldold"));
    EXPECT_EQ(class_getpath(c), folder.id());
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_BOX);
    t_atom arg;
    atom_setlong(&arg, 7);
    auto *x = static_cast<t_ldold *>(object_new_typed(gensym("box"), gensym("ldold"), 1, &arg));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->last, 7);
    atom_setlong(&arg, 5);
    typedmess(&x->ob, gensym("in3"), 1, &arg);
    EXPECT_EQ(x->last, 305);
    object_free(x);
}

TEST(NametabTest, FileNamesOfUnknownClassesAreTheClassNames) {
    char buf[512] = "untouched";
    EXPECT_EQ(nametab_filename(buf, gensym("nt_unknown")), 0);
    EXPECT_STREQ(buf, "nt_unknown");
    EXPECT_EQ(nametab_filename(nullptr, gensym("nt_unknown")), 0);
    nametab_add(gensym("nt_class"), gensym("nt_file"), nullptr);
    nametab_add(gensym("nt_class2"), gensym("nt_file"), gensym("nt_help"));
    EXPECT_EQ(nametab_filename(buf, gensym("nt_class")), 1);
    EXPECT_STREQ(buf, "nt_file");
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_class"), buf), 1);
    EXPECT_STREQ(buf, "nt_file");
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_class2"), buf), 1);
    EXPECT_STREQ(buf, "nt_help");
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_unknown"), buf), 0);
    EXPECT_STREQ(buf, "");
    char file[] = "nt_other.vke";
    t_symbol *resolved = nullptr;
    EXPECT_EQ(nametab_resolvename(file, &resolved), 0);
    EXPECT_EQ(resolved, gensym("nt_other"));
}

TEST(LoaderTest, RetiredCallsSayso) {
    ConsoleCapture capture;
    EXPECT_EQ(force_install(), 0);
    inspector_open(nullptr);
    EXPECT_TRUE(capture.posted("force_install: no longer supported"));
    EXPECT_TRUE(capture.posted("inspector_open() no longer supported"));
}

} // namespace

namespace {

TEST(LoaderTest, StartupLoadsEveryPluginOfAFolder) {
    PluginFolder folder;
    ConsoleCapture capture;
    t_atom_long modules = loader_modulecount();
    // ldnew, ldold and ldprops load; ldnomain has no main and ldbad is no library.
    EXPECT_EQ(startup_loadfolder(folder.id()), 3);
    EXPECT_EQ(loader_modulecount(), modules + 4);
    EXPECT_TRUE(capture.postedContaining("invalid external ldnomain, undefined main"));
    EXPECT_TRUE(capture.postedContaining("Error -1 loading external ldbad"));
    loader_clearfailed();
}

// A plug-in in the working directory, outside the search path, is never found or loaded.
TEST(LoaderTest, TheWorkingDirectoryIsNotSearched) {
    PluginFolder folder;
    TempTree cwd;
    std::string here = cwd.folder("cwd");
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ldnew.vke",
                               here + "/ldcwd.vke");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here);
    t_atom_long modules = loader_modulecount();
    t_class *c = class_findbyname(gensym("box"), gensym("ldcwd"));
    std::filesystem::current_path(before);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(loader_modulecount(), modules);
}

} // namespace
