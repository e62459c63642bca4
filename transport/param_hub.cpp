// param_hub: the parameter hub of a top patcher: its name table, the two numberings of its
// parameters (the current one and the one being gathered), its remote and file-reference tables,
// the notifications that keep them, the queries by number, focus and the parameters window.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "transport/parameter.h"
#include "transport/parameter_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Gives a host and its device stable numbers for the parameters of one top patcher. Two tables
// take turns: a gather fills the standby one from the patcher's name table, and a swap makes it
// current, moves the attachments over and empties the old one. Queries by number read the current
// table's active array. Between gathers, notifications from the patcher, the name table, the
// records and the window repair the lists, leaving a null in the slot of a freed record so that
// other numbers don't move. Work that must not run inside a notification or constructor goes
// through qelems or defer.
t_class *g_hubclass = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

// The quote characters are part of the symbol, so a lookup without them would use a different
// namespace.
t_symbol *name_space() {
    return S("\"parameter\"");
}

t_symbol *nobox() {
    return S("nobox");
}

t_symbol *text_of(const char *s) {
    return gensym(s ? s : "");
}

// The caller gets a new list and releases it with linklist_chuck, which leaves the objects alive.
t_linklist *list_of(const std::vector<t_object *> &items) {
    t_linklist *l = linklist_new();
    for (t_object *o : items)
        linklist_append(l, o);
    return l;
}

// The length is read once, so the callback must not add or remove items of this list: a removal
// would shift the rest and make the walk skip one.
template <typename F> void each_record(t_linklist *l, F &&f) {
    if (!l) return;
    t_atom_long n = linklist_getsize(l);
    for (t_atom_long i = 0; i < n; ++i)
        if (auto *p = static_cast<t_param_object *>(linklist_getindex(l, i))) f(p);
}

// a may stay before b: smaller order first, at equal order the byte-wise smaller long name.
t_atom_long order_cmp(void *a, void *b) {
    auto *pa = static_cast<t_param_object *>(a);
    auto *pb = static_cast<t_param_object *>(b);
    if (pa->p_order != pb->p_order) return pa->p_order < pb->p_order;
    // A record without a long name compares as empty text and so comes first among those of equal
    // order.
    const char *na = pa->p_longname ? pa->p_longname->s_name : "";
    const char *nb = pb->p_longname ? pb->p_longname->s_name : "";
    return std::strcmp(na, nb) <= 0;
}

// May be null; the callers test for it before use.
t_hashtab *names_of(t_object *toppatcher) {
    return param_name_table(param_table_name(toppatcher));
}

t_object *patcher_of(t_object *o) {
    t_object *p = nullptr;
    object_obex_lookup(o, S("#P"), &p);
    return p;
}

// A patcher is a top patcher exactly when this returns the patcher itself, which is how the
// callers below use it.
t_object *toppatcher_of(t_object *patcher) {
    return patcher ? object_attr_getobj(patcher, S("toppatcher")) : nullptr;
}

// The hub also hears from patchers, tables, remotes and its window, so a sender must pass this
// test before it is cast to a record.
bool is_record(t_object *o) {
    return o && object_classname(o) == S("param_object");
}

void attach(t_param_hub *x, t_object *o) {
    if (o) object_attach_byptr_register(x, o, nobox());
}

// Accepts null because slots of freed remotes are set to null while their count stays the same.
void detach(t_param_hub *x, t_object *o) {
    if (o) object_detach_byptr(x, o);
}

// A count of -1 means not gathered yet, as opposed to 0, gathered and found empty. ensure_current
// and hub_has_gathered depend on the difference.
void table_init(t_param_table *t) {
    *t = t_param_table{};
    t->active_count = -1;
    t->remote_count = -1;
    t->fileref_count = -1;
}

// Empties the table; its records are freed with the list only when the patcher is being freed.
void table_empty(t_param_table *t, bool free_records) {
    // Freeing the list takes its records with it, while chucking drops only the list. The other
    // containers never own what they refer to here.
    if (t->parameters) {
        if (free_records)
            object_free(t->parameters);
        else
            linklist_chuck(t->parameters);
    }
    if (t->active) sysmem_freeptr(t->active);
    if (t->remotes) sysmem_freeptr(t->remotes);
    if (t->filerefs_byname) hashtab_chuck(t->filerefs_byname);
    if (t->filerefs) linklist_chuck(t->filerefs);
    // Resets pointers and counts, so emptying the same table again does nothing.
    table_init(t);
}

// Has to run before table_empty, which discards the lists this walks. An ungathered table has a
// remote_count of -1, so the loop is skipped.
void table_detach(t_param_hub *x, t_param_table *t) {
    each_record(t->parameters, [x](t_param_object *p) { detach(x, &p->p_ob); });
    for (t_atom_long i = 0; i < t->remote_count; ++i)
        detach(x, t->remotes[i]);
}

// With no current table this is h_table_a, so a first gather and the swap after it pick the same
// table.
t_param_table *standby(t_param_hub *x) {
    return x->h_current == &x->h_table_a ? &x->h_table_b : &x->h_table_a;
}

// Frees the patcher's name table and record table; their records stay with the hub.
void unregister_tables(t_param_hub *x, t_object *patcher) {
    t_symbol *name = param_table_name(patcher);
    object_obex_chuck(patcher, S("_parameter_hash"));
    if (auto *names = static_cast<t_hashtab *>(object_findregistered(name_space(), name))) {
        // The hub lets go of the table and the table leaves the namespace while it still exists;
        // only then is it discarded.
        detach(x, &names->h_ob);
        object_unregister(names);
        hashtab_chuck(names);
    }
    if (name->s_thing) {
        hashtab_chuck(reinterpret_cast<t_hashtab *>(name->s_thing));
        name->s_thing = nullptr;
    }
}

void hub_notify_clients(t_param_hub *x, const char *msg, void *data) {
    object_notify(x, S(msg), data);
}

// The by-index queries: the record of slot index of the current table, or null.
t_param_object *slot(t_param_hub *x, t_atom_long index) {
    // With an active_count of 3, only 0 to 2 are valid. Null can also come back inside that range,
    // when the record was freed since the last gather.
    t_param_table *t = x ? x->h_current : nullptr;
    if (!t || !t->active || index < 0 || index >= t->active_count) return nullptr;
    return t->active[index];
}

t_atom_long fail_if_null(const void *p) {
    return p ? 0 : -1;
}

// ---- Gathering ----

void purge_bogus(t_param_hub *x, t_hashtab *names) {
    // The keys are a separate array, so entries can be deleted from the table during the walk.
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(names, &n, &keys) != VEK_ERR_NONE) return;
    t_param_table *cur = x->h_current;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *o = nullptr;
        if (hashtab_lookup(names, keys[i], &o) != VEK_ERR_NONE || !o) continue;
        auto *p = reinterpret_cast<t_param_object *>(o);
        if (p->p_bogus < PARAM_BOGUS_OWNER_FREED) continue;
        // The current list and numbering must drop the record before hashtab_delete lets go of it.
        // The slot is cleared only if it still holds this record, since a successor may have taken
        // the number.
        if (cur && cur->parameters) linklist_chuckobject(cur->parameters, p);
        if (cur && cur->active && p->p_index >= 0 && p->p_index < cur->active_count &&
            cur->active[p->p_index] == p)
            cur->active[p->p_index] = nullptr;
        detach(x, o);
        hashtab_delete(names, keys[i]);
    }
    if (keys) sysmem_freeptr(keys);
}

// When appending, an automatable parameter without a number whose owner sits directly in the hub's
// patcher is left out. It gets a number at the next full gather; those in subpatchers are counted
// either way.
bool counted(t_param_hub *x, t_param_object *p, char append) {
    if (!param_is_automatable(p)) return false;
    return !(append && p->p_index < 0 && p->p_owner && patcher_of(p->p_owner) == x->h_patcher);
}

void number_active(t_param_hub *x, t_param_table *t, char append) {
    t_atom_long count = 0;
    // One pass counts and a second fills, and both must choose the same records. They do, because
    // a record's p_index, which counted reads, is changed only after its own test in the second
    // pass.
    each_record(t->parameters, [&](t_param_object *p) { count += counted(x, p, append); });
    t->active_count = count;
    if (count == 0) return;
    t->active = static_cast<t_param_object **>(
        sysmem_newptrclear(static_cast<t_ptr_size>(count) * sizeof(t_param_object *)));
    t_atom_long next = 0;
    // Numbers follow the sorted list. If the records are automatable, not automatable,
    // automatable, a full gather gives them 0, -1 and 1.
    each_record(t->parameters, [&](t_param_object *p) {
        if (counted(x, p, append)) {
            t->active[next] = p;
            p->p_index = next++;
        } else {
            p->p_index = -1;
        }
    });
}

// Sorting by the remotes' last index keeps them in their former order as far as possible. The
// temporary list is chucked, since the remotes belong to their patchers.
void fill_remotes(t_param_table *t, std::vector<t_object *> remotes) {
    t_linklist *l = list_of(remotes);
    linklist_sort(l, param_remote_cmp);
    t_atom_long n = linklist_getsize(l);
    t->remote_count = n;
    if (n > 0) {
        t->remotes = static_cast<t_object **>(
            sysmem_newptrclear(static_cast<t_ptr_size>(n) * sizeof(t_object *)));
        for (t_atom_long i = 0; i < n; ++i)
            t->remotes[i] = static_cast<t_object *>(linklist_getindex(l, i));
    }
    linklist_chuck(l);
}

void gather_remotes(t_param_hub *x, t_param_table *t, char append) {
    t_object *hash = nullptr;
    // Without a patcher the remote_count stays -1, that is, not gathered.
    if (!x->h_patcher) return;
    object_obex_lookup(x->h_patcher, S("_remote_hash"), &hash);
    std::vector<t_object *> all = param_hashtab_values(reinterpret_cast<t_hashtab *>(hash));
    t_param_table *cur = x->h_current;
    // A full gather takes every remote of the table. So does an appending one when there are no
    // current remotes to keep.
    if (!append || !cur || !cur->remotes) return fill_remotes(t, all);
    std::vector<t_object *> kept;
    // When appending, remotes directly in the hub's patcher are kept only if they already had a
    // place, so new ones there wait for a full gather. Those in other patchers are taken from the
    // table as they are now.
    for (t_atom_long i = 0; i < cur->remote_count; ++i)
        if (cur->remotes[i] && patcher_of(cur->remotes[i]) == x->h_patcher)
            kept.push_back(cur->remotes[i]);
    for (t_object *r : all)
        if (patcher_of(r) != x->h_patcher) kept.push_back(r);
    fill_remotes(t, kept);
}

// Reads t->parameters, so the record list must be built first. The list is made from the values of
// the by-name table and follows that table's key order, not parameter_order.
void gather_filerefs(t_param_table *t) {
    std::vector<t_object *> refs;
    each_record(t->parameters, [&](t_param_object *p) {
        if (param_is_fileref(p)) refs.push_back(&p->p_ob);
    });
    t->fileref_count = static_cast<t_atom_long>(refs.size());
    if (refs.empty()) return;
    t->filerefs_byname = hashtab_new(0);
    for (t_object *o : refs)
        hashtab_storeflags(t->filerefs_byname, reinterpret_cast<t_param_object *>(o)->p_longname, o,
                           1);
    t->filerefs = list_of(param_hashtab_values(t->filerefs_byname));
}

// ---- Swapping ----

void automation_state_pass(t_param_hub *x) {
    if (!x->h_plug_device || !x->h_current) return;
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; i < t->active_count; ++i) {
        // The device call may run code that frees the hub or a record, so both magic fields are
        // tested again on each turn.
        if (x->h_ob.o_magic != VEK_OBJECT_MAGIC) return;
        t_param_object *p = t->active[i];
        if (!p) continue;
        if (p->p_ob.o_magic != VEK_OBJECT_MAGIC) return;
        t_atom index;
        atom_setlong(&index, i);
        t_atom result = {};
        object_method_typed(x->h_plug_device, S("getparameterstate"), 1, &index, &result);
        // An answer that is not an integer counts as state 0.
        p->p_automation_state = result.a_type == ATOM_LONG ? atom_getlong(&result) : 0;
    }
}

// ---- Removal of the hubs of patchers that became subpatchers ----

void unregister_and_free(t_param_hub *h) {
    if (h->h_patcher) {
        detach(h, h->h_patcher);
        unregister_tables(h, h->h_patcher);
        object_obex_chuck(h->h_patcher, S("_parameter_hub"));
        h->h_patcher = nullptr;
    }
    object_free(h);
}

short drop_subhub(t_object *patcher, void *) {
    t_object *hub = nullptr;
    // A patcher that is its own top patcher keeps its hub; this also spares the patcher the
    // traversal starts from.
    if (toppatcher_of(patcher) == patcher) return 0;
    if (object_obex_lookup(patcher, S("_parameter_hub"), &hub) == VEK_ERR_NONE && hub)
        unregister_and_free(reinterpret_cast<t_param_hub *>(hub));
    return 0;
}

// Runs from a qelem after the hub is made. If the hub's own patcher is not a top patcher, it
// leaves everything alone.
void remove_subhubs(t_param_hub *x) {
    if (!x->h_patcher || toppatcher_of(x->h_patcher) != x->h_patcher) return;
    t_ptr_int stop = 0; // the traversal writes a whole word
    object_method(x->h_patcher, S("traverse"), as_method(drop_subhub), nullptr, &stop);
}

// ---- Creation and freeing ----

void find_plug(t_param_hub *x) {
    t_object *pi = nullptr;
    if (object_obex_lookup(x->h_patcher, S("##pluginterface##"), &pi) != VEK_ERR_NONE || !pi)
        return;
    if (object_attr_getlong(pi, S("plugcontext")) != 1) return;
    x->h_plug_interface = pi;
    object_obex_lookup(x->h_patcher, S("##plugdevice##"), &x->h_plug_device);
}

t_param_hub *hub_new(t_object *patcher) {
    auto *x = static_cast<t_param_hub *>(object_alloc(g_hubclass));
    if (!patcher) {
        if (x) object_free(x);
        return nullptr;
    }
    if (!x) return nullptr;
    x->h_patcher = patcher;
    attach(x, patcher);
    table_init(&x->h_table_a);
    table_init(&x->h_table_b);
    find_plug(x);
    // Attaching to the name table brings the "hashtab_entry_new" and "hashtab_entry_free"
    // notifications that keep the lists up to date.
    if (t_hashtab *names = names_of(patcher)) attach(x, &names->h_ob);
    x->h_subhub_qelem = qelem_new(x, as_method(remove_subhubs));
    x->h_state_qelem = qelem_new(x, as_method(automation_state_pass));
    // Queued, so that other hubs are not freed from inside this constructor.
    qelem_set(x->h_subhub_qelem);
    return x;
}

void hub_free(t_param_hub *x) {
    // The qelems go first, so that no queued pass can run on a hub that is half taken down.
    if (x->h_subhub_qelem) qelem_free(x->h_subhub_qelem);
    if (x->h_state_qelem) qelem_free(x->h_state_qelem);
    if (x->h_window) object_free(x->h_window);
    x->h_window = nullptr;
    detach(x, x->h_patcher);
    t_param_table *cur = x->h_current;
    // With no current table, notifications that arrive during the rest of the teardown find no
    // table to change.
    x->h_current = nullptr;
    t_param_table *other = cur == &x->h_table_a ? &x->h_table_b : &x->h_table_a;
    if (cur) table_detach(x, cur);
    table_detach(x, other);
    // Both tables can list the same records, so this list is dropped without freeing them. Only
    // the current one may free its records, and only if the top patcher is going away.
    table_empty(other, false);
    if (cur) table_empty(cur, x->h_patcher_freeing != 0);
    param_hub_freesaved(x);
}

// ---- Notifications ----

void on_attr_modified(t_param_hub *x, t_param_object *p, t_object *attr) {
    t_symbol *name = attr ? static_cast<t_symbol *>(object_method(attr, S("getname"))) : nullptr;
    // Only the list is sorted again; the numbers stay as they are until the next gather.
    if (name == S("parameter_order") && x->h_current && x->h_current->parameters)
        linklist_sort(x->h_current->parameters, order_cmp);
    if (name == S("parameter_lval") && p->p_output_depth == 0) create_param_automation(x, p);
    // Tells the device that stored data changed, but only for stored-only parameters whose change
    // came from the owner, and not while a restore capture or a blob is being applied. The message
    // is deferred, so it doesn't reach the device inside this notification.
    if (!x->h_restore_capture && param_is_storedonly(p) && p->p_from_owner &&
        (name == S("parameter_lval") || name == S("valueof")) && !x->h_applying_blob) {
        t_object *top =
            p->p_owner ? patcherquery_hooks().object_gettoppatcher(p->p_owner) : nullptr;
        t_object *device = nullptr;
        if (top) object_obex_lookup(top, S("##plugdevice##"), &device);
        if (device) defer(device, as_method(param_send_deferred), S("blob_changed"), 0, nullptr);
    }
    // The block lives on the stack, so clients may read it only during the notification.
    void *block[3] = {p, name, attr};
    hub_notify_clients(x, "param_modify", block);
}

// The notification's data is the key, not the record, so the record is looked up in the sending
// table. Null means the key isn't there.
t_param_object *named(t_object *table, void *key) {
    t_object *o = nullptr;
    hashtab_lookup(reinterpret_cast<t_hashtab *>(table), static_cast<t_symbol *>(key), &o);
    return reinterpret_cast<t_param_object *>(o);
}

// A record the name table lets go of leaves both tables' lists; one being freed also leaves the
// numbering (its number stays empty until the next gather), so that nothing keeps it.
void unlist_record(t_param_hub *x, t_param_object *p) {
    // Both tables are handled, because one may have been gathered and not yet swapped in. The
    // by-name entry is removed only if it still points to this record, as another may hold the
    // same long name.
    for (t_param_table *t : {&x->h_table_a, &x->h_table_b}) {
        if (t->parameters) linklist_chuckobject(t->parameters, p);
        if (t->filerefs) linklist_chuckobject(t->filerefs, p);
        t_object *held = nullptr;
        if (t->filerefs_byname && p->p_longname &&
            hashtab_lookup(t->filerefs_byname, p->p_longname, &held) == VEK_ERR_NONE &&
            held == &p->p_ob)
            hashtab_chuckkey(t->filerefs_byname, p->p_longname);
    }
}

// Goes further than unlist_record: it clears the record's slots in both tables and the focus, so
// no pointer to it is left there. Slots are set to null, not closed up: freeing number 1 of 0 to 2
// leaves 0 and 2 valid.
void forget_record(t_param_hub *x, t_param_object *p) {
    unlist_record(x, p);
    for (t_param_table *t : {&x->h_table_a, &x->h_table_b})
        for (t_atom_long i = 0; t->active && i < t->active_count; ++i)
            if (t->active[i] == p) t->active[i] = nullptr;
    if (x->h_focused == p) x->h_focused = nullptr;
}

void on_free(t_param_hub *x, t_object *sender) {
    if (sender == x->h_patcher) {
        // Noted before h_patcher is cleared, because hub_free later uses it to decide whether the
        // current table's records are freed too.
        if (toppatcher_of(sender) == sender) x->h_patcher_freeing = 1;
        detach(x, sender);
        unregister_tables(x, sender);
        x->h_patcher = nullptr;
    } else if (sender == x->h_window) {
        detach(x, sender);
        x->h_window = nullptr;
    } else if (is_record(sender)) {
        detach(x, sender);
        // The record leaves the tables before clients hear of it, so a query made from their
        // "param_remove" handler no longer finds it.
        forget_record(x, reinterpret_cast<t_param_object *>(sender));
        hub_notify_clients(x, "param_remove", sender);
    } else if (t_param_table *t = x->h_current) {
        detach(x, sender);
        // The sender may be a remote. Its slot is emptied in place, so the other remotes keep
        // their index.
        for (t_atom_long i = 0; i < t->remote_count; ++i)
            if (t->remotes[i] == sender) t->remotes[i] = nullptr;
    }
}

// Sorts notifications by message and, where it matters, by sender. For the two name table
// messages, data is the key of the entry.
void *hub_notifymethod(t_param_hub *x, t_symbol *, t_symbol *msg, t_object *sender, void *data) {
    if (msg == S("attr_modified") && is_record(sender))
        on_attr_modified(x, reinterpret_cast<t_param_object *>(sender),
                         static_cast<t_object *>(data));
    else if (msg == S("hashtab_entry_new")) {
        if (t_param_object *p = named(sender, data)) {
            param_hub_add_parameter(x, p);
            hub_notify_clients(x, "param_add", p);
        }
    } else if (msg == S("hashtab_entry_free")) {
        // The record leaves the lists but keeps its number, which a successor of the same name
        // takes over; the hub stays attached, so that the record's "free" takes it out of the
        // numbering too when the table frees it.
        if (t_param_object *p = named(sender, data)) {
            unlist_record(x, p);
            hub_notify_clients(x, "param_remove", p);
        }
    } else if (msg == S("pupdate") && sender == x->h_patcher) {
        // Appending keeps new parameters directly in the patcher unnumbered. With a device present
        // the result waits in the standby table until a swap is requested; without one it takes
        // effect at once.
        param_hub_gather(x, 1);
        if (!x->h_plug_device) param_hub_swap(x);
    } else if (msg == S("free")) {
        on_free(x, sender);
    }
    return nullptr;
}

// ---- Methods ----

void *hub_gathermethod(t_param_hub *x, t_ptr_int append) {
    param_hub_gather(x, static_cast<char>(append));
    return nullptr;
}

void *hub_swapmethod(t_param_hub *x) {
    param_hub_swap(x);
    return nullptr;
}

// Puts one record in the place of another under the same number without a new gather. The list is
// rebuilt from the name table, and then the old record's slot is given to the new one; a null new
// record leaves the number empty.
void *hub_substitute(t_param_hub *x, t_param_object *old, t_param_object *now) {
    t_param_table *t = x->h_current;
    t_hashtab *names = x->h_patcher ? names_of(x->h_patcher) : nullptr;
    if (!names || !t || !t->parameters) return nullptr;
    linklist_chuck(t->parameters);
    t->parameters = list_of(param_hashtab_values(names));
    linklist_sort(t->parameters, order_cmp);
    for (t_atom_long i = 0; t->active && i < t->active_count; ++i)
        if (t->active[i] == old) {
            t->active[i] = now;
            if (now) now->p_index = i;
            break;
        }
    return nullptr;
}

// True also when the gather found no parameters, since the count is then 0 and not -1.
void *hub_has_gathered(t_param_hub *x) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(x->h_current && x->h_current->active_count >= 0));
}

// Gathers and swaps if the numbering, or a requested remote or file-reference count, is still -1.
// It is a full gather, so parameters may receive new numbers.
void ensure_current(t_param_hub *x, bool remotes, bool filerefs) {
    t_param_table *t = x->h_current;
    if (t && t->active_count >= 0 && !(remotes && t->remote_count < 0) &&
        !(filerefs && t->fileref_count < 0))
        return;
    param_hub_gather(x, 0);
    param_hub_swap(x);
}

// Methods return a pointer, so integer results are carried in it: 0 for success, -1 for failure.
void *result(t_atom_long r) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(r));
}

// May trigger the first gather, while the queries by number below don't. Before asking for a name
// or range by number, a caller should have the count.
void *hub_getparamcount(t_param_hub *x, t_atom_long *out) {
    ensure_current(x, false, false);
    if (out) *out = x->h_current && x->h_current->active_count > 0 ? x->h_current->active_count : 0;
    return result(0);
}

void *hub_getparamname(t_param_hub *x, t_ptr_int i, const char **out) {
    if (out) *out = nullptr;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (p && out) *out = p->p_longname ? p->p_longname->s_name : "";
    return result(fail_if_null(p));
}

void *hub_getparamshortname(t_param_hub *x, t_ptr_int i, const char **out) {
    if (out) *out = nullptr;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (p && out) *out = p->p_shortname ? p->p_shortname->s_name : "";
    return result(fail_if_null(p));
}

void *hub_getparamtype(t_param_hub *x, t_ptr_int i, t_atom_long *out) {
    // On failure the type is -1, so callers that ignore the result can still tell.
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (out) *out = p ? p->p_type : -1;
    return result(fail_if_null(p));
}

void *hub_getparamvaluerange(t_param_hub *x, t_ptr_int i, float *lo, float *hi) {
    if (lo) *lo = 0;
    if (hi) *hi = 0;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (!p) return result(-1);
    // An enum's range is that of its item indices: four items give 0 to 3.
    bool isenum = p->p_type == PARAM_TYPE_ENUM;
    if (lo) *lo = isenum ? 0.0f : static_cast<float>(p->p_range_min);
    if (hi)
        *hi = isenum ? static_cast<float>(p->p_enum_count - 1) : static_cast<float>(p->p_range_duz);
    return result(0);
}

void *hub_getparammodmode(t_param_hub *x, t_ptr_int i, t_atom_long *out) {
    if (out) *out = 0;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (!p) return result(-1);
    // Float parameters report their mode as it is. Integer ones report it only if it is
    // PARAM_MOD_ABSOLUTE; in all other cases the answer is 0.
    t_atom_long mode = 0;
    if (p->p_type == PARAM_TYPE_FLOAT) mode = p->p_modmode;
    if (p->p_type == PARAM_TYPE_INT && p->p_modmode == PARAM_MOD_ABSOLUTE)
        mode = PARAM_MOD_ABSOLUTE;
    if (out) *out = mode;
    return result(0);
}

void *hub_getparammodrange(t_param_hub *x, t_ptr_int i, float *lo, float *hi) {
    if (lo) *lo = 0;
    if (hi) *hi = 0;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (!p) return result(-1);
    if (lo) *lo = static_cast<float>(p->p_mod_min);
    if (hi) *hi = static_cast<float>(p->p_mod_duz);
    return result(0);
}

void *hub_getparamvalue(t_param_hub *x, t_ptr_int i, float *out) {
    if (out) *out = 0;
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (!p) return result(-1);
    // A parameter without an owner gives 0 and still counts as success.
    if (out && p->p_owner) *out = static_cast<float>(p->p_automation.value);
    return result(0);
}

// Sets or clears single bits: state 5 with bits 4 becomes 1 when set is 0. The next
// automation_state_pass replaces the whole state with the device's answer.
void *hub_paramautomationstate(t_param_hub *x, t_ptr_int i, t_ptr_int bits, t_ptr_int set) {
    if (t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i))) {
        if (set)
            p->p_automation_state |= narrow_clamped<t_atom_long>(bits);
        else
            p->p_automation_state &= ~narrow_clamped<t_atom_long>(bits);
    }
    return result(0);
}

void *hub_assignment_changed(t_param_hub *x, t_ptr_int i, t_ptr_int kind, const char *text) {
    t_param_object *p = slot(x, narrow_clamped<t_atom_long>(i));
    if (!p) return result(0);
    // The text is kept as a symbol, so the caller's buffer may go away afterwards. Other kinds
    // change nothing.
    if (kind == 1) p->p_assignment_text_midi = text_of(text);
    if (kind == 2) p->p_assignment_text_key = text_of(text);
    if (kind == 3) p->p_assignment_text_macro = text_of(text);
    return result(0);
}

void *hub_getnamedparameter(t_param_hub *x, t_symbol *name, t_param_object **out) {
    if (!out) return result(-1);
    *out = nullptr;
    // Searches the numbered parameters only, so one that is listed but has no number is not found.
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; t && t->active && i < t->active_count; ++i)
        if (t->active[i] && t->active[i]->p_longname == name) {
            *out = t->active[i];
            break;
        }
    return result(fail_if_null(*out));
}

void *hub_getremotecount(t_param_hub *x, t_atom_long *out) {
    ensure_current(x, true, false);
    if (out) *out = x->h_current && x->h_current->remote_count > 0 ? x->h_current->remote_count : 0;
    return result(0);
}

void *hub_getremoteindex(t_param_hub *x, t_symbol *path, t_atom_long *out) {
    if (out) *out = -1;
    // The path is resolved to a box through the hooks, and then to the object inside it. If there
    // is none, the box itself is compared with the remotes. No match leaves -1 in out, though the
    // call returns 0.
    t_object *box = x->h_patcher ? param_hub_hooks().resolve_boxpath(x->h_patcher, path) : nullptr;
    t_object *o = box ? param_hub_hooks().box_object(box) : nullptr;
    if (!o) o = box;
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; o && t && i < t->remote_count; ++i)
        if (t->remotes[i] == o && out) *out = i;
    return result(0);
}

void *hub_resendremotes(t_param_hub *x) {
    t_param_table *t = x->h_current;
    for (t_atom_long i = 0; t && i < t->remote_count; ++i)
        if (t->remotes[i]) object_method(t->remotes[i], S("relink"));
    return nullptr;
}

void *hub_getfilerefcount(t_param_hub *x, t_atom_long *out) {
    ensure_current(x, false, true);
    if (out)
        *out = x->h_current && x->h_current->fileref_count > 0 ? x->h_current->fileref_count : 0;
    return result(0);
}

void *hub_getfilerefname(t_param_hub *x, t_ptr_int i, const char **out) {
    if (!out) return result(-1);
    *out = "";
    t_param_table *t = x->h_current;
    // The position refers to the file-reference list, not to parameter numbers. Nothing is
    // gathered here, so before hub_getfilerefcount has run there may be no list and the call fails
    // with an empty name.
    auto *p = t && t->filerefs && i >= 0 ? static_cast<t_param_object *>(linklist_getindex(
                                               t->filerefs, narrow_clamped<t_atom_long>(i)))
                                         : nullptr;
    if (p && p->p_longname) *out = p->p_longname->s_name;
    return result(fail_if_null(p));
}

void *hub_devicestate(t_param_hub *x, t_ptr_int bits, t_ptr_int set) {
    int32_t was = x->h_device_state;
    auto b = static_cast<int32_t>(bits);
    // From state 1, setting bits 2 gives 3 and the records are notified; setting bits 1 changes
    // nothing and notifies nobody.
    x->h_device_state = set ? (was | b) : (was & ~b);
    if (x->h_device_state == was || !x->h_current) return nullptr;
    auto state = reinterpret_cast<void *>(static_cast<t_ptr_int>(x->h_device_state));
    each_record(x->h_current->parameters,
                [&](t_param_object *p) { object_notify(p, S("devicestatechanged"), state); });
    return nullptr;
}

void *hub_getdevicestate(t_param_hub *x) {
    t_object *d = x->h_plug_device;
    // The stored device pointer can outlive the device, so it is validated before the call.
    // Without a device, the last stored state is returned.
    if (d && !object_valid(d)) {
        object_warn(&x->h_ob, "method %s called on invalid object", "getdevicestate");
        x->h_device_state = 0;
    } else if (d) {
        t_atom r = {};
        object_method_typed(d, S("getdevicestate"), 0, nullptr, &r);
        x->h_device_state = static_cast<int32_t>(atom_getlong(&r));
    }
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->h_device_state));
}

void *hub_unselectdevice(t_param_hub *x) {
    if (x->h_focused) x->h_focused->p_focus = 0;
    x->h_focused = nullptr;
    return nullptr;
}

// Clears the previous focus first, so that only one record is marked through the hub. A null
// record just clears it.
void *hub_wantsfocus(t_param_hub *x, t_param_object *p) {
    hub_unselectdevice(x);
    if (!p) return nullptr;
    p->p_focus = 1;
    x->h_focused = p;
    if (!x->h_plug_device) return nullptr;
    // The device knows parameters by number. One without a number can't be named to it, so only
    // the device as a whole is reported as selected.
    if (p->p_index < 0)
        object_method(x->h_plug_device, S("deviceselected"));
    else
        object_method_long(x->h_plug_device, S("focus"), p->p_index, nullptr);
    return nullptr;
}

void *hub_boxclicked(t_param_hub *x, t_object *box) {
    t_object *o = box ? param_hub_hooks().box_object(box) : nullptr;
    if (!o) o = box;
    bool focusable = o && zgetfn(o, S("focusgained"));
    t_object *record = nullptr;
    if (o) object_obex_lookup(o, S("_parameter"), &record);
    // A box that can take focus, has its parameter enabled and has a record keeps the present
    // focus untouched. Any other click, including one on no box, clears it.
    if (focusable && object_attr_getlong(o, S("parameter_enable")) && record) return nullptr;
    hub_unselectdevice(x);
    if (o && !focusable) {
        t_object *view =
            patcher_of(o) ? object_attr_getobj(patcher_of(o), S("firstview")) : nullptr;
        if (view) object_method(view, S("select"));
    }
    if (x->h_plug_device) object_method(x->h_plug_device, S("deviceselected"));
    return nullptr;
}

// The first call creates the window. Later calls show it if hidden, or send "vis" to its view at
// low priority if already visible.
void *hub_show_window(t_param_hub *x) {
    if (x->h_window) {
        auto *view = static_cast<t_object *>(object_method(x->h_window, S("getpatcherview")));
        if (view && object_attr_getlong(view, S("visible")))
            defer_low(view, as_method(param_send_deferred), S("vis"), 0, nullptr);
        else if (view)
            object_attr_setlong(view, S("visible"), 1);
        return nullptr;
    }
    x->h_window = static_cast<t_object *>(object_new(nobox(), S("param_hub_window"), x));
    if (!x->h_window) return nullptr;
    // Being attached lets on_free clear h_window when the window is closed, so that the next call
    // creates a new one.
    attach(x, x->h_window);
    t_param_table *t = x->h_current;
    if (!t || !t->parameters) return nullptr;
    std::vector<t_param_object *> rows;
    each_record(t->parameters, [&](t_param_object *p) { rows.push_back(p); });
    // The rows come from the full list, so parameters without a number are included. The array is
    // gone when this function returns, so the window can use it only during the call.
    object_method(x->h_window, S("addrows"), reinterpret_cast<void *>(rows.size()), rows.data());
    return nullptr;
}

void *hub_getscheduler(t_param_hub *x) {
    return x->h_patcher ? scheduler_fromobject(x->h_patcher) : nullptr;
}

// Pairs a function with its message name. The cast to method drops the signature, so the arguments
// callers send must match the function by hand.
struct HubMethod {
    method fn;
    const char *name;
};

void register_class() {
    t_class *c = class_new("param_hub", as_method(hub_new), as_method(hub_free),
                           static_cast<t_atom_long>(sizeof(t_param_hub)), nullptr, ATOM_CCALL, 0);
    static const HubMethod methods[] = {
        {as_method(hub_notifymethod), "notify"},
        {as_method(hub_gathermethod), "gather"},
        {as_method(hub_swapmethod), "swap"},
        {as_method(hub_substitute), "substitute_curdata"},
        {as_method(hub_has_gathered), "has_gathered"},
        {as_method(hub_getparamcount), "getparamcount"},
        {as_method(hub_getparamname), "getparamname"},
        {as_method(hub_getparamshortname), "getparamshortname"},
        {as_method(hub_getparamtype), "getparamtype"},
        {as_method(hub_getparamvaluerange), "getparamvaluerange"},
        {as_method(hub_getparammodmode), "getparammodmode"},
        {as_method(hub_getparammodrange), "getparammodrange"},
        {as_method(hub_getparamvalue), "getparamvalue"},
        {as_method(hub_paramautomationstate), "paramautomationstate"},
        {as_method(hub_assignment_changed), "assignment_changed"},
        {as_method(hub_getnamedparameter), "getnamedparameter"},
        {as_method(hub_getremotecount), "getremotecount"},
        {as_method(hub_getremoteindex), "getremoteindex"},
        {as_method(hub_resendremotes), "resendremotes"},
        {as_method(hub_getfilerefcount), "getfilerefcount"},
        {as_method(hub_getfilerefname), "getfilerefname"},
        {as_method(hub_devicestate), "devicestate"},
        {as_method(hub_getdevicestate), "getdevicestate"},
        {as_method(hub_wantsfocus), "wantsfocus"},
        {as_method(hub_unselectdevice), "unselectdevice"},
        {as_method(hub_boxclicked), "boxclicked"},
        {as_method(hub_show_window), "show_window"},
        {as_method(hub_getscheduler), "getscheduler"},
    };
    for (const HubMethod &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    // The saving and automation methods are added by their own functions, before the class is
    // registered.
    param_hub_addsavemethods(c);
    param_hub_addautomationmethods(c);
    class_register(nobox(), c);
    // hub_new allocates from this pointer, so no hub can be made before this function has
    // finished.
    g_hubclass = c;
}

// These defaults let the hub call its hooks without testing them; lookups then simply find
// nothing.
t_object *no_box(t_object *, t_symbol *) {
    return nullptr;
}

t_object *no_object(t_object *) {
    return nullptr;
}

} // namespace

ParamHubHooks &param_hub_hooks() {
    static ParamHubHooks hooks{.resolve_boxpath = no_box, .box_object = no_object};
    return hooks;
}

void param_hub_initclass() {
    // Runs the registration once, even if several threads call this at the same time.
    static std::once_flag once;
    std::call_once(once, register_class);
}

// Puts a record into the current list without waiting for a gather. A record with the same long
// name is replaced and its number passes to the new one; otherwise the newcomer is inserted by
// order and gets no number here.
void param_hub_add_parameter(t_param_hub *x, t_param_object *p) {
    if (!x->h_current) x->h_current = &x->h_table_a;
    t_param_table *t = x->h_current;
    if (!t->parameters) t->parameters = linklist_new();
    t_param_object *same = nullptr;
    each_record(t->parameters, [&](t_param_object *q) {
        if (!same && q->p_longname == p->p_longname) same = q;
    });
    if (same == p) return attach(x, &p->p_ob);
    if (same) {
        // The error is only reported; the replacement goes ahead anyway.
        if (same->p_bogus < PARAM_BOGUS_OWNER_FREED)
            object_error(&x->h_ob, "attempting to replace a non-bogus object in "
                                   "param_hub_add_parameter!");
        linklist_substitute(t->parameters, same, p);
        attach(x, &p->p_ob);
        for (t_atom_long i = 0; t->active && i < t->active_count; ++i)
            if (t->active[i] == same) {
                t->active[i] = p;
                p->p_index = i;
            }
        return;
    }
    // Inserts before the first record whose order is not smaller: with orders 0, 2, 2, a new 2
    // goes to position 1. Names are not compared here, so ties are settled by the next sort.
    t_atom_long n = linklist_getsize(t->parameters), at = n;
    for (t_atom_long i = 0; i < n && at == n; ++i)
        if (static_cast<t_param_object *>(linklist_getindex(t->parameters, i))->p_order >=
            p->p_order)
            at = i;
    linklist_insertindex(t->parameters, p, at);
    attach(x, &p->p_ob);
}

// Fills the standby table, so the by-number queries go on reading the old numbering until
// param_hub_swap. The records' own p_index is already rewritten here, however.
void param_hub_gather(t_param_hub *x, char append) {
    t_hashtab *names = x->h_patcher ? names_of(x->h_patcher) : nullptr;
    t_param_table *t = standby(x);
    table_empty(t, false);
    // Purging comes before the values are read, otherwise records of freed owners would be listed
    // and numbered.
    if (names) purge_bogus(x, names);
    t->parameters = list_of(param_hashtab_values(names));
    linklist_sort(t->parameters, order_cmp);
    number_active(x, t, append);
    gather_remotes(x, t, append);
    gather_filerefs(t);
}

void param_hub_swap(t_param_hub *x) {
    t_param_table *old = x->h_current;
    // The old table is detached first. Many records are in both tables, and detaching after
    // attaching would cut them off again.
    if (old) table_detach(x, old);
    // Needs a gather beforehand: the standby table was emptied by the previous swap, and making it
    // current as it is would lose the numbering.
    x->h_current = standby(x);
    t_param_table *t = x->h_current;
    each_record(t->parameters, [x](t_param_object *p) { attach(x, &p->p_ob); });
    for (t_atom_long i = 0; i < t->remote_count; ++i) {
        attach(x, t->remotes[i]);
        // Each remote learns its new position.
        object_method_long(t->remotes[i], S("index"), i, nullptr);
    }
    if (old) table_empty(old, false);
    // The states are fetched later from the qelem, so the device is not called back in the middle
    // of a swap.
    if (x->h_plug_device) qelem_set(x->h_state_qelem);
}

// Returns a copy of the table's pointers, so callers may change the table while using them. A null
// table gives an empty result, and null values are left out.
std::vector<t_object *> param_hashtab_values(t_hashtab *h) {
    std::vector<t_object *> out;
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    if (!h || hashtab_getkeys(h, &n, &keys) != VEK_ERR_NONE) return out;
    for (t_atom_long i = 0; i < n; ++i) {
        t_object *v = nullptr;
        if (hashtab_lookup(h, keys[i], &v) == VEK_ERR_NONE && v) out.push_back(v);
    }
    if (keys) sysmem_freeptr(keys);
    return out;
}

// The unsigned cast puts negative indices last: -1 becomes 4294967295, so 3, -1, 0 are sorted as
// 0, 3, -1.
t_atom_long param_remote_cmp(void *a, void *b) {
    auto la =
        static_cast<uint32_t>(object_attr_getlong(static_cast<t_object *>(a), gensym("lastindex")));
    auto lb =
        static_cast<uint32_t>(object_attr_getlong(static_cast<t_object *>(b), gensym("lastindex")));
    return la <= lb;
}

// Has the signature defer and defer_low call, and passes the symbol on as the message to send.
void param_send_deferred(t_object *o, t_symbol *s, short ac, t_atom *av) {
    object_method_typed(o, s, ac, av, nullptr);
}

// Same rules as slot: null for a null hub, a number out of range or an emptied slot.
t_param_object *param_hub_active(t_param_hub *x, t_atom_long index) {
    return slot(x, index);
}
