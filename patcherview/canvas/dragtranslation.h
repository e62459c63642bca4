// dragtranslation.h: components carried by a drag. The toolkit asks the window system whether
// the window is minimised at every change of a component's bounds, one round trip per box and
// per cord at each drag step; a dragged box or cord whose size stays is therefore shown at its
// new place by a translation, and its bounds are set once, when the gesture ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZoomableComponent;

// Buffers the component in an image, or stops, as the toolkit's setBufferedToImage does, with an
// image that a translation by dragtranslation_follow or dragtranslation_settle leaves valid.
void dragtranslation_setbuffered(juce::Component &c, bool buffered);

// Shows the component at its canvas rectangle: by a translation when it may be translated, is in
// a window and only its place changed, else by new bounds.
void dragtranslation_follow(ZoomableComponent &c, bool translatable);
// Sets the bounds the component's translation stood for, without the translation.
void dragtranslation_settle(ZoomableComponent &c);
