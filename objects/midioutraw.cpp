// midiout: raw bytes to one output port, each int a one-byte write.
#include "objects/creators.h"
#include "objects/midiportref.h"
#include "objects/oldclass.h"
#include "objects/sysmidi_internal.h"
#include "runtime/host/atom.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_symbol.h"

namespace {

// Turns incoming integers into single-byte writes on a MIDI output port. Floats and list elements
// go through midiout_int, which checks the enabled flag and asks the port reference for its port
// before it writes. The handlers that name, pick, list or lose a port pass their work to that same
// reference, so the object holds no other port state. Creation starts in midiout_new, whose
// arguments are parsed before midiout_make defines the class and fills in the object.
t_oldclass g_ident = nullptr;

struct t_midiout {
    t_object ob;
    MidiPortRef ref;
    short enabled;
};

void midiout_int(t_midiout *x, t_atom_long v) {
    if (!x->enabled) return;
    // The port is asked for on every send, because in a host it may first become known here. If it
    // is still null, the value is dropped.
    t_midiport *port = midiportref_ask(&x->ref);
    if (port) sysmidi_write(port, 1, v, 0, 0);
}

void midiout_float(t_midiout *x, double f) {
    midiout_int(x, atom_truncate(f));
}

void midiout_list(t_midiout *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (!x->enabled || !midiportref_ask(&x->ref)) return;
    // Elements that are not integers are skipped, not converted: the list 144 60.0 100 writes only
    // 144 and 100.
    for (t_ptr_int i = 0; i < argc; ++i)
        if (argv[i].a_type == ATOM_LONG) midiout_int(x, argv[i].a_value.w_long);
}

void midiout_enable(t_midiout *x, t_atom_long on) {
    x->enabled = on ? 1 : 0;
}

void midiout_port(t_midiout *x, t_symbol *name) {
    midiportref_select(&x->ref, name);
}

void midiout_anything(t_midiout *x, t_symbol *s, t_ptr_int, t_atom *) {
    midiportref_select(&x->ref, s);
}

void midiout_dblclick(t_midiout *x) {
    midiportref_menu(&x->ref, MIDIPORTMENU_NOALL);
}

void midiout_info(t_midiout *) {
    t_sysmidi *layer = sysmidi_get();
    if (layer && linklist_getsize(layer->drivers) > 0) sysmidi_list();
}

void midiout_outportdeleted(t_midiout *x, t_midiport *port) {
    midiportref_deleted(&x->ref, port);
}

void midiout_enumerate(t_midiout *x, t_atom_long *count, t_symbol ***items) {
    midiportref_enumerate(&x->ref, MIDIPORTMENU_NOALL, count, items);
}

void midiout_itemchosen(t_midiout *x, t_atom_long index) {
    midiportref_itemchosen(&x->ref, MIDIPORTMENU_NOALL, index);
}

void midiout_assist(t_midiout *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1 && arg == 0) oldclass_assist(dst, " Raw MIDI Messages");
}

void *midiout_make(short id, t_atom_long, t_atom_long, short, short abbrev, short);

void midiout_define() {
    setup(&g_ident, as_method(midiout_new), nullptr, sizeof(t_midiout), nullptr, ATOM_LISTARGS, 0);
    addint(as_method(midiout_int));
    addfloat(as_method(midiout_float));
    addmess(as_method(midiout_enable), "enable", ATOM_LONG, 0);
    addmess(as_method(midiout_port), "port", ATOM_SYM, 0);
    addmess(as_method(midiout_assist), "assist", ATOM_CCALL, 0);
    addmess(as_method(midiout_dblclick), "dblclick", ATOM_CCALL, 0);
    addmess(as_method(midiout_info), "info", ATOM_CCALL, 0);
    addmess(as_method(midiout_list), "list", ATOM_LISTARGS, 0);
    addmess(as_method(midiout_anything), "anything", ATOM_LISTARGS, 0);
    addmess(as_method(midiout_outportdeleted), "outportdeleted", ATOM_CCALL, 0);
    addmess(as_method(midiout_enumerate), "objectspecific_enumerate", ATOM_CCALL, 0);
    addmess(as_method(midiout_itemchosen), "objectspecific_itemchosen", ATOM_CCALL, 0);
}

void *midiout_make(short id, t_atom_long, t_atom_long, short, short abbrev, short) {
    if (!oldclass_define(&g_ident, "midiout", midiout_define)) return nullptr;
    auto *x = static_cast<t_midiout *>(newobject(g_ident));
    if (!x) return nullptr;
    // This has to come before the port is chosen: it clears port and abbrev, and it sets plug,
    // which the next line tests.
    midiportref_init(&x->ref, &x->ob, false, true);
    // With a host interface the port stays null and midiportref_ask fetches it on first use.
    // Otherwise an id of 0 takes the port at offset 0.
    if (!x->ref.plug) x->ref.port = id ? sysmidi_idtoport(id, 0) : sysmidi_offsettoport(0, 0);
    x->enabled = 1;
    x->ref.abbrev = abbrev;
    return x;
}

} // namespace

void *midiout_new(t_symbol *s, t_ptr_int argc, t_atom *argv) {
    return midi_parseportargs(argv, narrow_clamped<short>(argc), midiout_make, 0, s);
}
