// midisetup.h: the MIDI setup window: one row per MIDI port of the MIDI layer, where the user
// switches a port on or off and gives it a letter and a channel offset. The rows' client is a
// "deviceviewer" (one "devdisplay" per row, pointing to its port record); the "midisetup" object
// owns the viewer and the desktop window that shows its data view. Edits change the port records
// directly; the MIDI layer saves them at quit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "objects/midi.h"
#include "ui/dataview/jdataview.h"
#include "vek_jgraphics.h"
#include "vek_linklist.h"

struct t_devdisplay {
    t_object ob;
    t_midiport *port;
    t_object *viewer;
    char input; // 1 for an input port
    char highlight;
};

struct t_deviceviewer {
    t_object ob;
    t_jrgba instripe1, instripe2;
    t_jrgba outstripe1, outstripe2;
    t_jrgba frgba2; // the selection
    t_jdataview *dv;
    t_linklist *rows; // of t_devdisplay, owned
    double rowheight;
    t_symbol *fontname;
    double fontsize;
    t_object *midisystem;
    t_linklist *inports, *outports; // the layer's lists
};

struct t_midisetup;

// The remembered window rectangle before anything moves it.
constexpr double kMidiSetupRect[4] = {300, 100, 400, 400};

// Registers "devdisplay", "deviceviewer" and "midisetup" in "nobox"; once.
void midisetup_initclass();
// Makes the setup object: its viewer with the rows of the ports there are now, and its window
// (not shown yet) at the remembered rectangle. Null when the viewer cannot be made (posted).
t_midisetup *midisetup_new();
// The MIDI layer's show-setup entry from now on: the program-wide setup window, made when
// there is none, brought to the front.
void midisetup_install();
// The program-wide setup object, or null.
t_midisetup *midisetup_get();
t_deviceviewer *midisetup_viewer(t_midisetup *x);
juce::DocumentWindow *midisetup_window(t_midisetup *x);
// As the window's close button: the window's rectangle is remembered and the setup object freed
// (at once; the close button does it from the message loop).
void midisetup_close(t_midisetup *x);
// The remembered rectangle: x, y, width, height.
const double *midisetup_rect();
// The last viewer made and not yet freed, or null.
t_deviceviewer *deviceviewer_last();
