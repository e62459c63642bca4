// graphics_init.h: the graphics subsystem's start-up and shutdown steps.
#pragma once

// Start-up step: the image resampling tables, each made at its first use from then on.
void bitwrap_init();
// Shutdown step: frees them.
void bitwrap_free();
// Windowed start, before the start-up steps: makes the program's look the toolkit's default and
// starts listing the installed fonts on a thread of their own; the first typeface made waits for
// them, so that the start goes on while they are listed.
void lookandfeel_startup();
// User-interface class initialisation: the record class "qd" of the pen-and-port drawing and
// the message-driven drawing classes "mgraphics", "mgraphics_pattern", "mgraphics_path" and
// "mgraphics_svg", all in "nobox".
void qd_initclass();
void mgraphics_initclass();
