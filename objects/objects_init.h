// objects_init.h: the built-in objects' start-up steps, run once by the start-up sequence.
#pragma once

// The common selector table; filled once when the symbol tables are made, later calls do nothing.
void builtin_symbols_init();
// Fills the open class-building record with the object-creator "#N": its name, size and the
// creator of every built-in name; the caller finishes the class and makes the receiver.
void builtin_creators_init();
// The operator object classes.
void operators_initclass();
// The key and keyup object classes.
void key_initclass();
void keyup_initclass();
// MIDI drivers and ports.
void sched_midiinit();
// The built-in messaging objects, in this order.
void menubar_initclass();
void loadbang_initclass();
void send_initclass();
void receive_initclass();
void value_initclass();
void print_initclass();
void through_initclass();
// The audio device types and the classes "jaw_typelist" and "jaudiowrapper"; made once.
void jaudiowrapper_initclass();
// The plug-in host wrapper's class, "jpluginwrapper".
void jpluginwrapper_initclass();
