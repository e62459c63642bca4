// MIDI port references: the choice of port that every MIDI object shares.
#include "objects/midiportref.h"

#include <algorithm>

#include "vek_attr.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Keeps an object's chosen port together with its letter. Outside a host the choice is changed by
// name, menu or list, and the letter helps to replace a deleted port. In a host plug is set, those
// changes are refused, and midiportref_ask gets a missing port from the host interface.
// midiportref_init must run first, because the later calls branch on plug and input.
t_object *host_interface(t_object *owner) {
    t_object *patcher = nullptr;
    t_object *plug = nullptr;
    if (object_obex_lookup(owner, gensym("#P"), &patcher) != 0 || !patcher) return nullptr;
    if (object_obex_lookup(patcher, gensym("##pluginterface##"), &plug) != 0 || !plug)
        return nullptr;
    return object_attr_getlong(plug, gensym("plugcontext")) == 1 ? plug : nullptr;
}

void take(MidiPortRef *r, t_midiport *port) {
    r->port = port;
    r->abbrev = port ? port->m_abbrev : 0;
}

} // namespace

t_atom_long midi_channelcount(bool input) {
    t_atom_long ports = input ? sysmidi_numinports() : sysmidi_numoutports();
    return std::max<t_atom_long>(16, 16 * ports);
}

void midiportref_init(MidiPortRef *r, t_object *owner, bool input, bool withplug) {
    r->port = nullptr;
    r->abbrev = 0;
    r->input = input ? 1 : 0;
    sysmidi_openports();
    r->plug = withplug ? host_interface(owner) : nullptr;
}

bool midiportref_select(MidiPortRef *r, t_symbol *name) {
    if (r->plug) return false;
    short abbrev = 0;
    short found = 0;
    short id = sysmidi_findport(name, r->input, &abbrev, &found);
    if (!found) return false;
    r->port = sysmidi_idtoport(id, r->input);
    r->abbrev = abbrev;
    return true;
}

t_midiport *midiportref_ask(MidiPortRef *r) {
    // In a host a fetched port is kept until midiportref_deleted clears it; the next call then
    // asks the host again.
    if (!r->plug || r->port) return r->port;
    if (r->input && object_attr_getlong(r->plug, gensym("plugcontext")) != 1) return nullptr;
    t_symbol *sel = gensym(r->input ? "midiinport" : "midioutport");
    r->port = static_cast<t_midiport *>(object_method(r->plug, sel));
    return r->port;
}

bool midiportref_deleted(MidiPortRef *r, t_midiport *port) {
    if (!port || r->port != port) return false;
    r->port = nullptr;
    if (r->plug) return true;
    if (r->abbrev) r->port = sysmidi_abbrevtoport(r->abbrev, r->input);
    // The old letter stays in abbrev even when the first port is taken, so a later deletion looks
    // for that letter again.
    if (!r->port) r->port = sysmidi_indextoport(0, r->input);
    return true;
}

bool midiportref_menu(MidiPortRef *r, t_atom_long options) {
    if (r->plug) return false;
    // The menu works on a copy, so a cancelled popup leaves the reference as it was.
    t_midiport *chosen = r->port;
    if (!sysmidi_portmenu(options, &chosen, r->input)) return false;
    if (!chosen && (options & MIDIPORTMENU_NOALL)) return false;
    take(r, chosen);
    return true;
}

void midiportref_enumerate(MidiPortRef *r, t_atom_long options, t_atom_long *count,
                           t_symbol ***items) {
    sysmidi_portlist(options, r->port, r->input, count, items);
}

bool midiportref_itemchosen(MidiPortRef *r, t_atom_long options, t_atom_long index) {
    if (r->plug) return false;
    take(r, sysmidi_portlistchoice(options, index, r->input));
    return true;
}
