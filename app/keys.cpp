// keyboard: the old interface's modifier queries, the stop key, and the routing of key presses
// from the patcher view to a registered listener and to the key objects' shared sources.
#include "app/keys_internal.h"

#include <atomic>

#include "app/idle.h"
#include "app/keys.h"
#include "objects/keys.h"
#include "vek_inout.h"
#include "vek_symbol.h"

namespace {

// Answers the modifier queries from a snapshot taken at each call, and passes key presses on to
// the key objects. Without a state function the snapshot is all false and each query returns 0.
// keys_route serves both presses and releases, calling the listener before any outlet; plug_dokey
// goes straight to the outlets.
constexpr t_atom_long kHeld = 0x8000;
constexpr t_atom_long kNoOutlets = 512; // a key-down with this bit reaches only the listener
constexpr t_atom_long kNoChar = -1;

std::atomic<t_keystatefn> g_state{nullptr};

KeyState keys_now() {
    // Loaded once, so the pointer tested is the one called even if another thread replaces it in
    // between.
    t_keystatefn fn = g_state.load();
    return fn ? fn() : KeyState{};
}

// The program's modifier bits in the old layout.
t_atom_long keys_oldmodifiers(t_atom_long m) {
    t_atom_long out = 0;
    if (m & 1) out |= 256;
    if (m & 2) out |= 512;
    if (m & 256) out |= 1024;
    if (m & 8) out |= 2048;
    if (m & 4) out |= 4096;
    return out;
}

t_atom_long keys_route(bool up, t_atom_long a, t_atom_long b, t_atom_long modifiers,
                       t_atom_long d) {
    t_symbol *listener = gensym(up ? "##keyuplistener##" : "##keylistener##");
    // The listener is a bare function pointer kept in s_thing, and it is called even when no key
    // objects exist.
    if (void *fn = listener->s_thing)
        reinterpret_cast<void (*)(t_atom_long, t_atom_long, t_atom_long, t_atom_long)>(fn)(
            a, b, modifiers, d);
    t_outlet *const *o = key_sources(up);
    // The first outlet stands for the whole set: without it nothing is sent and the result is 0.
    if (!o[0]) return 0;
    if (modifiers & kNoOutlets) return 1;
    // Outlets fire from last to first, so a receiver of the key value in o[0] already has the
    // modifiers and the other values.
    if (o[3]) outlet_int(o[3], d);
    if (o[2]) outlet_int(o[2], keys_oldmodifiers(modifiers));
    if (o[1] && b != kNoChar) outlet_int(o[1], b);
    if (o[0] && a != 0) outlet_int(o[0], a);
    return 1;
}

} // namespace

void keys_setstatefn(t_keystatefn fn) {
    g_state.store(fn);
}

t_atom_long OptionKeyDown() {
    return keys_now().alt ? kHeld : 0;
}

t_atom_long ShiftKeyDown() {
    return keys_now().shift ? kHeld : 0;
}

t_atom_long CmdKeyDown() {
    return keys_now().ctrl ? kHeld : 0;
}

t_atom_long CtrlKeyDown() {
    return keys_now().rightbutton ? kHeld : 0;
}

t_atom_long AnyKeyDown() {
    return keys_now().any ? 1 : 0;
}

t_atom_long CurrentOptionKeysDown() {
    // One snapshot serves all the bits, so they describe the same moment; Ctrl with Alt gives 256
    // + 2048 = 2304.
    KeyState k = keys_now();
    return (k.ctrl ? 256 : 0) | (k.shift ? 512 : 0) | (k.capslock ? 1024 : 0) | (k.alt ? 2048 : 0) |
           (k.rightbutton ? 4096 : 0);
}

t_atom_long IsKeyDown(t_atom_long code) {
    KeyState k = keys_now();
    switch (code) {
    case 55: return k.ctrl ? 1 : 0;
    case 56: return k.shift ? 1 : 0;
    case 57: return k.capslock ? 1 : 0;
    case 58: return k.alt ? 1 : 0;
    case 59: return k.rightbutton ? 1 : 0;
    default: return 0;
    }
}

t_atom_long CtrlPeriodKeyDown() {
    KeyState k = keys_now();
    return k.ctrl && k.period ? 1 : 0;
}

t_atom_long vek_unicodekeydown(t_atom_long a, t_atom_long b, t_atom_long modifiers, t_atom_long d) {
    return keys_route(false, a, b, modifiers, d);
}

t_atom_long vek_unicodekeyup(t_atom_long a, t_atom_long b, t_atom_long modifiers, t_atom_long d) {
    return keys_route(true, a, b, modifiers, d);
}

t_atom_long plug_dokey(t_atom_long key, t_atom_long, t_atom_long modifiers) {
    t_outlet *const *o = key_sources(false);
    if (!o[0] && !o[1] && !o[2]) return 0;
    // Modifiers go out unchanged here, without the conversion keys_route applies.
    if (o[2]) outlet_int(o[2], modifiers);
    if (o[1]) outlet_int(o[1], 255);
    // Only the low byte is sent, so 321 arrives as 65.
    if (o[0]) outlet_int(o[0], key & 0xFF);
    return 1;
}
