// fadeinoutproxycomponent.h: fading any component out or in. While a fade plays, the component
// itself is hidden and a proxy stands behind it showing a snapshot of it at a changing opacity
// (and, when asked, a changing size); the proxy deletes itself when the fade has passed its
// target, and after a fade in the component becomes visible. A proxy plays on when its component
// is deleted (a deleted box fades out) but goes with the parent it stands in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FadeInOutProxyComponent : public juce::Component,
                                public juce::Timer,
                                private juce::ComponentListener {
  public:
    // Takes the snapshot and places the proxy; the component stays hidden.
    FadeInOutProxyComponent(juce::Component &faded, bool fadingIn, int durationMs,
                            float finalScale);
    ~FadeInOutProxyComponent() override;

    // Turns a running fade towards the target opacity (0 or 1) from where it is now.
    void turnAround(float target, int durationMs, float finalScale);
    // One step of the fade: the opacity (and size) for the time passed; deletes the proxy when
    // the fade has passed its target.
    void timerCallback() override;
    void paint(juce::Graphics &g) override;

    float getAlpha() const { return alpha; }
    float getTargetAlpha() const { return targetAlpha; }
    // The faded component, or nullptr once it is deleted.
    juce::Component *getFadedComponent() const { return component.getComponent(); }

  private:
    void componentBeingDeleted(juce::Component &parent) override;
    void aimAt(float target, int durationMs, float finalScale);
    void place(juce::Component &faded);
    bool passedTarget() const;

    juce::Image image;
    juce::uint32 lastTime = 0;
    float alpha;
    float alphaChangePerMs = 0.0f;
    float targetAlpha = 0.0f;
    float centreX = 0.0f;
    float xChangePerMs = 0.0f;
    float centreY = 0.0f;
    float yChangePerMs = 0.0f;
    float scale = 1.0f;
    float scaleChangePerMs = 0.0f;
    juce::Component::SafePointer<juce::Component> component;
    juce::Component::SafePointer<juce::Component> holder; // the parent it was placed in
    const juce::Component *key; // where the proxy is listed, even once the component is gone
};

// Fades the component out over the duration, shrinking or growing it to the final scale; a
// component that is not showing, or a duration of 0, is just hidden.
void fadeOut(juce::Component &component, int durationMs, float finalScale = 1.0f);
// Fades the component in; one already showing, or a duration below 1, is shown at once.
void fadeIn(juce::Component &component, int durationMs, float finalScale = 1.0f);
// The proxy fading the component now, or nullptr.
FadeInOutProxyComponent *fadeProxy(const juce::Component &component);
