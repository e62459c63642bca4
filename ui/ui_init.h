// ui_init.h: the windows subsystem's start-up steps, run once by the start-up sequence.
#pragma once

// Registers the window class "jwind" in "nobox" once.
void jwind_initclass();
// Registers the row index map "indexmap" and the data view classes "jcolumn" and "jdataview"
// once.
void jdataview_initclass();
// Data views shown from now on are drawn by the toolkit component (none in a headless start).
void jdataview_usecomponents();

// Shutdown steps: the colour swatches (only when one changed in this run, into the named file
// of the folder) and the font lists.
bool colorpanel_swatcheschanged();
void colorpanel_saveswatches(const char *name, short path);
void fontpanel_savefontlists();
