// patchlinecomponent.h: the component that shows one patch cord in a patcher view. The cord
// object builds, bounds, draws and hit-tests its own path; the component adds the view's part:
// its place and selection, the watchpoint badge at the middle of the longest segment, and the
// pulse that runs along the cord while it pulsates.
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "patcherview/view/zoomable.h"
#include "ui/bubble/mybubblemessagecomponent.h"
#include "vek_types.h"

class PatcherComponent;
class PatchlineBadgeComponent;
class WatchpointDisplayComponent;

// Whether message tracing is on (the watchpoints set it; the message-stack monitor's switch
// unless a test sets a hook of its own), and the hook that answers it (null: the switch).
using PatchlineTracingHook = bool (*)();
bool patchline_tracing();
void patchline_settracinghook(PatchlineTracingHook hook);
class PatchlineMessageAnimation;
// The numbers of a cord's list attribute ("allpoints", "midpoints"); none when it has none.
std::vector<double> patchline_numbers(t_object *cord, const char *attribute);

class PatchlineComponent : public SelectableComponent, public juce::ChangeBroadcaster {
  public:
    PatchlineComponent(PatcherComponent &owner, t_object *cord);
    ~PatchlineComponent() override;

    PatcherComponent &getPatcherComponent() const { return owner; }
    t_object *getCord() const { return cord; }
    // Makes, places or deletes the badge: it exists while the cord has a watchpoint or is
    // disabled.
    void updateBadge();
    PatchlineBadgeComponent *getBadge() const;
    // Starts the pulse, or lets it end after one last run, as the cord's "pulsate" says.
    void updatePulse(bool pulsating);
    PatchlineMessageAnimation *getPulse() const;
    // A message passed the cord's watchpoint: the badge repaints and the bubble beside it shows
    // the watchpoint's last message. Nothing without a badge.
    void showWatchpointMessage();
    WatchpointDisplayComponent *getWatchpointDisplay() const;
    // The cord's geometry changed: bounds, paint, and the companions follow.
    void cordChanged();
    // Points of the longest segment (the first on ties); the number of points of the cord.
    int longestSegment(double &x1, double &y1, double &x2, double &y2) const;
    // Whether the square of side trunc(zoom * 3) (at least 1) around the point touches the cord;
    // segment receives the segment hit.
    bool hitTestPoint(int x, int y, int *segment);
    // Whether the rectangle, in the layer's pixels, touches the cord.
    bool hitTestRectangle(juce::Rectangle<int> r, int *segment);
    void setHovered(bool hover);
    bool isHovered() const { return hovered; }

    t_object *getObject() override { return cord; }
    t_symbol *getObjectKind() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void moved() override;
    void resized() override;

  private:
    PatcherComponent &owner;
    t_object *cord;
    bool hovered = false;
    std::unique_ptr<juce::DropShadowEffect> shadow; // made on the first hover
    juce::Component::SafePointer<PatchlineBadgeComponent> badge;
    juce::Component::SafePointer<PatchlineMessageAnimation> pulse;
    juce::Component::SafePointer<WatchpointDisplayComponent> watchpointDisplay;
};

// The bubble beside a watched cord's badge that shows the last message seen: shown at once,
// dismissed 1500 ms later with a fade-out of 250 ms; it deletes itself then.
class WatchpointDisplayComponent : public MyBubbleMessageComponent {
  public:
    static constexpr int kFadeOutMs = 250;
    static constexpr int kDismissMs = 1500;

    explicit WatchpointDisplayComponent(PatchlineComponent &cord);
    PatchlineComponent &getCord() const { return cord; }

  private:
    PatchlineComponent &cord;
};

// The small circle on a cord that shows its watchpoint's id (or "x" for a disabled cord).
class PatchlineBadgeComponent : public ZoomableComponent, private juce::ChangeListener {
  public:
    static constexpr int kSize = 16;

    explicit PatchlineBadgeComponent(PatchlineComponent &cord);
    ~PatchlineBadgeComponent() override;
    // The distance along the cord's path of the badge's centre.
    double getPathPosition() const { return pathPosition; }
    // The text and fill colours the badge paints now (alpha before tracing's factor).
    juce::String getText() const;
    juce::Colour getFillColour() const;
    bool isDrawn() const;

    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;

  private:
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    t_atom_long watchpointMode() const;

    PatchlineComponent &cord;
    juce::DropShadowEffect shadow;
    double pathPosition = 0.0;
};

// The dot that runs along a pulsating cord: 250 ms runs, 500 ms pauses, 20 ms ticks; the last
// run goes from the badge to the end, then the animation deletes itself.
class PatchlineMessageAnimation : public ZoomableComponent,
                                  private juce::ChangeListener,
                                  public juce::Timer {
  public:
    static constexpr int kTickMs = 20;
    static constexpr int kDurationMs = 250;
    static constexpr int kPauseMs = 500;
    static constexpr double kSize = 14.0;

    explicit PatchlineMessageAnimation(PatchlineComponent &cord);
    ~PatchlineMessageAnimation() override;
    // Runs from the start to the badge, again and again; or once from the badge to the end.
    void startForward();
    void startFinal();
    double getCurrent() const { return current; }
    bool isForward() const { return forward; }

    void timerCallback() override;
    void getCanvasBounds(double &x, double &y, double &width, double &height) override;
    void paintZoomed(juce::Graphics &g, const juce::AffineTransform &transform) override;

  private:
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    void copyPath();
    void start(double fromDistance, double toDistance, bool forwards);
    double badgePosition() const;

    PatchlineComponent &cord;
    juce::Path path;
    double from = 0.0;
    double to = 0.0;
    juce::uint32 startTime = 0;
    bool forward = true;
    bool restart = false;
    double current = 0.0;
};
