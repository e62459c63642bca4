// midiportargs.cpp: how a MIDI object names its port: the creation-argument parser, the popup
// menu of ports and the item list of the inspector's object-specific menu.
#include <cstdio>
#include <string>

#include "objects/sysmidi_internal.h"
#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "vek_atom.h"
#include "vek_jmouse.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_sysmenu.h"

namespace {

// Turns creation arguments into constructor values and offers the ports as a popup menu or as a
// list of items. Menu and list share one numbering: ports start at position 1, or at 3 when the
// all-devices item and a separator precede them. sysmidi_portlistchoice maps a list position back
// to a port with the same offsets, so a change of layout must be made in all of these functions
// together.
constexpr short kPortMenuId = 19378;
constexpr const char *kAllDevices = "All Devices by Channel";

// "#" and a digit: an argument of an abstraction not filled in.
bool is_placeholder(const t_atom *a) {
    if (atom_gettype(a) != ATOM_SYM) return false;
    const char *s = atom_getsym(a)->s_name;
    // Two characters decide, so both "#1" and "#1x" match, while a lone "#" fails at its
    // terminator.
    return s[0] == '#' && s[1] >= '0' && s[1] <= '9';
}

// First port position of a menu or list: 1-based, after the all-devices item and separator.
t_atom_long first_port_item(t_atom_long options) {
    return (options & MIDIPORTMENU_NOALL) ? 1 : 3;
}

} // namespace

void *midi_parseportargs(t_atom *argv, short argc, t_midiportctor ctor, short input,
                         t_symbol *classname) {
    if (!ctor) return nullptr;
    if (argc <= 0 || !argv) return ctor(0, 0, 0, 0, 0, 0);
    short id = 0, abbrev = 0, found = 0;
    short next = 0;
    if (atom_gettype(argv) == ATOM_SYM) {
        if (!is_placeholder(argv)) {
            id = sysmidi_findport(atom_getsym(argv), input, &abbrev, &found);
            next = 1;
        } else if (argc >= 3) {
            // A leading placeholder counts as the port only if two more arguments follow;
            // otherwise the loop below reads it as a number. So "#1 #2 #3" gives id 1 and values 1
            // and 1, while "#1 #2" gives id 0 and the same values.
            id = 1;
            next = 1;
        }
    }
    t_atom_long values[2] = {0, 0};
    // Arguments after the second number are not examined, yet they still count in the argc - next
    // passed to the constructor.
    for (short i = 0; i < 2 && next + i < argc; ++i) {
        const t_atom *a = argv + next + i;
        if (is_placeholder(a)) {
            values[i] = 1;
        } else if (atom_gettype(a) == ATOM_LONG) {
            values[i] = atom_getlong(a);
        } else {
            error("%s: bad argument", classname ? classname->s_name : "");
            return nullptr;
        }
    }
    return ctor(id, values[0], values[1], narrow_clamped<short>(argc - next), abbrev, found);
}

t_atom_long sysmidi_portmenu(t_atom_long options, t_midiport **current, short input) {
    t_sysmidi *x = sysmidi_get();
    if (!x || !current) return 0;
    t_linklist *ports = sysmidi_portsof(x, input);
    const t_atom_long count = linklist_getsize(ports);
    if (count == 0) return 0;
    t_atom_long mx = 0, my = 0;
    jmouse_getposition_global(&mx, &my);
    t_sysmenu *menu = sysmenu_new(kPortMenuId, "");
    if (!menu) return 0;
    sysmenu_deleteallitems(menu);
    const bool all = !(options & MIDIPORTMENU_NOALL);
    if (all) {
        sysmenu_appenditem(menu, kAllDevices);
        sysmenu_cmdid_set(menu, 1, 1);
        sysmenu_appendseparator(menu);
    }
    const t_atom_long first = first_port_item(options);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(ports, i));
        sysmenu_appendrawitem(menu, p->m_name->s_name);
        sysmenu_cmdid_set(menu, first + i, first + i);
    }
    const t_atom_long at = *current ? linklist_objptr2index(ports, *current) : -1;
    sysmenu_checkitem(menu, at >= 0 ? first + at : 1, 1);
    // Moves the popup up by 12 for each row above the checked one, to bring that row near the
    // pointer: port index 2 gives 36 with the all-devices item and 24 without it.
    t_atom_long shift = at >= 0 ? 12 * (all ? at + 1 : at) : (all ? 0 : -12);
    t_atom_long chosen = sysmenu_cmdid_popup(menu, my - shift, mx - 50) & 0x7fff;
    sysmenu_dispose(menu);
    if (chosen == 0) return 0;
    if (all && chosen == 1) {
        *current = nullptr;
        return 1;
    }
    auto *p = static_cast<t_midiport *>(linklist_getindex(ports, chosen - first));
    if (!p) return 0;
    *current = p;
    return 1;
}

// An early return leaves count and items untouched, so the caller must set them beforehand. On
// success the new array passes to the caller.
void sysmidi_portlist(t_atom_long options, t_midiport *current, short input, t_atom_long *count,
                      t_symbol ***items) {
    t_sysmidi *x = sysmidi_get();
    if (!x || !count || !items) return;
    t_linklist *ports = sysmidi_portsof(x, input);
    const t_atom_long n = linklist_getsize(ports);
    if (n == 0) return;
    const bool all = !(options & MIDIPORTMENU_NOALL);
    // The extra entries are a leading "-" and, with the all-devices item, its name and a second
    // "-": two ports make 5 entries, or 3 without it.
    const t_atom_long total = n + (all ? 3 : 1);
    auto *list = static_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * total));
    if (!list) return;
    auto marked = [](t_symbol *s, bool mark) {
        return mark ? gensym(("!" + std::string(s->s_name)).c_str()) : s;
    };
    t_atom_long k = 0;
    list[k++] = gensym("-");
    if (all) {
        list[k++] = marked(translation_hooks().gensym_tr(kAllDevices), current == nullptr);
        list[k++] = gensym("-");
    }
    for (t_atom_long i = 0; i < n; ++i) {
        auto *p = static_cast<t_midiport *>(linklist_getindex(ports, i));
        list[k++] = marked(p->m_name, p == current);
    }
    *count = total;
    *items = list;
}

t_midiport *sysmidi_portlistchoice(t_atom_long options, t_atom_long index, short input) {
    const bool all = !(options & MIDIPORTMENU_NOALL);
    if (all && index == 1) return nullptr;
    // Position 4 with the all-devices item and position 2 without it both give port index 1.
    return sysmidi_indextoport(index - (all ? 3 : 1), input);
}
