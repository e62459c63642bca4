// vekviewport.h: the program's viewport. With classic scroll bars it is the toolkit's viewport,
// bars beside the content. With dynamic ones the content takes the whole area and two bars of
// its own lie over it, shown and hidden by its DynamicScrollBarManager.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/lookandfeel/dynamicscrollbarmanager.h"

class VekViewport : public juce::Viewport {
  public:
    VekViewport();
    ~VekViewport() override;

    DynamicScrollBarManager &getScrollBarManager() { return manager; }
    // Whether the view may scroll, and show a bar, along each axis: in classic mode the bars
    // beside the content, in dynamic mode the self-hiding ones. Both by default.
    void setScrollBarsAllowed(bool verticalBar, bool horizontalBar);
    bool isVerticalScrollBarAllowed() const { return allowVertical; }
    bool isHorizontalScrollBarAllowed() const { return allowHorizontal; }
    // The bars that lie over the content in dynamic mode.
    juce::ScrollBar &getDynamicHorizontalBar() { return horizontal; }
    juce::ScrollBar &getDynamicVerticalBar() { return vertical; }

    void resized() override;
    void visibleAreaChanged(const juce::Rectangle<int> &area) override;
    void viewedComponentChanged(juce::Component *content) override;
    void lookAndFeelChanged() override;
    bool keyPressed(const juce::KeyPress &key) override;

  private:
    // Moves the view when a dynamic bar is dragged, and lays the bars out again when the content
    // moves or changes size (the toolkit's own listeners are private to it).
    struct Follower : juce::ScrollBar::Listener, juce::ComponentListener {
        explicit Follower(VekViewport &v) : viewport(v) {}
        void scrollBarMoved(juce::ScrollBar *bar, double newStart) override;
        void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
        VekViewport &viewport;
    };

    void applyMode();
    void layoutDynamicBars();
    bool moveBy(juce::ScrollBar &bar, const juce::KeyPress &key);

    Follower follower{*this};
    juce::ScrollBar horizontal{false};
    juce::ScrollBar vertical{true};
    DynamicScrollBarManager manager{horizontal, vertical, *this};
    juce::Component::SafePointer<juce::Component> watched;
    bool allowVertical = true;
    bool allowHorizontal = true;
};
