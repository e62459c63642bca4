// parameter values: the linear, real and normalised forms of a numeric value, quantisation by
// steps, the owner's "valueof" kept in step with the record without echoes (event contexts of
// the parameter class), the stored value, and the output step with its ramps, modulation,
// speed limit and deferral.
#include <atomic>
#include <cmath>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_eventcontext.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_systhread.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

double clamp(double v, double lo, double hi) {
    if (v <= lo) return lo;
    if (v >= hi) return hi;
    return v;
}

// The exponent bends the position inside the range, not the value itself: v becomes a fraction of
// the range, is raised to the power and is scaled back. In a range of 0 to 100 with exponent 2, 50
// gives 0.5, then 0.25, then 25.
double curve(const t_param_object *x, double v, double exponent) {
    double lo = param_lo(x);
    double hi = param_hi(x);
    v = clamp(v, lo, hi);
    // Equal bounds would divide by zero below.
    if (exponent == 1.0 || hi == lo) return v;
    return lo + std::pow((v - lo) / (hi - lo), exponent) * (hi - lo);
}

double normalized_of(const t_param_object *x, double linear) {
    double lo = param_lo(x);
    double hi = param_hi(x);
    return hi == lo ? 0 : (linear - lo) / (hi - lo);
}

double now_ms() {
    double now = 0;
    clock_getftime(&now);
    return now;
}

// The speed-limit clock's callback. The step that armed the clock had already advanced the ramps,
// so a ramp may have nothing left to run; force makes the held value go out all the same.
void output_clock_tick(t_param_object *x) {
    if (x->p_defer)
        qelem_set(x->p_output_qelem);
    else
        param_output_step(x, true);
}

} // namespace

// Relies on Float, Int and Enum being the lowest type numbers.
bool param_is_numeric(const t_param_object *x) {
    return x->p_type <= PARAM_TYPE_ENUM;
}

double param_lo(const t_param_object *x) {
    return x->p_type == PARAM_TYPE_ENUM ? 0 : x->p_range_min;
}

// An Enum's value is an item index, so three items give the bounds 0 and 2 whatever the range
// fields hold.
double param_hi(const t_param_object *x) {
    return x->p_type == PARAM_TYPE_ENUM ? static_cast<double>(x->p_enum_count - 1) : x->p_range_duz;
}

// Negative values are mirrored before the floor: -2.5 becomes -3, where a plain floor(v + 0.5)
// would give -2.
double param_round(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

double param_exponent_apply(const t_param_object *x, double v) {
    return curve(x, v, x->p_exponent);
}

// Inverts the curve with the reciprocal exponent: in 0 to 100 with exponent 2, 25 comes back as
// 50. An exponent of 0 has no reciprocal and is treated as 1.
double param_exponent_unapply(const t_param_object *x, double v) {
    return curve(x, v, x->p_exponent == 0 ? 1.0 : 1.0 / x->p_exponent);
}

// Scales n to the linear value first, then applies the curve, then rounds unless Float. For an Int
// of 0 to 10 with exponent 2, 0.5 gives 5, then 2.5, then 3.
double param_normalized_to_real(const t_param_object *x, double n) {
    n = clamp(n, 0, 1);
    double r = param_exponent_apply(x, (param_hi(x) - param_lo(x)) * n + param_lo(x));
    return x->p_type == PARAM_TYPE_FLOAT ? r : param_round(r);
}

double param_real_to_normalized(const t_param_object *x, double r) {
    return normalized_of(x, param_exponent_unapply(x, clamp(r, param_lo(x), param_hi(x))));
}

double param_quantize(const t_param_object *x, double v) {
    double lo = param_lo(x);
    double hi = param_hi(x);
    v = clamp(v, lo, hi);
    // p_steps counts the allowed values with both ends included, so there is one interval fewer.
    // Five steps over 0 to 100 are 25 apart, and 40 lands on 50. Enum values are only clamped.
    if (x->p_type <= PARAM_TYPE_INT && x->p_steps > 1) {
        double step = (hi - lo) / static_cast<double>(x->p_steps - 1);
        // An empty range has a step of 0; the clamped value then stands.
        if (step > 0) v = param_round((v - lo) / step) * step + lo;
    }
    return v;
}

double param_set_linear(t_param_object *x, double v) {
    double r = param_quantize(x, v);
    // Steps of an Int may fall between whole numbers: five steps over 0 to 10 are 2.5 apart, so
    // 7.5 is stored as 8.
    if (x->p_type != PARAM_TYPE_FLOAT) r = param_round(r);
    x->p_lin_value = r;
    return r;
}

t_atom_long param_context_state(const t_param_object *x) {
    t_eventcontext *c = eventcontext_get();
    // Only the thread's innermost context counts, and one that belongs to another record reads as
    // 0.
    if (!c || c->kind != EVENTCONTEXT_PARAMETER || c->object != &x->p_ob) return 0;
    switch (c->variant) {
    case EVENTCONTEXT_VARIANT_PARAM_FROM_OWNER: return 1;
    case EVENTCONTEXT_VARIANT_PARAM_TO_OWNER: return 2;
    case EVENTCONTEXT_VARIANT_PARAM_ECHO: return 3;
    default: return 0;
    }
}

void param_context_push(t_param_object *x, t_atom_long variant) {
    t_eventcontext *c = eventcontext_new(EVENTCONTEXT_PARAMETER, variant, &x->p_ob);
    if (c) c->previous = eventcontext_push(c);
}

void param_set_linear_and_notify(t_param_object *x, double v, bool notify) {
    if (notify && (!x->p_owner || !x->p_loaded)) return;
    // States 2 and 3 mean the owner is already being set from here, so setting it again would
    // recurse. State 1 passes, which lets the owner receive the quantised form of what it set.
    if (x->p_owner && param_is_numeric(x) && x->p_valueof_attr && param_context_state(x) < 2) {
        double r = param_set_linear(x, v);
        critical_enter(x->p_lock);
        param_context_push(x, EVENTCONTEXT_VARIANT_PARAM_TO_OWNER);
        t_eventcontext *pushed = eventcontext_get();
        // The "valueof" setter ends the context; a setter that never ran leaves it to us.
        object_attr_setfloat(x->p_owner, S("valueof"),
                             static_cast<t_atom_float>(param_exponent_apply(x, r)));
        if (pushed && eventcontext_get() == pushed) eventcontext_pop();
        critical_exit(x->p_lock);
    }
    if (!notify) return;
    param_touch(x, "parameter_lval");
    param_touch(x, "parameter_mval");
}

void param_store_value(t_param_object *x, t_atom_long argc, const t_atom *argv) {
    // Automated numbers, hidden parameters and File values keep no stored copy.
    bool keep = (x->p_type <= PARAM_TYPE_ENUM && x->p_visibility == PARAM_VISIBILITY_STORED) ||
                (x->p_type == PARAM_TYPE_BLOB && x->p_visibility != PARAM_VISIBILITY_HIDDEN);
    if (!keep) return;
    if (!x->p_stored_value) x->p_stored_value = atomarray_new(0, nullptr);
    if (!x->p_stored_value) return;
    atomarray_clear(x->p_stored_value);
    for (t_atom_long i = 0; i < argc; i++) {
        // Works on a copy of the atom, so the conversions below leave the caller's atoms as they
        // were.
        t_atom a = argv[i];
        if (a.a_type == ATOM_OBJ && a.a_value.w_obj) {
            t_symbol *cls = object_classname(a.a_value.w_obj);
            if (cls == S("string")) {
                atom_setsym(
                    &a, static_cast<t_symbol *>(object_method(a.a_value.w_obj, S("getsymbol"))));
            } else if (cls == S("dictionary")) {
                // Cloned so that later changes to the caller's dictionary do not alter the stored
                // value.
                t_dictionary *copy = dictionary_new();
                dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(a.a_value.w_obj),
                                             copy);
                atom_setobj(&a, copy);
            }
        }
        atomarray_appendatom(x->p_stored_value, &a);
    }
}

// For numbers the context decides the direction. In state 2 the value came from the parameter and
// goes on to the owner; in state 0 it came from the owner and goes to the value entry; in states 1
// and 3 it is a return of a value already on its way and is dropped.
void param_valueof_set(t_param_object *x, t_atom_long argc, t_atom *argv) {
    t_atom_long state = param_context_state(x);
    if (state == 3 || !x->p_owner) return;
    if (param_is_numeric(x)) {
        if (argc < 1) return;
        double f = atom_getfloat(argv);
        if (state == 2) {
            x->p_pending_value = f;
            if (!x->p_immediate) {
                // The echo context lies on top of the state 2 one, so a call back into this setter
                // returns at once.
                param_context_push(x, EVENTCONTEXT_VARIANT_PARAM_ECHO);
                t_atom a;
                atom_setfloat(&a, f);
                object_setvalueof_ext(x->p_owner, 1, &a, nullptr);
                eventcontext_pop();
            }
            // Ends the context that param_set_linear_and_notify pushed, which is why that function
            // compares contexts before popping.
            eventcontext_pop();
        } else if (state == 0) {
            param_context_push(x, EVENTCONTEXT_VARIANT_PARAM_FROM_OWNER);
            // The owner deals in real values and the value entry in linear ones, hence the inverse
            // curve.
            param_attribute_hooks().value_entry(x, param_exponent_unapply(x, f));
            eventcontext_pop();
        } else {
            return;
        }
        param_store_value(x, argc, argv);
        return;
    }
    if (!x->p_loaded) return;
    param_store_value(x, argc, argv);
    if (x->p_type == PARAM_TYPE_FILE) {
        if (argc < 1 || atom_gettype(argv) != ATOM_SYM) return;
        // A File value is a single symbol; further atoms are not passed on.
        argc = 1;
    }
    if (!x->p_immediate) object_setvalueof_ext(x->p_owner, argc, argv, nullptr);
    if (x->p_valueof_attr) object_notify(x->p_owner, S("attr_modified"), x->p_valueof_attr);
}

void param_valueof_get(t_param_object *x, t_atom_long *argc, t_atom **argv) {
    if (!x || !param_is_numeric(x)) {
        if (x && x->p_owner) object_getvalueof_ext(x->p_owner, argc, argv, nullptr);
        return;
    }
    double f = 0;
    // An immediate parameter's owner is not sent the value by the setter, so the pending value is
    // the one to report.
    if (x->p_immediate) {
        f = x->p_pending_value;
    } else if (x->p_owner) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (object_getvalueof_ext(x->p_owner, &ac, &av, nullptr) == 0 && ac > 0)
            f = atom_getfloat(av);
        sysmem_freeptr(av);
    }
    if (x->p_type != PARAM_TYPE_FLOAT) f = std::floor(f);
    // Uses the caller's atom when there is room for one, otherwise hands out a new block; if that
    // fails, *argc is 0.
    if (!*argv || *argc < 1) {
        *argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv) {
            *argc = 0;
            return;
        }
    }
    *argc = 1;
    atom_setfloat(*argv, f);
}

void param_output_step(t_param_object *x, bool force) {
    if (!x->p_loaded) return;
    double now = now_ms();
    if (now == x->p_last_output && !force) return;
    // The scheduler time can be behind the last output. Left alone, the elapsed time would be
    // negative and the speed limit would hold output back far too long.
    if (x->p_last_output > now) x->p_last_output = 0;
    // This step either outputs now or arms the clock anew, so an earlier delay must not fire as
    // well.
    if (x->p_output_clock) clock_unset(x->p_output_clock);
    bool ran = param_ramp_advance(&x->p_automation, now);
    // The call stands before "|| ran" so that the modulation ramp advances even when the
    // automation ramp ran.
    ran = param_ramp_advance(&x->p_modulation, now) || ran;
    if (!ran && !force) return;
    double v = x->p_automation.value;
    if (!x->p_immediate) {
        double since = now - x->p_last_output;
        if (since < x->p_speedlim) {
            // With a limit of 10 ms, a last output at 100 and now at 104, the clock fires 6 ms
            // later. p_last_output stays unchanged until a value really goes out.
            if (x->p_output_clock) clock_fdelay(x->p_output_clock, x->p_speedlim - since);
            return;
        }
        if (!systhread_ismainthread() && x->p_defer) {
            qelem_set(x->p_output_qelem);
            return;
        }
    }
    x->p_last_output = now;
    // The modulated value is never written back to p_automation, so modulation does not build up
    // from step to step.
    v = param_modulate(x->p_modmode, x->p_modulation.value, v, x->p_lin_min, x->p_lin_duz);
    // A count rather than a flag, because param_hub_output_automation raises it too around its own
    // call of this function.
    std::atomic_ref<t_atom_long>(x->p_output_depth).fetch_add(1);
    param_set_linear_and_notify(x, v);
    std::atomic_ref<t_atom_long>(x->p_output_depth).fetch_sub(1);
}

t_clock *param_output_clock_new(t_param_object *x, t_scheduler *s) {
    return s ? clock_new_withscheduler(x, as_method(output_clock_tick), s)
             : clock_new(x, as_method(output_clock_tick));
}

double param_normalized_of(const t_param_object *x, double linear) {
    return normalized_of(x, linear);
}
