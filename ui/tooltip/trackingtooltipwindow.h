// trackingtooltipwindow.h: the program's one tooltip window. It shows the tip of the component
// under the mouse once the mouse has rested there, and shows a component's tip at once when
// asked (a box whose hint follows the mouse). Suppressed, it leaves showing and hiding to those
// requests. It polls the mouse only from a mouse event of a program window until the mouse rests
// with no tip waiting. Its delays read the program's millisecond clock (uiclock), so tests step
// them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TrackingTooltipWindow : public juce::Component, public juce::Timer {
  public:
    static constexpr int kDefaultDelayMs = 700; // the mouse rests this long before a tip shows
    static constexpr int kPollMs = 123;
    static constexpr juce::uint32 kRecentHideMs =
        500;                                   // a new tip this soon after one shows at once
    static constexpr float kQuickMove = 12.0f; // pixels between polls that restart the wait

    explicit TrackingTooltipWindow(int delayMs = kDefaultDelayMs);
    ~TrackingTooltipWindow() override;

    // Shows the text beside the screen point, at once.
    void displayTip(juce::Point<int> screenPosition, const juce::String &text);
    // Hides the tip when it shows.
    void hideTip();
    // The text shown, empty while hidden.
    const juce::String &getTipShowing() const { return tipShowing; }
    // Suppressed, the window neither shows nor hides tips by itself.
    void setSuppressed(bool suppress) { suppressed = suppress; }
    bool isSuppressed() const { return suppressed; }
    void setMillisecondsBeforeTipAppears(int ms) { delayMs = ms; }

    // The component the desktop finds at the mouse; box components accept any point of their box
    // while it looks, whether or not they take clicks.
    virtual juce::Component *getComponentUnderMouse();
    // Whether the window may show, and hide, a tip by itself: yes unless suppressed.
    virtual bool canShowTip();
    virtual bool canHideTip();
    // The component's tip: its tooltip text when it is a tooltip client, the program is in front,
    // no mouse button is down and no modal component blocks it; else empty.
    virtual juce::String getTipFor(juce::Component &component);

    // True while a tooltip window looks for the component under the mouse.
    static bool isFindingComponent();
    // Whether the program is the foreground process; a test may answer for the system.
    using ForegroundQuery = bool (*)();
    static ForegroundQuery setForegroundQuery(ForegroundQuery query);

    // One step of the tracking; the timer runs it every kPollMs while the mouse moves or a tip
    // waits, and stops once neither holds.
    void timerCallback() override;
    void paint(juce::Graphics &g) override;
    // The mouse events of every program window: each starts the tracking; a press or the wheel
    // dismisses a tip that shows.
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

  private:
    void trackTip(juce::Component *under, const juce::String &tip, juce::Point<float> mouse);
    // A tip to show or hide once its time comes: the tracking goes on.
    bool tipWaiting();
    void track();

    juce::String tipShowing;
    juce::String lastTip;
    juce::Component::SafePointer<juce::Component> lastComponent;
    juce::Point<float> lastMouse;
    juce::uint32 lastChangeTime = 0;
    juce::uint32 lastHideTime = 0;
    bool hiddenOnce = false;
    bool dismissed = false; // a press or the wheel while the tip shows
    bool suppressed = false;
    int delayMs;
};

// The shared window (null until the interface start-up sets it) and its setter.
TrackingTooltipWindow *tooltip_window();
void tooltip_setwindow(TrackingTooltipWindow *window);
// When the component offers a tip, shows it in the shared window at the mouse; false when it
// offers none or there is no window.
bool tooltip_showfor(juce::Component *component);
// True when the component is a tooltip client whose tip differs from the text the shared window
// shows.
bool tooltip_hastext(juce::Component *component);
