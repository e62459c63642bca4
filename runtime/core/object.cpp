// objects: allocating instances with a valid header, creating objects by class name (with
// native arguments, atoms or a constructor dictionary), and the teardown that frees them.
#include "vek_object.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "runtime/core/class_internal.h"
#include "runtime/core/eventcontext_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/narrow_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_holder_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_obex.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Entry flags of the patcher stored in a constructor dictionary: not owned by it.
constexpr t_atom_long kEntryNotOwned = 1;

struct Syms {
    t_symbol *patcher = gensym("#P");
    t_symbol *box = gensym("#B");
    t_symbol *dictionary = gensym("#D");
    t_symbol *defaults = gensym("defaults");
    t_symbol *createoverridenprototype = gensym("createoverridenprototype");
    t_symbol *dictionary_class = gensym("dictionary");
    t_symbol *willfree = gensym("willfree");
    t_symbol *new_ = gensym("new");
    t_symbol *stdargs = gensym("stdargs");
};

const Syms &syms() {
    static const Syms s;
    return s;
}

std::atomic<bool> g_ready{false};
// The freeing counter is the sum of one count per thread: each thread raises and lowers its own
// with plain atomic stores, so that a free costs no locked instruction for it.
struct ThreadFreeing;
std::mutex &g_freeing_lock = *new std::mutex;
std::vector<ThreadFreeing *> &g_freeing_threads = *new std::vector<ThreadFreeing *>;

struct ThreadFreeing {
    std::atomic<t_atom_long> count{0};
    ThreadFreeing() {
        std::lock_guard<std::mutex> guard(g_freeing_lock);
        g_freeing_threads.push_back(this);
    }
    ~ThreadFreeing() {
        std::lock_guard<std::mutex> guard(g_freeing_lock);
        std::erase(g_freeing_threads, this);
    }
};
// The thread's count, registered on its first free. The plain pointer is read without the
// call that guards a thread-local object with a constructor on every use.
thread_local std::atomic<t_atom_long> *t_freeing_count = nullptr;

[[gnu::noinline, gnu::cold]] std::atomic<t_atom_long> &freeing_register() {
    thread_local ThreadFreeing freeing;
    t_freeing_count = &freeing.count;
    return freeing.count;
}

void freeing_raise(t_atom_long by) {
    std::atomic<t_atom_long> &count = t_freeing_count ? *t_freeing_count : freeing_register();
    count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

std::atomic<bool> g_boxflag{false};
thread_local t_class *t_pending = nullptr;

bool among_superclasses(const t_class *c, const t_class *sub) {
    for (const t_class *s = sub->c_superclass; s; s = s->c_superclass)
        if (s == c) return true;
    return false;
}

size_t header_size(const t_class *c) {
    return c->c_tiny ? VEK_TINY_HEADER_SIZE : sizeof(t_object);
}

// Classes declare their size; a size below the header would have the header overrun the block.
size_t instance_size(const t_class *c) {
    return std::max(static_cast<size_t>(std::max<short>(c->c_size, 0)), header_size(c));
}

// A box's extras are made on their first use: until then the patcher and box it is told wait
// among the waiting links (obex.cpp), as those of box objects without a word of their own do.
void alloc_extras(t_object *x, t_class *c, size_t size) {
    auto offset = static_cast<size_t>(c->c_obexoffset);
    if (offset + sizeof(void *) > size) return;
    std::memset(reinterpret_cast<char *>(x) + offset, 0, sizeof(void *));
    if (!(c->c_flags & CLASS_FLAG_BOX)) object_obex_enforce(x);
}

// The links of step 7 of allocation: extras, patcher and box, parameter.
void alloc_links(t_object *x, t_class *c, size_t size) {
    if (c->c_obexoffset > 0) alloc_extras(x, c, size);
    if (c->c_flags & CLASS_FLAG_BOX) {
        if (t_object *patcher = syms().patcher->s_thing)
            object_obex_store(x, syms().patcher, patcher);
        t_object *box = syms().box->s_thing;
        if (g_boxflag.load() && !(c->c_flags & CLASS_FLAG_UIOBJECT) && box)
            object_obex_store(x, syms().box, box);
        g_boxflag.store(false);
    }
    if (c->c_flags & CLASS_FLAG_PARAMETER) parameter_hooks().object_parameter_autoinit(x);
}

void free_classfunctions(t_object *x, const t_class *c) {
    for (const t_class *k = c; k; k = k->c_superclass)
        if (k->c_freefun) k->c_freefun(x);
}

// Frees what *slot holds until it is empty; each inlet or outlet unlinks itself when freed,
// and one that does not is dropped rather than freed again.
template <typename T> void free_chain(T **slot) {
    while (T *first = *slot) {
        freeobject(reinterpret_cast<t_object *>(first));
        if (*slot == first) *slot = nullptr;
    }
}

} // namespace

void obex_setready(bool ready) {
    g_ready.store(ready);
}

bool obex_ready() {
    return g_ready.load();
}

t_atom_long object_freeingcount() {
    std::lock_guard<std::mutex> guard(g_freeing_lock);
    t_atom_long sum = 0;
    for (const ThreadFreeing *t : g_freeing_threads)
        sum += t->count.load(std::memory_order_relaxed);
    return sum;
}

void object_setboxflag() {
    g_boxflag.store(true);
}

t_class *object_setpendingclass(t_class *c) {
    return std::exchange(t_pending, c);
}

bool object_valid(const t_object *x) {
    return liveobject_contains(x) && x->o_magic == VEK_OBJECT_MAGIC;
}

void *object_alloc(t_class *c) {
    return object_alloc_withroom(c, 0);
}

void *object_alloc_withroom(t_class *c, size_t room) {
    if (!c) return nullptr;
    bool super = false;
    if (t_pending && among_superclasses(c, t_pending)) {
        c = std::exchange(t_pending, nullptr);
        super = true;
    }
    size_t size = instance_size(c);
    size_t header = header_size(c);
    // A box object's links wait at the end of its block, after the room asked for.
    const size_t links = obex_linkroom(c);
    const size_t body =
        links ? (size + room + alignof(void *) - 1) & ~(alignof(void *) - 1) : size + room;
    auto *x = static_cast<t_object *>(sysmem_newptr(body + links));
    if (!x) return nullptr;
    x->o_messlist = c->c_messlist + 1;
    x->o_magic = VEK_OBJECT_MAGIC;
    if (!c->c_tiny) {
        x->o_inlet = nullptr;
        x->o_outlet = nullptr;
    }
    if (!(c->c_flags & CLASS_FLAG_NOZERO) || super)
        std::memset(reinterpret_cast<char *>(x) + header, 0, size - header);
    if (links) std::memset(reinterpret_cast<char *>(x) + body, 0, links);
    if (!liveobject_add(x, links ? LIVEOBJECT_LINKROOM : LIVEOBJECT_PLAIN)) {
        sysmem_freeptr(x);
        return nullptr;
    }
    if (!g_ready.load()) {
        cpost("trying to do this too early\n");
        return x;
    }
    if (!c->c_tiny || c->c_obexoffset > 0) alloc_links(x, c, size);
    return x;
}

void *object_new(t_symbol *name_space, t_symbol *classname, ...) {
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_newmess || !c->c_newmess->m_fun) return nullptr;
    t_ptr_int w[kNativeWords];
    va_list ap;
    va_start(ap, classname);
    nativecall_readwords(ap, w, kNativeWords);
    va_end(ap);
    return nativecall_words(c->c_newmess->m_fun, w, kNativeWords);
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, t_atom_long ac, t_atom *av) {
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_newmess) return nullptr;
    t_messlist *ctor = c->c_newmess;
    if (ctor->m_type[0] == ATOM_CCALL)
        if (t_messlist *wrapper = class_typedwrapper_get(c, syms().new_)) ctor = wrapper;
    t_object *creator = objectcreator_get();
    if (!(c->c_flags & CLASS_FLAG_NEWDICTIONARY)) {
        std::optional<short> count = narrow_checked<short>(std::max<t_atom_long>(ac, 0));
        if (!count) {
            error("%s: too many arguments (%ld)", classname->s_name, static_cast<long>(ac));
            return nullptr;
        }
        return ctor->m_fun ? dispatch_typedcall(creator, ctor, ctor->m_sym, *count, av) : nullptr;
    }
    if (!ctor->m_fun) return nullptr;
    char freedict = 0;
    t_object *d = object_dictionary_fromnewargs(syms().patcher->s_thing, c, ac, av, 0, &freedict);
    if (!d) return nullptr;
    bool ui = c->c_flags & CLASS_FLAG_UIOBJECT;
    t_object *saved = syms().dictionary->s_thing;
    if (ui) syms().dictionary->s_thing = d;
    t_atom arg;
    atom_setobj(&arg, d);
    void *x = dispatch_typedcall(creator, ctor, ctor->m_sym, 1, &arg);
    if (ui) syms().dictionary->s_thing = saved;
    if (freedict) object_free(d);
    return x;
}

t_object *object_dictionaryarg(t_atom_long ac, t_atom *av) {
    if (ac <= 0 || !av || av[0].a_type != ATOM_OBJ) return nullptr;
    t_object *o = av[0].a_value.w_obj;
    return object_classname_compare(o, syms().dictionary_class) ? o : nullptr;
}

// The constructor arguments after the dictionary: the class's "stdargs" takes the plain ones
// (all of them when attribute arguments are not parsed), then the "@" ones become entries.
static void newargs_add(t_object *d, t_class *c, t_atom_long ac, t_atom *av, t_atom_long flags) {
    if (ac <= 0 || !av) return;
    auto count = narrow_clamped<short>(ac);
    method stdargs = class_method(c, syms().stdargs);
    if (stdargs != as_method(method_false)) {
        bool all = (c->c_flags & CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS) || (flags & 1);
        t_atom_long plain = all ? count : attr_args_offset(count, av);
        method_as<void *(*)(t_object *, t_symbol *, t_atom_long, t_atom *)>(stdargs)(d, c->c_sym,
                                                                                     plain, av);
    }
    attr_args_dictionary(reinterpret_cast<t_dictionary *>(d), count, av);
}

t_object *object_dictionary_fromnewargs(t_object *patcher, t_class *c, t_atom_long ac, t_atom *av,
                                        t_atom_long flags, char *freedict) {
    if (freedict) *freedict = 0;
    if (!c) return nullptr;
    if (t_object *given = object_dictionaryarg(ac, av)) {
        prototype_hooks().dictionary_defaultsprototype(reinterpret_cast<t_dictionary *>(given), c);
        newargs_add(given, c, ac - 1, av + 1, flags);
        return given;
    }
    t_object *d = class_cloneprototype(c);
    if (!d) return nullptr;
    if (patcher) {
        dictionary_appendobject_flags(reinterpret_cast<t_dictionary *>(d), syms().patcher, patcher,
                                      kEntryNotOwned);
        t_object *defaults = nullptr;
        object_obex_lookup(patcher, syms().defaults, &defaults);
        auto *over = defaults ? static_cast<t_object *>(
                                    object_method(defaults, syms().createoverridenprototype, c))
                              : nullptr;
        if (over) {
            object_free(d);
            d = over;
        }
    }
    newargs_add(d, c, ac, av, flags);
    if (freedict) *freedict = 1;
    return d;
}

// Where an object of a class that could have extras has none, nothing was ever registered,
// attached, retained or given a scheduler of its own: there is nobody to notify and nothing to
// look up. The objects that documents are read into are such objects.
static bool freeobject_plain(t_object *x, const t_class *c) {
    return !(c->c_flags & (CLASS_FLAG_BOX | CLASS_FLAG_PURGE)) && obex_possible_inclass(c) &&
           !obex_extras_inclass(x, c);
}

// A free that found the object live passes its registry mark (slot): taking the object out is
// then a clear of those bits, not a second walk of the registry.
static void free_memory(t_object *x, const t_class *c, LiveSlot slot) {
    if (!c->c_tiny) {
        free_chain(&x->o_outlet);
        free_chain(&x->o_inlet);
    }
    x->o_magic = 0;
    eventcontext_forgetobject(x);
    if (slot)
        slot.clear();
    else
        liveobject_remove(x);
    sysmem_freeptr(x);
}

static void freeobject_fast(t_object *x, const t_class *c, LiveSlot slot) {
    freeing_raise(1);
    free_classfunctions(x, c);
    if (obex_extras_inclass(x, c)) object_obex_free(x); // the free function may add some
    freeing_raise(-1);
    t_scheduler *s = scheduler_main_ifmade();
    if (s && s->s_owner == x && object_valid(&s->s_ob)) object_free(s);
    free_memory(x, c, slot);
}

// Teardown of an object that may have extras (see freeobject_valid); kept apart, so that the
// plain objects' path saves no registers for it.
[[gnu::noinline]] static void freeobject_general(t_object *x, LiveSlot slot) {
    if (!obex_release_reference(x)) return;
    object_notify(x, syms().willfree, nullptr);
    t_class *c = class_of(x);
    t_scheduler *s = scheduler_fromobject(x);
    t_critical runlock = s ? s->s_runlock : nullptr;
    const bool box = s && (c->c_flags & CLASS_FLAG_BOX);
    if (box) critical_enter(runlock);
    freeing_raise(1);
    if (object_unregister(x) == VEK_ERR_GENERIC) {
        freeing_raise(-1);
        if (box) critical_exit(runlock);
        return;
    }
    free_classfunctions(x, c);
    if (!c->c_tiny || c->c_obexoffset > 0) object_obex_free(x);
    if (s && object_valid(&s->s_ob)) scheduler_purgeclocks(s, x);
    sched_purgequeue(x);
    freeing_raise(-1);
    if (box) critical_exit(runlock);
    if (s && object_valid(&s->s_ob) && s->s_owner == x) object_free(s);
    free_memory(x, c, slot);
}

// Teardown of an object already found live and whole (slot: its registry mark, or none).
static void freeobject_valid(t_object *x, LiveSlot slot) {
    if (t_class *c = class_of(x); freeobject_plain(x, c)) return freeobject_fast(x, c, slot);
    freeobject_general(x, slot);
}

t_errcode object_free(void *x) {
    auto *o = static_cast<t_object *>(x);
    if (!o) return VEK_ERR_INVALID_PTR;
    LiveSlot slot = liveobject_slot(o);
    const bool live = slot && slot.mark() != 0;
    if (live && !o->o_messlist) return VEK_ERR_INVALID_PTR;
    if (live && o->o_magic == VEK_OBJECT_MAGIC)
        freeobject_valid(o, slot);
    else
        freeobject(o);
    return VEK_ERR_NONE;
}

void object_free_iflive(void *x) {
    auto *o = static_cast<t_object *>(x);
    LiveSlot slot = o ? liveobject_slot(o) : LiveSlot{};
    if (!slot || slot.mark() == 0 || !o->o_messlist) return;
    if (o->o_magic == VEK_OBJECT_MAGIC)
        freeobject_valid(o, slot);
    else
        freeobject(o);
}

void freeobject(t_object *x) {
    if (!object_valid(x)) {
        post("freeobject: %lx: bad object", (unsigned long)(uintptr_t)x);
        return;
    }
    freeobject_valid(x, LiveSlot{});
}
