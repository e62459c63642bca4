// start-up tests: the logged steps in their order, the engine library and the version word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_init.h"
#include "app/startup_internal.h"
#include "vek_eventcontext.h"
#include "app/vekapp.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/paths/pathlist.h"
#include "storage/storage_init.h"
#include "runtime/time/systimer_internal.h"
#include "app/standalone_internal.h"
#include "graphics/sketchgl.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_systimer.h"

namespace {

// The steps of a start that is not standalone and shows no clue window.
const std::vector<std::string> kLogged = {"main_initsupportfolder",
                                          "path_getappfileref",
                                          "sysinfo_acquire",
                                          "systhread_init",
                                          "mess_init",
                                          "utils_init",
                                          "obex_init",
                                          "charset_init",
                                          "filepreferences_initclass",
                                          "prefswindow_initclass",
                                          "jsonreader_initclass",
                                          "jsonwriter_initclass",
                                          "msg_stack_init",
                                          "obj2_init",
                                          "sysinfo_getappname",
                                          "fileformat_init",
                                          "m_obj_init",
                                          "path_init",
                                          "translation_init",
                                          "get_vekversion",
                                          "xpcoll_init",
                                          "fontinfo_init",
                                          "fontmap_init",
                                          "eventcontext_begin",
                                          "proxy_init",
                                          "sched_init",
                                          "fileutils_init",
                                          "boxcolor_init",
                                          "xmltree_init",
                                          "jpatcher_api_init",
                                          "preferences_startup",
                                          "onecopy_init",
                                          "key_initclass",
                                          "keyup_initclass",
                                          "itm_initclass",
                                          "param_tester_initclass",
                                          "startup_load(extensions)",
                                          "startup_load(init)",
                                          "sched_midiinit",
                                          "ad_load",
                                          "path_buildcache",
                                          "defaults_startup",
                                          "init_windowanimation",
                                          "sched_start",
                                          "defer_init",
                                          "sysmenu_init",
                                          "interface_init",
                                          "prototype_init5",
                                          "post_init",
                                          "bitwrap_init",
                                          "systext_init",
                                          "internals_initclass",
                                          "globalsymbol_initclass",
                                          "path_setdefault",
                                          "kernel_init",
                                          "pathcache_new",
                                          "translation_getpreferredlanguage",
                                          "eventreporter_init",
                                          "eventcontext_end"};

// std::getline yields no extra empty string after a final newline, so "a\nb\n" gives {"a", "b"}
// and back() is the last printed line. Blank lines in the middle are kept, and empty text gives an
// empty vector, so callers check the size before they index.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The logged steps are compared with kLogged as whole vectors, so a step that is missing, repeated
// or moved fails the test. Whoever adds or reorders a step in main_startup must change kLogged to
// match.
TEST(StartupTest, EachStepIsLoggedOnceInOrderWithTheLanguageAfterItsStep) {
    ConsoleCapture capture;
    ASSERT_EQ(main_startup(StartupMode::Headless), 0);
    std::vector<std::string> steps;
    std::vector<std::string> lines = lines_of(capture.debugOutput());
    // Zero doubles as "no language line seen". The ASSERT_GT below rejects it before language - 1
    // is used as an index, where an unsigned zero would wrap round to a huge number.
    size_t language = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 tests for a prefix without searching the rest of the line. The
        // prefix "startup call: " is 14 characters long, so "startup call: mess_init" adds
        // "mess_init" to the steps.
        if (lines[i].rfind("startup call: ", 0) == 0) steps.push_back(lines[i].substr(14));
        if (lines[i].rfind("code: ", 0) == 0) language = i;
    }
    EXPECT_EQ(steps, kLogged);
    ASSERT_GT(language, 0u);
    // The language line has to follow directly on the step that finds it out, so another line
    // logged between the two fails here even when the order of the steps is right.
    EXPECT_EQ(lines[language - 1], "startup call: translation_getpreferredlanguage");
    EXPECT_EQ(lines[language], "code: en, name English");
}

// Mesa's off-screen OpenGL brings a whole shader compiler: neither is linked in nor loaded by a
// start, only by the first sketch.
TEST(StartupTest, AStartLeavesTheSketchesOpenGLUnloaded) {
    ConsoleCapture capture;
    ASSERT_EQ(main_startup(StartupMode::Headless), 0);
    EXPECT_FALSE(sketchgl_isloaded());
    // The kernel lists here what is mapped into this process, whether it was linked in or opened
    // at run time, so this check does not depend on what sketchgl_isloaded reports. The list
    // covers the whole process: a library that an earlier test in the same run loaded and left
    // mapped would show up too.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps),
                             std::istreambuf_iterator<char>()};
    // If the file could not be read, the string would be empty and both searches below would pass
    // without having checked anything.
    ASSERT_FALSE(mapped.empty());
    for (const char *library : {"libOSMesa", "libLLVM"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
}

// The last line tells the processor time the steps took, for the start-up benchmarks.
TEST(StartupTest, TheEndOfTheStepsIsToldWithTheProcessorTimeTaken) {
    ConsoleCapture capture;
    ASSERT_EQ(main_startup(StartupMode::Headless), 0);
    const std::vector<std::string> lines = lines_of(capture.debugOutput());
    // Two lines are needed because size() - 2 is unsigned and would wrap round with fewer.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "startup call: eventcontext_end");
    const std::string lead = "startup: steps done after ";
    const std::string tail = " ms of processor time";
    const std::string &last = lines.back();
    ASSERT_EQ(last.rfind(lead, 0), 0u) << last;
    // Strictly greater leaves room for at least one character between lead and tail. It also keeps
    // the length computed for number from wrapping, and rules out an empty number, which the digit
    // check would accept.
    ASSERT_GT(last.size(), lead.size() + tail.size());
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail);
    // Cuts out what stands between the two fixed parts: "startup: steps done after 12 ms of
    // processor time" gives "12". The check after it allows digits alone, so a sign or a decimal
    // point fails.
    const std::string number = last.substr(lead.size(), last.size() - lead.size() - tail.size());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
}

TEST(StartupTest, WithoutTheEngineItSaysSoOnceAndTheRestStarts) {
    // An engine left loaded by an earlier test would make ad_load do nothing, and the message
    // expected below would not appear.
    ad_free();
    ConsoleCapture capture;
    ASSERT_EQ(main_startup(StartupMode::Headless), 0);
    int said = 0;
    // Counting whole texts that are equal to the message catches both a silent failure and a
    // message posted twice. The search for the last step afterwards shows that the start went on
    // to its end.
    for (const std::string &t : capture.texts())
        said += t == "unable to load libVekAudio.so!" ? 1 : 0;
    EXPECT_EQ(said, 1);
    EXPECT_NE(capture.debugOutput().find("startup call: eventcontext_end"), std::string::npos);
}

TEST(StartupTest, TheEnginesInitialiserRunsOnceFromTheProgramsFolder) {
    // Unloading first makes sure that the first ad_load below really loads. With the engine
    // already in place both calls would do nothing and the count would stay at 0 instead of 1.
    ad_free();
    // VEK_TEST_ENGINE_DIR is a string literal that the compiler joins with "/vek". The name stands
    // for the program's own file, and its folder is where the engine is looked for.
    apppaths_setappfilename(VEK_TEST_ENGINE_DIR "/vek");
    ConsoleCapture capture;
    ad_load();
    ad_load(); // already loaded: nothing happens
    apppaths_setappfilename(nullptr);
    int ran = 0;
    for (const std::string &t : capture.texts())
        ran += t == "z_sysinit ran" ? 1 : 0;
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(capture.posted("unable to load libVekAudio.so!"));
    // Leaves the engine unloaded, so that tests running later do not find it already there.
    ad_free();
}

TEST(StartupTest, ASecondStartOfTheSchedulerTimerStartsNoSecondTimer) {
    // An earlier headless start may have left the timer running, since sched_start is one of its
    // steps. The state is noted here so that the last line stops the timer only if this test
    // started it.
    bool running = systimer_isrunning() != 0;
    sched_start();
    // Read after the first call, when the timer runs in either case. An equal generation after the
    // second call shows that no new timer took its place.
    t_atom_long generation = systimer_getgeneration();
    sched_start();
    EXPECT_EQ(systimer_getgeneration(), generation);
    if (!running) systimer_stop();
}

TEST(StartupTest, GetversionRepliesTheVersionWord) {
    ReplyReceiver r;
    // The message carries the name of the receiver, and the reply is sent to that name. The
    // expected 1541 is the same number as 0x0605: 6 * 256 + 5.
    vek_send("getversion", r.name()->s_name);
    ASSERT_EQ(r.values().size(), 1u);
    EXPECT_EQ(r.values()[0], 1541);
    EXPECT_EQ(app_getversionword(), 0x0605);
}

TEST(StartupTest, InStandaloneModeGetversionReplies17925) {
    TempFolder app;
    // This file beside the program's file is what makes path_init choose standalone mode.
    // get_vekversion has to come after path_init, because the version word depends on the mode.
    app.write("vek.vkf", "vk@c");
    apppaths_setappfilename((app.root() + "/vek").c_str());
    path_init();
    // Kept in a variable because the second path_init below leaves standalone mode again. The
    // assertions wait until the state is restored, since a failing ASSERT returns from the test at
    // once.
    bool standalone = pathlist_standalone();
    get_vekversion();
    ReplyReceiver r;
    vek_send("getversion", r.name()->s_name);
    apppaths_setappfilename(nullptr);
    path_init();
    get_vekversion();
    ASSERT_TRUE(standalone);
    ASSERT_EQ(r.values().size(), 1u);
    // 17925 is 0x4605, the usual 0x0605 with 0x4000 added: 1541 + 16384. The next line checks that
    // the word is back at 1541 once the mode has been left.
    EXPECT_EQ(r.values()[0], 17925);
    EXPECT_EQ(app_getversionword(), 1541);
}

// A box class whose objects note the event context they were made in.
std::vector<t_atom_long> *g_probed = nullptr;

// Notes the kind of the current event context, or -1 when there is none, before making a plain
// object. g_probed must point to a vector by then, and the class must be registered under "box",
// as it is looked up by name.
void *probe_new(t_symbol *, t_atom_long, t_atom *) {
    t_eventcontext *context = eventcontext_get();
    g_probed->push_back(context ? context->kind : -1);
    return object_alloc(class_findbyname(gensym("box"), gensym("apptest_ctxprobe")));
}

TEST(StartupTest, APatcherInTheExtensionsFolderLoadsInTheStartupContext) {
    // Static because the class stays registered after the test and its constructor writes through
    // g_probed; a local vector would leave that pointer dangling. It therefore outlives a repeated
    // run and has to be cleared.
    static std::vector<t_atom_long> probed;
    g_probed = &probed;
    probed.clear();
    // Guards against registering the class a second time when the test is repeated in one process.
    if (!class_findbyname(gensym("box"), gensym("apptest_ctxprobe"))) {
        t_class *c = class_new("apptest_ctxprobe", as_method(probe_new), nullptr, sizeof(t_object),
                               nullptr, ATOM_LISTARGS, 0);
        class_register(gensym("box"), c);
    }
    TempFolder app;
    std::filesystem::create_directory(app.full("extensions"));
    app.write("extensions/boot.txt",
              "#N vpatcher 10 10 400 400;\n#P newex 10 10 50 196617 apptest_ctxprobe;\n#P pop;\n");
    // Makes the temporary folder the program's folder, so that the step startup_load(extensions)
    // finds boot.txt in it. The #P newex line of that patcher creates the one probe box.
    apppaths_setappfilename((app.root() + "/vek").c_str());
    // The result is asserted after the program's name and the search path are put back, so that a
    // failure does not leave later tests pointing at the deleted folder.
    int result = main_startup(StartupMode::Headless);
    apppaths_setappfilename(nullptr);
    path_init();
    ASSERT_EQ(result, 0);
    // Exactly one entry is expected: loading the patcher twice would give two, not loading it
    // none, and loading it outside a context -1.
    EXPECT_EQ(probed, (std::vector<t_atom_long>{EVENTCONTEXT_STARTUP}));
}

} // namespace
