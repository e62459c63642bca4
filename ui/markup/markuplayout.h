// markuplayout.h: the object "layout" (namespace "nobox") that turns a markup text into the runs
// and links of a markup component. One is made for each layout: "setcomponent", the style
// messages, "initparsing" (text, element table) and "parse", then it is freed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "ui/markup/markup.h"
#include "vek_class.h"
#include "vek_linklist.h"

class MarkupComponent;

// The link text, href and title hold at most this many bytes, a terminating zero included;
// longer texts are cut at a whole character.
constexpr size_t kMarkupTextRoom = 2048;

// A "font" element's face, size and colour. An entry takes what it does not give from the entry
// below it, so the top entry is the font in force.
struct t_markup_fontentry {
    t_symbol *face;   // the empty symbol: not given
    t_atom_long size; // -1: not given
    t_jrgba color;    // all four 0: not given
};

struct t_markup_layout {
    t_object ob;
    t_atom_long justification;
    t_linklist *fonts; // t_markup_fontentry blocks, the top of the stack first
    void *parser;      // the expat parser, or null
    char *source;      // the text wrapped in one root element, owned
    MarkupComponent *component;
    t_symbol *initialface;
    t_atom_long initialsize;
    t_jrgba initialcolor;
    t_atom_long linkbold;
    t_atom_long linkunderline;
    t_jrgba linkcolor;
    t_atom_long bold;
    t_atom_long italic;
    t_atom_long underline;
    t_atom_long adepth;
    t_atom_long linkdepth;
    char href[kMarkupTextRoom];
    char linktext[kMarkupTextRoom];
    char title[kMarkupTextRoom];
    t_markup_elementdef *element; // the user element open, or null
    t_hashtab *elements;          // not owned
    std::string *pending;         // plain text read since the last tag, not yet a run; owned
    char lastspace;               // what the hypertext got last ends with white space
};

// Registers "layout" in "nobox"; called from markup_initclass.
void markup_layout_initclass();
// Adds each function as the C-call method of its name.
void markup_addcalls(t_class *c, std::initializer_list<std::pair<const char *, method>> calls);

// The hypertext's justification for a box's: 1 centred, 2 right, anything else left.
juce::Justification markup_justification(t_atom_long justification);
// Gives the component's hypertext the justification, laying it out again when it changed.
void markup_setjustification(MarkupComponent *component, t_atom_long justification);

// After a failed "parse": expat's line of the error and its text for the error's code.
t_atom_long markup_layout_errorline(t_markup_layout *x);
const char *markup_layout_errortext(t_markup_layout *x);
