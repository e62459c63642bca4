// colorpanel.h: the program's one colour panel (a floating "Colors" patcher holding a
// "colorselector" box), the link object "colorproxy" through which code attaches to it, the
// "colorpopup" that edits the colour of boxes and cords with undo, and the 56 shared swatches
// with their file.
#pragma once

#include "vek_jgraphics.h"
#include "vek_path.h"
#include "vek_types.h"

constexpr int kColorPanelSwatches = 56;

// Link phases given to a colorproxy's callback.
enum : t_atom_long {
    COLORPROXY_FIRST = 1,   // first change of a gesture
    COLORPROXY_CHANGE = 2,  // a further change
    COLORPROXY_ENDED = 3,   // the gesture ended (the mouse went up)
    COLORPROXY_DETACHED = 4 // the panel let the link go
};
// A link's callback: the owner, the phase and the new colour (null for phases 3 and 4).
typedef void (*t_colorproxy_fn)(t_object *owner, t_atom_long phase, const t_jrgba *color);

// The panel object, made by colorpanel_initclass (ui_init.h); null before.
t_object *colorpanel_get();
// With a colour: attaches the client (detaching the one before with "paneldetaching"), shows the
// colour and the panel. Without: detaches the client when it is the attached one.
void colorpanel_attach(t_object *client, const t_jrgba *color);
// The panel shows the colour when the client is the attached one (no notification).
void colorpanel_updatecolor(const t_jrgba *color, t_object *client);
// The attached client, or null.
t_object *colorpanel_client();
// The current colour of the panel.
t_jrgba colorpanel_color();
// The "Colors" patcher while it exists, else null.
t_object *colorpanel_patcher();

// A new link (object_free frees it, detaching it first) that turns the panel's notifications
// into calls of fn with the owner.
t_object *colorproxy_new(t_colorproxy_fn fn, t_object *owner);
// Opens the panel on the colour with the link attached; null detaches it.
void colorproxy_enable(t_object *proxy, const t_jrgba *color);

// Gives the colour cells of data views this panel (colorpanel_initclass does).
void colorcell_linkpanel();
// Registers "colorpopup" once (colorpanel_initclass does).
void colorpopup_initclass();
// A new popup (object_free frees it; it also frees itself when the panel lets it go, when the
// view's selection changes or another window becomes active) that edits the colour attribute
// ("colorattrname" of the first target, else "color") of the targets (boxes or patch cords as
// object atoms) of the view from the colour panel, each gesture one undoable step; null without
// targets.
t_object *colorpopup_new(t_object *view, t_atom_long argc, t_atom *argv);

// Swatch i (0 to 55) as red, green, blue and alpha in 0..1; black out of range.
void colorpanel_getswatch(int index, double rgba[4]);
// Stores swatch i and marks the swatches changed; out of range is ignored.
void colorpanel_setswatch(int index, const double rgba[4]);
// The default swatches back, unchanged and not yet loaded.
void colorpanel_defaultswatches();
// Reads a swatch file into the swatches (at most 56 entries; an entry without a colour of four
// numbers leaves its swatch); 0, or -1 when the file or its "swatches" array is missing.
t_errcode colorpanel_readswatches(const char *name, t_pathid path);
// The same for the dictionary of a swatch file.
t_errcode colorpanel_readswatches_dictionary(struct dictionary *d);
// Reads "swatches.vekswatches", else "swatches.vekpref", from the preferences folder, once.
void colorpanel_loadswatches();
