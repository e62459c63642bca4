/* vek_setclock.h: setclock time bases, named objects of class "setclock" whose time is driven by
   messages instead of the scheduler's milliseconds, and the calls that set clocks in them. A
   null setclock stands for the plain scheduler, so callers may use these calls unconditionally.
   Threads: any thread; a setclock's clients are kept under their clocks' scheduler locks. */
#ifndef VEK_SETCLOCK_H
#define VEK_SETCLOCK_H

#include "vek_types.h"
#include "vek_scheduler.h"

VEK_BEGIN_C

/* Modes of a setclock; 0 when the mode's name was not recognised. */
enum {
    SETCLOCK_PASS = 1,
    SETCLOCK_ADD = 2,
    SETCLOCK_EXT = 4,
    SETCLOCK_INTERP = 5,
    SETCLOCK_MUL = 6,
    SETCLOCK_SMPTE = 7
};

/* A setclock (class "setclock"), made by its box with a name, a mode and a divisor. */
typedef struct setclock {
    t_object s_ob;
    t_clock *s_own;     /* runs the periodic update */
    t_clock *s_clients; /* clocks set through this setclock, by nominal time */
    t_symbol *s_name;   /* its thing is this setclock while it is the master */
    t_atom_long s_mode;
    double s_time;
    double s_lastupdate; /* scheduler time of the last reading (interp, mul) */
    double s_divisor;    /* mul: scheduler ms per setclock ms, never 0 */
    double s_interval;   /* ms between periodic updates, 0.001 to 50000 */
    double s_rate;       /* added per update */
    double s_reserved;
    double s_accumulator;      /* interp: time x 1024 */
    double s_increment;        /* interp: the last value received */
    double s_base;             /* interp: the time when the last value was received */
    struct setclock *s_source; /* drives the own clock; null for the scheduler */
    struct setclock *s_next;   /* next of the process-wide list */
    struct setclock *s_master; /* the setclock this one follows, or null */
    t_symbol *s_modename;
    struct outlet *s_out;
} t_setclock;

/* Sets c to fire when the setclock's time reaches its time plus delay (clocks of equal time
   fire in the order they were set); a null setclock: clock_fdelay2(c, delay, 0). */
VEK_EXPORT void setclock_delay(struct setclock *x, t_clock *c, t_atom_long delay);
VEK_EXPORT void setclock_fdelay(struct setclock *x, t_clock *c, double delay);
/* Takes c out of the list it is set in, a setclock's or a scheduler's. */
VEK_EXPORT void setclock_unset(struct setclock *x, t_clock *c);
/* The setclock's time: its own in the pass, add and mul modes, the external time in ext, the
   SMPTE time in smpte, else (null setclock too) clock_fgettime(). */
VEK_EXPORT double setclock_fgettime(struct setclock *x);
VEK_EXPORT void setclock_getftime(struct setclock *x, double *out);
/* The same, truncated toward zero. */
VEK_EXPORT t_atom_long setclock_gettime(struct setclock *x);
/* Registers the class "setclock" in "box"; runs once. */
VEK_EXPORT void setclock_initclass(void);

VEK_END_C

#endif
