// platform_keyboardstate.h: the modifier keys held and the caps-lock indicator, as the X server
// reports them at this moment.
#pragma once

struct KeyboardState {
    bool shift;
    bool control;
    bool alt;
    bool capslock;
};

// The state now; all false without a display. Main thread only.
KeyboardState keyboardstate_now();
