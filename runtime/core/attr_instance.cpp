// instance attributes: attributes added to one object, finding an object's attribute by name,
// reading and writing attribute values as atoms, and attribute names acting as messages.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "runtime/containers/hashtab_internal.h"
#include "runtime/core/atom_internal.h"
#include "runtime/core/attr_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/host/class.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_method_object.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Slots of an object's own attribute table.
constexpr t_atom_long kInstanceSlots = 13;
// Words object_attr_touch_parse reads from its text.
constexpr short kTouchAtomsMax = 256;
constexpr size_t kGetPrefix = 3;

using attr_get_fn = t_object *(*)(t_object *, t_symbol *);
using attr_gettarget_fn = t_object *(*)(t_object *, t_symbol *);
using attr_getnames_fn = void *(*)(t_object *, t_atom_long *, t_symbol ***);
using accessor_get_fn = void *(*)(t_object *, t_object *, t_atom_long *, t_atom **);
using accessor_set_fn = void *(*)(t_object *, t_object *, t_atom_long, t_atom *);
using dumpout_fn = void *(*)(t_object *, t_symbol *, t_atom_long, t_atom *);

method const kAbsent = method_fromresult(reinterpret_cast<void *>(t_ptr_int{-1}));

t_errcode code_of(void *r) {
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(r));
}

t_hashtab *instance_table(t_object *x) {
    const t_class *c = class_of(x);
    return c ? reinterpret_cast<t_hashtab *>(obex_attributes_inclass(x, c)) : nullptr;
}

// The class hook of that selector, looked up once and cached in *slot; null when absent.
method class_hook(t_class *c, t_symbol *s, method *slot) {
    method m = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!m) {
        m = class_method(c, s);
        if (m == as_method(method_false)) m = kAbsent;
        __atomic_store_n(slot, m, __ATOMIC_RELEASE);
    }
    return m == kAbsent ? nullptr : m;
}

bool is_getform(const t_symbol *s) {
    return std::strlen(s->s_name) > kGetPrefix && std::strncmp(s->s_name, "get", kGetPrefix) == 0;
}

method accessor_of(t_object *attr, t_symbol *which) {
    return attr_accessor(attr, which);
}

t_object *attr_target(t_object *x, t_symbol *name) {
    t_class *c = class_of(x);
    method hook = c ? class_hook(c, attr_syms().attr_gettarget, &c->c_attr_gettarget) : nullptr;
    t_object *target = hook ? method_as<attr_gettarget_fn>(hook)(x, name) : nullptr;
    return target ? target : x;
}

// The attribute of x, or of the object inside x when x is an object box lacking it; *owner
// becomes the object that has it.
t_object *attr_find(t_object *x, t_symbol *name, t_object **owner) {
    *owner = x;
    t_object *attr = object_attr_get(x, name);
    if (attr) return attr;
    t_object *inner = patcherquery_hooks().jnewobj_getobject(x);
    if (!inner) return nullptr;
    *owner = inner;
    return object_attr_get(inner, name);
}

void *getdump_entry(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    return reinterpret_cast<void *>(t_ptr_int{object_attr_getdump(x, s, ac, av)});
}

// The attribute that attr_message_entry found last on this thread, so that the entry it
// hands out, called right after, need not look it up again.
struct Resolved {
    t_object *x;
    t_symbol *s;
    t_object *attr;
};
thread_local Resolved t_resolved{nullptr, nullptr, nullptr};

t_errcode attr_set(t_object *x, t_object *owner, t_object *attr, t_symbol *s, t_atom_long argc,
                   t_atom *argv) {
    method setter = attr_accessor(attr, attr_syms().set);
    if (!setter) return VEK_ERR_GENERIC;
    t_object *target = attr_target(owner, s);
    t_errcode r = code_of(method_as<accessor_set_fn>(setter)(target, attr, argc, argv));
    object_notify(x, attr_syms().attr_modified, attr);
    if (owner == x && target != x) object_notify(target, attr_syms().attr_modified, attr);
    return r;
}

void *setvalueof_entry(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    Resolved found = t_resolved;
    t_resolved = {nullptr, nullptr, nullptr};
    // an instance attribute of the name shadows the class's one the lookup found
    if (found.x == x && found.s == s && !instance_table(x))
        return reinterpret_cast<void *>(t_ptr_int{attr_set(x, x, found.attr, s, ac, av)});
    return reinterpret_cast<void *>(t_ptr_int{object_attr_setvalueof(x, s, ac, av)});
}

struct Entries {
    t_messlist getdump{gensym("g_mess_attr_getdump"), as_method(getdump_entry), {ATOM_LISTARGS}};
    t_messlist setvalueof{
        gensym("g_mess_attr_setvalueof"), as_method(setvalueof_entry), {ATOM_LISTARGS}};
};

const Entries &entries() {
    static const Entries e;
    return e;
}

bool attr_answers(void *attr, t_symbol *question) {
    return attr_userallows(static_cast<t_object *>(attr), question);
}

void names_append(std::vector<t_symbol *> &names, t_hashtab *table, t_class *skip) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < count; ++i)
        if (!skip || !class_attr_get(skip, keys[i])) names.push_back(keys[i]);
    sysmem_freeptr(keys);
}

// The attribute of that name the object's class gives it: the class's own, else its
// "attr_get" hook's answer.
t_object *attr_fromclass(t_object *x, t_symbol *attrname) {
    t_class *c = class_of(x);
    if (!c) return nullptr;
    if (t_object *attr = class_attr_get(c, attrname)) return attr;
    method hook = class_hook(c, attr_syms().attr_get, &c->c_attr_get);
    return hook ? method_as<attr_get_fn>(hook)(x, attrname) : nullptr;
}

// The marks asked of an attribute and, as its own table is walked, those it has.
struct MarksWalk {
    t_atom_long count;
    t_symbol *const *names;
    t_object **marks;
};

void marks_collect(t_hashtab_entry *e, MarksWalk *walk) {
    for (t_atom_long i = 0; i < walk->count; ++i)
        if (walk->names[i] == e->e_key && !walk->marks[i]) walk->marks[i] = e->e_value;
}

// The mark's value read by its getter, as object_attr_getvalueof reads it; false when it has
// no getter or the getter fails.
bool marks_read(t_object *attr, t_symbol *name, t_object *mark, t_atom_long *ac, t_atom **av) {
    method getter = accessor_of(mark, attr_syms().get);
    if (!getter) return false;
    void *r = method_as<accessor_get_fn>(getter)(attr_target(attr, name), mark, ac, av);
    return code_of(r) == VEK_ERR_NONE;
}

// An atom that holds no value: what a mark absent or empty gives.
void mark_none(t_atom *a) {
    a->a_type = ATOM_NONE;
    a->a_value.w_long = 0;
}

// The first atom of the mark's value into *first; false when it is empty or cannot be read. A
// plain mark is read straight from its store; another getter that fills a caller's array reads
// into *first itself: no array is made.
bool marks_readfirst(t_object *attr, t_symbol *name, t_object *mark, t_atom *first) {
    if (int plain = attr_plain_readfirst(mark, first); plain >= 0) return plain > 0;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (attr_getfillsroom(mark)) {
        ac = 1;
        av = first;
    }
    bool read = marks_read(attr, name, mark, &ac, &av);
    if (av != first) {
        if (read && av && ac > 0) *first = av[0];
        sysmem_freeptr(av);
    }
    return read && ac > 0;
}

// Room for the marks asked, on the stack for the few that callers ask.
class MarksFound {
  public:
    explicit MarksFound(t_atom_long count) {
        if (count > kOnStack) heap_.resize(static_cast<size_t>(count));
        marks_ = count > kOnStack ? heap_.data() : stack_;
        std::fill_n(marks_, std::min(count, kOnStack), nullptr);
    }
    t_object **data() { return marks_; }

  private:
    static constexpr t_atom_long kOnStack = 16;
    t_object *stack_[kOnStack];
    std::vector<t_object *> heap_;
    t_object **marks_;
};

// An attribute's marks as a flat list, the information block of its own table: asking a few
// marks of an attribute reads the list under one lock rather than walking the table's buckets,
// each under its own. The list is made when a mark is first asked, so the many attributes whose
// marks nothing reads cost nothing more. Only object_addattr, object_deleteattr and
// object_chuckattr change an instance table; each leaves the list stale, and the next reader
// rebuilds it.
constexpr t_atom_long kViewMarks = 8;

enum class ViewState : t_atom_long { Stale, Built, TooMany };

struct MarksView {
    ViewState state;
    t_atom_long count;
    t_symbol *keys[kViewMarks];
    t_object *marks[kViewMarks];
};

// Guards every list and every table's information block that holds one; readers hold it only
// while they copy the few marks asked.
std::mutex g_views;

// The own table of x. An attribute's table owns its information block, which becomes the list
// of its marks when one is first asked; other objects' tables have no list.
t_hashtab *instance_table_new(t_object *x) {
    t_hashtab *table = hashtab_new(kInstanceSlots);
    if (table && attr_isown(x)) hashtab_owninfo(table, nullptr);
    return table;
}

void view_stale(t_hashtab *table) {
    if (!hashtab_ownsinfo(table)) return;
    std::lock_guard<std::mutex> guard(g_views);
    if (auto *v = static_cast<MarksView *>(table->h_info)) v->state = ViewState::Stale;
}

void view_collect(t_hashtab_entry *e, MarksView *v) {
    if (v->count < kViewMarks) {
        v->keys[v->count] = e->e_key;
        v->marks[v->count] = e->e_value;
    }
    ++v->count;
}

// Under g_views.
void view_build(t_hashtab *table, MarksView *v) {
    v->count = 0;
    hashtab_funall_held(table, as_method(view_collect), v);
    v->state = v->count <= kViewMarks ? ViewState::Built : ViewState::TooMany;
}

// The marks asked that the table's list holds into walk->marks; false when the table has no
// list (nor can have one) or more marks than one holds.
bool view_read(t_hashtab *table, MarksWalk *walk) {
    if (!hashtab_ownsinfo(table)) return false;
    std::lock_guard<std::mutex> guard(g_views);
    auto *v = static_cast<MarksView *>(table->h_info);
    if (!v) {
        v = static_cast<MarksView *>(sysmem_newptr(sizeof(MarksView)));
        if (!v) return false;
        v->state = ViewState::Stale;
        hashtab_owninfo(table, v);
    }
    if (v->state == ViewState::Stale) view_build(table, v);
    if (v->state != ViewState::Built) return false;
    for (t_atom_long j = 0; j < v->count; ++j)
        for (t_atom_long i = 0; i < walk->count; ++i)
            if (walk->names[i] == v->keys[j] && !walk->marks[i]) walk->marks[i] = v->marks[j];
    return true;
}

// The marks of those names the attribute has into marks (null for a name it lacks): its own
// marks read from their list (or found in one walk of their table), the others asked of its
// class. The number it has.
t_atom_long marks_find(t_object *attr, t_atom_long count, t_symbol *const *names,
                       t_object **marks) {
    MarksWalk walk{count, names, marks};
    // marks_collect only reads each entry: the walk holds each bucket's lock once.
    t_hashtab *table = instance_table(attr);
    if (table && !view_read(table, &walk))
        hashtab_funall_held(table, as_method(marks_collect), &walk);
    // The class and its "attr_get" hook are looked up once for all the names the table lacks;
    // the classes of most attributes have neither attributes of their own nor the hook.
    t_class *c = object_class(attr);
    method hook = c ? class_hook(c, attr_syms().attr_get, &c->c_attr_get) : nullptr;
    bool asclass = c && (c->c_attributes || hook);
    t_atom_long found = 0;
    for (t_atom_long i = 0; i < count; ++i) {
        if (!marks[i] && names[i] && asclass) {
            marks[i] = class_attr_get(c, names[i]);
            if (!marks[i] && hook) marks[i] = method_as<attr_get_fn>(hook)(attr, names[i]);
        }
        if (marks[i]) ++found;
    }
    return found;
}

} // namespace

t_messlist *attr_message_entry(t_object *x, t_symbol *s) {
    void *attr = nullptr;
    t_atom_long get = 0;
    t_resolved = {nullptr, nullptr, nullptr};
    if (!object_attr_method(x, s, &attr, &get) || !attr) return nullptr;
    t_resolved = {x, s, static_cast<t_object *>(attr)};
    if (get)
        return attr_answers(attr, attr_syms().usercanget)
                   ? const_cast<t_messlist *>(&entries().getdump)
                   : nullptr;
    return attr_answers(attr, attr_syms().usercanset)
               ? const_cast<t_messlist *>(&entries().setvalueof)
               : nullptr;
}

t_errcode object_addattr(t_object *x, t_object *attr) {
    if (!x || !attr) return VEK_ERR_INVALID_PTR;
    t_symbol *name = attr_name(attr);
    if (!name || !name->s_name[0]) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = instance_table(x);
    if (!table) {
        table = instance_table_new(x);
        if (!table) return VEK_ERR_GENERIC;
        if (object_obex_store(x, attr_syms().attributes, reinterpret_cast<t_object *>(table)) !=
            VEK_ERR_NONE) {
            object_free(table);
            return VEK_ERR_GENERIC;
        }
    }
    hashtab_store(table, name, attr);
    view_stale(table);
    object_notify(x, attr_syms().attr_added, attr);
    return VEK_ERR_NONE;
}

t_errcode object_deleteattr(t_object *x, t_symbol *attrname) {
    if (!x || !attrname) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = instance_table(x);
    if (!table) return VEK_ERR_GENERIC;
    t_object *attr = nullptr;
    if (hashtab_lookup(table, attrname, &attr) == VEK_ERR_NONE && attr)
        object_notify(x, attr_syms().attr_deleted, attr);
    hashtab_delete(table, attrname);
    view_stale(table);
    return VEK_ERR_NONE;
}

t_errcode object_chuckattr(t_object *x, t_symbol *attrname) {
    if (!x || !attrname) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = instance_table(x);
    if (!table) return VEK_ERR_GENERIC;
    hashtab_chuckkey(table, attrname);
    view_stale(table);
    return VEK_ERR_NONE;
}

t_object *object_attr_get(t_object *x, t_symbol *attrname) {
    if (!x || !attrname) return nullptr;
    t_object *attr = nullptr;
    if (t_hashtab *table = instance_table(x)) hashtab_lookup(table, attrname, &attr);
    return attr ? attr : attr_fromclass(x, attrname);
}

t_atom_long object_attr_getmarks(t_object *attr, t_atom_long count, t_symbol *const *names,
                                 t_atom_long *argc, t_atom **argv) {
    if (!argc || !argv || count <= 0) return 0;
    for (t_atom_long i = 0; i < count; ++i) {
        argc[i] = 0;
        argv[i] = nullptr;
    }
    if (!attr || !names) return 0;
    MarksFound marks(count);
    t_atom_long found = marks_find(attr, count, names, marks.data());
    for (t_atom_long i = 0; i < count; ++i) {
        if (marks.data()[i] && !marks_read(attr, names[i], marks.data()[i], argc + i, argv + i)) {
            sysmem_freeptr(argv[i]);
            argc[i] = 0;
            argv[i] = nullptr;
        }
    }
    return found;
}

t_atom_long object_attr_getmarkatoms(t_object *attr, t_atom_long count, t_symbol *const *names,
                                     t_atom *first) {
    if (!first || count <= 0) return 0;
    for (t_atom_long i = 0; i < count; ++i)
        mark_none(first + i);
    if (!attr || !names) return 0;
    MarksFound marks(count);
    t_atom_long found = marks_find(attr, count, names, marks.data());
    for (t_atom_long i = 0; i < count; ++i)
        if (marks.data()[i] && !marks_readfirst(attr, names[i], marks.data()[i], first + i))
            mark_none(first + i);
    return found;
}

method object_attr_method(t_object *x, t_symbol *s, void **attr, t_atom_long *get) {
    if (attr) *attr = nullptr;
    if (get) *get = 0;
    t_class *c = x ? object_class(x) : nullptr;
    if (!c || !s || (c->c_flags & CLASS_FLAG_NOATTRIBUTES)) return nullptr;
    if (method m = class_attr_method(c, s, attr, get)) return m;
    t_hashtab *table = instance_table(x);
    if (!table) return nullptr;
    bool isget = is_getform(s);
    t_object *found = nullptr;
    hashtab_lookup(table, isget ? gensym(s->s_name + kGetPrefix) : s, &found);
    if (!found) return nullptr;
    if (attr) *attr = found;
    if (get) *get = isget;
    return accessor_of(found, isget ? attr_syms().get : attr_syms().set);
}

t_atom_long object_attr_usercanget(t_object *x, t_symbol *attrname) {
    t_object *attr = object_attr_get(x, attrname);
    return attr ? code_of(object_method(attr, attr_syms().usercanget)) : 0;
}

t_atom_long object_attr_usercanset(t_object *x, t_symbol *attrname) {
    t_object *attr = object_attr_get(x, attrname);
    return attr ? code_of(object_method(attr, attr_syms().usercanset)) : 0;
}

t_errcode object_attr_getnames(t_object *x, t_atom_long *argc, t_symbol ***argv) {
    t_class *c = x ? object_class(x) : nullptr;
    if (!c || !argc || !argv || (c->c_flags & CLASS_FLAG_NOATTRIBUTES)) return VEK_ERR_NONE;
    if (method hook = class_hook(c, attr_syms().attr_getnames, &c->c_attr_getnames)) {
        method_as<attr_getnames_fn>(hook)(x, argc, argv);
        return VEK_ERR_NONE;
    }
    std::vector<t_symbol *> names;
    names_append(names, c->c_attributes, nullptr);
    names_append(names, instance_table(x), c);
    *argc = static_cast<t_atom_long>(names.size());
    *argv = nullptr;
    if (names.empty()) return VEK_ERR_NONE;
    *argv = static_cast<t_symbol **>(sysmem_newptr(names.size() * sizeof(t_symbol *)));
    if (!*argv) {
        *argc = 0;
        return VEK_ERR_OUT_OF_MEM;
    }
    std::memcpy(*argv, names.data(), names.size() * sizeof(t_symbol *));
    return VEK_ERR_NONE;
}

t_errcode object_attr_getvalueof(t_object *x, t_symbol *s, t_atom_long *argc, t_atom **argv) {
    t_object *owner = nullptr;
    t_object *attr = x ? attr_find(x, s, &owner) : nullptr;
    if (!attr) return VEK_ERR_GENERIC;
    // Into a caller's room a default getter without a filter gives the first value: it is read
    // straight from where that getter reads it.
    if (argc && argv && *argv && *argc > 0) {
        if (attr_offset_readsdirect(attr)) {
            attr_offset_readfirst(attr, attr_target(owner, s), *argv);
            *argc = 1;
            return VEK_ERR_NONE;
        }
        if (int plain = *argc == 1 ? attr_plain_readfirst(attr, *argv) : -1; plain >= 0) {
            *argc = plain;
            return VEK_ERR_NONE;
        }
    }
    method getter = accessor_of(attr, attr_syms().get);
    if (!getter) return VEK_ERR_GENERIC;
    return code_of(method_as<accessor_get_fn>(getter)(attr_target(owner, s), attr, argc, argv));
}

t_errcode object_attr_getfound(t_object *x, t_object *attr, t_symbol *s, t_atom_long *argc,
                               t_atom **argv) {
    method getter = x && attr ? accessor_of(attr, attr_syms().get) : nullptr;
    if (!getter) return VEK_ERR_GENERIC;
    return code_of(method_as<accessor_get_fn>(getter)(attr_target(x, s), attr, argc, argv));
}

t_errcode attr_setfound(t_object *x, t_object *attr, t_symbol *s, t_atom_long argc, t_atom *argv) {
    return attr_set(x, x, attr, s, argc, argv);
}

t_errcode object_attr_setvalueof(t_object *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    t_object *owner = nullptr;
    t_object *attr = x ? attr_find(x, s, &owner) : nullptr;
    return attr ? attr_set(x, owner, attr, s, argc, argv) : VEK_ERR_GENERIC;
}

t_errcode object_attr_getdump(t_object *x, t_symbol *s, t_atom_long, t_atom *) {
    if (!x || !s || !is_getform(s)) return VEK_ERR_NONE;
    method dump = class_method(object_class(x), attr_syms().dumpout);
    if (dump == as_method(method_false)) return VEK_ERR_NONE;
    t_symbol *name = gensym(s->s_name + kGetPrefix);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == VEK_ERR_NONE)
        method_as<dumpout_fn>(dump)(x, name, ac, av);
    sysmem_freeptr(av);
    return VEK_ERR_NONE;
}

t_errcode object_attr_touch(t_object *x, t_symbol *attrname) {
    t_object *attr = object_attr_get(x, attrname);
    if (!attr) return VEK_ERR_GENERIC;
    object_notify(x, attr_syms().attr_modified, attr);
    return VEK_ERR_NONE;
}

t_errcode object_attr_touch_parse(t_object *x, const char *attrnames) {
    t_atom av[kTouchAtomsMax];
    short ac = 0;
    if (attrnames) atoms_fromtext(attrnames, av, &ac, kTouchAtomsMax);
    for (short i = 0; i < ac; ++i)
        if (av[i].a_type == ATOM_SYM) object_attr_touch(x, av[i].a_value.w_sym);
    return VEK_ERR_GENERIC;
}

t_errcode object_getvalueof(t_object *x, t_atom_long *argc, t_atom **argv) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    return code_of(object_method(x, attr_syms().getvalueof, argc, argv));
}

t_errcode object_setvalueof(t_object *x, t_atom_long argc, t_atom *argv) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    t_errcode r = code_of(object_method(x, attr_syms().setvalueof, t_ptr_int{argc}, argv));
    object_notify(x, attr_syms().setvalueof, nullptr);
    return r;
}

t_errcode object_getvalueof_ext(t_object *x, t_atom_long *argc, t_atom **argv, void *ext) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    if (class_method(object_class(x), attr_syms().getvalueof_ext) != as_method(method_false))
        return code_of(object_method(x, attr_syms().getvalueof_ext, argc, argv, ext));
    return object_getvalueof(x, argc, argv);
}

t_errcode object_setvalueof_ext(t_object *x, t_atom_long argc, t_atom *argv, void *ext) {
    if (!argc || !argv) return VEK_ERR_INVALID_PTR;
    if (class_method(object_class(x), attr_syms().setvalueof_ext) == as_method(method_false))
        return object_setvalueof(x, argc, argv);
    t_errcode r = code_of(object_method(x, attr_syms().setvalueof_ext, t_ptr_int{argc}, argv, ext));
    object_notify(x, attr_syms().setvalueof, nullptr);
    return r;
}

void *attr_typedfun_set(t_object *x, t_object *attr, t_atom_long argc, t_atom *argv) {
    if (!attr) return reinterpret_cast<void *>(static_cast<t_ptr_int>(VEK_ERR_INVALID_PTR));
    t_object *mo = object_attr_getobj(attr, attr_syms().typedfun);
    t_messlist *entry = mo && object_classname(mo) == attr_syms().method_object
                            ? method_object_getmesslist(mo)
                            : nullptr;
    if (!entry)
        error("attr_typedfun_set: no method object");
    else
        object_method_typedfun(x, entry, entry->m_sym, argc, argv, nullptr);
    return nullptr;
}
