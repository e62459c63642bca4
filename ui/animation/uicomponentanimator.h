// uicomponentanimator.h: the program's one animator of component bounds and opacity, timed by
// the ui clock so that a test steps it. Listeners hear a change, at once, whenever an animation
// starts or ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class UiComponentAnimator : public juce::ChangeBroadcaster,
                            private juce::Timer,
                            private juce::DeletedAtShutdown {
  public:
    // The shared animator, made on first use and deleted when the toolkit shuts down.
    static UiComponentAnimator &instance();
    ~UiComponentAnimator() override;

    // Moves the component to the bounds and alpha over the duration; the speeds shape the
    // motion at its start and end (1 and 1: even). A new animation of a component replaces the
    // one it had.
    void animateComponent(juce::Component &component, juce::Rectangle<int> finalBounds,
                          float finalAlpha, int durationMs, double startSpeed, double endSpeed);
    // Ends the component's animation, leaving it where it is or at its destination.
    void cancelAnimation(juce::Component &component, bool moveToFinalPosition);
    bool isAnimating(const juce::Component &component) const;
    bool isAnimating() const { return !tasks.empty(); }
    // Where the component is heading, or its bounds when it is not animated.
    juce::Rectangle<int> getComponentDestination(juce::Component &component) const;
    // One step: every animation takes the place the clock says; those done end (public so that
    // a test steps it after moving the clock). The animation of a window with a pop-up menu open
    // in front of it waits, its time stopped, until the menu has closed: the toolkit closes an
    // open menu whenever its window moves or changes size.
    void timerCallback() override;

  private:
    struct Task;
    UiComponentAnimator() = default;
    Task *find(const juce::Component &component) const;

    std::vector<std::unique_ptr<Task>> tasks;
};
