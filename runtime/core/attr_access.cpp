// attribute conveniences: typed and array access to attribute values, attributes made with a
// value, attributes of attributes, disabling and freezing, "@" creation arguments and per-class
// command tables.
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/attr_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_stringobj.h"
#include "vek_sysmem.h"

namespace {

// Values the array setters convert; more are cut.
constexpr t_atom_long kArrayAtomsMax = 256;

using command_fn = void *(*)(t_object *, t_symbol *, void *, void *, void *);
using enabler_fn = void *(*)(t_object *, t_symbol *);

// gensym turns a name into its shared symbol. Holding the results here means the names are looked
// up once instead of on every call below.
struct Syms {
    t_symbol *disabled = gensym("disabled");
    t_symbol *frozen = gensym("frozen");
    t_symbol *freezevalue = gensym("freezevalue");
    t_symbol *attr_setdisabled = gensym("attr_setdisabled");
    t_symbol *attr_freeze = gensym("attr_freeze");
    t_symbol *commandtab = gensym("commandtab");
    t_symbol *enablertab = gensym("enablertab");
    t_symbol *atomarray = gensym("atomarray");
};

// Building the table on first use, not as a global, keeps gensym out of static initialisation
// unless a caller runs there itself. C++ constructs the local static once even when threads race
// for it.
const Syms &syms() {
    static const Syms s;
    return s;
}

// The first atom of the value into *out; false when the read fails or gives none.
bool read_first(t_object *x, t_symbol *s, t_atom *out) {
    if (!x || !s) return false;
    // The pair describes one atom of the caller's storage, unlike the null pair in read_array, so
    // there is nothing to free. The ac > 0 test catches a read that succeeds on an empty value.
    t_atom_long ac = 1;
    t_atom *av = out;
    return object_attr_getvalueof(x, s, &ac, &av) == VEK_ERR_NONE && ac > 0;
}

t_errcode write_one(t_object *x, t_symbol *s, const t_atom &a) {
    if (!x || !s) return VEK_ERR_GENERIC;
    t_atom copy = a;
    return object_attr_setvalueof(x, s, 1, &copy);
}

// Reads the whole value, converts the first min(room, count) atoms with put; the count.
template <typename T, typename Put>
t_atom_long read_array(t_object *x, t_symbol *s, t_atom_long room, T *out, Put put) {
    if (!x || !s || !out) return 0;
    // From a zero count and a null pointer, the read supplies the buffer itself, which
    // sysmem_freeptr releases below.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // A failed read becomes a count of 0, so nothing is converted but the release below still
    // runs.
    if (object_attr_getvalueof(x, s, &ac, &av) != VEK_ERR_NONE) ac = 0;
    // room limits what is written, not what is returned: with room 3 and a value of 5 atoms, out
    // gets 3 elements and the result is 5.
    for (t_atom_long i = 0; i < std::min(room, ac); ++i)
        out[i] = put(av + i);
    sysmem_freeptr(av);
    return ac;
}

// Converts the values in a stack buffer and sends them in a single object_attr_setvalueof call;
// set is the per-type function that fills one atom.
template <typename T, typename Set>
t_errcode write_array(t_object *x, t_symbol *s, t_atom_long count, const T *in, Set set) {
    if (!x || !s || !in) return VEK_ERR_GENERIC;
    t_atom av[kArrayAtomsMax];
    // Keeps the loop inside av. A count of 300 sends the first 256 values without an error, and a
    // negative count sends a value of no atoms.
    t_atom_long n = std::clamp<t_atom_long>(count, 0, kArrayAtomsMax);
    for (t_atom_long i = 0; i < n; ++i)
        set(av + i, in[i]);
    return object_attr_setvalueof(x, s, n, av);
}

// Attributes held by this one object rather than by its class, or null when there is no such
// table.
t_hashtab *instance_table(t_object *x) {
    t_object *table = nullptr;
    object_obex_lookup(x, attr_syms().attributes, &table);
    return reinterpret_cast<t_hashtab *>(table);
}

t_object *attr_new_long(const char *name, t_symbol *type, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return attribute_new_atoms(name, type, 0, 1, &a);
}

// The null test must come before s_name is read. A value symbol that starts with '@' can't be told
// from a name, so it ends the values before it.
bool is_atname(const t_atom &a) {
    return a.a_type == ATOM_SYM && a.a_value.w_sym && a.a_value.w_sym->s_name[0] == '@';
}

// The index of the next "@" name at or after i, or argc.
t_atom_long next_atname(t_atom_long i, t_atom_long argc, const t_atom *argv) {
    // Callers depend on argc coming back when no name is left: it closes the last name's values
    // and ends their loops.
    while (i < argc && !is_atname(argv[i]))
        ++i;
    return i;
}

// Sends x a message with the attribute's name and the values, instead of calling
// object_attr_setvalueof. If the attribute is absent or its usercanset answers 0, an error is
// posted and the caller goes on to the next name.
void args_apply(t_object *x, t_symbol *name, t_atom_long ac, t_atom *av) {
    t_object *attr = object_attr_get(x, name);
    if (attr && static_cast<t_atom_long>(
                    reinterpret_cast<t_ptr_int>(object_method(attr, attr_syms().usercanset)))) {
        object_method(x, name, t_ptr_int{ac}, av);
        return;
    }
    error("%s: \"%s\" is not a valid attribute argument", object_classname(x)->s_name,
          name->s_name);
}

// A string object's atom as a symbol of its text; a null symbol as the empty one.
void atom_plain(t_atom *a) {
    if (atomisstring(a))
        atom_setsym(a, gensym(string_getptr(static_cast<t_string *>(atom_getobj(a)))));
    else if (a->a_type == ATOM_SYM && !a->a_value.w_sym)
        atom_setsym(a, attr_syms().empty);
}

// The attribute found on x is the one object_attr_setvalueof would find: it is set directly.
void dictionary_apply(t_object *x, t_dictionary *d, t_symbol *key) {
    // Keys that match no attribute are passed over silently, so a dictionary may hold unrelated
    // entries.
    t_object *attr = object_attr_get(x, key);
    if (!attr) return;
    t_atom value;
    if ((attr_flags(attr) & ATTR_IS_JUCEBOXSTATE) ||
        dictionary_getatom(d, key, &value) != VEK_ERR_NONE)
        return;
    // An array is spread into its atoms, so an entry of (1 2 3) sets a three-atom value. If the
    // attribute has a non-zero attribute of its own named atomarray, the array object goes through
    // below as one atom. A missing one reads as 0, so the array is spread.
    if (atomisatomarray(&value) && !object_attr_getlong(attr, syms().atomarray)) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(static_cast<t_atomarray *>(atom_getobj(&value)), &ac, &av);
        // Plain copies: the array keeps its own objects, which it frees with itself.
        std::vector<t_atom> plain(av, av + (av ? ac : 0));
        // Conversion works on the copies, so string objects inside the dictionary's own array stay
        // as they are.
        for (t_atom &a : plain)
            atom_plain(&a);
        attr_setfound(x, attr, key, static_cast<t_atom_long>(plain.size()), plain.data());
        return;
    }
    atom_plain(&value);
    attr_setfound(x, attr, key, 1, &value);
}

// Finds the class's table of this kind or makes it on first use. A new table that the class
// refuses is freed here, and the null result makes class_addcommand skip that entry.
t_hashtab *command_table(t_class *c, t_symbol *kind) {
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, kind));
    if (table) return table;
    table = hashtab_new(0);
    if (!table) return nullptr;
    if (class_extra_storeflags(c, kind, reinterpret_cast<t_object *>(table), 0) != VEK_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

// Without a table *fn is left as it was, which is why the callers below start from a null method.
// With a table, *fn is overwritten whatever the lookup returns, so the result code has to be
// checked too.
t_errcode command_lookup(t_object *x, t_symbol *kind, t_symbol *s, method *fn) {
    t_class *c = x ? object_class(x) : nullptr;
    auto *table = c ? static_cast<t_hashtab *>(class_extra_lookup(c, kind)) : nullptr;
    if (!table || !fn) return VEK_ERR_GENERIC;
    t_object *value = nullptr;
    t_errcode r = hashtab_lookup(table, s, &value);
    *fn = method_fromresult(value);
    return r;
}

} // namespace

// A failed read and a stored 0 look alike. That suits optional marks such as frozen, where absence
// means the same as 0.
t_atom_long object_attr_getlong(t_object *x, t_symbol *s) {
    t_atom a;
    return read_first(x, s, &a) ? atom_getlong(&a) : 0;
}

t_errcode object_attr_setlong(t_object *x, t_symbol *s, t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return write_one(x, s, a);
}

t_atom_float object_attr_getfloat(t_object *x, t_symbol *s) {
    t_atom a;
    return read_first(x, s, &a) ? atom_getfloat(&a) : 0;
}

t_errcode object_attr_setfloat(t_object *x, t_symbol *s, t_atom_float v) {
    t_atom a;
    atom_setfloat(&a, v);
    return write_one(x, s, a);
}

t_symbol *object_attr_getsym(t_object *x, t_symbol *s) {
    t_atom a;
    return read_first(x, s, &a) ? atom_getsym(&a) : nullptr;
}

t_errcode object_attr_setsym(t_object *x, t_symbol *s, t_symbol *v) {
    t_atom a;
    atom_setsym(&a, v);
    return write_one(x, s, a);
}

// Keeps the low 8 bits, so a stored 200 and a stored -56 come back as the same char.
char object_attr_getchar(t_object *x, t_symbol *s) {
    t_atom a;
    return read_first(x, s, &a) ? static_cast<char>(atom_getlong(&a) & 0xff) : 0;
}

// Going through signed char gives one result whether plain char is signed or not: byte 0xC8 is
// sent as -56. object_attr_setchar_array sends the same byte as 200.
t_errcode object_attr_setchar(t_object *x, t_symbol *s, char v) {
    t_atom a;
    atom_setlong(&a, static_cast<signed char>(v));
    return write_one(x, s, a);
}

t_object *object_attr_getobj(t_object *x, t_symbol *s) {
    t_atom a;
    return read_first(x, s, &a) ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
}

t_errcode object_attr_setobj(t_object *x, t_symbol *s, t_object *v) {
    t_atom a;
    atom_setobj(&a, v);
    return write_one(x, s, a);
}

// vals needs room for max elements, and those past the value's length are left untouched. A result
// above max tells the caller that its buffer was too small.
t_atom_long object_attr_getlong_array(t_object *x, t_symbol *s, t_atom_long max,
                                      t_atom_long *vals) {
    return read_array(x, s, max, vals, [](const t_atom *a) { return atom_getlong(a); });
}

t_atom_long object_attr_getchar_array(t_object *x, t_symbol *s, t_atom_long max,
                                      unsigned char *vals) {
    return read_array(x, s, max, vals, [](const t_atom *a) {
        return static_cast<unsigned char>(atom_getlong(a) & 0xff);
    });
}

t_atom_long object_attr_getfloat_array(t_object *x, t_symbol *s, t_atom_long max, float *vals) {
    return read_array(x, s, max, vals,
                      [](const t_atom *a) { return static_cast<float>(atom_getfloat(a)); });
}

t_atom_long object_attr_getdouble_array(t_object *x, t_symbol *s, t_atom_long max, double *vals) {
    return read_array(x, s, max, vals,
                      [](const t_atom *a) { return static_cast<double>(atom_getfloat(a)); });
}

t_atom_long object_attr_getsym_array(t_object *x, t_symbol *s, t_atom_long max, t_symbol **vals) {
    return read_array(x, s, max, vals, [](const t_atom *a) { return atom_getsym(a); });
}

t_errcode object_attr_setlong_array(t_object *x, t_symbol *s, t_atom_long count,
                                    const t_atom_long *vals) {
    return write_array(x, s, count, vals, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
}

t_errcode object_attr_setchar_array(t_object *x, t_symbol *s, t_atom_long count,
                                    const unsigned char *vals) {
    return write_array(x, s, count, vals, [](t_atom *a, unsigned char v) { atom_setlong(a, v); });
}

t_errcode object_attr_setfloat_array(t_object *x, t_symbol *s, t_atom_long count,
                                     const float *vals) {
    return write_array(x, s, count, vals, [](t_atom *a, float v) { atom_setfloat(a, v); });
}

t_errcode object_attr_setdouble_array(t_object *x, t_symbol *s, t_atom_long count,
                                      const double *vals) {
    // Values pass through float and keep about 7 significant digits: 0.1 is sent as roughly
    // 0.10000000149. The matching getter does not narrow this way.
    return write_array(x, s, count, vals,
                       [](t_atom *a, double v) { atom_setfloat(a, static_cast<float>(v)); });
}

t_errcode object_attr_setsym_array(t_object *x, t_symbol *s, t_atom_long count,
                                   t_symbol *const *vals) {
    return write_array(x, s, count, vals, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
}

// A symbol attribute given no atoms receives one empty symbol, so it starts with a value. Other
// types pass their zero count on unchanged. The local atom is declared outside the if because argv
// may point at it during the call.
t_object *attribute_new_atoms(const char *name, t_symbol *type, t_atom_long flags, t_atom_long argc,
                              t_atom *argv) {
    t_atom empty;
    if (type == attr_syms().symbol && argc <= 0) {
        atom_setsym(&empty, attr_syms().empty);
        argc = 1;
        argv = &empty;
    }
    return attr_plain_new(name, type, flags, argc, argv);
}

// Once added, the attribute is left to the class; if refused, it is freed here. The caller
// therefore has no attribute to release in either case, but argv remains its own.
t_errcode class_addattr_atoms(t_class *c, const char *name, t_symbol *type, t_atom_long flags,
                              t_atom_long argc, t_atom *argv) {
    t_object *attr = c ? attribute_new_atoms(name, type, flags, argc, argv) : nullptr;
    if (!attr) return VEK_ERR_GENERIC;
    if (class_addattr(c, attr) == VEK_ERR_NONE) return VEK_ERR_NONE;
    object_free(attr);
    return VEK_ERR_GENERIC;
}

t_errcode object_addattr_atoms(t_object *x, const char *name, t_symbol *type, t_atom_long flags,
                               t_atom_long argc, t_atom *argv) {
    t_object *attr = x ? attribute_new_atoms(name, type, flags, argc, argv) : nullptr;
    if (!attr) return VEK_ERR_GENERIC;
    if (object_addattr(x, attr) == VEK_ERR_NONE) return VEK_ERR_NONE;
    object_free(attr);
    return VEK_ERR_GENERIC;
}

// Gives x its own copy of an attribute it shares through its class, so that later changes to the
// attribute itself stay with x. A second call finds the copy and returns at once.
t_errcode object_attr_enforcelocal(t_object *x, t_symbol *s) {
    if (!x || !s) return VEK_ERR_GENERIC;
    t_hashtab *table = instance_table(x);
    t_object *own = nullptr;
    // The instance table is searched directly because object_attr_get can also return the class's
    // attribute, without showing which kind it found.
    if (table && hashtab_lookup(table, s, &own) == VEK_ERR_NONE && own) return VEK_ERR_NONE;
    t_object *attr = object_attr_get(x, s);
    auto *clone =
        attr ? static_cast<t_object *>(object_method(attr, attr_syms().object_clone)) : nullptr;
    if (!clone) {
        error("object_attr_enforcelocal: could not enforce %s in %s", s->s_name,
              object_classname(x)->s_name);
        return VEK_ERR_GENERIC;
    }
    t_errcode r = object_addattr(x, clone);
    if (r != VEK_ERR_NONE) object_free(clone);
    return r;
}

// The local copy must come before object_attr_get, or attr could land on the class's attribute and
// appear in other instances. On failure attr is not freed here; object_attr_addattr_atoms and the
// other callers do that.
t_errcode object_attr_addattr(t_object *x, t_symbol *s, t_object *attr) {
    if (!attr || object_attr_enforcelocal(x, s) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    t_object *own = object_attr_get(x, s);
    return own ? object_addattr(own, attr) : VEK_ERR_GENERIC;
}

t_object *object_attr_attr_get(t_object *x, t_symbol *s, t_symbol *attrname) {
    t_object *attr = object_attr_get(x, s);
    return attr ? object_attr_get(attr, attrname) : nullptr;
}

// Acts on whichever attribute object_attr_get finds and makes no local copy. If that is the
// class's attribute the change is shared; calling object_attr_enforcelocal first confines it to x.
t_errcode object_attr_attr_setvalueof(t_object *x, t_symbol *s, t_symbol *attrname,
                                      t_atom_long argc, t_atom *argv) {
    t_object *attr = object_attr_get(x, s);
    return attr ? object_attr_setvalueof(attr, attrname, argc, argv) : VEK_ERR_GENERIC;
}

t_errcode object_attr_attr_getvalueof(t_object *x, t_symbol *s, t_symbol *attrname,
                                      t_atom_long *argc, t_atom **argv) {
    t_object *attr = object_attr_get(x, s);
    return attr ? object_attr_getvalueof(attr, attrname, argc, argv) : VEK_ERR_GENERIC;
}

t_atom_long object_attr_attr_getlong(t_object *x, t_symbol *s, t_symbol *attrname) {
    t_object *attr = object_attr_get(x, s);
    return attr ? object_attr_getlong(attr, attrname) : 0;
}

t_errcode object_attr_addattr_atoms(t_object *x, t_symbol *s, const char *name, t_symbol *type,
                                    t_atom_long flags, t_atom_long argc, t_atom *argv) {
    t_object *attr = attribute_new_atoms(name, type, flags, argc, argv);
    if (!attr) return VEK_ERR_GENERIC;
    if (object_attr_addattr(x, s, attr) == VEK_ERR_NONE) return VEK_ERR_NONE;
    object_free(attr);
    return VEK_ERR_GENERIC;
}

// Extends the attribute held by the class itself, which instances without their own copy share. A
// class with no attribute table, or without s in it, gives VEK_ERR_GENERIC, and attr then stays
// with the caller.
t_errcode class_attr_addattr(t_class *c, t_symbol *s, t_object *attr) {
    t_object *own = nullptr;
    if (!c || !attr || !c->c_attributes ||
        hashtab_lookup(c->c_attributes, s, &own) != VEK_ERR_NONE || !own)
        return VEK_ERR_GENERIC;
    return object_addattr(own, attr);
}

t_object *class_attr_attr_get(t_class *c, t_symbol *s, t_symbol *attrname) {
    t_object *attr = class_attr_get(c, s);
    return attr ? object_attr_get(attr, attrname) : nullptr;
}

t_errcode class_attr_attr_setvalueof(t_class *c, t_symbol *s, t_symbol *attrname, t_atom_long argc,
                                     t_atom *argv) {
    t_object *attr = class_attr_get(c, s);
    return attr ? object_attr_setvalueof(attr, attrname, argc, argv) : VEK_ERR_GENERIC;
}

t_errcode class_attr_attr_getvalueof(t_class *c, t_symbol *s, t_symbol *attrname, t_atom_long *argc,
                                     t_atom **argv) {
    t_object *attr = class_attr_get(c, s);
    return attr ? object_attr_getvalueof(attr, attrname, argc, argv) : VEK_ERR_GENERIC;
}

// attrname picks the existing class attribute and name is the one being made. Both are C strings,
// so the compiler won't notice if they are swapped.
t_errcode class_attr_addattr_atoms(t_class *c, const char *attrname, const char *name,
                                   t_symbol *type, t_atom_long flags, t_atom_long argc,
                                   t_atom *argv) {
    t_object *attr = attribute_new_atoms(name, type, flags, argc, argv);
    if (!attr) return VEK_ERR_GENERIC;
    if (class_attr_addattr(c, gensym(attrname ? attrname : ""), attr) == VEK_ERR_NONE)
        return VEK_ERR_NONE;
    object_free(attr);
    return VEK_ERR_GENERIC;
}

t_errcode object_attr_setdisabled(t_object *x, t_symbol *s, t_atom_long state) {
    t_object *attr = object_attr_get(x, s);
    if (!attr) return VEK_ERR_GENERIC;
    // An existing mark is updated in place. The first use creates it through object_attr_addattr,
    // which also gives x its own copy of s.
    if (object_attr_get(attr, syms().disabled)) {
        object_attr_setlong(attr, syms().disabled, state);
    } else {
        t_object *disabled = attr_new_long("disabled", attr_syms().char_, state);
        if (disabled && object_attr_addattr(x, s, disabled) != VEK_ERR_NONE) object_free(disabled);
    }
    // s is looked up again because the branch above may have put a clone in place of the shared
    // attribute that attr points to.
    object_notify(x, syms().attr_setdisabled, object_attr_get(x, s));
    return VEK_ERR_NONE;
}

// Keeps a snapshot of the value beside the attribute. Freezing at 7 records 7; if s later becomes
// 9, object_attr_getfrozenvalueof still gives 7 until state 0 clears the mark.
t_errcode object_attr_freeze(t_object *x, t_symbol *s, t_atom_long state) {
    t_object *attr = object_attr_get(x, s);
    if (!attr) return VEK_ERR_GENERIC;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(x, s, &ac, &av);
    t_errcode r = VEK_ERR_NONE;
    if (object_attr_get(attr, syms().frozen)) {
        object_attr_setlong(attr, syms().frozen, state);
        // Freezing again takes a new snapshot. Unfreezing leaves the old one stored, and it is
        // ignored while frozen is 0.
        if (state) object_attr_setvalueof(attr, syms().freezevalue, ac, av);
    } else if (!state) {
        // Unfreezing an attribute that has no frozen mark is an error and sends no notification.
        r = VEK_ERR_GENERIC;
    } else {
        t_object *value = attribute_new_atoms("freezevalue", attr_syms().atom, 0, ac, av);
        if (value && object_attr_addattr(x, s, value) != VEK_ERR_NONE) object_free(value);
        t_object *frozen = attr_new_long("frozen", attr_syms().char_, state);
        if (frozen && object_attr_addattr(x, s, frozen) != VEK_ERR_NONE) object_free(frozen);
    }
    sysmem_freeptr(av);
    if (r == VEK_ERR_NONE) object_notify(x, syms().attr_freeze, object_attr_get(x, s));
    return r;
}

// For an attribute that isn't frozen, frozenonly decides between an error and the live value. A
// missing s takes the same path.
t_errcode object_attr_getfrozenvalueof(t_object *x, t_symbol *s, t_atom_long frozenonly,
                                       t_atom_long *argc, t_atom **argv) {
    t_object *attr = object_attr_get(x, s);
    if (attr && object_attr_getlong(attr, syms().frozen))
        return object_attr_getvalueof(attr, syms().freezevalue, argc, argv);
    if (frozenonly) return VEK_ERR_GENERIC;
    return object_attr_getvalueof(x, s, argc, argv);
}

// Counts the ordinary arguments ahead of the first name: 2 for (3 4 @size 5). Without a name, or
// with a null av, the result is ac.
t_atom_long attr_args_offset(short ac, t_atom *av) {
    return av ? next_atname(0, ac, av) : ac;
}

// For (5 @size 10 20 @mode 1), i starts at 1 and the next name is at 4, so size gets 2 atoms; mode
// then gets 1 and i ends at 6. Atoms before the first name are skipped.
void attr_args_process(void *x, short ac, t_atom *av) {
    auto *o = static_cast<t_object *>(x);
    if (!o || !av) return;
    t_atom_long i = next_atname(0, ac, av);
    // Needs at least one atom after the name, so a name in last place is not applied. A name
    // directly followed by another name is applied with a count of 0.
    while (i + 1 < ac) {
        t_symbol *name = gensym(av[i].a_value.w_sym->s_name + 1);
        t_atom_long end = next_atname(i + 1, ac, av);
        args_apply(o, name, end - i - 1, av + i + 1);
        i = end;
    }
}

// Splits the arguments as attr_args_process does, but stores them in d without touching an object;
// attr_dictionary_process can apply them later.
t_errcode attr_args_dictionary(struct dictionary *d, short ac, t_atom *av) {
    if (!d || !av) return VEK_ERR_GENERIC;
    t_atom_long i = next_atname(0, ac, av);
    while (i < ac) {
        t_symbol *name = gensym(av[i].a_value.w_sym->s_name + 1);
        t_atom_long end = next_atname(i + 1, ac, av);
        t_atom_long n = end - i - 1;
        // One value is stored as a plain atom and several as an atomarray. A name without values
        // leaves no entry.
        if (n == 1) dictionary_appendatom(d, name, av + i + 1);
        if (n > 1) {
            t_atomarray *array = atomarray_new(n, av + i + 1);
            if (array) {
                atomarray_flags(array, 1);
                dictionary_appendatomarray(d, name, array);
            }
        }
        i = end;
    }
    return VEK_ERR_NONE;
}

t_errcode attr_dictionary_process(void *x, struct dictionary *d) {
    auto *o = static_cast<t_object *>(x);
    if (!o || !d) return VEK_ERR_GENERIC;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    // Keys are applied in the order this call returns them, which matters when setting one
    // attribute affects another.
    if (dictionary_getkeys_ordered(d, &n, &keys) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    for (t_atom_long i = 0; i < n; ++i)
        dictionary_apply(o, d, keys[i]);
    dictionary_freekeys(d, n, keys);
    return VEK_ERR_NONE;
}

// Puts cmd in the command table and enabler, if given, in the enabler table, then adds a method
// named s that runs m, or cmd when m is null. The command can thus be reached by lookup or as a
// message.
t_errcode class_addcommand(t_class *c, method cmd, method enabler, method m, const char *s) {
    if (!c || !s) return VEK_ERR_INVALID_PTR;
    t_symbol *name = gensym(s);
    if (t_hashtab *commands = command_table(c, syms().commandtab))
        hashtab_storeflags(commands, name, method_asthing(cmd), 1);
    if (enabler)
        if (t_hashtab *enablers = command_table(c, syms().enablertab))
            hashtab_storeflags(enablers, name, method_asthing(enabler), 1);
    class_addmethod(c, m ? m : cmd, s, ATOM_LISTRESULT, 0);
    return VEK_ERR_NONE;
}

t_errcode object_getcommand(t_object *x, t_symbol *s, method *fn) {
    return command_lookup(x, syms().commandtab, s, fn);
}

t_errcode object_getenabler(t_object *x, t_symbol *s, method *fn) {
    return command_lookup(x, syms().enablertab, s, fn);
}

// Gives 0 both when the enabler says no and when there is no enabler; object_updatecommand tells
// the two apart.
t_atom_long object_commandenabled(t_object *x, t_symbol *s) {
    method fn = nullptr;
    if (object_getenabler(x, s, &fn) != VEK_ERR_NONE || !fn) return 0;
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(method_as<enabler_fn>(fn)(x, s)));
}

// A command without an enabler counts as on here. x is tested separately because the lookup also
// fails for a null object, which would otherwise pass for a missing enabler.
void *object_updatecommand(t_object *x, t_symbol *s, t_atom_long *state) {
    method fn = nullptr;
    const bool has = object_getenabler(x, s, &fn) == VEK_ERR_NONE && fn;
    const bool on = x && (!has || object_commandenabled(x, s) != 0);
    if (state) *state = on ? 1 : 0;
    return on ? x : nullptr;
}

// Does not ask the enabler, so a caller that cares must check first. Null means either that no
// command was found or that the command returned null.
void *object_handlecommand(t_object *x, t_symbol *s, void *a, void *b, void *c) {
    method fn = nullptr;
    if (object_getcommand(x, s, &fn) != VEK_ERR_NONE || !fn) return nullptr;
    return method_as<command_fn>(fn)(x, s, a, b, c);
}
