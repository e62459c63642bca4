// parameter record: the class "param_object" that mirrors an object's published value and
// carries its parameter settings; its creation, notifications, freeing and attributes.
#include <cstring>
#include <limits>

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

// Creates, frees and keeps in step the record that stands beside an owner object.
// param_object_initclass builds the class once and keeps it in the pointer below, which record_new
// allocates from, so it has to run before a record is made. record_new links the record to owner
// and patcher and creates its deferred load and output work. After that, record_notify receives
// what owner, box and patcher report and passes it to owner_freed, owner_modified or param_loadfn.
// A record can outlive its owner: owner_freed clears the link, and record_free later copes without
// one.
t_class *g_recordclass = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

// The owner's patcher (its extras "#P").
t_object *patcher_of(t_object *owner) {
    t_object *p = nullptr;
    if (owner) object_obex_lookup(owner, S("#P"), &p);
    return p;
}

void *record_new(t_object *owner) {
    auto *x = static_cast<t_param_object *>(object_alloc(g_recordclass));
    if (!x) return nullptr;
    t_symbol *empty = S("");
    x->p_owner = owner;
    x->p_index = -1;
    // Symbol fields start as the empty symbol, not null, because later code compares against it:
    // record_free takes an empty p_table_name to mean there are no tables to leave.
    x->p_longname = x->p_shortname = x->p_units = x->p_info = empty;
    x->p_table_name = x->p_annotation_name = x->p_saved_boxpath = empty;
    x->p_assignment_text_midi = x->p_assignment_text_key = x->p_assignment_text_macro = empty;
    x->p_fileref_path = x->p_fileref_displaypath = x->p_fileref_displayname = empty;
    // These fields hold upper ends, not widths: mmax_get hands out p_range_duz unchanged as the
    // maximum.
    x->p_range_duz = x->p_lin_duz = x->p_mod_duz = 127;
    x->p_unitstyle = 10;
    x->p_exponent = 1.0;
    x->p_speedlim = 1.0;
    x->p_hub_flag = 1;
    // Never output yet: the first output is never held back by the speed limit.
    x->p_last_output = std::numeric_limits<double>::lowest();
    if (owner) {
        t_object *sched = nullptr;
        object_obex_lookup(owner, S("#S"), &sched);
        if (sched) object_obex_storeflags(x, S("#S"), sched, 2);
    }
    // Registered before the attach calls below, because an object must be registered before others
    // can attach to it.
    object_register(S("nobox"), symbol_unique(), x);
    if (owner) object_attach_byptr(owner, x);
    if (t_object *patcher = patcher_of(owner)) {
        object_attach_byptr_register(x, patcher, S("nobox"));
        x->p_patcher = patcher;
    }
    x->p_load_qelem = qelem_new(x, as_method(param_loadfn));
    x->p_output_qelem =
        qelem_new(x, as_method(+[](t_param_object *r) { param_output_step(r, true); }));
    critical_new(&x->p_lock);
    return x;
}

void record_free(t_param_object *x) {
    // Clock and output qelem go first, so no pending output step runs on a record that is partly
    // taken apart.
    if (x->p_output_clock) object_free(x->p_output_clock);
    if (x->p_output_qelem) qelem_free(x->p_output_qelem);
    // Skipped when owner_freed has already run: it did the detaching itself and set p_owner to
    // null.
    if (t_object *owner = x->p_owner) {
        object_detach_byptr(owner, x);
        object_detach_byptr(x, owner);
        // The owner's slot is emptied only if it still points here, so a record that has since
        // taken the slot stays reachable.
        if (param_record_of(owner) == x) object_obex_chuck(owner, S("_parameter"));
    }
    if (x->p_patcher) object_detach_byptr(x, x->p_patcher);
    object_unregister(x);
    if (x->p_load_qelem) qelem_free(x->p_load_qelem);
    sysmem_freeptr(x->p_enum_items);
    if (x->p_initial) object_free(x->p_initial);
    if (x->p_table_name != S("")) {
        if (t_hashtab *names = param_name_table(x->p_table_name)) {
            t_object *held = nullptr;
            hashtab_lookup(names, x->p_longname, &held);
            // The name table is keyed by long name, so another record may hold the entry by now;
            // it is removed only when it is this one.
            if (held == &x->p_ob) hashtab_chuckkey(names, x->p_longname);
        }
        // This table uses the record's own address as the key, so no check of the holder is
        // needed.
        if (t_hashtab *records = param_record_table(x->p_table_name))
            hashtab_chuckkey(records, reinterpret_cast<t_symbol *>(x));
    }
    if (x->p_stored_value) object_free(x->p_stored_value);
    critical_free(x->p_lock);
}

// Sets a setting through the owner's "valueof" sub-attribute of that name when the owner has
// the attribute, else through the record's own attribute.
void owner_sub_set(t_param_object *x, t_symbol *name, t_atom_long argc, t_atom *argv) {
    if (x->p_owner && object_attr_get(x->p_owner, S("valueof")))
        object_attr_attr_setvalueof(x->p_owner, S("valueof"), name, argc, argv);
    else
        object_attr_setvalueof(&x->p_ob, name, argc, argv);
}

// The order matters: the patcher, the replacing state and the box path can be reached only through
// the owner, so they are read before p_owner is cleared. The record itself is kept, with the saved
// path and a bogus code telling whether the owner was replaced or simply freed.
void owner_freed(t_param_object *x) {
    t_object *owner = x->p_owner;
    object_detach_byptr(x, owner);
    object_detach_byptr(owner, x);
    t_object *patcher = patcher_of(owner);
    t_atom_long bogus = patcher && parameter_patcher_hooks().replacing(patcher)
                            ? PARAM_BOGUS_OWNER_REPLACED
                            : PARAM_BOGUS_OWNER_FREED;
    t_object *box = nullptr;
    object_obex_lookup(owner, S("#B"), &box);
    x->p_saved_boxpath = box ? parameter_patcher_hooks().boxpath(box) : S("");
    x->p_owner = nullptr;
    x->p_valueof_attr = nullptr;
    // Set through the attribute rather than the field, so that objects attached to the record hear
    // of it.
    object_attr_setlong(&x->p_ob, S("parameter_bogus"), bogus);
}

void owner_modified(t_param_object *x) {
    bool numeric = x->p_type <= PARAM_TYPE_ENUM;
    // Numeric types are stored here just when their visibility is STORED, blobs unless HIDDEN. An
    // automated float therefore skips this block and goes straight to the notifications below.
    if ((numeric && x->p_visibility == PARAM_VISIBILITY_STORED) ||
        (x->p_type == PARAM_TYPE_BLOB && x->p_visibility != PARAM_VISIBILITY_HIDDEN)) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // With a null av the owner allocates the atoms, and the caller has to release them
        // afterwards.
        if (object_getvalueof(x->p_owner, &ac, &av) == 0) param_store_value(x, ac, av);
        sysmem_freeptr(av);
    }
    // The old flag is put back instead of 0, so a nested call does not clear it while an outer one
    // is still notifying.
    char was = x->p_from_owner;
    x->p_from_owner = 1;
    param_touch(x, "parameter_lval");
    param_touch(x, "parameter_mval");
    x->p_from_owner = was;
}

void *record_notify(t_param_object *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    if (msg == S("free")) {
        if (x->p_owner && sender == x->p_owner)
            owner_freed(x);
        else if (x->p_patcher && sender == x->p_patcher) {
            object_detach_byptr(x, x->p_patcher);
            x->p_patcher = nullptr;
        }
    } else if (msg == S("loadbang_parameter") || msg == S("imbed")) {
        param_loadfn(x);
    } else if (msg == S("attr_modified") && data && x->p_owner) {
        t_object *box = nullptr;
        object_obex_lookup(x->p_owner, S("#B"), &box);
        auto *name = static_cast<t_symbol *>(object_method(data, S("getname")));
        // Renames the parameter after its box when names are linked. The guard is up while
        // longname_set itself writes varname, so that write ends here instead of setting the long
        // name again.
        if (box && sender == box && name == S("varname") && x->p_linknames && !x->p_varname_guard) {
            t_atom a;
            atom_setsym(&a, object_attr_getsym(box, S("varname")));
            owner_sub_set(x, S("parameter_longname"), 1, &a);
        }
    } else if (msg == S("modified") && x->p_owner) {
        owner_modified(x);
    }
    return nullptr;
}

void record_forward(t_param_object *x, t_symbol *s, void *arg) {
    // Without registered clients the message is dropped. Adds and removes must pair up, since the
    // count has no floor.
    if (x->p_autoclients > 0) object_notify(x, s, arg);
}

void *record_automate(t_param_object *x, void *arg) {
    record_forward(x, S("param_automate"), arg);
    return nullptr;
}

void *record_modulate(t_param_object *x, void *arg) {
    record_forward(x, S("param_modulate"), arg);
    return nullptr;
}

void *record_autoclient_add(t_param_object *x) {
    x->p_autoclients++;
    return nullptr;
}

void *record_autoclient_remove(t_param_object *x) {
    x->p_autoclients--;
    return nullptr;
}

} // namespace

t_param_object *param_record_of(t_object *x) {
    t_object *found = nullptr;
    // Null object, failed lookup and empty slot all give nullptr, so callers need a single test.
    if (!x || object_obex_lookup(x, S("_parameter"), &found) != 0 || !found) return nullptr;
    return reinterpret_cast<t_param_object *>(found);
}

void param_touch(t_param_object *x, const char *attrname) {
    // Changes no value: it tells attached clients to read the attribute again. An unknown name
    // sends nothing.
    if (t_object *attr = object_attr_get(&x->p_ob, S(attrname)))
        object_notify(x, S("attr_modified"), attr);
}

void param_object_initclass() {
    if (g_recordclass) return;
    t_class *c =
        class_new("param_object", as_method(record_new), as_method(record_free),
                  static_cast<t_atom_long>(sizeof(t_param_object)), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(record_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(record_automate), "param_automate", ATOM_CCALL, 0);
    class_addmethod(c, as_method(record_modulate), "param_modulate", ATOM_CCALL, 0);
    class_addmethod(c, as_method(record_autoclient_add), "parameter_autoclient_add", ATOM_CCALL, 0);
    class_addmethod(c, as_method(record_autoclient_remove), "parameter_autoclient_remove",
                    ATOM_CCALL, 0);
    param_record_addattrs(c);
    class_register(S("nobox"), c);
    // Set before the three calls below, so a call back into this function from one of them returns
    // at once.
    g_recordclass = c;
    param_attrs_installhooks();
    param_global_get();
    param_hub_initclass();
}

void param_owner_sub_set(t_param_object *x, t_symbol *name, t_atom_long argc, t_atom *argv) {
    owner_sub_set(x, name, argc, argv);
}
