// component animation sequence: one step at a time on the shared animator, the next when the
// animator reports that the current component is no longer animated.
#include "ui/animation/componentanimationsequence.h"

#include "ui/animation/uicomponentanimator.h"

// Runs queued component animations in order by listening to the shared animator. play starts the
// first step, and each change message from the animator leads to the next one once the current
// component is no longer animating. The listener is registered for the object's whole life, so the
// running flag decides whether messages count.
ComponentAnimationSequence::ComponentAnimationSequence() {
    UiComponentAnimator::instance().addChangeListener(this);
}

ComponentAnimationSequence::~ComponentAnimationSequence() {
    UiComponentAnimator::instance().removeChangeListener(this);
}

int ComponentAnimationSequence::addStep(juce::Component &component,
                                        juce::Rectangle<int> finalBounds, float finalAlpha,
                                        double startSpeed, double endSpeed) {
    steps.push_back({&component, finalBounds, finalAlpha, startSpeed, endSpeed});
    return static_cast<int>(steps.size()) - 1;
}

juce::Rectangle<int> ComponentAnimationSequence::getLastStepBounds() const {
    return steps.empty() ? juce::Rectangle<int>() : steps.back().bounds;
}

// Clearing during play lets the current step finish; the sequence then finds no next step and
// reports its end.
void ComponentAnimationSequence::clearSteps() {
    steps.clear();
}

void ComponentAnimationSequence::play() {
    if (steps.empty()) return;
    running = true;
    nextStep = 0;
    playNextStep();
}

void ComponentAnimationSequence::stop() {
    running = false;
    current = nullptr;
}

void ComponentAnimationSequence::playNextStep() {
    if (!running) {
        current = nullptr;
        return;
    }
    if (nextStep >= steps.size()) {
        // The state is reset before listeners are told, so a listener may call play again from the
        // message.
        running = false;
        current = nullptr;
        sendSynchronousChangeMessage();
        return;
    }
    // The index advances before the animation starts, because animateComponent sends its change
    // message synchronously and re-enters changeListenerCallback. By then current is set and
    // animating, so that call does nothing.
    const Step step = steps[nextStep++];
    current = step.component;
    juce::Component *c = step.component.getComponent();
    if (!c) return playNextStep(); // its component is gone: nothing would report its end
    UiComponentAnimator::instance().animateComponent(*c, step.bounds, step.alpha, kStepMs,
                                                     step.startSpeed, step.endSpeed);
}

// The animator reports starts and ends for every component, so the current one is checked each
// time. Cancelling its animation, or deleting the component, also moves the sequence on.
void ComponentAnimationSequence::changeListenerCallback(juce::ChangeBroadcaster *) {
    if (!running) return;
    juce::Component *c = current.getComponent();
    if (!c || !UiComponentAnimator::instance().isAnimating(*c)) playNextStep();
}
