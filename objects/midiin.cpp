// channel-message MIDI input: notein, polyin, ctlin, bendin, touchin and pgmin, each listening on
// the bus of its kind to one port (or all devices by channel) and one channel or all of them.
#include "objects/creators.h"
#include "objects/midiinput.h"
#include "objects/midiportref.h"
#include "objects/oldclass.h"
#include "objects/through.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Indexes kClasses and g_idents, so new kinds must be added in the same position in kClasses.
enum ChanInKind { kNotein, kPolyin, kCtlin, kBendin, kTouchin, kPgmin, kChanInKinds };

// Fixed facts of a kind, read both at compile time, to choose methods, and at run time, to build
// outlets and help text.
struct ChanInClass {
    const char *name;
    bool threevalue; // note, poly pressure and control change carry two data bytes
    bool filtered;   // the first integer filters key or controller numbers
    // Listed left to right for an object without a number filter; a null entry means the kind has
    // no such outlet.
    const char *outlets[3];
};

constexpr ChanInClass kClasses[kChanInKinds] = {
    {"notein", true, false, {" Pitch", " Velocity", " MIDI Channel"}},
    {"polyin", true, true, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlin", true, true, {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"bendin", false, false, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
    {"touchin", false, false, {" After Touch", " MIDI Channel", nullptr}},
    {"pgmin", false, false, {" Program Change", " MIDI Channel", nullptr}},
};

t_oldclass g_idents[kChanInKinds] = {};

// One record serves all six kinds, and kind selects the behaviour. The channel and filter given at
// creation decide which outlets exist, and outlets are not added or removed afterwards.
struct t_chanin {
    t_object ob;
    // A null port in here means that messages from all ports are accepted and channels are
    // compared as absolute numbers.
    MidiPortRef ref;
    t_atom_long channel; // absolute, or 0 for all channels
    t_outlet *left;
    // Left out for kinds with one data byte, and when the object is created with a key or
    // controller filter.
    t_outlet *middle;
    t_outlet *chanout; // present when the object passes all channels
    char enabled;
    char order;         // 1: the first data byte goes to the middle outlet
    t_atom_long filter; // key or controller number to pass, -1 all
    ChanInKind kind;
    t_through *bus;
    t_scheduler *sched;
};

// Outputs the channel, or answers whether the message's channel (relative to the object's port
// when it has one) is the object's.
bool pass_channel(t_chanin *x, t_atom_long channel) {
    // An object with a channel outlet never rejects by channel. It sends the number here, before
    // the caller sends the data, so the channel reaches receivers first.
    if (x->chanout) {
        outlet_int(x->chanout, channel);
        return true;
    }
    // With a port, the stored absolute channel is folded into 1..16 to match what from_own_port
    // leaves. For a port with offset 16 and own channel 18, this gives ((18 - 1) & 15) + 1 = 2,
    // and an incoming 18 has become 18 - 16 = 2.
    t_atom_long own = x->ref.port ? ((x->channel - 1) & 15) + 1 : x->channel;
    return channel == own;
}

// Drops messages of other ports; the channel made relative to the object's port.
bool from_own_port(t_chanin *x, t_midiport *port, t_atom_long *channel) {
    // A disabled object stops before it asks for its port or sends anything.
    if (!x->enabled) return false;
    // Must come before the port is read, so that the comparison uses the port the reference holds
    // after asking.
    midiportref_ask(&x->ref);
    // Without a port the channel is left absolute, which is the form pass_channel then compares.
    if (!x->ref.port) return true;
    if (port != x->ref.port) return false;
    *channel -= x->ref.port->m_channeloffset;
    return true;
}

void chanin_input1(t_chanin *x, t_midiport *port, t_atom_long value, t_atom_long channel) {
    // The order matters: from_own_port rewrites channel, and pass_channel both tests the rewritten
    // number and may output it.
    if (!from_own_port(x, port, &channel) || !pass_channel(x, channel)) return;
    // Program numbers are shown counting from 1, so a data byte of 0 comes out as 1.
    outlet_int(x->left, x->kind == kPgmin ? value + 1 : value);
}

void chanin_input2(t_chanin *x, t_midiport *port, t_atom_long first, t_atom_long second,
                   t_atom_long channel) {
    if (!from_own_port(x, port, &channel)) return;
    if (x->filter != -1) {
        // The number is tested before pass_channel because that call can output the channel; the
        // other way round, a rejected message would still send its channel.
        if (first != x->filter || !pass_channel(x, channel)) return;
        // The number is already known to equal the filter, so just the value is sent.
        outlet_int(x->left, second);
        return;
    }
    if (!pass_channel(x, channel)) return;
    // For ctlin, controller 7 with value 100 sends 7 in the middle and then 100 on the left. For
    // notein the order is 0, so velocity goes to the middle and pitch to the left.
    t_atom_long middle = x->order ? first : second;
    // Can be null even with no filter: an object created with one has no middle outlet, and a
    // later set message of -1 does not add it.
    if (x->middle) outlet_int(x->middle, middle);
    outlet_int(x->left, x->order ? second : first);
}

// Unpacks a bus message laid out as port, one or two data values, channel. The atom count alone
// tells the two forms apart.
void chanin_input(t_chanin *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 3) return;
    // Stays in force until the function returns, so everything sent from the outlets below happens
    // inside this event context.
    MidiInputContext context(&x->ob);
    auto *port = static_cast<t_midiport *>(midiinput_object(argv));
    if (argc >= 4)
        chanin_input2(x, port, atom_getlong(argv + 1), atom_getlong(argv + 2),
                      atom_getlong(argv + 3));
    else
        chanin_input1(x, port, atom_getlong(argv + 1), atom_getlong(argv + 2));
}

void chanin_enable(t_chanin *x, t_atom_long on) {
    x->enabled = on ? 1 : 0;
}

void chanin_port(t_chanin *x, t_symbol *name) {
    midiportref_select(&x->ref, name);
}

void chanin_anything(t_chanin *x, t_symbol *s, t_ptr_int, t_atom *) {
    midiportref_select(&x->ref, s);
}

void chanin_dblclick(t_chanin *x) {
    midiportref_menu(&x->ref, 0);
}

void chanin_inportdeleted(t_chanin *x, t_midiport *port) {
    midiportref_deleted(&x->ref, port);
}

void chanin_enumerate(t_chanin *x, t_atom_long *count, t_symbol ***items) {
    midiportref_enumerate(&x->ref, 0, count, items);
}

void chanin_itemchosen(t_chanin *x, t_atom_long index) {
    midiportref_itemchosen(&x->ref, 0, index);
}

// Stored without a range check; -1 passes all numbers. The outlets stay as they were made.
void chanin_set(t_chanin *x, t_atom_long filter) {
    x->filter = filter;
}

void chanin_assist(t_chanin *x, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1) {
        oldclass_assist(dst, " port Message Sets MIDI Input Port/Device");
        return;
    }
    const ChanInClass &k = kClasses[x->kind];
    // A filtered object has no middle outlet, so its second outlet is the channel and not the
    // number the table lists there.
    if (k.filtered && x->filter != -1 && x->chanout && arg == 1)
        oldclass_assist(dst, " MIDI Channel");
    else if (arg >= 0 && arg < 3 && k.outlets[arg])
        oldclass_assist(dst, k.outlets[arg]);
}

// Takes the object off its bus before its memory goes; otherwise the bus would keep a pointer to a
// dead object.
void chanin_free(t_chanin *x) {
    midiinput_detach(x->sched, x->bus, &x->ob);
}

template <ChanInKind K> void chanin_define();

template <ChanInKind K>
void *chanin_make(short id, t_atom_long first, t_atom_long second, short argcount, short abbrev,
                  short found);

// The parser splits the arguments into port and numbers and passes them to chanin_make. The 1
// selects input ports; the output objects pass 0.
template <ChanInKind K> void *chanin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return midi_parseportargs(argv, narrow_clamped<short>(argc), chanin_make<K>, 1, s);
}

template <ChanInKind K> void chanin_define() {
    constexpr bool kThree = kClasses[K].threevalue;
    setup(&g_idents[K], as_method(chanin_new<K>), as_method(chanin_free), sizeof(t_chanin), nullptr,
          ATOM_LISTARGS, 0);
    if (K == kPolyin) addmess(as_method(chanin_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(chanin_enable), "enable", ATOM_LONG, 0);
    addmess(as_method(chanin_port), "port", ATOM_SYM, 0);
    addmess(as_method(chanin_dblclick), "dblclick", ATOM_CCALL, 0);
    addmess(as_method(chanin_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(chanin_input1), "input1", ATOM_CCALL, 0);
    addmess(as_method(chanin_input), "input", ATOM_LISTARGS, 0);
    // The kinds with a single data byte get no input2 method, as chanin_input1 handles their
    // messages.
    if (kThree) addmess(as_method(chanin_input2), "input2", ATOM_CCALL, 0);
    addmess(as_method(chanin_inportdeleted), "inportdeleted", ATOM_CCALL, 0);
    addmess(as_method(stdinletinfo), "inletinfo", ATOM_CCALL, 0);
    addmess(as_method(chanin_enumerate), "objectspecific_enumerate", ATOM_CCALL, 0);
    addmess(as_method(chanin_itemchosen), "objectspecific_itemchosen", ATOM_CCALL, 0);
    if (K == kCtlin) addmess(as_method(chanin_set), "set", ATOM_LONG, 0);
    if (K != kPolyin) addmess(as_method(chanin_assist), "assist", ATOM_CCALL, 0);
}

// 128 stands for number 0, since a lone argument 0 passes all numbers.
t_atom_long number_filter(t_atom_long first, t_atom_long argcount) {
    if (first == 128) return 0;
    // A 0 with no counted arguments means no filter, while a 0 with a nonzero argcount passes this
    // test and filters number 0.
    if (first == 0 && argcount == 0) return -1;
    // Numbers outside 0..127 cannot occur in a data byte, so they count as no filter.
    return first >= 0 && first <= 127 ? first : -1;
}

// Turns the channel argument, which counts within the named port, into an absolute one. With
// offset 16, channel 2 becomes 16 + 1 + 1 = 18. Without a named port the argument is already
// absolute and stays unchanged.
void chanin_setport(t_chanin *x, short id, short found) {
    if (!found) {
        x->ref.port = nullptr;
        return;
    }
    x->ref.port = sysmidi_idtoport(id, 1);
    t_atom_long c = x->channel;
    bool outside = c <= 0 || c > midi_channelcount(1);
    t_atom_long offset = x->ref.port ? x->ref.port->m_channeloffset : 0;
    // An out-of-range channel becomes 0, which makes chanin_makeoutlets add the channel outlet.
    x->channel = outside ? 0 : offset + ((c - 1) & 15) + 1;
}

// Makes outlets from right to left, so the one made last is leftmost. Channel and filter must be
// final before this runs.
void chanin_makeoutlets(t_chanin *x) {
    const ChanInClass &k = kClasses[x->kind];
    if (x->channel <= 0 || x->channel > midi_channelcount(1)) x->chanout = outlet_new(x, "int");
    if (k.threevalue && (!k.filtered || x->filter == -1)) x->middle = outlet_new(x, "int");
    x->left = outlet_new(x, "int");
}

template <ChanInKind K>
void *chanin_make(short id, t_atom_long first, t_atom_long second, short argcount, short abbrev,
                  short found) {
    static const char *const kBuses[] = {"notein", "polyin", "ctlin", "bendin", "touchin", "pgmin"};
    // A static in a template exists once per kind, so the first object of each kind goes through
    // all six bus names.
    static bool made = false;
    midiinput_makebuses(&made, "##stdin_", kBuses);
    if (!oldclass_define(&g_idents[K], kClasses[K].name, chanin_define<K>)) return nullptr;
    auto *x = static_cast<t_chanin *>(newobject(g_idents[K]));
    if (!x) return nullptr;
    x->kind = K;
    x->filter = kClasses[K].filtered ? number_filter(first, argcount) : -1;
    x->channel = kClasses[K].filtered ? second : first;
    midiportref_init(&x->ref, &x->ob, true, true);
    // Runs after the channel is stored, because it reads and rewrites it. When the reference has a
    // plug, the port argument is not applied.
    if (!x->ref.plug) chanin_setport(x, id, found);
    x->ref.abbrev = abbrev;
    x->enabled = 1;
    x->order = kClasses[K].filtered ? 1 : 0;
    chanin_makeoutlets(x);
    // Done last, so that the object receives messages only once its outlets, port and filter are
    // in place.
    midiinput_attach(&x->sched, &x->bus, &x->ob, "##stdin_", kClasses[K].name);
    return x;
}

} // namespace

void *notein_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kNotein>(s, argc, argv);
}

void *polyin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kPolyin>(s, argc, argv);
}

void *ctlin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kCtlin>(s, argc, argv);
}

void *bendin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kBendin>(s, argc, argv);
}

void *touchin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kTouchin>(s, argc, argv);
}

void *pgmin_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return chanin_new<kPgmin>(s, argc, argv);
}
