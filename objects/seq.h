// seq.h: the sequencer's record and the operations the score follower shares with it: recording
// MIDI bytes into the timed event list, playing it out, and the sequence files.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/formats/midifile.h"
#include "vek_binbuf.h"
#include "vek_inout.h"
#include "vek_scheduler.h"
#include "vek_types.h"

struct t_seq {
    t_object ob;
    std::vector<SeqEvent> *events;
    t_outlet *midiout;                        // playback's bytes
    void (*playbyte)(t_seq *x, uint8_t byte); // set: takes playback's bytes instead
    t_outlet *doneout;
    size_t current;     // the event being played or awaited
    double nominal;     // its time in the sequence, ms
    t_atom_long ticks;  // external ticks since "start"
    double lasttick;    // the logical time of the last tick
    double deadline;    // 0 while playing runs free
    t_atom_long factor; // delay factor, 1024 plays at the recorded speed
    t_clock *clock;
    uint8_t message[4]; // the message being recorded
    double lastrecord;  // the logical time of the last recorded event
    t_symbol *filename;
    bool playing;
    bool recording;
    bool following;
    bool insysex;
    int index;    // byte index within the message or chunk being assembled
    int expected; // the length of the message being assembled
};

// Makes the event list and the clock; false without memory. The outlets are the caller's.
bool seq_init(t_seq *x);
// Stops, then frees the clock and the list.
void seq_free(t_seq *x);
// Closes an open system-exclusive message, then clears playing, recording and following.
void seq_stop(t_seq *x);
// Stops and empties the list.
void seq_clear(t_seq *x);
// One byte to record.
void seq_recordbyte(t_seq *x, t_atom_long byte);
void seq_record(t_seq *x);
void seq_append(t_seq *x);
void seq_start(t_seq *x, t_atom_long speed);
void seq_tick(t_seq *x);
void seq_delay(t_seq *x, t_atom_long delay);
void seq_hook(t_seq *x, double factor);
void seq_print(t_seq *x);
// Sends the bytes of one event out of the MIDI outlet, keeping the system-exclusive state.
void seq_sendevent(t_seq *x, const SeqEvent &e);
// Adds the sequencer's messages, shared by the follower, to the class being set up.
void seq_addmethods();

// Sequence files. "read" and "write" with an optional name; "dump" shows a file's bytes.
void seq_read(t_seq *x, t_symbol *s, t_atom_long argc, t_atom *argv);
void seq_write(t_seq *x, t_symbol *s, t_atom_long argc, t_atom *argv);
void seq_dump(t_seq *x);
// Reads the named file without a dialog; false when it was not found or not read.
bool seq_readnamed(t_seq *x, t_symbol *name);
// The list read from a text file's messages, as "read" fills it.
void seq_readtext(t_seq *x, t_binbuf *text, const char *name);
// The list as a text of one message per event; false when it was cut at an event whose time
// from the start does not fit a 32-bit number of ms.
bool seq_writetext(t_seq *x, t_binbuf *text);
