/* vek_jdesktopui.h: borderless desktop windows that their owner object paints and handles.
   The window sends its owner "paint" (draw into jdesktopui_get_jgraphics), "hittest" (x, y:
   non-zero when the point belongs to the window), "mousemove", "mouseenter", "mouseleave",
   "mousedown", "mousedrag", "mouseup", "mousedoubleclick" (x, y, modifiers, 0.0, 0.0) and
   "mousewheel" (x, y, modifiers, horizontal and vertical increments), each with the owner and
   the window first. Threads: the main thread. Every function ignores a null window. */
#ifndef VEK_JDESKTOPUI_H
#define VEK_JDESKTOPUI_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

typedef struct _jdesktopui t_jdesktopui;

/* A new hidden window at the rectangle (truncated); flags are kept. Null when out of memory.
   The owner must outlive it. Freed with jdesktopui_destroy. */
VEK_EXPORT t_jdesktopui *jdesktopui_new(t_object *owner, t_atom_long flags, t_rect rect);
VEK_EXPORT void jdesktopui_destroy(t_jdesktopui *dui);
/* Shows (way non-zero) or hides the window, fading when the matching fade time is set. */
VEK_EXPORT void jdesktopui_setvisible(t_jdesktopui *dui, t_atom_long way);
VEK_EXPORT void jdesktopui_setalwaysontop(t_jdesktopui *dui, t_atom_long way);
/* The screen rectangle, truncated to whole pixels. */
VEK_EXPORT void jdesktopui_setrect(t_jdesktopui *dui, t_rect rect);
/* Clears the rectangle, then stores the window's screen rectangle. */
VEK_EXPORT void jdesktopui_getrect(t_jdesktopui *dui, t_rect *rect);
/* Moves the top-left corner (truncated), keeping the size. */
VEK_EXPORT void jdesktopui_setposition(t_jdesktopui *dui, t_pt pt);
/* Fade lengths in milliseconds; 0 shows or hides at once. */
VEK_EXPORT void jdesktopui_setfadetimes(t_jdesktopui *dui, t_atom_long fade_in_ms,
                                        t_atom_long fade_out_ms);
/* The context of the paint in progress; null outside the owner's "paint". */
VEK_EXPORT t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *dui);
VEK_EXPORT void jdesktopui_redraw(t_jdesktopui *dui);
/* Repaints the rectangle in window coordinates (truncated). */
VEK_EXPORT void jdesktopui_redrawrect(t_jdesktopui *dui, t_rect rect);

VEK_END_C

#endif
