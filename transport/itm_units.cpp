// itm units: conversions between milliseconds, ticks and samples at a transport's tempo and
// sample rate, the note-value table, and the parser and formatter of time texts in every unit.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "transport/itm_internal.h"
#include "vek_atom.h"
#include "vek_quickmap.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr double kTableResolution = 480.0; // conversions and the note table count 480 a quarter
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr t_atom_long kMaxFormatAtoms = 5;

struct NoteValue {
    const char *name;
    t_atom_long ticks;
};

// The tick counts all differ, so the table can be searched by name and by ticks. They are whole
// numbers: 128nd, one and a half times 15, is kept as 22.
constexpr NoteValue kNoteValues[] = {
    {"1nd", 2880}, {"1n", 1920},  {"2nd", 1440}, {"1nt", 1280}, {"2n", 960},   {"4nd", 720},
    {"2nt", 640},  {"4n", 480},   {"4nt", 320},  {"8n", 240},   {"16nd", 180}, {"8nt", 160},
    {"16n", 120},  {"32nd", 90},  {"16nt", 80},  {"32n", 60},   {"64nd", 45},  {"32nt", 40},
    {"64n", 30},   {"128nd", 22}, {"128n", 15}};

t_quickmap *g_notevalues = nullptr;

struct Units {
    t_symbol *ms = gensym("ms");
    t_symbol *hms = gensym("hh:mm:ss");
    t_symbol *hz = gensym("hz");
    t_symbol *samples = gensym("samples");
    t_symbol *ticks = gensym("ticks");
    t_symbol *bbu = gensym("bars.beats.units");
    t_symbol *bbushort = gensym("bbu");
    t_symbol *notevalues = gensym("notevalues");
    t_symbol *list = gensym("list");
};

// Built on the first call and not at load time, so gensym is not run before a unit is needed; C++
// makes that first call thread-safe. Units can then be compared by pointer.
const Units &U() {
    static const Units u;
    return u;
}

double tempo_of(t_itm *x) {
    return x ? itm_sourcetempo(x) : kItmDefaultTempo;
}

// What a parse produces.
struct Parsed {
    // Usually just one of ticks and ms is filled, and the other stays 0. A clock time given as
    // text fills both when neither a flag nor a fixed unit decides the kind.
    double ticks = 0;
    double ms = 0;
    t_symbol *unit = nullptr;
    t_itm_bbu bbu{};
    char isbbu = 0;
};

// Reads up to count longs separated by the given separators, as "%ld:%ld" would; missing
// fields stay 0. Digits no long holds saturate.
void read_fields(const char *text, const char *separators, t_atom_long *fields, int count) {
    const char *p = text;
    for (int i = 0; i < count; ++i) {
        char *end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) return;
        // strtol stops at the limits of long, which may be 64 bits wide; this brings the field
        // into the range of int.
        if (v > INT_MAX) v = INT_MAX;
        if (v < -INT_MAX) v = -INT_MAX;
        fields[i] = static_cast<t_atom_long>(v);
        if (i + 1 == count || *end != separators[i]) return;
        p = end + 1;
    }
}

double clock_ms(t_atom_long h, t_atom_long m, t_atom_long s, t_atom_long ms) {
    return ((static_cast<double>(h) * 60 + static_cast<double>(m)) * 60 + static_cast<double>(s)) *
               kMsPerSecond +
           static_cast<double>(ms);
}

// Ticks of bars.beats.units in the transport's signature (4/4 without a transport).
double bbu_ticks(t_itm *x, const t_itm_bbu &b, t_atom_long flags) {
    double ticks = 0;
    // In 4/4 at 480 ticks a quarter, 2.1.0 is 1920 ticks as a position, but 2 bars and 1 beat,
    // 4320 ticks, as a duration.
    char position = static_cast<char>(flags & TIME_FLAGS_POSITION);
    double units = static_cast<double>(b.b_units);
    if (x)
        itm_barbeatunitstoticks(x, b.b_bars, b.b_beats, units, &ticks, position);
    else
        itm_barbeatunitstoticks_timesig(4, 4, b.b_bars, b.b_beats, units, &ticks, position);
    return ticks;
}

// The symbol form: a note value, a clock time or bars.beats.units; false when it is none.
bool parse_symbolvalue(t_itm *x, t_symbol *s, t_atom_long flags, double *v, t_symbol **unit,
                       Parsed *out) {
    const char *text = s->s_name;
    // Text holding an n is taken as a note value even when the table lacks it, and then succeeds
    // with 0. Table ticks are scaled to the resolution, so at 960 a 4n is 960 ticks.
    if (std::strchr(text, 'n')) {
        void *ticks = nullptr;
        bool found = g_notevalues && quickmap_lookup_key1(g_notevalues, s, &ticks) == 0;
        *v = found ? itm_getresolution() / kTableResolution *
                         static_cast<double>(reinterpret_cast<t_ptr_int>(ticks))
                   : 0;
        *unit = U().notevalues;
        return true;
    }
    // Tested before the dot, because a clock time may hold one too. What follows the dot is a
    // count of milliseconds, not a decimal fraction: 0:1:30.5 is 90005 ms.
    if (std::strchr(text, ':')) {
        t_atom_long f[4] = {0, 0, 0, 0};
        read_fields(text, "::.", f, 4);
        *v = clock_ms(f[0], f[1], f[2], f[3]);
        *unit = U().hms;
        return true;
    }
    if (!std::strchr(text, '.')) return false;
    t_atom_long f[3] = {0, 0, 0};
    read_fields(text, "..", f, 3);
    out->bbu = {f[0], f[1], f[2]};
    out->isbbu = 1;
    *v = bbu_ticks(x, out->bbu, flags);
    *unit = U().bbushort;
    return true;
}

bool parse_symbol(t_itm *x, t_symbol *s, t_symbol *given, t_atom_long flags, Parsed *out) {
    double v = 0;
    t_symbol *u = nullptr;
    if (!parse_symbolvalue(x, s, flags, &v, &u, out)) return false;
    // v is in ms for a clock time and in ticks otherwise, hence the conversions below.
    // TIME_FLAGS_TICKSONLY wins over TIME_FLAGS_FIXEDONLY, and both win over a given unit. At
    // tempo 120, 4n with unit ms comes out as 500 ms.
    bool hms = u == U().hms;
    if (flags & TIME_FLAGS_TICKSONLY) {
        out->ticks = hms ? itm_mstoticks(x, v) : v;
        out->unit = hms ? U().ticks : u;
    } else if (flags & TIME_FLAGS_FIXEDONLY) {
        out->ms = hms ? v : itm_tickstoms(x, v);
        out->unit = hms ? U().hms : U().ms;
    } else if (given && itm_isunitfixed(given)) {
        out->ms = hms ? v : itm_tickstoms(x, v);
        out->unit = given;
    } else {
        if (hms) {
            out->ms = v;
            out->ticks = itm_mstoticks(x, v);
        } else {
            out->ticks = v;
        }
        out->unit = given ? given : u;
    }
    return true;
}

void parse_numberunit(t_itm *x, double v, t_symbol *s, t_atom_long flags, Parsed *out) {
    double period = v == 0 ? 0 : kMsPerSecond / v; // a frequency of 0 has no period: 0 ms
    bool tickonly = flags & TIME_FLAGS_TICKSONLY;
    bool fixedonly = !tickonly && (flags & TIME_FLAGS_FIXEDONLY);
    if (s == U().ms) {
        if (tickonly)
            out->ticks = itm_mstoticks(x, v);
        else
            out->ms = v;
        out->unit = tickonly ? U().ticks : U().ms;
    } else if (s == U().hz) {
        if (tickonly)
            out->ticks = itm_mstoticks(x, period);
        else
            out->ms = period;
        out->unit = tickonly ? U().ticks : U().hz;
    } else if (s == U().ticks) {
        if (fixedonly)
            out->ms = itm_tickstoms(x, v);
        else
            out->ticks = v;
        out->unit = fixedonly ? U().ms : U().ticks;
    } else if (s == U().samples) {
        // Samples go through ms to reach ticks: 22050 samples at 44100 are 500 ms, which at tempo
        // 120 are 480 ticks.
        double ms = itm_sampstoms(x, v);
        if (tickonly)
            out->ticks = itm_mstoticks(x, ms);
        else
            out->ms = ms;
        out->unit = tickonly ? U().ticks : U().samples;
    } else if (tickonly) {
        out->ticks = v;
        out->unit = s;
    } else if (fixedonly) {
        out->unit = U().ms;
    } else {
        out->unit = s; // another unit takes no bare number: 0 in its own kind
    }
}

// The list form: a clock time or bars.beats.units; false when an atom is not a number.
bool parse_list(t_itm *x, t_atom_long n, t_atom *av, t_symbol *given, t_atom_long flags,
                Parsed *out) {
    t_atom_long v[4] = {0, 0, 0, 0};
    // A symbol anywhere rejects the whole list, even past the fourth atom, though values there are
    // otherwise ignored.
    for (t_atom_long i = 0; i < n; ++i) {
        t_atom_long type = atom_gettype(av + i);
        if (type != ATOM_LONG && type != ATOM_FLOAT) return false;
        if (i < 4) v[i] = atom_getlong(av + i);
    }
    bool givenfixed = given && itm_isunitfixed(given);
    if ((flags & TIME_FLAGS_FIXEDONLY) || givenfixed) {
        // Places the values by how many there are: two are minutes and seconds, three start with
        // hours, and a fourth is milliseconds. So the list 1 30 is 90000 ms, while the text 1:30
        // is read from the hours and is 5400000 ms. parse_atoms passes at least two values, so
        // used - 1 is not negative.
        static constexpr int kOrder[4][4] = {{2}, {1, 2}, {0, 1, 2}, {0, 1, 2, 3}};
        t_atom_long f[4] = {0, 0, 0, 0};
        t_atom_long used = n < 4 ? n : 4;
        for (t_atom_long i = 0; i < used; ++i)
            f[kOrder[used - 1][i]] = v[i];
        out->ms = clock_ms(f[0], f[1], f[2], f[3]);
        out->unit = givenfixed ? given : U().hms;
        return true;
    }
    // Short lists lose their large fields first: two values are beats and units, and bars come
    // only with three.
    t_itm_bbu b{};
    if (n == 1)
        b.b_units = v[0];
    else if (n == 2)
        b = {0, v[0], v[1]};
    else
        b = {v[0], v[1], v[2]};
    out->bbu = b;
    out->isbbu = 1;
    out->ticks = bbu_ticks(x, b, flags);
    out->unit = given ? given : U().bbu;
    return true;
}

bool parse_atoms(t_itm *x, t_atom_long argc, t_atom *argv, t_atom_long flags, Parsed *out) {
    t_atom *last = argv + argc - 1;
    t_symbol *s = atom_gettype(last) == ATOM_SYM ? atom_getsym(last) : nullptr;
    if (argc == 1) {
        if (s) return parse_symbol(x, s, nullptr, flags, out);
        if (atom_gettype(last) != ATOM_LONG && atom_gettype(last) != ATOM_FLOAT) return false;
        double v = atom_getfloat(last);
        if (flags & TIME_FLAGS_TICKSONLY)
            out->ticks = v;
        else
            out->ms = v;
        out->unit = (flags & TIME_FLAGS_TICKSONLY) ? U().ticks : U().ms;
        return true;
    }
    // Without a unit at the end the whole list counts as values, and parse_list turns it down if
    // the last atom is some other symbol.
    if (!s || !itm_ismaybeunit(s)) return parse_list(x, argc, argv, nullptr, flags, out);
    // A symbol value takes the last atom as its unit, as in 4n ms; atoms between the two are not
    // looked at.
    if (atom_gettype(argv) == ATOM_SYM) return parse_symbol(x, atom_getsym(argv), s, flags, out);
    if (argc == 2) {
        if (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv) != ATOM_FLOAT) return false;
        parse_numberunit(x, atom_getfloat(argv), s, flags, out);
        return true;
    }
    return parse_list(x, argc - 1, argv, s, flags, out);
}

} // namespace

void itm_notevalues_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_notevalues = quickmap_new();
        // The tick count itself is stored in the value pointer, so an entry needs no memory of its
        // own, and parse_symbolvalue casts it back.
        for (const NoteValue &n : kNoteValues)
            quickmap_add(g_notevalues, gensym(n.name),
                         reinterpret_cast<void *>(t_ptr_int{n.ticks}));
        quickmap_readonly(g_notevalues, 1);
    });
}

// At tempo 120, 480 ticks are 60000 / 120 * 480 / 480 = 500 ms. A missing transport or a source
// tempo of 0 or less reads as 120, so this does not divide by zero.
double itm_tickstoms(t_itm *x, double ticks) {
    return kMsPerMinute / tempo_of(x) * ticks / kTableResolution;
}

double itm_mstoticks(t_itm *x, double ms) {
    return tempo_of(x) / kMsPerMinute * ms * kTableResolution;
}

double itm_mstosamps(t_itm *x, double ms) {
    return itm_samplerate(x) * ms * 0.001;
}

// The divisor is not 0, because itm_samplerate replaces a rate of 0 or less.
double itm_sampstoms(t_itm *x, double samples) {
    return samples / (itm_samplerate(x) * 0.001);
}

// A fixed unit lasts the same at any tempo, so its values are kept in ms; the other units are kept
// in ticks.
t_atom_long itm_isunitfixed(t_symbol *unit) {
    const Units &u = U();
    return unit == u.ms || unit == u.hz || unit == u.hms || unit == u.samples;
}

t_atom_long itm_ismaybeunit(t_symbol *s) {
    const Units &u = U();
    return itm_isunitfixed(s) || s == u.ticks || s == u.bbu || s == u.bbushort || s == u.notevalues;
}

// Each output pointer may be null. On failure ticks, ms and isbbu are set to 0, while unit and bbu
// keep what the caller had in them.
t_atom_long itm_parse(t_itm *x, t_atom_long argc, t_atom *argv, t_atom_long flags, double *ticks,
                      double *ms, t_symbol **unit, t_itm_bbu *bbu, char *isbbu) {
    Parsed p;
    bool ok = argc > 0 && argv && parse_atoms(x, argc, argv, flags, &p);
    // Only ticks and ms are clamped; bbu still hands back the fields as they were written.
    if (ok && (flags & TIME_FLAGS_POSITIVE)) {
        if (p.ticks < 0) p.ticks = 0;
        if (p.ms < 0) p.ms = 0;
    }
    if (!ok) p = Parsed{};
    if (ticks) *ticks = p.ticks;
    if (ms) *ms = p.ms;
    if (isbbu) *isbbu = p.isbbu;
    if (ok && unit) *unit = p.unit;
    if (ok && bbu && p.isbbu) *bbu = p.bbu;
    return ok ? 0 : -1;
}

namespace {

t_atom_long format_values(t_itm *x, double ms, double ticks, t_symbol *unit, t_atom *av) {
    const Units &u = U();
    if (unit == u.hms) {
        // 90005 ms becomes 0, 1, 30 and 5. A fraction of a millisecond is dropped, and a negative
        // time gives negative fields.
        double rest = ms;
        const double parts[4] = {3600000.0, 60000.0, 1000.0, 1.0};
        for (int i = 0; i < 4; ++i) {
            t_atom_long whole = itm_trunclong(rest / parts[i]);
            atom_setlong(av + i, whole);
            rest -= static_cast<double>(whole) * parts[i];
        }
        return 4;
    }
    if (unit == u.bbu || unit == u.bbushort) {
        t_atom_long bars = 0, beats = 0;
        double units = 0;
        // The ticks are read as a position, counted from the transport's anchor; without a
        // transport all three fields stay 0.
        if (x) itm_tickstobarbeatunits(x, ticks, &bars, &beats, &units, 1);
        atom_setlong(av, bars);
        atom_setlong(av + 1, beats);
        atom_setlong(av + 2, itm_trunclong(units));
        return 3;
    }
    if (unit == u.notevalues) {
        void *name = nullptr;
        // Only an exact match after truncation has a name: 480 gives 4n, while 481 gives the
        // number 0.
        t_atom_long t = itm_trunclong(ticks);
        if (g_notevalues && t != 0 &&
            quickmap_lookup_key2(g_notevalues, reinterpret_cast<void *>(t_ptr_int{t}), &name) == 0)
            atom_setsym(av, static_cast<t_symbol *>(name));
        else
            atom_setfloat(av, 0);
        return 1;
    }
    // A frequency is the reciprocal of the period, so 500 ms gives 2 hz; 0 ms is answered as 0 to
    // avoid the division.
    double v;
    if (unit == u.ms)
        v = ms;
    else if (unit == u.ticks)
        v = ticks;
    else if (unit == u.hz)
        v = ms == 0 ? 0 : kMsPerSecond / ms;
    else if (unit == u.samples)
        v = itm_mstosamps(x, ms);
    else
        return 0; // an unknown unit has no value atom
    atom_setfloat(av, v);
    return 1;
}

} // namespace

void itm_format(t_itm *x, double ms, double ticks, t_atom_long flags, t_symbol *unit,
                t_atom_long *argc, t_atom **argv) {
    // The atoms are built locally first, since their count has to be known before the output array
    // is asked for. The longest result is a clock time's four fields and its unit.
    t_atom values[kMaxFormatAtoms];
    t_atom_long n = format_values(x, ms, ticks, unit, values);
    // An unknown unit therefore gives its symbol alone, and a null unit gives no atoms.
    if (!(flags & TIME_FLAGS_NOUNITS) && unit) atom_setsym(values + n++, unit);
    char alloc = 0;
    if (atom_alloc_array(n, argc, argv, &alloc) != 0) {
        *argc = 0;
        return;
    }
    for (t_atom_long i = 0; i < n; ++i)
        (*argv)[i] = values[i];
    *argc = n;
}
