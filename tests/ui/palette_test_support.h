// palette_test_support.h: what the tests of the two object palettes share: a quick-lookup table
// written to a test folder and read, a filter by name prefix, a client recording the palette's
// notifications, and the palettes' common messages.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "vek.h"

t_symbol *S(const char *s);

// Twenty-five classes in "Many", and a few in "Basic", "basic", "Lists" and (through a palette)
// "Interface".
std::string fixture_table();
// Writes the JSON as the folder's "obj-qlookup.json" and reads it into the quick-lookup table;
// 0 or the reader's error.
t_errcode palette_readtable(const TempFolder &folder, const std::string &json);

// Accepts names that start with the prefix, except the one named.
struct Filter {
    const char *prefix = "";
    const char *reject = "";
};
t_atom_long filter_accepts(void *data, t_symbol *name, t_symbol *digest, t_atom_long flags,
                           t_symbol *role);

// A client that records each notification by message, with the symbol of "iconaltclicked",
// "action" ("action makeone") and "searchtext". Free it with object_free.
t_object *listener_new(std::vector<std::string> *heard);

// "performfilter" with the filter and no query objects.
void palette_filter(void *box, Filter f);
// "getcategories" as a vector.
std::vector<std::string> palette_categories(void *box);
// "count".
t_atom_long palette_count(void *box);

// A press and release of the left button at the point of the component's window, with the
// modifier keys held, as the display sends them (the toolkit reads held keys from its current
// modifiers, not from the mouse event).
void palette_click(juce::Component &c, juce::Point<float> at, juce::ModifierKeys mods,
                   juce::int64 when);
