// patcherview_internal.h: the patcher view object, one view of one patcher, shared by the files
// of the view family.
#pragma once

#include <cstddef>

#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_types.h"

class PatcherComponent;
class PatcherFrameComponent;
struct PatcherviewMouseListeners;

struct t_patcherview {
    t_object ob;
    t_object *obex; // holds the patcher under "#P"
    t_object *patcher;
    t_object *owner;
    t_object *window;
    t_atom_long viewOwnsWindow; // 1: the view made its window and frees it
    PatcherComponent *patcherComponent;
    PatcherFrameComponent *frame; // null for views without a window of their own
    t_symbol *title;              // null: computed
    char visible;
    char locked;
    char unlockedinteraction;
    char presentation;
    char enablehscroll;
    char enablevscroll;
    char listwindow;
    char noCloseBang; // hiding sends no "closebang"
    char grid;
    char gridsnap;
    char snaptoobjects;
    char bookmarksbarvisible;
    char statusbarvisible;
    char toolbarvisible;
    char active;
    char freeing;
    char showcpuusage;
    t_symbol *toolbarid;
    t_object *findmaster;
    t_object *drawercontroller;
    t_object *madeDrawerController; // the controller the view made for its window; freed with it
    t_object *keydelegate;
    t_object *explorertarget;
    double minimumviewspan[4];
    t_linklist *tempwindows; // objects shown and hidden with the program's activity
    char skipNextActivation; // the next activation broadcasts nothing to "active" objects
    // find: the bar's state, the deferred search and its result
    char findBarShown;
    char findBarShownForMaster;
    struct qelem *findQelem;
    t_atom_long matchCount;
    t_atom *matches; // box object atoms, owned
    t_atom_long subpatcherMatchCount;
    t_atom *subpatcherMatches; // unique name and count of each subpatcher, owned
    t_atom_long matchIndex;
    // placing: the new object box opened for typing ("id"), the serial number of the undo step
    // that made it (0: none of its own), and the task that removes it when left without text
    t_symbol *typedBox;
    t_atom_long typedSerial;
    struct qelem *typedQelem;
    PatcherviewMouseListeners *mouseListeners; // made by the first "addmouselistener"
};

// The class, once registered.
t_class *patcherview_class();
// Frees every view still open, with its components and its window (the program quitting).
void patcherview_freeall();
// Adds the attributes of the view to the class.
void patcherview_addattributes(t_class *c);
// Shows the view (with or without the keyboard focus) or hides it.
void patcherview_show(t_patcherview *x, bool focus);
void patcherview_hide(t_patcherview *x);
// The "title" getter: the owner's title, a stored one, else one made from the patcher's.
void *patcherview_gettitle(t_patcherview *x, void *attr, t_atom_long *ac, t_atom **av);
// A message of the view: its selector, its function and whether it takes a typed list.
struct PatcherViewMessage {
    const char *name;
    method fun;
    bool typed;
};
// Adds each message of the table to the class.
template <size_t N> void patcherview_addmessages(t_class *c, const PatcherViewMessage (&m)[N]) {
    for (const PatcherViewMessage &e : m)
        class_addmethod(c, e.fun, e.name, e.typed ? ATOM_LISTARGS : ATOM_CCALL, 0);
}
// The message families of the view, added to the class.
void patcherview_addwindowmessages(t_class *c);
void patcherview_addcanvasmessages(t_class *c);
// "visiblecanvasrect": the canvas rectangle the viewport shows; setting it zooms to fit.
void patcherview_addcanvasattributes(t_class *c);
void patcherview_addlayermessages(t_class *c);
void patcherview_addeditmessages(t_class *c);
// Fills the text field component's hooks: an edit's undo record and its text entered through
// the patcher's controller, and the box selected alone after Return through the view.
void patcherview_installtextentry();
void patcherview_addsavemessages(t_class *c);
// "command", "anything", "updatecommand" and the edit commands with their enablers.
void patcherview_addcommands(t_class *c);
// Whether the view's owner implements the selector (the owner's answer is taken first).
bool patcherview_ownerhas(t_patcherview *x, const char *selector);
// The "int" every object of class "active" among the patcher's own boxes receives.
void patcherview_broadcastactive(t_patcherview *x, t_atom_long state);
// Gives the view a window frame around its patcher component.
void patcherview_makeframe(t_patcherview *x);
// "insertobj": a box of a class placed at a canvas point, an object box opened for typing; the
// task that removes such a box left without text, made and freed with the view, and set when
// the view hears that its edited box changed.
void patcherview_addplacemessages(t_class *c);
// Files dragged from the desktop ("isinterestedinfiledrag", "dragenter", "dragmove", "dragexit",
// "dropfiles", each with x and y in component pixels as doubles, the count and the paths as
// symbol atoms): the owner's when it implements them, else a drop of the files on the patcher.
void patcherview_addfiledropmessages(t_class *c);
void patcherview_placeinit(t_patcherview *x);
void patcherview_placefree(t_patcherview *x);
void patcherview_placenotify(t_patcherview *x, t_symbol *msg, void *sender, void *data);
// The menu, toolbar and tab-menu messages, and the drawer messages.
void patcherview_addmenumessages(t_class *c);
void patcherview_adddrawermessages(t_class *c);
// "addmouselistener" and "removemouselistener"; the listeners go before the patcher component.
void patcherview_addmouselistenermessages(t_class *c);
void patcherview_freemouselisteners(t_patcherview *x);
// Lets the viewport show its bars as the view's scroll settings allow.
void patcherview_applyscrolling(t_patcherview *x);
