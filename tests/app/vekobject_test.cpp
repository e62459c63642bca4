// application object tests: settings messages with their accepted ranges, "openfile", the
// device file of "makeqdev" and the launching of documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "app/preferences_internal.h"
#include "app/vekobject_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/post_internal.h"
#include "tools/clue.h"
#include "ui/inspector/singleinspector.h"
#include "runtime/time/sched_internal.h"
#include "storage/paths/pathlist_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "tests/doubles/app_shell.h"
#include "tests/doubles/tools_editor.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_application.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_path.h"
#include "vek_refpage.h"
#include "vek_symbol.h"

namespace {

// Restores the settings the tests change.
class VekObjectTest : public ::testing::Test {
  protected:
    // Saves four process-wide settings through their getters so that TearDown can put them back. A
    // test that changes other shared state, such as the loadbang option or a symbol's s_thing, has
    // to restore it in its own body.
    void SetUp() override {
        slop_ = sched_getslop();
        interval_ = systimer_getrequestedinterval();
        refresh_ = sysqelem_getinterval();
        width_ = app_settings().patcherwidth;
    }
    // gtest calls this after a failed ASSERT too, so a test that stops early does not leave its
    // slop or width to the next one.
    void TearDown() override {
        sched_setslop(slop_);
        systimer_setrequestedinterval(interval_);
        sysqelem_setinterval(refresh_);
        app_settings().patcherwidth = width_;
    }
    // The zeros are placeholders: SetUp overwrites these members before a test body runs, and
    // TearDown writes them back unconditionally.
    double slop_ = 0, interval_ = 0, refresh_ = 0;
    short width_ = 0;
};

// The rows run in order and build on one another. A refused value shows as the previous value
// still standing, so moving or inserting a row changes what the rows after it must expect.
TEST_F(VekObjectTest, SettingsTakeOnlyValuesInTheirRange) {
    struct Case {
        const char *selector;
        const char *value;
        // A lambda without captures converts to this plain function pointer, which lets getters of
        // different modules and types share one table as double.
        double (*read)();
        // The setting after the message: the sent value if it was accepted, the value from before
        // if it was refused.
        double expected;
    };
    // Starting points set directly, each different from the value the first row of its setting
    // sends. If 0.5 were accepted, the slop would read 0.5 instead of 25.
    sched_setslop(25.0);
    systimer_setrequestedinterval(1.0);
    // The pairs sit close to the limits: slop 0.5 is refused and 1 taken, interval 25 refused and
    // 20 taken, width 100 refused and 101 taken.
    const Case cases[] = {
        {"setslop", "0.5", [] { return sched_getslop(); }, 25.0},
        {"setslop", "1", [] { return sched_getslop(); }, 1.0},
        {"interval", "25", [] { return systimer_getrequestedinterval(); }, 1.0},
        {"interval", "20", [] { return systimer_getrequestedinterval(); }, 20.0},
        {"setdefaultpatcherwidth", "100",
         [] { return static_cast<double>(app_settings().patcherwidth); }, 600.0},
        {"setdefaultpatcherwidth", "101",
         [] { return static_cast<double>(app_settings().patcherwidth); }, 101.0},
    };
    // Has to come before the loop, because the row sending 100 expects this 600 to remain.
    app_settings().patcherwidth = 600;
    for (const Case &c : cases) {
        vek_send(c.selector, c.value);
        EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.selector << " " << c.value;
    }
}

// The rate is per second and the stored interval in milliseconds: 1000 / 60 gives 16.6667, and the
// query converts back to 60. Both checks allow a small rounding error.
TEST_F(VekObjectTest, RefreshrateSetsThePeriodAndIsReportedBack) {
    vek_send("refreshrate", "60");
    EXPECT_NEAR(sysqelem_getinterval(), 16.6667, 0.001);
    ReplyReceiver r;
    // The message carries the receiver's name as text, and the reply goes to the object bound to
    // that name, which collects it in values().
    vek_send("getrefreshrate", r.name()->s_name);
    ASSERT_EQ(r.values().size(), 1u);
    EXPECT_NEAR(r.values()[0], 60.0, 1e-4);
}

// One receiver gathers the replies in order. "setslop" sends none and the unbound name gets none,
// so exactly two values remain: 1 for the runtime query, then the slop of 3 just set.
TEST_F(VekObjectTest, GetMessagesReplyThroughTheReceiversMethods) {
    ReplyReceiver r;
    vek_send("getruntime", r.name()->s_name);
    vek_send("setslop", "3");
    vek_send("getslop", r.name()->s_name);
    vek_send("getversion", "nobody_bound_here"); // no receiver: nothing happens
    EXPECT_EQ(r.values(), (std::vector<double>{1.0, 3.0}));
}

TEST_F(VekObjectTest, TheMirrorMessagesSwitchAndReportTheConsoleMirror) {
    ReplyReceiver r;
    vek_send("setmirrortoconsole", "1");
    EXPECT_TRUE(post_getmirrortoconsole());
    vek_send("getmirrortoconsole", r.name()->s_name);
    vek_send("setmirrortoconsole", "0");
    EXPECT_FALSE(post_getmirrortoconsole());
    vek_send("getmirrortoconsole", r.name()->s_name);
    // Changing the state behind the message's back shows that the query reads the current state: a
    // copy kept by the "setmirrortoconsole" message would still answer 0 here.
    post_setmirrortoconsole(1); // switched elsewhere, the answer follows
    vek_send("getmirrortoconsole", r.name()->s_name);
    // The third reply is already recorded, so this does not affect the check below; it leaves the
    // mirror off for the tests that follow.
    post_setmirrortoconsole(0);
    EXPECT_EQ(r.values(), (std::vector<double>{1.0, 0.0, 1.0}));
}

TEST_F(VekObjectTest, ASecondOpenfileOfANameReportsTheSymbolInUse) {
    t_symbol *name = gensym(unique_name("openfile_name").c_str());
    // Borrows the application object as the occupant of the name. It is a plain pointer
    // assignment, so nothing new is created and nothing must be freed.
    name->s_thing = gensym("vek")->s_thing; // already bound
    ConsoleCapture capture;
    vek_send("openfile", (std::string(name->s_name) + " nofile.vekpat").c_str());
    // The file does not exist either, so this report also shows that the name is checked before
    // the file is looked up.
    EXPECT_TRUE(capture.posted(std::string("openfile: ") + name->s_name + ": symbol in use"));
    // Unbinds the borrowed pointer without freeing the application object. With the name free, the
    // second message gets as far as the file search.
    name->s_thing = nullptr;
    vek_send("openfile", (std::string(name->s_name) + " surely_no_such_file.vekpat").c_str());
    EXPECT_TRUE(capture.posted("openfile: surely_no_such_file.vekpat: file not found"));
    // A failed open must leave the name unbound, or a later "openfile" with the same name would be
    // refused as in use.
    EXPECT_EQ(name->s_thing, nullptr);
}

// The output lands beside the source, with .vekpat replaced by .qdev. The comparison covers the
// whole file, so a changed tag, length or byte order fails it.
TEST_F(VekObjectTest, MakeqdevWritesTheHeaderAndTheBytes) {
    TempFolder folder;
    const std::string bytes = "{\"patcher\":{}}";
    folder.write("dev.vekpat", bytes);
    vek_send("makeqdev", ("midi " + folder.full("dev.vekpat")).c_str());
    std::string out = folder.read("dev.qdev");
    // The explicit count of 4 is needed because a string built from the bare literal would stop at
    // its first zero byte. The length field is least significant byte first: the text has 14
    // bytes, giving 0e 00 00 00. Building it from one char plus three zeros works only while the
    // text stays under 256 bytes.
    std::string expected = std::string("dvpf") + std::string("\x04\x00\x00\x00", 4) + "mmmm" +
                           "ptch" + std::string(1, static_cast<char>(bytes.size())) +
                           std::string(3, '\0') + bytes;
    EXPECT_EQ(out, expected);
    // No file under this temporary name may remain next to the finished one.
    EXPECT_FALSE(folder.exists("dev.qdev.tmp"));
}

TEST_F(VekObjectTest, LaunchingRefusesWhatIsNeitherAUrlNorADocument) {
    TempFolder folder;
    folder.write("script.sh", "#!/bin/sh\n");
    // One example per kind of refusal: text that looks like an option, a script scheme, a command
    // line, a relative path, an absolute path to a file that does not exist, and a URL with a line
    // break inside. A nonzero result means refused.
    const char *refused[] = {"-x",
                             "javascript:alert(1)",
                             "rm -rf /",
                             "relative/name.html",
                             "/surely/not/there.html",
                             "http://a\nb"};
    for (const char *text : refused)
        EXPECT_NE(app_launch(text), 0) << text;
    ConsoleCapture capture;
    vek_send("launchbrowser", "ftp://example.org");
    // Matches only the fixed part of the text, so the test does not depend on the error number
    // that follows it.
    EXPECT_TRUE(capture.postedContaining("Vek could not launch URL. err = "));
}

// Getting past the loop is part of the test, since a "crash" or "debugbreak" that acted would end
// the process. The empty capture then shows that none of the six posts anything, not even an
// unknown-message error.
TEST_F(VekObjectTest, DeveloperDiagnosticsAndRetiredMessagesDoNothing) {
    ConsoleCapture capture;
    for (const char *s : {"crash", "debugbreak", "mempagealign", "mempagetest", "v2", "stop"})
        vek_send(s);
    EXPECT_TRUE(capture.lines().empty());
}

// The 286 messages of the application object, each a method of "vek"; every one but "dspstatus"
// and "sendtonamed" is marked undocumented.
TEST_F(VekObjectTest, EveryMessageIsAMethodAndAllButTwoAreUndocumented) {
    // clang-format off
    const char *const selectors[] = {
        "about", "autoboxedit", "autoboxedit_patching", "autoboxedit_presentation", "boxcolor",
        "bpatcher", "bringalltofront", "buildcollective", "cascade", "checkpatcherversion",
        "checkpreempt", "clean", "closeall", "closefile", "counter", "crash", "db.addmetadata",
        "db.addobjectmetadata", "db.addvirtual", "db.dump", "db.enable", "db.exportmetadata",
        "db.filter", "db.flushorphans", "db.importmetadata", "db.log", "db.object_addinternal",
        "db.object_typed", "db.reset", "db.search", "db.simpledocsearch", "db.updatemetadata",
        "debug", "debugbreak", "debugipc", "debugpanel", "defaults", "definecommand",
        "definecommandinstructions", "definejargon", "definekind", "definesniffer",
        "dictionarytosignedtext", "docintro", "docnew", "docrova", "doctesting", "dsp",
        "dspstatus", "dumpkinds", "dumppathcache", "dumpxpcolls", "editmenustatus", "editor",
        "enabledspstatus", "enablepathcache", "enablerefresh", "exportimage", "externs", "extra",
        "extrabyname", "favoritefont", "fileformat", "filepreferences", "findertest",
        "fixwidthratio", "flange", "fontinfo", "fontinfomake", "fontinfomakecode", "fontmap",
        "formats", "genericfontmap", "genericsavefontmap", "getautoboxedit",
        "getautoboxedit_patching", "getautoboxedit_presentation", "getboxcolor",
        "getdefaultpatcherheight", "getdefaultpatcherwidth", "getenablepathcache",
        "getenablerefresh", "geteventinterval", "getfixwidthratio", "getfloatvekwindow",
        "getimportfontscale", "getmirrortoconsole", "getpattr_separator", "getpollthrottle",
        "getqueuethrottle", "getrefreshrate", "getruntime", "getselecttextonclick_patching",
        "getselecttextonclick_presentation", "getsetdlgtofilepath", "getsleep", "getslop",
        "getsysqelemthrottle", "getsystem", "getversion", "goto", "granularity",
        "handleremotesend", "hidecursor", "hidemenubar", "hidesubs", "html_ref", "htmlref",
        "importfontscale", "install", "int", "interval", "jargon", "jopen", "keycommands",
        "killjargon", "launch_browser", "launchbrowser", "listclippings", "listcolors",
        "listeditors", "listextras", "listfonts", "listrecent", "listrecentprojects",
        "listskinfiles", "listtemplates", "listwindows", "loadbangresume", "loadbangsuspend",
        "lockoverdrive", "lookupcommand", "lookupcommandinstructions", "lowprioritycollectives",
        "macsmartquotes", "magnifier", "makeqdev", "mempagealign", "mempagetest", "midi",
        "midilist", "midisetup", "minimizeall", "modifiers", "movecursor", "newfilebrowser",
        "newfromclipboard", "newjpatcher", "newobjectlist", "newpatcher", "newproj", "newtable",
        "newtext", "newtimeline", "notify", "notypeinfo", "objectfile", "oblist", "open",
        "openastext", "opendoc", "openfile", "openfilefront", "openhelp", "openrecent",
        "openrecentproject", "openrefbar", "openweb", "optionsdirty", "paths", "pathtest",
        "portenforce", "preempt", "preferences", "printproperty", "printsymvalue", "pupdate",
        "qom", "qomindex", "quit", "quitnow", "recentbyname", "recentfile", "recentproject",
        "recentprojectbyname", "ref_generate", "refgen", "refresh", "refreshrate",
        "reportnonfactoryexternals", "reset", "restoreall", "resume", "runtime", "runtime_newtext",
        "savefontmap", "selecttextonclick_patching", "selecttextonclick_presentation",
        "sendapppath", "sendattr", "sendinterval", "sendrecentlist", "sendrecentprojectlist",
        "sendtonamed", "set", "setactionpath", "setcollwindowsize", "setcontext",
        "setdefaultpatcherheight", "setdefaultpatcherwidth", "setdefaultscrollbarwidth",
        "setdialogpath", "setdlgtofilepath", "setencrypt", "seteventinterval",
        "setfinderwindowsize", "setfloatvekwindow", "sethelppath", "setmirrortoconsole",
        "setoption", "setpollthrottle", "setqueuethrottle", "setscrollmultiplier", "setsearchpath",
        "setsearchpath_nonrecursive", "setsleep", "setslop", "setsysqelemthrottle",
        "settranslation", "setvekwindowsize", "shortcut", "shortcuts", "showclue", "showcursor",
        "showdebugger", "showdoc", "showmatrixprobe", "showmenubar", "showtinge",
        "showwatchpoints", "showwelcomescreen", "showwiretaps", "signedtexttodictionary", "size",
        "snaptogrid", "sortpatcherdictonsave", "start", "startvekserver", "stop", "stopvekserver",
        "subwindow", "system", "takedump", "template", "templatebyname", "test2floats",
        "test3floats", "test4floats", "test5floats", "testdialog", "tilehorizontally",
        "tilevertically", "timerstats", "tinge", "traceabort", "traceautostep", "tracecontinue",
        "tracedisable", "traceenable", "tracepause", "tracestep", "unlockoverdrive",
        "updatecommand", "updatemenu", "updatepath", "usecontext", "useslowbutcompletesearching",
        "v2", "vek", "vekindex", "vekinwmenu", "vekwindow", "window", "within_freeobject", "write",
        "xolindex",
    };
    // clang-format on
    ASSERT_EQ(std::size(selectors), 286u);
    // The application object is reached through the binding of the symbol "vek", the same way
    // other tests here get it to call methods directly.
    t_object *vek = gensym("vek")->s_thing;
    ASSERT_NE(vek, nullptr);
    t_class *c = object_class(vek);
    for (const char *s : selectors) {
        t_symbol *selector = gensym(s);
        // The class must know the selector, and a method object must exist for it. Both are
        // ASSERTs, so the loop stops at the first missing name instead of passing a null method
        // object to the documentation check below.
        ASSERT_NE(class_lookup(c, selector), nullptr) << s;
        t_object *mo = class_methodobject_find(c, selector);
        ASSERT_NE(mo, nullptr) << s;
        // strcmp gives 0 for equal strings, hence the negations. The two documented selectors
        // expect 0 from the check below, the others 1.
        bool documented = !std::strcmp(s, "dspstatus") || !std::strcmp(s, "sendtonamed");
        EXPECT_EQ(object_refpage_method_is_undocumented(vek, mo), documented ? 0 : 1) << s;
    }
}

TEST_F(VekObjectTest, JargonIsShownInTheClueWindowUntilKilled) {
    // Joins headline and text so that one comparison covers both; "|" alone means both are empty.
    auto clue = [] { return std::string(jclue_headline()) + "|" + jclue_text(); };
    vek_send("definejargon", "cord a line joining two boxes");
    // "clear" is reserved: "jargon clear" empties the window, so a definition under that word must
    // not show up later.
    vek_send("definejargon", "clear never stored");
    vek_send("jargon", "cord");
    EXPECT_EQ(clue(), "cord|a line joining two boxes");
    vek_send("jargon", "unknownword");
    // An unknown word leaves the window as it was, so "cord" is still shown.
    EXPECT_EQ(clue(), "cord|a line joining two boxes");
    vek_send("jargon", "clear");
    EXPECT_EQ(clue(), "|");
    vek_send("jargon", "cord");
    // Without a word the message empties the window just as "clear" does. "cord" is shown again
    // first so that there is something to empty.
    vek_send("jargon");
    EXPECT_EQ(clue(), "|");
    // The count runs on for the whole process, so the test compares it with its value just before
    // the message instead of a fixed number.
    int kills = app_killjargoncount();
    vek_send("killjargon");
    EXPECT_EQ(app_killjargoncount(), kills + 1);
    vek_send("jargon", "cord");
    // The window was already empty, so this shows that "cord" is no longer known: were it still
    // defined, its text would appear here.
    EXPECT_EQ(clue(), "|");
}

// "newtext" opens an empty text editor window named by the untitled counter, one more each time.
TEST_F(VekObjectTest, NewTextOpensUntitledEditorsAndCleanHandsNothingOver) {
    // Both records are shared by the tests in this process and have to be emptied before the first
    // message, or calls from earlier tests would be counted below.
    app_clearstandincalls();
    tools_editorreset();
    vek_send("newtext");
    // Copied now because the second "newtext" replaces the title in the record.
    const std::string first = tools_editorrecord().title;
    vek_send("newtext");
    vek_send("clean"); // marks the windows' patchers itself
    EXPECT_TRUE(app_standincalls().empty());
    EXPECT_EQ(tools_editorrecord().opened, 2);
    // rfind with position 0 can match only at the start, so this asks whether the title begins
    // with "Untitled". It is an ASSERT because the next line reads past that prefix.
    ASSERT_EQ(first.rfind("Untitled", 0), 0u) << first;
    // The counter is not reset between tests, so the first number is read from the title and the
    // second must be one higher: "Untitled3" gives n = 3 and expects "Untitled4".
    const int n = std::atoi(first.c_str() + std::strlen("Untitled"));
    EXPECT_EQ(tools_editorrecord().title, "Untitled" + std::to_string(n + 1));
}

// "preferences" opens one preferences window on the application object, its own window rather
// than a single-object inspector, and brings the same one back later.
TEST_F(VekObjectTest, PreferencesOpensOneWindowOnTheApplicationObject) {
    vek_send("preferences");
    t_object *window = preferences_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object_classname(window), gensym("prefswindow"));
    EXPECT_EQ(object_attr_getobj(window, gensym("target")), gensym("vek")->s_thing);
    // Sent while the window is still open, so the same pointer must come back instead of a second
    // window.
    vek_send("preferences");
    EXPECT_EQ(preferences_window(), window);
    EXPECT_EQ(singleinspector_for(gensym("vek")->s_thing), nullptr);
    // Closes the window so that a later test sending "preferences" gets a new one. The pointer
    // must not be used after this.
    object_method(window, gensym("wclose"));
}

// The application object answers the inspector's customisation messages for its window; the
// window takes its size, title and name column from them.
TEST_F(VekObjectTest, TheApplicationObjectCustomisesItsPreferencesWindow) {
    t_object *vek = gensym("vek")->s_thing;
    const struct {
        const char *selector;
        const char *answer;
    } symbols[] = {{"inspector_title", "Preferences"},
                   {"inspector_clueclass", "vek"},
                   {"inspector_toolbarid", "preferenceswindow"}};
    for (const auto &s : symbols) {
        // The method writes its answer through this pointer. Starting from null means a message
        // that writes nothing fails the comparison.
        t_symbol *out = nullptr;
        object_method(vek, gensym(s.selector), &out);
        EXPECT_EQ(out, gensym(s.answer)) << s.selector;
    }
    t_rect r{};
    object_method(vek, gensym("inspector_rect"), &r);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 360);
    // The answer comes back as a number in a pointer: 1 for an enabled command, null, that is 0,
    // for one that is not.
    EXPECT_EQ(object_method(vek, gensym("command_enable"), gensym("showprefsfolder")),
              reinterpret_cast<void *>(1));
    EXPECT_EQ(object_method(vek, gensym("command_enable"), gensym("preferences")), nullptr);
    vek_send("preferences");
    t_object *window = preferences_window();
    ASSERT_NE(window, nullptr);
    // The values asked for above belong to the object; these attributes are read from the opened
    // window and show that the customisation reached it.
    EXPECT_EQ(object_attr_getlong(window, gensym("name_width")), 336);
    EXPECT_EQ(object_attr_getlong(window, gensym("cluelookupattr")), 1);
    object_method(window, gensym("wclose"));
}

// The MIDI messages reach the MIDI layer: its listing, and a "midi" message forwarded to it.
TEST_F(VekObjectTest, TheMidiMessagesReachTheMidiLayer) {
    ConsoleCapture capture;
    vek_send("midilist");
    vek_send("midi", "revert");
    // Compares the complete output, so the listing has to consist of its two headings with no
    // ports under them. The last text shows that "revert" arrived at the MIDI layer as an
    // argument.
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"input ports", "output ports", "sysmidi: revert"}));
}

// The running software is 6.0.5, so a patcher of major version 6 is silent and 7 warns. The first
// call posts nothing, so the five lines counted at the end all belong to the single warning.
TEST_F(VekObjectTest, CheckpatcherversionWarnsOnlyAboutANewerMajorVersion) {
    t_object *vek = gensym("vek")->s_thing;
    ConsoleCapture capture;
    object_method(vek, gensym("checkpatcherversion"), static_cast<t_atom_long>(6));
    EXPECT_TRUE(capture.lines().empty());
    object_method(vek, gensym("checkpatcherversion"), static_cast<t_atom_long>(7));
    EXPECT_TRUE(
        capture.posted("You are opening a patcher or device created with Vek 7 in an older"));
    EXPECT_TRUE(capture.posted("version of the software (6.0.5). It's possible that everything"));
    EXPECT_EQ(capture.lines().size(), 5u);
}

TEST_F(VekObjectTest, LoadbangSuspensionRepliesZeroAndTheServerStartsOnce) {
    t_object *vek = gensym("vek")->s_thing;
    t_atom rv;
    // Preset to 7 so that the 0 read afterwards must have been written by the method. It is set
    // again before "loadbangresume" for the same reason.
    atom_setlong(&rv, 7);
    ASSERT_EQ(object_method_typed(vek, gensym("loadbangsuspend"), 0, nullptr, &rv), VEK_ERR_NONE);
    EXPECT_EQ(atom_getlong(&rv), 0);
    atom_setlong(&rv, 7);
    ASSERT_EQ(object_method_typed(vek, gensym("loadbangresume"), 0, nullptr, &rv), VEK_ERR_NONE);
    EXPECT_EQ(atom_getlong(&rv), 0);
    // Empties the shared record so that the list compared at the end holds just the calls made
    // from here on.
    app_clearstandincalls();
    vek_send("startvekserver"); // no atom: nothing
    vek_send("startvekserver", "7474 extra");
    vek_send("startvekserver", "7575");
    vek_send("stopvekserver");
    vek_send("stopvekserver");
    // Five messages leave two calls. The first start has no port, "7474 extra" starts the server
    // with its first atom only, 7575 is ignored because one is running, the first stop frees it
    // and the second finds nothing to free.
    EXPECT_EQ(app_standincalls(),
              (std::vector<std::string>{"vekserver_start startvekserver 7474", "vekserver_free"}));
}

// A remote "send" reaches the receive objects of its name; anything bound to the name that is no
// bus, or no name at all, receives nothing.
TEST_F(VekObjectTest, HandleremotesendReachesTheReceiveObjectsOfTheName) {
    // A name of its own keeps receive objects left by other tests from hearing these messages or
    // adding to them.
    const std::string bus = unique_name("apptest_remote");
    t_atom name;
    atom_setsym(&name, gensym(bus.c_str()));
    auto *r = static_cast<t_object *>(newinstance(gensym("r"), 1, &name));
    ASSERT_NE(r, nullptr);
    MessageRecorder heard;
    // The recorder hangs on the first outlet of the receive object, so it sees what passes through
    // the bus and not the remote message itself.
    outlet_add(outlet_nth(r, 0), heard.object());
    // The first word is the name, the second the selector and the rest its arguments: the receiver
    // gets "set" with 1 and two.
    vek_send("handleremotesend", (bus + " set 1 two").c_str());
    vek_send("handleremotesend", (bus + " int 5").c_str());
    vek_send("handleremotesend", bus.c_str()); // no selector: nothing
    vek_send("handleremotesend", "vek set 1"); // "vek" is no bus
    vek_send("handleremotesend", "nobody_bound_here set 1");
    EXPECT_EQ(heard.messages(), (std::vector<std::string>{"set 1 two", "int 5"}));
    // Freed while the recorder connected to its outlet still exists; the recorder goes out of
    // scope only at the end of the test.
    object_free(r);
}

TEST_F(VekObjectTest, ExportimageReportsWhatIsMissing) {
    ConsoleCapture capture;
    vek_send("exportimage");
    // The expected text includes its trailing newline, unlike the other reports checked in this
    // test.
    EXPECT_TRUE(capture.posted("exportimage: missing arguments\n"));
    vek_send("exportimage", "nobody_bound_here");
    EXPECT_TRUE(capture.posted("exportimage: no patcher associated with nobody_bound_here"));
}

TEST_F(VekObjectTest, SetoptionSwitchesTheSearchForMissingFilesAndTheLoadbangOption) {
    vek_send("setoption", "searchformissingfiles 0");
    EXPECT_FALSE(path_searchformissingfiles());
    vek_send("setoption", "searchformissingfiles 1");
    EXPECT_TRUE(path_searchformissingfiles());
    // The fixture does not save this option, so the test keeps the old value and puts it back at
    // the end.
    t_atom_long saved = noloadbangdisable_get();
    vek_send("setoption", "noloadbangdisable 5");
    EXPECT_EQ(noloadbangdisable_get(), 5);
    vek_send("setoption", "noloadbangdisable"); // one atom: nothing
    EXPECT_EQ(noloadbangdisable_get(), 5);
    noloadbangdisable_set(saved);
}

TEST_F(VekObjectTest, TheFloatTestsPostTheirArgumentsAndTheQueriesAnswer) {
    ConsoleCapture capture;
    // Arguments may be whole numbers: -2 arrives as a float and is printed with six decimals as
    // -2.000000.
    vek_send("test2floats", "0.5 -2");
    vek_send("test5floats", "1 2 3 4 5.25");
    EXPECT_TRUE(capture.posted("f1=0.500000, f2=-2.000000"));
    EXPECT_TRUE(capture.posted("f1=1.000000, f2=2.000000, f3=3.000000, f4=4.000000, f5=5.250000"));
    ReplyReceiver r;
    vek_send("getenablepathcache", r.name()->s_name);
    vek_send("getimportfontscale", r.name()->s_name);
    EXPECT_EQ(r.values(), (std::vector<double>{1.0, 1.0}));
    t_object *vek = gensym("vek")->s_thing;
    // This query returns a C string directly instead of replying to a named receiver, so it is
    // called as a method and its result cast.
    EXPECT_STREQ(static_cast<const char *>(object_method(vek, gensym("getpattr_separator"))), "::");
}

TEST_F(VekObjectTest, OpenfilefrontShowsTheOpenPatcherAndOpensItAgainOnceFreed) {
    TempFolder folder;
    folder.write("front.vekpat",
                 "{\"patcher\": {\"boxes\": ["
                 "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"apptest_absent_one\", "
                 "\"varname\": \"first\"}}, "
                 "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"apptest_absent_two\", "
                 "\"varname\": \"second\"}}]}}");
    std::string name = unique_name("front");
    // The message takes a name followed by a full path. The name is the key under which the open
    // patcher is found again, so the same text is sent all three times.
    std::string args = name + " " + folder.full("front.vekpat");
    vek_send("openfilefront", args.c_str());
    t_object *p = app_frontfile(gensym(name.c_str()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gensym(name.c_str())->s_thing, nullptr); // the name is free again
    vek_send("openfilefront", args.c_str());
    // The same pointer shows that the second message did not load the file again.
    EXPECT_EQ(app_frontfile(gensym(name.c_str())), p); // the open one only shown

    object_free(p); // its "free" notice empties the table's entry
    EXPECT_EQ(app_frontfile(gensym(name.c_str())), nullptr);
    vek_send("openfilefront", args.c_str());
    t_object *again = app_frontfile(gensym(name.c_str()));
    // Checked only for null and not compared with p, because a new patcher may be given the
    // address of the freed one.
    ASSERT_NE(again, nullptr);
    object_free(again);
}

} // namespace
