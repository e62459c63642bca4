// parameter ramps: the ramps a host runs on a record's value and modulation amount, and the
// five ways a modulation amount moves a value within its bounds.
#include "transport/parameter_internal.h"

void param_ramp_setup(ParamRamp *r, double target, double time, double ramptime) {
    // A negative or unreadable ramp time from a host is taken as no ramp: the step is whole.
    if (!(ramptime > 0)) ramptime = 0;
    double d = target - r->value;
    if (d == 0)
        r->rate = 0;
    else
        r->rate = ramptime != 0 ? d / ramptime : d;
    r->remaining = ramptime;
    r->start = time;
}

bool param_ramp_advance(ParamRamp *r, double now) {
    if (r->rate == 0) return false;
    double dt = now - r->start;
    double step = 0;
    if (dt > 0 && r->remaining > 0) step = dt < r->remaining ? dt : r->remaining;
    if (step > 0)
        r->value += r->rate * step;
    else
        r->value += r->rate;
    r->remaining -= step;
    r->start = now;
    if (r->remaining <= 0) r->rate = 0;
    return true;
}

double param_modulate(t_atom_long mode, double m, double v, double lo, double hi) {
    switch (mode) {
    case PARAM_MOD_UNIPOLAR:
        // Between lo and v for amounts of -1 to 1; the clamp below only catches larger ones.
        v = (0.5 - 0.5 * m) * lo + (0.5 * m + 0.5) * v;
        break;
    case PARAM_MOD_BIPOLAR: v += v <= (hi + lo) * 0.5 ? m * (v - lo) : m * (hi - v); break;
    case PARAM_MOD_ADDITIVE: v += m * (hi - lo) * 0.5; break;
    case PARAM_MOD_ABSOLUTE: v += m; break;
    default: return v;
    }
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return v;
}

double param_ms_per_sample(double samplerate) {
    // A host that reports no sample rate yet gets no duration of a sample, not an infinite one.
    if (!(samplerate > 0)) return 0;
    return 1.0 / (samplerate / 1000.0);
}
