// ui.h: stand-ins for the windows subsystem: the "jwind" class whose "iterate" walks the
// patchers of open windows; here the patchers a test opened.
#pragma once

#include "vek_types.h"

// Registers "jwind" in "nobox" once.
void jwind_initclass();
// Adds a patcher to the open windows, or forgets them all.
void ui_openpatcherwindow(t_object *patcher);
void ui_closepatcherwindows();
