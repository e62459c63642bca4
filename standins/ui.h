// ui.h: what the windows stand-ins keep for tests: the patchers of the open windows that the
// "jwind" class's "iterate" walks; here the patchers a test opened.
#pragma once

#include "ui/ui_init.h"
#include "vek_types.h"

// Adds a patcher to the open windows, or forgets them all.
void ui_openpatcherwindow(t_object *patcher);
void ui_closepatcherwindows();
