// parameter value texts: a value shown in its unit style (integer, float, time, frequency,
// decibels, percent, pan, semitones, note names, enumeration items, custom formats).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/host/nativecall.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Every text buffer here, including the one given to param_value_text, must hold at least this
// many bytes.
constexpr size_t kTextSize = 256;

// Compared with p_unitstyle, so the numbers must stay as they are; the parameter settings also
// test for 9 directly.
enum : t_atom_long {
    STYLE_INT = 0,
    STYLE_FLOAT = 1,
    STYLE_TIME = 2,
    STYLE_HERTZ = 3,
    STYLE_DECIBEL = 4,
    STYLE_PERCENT = 5,
    STYLE_PAN = 6,
    STYLE_SEMITONES = 7,
    STYLE_MIDI = 8,
    STYLE_CUSTOM = 9,
    STYLE_NATIVE = 10,
};

// ms or Hz below 1000, else seconds or kHz.
void scaled(char *text, double v, const char *unit, const char *thousand) {
    // Decimals shrink as the value grows: 4.5 gives "4.50 ms", 45 "45.0 ms", 450 "450 ms" and 4500
    // "4.50 s". Negative values all take the first form.
    if (v < 10)
        std::snprintf(text, kTextSize, "%.2f %s", v, unit);
    else if (v < 100)
        std::snprintf(text, kTextSize, "%.1f %s", v, unit);
    else if (v < 1000)
        std::snprintf(text, kTextSize, "%.0f %s", v, unit);
    else if (v / 1000 < 10)
        std::snprintf(text, kTextSize, "%.2f %s", v / 1000, thousand);
    else
        std::snprintf(text, kTextSize, "%.1f %s", v / 1000, thousand);
}

// n must lie in 0 to 127, which the caller checks; a negative n would index before the table. 60
// gives "C3", 0 gives "C-2" and 127 gives "G8".
void note_name(char *text, long n) {
    static const char *const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    std::snprintf(text, kTextSize, "%s%ld", kNames[n % 12], n / 12 - 2);
}

// Formats through a "sprintf" object made with the units as its argument; false when none can
// be made.
bool custom(t_param_object *x, double v, char *text) {
    // The formatter comes from a plug-in: without it, no attempt (and no console error).
    if (!class_findbyname(gensym("box"), gensym("sprintf"))) return false;
    t_atom arg;
    atom_setsym(&arg, x->p_units);
    auto *f = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("sprintf"), 1, &arg));
    if (!f) return false;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(f, gensym("getargs"), &ac, &av);
    // Each argument of the format gets the same value in its own type: rounded for an integer, as
    // it is for a float, and for a symbol the text already made.
    for (t_atom_long i = 0; i < ac; i++) {
        if (atom_gettype(&av[i]) == ATOM_LONG)
            atom_setlong(&av[i], static_cast<t_atom_long>(param_round(v)));
        else if (atom_gettype(&av[i]) == ATOM_FLOAT)
            atom_setfloat(&av[i], v);
        else if (atom_gettype(&av[i]) == ATOM_SYM)
            atom_setsym(&av[i], gensym(text));
    }
    object_method(f, gensym("eval"), text, ac, av);
    // The argument array from getargs is released here, separately from the formatter.
    sysmem_freeptr(av);
    object_free(f);
    return true;
}

} // namespace

void param_value_text(t_param_object *x, double value, char *text) {
    // An owner with its own "valuetostring" decides the whole text. It gets the raw value, before
    // the exponent, and no unit style applies.
    if (x->p_owner) {
        if (method m = zgetfn(x->p_owner, gensym("valuetostring"))) {
            method_as<void *(*)(t_object *, double, char *, long)>(m)(x->p_owner, value, text,
                                                                      static_cast<long>(kTextSize));
            return;
        }
    }
    t_atom_long style = x->p_unitstyle;
    // Custom and enumerations start from the native style, which then becomes two decimals for
    // float and a whole number for int. A custom style thus has a plain text to build on.
    if (style == STYLE_CUSTOM || x->p_type == PARAM_TYPE_ENUM) style = STYLE_NATIVE;
    if (style == STYLE_NATIVE && x->p_type == PARAM_TYPE_FLOAT) style = STYLE_FLOAT;
    if (style == STYLE_NATIVE && x->p_type == PARAM_TYPE_INT) style = STYLE_INT;
    // From here on v is the value with the exponent applied, and all styles show that.
    double v = param_exponent_apply(x, value);
    switch (style) {
    case STYLE_INT: std::snprintf(text, kTextSize, "%ld", static_cast<long>(param_round(v))); break;
    case STYLE_FLOAT: std::snprintf(text, kTextSize, "%.2f", v); break;
    case STYLE_TIME: scaled(text, v, "ms", "s"); break;
    case STYLE_HERTZ: scaled(text, v, "Hz", "kHz"); break;
    // -6 gives "-6.0 dB", -24 gives "-24 dB" and -70 gives "-inf dB".
    case STYLE_DECIBEL:
        if (std::fabs(v) < 10)
            std::snprintf(text, kTextSize, "%.1f dB", v);
        else if (std::fabs(v) < 70)
            std::snprintf(text, kTextSize, "%.0f dB", v);
        else
            std::snprintf(text, kTextSize, "-inf dB");
        break;
    // An int has no decimals, so 7 gives "7 %"; as a float it gives "7.00 %", and 45 gives "45.0
    // %".
    case STYLE_PERCENT:
        if (x->p_type == PARAM_TYPE_INT)
            std::snprintf(text, kTextSize, "%ld %%", static_cast<long>(v));
        else if (std::fabs(v) < 10)
            std::snprintf(text, kTextSize, "%.2f %%", v);
        else if (std::fabs(v) < 100)
            std::snprintf(text, kTextSize, "%.1f %%", v);
        else
            std::snprintf(text, kTextSize, "%.0f %%", v);
        break;
    // The side shows as a letter instead of a sign: -30 gives "30L", 30 gives "30R", and what
    // rounds to 0 is the centre, "C".
    case STYLE_PAN: {
        auto r = static_cast<long>(param_round(std::fabs(v)));
        if (r == 0)
            std::snprintf(text, kTextSize, "C");
        else if (v < 0)
            std::snprintf(text, kTextSize, "%ldL", r);
        else
            std::snprintf(text, kTextSize, "%ldR", static_cast<long>(v + 0.5));
        break;
    }
    case STYLE_SEMITONES:
        // The cast cuts towards zero, so half a step is added away from zero first: -2.6 becomes
        // -3.1 and then "-3 st", while 2.6 gives "+3 st".
        if (v < 0)
            std::snprintf(text, kTextSize, "%ld st", static_cast<long>(v - 0.5));
        else if (v == 0)
            std::snprintf(text, kTextSize, "0 st");
        else
            std::snprintf(text, kTextSize, "+%ld st", static_cast<long>(v + 0.5));
        break;
    case STYLE_MIDI: {
        auto n = static_cast<long>(param_round(v));
        // Values off the note range show only the side they left on, which also keeps note_name
        // within its table.
        if (n < 0)
            std::snprintf(text, kTextSize, "-");
        else if (n > 127)
            std::snprintf(text, kTextSize, "+");
        else
            note_name(text, n);
        break;
    }
    default:
        if (x->p_type == PARAM_TYPE_ENUM) {
            auto n = static_cast<long>(param_round(v));
            // The value is an item index, so with three items 0 to 2 are shown and anything else
            // gives an empty text.
            if (n >= 0 && n < x->p_enum_count)
                std::snprintf(text, kTextSize, "%s", atom_getsym(&x->p_enum_items[n])->s_name);
            else
                text[0] = 0;
        } else {
            object_error(x->p_owner ? x->p_owner : &x->p_ob,
                         "error in native unit style resolution");
        }
        break;
    }
    // Units apply only to float and int with a custom style and a non-empty units symbol. If no
    // formatter can be made, the units are appended to the plain text: 0.5 with units "foo" reads
    // "0.50 foo".
    if (x->p_unitstyle == STYLE_CUSTOM && x->p_units != gensym("") && x->p_type <= PARAM_TYPE_INT &&
        !custom(x, v, text)) {
        size_t len = std::strlen(text);
        std::snprintf(text + len, kTextSize - len, " %s", x->p_units->s_name);
    }
}
