// dragtranslation.h: components carried by a drag. The toolkit asks the window system whether
// the window is minimised at every change of a component's bounds, one round trip per box and
// per cord at each drag step; a dragged box or cord whose size stays is therefore shown at its
// new place by a translation, and its bounds are set once, when the gesture ends.
#pragma once

class ZoomableComponent;

// Shows the component at its canvas rectangle: by a translation when it may be translated, is in
// a window and only its place changed, else by new bounds.
void dragtranslation_follow(ZoomableComponent &c, bool translatable);
// Sets the bounds the component's translation stood for, without the translation.
void dragtranslation_settle(ZoomableComponent &c);
