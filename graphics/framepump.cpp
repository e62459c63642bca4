// frame pump: paints the windows' pending areas frame by frame while they change, in place of the
// toolkit's per-window frame timers, and relays the windows' mouse events to listeners that would
// otherwise need the toolkit's polled global mouse listeners.
// The toolkit declares its X11 window system only on request: the pump takes a window's finished
// shared-memory paints through it before painting the window, as the window's frame timer does.
// This file builds alone (not in a batch), so that the request reaches the toolkit's header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "graphics/framepump.h"

#include <algorithm>
#include <atomic>
#include <vector>

// The toolkit's X11 windows call these components back on every exposure of the window (its own
// OpenGL code uses them to repaint its contexts); the pump hears the exposures through them.
namespace juce {
void juce_LinuxAddRepaintListener(ComponentPeer *peer, Component *dummy);
void juce_LinuxRemoveRepaintListener(ComponentPeer *peer, Component *dummy);
} // namespace juce

namespace {

// A display whose refresh rate reads below zero gives its windows no frame timer: the toolkit
// starts a window's timer at the rate of the display the window is on, and stops it for a rate
// below zero (it takes 100 frames a second when the display tells none).
constexpr double kNoFrameRate = -1.0;

// Lets the component's repaints wake the pump. It keeps no image: painting goes on as without it.
class RepaintWatch : public juce::CachedComponentImage {
  public:
    explicit RepaintWatch(juce::Component &c) : owner(c) {}
    void paint(juce::Graphics &g) override { owner.paintEntireComponent(g, false); }
    bool invalidateAll() override {
        framepump_request();
        return true;
    }
    bool invalidate(const juce::Rectangle<int> &) override {
        framepump_request();
        return true;
    }
    void releaseResources() override {}

  private:
    juce::Component &owner;
};

// Called back by the windows on every exposure.
struct ExposeWatch : juce::Component {
    void handleCommandMessage(int) override { framepump_request(); }
};

// The toolkit keeps each text editor's mouse-press listener in a private member; an explicit
// instantiation may name it, and hands its address to this function.
const void *framepump_editorlistener(const juce::TextEditor &editor);
template <auto Member> struct FramepumpEditorListener {
    friend const void *framepump_editorlistener(const juce::TextEditor &editor) {
        return &(editor.*Member);
    }
};
template struct FramepumpEditorListener<&juce::TextEditor::globalMouseListener>;

// The listeners of framepump_addmouselistener (main thread).
std::vector<juce::MouseListener *> g_mouselisteners;

bool pump_haslistener(juce::MouseListener *l) {
    return std::find(g_mouselisteners.begin(), g_mouselisteners.end(), l) != g_mouselisteners.end();
}

// Every mouse event of a watched window wakes the pump and goes on to the listeners (a double
// click comes as its presses and releases too).
class MouseRelay : public juce::MouseListener {
  public:
    using Event = juce::MouseEvent;
    void mouseMove(const Event &e) override { relay(&MouseListener::mouseMove, e); }
    void mouseEnter(const Event &e) override { relay(&MouseListener::mouseEnter, e); }
    void mouseExit(const Event &e) override { relay(&MouseListener::mouseExit, e); }
    void mouseDown(const Event &e) override { relay(&MouseListener::mouseDown, e); }
    void mouseDrag(const Event &e) override { relay(&MouseListener::mouseDrag, e); }
    void mouseUp(const Event &e) override { relay(&MouseListener::mouseUp, e); }
    void mouseWheelMove(const Event &e, const juce::MouseWheelDetails &w) override {
        relay(&MouseListener::mouseWheelMove, e, w);
    }

  private:
    // A listener may add or remove listeners: the call goes to those there when it began that
    // are still there.
    template <typename... Params, typename... Args>
    void relay(void (juce::MouseListener::*method)(Params...), const Args &...args) {
        framepump_request();
        const std::vector<juce::MouseListener *> called = g_mouselisteners;
        for (juce::MouseListener *l : called)
            if (pump_haslistener(l)) (l->*method)(args...);
    }
};

// Focus moving between windows marks a new or newly fronted window.
struct FocusWatch : juce::FocusChangeListener {
    void globalFocusChanged(juce::Component *) override { framepump_request(); }
};

// A window the pump watches, known by its peer's number (never reused).
struct Watched {
    juce::uint32 peer;
    juce::Component::SafePointer<juce::Component> component;
};

class Pump : public juce::Timer {
  public:
    ExposeWatch expose;
    MouseRelay relay;
    FocusWatch focus;
    std::vector<Watched> watched;
    std::atomic<bool> requested{false}; // since the last frame began
    std::atomic<bool> running{false};

    void timerCallback() override;
};

std::atomic<Pump *> g_pump{nullptr};

juce::Displays &pump_displays() {
    // The toolkit hands out its display list read-only; the list is its own, changeable object.
    return const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays());
}

// Again after each sweep: the list is made anew when the displays change.
void pump_quietdisplays() {
    for (juce::Displays::Display &d : pump_displays().displays)
        d.verticalFrequencyHz = kNoFrameRate;
}

bool pump_watches(const Pump &pump, juce::uint32 peer) {
    return std::any_of(pump.watched.begin(), pump.watched.end(),
                       [peer](const Watched &w) { return w.peer == peer; });
}

bool pump_peerlives(juce::uint32 peer) {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer::getPeer(i)->getUniqueID() == peer) return true;
    return false;
}

void pump_watch(Pump &pump, juce::ComponentPeer &peer) {
    juce::Component &c = peer.getComponent();
    juce::juce_LinuxAddRepaintListener(&peer, &pump.expose);
    if (c.getCachedComponentImage() == nullptr) c.setCachedComponentImage(new RepaintWatch(c));
    c.addMouseListener(&pump.relay, true);
    pump.watched.push_back({peer.getUniqueID(), &c});
}

void pump_unwatch(Pump &pump, const Watched &w) {
    juce::Component *c = w.component.getComponent();
    if (c == nullptr) return;
    c->removeMouseListener(&pump.relay);
    if (dynamic_cast<RepaintWatch *>(c->getCachedComponentImage()))
        c->setCachedComponentImage(nullptr);
    if (juce::ComponentPeer *peer = c->getPeer(); peer && peer->getUniqueID() == w.peer)
        juce::juce_LinuxRemoveRepaintListener(peer, &pump.expose);
}

// Watches the new windows and forgets the gone ones; true when a window was new.
bool pump_sweep(Pump &pump) {
    pump_quietdisplays();
    auto gone = [](const Watched &w) { return !pump_peerlives(w.peer); };
    pump.watched.erase(std::remove_if(pump.watched.begin(), pump.watched.end(), gone),
                       pump.watched.end());
    bool found = false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        if (pump_watches(pump, peer->getUniqueID())) continue;
        pump_watch(pump, *peer);
        found = true;
    }
    return found;
}

// Paints each window's pending areas, as its frame timer would: a window whose last paint has not
// reached the display yet paints once it has (its completion may wait in the display connection's
// queue, which only the toolkit's own reading would empty). True while a paint is outstanding.
bool pump_paintall() {
    juce::XWindowSystem *x11 = juce::XWindowSystem::getInstanceWithoutCreating();
    bool outstanding = false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
        if (x11) x11->processPendingPaintsForWindow(window);
        peer->performAnyPendingRepaintsNow();
        if (x11 && x11->getNumPaintsPendingForWindow(window) > 0) outstanding = true;
    }
    return outstanding;
}

// A frame with nothing requested since the last and no paint outstanding is the last. A request
// that comes while the pump stops either finds it stopped and starts it, or is seen by the second
// look.
void Pump::timerCallback() {
    requested.store(false);
    pump_sweep(*this);
    if (pump_paintall() || requested.load()) return;
    running.store(false);
    stopTimer();
    if (requested.load() && !running.exchange(true)) startTimer(kFramePumpFrameMs);
}

} // namespace

void framepump_install() {
    if (g_pump.load()) return;
    auto *pump = new Pump;
    juce::Desktop::getInstance().addFocusChangeListener(&pump->focus);
    for (juce::MouseListener *l : g_mouselisteners)
        juce::Desktop::getInstance().removeGlobalMouseListener(l);
    g_pump.store(pump);
    pump_sweep(*pump);
    framepump_request();
}

void framepump_uninstall() {
    Pump *pump = g_pump.exchange(nullptr);
    if (!pump) return;
    pump->stopTimer();
    for (const Watched &w : pump->watched)
        pump_unwatch(*pump, w);
    juce::Desktop::getInstance().removeFocusChangeListener(&pump->focus);
    for (juce::MouseListener *l : g_mouselisteners)
        juce::Desktop::getInstance().addGlobalMouseListener(l);
    pump_displays().refresh();
    delete pump;
}

bool framepump_installed() {
    return g_pump.load() != nullptr;
}

void framepump_request() {
    Pump *pump = g_pump.load();
    if (!pump) return;
    pump->requested.store(true);
    if (!pump->running.exchange(true)) pump->startTimer(kFramePumpFrameMs);
}

void framepump_sweep() {
    Pump *pump = g_pump.load();
    if (pump && pump_sweep(*pump)) framepump_request();
}

bool framepump_running() {
    Pump *pump = g_pump.load();
    return pump && pump->running.load();
}

void framepump_addmouselistener(juce::MouseListener *listener) {
    if (pump_haslistener(listener)) return;
    g_mouselisteners.push_back(listener);
    if (!g_pump.load()) juce::Desktop::getInstance().addGlobalMouseListener(listener);
}

void framepump_removemouselistener(juce::MouseListener *listener) {
    if (!pump_haslistener(listener)) return;
    std::erase(g_mouselisteners, listener);
    if (!g_pump.load()) juce::Desktop::getInstance().removeGlobalMouseListener(listener);
}

void framepump_quieteditor(juce::TextEditor &editor) {
    // The listener's class derives from the mouse listener alone, which is where it starts.
    const void *listener = framepump_editorlistener(editor);
    juce::Desktop::getInstance().removeGlobalMouseListener(
        const_cast<juce::MouseListener *>(static_cast<const juce::MouseListener *>(listener)));
}
