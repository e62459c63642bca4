// jboxes_internal.h: placeholder boxes, the box inlet and outlet queries cords use, the common box
// method families, and the patcher's operations that make, find and take out boxes and cords.
#pragma once

#include "patcher/jpatcher_internal.h"
#include "vek_dictionary.h"
#include "vek_inout.h"

#include <string>
#include <unordered_set>

// The tokenizer modes of box text: the object box's keeps "," and ";" inside words.
constexpr t_atom_long kObjectBoxText = 3;
constexpr t_atom_long kPlainText = 0;

// A method's answer carrying an error code; and whether o is a patch cord.
inline void *jpatcher_result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}
bool jpatchline_is(t_object *o);

// Registers "jbogus" and "juibogus" in "box" once.
void jbogus_initclass();
// Register the patcher inlet and outlet box classes "inlet" and "outlet" in "box" once.
void inletbox_initclass();
void outletbox_initclass();
// Registers the box class "bpatcher" in "box" once.
void bpatcher_initclass();
// After the patching rectangle of an inlet or outlet box changed: its patcher's containing box
// takes its inlets or outlets in x order again and the boxes of that class show their numbers.
void iobox_moved(t_jbox *b);
// Grows a placeholder's object to inlet n (outlet n) and answers it; null when the box holds no
// "jbogus" object and is no "juibogus" box.
void *jbogus_addinlets(t_jbox *b, t_atom_long n);
void *jbogus_addoutlets(t_jbox *b, t_atom_long n);
// A "juibogus" box standing for the class, kept from the box dictionary (null: none); posts
// "%s: no such object" on it. Null when it cannot be made.
t_jbox *jpatcher_newplaceholderbox(t_jpatcher *x, t_symbol *classname, t_dictionary *d);
// The placeholder "newobject" makes for a box dictionary whose class cannot be made: a
// "patching_position" alone gives it a 100 by 20 "patching_rect" first.
t_object *jpatcher_placeholderfor(t_jpatcher *x, t_dictionary *b, t_symbol *classname);

// Replaces each object among the n values by a copy the box owns (freed with the box), so that
// an attribute set from a box dictionary outlives the dictionary; an object that cannot be
// copied becomes the empty symbol.
void jbox_ownvalues(t_object *box, t_atom_long n, t_atom *v);
// Replaces each object among the n values by a copy for a dictionary being written, which owns
// it; the box keeps its own.
void jbox_copyvaluesout(t_atom_long n, t_atom *v);

// The box's inlets and outlets: the box's chains follow its object's.
inline t_atom_long jbox_getnuminlets(t_jbox *b) {
    return jbox_countinlets(b);
}
inline t_atom_long jbox_getnumoutlets(t_jbox *b) {
    return jbox_countoutlets(b);
}
// Frees the cache of drawing x as the box base goes; later layouts cache nothing.
void jbox_dropioletx(t_jbox *b);
// The cached drawing x of inlet or outlet n (computed when the cache does not hold it).
t_atom_long jbox_ioletx(t_jbox *b, t_atom_long n, t_atom_long is_outlet);
// Re-links the outlet's connections by the places of their inlets: x descending, then y.
void outlet_sortconnections(t_outlet *x);
// True for a placeholder box that grows inlets and outlets as cords need them.
bool jbogus_grows(t_jbox *b);
// The placeholder colour all patchers share: 0.73 0.62 0.52 0.35, unless the object defaults
// hold "jpatcher_boguscolor" (a colour, or an object answering "getatoms") on the first call.
void jpatcher_boguscolor(t_jrgba *out);
// Sets the shared placeholder colour (the patchers' "boguscolor" attribute).
void jpatcher_setboguscolor(const t_jrgba *c);

// The common box methods of each family, added by jbox_initclass in the box base's order: the
// object's messages ("message" ... "bpupdate"), z-order, chains ("boxdump" ... "dynlet_update"),
// the drag hilite, and the text methods of the class flags (text field, fixed width).
void jbox_addobjectmethods(t_class *c);
void jbox_addordermethods(t_class *c);
void jbox_addchainmethods(t_class *c);
void jbox_adddragmethods(t_class *c);
void jbox_addtextmethods(t_class *c, t_atom_long flags);
// The box's text as the text field shows it; empty without a text handle.
std::string jbox_textstring(t_jbox *b);
// Takes the object's changed chains, renumbers the cords at the box and tells "inletoutlet".
void jbox_dynlet_update(t_jbox *b);
// The text field's measure of the box text laid out at the width: text width and height with
// margins, line count, and the smallest width and height a line needs.
struct JboxLayout {
    double width;
    double height;
    t_atom_long lines;
    double minwidth;
    double minheight;
};
// Without a text field the width and height given, one line.
void jbox_textlayout(t_jbox *b, double width, double height, JboxLayout *out);
// The width from WIDTH up at which the box's text lays out no wider than the box (a layout may
// hang past its width: the blanks a line breaks at are measured with the text, a fraction is
// rounded up); past the widest width a text is tried at, that width.
double jbox_settledwidth(t_jbox *b, double width, double height);

// The patcher's default box drawing parameters, in the patcher's order: inlet height and offset,
// outlet height and offset, a spare value, corner size, border thickness, border colour, fill
// colour (r g b a each).
constexpr int kDrawingParameterCount = 15;
extern const double kDefaultDrawingParameters[kDrawingParameterCount];

// The first cord with exactly those ends, or null.
t_object *jpatcher_findline(t_jpatcher *x, t_jbox *src, t_atom_long outlet, t_jbox *dst,
                            t_atom_long inlet);
// Tells the views "boxnotify" "free" and frees the box or cord.
void jpatcher_deleteobj(t_jpatcher *x, t_object *obj);
// Adds "remove", "replace", "deleteobj", "newpatchline", "getnamedbox", "linefromobjects",
// "grabfocus" and "notify".
void jpatcher_addboxmethods(t_class *c);
// The first view (then, with flags bit 4, of the parents) that is visible (bit 1) and has a
// frame component (bit 2), or null.
t_object *jpatcher_findview(t_jpatcher *x, t_atom_long flags);
// The object the patcher's object boxes send their text to: the object maker bound to "#N" for
// no patcher or the "box" namespace, else the factory of the namespace, made on first use.
t_object *jpatcher_getclassfactory(t_jpatcher *x);
// Registers the class "jpatcher_classfactory" (in "nobox") once.
void jpatcher_classfactory_initclass();

// Reference dictionaries: {"type" jbox, "id"[, "isfirstin" 1]} for a box or the object inside
// one, {"type" jpatchline, "box1", "outletnum", "box2", "inletnum"} for a cord; null for anything
// else. The caller frees it.
struct dictionary *jpatcher_makereference(t_object *o);
// The box, inner object or cord a reference dictionary names (null when none); any other value
// unchanged.
t_object *jpatcher_resolvereference(t_object *value, t_jpatcher *x);
// The atom array a save writer fills with entry dictionaries: each entry holds the object's own
// dictionary under key; atoms has room for capacity entries, count of them used.
struct t_jpatcher_atomtarget {
    t_symbol *key;
    t_atom *atoms;
    t_atom_long count;
    t_atom_long capacity;
};
// Appends {key: {the object's "appendtodictionary"}} to the target as an object atom; when the
// target is full it posts "jpatcher_appendobjtoatomarray: overflow" and appends nothing.
void jpatcher_appendobjtoatomarray(t_object *o, t_jpatcher_atomtarget *target);
// The collection of new boxes: begun (kept when it exists), added to (unless it is absent or
// the box is its last entry), read as a new block of object atoms the caller frees (-1 when
// absent or empty), and ended (the boxes stay).
void jpatcher_beginnewobjects(t_jpatcher *x);
void jpatcher_addnewobject(t_jbox *b, t_jpatcher *x);
t_errcode jpatcher_getnewobjects(t_jpatcher *x, t_atom_long *count, t_atom **atoms);
void jpatcher_endnewobjects(t_jpatcher *x);
// The cords with both ends (at least one end) among the boxes the atoms name, as a new block of
// object atoms the caller frees (null and 0 for none); -1 without out pointers.
t_errcode jpatcher_getlinesbetween(t_jpatcher *x, t_atom_long *count, t_atom_long argc,
                                   t_atom *argv, t_atom **lines);
t_errcode jpatcher_getlinestouching(t_jpatcher *x, t_atom_long *count, t_atom_long argc,
                                    t_atom *argv, t_atom **lines);
// One new cord entry {"patchline": L} per atom naming a cord (null atoms for the others);
// free them with jpatcher_freedictionaries. -1 without atoms or out pointer.
t_errcode jpatcher_linestodictionaries(t_atom_long count, t_jpatcher *x, t_atom *atoms,
                                       t_atom **dictionaries);
void jpatcher_freedictionaries(t_atom_long count, t_atom *dictionaries);
// "boxes" of the boxes carrying the export flag, counted first (jpatcher_box_countexport).
t_errcode jpatcher_appendexportedboxes(t_jpatcher *x, struct dictionary *d);
// "boxes" and "lines" of only the boxes and cords the atoms name.
t_errcode jpatcher_appendboxsubset(t_jpatcher *x, struct dictionary *d, t_atom_long argc,
                                   t_atom *argv);
t_errcode jpatcher_appendlinesubset(t_jpatcher *x, struct dictionary *d, t_atom_long argc,
                                    t_atom *argv);
// Adds "baglines", "restorelines" and "freelinesconnectedto".
void jpatcher_addrefmethods(t_class *c);

// Sets the attribute-attributes a "saved_attribute_attributes" dictionary holds ({attribute:
// {name: value}}) on x's own copies of its attributes, adding those it lacks.
void jbox_applyattrattrs(t_object *x, t_dictionary *saved);
// Entry n of the box colour table (entry 0 for n outside 0..15).
t_jrgba jbox_tablecolor(t_atom_long n);
// A cord from outlet to inlet unless one with the same ends exists; colour index n > 0 gives box
// colour n - 1. 0, or -1.
t_errcode jpatcher_connectboxes(t_jbox *box1, t_jpatcher *x, t_atom_long outlet, t_jbox *box2,
                                t_atom_long inlet, t_atom_long colour, bool hidden);
// The name when no box has it, else the first free "name[n]".
t_symbol *jpatcher_uniqueboxname(t_jpatcher *x, t_symbol *name);
// f(patcher, arg) for the patcher and every subpatcher below it until one answers nonzero.
t_errcode jpatcher_traverse(t_jpatcher *x, method f, void *arg, t_ptr_int *out);
// As jpatcher_traverse, each patcher once: a patcher already in visited is skipped, and every
// patcher reached is added to it.
using t_jpatcherset = std::unordered_set<t_jpatcher *>;
t_errcode jpatcher_traverseunique(t_jpatcher *x, method f, void *arg, t_jpatcherset *visited,
                                  t_ptr_int *out);
// Clears the traversed mark of the patcher and of every patcher below it.
void jpatcher_traverseclear(t_jpatcher *x);
// f(data, object) for every box (flags: 1 descend, 2 only boxes holding an object, 4 pass the
// box); out receives the outermost box whose walk stopped, or null.
t_errcode jpatcher_iterate(t_jpatcher *x, method f, void *data, t_atom_long flags, t_object **out);
// Adds dx, dy to the position of the box's rectangle under the attribute; the setter's result.
t_errcode jpatcher_offsetboxrect(double dx, double dy, t_symbol *which, t_jbox *b);
// Adds "connect", "disconnect", "hidden", the z-order, moving and scaling messages, and the
// walks "traverse", "traverseunique", "traverseclear" and "iterate" (direct calls).
void jpatcher_addconnectmethods(t_class *c);

// The temp box stack: push a new mark bit, clear it in every box, mark the boxes the atoms name
// (posting when no pass is open), test a box, pop.
void jpatcher_box_pushtemp(t_jpatcher *x);
void jpatcher_box_poptemp(t_jpatcher *x);
void jpatcher_box_cleartemp(t_jpatcher *x);
void jpatcher_box_marktemp(t_atom_long argc, t_atom *argv, t_jpatcher *x);
t_atom_long jpatcher_box_istemp(t_jbox *b, t_jpatcher *x);
// Pushes a mark bit and clears it in every box; false, with nothing left pushed, when the passes
// are nested too deep to take another.
bool jpatcher_box_opentemp(t_jpatcher *x);
// The export flag, kept in the top bit of the mark word (so temp passes nest up to 31 deep): set
// for the boxes the object atoms name, cleared for one box, and counted (one added to count for a
// flagged box).
constexpr t_atom_long kExportMark = static_cast<t_atom_long>(1u << 31);
void jpatcher_box_markexport(t_atom_long argc, t_atom *argv, t_jpatcher *x);
void jpatcher_box_clearexport(t_jbox *b);
void jpatcher_box_countexport(t_jbox *b, t_atom_long *count);
// The box named by an id symbol or a box or reference dictionary object atom, or null.
t_jbox *jpatcher_atomtobox(t_jpatcher *x, const t_atom *a);
// Tells the views "redrawcontents" or "redraw" for every box with a pending code, clearing it.
void jpatcher_flushboxredraws(t_jpatcher *x);
// A cord touching a moved box or a box whose iolets changed: renumbered, its outlet's
// connections re-sorted, straightened and announced ("linechanged"). The "without" form counts
// positions as if the iolet gone were no longer in its chain.
void jpatcher_updateline(t_object *line, t_jbox *box, t_jpatcher *x);
void jpatcher_updateline_without(t_object *line, t_jbox *box, t_jpatcher *x, void *gone);
// Updates every cord with an end marked in the current pass.
void jpatcher_updatemarkedlines(t_jpatcher *x);
// "patchernotify" "redraw"; and "dirty" to the patcher and its parents up to the first one
// with a file of its own.
void jpatcher_redraw(t_jpatcher *x);
void jpatcher_notifydirty(t_jpatcher *x);
// The box listeners: the list exists only while one is registered.
void jpatcher_addboxlistener(t_jpatcher *x, t_object *listener);
void jpatcher_removeboxlistener(t_jpatcher *x, t_object *listener);
// Adds "script", which edits the patcher's boxes by their scripting names.
void jpatcher_addscriptmethods(t_class *c);
// Adds "view", "getnthview", "fullscreen", "topmost", "savewindow", "window" and "selectbox".
void jpatcher_addviewcommandmethods(t_class *c);
