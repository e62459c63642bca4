// key objects: "key" and "keyup" report every key press and release as four numbers. They do not
// listen to windows: each connects its outlets to four shared sources that the application's key
// routing sends through, so one send reaches every key object.
#include "objects/keys.h"

#include "objects/oldclass.h"
#include "objects/creators.h"
#include "objects/objects_init.h"
#include "runtime/host/class.h"
#include "runtime/host/method_object.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Makes the key and keyup objects, which differ only in a kind index: 0 for key, 1 for keyup. Each
// kind has its own class, its own four source outlets and its own help texts. Making an object
// defines the class and the sources if needed, then adds the object's outlets as receivers of the
// sources; freeing it takes them off again. Whoever sends through key_sources therefore reaches
// the live objects of that kind without knowing them.
constexpr int kSources = 4;

struct t_key {
    t_object k_ob;
    t_outlet *k_out[kSources]; // index 0 leftmost
};

t_class *g_class[2] = {};
t_outlet *g_sources[2][kSources] = {};

constexpr const char *kAssist[2][kSources] = {
    {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
     "Modifier Keys of Key Pressed", "Platform-Independent Keyboard Code of Key Pressed"},
    {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
     "Modifier Keys of Key Released", "Platform-Independent Keyboard Code of Key Released"}};

int key_kind(const t_key *x) {
    // An object whose class is not the keyup class counts as key, so the answer can index the
    // tables directly.
    return object_class(const_cast<t_key *>(x)) == g_class[1] ? 1 : 0;
}

// The sources need an owner to be made on: one object that is never freed holds both sets.
t_object *key_sourceowner() {
    static t_object *owner = [] {
        t_class *c = class_new("keysources", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return owner;
}

void key_makesources(int kind) {
    // Sources already made are kept, because living objects are connected to them; a second call
    // adds nothing.
    for (t_outlet *&source : g_sources[kind])
        if (!source) source = outlet_append(key_sourceowner(), nullptr, gensym("int"));
}

void key_assist(t_key *x, void *, t_atom_long, t_atom_long arg, char *dst) {
    if (arg >= 0 && arg < kSources) oldclass_assist(dst, kAssist[key_kind(x)][arg]);
}

void key_free(t_key *x) {
    int kind = key_kind(x);
    // The outlets must leave the sources here, or the next key event would be sent to outlets of a
    // freed object.
    for (int i = 0; i < kSources; ++i)
        if (g_sources[kind][i] && x->k_out[i])
            outlet_rm(g_sources[kind][i], reinterpret_cast<t_object *>(x->k_out[i]));
}

void *key_make(int kind) {
    // Creation can come before the class was set up; key_defineclass returns at once when it
    // already exists.
    if (!g_class[kind]) (kind ? keyup_initclass : key_initclass)();
    auto *x = static_cast<t_key *>(object_alloc(g_class[kind]));
    if (!x) return nullptr;
    g_class[kind]->c_noinlet = 1;
    key_makesources(kind);
    // Outlets are made from index 3 down to 0, which puts index 0 leftmost.
    for (int i = kSources - 1; i >= 0; --i) {
        x->k_out[i] = outlet_construct(&x->k_ob, gensym("int"));
        if (g_sources[kind][i] && x->k_out[i])
            outlet_add(g_sources[kind][i], reinterpret_cast<t_object *>(x->k_out[i]));
    }
    return x;
}

void key_defineclass(int kind) {
    if (g_class[kind]) return;
    t_class *c = class_new(kind ? "keyup" : "key", as_method(kind ? keyup_new : key_new),
                           as_method(key_free), sizeof(t_key), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(key_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(method_true), "(keyboard)", ATOM_CCALL, 0);
    t_atom one;
    atom_setlong(&one, 1);
    method_object_mark(class_methodobject_find(c, gensym("(keyboard)")), gensym("documentable"),
                       &one);
    class_register(gensym("box"), c);
    // Set last, so a class that could not be made leaves the entry null and a later call tries
    // again.
    g_class[kind] = c;
}

} // namespace

t_outlet *const *key_sources(bool up) {
    return g_sources[up ? 1 : 0];
}

void key_initclass() {
    key_defineclass(0);
}

void keyup_initclass() {
    key_defineclass(1);
}

void *key_new() {
    return key_make(0);
}

void *keyup_new() {
    return key_make(1);
}
