// parameter interface: "parameter_enable" and the record's life with its owner, and the
// object_parameter_* calls that objects make of their parameter.
#include <cstring>
#include <initializer_list>

#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// gensym returns the same pointer for equal text, which is why this code compares symbols with
// plain == instead of comparing strings.
t_symbol *S(const char *s) {
    return gensym(s);
}

// A null object yields null rather than an error, so lookups can be chained, as when a missing
// patcher is passed straight on in object_parameter_is_plugged.
t_object *extra(t_object *x, const char *key) {
    t_object *v = nullptr;
    if (x) object_obex_lookup(x, S(key), &v);
    return v;
}

// Default for uniqueboxname: the proposed name comes back unchanged, so a box of class "dial"
// would be named "dial", with no number added to keep it unique.
t_symbol *same_name(t_object *, t_symbol *name) {
    return name;
}

t_symbol *no_path(t_object *) {
    return S("");
}

t_atom_long not_replacing(t_object *) {
    return 0;
}

// These defaults do nothing, so the calls in param_enable and object_parameter_init need no null
// checks before another implementation is put into the hook table.
void no_install(t_object *, t_param_object *) {}
void no_attrs(t_object *, t_param_object *) {}
void no_delete(t_object *) {}
t_dictionary *no_settings(t_object *) {
    return nullptr;
}

// Default for value_entry. It expects the linear value, with the exponent already removed by
// numeric_set, and stores it as the automation value before the output step runs.
void entry_records(t_param_object *x, double linear) {
    x->p_automation.value = linear;
    param_output_step(x, true);
}

// An object without a record reads as 0, the same as one whose record is disabled. A failed
// allocation is reported as -1 cast to a pointer.
void *enable_get(t_object *x, void *, t_atom_long *ac, t_atom **av) {
    t_param_object *r = param_record_of(x);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0) return reinterpret_cast<void *>(-1);
    atom_setlong(*av, r && r->p_enabled ? 1 : 0);
    return nullptr;
}

// An empty atom list leaves the state as it was. The error code from param_enable travels back
// inside the pointer return value.
void *enable_set(t_object *x, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(param_enable(x, atom_getlong(av))));
}

// Sets the record's attribute from the dictionary entry and removes the entry.
void apply_key(t_param_object *r, t_dictionary *d, t_symbol *key) {
    // Deleting the entry keeps object_parameter_dictionary_process from applying the same key a
    // second time in create_record. If the copy fails, the entry stays and that later pass still
    // sees it.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_copyatoms(d, key, &ac, &av) != 0) return;
    object_attr_setvalueof(&r->p_ob, key, ac, av);
    sysmem_freeptr(av);
    dictionary_deleteentry(d, key);
}

// Builds the record on first enabling, using the dictionary that object_parameter_init left on the
// owner. With no dictionary the record becomes a blob.
t_param_object *create_record(t_object *owner) {
    auto *r = static_cast<t_param_object *>(object_new(S("nobox"), S("param_object"), owner));
    if (!r) {
        object_error(owner, "%s: could not create parameter object",
                     object_classname(owner)->s_name);
        return nullptr;
    }
    auto *d = reinterpret_cast<t_dictionary *>(extra(owner, "_parameter_dictionary"));
    if (d) {
        // These four keys go first, in this fixed order, because the general pass below follows
        // whatever order the dictionary returns its keys in. Link mode, type and range are thus in
        // place before any other attribute is set.
        for (const char *k :
             {"parameter_linknames", "parameter_type", "parameter_mmin", "parameter_mmax"})
            if (dictionary_hasentry(d, S(k))) apply_key(r, d, S(k));
        object_parameter_dictionary_process(&r->p_ob, d);
        // The owner must let go of the dictionary before it is freed, or its
        // "_parameter_dictionary" entry would point at released memory.
        object_obex_chuck(owner, S("_parameter_dictionary"));
        object_free(d);
    } else {
        r->p_type = PARAM_TYPE_BLOB;
    }
    object_attach_byptr_register(r, owner, S("box"));
    object_obex_storeflags(owner, S("_parameter"), &r->p_ob, 2);
    return r;
}

// Gives the owner's box a scripting name if it has none; an existing name is kept. Objects without
// a box are left alone.
void prepare_box_name(t_param_object *r, t_object *owner) {
    t_object *box = extra(owner, "#B");
    if (!box) return;
    t_symbol *varname = object_attr_getsym(box, S("varname"));
    if (!varname || varname == S("")) {
        t_object *patcher = extra(owner, "#P");
        // The guard is up only while the name is being written, so code that runs in response to
        // the attribute change can see that the record itself caused it.
        r->p_varname_guard = 1;
        object_attr_setsym(
            box, S("varname"),
            parameter_patcher_hooks().uniqueboxname(patcher, object_classname(owner)));
        r->p_varname_guard = 0;
    }
}

// Treats a missing record and a disabled one alike, which gives the object_parameter_* calls a
// single test for whether the parameter is in use.
t_param_object *enabled_record(t_object *x) {
    t_param_object *r = param_record_of(x);
    return r && r->p_enabled ? r : nullptr;
}

// The set of mode 0/1 (and immediately 3/4) for numeric records.
void numeric_set(t_param_object *r, t_atom_long mode, double *normalized, double *real) {
    // Either form may be the input. In context state 3 the other number is merely computed and the
    // record is not changed. Otherwise the input is brought to a real value, stripped of its
    // exponent and handed to value_entry; the caller's numbers are then refreshed by read_back,
    // not here.
    bool from_real = mode == PARAM_VALUE_SET_REAL || mode == PARAM_VALUE_SET_REAL_IMMEDIATE;
    if (param_context_state(r) == 3) {
        if (from_real)
            *normalized = param_real_to_normalized(r, *real);
        else
            *real = param_normalized_to_real(r, *normalized);
        return;
    }
    double real_in = from_real ? *real : param_normalized_to_real(r, *normalized);
    param_attribute_hooks().value_entry(r, param_exponent_unapply(r, real_in));
}

// Reports what the record holds after a set, which can differ from what was asked for. The
// normalized number comes from the linear value, not from the real number just read.
void read_back(t_param_object *r, double *normalized, double *real) {
    t_atom a;
    t_atom *av = &a;
    t_atom_long ac = 1;
    param_valueof_get(r, &ac, &av);
    *real = ac > 0 ? atom_getfloat(av) : 0;
    // The getter is offered one atom on the stack. Only if it swapped in its own buffer is there
    // anything to free; freeing the stack atom would corrupt memory.
    if (av != &a) sysmem_freeptr(av);
    *normalized = param_normalized_of(r, r->p_lin_value);
}

} // namespace

// Returns a reference to one shared table, so assigning a member changes the behaviour for all
// callers. Being a function-local static, it is built on first use and does not depend on
// initialization order between source files.
ParameterPatcherHooks &parameter_patcher_hooks() {
    static ParameterPatcherHooks hooks{
        .uniqueboxname = same_name, .boxpath = no_path, .replacing = not_replacing};
    return hooks;
}

ParamAttributeHooks &param_attribute_hooks() {
    static ParamAttributeHooks hooks{.valueof_install = no_install,
                                     .owner_attrs_create = no_attrs,
                                     .owner_attrs_delete = no_delete,
                                     .saved_settings = no_settings,
                                     .value_entry = entry_records};
    return hooks;
}

// The sticky category applies to attributes added while it is set, so it must come before
// class_addattr and be cleared at the end; otherwise attributes the class adds later would also
// land under "Parameter".
void param_class_prepare(t_class *c) {
    t_atom cat;
    atom_setsym(&cat, S("Parameter"));
    t_object *category = attribute_new_atoms("category", S("symbol"), 0, 1, &cat);
    class_sticky(c, S("sticky_attr"), S("category"), category);
    t_object *attr = attribute_new("parameter_enable", S("char"), 0, as_method(enable_get),
                                   as_method(enable_set));
    // The attribute has to be on the class before the style, label, order and save settings below,
    // since those find it by name.
    if (attr) class_addattr(c, attr);
    t_atom a;
    atom_setsym(&a, S("onoff"));
    class_attr_addattr_atoms(c, "parameter_enable", "style", S("symbol"), 0, 1, &a);
    atom_setsym(&a, S("Parameter Mode Enable"));
    class_attr_addattr_atoms(c, "parameter_enable", "label", S("symbol"), 0, 1, &a);
    atom_setlong(&a, 1);
    class_attr_addattr_atoms(c, "parameter_enable", "order", S("long"), 0, 1, &a);
    class_attr_addattr_atoms(c, "parameter_enable", "save", S("long"), 0, 1, &a);
    class_sticky_clear(c, S("sticky_attr"), S("category"));
}

void param_object_autoprepare(t_object *x) {
    t_object *type = nullptr;
    t_class *c = object_class(x);
    // The class keeps its parameter type as an integer stored in a pointer, not as a real object,
    // so it must be cast back and never dereferenced. A null result selects PARAM_TYPE_BLOB.
    type = c ? static_cast<t_object *>(class_extra_lookup(c, S("paramtype"))) : nullptr;
    object_parameter_init(x, type ? static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(type))
                                  : PARAM_TYPE_BLOB);
}

// Enabling creates the record if needed, makes sure the owner has a "valueof" attribute, and sets
// up names and type. Disabling keeps the record, marked retired, so a later enable can pick it up
// again. Disabling an object that never had a record does nothing and succeeds.
t_errcode param_enable(t_object *owner, t_atom_long v) {
    t_param_object *r = param_record_of(owner);
    if (!r && v) r = create_record(owner);
    if (!r) return VEK_ERR_NONE;
    r->p_enabled = v != 0 ? 1 : 0;
    if (!v) {
        param_attribute_hooks().owner_attrs_delete(owner);
        object_attr_setlong(&r->p_ob, S("parameter_bogus"), PARAM_BOGUS_RETIRED);
        object_parameter_free(owner);
        return VEK_ERR_NONE;
    }
    r->p_owner = owner;
    // An attribute already present is not installed twice. The second lookup checks the hook's
    // work: with the default no_install and no "valueof" of the owner's own, enabling ends in
    // VEK_ERR_GENERIC.
    if (!object_attr_get(owner, S("valueof"))) param_attribute_hooks().valueof_install(owner, r);
    if (!object_attr_get(owner, S("valueof"))) return VEK_ERR_GENERIC;
    // Restores the attachment that object_parameter_free removed when the parameter was disabled.
    // A record that was not retired skips this.
    if (r->p_bogus == PARAM_BOGUS_RETIRED) {
        object_attach_byptr(owner, r);
        r->p_bogus = PARAM_BOGUS_ACTIVE;
    }
    // Applies only until the record counts as loaded, so enabling a loaded parameter again leaves
    // its names and type alone. The box is named first, then link mode is set, then the long name,
    // and the type comes last.
    if (!r->p_loaded) {
        prepare_box_name(r, owner);
        t_atom a;
        if (r->p_linknames) {
            atom_setlong(&a, 1);
            param_owner_sub_set(r, S("parameter_linknames"), 1, &a);
        }
        atom_setsym(&a, r->p_longname);
        param_owner_sub_set(r, S("parameter_longname"), 1, &a);
        param_type_set(r, r->p_type);
    }
    param_attribute_hooks().owner_attrs_create(owner, r);
    return VEK_ERR_NONE;
}

// Only prepares settings: the dictionary stored here is consumed by create_record when the
// parameter is first enabled. Once a record exists the call returns 0 and changes nothing.
t_atom_long object_parameter_init(t_object *x, t_atom_long type) {
    if (!x) return -1;
    if (!object_obex_enforce(x)) {
        object_error(x, "%s: missing obex! cannot install parameter", object_classname(x)->s_name);
        return -1;
    }
    if (param_record_of(x)) return 0;
    t_dictionary *d = param_attribute_hooks().saved_settings(x);
    if (!d) d = dictionary_new();
    if (!d) return -1;
    // Saved settings win over the caller's argument. If the dictionary already says type 2 and the
    // caller passes 0, the type stays 2.
    if (!dictionary_hasentry(d, S("parameter_type")))
        dictionary_appendlong(d, S("parameter_type"), type);
    t_class *c = object_class(x);
    if (c && (c->c_flags & CLASS_FLAG_PARAMETER) &&
        !dictionary_hasentry(d, S("parameter_type_enable")))
        dictionary_appendlong(d, S("parameter_type_enable"), 2);
    t_object *old = extra(x, "_parameter_dictionary");
    object_obex_storeflags(x, S("_parameter_dictionary"), &d->d_ob, 0);
    // The previous dictionary is freed only if it is a different object, since saved_settings may
    // return the very one already stored, and freeing that would destroy the entry just written.
    if (old && old != &d->d_ob) object_free(old);
    return 0;
}

// Despite its name this does not free the record; it undoes the attachment and removes the
// "valueof" attribute from the owner.
t_atom_long object_parameter_free(t_object *x) {
    t_param_object *r = param_record_of(x);
    if (!r) return 0;
    object_detach_byptr(x, r);
    // Cleared before the attribute is deleted, so that changed() cannot notify with a pointer to a
    // deleted attribute.
    r->p_valueof_attr = nullptr;
    if (t_object *attr = object_attr_get(x, S("valueof"))) {
        object_detach_byptr(x, attr);
        object_deleteattr(x, S("valueof"));
    }
    return 0;
}

t_atom_long object_parameter_value_set(t_object *x, t_atom_long mode, double *normalized,
                                       double *real, char from_owner) {
    t_param_object *r = enabled_record(x);
    if (!r || !normalized || !real) return 0;
    // Non-numeric values have no normalized form: that output becomes 0 and normalized sets are
    // refused with -1. Real sets and gets go through the owner's "valueof" attribute instead.
    if (!param_is_numeric(r)) {
        *normalized = 0;
        if (mode == PARAM_VALUE_SET_NORMALIZED || mode == PARAM_VALUE_SET_NORMALIZED_IMMEDIATE)
            return -1;
        if (mode == PARAM_VALUE_SET_REAL || mode == PARAM_VALUE_SET_REAL_IMMEDIATE)
            object_attr_setfloat(x, S("valueof"), static_cast<t_atom_float>(*real));
        else if (mode == PARAM_VALUE_GET)
            *real = object_attr_getfloat(x, S("valueof"));
        return 0;
    }
    // The range test comes before the record's flags are touched, so this early return has nothing
    // to restore.
    if (mode > PARAM_VALUE_SET_REAL_IMMEDIATE || mode < 0) return 0;
    char was = r->p_from_owner;
    r->p_from_owner = from_owner;
    bool immediate =
        mode == PARAM_VALUE_SET_NORMALIZED_IMMEDIATE || mode == PARAM_VALUE_SET_REAL_IMMEDIATE;
    if (immediate) r->p_immediate = 1;
    // Sampled before the set. In state 3 numeric_set has only converted between the caller's
    // numbers, and reading back would overwrite that result with the record's stored value.
    bool echo = param_context_state(r) == 3;
    if (mode != PARAM_VALUE_GET) numeric_set(r, mode, normalized, real);
    if (!echo) read_back(r, normalized, real);
    if (immediate) r->p_immediate = 0;
    r->p_from_owner = was;
    return 0;
}

// With which at 1 the automation value is read, otherwise the current linear value; 2 returns
// without writing to out. Form 0 gives the normalized value, form 2 applies the exponent, and
// other forms, such as 1, return the linear value as stored.
t_atom_long object_parameter_value_get(t_object *x, t_atom_long which, t_atom_long form,
                                       double *out) {
    if (!out) return 0;
    t_param_object *r = enabled_record(x);
    if (!r) {
        *out = 0;
        return 0;
    }
    if (which == 2) return 0;
    double v = which == 1 ? r->p_automation.value : r->p_lin_value;
    if (form == 0)
        v = param_normalized_of(r, v);
    else if (form == 2)
        v = param_exponent_apply(r, v);
    *out = v;
    return 0;
}

namespace {

void setvalueof(t_object *x, t_atom_long argc, t_atom *argv, char from_owner, bool nonotify) {
    t_param_object *r = enabled_record(x);
    if (!r || argc < 1 || !argv) return;
    // object_parameter_value_set leaves p_immediate at 0 after an immediate set, so the earlier
    // value is saved here and put back at the end, which keeps nested calls correct.
    char was = r->p_immediate;
    if (nonotify) r->p_immediate = 1;
    // Numeric records use just the first atom; other types pass the whole list to the attribute.
    if (param_is_numeric(r)) {
        double real = atom_getfloat(argv);
        double normalized = 0;
        object_parameter_value_set(x,
                                   nonotify ? PARAM_VALUE_SET_REAL_IMMEDIATE : PARAM_VALUE_SET_REAL,
                                   &normalized, &real, from_owner);
    } else {
        object_attr_setvalueof(x, S("valueof"), argc, argv);
    }
    r->p_immediate = was;
}

void changed(t_object *x, char from_owner, bool nonotify) {
    t_param_object *r = enabled_record(x);
    if (!r) return;
    // Types above PARAM_TYPE_BLOB do not get their value written back; listeners of the "valueof"
    // attribute are told instead, with the change marked as coming from the owner.
    if (r->p_type > PARAM_TYPE_BLOB) {
        char was = r->p_from_owner;
        r->p_from_owner = 1;
        if (r->p_valueof_attr) object_notify(x, S("attr_modified"), r->p_valueof_attr);
        r->p_from_owner = was;
        return;
    }
    // The current value is read and set again unchanged, which sends it through the same path as a
    // new value. Starting from a null pointer makes the getter supply the buffer, which is freed
    // here.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    param_valueof_get(r, &ac, &av);
    setvalueof(x, ac, av, from_owner, nonotify);
    sysmem_freeptr(av);
}

} // namespace

void object_parameter_value_setvalueof(t_object *x, t_atom_long argc, t_atom *argv,
                                       char from_owner) {
    setvalueof(x, argc, argv, from_owner, false);
}

void object_parameter_value_setvalueof_nonotify(t_object *x, t_atom_long argc, t_atom *argv,
                                                char from_owner) {
    setvalueof(x, argc, argv, from_owner, true);
}

// Without an enabled record neither argc nor argv is written, so callers should initialize both.
void object_parameter_value_getvalueof(t_object *x, t_atom_long *argc, t_atom **argv) {
    if (enabled_record(x)) object_attr_getvalueof(x, S("valueof"), argc, argv);
}

void object_parameter_value_changed(t_object *x, char from_owner) {
    changed(x, from_owner, false);
}

void object_parameter_value_changed_nonotify(t_object *x, char from_owner) {
    changed(x, from_owner, true);
}

// Returns -1 only when there is no enabled record; a failed or empty read leaves the initial value
// alone and still returns 0.
t_atom_long object_parameter_current_to_initial(t_object *x) {
    if (!enabled_record(x)) return -1;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, S("valueof"), &ac, &av) == 0 && ac > 0)
        param_owner_sub_set(param_record_of(x), S("parameter_initial"), ac, av);
    sysmem_freeptr(av);
    return 0;
}

// With out given, the text goes into a new 256-byte buffer that the caller must free. With out
// null, it goes into the record's own p_text, replacing what was there.
t_atom_long object_parameter_string_get(t_object *x, double value, char **out) {
    t_param_object *r = enabled_record(x);
    if (!r) return -1;
    char *text = r->p_text;
    if (out) {
        text = static_cast<char *>(sysmem_newptrclear(256));
        if (!text) return -1;
        *out = text;
    }
    param_value_text(r, value, text);
    return 0;
}

t_atom_long object_parameter_is_initialized(t_object *x) {
    t_param_object *r = enabled_record(x);
    return r ? r->p_loaded : 0;
}

bool object_parameter_isenabled(t_object *x) {
    return enabled_record(x) != nullptr;
}

t_atom_long object_parameter_is_automated(t_object *x) {
    t_param_object *r = enabled_record(x);
    return r && r->p_type <= PARAM_TYPE_ENUM && r->p_index >= 0 &&
                   r->p_visibility == PARAM_VISIBILITY_AUTOMATED
               ? 1
               : 0;
}

t_atom_long object_parameter_is_plugged(t_object *x) {
    if (!x) return 0;
    t_object *owner = x;
    // Accepts the owner or the parameter record itself. A record is swapped for its owner, because
    // the patcher is looked up on the owner.
    if (object_classname(x) == S("param_object"))
        owner = reinterpret_cast<t_param_object *>(x)->p_owner;
    t_object *patcher = extra(owner, "#P");
    t_object *top = patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
    return extra(top ? top : patcher, "##plugdevice##") ? 1 : 0;
}

// Returns -1 when the parameter is not enabled or no hub is found; otherwise the hub is told which
// record wants focus.
t_atom_long object_parameter_wants_focus(t_object *x) {
    t_param_object *r = enabled_record(x);
    t_object *patcher = extra(x, "#P");
    t_object *top = patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
    t_object *hub = r ? param_hub_get(top ? top : patcher, 0) : nullptr;
    if (!hub) return -1;
    object_method(hub, S("wantsfocus"), r);
    return 0;
}

// Sets each attribute whose name matches a key and skips keys the object does not know. Unlike
// apply_key it leaves the entries in the dictionary, which still belongs to the caller.
t_atom_long object_parameter_dictionary_process(t_object *x, t_dictionary *d) {
    if (!x || !d) return 0;
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (t_atom_long i = 0; i < count; i++) {
        t_object *attr = object_attr_get(x, keys[i]);
        if (!attr) continue;
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_copyatoms(d, keys[i], &ac, &av) != 0) continue;
        object_attr_setvalueof(x, keys[i], ac, av);
        sysmem_freeptr(av);
    }
    if (keys) dictionary_freekeys(d, count, keys);
    return 0;
}

namespace {

t_object *top_of(t_object *x) {
    t_object *patcher = extra(x, "#P");
    t_object *top = patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
    return top ? top : patcher;
}

// This index is answered by the hub, not by a record attribute. It also bounds the search in
// object_parameter_notify, so attribute indices there run from 0 to 34.
constexpr t_atom_long kDeviceStateIndex = 35;

} // namespace

// The device state cannot be set. An index that matches no attribute of the record is an error,
// whereas a read-only attribute is silently left alone and reported as success.
t_atom_long object_parameter_setinfo(t_object *x, t_atom_long index, t_atom_long argc,
                                     t_atom *argv) {
    t_param_object *r = enabled_record(x);
    if (!r || index == kDeviceStateIndex || argc < 1 || !argv) return VEK_ERR_GENERIC;
    t_symbol *name = param_info_attr(index);
    if (name == S("") || !object_attr_get(&r->p_ob, name)) return VEK_ERR_GENERIC;
    if (object_attr_attr_getlong(&r->p_ob, name, S("readonly"))) return VEK_ERR_NONE;
    object_attr_setvalueof(&r->p_ob, name, argc, argv);
    return VEK_ERR_NONE;
}

t_atom_long object_parameter_getinfo(t_object *x, t_atom_long index, t_atom_long *argc,
                                     t_atom **argv) {
    t_param_object *r = enabled_record(x);
    if (!r || !argc || !argv) return VEK_ERR_GENERIC;
    if (index == kDeviceStateIndex) {
        t_object *hub = param_hub_get(top_of(x), 0);
        if (!hub) return VEK_ERR_GENERIC;
        // The hub method returns the state as an integer carried in a pointer, so it is cast back
        // rather than dereferenced.
        auto state = static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(hub, S("getdevicestate"), r)));
        char alloc = 0;
        if (atom_alloc(argc, argv, &alloc) != 0) return VEK_ERR_GENERIC;
        atom_setlong(*argv, state);
        return VEK_ERR_NONE;
    }
    t_symbol *name = param_info_attr(index);
    if (name == S("")) return VEK_ERR_GENERIC;
    return object_attr_getvalueof(&r->p_ob, name, argc, argv);
}

// Turns a notification into an info index and its value. A return of 1 means the message was
// recognized, not that an index was found: a changed attribute outside the info list leaves index
// at -1. The value buffer is handed to the caller through out.
t_atom_long object_parameter_notify(t_object *x, t_symbol *, t_symbol *msg, void *sender,
                                    void *data, t_param_notify_out *out) {
    if (!out) return 0;
    *out = {-1, 0, nullptr};
    if (msg == S("devicestatechanged")) {
        out->index = kDeviceStateIndex;
        out->argv = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!out->argv) return 0;
        out->argc = 1;
        atom_setlong(out->argv, static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(data)));
        return 1;
    }
    // The null tests must come first, since the class name is read from sender. After this check
    // sender can be cast to a record.
    if (msg != S("attr_modified") || !sender || !data ||
        object_classname(sender) != S("param_object"))
        return 0;
    auto *name = static_cast<t_symbol *>(object_method(data, S("getname")));
    auto *r = static_cast<t_param_object *>(sender);
    for (t_atom_long i = 0; name && i < kDeviceStateIndex; i++) {
        if (param_info_attr(i) != name) continue;
        out->index = i;
        object_attr_getvalueof(&r->p_ob, name, &out->argc, &out->argv);
        t_object *patcher = extra(x, "#P");
        // Marks the patcher as modified only for attributes that param_info_marks_dirty selects,
        // so other changes do not flag unsaved work.
        if (patcher && param_info_marks_dirty(r, i)) object_attr_setchar(patcher, S("dirty"), 1);
        break;
    }
    return 1;
}
