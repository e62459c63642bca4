// drawercontroller.h: the sidebar controller "drawercontroller" of a patcher window: the tab
// names of the window's drawer, the drawer width every drawer starts at, and the pane each tab
// shows (the object explorer, the inspector, the reference or the console).
#pragma once

#include "vek_types.h"

// The width a drawer starts at until the user gives it another, in pixels.
constexpr t_atom_long kDrawerWidthDefault = 400;

// Registers "drawercontroller" in "nobox" and defines its preferences; once.
void drawercontroller_initclass();
// A new controller for the patcher view, registering the class when needed; null when it cannot
// be made. The view frees it with object_free.
t_object *drawercontroller_new(t_object *view);
