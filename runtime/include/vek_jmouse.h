/* vek_jmouse.h: the mouse, the displays and the modifier keys.
   Threads: the main thread. */
#ifndef VEK_JMOUSE_H
#define VEK_JMOUSE_H

#include "vek_jgraphics.h"
#include "vek_types.h"

VEK_BEGIN_C

/* Cursor kinds of jmouse_setcursor; any other value gives the arrow. */
enum {
    JMOUSE_CURSOR_NONE = 0,
    JMOUSE_CURSOR_ARROW = 1,
    JMOUSE_CURSOR_WAIT = 2,
    JMOUSE_CURSOR_IBEAM = 3,
    JMOUSE_CURSOR_CROSSHAIR = 4,
    JMOUSE_CURSOR_COPYING = 5,
    JMOUSE_CURSOR_POINTINGHAND = 6,
    JMOUSE_CURSOR_DRAGGINGHAND = 7,
    JMOUSE_CURSOR_RESIZE_LEFTRIGHT = 8,
    JMOUSE_CURSOR_RESIZE_UPDOWN = 9,
    JMOUSE_CURSOR_RESIZE_FOURWAY = 10,
    JMOUSE_CURSOR_RESIZE_TOPEDGE = 11,
    JMOUSE_CURSOR_RESIZE_BOTTOMEDGE = 12,
    JMOUSE_CURSOR_RESIZE_LEFTEDGE = 13,
    JMOUSE_CURSOR_RESIZE_RIGHTEDGE = 14,
    JMOUSE_CURSOR_RESIZE_TOPLEFTCORNER = 15,
    JMOUSE_CURSOR_RESIZE_TOPRIGHTCORNER = 16,
    JMOUSE_CURSOR_RESIZE_BOTTOMLEFTCORNER = 17,
    JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER = 18
};

/* The mouse position in screen pixels; either pointer may be null. */
VEK_EXPORT void jmouse_getposition_global(t_atom_long *x, t_atom_long *y);
/* Moves the mouse to the screen point. */
VEK_EXPORT void jmouse_setposition_global(t_atom_long x, t_atom_long y);
/* Moves the mouse to the canvas point of the patcher view; nothing for a null view or when the
   view cannot convert the point. */
VEK_EXPORT void jmouse_setposition_view(t_object *view, double cx, double cy);
/* As jmouse_setposition_view with the point relative to the box's top-left corner in the view's
   mode (presentation or patching). */
VEK_EXPORT void jmouse_setposition_box(t_object *view, t_object *box, double bx, double by);
/* Shows the cursor kind over the box in the view, the box in every view of its patcher (null
   view) or the view's patcher (null box). */
VEK_EXPORT void jmouse_setcursor(t_object *view, t_object *box, t_atom_long kind);
/* As jmouse_setcursor with the surface's image and hot spot as the cursor. */
VEK_EXPORT void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *surface,
                                         t_atom_long xhot, t_atom_long yhot);

/* The number of displays. */
VEK_EXPORT t_atom_long jmonitor_getnumdisplays(void);
/* The rectangle of the display (its work area when workarea is non-zero); all 0 for an index
   out of range. */
VEK_EXPORT void jmonitor_getdisplayrect(t_atom_long workarea, t_atom_long displayindex,
                                        t_rect *rect);
/* The smallest rectangle holding every display's; all 0 without displays. */
VEK_EXPORT void jmonitor_getdisplayrect_foralldisplays(t_atom_long workarea, t_rect *rect);
/* The rectangle of the display holding the point, or of the nearest one. */
VEK_EXPORT void jmonitor_getdisplayrect_forpoint(t_atom_long workarea, t_pt pt, t_rect *rect);

/* Modifier bits: 1 command, 2 shift, 4 control, 8 alt, 16 left, 32 right and 64 middle button,
   128 popup click, 256 caps lock, 512 a repeating key press (key events only). */
/* The modifier bits as of the last input event (never 512). */
VEK_EXPORT t_atom_long jkeyboard_getcurrentmodifiers(void);

VEK_END_C

#endif
