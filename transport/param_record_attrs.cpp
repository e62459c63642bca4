// parameter record attributes: the attributes of "param_object" in their registration order,
// offset attributes on the record's fields with the accessors that keep values and the owner in
// step.
#include <cstddef>
#include <string>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using Getter = void *(*)(t_param_object *, void *, t_atom_long *, t_atom **);
using Setter = void *(*)(t_param_object *, void *, t_atom_long, t_atom *);

// Gives the record's settings their attribute interface. The kAttrs table pairs names with types,
// optional accessors and field offsets, and param_record_addattrs turns its rows into class
// attributes. Depending on the setting, an accessor works on the record's field, hands the value
// to a shared param_ function, or forwards to the owner's "valueof" attribute. Getters return
// atoms through room, which uses the caller's array or allocates one. Accessors report success as
// a null pointer and failure as an error code cast to a pointer.
t_symbol *S(const char *s) {
    return gensym(s);
}

t_symbol *attr_name(void *attr) {
    return static_cast<t_attribute *>(attr)->a_name;
}

void *result(t_errcode e) {
    // The code passes through a pointer-sized integer, so 0 becomes nullptr and -1 keeps its value
    // when cast back.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// Room for n atoms in the caller's array or a new one.
bool room(t_atom_long n, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // At least one atom is requested even for an empty result, so the caller gets a usable array;
    // the count is then set to the true n. An enum without items asks for 1 atom and reports 0.
    if (atom_alloc_array(n < 1 ? 1 : n, ac, av, &alloc) != 0) return false;
    *ac = n;
    return true;
}

void *one_long(t_atom_long v, t_atom_long *ac, t_atom **av) {
    if (!room(1, ac, av)) return result(-1);
    atom_setlong(*av, v);
    return nullptr;
}

void *one_float(double v, t_atom_long *ac, t_atom **av) {
    if (!room(1, ac, av)) return result(-1);
    atom_setfloat(*av, v);
    return nullptr;
}

void *atoms_out(t_atom_long n, const t_atom *src, t_atom_long *ac, t_atom **av) {
    if (!room(n, ac, av)) return result(-1);
    // src may be null when n is 0, as when initial_get finds no stored value; the loop then never
    // reads it.
    for (t_atom_long i = 0; i < n; i++)
        (*av)[i] = src[i];
    return nullptr;
}

// The atoms joined into one symbol (the empty symbol for none).
t_symbol *joined(t_atom_long argc, t_atom *argv) {
    // Callers treat the empty symbol differently: longname_set and shortname_set ignore it and
    // keep the old name, while units_set stores it and so clears the units.
    if (argc < 1) return S("");
    char *text = nullptr;
    t_atom_long size = 0;
    // With text null the call allocates the buffer. gensym keeps its own copy of the string, so
    // the buffer can be freed right after. Two atoms Filter and Cutoff become the single symbol
    // "Filter Cutoff".
    atom_gettext(argc, argv, &size, &text, ATOM_GETTEXT_SYM_RAW);
    t_symbol *s = gensym(text ? text : "");
    sysmem_freeptr(text);
    return s;
}

bool owner_has_valueof(const t_param_object *x) {
    // False as soon as the owner is gone, because owner_freed sets p_owner to null; forwarding
    // accessors then fail or fall back to the record's own field.
    return x->p_owner && object_attr_get(x->p_owner, S("valueof"));
}

// Getters and setters that forward to the owner's "valueof" sub-attribute of the same name.
void *fwd_get(t_param_object *x, void *attr, t_atom_long *ac, t_atom **av) {
    if (!owner_has_valueof(x)) return result(-1);
    // The sub-attribute's name is taken from the attribute being read, so one getter can serve
    // several rows of the table.
    return result(object_attr_attr_getvalueof(x->p_owner, S("valueof"), attr_name(attr), ac, av));
}

void *fwd_set(t_param_object *x, void *attr, t_atom_long ac, t_atom *av) {
    if (!owner_has_valueof(x)) return result(-1);
    return result(object_attr_attr_setvalueof(x->p_owner, S("valueof"), attr_name(attr), ac, av));
}

void *order_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    // Only a long atom is accepted; a float or a symbol is refused with an error and the old order
    // stays.
    if (ac < 1 || atom_gettype(av) != ATOM_LONG) return result(-1);
    x->p_order = atom_getlong(av);
    return nullptr;
}

void *longname_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    t_symbol *name = joined(ac, av);
    // An empty name counts as success but changes nothing, so neither the box nor the loading
    // state is touched.
    if (name == S("")) return nullptr;
    x->p_longname = name;
    t_object *box = nullptr;
    if (x->p_owner) object_obex_lookup(x->p_owner, S("#B"), &box);
    if (x->p_linknames && box) {
        // Writing varname makes the box report attr_modified, and record_notify would answer that
        // by setting the long name again. The guard must be up before the write and down after it,
        // or later renames of the box would be ignored.
        x->p_varname_guard = 1;
        object_attr_setsym(box, S("varname"), name);
        x->p_varname_guard = 0;
    }
    // A new long name makes the record load again. The work is deferred through the qelem, and
    // until p_loaded is set once more lval_set drops incoming values.
    x->p_loaded = 0;
    qelem_set(x->p_load_qelem);
    return nullptr;
}

void *shortname_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    t_symbol *name = joined(ac, av);
    if (name != S("")) x->p_shortname = name;
    return nullptr;
}

void *type_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    return result(param_type_set(x, atom_getlong(av)));
}

void *mmin_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    // An enum's range is derived from its item list and not from the range fields: it runs from 0
    // to the count less one, given as longs. Three items give 0 here and 2 in mmax_get; an empty
    // enum gives a maximum of -1.
    if (x->p_type == PARAM_TYPE_ENUM) return one_long(0, ac, av);
    return one_float(x->p_range_min, ac, av);
}

void *mmax_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    if (x->p_type == PARAM_TYPE_ENUM) return one_long(x->p_enum_count - 1, ac, av);
    return one_float(x->p_range_duz, ac, av);
}

void *mmin_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    return result(param_mmin_set(x, atom_getfloat(av)));
}

void *mmax_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    return result(param_mmax_set(x, atom_getfloat(av)));
}

void *mval_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    // The real value lives with the owner, and the record has no field behind this attribute, so
    // without an owner there is nothing to return.
    if (!owner_has_valueof(x)) return result(-1);
    return result(object_attr_getvalueof(x->p_owner, S("valueof"), ac, av));
}

void *mval_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (!owner_has_valueof(x)) return result(-1);
    return result(object_attr_setvalueof(x->p_owner, S("valueof"), ac, av));
}

void *enum_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    return atoms_out(x->p_enum_count, x->p_enum_items, ac, av);
}

void *enum_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    return result(param_enum_set(x, ac, av));
}

void *range_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    switch (x->p_type) {
    case PARAM_TYPE_FLOAT:
        if (!room(2, ac, av)) return result(-1);
        atom_setfloat(*av, x->p_range_min);
        atom_setfloat(*av + 1, x->p_range_duz);
        return nullptr;
    case PARAM_TYPE_INT:
        if (!room(2, ac, av)) return result(-1);
        // The limits are kept as doubles and the cast drops the fraction toward zero: 12.7 is
        // reported as 12 and -0.5 as 0.
        atom_setlong(*av, static_cast<t_atom_long>(x->p_range_min));
        atom_setlong(*av + 1, static_cast<t_atom_long>(x->p_range_duz));
        return nullptr;
    // For an enum the range is the list of items itself, not a pair of limits.
    case PARAM_TYPE_ENUM: return enum_get(x, nullptr, ac, av);
    // Other types have no range: the count is zero and the caller's array pointer is left as it
    // was.
    default: *ac = 0; return nullptr;
    }
}

void *range_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    return result(param_range_set(x, ac, av));
}

void *lval_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    // Values arriving before loading is done are ignored without an error, so they cannot disturb
    // a record that is still being set up.
    if (ac < 1 || !x->p_loaded) return nullptr;
    param_set_linear_and_notify(x, atom_getfloat(av));
    return nullptr;
}

void *lval_get(t_param_object *x, void *attr, t_atom_long *ac, t_atom **av) {
    // The owner's answer takes precedence; the record's linear value is used once the owner or its
    // "valueof" is missing.
    if (owner_has_valueof(x)) return fwd_get(x, attr, ac, av);
    return one_float(x->p_lin_value, ac, av);
}

void *modmode_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    // The mask is applied to the answer alone. p_modmode keeps the stored mode, so field and
    // reported value may differ.
    return one_long(param_modmode_masked(x, x->p_modmode), ac, av);
}

void *modmode_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    return result(param_modmode_set(x, atom_getlong(av)));
}

void *modrange_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    if (!room(2, ac, av)) return result(-1);
    atom_setfloat(*av, x->p_mod_min);
    atom_setfloat(*av + 1, x->p_mod_duz);
    return nullptr;
}

void *modrange_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    // Symbols are refused up front because they would otherwise be read as the number 0.
    if (ac < 2 || atom_gettype(av) == ATOM_SYM || atom_gettype(av + 1) == ATOM_SYM)
        return result(-1);
    double a = atom_getfloat(av);
    double b = atom_getfloat(av + 1);
    // The pair may come in either order: 5 and 1 give a minimum of 1 and a maximum of 5. Both are
    // set through their own attributes, so clients watching parameter_modmin or parameter_modmax
    // are told as well.
    object_attr_setfloat(&x->p_ob, S("parameter_modmin"), static_cast<t_atom_float>(a < b ? a : b));
    object_attr_setfloat(&x->p_ob, S("parameter_modmax"), static_cast<t_atom_float>(a < b ? b : a));
    return nullptr;
}

void *initial_enable_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    char was = x->p_initial_enable;
    x->p_initial_enable = atom_getlong(av) != 0 ? 1 : 0;
    // Only the step from off to on captures the current value as the initial one. Setting it on
    // again keeps the existing initial value, and so does switching it on before loading is done.
    if (!was && x->p_initial_enable && x->p_loaded && x->p_owner)
        object_parameter_current_to_initial(x->p_owner);
    return nullptr;
}

void *initial_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_atom_long n = 0;
    t_atom *items = nullptr;
    // The atoms still belong to the array, so atoms_out copies them and nothing is freed here.
    if (x->p_initial) atomarray_getatoms(x->p_initial, &n, &items);
    return atoms_out(n, items, ac, av);
}

void *initial_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    return result(param_initial_set(x, ac, av));
}

void *unitstyle_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    t_atom_long u = atom_getlong(av);
    // Clamped to 0 through 10: -3 becomes 0, 9 stays 9 and 42 becomes 10, which is also the
    // default from record_new.
    x->p_unitstyle = u < 1 ? 0 : (u > 9 ? 10 : u);
    // The owner's units attribute is enabled just for style 9 together with a type no higher than
    // PARAM_TYPE_INT; any other pairing disables it.
    if (x->p_owner && object_attr_get(x->p_owner, S("_parameter_units")))
        object_attr_setdisabled(x->p_owner, S("_parameter_units"),
                                !(x->p_unitstyle == 9 && x->p_type <= PARAM_TYPE_INT));
    return nullptr;
}

void *steps_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    // Without an owner that has "valueof" the count is not even stored, although the call reports
    // success.
    if (ac < 1 || !owner_has_valueof(x)) return nullptr;
    t_atom_long n = atom_getlong(av);
    x->p_steps = n < 1 ? 0 : n;
    // The current linear value is sent through the setter again, now with the new step count in
    // place.
    param_set_linear_and_notify(x, x->p_lin_value);
    return nullptr;
}

void *units_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    x->p_units = joined(ac, av);
    return nullptr;
}

char visibility_of(const t_param_object *x, t_atom_long v) {
    // Below 1 means automated, 1 stored, above 1 hidden. Types past PARAM_TYPE_ENUM cannot be
    // automated, so a 0 set on a blob becomes STORED.
    char m = v < 1 ? PARAM_VISIBILITY_AUTOMATED
                   : (v > 1 ? PARAM_VISIBILITY_HIDDEN : PARAM_VISIBILITY_STORED);
    if (x->p_type > PARAM_TYPE_ENUM && m == PARAM_VISIBILITY_AUTOMATED) m = PARAM_VISIBILITY_STORED;
    return m;
}

void *invisible_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    // The stored constant is mapped again because the type may have changed since it was set. This
    // relies on AUTOMATED being below 1, STORED equal to 1 and HIDDEN above 1.
    return one_long(visibility_of(x, x->p_visibility), ac, av);
}

void *invisible_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    x->p_visibility = visibility_of(x, atom_getlong(av));
    return nullptr;
}

void *type_enable_get(t_param_object *x, void *attr, t_atom_long *ac, t_atom **av) {
    if (owner_has_valueof(x)) return fwd_get(x, attr, ac, av);
    return one_long(x->p_type_enable, ac, av);
}

void *type_enable_set(t_param_object *x, void *attr, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    // The local copy is written first and kept even if forwarding fails; type_enable_get falls
    // back on it when the owner can no longer answer.
    x->p_type_enable = static_cast<char>(atom_getlong(av));
    if (owner_has_valueof(x)) fwd_set(x, attr, ac, av);
    return nullptr;
}

void *learning_get(t_param_object *x, void *, t_atom_long *ac, t_atom **av) {
    // Computed on each read by asking the device found through the top patcher. If the patcher,
    // the top patcher or the device is missing, the answer is 0.
    t_object *device = nullptr;
    t_object *top = x->p_patcher ? object_attr_getobj(x->p_patcher, S("toppatcher")) : nullptr;
    if (top) object_obex_lookup(top, S("##plugdevice##"), &device);
    t_atom_long v = 0;
    if (device)
        v = static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(device, S("getlearningcolor"), x)));
    return one_long(v, ac, av);
}

void *fileref_set(t_param_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return nullptr;
    // The path is kept even when no hub can be reached; it is then simply not resolved here.
    x->p_fileref_path = atom_getsym(av);
    t_object *top = x->p_patcher ? object_attr_getobj(x->p_patcher, S("toppatcher")) : nullptr;
    if (t_object *hub = top ? param_hub_get(top, 0) : nullptr)
        object_method(hub, S("resolvefileref"), x, x->p_fileref_path);
    return nullptr;
}

// A null accessor leaves that direction to the attribute's default handling of the field. A row
// with offset -1 has no field to fall back on, so it must supply both functions.
struct AttrRow {
    const char *name;
    const char *type;
    t_atom_long flags;
    Getter get;
    Setter set;
    std::ptrdiff_t offset; // -1: no field
};

// Also accepts nested members, as in F(p_automation.value). The row's type string must match the
// field's size and kind, since the default accessors read and write raw memory at this offset.
#define F(field) static_cast<std::ptrdiff_t>(offsetof(t_param_object, field))

// Some rows are views of the same data: parameter_mmin, parameter_mmax and parameter_range share
// the range fields, and parameter_modrange covers parameter_modmin and parameter_modmax. A change
// to one accessor has to be checked against its siblings.
const AttrRow kAttrs[] = {
    {"parameter_order", "long", 0, nullptr, order_set, F(p_order)},
    {"parameter_index", "long", 0x300, nullptr, nullptr, F(p_index)},
    {"parameter_linknames", "char", 0, nullptr, nullptr, F(p_linknames)},
    {"parameter_longname", "symbol", 0, nullptr, longname_set, F(p_longname)},
    {"parameter_scriptname", "symbol", 0, fwd_get, fwd_set, -1},
    {"parameter_shortname", "symbol", 0, nullptr, shortname_set, F(p_shortname)},
    {"parameter_type", "long", 0, nullptr, type_set, F(p_type)},
    {"parameter_mmin", "float64", 0, mmin_get, mmin_set, F(p_range_min)},
    {"parameter_mmax", "float64", 0, mmax_get, mmax_set, F(p_range_duz)},
    {"parameter_mval", "atom", 0, mval_get, mval_set, -1},
    {"parameter_enum", "atom", 0, enum_get, enum_set, -1},
    {"parameter_range", "atom", 0, range_get, range_set, -1},
    {"parameter_lmin", "float64", 0, nullptr, nullptr, F(p_lin_min)},
    {"parameter_lmax", "float64", 0, nullptr, nullptr, F(p_lin_duz)},
    {"parameter_lval", "float64", 0, lval_get, lval_set, F(p_lin_value)},
    {"parameter_modmode", "long", 0, modmode_get, modmode_set, F(p_modmode)},
    {"parameter_modmin", "float64", 0, nullptr, nullptr, F(p_mod_min)},
    {"parameter_modmax", "float64", 0, nullptr, nullptr, F(p_mod_duz)},
    {"parameter_modrange", "atom", 0, modrange_get, modrange_set, -1},
    {"parameter_initial_enable", "char", 0, nullptr, initial_enable_set, F(p_initial_enable)},
    {"parameter_initial", "atom", 0, initial_get, initial_set, -1},
    {"parameter_initial_editable", "char", 0, fwd_get, fwd_set, -1},
    {"parameter_unitstyle", "long", 0, nullptr, unitstyle_set, F(p_unitstyle)},
    {"parameter_exponent", "float64", 0, nullptr, nullptr, F(p_exponent)},
    {"parameter_steps", "long", 0, nullptr, steps_set, F(p_steps)},
    {"parameter_speedlim", "float64", 0, nullptr, nullptr, F(p_speedlim)},
    {"parameter_defer", "char", 0, nullptr, nullptr, F(p_defer)},
    {"parameter_units", "symbol", 0, nullptr, units_set, F(p_units)},
    {"parameter_info", "symbol", 0, nullptr, nullptr, F(p_info)},
    {"parameter_bogus", "long", 0, nullptr, nullptr, F(p_bogus)},
    {"parameter_focus", "char", 0, nullptr, nullptr, F(p_focus)},
    {"parameter_annotation_name", "symbol", 0, nullptr, nullptr, F(p_annotation_name)},
    {"parameter_invisible", "char", 0, invisible_get, invisible_set, F(p_visibility)},
    {"parameter_type_enable", "char", 0, type_enable_get, type_enable_set, F(p_type_enable)},
    {"parameter_automation_value", "float64", 0, nullptr, nullptr, F(p_automation.value)},
    {"parameter_modulation_value", "float64", 0, nullptr, nullptr, F(p_modulation.value)},
    {"parameter_automation_state", "long", 0, nullptr, nullptr, F(p_automation_state)},
    {"parameter_dirty", "char", 0, nullptr, nullptr, F(p_dirty)},
    {"parameter_assignment_text_midi", "symbol", 0, nullptr, nullptr, F(p_assignment_text_midi)},
    {"parameter_assignment_text_key", "symbol", 0, nullptr, nullptr, F(p_assignment_text_key)},
    {"parameter_assignment_text_macro", "symbol", 0, nullptr, nullptr, F(p_assignment_text_macro)},
    {"parameter_learning_mode", "long", 0x202, learning_get, nullptr, F(p_learning_mode)},
    {"parameter_fileref_path", "symbol", 0x200, nullptr, fileref_set, F(p_fileref_path)},
    {"parameter_fileref_displaypath", "symbol", 0x202, nullptr, nullptr, F(p_fileref_displaypath)},
    {"parameter_fileref_displayname", "symbol", 0x202, nullptr, nullptr, F(p_fileref_displayname)},
};

#undef F

} // namespace

void param_record_addattrs(t_class *c) {
    for (const AttrRow &row : kAttrs) {
        method get = row.get ? as_method(row.get) : nullptr;
        method set = row.set ? as_method(row.set) : nullptr;
        // The marker is -1 because 0 is a valid offset. parameter_lmin, which has a field, becomes
        // an offset attribute, while parameter_mval becomes a plain one that works through its
        // functions.
        t_object *attr =
            row.offset >= 0
                ? attr_offset_new(row.name, S(row.type), row.flags, get, set, row.offset)
                : attribute_new(row.name, S(row.type), row.flags, get, set);
        // A row whose attribute could not be created is skipped, and the rest are still added.
        if (attr) class_addattr(c, attr);
    }
    t_atom one;
    atom_setlong(&one, 1);
    // Marks parameter_focus with an attribute of its own, "readonly" set to 1. This has to follow
    // the loop, because parameter_focus must exist before it can be given one.
    class_attr_addattr_atoms(c, "parameter_focus", "readonly", S("long"), 0, 1, &one);
}
