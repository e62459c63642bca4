// Tests of projects: the file format, relative path forms, location through a project, items
// and dependencies, folder organisation, consolidation, snapshots and archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "vek_eventcontext.h"
#include "tests/doubles/app_shell.h"
#include "standins/patcher.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/doubles/tools_editor.h"
#include "ui/ui_init.h"
#include "tests/storage/project_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/filemanager_standin.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_xpcoll.h"

namespace {

namespace fs = std::filesystem;

// Exercises projects on real folders in a temporary tree: reading and writing the project file,
// items and their dependencies, locating files, moving and consolidating them, archives, and the
// life of an open project. A test usually lays out files first, then calls fx.make, which reads a
// p.vekproj already in the folder, then acts through functions, messages or commands and checks
// both the t_project fields and the disk. Work that a project puts off is carried out by
// ProjectFixture::runqueue. Projects from project_open and project_openarchive are ended by the
// test itself.
class ProjectTest : public ::testing::Test {
  protected:
    ProjectFixture fx;

    bool exists(const std::string &relative) { return fs::exists(fx.tree.path(relative)); }
    // Gives the message's own answer: 0 when the folder was taken, -1 when it was refused. Index
    // -1 adds at the end, another index places the folder there in the list.
    t_atom_long addsearch(t_project *x, const std::string &folder, t_atom_long recursive = 0,
                          t_atom_long index = -1) {
        t_atom av[3], rv;
        atom_setsym(av, gensym(folder.c_str()));
        atom_setlong(av + 1, recursive);
        atom_setlong(av + 2, index);
        object_method_typed(x, gensym("addsearchpath"), 3, av, &rv);
        return atom_getlong(&rv);
    }
    // Locates through the project; the folder's full name and the local flag, or "" when not.
    std::string locate(t_project *x, const char *name, t_atom_long *local,
                       std::vector<t_fourcc> types = {}, std::string *found = nullptr) {
        // The name goes into a writable buffer because the search may complete it: "a" comes back
        // as "a.vekpat", which is what found receives.
        char buf[MAX_PATH_CHARS];
        strncpy_zero(buf, name, sizeof buf);
        t_pathid path = 0;
        t_fourcc type = 0;
        // The local flag works both ways: 1 on entry asks the project first and 0 asks the global
        // search path first, and on return it tells where the file was found. An empty type list
        // is passed with a count of 0.
        if (project_locatefile_extended(buf, &x->ob, &path, &type, types.data(),
                                        static_cast<short>(types.size()), local) != 0)
            return "";
        if (found) *found = buf;
        return full_name(path);
    }
    // Null means that no item was added, which also happens when the file is in the project
    // already, so it does not prove that the project lacks the file.
    t_projectitem *add(t_project *x, const std::string &full) {
        char name[MAX_PATH_CHARS];
        t_pathid path = 0;
        if (path_frompathname(full.c_str(), &path, name) != 0) return nullptr;
        t_projectitem *item = nullptr;
        return project_addfile(name, x, path, -1, &item) ? item : nullptr;
    }
};

// The type passed when a bare name should be completed to a patcher file.
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');

TEST_F(ProjectTest, TheFileMatchesTheGoldenFileAndLeavesImplicitItemsOut) {
    fx.tree.folder("root/p/lib");
    fx.tree.folder("root/shared");
    // The names in braces are the files this patcher uses; they are how the project learns of
    // dep.vekpat without it being added.
    fx.patcher("root/p/main.vekpat", {"dep.vekpat"});
    fx.patcher("root/p/dep.vekpat");
    t_project *x = fx.make("root/p", "p");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(addsearch(x, fx.tree.path("root/p/lib"), 1), 0);
    // This folder lies beside the project folder, not in it, so its relative form has to climb.
    ASSERT_EQ(addsearch(x, fx.tree.path("root/shared")), 0);
    ASSERT_NE(add(x, fx.tree.path("root/p/main.vekpat")), nullptr);
    t_projectitem *dep = nullptr;
    ASSERT_EQ(project_finditem(x, "dep.vekpat", &dep), 0);
    EXPECT_FALSE(dep->isexplicit);
    // Both dates are fixed, ten minutes apart, because the current time would make the text differ
    // from the golden file on each run.
    systime_secondstodate(1000000000, &x->created);
    systime_secondstodate(1000000600, &x->modified);
    t_dictionary *d = project_todictionary(x);
    ASSERT_EQ(dictionary_write(d, "written.json", folder_id(fx.tree.path("root"))), 0);
    object_free(d);
    std::string text = read_text(fx.tree.path("root/written.json"));
    std::string root = fx.tree.path("root");
    std::string boot; // the boot form as JSON text: each backslash escaped
    // In JSON text one backslash is written as two, so the root /tmp/t is looked for as \\tmp\\t.
    for (char c : root)
        boot += c == '/' ? std::string("\\\\") : std::string(1, c);
    // The tree's root differs between runs, so each occurrence is replaced by a fixed word. The
    // loop ends because that word does not contain the text searched for.
    for (size_t at; (at = text.find(boot)) != std::string::npos;)
        text.replace(at, boot.size(), "@ROOT@");
    EXPECT_EQ(text, read_text(std::string(VEK_FIXTURES_DIR) + "/projects/golden.vekproj"));
}

// The project's commands have no enablers: the menus find each of them enabled.
TEST_F(ProjectTest, EveryCommandIsEnabledForTheMenus) {
    fx.tree.folder("root/p");
    t_project *x = fx.make("root/p", "p");
    ASSERT_NE(x, nullptr);
    for (const char *command : {"showprojectfolder", "reloadproject", "addnewfile"}) {
        // Starting from -1 shows that the 1 was written by the call and was not there before.
        t_atom_long state = -1;
        EXPECT_NE(object_method(x, gensym("updatecommand"), gensym(command), &state), nullptr)
            << command;
        EXPECT_EQ(state, 1) << command;
    }
}

TEST_F(ProjectTest, RelativeFormsClimbOnlyOutOfTheFolder) {
    // The result climbs once for each part of the folder that the target does not share. From
    // /a/b/p to /a/x/y/f.wav only /a is shared, so b and p give two climbs, then x\y\f.wav. The
    // folder itself and a folder above it give an empty string. Whole parts are compared, not
    // letters: /a/bc and /a/b share just /a.
    struct Case {
        const char *folder, *target, *expected;
    } cases[] = {
        {"/a/b/p", "/a/b/p/lib", "lib"},
        {"/a/b/p", "/a/b/lib", "..\\lib"},
        {"/a/b/p", "/a/b/p", ""},
        {"/a/b/p", "/a/b", ""},
        {"/a/b/p", "/a/x/y/f.wav", "..\\..\\x\\y\\f.wav"},
        {"/a/b/p", "/a/b/p/media/a.wav", "media\\a.wav"},
        {"/a/bc", "/a/b", "..\\b"},
    };
    for (const Case &c : cases) {
        char out[MAX_PATH_CHARS];
        path_makerelative(c.folder, c.target, out);
        EXPECT_STREQ(out, c.expected) << c.folder << " " << c.target;
    }
}

TEST_F(ProjectTest, AMovedProjectFindsItsItemsAndFoldersThroughTheRelativeForm) {
    fx.tree.folder("old/p/lib");
    // The sound file is outside the project folder but inside old, so its place relative to the
    // project stays the same when old is renamed.
    fx.tree.file("old/elsewhere/a.wav", "RIFF");
    t_project *x = fx.make("old/p", "p");
    ASSERT_EQ(addsearch(x, fx.tree.path("old/p/lib")), 0);
    t_projectitem *item = add(x, fx.tree.path("old/elsewhere/a.wav"));
    ASSERT_NE(item, nullptr);
    project_save(x);
    object_free(x);
    // The test has freed the project itself, so the fixture must drop it or it would be freed a
    // second time.
    fx.forget(x);
    // From here on the full names saved in the project file point nowhere; only the relative forms
    // still lead to the files.
    fs::rename(fx.tree.path("old"), fx.tree.path("new"));
    t_project *y = fx.make("new/p", "p");
    // Two entries: the project folder, which comes first, and lib.
    ASSERT_EQ(y->search->size(), 2u);
    EXPECT_EQ((*y->search)[1]->path, folder_id(fx.tree.path("new/p/lib")));
    ASSERT_EQ(project_finditem(y, "a.wav", &item), 0);
    EXPECT_FALSE(item->missing);
    EXPECT_EQ(item->explicitpath, folder_id(fx.tree.path("new/elsewhere")));
}

// Writes a project file of that text into the folder.
void write_project(ProjectFixture &fx, const std::string &folder, const std::string &text) {
    // The file name is fixed because the tests that use this open the project under the name "p".
    fx.tree.file(folder + "/p.vekproj", text);
}

TEST_F(ProjectTest, ReadingTakesPathWhenBootpathIsMissing) {
    fx.tree.folder("p/old");
    // The entry gives only "path", with no "bootpath" beside it.
    write_project(fx, "p",
                  "{\"name\":\"p\",\"searchpath\":{\"0\":{\"path\":\"" + fx.tree.path("p/old") +
                      "\",\"recursive\":1,\"enabled\":1}}}");
    t_project *x = fx.make("p", "p");
    // The project's own folder takes place 0, so entry "0" of the file ends up at place 1.
    ASSERT_EQ(x->search->size(), 2u);
    EXPECT_EQ((*x->search)[0]->path, folder_id(fx.tree.path("p")));
    EXPECT_EQ((*x->search)[1]->path, folder_id(fx.tree.path("p/old")));
    EXPECT_EQ((*x->search)[1]->recursive, 1);
}

TEST_F(ProjectTest, AWrongNameReadsNothingMoreAndTheFileIsNeverWrittenOver) {
    // The name inside the file does not match the file's own name, p. Reading stops there, so the
    // autolocalize setting after it must not take effect.
    std::string text = "{\"name\":\"q\",\"autolocalize\":1}";
    write_project(fx, "p", text);
    ConsoleCapture console;
    t_project *x = fx.make("p", "p");
    EXPECT_TRUE(console.postedContaining("wrong name"));
    EXPECT_EQ(x->autolocalize, 0);
    // The file's contents were not taken over, so saving now would destroy them; the text must
    // stay as it was.
    project_save(x);
    EXPECT_EQ(read_text(fx.tree.path("p/p.vekproj")), text);
}

TEST_F(ProjectTest, ANewerVersionWarnsAndCategoryKeysGoByKind) {
    fx.tree.file("p/a.wav", "RIFF");
    fx.patcher("p/m.vekpat");
    // Both category keys are unusual: "Patchers" differs in case and is accepted, while "stuff" is
    // unknown and is reported. The item under it is kept all the same and is placed by the kind
    // found for a.wav, audiofile.
    write_project(fx, "p",
                  "{\"name\":\"p\",\"version\":2,\"contents\":{\"Patchers\":{\"m.vekpat\":"
                  "{\"kind\":\"patcher\",\"local\":1}},\"stuff\":{\"a.wav\":{\"local\":1}}}}");
    ConsoleCapture console;
    t_project *x = fx.make("p", "p");
    EXPECT_TRUE(console.posted("project p created with a newer version of Vek"));
    EXPECT_TRUE(console.posted("invalid category stuff in project p"));
    // Items are held in one list per category: the patcher is in list 0 and the sound file in list
    // 1.
    ASSERT_EQ(x->items[0].size(), 1u);
    EXPECT_STREQ(x->items[0][0]->name, "m.vekpat");
    ASSERT_EQ(x->items[1].size(), 1u);
    EXPECT_STREQ(x->items[1][0]->name, "a.wav");
    EXPECT_STREQ(x->items[1][0]->kind, "audiofile");
}

TEST_F(ProjectTest, ALocalItemBeatsAGlobalFileUnlessTheGlobalOneIsAskedFirst) {
    fx.patcher("p/a.vekpat");
    std::string global = fx.patcher("global/a.vekpat");
    // This changes the application's search path, which outlives the project, so the folder is
    // taken out again at the end.
    path_addpath(folder_id(fx.tree.path("global")), 0, -1);
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/a.vekpat")), nullptr);
    t_atom_long local = 1;
    EXPECT_EQ(locate(x, "a.vekpat", &local), fx.tree.path("p"));
    EXPECT_EQ(local, 1);
    // With the flag at 0 the same name leads to the other copy, and the flag stays 0 to say that
    // it is not the project's.
    local = 0;
    EXPECT_EQ(locate(x, "a.vekpat", &local), fx.tree.path("global"));
    EXPECT_EQ(local, 0);
    path_removepath(folder_id(fx.tree.path("global")));
}

TEST_F(ProjectTest, ABareNameFindsAnItemThroughTheSuffixOfItsType) {
    fx.patcher("p/a.vekpat");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/a.vekpat")), nullptr);
    std::string found;
    t_atom_long local = 1;
    // The given type decides which suffixes are tried; the name that comes back carries the one
    // that matched.
    EXPECT_EQ(locate(x, "a", &local, {kJson}, &found), fx.tree.path("p"));
    EXPECT_EQ(found, "a.vekpat");
}

// Names without a suffix are completed only with the suffixes whose registry entry does not keep
// its suffix, both among the items and in the project's search folders.
TEST_F(ProjectTest, ABareNameIsCompletedOnlyWithSuffixesThatAreNotKept) {
    // Registered in every run: tests that run earlier may have started the registry anew.
    fileformat_addtype(gensym(".sqz"), gensym("SQZZ"), 0, gensym(""), gensym(""));
    // The third argument marks a suffix as kept. Both suffixes stand for the same type, so that
    // mark is the only difference between them.
    fileformat_addtype(gensym(".kqz"), gensym("SQZZ"), 1, gensym(""), gensym(""));
    for (const char *file : {"item.sqz", "kept.kqz", "loose.sqz", "loosekept.kqz"})
        fx.tree.file(std::string("p/") + file, "x");
    t_project *x = fx.make("p", "p");
    // Two of the four files become items and the two "loose" ones do not, so completion is tested
    // both among the items and in the project folder.
    ASSERT_NE(add(x, fx.tree.path("p/item.sqz")), nullptr);
    ASSERT_NE(add(x, fx.tree.path("p/kept.kqz")), nullptr);
    // A bare name finds the .sqz files but not the .kqz ones, which need their full name.
    // LOOSE.sqz shows that case does not matter and that the name on disk comes back; loose.kqz
    // shows that a given suffix is not exchanged for another.
    struct Case {
        const char *name, *found; // "" when not found
    } cases[] = {
        {"item", "item.sqz"},       {"kept", ""},      {"kept.kqz", "kept.kqz"},
        {"loose", "loose.sqz"},     {"loosekept", ""}, {"loosekept.kqz", "loosekept.kqz"},
        {"LOOSE.sqz", "loose.sqz"}, {"loose.kqz", ""},
    };
    const t_fourcc sqz = VEK_FOURCC('S', 'Q', 'Z', 'Z');
    for (const Case &c : cases) {
        std::string found;
        t_atom_long local = 1;
        std::string folder = locate(x, c.name, &local, {sqz}, &found);
        if (!*c.found) {
            EXPECT_EQ(folder, "") << c.name;
            continue;
        }
        EXPECT_EQ(folder, fx.tree.path("p")) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(local, 1) << c.name;
    }
}

TEST_F(ProjectTest, AnItemWhoseLocalFlagDisagreesIsStillFound) {
    fx.patcher("p/sub/b.vekpat");
    t_project *x = fx.make("p", "p");
    t_projectitem *item = add(x, fx.tree.path("p/sub/b.vekpat"));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->local, 1);
    // Automatic organizing is turned off so that the file stays in p/sub.
    project_setautoorganize(x, 0);
    // Once the project folder is disabled and the cache rebuilt, the cache cannot supply the file,
    // which leaves the folder recorded in the item itself.
    x->search->front()->enabled = 0; // the cache no longer holds the project folder
    project_rebuildcache(x);
    item->explicitpath = folder_id(fx.tree.path("p/sub"));
    // The search is asked to start with the global files, but the item is a local one; it is found
    // nevertheless and the flag is corrected to 1.
    t_atom_long local = 0;
    EXPECT_EQ(locate(x, "b.vekpat", &local), fx.tree.path("p/sub"));
    EXPECT_EQ(local, 1);
}

TEST_F(ProjectTest, AFileInASearchFolderThatIsNoItemIsFoundAsLocal) {
    fx.tree.file("lib/notes.txt", "hello");
    t_project *x = fx.make("p", "p");
    // The lib folder is outside the project folder and its file is not an item; being in one of
    // the project's search folders is enough for it to count as local.
    ASSERT_EQ(addsearch(x, fx.tree.path("lib")), 0);
    t_atom_long local = 1;
    EXPECT_EQ(locate(x, "notes.txt", &local), fx.tree.path("lib"));
    EXPECT_EQ(local, 1);
}

// An object reporting a file it uses while a project owns the work gets the project's copy.
TEST_F(ProjectTest, FileUsageLocatesThroughTheProjectThatOwnsTheWork) {
    fx.tree.file("p/lib/sample.wav", "RIFF");
    t_project *x = fx.make("p", "p");
    // Reports the file with folder id 0, with or without the project as the current context, and
    // returns the recorded message as text. Only the surrounding context differs between the two
    // calls.
    auto message_of = [](bool inproject, t_project *p) {
        t_binbuf *b = binbuf_new();
        t_eventcontext *context =
            inproject ? eventcontext_new(EVENTCONTEXT_LOADING, 0, &p->ob) : nullptr;
        if (context) context->previous = eventcontext_push(context);
        fileusage_addfile(b, 0, "sample.wav", 0);
        // The pop must match the push: without a context of its own this call would take away one
        // that belongs to someone else.
        if (context) eventcontext_pop();
        t_handle *h = sysmem_newhandle(0);
        t_ptr_size length = 0;
        binbuf_totext(b, h, &length);
        // The text is taken by the length binbuf_totext reported, not up to a terminator.
        std::string text(h->h_data, length);
        sysmem_freehandle(h);
        object_free(b);
        return text;
    };
    // Outside a project the message keeps the folder id 0 it was given; inside one, 0 is replaced
    // by the id of p/lib, where the project found the file.
    EXPECT_NE(message_of(false, x).find("addfile 0 sample.wav 0"), std::string::npos);
    std::string found = message_of(true, x);
    EXPECT_NE(
        found.find("addfile 0 sample.wav " + std::to_string(folder_id(fx.tree.path("p/lib")))),
        std::string::npos)
        << found;
}

TEST_F(ProjectTest, SearchPathMessagesKeepTheProjectFolderFirst) {
    fx.tree.folder("one");
    fx.tree.folder("two");
    std::string file = fx.tree.file("afile.txt", "x");
    t_project *x = fx.make("p", "p");
    // The name is that of a file, and only folders can be searched.
    EXPECT_EQ(addsearch(x, file), -1);
    ASSERT_EQ(addsearch(x, fx.tree.path("one")), 0);
    ASSERT_EQ(addsearch(x, fx.tree.path("two")), 0);
    ASSERT_EQ(x->search->size(), 3u);
    // Index 0 is the project's own folder, which is fixed: the request to remove it is ignored and
    // all three entries stay.
    t_atom zero;
    atom_setlong(&zero, 0);
    object_method_typed(x, gensym("removesearchpath"), 1, &zero, nullptr);
    ASSERT_EQ(x->search->size(), 3u);
    // Adding a folder that is already listed moves it: "two" goes from place 2 to place 1, "one"
    // moves down, and the count stays 3.
    ASSERT_EQ(addsearch(x, fx.tree.path("two"), 0, 1), 0);
    ASSERT_EQ(x->search->size(), 3u);
    EXPECT_EQ((*x->search)[1]->path, folder_id(fx.tree.path("two")));
    EXPECT_EQ((*x->search)[2]->path, folder_id(fx.tree.path("one")));
    EXPECT_EQ((*x->search)[0]->fixed, 1);
    // Here too a folder the list already holds must not become a second entry.
    object_method(x, gensym("pathslot_setpath"), static_cast<t_atom_long>(3),
                  gensym(fx.tree.path("one").c_str()));
    ASSERT_EQ(x->search->size(), 3u);
    EXPECT_EQ((*x->search)[2]->path, folder_id(fx.tree.path("one")));
}

TEST_F(ProjectTest, TheSearchPathsWindowIsMadeOnceAndItsClosingRebuildsTheCache) {
    filepreferences_initclass();
    fx.tree.folder("one");
    fx.tree.folder("two");
    t_project *x = fx.make("p", "p");
    ASSERT_EQ(addsearch(x, fx.tree.path("one")), 0);
    ASSERT_EQ(addsearch(x, fx.tree.path("two")), 0);
    // The same command is sent twice. The second time must come back to the window kept in
    // searchwindow and not make another.
    object_handlecommand(&x->ob, gensym("projectsearchpaths"), nullptr, nullptr, nullptr);
    t_object *window = x->searchwindow;
    ASSERT_NE(window, nullptr);
    object_handlecommand(&x->ob, gensym("projectsearchpaths"), nullptr, nullptr, nullptr);
    EXPECT_EQ(x->searchwindow, window) << "made once";
    EXPECT_EQ(object_attr_getobj(window, gensym("owner")), &x->ob);
    EXPECT_STREQ(object_attr_getsym(window, gensym("title"))->s_name, "Project Search Paths");
    EXPECT_NE(object_attr_getobj(window, gensym("patcher")), nullptr) << "its window";
    t_atom av[2];
    // Moves the entry at place 2 to place 1, so "two" comes before "one". The project only notes
    // the change for now; the cache is rebuilt when the window closes.
    atom_setlong(av, 2);
    atom_setlong(av + 1, 1);
    object_method_typed(x, gensym("reordersearchpath"), 2, av, nullptr);
    EXPECT_EQ((*x->search)[1]->path, folder_id(fx.tree.path("two")));
    EXPECT_EQ(x->searchchanged, 1);
    // A file that came after the cache was built is found once the window's closing rebuilt it.
    fx.tree.file("two/late.txt", "x");
    t_atom_long local = 1;
    // Location reads the cache, not the disk, so a file made after it was built is not seen yet.
    EXPECT_EQ(locate(x, "late.txt", &local), "");
    object_method(x->searchwindow, gensym("wclose"));
    EXPECT_EQ(x->searchchanged, 0);
    // Set again because the failed search above was handed the same variable, and it is also an
    // input.
    local = 1;
    EXPECT_EQ(locate(x, "late.txt", &local), fx.tree.path("two"));
    EXPECT_EQ(local, 1);
}

TEST_F(ProjectTest, ItemsAreAddedOnceAndImplicitOnesBecomeExplicit) {
    fx.patcher("p/main.vekpat", {"dep.vekpat"});
    fx.patcher("p/dep.vekpat");
    fx.patcher("p/other/main.vekpat");
    t_project *x = fx.make("p", "p");
    // Adding main also brings in the dep.vekpat it uses, which is why the category holds two items
    // below although one was added.
    t_projectitem *main = add(x, fx.tree.path("p/main.vekpat"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->toplevel, 1);
    // A second file of the same name is refused even from another folder: an item's name is unique
    // within the project.
    EXPECT_EQ(add(x, fx.tree.path("p/other/main.vekpat")), nullptr);
    EXPECT_EQ(x->items[0].size(), 2u);
    t_projectitem *dep = nullptr;
    // Items are looked up without regard to case.
    ASSERT_EQ(project_finditem(x, "DEP.vekpat", &dep), 0);
    EXPECT_FALSE(dep->isexplicit);
    // Nothing new is added, hence the null, but the existing item changes from implicit to
    // explicit. It does not become top level, because main still uses it.
    EXPECT_EQ(add(x, fx.tree.path("p/dep.vekpat")), nullptr);
    EXPECT_TRUE(dep->isexplicit);
    EXPECT_FALSE(dep->toplevel);
}

TEST_F(ProjectTest, RemovingAParentRemovesItsLastImplicitChild) {
    fx.patcher("p/main.vekpat", {"dep.vekpat"});
    fx.patcher("p/dep.vekpat");
    t_project *x = fx.make("p", "p");
    t_projectitem *main = add(x, fx.tree.path("p/main.vekpat"));
    t_projectitem *dep = add(x, fx.tree.path("p/dep.vekpat"));
    ASSERT_EQ(dep, nullptr); // already there, now explicit
    ASSERT_EQ(project_finditem(x, "dep.vekpat", &dep), 0);
    // The item is still needed by main, so removing it only takes back its explicit state. It is
    // looked up again afterwards, as the old pointer need not be valid after a removal.
    project_removeitem(dep, x, 0);
    ASSERT_EQ(project_finditem(x, "dep.vekpat", &dep), 0);
    EXPECT_FALSE(dep->isexplicit);
    // With main gone nothing uses dep any longer, and being implicit it goes too.
    project_removeitem(main, x, 0);
    EXPECT_NE(project_finditem(x, "dep.vekpat", &dep), 0);
}

TEST_F(ProjectTest, ACollectiveCannotBeAnItem) {
    fx.tree.file("p/c.vkf", "vk@c");
    t_project *x = fx.make("p", "p");
    // The file exists and its folder resolves, so the null comes from project_addfile refusing it.
    EXPECT_EQ(add(x, fx.tree.path("p/c.vkf")), nullptr);
}

TEST_F(ProjectTest, HidingDependenciesRemovesImplicitItemsAndKeepsTheFile) {
    fx.patcher("p/main.vekpat", {"dep.vekpat"});
    fx.patcher("p/dep.vekpat");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/main.vekpat")), nullptr);
    std::string before = read_text(fx.tree.path("p/p.vekproj"));
    t_atom off;
    atom_setlong(&off, 0);
    // Setting the attribute does two things at once: it drops the implicit items, leaving only
    // main, and it writes the project file, which is read back below without an explicit save.
    object_attr_setvalueof(&x->ob, gensym("showdependencies"), 1, &off);
    EXPECT_EQ(x->items[0].size(), 1u);
    std::string after = read_text(fx.tree.path("p/p.vekproj"));
    // Cuts the modification date out of the text, up to the end of its line.
    auto without_dates = [](std::string s) {
        size_t at = s.find("\"modificationdate\"");
        return s.substr(0, at) + s.substr(s.find('\n', at));
    };
    EXPECT_EQ(without_dates(after).find("dep.vekpat"), std::string::npos);
    EXPECT_NE(after.find("\"showdependencies\" : 0"), std::string::npos);
    EXPECT_FALSE(exists("p/.p.vekproj.saving")); // written aside, then put in place
    (void)before;
}

TEST_F(ProjectTest, OrganizingMovesItemsIntoTheirCategoryFolders) {
    fx.patcher("p/a.vekpat");
    // This file is not an item, so organizing must leave it where it is.
    fx.tree.file("p/loose.txt", "x");
    // Both folders are empty, yet only media is cleared away; keep must survive.
    fx.tree.folder("p/patchers/media");
    fx.tree.folder("p/patchers/keep");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/a.vekpat")), nullptr);
    project_organize(x);
    EXPECT_TRUE(exists("p/patchers/a.vekpat"));
    EXPECT_FALSE(exists("p/a.vekpat"));
    EXPECT_TRUE(exists("p/loose.txt"));
    EXPECT_FALSE(exists("p/patchers/media"));
    EXPECT_TRUE(exists("p/patchers/keep"));
    t_atom_long local = 1;
    // The file is found in its new folder straight away, so organizing must also have brought the
    // project's cache up to date.
    EXPECT_EQ(locate(x, "a.vekpat", &local), fx.tree.path("p/patchers"));
}

TEST_F(ProjectTest, ANameCollisionWarnsAndLeavesTheFile) {
    // The item already lies in its category folder, so the copy in p/sub can only be a stray one.
    // The message names the folder of that copy, and the copy is neither moved nor deleted.
    fx.patcher("p/patchers/a.vekpat");
    fx.patcher("p/sub/a.vekpat");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/patchers/a.vekpat")), nullptr);
    ConsoleCapture console;
    project_organize(x);
    EXPECT_TRUE(console.posted("Multiple files named a.vekpat were found in the project folder "
                               "(this one in " +
                               fx.tree.path("p/sub") +
                               "). Please remove or rename any unused copies."));
    EXPECT_TRUE(exists("p/sub/a.vekpat"));
}

// A second consolidation keeps what the first put aside: its own leftovers take free names.
TEST_F(ProjectTest, ConsolidationPutsUnclaimedFilesInDeletedItemsAndKeepsEarlierOnes) {
    fx.patcher("p/a.vekpat");
    // An empty file and one in a subfolder are laid out beside the item; none of them is an item,
    // so consolidation sets them aside.
    fx.tree.file("p/openactions.txt", "");
    fx.tree.file("p/notes/one.txt", "1");
    fx.tree.file("p/readme.txt", "first");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/a.vekpat")), nullptr);
    // The second argument chooses the direction, 1 to consolidate and 0 to undo it; the third, 0
    // here, asks for an archive as well when it is 1.
    project_consolidate(x, 1, 0);
    EXPECT_TRUE(exists("p/_DeletedItems/openactions.txt"));
    EXPECT_TRUE(exists("p/_DeletedItems/notes/one.txt"));
    EXPECT_TRUE(exists("p/_DeletedItems/readme.txt"));
    EXPECT_TRUE(exists("p/patchers/a.vekpat"));
    // The working folder used during the move must not be left behind, and the project file is not
    // treated as an unclaimed file.
    EXPECT_FALSE(exists("p/_ConsolidateTemp"));
    EXPECT_TRUE(exists("p/p.vekproj"));
    // New files with names that _DeletedItems already holds.
    fx.tree.file("p/notes/two.txt", "2");
    fx.tree.file("p/readme.txt", "second");
    project_consolidate(x, 1, 0);
    EXPECT_TRUE(exists("p/_DeletedItems/notes/one.txt"));
    // The number goes at the end of a folder's name but before a file's suffix: "notes 2" and
    // "readme 2.txt". The first copies keep their names and their text.
    EXPECT_TRUE(exists("p/_DeletedItems/notes 2/two.txt"));
    EXPECT_EQ(read_text(fx.tree.path("p/_DeletedItems/readme.txt")), "first");
    EXPECT_EQ(read_text(fx.tree.path("p/_DeletedItems/readme 2.txt")), "second");
    EXPECT_TRUE(exists("p/patchers/a.vekpat"));
    EXPECT_FALSE(exists("p/_ConsolidateTemp"));
}

TEST_F(ProjectTest, ConsolidationClosesOpenPatchersAndOpensThemAgain) {
    fx.patcher("p/a.vekpat");
    t_project *x = fx.make("p", "p");
    t_projectitem *item = add(x, fx.tree.path("p/a.vekpat"));
    ASSERT_NE(item, nullptr);
    // The patcher has to be open at this point, so that the consolidation has something to close.
    ASSERT_EQ(project_openitem(x, item), 1);
    ASSERT_NE(item->patcher, nullptr);
    project_consolidate(x, 1, 0);
    // The patcher is closed while its file moves, and the opening of it again is only queued;
    // until the queue runs there is no patcher and the count is 0.
    EXPECT_EQ(item->patcher, nullptr);
    EXPECT_EQ(x->openpatchers, 0);
    EXPECT_TRUE(exists("p/patchers/a.vekpat"));
    ProjectFixture::runqueue();
    EXPECT_NE(item->patcher, nullptr);
    EXPECT_EQ(x->openpatchers, 1);
}

TEST_F(ProjectTest, ConsolidatingGlobalItemsCopiesThemAndDeconsolidatingMakesThemGlobal) {
    std::string global = fx.patcher("global/g.vekpat");
    t_pathid g = folder_id(fx.tree.path("global"));
    path_addpath(g, 0, -1);
    t_project *x = fx.make("p", "p");
    t_projectitem *item = add(x, global);
    ASSERT_NE(item, nullptr);
    // The file lies outside the project, so the item starts as a global one.
    EXPECT_EQ(item->local, 0);
    // The file is copied into the category folder and the original stays in global; from then on
    // the item counts as local.
    project_consolidate(x, 1, 0);
    EXPECT_TRUE(exists("p/patchers/g.vekpat"));
    EXPECT_TRUE(exists("global/g.vekpat"));
    EXPECT_EQ(item->local, 1);
    // The way back: the item points to the global file again, and the project's copy is put aside
    // under its category folder, not deleted.
    project_consolidate(x, 0, 0);
    EXPECT_EQ(item->local, 0);
    EXPECT_TRUE(exists("p/_DeletedItems/patchers/g.vekpat"));
    path_removepath(g);
}

// A link to a folder outside and a link up to the project folder itself: the cache walk ends,
// organizing moves nothing out of the linked folder, consolidation copies the item and puts the
// links aside as they are.
TEST_F(ProjectTest, LinksAreNeverFollowedByTheFolderWalks) {
    std::string outside = fx.patcher("outside/a.vekpat");
    fx.tree.folder("p");
    fs::create_directory_symlink(fx.tree.path("outside"), fx.tree.path("p/linked"));
    // A link to the folder that contains it makes a circle, so a walk that followed links would
    // never finish. That fx.make returns at all is part of the test.
    fs::create_directory_symlink(fx.tree.path("p"), fx.tree.path("p/up"));
    t_project *x = fx.make("p", "p");
    ASSERT_NE(x, nullptr);
    t_projectitem *item = add(x, outside);
    ASSERT_NE(item, nullptr);
    // The item's folder is the real one, not the link p/linked that leads to it.
    EXPECT_EQ(item->explicitpath, folder_id(fx.tree.path("outside")));
    project_organize(x);
    EXPECT_TRUE(exists("outside/a.vekpat"));
    // Organizing only moves files that belong to the project; this one is outside, although a link
    // inside the project leads to it.
    EXPECT_FALSE(exists("p/patchers/a.vekpat"));
    project_consolidate(x, 1, 0);
    EXPECT_TRUE(exists("outside/a.vekpat"));
    EXPECT_TRUE(exists("p/patchers/a.vekpat"));
    EXPECT_FALSE(exists("p/_ConsolidateTemp"));
    // is_symlink looks at the entry itself, so this shows that the links were moved as links and
    // not replaced by what they point to.
    EXPECT_TRUE(fs::is_symlink(fx.tree.path("p/_DeletedItems/linked")));
    EXPECT_TRUE(fs::is_symlink(fx.tree.path("p/_DeletedItems/up")));
}

TEST_F(ProjectTest, NamesWithFolderPartsAreNoItems) {
    // Both files really exist, so the refusals below are due to their names and not to missing
    // files.
    fx.tree.file("x.txt", "x");
    fx.patcher("dep.vekpat");
    fx.patcher("p/m.vekpat", {"../dep.vekpat"});
    // One bad name comes from the project file itself, the other from the patcher's list of used
    // files, so both ways into the items are covered.
    write_project(fx, "p",
                  "{\"name\":\"p\",\"contents\":{\"data\":{\"../x.txt\":{\"local\":1}},"
                  "\"patchers\":{\"m.vekpat\":{\"kind\":\"patcher\",\"local\":1}}}}");
    ConsoleCapture console;
    t_project *x = fx.make("p", "p");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(console.postedContaining("invalid item name ../x.txt"));
    EXPECT_TRUE(console.postedContaining("invalid item name ../dep.vekpat"));
    t_projectitem *item = nullptr;
    EXPECT_NE(project_finditem(x, "../x.txt", &item), 0);
    EXPECT_NE(project_finditem(x, "../dep.vekpat", &item), 0);
    // The names that were refused do not take the valid item beside them down too.
    EXPECT_EQ(project_finditem(x, "m.vekpat", &item), 0);
}

TEST_F(ProjectTest, ASnapshotIsNamedByTheTimeAndItsArchiveOpens) {
    fx.patcher("p/a.vekpat");
    t_project *x = fx.make("p", "p");
    ASSERT_NE(add(x, fx.tree.path("p/a.vekpat")), nullptr);
    // The fields run from year to second, so this is 3 March 2013, 09:05:07. Each part is padded
    // with zeros, which gives 20130303_090507.
    t_datetime when{2013, 3, 3, 9, 5, 7, 0};
    EXPECT_EQ(project_snapshotname(x, when), "p_20130303_090507.vekzip");
    t_pathid out = folder_id(fx.tree.folder("out"));
    // The save dialog's answer is set before the call that asks for it, and cleared right after so
    // that no later dialog gets it.
    storage_dialogchoose({"snap", out, VEK_FOURCC('m', 'Z', 'i', 'p')});
    project_consolidate(x, 1, 1);
    storage_dialogchoose({{}, 0, 0});
    ASSERT_TRUE(exists("out/snap.vekzip"));
    std::string list = fx.tree.path("list.txt");
    std::string command = "unzip -l '" + fx.tree.path("out/snap.vekzip") + "' > '" + list + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string listing = read_text(list);
    // The project inside the archive takes the name chosen for the archive, snap, and not its own
    // name p, both for its folder and for its project file.
    EXPECT_NE(listing.find("snap/snap.vekproj"), std::string::npos);
    EXPECT_NE(listing.find("snap/patchers/a.vekpat"), std::string::npos);
    char name[] = "snap.vekzip";
    // Unpacks the archive into the projects folder and opens the result, which is a second project
    // beside x.
    t_object *opened = project_openarchive(name, out);
    ASSERT_NE(opened, nullptr);
    auto *y = reinterpret_cast<t_project *>(opened);
    // Symbols of the same text are one object, so comparing the pointers is enough.
    EXPECT_EQ(y->name, gensym("snap"));
    t_projectitem *item = nullptr;
    EXPECT_EQ(project_finditem(y, "a.vekpat", &item), 0);
    object_free(y);
    patcher_freeshown();
}

TEST_F(ProjectTest, AnArchiveWithAnEscapingEntryIsRefused) {
    fx.tree.file("evil/x.txt", "x");
    std::string archive = fx.tree.path("evil.vekzip");
    // Zipping from inside the folder stores one entry that climbs out, ../evil/x.txt, and one
    // plain entry, x.txt.
    std::string command = "cd '" + fx.tree.path("evil") + "' && zip -q '" + archive +
                          "' ../evil/x.txt x.txt >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ConsoleCapture console;
    char name[] = "evil.vekzip";
    EXPECT_EQ(project_openarchive(name, folder_id(fx.tree.path(""))), nullptr);
    // A single bad entry stops the whole archive, so not even the plain x.txt is written. The
    // climbing one, taken from the projects folder, would have landed in Documents/evil.
    EXPECT_FALSE(exists("Documents/Vek 6 Projects/x.txt"));
    EXPECT_FALSE(exists("Documents/evil/x.txt"));
}

// A stored (uncompressed) zip archive of the given entries, each name with its data.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>> &entries) {
    // Appends a number with its lowest byte first, as zip headers need: 0x21 in two bytes becomes
    // 21 00.
    auto le = [](std::string &out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The usual zip checksum, one bit at a time: it starts with all bits set and is inverted at
    // the end. A reader that checks it would turn down the entry if it did not match the data.
    auto crc32 = [](const std::string &data) {
        uint32_t c = 0xFFFFFFFF;
        for (unsigned char b : data) {
            c ^= b;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
        }
        return ~c;
    };
    std::string local, central;
    for (const auto &[name, data] : entries) {
        // The offset is taken before anything is appended for this entry, so it is the place where
        // its own header starts; the central directory needs it to find the entry.
        uint32_t offset = static_cast<uint32_t>(local.size()), crc = crc32(data);
        auto size = static_cast<uint32_t>(data.size());
        auto namelength = static_cast<uint32_t>(name.size());
        le(local, 0x04034b50, 4);
        for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u})
            le(local, v, 2);
        // The data is stored as it is, so the packed size and the real size are the same number.
        for (uint32_t v : {crc, size, size})
            le(local, v, 4);
        le(local, namelength, 2);
        le(local, 0, 2);
        // Name and data follow the header directly, with no extra field between them, as the
        // length 0 just written says. The name goes in byte for byte, so it may hold bytes that
        // are not valid text.
        local += name + data;
        // The second record of the same entry, kept apart because the directory has to follow
        // after the data of the last entry. Checksum, sizes and name length must agree with the
        // first.
        le(central, 0x02014b50, 4);
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u})
            le(central, v, 2);
        for (uint32_t v : {crc, size, size})
            le(central, v, 4);
        for (uint32_t v : {namelength, 0u, 0u, 0u, 0u})
            le(central, v, 2);
        le(central, 0, 4);
        le(central, offset, 4);
        central += name;
    }
    std::string zip = local + central;
    // The closing record: the number of entries is given twice, then the size of the directory and
    // where it starts, which is the length of everything before it. With no entries both counts
    // are 0.
    le(zip, 0x06054b50, 4);
    for (uint32_t v :
         {0u, 0u, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(entries.size())})
        le(zip, v, 2);
    le(zip, static_cast<uint32_t>(central.size()), 4);
    le(zip, static_cast<uint32_t>(local.size()), 4);
    le(zip, 0, 2);
    return zip;
}

// An entry name that is not UTF-8, holds a zero byte, or whose parts are empty or ".", names no
// place the archive means: the archive is refused before anything is written, with the entry named.
TEST_F(ProjectTest, AnArchiveWithABrokenEntryNameIsRefused) {
    // The second text is how the console shows the name: a byte that is no valid text and the zero
    // byte appear as \x and two digits. The entry with the zero byte is built with its length, 16,
    // because a plain literal would end at that byte.
    struct Case {
        std::string entry, shown;
    } cases[] = {
        {"q/a//b.txt", "q/a//b.txt"},
        {"q/./b.txt", "q/./b.txt"},
        {"q/b.txt/.", "q/b.txt/."},
        {"q//", "q//"},
        {"q/\xF0\xE0/b.txt", "q/\\xF0\\xE0/b.txt"},
        {"q/\x80", "q/\\x80"},
        {std::string("q/a\0/../../b.txt", 16), "q/a\\x00/../../b.txt"},
    };
    for (const Case &c : cases) {
        // The temporary stream is closed at the end of the statement, so the archive is complete
        // on disk before it is opened. Each case writes over the one before.
        std::ofstream(fx.tree.path("q.vekzip"), std::ios::binary)
            << stored_zip({{"q/q.vekproj", "{\"name\":\"q\"}"}, {c.entry, "x"}});
        ConsoleCapture console;
        char name[] = "q.vekzip";
        EXPECT_EQ(project_openarchive(name, folder_id(fx.tree.path(""))), nullptr) << c.shown;
        EXPECT_TRUE(console.posted("vekzlib: refused archive entry " + c.shown)) << c.shown;
        // The first entry, q/q.vekproj, is a good one, yet not even its folder appears: the names
        // are checked before the unpacking begins.
        EXPECT_FALSE(exists("Documents/Vek 6 Projects/q")) << c.shown;
    }
    // The same archive with a name of plain parts (a blank inside a name is no blank part) opens.
    std::ofstream(fx.tree.path("q.vekzip"), std::ios::binary)
        << stored_zip({{"q/q.vekproj", "{\"name\":\"q\"}"}, {"q/a b/\xC3\xA9 .txt", "x"}});
    char name[] = "q.vekzip";
    t_object *opened = project_openarchive(name, folder_id(fx.tree.path("")));
    EXPECT_NE(opened, nullptr);
    // The accented letter is two valid UTF-8 bytes, and the blanks belong to longer names, so the
    // file arrives under exactly the name in the archive.
    EXPECT_TRUE(exists("Documents/Vek 6 Projects/q/a b/\xC3\xA9 .txt"));
    if (opened) object_free(opened);
}

// A link already in the projects folder is never written through: the archive's folder of that
// name is refused and the linked folder stays as it was.
TEST_F(ProjectTest, AnArchiveIsNeverUnpackedThroughALink) {
    fx.tree.file("src/q/q.vekproj", "{\"name\":\"q\"}");
    std::string archive = fx.tree.path("q.vekzip");
    std::string command =
        "cd '" + fx.tree.path("src") + "' && zip -qr '" + archive + "' q >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fx.tree.folder("Documents/Vek 6 Projects");
    fx.tree.folder("elsewhere");
    // The place the archive would unpack into, q in the projects folder, is already there as a
    // link to another folder.
    fs::create_directory_symlink(fx.tree.path("elsewhere"),
                                 fx.tree.path("Documents/Vek 6 Projects/q"));
    ConsoleCapture console;
    char name[] = "q.vekzip";
    EXPECT_EQ(project_openarchive(name, folder_id(fx.tree.path(""))), nullptr);
    // Had the link been followed, the project file would have ended up here.
    EXPECT_FALSE(exists("elsewhere/q.vekproj"));
    EXPECT_TRUE(console.postedContaining("vekzlib: could not unpack q/"));
}

TEST_F(ProjectTest, AProjectDirectlyInDocumentsOrDesktopIsRefused) {
    // In this fixture both folders lie inside the tree, so the user's real ones are not touched. A
    // project in a folder below them is fine; directly in them it is refused with two messages.
    for (const char *folder : {"Documents", "home/Desktop"}) {
        ConsoleCapture console;
        EXPECT_EQ(fx.make(folder, "p"), nullptr);
        std::string full = fx.tree.path(folder);
        EXPECT_TRUE(console.posted(
            "The project 'p' appears to have been moved to an inappropriate location (" + full +
            ")."));
        EXPECT_TRUE(console.posted(
            "Please put the p.vekproj file back in its original enclosing folder and try again."));
    }
}

TEST_F(ProjectTest, OpeningTheSameFileTwiceGivesOneProject) {
    fx.tree.file("p/p.vekproj", "{\"name\":\"p\"}");
    char name[] = "p.vekproj";
    t_object *a = project_open(name, folder_id(fx.tree.path("p")));
    t_object *b = project_open(name, folder_id(fx.tree.path("p")));
    ASSERT_NE(a, nullptr);
    // The second call must return the project that is already open. Being one object, it is also
    // freed only once.
    EXPECT_EQ(a, b);
    object_free(a);
    patcher_freeshown();
}

TEST_F(ProjectTest, OpenActionsRunAsMessagesWhenTheProjectOpens) {
    fx.tree.file("p/p.vekproj", "{\"name\":\"p\"}");
    // Each line is a message to a bound name: "hello 3" goes to whatever projecttest_receiver
    // stands for at that moment.
    fx.tree.file("p/openactions.txt", "projecttest_receiver hello 3;\n");
    t_dictionary *empty = dictionary_new();
    t_atom a;
    atom_setobj(&a, empty);
    // Any object would do as the receiver; a patcher made from an empty dictionary serves, and the
    // dictionary can be freed once the object has been made.
    auto *receiver =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(empty);
    // Bound before the project opens, so that the name already leads somewhere when the message is
    // sent.
    gensym("projecttest_receiver")->s_thing = receiver;
    ConsoleCapture console;
    char name[] = "p.vekproj";
    t_object *p = project_open(name, folder_id(fx.tree.path("p")));
    ASSERT_NE(p, nullptr);
    ProjectFixture::runqueue();
    // The sign that the message arrived is a console line with its name.
    EXPECT_TRUE(console.postedContaining("hello"));
    // The name is unbound before the receiver is freed, so that it never points to a freed object.
    gensym("projecttest_receiver")->s_thing = nullptr;
    object_free(receiver);
    object_free(p);
    patcher_freeshown();
}

TEST_F(ProjectTest, ClosingTheWindowKeepsTheProjectWhileAPatcherIsOpen) {
    fx.patcher("p/a.vekpat");
    fx.tree.file("p/p.vekproj", "{\"name\":\"p\"}");
    char name[] = "p.vekproj";
    auto *x = reinterpret_cast<t_project *>(project_open(name, folder_id(fx.tree.path("p"))));
    ASSERT_NE(x, nullptr);
    t_projectitem *item = add(x, fx.tree.path("p/a.vekpat"));
    ASSERT_NE(item, nullptr);
    // The open patcher is what keeps the project alive when its window goes further down.
    ASSERT_EQ(project_openitem(x, item), 1);
    ASSERT_NE(item->patcher, nullptr);
    EXPECT_EQ(object_attr_getobj(item->patcher, gensym("project")), &x->ob);
    ASSERT_NE(x->window, nullptr);
    // The project owns its window's first view and keeps its rectangle, as whole numbers.
    t_object *view = object_attr_getobj(x->window, gensym("firstview"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getobj(view, gensym("owner")), &x->ob);
    // Fractions are used on purpose: the file gets 10.0 and 600.0, while the project itself keeps
    // 10.25 and 600.5, as viewrect shows further down.
    const double rect[4] = {10.25, 20, 400, 600.5};
    object_attr_setdouble_array(view, gensym("rect"), 4, rect);
    project_save(x);
    EXPECT_NE(read_text(fx.tree.path("p/p.vekproj")).find("[ 10.0, 20.0, 400.0, 600.0 ]"),
              std::string::npos);
    // Closing the window would end a project with nothing open. The queue is run next so that any
    // freeing put off until then would have happened before the checks.
    object_free(x->window);
    ProjectFixture::runqueue();
    ASSERT_TRUE(project_isopen(x));
    // A valid header mark shows that the object itself is still alive, not merely listed as open.
    ASSERT_EQ(x->ob.o_magic, VEK_OBJECT_MAGIC);
    EXPECT_EQ(x->window, nullptr);
    EXPECT_EQ(std::vector<double>(x->viewrect, x->viewrect + 4),
              std::vector<double>(rect, rect + 4));
    EXPECT_EQ(x->openpatchers, 1);
    // The pointer is copied out of the item first, since freeing the patcher may change the item.
    t_object *patcher = item->patcher;
    object_free(patcher);
    EXPECT_TRUE(project_isopen(x)); // it frees itself from the low-priority queue
    ProjectFixture::runqueue();
    // Now the project is gone: x may only be compared against the open projects, not looked into,
    // and the test must not free it.
    EXPECT_FALSE(project_isopen(x));
    patcher_freeshown();
}

TEST_F(ProjectTest, ClosingTheWindowWithNoPatcherOpenFreesTheProject) {
    fx.tree.file("p/p.vekproj", "{\"name\":\"p\"}");
    char name[] = "p.vekproj";
    auto *x = reinterpret_cast<t_project *>(project_open(name, folder_id(fx.tree.path("p"))));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->window, nullptr);
    // With no patcher open, closing the window is enough for the project to free itself once the
    // queue runs, so there is no object_free for it here.
    object_free(x->window);
    ProjectFixture::runqueue();
    EXPECT_FALSE(project_isopen(x));
    patcher_freeshown();
}

// The file manager shows the folder holding the project folder.
TEST_F(ProjectTest, ShowProjectFolderRevealsTheFolderInItsParent) {
    FileManagerStandin filemanager;
    t_project *x = fx.make("p", "p");
    object_handlecommand(&x->ob, gensym("showprojectfolder"), nullptr, nullptr, nullptr);
    std::string parent = fx.tree.path("");
    // The name of the tree's root may end in a slash, which the file manager is not given. The
    // length check keeps a lone "/" from becoming empty.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    EXPECT_EQ(filemanager.arguments(), parent + "\n");
}

TEST_F(ProjectTest, AddNewFileMakesAnEmptyPatcherItemAndOpensIt) {
    t_project *x = fx.make("p", "p");
    // Stands for the user typing new.vekpat and choosing the project folder in the save dialog.
    storage_dialogchoose({"new.vekpat", folder_id(fx.tree.path("p")), kJson});
    object_handlecommand(&x->ob, gensym("addnewfile"), nullptr, nullptr, nullptr);
    storage_dialogchoose({{}, 0, 0});
    t_projectitem *item = nullptr;
    ASSERT_EQ(project_finditem(x, "new.vekpat", &item), 0);
    // Although the project folder was chosen, the file ends up in the category folder for
    // patchers, as organizing does for items.
    EXPECT_TRUE(exists("p/patchers/new.vekpat"));
    ASSERT_NE(item->patcher, nullptr);
    EXPECT_EQ(object_attr_getsym(item->patcher, gensym("toolbarid")), gensym("projectpatcher"));
    EXPECT_EQ(x->openpatchers, 1);
}

TEST_F(ProjectTest, ShowOpenActionsMakesTheFileAndOpensIt) {
    t_project *x = fx.make("p", "p");
    object_handlecommand(&x->ob, gensym("showopenactions"), nullptr, nullptr, nullptr);
    EXPECT_TRUE(exists("p/openactions.txt"));
    // The test's editor only records what it was asked to open, so the name and folder are checked
    // and no real editor appears.
    EditorRecord r = tools_editorrecord();
    EXPECT_EQ(r.name, "openactions.txt");
    EXPECT_EQ(r.path, folder_id(fx.tree.path("p")));
}

} // namespace
