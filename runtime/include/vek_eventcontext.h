/* vek_eventcontext.h: event contexts, the per-thread record of what work the calling thread is
   doing and for whom.
   Threads: any; each thread has its own current context. */
#ifndef VEK_EVENTCONTEXT_H
#define VEK_EVENTCONTEXT_H

#include "vek_types.h"

/* An event-context record, made with sysmem_newptr and zero-filled. */
typedef struct t_eventcontext {
    t_atom_long kind;    /* EVENTCONTEXT_ classes */
    t_atom_long variant; /* EVENTCONTEXT_VARIANT_ kinds of event, or 0 */
    t_atom_long value;   /* reported by the eventreporter; 0 in every context the program makes */
    t_object *object;    /* the owner the work is for */
    struct t_eventcontext *previous; /* made current again when the work ends */
} t_eventcontext;

enum {
    EVENTCONTEXT_UNKNOWN = 0,
    EVENTCONTEXT_STARTUP = 1,
    EVENTCONTEXT_UI = 2,
    EVENTCONTEXT_QUEUE = 3,
    EVENTCONTEXT_SCHEDULER = 4,
    EVENTCONTEXT_SYSQUEUE = 5,
    EVENTCONTEXT_AUDIO = 6,
    EVENTCONTEXT_MIDI = 7,
    EVENTCONTEXT_LOADING = 8
};
enum {
    EVENTCONTEXT_VARIANT_NONE = 0,
    EVENTCONTEXT_VARIANT_COMMAND = 256,
    EVENTCONTEXT_VARIANT_MOUSE = 512,
    EVENTCONTEXT_VARIANT_KEYBOARD = 768,
    EVENTCONTEXT_VARIANT_ENTERTEXT = 769,
    EVENTCONTEXT_VARIANT_PAINT = 770,
    EVENTCONTEXT_VARIANT_WINDOW = 771,
    EVENTCONTEXT_VARIANT_CONSTRUCTION = 1024,
    EVENTCONTEXT_VARIANT_LOADBANG = 1025
};

VEK_BEGIN_C
/* A new record {kind, variant, 0, object, none}, freed by eventcontext_pop; null without memory. */
VEK_EXPORT t_eventcontext *eventcontext_new(t_atom_long kind, t_atom_long variant,
                                            t_object *object);
/* Makes the record the calling thread's current event context (null: none); the previous one, */
/* which the caller stores in the record's previous field. */
VEK_EXPORT t_eventcontext *eventcontext_push(t_eventcontext *record);
/* The calling thread's current event context, or null. */
VEK_EXPORT t_eventcontext *eventcontext_get(void);
/* Ends the current context: its previous one becomes current and the record is freed; with */
/* none current, the thread keeps none. */
VEK_EXPORT void eventcontext_pop(void);
VEK_END_C

#endif
