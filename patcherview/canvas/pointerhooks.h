// pointerhooks.h: what pointer editing asks of the parts of the interface that sit beside the
// canvas (the inspector button and circle menu at a box's left edge, the clue window, the
// quick-reference menu). The inspector button and the circle menu are the patcher component's
// own; the others start harmless: nothing is shown and nothing is in the way.
#pragma once

#include "vek_types.h"

class BoxComponent;
class PatcherComponent;

struct PatcherPointerHooks {
    // Adds the inspector button for the box to the overlay layer.
    void (*showinspectorbutton)(PatcherComponent &pc, BoxComponent &box);
    // Puts the box's circle menu at its left edge (drawn once the pointer is on it).
    void (*showcirclemenu)(PatcherComponent &pc, BoxComponent &box);
    // Removes the inspector button and, unless it is busy, the circle menu.
    void (*removeoverlays)(PatcherComponent &pc);
    // The clue window shows the box's clue; it is emptied.
    void (*showclue)(BoxComponent &box);
    void (*clearclue)();
    // Opens the box's quick-reference popup menu for the inlet (mode 3 with alt, else 0).
    void (*showquickreference)(BoxComponent &box, int mode, int inlet);
};
PatcherPointerHooks &patchercomponent_pointerhooks();

// Whether the point (box coordinates) lies in the hot spot at the left edge of a box of the size:
// a box at least 8 high, a strip min(8, width x 0.2) wide, the middle half of the height.
bool circlemenu_hittest_boxedge(double x, double y, double width, double height);

// The clue texts of moving and sizing boxes; each hook starts harmless (nothing shown).
struct SizingClueHooks {
    // Headline and text; highlight as the clue window takes it (-1 clears).
    void (*set)(const char *headline, const char *text, t_atom_long highlight);
    // The entry of the element of a class from the clue table.
    void (*showentry)(const char *element, const char *classname);
};
SizingClueHooks &sizing_cluehooks();
