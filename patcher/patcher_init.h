// patcher_init.h: the patcher's start-up steps, run once by the start-up sequence.
#pragma once

// Registers the class "jpatcher" in "nobox" once.
void jpatcher_initclass();
// The user-interface class initialisation: the patcher's classes and those of the projects.
void jpatcher_api_init();
