// loadbang: the loadbang queue and the load, close and free notifier objects. The queue is a chain
// through the patchers ("setnextloadbang", "getnextloadbang"), newest first.
#include "objects/loadbang.h"

#include <atomic>
#include <vector>

#include "objects/creators.h"
#include "objects/objects_init.h"
#include "objects/oldclass.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/platform_keyboardstate.h"
#include "runtime/host/post.h"
#include "vek_application.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// The chain has no storage of its own: each patcher keeps the link to the one queued before it,
// and this points at the newest. Null means that nothing is queued.
std::atomic<t_object *> g_head{nullptr};
// The rest of the chain a dequeue is sending, so that a patcher freed meanwhile leaves it.
t_object *g_running = nullptr;
// Set for the whole sending loop of loadbang_dequeue; loadbang_clearqueue does nothing while it is
// true.
bool g_dequeuing = false;

bool keyboard_ctrlshift() {
    KeyboardState keys = keyboardstate_now();
    return keys.control && keys.shift;
}

// Asked anew at each "loadbang" message, so the keys count as they are held when the message
// arrives, not when the patcher was queued.
bool (*g_heldkeys)() = keyboard_ctrlshift;

t_symbol *sym(const char *name) {
    return gensym(name);
}

t_object *next_of(t_object *patcher) {
    return static_cast<t_object *>(object_method(patcher, sym("getnextloadbang")));
}

void set_next(t_object *patcher, t_object *next) {
    object_method(patcher, sym("setnextloadbang"), next);
}

// Walks the whole chain from g_head, so the cost grows with the queue. The chain a dequeue is
// sending starts at g_running and is not searched here.
bool queued(t_object *patcher) {
    for (t_object *p = g_head.load(); p; p = next_of(p))
        if (p == patcher) return true;
    return false;
}

// Takes the patcher out of the chain that starts at *head; true when it was there.
bool unlink(t_object **head, t_object *patcher) {
    t_object *previous = nullptr;
    for (t_object *p = *head; p; previous = p, p = next_of(p)) {
        if (p != patcher) continue;
        // With a patcher before it, only that one's link changes; the first in the chain has none,
        // so the caller's head moves on instead. In C, B, A, taking out B links C to A, while
        // taking out C makes B the head.
        if (previous)
            set_next(previous, next_of(p));
        else
            *head = next_of(p);
        return true;
    }
    return false;
}

void visit(t_object *patcher) {
    object_method(patcher, sym("loadbang"));
    // The answer to "loadbang" can free the patcher, so it is checked again before "clean" is
    // sent.
    if (object_valid(patcher)) object_method(patcher, sym("clean"));
}

bool is_patcher(t_object *x) {
    return object_valid(x) && object_classname(x) == sym("jpatcher");
}

// The patchers the objects of the patcher's boxes hold, box by box, back to front.
std::vector<t_object *> subpatchers(t_object *patcher) {
    // The boxes are listed before any is asked for its patchers, so the walk along "nextobject" is
    // over before an answer can free a box.
    std::vector<t_object *> boxes;
    for (t_object *b = object_attr_getobj(patcher, sym("firstobject")); b;
         b = object_attr_getobj(b, sym("nextobject")))
        boxes.push_back(b);
    std::vector<t_object *> subs;
    for (t_object *b : boxes) {
        if (!object_valid(b)) continue; // freed by an earlier box's answer
        t_object *o = object_attr_getobj(b, sym("object"));
        t_atom_long index = 0;
        // object_subpatcher moves index on until it returns null, so one object can give several
        // patchers. A box without an object is asked itself. The patcher's own pointer is left
        // out, as it would make loadbang_patcher call itself without end.
        while (t_object *sub = object_subpatcher(o ? o : b, &index, nullptr))
            if (sub != patcher && is_patcher(sub)) subs.push_back(sub);
    }
    return subs;
}

// The load, close and free notifiers.

struct t_notifier {
    // Must stay the first field: notifier_new turns the object pointer it gets into a t_notifier
    // pointer by a cast.
    t_object ob;
    t_outlet *out;
};

t_class *g_loadbangclass = nullptr;
t_oldclass g_closebangclass = nullptr;
t_oldclass g_freebangclass = nullptr;

void notifier_bang(t_notifier *x) {
    outlet_bang(x->out);
}

void loadbang_loadbang(t_notifier *x) {
    // Holding Ctrl and Shift silences the load bang, unless noloadbangdisable_get says that this
    // may not be done. "bang" and "dblclick" go to notifier_bang and skip this test.
    if (g_heldkeys() && !noloadbangdisable_get()) return;
    outlet_bang(x->out);
}

void loadbang_assist(t_notifier *, void *, t_atom_long, t_atom_long, char *text) {
    oldclass_assist(text, " Outputs bang When Patcher Window is Loaded");
}

void closebang_assist(t_notifier *, void *, t_atom_long, t_atom_long, char *text) {
    oldclass_assist(text, " Sends bang When Patcher Window Is Closed");
}

void freebang_assist(t_notifier *, void *, t_atom_long, t_atom_long, char *text) {
    oldclass_assist(text, " Sends bang When Patcher Is Freed");
}

void closebang_methods() {
    addbang(as_method(notifier_bang));
    addmess(as_method(notifier_bang), "closebang", 0);
    addmess(as_method(closebang_assist), "assist", ATOM_CCALL, 0);
}

void freebang_methods() {
    addmess(as_method(notifier_bang), "freebang", ATOM_CCALL, 0);
    addmess(as_method(freebang_assist), "assist", ATOM_CCALL, 0);
}

void *notifier_new(t_oldclass *ident, const OldClassDef &def) {
    auto *x = reinterpret_cast<t_notifier *>(oldclass_new(ident, def));
    if (!x) return nullptr;
    // The class is read through ident only after oldclass_new has succeeded, since ident starts
    // out null.
    class_noinlet(*ident);
    x->out = outlet_new(x, "bang");
    return x;
}

} // namespace

void loadbang_patcher(t_object *patcher) {
    if (!object_valid(patcher)) return;
    // The sub-patchers are gathered first and then visited by recursion: if A holds B and B holds
    // C, the order is C, B, A. Each call tests its patcher again, because a loadbang sent earlier
    // may have freed it.
    if (is_patcher(patcher))
        for (t_object *sub : subpatchers(patcher))
            loadbang_patcher(sub);
    if (object_valid(patcher)) visit(patcher);
}

void loadbang_queueobject(t_object *patcher) {
    if (!patcher || queued(patcher)) return;
    // The link is written before the head moves, so the new head already leads to the rest.
    // Queuing A, B and C gives the chain C, B, A.
    set_next(patcher, g_head.load());
    g_head.store(patcher);
}

void loadbang_dequeue() {
    t_object *previous = nullptr;
    // Detaching the chain first lets patchers queued from now on start a new one. The loop then
    // turns the links round in place: C, B, A becomes A, B, C, and previous ends on A, the oldest.
    for (t_object *p = g_head.exchange(nullptr); p;) {
        t_object *next = next_of(p);
        set_next(p, previous);
        previous = p;
        p = next;
    }
    g_dequeuing = true;
    if (runtime_debugging()) post("loadbang_dequeue...");
    g_running = previous;
    while (t_object *p = g_running) {
        // g_running moves on before the visit, so p may be freed by its own loadbang, and
        // loadbang_removepatcher can still unlink patchers that wait.
        g_running = next_of(p);
        visit(p);
    }
    g_dequeuing = false;
}

void loadbang_clearqueue() {
    if (g_dequeuing) return;
    if (runtime_debugging()) post("loadbang_clearqueue");
    // Only the head is dropped. The links left in the patchers do not matter, as
    // loadbang_queueobject overwrites a patcher's link when it queues it again.
    g_head.store(nullptr);
}

bool loadbang_dequeuerunning() {
    return g_dequeuing;
}

t_object *loadbang_queuehead() {
    return g_head.load();
}

void loadbang_setqueuehead(t_object *patcher) {
    g_head.store(patcher);
}

void loadbang_removepatcher(t_object *patcher) {
    t_object *head = g_head.load();
    // unlink works on a local copy because g_head is atomic; it is stored back only if the patcher
    // was found. A patcher in neither chain changes nothing.
    if (unlink(&head, patcher)) g_head.store(head);
    unlink(&g_running, patcher);
}

void loadbang_setheldkeys(bool (*held)()) {
    g_heldkeys = held ? held : keyboard_ctrlshift;
}

void loadbang_initclass() {
    // Called before each loadbang_new, so it must do its work once only. The class pointer is set
    // last, after registration, and a failed class_new leaves it null for another try.
    if (g_loadbangclass) return;
    t_class *c = class_new("loadbang", as_method(loadbang_new), nullptr,
                           static_cast<t_atom_long>(sizeof(t_notifier)), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(loadbang_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(notifier_bang), "dblclick", ATOM_CCALL, 0);
    oldclass_methodlabel(c, "dblclick", "Retrigger");
    class_addmethod(c, as_method(loadbang_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(notifier_bang), "bang", 0);
    class_register(gensym("box"), c);
    g_loadbangclass = c;
}

void *loadbang_new() {
    loadbang_initclass();
    auto *x = g_loadbangclass ? static_cast<t_notifier *>(object_alloc(g_loadbangclass)) : nullptr;
    if (x) x->out = outlet_new(x, "bang");
    return x;
}

void *closebang_new() {
    static const OldClassDef def{"closebang",        as_method(closebang_new), 0, 0, nullptr,
                                 sizeof(t_notifier), closebang_methods};
    return notifier_new(&g_closebangclass, def);
}

void *freebang_new() {
    static const OldClassDef def{"freebang",         as_method(freebang_new), 0, 0, nullptr,
                                 sizeof(t_notifier), freebang_methods};
    return notifier_new(&g_freebangclass, def);
}
