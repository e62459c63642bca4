// web and viewer boxes in real patcher views on a virtual display: the web box draws its grey
// placeholder with the address while its patcher is unlocked and shows the page once locked;
// the real browser loads local pages, and its child process is ended and reaped however the
// browser goes (at once, after pages, after the child died); the dictionary viewer window opens
// on double-click and reopens at the rectangle it last had.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patcherview/boxcomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/web/fakeweblayer.h"
#include "ui/dictview/dictview.h"
#include "ui/web/jweb.h"
#include "ui/web/mywebcomponent.h"
#include "ui/web/webbrowserlayer.h"
#include "ui/web/webchild.h"
#include "vek.h"

namespace {

MyWebComponent *web_find(juce::Component *c) {
    if (auto *w = dynamic_cast<MyWebComponent *>(c)) return w;
    for (juce::Component *child : c->getChildren())
        if (MyWebComponent *w = web_find(child)) return w;
    return nullptr;
}

class WebWindowed : public ::testing::Test {
  protected:
    void SetUp() override {
        jweb_initclass();
        patcher = canvastest::new_patcher();
        box = newobject_sprintf(patcher, "@vekclass jweb @patching_rect 20 20 200 150");
        ASSERT_NE(box, nullptr);
        view = canvastest::show_view(patcher);
    }
    void TearDown() override {
        if (patcher) object_free(patcher);
    }

    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

TEST_F(WebWindowed, AnUnlockedPatcherShowsThePlaceholderAndLockingShowsThePage) {
    FakeWebLayer::Install fake;
    TempFolder folder;
    folder.write("p.html", "<title>P</title>");
    object_method(box, gensym("read"), gensym(("file://" + folder.full("p.html")).c_str()));
    canvastest::set_locked(view, false);
    MyWebComponent *web = web_find(&canvastest::patchercomponent(view));
    ASSERT_NE(web, nullptr);
    juce::Image image;
    ASSERT_TRUE(run_loop_until(
        [&] {
            image = canvastest::view_snapshot(view);
            return image.getPixelAt(120, 120) == juce::Colour(221, 221, 221);
        },
        30000))
        << "the grey placeholder";
    int dark = 0;
    for (int y = 30; y < 50; ++y)
        for (int x = 22; x < 218; ++x)
            if (image.getPixelAt(x, y).getBrightness() < 0.5f) ++dark;
    EXPECT_GT(dark, 10) << "the address is written on it";
    EXPECT_FALSE(web->isVisible());
    canvastest::set_locked(view, true);
    EXPECT_TRUE(run_loop_until([&] { return web->isVisible(); }, 30000));
    ASSERT_FALSE(FakeWebLayer::all().empty());
    EXPECT_EQ(FakeWebLayer::all().back()->getParentComponent(), web);
}

// Bounds for a loaded machine: the browser's child (WebKitGTK, under the sanitizers) can take
// tens of seconds to start there.
constexpr int kWebPatienceMs = 180000;

// Whether the process was started as a browser child (its second argument is the option).
bool web_isbrowserchild(int id) {
    std::ifstream in("/proc/" + std::to_string(id) + "/cmdline");
    std::string program, option;
    return std::getline(in, program, '\0') && std::getline(in, option, '\0') &&
           option == kWebChildOption;
}

// The program's browser children (other helpers, such as the window tools, are left out), from
// every thread's list.
std::vector<int> web_children() {
    std::vector<int> ids;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (int id; in >> id;)
            if (web_isbrowserchild(id)) ids.push_back(id);
    }
    return ids;
}

// The browser children once there is exactly one (a child in the middle of starting may show
// no arguments yet); empty when there never is.
std::vector<int> web_onechild() {
    std::vector<int> children;
    run_loop_until(
        [&] {
            children = web_children();
            return children.size() == 1;
        },
        kWebPatienceMs);
    return children.size() == 1 ? children : std::vector<int>{};
}

// Whether the child is gone and reaped: no longer a child at all, not even a zombie.
bool web_reaped(int id) {
    errno = 0;
    return waitpid(id, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Reports nothing anywhere: for layers made without a box.
struct WebSilentClient : WebBrowserClient {
    bool browserWillNavigate(const std::string &) override { return true; }
    void browserPageFinished(const std::string &) override {}
    void browserTitleChanged(const std::string &) override {}
    void browserNavigationFailed(int) override {}
};

// The browser itself (WebKitGTK in a child process): a local page loads and reports its title,
// a second one follows, and back and forward step between them; freeing the box ends the child.
TEST_F(WebWindowed, TheRealBrowserLoadsLocalPagesAndStepsBackAndForward) {
    if (!webbrowserlayer_isreal()) GTEST_SKIP() << "the program is built without the browser";
    TempFolder folder;
    folder.write("a.html", "<html><head><title>Page A</title></head><body>A</body></html>");
    folder.write("b.html", "<html><head><title>Page B</title></head><body>B</body></html>");
    auto *x = reinterpret_cast<t_jweb *>(box);
    auto shows = [&](const char *title) {
        return run_loop_until([&] { return x->title && std::string(x->title->s_name) == title; },
                              kWebPatienceMs);
    };
    canvastest::set_locked(view, true);
    object_method(box, gensym("read"), gensym(("file://" + folder.full("a.html")).c_str()));
    ASSERT_TRUE(shows("Page A"));
    object_method(box, gensym("read"), gensym(("file://" + folder.full("b.html")).c_str()));
    ASSERT_TRUE(shows("Page B"));
    object_method(box, gensym("back"));
    EXPECT_TRUE(shows("Page A"));
    object_method(box, gensym("forward"));
    EXPECT_TRUE(shows("Page B"));
    const std::vector<int> children = web_onechild();
    ASSERT_EQ(children.size(), 1u) << "one child per browser";
    object_free(patcher);
    patcher = nullptr;
    EXPECT_TRUE(web_reaped(children[0])) << "the child is ended and reaped with its box";
}

// A browser closed while its child is still starting (it then reads "quit" before its main loop
// runs and would never end by itself) is ended within the grace, not waited for without end.
TEST(WebBrowserChild, ABrowserClosedAtOnceEndsItsStartingChild) {
    if (!webbrowserlayer_isreal()) GTEST_SKIP() << "the program is built without the browser";
    WebSilentClient client;
    auto layer = webbrowserlayer_make(client);
    layer->navigate("about:blank");
    const std::vector<int> children = web_onechild();
    ASSERT_EQ(children.size(), 1u);
    layer.reset();
    EXPECT_TRUE(web_reaped(children[0]));
}

// A child that dies is reported once and reaped; the layer goes on showing no page.
TEST(WebBrowserChild, AChildThatDiesIsReportedAndReaped) {
    if (!webbrowserlayer_isreal()) GTEST_SKIP() << "the program is built without the browser";
    ConsoleCapture console;
    WebSilentClient client;
    auto layer = webbrowserlayer_make(client);
    const std::vector<int> children = web_onechild();
    ASSERT_EQ(children.size(), 1u);
    kill(children[0], SIGKILL);
    ASSERT_TRUE(
        run_loop_until([&] { return console.posted("web: the browser ended"); }, kWebPatienceMs));
    EXPECT_TRUE(web_reaped(children[0])) << "reaped, not left a zombie";
    layer->navigate("about:blank");
    layer.reset();
}

TEST(DictviewWindowed, TheViewerWindowReopensAtItsLastRectangle) {
    dictview_initclass();
    auto *w = static_cast<t_dvwindow *>(object_new(gensym("box"), gensym("dvwindow")));
    ASSERT_NE(w, nullptr);
    object_method(w, gensym("dblclick"));
    ASSERT_NE(w->patcher, nullptr);
    ASSERT_NE(w->viewbox, nullptr);
    auto *viewbox = reinterpret_cast<t_dictview *>(w->viewbox);
    EXPECT_EQ(viewbox->dictionary, w->dictionary);
    double r[4] = {0, 0, 0, 0};
    ASSERT_NE(w->view, nullptr);
    const double moved[4] = {150, 160, 500, 300};
    object_attr_setdouble_array(w->view, gensym("rect"), 4, const_cast<double *>(moved));
    object_attr_getdouble_array(w->view, gensym("rect"), 4, r);
    const std::vector<double> last(r, r + 4);
    object_free(w->patcher);
    EXPECT_EQ(w->patcher, nullptr) << "the window's patcher going is heard";
    EXPECT_EQ(std::vector<double>(dvwindow_lastrect(), dvwindow_lastrect() + 4), last);
    object_method(w, gensym("dblclick"));
    ASSERT_NE(w->view, nullptr);
    object_attr_getdouble_array(w->view, gensym("rect"), 4, r);
    EXPECT_EQ(std::vector<double>(r, r + 4), last);
    object_free(w);
}

} // namespace
