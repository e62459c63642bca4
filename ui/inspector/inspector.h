// inspector.h: the inspector box "inspector", which shows the attributes of its target objects as
// rows of a data view, and the inspector window's controller "inspectorcontroller", which follows
// the selection of the active unlocked patcher view. What other folders call, and what tests read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vek_types.h"

// The style an attribute is edited in: its "style" attribute-attribute, else one from its type
// and size ("text", "flonum", "number"); "enum" on "fontsize" or "default_fontsize" answers
// "fontsize". Null when the object has no such attribute.
t_symbol *inspector_attrstyle(t_object *x, t_symbol *name);
// The text shown for the attribute's value (frozen: its frozen value) into a new text the caller
// frees with sysmem_freeptr, and its length; an empty text when there is no value. 0, or -1
// when the object has no such attribute.
t_errcode inspector_getattrtext(t_object *x, t_symbol *name, char frozen, t_atom_long *length,
                                char **text);
// The value cell's component kind and options for the attribute of the object, as the data view
// receives them from "value_rowcomponent".
void inspector_valuecomponent(t_object *x, t_symbol *name, t_atom_long *kind, t_atom_long *options);

// A new inspector box in the patcher from the box dictionary (which it frees) inspecting the
// targets (not owned: the dictionary only names them); null when none could be made.
t_object *inspector_newbox(t_object *patcher, struct dictionary *box,
                           const std::vector<t_object *> &targets);

// The rows the inspector box shows now, in display order: section (category) and attribute name.
std::vector<std::pair<std::string, std::string>> inspector_shownrows(t_object *inspector);
// The row of the attribute in the inspector box, or null; the row's address is the data view's
// row id.
struct t_attreditor *inspector_row(t_object *inspector, t_symbol *name);
// Shows only the rows whose name or label holds the text (first as typed, then in capitals);
// the empty symbol shows every row of the view.
void inspector_setfilter(t_object *inspector, t_symbol *text);
// The names of the attributes rows were made for, in making order.
std::vector<std::string> inspector_rownames(t_object *inspector);

// Retargets the inspector window's controller (per holder: the one of the view's holder, made
// when missing; else the shared one) to the objects of the atoms, which belong to the view.
// The controller; null when none could be made.
t_object *inspector_inspect(t_atom_long argc, t_atom *argv, t_object *view, t_atom_long perholder);
// Shows the controller's window; with flag, the All tab and the "varname" value cell in edit.
// The window's patcher view, or null.
t_object *inspectorcontroller_showwindow(t_object *controller, t_atom_long flag);
// The shared controller (made by the class set-up), or null before it.
t_object *inspectorcontroller_shared();
// The controller made for the holder by a per-holder inspect, or null.
t_object *inspectorcontroller_forholder(t_object *holder);
// The controller's inspector box, or null while it inspects nothing; its window patcher.
t_object *inspectorcontroller_inspectorbox(t_object *controller);
t_object *inspectorcontroller_window(t_object *controller);
// Opens the inspector window on the box of the view: selects it there when it is not selected,
// retargets the shared controller and shows the window. The window's patcher view, or null.
t_object *inspectorcontroller_openfor(t_object *view, t_object *box);

// The recent-attribute lists' file in the preferences folder.
constexpr const char *kInspectorRecentFile = "inspector_recent.vekpref";
// Reads the recent lists from their file: the box-attribute list ("jboxattr") and one list per
// class, each in file order without duplicates, cut to its capacity (4 and 10). A missing file
// leaves them empty; a damaged one posts an error and leaves them empty.
void inspector_recentread();
// Writes the recent lists to their file.
void inspector_recentwrite();
// The recent list of the class, or with null the box-attribute list, most recent first.
std::vector<t_symbol *> inspector_recentlist(t_symbol *classname);
// Empties every recent list.
void inspector_recentclear();

// The tab last shown for the targets: a single target's own, else that of their class when they
// are of one class; null when none was remembered.
t_symbol *inspector_rememberedtab(const std::vector<t_object *> &targets);
// Forgets the tabs remembered per class.
void inspector_forgettabs();
// The category popup of the All tab, at the screen point for the window (a "jwind"): lists the
// inspector's shown categories by name and opens the chosen one's section, closing the others.
// Nothing within a second of the last popup closing; a null window only ends that pause. The
// chosen index, or -1.
t_atom_long inspector_categorypopup(t_object *inspector, t_object *window, t_atom_long sx,
                                    t_atom_long sy);
// The clock of the popup's pause, in ms (null: the system's).
void inspector_setpopupclock(t_atom_ulong (*clock)());

// Sets the attribute of every object from the first value of the dictionary that fits it, as one
// undoable "pasteattr" step when the first object's patcher has a controller.
void inspector_pasteattr(const std::vector<t_object *> &list, t_symbol *name, struct dictionary *d);
