// jpatcher_internal.h: what the patcher's files share: the class record, the attribute
// registration helper and the box-base calls the patcher makes.
#pragma once

#include <vector>

#include "patcher/jpatcher_boxids.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"

// The symbol of a text literal, interned once at the place of use.
#define JSYM(text)                                                                                 \
    ([]() -> t_symbol * {                                                                          \
        static t_symbol *const interned = gensym(text);                                            \
        return interned;                                                                           \
    }())

// Points the hooks that the objects and the tool windows declare for the patcher at its own
// functions; run by the patcher's start-up.
void jpatcher_filllowerhooks();
// The "jpatcher" class once registered, else null.
t_class *jpatcher_class();
// Nonzero when x is a live patcher.
bool jpatcher_is(t_object *x);
// Adds attribute-attributes to the class's attribute from a list "key=value;key=value": label,
// category and style take one symbol; enumvals, default, defaultname, min and filterval the
// parsed atoms; every other key a long.
void jpatcher_attrattrs(t_class *c, const char *attr, const char *list);
// The boxes from back to front, in one walk of the list.
std::vector<t_jbox *> jpatcher_boxes(t_jpatcher *x);
// The items of the list in order (none for null), copied in one pass under its lock. A walk
// over a patcher's lists goes through such a copy: an index costs a walk from the head, and the
// walk's body may change the list.
template <typename T> std::vector<T *> jpatcher_listitems(t_linklist *l) {
    std::vector<void *> raw(static_cast<size_t>(linklist_getsize(l)));
    t_atom_long n =
        raw.empty() ? 0 : linklist_makearray(l, raw.data(), static_cast<t_atom_long>(raw.size()));
    std::vector<T *> items;
    items.reserve(static_cast<size_t>(n > 0 ? n : 0));
    for (t_atom_long i = 0; i < n; ++i)
        items.push_back(static_cast<T *>(raw[static_cast<size_t>(i)]));
    return items;
}
// The patchers the objects of the patcher's boxes hold, box by box.
std::vector<t_jpatcher *> jpatcher_subpatchers(t_jpatcher *x);
// Every live patcher.
std::vector<t_jpatcher *> jpatcher_all();
// Enters the box, placed in the patcher's box list, in the patcher's box index (among the boxes
// it holds, and under its id), or takes it out as it leaves the list.
void jpatcher_indexid(t_jpatcher *x, t_jbox *b);
void jpatcher_unindexid(t_jpatcher *x, t_jbox *b);
// Whether the object is one of the boxes in the patcher's box list, without a walk of the list
// and without reading the object (any address may be asked about).
bool jpatcher_holdsbox(const t_jpatcher *x, const void *o);
// Line height to character height of the named font at that size; 0 when it cannot be made.
double jpatcher_fontratio(t_symbol *name, double size);
// The number of boxes, and of boxes in the background.
t_atom_long jpatcher_count(t_jpatcher *x);
t_atom_long jpatcher_bgcount(t_jpatcher *x);
// The patcher's top-level patcher (itself when it has no parent).
t_jpatcher *jpatcher_toppatcher(t_jpatcher *x);
// The obtrusive errors of the patcher: dismissing the first, and dismissing all and freeing the
// queue as the patcher goes.
void jpatcher_dismisserror(t_jpatcher *x);
void jpatcher_clearerrors(t_jpatcher *x);
// The signal chain of the patcher, else of the patcher holding it or loading it; null when none.
t_object *jpatcher_getdspchain(t_jpatcher *x);
// The table of global patcher names, made with the class and freed at quit; the setter of
// "globalpatchername" registers a unique name, and a patcher gives up its own as it goes.
void jpatcher_globalnames_init();
void jpatcher_globalnames_free();
void *jpatcher_set_globalpatchername(t_jpatcher *x, void *attr, t_atom_long argc, t_atom *argv);
void jpatcher_releaseglobalname(t_jpatcher *x);
// The patcher registered under the global name, or null.
t_object *jpatcher_findglobalname(t_symbol *name);
// Adds the signal-chain, hub, preview, enable, offset, border, inspector and extension
// messages.
void jpatcher_addhostmethods(t_class *c);
// Methods of the file form the class registers.
void *jpatcher_filename_method(t_jpatcher *x, char *name, t_ptr_int path);
// The "newobject" method: a box from a box dictionary; 0, or an error code.
t_errcode jpatcher_newobject(t_jpatcher *x, t_symbol *s, t_atom_long argc, t_atom *argv,
                             t_atom *result);
// Old-format state record (may be null after a failed allocation).
t_jpatcher_oldstate *jpatcher_oldstate_new();
// The id map's note that a box restored with the id given got another.
void jpatcher_idmap_record(t_jpatcher *x, t_symbol *given, t_symbol *made);
// Removes the box from the patcher's box list (not freeing it).
void jpatcher_removebox(t_jpatcher *x, t_jbox *b);
// While it lives the patcher stands as the outermost patcher being saved, unless a save is under
// way: its boxes' entries, written by themselves, keep "visible" for their open subpatchers as
// the patcher's own file does (an undo record gives back the windows with the boxes).
class JpatcherSaveScope {
  public:
    explicit JpatcherSaveScope(t_jpatcher *x);
    ~JpatcherSaveScope();
    JpatcherSaveScope(const JpatcherSaveScope &) = delete;
    JpatcherSaveScope &operator=(const JpatcherSaveScope &) = delete;

  private:
    bool held_;
};
// Appends "lines" holding the entries of the cords given, in that order.
t_errcode jpatcher_appendlinelist(struct dictionary *d, const std::vector<t_object *> &lines);
// Adds the methods of the patcher's later families ("setclass" ...).
void jpatcher_addlatermethods(t_class *c);
// Adds "find": the boxes of the patcher and its subpatchers whose class name, text or scripting
// name hold a text.
void jpatcher_addfindmethods(t_class *c);
// Adds the old format's "lcolor", "noclick", "fasten", "error" and the messages it only keeps.
void jpatcher_addoldformatmethods(t_class *c);
// Adds the title and name methods, "brgb", "imbed", "allowmod", "dispose" and their kin.
void jpatcher_addmethodsofnames(t_class *c);
// Adds "loadbang" and "closebang".
void jpatcher_addloadbangmethods(t_class *c);
// Adds the old format's box messages: "button", "toggle", "user" ...
void jpatcher_addoldboxmethods(t_class *c);
// A box of the old format's message selector from its old arguments (a placeholder box when
// its class cannot be made), which becomes the patcher's last box; null when none is made.
t_object *jpatcher_newoldbox(t_jpatcher *x, t_symbol *selector, t_atom_long argc, t_atom *argv);
// Moves a box made in the patcher by the patcher's placement offset.
void jpatcher_applyoffset(t_jpatcher *x, t_object *box);
// Adds "openoriginal", "openparent", "opentoppatcher" and "showproject".
void jpatcher_addopenmethods(t_class *c);
// The atoms as one text (at most 511 characters), made a symbol.
t_symbol *jpatcher_atomstext(t_atom_long argc, t_atom *argv);
// The object default of the patcher's colour attribute, or keep when the defaults give none.
t_jrgba jpatcher_defaultcolor(t_jpatcher *x, const char *attr, t_jrgba keep);
// The serial number of the newest undo entry of the patcher's controller, or 0.
t_atom_long jpatcher_undoserial(t_jpatcher *x);
// Adds "makeview", "vis", "wclose", "front", "dirty", "clean" and their kin.
void jpatcher_addviewmethods(t_class *c);
// A new view of the patcher (class "patcherview" in "nobox", with the owner when given); null
// when no view class is registered.
t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner);
// Makes the patcher visible: a view unless one owns a window, the pending view commands, every
// view told "moveifoffdisplay", then "patchernotify" "vis"; the first view.
t_object *jpatcher_vis(t_jpatcher *x);
// Keeps a message for the first view in the patcher's "vismessages", made on first need; the
// owned object (or null) goes with the message.
void jpatcher_keepvismessage(t_jpatcher *x, t_symbol *message, t_atom_long argc, t_atom *argv,
                             t_object *owned);
// "defaultvaluechanged" from the sender: the patcher and its boxes that still hold the old
// default of the change take the new one, unless the patcher's own defaults hold the entry.
void jpatcher_defaultvaluechanged(t_jpatcher *x, void *sender, struct defaults_change *change);
// 1 when the patcher (or an embedded subpatcher) changed since it was made or saved.
t_atom_long jpatcher_isdirty(t_jpatcher *x);
// The attribute and the list parts of a box's entry of the patcher file.
t_errcode jbox_saveattributes(t_jbox *b, struct dictionary *d);
t_errcode jbox_savesavedattrattrs(t_jbox *b, struct dictionary *d);
// Z-order moves of the box within its patcher's list.
void jbox_bringtofront(t_jbox *b);
void jbox_orderbefore(t_jbox *b, t_jbox *other);
