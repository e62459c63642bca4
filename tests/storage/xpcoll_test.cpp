// collective tests: volumes, lookup and opening through the path system, loading the start-up
// texts and open-at-load patchers, the delayed close of collectives in memory, extraction of
// plug-ins and support libraries into the private temporary folder, and refused entry names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/env_scope.h"
#include "runtime/platform/folders_internal.h"
#include "runtime/time/sched_internal.h"
#include "app/app_init.h"
#include "app/standalone_internal.h"
#include "standins/patcher.h"
#include "storage/loader/loader.h"
#include "storage/storage_init.h"
#include "tests/storage/paths_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_linklist.h"
#include "tests/support/unique_name.h"
#include "vek_class.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr char kPatcher[] = "{\"patcher\":{\"boxes\":[]}}";
// The old text form of a patcher, stored under type TEXT in the loading test, while kPatcher is
// the JSON form stored under type JSON. Both must give a patcher object when a collective loads
// them.
constexpr char kOldPatcher[] = "vek v2;\n#N vpatcher 10 20 110 220;\n#P pop;\n";

// A file that can't be opened gives no bytes and no error here, because reading a failed stream
// ends at once. A wrong VEK_TEST_PLUGINS_DIR therefore shows up later, as a plug-in that fails to
// load.
std::string plugin_bytes(const char *name) {
    std::ifstream in(std::string(VEK_TEST_PLUGINS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name no earlier test of the process used: loaded plug-ins and their classes stay.
std::string fresh(const char *base) {
    // The counter is shared by all bases, so "xpcnew" may get 1 and "xpcneeds" 2. Numbers depend
    // on which tests ran before, so callers build their expected names from the returned string.
    static int count = 0;
    return std::string(base) + "_" + std::to_string(++count);
}

// Sizes the buffer from the end of file, then trims it to the count the read hands back, so a
// short read doesn't leave padding zeros in the result. It doesn't rewind, so pass a handle that
// was just opened.
std::string read_all(t_filehandle *f) {
    t_ptr_size length = 0;
    sysfile_geteof(f, &length);
    std::string bytes(length, '\0');
    t_ptr_size got = length;
    if (length) sysfile_read(f, &got, bytes.data());
    bytes.resize(got);
    return bytes;
}

// A path system started from an application folder, and the temporary folder inside the tree.
class XpcollTest : public ::testing::Test {
  protected:
    // The tree must stay the first member: the folders and the path system below are built from it
    // in declaration order and destroyed in reverse, so the files outlive the path system that
    // uses them.
    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope paths{app};
    std::string colls = tree.folder("colls");

    // Runs after the members are built, so the tree already exists. Extracted plug-ins then land
    // in this test's own folder and disappear with it.
    void SetUp() override { xpcoll_maketempfolder(tree.folder("tmp").c_str()); }
};

TEST_F(XpcollTest, TwoCollectivesOpenedInTurnGetVolumes10And11) {
    // Restarts the volume numbers. Without it, the exact 10 and 11 below could depend on
    // collectives opened earlier in the process.
    ASSERT_TRUE(xpcoll_resetvolumes());
    TestCollective a(colls, "a.vkf", {{"a.txt", kText, "a"}});
    TestCollective b(colls, "b.vkf", {{"b.txt", kText, "b"}});
    EXPECT_EQ(a.vol(), 10);
    EXPECT_EQ(b.vol(), 11);
    EXPECT_EQ(xpcoll_getvol(a.get()), 10);
    EXPECT_EQ(xpcoll_findbyvol(11), b.get());
}

TEST_F(XpcollTest, OpeningRefusesOtherTypesAndMissingFiles) {
    ConsoleCapture capture;
    char missing[] = "nothing.vkf";
    EXPECT_EQ(xpcoll_open(missing, folder_id(colls), kXpcollType, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("nothing.vkf: error opening file"));
    // The collective is really on disk this time, so the refusal that follows comes from asking
    // for type TEXT and not from a missing file.
    ASSERT_TRUE(testcoll_write(colls, "c.vkf", {}));
    char name[] = "c.vkf";
    EXPECT_EQ(xpcoll_open(name, folder_id(colls), kText, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("c.vkf: error opening file"));
}

TEST_F(XpcollTest, LookupIgnoresCaseAndOpensTheEntryThroughAWindow) {
    // The name is stored in mixed case, looked up in lower case and opened in a third spelling, so
    // a match can't come from equal text. The second entry differs by its hidden flag and must not
    // be found by name.
    TestCollective c(colls, "c.vkf",
                     {{"MiXed.TXT", kText, "inside"}, {"hide", kText, "h", XPCENTRY_HIDDEN}});
    char lower[] = "mixed.txt";
    short vol = 0;
    t_fourcc type = 0;
    // Starts at 1 so that the 0 expected below has to be written by the lookup.
    char low = 1;
    ASSERT_EQ(xpcoll_locatefile(lower, 0, &vol, &type, nullptr, 0, &low), 0);
    EXPECT_EQ(vol, c.vol());
    EXPECT_EQ(type, kText);
    EXPECT_EQ(low, 0);
    // With a one-element type list, a matching name isn't enough: the entry is TEXT, the list
    // allows JSON, and the lookup answers -1.
    t_fourcc json = kJson;
    EXPECT_EQ(xpcoll_locatefile(lower, 0, &vol, &type, &json, 1, &low), -1);
    char hidden[] = "hide";
    EXPECT_EQ(xpcoll_locatefile(hidden, 0, &vol, &type, nullptr, 0, &low), -1);
    t_filehandle *f = nullptr;
    ASSERT_EQ(path_opensysfile("MIXED.txt", c.vol(), &f, PATH_READ_PERM), 0);
    EXPECT_TRUE(f->fh_flags & SYSFILE_WINDOW);
    EXPECT_EQ(c.get()->refcount, 2); // the open entry holds a reference
    EXPECT_EQ(read_all(f), "inside");
    // Closing the window gives back the reference the open entry took, so the count falls from 2
    // to 1.
    sysfile_close(f);
    EXPECT_EQ(c.get()->refcount, 1);
}

TEST_F(XpcollTest, OpenFileWithAnUnknownVolumeFallsBackToTheSearchPath) {
    // The file is in the application folder, which the path system was started from, so the search
    // can find it once volume 9999 leads nowhere.
    tree.file("app/fallback.txt", "on disk");
    t_filehandle *f = nullptr;
    char name[] = "fallback.txt";
    ASSERT_EQ(xpcoll_openfile(9999, name, &f, PATH_READ_PERM), 0);
    EXPECT_EQ(read_all(f), "on disk");
    sysfile_close(f);
    char absent[] = "absent.txt";
    // f still holds the handle closed above, so the null expected next shows that a failed open
    // overwrites the output instead of leaving a stale handle behind.
    EXPECT_EQ(xpcoll_openfile(9999, absent, &f, PATH_READ_PERM), -1);
    EXPECT_EQ(f, nullptr);
}

// Records the file name of every patcher a load hands over, and frees it.
void *record_load(void *arg, t_xpcoll *, void *loaded) {
    // arg is the pointer given to xpcoll_setclientcallback, here the test's vector of names.
    auto *names = static_cast<std::vector<std::string> *>(arg);
    auto *p = static_cast<t_jpatcher *>(loaded);
    // A load that produced nothing is recorded too, so the size of the vector counts calls of the
    // callback and a failed load can't go unnoticed.
    if (!p) {
        names->push_back("<none>");
        return nullptr;
    }
    // Symbols are unique per text, so comparing pointers compares names. A patcher without a file
    // name of its own is recorded under p_originname.
    t_symbol *name = p->p_filename != gensym("") ? p->p_filename : p->p_originname;
    names->push_back(name ? name->s_name : "?");
    object_free(p);
    return nullptr;
}

// Of five entries, two reach the callback: Init*first.txt comes first although it is listed after
// open.vekpat. main.vekpat lacks the open-at-load flag, initx.txt lacks the star after "init", and
// data.bin has the flag but isn't a patcher type.
TEST_F(XpcollTest, LoadingOpensInitTextsThenOpenAtLoadPatchers) {
    jpatcher_initclass();
    TestCollective c(colls, "c.vkf",
                     {{"open.vekpat", kJson, kPatcher, XPCENTRY_OPENATLOAD},
                      {"main.vekpat", kJson, kPatcher, 0},
                      {"initx.txt", kText, kOldPatcher, 0},
                      {"Init*first.txt", kText, kOldPatcher, 0},
                      {"data.bin", VEK_FOURCC('B', 'I', 'N', 'A'), "x", XPCENTRY_OPENATLOAD}});
    ASSERT_NE(c.get(), nullptr);
    std::vector<std::string> names;
    // Must be set before the load, since the patchers are handed over while xpcoll_load runs.
    xpcoll_setclientcallback(c.get(), &names, record_load);
    xpcoll_load(c.get(), 0, nullptr);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "open.vekpat");
    // Checks for a part of the name, so the test doesn't fix how the whole name of a start-up text
    // is recorded.
    EXPECT_NE(names[0].find("first"), std::string::npos);
    EXPECT_EQ(c.get()->refcount, 1);
    EXPECT_EQ(c.get()->loading, 0);
}

// Whether the patcher's first view was told "window" "flags" (and then "window" "exec").
t_atom_long window_flags(t_jpatcher *p) {
    // Answers 0 when the view never got "window flags", 1 when "window exec" follows it, and -1
    // when the flags were not followed by an exec. The second search starts at the flags, so a log
    // of exec and then flags gives -1.
    auto *view = static_cast<t_object *>(linklist_getindex(p->p_views, 0));
    std::vector<std::string> log = patcher_standinviewlog(view);
    auto flags = std::find(log.begin(), log.end(), "window flags");
    if (flags == log.end()) return 0;
    return std::find(flags, log.end(), "window exec") != log.end() ? 1 : -1;
}

TEST_F(XpcollTest, LoadedPatchersAreToldTheirCollective) {
    jpatcher_initclass();
    TestCollective c(colls, "c.vkf", {{"open.vekpat", kJson, kPatcher, XPCENTRY_OPENATLOAD}});
    ASSERT_NE(c.get(), nullptr);
    // No client callback is set here, so the patcher is shown by the load itself and fetched with
    // patcher_lastshown.
    xpcoll_load(c.get(), 0, nullptr);
    auto *p = reinterpret_cast<t_jpatcher *>(patcher_lastshown());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_collective, &c.get()->ob);
    EXPECT_EQ(p->p_noedit, 1);
    EXPECT_EQ(window_flags(p), 0);
    EXPECT_STREQ(p->p_filename->s_name, "open.vekpat");
    // Taken while the patcher is alive, so the check is that freeing it drops exactly one
    // reference, whatever the count was.
    const t_atom_long held = c.get()->refcount;
    patcher_freeshown(); // the patcher's reference goes with it
    EXPECT_EQ(c.get()->refcount, held - 1);
}

// Sends the application object a message with a symbol and a long, or a long alone.
void app_message(const char *selector, t_atom_long value, const char *name = nullptr) {
    // Runs before the symbol "vek" is used, because its s_thing is dereferenced below as the
    // receiver of the message.
    m_obj_init();
    t_atom a[2];
    short n = 0;
    // The symbol, when given, goes before the number. A setoption call sends two atoms, the option
    // name and then 1 or 0, while dumpxpcolls sends the number alone.
    if (name) atom_setsym(&a[n++], gensym(name));
    atom_setlong(&a[n++], value);
    object_method_typed(gensym("vek")->s_thing, gensym(selector), n, a, nullptr);
}

TEST_F(XpcollTest, LoadingACollectiveByNameOpensAndLoadsIt) {
    jpatcher_initclass();
    // Written into the application folder so that the bare name is enough for nameload to find it.
    ASSERT_TRUE(
        testcoll_write(app, "byname.vkf", {{"open.vekpat", kJson, kPatcher, XPCENTRY_OPENATLOAD}}));
    t_atom_long before = xpcoll_opencount();
    short err = -1;
    char name[] = "byname.vkf";
    // The result is null even on success. Success shows in err, preset to -1 and expected to
    // become 0, and in the count of open collectives rising by one.
    EXPECT_EQ(nameload(name, 0, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(xpcoll_opencount(), before + 1);
    auto *p = reinterpret_cast<t_jpatcher *>(patcher_lastshown());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->p_filename->s_name, "open.vekpat");
    // No TestCollective owns this collective, so the test finds it through an entry name and frees
    // it itself, after the patcher that refers to it.
    t_xpcoll *x = xpcoll_findbyentryname(gensym("open.vekpat"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(&x->ob, p->p_collective);
    patcher_freeshown();
    xpcoll_free(x);
}

TEST_F(XpcollTest, InStandaloneModeTheOptionKeepsLoadedPatchersOpen) {
    jpatcher_initclass();
    // The fixture has already started the path system, so this file must exist before path_init
    // runs again for the second start to see it.
    tree.file("app/vek.vkf", "");
    path_init();
    app_message("setoption", 1, "cantclosetoplevelpatchers");
    TestCollective c(colls, "c.vkf", {{"open.vekpat", kJson, kPatcher, XPCENTRY_OPENATLOAD}});
    ASSERT_NE(c.get(), nullptr);
    xpcoll_load(c.get(), 0, nullptr);
    // Turned off before the patcher is checked, so that an ASSERT returning early below doesn't
    // leave it set for later tests. The view's log was written during the load and still shows the
    // flags.
    app_message("setoption", 0, "cantclosetoplevelpatchers");
    auto *p = reinterpret_cast<t_jpatcher *>(patcher_lastshown());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(window_flags(p), 1);
    patcher_freeshown();
}

TEST_F(XpcollTest, TheDebugSwitchWritesTheDirectoryToTheDebuggerOutput) {
    ConsoleCapture capture;
    // The low 16 bits of 0x10001 are 1, so the switch is on. It must be set before the collective
    // is opened, as the directory is written while it is read.
    app_message("dumpxpcolls", 0x10001);
    // The expected lines follow from this entry: one byte of content gives size 1, flags 0x1 give
    // "item flags: 1", and date 0 gives the line about the zero date.
    TestCollective c(colls, "c.vkf", {{"a.txt", kText, "a", 0x1, 0}});
    app_message("dumpxpcolls", 0x10000); // only the low 16 bits count: off
    TestCollective quiet(colls, "q.vkf", {{"quiet.txt", kText, "q"}});
    std::string out = capture.debugOutput();
    EXPECT_NE(out.find("reading directory: starts at offset 17\n"), std::string::npos);
    EXPECT_NE(out.find("--- chunk type dire:\n  filetype: TEXT\n  filename: a.txt\n  size: 1\n"),
              std::string::npos);
    EXPECT_NE(out.find("  item flags: 1\n  file mod date is zero\n-------\n"), std::string::npos);
    EXPECT_EQ(out.find("quiet.txt"), std::string::npos);
}

// A decryptor class: "decrypt" hands back the entry's bytes reversed.
void *reverse_decrypt(t_object *, t_filehandle *in, t_handle **out) {
    // Reads the whole entry and returns it in a new handle through out, which the caller takes
    // over. For "olleh", index 0 receives bytes[4], the "h", and the result is "hello".
    t_ptr_size length = 0;
    sysfile_geteof(in, &length);
    std::string bytes(length, '\0');
    sysfile_read(in, &length, bytes.data());
    *out = sysmem_newhandle(length);
    for (t_ptr_size i = 0; i < length; ++i)
        (*out)->h_data[i] = bytes[length - 1 - i];
    return nullptr;
}

// Looks the class up by the name the object is created under, so this one constructor serves the
// classes that decryptor_class registers under different names.
void *decryptor_new(t_symbol *s, t_ptr_int, t_atom *) {
    return object_alloc(class_findbyname(gensym("box"), s));
}

// A box class of a fresh name with one method for code; its name.
std::string decryptor_class(const char *base, method m, const char *selector) {
    // The box class list has to be set up before a class can be registered in it. The name is
    // unique because registered classes remain for the rest of the process.
    objectcreator_init();
    std::string name = unique_name(base);
    t_class *c = class_new(name.c_str(), as_method(decryptor_new), nullptr, sizeof(t_object),
                           nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, m, selector, ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    return name;
}

TEST_F(XpcollTest, AnEntryNamingADecryptorIsReadThroughIt) {
    std::string name = decryptor_class("xpcrev", as_method(reverse_decrypt), "decrypt");
    TestCollective c(colls, "c.vkf", {{"secret.txt", kText, "olleh"}, {"lost.txt", kText, "x"}});
    ASSERT_NE(c.get(), nullptr);
    t_xpcentry *secret = xpcoll_findentry(gensym("secret.txt"), c.get(), 0);
    t_xpcentry *lost = xpcoll_findentry(gensym("lost.txt"), c.get(), 0);
    // The decryptor is set on the opened entry in memory, not in the file, so the stored bytes
    // stay "olleh" and the read has to go through the class. The other entry names a class that
    // was never registered, which must fail with a message.
    secret->decryptor = gensym(name.c_str());
    lost->decryptor = gensym(unique_name("xpcnone").c_str());
    std::string bytes;
    EXPECT_EQ(xpcoll_readentry(c.get(), secret, &bytes), 0);
    EXPECT_EQ(bytes, "hello");
    ConsoleCapture capture;
    EXPECT_EQ(xpcoll_readentry(c.get(), lost, &bytes), -1);
    EXPECT_TRUE(capture.posted("Unable to open entry lost.txt"));
    // Neither the successful read nor the failed one may leave a reference behind.
    EXPECT_EQ(c.get()->refcount, 1);
}

// "ok" of a decryptor class: answers 1 and 2.
void *decryptor_ok(t_object *, t_atom_long *r, t_atom_long *s) {
    *r = 1;
    *s = 2;
    return nullptr;
}

// a.txt and b.txt share decryptor and type and give one answer, j.json gives a second through its
// other type, and plain.txt has no decryptor and gives none.
TEST_F(XpcollTest, CheckOkAsksEachDecryptorClassOnce) {
    std::string name = decryptor_class("xpcok", as_method(decryptor_ok), "ok");
    TestCollective c(colls, "c.vkf",
                     {{"a.txt", kText, "a"},
                      {"b.txt", kText, "b"},
                      {"j.json", kJson, "{}"},
                      {"plain.txt", kText, "p"}});
    ASSERT_NE(c.get(), nullptr);
    for (const char *entry : {"a.txt", "b.txt", "j.json"})
        xpcoll_findentry(gensym(entry), c.get(), 0)->decryptor = gensym(name.c_str());
    t_fourcc types[4] = {};
    t_atom_long r[4] = {};
    t_atom_long s[4] = {};
    // Goes in as the capacity of the three arrays and comes back as the number of answers.
    t_atom_long count = 4;
    object_method(c.get(), gensym("checkok"), types, r, s, &count);
    ASSERT_EQ(count, 2); // one question per type
    EXPECT_EQ(types[0], kText);
    EXPECT_EQ(types[1], kJson);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(s[1], 2);
    count = 1; // the capacity bounds the answers
    object_method(c.get(), gensym("checkok"), types, r, s, &count);
    EXPECT_EQ(count, 1);
}

TEST_F(XpcollTest, ACollectiveInMemoryStaysAMinuteAfterItsLastRelease) {
    t_handle *data = sysmem_newhandle(5);
    sysmem_copyptr("hello", data->h_data, 5);
    char name[] = "named_data.txt";
    // With SYSFILE_KEEPMEMORY the data handle stays the test's own. It is freed at the very end,
    // once the collective that reads from it is gone.
    t_xpcoll *x = xpcoll_fromnameddata(data, SYSFILE_KEEPMEMORY, name);
    ASSERT_NE(x, nullptr);
    short vol = x->vol;
    t_xpcentry *e = xpcoll_findentry(gensym(name), x, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, kText);
    std::string bytes;
    EXPECT_EQ(xpcoll_readentry(x, e, &bytes), 0);
    EXPECT_EQ(bytes, "hello");
    // Null data can't create a collective, so an unknown name gives null. Further down the same
    // call with a known name returns the one still in memory.
    EXPECT_EQ(xpcoll_fromnameddata(nullptr, 0, const_cast<char *>("other.txt")), nullptr);

    t_scheduler *aux = scheduler_auxiliary(true);
    // With the release at time T, the collective is still there at T+59999. Taking it again then
    // calls off the close, so it survives T+70000. The second release starts a new minute, and at
    // T+130000 it is gone.
    xpcoll_dereference(x);
    double now = 0;
    scheduler_gettime(aux, &now);
    scheduler_run(aux, now + 59999.0);
    ASSERT_EQ(xpcoll_findbyvol(vol), x);
    EXPECT_EQ(xpcoll_fromnameddata(nullptr, 0, name), x); // found again, with a reference
    scheduler_run(aux, now + 70000.0);
    ASSERT_EQ(xpcoll_findbyvol(vol), x);
    xpcoll_dereference(x);
    scheduler_gettime(aux, &now);
    scheduler_run(aux, now + 60000.0);
    EXPECT_EQ(xpcoll_findbyvol(vol), nullptr);
    sysmem_freehandle(data);
}

// The entry has a fresh name, not that of the file its bytes came from. The class is looked up as
// that name plus "_a", for example "xpcnew_1_a", which shows that the plug-in was loaded under the
// name passed in.
TEST_F(XpcollTest, APluginInACollectiveIsExtractedAndLoaded) {
    std::string base = fresh("xpcnew");
    std::string file = base + ".vke";
    TestCollective c(colls, "c.vkf", {{file, kXpcPluginType, plugin_bytes("ldnew.vke")}});
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(loader_loadexternal(file.data(), c.vol(), gensym(base.c_str())), 0);
    EXPECT_NE(class_findbyname(gensym("box"), gensym((base + "_a").c_str())), nullptr);
    EXPECT_TRUE(std::filesystem::exists(xpcoll_tempfolder() + "/" + file));
    EXPECT_EQ(c.get()->refcount, 1);
    char absent[] = "absent.vke";
    EXPECT_EQ(loader_loadexternal(absent, c.vol(), gensym("absent")), -1);
    // The same plug-in has just loaded, yet volume -5 must still fail: an earlier success doesn't
    // answer for a wrong volume.
    EXPECT_EQ(loader_loadexternal(file.data(), -5, gensym(base.c_str())), -1);
}

// The load call names the plug-in alone. The library's presence in the temporary folder shows it
// was extracted along with it, and the class could not register if the plug-in's dependency were
// unresolved.
TEST_F(XpcollTest, SupportLibrariesLoadBeforeThePluginsThatNeedThem) {
    std::string base = fresh("xpcneeds");
    std::string file = base + ".vke";
    TestCollective c(colls, "c.vkf",
                     {{"libcollsup.so", kXpcLibraryType, plugin_bytes("libcollsup.so")},
                      {file, kXpcPluginType, plugin_bytes("ldneeds.vke")}});
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(loader_loadexternal(file.data(), c.vol(), gensym(base.c_str())), 0);
    EXPECT_NE(class_findbyname(gensym("box"), gensym((base + "_n").c_str())), nullptr);
    EXPECT_TRUE(std::filesystem::exists(xpcoll_tempfolder() + "/libcollsup.so"));
}

TEST_F(XpcollTest, EntryNamesThatLeaveTheFolderAreRefused) {
    // Dots inside a name are fine, as in "a..b.vke"; a ".." step is not. "sub/../../x" goes down
    // one level and up two, so it ends outside. Backslashes and drive letters are refused on this
    // platform too.
    struct Case {
        const char *name;
        bool safe;
    } cases[] = {{"plain.vke", true},
                 {"sub/inner.vke", true},
                 {"a..b.vke", true},
                 {"/abs.vke", false},
                 {"..", false},
                 {"../up.vke", false},
                 {"sub/../../x", false},
                 {"..\\win.vke", false},
                 {"\\root.vke", false},
                 {"C:/drive.vke", false},
                 {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture capture;
        EXPECT_EQ(xpcoll_safeentryname(nullptr, c.name), c.safe);
        // Ties the message to the verdict in both directions: a refused name is reported and an
        // accepted one is not. Without a collective, nothing is expected before the colon.
        EXPECT_EQ(capture.posted(std::string(": refusing entry name ") + c.name), !c.safe);
    }
    // Repeats the check through the loader with real plug-in bytes, so the name is the reason for
    // the failure. Cutting the first three characters, "../", gives the place beside the tmp
    // folder where the file would have landed.
    std::string evil = "../" + fresh("evil") + ".vke";
    TestCollective coll(colls, "c.vkf", {{evil, kXpcPluginType, plugin_bytes("ldnew.vke")}});
    ASSERT_NE(coll.get(), nullptr);
    ConsoleCapture capture;
    EXPECT_EQ(loader_loadexternal(evil.data(), coll.vol(), gensym("evil")), -1);
    EXPECT_TRUE(capture.posted("c.vkf: refusing entry name " + evil));
    EXPECT_FALSE(std::filesystem::exists(tree.path(evil.substr(3))));
}

TEST_F(XpcollTest, ClearingTheTemporaryFolderNeverFollowsLinks) {
    std::string outside = tree.file("outside/keep.txt", "keep");
    std::string temp = xpcoll_tempfolder();
    // Guards the next step: without a folder name the link would be created at "/link".
    ASSERT_FALSE(temp.empty());
    std::filesystem::create_directory_symlink(tree.path("outside"), temp + "/link");
    xpcoll_cleartempfolder();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST(XpcollTempFolderTest, ThePrivateFolderIsTheUsersOwnAndNoLink) {
    TempTree tree;
    std::string own = tree.path("vek-" + std::to_string(getuid()));
    {
        // Each block sets its own environment and restores it at the closing brace. With no
        // runtime directory, the folder is made under TMPDIR in a level named after the user id.
        EnvScope runtime("XDG_RUNTIME_DIR", nullptr);
        EnvScope temp("TMPDIR", tree.path("").c_str());
        std::string folder = platform_folders::private_folder("leaf");
        EXPECT_EQ(folder, own + "/leaf");
        struct stat st {};
        // lstat looks at the name itself, so a link would be judged by its own mode and not pass
        // as its target. Both levels must be 0700.
        ASSERT_EQ(lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    TempTree other;
    // The per-user name already exists here as a link to another folder, and the call must refuse
    // it instead of following it.
    std::filesystem::create_directory_symlink(tree.path(""),
                                              other.path("vek-" + std::to_string(getuid())));
    {
        EnvScope runtime("XDG_RUNTIME_DIR", nullptr);
        EnvScope temp("TMPDIR", other.path("").c_str());
        EXPECT_EQ(platform_folders::private_folder("leaf"), "");
    }
    {
        std::string runtimedir = tree.folder("run");
        // Sets exactly 0700, the mode expected of a runtime directory, whatever mode the folder
        // was created with. In this case the leaf sits directly below it, without the user id
        // level.
        chmod(runtimedir.c_str(), 0700);
        EnvScope runtime("XDG_RUNTIME_DIR", runtimedir.c_str());
        EXPECT_EQ(platform_folders::private_folder("leaf"), runtimedir + "/leaf");
    }
}

// Adding plug.vke also stores the plug.vko folder beside it: a marker entry "plug", then the
// executable, the plist, the other resources under "plug/resfile" and plug.rsrc as
// "plug/resource". bare.vko has no Contents folder, so bare.vke is stored alone and a message is
// posted.
TEST_F(XpcollTest, APluginFromDiskBringsTheBundleOfItsOtherBuild) {
    tree.file("app/plug.vke", "ELF");
    tree.file("app/plug.vko/Contents/MacOS/plug", "MACH");
    tree.file("app/plug.vko/Contents/Info.plist", "<plist/>");
    tree.file("app/plug.vko/Contents/Resources/plug.rsrc", "RSRC");
    tree.file("app/plug.vko/Contents/Resources/other.dat", "O");
    tree.file("app/bare.vke", "ELF");
    tree.folder("app/bare.vko");
    std::string full = colls + "/built.vkf";
    t_xpcoll *w = nullptr;
    ASSERT_EQ(xpcoll_create(full.data(), 0, &w), 0);
    char plug[] = "plug.vke";
    char bare[] = "bare.vke";
    ConsoleCapture capture;
    EXPECT_NE(xpcoll_addfromdisk(folder_id(app), kXpcPluginType, plug, w, nullptr, 5, 0), nullptr);
    EXPECT_NE(xpcoll_addfromdisk(folder_id(app), kXpcPluginType, bare, w, nullptr, 5, 0), nullptr);
    EXPECT_TRUE(capture.posted("xpcoll_addmacexternforwin: bare.vko has no Contents folder"));
    // The writer must be closed before the same file is opened for reading.
    ASSERT_EQ(xpcoll_close(w), 0);
    char name[] = "built.vkf";
    t_xpcoll *x = xpcoll_open(name, folder_id(colls), kXpcollType, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < linklist_getsize(x->entries); ++i)
        names.push_back(
            static_cast<t_xpcentry *>(linklist_getindex(x->entries, i))->filename->s_name);
    const std::vector<std::string> expected = {
        "plug.vke",      "plug",    "plug/executable", "plug/plist", "plug/resfile/other.dat",
        "plug/resource", "bare.vke"};
    EXPECT_EQ(names, expected);
    t_xpcentry *marker = xpcoll_findentry(gensym("plug"), x, 0);
    EXPECT_EQ(marker->type, kXpcBundleType);
    EXPECT_EQ(marker->size, 4u);
    std::string bytes;
    EXPECT_EQ(xpcoll_readentry(x, xpcoll_findentry(gensym("plug/executable"), x, 0), &bytes), 0);
    EXPECT_EQ(bytes, "MACH");
    // Opened directly and not through a TestCollective, so the test has to free it.
    xpcoll_free(x);
}

// The entries differ in the low-priority flag, and one flagged entry is enough for the collective
// to answer 1. The number comes back in the pointer result, so no is null.
TEST_F(XpcollTest, TheLowPriorityQuestionAnswersForTheWholeCollective) {
    TestCollective plain(colls, "p.vkf", {{"a.txt", kText, "a"}});
    TestCollective low(colls, "l.vkf", {{"b.txt", kText, "b", XPCENTRY_LOWPRIORITY}});
    EXPECT_EQ(object_method(plain.get(), gensym("haslowpriority")), nullptr);
    EXPECT_EQ(object_method(low.get(), gensym("haslowpriority")), reinterpret_cast<void *>(1));
}

} // namespace
