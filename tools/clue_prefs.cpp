// clue window preferences: its rectangle, whether it opens at start-up, and its three colours,
// defined on the application object in the category "Clue".
#include <algorithm>

#include "runtime/host/nativecall.h"
#include "tools/clue.h"
#include "tools/tools_init.h"
#include "tools/toolprefs.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Holds the remembered rectangle, the start-up flag and the colours in static variables and ties
// them to preferences. Reading the rectangle asks the display first and falls back to the
// remembered one, which the preference setter and the hiding of the window write. Setting a colour
// sends the current texts through jclue_set again, and showing or hiding the window updates the
// start-up flag.
constexpr double kMinSide = 50;

double g_rect[4] = {kClueRect[0], kClueRect[1], kClueRect[2], kClueRect[3]};
char g_startup = 0;
// The order is shared with kColourNames, kColourLabels and the CLUE_ constants; an entry moved in
// one must move in all.
t_jrgba g_colours[] = {
    {250 / 255., 1., 206 / 255., 1.}, // background
    {1., 227 / 255., 167 / 255., 1.}, // annotation
    {0., 0., 0., 1.},                 // text
};
constexpr const char *kColourNames[] = {"cluewindow_bgcolor", "cluewindow_anncolor",
                                        "cluewindow_textcolor"};
constexpr const char *kColourLabels[] = {"Clue Window Background Color",
                                         "Clue Window Annotation Color", "Clue Window Text Color"};

// While the display has a window, this gives the window's own rectangle and not g_rect.
t_errcode get_rect(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    double rect[4];
    jclue_getrect(rect);
    return toolprefs_getfloats(ac, av, rect, 4);
}

t_errcode set_rect(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    return toolprefs_setrect(g_rect, kMinSide, ac, av);
}

// One getter and one setter serve the three colours, so the attribute's name picks the index; -1
// means none of them.
int colour_index(t_object *attr) {
    t_symbol *name = reinterpret_cast<t_attribute *>(attr)->a_name;
    for (int i = 0; i < 3; ++i)
        if (name == gensym(kColourNames[i])) return i;
    return -1;
}

t_errcode get_colour(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    int i = colour_index(attr);
    if (i < 0) return VEK_ERR_GENERIC;
    const t_jrgba &c = g_colours[i];
    const double values[4] = {c.red, c.green, c.blue, c.alpha};
    return toolprefs_getfloats(ac, av, values, 4);
}

t_errcode set_colour(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    int i = colour_index(attr);
    // Fewer than four values are refused before anything is stored, so the old colour stays whole.
    if (i < 0 || ac < 4 || !av) return VEK_ERR_GENERIC;
    g_colours[i] = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                    atom_getfloat(av + 3)};
    // The texts and flag stay as they are; the call is made so that the display, if there is a
    // clue object, hears from jclue_set after the change.
    jclue_set(jclue_headline(), -1, jclue_text());
    return VEK_ERR_NONE;
}

bool quitting() {
    t_object *vek = gensym("vek")->s_thing;
    // With no object bound to "vek" the program counts as not quitting.
    return vek && object_attr_getlong(vek, gensym("quitting")) != 0;
}

} // namespace

void jclue_defineprefs() {
    preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0,
                       as_method(get_rect), as_method(set_rect), PREFERENCES_FLAGS_INVISIBLE);
    preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &g_startup,
                             nullptr, 0);
    for (int i = 0; i < 3; ++i)
        preferences_define(kColourNames[i], "atom", kColourLabels[i], "rgba", "Clue", 0,
                           as_method(get_colour), as_method(set_colour), 0);
}

void jclue_getrect(double rect[4]) {
    if (jclue_displayrect(rect)) return;
    std::copy(g_rect, g_rect + 4, rect);
}

void jclue_windowshown() {
    g_startup = 1;
}

void jclue_windowhidden(const double rect[4]) {
    std::copy(rect, rect + 4, g_rect);
    // A window still open at quit leaves g_startup at 1; one closed earlier sets it to 0. The
    // rectangle is kept in both cases.
    if (!quitting()) g_startup = 0;
}

t_jrgba jclue_colour(t_atom_long which) {
    // Out-of-range numbers take the nearest colour: -1 gives the background, 7 the text colour.
    return g_colours[std::clamp<t_atom_long>(which, 0, 2)];
}

bool jclue_startupvisible() {
    return g_startup != 0;
}
