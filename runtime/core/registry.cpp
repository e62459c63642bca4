// object registry: objects registered by name in namespaces, the clients attached to them,
// subscriptions to names not yet registered, and notification of the clients.
#include <cstddef>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/registry_internal.h"
#include "runtime/core/symbol_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/object.h"
#include "runtime/time/critical_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kBigNamespaceSlots = 1999; // "box", "nobox" and "vantel"
constexpr t_atom_long kPointerMapSlots = 3499;
constexpr t_atom_long kClientSlots = 13;

// One record stands for one name in one namespace. refcount starts at 1 in record_new, share
// raises it and object_unregister lowers it; attaching a client leaves it alone.
struct t_reg_object {
    t_object ob;
    t_symbol *name;
    t_object *object;
    t_atom_long refcount;
    t_hashtab *clients; // client to client, made on the first attach
};

// The reverse of a namespace table: it leads from an object's address to its names, which is the
// route registration_of takes for an object with no information block.
struct t_reg_object_pmap {
    t_object ob;
    t_object *object;
    t_symbol *name;
    t_symbol *name_space;
};

// One entry per name within a namespace. It can be made long before an object takes that name, and
// object_unsubscribe drops it when its last subscriber goes.
struct t_reg_object_subscription_entry {
    t_object ob;
    t_symbol *name_space;
    t_symbol *name;
    t_hashtab *subscribers; // client to t_reg_object_subscriber
};

struct t_reg_object_subscriber {
    t_object ob;
    t_symbol *name_space;
    t_symbol *name;
    t_symbol *classname; // the empty symbol accepts any class
    t_object *client;
};

using t_notifyfn = void *(*)(t_object *client, t_symbol *name, t_symbol *msg, t_object *sender,
                             void *data);

t_class *g_reg_object_class;
t_class *g_pmap_class;
t_class *g_subscription_class;
t_class *g_subscriber_class;

t_hashtab *g_namespaces;    // namespace to its table of name to t_reg_object
t_hashtab *g_pointermap;    // object to t_reg_object_pmap
t_hashtab *g_subscriptions; // namespace to a table of name to subscription entry

// This one region covers the tables, the records and the attachment lists. It must allow the same
// thread to enter again: register_locked, for one, holds it while calling object_unregister, which
// enters it too.
const t_critical kGlobalRegion = nullptr;

t_symbol *sym_empty() {
    return gensym("");
}

// The tables take symbols as keys, so an object's address is passed off as one. Such a key is only
// compared as a pointer here and must not be read as a symbol.
t_symbol *as_key(const void *p) {
    return reinterpret_cast<t_symbol *>(const_cast<void *>(p));
}

// A null table counts as an empty one, so lookups can be chained: a missing namespace table passed
// to the next lookup simply gives null.
template <typename T> T *table_find(t_hashtab *table, const void *key) {
    t_object *val = nullptr;
    if (!table || hashtab_lookup(table, as_key(key), &val) != 0) return nullptr;
    return reinterpret_cast<T *>(val);
}

// Clients and subscribers are kept by the tables that list them, never freed by them.
void reg_object_free(t_reg_object *x) {
    CriticalRegion guard(kGlobalRegion);
    if (x->clients) hashtab_chuck(x->clients);
    x->clients = nullptr;
}

void subscription_free(t_reg_object_subscription_entry *x) {
    if (x->subscribers) object_free(x->subscribers);
    x->subscribers = nullptr;
}

// These classes have no constructor, since their instances come from object_alloc and are filled
// in by the code here. The result is null if class_new fails.
t_class *record_class(const char *name, method freefn, size_t size) {
    t_class *c = class_new(name, nullptr, freefn, static_cast<t_atom_long>(size), nullptr, 0);
    if (c) class_register(gensym("nobox"), c);
    return c;
}

t_atom_long namespace_slots(t_symbol *ns) {
    if (ns == gensym("box") || ns == gensym("nobox") || ns == gensym("vantel"))
        return kBigNamespaceSlots;
    return 0;
}

// The namespace's table of registrations; callers hold the global region.
t_hashtab *namespace_table(t_symbol *ns, bool make) {
    // Without make, an unknown namespace gives null and no table is created, so merely looking up
    // a name leaves nothing behind. The result is also null until registry_init has made
    // g_namespaces.
    if (!ns || ns == sym_empty() || !g_namespaces) return nullptr;
    t_hashtab *table = table_find<t_hashtab>(g_namespaces, ns);
    if (table || !make) return table;
    table = hashtab_new(namespace_slots(ns));
    if (table) hashtab_store(g_namespaces, ns, reinterpret_cast<t_object *>(table));
    return table;
}

// The record belongs to the table and can go as soon as the global region is left, so callers hold
// the region for as long as they use it.
t_reg_object *record_find(t_symbol *ns, t_symbol *name) {
    return table_find<t_reg_object>(namespace_table(ns, false), name);
}

// Where x is registered: from its information block, or from the pointer map for an object
// that cannot have extras.
bool registration_of(t_object *x, t_symbol **ns, t_symbol **name) {
    // An information block settles the question by itself: with the flag clear the answer is no,
    // and the pointer map isn't consulted. On false the two outputs are left unwritten.
    t_obex_info *info = obex_info_get(x);
    if (info) {
        if (!(info->i_flags & OBEX_FLAG_REGISTERED)) return false;
        *ns = info->i_namespace;
        *name = info->i_name;
        return true;
    }
    auto *pm = table_find<t_reg_object_pmap>(g_pointermap, x);
    if (!pm) return false;
    *ns = pm->name_space;
    *name = pm->name;
    return true;
}

// The list of registered objects a client is attached to.
void attached_add(t_object *client, t_object *x) {
    // i_attachedto changes form with i_attachedcount: at 1 it is the object itself, from 2 on it
    // is a linklist. With A attached, adding B builds the list A, B and the count becomes 2;
    // adding C appends to that list. Code that reads the field must check the count first.
    t_obex_info *info = obex_info_enforce(client);
    if (!info) return;
    if (info->i_attachedcount == 0) {
        info->i_attachedto = x;
    } else if (info->i_attachedcount == 1) {
        t_linklist *list = linklist_new();
        if (!list) return;
        linklist_flags(list, OBJ_FLAG_OBJ);
        linklist_append(list, info->i_attachedto);
        linklist_append(list, x);
        info->i_attachedto = list;
    } else {
        linklist_append(static_cast<t_linklist *>(info->i_attachedto), x);
    }
    info->i_attachedcount++;
}

// Does nothing if the client isn't attached to x, so it can follow a detach that has already done
// the work.
void attached_remove(t_object *client, t_object *x) {
    t_obex_info *info = obex_info_get(client);
    if (!info || info->i_attachedcount == 0) return;
    if (info->i_attachedcount == 1) {
        if (info->i_attachedto != x) return;
        info->i_attachedto = nullptr;
        info->i_attachedcount = 0;
        return;
    }
    auto *list = static_cast<t_linklist *>(info->i_attachedto);
    t_atom_long index = linklist_objptr2index(list, x);
    if (index < 0) return;
    linklist_chuckindex(list, index);
    // Going from 2 to 1 returns to the single-object form: the survivor is read out of the list
    // before the list is let go. Leaving a list of one would make the count-1 branches take the
    // list for an object.
    if (--info->i_attachedcount == 1) {
        info->i_attachedto = linklist_getindex(list, 0);
        linklist_chuck(list);
    }
}

// An object without a notify method is skipped silently; attaching to something doesn't require
// one.
void notify_one(t_object *client, t_symbol *name, t_symbol *msg, t_object *sender, void *data) {
    method m = obex_notify_method(client);
    if (m) method_as<t_notifyfn>(m)(client, name, msg, sender, data);
}

// Copies the keys out so that callers can loop while the table itself changes. The array from
// hashtab_getkeys belongs to the caller and is freed here; a null table or a failed call gives an
// empty vector.
std::vector<t_object *> table_keys(t_hashtab *table) {
    std::vector<t_object *> keys;
    t_atom_long count = 0;
    t_symbol **array = nullptr;
    if (!table || hashtab_getkeys(table, &count, &array) != 0 || !array) return keys;
    for (t_atom_long i = 0; i < count; i++)
        keys.push_back(reinterpret_cast<t_object *>(array[i]));
    sysmem_freeptr(array);
    return keys;
}

// The region is held only while the list is copied, so this function adds no lock around the calls
// that follow in notify_clients.
std::vector<t_object *> clients_of(t_obex_info *info) {
    CriticalRegion guard(kGlobalRegion);
    t_reg_object *rec = record_find(info->i_namespace, info->i_name);
    return rec ? table_keys(rec->clients) : std::vector<t_object *>();
}

// A client called earlier may have detached (or freed) another one.
bool still_attached(t_obex_info *info, t_object *client) {
    CriticalRegion guard(kGlobalRegion);
    // The record is looked up again by name for each client, because an earlier client's method
    // may have ended the registration and removed the record.
    t_reg_object *rec = record_find(info->i_namespace, info->i_name);
    t_object *val = nullptr;
    return rec && rec->clients && hashtab_lookup(rec->clients, as_key(client), &val) == 0 &&
           liveobject_contains(client);
}

// Works from a copy of the client list and checks each client just before calling it. A client
// that attaches during the loop isn't in the copy and doesn't get this message.
void notify_clients(t_object *x, t_obex_info *info, t_symbol *msg, void *data) {
    for (t_object *client : clients_of(info))
        if (still_attached(info, client)) notify_one(client, info->i_name, msg, x, data);
}

// The initial count of 1 stands for the registration being made. The client table isn't set here,
// and object_attach creates it when it finds none.
t_reg_object *record_new(t_symbol *name, t_object *x) {
    auto *rec = static_cast<t_reg_object *>(object_alloc(g_reg_object_class));
    if (!rec) return nullptr;
    rec->name = name;
    rec->object = x;
    rec->refcount = 1;
    return rec;
}

void pointermap_add(t_object *x, t_symbol *ns, t_symbol *name) {
    auto *pm = static_cast<t_reg_object_pmap *>(object_alloc(g_pmap_class));
    if (!pm || !g_pointermap) {
        // A failure here is reported but doesn't undo the registration: an object with an
        // information block can still be found through that block.
        if (pm) object_free(pm);
        error("object_register: could not create pointer map object for %s", name->s_name);
        return;
    }
    pm->object = x;
    pm->name = name;
    pm->name_space = ns;
    hashtab_store(g_pointermap, as_key(x), reinterpret_cast<t_object *>(pm));
}

// What a registration under the global region decided.
struct Registered {
    t_object *result = nullptr;
    t_object *discard = nullptr; // the object given, to be freed once the region is left
    bool fresh = false;          // a new record was made
};

// A further registration of the same object under the same name. The object's own reference and
// the record's count go up together, and object_unregister takes both down together.
Registered share(t_reg_object *rec) {
    object_retain(rec->object);
    rec->refcount++;
    return Registered{rec->object};
}

Registered register_new(t_hashtab *table, t_symbol *ns, t_symbol *name, t_object *x,
                        bool mustcopy) {
    // An information block has room for one namespace and one name. If the object still has
    // references under its old name, the new name goes to a copy, and the caller gets the copy
    // back rather than the object it passed.
    if (mustcopy) {
        x = static_cast<t_object *>(object_method(x, gensym("newcopy")));
        if (!x) return {};
        if (!object_obex_enforce(x)) cpost("trying to register object, but no obex pointer\n");
    }
    t_reg_object *rec = record_new(name, x);
    if (!rec) return {};
    hashtab_store(table, name, reinterpret_cast<t_object *>(rec));
    if (t_obex_info *info = obex_info_get(x)) {
        info->i_flags |= OBEX_FLAG_REGISTERED;
        info->i_namespace = ns;
        info->i_name = name;
    }
    pointermap_add(x, ns, name);
    return Registered{x, nullptr, true};
}

// Decides the outcome under the region but leaves freeing and subscriber calls to object_register.
// Example: x registered twice as "a" has a count of 2; registering it as "b" lowers that to 1, so
// "a" keeps x and "b" gets a copy.
Registered register_locked(t_symbol *ns, t_symbol *name, t_object *x) {
    CriticalRegion guard(kGlobalRegion);
    t_hashtab *table = namespace_table(ns, true);
    if (!table) return {};
    bool mustcopy = false;
    t_symbol *oldns = nullptr, *oldname = nullptr;
    if (registration_of(x, &oldns, &oldname)) {
        if (oldns != ns) {
            error("object_register: object already registered in %s, cannot reregister in %s",
                  oldns->s_name, ns->s_name);
            return {};
        }
        if (oldname == name) {
            if (t_reg_object *rec = table_find<t_reg_object>(table, name)) return share(rec);
        } else {
            // The error result from object_unregister means that references remain under the old
            // name. Otherwise the old registration has ended and x itself can take the new name.
            mustcopy = object_unregister(x) == -1;
        }
    }
    t_reg_object *rec = table_find<t_reg_object>(table, name);
    if (!rec) return register_new(table, ns, name, x, mustcopy);
    // The name belongs to an object of another class: the caller gets null, and the object it
    // passed is handed back for freeing.
    if (object_classname(rec->object) != object_classname(x)) return Registered{nullptr, x};
    Registered out = share(rec);
    // The caller receives the object already registered, so the one it passed is surplus and will
    // be freed. After mustcopy it still serves its old name and is kept.
    if (rec->object != x && !mustcopy) out.discard = x;
    return out;
}

// Matching clients are collected under the region and attached after it is left. The closing
// notification goes out through object_notify, so it reaches the clients attached by then.
void attach_subscribers(t_symbol *ns, t_symbol *name, t_object *x) {
    std::vector<t_object *> clients;
    {
        CriticalRegion guard(kGlobalRegion);
        auto *names = table_find<t_hashtab>(g_subscriptions, ns);
        auto *entry = table_find<t_reg_object_subscription_entry>(names, name);
        if (!entry || hashtab_getsize(entry->subscribers) == 0) return;
        t_symbol *classname = object_classname(x);
        for (t_object *client : table_keys(entry->subscribers)) {
            auto *sub = table_find<t_reg_object_subscriber>(entry->subscribers, client);
            if (sub && (sub->classname == sym_empty() || sub->classname == classname))
                clients.push_back(client);
        }
    }
    for (t_object *client : clients)
        object_attach(ns, name, client);
    object_notify(x, gensym("subscribe_attach"), x);
}

// Last step of an unregistration that leaves no reference; the global region is held.
void unregister_complete(t_object *x, t_hashtab *table, t_reg_object *rec, t_symbol *name) {
    // This must come first: object_notify finds the clients through the flags, names and record
    // that the lines below take apart.
    object_notify(x, gensym("free"), nullptr);
    // Clients that did not detach in answer to "free" still list x. It is removed from their lists
    // here so that registry_detach_client doesn't later follow a pointer to it.
    for (t_object *client : table_keys(rec->clients))
        attached_remove(client, x);
    if (t_obex_info *info = obex_info_get(x)) {
        info->i_flags &= ~OBEX_FLAG_REGISTERED;
        info->i_namespace = nullptr;
        info->i_name = nullptr;
    }
    hashtab_delete(g_pointermap, as_key(x));
    // The record goes with its table entry, so rec must not be used below this line.
    hashtab_delete(table, name);
    // A generated name is given back only after the table has dropped it; otherwise a new object
    // could be handed a name that is still taken.
    if (symbol_is_unique_name(name)) {
        if (runtime_debugging())
            post("object_unregister: slating unique sym %s for reuse", name->s_name);
        symbol_unique_giveback(name);
    }
}

// Finds the entry or makes it, along with the namespace's table if needed. The namespace is used
// as given: a null one isn't turned into "nobox" as it is in object_register.
t_reg_object_subscription_entry *subscription_get(t_symbol *ns, t_symbol *name) {
    if (!g_subscriptions) return nullptr;
    auto *names = table_find<t_hashtab>(g_subscriptions, ns);
    if (!names) {
        names = hashtab_new(0);
        if (!names) return nullptr;
        hashtab_store(g_subscriptions, ns, reinterpret_cast<t_object *>(names));
    }
    auto *entry = table_find<t_reg_object_subscription_entry>(names, name);
    if (entry) return entry;
    entry = static_cast<t_reg_object_subscription_entry *>(object_alloc(g_subscription_class));
    if (!entry) return nullptr;
    entry->name_space = ns;
    entry->name = name;
    entry->subscribers = hashtab_new(kClientSlots);
    hashtab_store(names, name, reinterpret_cast<t_object *>(entry));
    return entry;
}

// A client can subscribe to a name once. A second try returns false even with a different class
// name, and the first subscription stands.
bool subscriber_add(t_reg_object_subscription_entry *entry, t_symbol *classname, t_object *x) {
    if (!entry->subscribers || table_find<t_object>(entry->subscribers, x)) return false;
    auto *sub = static_cast<t_reg_object_subscriber *>(object_alloc(g_subscriber_class));
    if (!sub) return false;
    sub->name_space = entry->name_space;
    sub->name = entry->name;
    sub->classname = classname;
    sub->client = x;
    hashtab_store(entry->subscribers, as_key(x), reinterpret_cast<t_object *>(sub));
    return true;
}

} // namespace

// Only the namespace table is essential, so only its failure is an error. Until this has run,
// object_register returns null for any name but the empty one.
t_errcode registry_init() {
    g_namespaces = hashtab_new(0);
    if (!g_namespaces) {
        error("couldn't make registered object namespace");
        return VEK_ERR_GENERIC;
    }
    g_pointermap = hashtab_new(kPointerMapSlots);
    g_subscriptions = hashtab_new(0);
    return VEK_ERR_NONE;
}

void registry_initclass() {
    g_reg_object_class = class_new("reg_object", nullptr, as_method(reg_object_free),
                                   sizeof(t_reg_object), nullptr, 0);
    if (g_reg_object_class) {
        // This class is registered by hand instead of through record_class because its attribute
        // has to be added before class_register.
        class_addattr(g_reg_object_class,
                      attr_offset_new("refcount", gensym("long"),
                                      ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                      offsetof(t_reg_object, refcount)));
        class_register(gensym("nobox"), g_reg_object_class);
    }
    g_pmap_class = record_class("reg_object_pmap", nullptr, sizeof(t_reg_object_pmap));
    g_subscription_class =
        record_class("reg_object_subscription_entry", as_method(subscription_free),
                     sizeof(t_reg_object_subscription_entry));
    g_subscriber_class =
        record_class("reg_object_subscriber", nullptr, sizeof(t_reg_object_subscriber));
}

// Takes the first attachment again and again until none is left, reading the field as an object or
// a list according to the count.
void registry_detach_client(t_object *client) {
    t_obex_info *info = obex_info_get(client);
    while (info && info->i_attachedcount > 0) {
        t_atom_long before = info->i_attachedcount;
        auto *target = static_cast<t_object *>(
            before == 1 ? info->i_attachedto
                        : linklist_getindex(static_cast<t_linklist *>(info->i_attachedto), 0));
        object_detach_byptr(client, target);
        // If the target is no longer registered, or doesn't list this client, the detach leaves
        // the count unchanged. Removing the target directly makes each round shorten the list, so
        // the loop ends.
        if (info->i_attachedcount == before) attached_remove(client, target);
    }
}

// The caller must go on with the returned pointer, not with x: on a name clash x is freed and the
// result is the object already registered, or null if the classes differ. An empty name
// unregisters x, and a null name gets a generated one.
void *object_register(t_symbol *name_space, t_symbol *s, void *x) {
    auto *o = static_cast<t_object *>(x);
    if (!o) return nullptr;
    if (!object_obex_enforce(o)) cpost("trying to register object, but no obex pointer\n");
    if (s == sym_empty()) {
        object_unregister(o);
        return o;
    }
    if (!s) s = symbol_unique();
    if (!name_space) name_space = gensym("nobox");
    if (runtime_debugging())
        post("registering: %s in %lx", s->s_name, (unsigned long)(uintptr_t)name_space);
    Registered out = register_locked(name_space, s, o);
    // Freeing and attaching both run other objects' code, so they wait until register_locked has
    // left the region. Subscribers are attached only for a new record; a shared one was announced
    // when it was made.
    if (out.discard) object_free(out.discard);
    if (out.fresh) attach_subscribers(name_space, s, out.result);
    return out.result;
}

// An error result means that the object is still referenced, not that the call went wrong; an
// object that was never registered gives VEK_ERR_NONE. After two registrations the first call
// lowers the count from 2 to 1 and returns the error, and the second reaches 0 and removes the
// record.
t_errcode object_unregister(void *x) {
    auto *o = static_cast<t_object *>(x);
    if (!o) return VEK_ERR_NONE;
    bool unreferenced = obex_unreferenced(o);
    // Registering gives an object its information block, so an object without one (that could
    // have one) or with the registered flag clear is not registered: no region to enter.
    t_obex_info *known = obex_info_get(o);
    bool maybe = known ? (known->i_flags & OBEX_FLAG_REGISTERED) != 0 : !obex_possible(o);
    if (maybe) {
        CriticalRegion guard(kGlobalRegion);
        t_symbol *ns = nullptr, *name = nullptr;
        t_reg_object *rec = registration_of(o, &ns, &name) ? record_find(ns, name) : nullptr;
        if (rec) {
            bool noreference = obex_release_reference(o);
            rec->refcount--;
            if (runtime_debugging())
                post("unregistering: %s in %lx. ref count now %d", name->s_name,
                     (unsigned long)(uintptr_t)ns, (int)rec->refcount);
            if (!noreference || rec->refcount > 0) return VEK_ERR_GENERIC;
            unregister_complete(o, namespace_table(ns, false), rec, name);
            return VEK_ERR_NONE;
        }
    }
    t_obex_info *info = obex_info_get(o);
    // An object without a record never reaches unregister_complete, so one that asked to hear its
    // own notifications is sent "free" here.
    if (unreferenced && info && (info->i_flags & OBEX_FLAG_SELF))
        object_notify(o, gensym("free"), nullptr);
    return VEK_ERR_NONE;
}

// The pointer comes back without a reference added, so it doesn't keep the object alive. A null
// namespace finds nothing.
void *object_findregistered(t_symbol *name_space, t_symbol *s) {
    if (!s || s == sym_empty()) return nullptr;
    CriticalRegion guard(kGlobalRegion);
    t_reg_object *rec = record_find(name_space, s);
    return rec ? rec->object : nullptr;
}

t_errcode object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x) {
    if (!name_space || !s) return VEK_ERR_GENERIC;
    *name_space = nullptr;
    *s = nullptr;
    if (!x) return VEK_ERR_GENERIC;
    CriticalRegion guard(kGlobalRegion);
    t_symbol *ns = nullptr, *name = nullptr;
    if (!registration_of(static_cast<t_object *>(x), &ns, &name)) return VEK_ERR_GENERIC;
    *name_space = ns;
    *s = name;
    return VEK_ERR_NONE;
}

// On success the caller owns the array of names and frees it with sysmem_freeptr, as table_keys
// does. For an unknown namespace the outputs are left untouched.
t_errcode object_register_getnames(t_symbol *name_space, t_atom_long *namecount,
                                   t_symbol ***names) {
    CriticalRegion guard(kGlobalRegion);
    t_hashtab *table = namespace_table(name_space, false);
    if (!table) return VEK_ERR_GENERIC;
    return hashtab_getkeys(table, namecount, names);
}

// This is the live table, not a copy, and the region has been left by the time the caller gets it.
t_hashtab *reg_object_namespace_lookup(t_symbol *name_space) {
    CriticalRegion guard(kGlobalRegion);
    return namespace_table(name_space, false);
}

void *object_attach(t_symbol *name_space, t_symbol *s, void *x) {
    auto *client = static_cast<t_object *>(x);
    if (!client || !s || s == sym_empty()) return nullptr;
    CriticalRegion guard(kGlobalRegion);
    t_reg_object *rec = record_find(name_space, s);
    if (!rec) return nullptr;
    t_object *obj = rec->object;
    t_obex_info *info = obex_info_get(obj);
    // Attaching an object to itself only sets a flag. It isn't entered among its own clients, so
    // object_notify calls it once, ahead of them.
    if (client == obj) {
        if (info) info->i_flags |= OBEX_FLAG_SELF;
        return obj;
    }
    // object_notify looks for clients only when this flag is set, so it has to go along with the
    // table entry.
    if (info) info->i_flags |= OBEX_FLAG_CLIENTS;
    if (!rec->clients && !(rec->clients = hashtab_new(kClientSlots))) return nullptr;
    if (table_find<t_object>(rec->clients, client)) {
        if (runtime_debugging())
            post("object_attach: object %p is already attached to object %p", x, (void *)obj);
    } else {
        // The link is kept on both sides: the record lists the client for notifications, and the
        // client lists the object so that it can be detached from everything at once.
        hashtab_storeflags(rec->clients, as_key(client), client, OBJ_FLAG_OBJ);
        attached_add(client, obj);
    }
    return obj;
}

// Sets the flag that attaching to oneself would set, but needs no registration; the information
// block is made if there is none.
void object_notifyself(t_object *x) {
    CriticalRegion guard(kGlobalRegion);
    if (t_obex_info *info = x ? obex_info_enforce(x) : nullptr) info->i_flags |= OBEX_FLAG_SELF;
}

t_errcode object_detach(t_symbol *name_space, t_symbol *s, void *x) {
    auto *client = static_cast<t_object *>(x);
    if (!client || !s || s == sym_empty()) return VEK_ERR_GENERIC;
    CriticalRegion guard(kGlobalRegion);
    t_reg_object *rec = record_find(name_space, s);
    if (!rec) return VEK_ERR_GENERIC;
    t_object *obj = rec->object;
    t_obex_info *info = obex_info_get(obj);
    if (client == obj) {
        if (info) info->i_flags &= ~OBEX_FLAG_SELF;
        return VEK_ERR_NONE;
    }
    if (!rec->clients) {
        if (info) info->i_flags &= ~OBEX_FLAG_CLIENTS;
        return VEK_ERR_GENERIC;
    }
    bool found = hashtab_chuckkey(rec->clients, as_key(client)) == 0;
    // With the last client gone the flag is cleared, so later notifications skip the client
    // lookup.
    if (hashtab_getsize(rec->clients) == 0 && info) info->i_flags &= ~OBEX_FLAG_CLIENTS;
    if (!found) {
        if (runtime_debugging())
            post("object_detach: object %p wasn't attached to object %p", x, (void *)obj);
    } else {
        attached_remove(client, obj);
    }
    return VEK_ERR_NONE;
}

t_errcode object_attach_byptr(void *x, void *registeredobject) {
    t_symbol *ns = nullptr, *name = nullptr;
    t_errcode err = object_findregisteredbyptr(&ns, &name, registeredobject);
    if (err) {
        error("object_attach_byptr: %s is not registered. trying to attach %s",
              object_classname(registeredobject)->s_name, object_classname(x)->s_name);
        return err;
    }
    object_attach(ns, name, x);
    return VEK_ERR_NONE;
}

// An object that is already registered keeps its names, and reg_name_space is ignored. Otherwise
// it is registered under a generated name first, since attaching works by name.
t_errcode object_attach_byptr_register(void *x, void *object_to_attach, t_symbol *reg_name_space) {
    t_symbol *ns = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, object_to_attach) != 0)
        object_register(reg_name_space, nullptr, object_to_attach);
    object_attach_byptr(x, object_to_attach);
    return VEK_ERR_NONE;
}

t_errcode object_detach_byptr(void *x, void *registeredobject) {
    t_symbol *ns = nullptr, *name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, registeredobject) != 0) return VEK_ERR_GENERIC;
    object_detach(ns, name, x);
    return VEK_ERR_NONE;
}

// Null can mean that the name isn't registered yet, in which case object_register attaches the
// client later, or that the client had already subscribed. The subscription is stored before the
// attach is tried, so an object registered between the two steps isn't missed; a double attach
// does no harm.
void *object_subscribe(t_symbol *name_space, t_symbol *s, t_symbol *classname, void *x) {
    auto *client = static_cast<t_object *>(x);
    if (!client || !s) return nullptr;
    {
        CriticalRegion guard(kGlobalRegion);
        t_reg_object_subscription_entry *entry = subscription_get(name_space, s);
        if (!entry || !subscriber_add(entry, classname, client)) return nullptr;
    }
    auto *obj = static_cast<t_object *>(object_attach(name_space, s, client));
    if (obj) notify_one(client, s, gensym("subscribe_attach"), obj, obj);
    return obj;
}

// The class name is ignored because subscriptions are keyed by client alone. A client that never
// subscribed gets an error and stays attached if it was.
t_errcode object_unsubscribe(t_symbol *name_space, t_symbol *s, t_symbol *, void *x) {
    t_hashtab *names = nullptr;
    {
        CriticalRegion guard(kGlobalRegion);
        names = table_find<t_hashtab>(g_subscriptions, name_space);
        auto *entry = table_find<t_reg_object_subscription_entry>(names, s);
        if (!entry || hashtab_delete(entry->subscribers, as_key(x)) != 0) return VEK_ERR_GENERIC;
    }
    object_detach(name_space, s, x);
    CriticalRegion guard(kGlobalRegion);
    // The entry is looked up again because it may have changed while the region was open. The
    // names table can be reused, since this code never removes one from g_subscriptions.
    auto *entry = table_find<t_reg_object_subscription_entry>(names, s);
    if (entry && hashtab_getsize(entry->subscribers) == 0) hashtab_delete(names, s);
    return VEK_ERR_NONE;
}

// Delivers in a fixed order: the object itself, then its clients, then its box. An object no
// longer in the live-object list is refused before anything is read from it.
t_errcode object_notify(void *x, t_symbol *s, void *data) {
    auto *o = static_cast<t_object *>(x);
    if (!o || !liveobject_contains(o)) return VEK_ERR_GENERIC;
    t_obex_info *info = obex_info_get(o);
    t_class *c = object_class(o);
    t_object *box = info ? info->i_box : nullptr;
    if ((info && (info->i_flags & OBEX_FLAG_SELF)) || class_notifiesself(c))
        notify_one(o, info ? info->i_name : nullptr, s, o, data);
    if (info && (info->i_flags & OBEX_FLAG_CLIENTS)) notify_clients(o, info, s, data);
    if (!class_is_box(c) || class_is_ui(c)) return VEK_ERR_NONE;
    static t_symbol *const box_key = gensym("#B");
    if (!info) obex_links_lookup(o, box_key, &box);
    // The box is notified as an object in its own right, so its clients see the box as sender, not
    // the object inside it. The comparison stops an object that is its own box from calling itself
    // without end.
    if (box && box != o) object_notify(box, s, data);
    return VEK_ERR_NONE;
}
