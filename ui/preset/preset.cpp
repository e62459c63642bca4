// preset box: the box "preset", which stores the states of other objects in numbered slots and
// recalls them, drawn as a grid of small circles; or, linked by name to a storage object, forwards
// its messages to it and shows which of its slots are used.
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/liveobjects.h"
#include "runtime/host/nativecall.h"
#include "transport/parameter.h"
#include "ui/preset/preset_internal.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_patcherview.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_atom_long kBoxFlags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_DRAWINLAST |
                                  JBOX_GROWBOTH | JBOX_HILITE | JBOX_BACKGROUND;
// Modifier bits of a mouse click: shift alone stores, shift with the second bit clears.
constexpr t_atom_long kShift = 2, kAlt = 8;
constexpr double kLabelGap = 5;
constexpr size_t kLabelMax = 255;
// The numbers are positions in x->outlets. The texts in preset_assist follow the same order, and
// preset_new takes the outlet's type from whether the number is odd.
enum : int { OUT_INCLUDE = 0, OUT_RECALLED = 1, OUT_EXCLUDE = 2, OUT_STORED = 3 };

t_class *g_class = nullptr;
t_class *g_preobjclass = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Slots.

t_atom_long slot_count(t_preset *x) {
    return x->slots ? linklist_getsize(x->slots) : 0;
}

bool slot_isstored(t_preset *x, t_atom_long k) {
    // The lookup answers null for 0 and for numbers beyond the list, so those count as not stored.
    t_preobj *p = preset_slot(x, k);
    return p && p->stored;
}

} // namespace

t_atom_long preset_slotstate(t_preset *x, t_atom_long k) {
    if (slot_isstored(x, k)) {
        // Pressed wins over current: a slot clicked for recall is both, and shows as pressed until
        // the button is released.
        if (k == x->pressed) return PRESET_SLOT_PRESSED;
        return k == x->current ? PRESET_SLOT_CURRENT : PRESET_SLOT_STORED;
    }
    // An empty slot shows as pressed only while a shift-click is about to store into it.
    return x->storearmed && k == x->pressed ? PRESET_SLOT_PRESSED : PRESET_SLOT_EMPTY;
}

namespace {

void slot_clear(t_preobj *p) {
    // The slot object stays in the list, because removing it would renumber every slot behind it.
    atomarray_clear(p->atoms);
    p->stored = 0;
}

// The preset buffer: the collecting binbuf hung on "_preset" while one object describes itself.
class Collecting {
  public:
    // Puts the buffer where objects answering "preset" write their messages, and remembers what
    // was there.
    Collecting() : buffer(binbuf_new()), slot(S("_preset")), previous(slot->s_thing) {
        slot->s_thing = reinterpret_cast<t_object *>(buffer);
    }
    ~Collecting() {
        // Restoring the earlier value rather than null lets one collection run inside another. It
        // happens before the buffer is freed, so the symbol never points at freed memory.
        slot->s_thing = previous;
        if (buffer) object_free(buffer);
    }
    // A copy would restore the symbol and free the buffer twice.
    Collecting(const Collecting &) = delete;
    Collecting &operator=(const Collecting &) = delete;
    // Appends the buffer's messages to the slot as records: each run of m atoms ended by a
    // semicolon becomes the long m + 1 and the m atoms.
    void append_to(t_preobj *p) {
        if (!buffer) return;
        std::vector<t_atom> records, run;
        t_atom_long type = 0;
        t_ptr_int value = 0;
        t_atom a;
        auto flush = [&] {
            // Two semicolons in a row, or one at the start, make no empty record.
            if (run.empty()) return;
            t_atom n;
            // The length counts itself. A message of an object, its class, a selector and the
            // value 7 has four atoms and is stored as 5 followed by those four.
            atom_setlong(&n, static_cast<t_atom_long>(run.size()) + 1);
            records.push_back(n);
            records.insert(records.end(), run.begin(), run.end());
            run.clear();
        };
        while (binbuf_getatom(buffer, &type, &value, &a) == 0) {
            if (a.a_type == ATOM_SEMI)
                flush();
            else
                run.push_back(a);
        }
        // Takes in a last message that was not ended by a semicolon.
        flush();
        if (!records.empty())
            atomarray_appendatoms(p->atoms, static_cast<t_atom_long>(records.size()),
                                  records.data());
    }

  private:
    // The members are initialised in this order: previous is read through slot, so slot must be
    // declared before it.
    t_binbuf *buffer;
    t_symbol *slot;
    t_object *previous;
};

bool has_connections(t_outlet *o) {
    return o && o->o_connections;
}

void store_through_outlet(t_preset *x, t_preobj *p) {
    // One buffer serves all objects connected to the outlet. Their messages are told apart only by
    // the semicolons between them.
    Collecting c;
    outlet_sendobjmessage(x->outlets[OUT_INCLUDE], S("preset"));
    c.append_to(p);
}

void store_patcher_objects(t_preset *x, t_preobj *p) {
    t_object *patcher = jbox_get_patcher(&x->box.b_ob);
    const bool excluding = has_connections(x->outlets[OUT_EXCLUDE]);
    for (t_object *b = patcher ? jpatcher_get_firstobject(patcher) : nullptr; b;
         b = jbox_get_nextobject(b)) {
        // Boxes of this class are passed over, whatever object they hold.
        if (object_classname(b) == S("newobj")) continue;
        // Most of the work concerns the object inside the box. Where there is none, the box is
        // itself the object that is asked.
        t_object *o = jbox_get_object(b);
        if (!o) o = b;
        if (object_classname(o) == S("jpatcher")) continue;
        method m = zgetfn(o, S("preset"));
        // Only objects with a "preset" method can describe themselves, so the rest are skipped.
        if (!m) continue;
        if (excluding && outlet_isconnectedto(o, x->outlets[OUT_EXCLUDE])) continue;
        // A fresh buffer for each object keeps a message left open by one from running into the
        // next.
        Collecting c;
        m(o);
        c.append_to(p);
    }
}

} // namespace

t_preobj *preobj_new() {
    auto *p = static_cast<t_preobj *>(object_alloc(g_preobjclass));
    if (!p) return nullptr;
    t_atom zero;
    atom_setlong(&zero, 0);
    // A new slot holds the single long 0. recall_records treats one atom or fewer as nothing to
    // recall.
    p->atoms = atomarray_new(1, &zero);
    return p;
}

t_preobj *preset_slot(t_preset *x, t_atom_long k) {
    // Slots count from 1 while the list counts from 0, so slot 0 is never a slot.
    if (k < 1 || k > slot_count(x)) return nullptr;
    return static_cast<t_preobj *>(linklist_getindex(x->slots, k - 1));
}

t_preobj *preset_growslots(t_preset *x, t_atom_long k) {
    if (!x->slots) x->slots = linklist_new();
    // Fills the gap with empty slots: asking for slot 5 in a list of two appends slots 3, 4 and 5.
    // Slots that exist already are left alone. If an allocation fails, the slots appended so far
    // remain.
    while (slot_count(x) < k) {
        t_preobj *p = preobj_new();
        if (!p) return nullptr;
        linklist_append(x->slots, p);
    }
    return preset_slot(x, k);
}

void preset_redraw(t_preset *x) {
    jbox_redraw(&x->box);
}

namespace {

// Store, recall and clear.

// Sends the linked storage object the message with the slot, or alone for a slot below 1.
void send_storage(t_preset *x, const char *selector, t_atom_long k) {
    t_atom a;
    // With k at 0 or below the atom is not sent, and the selector goes out without arguments.
    atom_setlong(&a, k);
    object_method_typed(x->storage, S(selector), k > 0 ? 1 : 0, k > 0 ? &a : nullptr, nullptr);
}

void preset_storeslot(t_preset *x, t_atom_long k) {
    // While a recall is running, busy refuses this, so a recalled object cannot store into the
    // slots being read.
    if (k > kPresetMaxSlot || k < 0 || x->busy) return;
    // Slot 0 means the current slot, or slot 1 if none is current yet.
    if (k == 0) {
        if (!x->current) x->current = 1;
        k = x->current;
    }
    t_preobj *p = preset_growslots(x, k);
    if (!p) return;
    // append_to only adds at the end, so without this the old records would remain in front of the
    // new ones.
    atomarray_clear(p->atoms);
    if (x->storage)
        send_storage(x, "store", k);
    else if (has_connections(x->outlets[OUT_INCLUDE]))
        store_through_outlet(x, p);
    else
        store_patcher_objects(x, p);
    // Set after the storing, even if no object gave any data. Should a linked storage object
    // announce "slot_modified" while it stores, link_storage resets all marks and the current
    // slot, and these two lines set them again.
    p->stored = 1;
    x->current = k;
    preset_redraw(x);
}

bool record_isalive(t_atom *r) {
    // Reads up to r[3], so the caller must have made sure that the record has at least four atoms.
    if (r[1].a_type != ATOM_OBJ) return false;
    auto *o = static_cast<t_object *>(atom_getobj(r + 1));
    // The pointer is looked up among the live objects before it is used, since the object may have
    // been freed after the storing. The class name is compared too, because a new object can lie
    // at the same address.
    return o && liveobject_contains(o) && r[2].a_type == ATOM_SYM &&
           atom_getsym(r + 2) == object_classname(o) && r[3].a_type == ATOM_SYM;
}

// Walks a copy of the slot's atoms: a recalled object may read a file into the slots meanwhile.
void recall_records(t_preset *x, t_preobj *p) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atomarray_getsize(p->atoms) <= 1 || atomarray_copyatoms(p->atoms, &ac, &av) != VEK_ERR_NONE)
        return;
    // Refuses stores, recalls and clears that the recalled objects send back to this box while the
    // records are walked.
    x->busy = 1;
    preset_records(ac, av, [](t_atom *r, t_atom_long n) {
        // Records that are too short or whose object is gone are skipped, and the others are still
        // recalled.
        if (n < 4 || !record_isalive(r)) return;
        // The record is length, object, class and selector, then the arguments. A length of 5
        // leaves 5 - 4 = 1 argument, at r + 4.
        object_method_typed(static_cast<t_object *>(atom_getobj(r + 1)), atom_getsym(r + 3), n - 4,
                            r + 4, nullptr);
    });
    x->busy = 0;
    sysmem_freeptr(av);
}

void preset_recallslot(t_preset *x, t_atom_long k) {
    preset_finishpending(x);
    // The busy test also ends a loop in which a recalled object sends a slot number back here.
    if (k < 1 || x->busy) return;
    t_preobj *p = preset_slot(x, k);
    if (!p || !p->atoms) return;
    // A linked storage object does the recalling itself. The slots here then hold only the marks
    // of which ones are used.
    if (x->storage)
        send_storage(x, "int", k);
    else
        recall_records(x, p);
    x->current = k;
    preset_redraw(x);
}

void preset_clearslots(t_preset *x, t_atom_long k) {
    if (!x->storage) {
        // Any k below 1 clears all slots, otherwise just the one with that number.
        for (t_atom_long i = 1; i <= slot_count(x); ++i)
            if (k < 1 || i == k) slot_clear(preset_slot(x, i));
    } else {
        // The marks shown here are not changed by this. preset_notify reads them again when the
        // storage object reports "slot_modified".
        send_storage(x, "delete", k);
    }
    preset_redraw(x);
}

void clear_message(t_preset *x, t_atom_long k) {
    if (x->busy || k > kPresetMaxSlot) return;
    // As in preset_storeslot, 0 stands for the current slot or slot 1. The message "clear -1"
    // reaches preset_clearslots unchanged and clears everything.
    if (k == 0) {
        if (!x->current) x->current = 1;
        k = x->current;
    }
    preset_clearslots(x, k);
    // A cleared slot cannot stay current, or a later bang would try to recall it.
    if (k == -1 || k == x->current) x->current = 0;
}

// Storage link. The storage object answers "usedslotlist" (count and atoms, an array the caller
// frees) and "slotname_get" (slot) with a symbol.

void clear_all(t_preset *x) {
    // Clears only what the box shows and, unlike preset_clearslots, sends the storage object
    // nothing, so changing the link deletes no stored states.
    if (x->busy) return;
    for (t_atom_long i = 1; i <= slot_count(x); ++i)
        slot_clear(preset_slot(x, i));
    x->current = 0;
}

// The slots a linked box shows are the storage object's, and go with the link; a box that was
// not linked keeps its own.
void unlink_storage(t_preset *x) {
    // Noted before the pointer is cleared, since the last line still needs to know it.
    const bool linked = x->storage != nullptr;
    if (linked) object_detach_byptr(x, x->storage);
    x->storagename = S("");
    x->storage = nullptr;
    if (linked) clear_all(x);
}

void mark_used_slots(t_preset *x) {
    // A storage object without this message leaves every slot shown as empty.
    if (!zgetfn(x->storage, S("usedslotlist"))) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(x->storage, S("usedslotlist"), &ac, &av);
    for (t_atom_long i = 0; i < ac && av; ++i) {
        const t_atom_long k = atom_getlong(av + i);
        // Numbers outside the range are dropped, so a single large one cannot make the list grow
        // without limit.
        if (k < 1 || k > kPresetMaxSlot) continue;
        // A list of 1 and 4 gives four slots, with 1 and 4 marked and 2 and 3 left empty.
        if (t_preobj *p = preset_growslots(x, k)) p->stored = 1;
    }
    if (av) sysmem_freeptr(av);
}

void link_storage(t_preset *x, t_symbol *name) {
    t_object *patcher = jbox_get_patcher(&x->box.b_ob);
    if (!patcher) return;
    // Comes before the search, so a name that is not found leaves the box unlinked and not tied to
    // the previous storage object.
    unlink_storage(x);
    t_jbox *found = jpatcher_resolvebox(reinterpret_cast<t_jpatcher *>(patcher), name, nullptr);
    if (!found) return;
    t_object *o = jbox_get_object(&found->b_ob);
    if (!o) o = &found->b_ob;
    // Drops the box's own slots as well, which unlink_storage keeps if there was no link before.
    clear_all(x);
    // Attaching is what brings the storage object's "slot_modified" messages to preset_notify.
    // unlink_storage and preset_free detach again.
    object_attach_byptr_register(x, o, S("box"));
    x->storagename = name;
    x->storage = o;
    // Must come last, because it asks x->storage.
    mark_used_slots(x);
}

void *set_storage_deferred(t_preset *x, t_symbol *, short ac, t_atom *av) {
    t_symbol *name = ac > 0 ? atom_getsym(av) : S("");
    if (name == S(""))
        unlink_storage(x);
    else
        link_storage(x, name);
    // The setter returned long before the name changed here, so the change of the attribute is
    // announced separately.
    object_attr_touch(&x->box.b_ob, S("pattrstorage"));
    preset_redraw(x);
    return nullptr;
}

t_errcode set_storage(t_preset *x, void *, t_atom_long ac, t_atom *av) {
    t_atom a;
    atom_setsym(&a, ac > 0 ? atom_getsym(av) : S(""));
    // The linking is put off to the end of the queue, so that a storage object made after this box
    // in the same pass can be found by its name.
    defer_low(x, as_method(set_storage_deferred), nullptr, 1, &a);
    return VEK_ERR_NONE;
}

// Messages.

void *preset_int(t_preset *x, t_atom_long k) {
    // Empty slots and numbers outside the list are ignored, and nothing is sent out for them.
    if (!slot_isstored(x, k)) return nullptr;
    // The number goes out before the recall, so whatever hangs on that outlet acts before the
    // stored objects get their values.
    outlet_int(x->outlets[OUT_RECALLED], k);
    preset_recallslot(x, k);
    return nullptr;
}

void *preset_float(t_preset *x, double f) {
    // Cuts toward zero: 2.9 recalls slot 2.
    return preset_int(x, static_cast<t_atom_long>(f));
}

void *preset_bang(t_preset *x) {
    // Recalls directly and sends no slot number out, unlike preset_int.
    if (x->current) preset_recallslot(x, x->current);
    return nullptr;
}

t_atom_long first_long(t_atom_long ac, t_atom *av) {
    // A missing argument or a symbol gives 0, which makes a plain "store" or "clear" act on the
    // current slot.
    return ac > 0 && (av->a_type == ATOM_LONG || av->a_type == ATOM_FLOAT) ? atom_getlong(av) : 0;
}

void *preset_store_message(t_preset *x, t_symbol *, t_atom_long ac, t_atom *av) {
    preset_storeslot(x, first_long(ac, av));
    return nullptr;
}

void *preset_clear_message(t_preset *x, t_symbol *, t_atom_long ac, t_atom *av) {
    clear_message(x, first_long(ac, av));
    return nullptr;
}

void *preset_clearall(t_preset *x) {
    if (x->busy) return nullptr;
    preset_clearslots(x, 0);
    x->current = 0;
    return nullptr;
}

void *preset_name(t_preset *x, t_symbol *s) {
    x->typename_ = s ? s : S("");
    return nullptr;
}

void *preset_read_message(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    preset_readfile(x, s, ac, av);
    return nullptr;
}

void *preset_write_message(t_preset *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    preset_writefile(x, s, ac, av);
    return nullptr;
}

void *preset_jsave(t_preset *x, t_dictionary *d) {
    preset_savedata(x, d);
    return nullptr;
}

void *preset_stdargs(t_dictionary *d, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!d) return nullptr;
    // The first four arguments are taken as the box's rectangle, and fewer than four are ignored.
    if (ac >= 4) dictionary_appendatoms(d, S("patching_rect"), 4, av);
    // These three sizes differ from those a box gets in set_defaults, 8, 4 and 2 here against 9, 3
    // and 3 there, so boxes described this way have a grid of their own.
    dictionary_appendlong(d, S("bubblesize"), 8);
    dictionary_appendlong(d, S("margin"), 4);
    dictionary_appendlong(d, S("spacing"), 2);
    return nullptr;
}

bool from_storage(t_preset *x, void *sender) {
    auto *o = static_cast<t_object *>(sender);
    // The notification may name the storage object or the box that holds it, so both are accepted.
    return x->storage && o && (o == x->storage || jbox_get_object(o) == x->storage);
}

void *preset_notify(t_preset *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    if (msg == S("slot_modified") && from_storage(x, sender)) {
        // Linking again reads the used slots afresh. The name is passed by value, so it survives
        // unlink_storage resetting the field to the empty symbol.
        link_storage(x, x->storagename);
        preset_redraw(x);
        return nullptr;
    }
    jbox_notify(&x->box, s, msg, sender, data);
    return nullptr;
}

void *preset_assist(t_preset *, void *, t_atom_long io, t_atom_long index, char *text) {
    // In the order of the OUT_ constants.
    static const char *const outlets[] = {
        "Connect to Objects to Include in a Preset", "Preset Number When Recalled",
        "Connect to Objects to Exclude From a Preset", "Preset Number When Stored"};
    if (!text) return nullptr;
    if (io == 1)
        std::snprintf(text, 256, "%s", "Store or Recall Presets");
    else if (index >= 0 && index < 4)
        std::snprintf(text, 256, "%s", outlets[index]);
    return nullptr;
}

void *preset_getdrawparams(t_preset *x, t_object *, t_boxdrawparams *params) {
    if (!params) return nullptr;
    params->d_bordercolor = x->bordercolor;
    params->d_fillcolor = x->bgcolor;
    params->d_cornersize = 8;
    params->d_borderthickness = 2;
    return nullptr;
}

void *nothing(t_preset *) {
    return nullptr;
}

// Geometry.

struct Grid {
    t_atom_long columns, rows;
    // The distance from one circle to the next, bubble size and spacing together.
    double cell;
};

Grid grid_of(t_preset *x, const t_rect &r) {
    const t_atom_long cell = x->bubblesize + x->spacing;
    // Guards the divisions below. Every user of the grid must expect no columns or rows, which a
    // box smaller than one cell also gives.
    if (cell <= 0) return {0, 0, 0};
    // With the defaults a cell is 9 + 3 = 12. A box of 100 by 40 with margin 3 has 97 / 12 = 8
    // columns and 37 / 12 = 3 rows, so it shows 24 slots.
    return {static_cast<t_atom_long>((r.width - static_cast<double>(x->margin)) / cell),
            static_cast<t_atom_long>((r.height - static_cast<double>(x->margin)) / cell),
            static_cast<double>(cell)};
}

t_rect rect_of(t_preset *x, t_object *view) {
    t_rect r{};
    // Without a view the box's rectangle in the patching view serves instead.
    if (view)
        jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    else
        r = x->box.b_patching_rect;
    return r;
}

t_atom_long axis_index(double v, double margin, double cell, t_atom_long count) {
    if (count <= 0) return 0;
    const double at = (v - margin) / cell;
    // Points in the margin count for the first cell and points past the last cell for the last
    // one, so with a grid present a click always meets a slot.
    if (at < 0) return 0;
    return std::min(static_cast<t_atom_long>(at), count - 1);
}

} // namespace

t_atom_long preset_hittest(t_preset *x, const t_rect &r, t_pt pt) {
    // Slots are numbered from 1 along the rows. In a grid of 8 columns with cell 12 and margin 3,
    // the point 30, 20 lies in column 2 and row 1, both counted from 0, which is slot 1 * 8 + 2 +
    // 1 = 11. The answer 0 means there is no grid.
    const Grid g = grid_of(x, r);
    if (g.columns <= 0 || g.rows <= 0) return 0;
    const double m = static_cast<double>(x->margin);
    return axis_index(pt.y, m, g.cell, g.rows) * g.columns +
           axis_index(pt.x, m, g.cell, g.columns) + 1;
}

namespace {

// Mouse.

void *preset_mousedown(t_preset *x, t_object *view, t_pt pt, t_atom_long mods) {
    const t_atom_long k = preset_hittest(x, rect_of(x, view), pt);
    // Cleared before the state is asked for below, or a press left over from before could make an
    // empty slot look pressed.
    x->pressed = 0;
    x->storearmed = 0;
    if (!(mods & kShift)) {
        // A plain click on an empty slot does nothing, since there is nothing to recall.
        if (preset_slotstate(x, k) == PRESET_SLOT_EMPTY) return nullptr;
        // The same order as in preset_int: the number first, then the recall.
        outlet_int(x->outlets[OUT_RECALLED], k);
        preset_recallslot(x, k);
        x->pressed = k;
    } else if (mods & kAlt) {
        clear_message(x, k);
    } else {
        x->pressed = k;
        // Only prepares the store. It happens in preset_mouseup, and until then preset_slotstate
        // shows the slot as pressed.
        x->storearmed = 1;
    }
    preset_redraw(x);
    return nullptr;
}

void *preset_mouseup(t_preset *x, t_object *, t_pt, t_atom_long) {
    if (x->storearmed && x->pressed) {
        // The slot pressed at the start is stored, wherever the pointer is by now. It is copied
        // because the messages sent below may come back and change the field.
        const t_atom_long k = x->pressed;
        outlet_int(x->outlets[OUT_STORED], k);
        preset_storeslot(x, k);
    }
    // Cleared before the redraw, so the slot just stored is painted as current and no longer as
    // pressed.
    x->pressed = 0;
    x->storearmed = 0;
    preset_redraw(x);
    return nullptr;
}

void *preset_mousemove(t_preset *x, t_object *view, t_pt pt, t_atom_long) {
    const t_atom_long k = preset_hittest(x, rect_of(x, view), pt);
    // The pointer moves far more often than it changes slots, so the box is redrawn only when it
    // does.
    if (k == x->hovered) return nullptr;
    x->hovered = k;
    preset_redraw(x);
    return nullptr;
}

void *preset_mouseleave(t_preset *x, t_object *, t_pt, t_atom_long) {
    // 0 means that no slot is under the pointer, and preset_paint then leaves out the ring and the
    // label.
    x->hovered = 0;
    preset_redraw(x);
    return nullptr;
}

// Painting.

void fill_gradient(t_jgraphics *g, const t_jrgba &top, const t_jrgba &bottom, double y,
                   double size) {
    // The gradient runs straight down over the height of the circle, from top to bottom colour. It
    // fills the path the caller has already laid, so the path has to come first.
    t_jpattern *p = jgraphics_pattern_create_linear(0, y, 0, y + size);
    jgraphics_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
    jgraphics_pattern_add_color_stop_rgba(p, 1, bottom.red, bottom.green, bottom.blue,
                                          bottom.alpha);
    jgraphics_set_source(g, p);
    jgraphics_fill(g);
    // The pattern is made for each slot painted and must be released each time.
    jgraphics_pattern_destroy(p);
}

void paint_slot(t_preset *x, t_jgraphics *g, t_atom_long k, double px, double py) {
    const double size = static_cast<double>(x->bubblesize);
    // Lays the path that every branch of the switch fills.
    jgraphics_ellipse(g, px, py, size, size);
    switch (preset_slotstate(x, k)) {
    case PRESET_SLOT_PRESSED: fill_gradient(g, x->clicked1, x->clicked2, py, size); break;
    case PRESET_SLOT_CURRENT: fill_gradient(g, x->active1, x->active2, py, size); break;
    case PRESET_SLOT_STORED: fill_gradient(g, x->stored1, x->stored2, py, size); break;
    default: jgraphics_set_source_jrgba(g, &x->emptycolor); jgraphics_fill(g);
    }
}

} // namespace

std::string preset_labeltext(t_preset *x, t_atom_long k) {
    std::string text = std::to_string(k);
    // A linked storage object may give its slots names: slot 3 named "Verse" reads "3: Verse", and
    // without a name the number stands alone.
    if (x->storage && zgetfn(x->storage, S("slotname_get"))) {
        auto *name = static_cast<t_symbol *>(object_method(
            x->storage, S("slotname_get"), reinterpret_cast<void *>(static_cast<t_ptr_int>(k))));
        if (name && name != S("")) text += std::string(": ") + name->s_name;
    }
    // Cuts by bytes, not by characters.
    if (text.size() > kLabelMax) text.resize(kLabelMax);
    return text;
}

namespace {

void paint_label(t_preset *x, t_jgraphics *g, const t_rect &r, double px, double py) {
    const std::string text = preset_labeltext(x, x->hovered);
    t_jfont *font =
        jfont_create(jbox_get_fontname(&x->box.b_ob)->s_name, 0, jbox_get_font_weight(&x->box.b_ob),
                     jbox_get_fontsize(&x->box.b_ob));
    jgraphics_select_jfont(g, font);
    double w = 0, h = 0;
    jgraphics_text_measure(g, text.c_str(), &w, &h);
    const double size = static_cast<double>(x->bubblesize);
    // The label goes to the right of the circle. In a box 100 wide, the eighth circle starts at
    // 87, so the label would start at 87 + 9 + 5 = 101. A text 20 wide does not fit there and
    // moves to the left, to 87 - 5 - 20 = 62.
    double tx = px + size + kLabelGap;
    if (tx + w > r.width) tx = px - kLabelGap - w;
    // Keeps the text inside the box on either side. A text wider than the box starts at 0 and is
    // cut off at the right.
    tx = std::max(0.0, std::min(tx, r.width - w));
    // This is the text's baseline, level with the bottom of the circle but at least one text
    // height down, so that the top is not cut off.
    const double ty = std::max(h, std::min(py + size, r.height));
    jgraphics_set_source_jrgba(g, &x->textcolor);
    jgraphics_move_to(g, tx, ty);
    jgraphics_show_text(g, text.c_str());
    jfont_destroy(font);
}

void *preset_paint(t_preset *x, t_object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    const t_rect r = rect_of(x, view);
    const Grid grid = grid_of(x, r);
    const double m = static_cast<double>(x->margin);
    for (t_atom_long row = 0; row < grid.rows; ++row)
        for (t_atom_long col = 0; col < grid.columns; ++col)
            paint_slot(x, g, row * grid.columns + col + 1, m + static_cast<double>(col) * grid.cell,
                       m + static_cast<double>(row) * grid.cell);
    // The test on the columns also protects the divisions below, since the box may have shrunk
    // while a slot was hovered.
    if (x->hovered < 1 || grid.columns <= 0) return nullptr;
    // The reverse of preset_hittest: slot 11 in 8 columns has 10 % 8 = 2 and 10 / 8 = 1, so its
    // circle starts at 3 + 24 = 27 and 3 + 12 = 15.
    const double hx = m + static_cast<double>((x->hovered - 1) % grid.columns) * grid.cell;
    const double hy = m + static_cast<double>((x->hovered - 1) / grid.columns) * grid.cell;
    const double size = static_cast<double>(x->bubblesize);
    // The ring lies one unit outside the circle and is drawn after all the slots, so no neighbour
    // covers it.
    jgraphics_ellipse(g, hx - 1, hy - 1, size + 2, size + 2);
    jgraphics_set_source_jrgba(g, &x->circlecolor);
    jgraphics_set_line_width(g, static_cast<double>(x->spacing));
    jgraphics_stroke(g);
    if (x->showtrack) paint_label(x, g, r, hx, hy);
    return nullptr;
}

// Making and freeing.

void set_defaults(t_preset *x) {
    // These values repeat the "default" texts in add_numbers, add_colours and the macro's table. A
    // change must be made in both places, or new boxes differ from what the attributes call their
    // default.
    x->embed = 1;
    x->showtrack = 1;
    x->bubblesize = 9;
    x->margin = 3;
    x->spacing = 3;
    x->typename_ = S("");
    x->storagename = S("");
    x->bgcolor = {.94, .94, .94, 1.};
    x->bordercolor = {0.5, 0.5, 0.5, 1.};
    x->textcolor = {0.5, 0.5, 0.5, 1.};
    x->circlecolor = {0.2, 0.2, 0.2, 0.8};
    x->emptycolor = {.83, .83, .83, 1.};
    x->stored1 = {.8, .8, .8, 1.};
    x->stored2 = {.41, .41, .41, 1.};
    x->active1 = {.79, .83, 1., 1.};
    x->active2 = {.55, .568, .82, 1.};
    x->clicked1 = {.68, .937, .658, 1.};
    x->clicked2 = {.576, .733, .514, 1.};
}

void *preset_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    auto *x = static_cast<t_preset *>(object_alloc(g_class));
    if (!x) return nullptr;
    // Comes before the attributes are read from the dictionary, so that saved values replace the
    // defaults.
    set_defaults(x);
    jbox_new(&x->box, kBoxFlags, argc, argv);
    x->box.b_firstin = &x->box.b_ob;
    // Outlets are added from right to left, hence the loop down to 0. Odd numbers send slot
    // numbers, even ones the "preset" message.
    for (int i = 3; i >= 0; --i)
        x->outlets[i] = outlet_construct(&x->box.b_ob, S(i % 2 ? "int" : "preset"));
    if (t_linklist *collected = preset_takecollected()) {
        // The box takes over the collected list as its own and frees it in preset_free.
        x->slots = collected;
        x->oldpending = 1;
    } else {
        x->slots = linklist_new();
    }
    // Runs once the box, the outlets and the slots exist, because the setters it calls work on
    // them: set_colour, for one, redraws the box.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void preset_free(t_preset *x) {
    // The storage object is not the box's to free. Detaching stops its notifications from reaching
    // a box that no longer exists.
    if (x->storage) object_detach_byptr(x, x->storage);
    x->storage = nullptr;
    if (x->slots) object_free(x->slots);
    jbox_free(&x->box);
}

void preobj_free(t_preobj *p) {
    // Each slot owns its atom array.
    if (p->atoms) object_free(p->atoms);
}

// Wraps preobj_new for the class's constructor, so slots made by name also start with their atom
// array.
void *preobj_new_instance() {
    return preobj_new();
}

// Attributes.

template <t_jrgba t_preset::*Member>
t_errcode set_colour(t_preset *x, void *, t_atom_long argc, t_atom *argv) {
    // Fewer than four components are refused and the colour stays as it was.
    if (argc < 4 || !argv) return VEK_ERR_GENERIC;
    x->*Member = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                  atom_getfloat(argv + 3)};
    preset_redraw(x);
    return VEK_ERR_NONE;
}

// One row of the table in add_colours: the field's place, its setter and the texts of its
// attributes.
struct Colour {
    const char *name;
    std::size_t offset;
    method setter;
    const char *defaults;
    const char *label;
    const char *parametercolour;
};

// The field's name is also the attribute's name, so renaming a field of t_preset changes the name
// under which the colour is saved.
#define PRESET_COLOUR(field, defaults, label, parametercolour)                                     \
    Colour {                                                                                       \
#field, offsetof(t_preset, field), as_method(set_colour <&t_preset::field>), defaults,     \
            label, parametercolour                                                                 \
    }

void add_colours(t_class *c) {
    const Colour colours[] = {
        PRESET_COLOUR(bgcolor, ".94 .94 .94 1.", "Background Color", "surface_bg"),
        PRESET_COLOUR(bordercolor, "0.5 0.5 0.5 1.", "Border Color", "control_bg"),
        PRESET_COLOUR(textcolor, "0.5 0.5 0.5 1.", "Text Color", "control_text_bg"),
        PRESET_COLOUR(circlecolor, "0.2 0.2 0.2 0.8", "Circle Color", "surface_bg"),
        PRESET_COLOUR(emptycolor, ".83 .83 .83 1.", "Empty Preset Location Color", "control_bg"),
        PRESET_COLOUR(stored1, ".8 .8 .8 1.", "Stored Preset Color 1", "contrast_frame"),
        PRESET_COLOUR(stored2, ".41 .41 .41 1.", "Stored Preset Color 2", "contrast_frame"),
        PRESET_COLOUR(active1, ".79 .83 1. 1.", "Active Preset Color 1", "control_selection"),
        PRESET_COLOUR(active2, ".55 .568 .82 1.", "Active Preset Color 2", "control_selection"),
        PRESET_COLOUR(clicked1, ".68 .937 .658 1.", "Clicked Preset Color 1", "value_bar"),
        PRESET_COLOUR(clicked2, ".576 .733 .514 1.", "Clicked Preset Color 2", "value_bar")};
    // All colours get the same treatment: four doubles stored at the field's offset, saved with
    // the patcher, edited as a colour and repainted on change.
    for (const Colour &r : colours) {
        class_addattr(c, attr_offset_array_new(r.name, S("float64"), 4, 0, nullptr, r.setter, 0,
                                               static_cast<t_ptr_int>(r.offset)));
        class_attr_addattr_parse(c, r.name, "default", S("float64"), 0, r.defaults);
        class_attr_addattr_parse(c, r.name, "save", S("long"), 0, "1");
        class_attr_addattr_parse(c, r.name, "paint", S("long"), 0, "1");
        class_attr_addattr_parse(c, r.name, "style", S("symbol"), 0, "rgba");
        class_attr_addattr_parse(c, r.name, "category", S("symbol"), 0, "Color");
        class_attr_addattr_format(c, r.name, "label", S("symbol"), 0, "s", S(r.label));
        class_parameter_register_default_color(c, S(r.name), S(r.parametercolour));
    }
    class_attr_addattr_parse(c, "bgcolor", "basic", S("long"), 0, "1");
}

struct Number {
    const char *name;
    std::size_t offset;
    // Must match the field's type in t_preset, because the value is read and written at the offset
    // with the size this name implies.
    const char *type;
    const char *defaults;
    const char *label;
    const char *category;
    const char *min; // null: no lower limit
};

void add_numbers(t_class *c) {
    const Number numbers[] = {
        {"embed", offsetof(t_preset, embed), "char", "1", "Save Preset in Patcher", "Behavior",
         nullptr},
        {"showtrack", offsetof(t_preset, showtrack), "char", "1", "Show Preset Number",
         "Appearance", nullptr},
        {"bubblesize", offsetof(t_preset, bubblesize), "long", "9", "Bubble Size", "Appearance",
         "2"},
        {"margin", offsetof(t_preset, margin), "long", "3", "Margin", "Appearance", "0"},
        {"spacing", offsetof(t_preset, spacing), "long", "3", "Bubble Spacing", "Appearance", "0"}};
    for (const Number &n : numbers) {
        class_addattr(c, attr_offset_new(n.name, S(n.type), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(n.offset)));
        class_attr_addattr_parse(c, n.name, "default", S(n.type), 0, n.defaults);
        class_attr_addattr_parse(c, n.name, "save", S("long"), 0, "1");
        class_attr_addattr_parse(c, n.name, "category", S("symbol"), 0, n.category);
        class_attr_addattr_format(c, n.name, "label", S("symbol"), 0, "s", S(n.label));
        // A lower limit also tells the two kinds apart: entries with one are sizes that change the
        // drawing, those without are switches shown as a checkbox.
        if (n.min) {
            class_attr_addattr_parse(c, n.name, "min", S(n.type), 0, n.min);
            class_attr_addattr_parse(c, n.name, "paint", S("long"), 0, "1");
        } else {
            class_attr_addattr_parse(c, n.name, "style", S("symbol"), 0, "onoff");
        }
    }
    class_attr_addattr_parse(c, "embed", "basic", S("long"), 0, "1");
}

void add_attributes(t_class *c) {
    add_numbers(c);
    add_colours(c);
    // Reading gives the stored name straight from the field, while writing goes through
    // set_storage. Until the deferred linking has run, the old name is still read.
    class_addattr(c, attr_offset_new("pattrstorage", S("symbol"), 0, nullptr,
                                     as_method(set_storage), offsetof(t_preset, storagename)));
    // Has no field of its own, as both directions go through functions. It is marked invisible
    // below so that the inspector does not list the raw data.
    class_addattr(c, attribute_new("preset_data", S("atom"), 0, as_method(preset_getdata),
                                   as_method(preset_setdata)));
    class_attr_addattr_parse(c, "preset_data", "invisible", S("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 40.");
    class_attr_addattr_parse(c, "fontname", "default", S("symbol"), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", S("float64"), 0, "11.");
    class_attr_addattr_parse(c, "fontface", "default", S("long"), 0, "1");
}

void add_messages(t_class *c) {
    class_addmethod(c, as_method(preset_int), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(preset_float), "float", ATOM_FLOAT, 0);
    class_addmethod(c, as_method(preset_bang), "bang", 0);
    // A list acts like a bang: its contents are ignored and the current slot is recalled.
    class_addmethod(c, as_method(preset_bang), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(preset_store_message), "store", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(preset_clear_message), "clear", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(preset_clearall), "clearall", 0);
    class_addmethod(c, as_method(preset_read_message), "read", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(preset_write_message), "write", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(preset_name), "name", ATOM_SYM, 0);
    class_addmethod(c, as_method(preset_loadbang), "loadbang", 0);
    class_addmethod(c, as_method(preset_jsave), "jsave", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_stdargs), "stdargs", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_assist), "assist", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_getdrawparams), "getdrawparams", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_mousedown), "mousedown", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_mouseup), "mouseup", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_mousemove), "mousemove", ATOM_CCALL, 0);
    class_addmethod(c, as_method(preset_mouseleave), "mouseleave", ATOM_CCALL, 0);
    class_addmethod(c, as_method(nothing), "mousedrag", ATOM_CCALL, 0);
    class_addmethod(c, as_method(nothing), "mouseenter", ATOM_CCALL, 0);
}

void define_preobj() {
    t_class *c = class_new("preobj", as_method(preobj_new_instance), as_method(preobj_free),
                           sizeof(t_preobj), nullptr, 0);
    class_register(S("nobox"), c);
    g_preobjclass = c;
}

void define_box() {
    t_class *c = class_new("preset", as_method(preset_new), as_method(preset_free),
                           sizeof(t_preset), nullptr, ATOM_LISTARGS, 0);
    // Makes the constructor's arguments carry a dictionary, which preset_new needs and without
    // which it returns null.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    add_messages(c);
    add_attributes(c);
    class_register(S("box"), c);
    g_class = c;
}

} // namespace

void preset_initclass() {
    static std::once_flag once;
    // Several callers may ask for this, but the classes are registered once. The slot class comes
    // first because a box needs it for its slots.
    std::call_once(once, [] {
        define_preobj();
        define_box();
        vpreset_initclass();
    });
}
