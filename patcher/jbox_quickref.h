// jbox_quickref.h: a box's quick reference: the entry texts of what its object understands
// (attributes with types and values, messages with argument types, under section headers), and
// the ready-made box a chosen entry creates above the box, connected to the clicked inlet.
#pragma once

#include <string>
#include <vector>

#include "vek_jbox.h"

// Collection flags of jbox_quickref_items.
enum : t_atom_long {
    QUICKREF_READONLY = 0x1,  // also attributes the user cannot set
    QUICKREF_BLANKS = 0x2,    // a blank entry before each section header
    QUICKREF_TEXTFLAG = 0x4,  // passed on when a value is asked for as text
    QUICKREF_JBOXATTR = 0x8,  // also attributes marked "jboxattr"
    QUICKREF_HEADERS = 0x10,  // section headers, and each entry indented by four spaces
    QUICKREF_MESSAGES = 0x20, // list messages
    QUICKREF_ATTRS = 0x40,    // list attributes
    QUICKREF_TYPES = 0x100,   // types and the " (val = " form
    QUICKREF_POPUP = 0x174    // what the popup asks for
};
// The most entries one collection holds.
constexpr size_t kQuickrefMaxEntries = 512;

// Appends the entry texts of the object (a text ending with ':' is a section header); the
// headers read "<prefix>Attributes:" and "<prefix>Messages:".
void jbox_quickref_items(t_object *x, t_atom_long flags, std::vector<std::string> &entries,
                         const char *prefix = "");
// The entries of the popup of a box: with boxtoo (or when the box holds no object of its own)
// the box's own, under "Box ..." headers when an object follows, then the object's.
std::vector<std::string> jbox_quickref_entries(t_object *box, t_atom_long flags, bool boxtoo);
// Creates the box an entry names (its first word) 30 above the box, connects its outlet 0 to
// the inlet and, for a message or attribute box, opens its text with the placeholders selected;
// one undoable step. The new box, or null.
t_jbox *jbox_quickref_makebox(t_object *box, t_object *view, t_atom_long inlet, t_symbol *name);
