// error broadcast: every object error relayed as a message to the objects that subscribed. The
// subscribers are walked as a snapshot, so a subscriber may unsubscribe while it hears an error.
#include "objects/errorbroadcast.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "runtime/host/narrow.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

std::mutex g_lock;
std::vector<t_object *> g_subscribers; // newest first

// An error a subscriber posts while it hears one is not relayed again.
thread_local bool t_relaying = false;

std::vector<t_object *> snapshot() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_subscribers;
}

t_symbol *poster_name(t_object *x) {
    t_symbol *name = nullptr;
    if (zgetfn(x, gensym("postname"))) object_method(x, gensym("postname"), &name);
    if (!name || !name->s_name[0]) name = object_classname(x);
    char text[1024];
    std::snprintf(text, sizeof text, "%s:", name ? name->s_name : "");
    return gensym(text);
}

// The poster's name (when there is one), then the words, cut to the room of the message.
std::vector<t_atom> message(t_object *x, const char *text) {
    std::vector<t_atom> atoms;
    if (x) atom_setsym(&atoms.emplace_back(), poster_name(x));
    t_atom_long n = 0;
    t_atom *words = nullptr;
    if (atom_setparse(&n, &words, text ? text : "") == 0 && words) {
        auto room = kErrorBroadcastAtoms - static_cast<t_atom_long>(atoms.size());
        atoms.insert(atoms.end(), words, words + std::clamp<t_atom_long>(n, 0, room));
    }
    sysmem_freeptr(words);
    return atoms;
}

} // namespace

void error_subscribe(t_object *x) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_subscribers.insert(g_subscribers.begin(), x);
}

void error_unsubscribe(t_object *x) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = std::find(g_subscribers.begin(), g_subscribers.end(), x);
    if (found != g_subscribers.end()) g_subscribers.erase(found);
}

void error_broadcast(t_object *x, const char *text) {
    if (t_relaying) return;
    std::vector<t_object *> subscribers = snapshot();
    if (subscribers.empty()) return;
    t_relaying = true;
    std::vector<t_atom> atoms = message(x, text);
    for (t_object *s : subscribers)
        if (object_valid(s)) // an earlier subscriber may have freed it
            typedmess(s, gensym("error"), narrow_clamped<short>(atoms.size()), atoms.data());
    t_relaying = false;
}
