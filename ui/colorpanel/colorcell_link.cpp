// colorcell_link.cpp: the colour panel opened from a data view's colour cell. One link serves
// every cell; it is attached to the panel while a cell's panel is open, and a cell that opens
// the panel takes it from the cell that had it.
#include "ui/colorpanel/colorpanel.h"
#include "ui/dataview/datatablecomponent.h"

namespace {

ColorCustomComponent *g_cell = nullptr; // the cell the panel is open for
t_object *g_link = nullptr;             // made on the first open, kept for the next ones

void linked(t_object *, t_atom_long phase, const t_jrgba *color) {
    ColorCustomComponent *cell = g_cell;
    if (!cell) return;
    if (phase == COLORPROXY_DETACHED) g_cell = nullptr;
    cell->pickerChanged(static_cast<int>(phase), color ? *color : t_jrgba{0, 0, 0, 1});
}

bool open_for(ColorCustomComponent &cell, const t_jrgba &colour) {
    if (!g_link) g_link = colorproxy_new(linked, nullptr);
    if (!g_link) return false;
    if (g_cell && g_cell != &cell) {
        ColorCustomComponent *before = g_cell;
        g_cell = nullptr;
        before->pickerChanged(kColorPanelGone, colour);
    }
    g_cell = &cell;
    colorproxy_enable(g_link, &colour);
    return true;
}

void show_for(ColorCustomComponent &cell, const t_jrgba &colour) {
    if (g_cell == &cell) colorpanel_updatecolor(&colour, g_link);
}

void close_for(ColorCustomComponent &cell) {
    if (g_cell != &cell) return;
    g_cell = nullptr;
    colorproxy_enable(g_link, nullptr);
}

const t_colorcell_panelhooks kPanelHooks = {open_for, show_for, close_for};

} // namespace

void colorcell_linkpanel() {
    colorcell_setpanelhooks(&kPanelHooks);
}
