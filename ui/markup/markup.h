// markup.h: the box class "markup", styled text with clickable links in a patcher. Its text is a
// small HTML-like markup ("b", "i", "u", "font", "br", "a", "link" and the element kinds a patch
// defines with "define_element") that the layout object "layout" turns into the runs and links of
// a hypertext component. A link click goes out of the outlet, to a listener object, or to a named
// receiver.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "vek_hashtab.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"

class MarkupComponent;

// The components a box made, one per view; a view that closes deletes its own, which leaves a
// null pointer here.
using MarkupViews = std::vector<juce::Component::SafePointer<MarkupComponent>>;

struct t_markup {
    t_jbox b;
    void *outlet;
    t_atom_long border;
    char *text; // owned; null until set
    t_jrgba textcolor;
    t_jrgba linkcolor;
    t_jrgba bgcolor;
    t_object *listener;
    t_symbol *listenermessage;
    t_atom_long justification; // 0 left, 1 centre, 2 right
    char linkunderline;
    char linkbold;
    char preservehref;
    char noviewport;
    t_hashtab *elements; // t_markup_elementdef by name, owned
    MarkupViews *views;  // the last one is the component relayouts go to
    t_object *textobj;   // the string object the "text" getter handed out last, owned
};

// An element kind a patch defines: its text in the element's style, or a link whose target is
// the format with the text in place of its "%s".
struct t_markup_elementdef {
    t_symbol *name;
    t_symbol *format;
    t_atom_long link;
    t_atom_long bold;
    t_atom_long underline;
    t_atom_long italic;
    t_jrgba color;
    char hascolor; // set when any component of color is not 0
};

// Registers "markup" in "box" and "layout" in "nobox"; once.
void markup_initclass();

// A new definition (a memory block: a table stores it with flag OBJ_FLAG_DATA, or the caller
// frees it with sysmem_freeptr). A null colour is no colour.
t_markup_elementdef *markup_newelementdef(const t_jrgba *color, t_symbol *name, t_symbol *format,
                                          t_atom_long link, t_atom_long bold, t_atom_long italic,
                                          t_atom_long underline);

// A colour text: one leading "#" skipped, then six hexadecimal digits for red, green and blue;
// anything else is black. Alpha is 1.
t_jrgba markup_colortext(const char *text);

// The text with "&", "<" and ">" written as character references, so that it parses as plain
// text. The result stays valid until the next call on the same thread.
const char *markup_escapedtext(const char *text);

// Fills the box's component from its text again; nothing without a component or a text.
void markup_relayout(t_markup *x);

// The component of the box's latest view, or null when there is none or its view has gone.
MarkupComponent *markup_component(t_markup *x);
