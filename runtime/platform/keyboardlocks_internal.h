// keyboardlocks_internal.h: the lock keys' state as the X keyboard's indicators show it.
#pragma once

// True while the caps-lock indicator of the X keyboard is on; false without a display.
// Main thread only.
bool keyboardlocks_capslock();
