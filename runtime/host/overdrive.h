// overdrive.h: the overdrive setting, which the scheduler reads on every turn and the
// application sets from its preference and messages.
#pragma once

// The application's overdrive setting (a byte, nonzero on: the scheduler's clocks run on the
// timer thread). Its address is what the signal-processing library is given; 0 at start.
char *app_overdrive();
