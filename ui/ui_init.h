// ui_init.h: the windows subsystem's start-up steps, run once by the start-up sequence.
#pragma once

// Registers the class "jwind" in "nobox" once; its "iterate" walks the patchers of the open
// windows.
void jwind_initclass();
