/* vek_itm.h: musical time. Transports (class "itm") count ticks at a tempo and run tick-stamped
   events (class "itmclock") on their scheduler; clock sources feed them position, state, tempo,
   time signature and sample rate; bars.beats.units arithmetic, unit conversions, the parser and
   formatter of time texts; and the time values (class "time") that objects keep in timing
   attributes. Ticks are doubles, 480 to the quarter note by default; clock times are
   milliseconds of scheduler time; bars and beats are longs, units a double.
   Threads: a transport and its events run on the transport's scheduler thread; the conversion
   and parse calls may be made from any thread. */
#ifndef VEK_ITM_H
#define VEK_ITM_H

#include "vek_types.h"
#include "vek_scheduler.h"

VEK_BEGIN_C

typedef struct itm t_itm;           /* a transport */
typedef struct itmclock t_itmclock; /* one tick-stamped event */
typedef struct vektime t_time;      /* a time value of an object's attribute */

/* A clock source: function slots that outside code fills; the field order is fixed. */
typedef struct itm_clocksource {
    t_object c_ob;
    void (*c_getticks)(struct itm_clocksource *x, t_itm *itm, double *out);
    t_atom_long (*c_getstate)(struct itm_clocksource *x, t_itm *itm); /* non-zero: running */
    t_symbol *c_name;
    t_atom_long c_reserved;
    void (*c_gettempo)(struct itm_clocksource *x, t_itm *itm, double *out);
    void (*c_gettimesignature)(struct itm_clocksource *x, t_itm *itm, t_atom_long *numerator,
                               t_atom_long *denominator);
    void (*c_getsamplerate)(struct itm_clocksource *x, t_itm *itm, double *out);
} t_itm_clocksource;

/* The musical position a transport publishes to the signal-processing engine and hosted
   plug-ins; the global transport's record is the object bound to "##plugsync_host##". A reader
   calls h_update before reading the fields. */
typedef struct plugsync_host {
    double h_reserved;         /* 0 */
    double h_zero1;            /* 0 after each update */
    double h_zero2;            /* 0 after each update */
    double h_quarters;         /* position in quarter notes */
    t_atom_long h_numerator;   /* 4 at creation */
    t_atom_long h_denominator; /* 4 at creation */
    float h_beatquarters;      /* 4 / denominator; 1.0 at creation */
    t_atom_long h_bar;         /* position form, from the signature's anchor */
    t_atom_long h_beat;
    double h_units;                            /* units of the position / resolution */
    double h_samplesperquarter;                /* at 44100 Hz */
    t_atom_long h_state;                       /* the clock source's run state */
    t_atom_long h_flags;                       /* 0x1e after each update */
    void (*h_update)(struct plugsync_host *x); /* refreshes the record from its transport */
    t_itm *h_itm;
    double h_tempo;
} t_plugsync_host;

/* A bars.beats.units value as typed. */
typedef struct itm_bbu {
    t_atom_long b_bars;
    t_atom_long b_beats;
    t_atom_long b_units;
} t_itm_bbu;

/* The data of a clock source's notifications to its transports: "seek" and "timesigchanged"
   ("updatestate" passes any non-null pointer to start, null to stop; "tempo" a double). */
typedef struct itm_seekdata {
    double s_old;
    double s_new;
} t_itm_seekdata;
typedef struct itm_timesigdata {
    t_atom_long t_numerator;
    t_atom_long t_denominator;
    double t_anchorticks;
    t_atom_long t_anchorbar;
} t_itm_timesigdata;

/* Parse flags, also the flag word of a time value. */
enum {
    TIME_FLAGS_POSITION = 0x1,        /* bars.beats.units are a position, not a duration */
    TIME_FLAGS_TICKSONLY = 0x2,       /* tempo-relative only */
    TIME_FLAGS_FIXEDONLY = 0x4,       /* fixed only */
    TIME_FLAGS_LOOKAHEAD = 0x8,       /* class_time_addattr: the "lookahead" attribute */
    TIME_FLAGS_USECLOCK = 0x10,       /* time_new: make the clock and the event */
    TIME_FLAGS_LIMIT = 0x20,          /* the clock calls time_tick; "defer" attribute */
    TIME_FLAGS_FIXED = 0x40,          /* set by parsing: the unit is fixed */
    TIME_FLAGS_PERMANENT = 0x80,      /* the event is permanent */
    TIME_FLAGS_TRANSPORT = 0x100,     /* class_time_addattr: the "transport" attribute */
    TIME_FLAGS_EVENTLIST = 0x200,     /* class_time_addattr: the "eventlist" attribute */
    TIME_FLAGS_CHECKSCHEDULE = 0x400, /* ask the owner "canschedule" before rescheduling */
    TIME_FLAGS_LISTENTICKS = 0x800,   /* time_listen: a fixed value does not attach */
    TIME_FLAGS_NOUNITS = 0x1000,      /* itm_format leaves out the unit symbol */
    TIME_FLAGS_BBUSOURCE = 0x2000,    /* set by parsing: given in bars.beats.units */
    TIME_FLAGS_POSITIVE = 0x4000      /* negative results become 0 */
};

/* Transports. */
/* The transport named "internal" made at start-up. */
VEK_EXPORT t_itm *itm_getglobal(void);
/* The transport of that name on the scheduler (null: the main one), made when create is set and
   none fits; "" and "<default>" name "internal". Not referenced for the caller. */
VEK_EXPORT t_itm *itm_getnamed(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename,
                               t_atom_long create);
/* The transport an object uses for name (its scheduler when hosted, else the main one). */
VEK_EXPORT t_itm *itm_getfromarg(t_object *o, t_symbol *name);
/* A new transport with reference count 0 (free through itm_dereference). */
VEK_EXPORT t_itm *itm_new(t_symbol *name, t_scheduler *scheduler, t_symbol *clocksourcename);
/* Adds a reference; returns x. */
VEK_EXPORT t_itm *itm_reference(t_itm *x);
/* Drops a reference; the last one frees the transport. */
VEK_EXPORT void itm_dereference(t_itm *x);
/* The transport's name. */
VEK_EXPORT t_symbol *itm_getname(t_itm *x);

/* Position, state and tempo. */
VEK_EXPORT double itm_getticks(t_itm *x);      /* current position in ticks */
VEK_EXPORT double itm_gettime(void);           /* current scheduler time in ms */
VEK_EXPORT t_atom_long itm_getstate(t_itm *x); /* non-zero while running */
/* Reference := (current position, now). */
VEK_EXPORT void itm_sync(t_itm *x);
/* Arms the regular clock for a tick time. */
VEK_EXPORT void itm_poke(t_itm *x, double ticks);
/* Moves the position from oldticks to newticks; chase has no effect. */
VEK_EXPORT void itm_seek(t_itm *x, double oldticks, double newticks, t_atom_long chase);
/* Stop and start the internal clock; nothing with an outside clock source. */
VEK_EXPORT void itm_pause(t_itm *x);
VEK_EXPORT void itm_resume(t_itm *x);
/* Sets the tempo in quarter notes per minute; 0 or an error posted when it is not positive. */
VEK_EXPORT t_errcode itm_settempo(t_itm *x, double tempo);
/* Process-wide ticks per quarter note (not clamped; existing transports keep their rates). */
VEK_EXPORT void itm_setresolution(double ticksperquarter);
VEK_EXPORT double itm_getresolution(void);
/* Posts the transport's event lists. */
VEK_EXPORT void itm_dump(t_itm *x);

/* Clock sources. */
/* The record filed under name, made when create is set; never freed. */
VEK_EXPORT t_itm_clocksource *itm_clocksource_getnamed(t_symbol *name, t_atom_long create);
/* All clock-source names; *names is allocated for the caller (free with sysmem_freeptr). */
VEK_EXPORT void itm_getclocksources(t_atom_long *count, t_symbol ***names);

/* Events. */
/* A new unscheduled event calling task(owner); free it with object_free (which unsets it). */
VEK_EXPORT t_itmclock *itmclock_new(t_object *owner, t_object *timeobj, method task,
                                    t_atom_long userword, t_atom_long permanent);
/* Schedules the event at the current position + delta (quantum: ticks a seek snaps to). */
VEK_EXPORT void itmclock_delay(t_itmclock *x, t_itm *itm, t_symbol *listname, double delta,
                               t_atom_long quantum);
/* Schedules the event at an absolute tick. */
VEK_EXPORT void itmclock_set(t_itmclock *x, t_itm *itm, t_symbol *listname, double ticks);
/* Takes the event out of its list; nothing when it is unscheduled. */
VEK_EXPORT void itmclock_unset(t_itmclock *x);

/* Named event lists of permanent events. */
/* Makes the named list current (null: the permanent list); the list, or null when none. */
VEK_EXPORT void *itm_switcheventlist(t_itm *x, t_symbol *name);
VEK_EXPORT void itm_deleteeventlist(t_itm *x, t_symbol *name);
VEK_EXPORT void itm_eventlistseek(t_itm *x);
/* The names of the named lists; *names is allocated for the caller. */
VEK_EXPORT void itm_geteventlistnames(t_itm *x, t_atom_long *count, t_symbol ***names);

/* Bars, beats and the time signature. */
/* Sets the signature anchored at the current position. */
VEK_EXPORT void itm_settimesignature(t_itm *x, t_atom_long numerator, t_atom_long denominator);
VEK_EXPORT void itm_gettimesignature(t_itm *x, t_atom_long *numerator, t_atom_long *denominator);
/* position non-zero: counted from bar 1 beat 1 and the anchor; else a duration. */
VEK_EXPORT void itm_tickstobarbeatunits(t_itm *x, double ticks, t_atom_long *bars,
                                        t_atom_long *beats, double *units, char position);
VEK_EXPORT void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double units,
                                        double *ticks, char position);
/* The same for an explicit signature, counted from tick 0. */
VEK_EXPORT void itm_tickstobarbeatunits_timesig(t_atom_long numerator, t_atom_long denominator,
                                                double ticks, t_atom_long *bars, t_atom_long *beats,
                                                double *units, char position);
VEK_EXPORT void itm_barbeatunitstoticks_timesig(t_atom_long numerator, t_atom_long denominator,
                                                t_atom_long bars, t_atom_long beats, double units,
                                                double *ticks, char position);
/* Ticks from the current position to the next multiple of unit (of a beat); 0 on one. */
VEK_EXPORT double itm_nextunit(t_itm *x, double unit);
VEK_EXPORT double itm_nextbeat(t_itm *x);

/* Units, conversions, parsing and formatting. */
VEK_EXPORT double itm_tickstoms(t_itm *x, double ticks);
VEK_EXPORT double itm_mstoticks(t_itm *x, double ms);
VEK_EXPORT double itm_mstosamps(t_itm *x, double ms);
VEK_EXPORT double itm_sampstoms(t_itm *x, double samples);
/* 1 for "ms", "hz", "hh:mm:ss" and "samples". */
VEK_EXPORT t_atom_long itm_isunitfixed(t_symbol *unit);
/* 1 for any of the eight unit symbols. */
VEK_EXPORT t_atom_long itm_ismaybeunit(t_symbol *s);
/* Atoms to ticks, ms and a unit; 0, or -1 when the atoms are no time (outputs then 0). */
VEK_EXPORT t_atom_long itm_parse(t_itm *x, t_atom_long argc, t_atom *argv, t_atom_long flags,
                                 double *ticks, double *ms, t_symbol **unit, t_itm_bbu *bbu,
                                 char *isbbu);
/* A value back to atoms in its unit; *argv is allocated (sysmem_newptr) when null. */
VEK_EXPORT void itm_format(t_itm *x, double ms, double ticks, t_atom_long flags, t_symbol *unit,
                           t_atom_long *argc, t_atom **argv);

/* Time values. */
/* The owner's time value for the attribute, made with its clocks when flags hold 0x10; free with
   object_free. callback(owner, defer) runs when the time has passed. */
VEK_EXPORT t_time *time_new(t_object *owner, t_symbol *attrname, method callback,
                            t_atom_long flags);
VEK_EXPORT t_time *time_getnamed(t_object *owner, t_symbol *attrname); /* or null */
VEK_EXPORT t_itm *time_getitm(t_time *x);
/* Sets the value from atoms (a selector other than null and "list" goes first); 0 or -1. */
VEK_EXPORT t_errcode time_setvalue(t_time *x, t_symbol *s, t_atom_long argc, t_atom *argv);
VEK_EXPORT double time_getms(t_time *x);
VEK_EXPORT double time_getticks(t_time *x);
VEK_EXPORT t_atom_long time_isfixedunit(t_time *x);
/* Runs the callback after the value (on a multiple of quantize's ticks when given). */
VEK_EXPORT void time_schedule(t_time *x, t_time *quantize);
VEK_EXPORT void time_now(t_time *x, t_time *quantize);
/* At most one callback per interval of the value. */
VEK_EXPORT void time_schedule_limit(t_time *x, t_time *quantize);
VEK_EXPORT void time_stop(t_time *x);
VEK_EXPORT void time_tick(t_time *x);
VEK_EXPORT double time_calcquantize(t_time *x, t_itm *itm, t_time *quantize);
/* Makes the owner's attribute attrname mirror the value in ms. */
VEK_EXPORT void time_listen(t_time *x, t_symbol *attrname, t_atom_long flags);
VEK_EXPORT void time_getphase(t_time *x, double *phase, double *slope, double *ticks);
VEK_EXPORT void time_setclock(t_time *x, t_symbol *setclockname);
VEK_EXPORT void time_enable_attributes(t_time *x);
/* Gives the class the time attribute and the companions the flags ask for. */
VEK_EXPORT t_errcode class_time_addattr(t_class *c, const char *attrname, const char *label,
                                        t_atom_long flags);

VEK_END_C

#endif
