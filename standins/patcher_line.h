// patcher_line.h: stand-in patch cords that only know their end points, and the box classes
// "newobj" and "comment" of the "box" namespace.
#pragma once

#include "patcher/jpatchline.h"
#include "vek_types.h"

// A new cord ending at (x, y); free it with object_free.
t_object *jpatchline_standin_new(double x, double y);
// Registers the stand-in class "newobj" in "box" when that namespace has no class of the name
// yet; the classes registered under "newobj" and "comment" afterwards (the user interface's
// start-up registers "comment", uiboxes_initclass).
struct BoxClassesRecord {
    t_class *newobj;
    t_class *comment;
};
BoxClassesRecord jbox_standin_registerclasses();
