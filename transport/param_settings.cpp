// parameter settings: the type, the range and enumeration, the initial value and the
// modulation mode, each keeping the linear value and the enabling of the dependent attributes in
// step.
#include <initializer_list>
#include <string>

#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kMaxItems = 256; // enumeration items kept

t_symbol *S(const char *s) {
    return gensym(s);
}

// Relies on the order of the type constants: blob and file come last, float and int first.
bool blob_or_file(const t_param_object *x) {
    return x->p_type >= PARAM_TYPE_BLOB;
}

bool float_or_int(const t_param_object *x) {
    return x->p_type <= PARAM_TYPE_INT;
}

// Disables (or enables) the owner's "_parameter_" attribute of that setting.
void set_disabled(t_param_object *x, const char *name, bool disabled) {
    t_object *owner = x->p_owner;
    // The setting "parameter_range" is the owner's attribute "_parameter_range". An owner without
    // that attribute is left alone.
    std::string own = std::string("_") + name;
    if (owner && object_attr_get(owner, S(own.c_str())))
        object_attr_setdisabled(owner, S(own.c_str()), disabled ? 1 : 0);
}

void set_enumenabled(t_param_object *x, const char *name, const char *list) {
    t_object *owner = x->p_owner;
    std::string own = std::string("_") + name;
    t_object *attr = owner ? object_attr_get(owner, S(own.c_str())) : nullptr;
    if (!attr) return;
    t_atom av[5];
    t_atom_long ac = 0;
    // Spaces are skipped, so "1 0 0 0 1" becomes five atoms, one for each entry of the
    // enumeration; av has room for no more.
    for (const char *p = list; *p && ac < 5; p++)
        if (*p == '0' || *p == '1') atom_setlong(&av[ac++], *p - '0');
    object_attr_addattr_atoms(owner, S(own.c_str()), "enumenabled", S("long"), 0, ac, av);
    object_notify(owner, S("attr_modified"), object_attr_get(owner, S(own.c_str())));
}

// Depends on the type, the unit style and the modulation mode, so it has to run after these are
// set.
void refresh_dependents(t_param_object *x) {
    bool bf = blob_or_file(x);
    for (const char *n : {"parameter_range", "parameter_exponent", "parameter_steps",
                          "parameter_speedlim", "parameter_defer", "parameter_info"})
        set_disabled(x, n, bf);
    bool nonmod = x->p_type >= PARAM_TYPE_ENUM;
    set_disabled(x, "parameter_unitstyle", nonmod);
    set_disabled(x, "parameter_modmode", nonmod);
    // Units matter only to unit style 9, the custom style of the value texts, and only for float
    // and int.
    set_disabled(x, "parameter_units", !(x->p_unitstyle == 9 && float_or_int(x)));
    set_disabled(x, "parameter_modrange", !(float_or_int(x) && x->p_modmode == PARAM_MOD_ABSOLUTE));
    // One row for each type, one digit for each mode: float allows every mode, int the first and
    // the last, an enumeration the first alone. This has to match param_modmode_masked, and p_type
    // must lie within the five rows, which param_type_set sees to.
    static const char *const kModes[] = {"1 1 1 1 1", "1 0 0 0 1", "1 0 0 0 0", "0 0 0 0 0",
                                         "0 0 0 0 0"};
    set_enumenabled(x, "parameter_modmode", kModes[x->p_type]);
    set_enumenabled(x, "parameter_invisible", bf ? "0 1 1" : "1 1 1");
}

// Called after a range change. A value that already fits the new range is left alone, so no
// notification goes out for it.
void requantize(t_param_object *x) {
    if (x->p_lin_value != param_quantize(x, x->p_lin_value))
        param_set_linear_and_notify(x, x->p_lin_value);
}

} // namespace

t_errcode param_type_set(t_param_object *x, t_atom_long t) {
    // Out-of-range types are clamped: below 1 gives float, above 3 gives file.
    x->p_type = t < 1 ? PARAM_TYPE_FLOAT : (t > 3 ? PARAM_TYPE_FILE : t);
    // An enumeration's linear value is an item index, so four items give 0 to 3. The float and int
    // range stays untouched in p_range_min and p_range_duz, and comes back from there when the
    // type returns to float or int.
    if (x->p_type == PARAM_TYPE_ENUM) {
        x->p_lin_min = 0;
        x->p_lin_duz = static_cast<double>(x->p_enum_count - 1);
    } else if (float_or_int(x)) {
        x->p_lin_min = x->p_range_min;
        x->p_lin_duz = x->p_range_duz;
    }
    // The value is set again only now, when the linear range suits the new type.
    if (param_is_numeric(x)) param_set_linear_and_notify(x, x->p_lin_value);
    object_attr_setchar(&x->p_ob, S("parameter_invisible"), x->p_visibility);
    refresh_dependents(x);
    return VEK_ERR_NONE;
}

// Clamps the mode, then drops what the type can't use, without changing the record. Mode 2 on an
// int gives 0, mode 7 on a float gives absolute, and types other than float and int always give 0.
t_atom_long param_modmode_masked(const t_param_object *x, t_atom_long m) {
    m = m < 1 ? PARAM_MOD_NONE : (m > 3 ? PARAM_MOD_ABSOLUTE : m);
    if (x->p_type == PARAM_TYPE_INT && m != PARAM_MOD_NONE && m != PARAM_MOD_ABSOLUTE) return 0;
    if (x->p_type != PARAM_TYPE_FLOAT && x->p_type != PARAM_TYPE_INT) return 0;
    return m;
}

t_errcode param_modmode_set(t_param_object *x, t_atom_long m) {
    x->p_modmode = param_modmode_masked(x, m);
    // The mode alone decides here, since the mask lets absolute through only for float and int.
    set_disabled(x, "parameter_modrange", x->p_modmode != PARAM_MOD_ABSOLUTE);
    // Value and rate start afresh, so nothing carries over from the former mode; unipolar starts
    // from 1, the others from 0.
    x->p_modulation.value = x->p_modmode == PARAM_MOD_UNIPOLAR ? 1.0 : 0;
    x->p_modulation.rate = 0;
    return VEK_ERR_NONE;
}

t_errcode param_mmin_set(t_param_object *x, double f) {
    // An int range spans at most 255 steps. With a maximum of 300, a minimum of 0 is raised to 45.
    if (x->p_type == PARAM_TYPE_INT && f < x->p_range_duz - 255) f = x->p_range_duz - 255;
    x->p_range_min = f;
    // The automation value may not lie below the new minimum.
    if (x->p_automation.value < f) x->p_automation.value = f;
    object_attr_setfloat(&x->p_ob, S("parameter_lmin"), static_cast<t_atom_float>(f));
    // Written directly after the attribute, so that the linear minimum is exactly f when
    // requantize uses it.
    x->p_lin_min = f;
    requantize(x);
    return VEK_ERR_NONE;
}

t_errcode param_mmax_set(t_param_object *x, double f) {
    // The same limit from the other end: with a minimum of 10, a maximum of 500 becomes 265.
    if (x->p_type == PARAM_TYPE_INT && f > x->p_range_min + 255) f = x->p_range_min + 255;
    x->p_range_duz = f;
    if (x->p_automation.value > f) x->p_automation.value = f;
    object_attr_setfloat(&x->p_ob, S("parameter_lmax"), static_cast<t_atom_float>(f));
    x->p_lin_duz = f;
    requantize(x);
    return VEK_ERR_NONE;
}

t_errcode param_enum_set(t_param_object *x, t_atom_long argc, t_atom *argv) {
    if (argc > kMaxItems) argc = kMaxItems;
    // The new list is complete before the old one is freed, so a failed allocation leaves the
    // enumeration as it was. An argc of 0 empties it.
    auto *items =
        argc > 0
            ? static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(argc) * sizeof(t_atom)))
            : nullptr;
    if (argc > 0 && !items) return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; i < argc; i++) {
        char *text = nullptr;
        t_atom_long size = 0;
        // Every item is kept as a symbol, so the number 5 becomes the item "5".
        atom_gettext(1, &argv[i], &size, &text, ATOM_GETTEXT_SYM_RAW);
        atom_setsym(&items[i], gensym(text ? text : ""));
        sysmem_freeptr(text);
    }
    sysmem_freeptr(x->p_enum_items);
    x->p_enum_items = items;
    x->p_enum_count = argc;
    // The type is stored again unchanged to carry the new count on: param_type_set derives the
    // linear range of an enumeration from p_enum_count.
    return object_attr_setlong(&x->p_ob, S("parameter_type"), x->p_type);
}

// For an enumeration the atoms are its items, otherwise the two ends of the range. Fewer than two
// atoms, or a symbol as an end, are ignored without an error.
t_errcode param_range_set(t_param_object *x, t_atom_long argc, t_atom *argv) {
    if (x->p_type == PARAM_TYPE_ENUM)
        return argc >= 2 ? param_enum_set(x, argc, argv) : VEK_ERR_NONE;
    if (!float_or_int(x) || argc < 2) return VEK_ERR_NONE;
    if (atom_gettype(&argv[0]) == ATOM_SYM || atom_gettype(&argv[1]) == ATOM_SYM)
        return VEK_ERR_NONE;
    double a = atom_getfloat(&argv[0]);
    double b = atom_getfloat(&argv[1]);
    // The ends may come in either order: "10 2" gives 2 to 10.
    double lo = a < b ? a : b;
    double hi = a < b ? b : a;
    if (x->p_type == PARAM_TYPE_FLOAT) {
        object_attr_setfloat(&x->p_ob, S("parameter_mmin"), static_cast<t_atom_float>(lo));
        return object_attr_setfloat(&x->p_ob, S("parameter_mmax"), static_cast<t_atom_float>(hi));
    }
    auto ilo = static_cast<t_atom_long>(atom_getlong(a < b ? &argv[0] : &argv[1]));
    auto ihi = static_cast<t_atom_long>(atom_getlong(a < b ? &argv[1] : &argv[0]));
    // Keeps the low end and cuts the high one, so 0 to 1000 becomes 0 to 255.
    if (ihi > ilo + 255) ihi = ilo + 255;
    // Both ends are stored before the attributes are set, because param_mmin_set limits the
    // minimum against the current maximum. Going from 1000-1100 to 0-100, a minimum of 0 checked
    // against 1100 would turn into 845.
    x->p_range_min = ilo;
    x->p_range_duz = ihi;
    object_attr_setlong(&x->p_ob, S("parameter_mmin"), ilo);
    return object_attr_setlong(&x->p_ob, S("parameter_mmax"), ihi);
}

t_errcode param_initial_set(t_param_object *x, t_atom_long argc, t_atom *argv) {
    if (argc < 1) return VEK_ERR_NONE;
    t_atomarray *initial = nullptr;
    if (atom_gettype(argv) == ATOM_OBJ && argv->a_value.w_obj &&
        object_classname(argv->a_value.w_obj) == S("atomarray")) {
        // Cloned, so the caller keeps its own array and later changes to it don't reach the
        // initial value.
        initial = atomarray_clone(reinterpret_cast<t_atomarray *>(argv->a_value.w_obj));
    } else {
        initial = atomarray_new(0, nullptr);
        // A numeric parameter has a single value; further atoms are ignored.
        t_atom_long n = param_is_numeric(x) ? 1 : argc;
        for (t_atom_long i = 0; i < n && initial; i++) {
            t_atom a = argv[i];
            if (a.a_type == ATOM_OBJ && a.a_value.w_obj &&
                object_classname(a.a_value.w_obj) == S("dictionary")) {
                // Dictionaries are copied for the same reason. Only the local atom is redirected,
                // so argv stays as it was.
                t_dictionary *copy = dictionary_new();
                dictionary_clone_to_existing(reinterpret_cast<t_dictionary *>(a.a_value.w_obj),
                                             copy);
                atom_setobj(&a, copy);
            }
            atomarray_appendatom(initial, &a);
        }
    }
    if (!initial) return VEK_ERR_GENERIC;
    // A cloned array may still hold several atoms, so it is cut to its first.
    if (param_is_numeric(x) && atomarray_getsize(initial) > 1) {
        while (atomarray_getsize(initial) > 1)
            atomarray_chuckindex(initial, atomarray_getsize(initial) - 1);
    }
    if (x->p_initial) object_free(x->p_initial);
    x->p_initial = initial;
    // Before registration the initial value also becomes the stored value. Once the record is
    // loaded, changing it leaves the current value alone.
    if (!x->p_loaded) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(initial, &ac, &av);
        param_store_value(x, ac, av);
    }
    return VEK_ERR_NONE;
}
