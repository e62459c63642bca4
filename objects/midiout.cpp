// channel-message MIDI output: noteout, polyout, ctlout, bendout, touchout and pgmout, each
// building one kind of channel message from the left inlet, a held value and its channel; the
// channel chooses the port (channel 17 is channel 1 of the port with offset 16) unless a port
// was named.
#include <algorithm>

#include "objects/builtinsymbols.h"
#include "objects/creators.h"
#include "objects/midiportref.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

// Indexes kClasses and g_idents, so a new kind needs its table row in the same position.
enum ChanOutKind { kNoteout, kPolyout, kCtlout, kBendout, kTouchout, kPgmout, kChanOutKinds };

// Describes how a kind lays out its message and its inlets, so that the handlers below can be
// shared.
struct ChanOutClass {
    const char *name;
    unsigned char statusbase;
    char order; // 1: the held value is the first data byte
    // Length of the whole message including the status byte, so 2 means one data byte.
    char bytes;
    bool heldinlet;     // a middle inlet holds the other data byte; the channel is the third
    bool channelsecond; // the channel is the second integer argument, the first a data byte
    const char *inlets[3];
};

// Bendout has order 1 but no inlet for the held value, which therefore stays 0 and goes out as the
// low byte: a bend of 64 on channel 1 is sent as 0xE0, 0, 64.
constexpr ChanOutClass kClasses[kChanOutKinds] = {
    {"noteout", 0x90, 0, 3, true, false, {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel"}},
    {"polyout", 0xA0, 1, 3, true, true, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlout",
     0xB0,
     1,
     3,
     true,
     true,
     {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"bendout", 0xE0, 1, 3, false, false, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
    {"touchout", 0xD0, 0, 2, false, false, {" After Touch", " MIDI Channel", nullptr}},
    {"pgmout", 0xC0, 0, 2, false, false, {" Program Change", " MIDI Channel", nullptr}},
};

t_oldclass g_idents[kChanOutKinds] = {};

// The state is kept ready to send: status already contains the channel, and held is already
// clipped. The left inlet adds the last value and triggers the output.
struct t_chanout {
    t_object ob;
    short status;
    short held;
    // The port is either chosen explicitly or follows the channel; explicitport says which, and
    // chanout_setchannel replaces it only in the second case.
    MidiPortRef ref;
    short explicitport; // the port was named or chosen, not found by the channel
    short channel;
    char enabled;
    ChanOutKind kind;
};

t_atom_long clip7(t_atom_long v) {
    return std::clamp<t_atom_long>(v, 0, 127);
}

// Clearing the low four bits gives the offset of the channel's group of sixteen: channel 16 gives
// 0 and channel 17 gives 16.
t_midiport *port_of_channel(t_atom_long channel) {
    return sysmidi_offsettoport(narrow_clamped<short>((channel - 1) & ~t_atom_long{15}), 0);
}

// Limits the channel to 1 up to the number of output channels, so a missing argument of 0 becomes
// 1. For noteout, channel 18 gives status 0x90 + 1 = 0x91 and, with no explicit port, the port
// with offset 16.
void chanout_setchannel(t_chanout *x, t_atom_long c) {
    t_atom_long limit = midi_channelcount(0);
    if (c <= 1)
        c = 1;
    else if (c >= limit)
        c = limit;
    x->channel = narrow_clamped<short>(c);
    x->status = narrow_clamped<short>(kClasses[x->kind].statusbase + ((c - 1) & 15));
    // With an explicit port or a plug the port is kept, and the channel affects just the low four
    // bits of the status.
    if (!x->explicitport && !x->ref.plug) x->ref.port = port_of_channel(c);
}

// Stores without sending; the value goes out with the next number in the left inlet.
void chanout_held(t_chanout *x, t_atom_long v) {
    x->held = narrow_clamped<short>(clip7(v));
}

void chanout_int(t_chanout *x, t_atom_long v) {
    if (!x->enabled) return;
    t_midiport *port = midiportref_ask(&x->ref);
    v = clip7(v);
    // With no port and no plug, the port is looked up again from the channel and remembered. If
    // there is still none, the message is dropped.
    if (!port && !x->ref.plug) port = x->ref.port = port_of_channel(x->channel);
    if (!port) return;
    const ChanOutClass &k = kClasses[x->kind];
    // Puts the two values in wire order. For ctlout, held controller 7 and input 100 give 7, 100;
    // for noteout, input 60 and held velocity 90 give 60, 90.
    t_atom_long first = k.order ? x->held : v;
    t_atom_long second = k.order ? v : x->held;
    // Both values are always passed; for touchout and pgmout the length of 2 covers the status and
    // the first value.
    sysmidi_write(port, k.bytes, x->status, first, second);
}

// Program numbers count from 1.
void pgmout_int(t_chanout *x, t_atom_long v) {
    // Program 1 is sent as 0. An input of 0 becomes -1, which chanout_int clips back to 0.
    chanout_int(x, v - 1);
}

// Floats share one handler for all kinds, so pgmout has to be picked out here to keep its shift by
// one.
void chanout_float(t_chanout *x, double f) {
    if (x->kind == kPgmout)
        pgmout_int(x, atom_truncate(f));
    else
        chanout_int(x, atom_truncate(f));
}

void chanout_enable(t_chanout *x, t_atom_long on) {
    x->enabled = on ? 1 : 0;
}

void chanout_port(t_chanout *x, t_symbol *name) {
    // The flag is set only when the selection succeeds; after a failed one the port still follows
    // the channel if it did before.
    if (midiportref_select(&x->ref, name)) x->explicitport = 1;
}

void chanout_anything(t_chanout *x, t_symbol *s, t_ptr_int, t_atom *) {
    chanout_port(x, s);
}

// A chosen port is explicit; "All Devices by Channel" lets the channel choose again.
void chanout_chosen(t_chanout *x) {
    x->explicitport = x->ref.port ? 1 : 0;
    // The flag must already be 0 here, because chanout_setchannel looks up a port only then. The
    // stored channel is passed again for the sake of that lookup.
    if (!x->explicitport) chanout_setchannel(x, x->channel);
}

void chanout_dblclick(t_chanout *x) {
    if (midiportref_menu(&x->ref, 0)) chanout_chosen(x);
}

void chanout_outportdeleted(t_chanout *x, t_midiport *port) {
    midiportref_deleted(&x->ref, port);
}

void chanout_enumerate(t_chanout *x, t_atom_long *count, t_symbol ***items) {
    midiportref_enumerate(&x->ref, 0, count, items);
}

void chanout_itemchosen(t_chanout *x, t_atom_long index) {
    if (midiportref_itemchosen(&x->ref, 0, index)) chanout_chosen(x);
}

void chanout_assist(t_chanout *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    const ChanOutClass &k = kClasses[x->kind];
    if (msg == 1 && arg >= 0 && arg < 3 && k.inlets[arg]) oldclass_assist(dst, k.inlets[arg]);
}

template <ChanOutKind K>
void *chanout_make(short id, t_atom_long first, t_atom_long second, short argcount, short abbrev,
                   short found);

template <ChanOutKind K> void *chanout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return midi_parseportargs(argv, narrow_clamped<short>(argc), chanout_make<K>, 0, s);
}

template <ChanOutKind K> void chanout_define() {
    constexpr bool kHeld = kClasses[K].heldinlet;
    // No free method is given: these objects join no bus, so there is nothing to detach.
    setup(&g_idents[K], as_method(chanout_new<K>), nullptr, sizeof(t_chanout), nullptr,
          ATOM_LISTARGS, 0);
    // Pgmout gets its own handler because its numbers count from 1.
    addint(as_method(K == kPgmout ? pgmout_int : chanout_int));
    if (kHeld) {
        // The channel is always the rightmost inlet: number 2 when a middle inlet holds a data
        // byte, otherwise number 1. The inlets made in chanout_make must match these numbers.
        addinx(as_method(chanout_setchannel), 2);
        addinx(as_method(chanout_held), 1);
    } else {
        addinx(as_method(chanout_setchannel), 1);
    }
    addfloat(as_method(chanout_float));
    addmess(as_method(chanout_enable), "enable", ATOM_LONG, 0);
    addmess(as_method(chanout_port), "port", ATOM_SYM, 0);
    addmess(as_method(chanout_dblclick), "dblclick", ATOM_CCALL, 0);
    addmess(as_method(chanout_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(chanout_outportdeleted), "outportdeleted", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
    addmess(as_method(chanout_enumerate), "objectspecific_enumerate", ATOM_CCALL, 0);
    addmess(as_method(chanout_itemchosen), "objectspecific_itemchosen", ATOM_CCALL, 0);
    addmess(as_method(chanout_assist), "assist", ATOM_CCALL, 0);
}

// The first integer of polyout and ctlout is the data byte held from the start; ctlout without
// arguments holds controller 1.
t_atom_long initial_held(ChanOutKind kind, t_atom_long first, t_atom_long argcount) {
    // The argument count separates a missing number from a given one, so an explicit controller 0
    // stays 0.
    if (kind == kCtlout && first == 0 && argcount == 0) return 1;
    // For the other kinds the first integer is the channel, so held starts at 0. A noteout
    // therefore sends velocity 0 until its middle inlet receives a value.
    return kind == kPolyout || kind == kCtlout ? clip7(first) : 0;
}

template <ChanOutKind K>
void *chanout_make(short id, t_atom_long first, t_atom_long second, short argcount, short abbrev,
                   short found) {
    if (!oldclass_define(&g_idents[K], kClasses[K].name, chanout_define<K>)) return nullptr;
    auto *x = static_cast<t_chanout *>(newobject(g_idents[K]));
    if (!x) return nullptr;
    const ChanOutClass &k = kClasses[K];
    x->kind = K;
    midiportref_init(&x->ref, &x->ob, false, true);
    // Has to come before chanout_setchannel, which reads the flag and the plug to decide whether
    // the channel chooses the port.
    if (!x->ref.plug) {
        x->explicitport = found ? 1 : 0;
        x->ref.port = found ? sysmidi_idtoport(id, 0) : nullptr;
    }
    x->enabled = 1;
    const BuiltinSymbols &b = builtin_symbols();
    // The rightmost inlet is made first, so in2 precedes in1.
    if (k.heldinlet) inlet_construct(b.in2, &x->ob, &x->ob, b.int_);
    inlet_construct(b.in1, &x->ob, &x->ob, b.int_);
    // Sets channel, status and, unless one was named, the port together. For polyout and ctlout
    // the channel is the second integer, so "ctlout 7 2" holds controller 7 and sends on channel
    // 2.
    chanout_setchannel(x, k.channelsecond ? second : first);
    x->ref.abbrev = abbrev;
    x->held = narrow_clamped<short>(initial_held(K, first, argcount));
    return x;
}

} // namespace

void *noteout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kNoteout>(s, argc, argv);
}

void *polyout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kPolyout>(s, argc, argv);
}

void *ctlout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kCtlout>(s, argc, argv);
}

void *bendout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kBendout>(s, argc, argv);
}

void *touchout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kTouchout>(s, argc, argv);
}

void *pgmout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanout_new<kPgmout>(s, argc, argv);
}
