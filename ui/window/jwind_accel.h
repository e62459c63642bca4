// jwind_accel.h: the accelerator table of the program windows: a key press that no component of
// a window consumed is looked up in it, and a key found runs its command for the window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "vek_types.h"

struct JwindAccelerator {
    juce::KeyPress key; // its key code and the shift, control and alt modifiers count
    t_atom_long command;
};

// Replaces the table; of two entries for one key the first counts.
void jwind_setaccelerators(const std::vector<JwindAccelerator> &table);
// The command of the key, or 0.
t_atom_long jwind_findaccelerator(const juce::KeyPress &key);
// Runs the key's command for the window object as a choice in its menu bar
// (jwind_setmenucommand); false when the table has no such key.
bool jwind_keycommand(t_object *window, const juce::KeyPress &key);
