// parameter registration: the name table and record table of a top patcher, the hub made on
// demand, and "loadfn", which registers a record under a unique long name, takes over the
// settings of a record whose owner is gone and applies the initial value.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// The quotation marks are part of the symbol itself, so param_name_table finds a table only under
// exactly this spelling.
t_symbol *quoted_namespace() {
    return S("\"parameter\"");
}

t_object *extra(t_object *x, const char *key) {
    t_object *v = nullptr;
    if (x) object_obex_lookup(x, S(key), &v);
    return v;
}

// Reads the name table, which maps a long name to its record. A null result means there is no
// table or the name is free.
t_param_object *held(t_hashtab *names, t_symbol *name) {
    t_object *v = nullptr;
    if (names) hashtab_lookup(names, name, &v);
    return reinterpret_cast<t_param_object *>(v);
}

// Both states make a name available again, but param_loadfn passes settings on only from a record
// whose owner was freed, not from one whose owner was replaced.
bool owner_gone(const t_param_object *r) {
    return r->p_bogus == PARAM_BOGUS_OWNER_FREED || r->p_bogus == PARAM_BOGUS_OWNER_REPLACED;
}

// Takes r out of both tables without freeing it. The name entry goes only if it still leads to r,
// since another record may have been stored under that name meanwhile. The record table is keyed
// by the record's address, cast to a symbol pointer.
void forget(t_hashtab *names, t_hashtab *records, t_param_object *r) {
    if (names && held(names, r->p_longname) == r) hashtab_chuckkey(names, r->p_longname);
    if (records) hashtab_chuckkey(records, reinterpret_cast<t_symbol *>(r));
}

// 300 bytes are enough because unique_name cuts the base to 255 characters, leaving room for the
// brackets and the digits of any long.
t_symbol *indexed(const std::string &base, long n) {
    char text[300];
    std::snprintf(text, sizeof text, "%s[%ld]", base.c_str(), n);
    return S(text);
}

// A free name for base[N]: a bisection over N (null when this record already holds one).
t_symbol *unique_name(t_param_object *x, t_hashtab *names, t_hashtab *records, t_symbol *name) {
    // Only the part before the first bracket counts, so "gain[3]" competes as "gain" and never
    // grows into "gain[3][1]".
    std::string base(name->s_name);
    base = base.substr(0, base.find('['));
    if (base.size() > 255) base.resize(255);
    long lo = 1;
    long hi = static_cast<long>(hashtab_getsize(names)) + 10;
    long chosen = 1;
    // With two names in the table and no "gain[N]", hi is 12 and the probes are 7, 4, 2 and 1,
    // giving "gain[1]". If 1 is taken, lo and hi both become 2, 2 is probed again and "gain[2]"
    // results. The search treats the used numbers as one run from 1, so with gaps the result is
    // free but not always the lowest.
    for (;;) {
        long n = static_cast<long>(static_cast<double>(lo + hi) * 0.5 + 0.5);
        t_symbol *candidate = indexed(base, n);
        t_param_object *r = held(names, candidate);
        if (r == x) return nullptr;
        // After a taken number the loop goes on even when lo has passed hi, widening the range as
        // needed. It can therefore end only on a number found free.
        if (r && !owner_gone(r)) {
            if (lo >= hi) hi = lo + 1;
            lo = n + 1;
            continue;
        }
        // An abandoned record does not block its number: it leaves both tables and the number
        // counts as free.
        if (r) {
            if (records) hashtab_chuckkey(records, reinterpret_cast<t_symbol *>(r));
            hashtab_delete(names, candidate);
        }
        chosen = n;
        hi = n - 1;
        if (lo > hi) break;
    }
    return indexed(base, chosen);
}

// Replaces the array *dst, which must be null or come from sysmem, and must not be src because it
// is freed first. The count stays 0 when there is nothing to copy or the allocation fails, so
// pointer and count always agree. The atoms are copied flat.
void copy_atoms(t_atom **dst, t_atom_long *dstc, const t_atom *src, t_atom_long n) {
    sysmem_freeptr(*dst);
    *dst = nullptr;
    *dstc = 0;
    if (n < 1 || !src) return;
    *dst = static_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_size>(n) * sizeof(t_atom)));
    if (!*dst) return;
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(t_atom));
    *dstc = n;
}

t_atomarray *cloned(t_atomarray *a) {
    return a ? atomarray_clone(a) : nullptr;
}

// The settings of a record whose owner is gone, taken over by its successor.
void inherit(t_param_object *x, const t_param_object *old) {
    // Identity, automation and assignment settings pass over in every case, whatever patcher the
    // old record was in.
    x->p_order = old->p_order;
    x->p_longname = old->p_longname;
    x->p_shortname = old->p_shortname;
    x->p_index = old->p_index;
    x->p_automation_state = old->p_automation_state;
    x->p_dirty = old->p_dirty;
    x->p_assignment_text_midi = old->p_assignment_text_midi;
    x->p_assignment_text_key = old->p_assignment_text_key;
    x->p_assignment_text_macro = old->p_assignment_text_macro;
    x->p_learning_mode = old->p_learning_mode;
    x->p_fileref_path = old->p_fileref_path;
    x->p_fileref_displaypath = old->p_fileref_displaypath;
    x->p_fileref_displayname = old->p_fileref_displayname;
    // The flag was set when the old record registered. If it is set, type, range, initial value
    // and the rest stay as x has them.
    if (!old->p_in_file_patcher) {
        x->p_type = old->p_type;
        x->p_type_enable = old->p_type_enable;
        x->p_range_min = old->p_range_min;
        x->p_range_duz = old->p_range_duz;
        // The items are copied and the arrays below cloned, not shared, because param_loadfn frees
        // the old record once the takeover is done.
        copy_atoms(&x->p_enum_items, &x->p_enum_count, old->p_enum_items, old->p_enum_count);
        x->p_lin_min = old->p_lin_min;
        x->p_lin_duz = old->p_lin_duz;
        x->p_modmode = old->p_modmode;
        x->p_mod_min = old->p_mod_min;
        x->p_mod_duz = old->p_mod_duz;
        x->p_initial_enable = old->p_initial_enable;
        if (x->p_initial) object_free(x->p_initial);
        x->p_initial = cloned(old->p_initial);
        x->p_hub_mark = old->p_hub_mark;
        x->p_unitstyle = old->p_unitstyle;
        x->p_exponent = old->p_exponent;
        x->p_steps = old->p_steps;
        x->p_speedlim = old->p_speedlim;
        x->p_defer = old->p_defer;
        x->p_units = old->p_units;
        x->p_info = old->p_info;
        x->p_annotation_name = old->p_annotation_name;
        x->p_visibility = old->p_visibility;
        if (x->p_stored_value) object_free(x->p_stored_value);
        x->p_stored_value = cloned(old->p_stored_value);
    }
    x->p_loaded = 1;
}

// Walks outward from the patcher through the enclosing box, or the parent patcher where there is
// no box. The top patcher ends the walk untested, so a parameter directly inside it gives false
// even if the top patcher has a file path.
bool in_file_patcher(t_object *patcher, t_object *top) {
    for (t_object *p = patcher; p && p != top;) {
        t_symbol *path = object_attr_getsym(p, S("filepath"));
        if (path && path != S("")) return true;
        t_object *box = object_attr_getobj(p, S("box"));
        p = box ? object_attr_getobj(box, S("patcher")) : object_attr_getobj(p, S("parentpatcher"));
    }
    return false;
}

t_object *device_of(t_object *top) {
    return extra(top, "##plugdevice##");
}

// The hub's answer for the owner's box path: long name, short name and order.
struct Names {
    t_symbol *longname = nullptr;
    t_symbol *shortname = nullptr;
    // Tells an order of 0 given by the hub from no order at all.
    bool has_order = false;
    t_atom_long order = 0;
};

Names names_for_boxpath(t_param_object *x, t_object *hub) {
    Names names;
    t_object *box = extra(x->p_owner, "#B");
    t_symbol *path = box ? parameter_patcher_hooks().boxpath(box) : S("");
    // A box without a path names no saved parameter.
    auto *answer =
        hub && path != S("")
            ? static_cast<t_atomarray *>(object_method(hub, S("getnamesforboxpath"), path))
            : nullptr;
    // The names stay null here, which makes param_loadfn fall back on the record's own names.
    if (!answer) return names;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(answer, &ac, &av);
    // Two atoms are long and short name, a third is the order. An answer of another length is
    // dropped and leaves the names null.
    if (ac == 2 || ac == 3) {
        names.longname = atom_getsym(&av[0]);
        names.shortname = atom_getsym(&av[1]);
        if (ac == 3) {
            names.has_order = true;
            names.order = atom_getlong(&av[2]);
        }
    }
    // The atoms belong to the answer, so they are read before it is freed; the symbols taken from
    // them stay valid.
    object_free(answer);
    return names;
}

// Outside a device an enabled initial value is applied at once. Inside one, as long as the hub has
// not gathered, only a hidden parameter gets it here.
void apply_initial(t_param_object *x, t_object *top, t_object *hub) {
    if (!x->p_initial || !x->p_initial_enable) return;
    bool plugged = device_of(top) != nullptr;
    bool gathered = hub && object_method(hub, S("has_gathered")) != nullptr;
    if (plugged && !gathered && x->p_visibility != PARAM_VISIBILITY_HIDDEN) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(x->p_initial, &ac, &av);
    object_attr_setvalueof(&x->p_ob, S("parameter_mval"), ac, av);
}

} // namespace

// The name is built from the patcher's address, so the same patcher always leads to the same
// symbol: address 0x1A2B0 gives "__parameter_1A2B0".
t_symbol *param_table_name(t_object *toppatcher) {
    char text[64];
    std::snprintf(text, sizeof text, "__parameter_%lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(toppatcher)));
    return S(text);
}

t_hashtab *param_name_table(t_symbol *tablename) {
    return static_cast<t_hashtab *>(object_findregistered(quoted_namespace(), tablename));
}

// The record table has no registration of its own: it hangs on s_thing of the symbol under which
// the name table is registered. It maps a record's address to its long name.
t_hashtab *param_record_table(t_symbol *tablename) {
    return reinterpret_cast<t_hashtab *>(tablename->s_thing);
}

// With create at 0 this only looks the hub up. Otherwise a missing hub is made and stored on the
// top patcher; null still comes back if it can't be made, and callers must allow for that.
t_object *param_hub_get(t_object *toppatcher, t_atom_long create) {
    if (!toppatcher) return nullptr;
    t_object *hub = extra(toppatcher, "_parameter_hub");
    if (hub || !create) return hub;
    t_symbol *name = param_table_name(toppatcher);
    // Both tables are made together, so testing one covers both. They are in place before the hub
    // is created.
    if (!param_name_table(name)) {
        t_hashtab *names = hashtab_new(0);
        object_register(quoted_namespace(), name, names);
        object_obex_storeflags(toppatcher, S("_parameter_hash"), &names->h_ob, 0);
        name->s_thing = &hashtab_new(0)->h_ob;
    }
    hub = static_cast<t_object *>(object_new(S("nobox"), S("param_hub"), toppatcher));
    if (hub) object_obex_storeflags(toppatcher, S("_parameter_hub"), hub, 0);
    return hub;
}

// Finds the top patcher, binds the record to it, settles a long name, enters the record in both
// tables and only then applies values. It may be called again: a loaded record whose top patcher
// is unchanged returns early, while one that has moved is attached and registered anew.
void param_loadfn(t_param_object *x) {
    t_object *patcher = extra(x->p_owner, "#P");
    if (!patcher) patcher = x->p_patcher;
    t_object *top = patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
    if (!top) top = patcher;
    if (top && x->p_table_name == S("")) x->p_table_name = param_table_name(top);
    // An inactive record is passed over unless it was loaded before.
    if (!top || (x->p_bogus != PARAM_BOGUS_ACTIVE && !x->p_loaded)) return;
    if (top != x->p_patcher) {
        if (x->p_patcher) object_detach_byptr(x, x->p_patcher);
        object_attach_byptr_register(x, top, S("nobox"));
        x->p_patcher = top;
    } else if (x->p_loaded) {
        return;
    }
    t_object *hub = param_hub_get(top, 1);
    if (!hub) cpost("missing phub in loadfn\n");
    // The clock is remade because the scheduler may differ under the new top patcher. The hub's
    // scheduler is preferred to the record's own "#S".
    if (x->p_output_clock) object_free(x->p_output_clock);
    auto *sched = hub ? static_cast<t_scheduler *>(object_method(hub, S("getscheduler"))) : nullptr;
    if (!sched) sched = reinterpret_cast<t_scheduler *>(extra(&x->p_ob, "#S"));
    x->p_output_clock = param_output_clock_new(x, sched);
    t_symbol *tablename = param_table_name(top);
    t_hashtab *names = param_name_table(tablename);
    t_hashtab *records = param_record_table(tablename);
    if (!names) cpost("missing htab in loadfn\n");
    if (!records) cpost("missing rtab in loadfn\n");
    Names given = names_for_boxpath(x, hub);
    // A name the hub keeps for this box path wins over the record's own.
    t_symbol *name = given.longname && given.longname != S("") ? given.longname : x->p_longname;
    // A nameless record takes its box's varname, or else a unique name made from the owner's
    // class.
    if (name == S("") && x->p_owner) {
        t_object *box = extra(x->p_owner, "#B");
        t_symbol *varname = box ? object_attr_getsym(box, S("varname")) : nullptr;
        name = varname && varname != S("")
                   ? varname
                   : parameter_patcher_hooks().uniqueboxname(top, object_classname(x->p_owner));
        x->p_longname = name;
    }
    // A record without an owner or a name has nothing to register under.
    if (name == S("") || !names) return;
    t_param_object *old = nullptr;
    t_param_object *found = held(names, name);
    // The record already holds this name, so nothing below needs to run again.
    if (found == x) {
        x->p_loaded = 1;
        return;
    }
    // The name belongs to an abandoned record: x takes its place and the owner is pointed at x.
    // The old record is kept until the hub has swapped it for x further down.
    if (found && owner_gone(found)) {
        forget(names, records, found);
        if (found->p_bogus == PARAM_BOGUS_OWNER_FREED) inherit(x, found);
        x->p_bogus = PARAM_BOGUS_ACTIVE;
        found->p_table_name = S("");
        if (x->p_owner) object_obex_storeflags(x->p_owner, S("_parameter"), &x->p_ob, 2);
        old = found;
    } else if (found) {
        // A live record has the name, so x gets an indexed one. Null means that x already holds
        // such a name.
        name = unique_name(x, names, records, name);
        if (!name) return;
    }
    // If x was registered under another name, that entry has to go now: forget finds it through
    // p_longname, which is overwritten next.
    if (!old) {
        t_symbol *before = nullptr;
        if (records)
            hashtab_lookup(records, reinterpret_cast<t_symbol *>(x),
                           reinterpret_cast<t_object **>(&before));
        if (before && before != name) forget(names, records, x);
    }
    x->p_longname = name;
    if (given.shortname && given.shortname != S("")) x->p_shortname = given.shortname;
    if (x->p_shortname == S("")) x->p_shortname = x->p_longname;
    if (given.has_order && given.order != x->p_order) x->p_order = given.order;
    x->p_in_file_patcher = in_file_patcher(extra(x->p_owner, "#P"), top) ? 1 : 0;
    hashtab_storeflags(names, name, &x->p_ob, 0);
    // The value is the long name, which the lookup above reads back when the record is loaded
    // again.
    if (records)
        hashtab_storeflags(records, reinterpret_cast<t_symbol *>(x),
                           reinterpret_cast<t_object *>(name), 2);
    // The hub must exchange old for x before old is freed, or it would be left with a dangling
    // pointer.
    if (old) {
        if (hub) object_method(hub, S("substitute_curdata"), old, x);
        object_free(old);
    }
    x->p_loaded = 1;
    // The linear value is set again because type and range may have just been inherited. The
    // initial value follows, so where it applies it has the last word.
    if (param_is_numeric(x)) param_set_linear(x, x->p_lin_value);
    apply_initial(x, top, hub);
    t_object *device = device_of(top);
    if (x->p_index >= 0 && device) {
        auto state = reinterpret_cast<t_ptr_int>(
            object_method(device, S("getparameterstate"), static_cast<t_ptr_int>(x->p_index)));
        object_attr_setlong(&x->p_ob, S("parameter_automation_state"),
                            static_cast<t_atom_long>(state));
    }
}
