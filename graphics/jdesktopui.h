// jdesktopui.h: the desktop window component and its timers, for the widget kit's floating
// pieces, which fade windows in and make timers directly.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_jdesktopui.h"

class DesktopUITimer;

// A borderless desktop window that its owner paints and handles by messages.
class DesktopUIComponent : public juce::Component, public juce::Timer {
  public:
    DesktopUIComponent(t_object *windowowner, t_atom_long windowflags);
    // Stops the fade timer and every timer made for the window, which forget it.
    ~DesktopUIComponent() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &g) override;
    // One step of a running fade: the opacity follows the millisecond counter.
    void timerCallback() override;

    // Starts a fade-in from the opacity reached (nothing when already shown at full opacity).
    void fadeIn();
    // Starts a fade-out from full opacity; the window hides when it ends.
    void fadeOut();
    // Adds a timer to those the window stops when it goes.
    void addTimer(DesktopUITimer *timer);
    // Forgets a timer that is being deleted.
    void removeTimer(DesktopUITimer *timer);

    t_object *owner;
    t_atom_long flags;            // kept, not interpreted
    t_atom_long fadeInTime;       // milliseconds; 0 shows at once
    t_atom_long fadeOutTime;      // milliseconds; 0 hides at once
    t_jgraphics *currentGraphics; // the paint's context; null outside a paint
    float alpha;
    float fadingIn; // 1.0 while the last fade started was a fade-in
    juce::uint32 fadeEndTime;
    juce::Array<DesktopUITimer *> timers;

  private:
    void send(const char *selector, const juce::MouseEvent &e, double dx, double dy);
};

// A timer of a desktop window that sends its selector to the window's owner with the window,
// itself and its argument. Its maker starts, stops and deletes it.
class DesktopUITimer : public juce::Timer {
  public:
    DesktopUITimer(DesktopUIComponent *timerwindow, t_symbol *timerselector);
    ~DesktopUITimer() override;
    void timerCallback() override;

    DesktopUIComponent *window; // null once the window is gone
    t_symbol *selector;
    t_atom_long argument = 0;
};

// The exported window record is the component itself.
struct _jdesktopui final : public DesktopUIComponent {
    using DesktopUIComponent::DesktopUIComponent;
};

// A new timer of the window (not started), or null for a null window.
DesktopUITimer *jdesktopui_createtimer(t_jdesktopui *dui, t_symbol *selector);
