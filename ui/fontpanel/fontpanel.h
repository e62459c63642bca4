// fontpanel.h: the font panel: one shared "fontpanel" object that applies the font name, size
// and style chosen in its window (through attributes of the application object) to the font
// targets of the active window, with undo for boxes; the lists of recent and favourite fonts;
// the font families of this machine; and what client classes add to take part.
#pragma once

#include <string>
#include <vector>

#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_types.h"

// Faces: bit 1 bold, bit 2 italic.
enum : t_atom_long { FONTPANEL_BOLD = 1, FONTPANEL_ITALIC = 2 };
// Bits of FontPanelCommon::mixed: the targets differ in name, face or size.
enum : int { FONTPANEL_MIXEDNAME = 1, FONTPANEL_MIXEDFACE = 2, FONTPANEL_MIXEDSIZE = 4 };

// The font the targets share.
struct FontPanelCommon {
    t_symbol *name = nullptr;
    double size = 0;
    t_atom_long face = 0;
    t_jrgba color = {0, 0, 0, 1};
    bool fixedwidth = false; // the client shows only fixed-pitch fonts
    int mixed = 0;
};

// The shared panel, made on first use (registering its class): it attaches to the application
// object and reads the recent and favourite fonts from the preferences folder.
t_object *fontpanel_get();
// The panel's targets and client.
std::vector<t_object *> fontpanel_targets();
t_object *fontpanel_client();
// Makes the client current and takes the targets (object atoms).
void fontpanel_set(t_atom_long argc, t_atom *argv, t_object *client);
// Shows the panel's window (made on first use) with the targets' common font; hides it.
void fontpanel_show();
void fontpanel_hide();
// The window while it shows, else null.
class FontPanelWindow *fontpanel_window();
// The common font of the targets.
FontPanelCommon fontpanel_commonfont(const std::vector<t_object *> &targets);
// Sets the target's "fontname", "fontsize" and "fontface".
void fontpanel_settargetfont(t_atom_long face, double size, t_symbol *name, t_object *target);
// The target's "fontname", "fontsize" and "fontface".
void fontpanel_gettargetfont(t_object *target, t_symbol **name, double *size, t_atom_long *face);
// Adds the name at the end of the recent or favourite fonts unless it is empty or there.
void fontpanel_addrecent(t_symbol *name);
void fontpanel_addfavorite(t_symbol *name);
// The recent and favourite fonts, owned by the panel.
t_dictionary *fontpanel_recentfonts();
t_dictionary *fontpanel_favoritefonts();
// Adds the client attributes ("fonttarget", "fontname", "fontface", "fontsize", "fontcolor",
// "fontpanel_isclientwindow", "fontpanel_isfixedwidth") and the commands "showfontpanel" and
// "hidefontpanel" to the class; an attribute the class has of its own stays.
void fontpanel_addclientattributes(t_class *c);

// The font families of this machine, sorted and each once; only the fixed-pitch ones when asked.
std::vector<std::string> fontpanel_families(bool fixedwidth);
