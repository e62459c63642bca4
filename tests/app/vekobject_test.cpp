// application object tests: settings messages with their accepted ranges, "openfile", the
// device file of "makeqdev" and the launching of documents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/vekapp.h"
#include "app/vekapp_internal.h"
#include "app/vekobject_internal.h"
#include "runtime/time/sched_internal.h"
#include "runtime/time/sysqelem_internal.h"
#include "runtime/time/systimer_internal.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_path.h"
#include "vek_symbol.h"

namespace {

// Restores the settings the tests change.
class VekObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        slop_ = sched_getslop();
        interval_ = systimer_getrequestedinterval();
        refresh_ = sysqelem_getinterval();
        width_ = app_settings().patcherwidth;
    }
    void TearDown() override {
        sched_setslop(slop_);
        systimer_setrequestedinterval(interval_);
        sysqelem_setinterval(refresh_);
        app_settings().patcherwidth = width_;
    }
    double slop_ = 0, interval_ = 0, refresh_ = 0;
    short width_ = 0;
};

TEST_F(VekObjectTest, SettingsTakeOnlyValuesInTheirRange) {
    struct Case {
        const char *selector;
        const char *value;
        double (*read)();
        double expected;
    };
    sched_setslop(25.0);
    systimer_setrequestedinterval(1.0);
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
    app_settings().patcherwidth = 600;
    for (const Case &c : cases) {
        vek_send(c.selector, c.value);
        EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.selector << " " << c.value;
    }
}

TEST_F(VekObjectTest, RefreshrateSetsThePeriodAndIsReportedBack) {
    vek_send("refreshrate", "60");
    EXPECT_NEAR(sysqelem_getinterval(), 16.6667, 0.001);
    ReplyReceiver r;
    vek_send("getrefreshrate", r.name()->s_name);
    ASSERT_EQ(r.values().size(), 1u);
    EXPECT_NEAR(r.values()[0], 60.0, 1e-4);
}

TEST_F(VekObjectTest, GetMessagesReplyThroughTheReceiversMethods) {
    ReplyReceiver r;
    vek_send("getruntime", r.name()->s_name);
    vek_send("setslop", "3");
    vek_send("getslop", r.name()->s_name);
    vek_send("getversion", "nobody_bound_here"); // no receiver: nothing happens
    EXPECT_EQ(r.values(), (std::vector<double>{1.0, 3.0}));
}

TEST_F(VekObjectTest, ASecondOpenfileOfANameReportsTheSymbolInUse) {
    t_symbol *name = gensym(unique_name("openfile_name").c_str());
    name->s_thing = gensym("vek")->s_thing; // already bound
    ConsoleCapture capture;
    vek_send("openfile", (std::string(name->s_name) + " nofile.vekpat").c_str());
    EXPECT_TRUE(capture.posted(std::string("openfile: ") + name->s_name + ": symbol in use"));
    name->s_thing = nullptr;
    vek_send("openfile", (std::string(name->s_name) + " surely_no_such_file.vekpat").c_str());
    EXPECT_TRUE(capture.posted("openfile: surely_no_such_file.vekpat: file not found"));
    EXPECT_EQ(name->s_thing, nullptr);
}

TEST_F(VekObjectTest, MakeqdevWritesTheHeaderAndTheBytes) {
    TempFolder folder;
    const std::string bytes = "{\"patcher\":{}}";
    folder.write("dev.vekpat", bytes);
    vek_send("makeqdev", ("midi " + folder.file("dev.vekpat")).c_str());
    std::string out = folder.read("dev.qdev");
    std::string expected = std::string("dvpf") + std::string("\x04\x00\x00\x00", 4) + "mmmm" +
                           "ptch" + std::string(1, static_cast<char>(bytes.size())) +
                           std::string(3, '\0') + bytes;
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(folder.exists("dev.qdev.tmp"));
}

TEST_F(VekObjectTest, LaunchingRefusesWhatIsNeitherAUrlNorADocument) {
    TempFolder folder;
    folder.write("script.sh", "#!/bin/sh\n");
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
    EXPECT_TRUE(capture.postedContaining("Vek could not launch URL. err = "));
}

TEST_F(VekObjectTest, DeveloperDiagnosticsAndRetiredMessagesDoNothing) {
    ConsoleCapture capture;
    for (const char *s : {"crash", "debugbreak", "mempagealign", "mempagetest", "v2", "stop"})
        vek_send(s);
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace
