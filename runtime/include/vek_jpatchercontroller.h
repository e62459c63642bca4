/* vek_jpatchercontroller.h: the patcher controller, through which every edit that can be undone
   goes: its record, and the view it edits for during a gesture.
   Threads: main thread only. */
#ifndef VEK_JPATCHERCONTROLLER_H
#define VEK_JPATCHERCONTROLLER_H

#include "vek_jgraphics.h"
#include "vek_linklist.h"
#include "vek_types.h"

VEK_BEGIN_C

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
} t_jpatchercontroller;

/* Sets the view of the current editing gesture (null clears it). */
VEK_EXPORT void jpatchercontroller_setpatcherview(t_object *x, t_object *view);

VEK_END_C

#endif
