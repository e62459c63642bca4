// ui_boxes.h: what tests use of the stand-ins for the plug-in box classes "comment", "textbutton",
// "searchentry" and "rova.line" (standins/ui_boxes.cpp; the program registers them through
// uiboxes_initclass in ui/ui_init.h).
#pragma once

#include "vek_types.h"

// Registers new stand-in classes of the four names in the namespace, each only where the
// namespace has no class of that name yet.
void uiboxes_register(t_symbol *ns);
// Whether the class of the name in "box" is one of the stand-ins (not a plug-in's class).
bool uiboxes_isstandin(t_symbol *name);
