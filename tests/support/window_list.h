// window_list.h: the open windows of tests that make no toolkit windows: the window class's
// "iterate" walks the patchers a test opened, as their windows' owners, until they are closed.
#pragma once

#include "vek_types.h"

// Adds a patcher to the open windows, or forgets them all and gives "iterate" back.
void ui_openpatcherwindow(t_object *patcher);
void ui_closepatcherwindows();
