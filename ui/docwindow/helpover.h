// helpover.h: hover help for one operator of the code-generation language: "helpover" (namespace
// "nobox") builds a small patcher of a speech bubble ("helpoverui", a box class), the operator's
// name as a link with its description, and an information button, and shows it as a popup under
// the box it belongs to; the link or the button opens the operator reference.
#pragma once

#include <string>

#include "vek_types.h"

struct t_helpover {
    t_object ob;
    t_object *patcher;   // the popup's content patcher, owned
    t_object *popup;     // the popup's patcher view while shown
    t_object *owner;     // attached
    t_object *ownerview; // the patcher view the owner is shown in
    t_symbol *name;
    t_symbol *extra; // kept, not read
    t_symbol *domain;
    t_object *markup;
    t_object *button; // null when the button class is not available
    std::string *description;
};

// The bubble's width, the text box's top and the description's measuring width.
constexpr double kHelpoverWidth = 200;
constexpr double kHelpoverArrowHeight = 16;
constexpr double kHelpoverTextWidth = 184;
constexpr double kHelpoverFontSize = 11;
// The bubble sits this far below its box.
constexpr double kHelpoverGap = 4;

// Registers "helpover" in "nobox" and "helpoverui" in "box"; once.
void helpover_initclass();
// The popup's height for a description of the lines at the font height.
double helpover_height(t_atom_long lines, double fontheight);
// The lines the description takes at the font, 184 wide; *fontheight gets the font's height.
t_atom_long helpover_measure(const std::string &description, const char *fontname,
                             double *fontheight);
// The operator reference file for a domain ("qom", "dsp", anything else: the common one).
const char *helpover_referencefile(t_symbol *domain);
