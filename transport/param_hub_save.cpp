// param_hub_save: the parameter hub's saving and restoring: the patcher file's "parameters"
// names, the values of a hosting device's state, restores bracketed by "beginrestore" and
// "endrestore", the blob of stored values, remote numbering and file references.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The symbols gensym returns are interned, one pointer for each distinct text, so the code below
// compares names with == instead of comparing their characters.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Methods called by name return a pointer, so a status code travels inside one: result(0) is a
// null pointer and result(-1) has every bit set. A caller must compare against result(0) or
// convert back, and must not dereference it.
void *result(t_atom_long r) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(r));
}

// Visits the records of the current table in list order, doing nothing when there is no table or
// list. The count is taken before the loop, so a record that f appends is not visited.
template <typename F> void each_current(t_param_hub *x, F &&f) {
    t_param_table *t = x->h_current;
    if (!t || !t->parameters) return;
    t_atom_long n = linklist_getsize(t->parameters);
    for (t_atom_long i = 0; i < n; ++i)
        if (auto *p = static_cast<t_param_object *>(linklist_getindex(t->parameters, i))) f(p);
}

// Passes f the slot number together with the record. Empty slots are skipped but still counted, so
// the numbers f sees may have gaps.
template <typename F> void each_active(t_param_hub *x, F &&f) {
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; t && t->active && i < t->active_count; ++i)
        if (t->active[i]) f(i, t->active[i]);
}

using Atoms = std::vector<t_atom>;

// Strings become symbols of their text; dictionaries and other objects become clones that the
// array or dictionary the atoms go into owns (an object that cannot be cloned becomes the empty
// symbol). The objects replaced stay with whoever held them.
void convert_objects(Atoms &atoms) {
    // The atoms are rewritten in place, so callers pass a vector of their own and not the atoms of
    // an array or dictionary that someone else still holds.
    for (t_atom &a : atoms) {
        t_object *o = a.a_type == ATOM_OBJ ? a.a_value.w_obj : nullptr;
        if (!o) continue;
        if (object_classname(o) == S("string")) {
            atom_setsym(&a, gensym(string_getptr(reinterpret_cast<t_string *>(o))));
            continue;
        }
        // The object is asked whether it has object_clone before the message is sent. A class
        // without it takes the empty-symbol branch below.
        t_object *copy = zgetfn(o, S("object_clone"))
                             ? static_cast<t_object *>(object_method(o, S("object_clone")))
                             : nullptr;
        if (copy)
            atom_setobj(&a, copy);
        else
            atom_setsym(&a, S(""));
    }
}

// The result is a shallow copy: the vector has its own atoms, but an object inside them still
// belongs to the array. Run convert_objects before putting such atoms into another container. A
// missing, unreadable or empty array gives an empty vector.
Atoms atoms_of(t_atomarray *a) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (!a || atomarray_getatoms(a, &ac, &av) != VEK_ERR_NONE || !av) return {};
    return Atoms(av, av + ac);
}

// A record without an owner has no object to receive the value, so the call does nothing.
void set_valueof(t_param_object *p, Atoms &atoms) {
    if (p->p_owner)
        object_attr_setvalueof(p->p_owner, S("valueof"), static_cast<t_atom_long>(atoms.size()),
                               atoms.data());
}

Atoms current_valueof(t_param_object *p) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Passing a null av makes the getter allocate the block. It is copied into the vector and
    // released below, so callers have nothing to free.
    if (!p->p_owner || object_attr_getvalueof(p->p_owner, S("valueof"), &ac, &av) != VEK_ERR_NONE ||
        !av)
        return {};
    Atoms out(av, av + ac);
    sysmem_freeptr(av);
    return out;
}

// The record's stored value, fetched from its object when it has none yet.
t_atomarray *stored_value(t_param_object *p) {
    // An array that exists but holds no atoms counts as no value, and the object is asked again.
    if (p->p_stored_value && atomarray_getsize(p->p_stored_value) > 0) return p->p_stored_value;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The record goes along as the last argument, which the plain valueof getter used in
    // current_valueof does not take.
    if (!p->p_owner || object_getvalueof_ext(p->p_owner, &ac, &av, p) != VEK_ERR_NONE || !av)
        return nullptr;
    if (ac > 0) {
        // An existing array is refilled and not replaced, so pointers to it held elsewhere keep
        // seeing the record's value.
        if (p->p_stored_value)
            atomarray_setatoms(p->p_stored_value, ac, av);
        else
            p->p_stored_value = atomarray_new(ac, av);
    }
    sysmem_freeptr(av);
    // The array stays the record's own, so callers must not free it. An object that answers with
    // zero atoms gives null here, even when an empty array exists.
    return ac > 0 ? p->p_stored_value : nullptr;
}

// The stored values of the stored-only records, by long name; null when there are none.
t_dictionary *stored_values(t_param_hub *x) {
    // Created only when the first value turns up, so null tells the callers that there is nothing
    // to write; they then leave out the "blob" entry or report -1. A dictionary that is returned
    // belongs to the caller.
    t_dictionary *d = nullptr;
    each_current(x, [&](t_param_object *p) {
        if (!param_is_storedonly(p) || p->p_bogus != PARAM_BOGUS_ACTIVE) return;
        Atoms atoms = atoms_of(stored_value(p));
        if (atoms.empty()) return;
        convert_objects(atoms);
        if (!d) d = dictionary_new();
        dictionary_appendatoms(d, p->p_longname, static_cast<t_atom_long>(atoms.size()),
                               atoms.data());
    });
    return d;
}

// Int and Enum values are whole: halves round away from zero; a value beyond the long range
// (outside input) is held at its end.
void round_whole(Atoms &atoms) {
    constexpr double lo = std::numeric_limits<t_atom_long>::min();
    constexpr double hi = std::numeric_limits<t_atom_long>::max();
    for (t_atom &a : atoms)
        if (a.a_type == ATOM_FLOAT) {
            double v = atom_getfloat(&a);
            // NaN is replaced by 0 first, because clamp would let it through and its conversion to
            // an integer is undefined. Adding or subtracting a half before truncating does the
            // rounding: 2.4 becomes 2.9 and then 2, while -2.5 becomes -3.0 and then -3.
            double r = std::isnan(v) ? 0.0 : std::trunc(v >= 0 ? v + 0.5 : v - 0.5);
            atom_setlong(&a, static_cast<t_atom_long>(std::clamp(r, lo, hi)));
        }
}

// Works in two modes. Between beginrestore and endrestore the values are only collected in
// h_restore_capture, and endrestore applies them. Outside a restore they go into a temporary table
// and are given to the objects at once.
void restore_stored(t_param_hub *x, t_dictionary *d) {
    bool capturing = x->h_restore_capture != nullptr;
    t_hashtab *target = capturing ? x->h_restore_capture : hashtab_new(0);
    // First pass: every value is read, rounded and converted before any object receives one. Names
    // in the dictionary that match no stored-only record are ignored, and records the dictionary
    // lacks are left as they are.
    each_current(x, [&](t_param_object *p) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        if (!param_is_storedonly(p) ||
            dictionary_getatoms(d, p->p_longname, &ac, &av) != VEK_ERR_NONE || ac < 1 || !av)
            return;
        Atoms atoms(av, av + ac);
        if (p->p_type == PARAM_TYPE_INT || p->p_type == PARAM_TYPE_ENUM) round_whole(atoms);
        convert_objects(atoms);
        t_atomarray *value = atomarray_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
        // The objects among these atoms are clones made by convert_objects and nobody else holds
        // them, so the array must free them with itself.
        atomarray_flags(value, ATOMARRAY_FLAG_FREECHILDREN);
        hashtab_store(target, p->p_longname, &value->ob);
    });
    // The table is the hub's own here, so it must be neither applied nor freed; endrestore does
    // both.
    if (capturing) return;
    each_current(x, [&](t_param_object *p) {
        t_object *entry = nullptr;
        if (!param_is_storedonly(p) || !p->p_owner ||
            hashtab_lookup(target, p->p_longname, &entry) != VEK_ERR_NONE)
            return;
        Atoms atoms = atoms_of(reinterpret_cast<t_atomarray *>(entry));
        set_valueof(p, atoms);
    });
    object_free(target);
}

// Returns a dictionary the caller must free, or null when the text is null, the reader cannot be
// made, or the outermost value is not a dictionary.
t_dictionary *parse_dictionary(const char *text) {
    if (!text) return nullptr;
    t_object *reader = static_cast<t_object *>(object_new(S("nobox"), S("jsonreader")));
    if (!reader) return nullptr;
    // Zeroed at the start, so a parse that writes nothing is not followed by reading an
    // indeterminate atom.
    t_atom parsed = {};
    object_method(reader, S("parse"), text, &parsed);
    object_free(reader);
    t_object *o = parsed.a_type == ATOM_OBJ ? parsed.a_value.w_obj : nullptr;
    if (o && object_classname(o) == S("dictionary")) return reinterpret_cast<t_dictionary *>(o);
    // The text held something other than a dictionary. It has been created all the same, so it is
    // released here.
    if (o) object_free(o);
    return nullptr;
}

// The dictionary's JSON text in a new block the caller frees (sysmem_freeptr), or null.
char *json_text(t_dictionary *d) {
    t_handle *h = nullptr;
    object_method(d, S("serializeblob"), &h);
    if (!h || !h->h_data) {
        if (h) sysmem_freehandle(h);
        return nullptr;
    }
    // The handle's length bounds the search for the terminator, since its data might not end in
    // one. The new block has one more byte for the terminator added below.
    size_t n = strnlen(h->h_data, static_cast<size_t>(h->h_length));
    auto *out = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(n + 1)));
    if (out) {
        std::memcpy(out, h->h_data, n);
        out[n] = 0;
    }
    sysmem_freehandle(h);
    return out;
}

// ---- The patcher file's names ----

t_symbol *parameter_path(t_param_object *p) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The valueof attribute is looked up first, because parameter_path is an attribute of that
    // attribute and cannot be asked for without it.
    if (!p->p_owner || !object_attr_get(p->p_owner, S("valueof"))) return nullptr;
    if (object_attr_attr_getvalueof(p->p_owner, S("valueof"), S("parameter_path"), &ac, &av) !=
            VEK_ERR_NONE ||
        !av)
        return nullptr;
    t_symbol *path = ac > 0 && av[0].a_type == ATOM_SYM ? atom_getsym(av) : nullptr;
    sysmem_freeptr(av);
    // An empty path counts as none, so such a record is left out of the saved names.
    return path && *path->s_name ? path : nullptr;
}

void *hub_appendtodictionary(t_param_hub *x, t_dictionary *pd) {
    // The names come from the table shared under the patcher's table name, not from h_current, so
    // records are written whether or not they are in the current table.
    t_hashtab *names = x->h_patcher ? param_name_table(param_table_name(x->h_patcher)) : nullptr;
    if (!names || !pd) return nullptr;
    // Paths are held as text because symbols would otherwise compare by address, and addresses
    // differ from one run to the next.
    std::vector<std::pair<std::string, t_param_object *>> byPath;
    for (t_object *o : param_hashtab_values(names)) {
        auto *p = reinterpret_cast<t_param_object *>(o);
        if (t_symbol *path = parameter_path(p)) byPath.emplace_back(path->s_name, p);
    }
    // The file lists the names by path, so that saving twice writes the same bytes.
    std::sort(byPath.begin(), byPath.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // The test is on the name table and not on byPath, so "parameters" is written, possibly empty,
    // as soon as any record has a name.
    if (hashtab_getsize(names) > 0) {
        t_dictionary *d = dictionary_new();
        for (auto &[path, p] : byPath) {
            t_atom names3[3];
            atom_setsym(names3, p->p_longname ? p->p_longname : S(""));
            atom_setsym(names3 + 1, p->p_shortname ? p->p_shortname : S(""));
            atom_setlong(names3 + 2, p->p_order);
            dictionary_appendatoms(d, gensym(path.c_str()), 3, names3);
            // Only a record with an index has its dirty mark cleared; one with a negative index
            // keeps it after the save.
            if (p->p_index >= 0) p->p_dirty = 0;
        }
        dictionary_appenddictionary(pd, S("parameters"), d);
    }
    // Without a hosting device, saving also gathers the records anew and makes the result current.
    if (!x->h_plug_device) {
        param_hub_gather(x, 0);
        param_hub_swap(x);
    }
    return nullptr;
}

// A saved entry is a long name, then optionally a short name and an order.
bool names_entry_valid(t_atom_long ac, t_atom *av) {
    if (ac < 1 || ac > 3 || av[0].a_type != ATOM_SYM || !*atom_getsym(av)->s_name) return false;
    if (ac > 1 && av[1].a_type != ATOM_SYM) return false;
    return ac < 3 || av[2].a_type == ATOM_LONG || av[2].a_type == ATOM_FLOAT;
}

// Drops the entries no record could take its names from, with one console error for each.
void drop_bad_names(t_param_hub *x, t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        bool ok = dictionary_getatoms(d, keys[i], &ac, &av) == VEK_ERR_NONE && av &&
                  names_entry_valid(ac, av);
        if (ok) continue;
        object_error(&x->h_ob,
                     "parameters: the saved names of \"%s\" are not a long name, a short name "
                     "and an order; the parameter keeps its own",
                     keys[i]->s_name);
        // Deleting the entry makes saved_names_for find nothing for this path, so
        // hub_getnamesforboxpath goes on to the records. The error comes first and names the path
        // that is about to go.
        dictionary_deleteentry(d, keys[i]);
    }
    dictionary_freekeys(d, n, keys);
}

// Replaces any names kept from an earlier call; a null dictionary just clears them. The clone is
// needed because entries are deleted from it, both by the check here and as names are handed out,
// and the caller's dictionary must stay whole.
void *hub_restorefromdictionary(t_param_hub *x, t_dictionary *d) {
    if (x->h_saved_names) object_free(x->h_saved_names);
    x->h_saved_names = nullptr;
    if (!d) return nullptr;
    x->h_saved_names = static_cast<t_dictionary *>(object_method(d, S("object_clone")));
    if (x->h_saved_names) drop_bad_names(x, x->h_saved_names);
    return nullptr;
}

t_atomarray *saved_names_for(t_param_hub *x, t_symbol *path) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (!x->h_saved_names ||
        dictionary_getatoms(x->h_saved_names, path, &ac, &av) != VEK_ERR_NONE || !av)
        return nullptr;
    // The array is built before the entry is deleted, while av still points at the entry's atoms.
    // Each saved entry is handed out once: a second request for the same path finds nothing here.
    t_atomarray *names = atomarray_new(ac, av);
    dictionary_deleteentry(x->h_saved_names, path);
    return names;
}

void *hub_getnamesforboxpath(t_param_hub *x, t_symbol *path) {
    if (!path) return nullptr;
    // Names read from the file win. Only when none are left for this path do the current records
    // answer, and then the first match in list order is used, passing over those whose p_bogus is
    // at or below PARAM_BOGUS_RETIRED.
    if (t_atomarray *saved = saved_names_for(x, path)) return saved;
    t_atomarray *found = nullptr;
    each_current(x, [&](t_param_object *p) {
        if (found || p->p_saved_boxpath != path || p->p_bogus <= PARAM_BOGUS_RETIRED) return;
        t_atom a[3];
        atom_setsym(a, p->p_longname ? p->p_longname : S(""));
        atom_setsym(a + 1, p->p_shortname ? p->p_shortname : S(""));
        atom_setlong(a + 2, p->p_order);
        found = atomarray_new(3, a);
    });
    return found;
}

// ---- A hosting device's state ----

void *hub_saveparamstodictionary(t_param_hub *x, t_dictionary *d) {
    // The dictionary gets up to three kinds of content: one float for each active record under its
    // long name, a "blob" dictionary of stored-only values, and a "fileref" dictionary of paths.
    // The last two are absent when empty, and hub_restoreparamsfromdictionary reads the same
    // layout.
    if (!x || !d) return result(-1);
    each_active(x, [&](t_atom_long, t_param_object *p) {
        dictionary_appendfloat(d, p->p_longname, p->p_owner ? p->p_automation.value : 0.0);
    });
    if (t_dictionary *blob = stored_values(x)) dictionary_appenddictionary(d, S("blob"), blob);
    t_dictionary *refs = nullptr;
    each_current(x, [&](t_param_object *p) {
        if (p->p_type != PARAM_TYPE_FILE) return;
        if (!refs) refs = dictionary_new();
        dictionary_appendsym(refs, p->p_longname, p->p_fileref_path ? p->p_fileref_path : S(""));
    });
    if (refs) dictionary_appenddictionary(d, S("fileref"), refs);
    return result(0);
}

// The JSON forms of the dictionary savers: *out must be null and gets a block the caller frees.
void *save_json(t_param_hub *x, char **out, void *(*save)(t_param_hub *, t_dictionary *)) {
    // A non-null *out is refused, since overwriting it would lose a block the caller may still
    // have to free.
    if (!out || *out) return result(-1);
    t_dictionary *d = dictionary_new();
    save(x, d);
    *out = json_text(d);
    // The text is a separate copy by now, so the dictionary can go.
    object_free(d);
    return result(*out ? 0 : -1);
}

// And the restorers': -1 unless the text holds a dictionary.
void *restore_json(t_param_hub *x, const char *text,
                   void *(*restore)(t_param_hub *, t_dictionary *)) {
    t_dictionary *d = parse_dictionary(text);
    if (!d) return result(-1);
    // The restorer's own result is not passed on: once the text has parsed, the answer is 0.
    restore(x, d);
    object_free(d);
    return result(0);
}

void *hub_saveparamstojson(t_param_hub *x, char **out) {
    return save_json(x, out, hub_saveparamstodictionary);
}

// Opens a restore. A non-null h_restore_capture is what marks it as open: restore_stored,
// hub_getblob and hub_setblob all test it, and capture requires it. If an earlier restore was left
// open, its collected values are dropped.
void *hub_beginrestore(t_param_hub *x) {
    if (x->h_restore_capture) {
        cpost("param hub restore -- recursive restore: THIS IS BAD\n");
        object_free(x->h_restore_capture);
    }
    if (x->h_restore_source) {
        cpost("param hub restore -- recursive restore (inrestore): THIS IS BAD\n");
        object_free(x->h_restore_source);
    }
    x->h_restore_capture = hashtab_new(0);
    x->h_restore_source = nullptr;
    each_current(x, [](t_param_object *p) { p->p_hub_flag = 0; });
    return nullptr;
}

void output_automation(t_param_hub *x, t_param_object *p, double value) {
    // The value is in place before the output call, which gets only the record and no value. The
    // rate is reset to 0 because a restored value is a jump, not a ramp.
    p->p_automation.value = value;
    p->p_automation.rate = 0;
    param_hub_output_automation(x, p);
}

// A stored-only record the restore did not mention: its initial value the first time, else its
// object's own value, given to the object again. True when something was given.
bool reapply_stored(t_param_hub *x, t_param_object *p) {
    Atoms atoms;
    // p_hub_mark records that the initial value has had its turn. It is set even when p_initial
    // turns out to be empty, so the next restore that omits this record uses the object's current
    // value.
    if (p->p_initial_enable && !p->p_hub_mark) {
        atoms = atoms_of(p->p_initial);
        p->p_hub_mark = 1;
    } else {
        atoms = current_valueof(p);
    }
    if (atoms.empty()) return false;
    // h_applying_blob is up exactly while the object is being given its value.
    x->h_applying_blob = 1;
    set_valueof(p, atoms);
    x->h_applying_blob = 0;
    return true;
}

// Applies one record in endrestore. The result is true only when a stored-only record missing from
// the restore was given a value again; a record found among the captured values gives false, so it
// never causes a "blob_changed" message.
bool apply_one(t_param_hub *x, t_param_object *p) {
    p->p_hub_flag = 1;
    t_object *entry = nullptr;
    if (hashtab_lookup(x->h_restore_source, p->p_longname, &entry) == VEK_ERR_NONE && entry) {
        Atoms atoms = atoms_of(reinterpret_cast<t_atomarray *>(entry));
        if (atoms.empty()) return false;
        // Three ways to deliver a captured value: an automated record with an index gets its first
        // atom as an automation value, a file record passes its path to the hosting device, and
        // anything else gets all its atoms through valueof.
        if (p->p_type < PARAM_TYPE_BLOB && p->p_index >= 0 &&
            p->p_visibility == PARAM_VISIBILITY_AUTOMATED)
            output_automation(x, p, atom_getfloat(atoms.data()));
        else if (p->p_type == PARAM_TYPE_FILE)
            param_hub_fileref_changed(p, atom_getsym(atoms.data()));
        else
            set_valueof(p, atoms);
        return false;
    }
    if (param_is_storedonly(p)) return reapply_stored(x, p);
    // An automated record the restore left out is sent its p_lin_value.
    if (p->p_type < PARAM_TYPE_BLOB && p->p_visibility == PARAM_VISIBILITY_AUTOMATED)
        output_automation(x, p, p->p_lin_value);
    return false;
}

void *hub_endrestore(t_param_hub *x) {
    if (!x->h_restore_capture) {
        cpost("param hub restore -- end restore called without begin: THIS IS BAD\n");
        return nullptr;
    }
    // The table moves from capture to source before anything is applied. A hub_setblob call
    // triggered while values are being applied then sees no open restore and does not write into
    // the table being read.
    x->h_restore_source = x->h_restore_capture;
    x->h_restore_capture = nullptr;
    bool changed = false;
    each_current(x, [&](t_param_object *p) {
        if (p->p_owner) changed |= apply_one(x, p);
    });
    object_free(x->h_restore_source);
    x->h_restore_source = nullptr;
    // One message covers all the records, however many were given again. It is deferred, so the
    // device hears of it after this restore has finished and not from inside it.
    if (changed && x->h_plug_device)
        defer_low(x->h_plug_device, as_method(param_send_deferred), S("blob_changed"), 0, nullptr);
    if (x->h_blob_in) sysmem_freeptr(x->h_blob_in);
    x->h_blob_in = nullptr;
    return nullptr;
}

void capture(t_param_hub *x, t_symbol *name, t_atom *a) {
    // Requires an open restore, because the table is used without a check.
    hashtab_store(x->h_restore_capture, name, &atomarray_new(1, a)->ob);
}

// Runs the whole bracket itself: begin, collect from the three parts that
// hub_saveparamstodictionary writes, then end. Nothing reaches an object until hub_endrestore, so
// records missing from the dictionary get their fallback in the same pass.
void *hub_restoreparamsfromdictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return result(-1);
    hub_beginrestore(x);
    // Values by name are captured as the automation values the restore applies.
    each_active(x, [&](t_atom_long, t_param_object *p) {
        t_atom a;
        if (dictionary_getatom(d, p->p_longname, &a) != VEK_ERR_NONE || a.a_type == ATOM_OBJ)
            return;
        t_atom f;
        atom_setfloat(&f, atom_getfloat(&a));
        capture(x, p->p_longname, &f);
    });
    t_dictionary *blob = nullptr;
    // A restore is open here, so restore_stored only collects.
    if (dictionary_getdictionary(d, S("blob"), &blob) == VEK_ERR_NONE && blob)
        restore_stored(x, blob);
    t_dictionary *refs = nullptr;
    if (dictionary_getdictionary(d, S("fileref"), &refs) == VEK_ERR_NONE && refs)
        each_current(x, [&](t_param_object *p) {
            t_atom a;
            if (p->p_type == PARAM_TYPE_FILE &&
                dictionary_getatom(refs, p->p_longname, &a) == VEK_ERR_NONE)
                capture(x, p->p_longname, &a);
        });
    hub_endrestore(x);
    return result(0);
}

void *hub_restoreparamsfromjson(t_param_hub *x, const char *text) {
    return restore_json(x, text, hub_restoreparamsfromdictionary);
}

// ---- The blob ----

void *hub_getblob(t_param_hub *x, char **out, t_atom_long *size) {
    // The block given out last time is freed on each call, even one that fails. The hub keeps
    // ownership, so a caller must copy the bytes if it needs them past the next call and must not
    // free them.
    if (x->h_blob_out) sysmem_freeptr(x->h_blob_out);
    x->h_blob_out = nullptr;
    if (!out || !size) return result(-1);
    *out = nullptr;
    *size = 0;
    // During a restore that has already received a blob, the same bytes are handed back. The
    // objects do not have the new values until endrestore, so serializing them now would give the
    // old state.
    if (x->h_restore_capture && x->h_blob_in) {
        t_ptr_size n = sysmem_ptrsize(x->h_blob_in);
        x->h_blob_out = static_cast<char *>(sysmem_newptr(n));
        if (!x->h_blob_out) return result(-1);
        std::memcpy(x->h_blob_out, x->h_blob_in, n);
        *out = x->h_blob_out;
        *size = static_cast<t_atom_long>(n);
        return result(0);
    }
    t_dictionary *d = stored_values(x);
    if (!d) return result(-1);
    char *text = json_text(d);
    object_free(d);
    if (!text) return result(-1);
    x->h_blob_out = text;
    *out = text;
    *size = static_cast<t_atom_long>(std::strlen(text) + 1);
    return result(0);
}

void *hub_setblob(t_param_hub *x, const char *block, t_ptr_int size) {
    // A missing or empty block is accepted as nothing to do, so the answer is 0 and no error is
    // posted.
    if (!block || size <= 0) return result(0);
    auto n = static_cast<t_ptr_size>(size);
    if (x->h_restore_capture) {
        // The raw bytes are kept for hub_getblob to return while the restore is open;
        // hub_endrestore frees them.
        if (x->h_blob_in) sysmem_freeptr(x->h_blob_in);
        x->h_blob_in = static_cast<char *>(sysmem_newptr(n));
        if (x->h_blob_in) std::memcpy(x->h_blob_in, block, n);
    }
    // The block comes from outside: it is read as text only up to its given size.
    std::string text(block, strnlen(block, n));
    t_dictionary *d = parse_dictionary(text.c_str());
    // Raised around the whole of restore_stored, which outside a restore gives the objects their
    // values immediately.
    x->h_applying_blob = 1;
    if (d)
        restore_stored(x, d);
    else
        object_error(&x->h_ob, "parameters: the stored values are not a JSON dictionary; "
                               "nothing was restored");
    x->h_applying_blob = 0;
    if (d) object_free(d);
    return result(0);
}

// Sends the hub's own stored values through a full restore. The block stays valid during
// hub_setblob, which copies it to h_blob_in and leaves h_blob_out alone. The restore is ended even
// when there was no blob to read.
void *hub_blobtest(t_param_hub *x) {
    char *block = nullptr;
    t_atom_long size = 0;
    hub_beginrestore(x);
    if (hub_getblob(x, &block, &size) == result(0)) hub_setblob(x, block, size);
    hub_endrestore(x);
    return nullptr;
}

// ---- Remote numbering ----

t_object *box_of(t_object *o) {
    t_object *box = nullptr;
    object_obex_lookup(o, S("#B"), &box);
    return box;
}

void *hub_saveremotestodictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return result(-1);
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; t && i < t->remote_count; ++i) {
        t_object *box = t->remotes[i] ? box_of(t->remotes[i]) : nullptr;
        // The key is the path of the remote's box, which the restorer resolves back to a box. A
        // remote without a box has no path and is left out.
        if (box)
            dictionary_appendlong(d, parameter_patcher_hooks().boxpath(box),
                                  object_attr_getlong(t->remotes[i], S("lastindex")));
    }
    return result(0);
}

// Closes the gaps and numbers the remotes from 0 in param_remote_cmp order. Slots holding A, null
// and B become two slots numbered 0 and 1. The new count cannot exceed the old one, so the writes
// stay inside the array.
void renumber_remotes(t_param_table *t) {
    t_linklist *l = linklist_new();
    for (t_atom_long i = 0; i < t->remote_count; ++i)
        if (t->remotes[i]) linklist_append(l, t->remotes[i]);
    linklist_sort(l, param_remote_cmp);
    t->remote_count = linklist_getsize(l);
    for (t_atom_long i = 0; i < t->remote_count; ++i) {
        t->remotes[i] = static_cast<t_object *>(linklist_getindex(l, i));
        object_method_long(t->remotes[i], S("index"), i, nullptr);
    }
    // The list only borrowed the remotes, which the table still points to, so it is discarded
    // without freeing them.
    linklist_chuck(l);
}

void *hub_restoreremotesfromdictionary(t_param_hub *x, t_dictionary *d) {
    if (!x || !d) return result(-1);
    t_object *hash = nullptr;
    if (x->h_patcher) object_obex_lookup(x->h_patcher, S("_remote_hash"), &hash);
    // Every remote of the patcher is set to -1 first, so one the dictionary does not mention does
    // not keep a number from before the restore.
    for (t_object *r : param_hashtab_values(reinterpret_cast<t_hashtab *>(hash)))
        object_method_long(r, S("index"), -1, nullptr);
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (x->h_patcher && dictionary_getkeys(d, &n, &keys) == VEK_ERR_NONE) {
        for (t_atom_long i = 0; i < n; ++i) {
            t_object *box = param_hub_hooks().resolve_boxpath(x->h_patcher, keys[i]);
            t_object *o = box ? param_hub_hooks().box_object(box) : nullptr;
            t_atom_long index = 0;
            // When the box yields no object, the box itself is sent the index.
            if (!o) o = box;
            if (o && dictionary_getlong(d, keys[i], &index) == VEK_ERR_NONE)
                object_method_long(o, S("index"), index, nullptr);
        }
        dictionary_freekeys(d, n, keys);
    }
    // Comes last, since it sorts the remotes after the saved indexes have been set and then
    // replaces those indexes with consecutive ones.
    if (x->h_current && x->h_current->remotes) renumber_remotes(x->h_current);
    return result(0);
}

void *hub_saveremotestojson(t_param_hub *x, char **out) {
    return save_json(x, out, hub_saveremotestodictionary);
}

void *hub_restoreremotesfromjson(t_param_hub *x, const char *text) {
    return restore_json(x, text, hub_restoreremotesfromdictionary);
}

// ---- File references ----

t_param_object *fileref_named(t_param_hub *x, const char *name) {
    t_param_table *t = x->h_current;
    t_object *o = nullptr;
    if (!name || !t || !t->filerefs_byname ||
        hashtab_lookup(t->filerefs_byname, gensym(name), &o) != VEK_ERR_NONE || !o)
        return nullptr;
    auto *p = reinterpret_cast<t_param_object *>(o);
    // The table entry alone is not enough: the record must still carry the long name it is filed
    // under and still have an owner. Callers can therefore use p_owner without checking it.
    return p->p_longname == gensym(name) && p->p_owner ? p : nullptr;
}

void set_owner_sym(t_param_object *p, t_symbol *s) {
    t_atom a;
    atom_setsym(&a, s);
    object_attr_setvalueof(p->p_owner, S("valueof"), 1, &a);
}

// Null texts are stored as the empty symbol. The three fields are set before the owner gets the
// path, so whatever the owner triggers sees the new reference. An unknown name changes nothing and
// still returns 0.
void *hub_openfileref(t_param_hub *x, const char *name, const char *displayname,
                      const char *displaypath, const char *path) {
    if (t_param_object *p = fileref_named(x, name)) {
        p->p_fileref_path = gensym(path ? path : "");
        p->p_fileref_displayname = gensym(displayname ? displayname : "");
        p->p_fileref_displaypath = gensym(displaypath ? displaypath : "");
        set_owner_sym(p, p->p_fileref_path);
    }
    return result(0);
}

void *hub_clearfileref(t_param_hub *x, const char *name) {
    if (t_param_object *p = fileref_named(x, name)) {
        // Uses the empty symbol and not null, the same state hub_openfileref leaves when it is
        // given null texts.
        p->p_fileref_path = p->p_fileref_displayname = p->p_fileref_displaypath = S("");
        set_owner_sym(p, S(""));
    }
    return result(0);
}

void *hub_filerefprogress(t_param_hub *x, const char *name, t_ptr_int progress) {
    // The host's pointer-sized number is held within the range of t_atom_long, so an oversized
    // value ends at the limit and does not wrap.
    if (t_param_object *p = fileref_named(x, name))
        object_attr_setlong(p->p_owner, S("filerefprogress"),
                            narrow_clamped<t_atom_long>(progress));
    return result(0);
}

void *hub_filerefdecodemode(t_param_hub *x, const char *name, t_atom_long *out) {
    // For an unknown name *out is left untouched and the result is still 0, so a caller should set
    // a default beforehand.
    if (t_param_object *p = fileref_named(x, name); p && out)
        *out = object_attr_getlong(p->p_owner, S("decodemode"));
    return result(0);
}

struct SaveMethod {
    method fn;
    const char *name;
};

} // namespace

void param_hub_addsavemethods(t_class *c) {
    // The names are what callers use to reach these functions. as_method erases the parameter
    // types, so the compiler cannot catch a mismatch: changing a signature above means changing
    // each caller that sends the message.
    static const SaveMethod methods[] = {
        {as_method(hub_appendtodictionary), "appendtodictionary"},
        {as_method(hub_restorefromdictionary), "restorefromdictionary"},
        {as_method(hub_getnamesforboxpath), "getnamesforboxpath"},
        {as_method(hub_saveparamstodictionary), "saveparamstodictionary"},
        {as_method(hub_saveparamstojson), "saveparamstojson"},
        {as_method(hub_saveremotestodictionary), "saveremotestodictionary"},
        {as_method(hub_saveremotestojson), "saveremotestojson"},
        {as_method(hub_restoreparamsfromdictionary), "restoreparamsfromdictionary"},
        {as_method(hub_restoreparamsfromjson), "restoreparamsfromjson"},
        {as_method(hub_restoreremotesfromdictionary), "restoreremotesfromdictionary"},
        {as_method(hub_restoreremotesfromjson), "restoreremotesfromjson"},
        {as_method(hub_beginrestore), "beginrestore"},
        {as_method(hub_endrestore), "endrestore"},
        {as_method(hub_getblob), "getblob"},
        {as_method(hub_setblob), "setblob"},
        {as_method(hub_blobtest), "blobtest"},
        {as_method(hub_openfileref), "openfileref"},
        {as_method(hub_clearfileref), "clearfileref"},
        {as_method(hub_filerefprogress), "filerefprogress"},
        {as_method(hub_filerefdecodemode), "filerefdecodemode"},
    };
    for (const SaveMethod &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
}

// Releases what the saving side holds between calls. The pointers are cleared afterwards, so a
// second call finds nothing to free.
void param_hub_freesaved(t_param_hub *x) {
    if (x->h_restore_capture) object_free(x->h_restore_capture);
    if (x->h_restore_source) object_free(x->h_restore_source);
    if (x->h_blob_out) sysmem_freeptr(x->h_blob_out);
    if (x->h_blob_in) sysmem_freeptr(x->h_blob_in);
    if (x->h_saved_names) object_free(x->h_saved_names);
    x->h_restore_capture = x->h_restore_source = nullptr;
    x->h_blob_out = x->h_blob_in = nullptr;
    x->h_saved_names = nullptr;
}

void param_hub_fileref_changed(t_param_object *p, t_symbol *path) {
    // A null record or one without a patcher gives a null hub, and the test below returns before p
    // is used.
    t_object *top = p && p->p_patcher ? p->p_patcher : nullptr;
    auto *x = reinterpret_cast<t_param_hub *>(top ? param_hub_get(top, 0) : nullptr);
    t_object *o = nullptr;
    // The device is told only when the hub's table files this very record under its long name.
    // Another record holding the name stops the message, which identifies the file reference by
    // name alone.
    if (!x || !x->h_plug_device || !x->h_current || !x->h_current->filerefs_byname ||
        hashtab_lookup(x->h_current->filerefs_byname, p->p_longname, &o) != VEK_ERR_NONE ||
        o != &p->p_ob)
        return;
    t_atom a[2];
    atom_setsym(a, p->p_longname);
    atom_setsym(a + 1, path ? path : S(""));
    object_method_typed(x->h_plug_device, S("fileref_changed"), 2, a, nullptr);
}
