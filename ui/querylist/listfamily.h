// listfamily.h: what the sectioned lists of named items share (the query list, the reference list
// and the object palettes "obc" and "iconpalette"): the item limit of a reduced section, the item
// painter, the header text with its count part, and the section header painter.
#pragma once

#include "ui/dataview/hierarchicallistbox.h"

// A reduced section shows this many items.
constexpr int kListFamilyItemLimit = 10;
// Every row of these lists is this high.
constexpr int kListFamilyRowHeight = 22;

// The item painter of every list of the family: the model's item content (icon, name and the
// description as the second text) drawn as a list item of the program's look; the highlight
// when selected. Always paints, so answers true.
bool listfamily_paintitem(HierarchicalListBoxModel &model, HierarchicalSection section, int item,
                          juce::Graphics &g, int width, int height, bool selected);
// The count part of a section header: the item count when the section shows all or holds no
// more than the limit, else "10 of N" with " of " translated.
juce::String listfamily_countpart(int count, bool showall);
// "title (count part)".
juce::String listfamily_headertext(const juce::String &title, int count, bool showall);
// The header row: the header text with the disclosure triangle, and the toggle text ("Show
// More" or "Show Less") at the right when showtoggle is set and the section holds more items
// than its limit.
void listfamily_paintheader(HierarchicalListBoxModel &model, HierarchicalSection section,
                            juce::Graphics &g, int width, int height, bool selected,
                            bool showtoggle);
