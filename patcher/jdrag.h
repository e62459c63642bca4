// jdrag.h: drag descriptions. Whatever is dragged inside the program (a palette's class, a list
// row, an attribute, a colour) travels as a "jdrag" object whose address, written in
// hexadecimal, is the text the toolkit carries. A target that accepts the drag adds drop actions
// (message and label) to it; the drop runs one of them on the target. Only drags this process
// made and has not freed are found again from a text: any other text names no drag.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jpopupmenu.h"

// One dragged item: an object that answers "getname" (a C call with a t_symbol ** out) and may
// carry a "dragrole" attribute. Not owned by the drag.
struct t_dragitem {
    t_object *object;
    void *data;
};

// A drop action offered by the target last asked: the label (it may hold one "%s"), the message
// sent to the drop target, the receiver named when it was added (recorded only) and one word.
struct t_dropaction {
    std::string label;
    t_symbol *message;
    t_object *receiver;
    t_symbol *argument;
};

// A role a files query asked for and the message the object offered for it (null until then).
struct t_droprole {
    t_symbol *role;
    t_symbol *message;
};

struct t_jdrag {
    t_object ob;
    std::vector<t_dragitem> *items;
    std::vector<t_dropaction> *actions; // replaced whenever a target is asked about the drag
    t_atom_long reserved;
    t_atom_long globalx, globaly;        // the pointer on the screen ("setglobalcoords", the drop)
    t_atom_long dropx, dropy;            // the drop point in the target view
    t_atom_long selectflag;              // a box the drop makes is selected
    t_jbox *boxlocation;                 // the next box made is placed relative to this one
    std::vector<t_droprole> *collection; // files-query mode: roles asked for, else null
    t_atom_long collected;               // records already given a message
};

// An interface text, translated, with each "%s" in turn replaced by the next text (none left:
// "").
std::string jdrag_label(const char *label, std::initializer_list<const char *> texts);

// Registers "jdrag" and "colordrag" in "nobox"; once.
void jdrag_initclass();

// A new drag with no items and no actions; free it with object_free.
t_jdrag *jdrag_new();
void jdrag_additem(t_jdrag *x, t_object *object);
// The drag's description: the number the drag was given when made (never given again), in
// lower-case hexadecimal, in a buffer the next call overwrites; empty for anything but a live drag.
const char *jdrag_tostring(t_jdrag *x);
// The live drag a description names, or null (empty, malformed, or naming no drag this process
// made and has not freed: the text is never followed as an address).
t_jdrag *jdrag_fromstring(const char *text);
// The name ("getname") of item index, quoted when it holds white space and quote is set (with
// escaped quotes when escape is set); "" when there is no item or name. The buffer is shared.
const char *jdrag_getitemstring(t_jdrag *x, t_atom_long index, bool quote, bool escape);
t_object *jdrag_getobject(t_jdrag *x, t_atom_long index);
// The first atom of item index's "dragrole" when it is a symbol, else null.
t_symbol *jdrag_itemrole(t_jdrag *x, t_atom_long index);
void jdrag_getlocation(t_jdrag *x, t_atom_long *px, t_atom_long *py);
void jdrag_setboxlocation(t_jdrag *x, t_jbox *box);
// Bit 0 of flags set: 1 when some item's first "dragrole" atom is the role; clear: 1 when every
// item's is. A drag without items answers 0; in files-query mode the role is recorded and 1.
t_atom_long jdrag_matchdragrole(t_jdrag *x, t_symbol *role, t_atom_long flags);
// Empties the drop actions, as each new target asked about the drag finds them.
void jdrag_clearactions(t_jdrag *x);
// Adds a drop action (in files-query mode: gives the message to the roles recorded since the
// last call).
void jdrag_add(t_jdrag *x, t_object *receiver, t_symbol *message, const char *label,
               t_symbol *argument);
// Offers reading the dragged item into an object, or into a box's object, and connecting a
// message box holding it.
void jdrag_object_add(t_jdrag *x, t_object *object, t_symbol *message);
void jdrag_box_add(t_jdrag *x, t_jbox *box, t_symbol *message);
// Creates a box from the box dictionary ({"box": {...}}, which stays the caller's) at the drop
// point (or 40 above the box location), through the view's patcher's controller as one
// undoable step, and tells the item's object "dragobjectcreated" with it. The box, or null.
t_jbox *jdrag_createobject(t_jdrag *x, t_object *view, t_dictionary *box, t_atom_long index);
// A box of the class holding the text, made as jdrag_createobject makes it.
t_jbox *jdrag_createtextbox(t_jdrag *x, t_object *view, const char *vekclass, const char *text,
                            t_atom_long index);
// An object box of the text "<classname> <argument>"; a message box of the symbol's text and the
// atoms.
t_jbox *jdrag_createnewobj(t_jdrag *x, t_object *view, const char *classname, const char *argument);
t_jbox *jdrag_createmessage(t_jdrag *x, t_object *view, t_symbol *s, t_atom_long argc,
                            t_atom *argv);
// The description of the drag kept for a colour (components 0..1), made on first use.
const char *jdrag_colordragstring(double red, double green, double blue, double alpha);
// Runs a drop on the target: stores the point, picks an action (the first; the second with Alt;
// from a menu when there are more than two) and sends its message to the target for each item.
void jdrag_dodrop(t_jdrag *x, t_object *target, t_object *view, double px, double py);
// The roles an object accepts from drags of files and the message for each (its
// "getfilesquery" or, failing that, what "acceptsdrag_unlocked" offers a collecting drag).
std::vector<t_droprole> jdrag_filesquery(t_object *object);

// What the drop asks of the user, replaceable for tests: the modifier keys now (program bits)
// and the choice among the labels of a menu opened at the screen point (an index, or -1). The
// user interface gives the actions' menu its look (the standard look at kJdragMenuFontSize)
// through style, called on the menu before it opens; without it the menu is plain.
struct JdragHooks {
    t_atom_long (*modifiers)();
    t_atom_long (*choose)(const std::vector<std::string> &labels, t_atom_long x, t_atom_long y);
    void (*style)(t_jpopupmenu *menu, double fontsize) = nullptr;
};
// The font size of the actions' menu.
constexpr double kJdragMenuFontSize = 12;
JdragHooks &jdrag_hooks();

// The patcher's drop methods ("acceptsdrag", "dragenter", "dragmove", "dragexit", "dragdrop"
// and the actions they offer), added to "jpatcher" by its class set-up.
void jpatcher_adddragmethods(t_class *c);
