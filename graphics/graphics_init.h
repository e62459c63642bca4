// graphics_init.h: the graphics subsystem's start-up and shutdown steps.
#pragma once

// Start-up step: the image resampling tables.
void bitwrap_init();
// Shutdown step: frees them.
void bitwrap_free();
