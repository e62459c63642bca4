// jmouse.h: what the user-interface subsystems use of the mouse layer: cursors on the components
// of a view, the pointer shown or hidden, the object under the mouse, and box rectangles
// converted to the screen.
#pragma once

#include "vek_jgraphics.h"
#include "vek_types.h"

namespace juce {
class MouseCursor;
} // namespace juce

// Sets the cursor on the view's component of the box (box and view), the box's component in
// every view of its patcher (box only) or the view's patcher content (view only); nothing
// without either.
void jmouse_setcursor_forview(t_object *view, t_object *box, const juce::MouseCursor &cursor);
// Hides the mouse pointer over the program's windows, or shows it again; the program's look and
// feel answers no cursor for any component while it is hidden.
void jmouse_setcursorvisible(bool visible);
bool jmouse_cursorvisible();
// The box object under the mouse, or the patcher when the mouse is over a patcher's empty
// content; null over anything else.
t_object *jmouse_getboxunder();

// The box's rectangle in the view's mode: "presentation_rect" when the view shows the
// presentation, else "patching_rect" (also for a null view).
t_rect jmouse_boxrect(t_object *view, t_object *box);
// Converts the canvas point of the view to the screen through its "canvastoscreen"; false (and
// 0, 0) when the view does not answer it or is null.
bool jmouse_canvastoscreen(t_object *view, double x, double y, t_atom_long *sx, t_atom_long *sy);
