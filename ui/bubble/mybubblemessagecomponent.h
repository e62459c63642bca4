// mybubblemessagecomponent.h: a speech bubble holding laid-out text. It places itself next to a
// point or a component, fades in and out on a snapshot of itself, can follow the component it is
// attached to and can dismiss itself a while after it was shown. Fades and the dismissal read the
// program's millisecond clock (uiclock), so tests step them. A bubble deletes itself when it has
// faded out and when its component goes: owners hold it through a safe pointer.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/bubble/mybubblecomponent.h"

class ActivityIndicator;

class MyBubbleMessageComponent : public MyBubbleComponent,
                                 public juce::MultiTimer,
                                 public juce::ComponentListener {
  public:
    enum Timers { kFadeTimer = 0, kDismissTimer = 1 };
    static constexpr int kMaxTextWidth = 250;

    MyBubbleMessageComponent();
    ~MyBubbleMessageComponent() override;

    // Lays the text out, brings the bubble to the front and lights the activity dot.
    void setText(const juce::String &text);
    // Shows the text beside the point (near the screen rectangle), fading in.
    void showForComponentAt(const juce::String &text, int x, int y,
                            const juce::Rectangle<int> &target);
    // Shows the text beside the screen rectangle, fading in.
    void showAtPosition(const juce::String &text, const juce::Rectangle<int> &target);
    // Shows the text beside the component and follows it; shown only when the program is in
    // front and the component's window is not covered at a corner. Null: only the text.
    void attachToComponent(juce::Component *component, const juce::String &text);
    void fadeIn();
    // Fades out and deletes the bubble (at once without a fade-out time or when hidden).
    void dismiss();
    // Drawn over the bubble after it; nothing here.
    virtual void paintOverBubble(juce::Graphics &g);

    void getContentSize(int &width, int &height) override;
    void paintContent(juce::Graphics &g, int width, int height) override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void timerCallback(int timerID) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentVisibilityChanged(juce::Component &c) override;
    void componentParentHierarchyChanged(juce::Component &c) override;
    void componentBeingDeleted(juce::Component &c) override;

    // Whether the program is the foreground process; a test may answer for the system.
    using ForegroundQuery = bool (*)();
    static ForegroundQuery setForegroundQuery(ForegroundQuery query);

    juce::Colour textColour{juce::Colours::white};
    juce::Font font;
    int fadeInTime = 0;       // ms; 0 or less shows at once
    int fadeOutTime = 0;      // ms; 0 or less deletes at once
    int autoDismissDelay = 0; // ms; 0 or less never dismisses by itself
    int fadeStep = 33;        // ms between fade steps

    const juce::TextLayout &getTextLayout() const { return layout; }
    const juce::String &getText() const { return shownText; }
    double getCurrentOpacity() const { return currentOpacity; }
    double getTargetOpacity() const { return targetOpacity; }
    bool isMouseOverBubble() const { return mouseOver; }
    juce::Component *getAttachedComponent() const { return attached.getComponent(); }
    ActivityIndicator *getActivityIndicator() const { return indicator.get(); }

  protected:
    // Makes the bubble show a dot that lights at each change of text (popups have one).
    void addActivityIndicator();
    void lightIndicator();
    void startDismissTimer();

  private:
    void layOut(const juce::String &text);
    void detach();
    void deleteNow();

    juce::TextLayout layout;
    juce::String shownText;
    bool mouseOver = false;
    juce::Component::SafePointer<juce::Component> attached;
    double currentOpacity = 1.0;
    double targetOpacity = 0.0;
    juce::uint32 fadeEndTime = 0;
    juce::uint32 dismissTime = 0;
    bool deleteWhenFaded = false;
    juce::Image snapshot;
    std::unique_ptr<ActivityIndicator> indicator;
};

// The dot of a popup: lit for 175 ms after each change of its text.
class ActivityIndicator : public juce::Timer {
  public:
    static constexpr int kLitMs = 175;

    explicit ActivityIndicator(juce::Component &owner);
    void light();
    void timerCallback() override;
    bool isLit() const { return lit; }

  private:
    juce::Component &owner;
    bool lit = false;
    juce::uint32 litUntil = 0;
};
