// circlemenu.h: the circle menu's wheel: its six segment colours, the segment under a point, the
// painting of the wheel, its label and its 13-pixel icon, and the popup of the interface
// definition's menu that each segment opens for a box, with the chosen command carried out.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "graphics/jpopupmenu.h"
#include "vek_jpopupmenu.h"
#include "vek_types.h"

typedef struct t_jmenu t_jmenu;

constexpr int kCircleMenuSegments = 6;
constexpr int kCircleMenuIconSize = 13;
constexpr t_atom_long kCircleMenuEnumFlag = 0x4000; // marks an enumerated item's position

// A view's answer to a segment menu's enumeration message, sent as
// object_method(view, message, box, &answer): the entries' names ("-" a separator, a leading "!"
// a check mark), their images or null, data handed back with the chosen entry, and whether the
// wheel frees the two arrays (sysmem_freeptr) when it has read them.
struct t_circlemenu_enum {
    t_atom_long count;
    t_symbol **names;
    t_jsurface **images;
    t_object *data;
    char freearrays;
};

// The colour of segment 0 to 5 of the wheel (opaque).
juce::Colour circlemenu_color(int segment);
// The wheel's size and band width in screen pixels: 36 and 8, or 46 and 10 with the preference
// "bigwheel".
double circlemenu_size();
double circlemenu_band();
// The segment 0 to 5 of the point at the integer offsets (dx, dy) from the wheel's centre,
// clockwise from twelve o'clock.
int circlemenu_segmentat(int dx, int dy);
// Paints the wheel of the size: the grey band, the hovered segment (-1: none) in its colour and
// the six white separators.
void circlemenu_paintwheel(juce::Graphics &g, float width, float height, float band, int hovered);
// Draws the 13 x 13 icon at the origin: six pie segments in the icon's colours, darkened when
// dimmed.
void circlemenu_drawicon(juce::Graphics &g, bool dimmed);

// Where a segment's popup opens (its top-left corner on the screen), and whether the pointer is
// to be moved into it.
struct CircleMenuPlacement {
    juce::Point<int> position;
    bool movepointer = false;
};
// Places the popup of the size for the segment: beside the point of the wheel's outer circle in
// the middle of the segment, away from the wheel's centre; kept inside the work area by moving
// it above, below or beside the wheel (its screen rectangle).
CircleMenuPlacement circlemenu_placepopup(int segment, juce::Point<int> segmentpoint,
                                          juce::Rectangle<int> wheel, juce::Point<int> size,
                                          juce::Rectangle<int> workarea);

// The menu segment 0 to 5 opens: the menu of that position in the interface definition's menu
// bar, or null (no definition, no such menu).
t_jmenu *circlemenu_menu(int segment);
// The segment menu's title (its label, else its name); empty without a menu.
std::string circlemenu_title(int segment);
// The label window's width for the segment: its title in bold 12.5 plus 8; 100 without a menu.
int circlemenu_labelwidth(int segment);
// Paints the label of the segment over a width x height area; nothing for no menu or the menu
// "emptymenu".
void circlemenu_paintlabel(juce::Graphics &g, int width, int height, int segment);

// A segment's popup while it is built, runs and is carried out.
struct CircleMenuPopup {
    t_jpopupmenu *popup = nullptr;
    t_jmenu *menu = nullptr;
    int segment = -1;
    t_object *enumdata = nullptr; // from the last enumeration, handed back with the choice
    juce::HashMap<int, juce::String> texts; // each item's text by id
};
// Builds the segment's popup for the box in the view: false, with nothing to free, when the
// segment has no menu, its menu is "emptymenu" or it gives no item. The view stores the box under
// "menu" in its object extras.
bool circlemenu_buildpopup(CircleMenuPopup &p, int segment, t_object *view, t_object *box);
// Destroys the popup.
void circlemenu_freepopup(CircleMenuPopup &p);
// Carries out the item of that id chosen in the popup: the command's message to the view with
// the position in an enumerated list, the item's text, the box and the enumeration data; a
// command of the application object goes to it (a checkable one with its new state).
void circlemenu_perform(const CircleMenuPopup &p, t_atom_long itemid, t_object *view,
                        t_object *box);
// Shows the clue of the highlighted item (0: none), or tells the view which enumerated entry is
// highlighted with "enumitemtrack"; tracked holds the entry's command while one is tracked.
void circlemenu_itemhighlighted(const CircleMenuPopup &p, t_atom_long itemid, t_object *view,
                                t_object *box, t_symbol *&tracked);
