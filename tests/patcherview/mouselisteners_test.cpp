// patcher view mouse listener tests: a client that asked the view for its mouse hears the
// patcher component's events, injected through the window's peer, in canvas coordinates.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcherview/patchercomponent.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"

using namespace canvastest;

namespace {

// The handler fills this by position in a braces list, so the order of the fields must match the
// order there.
struct MouseHeard {
    std::string selector;
    t_object *view;
    double x, y;
    t_atom_long modifiers;
    double wheelX, wheelY;
};

// A client object that writes down every mouse message it receives.
struct MouseClient {
    // The object header must come first, because the runtime's object pointer is cast straight to
    // this struct. The log is a pointer to a vector owned by the test, since object_alloc runs no
    // C++ constructor; the vector has to outlive the client.
    t_object ob;
    std::vector<MouseHeard> *heard;
};

// The selector is not among the arguments a handler gets, so it is built in as a template
// argument, giving one function per message. The parameter list must match what the view sends, as
// the untyped ATOM_CCALL registration lets no compiler check it.
template <const char *Name>
void *mouseclient_hear(MouseClient *x, t_object *view, double cx, double cy, t_atom_long mods,
                       double wx, double wy) {
    if (x->heard) x->heard->push_back({Name, view, cx, cy, mods, wx, wy});
    return nullptr;
}

// A string literal cannot be a template argument, so the names are arrays with static storage.
// Each one serves both as the handler's argument and as the message name, which keeps the two from
// drifting apart.
constexpr char kMove[] = "mousemove", kEnter[] = "mouseenter", kLeave[] = "mouseleave",
               kDown[] = "mousedown", kDrag[] = "mousedrag", kUp[] = "mouseup",
               kDouble[] = "mousedoubleclick", kWheel[] = "mousewheel";

MouseClient *new_mouseclient(std::vector<MouseHeard> *heard) {
    // The static initialiser registers the class on the first call, and later clients, such as the
    // second one in the removal test, reuse it. There is no constructor or free method: instances
    // are allocated directly and own nothing.
    static t_class *c = [] {
        t_class *k = class_new("mltest_client", nullptr, nullptr, sizeof(MouseClient), nullptr, 0);
        class_addmethod(k, as_method(mouseclient_hear<kMove>), kMove, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kEnter>), kEnter, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kLeave>), kLeave, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kDown>), kDown, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kDrag>), kDrag, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kUp>), kUp, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kDouble>), kDouble, ATOM_CCALL, 0);
        class_addmethod(k, as_method(mouseclient_hear<kWheel>), kWheel, ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<MouseClient *>(object_alloc(c));
    x->heard = heard;
    return x;
}

// The integer result comes back in a pointer. Going through the pointer-sized signed type keeps
// the sign, so a returned -1 compares equal to -1.
t_atom_long view_call(t_object *view, const char *selector, void *client) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(view, gensym(selector), client)));
}

class MouseListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        view = show_view(patcher);
        pc = &patchercomponent(view);
        // Events are injected through the window's peer, so the window has to be up first; the
        // wait gives up after 5000 ms.
        ASSERT_TRUE(run_loop_until([this] { return pc->isShowing(); }, 5000));
        // The client is made but not yet added as a listener. Tests add it themselves, which lets
        // the removal test start with a client the view doesn't know.
        client = new_mouseclient(&heard);
    }
    void TearDown() override {
        // The modifiers are a global of JUCE, and a Ctrl or button left in them would leak into
        // the next test.
        juce::ModifierKeys::currentModifiers = {};
        // The patcher goes while the client may still be listening, so the client must stay alive
        // until after it.
        object_free(patcher);
        object_free(&client->ob);
    }

    // A mouse event of the display's pointer at the point of the patcher component.
    void inject(juce::Point<int> at, juce::ModifierKeys mods) {
        // The global modifiers are set to the same value as the event's, so code that reads either
        // one sees the same keys and buttons.
        juce::ModifierKeys::currentModifiers = mods;
        // The peer takes positions relative to its window, which match the component's as long as
        // the component sits at the window's origin.
        pc->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                        at.toFloat(), mods, juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
    }
    void click(juce::Point<int> at, juce::ModifierKeys mods) {
        // A press is the same position with the left button added, and the release is the event
        // without it. Other modifiers are held through both.
        inject(at, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
        inject(at, mods);
    }
    std::vector<std::string> selectors() const {
        std::vector<std::string> out;
        for (const MouseHeard &h : heard)
            out.push_back(h.selector);
        return out;
    }
    // The pointer leads into the log, so it is valid until the log is cleared or grows with
    // another event. It is null when no such message came.
    const MouseHeard *first(const std::string &selector) const {
        for (const MouseHeard &h : heard)
            if (h.selector == selector) return &h;
        return nullptr;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
    MouseClient *client = nullptr;
    std::vector<MouseHeard> heard;
};

TEST_F(MouseListenerTest, APressArrivesInCanvasCoordinatesAtEveryZoom) {
    ASSERT_EQ(view_call(view, "addmouselistener", client), 0);
    const struct {
        double zoom;
        // These are the pixel (10, 20) divided by the zoom: at 2.0 it is (5, 10), at 0.5 it is
        // (20, 40).
        double x, y;
    } cases[] = {{1.0, 10, 20}, {2.0, 5, 10}, {0.5, 20, 40}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        pc->setZoom(c.zoom);
        pc->scrollTo(0, 0, false);
        // The canvas point at the component's corner is read back after zooming and scrolling and
        // added to the expected values, so the test does not assume that it is (0, 0).
        const juce::Point<double> origin = pc->componentToCanvas({0, 0}, *pc);
        // Without clearing, first() would find the press of the previous zoom.
        heard.clear();
        click(juce::Point<int>(10, 20), {});
        const MouseHeard *down = first("mousedown");
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(down->view, view);
        EXPECT_DOUBLE_EQ(down->x, origin.x + c.x);
        EXPECT_DOUBLE_EQ(down->y, origin.y + c.y);
        EXPECT_EQ(down->wheelX, 0.0);
        EXPECT_EQ(down->wheelY, 0.0);
        ASSERT_NE(first("mouseup"), nullptr);
    }
}

TEST_F(MouseListenerTest, APressWithCtrlCarriesTheCommandAndControlBits) {
    ASSERT_EQ(view_call(view, "addmouselistener", client), 0);
    click({30, 30}, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    const MouseHeard *down = first("mousedown");
    ASSERT_NE(down, nullptr);
    // 5 is 4 + 1, and comparing the masked value with 5 demands both bits; a mere test for
    // non-zero would pass with one of them.
    EXPECT_EQ(down->modifiers & 5, 5);
    EXPECT_EQ(down->modifiers & 512, 0);
}

TEST_F(MouseListenerTest, TheWheelCarriesBothIncrements) {
    ASSERT_EQ(view_call(view, "addmouselistener", client), 0);
    juce::MouseWheelDetails wheel{};
    // Both values are exact in binary, so widening them from float to double loses nothing. Their
    // different sizes and signs would reveal swapped axes or a flipped direction.
    wheel.deltaX = 0.25f;
    wheel.deltaY = -0.5f;
    pc->getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, {40.0f, 40.0f},
                                    juce::Time::currentTimeMillis(), wheel);
    const MouseHeard *w = first("mousewheel");
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(w->wheelX, 0.25);
    EXPECT_DOUBLE_EQ(w->wheelY, -0.5);
}

TEST_F(MouseListenerTest, MovingPressingAndDraggingSendTheirOwnMessages) {
    ASSERT_EQ(view_call(view, "addmouselistener", client), 0);
    inject({50, 50}, {});
    inject({60, 50}, {});
    // The button goes down without a move, then the pointer moves with it held, which makes a
    // drag, and the last event lets go at the same place.
    inject({60, 50}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    inject({80, 70}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    inject({80, 70}, {});
    const std::vector<std::string> s = selectors();
    // Presence is checked, not order or number, since extra moves may come in between.
    for (const char *name : {"mouseenter", "mousemove", "mousedown", "mousedrag", "mouseup"})
        EXPECT_NE(std::find(s.begin(), s.end(), name), s.end()) << name;
    const MouseHeard *drag = first("mousedrag");
    const MouseHeard *down = first("mousedown");
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(down, nullptr);
    // The pointer went from x 60 to x 80. Taking the difference cancels the canvas origin.
    EXPECT_DOUBLE_EQ(drag->x - down->x, 20.0);
}

TEST_F(MouseListenerTest, RemovingAClientSilencesOnlyThatClient) {
    std::vector<MouseHeard> otherHeard;
    MouseClient *other = new_mouseclient(&otherHeard);
    // The rows run in order on one view, and a result depends on the rows before it: removing the
    // client gives -1, then 0 once it has been added, then -1 again. Null is refused for both
    // selectors.
    const struct {
        const char *selector;
        void *client;
        t_atom_long result;
    } calls[] = {
        {"removemouselistener", client, -1}, // nothing added yet
        {"addmouselistener", nullptr, -1},   {"addmouselistener", client, 0},
        {"addmouselistener", other, 0},      {"removemouselistener", nullptr, -1},
        {"removemouselistener", client, 0},  {"removemouselistener", client, -1}, // already gone
    };
    for (const auto &c : calls)
        EXPECT_EQ(view_call(view, c.selector, c.client), c.result)
            << c.selector << (c.client ? " a client" : " none");
    // After the table the second client is the one still registered, so it hears this press and
    // the first does not.
    click({30, 30}, {});
    EXPECT_EQ(first("mousedown"), nullptr);
    bool otherHeardDown = false;
    for (const MouseHeard &h : otherHeard)
        otherHeardDown |= h.selector == "mousedown";
    EXPECT_TRUE(otherHeardDown);
    // The view lets go of the remaining listener when it goes.
    object_free(patcher);
    // TearDown frees the patcher, so a new one takes the place of the one just freed.
    patcher = new_patcher();
    // The second client is freed after the view it listened to, and while its log is still in
    // scope.
    object_free(&other->ob);
}

} // namespace
