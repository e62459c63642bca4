// transport_init.h: the transport subsystem's start-up and shutdown steps.
#pragma once

// Start-up step: the transport classes.
void itm_initclass();
// Start-up step: the parameter test box's class.
void param_tester_initclass();
// Shutdown step: frees the global parameter state.
void param_global_free();
