// record double: parameter records for the tests of the windows that show them, laid out as the
// real record with the attributes a window reads and writes; values are whatever atoms a test
// puts in.
#pragma once

#include <cstddef>
#include <mutex>

#include "runtime/host/nativecall.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "tests/parameter/param_names.h"
#include "vek_symbol.h"

namespace paramtest {

// Capacity of the three atom arrays in Record and also the maximum handed to
// attr_offset_array_new. The two uses must stay equal, because attribute writes fill the arrays in
// place and a larger maximum would run into the next field.
constexpr t_atom_long kMaxAtoms = 8;

// The t_param_object comes first so that a Record pointer is also a pointer to the object header
// that object_alloc and the attribute calls work on. Each array has its own count field, which
// tells how many of the eight slots hold atoms.
struct Record {
    t_param_object r;
    char initial_editable;
    t_atom_long mval_count;
    t_atom mval[kMaxAtoms];
    t_atom_long initial_count;
    t_atom initial[kMaxAtoms];
    t_atom_long range_count;
    t_atom range[kMaxAtoms];
};

// Builds the class on the first call and returns the same pointer afterwards. The function is
// inline, so its statics are shared by all the test sources that include it, and call_once makes
// concurrent first callers wait until the class is registered.
inline t_class *record_class() {
    static t_class *c = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        c = class_new("paramtest_record", nullptr, nullptr, sizeof(Record), nullptr, 0, 0);
        struct Field {
            const char *name;
            const char *type;
            std::size_t offset;
        };
        // The type name must match the width of the field at the offset. A one-byte field such as
        // p_type_enable listed as "long" would let a write spill over its neighbours. Attribute
        // and field names can differ, as with parameter_invisible and p_visibility.
        const Field fields[] = {
            {"parameter_type", "long", offsetof(Record, r.p_type)},
            {"parameter_type_enable", "char", offsetof(Record, r.p_type_enable)},
            {"parameter_order", "long", offsetof(Record, r.p_order)},
            {"parameter_linknames", "char", offsetof(Record, r.p_linknames)},
            {"parameter_longname", "symbol", offsetof(Record, r.p_longname)},
            {"parameter_shortname", "symbol", offsetof(Record, r.p_shortname)},
            {"parameter_modmode", "long", offsetof(Record, r.p_modmode)},
            {"parameter_invisible", "char", offsetof(Record, r.p_visibility)},
            {"parameter_unitstyle", "long", offsetof(Record, r.p_unitstyle)},
            {"parameter_units", "symbol", offsetof(Record, r.p_units)},
            {"parameter_info", "symbol", offsetof(Record, r.p_info)},
            {"parameter_exponent", "float64", offsetof(Record, r.p_exponent)},
            {"parameter_steps", "long", offsetof(Record, r.p_steps)},
            {"parameter_speedlim", "float64", offsetof(Record, r.p_speedlim)},
            {"parameter_defer", "char", offsetof(Record, r.p_defer)},
            {"parameter_initial_enable", "char", offsetof(Record, r.p_initial_enable)},
            {"parameter_initial_editable", "char", offsetof(Record, initial_editable)},
            {"parameter_bogus", "long", offsetof(Record, r.p_bogus)},
            {"parameter_lval", "float64", offsetof(Record, r.p_lin_value)},
            {"parameter_index", "long", offsetof(Record, r.p_index)},
            {"parameter_automation_value", "float64", offsetof(Record, r.p_automation.value)},
        };
        for (const Field &f : fields)
            class_addattr(c, attr_offset_new(f.name, gensym(f.type), 0, nullptr, nullptr,
                                             static_cast<t_ptr_int>(f.offset)));
        struct Array {
            const char *name;
            std::size_t count, offset;
        };
        // Each row pairs the offset of a count with the offset of its atoms, so that setting an
        // attribute to three atoms leaves 3 in the count and fills slots 0 to 2.
        const Array arrays[] = {
            {"parameter_mval", offsetof(Record, mval_count), offsetof(Record, mval)},
            {"parameter_initial", offsetof(Record, initial_count), offsetof(Record, initial)},
            {"parameter_range", offsetof(Record, range_count), offsetof(Record, range)},
        };
        for (const Array &a : arrays)
            class_addattr(c, attr_offset_array_new(a.name, gensym("atom"), kMaxAtoms, 0, nullptr,
                                                   nullptr, static_cast<t_ptr_int>(a.count),
                                                   static_cast<t_ptr_int>(a.offset)));
        class_register(gensym("nobox"), c);
    });
    return c;
}

// A live Float record of the name, order 0, unit style Native, no owner.
inline Record *new_record(const char *longname, t_atom_long type = PARAM_TYPE_FLOAT) {
    // The caller owns the record. Fields not assigned below, such as the order and the three atom
    // counts, keep what object_alloc left in them, so a field with another starting value has to
    // be set here.
    auto *x = static_cast<Record *>(object_alloc(record_class()));
    x->r.p_type = type;
    x->r.p_type_enable = 1;
    x->r.p_longname = gensym(longname);
    x->r.p_shortname = gensym(longname);
    x->r.p_unitstyle = 10;
    x->r.p_exponent = 1;
    x->r.p_units = gensym("");
    x->r.p_info = gensym("");
    x->r.p_index = -1;
    x->initial_editable = 1;
    return x;
}

// The result points into the record and lives as long as the record does.
inline t_object *obj(Record *x) {
    return &x->r.p_ob;
}

} // namespace paramtest
