// patcher_init.h: the patcher's start-up steps, run once by the start-up sequence.
#pragma once

// Registers the class "jpatcher" in "nobox" once.
void jpatcher_initclass();
