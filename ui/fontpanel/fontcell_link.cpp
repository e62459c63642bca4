// fontcell_link.cpp: the font panel behind the font menus of data view cells: their recent and
// favourite fonts are the panel's lists, and "Show Fonts" shows the panel for the client's
// target.
#include "ui/dataview/datatablecomponent.h"
#include "ui/fontpanel/fontpanel.h"
#include "ui/ui_init.h"
#include "vek_atom.h"

namespace {

std::vector<t_symbol *> names_of(t_dictionary *d) {
    std::vector<t_symbol *> out;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &keys) != VEK_ERR_NONE) return out;
    out.assign(keys, keys + count);
    if (keys) dictionary_freekeys(d, count, keys);
    return out;
}

std::vector<t_symbol *> recent() {
    return names_of(fontpanel_recentfonts());
}

std::vector<t_symbol *> favorites() {
    return names_of(fontpanel_favoritefonts());
}

// The target is a font client of its own: its "fonttarget" names what the panel changes.
void show_for(t_object *target) {
    t_atom a;
    atom_setobj(&a, target);
    fontpanel_set(1, &a, target);
    fontpanel_show();
}

const t_fontcell_panelhooks kPanelHooks = {fontpanel_addrecent, fontpanel_addfavorite, recent,
                                           favorites, show_for};

} // namespace

void fontpanel_linkcells() {
    fontcell_setpanelhooks(&kPanelHooks);
}
