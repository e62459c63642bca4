// midiformat and midiparse: MIDI bytes built from note, pressure, controller, program,
// aftertouch and bend values on a channel, and a byte stream split back into them. No port is
// touched.
#include <algorithm>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_proxy.h"
#include "vek_symbol.h"

namespace {

// ---------------------------------------------------------------- midiformat

constexpr int kFormatInlets = 7;
// The status bases in the order the record keeps them.
constexpr t_atom_long kBases[6] = {0xA0, 0x90, 0xB0, 0xC0, 0xD0, 0xE0};
// These index both kBases and the record's status array, so the order here and in kBases must
// change together. It is not inlet order: inlet 0 sends kNote and inlet 1 sends kPoly.
enum { kPoly, kNote, kControl, kProgram, kTouch, kBend };

// Holds no note or controller state. Between messages it keeps just the six status bytes, which
// already include the channel, so a handler can send its status without further arithmetic.
struct t_midiformat {
    t_object ob;
    t_outlet *out;
    // Each entry is a base from kBases with channel minus 1 in its low four bits; format_in7
    // rewrites those bits and leaves the high four alone.
    t_atom_long status[6];
    t_atom_long inletnum;
    // Slot i - 1 serves inlet i, since inlet 0 is the object itself and needs no proxy.
    t_proxy *proxies[kFormatInlets - 1];
};

t_oldclass g_formatclass = nullptr;

const char *const kFormatInletAssist[kFormatInlets] = {
    " Note-on or Note-off (list: Pitch, Velocity)",
    " Poly Key Pressure (list: Key, Value)",
    " Control Change (list: Controller Number, Value)",
    " Program Change",
    " After Touch",
    " Pitch Bend",
    " Set MIDI Channel"};

// Floats lose their fraction, so 60.9 becomes 60, and an atom that is neither long nor float
// counts as 0 instead of stopping the message.
t_atom_long list_value(const t_atom &a) {
    if (a.a_type == ATOM_LONG) return a.a_value.w_long;
    if (a.a_type == ATOM_FLOAT) return atom_truncate(a.a_value.w_float);
    return 0;
}

// Sends a three-byte message as three separate ints, status first. A list shorter than two sends
// nothing at all, so no half message goes out; elements after the second are ignored. The data
// values are not clipped to 0..127 here.
void send_pair(t_midiformat *x, int kind, t_atom_long argc, const t_atom *argv) {
    if (argc < 2) return;
    outlet_int(x->out, x->status[kind]);
    outlet_int(x->out, list_value(argv[0]));
    outlet_int(x->out, list_value(argv[1]));
}

void format_in1(t_midiformat *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    send_pair(x, kNote, argc, argv);
}

void format_in2(t_midiformat *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    send_pair(x, kPoly, argc, argv);
}

void format_in3(t_midiformat *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    send_pair(x, kControl, argc, argv);
}

// Program change has one data byte, so two ints make the whole message. The number goes out as
// given, with no shift from counting at 1.
void format_in4(t_midiformat *x, t_atom_long v) {
    outlet_int(x->out, x->status[kProgram]);
    outlet_int(x->out, v);
}

void format_in5(t_midiformat *x, t_atom_long v) {
    outlet_int(x->out, x->status[kTouch]);
    outlet_int(x->out, v);
}

// One value becomes two data bytes, low byte first as MIDI orders them, with the value itself as
// the high byte. On channel 1, an input of 100 sends 224, 72, 100.
void format_in6(t_midiformat *x, t_atom_long v) {
    outlet_int(x->out, x->status[kBend]);
    outlet_int(x->out, v > 65 ? 2 * v - 128 : 0);
    outlet_int(x->out, v);
}

// Changes the channel of all six kinds at once and sends nothing. Channels wrap by sixteen: 17
// gives (17 - 1) & 15 = 0, the same low bits as channel 1, so 0x90 stays 0x90.
void format_in7(t_midiformat *x, t_atom_long channel) {
    for (t_atom_long &s : x->status)
        s = (s & 0xF0) | ((channel - 1) & 15);
}

// What an inlet's proxy makes of a message: the first three inlets take lists, the others longs.
void format_dispatch(t_midiformat *x, t_atom_long argc, t_atom *argv) {
    // The inlet has to be asked for here because int, float and list messages share this path
    // whichever inlet they arrive at.
    t_atom_long inlet = proxy_getinlet(&x->ob);
    switch (inlet) {
    // A lone number in one of the first three inlets comes here with argc 1, and send_pair then
    // drops it.
    case 0: format_in1(x, nullptr, argc, argv); return;
    case 1: format_in2(x, nullptr, argc, argv); return;
    case 2: format_in3(x, nullptr, argc, argv); return;
    default: break;
    }
    if (argc < 1) return;
    t_atom_long v = list_value(argv[0]);
    // Entry 0 belongs to inlet 3, hence the subtraction below; the range test keeps the index
    // inside the four entries.
    void (*const longs[4])(t_midiformat *, t_atom_long) = {format_in4, format_in5, format_in6,
                                                           format_in7};
    if (inlet >= 3 && inlet < kFormatInlets) longs[inlet - 3](x, v);
}

void format_list(t_midiformat *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    format_dispatch(x, argc, argv);
}

// Wraps the number as a one-atom list so that the choice of inlet is made in a single place,
// format_dispatch.
void format_int(t_midiformat *x, t_atom_long n) {
    t_atom a;
    atom_setlong(&a, n);
    format_dispatch(x, 1, &a);
}

void format_float(t_midiformat *x, double f) {
    t_atom a;
    atom_setfloat(&a, f);
    format_dispatch(x, 1, &a);
}

void format_assist(t_midiformat *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1 && arg >= 0 && arg < kFormatInlets)
        oldclass_assist(dst, kFormatInletAssist[arg]);
    else if (msg == 2)
        oldclass_assist(dst, " MIDI Message Output");
}

// The channel inlet is the one marked, and it is also the one whose handler stores a value without
// sending anything.
void format_inletinfo(t_midiformat *, void *, t_atom_long index, char *out) {
    if (index == kFormatInlets - 1) *out = 1;
}

// Entries can be null because midiformat_new frees the object when a proxy cannot be made, before
// the lower-numbered ones exist.
void format_free(t_midiformat *x) {
    for (t_proxy *p : x->proxies)
        if (p) object_free(p);
}

void format_methods() {
    // The in1 to in7 messages call their handlers directly, while list, int and float go through
    // format_dispatch to find the inlet.
    addmess(as_method(format_in1), "in1", ATOM_LISTARGS, 0);
    addmess(as_method(format_in2), "in2", ATOM_LISTARGS, 0);
    addmess(as_method(format_in3), "in3", ATOM_LISTARGS, 0);
    addmess(as_method(format_in4), "in4", ATOM_LONG, 0);
    addmess(as_method(format_in5), "in5", ATOM_LONG, 0);
    addmess(as_method(format_in6), "in6", ATOM_LONG, 0);
    addmess(as_method(format_in7), "in7", ATOM_LONG, 0);
    addmess(as_method(format_list), "list", ATOM_LISTARGS, 0);
    addint(as_method(format_int));
    addfloat(as_method(format_float));
    addmess(as_method(format_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(format_inletinfo), "inletinfo", ATOM_CCALL, 0);
}

// ---------------------------------------------------------------- midiparse

enum { kNoteOut, kPolyOut, kControlOut, kProgramOut, kTouchOut, kBendOut, kChannelOut, kOuts };

// A small state machine: running is the last status byte and pending the first data byte of an
// unfinished message. Running stays set after a message is complete, so 144, 60, 100, 64, 90
// yields two note lists from one status byte.
struct t_midiparse_object {
    t_object ob;
    t_outlet *outs[kOuts];
    t_atom_long running; // -1: none
    t_atom_long pending; // -1: none
};

t_oldclass g_parseclass = nullptr;

const char *const kParseOutletAssist[kOuts] = {"Note-on and Note-off (list: Pitch, Velocity)",
                                               "Poly Key Pressure (list: Key, Value)",
                                               "Control Change (list: Controller Number, Value)",
                                               "Program Change",
                                               "Aftertouch",
                                               "Pitch Bend",
                                               "MIDI Channel"};

// Completes a message of two data bytes, with pending as the first. The channel goes out before
// the list, so a receiver already has it when the list arrives. A status of 0x93 gives channel
// (0x93 & 15) + 1 = 4.
void parse_pair(t_midiparse_object *x, int outlet, t_atom_long second) {
    t_atom pair[2];
    atom_setlong(&pair[0], x->pending);
    atom_setlong(&pair[1], second);
    outlet_int(x->outs[kChannelOut], (x->running & 15) + 1);
    outlet_list(x->outs[outlet], nullptr, 2, pair);
    // Emptying pending makes the next data byte start a new pair under the same status.
    x->pending = -1;
}

void parse_single(t_midiparse_object *x, int outlet, t_atom_long value) {
    outlet_int(x->outs[kChannelOut], (x->running & 15) + 1);
    outlet_int(x->outs[outlet], value);
}

void parse_int(t_midiparse_object *x, t_atom_long n) {
    // Values above 127 are status bytes: they are stored and output nothing until data follows.
    if (n > 127) {
        x->running = n & 255;
        return;
    }
    // Data is ignored before the first status byte and after a system status (0xF0 and up), which
    // carries no channel.
    if (x->running < 0 || x->running >= 0xF0) return;
    t_atom_long b = n & 127;
    bool held = x->pending >= 0;
    switch (x->running & 0xF0) {
    // A note-off is reported as velocity 0 and its release velocity is dropped: 128, 60, 64 gives
    // the list 60 0.
    case 0x80: held ? parse_pair(x, kNoteOut, 0) : void(x->pending = b); return;
    case 0x90: held ? parse_pair(x, kNoteOut, b) : void(x->pending = b); return;
    case 0xA0: held ? parse_pair(x, kPolyOut, b) : void(x->pending = b); return;
    case 0xB0: held ? parse_pair(x, kControlOut, b) : void(x->pending = b); return;
    case 0xC0: parse_single(x, kProgramOut, b); return;
    case 0xD0: parse_single(x, kTouchOut, b); return;
    default: break;
    }
    // What remains is pitch bend. Its low byte only marks that one was seen, so pending becomes 0
    // whatever the byte was, and the high byte alone is output: 224, 72, 100 gives 100.
    if (!held) {
        x->pending = 0;
        return;
    }
    parse_single(x, kBendOut, b);
    x->pending = -1;
}

// Goes through the object's int message instead of calling parse_int, after dropping the fraction.
void parse_float(t_midiparse_object *x, double f) {
    object_method(&x->ob, gensym("int"), atom_truncate(f));
}

// Forgets both the status and any half-read message, so data bytes are ignored until a new status
// byte arrives.
void parse_bang(t_midiparse_object *x) {
    x->running = -1;
    x->pending = -1;
}

void parse_assist(t_midiparse_object *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, " MIDI Message Input");
    else if (arg >= 0 && arg < kOuts)
        oldclass_assist(dst, kParseOutletAssist[arg]);
}

void parse_methods() {
    addbang(as_method(parse_bang));
    addint(as_method(parse_int));
    addfloat(as_method(parse_float));
    addmess(as_method(parse_assist), "assist", ATOM_CCALL, 0);
}

} // namespace

void *midiformat_new(t_atom_long channel) {
    static const OldClassDef def{
        "midiformat",           as_method(midiformat_new), ATOM_LONG_OPT, 0,
        as_method(format_free), sizeof(t_midiformat),      format_methods};
    auto *x = reinterpret_cast<t_midiformat *>(oldclass_new(&g_formatclass, def));
    if (!x) return nullptr;
    // A channel of 0, as when the optional argument is left out, counts as 1. Others wrap by
    // sixteen, so 18 gives index 1 and a note status of 0x91.
    t_atom_long index = ((channel == 0 ? 1 : channel) - 1) & 15;
    for (int i = 0; i < 6; ++i)
        x->status[i] = kBases[i] + index;
    x->out = outlet_construct(&x->ob, gensym("int"));
    // Stops at the first proxy that fails and frees the object; format_free then releases those
    // already made.
    for (int i = kFormatInlets - 1; i >= 1; --i)
        if (!(x->proxies[i - 1] = proxy_new(&x->ob, i, &x->inletnum))) {
            object_free(x);
            return nullptr;
        }
    return x;
}

void *midiparse_new() {
    static const OldClassDef def{
        "midiparse",  as_method(midiparse_new), 0, 0, nullptr, sizeof(t_midiparse_object),
        parse_methods};
    auto *x = reinterpret_cast<t_midiparse_object *>(oldclass_new(&g_parseclass, def));
    if (!x) return nullptr;
    // Runs from the last index to the first so that index 0 ends up leftmost. The first three
    // outlets send lists and are made without the int type.
    for (int i = kOuts - 1; i >= 0; --i)
        x->outs[i] = outlet_construct(&x->ob, i < kProgramOut ? nullptr : gensym("int"));
    x->running = -1;
    x->pending = -1;
    return x;
}
