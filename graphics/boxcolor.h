// boxcolor.h: the sixteen box colours of older patchers, kept in "vekboxcolors.txt" of the
// preferences folder, and the 21-colour palette of the old interface; what plug-ins call of them
// is in the plug-in interface (vek_oldgraphics.h).
#pragma once

#include "vek_oldgraphics.h"
#include "vek_types.h"

constexpr short kBoxColorCount = 16;
constexpr short kPaletteColorCount = 21;

// The message "boxcolor": sets box colour 1 to 15 from 8-bit components (index 0 and indexes
// above 15 are ignored) and, when save is set, writes the colours to their file.
void boxcolor_set(t_atom_long index, t_atom_long red, t_atom_long green, t_atom_long blue,
                  t_atom_long save);
// The message "getboxcolor": sends "list" and the upper bytes of colour 0 to 15 to the object
// bound to the receiver's name, when there is one.
void boxcolor_send(t_atom_long index, t_symbol *receiver);
// Writes all sixteen colours as "boxcolor" messages to "vekboxcolors.txt" in the preferences
// folder; nothing when the folder cannot be found.
void boxcolor_save();
