// plug-in loader and name table tests: real ".vke" modules built beside the tests, loaded from
// an application folder of their own.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/platform/elfsection_internal.h"
#include "standins/app.h"
#include "storage/loader/loader_internal.h"
#include "storage/loader/nametab_internal.h"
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
    // The path system is started by the initializer of scope_, before the plug-ins are copied in.
    // The folder ends up with five ".vke" files, four real modules and one that is not a library.
    PluginFolder() : app_(tree_.folder("app")), scope_(app_) {
        for (const char *name : {"ldnew", "ldold", "ldnomain", "ldprops"})
            std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/" + name + ".vke",
                                       app_ + "/" + name + ".vke");
        // The suffix makes this file a candidate for loading, but its content is plain text, so
        // opening it as a library fails.
        tree_.file("app/ldbad.vke", "not a library\n");
        id_ = folder_id(app_);
    }
    t_pathid id() const { return id_; }
    std::string file(const std::string &name, const std::string &content) const {
        return tree_.file("app/" + name, content);
    }
    // Copies the test plug-in into the folder as "<as>.vke".
    void copy(const char *plugin, const std::string &as) const {
        std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/" + plugin + ".vke",
                                   app_ + "/" + as + ".vke");
    }

  private:
    // The order of these members matters: app_ is a folder inside tree_, and scope_ starts from
    // app_. Destruction runs the other way, so the path system scope ends before the folder goes.
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_pathid id_ = 0;
};

// A name no earlier test of the process used. Loaded modules, the classes they register and
// the properties read of a file live as long as the process, so a test that loads or reads a
// plug-in under its own name sees its own load and read, in any order and on any repeat.
std::string fresh_name(const char *base) {
    // The counter is shared by all base names, so if "ldprops" gets ldprops_1, a following "ldnew"
    // gets ldnew_2.
    static int count = 0;
    return std::string(base) + "_" + std::to_string(++count);
}

// Calls the loader directly, without a class lookup. The loader takes a writable char pointer, so
// the name is copied into a local string first.
t_atom_long load(const char *file, t_pathid path, const char *classname) {
    std::string name = file;
    return loader_loadexternal(name.data(), path, gensym(classname));
}

// Counts lines, not occurrences: a line that holds the part twice counts once. Tests use it where
// one report has to be told from two.
size_t count_containing(const ConsoleCapture &capture, const std::string &part) {
    size_t n = 0;
    for (const PostedLine &line : capture.lines())
        if (line.text.find(part) != std::string::npos) ++n;
    return n;
}

TEST(LoaderTest, MissingMainFailsAndIsNotRetriedBeforeTheNextPass) {
    PluginFolder folder;
    ConsoleCapture capture;
    // Counts are compared with a baseline because modules loaded by earlier tests stay listed.
    t_atom_long modules = loader_modulecount();
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain, undefined main"), 1u);
    EXPECT_EQ(loader_modulecount(), modules + 1); // stays loaded and listed
    // The second attempt fails from the loader's record of failures, so it returns -1 again but
    // posts nothing new.
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain"), 1u);
    // Clearing the record starts a new pass. The third load really tries again and posts the
    // second message.
    loader_clearfailed();
    EXPECT_EQ(load("ldnomain.vke", folder.id(), "ldnomain"), -1);
    EXPECT_EQ(count_containing(capture, "invalid external ldnomain"), 2u);
    // The record outlives this test. Left in place, it would silence the message about ldnomain
    // that the start-up folder test expects.
    loader_clearfailed();
}

TEST(LoaderTest, AFileThatDoesNotLoadIsReportedOncePerPass) {
    PluginFolder folder;
    ConsoleCapture capture;
    // Here the failure is reached through a class lookup instead of a direct load. Two lookups
    // give null, but only the first one posts the error.
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(count_containing(capture, "Error -1 loading external ldbad"), 1u);
    // The console line names the external only; the file name goes to the debug output.
    EXPECT_NE(capture.debugOutput().find("ldbad.vke"), std::string::npos);
    loader_clearfailed();
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ldbad")), nullptr);
    EXPECT_EQ(count_containing(capture, "Error -1 loading external ldbad"), 2u);
    loader_clearfailed();
}

TEST(LoaderTest, PropertiesAreReadOnceWithoutLoadingThePlugin) {
    PluginFolder folder;
    std::string props = fresh_name("ldprops");
    std::string plain = fresh_name("ldnew");
    std::string text = fresh_name("ldtext");
    std::string missing = fresh_name("ldmissing");
    folder.copy("ldprops", props);
    folder.copy("ldnew", plain);
    // The content looks like valid properties, but the file is not an ELF image, so none of it may
    // be taken.
    folder.file(text + ".vke", "{\"kvofactoryexternal\": \"yes\"}");
    // The environment belongs to the whole process, so the variable is cleared before the check
    // below that it is still unset after the lookups.
    unsetenv("VEK_LDPROPS_LOADED");
    t_atom_long reads = objectproperties_readcount();
    t_symbol *file = gensym((props + ".vke").c_str());
    EXPECT_EQ(objectproperties_lookup(file, gensym("kvofactoryexternal")), gensym("yes"));
    EXPECT_EQ(objectproperties_lookup(file, gensym("count")), nullptr); // a number
    EXPECT_EQ(objectproperties_lookup(file, gensym("kind")), gensym("test"));
    EXPECT_EQ(objectproperties_lookup(file, gensym("absent")), nullptr);
    // Four lookups in the same file, two of them without a result, cost a single read.
    EXPECT_EQ(objectproperties_readcount(), reads + 1);
    EXPECT_EQ(std::getenv("VEK_LDPROPS_LOADED"), nullptr);
    // Files without the section, or not ELF at all, have no properties, and are cached too.
    for (const std::string &name : {plain, text, missing})
        EXPECT_EQ(
            objectproperties_lookup(gensym((name + ".vke").c_str()), gensym("kvofactoryexternal")),
            nullptr)
            << name;
    // This file was already looked up in the loop, so asking for another key adds no read.
    EXPECT_EQ(objectproperties_lookup(gensym((text + ".vke").c_str()), gensym("x")), nullptr);
    // One read for the plug-in with properties and one for each of the three others. The missing
    // file counts as well, since its empty answer is cached.
    EXPECT_EQ(objectproperties_readcount(), reads + 4);
}

// Returns the whole file as bytes, or an empty string when it cannot be opened; the size check in
// the test below catches that case.
std::string file_bytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LoaderTest, DamagedImagesHaveNoPropertiesSection) {
    std::string image = file_bytes(std::string(VEK_TEST_PLUGINS_DIR) + "/ldprops.vke");
    // The header loop further down changes the first 64 bytes, so the image has to be longer than
    // that.
    ASSERT_GT(image.size(), 64u);
    std::string section;
    ASSERT_TRUE(elfsection_readmemory(image.data(), image.size(), "KVOOBJECTPROPERTIES", &section));
    EXPECT_EQ(section.find("{\"kvofactoryexternal\": \"yes\""), 0u);
    // The terminating zero is part of the section's content and is returned with it.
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
        // Inverting all eight bits guarantees that the byte really changes.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        std::string part;
        // The answer is ignored on purpose: some header bytes do not matter for finding the
        // section, so either result is acceptable. Only returning at all is tested.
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
    // Only symbol values at the top level of a dictionary survive. Arrays, nested dictionaries,
    // other top-level values and empty text give nothing, and neither does an unclosed dictionary,
    // even though its one pair is complete.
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
        // The lookup's own result is not checked. An absent key leaves this null, which is what
        // the cases without a value expect.
        t_object *value = nullptr;
        hashtab_lookup(table, gensym(c.key), &value);
        // Symbols with the same text are the same pointer, so comparing addresses compares the
        // names.
        EXPECT_EQ(value, c.value ? reinterpret_cast<t_object *>(gensym(c.value)) : nullptr)
            << c.text;
        object_free(table);
    }
}

TEST(LoaderTest, ANewStylePluginGivesItsClassesTheFilesName) {
    PluginFolder folder;
    std::string file = fresh_name("ldnew");
    folder.copy("ldnew", file);
    t_symbol *classa = gensym((file + "_a").c_str()); // the class the copy registers
    t_symbol *classb = gensym((file + "_b").c_str());
    t_object *app = gensym("vek")->s_thing;
    ASSERT_NE(app, nullptr);
    // Each message maps a class name to the file that holds it, the class first and the file
    // second. A class without a mapping is taken to live in a file of its own name, and no file
    // called after "_a" or "_b" exists.
    for (t_symbol *classname : {classa, classb}) {
        t_atom av[2];
        atom_setsym(&av[0], classname);
        atom_setsym(&av[1], gensym(file.c_str()));
        object_method_typed(app, gensym("objectfile"), 2, av, nullptr);
    }
    std::string name = file + ".vke";
    t_symbol *resolved = nullptr;
    // Both classes map to this file, and the name without its suffix resolves to the one mapped
    // first.
    EXPECT_EQ(nametab_resolvename(name.data(), &resolved), 1);
    EXPECT_EQ(resolved, classa);

    // The second class is looked up first, so this lookup has to load the plug-in. The result is
    // an alias that shares its constructor with the class found next.
    t_class *b = class_findbyname(gensym("box"), classb);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->c_flags & CLASS_FLAG_ALIAS);
    t_class *a = class_findbyname(gensym("box"), classa);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b->c_newmess, a->c_newmess);
    EXPECT_EQ(a->c_filename, gensym(file.c_str()));
    EXPECT_EQ(class_getpath(a), folder.id());
    // The bare file name was never mapped as a class, yet it finds an alias too.
    t_class *byfile = class_findbyname(gensym("box"), gensym(file.c_str()));
    ASSERT_NE(byfile, nullptr);
    EXPECT_TRUE(byfile->c_flags & CLASS_FLAG_ALIAS);
    std::string upper = classa->s_name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The auxiliary table ignores case and gives back the spelling under which the class is known.
    EXPECT_EQ(auxtable_checksym(gensym(upper.c_str())), classa);
}

// Has to match the layout of the instances the plug-in creates, because the test casts them to
// this type and reads last directly. The object header must come first.
struct t_ldold {
    t_object ob;
    t_atom_long last;
};

TEST(LoaderTest, AnOldStylePluginIsCompletedByTheLoader) {
    PluginFolder folder;
    std::string file = fresh_name("ldold");
    folder.copy("ldold", file);
    t_class *c = class_findbyname(gensym("box"), gensym(file.c_str()));
    ASSERT_NE(c, nullptr);
    // The file name, the path and the box flag are what the loader is expected to have filled in
    // by the time the lookup returns.
    EXPECT_EQ(c->c_filename, gensym(file.c_str()));
    EXPECT_EQ(class_getpath(c), folder.id());
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_BOX);
    t_atom arg;
    atom_setlong(&arg, 7);
    auto *x =
        static_cast<t_ldold *>(object_new_typed(gensym("box"), gensym(file.c_str()), 1, &arg));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->last, 7);
    atom_setlong(&arg, 5);
    typedmess(&x->ob, gensym("in3"), 1, &arg);
    // The constructor stored its argument as it was, 7 for 7. Here 5 gives 305, so a handler that
    // merely stored its argument would fail the check.
    EXPECT_EQ(x->last, 305);
    object_free(x);
}

TEST(NametabTest, FileNamesOfUnknownClassesAreTheClassNames) {
    char buf[512] = "untouched";
    // Zero means that no mapping exists, but the buffer still receives the class name. A null
    // buffer is accepted and gives the same result.
    EXPECT_EQ(nametab_filename(buf, gensym("nt_unknown")), 0);
    EXPECT_STREQ(buf, "nt_unknown");
    EXPECT_EQ(nametab_filename(nullptr, gensym("nt_unknown")), 0);
    nametab_add(gensym("nt_class"), gensym("nt_file"), nullptr);
    nametab_add(gensym("nt_class2"), gensym("nt_file"), gensym("nt_help"));
    EXPECT_EQ(nametab_filename(buf, gensym("nt_class")), 1);
    EXPECT_STREQ(buf, "nt_file");
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_class"), buf), 1);
    EXPECT_STREQ(buf, "nt_file");
    // The third name given to nametab_add takes precedence in this lookup. nt_class has none, so
    // the lookup gives its file name instead.
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_class2"), buf), 1);
    EXPECT_STREQ(buf, "nt_help");
    // For an unknown class this function empties the buffer, whereas nametab_filename falls back
    // on the class name.
    EXPECT_EQ(nametab_lookupfilename(gensym("nt_unknown"), buf), 0);
    EXPECT_STREQ(buf, "");
    char file[] = "nt_other.vke";
    t_symbol *resolved = nullptr;
    // The suffix is dropped even when no class is mapped to the file, so the caller gets a usable
    // name along with the zero.
    EXPECT_EQ(nametab_resolvename(file, &resolved), 0);
    EXPECT_EQ(resolved, gensym("nt_other"));
}

TEST(LoaderTest, RetiredCallsSayso) {
    ConsoleCapture capture;
    EXPECT_EQ(force_install(), 0);
    // Null is passed because only the posted message matters.
    inspector_open(nullptr);
    EXPECT_TRUE(capture.posted("force_install: no longer supported"));
    EXPECT_TRUE(capture.posted("inspector_open() no longer supported"));
}

} // namespace

namespace {

// Uses the plug-ins under their plain names, so it depends on the tests above clearing their
// failures. Otherwise ldnomain and ldbad would be skipped without the messages expected here.
TEST(LoaderTest, StartupLoadsEveryPluginOfAFolder) {
    PluginFolder folder;
    ConsoleCapture capture;
    t_atom_long modules = loader_modulecount();
    // ldnew, ldold and ldprops load; ldnomain has no main and ldbad is no library.
    EXPECT_EQ(startup_loadfolder(folder.id()), 3);
    // One more than the number returned: ldnomain was opened and stays listed despite its missing
    // main, while ldbad never became a module.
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
    // The copy gets a name that exists in no other folder, so a hit could only come from the
    // working directory.
    std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ldnew.vke",
                               here + "/ldcwd.vke");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(here);
    t_atom_long modules = loader_modulecount();
    t_class *c = class_findbyname(gensym("box"), gensym("ldcwd"));
    // The working directory is shared by the whole process. It is restored before the checks and
    // before the temporary folder is removed.
    std::filesystem::current_path(before);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(loader_modulecount(), modules);
}

} // namespace
