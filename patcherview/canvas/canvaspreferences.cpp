// canvas preferences: the selection, assistance and timing preferences of the patcher canvas,
// held module-wide and read and written through the application's preference attributes.
#include "patcherview/canvas/canvaspreferences.h"

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_jgraphics.h"
#include "vek_symbol.h"
#include "vek_preferences.h"
#include "vek_sysmem.h"

namespace {

// Holds the canvas preferences in static tables and exposes them as attributes of the application.
// The define functions register each row with a getter and setter shared by its table, which find
// the row again by the attribute's name. The canvas reads the values through the functions at the
// end, which use fixed row numbers. The palette rectangle has no row and no such function, and is
// registered on its own.
struct ColourPreference {
    const char *name;
    const char *label;
    const char *category;
    t_jrgba value;
};

// The row order matters: canvaspreferences_selectioncolour reads rows 0 and 1,
// canvaspreferences_assistancecolour rows 2 and 3. Components run from 0 to 1 in the order red,
// green, blue, alpha, so 0xD3 / 255 is about 0.83.
ColourPreference g_colours[] = {
    {"box_inactiveselectioncolor",
     "Box Select-Highlight Color",
     "Patching",
     {0xD3 / 255.0, 0xD3 / 255.0, 0xD3 / 255.0, 0.5}},
    {"box_activeselectioncolor",
     "Box Select-Highlight Color (Active)",
     "Patching",
     {0x87 / 255.0, 0xCE / 255.0, 0xEB / 255.0, 0.5}},
    {"assistance_bgcolor", "Assistance Background Color", "Assistance", {0, 0, 0, 0.55}},
    {"assistance_textcolor", "Assistance Text Color", "Assistance", {1, 1, 1, 1}},
};

struct LongPreference {
    const char *name;
    const char *label;
    t_atom_long value;
};

// Row 0 is read as the fade time and row 1 as the scroll time; a new row must go after them.
LongPreference g_times[] = {
    {"patcher_boxfadetime", "Box Fade Time (ms)", 200},
    {"patcher_scrollanimatetime", "Scroll Animation Time (ms)", 200},
};

template <typename Table> auto *entry(Table &table, t_object *attr) {
    t_symbol *name = reinterpret_cast<t_attribute *>(attr)->a_name;
    for (auto &e : table)
        if (name == gensym(e.name)) return &e;
    // The cast gives both returns the same type, which the deduced return type needs. Callers
    // treat null as an unknown attribute.
    return static_cast<decltype(&table[0])>(nullptr);
}

// A getter fills the caller's atoms when there are enough of them, else a new block.
bool make_room(t_atom_long *ac, t_atom **av, t_atom_long n) {
    // A caller that brings 2 atoms for a colour gets a new block of 4, and its pointer is
    // replaced. The block is the caller's from then on. If the allocation fails, the count becomes
    // 0 and the getter reports that memory ran out.
    if (!*av || *ac < n) *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * n));
    *ac = *av ? n : 0;
    return *av != nullptr;
}

t_errcode get_colour(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    ColourPreference *e = entry(g_colours, attr);
    if (!e || !ac || !av) return VEK_ERR_GENERIC;
    if (!make_room(ac, av, 4)) return VEK_ERR_OUT_OF_MEM;
    const double v[4] = {e->value.red, e->value.green, e->value.blue, e->value.alpha};
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, v[i]);
    return VEK_ERR_NONE;
}

t_errcode set_colour(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    ColourPreference *e = entry(g_colours, attr);
    // A short list is refused before anything is written, so a colour is never half replaced;
    // atoms after the fourth are ignored.
    if (!e || ac < 4 || !av) return VEK_ERR_GENERIC;
    e->value = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                atom_getfloat(av + 3)};
    return VEK_ERR_NONE;
}

t_errcode get_time(t_object *, t_object *attr, t_atom_long *ac, t_atom **av) {
    LongPreference *e = entry(g_times, attr);
    if (!e || !ac || !av) return VEK_ERR_GENERIC;
    if (!make_room(ac, av, 1)) return VEK_ERR_OUT_OF_MEM;
    atom_setlong(*av, e->value);
    return VEK_ERR_NONE;
}

t_errcode set_time(t_object *, t_object *attr, t_atom_long ac, t_atom *av) {
    LongPreference *e = entry(g_times, attr);
    if (!e || ac < 1 || !av) return VEK_ERR_GENERIC;
    // Only the first atom counts. The new time applies from the next read, as the functions below
    // look into the table at each call.
    e->value = atom_getlong(av);
    return VEK_ERR_NONE;
}

double g_paletteRect[4] = {0, 0, 0, 0}; // x, y, width, height of the object palette

// Serves a single preference, so the attribute isn't looked up.
t_errcode get_palette(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    if (!ac || !av) return VEK_ERR_GENERIC;
    if (!make_room(ac, av, 4)) return VEK_ERR_OUT_OF_MEM;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, g_paletteRect[i]);
    return VEK_ERR_NONE;
}

// Fewer than four values leave the rectangle as it was.
t_errcode set_palette(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    if (ac < 4 || !av) return VEK_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        g_paletteRect[i] = atom_getfloat(av + i);
    return VEK_ERR_NONE;
}

} // namespace

void canvaspreferences_definepalette() {
    static bool defined = false;
    if (defined) return;
    // Set before the registration, so a call that comes back here during it returns at once. This
    // flag is separate from the one in canvaspreferences_define, and the two can be called in
    // either order.
    defined = true;
    preferences_define("objectpalette_rect", "atom", "Object Palette Size", "rect", "Clue", 0,
                       as_method(get_palette), as_method(set_palette), 1);
}

void canvaspreferences_define() {
    static bool defined = false;
    if (defined) return;
    defined = true;
    // All rows share one pair of functions, so a new colour needs only a row in the table. The
    // strings are literals and outlive the registration.
    for (const ColourPreference &c : g_colours)
        preferences_define(c.name, "atom", c.label, "rgba", c.category, 0, as_method(get_colour),
                           as_method(set_colour), 0);
    for (const LongPreference &t : g_times)
        preferences_define(t.name, "long", t.label, "", "Patching", 0, as_method(get_time),
                           as_method(set_time), 0);
}

int canvaspreferences_boxfadetime() {
    return static_cast<int>(g_times[0].value);
}

int canvaspreferences_scrollanimatetime() {
    return static_cast<int>(g_times[1].value);
}

juce::Colour canvaspreferences_selectioncolour(bool active) {
    // Converted at each call, so a changed preference shows at the next painting that asks for it.
    return jrgba_to_colour(&g_colours[active ? 1 : 0].value);
}

juce::Colour canvaspreferences_assistancecolour(bool text) {
    return jrgba_to_colour(&g_colours[text ? 3 : 2].value);
}
