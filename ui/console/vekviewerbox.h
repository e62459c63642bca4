// vekviewerbox.h: the box "vekviewerbox", which shows the console's data view in a patcher view,
// and the locked console patcher made of it that the console window and a patcher window's
// sidebar show.
#pragma once

#include "vek_types.h"

// Registers "vekviewerbox" in "box"; once.
void vekviewerbox_initclass();
// A new locked patcher titled "Vek Runtime" at the console's rectangle, holding one
// "vekviewerbox" named "thevekviewer" that fills it; the console's viewer is made first when
// needed. Null when it cannot be made. Closing its only view frees it.
t_object *vekviewerbox_newpatcher();
// A new view of the console patcher, owned by the console window object and left out of the
// window list; with the empty symbol as window class the view has no window of its own. Null
// when it cannot be made.
t_object *vekviewerbox_newview(t_object *patcher, t_symbol *windowclass);
// The console window's own patcher tells its views "imbed" (its window is then kept when closed)
// at the first view made for it since its view went out of sight (the console window object
// keeps whether it was told); other patchers tell nothing.
void vekviewerbox_tellimbed(t_object *patcher);
