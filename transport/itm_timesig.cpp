// itm time signature: bars, beats and units of a transport's ticks in both directions (as a
// duration and as a position from bar 1 beat 1 and the signature's anchor), the anchor's moves,
// the next-beat queries and the host record that publishes the position.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "transport/itm_internal.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr double kResetUnits = 240.0; // a change within this many ticks of a beat 1 keeps the bar
constexpr double kHostSamplesPerMinute = kItmDefaultSampleRate * 60.0;
constexpr t_atom_long kHostUpdatedFlags = 0x1e;

// Remainder of the whole parts, so fractions are lost: 1234.7 by 480 gives 274. A divisor that
// truncates to 0 gives 0 instead of a division by zero.
double imod(double a, double b) {
    t_atom_long bl = itm_trunclong(b);
    return bl == 0 ? 0 : static_cast<double>(itm_trunclong(a) % bl);
}

struct Signature {
    double n;
    double beat; // B: ticks of a beat
    double bar;  // M: ticks of a bar
};

// A denominator of 0 counts as 1. At a resolution of 480, 6/8 has beats of 480 * 4 / 8 = 240 ticks
// and bars of 1440.
Signature signature(t_atom_long numerator, t_atom_long denominator) {
    double r = itm_getresolution();
    double d = denominator == 0 ? 1 : static_cast<double>(denominator);
    double b = r * 4 / d;
    return {static_cast<double>(numerator), b, static_cast<double>(numerator) * b};
}

// Ticks to whole bars, whole beats and units counted from 0 (position adds 1 to bar and beat).
void split_ticks(const Signature &sig, double t, t_atom_long *bars, t_atom_long *beats,
                 double *units, bool position) {
    // In 4/4 at 480 ticks a quarter, 2500 ticks are 1 bar, 1 beat and 100 units as a duration, and
    // 2.2.100 as a position.
    double p = position ? 1 : 0;
    t_atom_long b = sig.bar == 0 ? 0 : itm_trunclong(t / sig.bar);
    double h = imod(std::fabs(t), sig.beat);
    double wholebars = static_cast<double>(b);
    // Before 0 the bars count back while beats and units still count forward inside the bar:
    // position -100 is bar -1, beat 4 (4 + 1 - 100/480, truncated) and 380 units.
    if (t >= 0) {
        *beats = sig.beat == 0 ? 0 : itm_trunclong((t - wholebars * sig.bar) / sig.beat + p);
        *units = h;
        *bars = position ? itm_trunclong(static_cast<double>(b) + 1) : b;
    } else {
        *beats =
            itm_trunclong(sig.n + p - (std::fabs(t) - std::fabs(wholebars) * sig.bar) / sig.beat);
        *units = h == 0 ? 0 : sig.beat - h;
        *bars = position ? itm_trunclong(static_cast<double>(b) - 1) : b;
    }
}

// For positions this reverses split_ticks: 2.2.100 in 4/4 is 1 bar, 1 beat and 100 units from the
// start, 2500 ticks. A bar or beat of 0 in a position reads as 1.
double join_ticks(const Signature &sig, t_atom_long bars, t_atom_long beats, double u,
                  bool position) {
    bool negative = bars < 0;
    double a = static_cast<double>(bars); // in doubles: a long may not hold the adjusted counts
    double b = static_cast<double>(beats);
    if (position && !negative) {
        if (b != 0) b -= 1;
        if (a != 0) a -= 1;
    } else if (position) {
        a += 1;
        if (b != 0) b -= 1;
    }
    if (!negative) return a * sig.bar + b * sig.beat + u;
    // In negative bars the beats left to the bar's end are counted back, then the units forward:
    // -1.4.380 leaves 1 beat, so -480 + 380 = -100 ticks.
    double rest = sig.n - b;
    double ticks = -std::fabs(a) * sig.bar - (rest < 0 ? 0 : rest) * sig.beat;
    return u != 0 ? ticks + u : ticks;
}

// A numerator below 1 or a negative denominator would count bars of no or negative length.
bool signature_ok(t_itm *x, t_atom_long numerator, t_atom_long denominator) {
    if (numerator > 0 && denominator >= 0) return true;
    object_error(&x->i_ob, "bad time signature %ld/%ld", static_cast<long>(numerator),
                 static_cast<long>(denominator));
    return false;
}

Signature itm_signature(t_itm *x) {
    return signature(x->i_numerator, x->i_denominator);
}

} // namespace

t_atom_long itm_trunclong(double v) {
    // The limit is the 32-bit one whatever the width of t_atom_long. NaN is tested first because
    // it fails both comparisons and would reach the cast, which is undefined for it.
    constexpr double kMax = 2147483647.0;
    if (std::isnan(v)) return 0;
    if (v >= kMax) return static_cast<t_atom_long>(kMax);
    if (v <= -kMax) return -static_cast<t_atom_long>(kMax);
    return static_cast<t_atom_long>(v);
}

void itm_tickstobarbeatunits_timesig(t_atom_long numerator, t_atom_long denominator, double ticks,
                                     t_atom_long *bars, t_atom_long *beats, double *units,
                                     char position) {
    split_ticks(signature(numerator, denominator), ticks, bars, beats, units, position != 0);
}

void itm_barbeatunitstoticks_timesig(t_atom_long numerator, t_atom_long denominator,
                                     t_atom_long bars, t_atom_long beats, double units,
                                     double *ticks, char position) {
    *ticks = join_ticks(signature(numerator, denominator), bars, beats, units, position != 0);
}

// Counts from the anchor, so numbering carries on from where a signature change left it. With the
// anchor at tick 1920 as 2.1.0 in 4/4, tick 2500 is 580 past it: no whole bar, 1 beat and 100
// units, hence 2.2.100.
void itm_tickstoposition(t_itm *x, double ticks, t_atom_long *bar, t_atom_long *beat,
                         double *units) {
    Signature sig = itm_signature(x);
    double r = itm_getresolution();
    double d = ticks - x->i_anchorticks;
    t_atom_long bars = sig.bar == 0 ? 0 : itm_trunclong(d / sig.bar);
    double h = imod(std::fabs(d), sig.beat);
    double wholebars = static_cast<double>(bars);
    t_atom_long k;
    double u;
    if (d >= 0) {
        k = itm_trunclong((d - wholebars * sig.bar) / sig.beat);
        u = h;
    } else {
        k = itm_trunclong(sig.n - (std::fabs(d) - std::fabs(wholebars) * sig.bar) / sig.beat);
        u = h == 0 ? 0 : sig.beat - h;
    }
    // imod dropped the fraction of the distance; it is added back here, so 580.5 ticks past the
    // anchor give 100.5 units.
    double fraction = d - std::trunc(d);
    *units = fraction + x->i_anchorunits + u;
    double beats = static_cast<double>(k); // sums in doubles: a long may not hold them
    if (*units >= r) {
        *units -= r;
        beats += 1;
    }
    double b = static_cast<double>(x->i_anchorbeat) + beats;
    double whole = static_cast<double>(bars);
    // The anchor may sit inside a bar: 2 beats on from beat 3 of 4/4 is 5, which becomes beat 1 of
    // the next bar.
    if (b > sig.n) {
        b -= sig.n;
        whole += 1;
    }
    *beat = itm_trunclong(b);
    *bar = itm_trunclong(static_cast<double>(x->i_anchorbar) + whole);
}

double itm_positiontoticks(t_itm *x, t_atom_long bar, t_atom_long beat, double units) {
    Signature sig = itm_signature(x);
    if (bar < x->i_anchorbar) return join_ticks(sig, bar, beat, units, true);
    double db = static_cast<double>(bar) - static_cast<double>(x->i_anchorbar);
    double dk = static_cast<double>(beat) - static_cast<double>(x->i_anchorbeat);
    double du = units - x->i_anchorunits;
    if (du < 0) {
        du += itm_getresolution();
        dk -= 1;
    }
    // A bar is borrowed when the beat lies before the anchor's: with the anchor at 2.3.0 in 4/4,
    // 3.1.0 is 1 bar and -2 beats away, taken as 0 bars and 2 beats, 960 ticks.
    if (dk < 0) {
        dk += sig.n;
        db -= 1;
    }
    double m;
    if (db >= 0) {
        m = db * sig.bar + dk * sig.beat + du;
    } else {
        double rest = sig.n - dk;
        m = -std::fabs(db) * sig.bar - (rest < 0 ? 0 : rest) * sig.beat;
        if (du != 0) m += du;
    }
    // A place in the anchor's own bar but before the anchor gets here with db at -1, such as 2.1.0
    // against an anchor at 2.3.0. Like an earlier bar, it is counted from tick 0 in the present
    // signature.
    if (m < 0) return join_ticks(sig, bar, beat, units, true);
    return x->i_anchorticks + m;
}

void itm_tickstobarbeatunits(t_itm *x, double ticks, t_atom_long *bars, t_atom_long *beats,
                             double *units, char position) {
    if (position)
        itm_tickstoposition(x, ticks, bars, beats, units);
    else
        split_ticks(itm_signature(x), ticks, bars, beats, units, false);
}

void itm_barbeatunitstoticks(t_itm *x, t_atom_long bars, t_atom_long beats, double units,
                             double *ticks, char position) {
    *ticks = position ? itm_positiontoticks(x, bars, beats, units)
                      : join_ticks(itm_signature(x), bars, beats, units, false);
}

void itm_reanchor(t_itm *x, double oldticks, double newticks) {
    if (!itm_isinternal(x) || newticks < 0) return;
    t_atom_long bar, beat;
    double units;
    // After a jump back the old anchor may lie ahead, so the bar is counted from tick 0: 2500 in
    // 4/4 gives 2.2.100, or 2.1.0 when i_resetbarcount is set.
    if (oldticks > newticks) {
        t_atom_long bars, beats;
        split_ticks(itm_signature(x), newticks, &bars, &beats, &units, false);
        bar = bars + 1;
        beat = x->i_resetbarcount ? 1 : beats + 1;
        if (x->i_resetbarcount) units = 0;
    } else {
        // This reads the old anchor, so it has to come before the anchor's fields are written.
        // With i_resetbarcount set, a bar already begun is closed: 3.2.0 becomes 4.1.0, while
        // 3.1.200 is near enough to the beat to keep bar 3.
        itm_tickstoposition(x, newticks, &bar, &beat, &units);
        if (x->i_resetbarcount && (beat > 1 || units > kResetUnits)) {
            ++bar;
            beat = 1;
        }
        units = 0;
    }
    x->i_anchorticks = newticks;
    x->i_anchorbar = bar;
    x->i_anchorbeat = beat;
    x->i_anchorunits = units;
}

void itm_settimesignature_at(t_itm *x, t_atom_long numerator, t_atom_long denominator,
                             double anchorticks, t_atom_long anchorbar) {
    if (!signature_ok(x, numerator, denominator)) return;
    // The anchor moves while the old signature is still stored, because the bars up to here have
    // to be counted in it. It moves even when the signature turns out to be unchanged.
    if (anchorticks == -1 && anchorbar == -1) {
        itm_reanchor(x, 0, itm_getticks(x));
    } else {
        x->i_anchorticks = anchorticks;
        x->i_anchorbar = anchorbar;
        x->i_anchorbeat = 1;
        x->i_anchorunits = 0;
    }
    t_atom_long d = denominator == 0 ? 1 : denominator;
    bool changed = numerator != x->i_numerator || d != x->i_denominator;
    x->i_numerator = numerator;
    x->i_denominator = d;
    if (!changed) return;
    // The new signature is already stored at this point, so listeners and the retimed events read
    // the new one.
    object_notify(x, gensym("timesigchanged"), nullptr);
    itm_retimeperm(x);
    x->i_timesigchanged = 1;
}

void itm_settimesignature(t_itm *x, t_atom_long numerator, t_atom_long denominator) {
    itm_settimesignature_at(x, numerator, denominator, -1, -1);
}

void itm_retimeperm(t_itm *x) {
    std::vector<t_itmclock *> events;
    {
        std::lock_guard<ItmListLock> guard(x->i_permanent->lock);
        // The events are recomputed from a copy because ItmListLock is not recursive: a call made
        // under it that touched this list would spin forever.
        events = x->i_permanent->events;
    }
    for (t_itmclock *e : events)
        if (e->c_timeobj) time_recompute(e->c_timeobj);
    t_itmclock *first = itm_firstpermfrom(x, itm_getticks(x));
    if (first && first != x->i_lastperm) itm_pokeperm(x, first);
}

// Gives the distance to the next multiple of unit, counted from tick 0 and not from the anchor,
// and 0 when already on one: at 700 with unit 480 it is 480 + 480 - 700 = 260.
double itm_nextunit(t_itm *x, double unit) {
    double p = itm_getticks(x);
    if (unit == 0) return 0;
    double q = p / unit;
    if (q == std::trunc(q)) return 0;
    return static_cast<double>(itm_trunclong(q)) * unit + unit - p;
}

double itm_nextbeat(t_itm *x) {
    return itm_nextunit(x, itm_signature(x).beat);
}

t_plugsync_host *itm_hostnew(t_itm *x) {
    auto *h = new t_plugsync_host{};
    h->h_numerator = 4;
    h->h_denominator = 4;
    h->h_beatquarters = 1.0f;
    h->h_update = itm_hostupdate;
    h->h_itm = x;
    return h;
}

void itm_hostupdate(t_plugsync_host *h) {
    t_itm *x = h->h_itm;
    h->h_flags = 0;
    h->h_zero1 = 0;
    h->h_zero2 = 0;
    h->h_state = itm_getstate(x);
    h->h_numerator = x->i_numerator;
    h->h_denominator = x->i_denominator;
    h->h_beatquarters = 4.0f / static_cast<float>(x->i_denominator);
    double p = itm_getticks(x);
    double units = 0;
    // Bar and beat follow the anchor, while h_quarters is the plain distance from tick 0. Units
    // are published as a fraction of a quarter: 240 at a resolution of 480 is 0.5.
    itm_tickstoposition(x, p, &h->h_bar, &h->h_beat, &units);
    h->h_flags |= kHostUpdatedFlags;
    double r = itm_getresolution();
    h->h_units = units / r;
    h->h_quarters = p / r;
    h->h_tempo = itm_sourcetempo(x);
    // itm_sourcetempo replaces a tempo of 0 or less, so this does not divide by zero; at 120 it
    // gives 2646000 / 120 = 22050.
    h->h_samplesperquarter = kHostSamplesPerMinute / h->h_tempo;
}
