// sequence files: the sequencer's list read from and written to standard MIDI files and texts of
// timed messages, on the main thread.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/seq.h"
#include "objects/toolfile.h"
#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialog.h"
#include "vek_atom.h"
#include "vek_binbuf.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Moves the list between memory and two kinds of file; the read, write and dump messages are
// deferred to the main thread when they come from another. Reading finds a file by name or dialog,
// picks the MIDI or the text reader by its type, builds a new list apart and swaps it in after
// seq_clear has stopped playing and recording. Writing picks the format by the name's suffix or by
// the type chosen in the dialog. Texts hold times from the start while the list holds delays
// between events; text_events and seq_writetext convert between the two.
constexpr t_fourcc kMidiType = VEK_FOURCC('M', 'i', 'd', 'i');
constexpr t_fourcc kTrackType = VEK_FOURCC('9', 'n', '8', 'n');
constexpr t_fourcc kTextType = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_atom_long kChunkRead = 4096;

void alert(const std::string &text) {
    advise_hooks().ouchstring(text.c_str());
}

bool is_midi(t_fourcc type) {
    return type == kMidiType || type == kTrackType;
}

void too_many(t_seq *x, const char *name) {
    object_error(&x->ob, "%s: more than %zu events, not read", name, kSeqMaxEvents);
}

// The whole file, read as a tool file; false, with the error posted, when it cannot be opened.
bool file_bytes(t_seq *x, const char *name, t_pathid path, std::vector<uint8_t> *bytes) {
    t_toolfile *f = toolfile_new(name, path, 0);
    if (!f) {
        object_error(&x->ob, "%s: can't open", name);
        return false;
    }
    // A read shorter than 4096 bytes ends the loop: 10000 bytes take reads of 4096, 4096 and 1808.
    // The buffer grows before each read and is cut back to what came; a negative result adds
    // nothing.
    for (t_atom_long got = kChunkRead; got == kChunkRead;) {
        size_t had = bytes->size();
        bytes->resize(had + kChunkRead);
        got = toolfile_fread(f, bytes->data() + had, kChunkRead);
        bytes->resize(had + static_cast<size_t>(got > 0 ? got : 0));
    }
    object_free(f);
    return true;
}

void read_midifile(t_seq *x, const char *name, t_pathid path) {
    t_fourcc types[2] = {kMidiType, kTrackType};
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, 2, 1) != 0) {
        object_error(&x->ob, "%s: can't open", name);
        return;
    }
    if (!is_midi(info.type)) {
        object_error(&x->ob, "%s: not a MIDI file", name);
        return;
    }
    std::vector<uint8_t> bytes;
    if (!file_bytes(x, name, path, &bytes)) return;
    MidiFileRead read;
    // Everything is decoded into a separate result first; each failing status returns with the old
    // list, and any playing or recording of it, untouched.
    switch (midifile_read(bytes.data(), bytes.size(), info.type == kTrackType, &read)) {
    case MidiFileStatus::NoHeader: object_error(&x->ob, "%s: bad midi file", name); return;
    case MidiFileStatus::BadHeader: alert(std::string(name) + ": bad midi file"); return;
    case MidiFileStatus::Unmergeable:
        alert(std::string(name) + ": sorry, I take single-track files only");
        return;
    case MidiFileStatus::TooMany: too_many(x, name); return;
    case MidiFileStatus::TooLong:
        object_error(&x->ob, "%s: lasts more than %llu years, not read", name,
                     static_cast<unsigned long long>(kSeqMaxYears));
        return;
    case MidiFileStatus::Ok: break;
    }
    seq_clear(x);
    object_post(&x->ob, "reading: %s", name);
    x->events->swap(read.events);
    if (read.damagedat)
        object_error(&x->ob, "%s: damaged track data at byte %zu, the events before it are kept",
                     name, *read.damagedat);
}

void read_textfile(t_seq *x, const char *name, t_pathid path) {
    t_binbuf *text = binbuf_new();
    if (!text) return;
    if (binbuf_read(text, name, path, 0) != 0)
        object_error(&x->ob, "%s: read failed", name);
    else
        seq_readtext(x, text, name);
    object_free(text);
}

void read_chosen(t_seq *x, const char *name, t_pathid path, t_fourcc type) {
    if (is_midi(type))
        read_midifile(x, name, path);
    else
        read_textfile(x, name, path);
}

void read_now(t_seq *x, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv[0].a_type == ATOM_SYM && seq_readnamed(x, argv[0].a_value.w_sym)) return;
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[3] = {kMidiType, kTrackType, kTextType};
    if (open_dialog(name, &path, &type, types, 3) == 0) read_chosen(x, name, path, type);
}

// The messages of a text: the atoms of each, and whether a semicolon ended it.
struct TextMessage {
    std::vector<t_atom> atoms;
    bool ended = false;
};

std::vector<TextMessage> text_messages(t_binbuf *text) {
    // One message is kept open at the back; a semicolon closes it and opens the next. The last is
    // dropped if empty, so "0 144 60 100; 500 128 60 0;" gives two messages, while one without its
    // semicolon stays with ended false.
    std::vector<TextMessage> messages(1);
    t_atom_long type = 0;
    t_ptr_int value = 0;
    t_atom a;
    while (binbuf_getatom(text, &type, &value, &a) == 0) {
        if (a.a_type == ATOM_SEMI) {
            messages.back().ended = true;
            messages.emplace_back();
        } else {
            messages.back().atoms.push_back(a);
        }
    }
    if (messages.back().atoms.empty()) messages.pop_back();
    return messages;
}

bool is_databyte(const t_atom &a) {
    t_atom_long v = atom_getlong(&a);
    return v >= 0 && v < 0x80;
}

// One message's bytes into an event; false when it breaks the file.
bool text_event(const std::vector<t_atom> &atoms, bool &insysex, uint8_t bytes[4]) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(atom_getlong(&atoms[i]) & 0xFF); };
    uint8_t first = byte(1);
    if (insysex ? first >= 0x80 && first != 0xF7 : first == kSeqNoop || first < 0x80) return false;
    if (!insysex && first != 0xF0) {
        size_t length = static_cast<size_t>(seq_channellength(first));
        if (atoms.size() < length + 1) return false;
        if (!std::all_of(atoms.begin() + 2, atoms.begin() + 1 + static_cast<ptrdiff_t>(length),
                         is_databyte))
            return false;
        for (size_t i = 0; i < length; ++i)
            bytes[i] = byte(i + 1);
        return true;
    }
    insysex = true;
    for (size_t i = 0; i < 4 && i + 1 < atoms.size() && insysex; ++i) {
        uint8_t b = byte(i + 1);
        // Any status but an opening F0 ends the chunk and is stored as F7: 240 1 2 144 becomes 240
        // 1 2 247.
        bool end = b >= 0x80 && !(i == 0 && b == 0xF0);
        bytes[i] = end ? 0xF7 : b;
        if (end) insysex = false;
    }
    return true;
}

void text_alert() {
    alert("bad MIDI file (truncated)");
}

// The events of a text's messages up to the first that breaks it (true then), or until they pass
// the most a list may hold.
bool text_events(t_binbuf *text, std::vector<SeqEvent> &events) {
    bool insysex = false;
    int64_t previous = 0; // the latest time so far: an earlier one plays at once
    for (const TextMessage &m : text_messages(text)) {
        // A message that does not start with two integers ends the reading without an alert; the
        // events so far are kept.
        if (m.atoms.size() < 2 || m.atoms[0].a_type != ATOM_LONG || m.atoms[1].a_type != ATOM_LONG)
            return false;
        uint8_t bytes[4] = {0, 0, 0, 0};
        // A last message without its semicolon counts as broken, as the text may have been cut
        // within it.
        if (!text_event(m.atoms, insysex, bytes) || !m.ended) return true;
        t_atom_long time = atom_getlong(&m.atoms[0]);
        // The times 0, 500, 400, 600 give the delays 0, 500, 0, 100.
        uint64_t delay = time > previous ? static_cast<uint64_t>(time - previous) : 0;
        previous = std::max<int64_t>(previous, time);
        seqevents_append(events, delay, bytes);
        // The list is left longer than the limit, which is how seq_readtext recognises this case.
        if (events.size() > kSeqMaxEvents) return false;
    }
    return false;
}

// Compares what follows the last dot with four exact spellings, so song.Txt and song.txt.mid are
// written as MIDI files.
bool text_suffix(const char *name) {
    const char *dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char *s : {".txt", ".text", ".TXT", ".TEXT"})
        if (std::strcmp(dot, s) == 0) return true;
    return false;
}

void write_midifile(t_seq *x, const char *name, t_pathid path) {
    std::vector<uint8_t> bytes = midifile_write(*x->events);
    // An empty result means failure; returning before toolfile_new leaves a file of that name as
    // it was.
    if (bytes.empty()) {
        object_error(&x->ob, "%s: too long for a MIDI file", name);
        return;
    }
    t_toolfile *f = toolfile_new(name, path, kMidiType);
    if (!f) {
        object_error(&x->ob, "%s: can't create", name);
        return;
    }
    object_post(&x->ob, "writing: %s", name);
    auto size = static_cast<t_atom_long>(bytes.size());
    if (toolfile_fwrite(f, bytes.data(), size) != size || toolfile_flush(f) != 0)
        object_error(&x->ob, "%s: can't create", name);
    object_free(f);
}

void write_textfile(t_seq *x, const char *name, t_pathid path) {
    t_binbuf *text = binbuf_new();
    if (!text) return;
    object_post(&x->ob, "writing: %s", name);
    // A cut list is reported but still written, up to the last event that fits.
    if (!seq_writetext(x, text)) object_error(&x->ob, "%s: too long for a text file", name);
    binbuf_write(text, name, path, 0);
    object_free(text);
}

void write_now(t_seq *x, t_symbol *, short argc, t_atom *argv) {
    if (argc > 0 && argv[0].a_type == ATOM_SYM) {
        const char *name = argv[0].a_value.w_sym->s_name;
        // With a name there is no dialog and the suffix decides the format; further down, the type
        // from the dialog decides.
        if (text_suffix(name))
            write_textfile(x, name, path_getdefault());
        else
            write_midifile(x, name, path_getdefault());
        return;
    }
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s",
                  x->filename && *x->filename->s_name ? x->filename->s_name : "Untitled.mid");
    t_pathid path = 0;
    t_fourcc type = kMidiType;
    t_fourcc types[2] = {kMidiType, kTextType};
    if (saveasdialog_extended(name, &path, &type, types, 2) != 0) return;
    if (type == kTextType)
        write_textfile(x, name, path);
    else
        write_midifile(x, name, path);
}

// Every byte of a chosen MIDI file as a number, eight to a row, in a text window.
void dump_now(t_seq *x) {
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", x->filename ? x->filename->s_name : "");
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[2] = {kMidiType, kTrackType};
    if (open_dialog(name, &path, &type, types, 2) != 0) return;
    std::vector<uint8_t> bytes;
    if (!file_bytes(x, name, path, &bytes)) return;
    std::string text;
    // The numbers are decimal: a file that begins with MThd starts with 77 84 104 100.
    for (size_t i = 0; i < bytes.size(); ++i)
        text += std::to_string(bytes[i]) + (i % 8 == 7 ? " \n" : " ");
    t_binbuf *window = binbuf_new();
    if (!window) return;
    char *p = text.data();
    binbuf_text(window, &p, text.size());
    window_hooks().jed_openbinbuf(window);
    object_free(window);
}

// Files are read and written on the main thread; another thread's request waits for it.
void on_mainthread(t_seq *x, void (*fn)(t_seq *, t_symbol *, short, t_atom *), t_symbol *s,
                   t_atom_long argc, t_atom *argv) {
    // read_now and write_now look at one atom at most, so the rest is dropped and the count fits a
    // short.
    auto n = narrow_clamped<short>(std::clamp<t_atom_long>(argc, 0, 1));
    if (systhread_ismainthread())
        fn(x, s, n, argv);
    else
        defer_low(x, as_method(fn), s, n, argv);
}

} // namespace

bool seq_readnamed(t_seq *x, t_symbol *name) {
    char found[MAX_PATH_CHARS];
    // A symbol's string is shared, so the search works on a copy, cut to MAX_PATH_CHARS - 1
    // characters if longer.
    std::snprintf(found, sizeof found, "%s", name->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    t_fourcc types[3] = {kMidiType, kTrackType, kTextType};
    if (locatefile_extended(found, &path, &type, types, 3) != 0) return false;
    t_fileinfo info{};
    if (path_extendedfileinfo(found, path, &info, types, 3, 1) != 0) return false;
    if (!is_midi(info.type) && info.type != kTextType) return false;
    // An error in the reader is posted there and the result is still true, so read_now opens no
    // dialog after it.
    read_chosen(x, found, path, info.type);
    return true;
}

void seq_readtext(t_seq *x, t_binbuf *text, const char *name) {
    std::vector<SeqEvent> events;
    bool broken = text_events(text, events);
    // Tested before seq_clear, so a text with too many events leaves the old list in place; a
    // broken one replaces it with the events before the break.
    if (events.size() > kSeqMaxEvents) return too_many(x, name);
    seq_clear(x);
    object_post(&x->ob, "reading %s", name);
    x->events->swap(events);
    if (broken) text_alert();
}

bool seq_writetext(t_seq *x, t_binbuf *text) {
    constexpr int64_t kPastText = int64_t{INT32_MAX} + 1; // a time no text can hold
    int64_t time = 0;
    bool insysex = false;
    for (const SeqEvent &e : *x->events) {
        // A no-op's delay is added before the no-op is skipped: delays of 100, 70000 for a no-op,
        // and 50 give the times 100 and 70150. The cap keeps the sum from overflowing, however
        // many long delays follow.
        time = std::min(time + static_cast<int64_t>(seq_eventdelay(e)), kPastText);
        if (e.bytes[0] == kSeqNoop) continue;
        // Comes after the no-op test, so trailing no-ops past the limit do not count as a cut.
        if (time > INT32_MAX) return false;
        t_atom atoms[5];
        atom_setlong(&atoms[0], static_cast<t_atom_long>(time));
        int count = 0;
        if (insysex || e.bytes[0] == 0xF0) {
            // Counts the bytes up to and including F7, at most four: 4 247 0 0 gives 2, leaving
            // out the zeros after the end.
            while (count < 4 && (count == 0 || e.bytes[count - 1] != 0xF7))
                ++count;
            // Without an F7 the next event is a further chunk, and its first byte must not be
            // taken for a status.
            insysex = e.bytes[count - 1] != 0xF7;
        } else {
            count = seq_channellength(e.bytes[0]);
        }
        for (int i = 0; i < count; ++i)
            atom_setlong(&atoms[i + 1], e.bytes[i]);
        binbuf_insert(text, nullptr, count + 1, atoms);
    }
    return true;
}

void seq_read(t_seq *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    on_mainthread(x, read_now, s, argc, argv);
}

void seq_dump(t_seq *x) {
    if (systhread_ismainthread())
        dump_now(x);
    else
        defer_low(x, as_method(dump_now), nullptr, 0, nullptr);
}

void seq_write(t_seq *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    on_mainthread(x, write_now, s, argc, argv);
}
