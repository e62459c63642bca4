// quickrefmenu.h: the quick-reference popup of a box: what its object understands under section
// headers, then the actions; the clue window follows the highlighted entry, and a chosen entry
// makes its ready-made box connected to the clicked inlet.
#pragma once

#include <string>
#include <vector>

#include "vek_jpopupmenu.h"
#include "vek_types.h"

class BoxComponent;

// One item of the popup: its id (its position + 1), text, whether it is a header; whether the
// clicked inlet refuses it; whether it names a frozen attribute (its text then ends with the
// frozen value in braces).
struct QuickrefItem {
    t_atom_long id;
    std::string text;
    bool header;
    bool disabled = false;
    bool frozen = false;
};
// The items of the popup of the box for a click on the inlet (flag bit 0: the box's own entries
// too; bit 1: a blank before each header), the actions after them when the box has a help name.
std::vector<QuickrefItem> jbox_quickref_menuitems(t_atom_long flags, t_object *box,
                                                  t_atom_long inlet = 0);
// Acts on a chosen id: an entry makes its box; the actions open help, the reference, a file
// browser query or the box message dialog; 0 does nothing.
void jbox_quickref_choose(const std::vector<QuickrefItem> &items, t_atom_long id, t_object *box,
                          t_object *view, t_atom_long inlet);
// Builds, shows and acts on the popup next to the box.
void jbox_quickref_popup(t_atom_long flags, t_object *box, t_object *view, t_atom_long inlet);
// The pointer hook: the popup of the box component's box in its view.
void quickrefmenu_show(BoxComponent &box, int mode, int inlet);
