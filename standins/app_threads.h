// app_threads.h: stand-in for the application core's overdrive setting, which the scheduler
// timer reads at every tick.
#pragma once

// The application's overdrive setting (a byte, nonzero on: the scheduler's clocks run on the
// timer thread). Its address is what the signal-processing library is given; 0 at start.
char *app_overdrive();
