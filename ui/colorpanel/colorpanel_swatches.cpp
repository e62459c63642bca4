// colour panel swatches: the 56 colours shared by every colour selector, their defaults, and the
// swatch file (a dictionary whose "swatches" array holds one "color" dictionary per swatch).
#include <array>

#include "storage/prefs/preferences.h"
#include "ui/colorpanel/colorpanel.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps one shared set of 56 RGBA colours in memory and converts it to and from dictionaries on
// disk. The functions reach the set through swatches(), which fills it from the table below on
// first use, so every colour selector sees the same values and the same two flags. Reading goes
// from file to dictionary to list to single entries, and each stage gives up when its input has
// the wrong shape, leaving the colours it could not replace. Saving builds the same nesting from
// the inside out. The table itself holds red, green and blue on a 0 to 255 scale.
constexpr float kDefaults[kColorPanelSwatches][3] = {{0, 0, 0},
                                                     {255, 255, 255},
                                                     {219, 219, 219},
                                                     {211, 211, 211},
                                                     {177, 177, 177},
                                                     {137, 137, 137},
                                                     {92, 92, 92},
                                                     {66, 66, 66},
                                                     {207, 95, 95},
                                                     {211, 93, 138},
                                                     {151, 71, 124},
                                                     {223, 64, 183},
                                                     {237, 92, 221},
                                                     {193, 84, 215},
                                                     {37, 19, 96},
                                                     {157, 141, 211},
                                                     {103, 28, 179},
                                                     {82, 47, 116},
                                                     {21, 64, 110},
                                                     {21, 110, 105},
                                                     {128, 183, 195},
                                                     {12, 233, 233},
                                                     {61, 164, 181},
                                                     {173, 209, 209},
                                                     {136, 191, 136},
                                                     {139, 217, 151},
                                                     {81, 181, 82},
                                                     {122, 181, 81},
                                                     {172, 209, 146},
                                                     {195, 209, 146},
                                                     {213, 219, 138},
                                                     {234, 239, 171},
                                                     {215, 189, 110},
                                                     {128, 92, 67},
                                                     {106, 61, 28},
                                                     {104, 92, 11},
                                                     {120, 29, 139},
                                                     {100, 71, 96},
                                                     {149, 103, 136},
                                                     {131, 111, 125},
                                                     {107, 111, 133},
                                                     {107, 133, 133},
                                                     {95, 112, 90},
                                                     {36, 64, 28},
                                                     {126, 108, 129},
                                                     {237, 149, 255},
                                                     {90, 86, 133},
                                                     {241, 233, 104},
                                                     {255, 86, 158},
                                                     {54, 17, 32},
                                                     {49, 72, 25},
                                                     {54, 34, 17},
                                                     {244.8f, 112.2f, 122.4f},
                                                     {71.4f, 234.6f, 163.2f},
                                                     {211, 188, 213},
                                                     {189, 47, 193}};
constexpr int kChannels = 4;

// The colours have no initial value of their own, so a new object has to pass through set_defaults
// before it is read.
struct Swatches {
    // Indexed by swatch, then by channel in the order red, green, blue, alpha, with 1.0 as full
    // strength.
    std::array<std::array<double, kChannels>, kColorPanelSwatches> colors;
    // Set by a single store and by a successful read of a swatch list; set_defaults is what clears
    // it.
    bool changed = false;
    // Set once the preferences have been tried, whether or not a file was found there.
    bool loaded = false;
};

// Scales the table to 0..1 and makes each swatch opaque. The entry 244.8, 112.2, 122.4 becomes
// 0.96, 0.44, 0.48 with alpha 1, which is why the table holds floats and not bytes.
void set_defaults(Swatches &s) {
    for (int i = 0; i < kColorPanelSwatches; ++i)
        s.colors[i] = {kDefaults[i][0] / 255.0, kDefaults[i][1] / 255.0, kDefaults[i][2] / 255.0,
                       1.0};
    s.changed = false;
    s.loaded = false;
}

// The set is a function-local static, so it is built with its defaults on the first call and no
// caller can meet it unfilled, whatever the start-up order of other files.
Swatches &swatches() {
    static Swatches s = [] {
        Swatches made;
        set_defaults(made);
        return made;
    }();
    return s;
}

t_symbol *S(const char *s) {
    return gensym(s);
}

// The entry's colour into the swatch when it is a dictionary with a "color" of four numbers.
void read_entry(const t_atom *entry, int index) {
    auto *o =
        static_cast<t_object *>(atom_gettype(entry) == ATOM_OBJ ? atom_getobj(entry) : nullptr);
    // The class is checked before the cast below is used, because an atom in a file's list may
    // hold any kind of object.
    if (!o || object_classname(o) != S("dictionary")) return;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(o);
    // Fewer than four numbers returns before the first write, so a swatch is replaced whole or not
    // at all; numbers after the fourth are ignored.
    if (dictionary_getatoms(d, S("color"), &argc, &argv) != 0 || argc < kChannels) return;
    for (int c = 0; c < kChannels; ++c)
        swatches().colors[index][c] = atom_getfloat(argv + c);
}

// Builds one list entry in the form read_entry accepts: a dictionary with four floats under
// "color". The caller receives a new object and has to place it somewhere.
t_dictionary *swatch_dictionary(int index) {
    t_dictionary *d = dictionary_new();
    t_atom color[kChannels];
    for (int c = 0; c < kChannels; ++c)
        atom_setfloat(color + c, swatches().colors[index][c]);
    dictionary_appendatoms(d, S("color"), kChannels, color);
    return d;
}

} // namespace

// Fills all four channels in every case, so the caller's array needs no preparation. Index 56
// gives 0, 0, 0, 1, an opaque black.
void colorpanel_getswatch(int index, double rgba[4]) {
    for (int c = 0; c < kChannels; ++c)
        rgba[c] = index >= 0 && index < kColorPanelSwatches ? swatches().colors[index][c]
                                                            : (c == 3 ? 1.0 : 0.0);
}

void colorpanel_setswatch(int index, const double rgba[4]) {
    if (index < 0 || index >= kColorPanelSwatches) return;
    for (int c = 0; c < kChannels; ++c)
        swatches().colors[index][c] = rgba[c];
    swatches().changed = true;
}

// Clearing the loaded flag has an effect later: the next colorpanel_loadswatches reads the
// preferences again over these defaults.
void colorpanel_defaultswatches() {
    set_defaults(swatches());
}

bool colorpanel_swatcheschanged() {
    return swatches().changed;
}

// Entry i of the list goes to swatch i. A list of 10 entries can change swatches 0 to 9 and leaves
// 10 to 55 as they were, while entries past the 56th are not looked at.
t_errcode colorpanel_readswatches_dictionary(t_dictionary *d) {
    t_atomarray *list = nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    // The tests run in this order because each relies on the one before: the list pointer must be
    // set before its class is asked for, and the class must fit before its atoms are fetched.
    if (!d || dictionary_getatomarray(d, S("swatches"), &list) != 0 || !list ||
        object_classname(&list->ob) != S("atomarray") ||
        atomarray_getatoms(list, &argc, &argv) != 0)
        return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; i < argc && i < kColorPanelSwatches; ++i)
        read_entry(argv + i, static_cast<int>(i));
    // Reached for any well-formed list, even an empty one or one whose entries were all skipped.
    swatches().changed = true;
    return VEK_ERR_NONE;
}

t_errcode colorpanel_readswatches(const char *name, t_pathid path) {
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) return VEK_ERR_GENERIC;
    const t_errcode err = colorpanel_readswatches_dictionary(d);
    // The dictionary was made by the read above and belongs to this function, so it is freed
    // whether or not the list was usable.
    object_free(d);
    return err;
}

void colorpanel_loadswatches() {
    if (swatches().loaded) return;
    // Set before the reading starts, so a missing folder or file is not searched for again each
    // time a selector is laid out.
    swatches().loaded = true;
    t_pathid folder = 0;
    if (preferences_getpath("", 0, &folder) != 0) return;
    // The second name is tried only when the first gives no usable list; if both fail, the
    // swatches stay as they are.
    if (colorpanel_readswatches("swatches.vekswatches", folder) != 0)
        colorpanel_readswatches("swatches.vekpref", folder);
}

// Writes all 56 swatches in index order, since position in the list is the only thing that ties an
// entry to its swatch when it is read back.
void colorpanel_saveswatches(const char *name, short path) {
    t_dictionary *d = dictionary_new();
    t_atom entries[kColorPanelSwatches];
    for (int i = 0; i < kColorPanelSwatches; ++i)
        atom_setobj(entries + i, &swatch_dictionary(i)->d_ob);
    dictionary_appendatoms(d, S("swatches"), kColorPanelSwatches, entries);
    dictionary_write(d, name, path);
    object_free(d);
}
