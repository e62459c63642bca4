// keys_internal.h: the key state the keyboard queries read.
#pragma once

#include "vek_types.h"

// The keys and buttons the old interface asks about, at the time of the call.
struct KeyState {
    bool ctrl;
    bool shift;
    bool alt;
    bool rightbutton;
    bool capslock; // toggled on
    bool period;
    bool any; // any key of the keyboard down
};
// Where the state comes from (the toolkit in the program; null: nothing is held).
using t_keystatefn = KeyState (*)();
void keys_setstatefn(t_keystatefn fn);
