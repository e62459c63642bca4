// dynamicscrollbarmanager.h: the two scroll bars of a viewport in dynamic mode. The bars lie
// over the content and stay hidden; they show while the user scrolls or points at them, and when
// scrolling newly becomes possible, and fade out a little after the last activity. Its listener
// watches the viewport's mouse events, size and time.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DynamicScrollBarManager;

class DSBMMouseListener : public juce::MouseListener,
                          public juce::Timer,
                          public juce::ComponentListener {
  public:
    explicit DSBMMouseListener(DynamicScrollBarManager &owner);
    ~DSBMMouseListener() override;

    // Records the viewport's size and the time, and (re)starts the hide timer.
    void restart();
    // The hide timer: hides the bars once more than 400 ms have passed or the viewport's size
    // changed.
    void timerCallback() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

    juce::uint32 getLastActivity() const { return lastActivity; }
    bool isMouseDown() const { return mouseIsDown; }

  private:
    bool sizeUnchanged() const;

    DynamicScrollBarManager &manager;
    juce::uint32 lastActivity = 0;
    bool mouseIsDown = false;
    int lastWidth = 0;
    int lastHeight = 0;
};

class DynamicScrollBarManager {
  public:
    DynamicScrollBarManager(juce::ScrollBar &horizontal, juce::ScrollBar &vertical,
                            juce::Component &owner);
    ~DynamicScrollBarManager();

    // Switches dynamic mode on or off; on, both bars start hidden.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    // The viewport's layout: which bars its content needs.
    void update(bool needsHorizontal, bool needsVertical);
    // Keyboard scrolling shows the bar it moves.
    void revealHorizontal();
    void revealVertical();
    bool isHorizontalNeeded() const { return horizontalNeeded; }
    bool isVerticalNeeded() const { return verticalNeeded; }
    // Enabled, and the mouse is down in the viewport or bars were revealed at most 400 ms ago.
    bool isActive() const;
    DSBMMouseListener *getListener() const { return listener.get(); }

  private:
    friend class DSBMMouseListener;

    // Shows or hides a bar, hiding with a fade when the fade time is above 0; while bars are
    // held the horizontal bar is left alone and the vertical one is only shown.
    void showBar(juce::ScrollBar &bar, bool visible, int fadeMs);
    void showIfNeeded(juce::ScrollBar &bar, bool needed, juce::Point<int> mouse);
    void hideBoth();
    void hideAfterActivity(bool sizeUnchanged);

    juce::ScrollBar &horizontalBar;
    juce::ScrollBar &verticalBar;
    juce::Component &viewport;
    bool horizontalNeeded = false;
    bool verticalNeeded = false;
    bool hold = false;
    bool enabled = false;
    std::unique_ptr<DSBMMouseListener> listener;
};
