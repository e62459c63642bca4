// desktop windows: borderless windows that their owner paints through a drawing context and
// handles by messages, fading in and out on a timer that reads the millisecond counter.
#include "graphics/jdesktopui.h"

#include "graphics/framepump.h"
#include "graphics/jkeyboard.h"
#include "runtime/host/nativecall.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using paint_fn = void *(*)(t_object *, t_jdesktopui *);
using hittest_fn = void *(*)(t_object *, t_jdesktopui *, t_atom_long, t_atom_long);
using mouse_fn = void *(*)(t_object *, t_jdesktopui *, double, double, t_atom_long, double, double);

// Only sets how often a fade is redrawn. The opacity comes from the clock, so a late or skipped
// step does not lengthen the fade.
constexpr int kFadeInterval = 33; // milliseconds between fade steps
// A temporary window that ignores key presses: no title bar, no taskbar entry.
constexpr int kDesktopStyle =
    juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses;

juce::uint32 now() {
    return juce::Time::getMillisecondCounter();
}

// Truncates towards zero: 10.9 becomes 10 and -0.5 becomes 0.
int pixel(double v) {
    return static_cast<int>(v);
}

// The owner's method for the selector; null when it has none (or only the shared empty one).
method owner_method(t_object *owner, const char *selector) {
    // The shared empty methods count as no method, so that callers take their own fallback, such
    // as the component's hit test, instead of the answer of a stub.
    method m = owner ? object_getmethod(owner, gensym(selector)) : nullptr;
    return m == as_method(method_false) || m == as_method(nullfn) ? nullptr : m;
}

} // namespace

// The opacity starts at 1 so that a window shown without a fade paints fully opaque; both fade
// times start at 0, which means no fades until jdesktopui_setfadetimes.
DesktopUIComponent::DesktopUIComponent(t_object *windowowner, t_atom_long windowflags)
    : owner(windowowner), flags(windowflags), fadeInTime(0), fadeOutTime(0),
      currentGraphics(nullptr), alpha(1.0f), fadingIn(0.0f), fadeEndTime(0) {}

DesktopUIComponent::~DesktopUIComponent() {
    stopTimer();
    // The timers belong to their makers and may outlive the window. Clearing their pointer keeps a
    // later timer destructor from calling removeTimer on a window that is gone.
    for (DesktopUITimer *timer : timers) {
        timer->stopTimer();
        timer->window = nullptr;
    }
}

void DesktopUIComponent::send(const char *selector, const juce::MouseEvent &e, double dx,
                              double dy) {
    method m = owner_method(owner, selector);
    if (!m) return;
    const t_atom_long modifiers = jkeyboard_convertmodifiers(jkeyboard_withcapslock(e.mods), 0);
    // The downcast holds because jdesktopui_new builds each window as a _jdesktopui; a plain
    // DesktopUIComponent must not get here. Only the wheel passes dx and dy other than 0.
    method_as<mouse_fn>(m)(owner, static_cast<_jdesktopui *>(this), e.x, e.y, modifiers, dx, dy);
}

void DesktopUIComponent::mouseMove(const juce::MouseEvent &e) {
    send("mousemove", e, 0, 0);
}
void DesktopUIComponent::mouseEnter(const juce::MouseEvent &e) {
    send("mouseenter", e, 0, 0);
}
void DesktopUIComponent::mouseExit(const juce::MouseEvent &e) {
    send("mouseleave", e, 0, 0);
}
void DesktopUIComponent::mouseDown(const juce::MouseEvent &e) {
    send("mousedown", e, 0, 0);
}
void DesktopUIComponent::mouseDrag(const juce::MouseEvent &e) {
    send("mousedrag", e, 0, 0);
}
void DesktopUIComponent::mouseUp(const juce::MouseEvent &e) {
    send("mouseup", e, 0, 0);
}

void DesktopUIComponent::mouseDoubleClick(const juce::MouseEvent &e) {
    send("mousedoubleclick", e, 0, 0);
}

void DesktopUIComponent::mouseWheelMove(const juce::MouseEvent &e,
                                        const juce::MouseWheelDetails &w) {
    send("mousewheel", e, w.deltaX, w.deltaY);
}

bool DesktopUIComponent::hitTest(int x, int y) {
    method m = owner_method(owner, "hittest");
    if (!m) return juce::Component::hitTest(x, y);
    // The owner's result is read as a truth value: null means that the point misses the window.
    return method_as<hittest_fn>(m)(owner, static_cast<_jdesktopui *>(this), x, y) != nullptr;
}

void DesktopUIComponent::paint(juce::Graphics &g) {
    const juce::AffineTransform identity;
    // Set before the owner is called, because its paint method fetches the context through
    // jdesktopui_get_jgraphics. The context is destroyed below, so the owner must not keep it past
    // its method.
    currentGraphics = jgraphics_create_for_graphics(&g, &identity, getWidth(), getHeight());
    if (method m = owner_method(owner, "paint")) {
        g.setOpacity(alpha);
        method_as<paint_fn>(m)(owner, static_cast<_jdesktopui *>(this));
    }
    jgraphics_destroy(currentGraphics);
    currentGraphics = nullptr;
}

void DesktopUIComponent::timerCallback() {
    const juce::uint32 t = now();
    // The comparison comes first because the times are unsigned: once the end has passed, the
    // subtraction would wrap to a huge remainder.
    const float remaining = fadeEndTime > t ? static_cast<float>(fadeEndTime - t) : 0.0f;
    // A fade time set to 0 during the fade ends it at once.
    const t_atom_long length = fadingIn == 0.0f ? fadeOutTime : fadeInTime;
    // The share of the fade still to run. With a length of 300 and 100 ms left it is about 0.33,
    // so a fade-out stands at opacity 0.33 and a fade-in at 0.67. A length of 0 gives 0, the end
    // of either fade.
    const float part = length > 0 ? remaining / static_cast<float>(length) : 0.0f;
    alpha = fadingIn == 0.0f ? part : 1.0f - part;
    // Reaching 0 is how a fade-out ends: the window is hidden, and the timer stopped so that it
    // does not go on firing for a hidden window.
    if (alpha == 0.0f) {
        setVisible(false);
        stopTimer();
        return;
    }
    repaint();
    if (alpha == 1.0f) stopTimer(); // a finished fade-in: nothing changes any more
}

void DesktopUIComponent::fadeIn() {
    fadingIn = 1.0f;
    float remaining = 1.0f;
    if (isVisible()) {
        if (alpha == 1.0f) return;
        // Shortens a fade-in that starts part way. At opacity 0.25 with a fade-in time of 400,
        // remaining is 0.75 and the end lies 300 ms ahead; timerCallback then starts from 1 -
        // 300/400 = 0.25, without a jump.
        if (alpha > 0.0f && alpha < 1.0f) remaining = 1.0f - alpha;
        repaint();
    } else {
        // Cleared before the window shows, else its first paint would use the opacity left from
        // before, which is 1 in a new window.
        alpha = 0.0f;
        setVisible(true);
    }
    fadeEndTime = now() + static_cast<juce::uint32>(static_cast<float>(fadeInTime) * remaining);
    startTimer(kFadeInterval);
}

void DesktopUIComponent::fadeOut() {
    fadingIn = 0.0f;
    fadeEndTime = now() + static_cast<juce::uint32>(fadeOutTime);
    startTimer(kFadeInterval);
    repaint();
}

void DesktopUIComponent::addTimer(DesktopUITimer *timer) {
    timers.add(timer);
}

void DesktopUIComponent::removeTimer(DesktopUITimer *timer) {
    timers.removeAllInstancesOf(timer);
}

DesktopUITimer::DesktopUITimer(DesktopUIComponent *timerwindow, t_symbol *timerselector)
    : window(timerwindow), selector(timerselector) {}

// The window is null when it went first; otherwise it must drop its pointer to this timer, which
// its destructor would follow.
DesktopUITimer::~DesktopUITimer() {
    if (window) window->removeTimer(this);
}

void DesktopUITimer::timerCallback() {
    // A timer that outlives its window can still be started by its maker, and then fires without
    // sending anything.
    if (window && window->owner && selector)
        object_method(window->owner, selector, static_cast<_jdesktopui *>(window), this,
                      static_cast<t_ptr_int>(argument));
}

DesktopUITimer *jdesktopui_createtimer(t_jdesktopui *dui, t_symbol *selector) {
    if (!dui) return nullptr;
    auto *timer = new DesktopUITimer(dui, selector);
    // The constructor does not register the timer, so this call is needed for the window to stop
    // it and clear its pointer when it goes.
    dui->addTimer(timer);
    return timer;
}

t_jdesktopui *jdesktopui_new(t_object *owner, t_atom_long flags, t_rect rect) {
    auto *dui = new (std::nothrow) _jdesktopui(owner, flags);
    if (!dui) return nullptr;
    // Comes before addToDesktop, which reads the opacity setting when it makes the native window;
    // the fades need one that can be seen through.
    dui->setOpaque(false);
    dui->addToDesktop(kDesktopStyle);
    // The window has its place now but stays hidden, as new toolkit components are, until
    // jdesktopui_setvisible.
    dui->setBounds(pixel(rect.x), pixel(rect.y), pixel(rect.width), pixel(rect.height));
    framepump_request(); // the pump watches the new window from its first frame
    return dui;
}

void jdesktopui_destroy(t_jdesktopui *dui) {
    delete dui;
}

void jdesktopui_setvisible(t_jdesktopui *dui, t_atom_long way) {
    if (!dui) return;
    // Each direction looks at its own time: with a fade-in of 200 and a fade-out of 0 the window
    // appears over 200 ms and vanishes at once.
    if (way && dui->fadeInTime)
        dui->fadeIn();
    else if (!way && dui->fadeOutTime)
        dui->fadeOut();
    else
        dui->setVisible(way != 0);
}

void jdesktopui_setalwaysontop(t_jdesktopui *dui, t_atom_long way) {
    if (dui) dui->setAlwaysOnTop(way != 0);
}

void jdesktopui_setrect(t_jdesktopui *dui, t_rect rect) {
    if (dui) dui->setBounds(pixel(rect.x), pixel(rect.y), pixel(rect.width), pixel(rect.height));
}

void jdesktopui_getrect(t_jdesktopui *dui, t_rect *rect) {
    if (!rect) return;
    *rect = t_rect{0, 0, 0, 0};
    if (!dui) return;
    // Screen coordinates, whole pixels: fractions given to jdesktopui_setrect do not come back.
    const juce::Rectangle<int> r = dui->getScreenBounds();
    *rect = t_rect{static_cast<double>(r.getX()), static_cast<double>(r.getY()),
                   static_cast<double>(r.getWidth()), static_cast<double>(r.getHeight())};
}

void jdesktopui_setposition(t_jdesktopui *dui, t_pt pt) {
    if (dui) dui->setTopLeftPosition(pixel(pt.x), pixel(pt.y));
}

void jdesktopui_setfadetimes(t_jdesktopui *dui, t_atom_long fade_in_ms, t_atom_long fade_out_ms) {
    if (!dui) return;
    // A running fade reads these at its next step while its end time stays: with 100 ms left,
    // raising the length from 200 to 400 moves the remaining share from 0.5 to 0.25.
    dui->fadeInTime = fade_in_ms;
    dui->fadeOutTime = fade_out_ms;
}

t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *dui) {
    return dui ? dui->currentGraphics : nullptr;
}

void jdesktopui_redraw(t_jdesktopui *dui) {
    if (dui) dui->repaint();
}

void jdesktopui_redrawrect(t_jdesktopui *dui, t_rect rect) {
    if (dui) dui->repaint(pixel(rect.x), pixel(rect.y), pixel(rect.width), pixel(rect.height));
}
