// the device window: a view made with the window class "rovawind" lives in a component that the
// host's window would hold, placed with its content by the two rectangles of "devicerects".
#include <gtest/gtest.h>

#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/ui/xstacking_test_support.h"
#include "ui/device/rovawind.h"
#include "ui/ui_init.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

void set_rects(t_object *window, std::vector<t_atom_long> values) {
    std::vector<t_atom> av(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        atom_setlong(&av[i], values[i]);
    object_attr_setvalueof(window, S("devicerects"), static_cast<t_atom_long>(av.size()),
                           av.data());
}

t_ptr_int count_owners(t_object *, void *arg, t_object *) {
    ++*static_cast<int *>(arg);
    return 0;
}

class DeviceWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rovawind_initclass();
        patcher = new_patcher();
        new_box(patcher, "a", 10, 10, 40, 20);
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S("rovawind"));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        ASSERT_NE(view, nullptr);
        object_method(view, S("getholder"), &window);
        component = rovawind_component(window);
        ASSERT_NE(component, nullptr);
    }
    void TearDown() override {
        object_free(view);
        object_free(patcher);
    }

    t_object *patcher = nullptr, *view = nullptr, *window = nullptr;
    RovaDeviceComponent *component = nullptr;
};

TEST_F(DeviceWindowTest, ShownWithoutAHostWindowItIsAnInvisibleWindowOfItsOwn) {
    EXPECT_EQ(object_method(window, S("getassoc")), view);
    EXPECT_EQ(object_method(window, S("getwind")), window);
    object_method(view, S("vis"));
    EXPECT_TRUE(component->isOnDesktop());
    EXPECT_FALSE(component->isVisible());
    juce::Component *frame = nullptr;
    object_method(view, S("getcomponent"), &frame);
    EXPECT_EQ(component->getContent(), frame);
    EXPECT_EQ(frame->getParentComponent(), component);
}

TEST_F(DeviceWindowTest, TheDeviceRectanglesPlaceTheVisiblePartOfTheContentArea) {
    object_method(view, S("vis"));
    set_rects(window, {0, 0, 400, 300, 10, 20, 200, 100});
    EXPECT_EQ(component->getBounds(), juce::Rectangle<int>(10, 20, 200, 100));
    EXPECT_EQ(component->getContent()->getBounds(), juce::Rectangle<int>(-10, -20, 400, 300));
    set_rects(window, {50, 60, 70, 80});
    EXPECT_EQ(component->getBounds(), juce::Rectangle<int>(10, 20, 200, 100));
}

TEST_F(DeviceWindowTest, CanvasPointsGoToTheScreenThroughTheComponent) {
    object_method(view, S("vis"));
    set_rects(window, {0, 0, 400, 300, 10, 20, 200, 100});
    // Doubles do not pass through object_method: the method is called as the function it is.
    using CanvasToScreen = void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *);
    auto canvastoscreen = reinterpret_cast<CanvasToScreen>(zgetfn(window, S("canvastoscreen")));
    ASSERT_NE(canvastoscreen, nullptr);
    t_atom_long sx = 0, sy = 0;
    canvastoscreen(window, 5.0, 7.0, &sx, &sy);
    const juce::Point<int> expected = component->localPointToGlobal(juce::Point<int>(5, 7));
    EXPECT_EQ(juce::Point<int>(int(sx), int(sy)), expected);
    EXPECT_NE(juce::Point<int>(int(sx), int(sy)), juce::Point<int>(5, 7));
    double cx = 0, cy = 0;
    object_method(window, S("screentocanvas"), t_atom_long(sx), t_atom_long(sy), &cx, &cy);
    EXPECT_EQ(juce::Point<double>(cx, cy), juce::Point<double>(5, 7));
}

// A host's window on the display: the device component becomes its native child, and the screen
// shows the patcher's box through the visible part the rectangles give, at the host's place.
TEST_F(DeviceWindowTest, ShownInAHostsWindowThePatcherAppearsInsideIt) {
    new_box(patcher, "b", 60, 60, 40, 20);
    juce::Component host;
    host.setOpaque(true);
    host.setBounds(300, 300, 400, 300);
    host.addToDesktop(0);
    host.setVisible(true);
    ASSERT_TRUE(run_loop_until([&] { return host.getPeer() != nullptr; }, 10000));
    void *native = host.getPeer()->getNativeHandle();
    object_attr_setobj(window, S("windowhandle"), static_cast<t_object *>(native));
    set_rects(window, {0, 0, 400, 300, 10, 20, 200, 100});
    object_method(view, S("vis"));
    EXPECT_TRUE(component->isVisible());
    ASSERT_NE(component->getPeer(), nullptr);
    EXPECT_EQ(component->getBounds(), juce::Rectangle<int>(10, 20, 200, 100));
    // Box "b" (60, 60, 40, 20) of the content area at the host's (0, 0): its blue outline on
    // the screen near (300 + 60, 300 + 60). The top edge of box "a" (10, 10, 40, 20) lies above
    // the visible part, which starts 20 pixels down.
    const auto blue_on_screen = [](juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x) {
                const long p = xstacking_pixel(x, y);
                n += p >= 0 && (p & 0xff) > 150 && ((p >> 16) & 0xff) < 120;
            }
        return n;
    };
    EXPECT_TRUE(run_loop_until([&] { return blue_on_screen({355, 355, 50, 30}) > 20; }, 10000));
    EXPECT_EQ(blue_on_screen({300, 300, 60, 19}), 0);
    EXPECT_GT(blue_on_screen({305, 320, 50, 15}), 0);
    object_method(view, S("invis"));
    EXPECT_FALSE(component->isVisible());
    EXPECT_FALSE(component->isOnDesktop());
}

TEST_F(DeviceWindowTest, IterateVisitsEveryDeviceWindowWithAnOwner) {
    int seen = 0;
    object_method(window, S("iterate"), count_owners, &seen);
    EXPECT_EQ(seen, 1);
}

TEST_F(DeviceWindowTest, ItIsFilledOpaqueWithThePatchersBackground) {
    const t_jrgba half{0.2, 0.4, 0.6, 0.5};
    object_attr_setcolor(patcher, S("bgcolor"), &half);
    component->setSize(20, 20);
    const juce::Image image = component->createComponentSnapshot({0, 0, 20, 20}, false);
    const juce::Colour c = image.getPixelAt(5, 5);
    EXPECT_EQ(c.getAlpha(), 255);
    EXPECT_NEAR(c.getRed(), 51, 2);
    EXPECT_NEAR(c.getGreen(), 102, 2);
    EXPECT_NEAR(c.getBlue(), 153, 2);
}

// A host program's window on the display, as the native parent of a device.
struct HostWindow : juce::Component {
    HostWindow() {
        setOpaque(true);
        setBounds(300, 300, 400, 300);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::black); }
    void *handle() { return getPeer() ? getPeer()->getNativeHandle() : nullptr; }
};

// Shown in a host's window by the host's window id, the patcher is a device view of its own: the
// whole content area at the host's top left, inside the host on the screen.
TEST_F(DeviceWindowTest, ShowingAPatcherAsADeviceOfAHostsWindowMakesItsDeviceViewThere) {
    HostWindow host;
    ASSERT_TRUE(run_loop_until([&] { return host.handle() != nullptr; }, 10000));
    t_object *device = rovawind_showdevice(patcher, host.handle());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(object_attr_getlong(patcher, S("numviews")), 2);
    t_object *hosted = nullptr;
    object_method(device, S("getholder"), &hosted);
    RovaDeviceComponent *shown = rovawind_component(hosted);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(object_attr_getobj(hosted, S("windowhandle")), host.handle());
    EXPECT_TRUE(shown->isVisible());
    ASSERT_NE(shown->getContent(), nullptr);
    const juce::Rectangle<int> area = shown->getContent()->getBounds();
    EXPECT_EQ(area.getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(shown->getBounds(), area);
    // Box "a" (10, 10, 40, 20) shows its blue outline inside the host, below its top left.
    EXPECT_TRUE(run_loop_until(
        [&] {
            for (int x = 300; x < 400; ++x)
                for (int y = 300; y < 360; ++y) {
                    const long p = xstacking_pixel(x, y);
                    if (p >= 0 && (p & 0xff) > 150 && ((p >> 16) & 0xff) < 120) return true;
                }
            return false;
        },
        10000));
}

// A host that names no window of the display makes nothing: no view, no window, no X error.
TEST_F(DeviceWindowTest, AHostThatNamesNoWindowMakesNoDevice) {
    for (void *host : {static_cast<void *>(nullptr), reinterpret_cast<void *>(0x1fffffff)}) {
        EXPECT_EQ(rovawind_showdevice(patcher, host), nullptr) << host;
        EXPECT_EQ(object_attr_getlong(patcher, S("numviews")), 1) << host;
    }
    EXPECT_EQ(rovawind_showdevice(nullptr, nullptr), nullptr);
}

} // namespace
