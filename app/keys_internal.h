// keys_internal.h: the key state the keyboard queries read, and the shared key outlets.
#pragma once

#include "vek_inout.h"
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

// The four shared key outlets of key-down (up false) or key-up, made on the owner by the first
// key object; null entries until then.
void keys_makeoutlets(t_object *owner, bool up);
t_outlet **keys_outlets(bool up);
// Forgets the shared outlets (their owner is being freed).
void keys_clearoutlets(bool up);
