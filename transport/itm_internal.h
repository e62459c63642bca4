// itm_internal.h: the transport's records and the calls its files share.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "vek_itm.h"
#include "vek_scheduler.h"

// A tempo or sample rate a clock source answers as 0 or less reads as these.
constexpr double kItmDefaultTempo = 120.0;
constexpr double kItmDefaultSampleRate = 44100.0;

// The lock of an event list: held only for a few steps on the list itself (never around a
// task), nearly always by the transport's own scheduler thread, so a spin is cheaper than a
// system lock on every event scheduled and run.
class ItmListLock {
  public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// A list of events kept in time order (after equal times), with its own lock. The transport
// owns its lists, never the events in them.
struct ItmEventList {
    ItmListLock lock;
    std::vector<t_itmclock *> events;
};

// Every transport of one name (shared by all of them; freed with the last).
using ItmSameName = std::vector<t_itm *>;

struct itm {
    t_object i_ob;
    t_symbol *i_name;
    ItmEventList *i_regular;
    ItmEventList *i_permanent;
    ItmSameName *i_samename;
    t_scheduler *i_scheduler;
    double i_reftime;       // scheduler time at the last synchronisation
    double i_refticks;      // position at i_reftime
    double i_dispatchticks; // time of the event being run, 0 when none
    t_clock *i_regclock;
    t_clock *i_permclock;
    t_atom_long i_running;
    t_atom_long i_eventspertick;
    t_itmclock *i_lastperm;
    double i_tempo;
    double i_tickspermsec;
    double i_msecpertick;
    t_atom_long i_numerator;
    t_atom_long i_denominator;
    std::map<t_symbol *, ItmEventList *> *i_eventlists;
    ItmEventList *i_currentlist;
    char i_seekflag;
    t_plugsync_host *i_host;
    t_atom_long i_refcount;
    double i_lastpermpoke; // -1 when none
    t_itm_clocksource *i_source;
    t_symbol *i_sourcename;
    double i_anchorticks;
    t_atom_long i_anchorbar;
    t_atom_long i_anchorbeat;
    char i_resetbarcount;
    double i_lasttempo;
    char i_timesigchanged;
    double i_anchorunits;
};

struct itmclock {
    t_object c_ob;
    double c_time; // due time in ticks
    method c_task; // task(owner)
    t_atom_long c_userword;
    t_object *c_owner;
    t_atom_long c_permanent;
    t_atom_long c_quantum;
    t_symbol *c_listname; // named list (null: the permanent list)
    t_itm *c_itm;         // scheduled in, or null
    t_time *c_timeobj;
    t_atom_long c_whilerunning;
};

// Truncates toward zero to a long; values no long holds (absurd signatures, counts of a parsed
// text) saturate, NaN gives 0.
t_atom_long itm_trunclong(double v);
// An attribute getter's answer: one float or one symbol atom (allocated when the caller gave
// none); null.
void *itm_attrfloat(double v, t_atom_long *ac, t_atom **av);
void *itm_attrsym(t_symbol *s, t_atom_long *ac, t_atom **av);
// Hands the names out in an array allocated for the caller (sysmem_freeptr).
void itm_names(const std::vector<t_symbol *> &names, t_atom_long *count, t_symbol ***out);
// The clock source's answers, with the documented defaults for empty or odd answers.
double itm_sourceticks(t_itm *x);
double itm_sourcetempo(t_itm *x); // <= 0 reads as 120
double itm_samplerate(t_itm *x);  // <= 0 reads as 44100
bool itm_isinternal(t_itm *x);
// Scheduler time a tick time maps to.
double itm_tickstoschedtime(t_itm *x, double ticks);
// Recomputes both rates from the clock source's tempo.
void itm_setrates(t_itm *x);
// Arms the permanent clock for an event / both clocks for their first events.
void itm_pokeperm(t_itm *x, t_itmclock *e);
void itm_pokeall(t_itm *x);
// Removes the regular clock from its scheduler when it is set.
void itm_stopregular(t_itm *x);
// The callbacks of the two clocks.
void itm_regulartick(t_itm *x);
void itm_permtick(t_itm *x);
// Files an event in the transport (after equal times) and arms a clock.
void itmclock_schedule(t_itmclock *e, t_itm *x, t_symbol *listname);
// The first permanent event not before ticks, or null.
t_itmclock *itm_firstpermfrom(t_itm *x, double ticks);
// Frees the lists of a transport being freed (events stay with their owners).
void itm_freelists(t_itm *x);
// Sets the signature anchored at (ticks, bar); ticks and bar -1: at the current position.
void itm_settimesignature_at(t_itm *x, t_atom_long numerator, t_atom_long denominator,
                             double anchorticks, t_atom_long anchorbar);
void itm_reanchor(t_itm *x, double oldticks, double newticks);
void itm_retimeperm(t_itm *x);
// Position form counted from the anchor, both ways.
void itm_tickstoposition(t_itm *x, double ticks, t_atom_long *bar, t_atom_long *beat,
                         double *units);
double itm_positiontoticks(t_itm *x, t_atom_long bar, t_atom_long beat, double units);
// The host record: made with the transport, refreshed by its update function.
t_plugsync_host *itm_hostnew(t_itm *x);
void itm_hostupdate(t_plugsync_host *h);
// The note-value table (built once) and the switch of the clock source.
void itm_notevalues_init();
t_errcode itm_setclocksource(t_itm *x, t_symbol *name);
// Class registration of the clock sources, the events and the time values.
void itm_clocksource_initclass();
void itmclock_initclass();
void time_initclass();
// A time value recomputes its ticks from its bars.beats.units after a signature change.
void time_recompute(t_time *x);
