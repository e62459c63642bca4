// MIDI input: any bytes, cut into packets by their own length bytes, go through the input queue
// and the scheduler's parser onto listened buses. Every packet taken out is one that was put in,
// byte for byte and in order; the parser's state stays in its ranges.
#include <cstring>
#include <vector>

#include "fuzz/support/midi_fuzz_driver.h"
#include "fuzz/support/fuzz_support.h"
#include "objects/midi.h"
#include "objects/through.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

t_midiport *g_port = nullptr;

void heard(t_object *, t_symbol *, t_atom_long, t_atom *) {}

} // namespace

void fuzz_target_setup() {
    g_port = sysmidi_createport(sysmidi_uniqueid(), 0, gensym("fuzz in"), fuzz_mididriver(), 1,
                                MIDIPORT_ENABLED);
    FUZZ_CHECK(g_port);
    g_port->m_channeloffset = 16;
    t_class *c = class_new("fuzz_midilistener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(heard), "input", ATOM_LISTARGS, 0);
    auto *listener = static_cast<t_object *>(object_alloc(c));
    for (const char *bus : {"##stdin_notein##", "##stdin_polyin##", "##stdin_ctlin##",
                            "##stdin_bendin##", "##stdin_touchin##", "##stdin_pgmin##",
                            "##midiin_midiin##", "##midiin_sysexin##", "##midiin_rtin##"})
        through_add(nullptr, through_getbus(gensym(bus)), listener);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::vector<unsigned char>> sent;
    for (size_t at = 0; at < size;) {
        size_t n = std::min<size_t>(data[at] + 1u, size - at - 1);
        if (n == 0) break;
        sent.emplace_back(data + at + 1, data + at + 1 + n);
        sysmidi_enqbigpacket(g_port, data + at + 1, 0, static_cast<t_atom_long>(n), 1);
        at += 1 + n;
    }
    std::vector<unsigned char> expected, taken;
    for (const auto &p : sent)
        expected.insert(expected.end(), p.begin(), p.end());
    t_midiport *port = nullptr;
    unsigned char *bytes = nullptr;
    double time = 0;
    t_atom_long count = 0;
    while (sysmidi_pollinput(&port, &bytes, &time, &count) == 0) {
        FUZZ_CHECK(port == g_port && count > 0);
        taken.insert(taken.end(), bytes, bytes + count);
        sched_midipacket_scheduler(port, bytes, time, count, nullptr);
        const t_midiparse &parse = g_port->m_parse;
        FUZZ_CHECK(parse.p_status >= 0 && parse.p_status <= 7);
        FUZZ_CHECK(parse.p_channel >= 16 && parse.p_channel < 32);
    }
    FUZZ_CHECK(taken == expected); // these inputs never fill the queue
    return 0;
}
