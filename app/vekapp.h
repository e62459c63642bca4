// vekapp.h: the application object's settings that the runtime reads and its messages for the
// system queue.
#pragma once

#include "vek_types.h"

// "refreshrate" (services per second; 0 is ignored), "getrefreshrate", "setsysqelemthrottle"
// (a positive long) and "getsysqelemthrottle".
void app_refreshrate(double rate);
double app_getrefreshrate();
void app_setsysqelemthrottle(t_atom_long n);
t_atom_long app_getsysqelemthrottle();

// The application's overdrive setting (a byte, nonzero on: the scheduler's clocks run on the
// timer thread). Its address is what the signal-processing library is given; 0 at start.
char *app_overdrive();
// The "disableschedstop" preference: the stop key does nothing while it is set.
bool app_disableschedstop();
