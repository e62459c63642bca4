// VekTopLevelWindow: the toolkit window of a program window: its style, cascaded placement,
// title with the dirty mark, background, activation and the constrainer of its patcher area.
#include "ui/window/jwind_internal.h"

#include "runtime/host/platform_sysinfo_os.h"
#include "runtime/host/text.h"
#include "ui/placement/windowplacement.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr int kCascadeSlots = 6;
constexpr int kNoSlot = 127;
constexpr int kCascadeStep = 25;
// Titles come from documents: they are cut to this many bytes (on a character boundary).
constexpr size_t kTitleMax = 1024;

// The edge limits of one axis: pos and size of the window, child start and size, limits.
void clamp_axis(int &pos, int &size, int prevpos, int prevsize, int cpos, int csize, int minsize,
                int maxsize, bool lead, bool trail) {
    if (lead) {
        const int edge = cpos + (pos - prevpos);
        const int low = cpos + csize - maxsize;
        const int high = cpos + csize - minsize;
        const int clamped = edge < low ? low : (edge > high ? high : edge);
        pos += clamped - edge;
        size -= clamped - edge;
    }
    if (trail) {
        const int want = csize + (size - prevsize);
        const int clamped = want < minsize ? minsize : (want > maxsize ? maxsize : want);
        size += clamped - want;
    }
}

} // namespace

std::string jwind_bounded(const char *text, size_t max) {
    return text_bounded(text, max);
}

juce::BorderSize<int> jwind_framesize(juce::Component &window) {
    return windowplacement_frame(window);
}

unsigned char *jwind_cascadecounts() {
    static unsigned char counts[kCascadeSlots] = {};
    return counts;
}

void ChildComponentBoundsConstrainer::checkBounds(juce::Rectangle<int> &bounds,
                                                  const juce::Rectangle<int> &previous,
                                                  const juce::Rectangle<int> &, bool top, bool left,
                                                  bool bottom, bool right) {
    if (!child) return;
    const juce::Rectangle<int> c = child->getBounds();
    int x = bounds.getX(), w = bounds.getWidth(), y = bounds.getY(), h = bounds.getHeight();
    clamp_axis(x, w, previous.getX(), previous.getWidth(), c.getX(), c.getWidth(),
               getMinimumWidth(), getMaximumWidth(), left, right);
    clamp_axis(y, h, previous.getY(), previous.getHeight(), c.getY(), c.getHeight(),
               getMinimumHeight(), getMaximumHeight(), top, bottom);
    bounds = {x, y, w, h};
}

VekTopLevelWindow::VekTopLevelWindow(t_jwind *owning, t_object *ownerobject)
    : juce::DocumentWindow({}, juce::Colours::white, juce::DocumentWindow::allButtons, false),
      jwind(owning), owner(ownerobject) {
    setWantsKeyboardFocus(false);
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(false);
    setResizable(true, false);
    if (juce::Component *child = jwind_ownercomponent(owner, "patchercomponent")) {
        constrainer.child = child;
        setConstrainer(&constrainer);
    }
    constrainer.setSizeLimits(50, 50, 32768, 32768);
    setBounds(0, 0, 800, 600);
    addToDesktop(getDesktopWindowStyleFlags());
    jwind_zorder_add(this);
    cascade();
    rebuildTitle();
    updateBackground();
    if (jwind && jwind->wantsmenu) attachMenuBar();
}

VekTopLevelWindow::~VekTopLevelWindow() {
    cancelPendingUpdate();
    detachMenuBar();
    setKioskMode(false);
    jwind_zorder_remove(this);
    setVisible(false);
    releaseCascadeSlot();
    clearContentComponent();
    removeFromDesktop();
}

void VekTopLevelWindow::cascade() {
    unsigned char *counts = jwind_cascadecounts();
    int slot = 0;
    for (int i = 1; i < kCascadeSlots; ++i)
        if (counts[i] < counts[slot]) slot = i;
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::BorderSize<int> frame = jwind_framesize(*this);
    const int offset = kCascadeStep + kCascadeStep * slot;
    setTopLeftPosition(area.getX() + frame.getLeft() + offset,
                       area.getY() + frame.getTop() + offset);
    ++counts[slot];
    cascadeSlot = slot;
}

void VekTopLevelWindow::releaseCascadeSlot() {
    if (cascadeSlot == kNoSlot) return;
    unsigned char &count = jwind_cascadecounts()[cascadeSlot];
    if (count > 0) --count;
    cascadeSlot = kNoSlot;
}

int VekTopLevelWindow::getStyleWord() const {
    return getDesktopWindowStyleFlags() | (isFloating ? kStyleFloating : 0) |
           (hasNoTitleBar ? kStyleNoTitleBar : 0) | (isHud ? kStyleHud : 0);
}

// The program's bits become the toolkit's own: a floating window stays off the task bar (it is
// kept on top); one without title bar loses the title bar and its buttons. Heads-up changes
// nothing the peer sees.
int VekTopLevelWindow::getDesktopWindowStyleFlags() const {
    int style = juce::DocumentWindow::getDesktopWindowStyleFlags();
    if (isFloating) style &= ~juce::ComponentPeer::windowAppearsOnTaskbar;
    if (hasNoTitleBar)
        style &=
            ~(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton |
              juce::ComponentPeer::windowHasMinimiseButton |
              juce::ComponentPeer::windowHasMaximiseButton);
    return style;
}

void VekTopLevelWindow::beginBatch() {
    batching = true;
    recreateAsked = false;
}

void VekTopLevelWindow::endBatch() {
    batching = false;
    if (recreateAsked) recreate();
    recreateAsked = false;
}

void VekTopLevelWindow::setPatcherSizeLimits(int minw, int minh, int maxw, int maxh) {
    constrainer.setSizeLimits(minw, minh, maxw, maxh);
}

void VekTopLevelWindow::recreate() {
    if (batching) {
        recreateAsked = true;
        return;
    }
    if (!isOnDesktop()) return;
    const juce::Rectangle<int> bounds = getBounds();
    const bool wasVisible = isVisible();
    if (owner) object_method(owner, gensym("recreate_invis"));
    setVisible(false);
    detachMenuBar();
    removeFromDesktop();
    updateBackground();
    const bool native = !hasNoTitleBar && !isFullScreenWindow;
    setUsingNativeTitleBar(native);
    if (!native) setTitleBarHeight(0);
    setTitleBarButtonsRequired((wantsMinimiseButton ? minimiseButton : 0) |
                                   (wantsZoomButton ? maximiseButton : 0) |
                                   (wantsCloseButton ? closeButton : 0),
                               false);
    // Kept on top before the new peer is made, which takes the state from the window: set on a
    // peer already made, it would take the window off the desktop and make it a third time.
    setAlwaysOnTop(isFloating);
    addToDesktop(getDesktopWindowStyleFlags());
    if (isFloating) jwind_watchfloating();
    if (native && !isKioskMode() && jwind->wantsmenu) attachMenuBar();
    setVisible(wasVisible);
    if (owner) object_method(owner, gensym("recreate_vis"));
    // The new peer is made at the window's bounds; the window lays its title bar, menu bar and
    // content out again for its new frame. A window on the screen goes through a move of its
    // peer for that, which a hidden one, asked each time whether it is minimised, need not.
    if (!wasVisible) return resized();
    setBounds(bounds.expanded(1));
    setBounds(bounds);
}

// The toolkit's full-screen state of a window is the desktop's kiosk mode; its own
// "full screen" is what this program calls maximised (zoomed).
bool VekTopLevelWindow::isKioskMode() const {
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

void VekTopLevelWindow::setKioskMode(bool on) {
    if (on != isKioskMode())
        juce::Desktop::getInstance().setKioskModeComponent(on ? this : nullptr, false);
}

void VekTopLevelWindow::rebuildTitle() {
    t_symbol *title = owner ? object_attr_getsym(owner, gensym("title")) : nullptr;
    juce::String name =
        juce::String::fromUTF8(jwind_bounded(title ? title->s_name : "", kTitleMax).c_str());
    if (showsDirtyMark) name += "*";
    setName(name);
}

void VekTopLevelWindow::setDirtyMark(bool dirty) {
    if (dirty == showsDirtyMark) return;
    showsDirtyMark = dirty;
    juce::String name = getName();
    if (dirty) {
        name += "*";
    } else {
        const int star = name.lastIndexOfChar('*');
        if (star >= 0) name = name.substring(0, star);
    }
    setName(name);
}

juce::Colour VekTopLevelWindow::backgroundFromTarget() const {
    double rgba[4] = {1, 1, 1, 1};
    t_object *target = jwind ? jwind->commandtarget : nullptr;
    if (!target || object_attr_getdouble_array(target, gensym("bgcolor"), 4, rgba) != 4)
        return juce::Colours::white;
    return juce::Colour::fromFloatRGBA(static_cast<float>(rgba[0]), static_cast<float>(rgba[1]),
                                       static_cast<float>(rgba[2]), static_cast<float>(rgba[3]));
}

void VekTopLevelWindow::updateBackground() {
    juce::Colour colour = backgroundFromTarget();
    const bool keepsAlpha = hasNoTitleBar || isFullScreenWindow;
    if (!keepsAlpha) colour = colour.withAlpha(1.0f);
    setOpaque(colour.isOpaque());
    setBackgroundColour(colour);
}

void VekTopLevelWindow::paint(juce::Graphics &g) {
    juce::Colour colour = getBackgroundColour();
    if (!hasNoTitleBar && !isFullScreenWindow) colour = colour.withAlpha(1.0f);
    g.fillAll(colour);
    if (isOpaque() != backgroundFromTarget().isOpaque() && (hasNoTitleBar || isFullScreenWindow))
        triggerAsyncUpdate();
}

// The debugger output tells when the process's first window has painted whole, and the processor
// time taken by then (the start-up benchmark reads it).
void VekTopLevelWindow::paintOverChildren(juce::Graphics &) {
    static bool told = false;
    if (told) return;
    told = true;
    cpost("startup: first window painted after %.0f ms of processor time\n",
          platform_sysinfo::process_cpu_ms());
}

void VekTopLevelWindow::handleAsyncUpdate() {
    updateBackground();
}

// The content takes the window below its menu bar.
void VekTopLevelWindow::resized() {
    juce::DocumentWindow::resized();
    if (getWidth() != fittedWidth) fitMenuBar(getWidth());
    const juce::Component *bar = getMenuBarComponent();
    if (juce::Component *content = getContentComponent())
        content->setBounds(getLocalBounds().withTrimmedTop(bar ? bar->getBottom() : 0));
}

void VekTopLevelWindow::moved() {
    juce::DocumentWindow::moved();
    releaseCascadeSlot();
}

void VekTopLevelWindow::activate() {
    t_object *app = jwind_app();
    jwind->active = 1;
    if (app) object_attr_setobj(app, gensym("activewindow"), &jwind->ob);
    if (jwind->commandtarget && jwind_understands(jwind->commandtarget, gensym("activate")))
        object_method(jwind->commandtarget, gensym("activate"), static_cast<t_atom_long>(-1));
    if (app && !isFloating) object_attr_setobj(app, gensym("activenonfloatingwindow"), &jwind->ob);
    jwind_tellactivation(jwind, true);
    repaint();
}

void VekTopLevelWindow::activeWindowStatusChanged() {
    juce::DocumentWindow::activeWindowStatusChanged();
    jwind_appactivated(juce::Process::isForegroundProcess());
    if (isActiveWindow()) {
        activate();
        return;
    }
    jwind->active = 0;
    if (jwind->commandtarget && jwind_understands(jwind->commandtarget, gensym("activate")))
        object_method(jwind->commandtarget, gensym("activate"), static_cast<t_atom_long>(0));
    jwind_tellactivation(jwind, false);
    repaint();
}

void VekTopLevelWindow::broughtToFront() {
    juce::DocumentWindow::broughtToFront();
    jwind_zorder_add(this);
    if (!isActiveWindow()) {
        // Raising the window reports it brought to front again before the focus arrives.
        if (bringingToFront) return;
        const juce::ScopedValueSetter<bool> once(bringingToFront, true);
        toFront(true);
        return;
    }
    t_object *app = jwind_app();
    if (app && object_attr_getobj(app, gensym("activewindow")) != &jwind->ob) activate();
}

// The window manager's close command reaches a window without close button too; it does nothing.
void VekTopLevelWindow::closeButtonPressed() {
    if (wantsCloseButton) jwind_close(jwind);
}
