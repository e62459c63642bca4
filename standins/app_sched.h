// app_sched.h: test controls of the stand-ins for the stop key and its preference.
#pragma once

#include "app/idle.h"
#include "app/vekapp.h"

// Holds the Ctrl and period keys down (or releases them) for CtrlPeriodKeyDown.
void app_setctrlperiodkey(bool down);
// Sets the "disableschedstop" preference.
void app_setdisableschedstop(bool on);
