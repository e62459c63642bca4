// object extras: where an object's extra values live, their information block, reference
// counting, and the object system's start-up step.
#include "vek_obex.h"
#include "vek_inout.h"

#include <atomic>
#include <cstring>
#include <cstdint>
#include <utility>

#include "runtime/containers/atomarray_internal.h"
#include "runtime/containers/hashtab_internal.h"
#include "runtime/containers/linklist_internal.h"
#include "runtime/containers/multigraph_internal.h"
#include "runtime/containers/quickmap_internal.h"
#include "runtime/containers/string_internal.h"
#include "runtime/containers/symobject_internal.h"
#include "runtime/core/attr_internal.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/method_object_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/obex_holder_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/obex_tester_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/random_internal.h"
#include "runtime/core/registry_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/runtime_init.h"
#include "runtime/containers/dictionary_internal.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kExtrasSlots = 7;
constexpr const char *kContainerClassName = "obex_container";

// Set for good by the first store of a scheduler into any object's extras.
std::atomic<bool> g_schedulers_given{false};

t_obex_info *table_info(t_hashtab *table) {
    return static_cast<t_obex_info *>(table->h_info);
}

t_symbol *sym_nobox() {
    return gensym("nobox");
}

// Where the extras of x live.
enum class Place { None, Word, Holder };

Place extras_place(t_object *x) {
    t_class *c = x ? object_class(x) : nullptr;
    if (!c) return Place::None;
    if (c->c_obexoffset > 0) return Place::Word;
    if (c->c_obexoffset < 0 || c->c_tiny) return Place::None;
    return Place::Holder;
}

// The offset is that of a pointer field in the object's record, so the word is aligned.
t_hashtab **extras_word(t_object *x) {
    void *word = reinterpret_cast<char *>(x) + object_class(x)->c_obexoffset;
    return static_cast<t_hashtab **>(word);
}

// The information block made with an extras table shares the table's block, right after it.
void *embedded_info(t_hashtab *table) {
    return reinterpret_cast<char *>(table) + sizeof(t_hashtab);
}

void container_free(t_obex_holder *h) {
    if (h->h_extras) {
        t_hashtab *extras = h->h_extras;
        h->h_extras = nullptr;
        object_free(extras);
    }
    t_object *owner = h->h_owner;
    if (owner && owner->o_inlet == reinterpret_cast<struct inlet *>(h))
        owner->o_inlet = reinterpret_cast<struct inlet *>(h->h_next);
}

t_class *container_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new(kContainerClassName, nullptr, as_method(container_free),
                               sizeof(t_obex_holder), nullptr, 0);
        if (k) {
            k->c_tiny = 1;
            class_register(sym_nobox(), k);
        }
        return k;
    });
}

t_obex_holder *container_new(t_object *owner) {
    t_class *c = container_class();
    auto *h = c ? static_cast<t_obex_holder *>(object_alloc(c)) : nullptr;
    if (!h) return nullptr;
    h->h_owner = owner;
    owner->o_inlet = reinterpret_cast<struct inlet *>(h);
    return h;
}

t_obex_info *info_init(void *block) {
    auto *info = static_cast<t_obex_info *>(std::memset(block, 0, sizeof(t_obex_info)));
    info->i_notify = OBEX_NOTIFY_UNKNOWN;
    info->i_retaincount = 1;
    return info;
}

// A table handed over as extras (a patcher's prototype table) may come without its block, which
// it is then given to own.
t_obex_info *info_enforce(t_hashtab *table) {
    if (table->h_info) return table_info(table);
    void *block = sysmem_newptr(sizeof(t_obex_info));
    if (!block) return nullptr;
    t_obex_info *info = info_init(block);
    hashtab_owninfo(table, info);
    return info;
}

// Every object of most classes has extras: one block for the table and its information block
// saves a block header and its rounding per object.
t_hashtab *extras_new() {
    static_assert(sizeof(t_hashtab) % alignof(t_obex_info) == 0, "the block follows the table");
    t_hashtab *table = hashtab_new_withroom(kExtrasSlots, sizeof(t_obex_info));
    if (table) table->h_info = info_init(embedded_info(table));
    return table;
}

struct QuickKeys {
    t_symbol *attributes, *patcher, *box, *time, *scheduler;
};

const QuickKeys &quick_keys() {
    static const QuickKeys keys{gensym("attributes"), gensym("#P"), gensym("#B"), gensym("time"),
                                gensym("#S")};
    return keys;
}

// The quick slot of the information block for key, or null for other keys.
t_object **quick_slot(t_obex_info *info, t_symbol *key) {
    const QuickKeys &k = quick_keys();
    if (!info) return nullptr;
    if (key == k.attributes) return &info->i_attributes;
    if (key == k.patcher) return &info->i_patcher;
    if (key == k.box) return &info->i_box;
    if (key == k.time) return &info->i_time;
    if (key == k.scheduler) return &info->i_scheduler;
    return nullptr;
}

// "#P", "#B" and "#S" live only in their quick slots.
bool quick_only(t_symbol *key) {
    const QuickKeys &k = quick_keys();
    return key == k.patcher || key == k.box || key == k.scheduler;
}

// Box objects are told their patcher and box ("#P", "#B") as they are made, and most never store
// anything else: until they do, the two links wait in room at the end of the object's own block
// rather than in a table of their own (and a holder, for a class that keeps no extras word).
struct BoxLinks {
    t_object *patcher;
    t_object *box;
};

// The links' room of x, or null for an object made without it.
BoxLinks *links_room(t_object *x) {
    if (!x || liveobject_mark(x) != LIVEOBJECT_LINKROOM) return nullptr;
    // The room is 8-aligned: object_alloc rounds what precedes it up to a pointer's size.
    void *end = static_cast<char *>(static_cast<void *>(x)) + sysmem_ptrsize(x);
    return static_cast<BoxLinks *>(end) - 1;
}

t_object *BoxLinks::*link_member(t_symbol *key) {
    const QuickKeys &k = quick_keys();
    if (key == k.patcher) return &BoxLinks::patcher;
    if (key == k.box) return &BoxLinks::box;
    return nullptr;
}

// The waiting links of x, taken out of its room.
BoxLinks links_take(t_object *x) {
    BoxLinks *room = links_room(x);
    if (!room) return BoxLinks{nullptr, nullptr};
    return std::exchange(*room, BoxLinks{nullptr, nullptr});
}

// Once x has extras, its waiting links move into their quick slots.
void links_settle(t_object *x, t_hashtab *table) {
    BoxLinks found = links_take(x);
    if (!found.patcher && !found.box) return;
    if (t_obex_info *info = info_enforce(table)) {
        info->i_patcher = found.patcher;
        info->i_box = found.box;
    }
}

template <auto Init> void run_initialiser() {
    Init();
}

// A class of a higher layer, made through the hooks of the classes made at start.
template <void (*StartClassHooks::*Init)()> void run_hook() {
    (startclass_hooks().*Init)();
}

struct ClassInitialiser {
    const char *name;
    void (*init)();
};

// The classes the object system makes at start, in this order; classes of families that do
// not exist yet join the table when they do.
constexpr ClassInitialiser kClassInitialisers[] = {
    {"attribute", run_initialiser<attr_initclasses>},
    {"attr_filter", run_initialiser<attr_filter_initclasses>},
    {"atomarray", run_initialiser<atomarray_initclass>},
    {"method_object", run_initialiser<method_object_initclass>},
    {"registration", run_initialiser<registry_initclass>},
    {"object_reference", run_initialiser<object_reference_initclass>},
    {"string", run_initialiser<string_initclass>},
    {"dictionary", run_initialiser<dictionary_initclass>},
    {"obex_tester", run_initialiser<obex_tester_initclass>},
    {"sketch", run_hook<&StartClassHooks::sketch_initclass>},
    {"obfile", run_hook<&StartClassHooks::obfile_initclass>},
    {"quickmap", run_initialiser<quickmap_initclass>},
    {"symobject", run_initialiser<symobject_initclass>},
    {"picture", run_hook<&StartClassHooks::picture_initclass>},
    {"param_object", run_hook<&StartClassHooks::param_object_initclass>},
    {"graph", run_initialiser<multigraph_initclass>},
    {"project", run_hook<&StartClassHooks::project_initclass>},
    {"dict", run_hook<&StartClassHooks::dict_initclass>},
};

constexpr const char *kInternedNames[] = {"runtime_architecture",
                                          "CFM",
                                          "default",
                                          "object_clone",
                                          "methods",
                                          "stdargs",
                                          "all",
                                          "time",
                                          "#S"};

// The list and table classes register themselves in "nobox" once the class namespaces exist.
void core_classes_init() {
    linklist_initclass();
    hashtab_initclass();
}

t_errcode obex_init_once() {
    rerand_seed_from_ticks();
    dispatch_pseudo_init();
    for (const char *name : kInternedNames)
        gensym(name);
    obex_setready(true);
    core_classes_init();
    if (class_namespaces_init() != 0) {
        error("couldn't make class namespace");
        return VEK_ERR_GENERIC;
    }
    core_classes_init();
    if (registry_init() != 0) return VEK_ERR_GENERIC;
    for (const ClassInitialiser &entry : kClassInitialisers)
        entry.init();
    return VEK_ERR_NONE;
}

} // namespace

bool obex_possible(t_object *x) {
    return extras_place(x) != Place::None;
}

t_hashtab *object_obex_get(void *x) {
    auto *o = static_cast<t_object *>(x);
    t_class *c = o ? object_class(o) : nullptr;
    return c ? obex_extras_inclass(o, c) : nullptr;
}

t_errcode object_obex_set(void *x, t_hashtab *obex) {
    auto *o = static_cast<t_object *>(x);
    Place place = extras_place(o);
    if (place == Place::None) return VEK_ERR_GENERIC;
    t_hashtab *present = object_obex_get(o);
    if (present && obex && present != obex) {
        error("object_obex_set_sneaky: already existing outlet object %s for %s",
              object_classname(present)->s_name, object_classname(o)->s_name);
        return VEK_ERR_GENERIC;
    }
    if (place == Place::Word) {
        *extras_word(o) = obex;
        if (obex && !present) links_settle(o, obex);
        return VEK_ERR_NONE;
    }
    if (!o->o_inlet) {
        if (!obex) return VEK_ERR_NONE;
        if (!container_new(o)) return VEK_ERR_GENERIC;
    }
    obex_holder_of(o)->h_extras = obex;
    if (obex && !present) links_settle(o, obex);
    return VEK_ERR_NONE;
}

t_hashtab *object_obex_enforce(void *x) {
    auto *o = static_cast<t_object *>(x);
    if (extras_place(o) == Place::None) return nullptr;
    t_hashtab *table = object_obex_get(o);
    if (table) return table;
    table = extras_new();
    if (table && object_obex_set(o, table) != 0) {
        object_free(table);
        table = nullptr;
    }
    return table;
}

t_errcode object_obex_lookup(void *x, t_symbol *key, t_object **val) {
    if (!val) return VEK_ERR_GENERIC;
    *val = nullptr;
    t_hashtab *table = object_obex_get(x);
    if (!table) return obex_links_lookup(static_cast<t_object *>(x), key, val);
    if (t_object **slot = quick_slot(table_info(table), key))
        *val = *slot;
    else
        hashtab_lookup(table, key, val);
    return VEK_ERR_NONE;
}

bool obex_schedulers_given() {
    return g_schedulers_given.load(std::memory_order_acquire);
}

t_errcode object_obex_store(void *x, t_symbol *key, t_object *val) {
    return object_obex_storeflags(x, key, val, 0);
}

t_errcode object_obex_storeflags(void *x, t_symbol *key, t_object *val, t_atom_long flags) {
    auto *o = static_cast<t_object *>(x);
    if (BoxLinks *room = link_member(key) ? links_room(o) : nullptr; room && !object_obex_get(o)) {
        room->*link_member(key) = val;
        return VEK_ERR_NONE;
    }
    t_hashtab *table = object_obex_enforce(x);
    if (!table) return VEK_ERR_GENERIC;
    t_object **slot = quick_slot(table_info(table), key);
    if (val && key == quick_keys().scheduler && !g_schedulers_given.load(std::memory_order_relaxed))
        g_schedulers_given.store(true, std::memory_order_seq_cst);
    if (slot) *slot = val;
    if (slot && quick_only(key)) return VEK_ERR_NONE;
    return hashtab_storeflags(table, key, val, flags);
}

t_errcode object_obex_chuck(void *x, t_symbol *key) {
    t_hashtab *table = object_obex_get(x);
    if (!table) {
        t_object *present = nullptr;
        if (obex_links_lookup(static_cast<t_object *>(x), key, &present) != VEK_ERR_NONE)
            return VEK_ERR_GENERIC;
        return object_obex_storeflags(x, key, nullptr, 0);
    }
    t_object **slot = quick_slot(table_info(table), key);
    if (slot) *slot = nullptr;
    if (slot && quick_only(key)) return VEK_ERR_NONE;
    return hashtab_chuckkey(table, key);
}

t_errcode object_obex_dumpout(void *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    t_object *out = nullptr;
    object_obex_lookup(x, gensym("dumpout"), &out);
    if (!out) return VEK_ERR_NONE;
    std::optional<short> count = narrow_checked<short>(argc);
    if (!count) {
        object_error(static_cast<t_object *>(x), "message too long (\"%s\")", s ? s->s_name : "");
        return VEK_ERR_GENERIC;
    }
    outlet_anything(reinterpret_cast<t_outlet *>(out), s, *count, argv);
    return VEK_ERR_NONE;
}

void object_obex_free(void *x) {
    auto *o = static_cast<t_object *>(x);
    t_hashtab *table = object_obex_get(o);
    if (!table) {
        links_take(o);
        return;
    }
    if (!liveobject_contains(table)) {
        cpost("object_obex_free: %lx: bad obex object", (unsigned long)(uintptr_t)table);
        return;
    }
    t_obex_info *info = table_info(table);
    if (info && info->i_attachedcount > 0) {
        if (runtime_debugging())
            post("warning: object %p was freed but was still attached to %d registered object(s)",
                 x, (int)info->i_attachedcount);
        registry_detach_client(o);
    }
    hashtab_chuckkey(table, gensym("dumpout"));
    hashtab_chuckkey(table, gensym("#P"));
    hashtab_chuckkey(table, gensym("#B"));
    object_obex_set(o, nullptr); // first, so that no value freed with the table finds it
    object_free(table);
}

void object_obex_quickref(void *, t_atom_long *, void **) {
    postwarning("object_obex_quickref obsolete");
}

t_errcode object_sticky(t_object *x, t_symbol *kind, t_symbol *name, t_object *value) {
    if (!x || !kind || !name) return VEK_ERR_INVALID_PTR;
    t_hashtab *table = object_obex_enforce(x);
    if (!table) return VEK_ERR_GENERIC;
    t_object *kindtable = nullptr;
    if (hashtab_lookup(table, kind, &kindtable) != 0 || !kindtable) {
        kindtable = reinterpret_cast<t_object *>(hashtab_new(0));
        if (!kindtable) return VEK_ERR_GENERIC;
        hashtab_store(table, kind, kindtable);
    }
    return hashtab_store(reinterpret_cast<t_hashtab *>(kindtable), name, value) == 0
               ? VEK_ERR_NONE
               : VEK_ERR_GENERIC;
}

t_errcode object_sticky_clear(t_object *x, t_symbol *kind, t_symbol *name) {
    t_hashtab *table = object_obex_get(x);
    t_object *kindtable = nullptr;
    if (!table || hashtab_lookup(table, kind, &kindtable) != 0 || !kindtable)
        return VEK_ERR_GENERIC;
    if (!name || name == gensym("all")) return hashtab_delete(table, kind);
    return hashtab_delete(reinterpret_cast<t_hashtab *>(kindtable), name);
}

t_errcode object_retain(t_object *x) {
    t_obex_info *info = obex_info_enforce(x);
    if (!info) return VEK_ERR_GENERIC;
    __atomic_add_fetch(&info->i_retaincount, 1, __ATOMIC_ACQ_REL);
    return VEK_ERR_NONE;
}

t_errcode object_release(t_object *x) {
    freeobject(x);
    return VEK_ERR_NONE;
}

bool obex_release_reference(t_object *x) {
    t_obex_info *info = obex_info_get(x);
    if (!info) return true;
    return __atomic_sub_fetch(&info->i_retaincount, 1, __ATOMIC_ACQ_REL) < 1;
}

bool obex_unreferenced(t_object *x) {
    t_obex_info *info = obex_info_get(x);
    return !info || __atomic_load_n(&info->i_retaincount, __ATOMIC_ACQUIRE) <= 0;
}

t_object *obex_attributes_inclass(t_object *x, const t_class *c) {
    t_hashtab *table = obex_extras_inclass(x, c);
    if (!table) return nullptr; // "attributes" is no link: without a table there is none
    if (t_obex_info *info = table_info(table)) return info->i_attributes;
    t_object *val = nullptr;
    hashtab_lookup(table, quick_keys().attributes, &val);
    return val;
}

t_errcode obex_links_lookup(t_object *x, t_symbol *key, t_object **val) {
    *val = nullptr;
    t_object *BoxLinks::*member = link_member(key);
    const BoxLinks *room = member ? links_room(x) : nullptr;
    if (!room || (!room->patcher && !room->box)) return VEK_ERR_GENERIC;
    *val = room->*member;
    return VEK_ERR_NONE;
}

size_t obex_linkroom(const t_class *c) {
    return c && (c->c_flags & CLASS_FLAG_BOX) && obex_possible_inclass(c) ? sizeof(BoxLinks) : 0;
}

size_t obex_bodysize(t_object *x) {
    size_t size = sysmem_ptrsize(x);
    return links_room(x) ? size - sizeof(BoxLinks) : size;
}

t_obex_info *obex_info_get(t_object *x) {
    t_hashtab *table = object_obex_get(x);
    return table ? table_info(table) : nullptr;
}

t_obex_info *obex_info_enforce(t_object *x) {
    t_hashtab *table = object_obex_enforce(x);
    return table ? info_enforce(table) : nullptr;
}

method obex_notify_method(t_object *x) {
    t_obex_info *info = obex_info_get(x);
    if (info && info->i_notify != OBEX_NOTIFY_UNKNOWN) return info->i_notify;
    method m = object_getmethod(x, gensym("notify"));
    if (m == as_method(method_false)) m = nullptr;
    if (info) info->i_notify = m;
    return m;
}

t_errcode obex_init() {
    static const t_errcode result = obex_init_once();
    return result;
}
