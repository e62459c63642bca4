// MIDI port settings files: any text read as a driver's "midi@<driver>.txt" leaves the ports'
// letters in 0 to 26 and their channel offsets in whole ports of 16 channels.
#include <string>

#include "fuzz/support/midi_fuzz_driver.h"
#include "fuzz/support/fuzz_support.h"
#include "objects/midi.h"
#include "objects/sysmidi_internal.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

std::string g_file;

bool sane(t_midiport *p, void *) {
    return p->m_abbrev >= 0 && p->m_abbrev <= 26 && p->m_channeloffset >= 0 &&
           p->m_channeloffset % 16 == 0;
}

} // namespace

void fuzz_target_setup() {
    t_pathid folder = 0;
    FUZZ_CHECK(preferences_path(nullptr, 1, &folder) == 0);
    char name[MAX_PATH_CHARS];
    // The file does not exist yet: each input writes it.
    FUZZ_CHECK(path_topotentialname(folder, "midi@fuzzdriver.txt", name, 0) == 0);
    g_file = name;
    for (short input : {short{1}, short{0}})
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym("fuzz port"), fuzz_mididriver(), input,
                           MIDIPORT_ENABLED | MIDIPORT_SAVED);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FUZZ_CHECK(fuzz_write_file(g_file, data, size));
    sysmidi_readprefs(fuzz_mididriver());
    for (short input : {short{1}, short{0}})
        for (t_atom_long i = 0; t_midiport *p = sysmidi_indextoport(i, input); ++i)
            FUZZ_CHECK(sane(p, nullptr));
    return 0;
}
