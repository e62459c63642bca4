// midi_mme.cpp: the default MIDI driver "midi_mme" over the ALSA sequencer. Every readable
// sequencer port of another client becomes an input port and every writable one an output port;
// received events reach the layer's input queue from the driver's own thread, and bytes written
// to an output port go out as events once they form a whole message. Without a sequencer the
// driver keeps no ports and says so in a post, once a process: MIDI is optional, its absence no
// error.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midiassembler.h"
#include "vek.h"
#include "vek_midi.h"

namespace {

constexpr size_t kSysexLimit = 65536;
// Sizes both the decoder in mme_read and the buffer in mme_deliver. System exclusive events bypass
// both, so this does not limit their length.
constexpr size_t kDecodeSize = 1024;

// The map in t_midi_mme owns these records and, through them, the assemblers. An assembler's
// callback looks its own record up again by port, so the record has to stay in the map while bytes
// may still arrive.
struct OutPort {
    int client, port;
    std::unique_ptr<MidiAssembler> assembler;
};

// The members d and d.d_ob are used as the driver's object, and mme_write casts that object
// pointer back, so d has to stay first. The memory comes from object_alloc, which runs no C++
// constructors, so the maps, the mutex and the thread are held by pointer, made with new and
// deleted by hand.
struct t_midi_mme {
    t_mididriver d;
    snd_seq_t *seq;
    int inport, outport;                      // our own sequencer ports
    std::map<int, t_midiport *> *sources;     // client << 8 | port -> input port record
    std::map<t_midiport *, OutPort> *targets; // output port record -> its destination
    std::mutex *writelock;
    std::thread *reader;
    int wake[2]; // written to stop the reader
};

t_class *g_class = nullptr;
std::atomic<bool> g_toldnosequencer{false}; // the layer may load the driver more than once

// Packs a sequencer address into one number, used as the key of sources and given to the port
// records: client 20, port 1 becomes 20 * 256 + 1 = 5121. Shifting right by 8 gives back 20 and
// masking with 0xFF gives 1, which holds as long as the port number fits in eight bits.
int address(int client, int port) {
    return client << 8 | port;
}

void mme_send(t_midi_mme *x, const OutPort &to, const uint8_t *bytes, size_t count) {
    // The encoder is made for this one message, with room for exactly its bytes, so no state
    // carries over from one message to the next.
    snd_midi_event_t *encoder = nullptr;
    if (snd_midi_event_new(count, &encoder) < 0) return;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // The encoder leaves the type at NONE when the bytes do not complete an event, and then
    // nothing is sent.
    if (snd_midi_event_encode(encoder, bytes, static_cast<long>(count), &ev) > 0 &&
        ev.type != SND_SEQ_EVENT_NONE) {
        snd_seq_ev_set_source(&ev, static_cast<unsigned char>(x->outport));
        snd_seq_ev_set_dest(&ev, static_cast<unsigned char>(to.client),
                            static_cast<unsigned char>(to.port));
        // A direct event skips the sequencer's queues, and the direct output call skips the
        // client's output buffer, so no flush is needed. The event of a system exclusive message
        // points into the encoder's buffer, which is why the encoder is freed after the send.
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(x->seq, &ev);
    }
    snd_midi_event_free(encoder);
}

// Takes one to three bytes; count says how many of status, first and second are valid, so 0x90,
// 60, 100 with a count of 3 feeds three bytes to the port's assembler. Returns the driver when the
// bytes were taken, and null without a sequencer, for a count outside 1 to 3 or for a port that is
// not one of its outputs.
void *mme_write(t_object *driver, t_midiport *port, t_atom_long count, t_atom_long status,
                t_atom_long first, t_atom_long second) {
    auto *x = reinterpret_cast<t_midi_mme *>(driver);
    if (!x->seq || !port || count < 1 || count > 3) return nullptr;
    // Held over the lookup and all the bytes of the call, so that two threads writing to the same
    // port cannot mix their bytes in its assembler.
    std::lock_guard<std::mutex> guard(*x->writelock);
    auto found = x->targets->find(port);
    if (found == x->targets->end()) return nullptr;
    const t_atom_long values[3] = {status, first, second};
    for (t_atom_long i = 0; i < count; ++i)
        found->second.assembler->put(static_cast<uint8_t>(values[i]));
    return driver;
}

// Runs on the reader thread. The sender's address selects the input port record, and events from
// senders not in sources are dropped.
void mme_deliver(t_midi_mme *x, snd_midi_event_t *decoder, snd_seq_event_t *ev) {
    auto found = x->sources->find(address(ev->source.client, ev->source.port));
    if (found == x->sources->end()) return;
    if (ev->type == SND_SEQ_EVENT_SYSEX) { // the layer splits it into packets
        sysmidi_enqbigpacket(found->second, static_cast<unsigned char *>(ev->data.ext.ptr), 0,
                             static_cast<t_atom_long>(ev->data.ext.len), 1);
        return;
    }
    unsigned char bytes[kDecodeSize];
    // Events with no MIDI byte form, such as notices of a changed connection, give a negative
    // result and are passed over.
    long n = snd_midi_event_decode(decoder, bytes, sizeof bytes, ev);
    if (n > 0) sysmidi_enqbigpacket(found->second, bytes, 0, static_cast<t_atom_long>(n), 1);
}

void mme_read(t_midi_mme *x) {
    snd_midi_event_t *decoder = nullptr;
    if (snd_midi_event_new(kDecodeSize, &decoder) < 0) return;
    // Turns off running status in the decoded bytes: a second note-on on the same channel again
    // yields three bytes, not two, so each message can be understood by itself.
    snd_midi_event_no_status(decoder, 1);
    const int count = snd_seq_poll_descriptors_count(x->seq, POLLIN);
    // Slot 0 is the wake pipe and the sequencer's descriptors follow it, hence the extra element
    // and the offset of 1 below.
    std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
    fds[0] = {x->wake[0], POLLIN, 0};
    snd_seq_poll_descriptors(x->seq, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
    while (poll(fds.data(), fds.size(), -1) >= 0 && !(fds[0].revents & POLLIN)) {
        snd_seq_event_t *ev = nullptr;
        while (snd_seq_event_input(x->seq, &ev) >= 0 && ev)
            mme_deliver(x, decoder, ev);
    }
    snd_midi_event_free(decoder);
}

// Leaves out this driver's own two ports, which would otherwise be offered as devices and could
// feed output back into input, and the system client, whose ports carry timer and announcement
// events.
bool port_of_other(snd_seq_t *seq, snd_seq_port_info_t *info) {
    const int client = snd_seq_port_info_get_client(info);
    return client != snd_seq_client_id(seq) && client != SND_SEQ_CLIENT_SYSTEM;
}

void mme_addport(t_midi_mme *x, snd_seq_port_info_t *info, unsigned caps) {
    const int client = snd_seq_port_info_get_client(info);
    const int port = snd_seq_port_info_get_port(info);
    t_symbol *name = gensym(snd_seq_port_info_get_name(info));
    const unsigned in = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const unsigned out = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    const t_atom_long flags = MIDIPORT_ENABLED | MIDIPORT_SAVED;
    // Both bits are required: a port that can be read but not subscribed to could not be connected
    // later. A port with both pairs of bits gets two records, one as input (1) and one as output
    // (0).
    if ((caps & in) == in)
        (*x->sources)[address(client, port)] = sysmidi_createport(
            sysmidi_uniqueid(), address(client, port), name, &x->d.d_ob, 1, flags);
    if ((caps & out) == out) {
        t_midiport *p = sysmidi_createport(sysmidi_uniqueid(), address(client, port), name,
                                           &x->d.d_ob, 0, flags);
        if (!p) return;
        OutPort &target = (*x->targets)[p];
        target.client = client;
        target.port = port;
        // The callback captures the port and finds its OutPort when a message is ready. A message
        // that was cut is reported and what is left of it is still sent.
        target.assembler = std::make_unique<MidiAssembler>(
            kSysexLimit, [x, p](const uint8_t *bytes, size_t n, bool cut) {
                if (cut)
                    error("midi_mme: %s: system exclusive longer than %zu bytes cut",
                          p->m_name->s_name, kSysexLimit);
                mme_send(x, x->targets->at(p), bytes, n);
            });
    }
}

// Opens nothing yet; mme_info does that. The null and -1 values mark what is not open, and
// mme_free relies on them when the driver is freed before it was ever set up.
void *mme_new() {
    auto *x = static_cast<t_midi_mme *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->d.d_name = gensym("midi_mme");
    x->d.d_keep = 0;
    x->d.d_write = mme_write;
    x->d.d_inputdone = nullptr;
    x->seq = nullptr;
    x->inport = x->outport = -1;
    x->sources = new std::map<int, t_midiport *>;
    x->targets = new std::map<t_midiport *, OutPort>;
    x->writelock = new std::mutex;
    x->reader = nullptr;
    x->wake[0] = x->wake[1] = -1;
    return x;
}

void mme_stop(t_midi_mme *x) {
    if (!x->reader) return;
    const char byte = 1;
    if (write(x->wake[1], &byte, 1) == 1)
        x->reader->join();
    else
        x->reader->detach();
    delete x->reader;
    // Cleared so that a second call does nothing, as when mme_free follows a "stop" message.
    x->reader = nullptr;
}

void mme_free(t_midi_mme *x) {
    // The reader uses the sequencer handle and sources, so it is stopped before either is
    // released.
    mme_stop(x);
    for (int fd : x->wake)
        if (fd >= 0) close(fd);
    if (x->seq) snd_seq_close(x->seq);
    snd_config_update_free_global(); // the configuration the library read for the sequencer
    delete x->sources;
    delete x->targets;
    delete x->writelock;
}

// Usable with or without a sequencer: without one it keeps no ports, said once a process.
void mme_info(t_midi_mme *x) {
    // Set before the open is tried, so it holds without a sequencer too.
    x->d.d_keep = 1;
    int err = snd_seq_open(&x->seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (err < 0) {
        // A null handle is how the other methods know that there is no sequencer and return early.
        x->seq = nullptr;
        snd_config_update_free_global();
        // exchange sets the flag and returns its old value in one step, so just one caller posts,
        // even if two drivers start at once.
        if (!g_toldnosequencer.exchange(true))
            post("midi_mme: no ALSA sequencer (%s): no MIDI ports", snd_strerror(err));
        return;
    }
    snd_seq_set_client_name(x->seq, "Vek");
    const unsigned caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE |
                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const unsigned type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    x->inport = snd_seq_create_simple_port(x->seq, "Vek in", caps, type);
    x->outport = snd_seq_create_simple_port(x->seq, "Vek out", caps, type);
}

void mme_setup(t_midi_mme *x, t_object *) {
    if (!x->seq) return;
    snd_seq_client_info_t *client = nullptr;
    snd_seq_port_info_t *port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // Each query moves on to the next number above the one given, so starting from -1 includes
    // client 0, and likewise port 0 below. A negative result ends the walk. The ports are those
    // present at the time of this call.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(x->seq, client) >= 0) {
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(x->seq, port) >= 0)
            if (port_of_other(x->seq, port))
                mme_addport(x, port, snd_seq_port_info_get_capability(port));
    }
}

// Needs the sequencer from mme_info and the ports from mme_setup. The reader looks in sources
// without a lock, so the map has to be filled before the thread starts. A call while a reader
// exists does nothing.
void mme_openports(t_midi_mme *x) {
    if (!x->seq || x->reader || pipe(x->wake) != 0) return;
    for (const auto &[where, p] : *x->sources)
        snd_seq_connect_from(x->seq, x->inport, where >> 8, where & 0xFF);
    x->reader = new std::thread(mme_read, x);
}

// The driver has no settings of its own to add, but still answers the message.
void mme_saveprefs(t_midi_mme *, t_symbol *, t_binbuf *) {}

// Goes by the record's m_enabled and not by the argument, so the field must already hold the new
// state when this is called. Addresses without an input port are ignored.
void mme_portenable(t_midi_mme *x, t_midiport *port, t_atom_long) {
    if (!x->seq || !x->sources->count(port->m_refnum)) return;
    if (port->m_enabled)
        snd_seq_connect_from(x->seq, x->inport, port->m_refnum >> 8, port->m_refnum & 0xFF);
    else
        snd_seq_disconnect_from(x->seq, x->inport, port->m_refnum >> 8, port->m_refnum & 0xFF);
}

} // namespace

// The loader's entry point, named "main" in the symbol table.
extern "C" VEK_EXPORT void midi_mme_main(void *) __asm__("main");

void midi_mme_main(void *) {
    t_class *c =
        class_new("midi_mme", reinterpret_cast<method>(mme_new), reinterpret_cast<method>(mme_free),
                  static_cast<t_atom_long>(sizeof(t_midi_mme)), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_info), "mididriverinfo", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_setup), "setup", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_openports), "openports", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_stop), "stop", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_saveprefs), "saveprefs", ATOM_CCALL, 0);
    class_addmethod(c, reinterpret_cast<method>(mme_portenable), "portenable", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    // mme_new allocates from this class, so it has to be set before the first driver is made.
    g_class = c;
}
