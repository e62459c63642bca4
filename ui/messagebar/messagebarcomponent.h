// messagebarcomponent.h: the yellow strip a patcher window shows above the patcher while it has
// something to tell: a bold title, a colon, the message and a round close button at its right
// end. It is 0 high while its message is empty; its tooltip is the whole message.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MessageBarComponent;

// Told of clicks on the bar.
class MessageBarComponentListener {
  public:
    virtual ~MessageBarComponentListener() = default;
    // The mouse went down on the bar left of the close button's square.
    virtual void messageBarClicked(MessageBarComponent &bar) = 0;
    // The mouse came up over the close button after going down on it.
    virtual void messageBarCloseClicked(MessageBarComponent &bar) = 0;
};

class MessageBarComponent : public juce::Component, public juce::TooltipClient {
  public:
    static constexpr int kBarHeight = 26;

    MessageBarComponent();

    // Listeners are not owned; they are called from the last added to the first.
    void addListener(MessageBarComponentListener *listener);
    void removeListener(MessageBarComponentListener *listener);
    // Stores both texts; the bar takes kBarHeight for a message and 0 for an empty one, and
    // repaints.
    void setMessage(const juce::String &title, const juce::String &message);
    const juce::String &getTitle() const { return title; }
    const juce::String &getMessage() const { return message; }
    // Whether the close button is pressed in: pressed on it and the mouse still over it.
    bool isClosePressedIn() const { return pressed && overClose; }

    juce::String getTooltip() override { return message; }
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

  private:
    bool inCloseSquare(juce::Point<int> p) const;
    void callListeners(void (MessageBarComponentListener::*call)(MessageBarComponent &));
    int paintTitle(juce::Graphics &g);
    void paintCloseButton(juce::Graphics &g);

    juce::Array<MessageBarComponentListener *> listeners;
    juce::String title;
    juce::String message;
    juce::Font font;
    bool pressed = false;
    bool overClose = false;
};
