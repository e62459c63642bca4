// componentanimationsequence.h: component animations played one after another on the shared
// animator, each step starting when the animator is done with the previous step's component;
// listeners hear a change when the last step is done.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ComponentAnimationSequence : public juce::ChangeBroadcaster, private juce::ChangeListener {
  public:
    static constexpr int kStepMs = 200;

    ComponentAnimationSequence();
    ~ComponentAnimationSequence() override;

    // Appends a step of kStepMs that takes the component to the bounds and alpha; its index.
    int addStep(juce::Component &component, juce::Rectangle<int> finalBounds, float finalAlpha,
                double startSpeed, double endSpeed);
    // The final bounds of the last step; empty without steps.
    juce::Rectangle<int> getLastStepBounds() const;
    void clearSteps();
    int getNumSteps() const { return static_cast<int>(steps.size()); }
    // Plays the steps from the first; nothing without steps.
    void play();
    // Stops playing without a change message; the step running goes on to its end.
    void stop();
    bool isPlaying() const { return running; }

  private:
    struct Step {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> bounds;
        float alpha;
        double startSpeed;
        double endSpeed;
    };

    void playNextStep();
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;

    std::vector<Step> steps;
    juce::Component::SafePointer<juce::Component> current;
    bool running = false;
    size_t nextStep = 0;
};
