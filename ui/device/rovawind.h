// rovawind.h: the device window "rovawind": a patcher shown inside a native window that a host
// program provides rather than in a window of its own. It answers the window messages a patcher
// view sends to its window and places its RovaDeviceComponent, and the owner's content in it,
// by the two rectangles of its "devicerects".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vek_types.h"

struct t_rovawind;

// The component that stands in the host's window; comes to the front on a click, opaque.
class RovaDeviceComponent : public juce::Component {
  public:
    RovaDeviceComponent(t_rovawind *window, t_object *owner);
    // Hides the component, takes it off the desktop and removes the content (not deleted).
    ~RovaDeviceComponent() override;
    // Takes the owner's content out (not deleted).
    void removeContent();
    void setContent(juce::Component *component) { content = component; }
    juce::Component *getContent() const { return content; }

    void paint(juce::Graphics &g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

  private:
    t_object *owner;
    juce::Component *content = nullptr;
};

// The component of a "rovawind" object, or null for any other object.
RovaDeviceComponent *rovawind_component(t_object *window);

// Shows the patcher as a device in a host's native window (an X window id): a new view of the
// window class "rovawind" whose visible part is its whole content area, at the host window's top
// left. Answers the view, which the patcher frees with its views; null, with nothing made, when
// the host names no window of the display or no view could be made.
t_object *rovawind_showdevice(t_object *patcher, void *hostwindow);
