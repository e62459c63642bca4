// popupcomponent.h: the bubble a built-in object shows over its own box: it stays on the desktop
// between lines of text, lights its dot at each new line and dismisses itself 1500 ms after the
// last one (waiting while the mouse is over it), fading out in 250 ms.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/bubble/mybubblemessagecomponent.h"
#include "vek_types.h"

class PopupComponent : public MyBubbleMessageComponent {
  public:
    static constexpr int kFadeOutMs = 250;
    static constexpr int kDismissMs = 1500;

    // Points at the component (the box component of the box that shows the popup).
    explicit PopupComponent(juce::Component *target);
    // Puts the popup on the desktop when it is not there, then attaches it with the text.
    void showText(const juce::String &text);
    juce::Component *getTarget() const { return target.getComponent(); }

  private:
    juce::Component::SafePointer<juce::Component> target;
};

using PopupHolder = juce::Component::SafePointer<PopupComponent>;

// Shows the text in the holder's popup over the box as the view shows it, making the popup
// first when the holder is empty; nothing when the view shows no component for the box (the
// application's patcherview_boxcomponent answers which).
void popupcomponent_show(PopupHolder &holder, t_object *box, t_object *view, const char *text);
// Deletes the popup the holder still points to.
void popupcomponent_delete(PopupHolder &holder);
