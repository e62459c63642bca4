// dictionary: ordered maps from symbol keys to atom values; the dictionary owns its entries and
// each entry the object it holds, unless the entry's flags say otherwise.
#include "runtime/containers/dictionary_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/containers/linklist_internal.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "runtime/text/atombuf_internal.h"
#include "app/vekdebug.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kEntryNotOwned =
    DICTIONARY_ENTRY_FLAG_NOTOWNED | DICTIONARY_ENTRY_FLAG_REFERENCE;
// Room of one dump line.
constexpr size_t kDumpLineMax = 4096;

t_class *dictionary_class;
t_class *entry_class;
std::atomic<t_atom_long> g_instances{0};

struct Symbols {
    t_symbol *nobox, *empty, *dictionary, *atomarray, *string, *object_clone, *instances;
};

const Symbols &syms() {
    static const Symbols s{gensym("nobox"),
                           gensym(""),
                           gensym("dictionary"),
                           gensym("atomarray"),
                           gensym("string"),
                           gensym("object_clone"),
                           gensym("dictionary_instances")};
    return s;
}

void instances_changed(t_atom_long delta) {
    t_atom_long count = g_instances.fetch_add(delta) + delta;
    vekdebug_setformat(syms().instances, "l", count);
}

bool is_class(t_object *o, t_symbol *name) {
    return o && object_classname_compare(o, name);
}

bool entry_owns(const t_dictionary_entry *e) {
    return e->e_value.a_type == ATOM_OBJ && (e->e_flags & kEntryNotOwned) == 0;
}

t_dictionary_entry *entry_alloc() {
    dictionary_initclass();
    return entry_class ? static_cast<t_dictionary_entry *>(object_alloc(entry_class)) : nullptr;
}

t_dictionary_entry *entry_new(t_symbol *key, const t_atom *value, t_atom_long flags) {
    t_dictionary_entry *e = entry_alloc();
    if (!e) return nullptr;
    e->e_key = key;
    e->e_value = *value;
    e->e_flags = flags;
    return e;
}

void entry_free(t_dictionary_entry *e) {
    if (entry_owns(e) && e->e_value.a_value.w_obj) object_free(e->e_value.a_value.w_obj);
}

t_dictionary_entry *entry_find(t_dictionary *d, t_symbol *key) {
    t_object *e = nullptr;
    if (!d || !key || hashtab_lookup(d->d_entries, key, &e) != 0) return nullptr;
    return reinterpret_cast<t_dictionary_entry *>(e);
}

t_atom_long collect_entry(t_dictionary_entry *e, std::vector<t_dictionary_entry *> *out) {
    out->push_back(e);
    return 0;
}

// A snapshot of the entries in storing order, safe to walk while the dictionary changes.
std::vector<t_dictionary_entry *> entries_of(t_dictionary *d) {
    std::vector<t_dictionary_entry *> entries;
    if (d) linklist_funall(d->d_keys, as_method(collect_entry), &entries);
    return entries;
}

// Removes the entry from both containers; the value it owns goes with it unless keep is set.
void entry_remove(t_dictionary *d, t_dictionary_entry *e, bool keep) {
    if (keep) atom_setlong(&e->e_value, 0);
    hashtab_chuckkey(d->d_entries, e->e_key);
    linklist_deleteobject(d->d_keys, e);
}

// The core of every store. Storing under a key the object that the key owns already keeps
// that object instead of freeing it.
t_errcode dictionary_store(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags) {
    if (!d || !key || !value) return -1;
    t_dictionary_entry *e = entry_new(key, value, flags);
    if (!e) return -1;
    if (t_dictionary_entry *old = entry_find(d, key)) {
        bool same = entry_owns(old) && value->a_type == ATOM_OBJ &&
                    old->e_value.a_value.w_obj == value->a_value.w_obj;
        entry_remove(d, old, same);
    }
    t_errcode stored = hashtab_storeflags(d->d_entries, key, &e->e_ob, 0);
    if (stored == 0 && linklist_append(d->d_keys, e) >= 0) return 0;
    // On failure neither container keeps the entry, and the value stays the caller's.
    if (stored == 0) hashtab_chuckkey(d->d_entries, key);
    atom_setlong(&e->e_value, 0);
    object_free(e);
    return stored ? stored : -1;
}

t_errcode store_object(t_dictionary *d, t_symbol *key, t_object *o, t_atom_long flags) {
    t_atom a;
    atom_setobj(&a, o);
    return dictionary_store(d, key, &a, flags);
}

// A string object read through a converting getter becomes the symbol of its text for good; the
// string is freed when its holder owned it.
bool atom_destring(t_atom *a, bool owned) {
    if (!atomisstring(a)) return false;
    auto *s = reinterpret_cast<t_string *>(a->a_value.w_obj);
    const char *text = string_getptr(s);
    t_symbol *sym = gensym(text ? text : "");
    if (owned) object_free(s);
    atom_setsym(a, sym);
    return true;
}

void atomarray_destring(t_atomarray *x) {
    bool owned = (atomarray_getflags(x) & ATOMARRAY_FLAG_FREECHILDREN) != 0;
    for (t_atom_long i = 0; i < atomarray_getsize(x); i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        if (atom_destring(&a, owned)) atomarray_setindex(x, i, &a);
    }
}

void entry_values(t_dictionary_entry *e, t_atom_long *argc, t_atom **argv) {
    if (atomisatomarray(&e->e_value)) {
        auto *x = reinterpret_cast<t_atomarray *>(e->e_value.a_value.w_obj);
        atomarray_destring(x);
        atomarray_getatoms(x, argc, argv);
        return;
    }
    atom_destring(&e->e_value, entry_owns(e));
    *argc = 1;
    *argv = &e->e_value;
}

// The word of a value that getobject and getatomarray hand out when it is not an object.
t_object *value_word(const t_atom &a) {
    if (a.a_type == ATOM_OBJ) return a.a_value.w_obj;
    if (a.a_type == ATOM_SYM || a.a_type == ATOM_DOLLSYM)
        return reinterpret_cast<t_object *>(a.a_value.w_sym);
    t_atom_ulong bits = 0;
    std::memcpy(&bits, &a.a_value, sizeof bits);
    return reinterpret_cast<t_object *>(static_cast<t_ptr_uint>(bits));
}

t_errcode copy_out(t_atom_long n, const t_atom *src, t_atom_long *argc, t_atom **argv) {
    if (*argc > 0 && *argv) {
        n = std::min(n, *argc);
    } else {
        *argv = n > 0 ? static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * n)) : nullptr;
        if (n > 0 && !*argv) return -1;
    }
    if (n > 0) std::memmove(*argv, src, sizeof(t_atom) * n);
    *argc = n;
    return 0;
}

const char *dollar_text(t_atom_long n) {
    static constexpr const char *kDollars[] = {"$0", "$1", "$2", "$3", "$4",
                                               "$5", "$6", "$7", "$8", "$9"};
    return n >= 0 && n <= 9 ? kDollars[n] : kDollars[0];
}

const char *value_text(const t_atom &a) {
    switch (a.a_type) {
    case ATOM_SYM: return a.a_value.w_sym ? a.a_value.w_sym->s_name : "";
    case ATOM_SEMI: return ";";
    case ATOM_COMMA: return ",";
    case ATOM_DOLLAR: return dollar_text(a.a_value.w_long);
    case ATOM_DOLLSYM: {
        std::string name = "$";
        if (a.a_value.w_sym) name += a.a_value.w_sym->s_name;
        return gensym(name.c_str())->s_name;
    }
    default: break;
    }
    if (atomisstring(&a)) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(a.a_value.w_obj));
        return text ? text : "";
    }
    return "";
}

// Stores one entry of another dictionary into d by the clone rule.
t_errcode clone_entry(t_dictionary *d, const t_dictionary_entry *e, const char *who) {
    const t_atom &v = e->e_value;
    if (v.a_type != ATOM_OBJ) return dictionary_store(d, e->e_key, &v, 0);
    if (e->e_flags & kEntryNotOwned) return dictionary_store(d, e->e_key, &v, e->e_flags);
    t_object *o = v.a_value.w_obj;
    auto *copy = o ? static_cast<t_object *>(object_method(o, syms().object_clone)) : nullptr;
    if (!copy) {
        t_symbol *classname = o ? object_classname(o) : nullptr;
        cpost("%s: non-clonable entity for key %s; class is %s", who, e->e_key->s_name,
              classname ? classname->s_name : "<NULL>");
    }
    return store_object(d, e->e_key, copy, 0);
}

t_dictionary *dictionary_newcopy(t_dictionary *d) {
    t_dictionary *copy = d ? dictionary_new() : nullptr;
    if (copy) dictionary_clone_to_existing(d, copy);
    return copy;
}

void dictionary_readonly(t_dictionary *d, t_atom_long readonly) {
    if (!d) return;
    hashtab_readonly(d->d_entries, readonly);
    linklist_readonly(d->d_keys, readonly);
}

// Read-only containers make their regions only when they stop being read-only. The table of
// entries owns none of them (the key list does), so that freeing it walks them once.
bool containers_new(t_dictionary *d, bool readonly, t_atom_long slots = 0) {
    d->d_entries = hashtab_new(slots);
    d->d_keys = readonly ? linklist_newreadonly() : linklist_new();
    if (!d->d_entries || !d->d_keys) return false;
    hashtab_flags(d->d_entries, OBJ_FLAG_OBJ);
    if (readonly) d->d_entries->h_readonly = 1; // no buckets yet to pass it on to
    return true;
}

void containers_share(t_dictionary *d) {
    t_hashtab *entries = d->d_entries;
    entries->h_readonly = 0;
    for (t_atom_long i = 0; i < entries->h_slotcount; i++)
        if (t_linklist *bucket = entries->h_slots[i]) bucket->l_readonly = 0;
    d->d_keys->l_readonly = 0;
}

void containers_free(t_dictionary *d) {
    if (d->d_entries) object_free(d->d_entries);
    if (d->d_keys) object_free(d->d_keys);
    d->d_entries = nullptr;
    d->d_keys = nullptr;
}

void dictionary_free(t_dictionary *d) {
    SysmemFreeBatch batch;
    containers_free(d);
    instances_changed(-1);
}

t_errcode dictionary_serializeblob(t_dictionary *d, t_handle **out) {
    if (!d || !out) return -1;
    void *writer = object_new(syms().nobox, gensym("jsonwriter"));
    if (!writer) return -1;
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(writer, gensym("writedictionary"), d)));
    object_method(writer, gensym("getoutput"), out);
    object_method(writer, gensym("detachoutput"), reinterpret_cast<void *>(1));
    object_free(writer);
    return result;
}

// The receiving dictionary takes the parsed entries; the old ones go with the parsed object.
t_errcode dictionary_deserializeblob(t_dictionary *d, void *, const char *text) {
    if (!d || !text) return -1;
    void *reader = object_new(syms().nobox, gensym("jsonreader"));
    if (!reader) return -1;
    t_atom parsed = {};
    auto result = static_cast<t_errcode>(
        reinterpret_cast<t_ptr_int>(object_method(reader, gensym("parse"), text, &parsed)));
    object_free(reader);
    t_object *o = parsed.a_type == ATOM_OBJ ? parsed.a_value.w_obj : nullptr;
    if (is_class(o, syms().dictionary)) {
        auto *from = reinterpret_cast<t_dictionary *>(o);
        std::swap(d->d_entries, from->d_entries);
        std::swap(d->d_keys, from->d_keys);
    }
    if (o) object_free(o);
    return result;
}

void dump_line(t_atom_long to_debugger, const char *fmt, ...) VEK_PRINTF(2, 3);

void dump_line(t_atom_long to_debugger, const char *fmt, ...) {
    char line[kDumpLineMax];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (to_debugger)
        cpost("%s\n", line);
    else
        post("%s", line);
}

void dump_entries(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger);

void dump_nested(t_dictionary *d, t_atom_long to_debugger) {
    dump_line(to_debugger, "--begin--");
    dump_entries(d, 1, to_debugger);
    dump_line(to_debugger, "--end--");
}

void dump_atomarray(t_atomarray *x, t_atom_long to_debugger) {
    t_atom_long count = atomarray_getsize(x);
    dump_line(to_debugger, "-> atomarray (%ld items)", (long)count);
    for (t_atom_long i = 0; i < count; i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        dump_line(to_debugger, "%ld: %s", (long)i, atom_string(&a));
        if (atomisdictionary(&a))
            dump_nested(reinterpret_cast<t_dictionary *>(a.a_value.w_obj), to_debugger);
    }
}

void dump_entries(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger) {
    for (t_dictionary_entry *e : entries_of(d)) {
        const t_atom &v = e->e_value;
        dump_line(to_debugger, "key: %s, type %ld, value %s", e->e_key->s_name, (long)v.a_type,
                  atom_string(&v));
        if (!recurse) continue;
        if (atomisdictionary(&v))
            dump_nested(reinterpret_cast<t_dictionary *>(v.a_value.w_obj), to_debugger);
        else if (atomisatomarray(&v))
            dump_atomarray(reinterpret_cast<t_atomarray *>(v.a_value.w_obj), to_debugger);
    }
}

t_dictionary_entry *entry_construct() {
    return entry_alloc();
}

struct MethodEntry {
    const char *name;
    method fun;
};

void dictionary_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"appendlong", as_method(dictionary_appendlong)},
        {"appendfloat", as_method(dictionary_appendfloat)},
        {"appendsym", as_method(dictionary_appendsym)},
        {"appendatom", as_method(dictionary_appendatom)},
        {"appendatoms", as_method(dictionary_appendatoms)},
        {"appendatomarray", as_method(dictionary_appendatomarray)},
        {"appenddictionary", as_method(dictionary_appenddictionary)},
        {"getlong", as_method(dictionary_getlong)},
        {"getfloat", as_method(dictionary_getfloat)},
        {"getsym", as_method(dictionary_getsym)},
        {"getatom", as_method(dictionary_getatom)},
        {"getatoms", as_method(dictionary_getatoms)},
        {"copyatoms", as_method(dictionary_copyatoms)},
        {"getatomarray", as_method(dictionary_getatomarray)},
        {"getdictionary", as_method(dictionary_getdictionary)},
        {"getentrycount", as_method(dictionary_getentrycount)},
        {"getkeys", as_method(dictionary_getkeys)},
        {"getorderedkeys", as_method(dictionary_getkeys_ordered)},
        {"freekeys", as_method(dictionary_freekeys)},
        {"deleteentry", as_method(dictionary_deleteentry)},
        {"clear", as_method(dictionary_clear)},
        {"funall", as_method(dictionary_funall)},
        {"object_clone", as_method(dictionary_newcopy)},
        {"newcopy", as_method(dictionary_newcopy)},
        {"copyunique", as_method(dictionary_copyunique)},
        {"readonly", as_method(dictionary_readonly)},
        {"serializeblob", as_method(dictionary_serializeblob)},
        {"deserializeblob", as_method(dictionary_deserializeblob)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

void entry_addmethods(t_class *c) {
    const MethodEntry methods[] = {
        {"getkey", as_method(dictionary_entry_getkey)},
        {"getvalue", as_method(dictionary_entry_getvalue)},
        {"getvalues", as_method(dictionary_entry_getvalues)},
    };
    for (const MethodEntry &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_CCALL, 0);
}

} // namespace

void dictionary_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *e =
            class_new("dictionary_entry", as_method(entry_construct), as_method(entry_free),
                      sizeof(t_dictionary_entry), nullptr, ATOM_CCALL, 0);
        t_class *d = class_new("dictionary", as_method(dictionary_new), as_method(dictionary_free),
                               sizeof(t_dictionary), nullptr, ATOM_CCALL, 0);
        if (!e || !d) return;
        entry_addmethods(e);
        dictionary_addmethods(d);
        class_register(syms().nobox, e);
        class_register(syms().nobox, d);
        entry_class = e;
        dictionary_class = d;
    });
}

static t_dictionary *dictionary_make(bool readonly, t_atom_long slots = 0) {
    dictionary_initclass();
    auto *d =
        dictionary_class ? static_cast<t_dictionary *>(object_alloc(dictionary_class)) : nullptr;
    if (!d) return nullptr;
    instances_changed(1);
    if (!containers_new(d, readonly, slots)) {
        object_free(d);
        return nullptr;
    }
    return d;
}

t_dictionary *dictionary_new(void) {
    return dictionary_make(false);
}

// A table for a known number of entries: about one bucket each, never more than the default.
static t_atom_long slots_for(t_atom_long entries) {
    constexpr t_atom_long kFewestSlots = 7;
    if (entries < 0) return 0;
    return std::min<t_atom_long>(std::max(entries, kFewestSlots) | 1, HASHTAB_DEFAULT_SLOTS);
}

t_dictionary *dictionary_newreadonly(t_atom_long entries) {
    return dictionary_make(true, slots_for(entries));
}

void dictionary_share(t_dictionary *d) {
    if (d && d->d_entries && d->d_keys) containers_share(d);
}

t_errcode dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value) {
    t_atom a;
    atom_setlong(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value) {
    t_atom a;
    atom_setfloat(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value) {
    t_atom a;
    atom_setsym(&a, value);
    return dictionary_store(d, key, &a, 0);
}

t_errcode dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value) {
    return dictionary_store(d, key, value, 0);
}

t_errcode dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value) {
    if (!d || !key) return -1;
    auto *s = static_cast<t_object *>(object_new(syms().nobox, syms().string, value));
    if (!s) return -1;
    t_errcode result = store_object(d, key, s, 0);
    if (result) object_free(s);
    return result;
}

t_errcode dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value) {
    return store_object(d, key, value, 0);
}

t_errcode dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value,
                                        t_atom_long flags) {
    return store_object(d, key, value, flags);
}

t_errcode dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_dictionary *value) {
    if (!value || !is_class(&value->d_ob, syms().dictionary)) return -1;
    return store_object(d, key, &value->d_ob, 0);
}

t_errcode dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_atomarray *value) {
    if (!value || !is_class(&value->ob, syms().atomarray)) return -1;
    return store_object(d, key, &value->ob, 0);
}

t_errcode dictionary_appendatoms(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                 const t_atom *argv) {
    return dictionary_appendatoms_flags(d, key, argc, argv, 0);
}

t_errcode dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, t_atom_long argc,
                                       const t_atom *argv, t_atom_long flags) {
    if (!d || !key) return -1;
    t_atomarray *x = atomarray_new(argc, argv);
    if (!x) return -1;
    if ((flags & kEntryNotOwned) == 0) atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    t_errcode result = store_object(d, key, &x->ob, 0);
    if (result) {
        atomarray_flags(x, 0);
        object_free(x);
    }
    return result;
}

t_errcode dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, t_binbuf *b) {
    t_atombuf *atoms = atombuf_frombinbuf(b);
    t_errcode result = -1;
    if (atombuf_count(atoms) > 0)
        result = dictionary_appendatoms(d, key, atoms->a_argc, atoms->a_argv);
    atombuf_free(atoms);
    return result;
}

t_errcode dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value) {
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !value) return -1;
    atom_destring(&e->e_value, entry_owns(e));
    *value = e->e_value;
    return 0;
}

t_errcode dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return -1;
    *value = atom_getlong(&a);
    return 0;
}

t_errcode dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return -1;
    *value = atom_getfloat(&a);
    return 0;
}

t_errcode dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return -1;
    *value = a.a_type == ATOM_SYM ? a.a_value.w_sym : syms().empty;
    return a.a_type == ATOM_SYM ? 0 : -1;
}

t_errcode dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value) {
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !value) return -1;
    *value = value_text(e->e_value);
    return 0;
}

t_errcode dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return -1;
    *value = value_word(a);
    return a.a_type == ATOM_OBJ ? 0 : -1;
}

t_errcode dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_atomarray **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a)) return -1;
    *value = reinterpret_cast<t_atomarray *>(value_word(a));
    return atomisatomarray(&a) ? 0 : -1;
}

t_errcode dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_dictionary **value) {
    t_atom a;
    if (!value || dictionary_getatom(d, key, &a) || a.a_type != ATOM_OBJ) return -1;
    *value = reinterpret_cast<t_dictionary *>(a.a_value.w_obj);
    return atomisdictionary(&a) ? 0 : -1;
}

t_errcode dictionary_getatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv) {
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !argc || !argv) return -1;
    entry_values(e, argc, argv);
    return 0;
}

t_errcode dictionary_copyatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv) {
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    if (!argc || !argv || dictionary_getatoms(d, key, &n, &atoms)) return -1;
    return copy_out(n, atoms, argc, argv);
}

t_atom_long dictionary_copyattrargs(t_dictionary *d, t_symbol *key, t_atom_long argc, t_atom *argv,
                                    t_atom_long *outc, t_atom **outv) {
    if (outc) *outc = 0;
    if (outv) *outv = nullptr;
    t_dictionary_entry *e = entry_find(d, key);
    if (!e || !outc || !outv) return 0;
    // The entry's own atoms, strings left as they are.
    t_atom_long n = 1;
    t_atom *entry = &e->e_value;
    if (atomisatomarray(&e->e_value) &&
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(e->e_value.a_value.w_obj), &n, &entry) !=
            VEK_ERR_NONE)
        return 0;
    if (n <= 0 || !entry) return 0;
    auto *copy = static_cast<t_atom *>(sysmem_newptr(n * static_cast<t_ptr_int>(sizeof(t_atom))));
    if (!copy) return 0;
    std::copy_n(entry, n, copy);
    bool changed = false;
    for (t_atom_long i = 0; i < n; ++i) {
        if (!atom_replacearg(argc, entry + i, argv, '#', false, true)) continue;
        // The entry now holds the argument; the copy keeps the text that was typed, and a string
        // object the entry held is the copy's to drop.
        if (atomisstring(copy + i)) {
            t_object *str = copy[i].a_value.w_obj;
            const char *text = string_getptr(reinterpret_cast<t_string *>(str));
            atom_setsym(copy + i, gensym(text ? text : ""));
            object_free(str);
        }
        if (copy[i].a_type != ATOM_SYM ||
            std::strcmp(atom_string(entry + i), copy[i].a_value.w_sym->s_name) != 0)
            changed = true;
    }
    if (!changed) {
        sysmem_freeptr(copy);
        return 0;
    }
    for (t_atom_long i = 0; i < n; ++i)
        if (atomisstring(copy + i)) {
            const char *text = string_getptr(reinterpret_cast<t_string *>(copy[i].a_value.w_obj));
            atom_setsym(copy + i, gensym(text ? text : ""));
        }
    *outc = n;
    *outv = copy;
    return 1;
}

t_errcode dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value,
                                t_atom_long def) {
    t_errcode result = dictionary_getlong(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def) {
    t_errcode result = dictionary_getfloat(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def) {
    t_errcode result = dictionary_getsym(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, const t_atom *def) {
    t_errcode result = dictionary_getatom(d, key, value);
    if (result && value && def) *value = *def;
    return result;
}

t_errcode dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value,
                                  const char *def) {
    t_errcode result = dictionary_getstring(d, key, value);
    if (result && value) *value = def;
    return result;
}

t_errcode dictionary_getdefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv,
                                 t_atom *def) {
    t_errcode result = dictionary_getatoms(d, key, argc, argv);
    if (result && argv) *argv = def;
    return result;
}

t_errcode dictionary_copydefatoms(t_dictionary *d, t_symbol *key, t_atom_long *argc, t_atom **argv,
                                  t_atom *def) {
    return dictionary_getdefatoms(d, key, argc, argv, def);
}

t_atom_long dictionary_hasentry(t_dictionary *d, t_symbol *key) {
    return entry_find(d, key) ? 1 : 0;
}

t_atom_long dictionary_entryisstring(t_dictionary *d, t_symbol *key) {
    t_dictionary_entry *e = entry_find(d, key);
    return e && atomisstring(&e->e_value) ? 1 : 0;
}

t_atom_long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key) {
    t_atom a;
    return dictionary_getatom(d, key, &a) == 0 && atomisatomarray(&a) ? 1 : 0;
}

t_atom_long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key) {
    t_atom a;
    return dictionary_getatom(d, key, &a) == 0 && atomisdictionary(&a) ? 1 : 0;
}

t_atom_long dictionary_getentrycount(t_dictionary *d) {
    return d ? hashtab_getsize(d->d_entries) : 0;
}

t_errcode dictionary_getkeys(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys) {
    if (!d || !numkeys || !keys) return -1;
    t_atom_long count = hashtab_getsize(d->d_entries);
    *numkeys = count;
    *keys = nullptr;
    if (count == 0) return 0;
    *keys = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * count));
    if (!*keys) return -1;
    return hashtab_getkeys(d->d_entries, numkeys, keys);
}

t_errcode dictionary_getkeys_ordered(t_dictionary *d, t_atom_long *numkeys, t_symbol ***keys) {
    if (!d || !numkeys || !keys) return -1;
    std::vector<t_dictionary_entry *> entries = entries_of(d);
    *numkeys = static_cast<t_atom_long>(entries.size());
    *keys = nullptr;
    if (entries.empty()) return 0;
    *keys = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * entries.size()));
    if (!*keys) return -1;
    for (size_t i = 0; i < entries.size(); i++)
        (*keys)[i] = entries[i]->e_key;
    return 0;
}

void dictionary_freekeys(t_dictionary *, t_atom_long, t_symbol **keys) {
    sysmem_freeptr(keys);
}

t_errcode dictionary_deleteentry(t_dictionary *d, t_symbol *key) {
    t_dictionary_entry *e = entry_find(d, key);
    if (!e) return -1;
    entry_remove(d, e, false);
    return 0;
}

t_errcode dictionary_chuckentry(t_dictionary *d, t_symbol *key) {
    t_dictionary_entry *e = entry_find(d, key);
    if (!e) return -1;
    entry_remove(d, e, true);
    return 0;
}

t_errcode dictionary_clear(t_dictionary *d) {
    if (!d) return -1;
    containers_free(d);
    containers_new(d, false);
    return 0;
}

void dictionary_funall(t_dictionary *d, method fn, void *arg) {
    if (d && fn) linklist_funall(d->d_keys, fn, arg);
}

t_symbol *dictionary_entry_getkey(t_dictionary_entry *x) {
    return x ? x->e_key : nullptr;
}

void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value) {
    if (x && value) *value = x->e_value;
}

void dictionary_entry_getvalues(t_dictionary_entry *x, t_atom_long *argc, t_atom **argv) {
    if (x && argc && argv) entry_values(x, argc, argv);
}

t_errcode dictionary_clone_to_existing(t_dictionary *src, t_dictionary *dst) {
    if (!src || !dst) return -1;
    if (src == dst) return 0; // clearing dst would empty the source first
    dictionary_clear(dst);
    for (t_dictionary_entry *e : entries_of(src))
        clone_entry(dst, e, "dictionary_clone_cb");
    return 0;
}

t_errcode dictionary_copyunique(t_dictionary *dst, t_dictionary *src) {
    if (!dst || !src) return -1;
    for (t_dictionary_entry *e : entries_of(src))
        if (!dictionary_hasentry(dst, e->e_key)) clone_entry(dst, e, "dictionary_copyunique_cb");
    return 0;
}

t_errcode dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys) {
    if (!src || !dst || !keys) return -1;
    for (t_dictionary_entry *e : entries_of(src)) {
        bool wanted = false;
        for (t_symbol **k = keys; *k && !wanted; k++)
            wanted = *k == e->e_key;
        if (wanted) clone_entry(dst, e, "dictionary_clone_cb");
    }
    return 0;
}

t_errcode dictionary_dump(t_dictionary *d, t_atom_long recurse, t_atom_long to_debugger) {
    dump_entries(d, recurse, to_debugger);
    return 0;
}
