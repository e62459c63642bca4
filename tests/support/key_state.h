// key_state.h: keys a test holds down for the keyboard queries (the stop key among them).
#pragma once

// Holds the Ctrl and period keys down (or releases them) for CtrlPeriodKeyDown.
void app_setctrlperiodkey(bool down);
// Holds Caps Lock toggled on (or off) and the Ctrl key for the other queries.
void app_setcapslock(bool on);
