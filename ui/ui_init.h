// ui_init.h: the windows subsystem's start-up steps, run once by the start-up sequence.
#pragma once

#include "vek_types.h"

// Registers the window class "jwind" in "nobox" once, and hands the native menus the hook that
// refreshes the windows' menu bars.
void jwind_initclass();
// Registers the row index map "indexmap" and the data view classes "jcolumn" and "jdataview"
// once.
void jdataview_initclass();
// Data views shown from now on are drawn by the toolkit component (none in a headless start).
void jdataview_usecomponents();
// Registers the boxes that exercise the data view and its cells ("fcb") in "box" once.
void datatest_initclass();
// Registers the file-preferences window's controller "filepreferences" in "nobox" and its box
// "fpviewer" once, and listens for changes to the search-path slots.
void filepreferences_initclass();
// Registers the preferences window's controller "prefswindow" in "nobox" (made on the preferences
// object) and its box "prefsviewer".
void prefswindow_initclass();
// Registers the parameters window's controller "param_hub_window" in "nobox" and its box
// "param_hub_windata" in "box" once.
void paramwindow_initclass();

// Registers the inspector box "inspector" in "box", its rows' drag items "attreditor" and the
// window's controller "inspectorcontroller" in "nobox" once, defines the inspector's preferences
// and makes the shared controller.
void inspector_initclass();
// Registers the single-object inspector "singleinspector" in "nobox" once: an object's own
// inspector window, made with the object (the preferences object, a project).
void singleinspector_initclass();

// Registers the box classes "comment", "textbutton", "searchentry" and "rova.line" in "box",
// each only when no class of the name is registered or loads as a plug-in; once extensions
// have loaded, so that a plug-in's class wins.
void uiboxes_initclass();

// Registers the colour panel's classes "colorpanel", "colorproxy", "colorselector" (in "box") and
// "colorpopup" once, and makes the one colour panel.
void colorpanel_initclass();

// Registers the box class "preset" in "box", its slot class "preobj" and the old format's
// collector "vpreset" in "nobox" once, and the preset files' suffix ".vekpresets".
void preset_initclass();

// Gives the data views' font menus the font panel's recent and favourite fonts and its window.
void fontpanel_linkcells();

// Registers the popup holder "jpopupholder" in "nobox" once.
void jpopupholder_initclass();
// Registers the device window "rovawind" in "nobox" once.
void rovawind_initclass();

// Registers the box class "circletrack" in "box" and its label window's owner class once.
void circletrack_initclass();
// The hovered segment of a "circletrack" box, -1 for none or another object.
t_atom_long circletrack_hovered(t_object *box);

// Shutdown steps: the colour swatches (only when one changed in this run, into the named file
// of the folder) and the font lists.
bool colorpanel_swatcheschanged();
void colorpanel_saveswatches(const char *name, short path);
void fontpanel_savefontlists();

// Registers the box class "jgraphics_tester" in "box" once.
void jgraphics_tester_initclass();
