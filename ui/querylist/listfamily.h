// listfamily.h: what the sectioned lists of named items share (the query list, the reference list
// and the object palettes "obc" and "iconpalette"): the item limit of a reduced section, the item
// painter, the header text with its count part, and the section header painter.
#pragma once

#include "ui/dataview/hierarchicallistbox.h"
#include "vek_types.h"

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

// Drags the lists hand out. A source holds one drag at a time ("jdrag", made by class name):
// making the next one, or the source's end, frees the one before. The drag's one item is the
// object given, which answers "getname" and carries a "dragrole".
struct ListFamilyDrag {
    t_object *drag = nullptr;
    t_object *item = nullptr; // an item object the source made for the drag and frees with it
};
// A new drag of the item (owned when owned is set), replacing the one held; null when none can
// be made.
t_object *listfamily_newdrag(ListFamilyDrag &held, t_object *item, bool owned);
// The drag's description, the text the toolkit carries ("" for none).
juce::String listfamily_dragdescription(t_object *drag);
// Frees the drag held and an item made for it.
void listfamily_freedrag(ListFamilyDrag &held);
// The source's clients hear that a drop made a box from its drag ("dragobjectcreated").
void listfamily_dragobjectcreated(t_object *source, t_object *made);
