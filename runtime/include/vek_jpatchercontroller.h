/* vek_jpatchercontroller.h: the patcher controller, through which every edit that can be undone
   goes: its record, and the view it edits for during a gesture.
   Threads: main thread only. */
#ifndef VEK_JPATCHERCONTROLLER_H
#define VEK_JPATCHERCONTROLLER_H

#include "vek_jgraphics.h"
#include "vek_linklist.h"
#include "vek_types.h"

VEK_BEGIN_C

struct dictionary;
struct jbox;
struct jpatcher;
struct jundo;
struct jundo_commandgroup;

/* A patcher's controller (class "jpatchercontroller" in "nobox"), made and freed with the
   patcher. Fields in their fixed order. */
typedef struct jpatchercontroller {
    t_object c_ob;
    void *c_obex;
    struct jpatcher *c_patcher;
    struct jundo *c_undo;
    t_linklist *c_transactions;            /* open transactions, innermost at position 0 */
    struct jundo_commandgroup *c_savebox;  /* kept while a box's text is edited, or null */
    struct jundo_commandgroup *c_savetext; /* the same */
    t_object *c_view;                      /* the view of the current gesture, or null */
    t_pt c_pasteoffset;                    /* grows by 15, 15 with each paste */
    int c_disableoffset;                   /* pastes use the patcher's placement offset */
    int c_editnewbox;                      /* the placement step opens a new box's text */
    int c_keepnewobjects;                  /* "newobjects" keeps the patcher's collection */
    int c_boxtag;                          /* given to new boxes by placement flag 0x80 */
    t_pt c_placepoint;                     /* given to new boxes by placement flag 0x100 */
    t_object *c_dropitem; /* the dragged item while a box made for its drop is connected */
} t_jpatchercontroller;

/* Sets the view of the current editing gesture (null clears it). */
VEK_EXPORT void jpatchercontroller_setpatcherview(t_object *x, t_object *view);

/* The current drop item: while a box made for a drop onto another box is connected to it, the
   object of the dragged item (an attribute or a message name), so that the new box can ask for
   it ("getdropitem" on the controller) when it hears of its connection; null otherwise. */
VEK_EXPORT void jpatchercontroller_setdropitem(t_object *x, t_object *item);
VEK_EXPORT t_object *jpatchercontroller_getdropitem(t_object *x);

/* Makes a box from a box dictionary as one undoable step placed by the flags; the first new
   box, or null. */
VEK_EXPORT struct jbox *jpatchercontroller_createobject(t_object *x, struct dictionary *box,
                                                        t_atom_long flags);
/* A cord from the source box's outlet to the destination box's inlet, without undo; 0 or -1. */
VEK_EXPORT t_errcode jpatchercontroller_connectobjects(t_object *x, struct jbox *src,
                                                       t_atom_long outlet, struct jbox *dst,
                                                       t_atom_long inlet);
/* Pastes the patcher of a file (found by name in the search path) with its top-left corner at
   x, y; 0 or -1. */
VEK_EXPORT t_errcode jpatchercontroller_pastefileat(t_object *x, const char *filename, double px,
                                                    double py);
/* Pastes the file into every patcher the object holds, at 0, 0; 0 when one took it. */
VEK_EXPORT t_errcode jpatchercontroller_pastefileintoobject(t_object *o, const char *filename);

VEK_END_C

#endif
