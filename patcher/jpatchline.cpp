// patch cords ("jpatchline" in "nobox"): a cord joins an outlet of one box to an inlet of another,
// owns that connection, keeps its midpoints with their snapping rules, and saves itself into the
// patcher file.
#include "patcher/jpatchline_internal.h"
#include "runtime/host/object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/sysmem.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_inout.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Counts coordinates, not points: 1024 values make 512 midpoints.
constexpr t_atom_long kMaxMidpointValues = 1024;
// Horizontal reach, to either side of an end, within which snapends treats the run next to that
// end as vertical.
constexpr double kEndSnap = 6.0;
// An exclusive bound on an index that counts from 0, so 4095 is the highest index a placeholder
// still grows to.
constexpr t_atom_long kMaxGrownIolets = 4096;
constexpr double kLineupStep = 10.0; // the runs below the outlet and above the inlet
constexpr t_jrgba kJpatchlineGrey{0.2, 0.2, 0.2, 1}; // a cord's colour without a patcher
constexpr float kJpatchlineStraighten = 6.0f;        // the straightening threshold of new cords

// Stays null until register_class has finished. The public functions that take a plain t_object
// compare its class with this one before they cast.
t_class *g_class = nullptr;

// The cast drops the signature, so the compiler cannot check a function against the argument types
// it is registered with.
template <typename F> method fn(F f) {
    return reinterpret_cast<method>(f);
}

// Methods return a pointer-sized value, so an error code travels as the pointer's own bits and
// must not be dereferenced.
void *result(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

// Gives a getter room for n atoms and sets the count. Null means no room was obtained, so the
// caller has to test it before it writes.
t_atom *out_atoms(t_atom_long *ac, t_atom **av, t_atom_long n) {
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != VEK_ERR_NONE) return nullptr;
    *ac = n;
    return *av;
}

// An unchecked cast: it is right only for an object already known to be a cord.
t_jpatchline *L(t_object *x) {
    return reinterpret_cast<t_jpatchline *>(x);
}

// A cord without a patcher notifies nobody. Loose cords depend on this, and so does jpatchline_new
// when it discards a cord that failed to connect.
void tell(t_jpatchline *x, t_symbol *what) {
    if (x->patcher) jpatcher_linenotify(&x->ob, what, x->patcher);
}

// The object held by the box takes part in the connection; a box that holds none stands for
// itself.
t_object *object_in(t_jbox *b) {
    return b->b_firstin ? b->b_firstin : &b->b_ob;
}

// Tells the objects at both ends of a change of the connection (1 connected, 0 disconnected).
void patchlineupdate(t_jpatchline *x, t_atom_long kind) {
    if (!x->box1 || !x->box2) return;
    t_object *src = object_in(x->box1);
    t_object *dst = object_in(x->box2);
    for (t_object *o : {src, dst}) {
        // The method is optional: an end that does not have it is skipped. A cord from an object
        // to itself calls it twice, once for each end.
        method m = zgetfn(o, JSYM("patchlineupdate"));
        if (m)
            m(o, &x->ob, reinterpret_cast<void *>(static_cast<t_ptr_int>(kind)), src,
              reinterpret_cast<void *>(static_cast<t_ptr_int>(x->outletnum)), dst,
              reinterpret_cast<void *>(static_cast<t_ptr_int>(x->inletnum)));
    }
}

// The start is the middle of the outlet's bottom edge, one unit up. A box at (100, 50) with an
// outlet rectangle at (0, 20), 8 wide and 2 high, gives (104, 71). Without a source box the first
// midpoint is the start; false means there is no midpoint either.
bool start_point(t_jpatchline *x, t_pt *p) {
    if (x->box1) {
        t_rect r{};
        if (jbox_getioletrect(x->box1, nullptr, x->outletnum, &r, nullptr, 1) != 0) r = {};
        p->x = x->box1->b_patching_rect.x + r.x + r.width * 0.5;
        p->y = x->box1->b_patching_rect.y + r.y + r.height - 1;
        return true;
    }
    const std::vector<t_pt> &m = jpatchline_points(x);
    if (m.empty()) return false;
    *p = m.front();
    return true;
}

// The counterpart of start_point: the middle of the inlet's top edge, or the last midpoint while
// the cord has no destination box.
bool end_point(t_jpatchline *x, t_pt *p) {
    if (x->box2) {
        t_rect r{};
        // When the inlet's rectangle cannot be had, the box's own corner is used instead of a
        // half-filled result.
        if (jbox_getioletrect(x->box2, nullptr, x->inletnum, &r, nullptr, 0) != 0) r = {};
        p->x = x->box2->b_patching_rect.x + r.x + r.width * 0.5;
        p->y = x->box2->b_patching_rect.y + r.y;
        return true;
    }
    const std::vector<t_pt> &m = jpatchline_points(x);
    if (m.empty()) return false;
    *p = m.back();
    return true;
}

// The kept path is dropped before the notification goes out, so a listener that draws the cord at
// once does not meet the path of the old points.
void changed(t_jpatchline *x) {
    jpatchline_droppath(x);
    tell(x, JSYM("linechanged"));
}

// Midpoint a moves to (px, py), snapping to the point before it when within straightthresh.
void setmidpoint_snapped(t_jpatchline *x, size_t a, double px, double py) {
    // Tested before jpatchline_editpoints, which would create a side record even for a cord with
    // nothing to move.
    if (a >= jpatchline_points(x).size()) return;
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    const double thresh = x->straightthresh;
    // A threshold of zero or less turns snapping off, and the point goes exactly where it was
    // asked to.
    if (thresh > 0) {
        t_pt prev{};
        bool have = true;
        // Picks the neighbour to line up with. The first midpoint has none before it, so it uses
        // the outlet, or the second midpoint when there is no source box, or the cord's end when
        // it is the only midpoint.
        if (a > 0)
            prev = m[a - 1];
        else if (x->box1)
            have = start_point(x, &prev);
        else if (m.size() > 1)
            prev = m[1];
        else
            have = end_point(x, &prev);
        if (have) {
            double dx = std::fabs(prev.x - px), dy = std::fabs(prev.y - py);
            // Only the axis with the smaller distance snaps. With a threshold of 6 and a neighbour
            // at (100, 50), (104, 90) becomes (100, 90) and (140, 53) becomes (140, 50). The first
            // midpoint of a cord with a source box is not pulled up to the outlet's height, which
            // would make the cord leave the outlet sideways.
            if (dx <= dy && dx <= thresh)
                px = prev.x;
            else if (dx > dy && dy <= thresh && !(a == 0 && x->box1))
                py = prev.y;
        }
    }
    m[a] = {px, py};
}

// Pins the runs next to the ends; true when a point moved.
bool straightenends(t_jpatchline *x) {
    if (jpatchline_points(x).size() < 2) return false;
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    t_pt s{}, e{};
    bool moved = false;
    // Notes a move only when the value really differs, so that straighten does not announce a
    // change for points already in place.
    auto pin = [&moved](double &v, double to) {
        moved = moved || v != to;
        v = to;
    };
    // With a box at the end, the outermost midpoint is the first bend and is the one to pin.
    // Without one, the outermost midpoint is the end itself, so its neighbour is pinned. Of three
    // midpoints, the end side pins the third with a destination box and the second without.
    if (x->straightstart && start_point(x, &s)) pin(m[x->box1 ? 0 : 1].x, s.x);
    if (x->straightend && end_point(x, &e)) pin(m[x->box2 ? m.size() - 1 : m.size() - 2].x, e.x);
    return moved;
}

// Works out straightstart and straightend afresh from where the points lie, then pins the runs
// they mark. Both flags keep their old values when there are fewer than two midpoints.
void snapends(t_jpatchline *x) {
    if (jpatchline_points(x).size() < 2) return;
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    t_pt s{}, e{};
    if (start_point(x, &s)) {
        // When the run between the first two midpoints is horizontal, the first can slide along it
        // without changing the run's height, so it goes straight under the outlet however far away
        // it was.
        if (m[0].y == m[1].y) m[0].x = s.x;
        double v = x->box1 ? m[0].x : m[1].x;
        // Both bounds are exclusive: with the start at x = 100, a bend at 105.9 counts as straight
        // and one at 106 does not.
        x->straightstart = s.x - kEndSnap < v && v < s.x + kEndSnap ? 1 : 0;
        if (x->straightstart) m[0].x = s.x;
    }
    size_t last = m.size() - 1;
    if (end_point(x, &e)) {
        if (m[last].y == m[last - 1].y) m[last].x = e.x;
        double v = x->box2 ? m[last].x : m[last - 1].x;
        x->straightend = e.x - kEndSnap < v && v < e.x + kEndSnap ? 1 : 0;
        if (x->straightend) m[last].x = e.x;
    }
    // Matters for an end without a box: the assignments above then set the loose point to its own
    // position, and its neighbour is moved only here.
    straightenends(x);
}

// Replaces all midpoints with the given x, y pairs. A list beyond the limit is cut, an odd last
// value is dropped (five values make two points), and an empty list removes every bend.
t_errcode setmidpoints(t_jpatchline *x, t_atom_long ac, const t_atom *av) {
    if (ac > kMaxMidpointValues) ac = kMaxMidpointValues;
    if (ac < 0 || (ac > 0 && !av)) return VEK_ERR_INVALID_PTR;
    size_t n = static_cast<size_t>(ac / 2);
    // Shifts the incoming points by the patcher's placement offset. Code that already has final
    // coordinates goes through jpatchline_placemidpoints, which suspends the offset.
    t_pt offset = x->patcher ? x->patcher->p_placementoffset : t_pt{0, 0};
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    // The vector gets its full size first because setmidpoint_snapped ignores an index beyond the
    // end. The points are then filled in order, so that from the second on each one snaps to a
    // predecessor already placed.
    m.assign(n, t_pt{0, 0});
    for (size_t i = 0; i < n; ++i)
        setmidpoint_snapped(x, i, atom_getfloat(av + 2 * i) + offset.x,
                            atom_getfloat(av + 2 * i + 1) + offset.y);
    snapends(x);
    changed(x);
    return VEK_ERR_NONE;
}

// Connecting.

// An index as users count, from 1, without overflow at the largest index.
long long number(int32_t index) {
    return static_cast<long long>(index) + 1;
}

// A placeholder grows the inlets and outlets cords ask for, up to a bound, so that an index
// read from a damaged file cannot make it build millions.
bool grows_to(t_jbox *b, t_atom_long index) {
    return jbogus_grows(b) && index < kMaxGrownIolets;
}

// Turns the two box and index pairs into outlet and inlet pointers and makes the connection. Both
// boxes must be set. On failure the cord stays unconnected with its pointers untouched, and the
// caller decides what becomes of it.
t_errcode plugin(t_jpatchline *x) {
    void *out = jbox_getoutlet(x->box1, x->outletnum);
    if (!out && grows_to(x->box1, x->outletnum)) out = jbogus_addoutlets(x->box1, x->outletnum);
    if (!out) {
        error("jpatchline_plugin: box missing outlet number %lld", number(x->outletnum));
        return VEK_ERR_GENERIC;
    }
    void *in = jbox_getinlet(x->box2, x->inletnum);
    if (!in && grows_to(x->box2, x->inletnum)) in = jbogus_addinlets(x->box2, x->inletnum);
    if (!in) {
        error("jpatchline_plugin: box missing inlet number %lld", number(x->inletnum));
        return VEK_ERR_GENERIC;
    }
    auto *outlet = static_cast<t_outlet *>(out);
    auto *receiver = static_cast<t_object *>(in);
    // A disabled cord skips the outlet's list but still counts as connected and keeps both
    // pointers, so that set_disabled can add it later without a new search.
    if (!x->disabled && outlet_add(outlet, receiver) != 0) {
        object_error(object_in(x->box1), "error connecting outlet %lld to %s inlet %lld",
                     number(x->outletnum), object_classname(object_in(x->box2))->s_name,
                     number(x->inletnum));
        return VEK_ERR_GENERIC;
    }
    // Set only after every step that can fail, so jpatchline_free does not try to undo a
    // connection that was not made.
    x->connected = 1;
    x->outlet = outlet;
    x->inlet = receiver;
    // Watchpoint numbers already held in the side record are applied again now that there is a
    // connection to tap. Reading through jpatchline_peek spares other cords the record.
    if (const t_jpatchline_more &m = jpatchline_peek(x); m.wiretapid || m.wiretapflags)
        jpatchline_addwiretap(x, m.wiretapid, m.wiretapflags);
    jpatchline_choosepaintmethod(x);
    outlet_sortconnections(outlet);
    snapends(x);
    changed(x);
    // Comes last, so the objects at both ends hear of the connection when the cord's fields and
    // points are settled.
    patchlineupdate(x, 1);
    return VEK_ERR_NONE;
}

// Supplies the missing end of a half-made cord. A given box becomes the destination if there is
// already a source, and the source otherwise; a null box means both ends are already in the cord,
// as when jpatchline_new calls this.
t_errcode completeconnection(t_jpatchline *x, t_jbox *box, t_atom_long index) {
    if (x->connected) {
        error("jpatchline_completeconnection: connection already completed.");
        return VEK_ERR_GENERIC;
    }
    if (box && x->box1) {
        x->box2 = box;
        x->inletnum = static_cast<int32_t>(index);
    } else if (box) {
        x->box1 = box;
        x->outletnum = static_cast<int32_t>(index);
    }
    if (!x->box1 || !x->box2) {
        error("jpatchline_completeeconnection: not enough information.");
        return VEK_ERR_GENERIC;
    }
    // Only the inlet is checked here, as plugin finds a missing outlet by itself. A placeholder
    // may pass with an index it does not have yet, because plugin can make it grow.
    if (x->inletnum >= jbox_getnuminlets(x->box2) && !jbogus_grows(x->box2)) {
        error("jpatchline_completeconnection: index out of range.");
        return VEK_ERR_GENERIC;
    }
    return plugin(x);
}

// Undoes plugin but keeps the boxes and indices, which patchlineupdate needs to describe the
// connection that ends.
void disconnect(t_jpatchline *x) {
    if (x->outlet && x->inlet) {
        x->connected = 0;
        patchlineupdate(x, 0);
        // A disabled cord is not in the outlet's list, so there is nothing to take out.
        if (!x->disabled) outlet_rm(x->outlet, x->inlet);
        x->outlet = nullptr;
        x->inlet = nullptr;
    }
    changed(x);
}

// A box named by its id (through the restore's id map), its scripting name, or the box itself.
t_jbox *findendbox(t_jpatcher *p, const t_atom *a) {
    if (a->a_type == ATOM_OBJ) {
        // An object passed directly must still be valid and have a patching_rect attribute, which
        // is the test for being a box before the cast.
        auto *o = static_cast<t_object *>(atom_getobj(a));
        return o && object_valid(o) && object_attr_get(o, JSYM("patching_rect"))
                   ? reinterpret_cast<t_jbox *>(o)
                   : nullptr;
    }
    if (a->a_type != ATOM_SYM) return nullptr;
    t_symbol *id = a->a_value.w_sym;
    // The replacement id, if the map has one, is used for both lookups below. Searching for the
    // saved id instead could find another box that already bears it.
    t_symbol *made = nullptr;
    // The map holds only the ids a restore had to change: most restores leave it empty.
    if (p->p_idmap && dictionary_getentrycount(p->p_idmap) > 0 &&
        dictionary_getsym(p->p_idmap, id, &made) == VEK_ERR_NONE && made)
        id = made;
    // Ids are tried before scripting names, so a box with this id wins over one that merely has it
    // as its name.
    if (t_jbox *b = jpatcher_boxbyid(p, id)) return b;
    t_object *named = nullptr;
    if (p->p_nametable && hashtab_lookup(p->p_nametable, id, &named) == VEK_ERR_NONE)
        return reinterpret_cast<t_jbox *>(named);
    return nullptr;
}

// The two ends as read, before a cord exists. The indices keep their full width here and are
// narrowed only when they are copied into the cord.
struct Ends {
    t_jbox *box1 = nullptr;
    t_atom_long outletnum = 0;
    t_jbox *box2 = nullptr;
    t_atom_long inletnum = 0;
};

// Reads one end from the two atoms; false when their types are wrong.
bool read_end(t_jpatcher *p, const t_atom *av, t_atom_long ac, t_jbox **box, t_atom_long *index) {
    // True says only that the atoms had the right form; the box may still be null. Saved cords
    // treat that as an error, while the argument list form of jpatchline_new allows one missing
    // end.
    if (ac < 2 || !av) return false;
    if (av[1].a_type != ATOM_LONG && av[1].a_type != ATOM_FLOAT) return false;
    *box = findendbox(p, av);
    *index = atom_getlong(av + 1);
    return true;
}

// One end of a saved cord; a saved cord joins two boxes, so an end that names none is an error
// (a cord with a missing end exists only while the user drags it).
bool read_saved_end(t_jpatcher *p, t_dictionary *d, t_symbol *key, t_jbox **box,
                    t_atom_long *index) {
    t_atom_long n = 0;
    t_atom *v = nullptr;
    t_errcode found = VEK_ERR_GENERIC;
    {
        SysmemCarveResume ofdictionary; // its lock, made on the first read, goes with it
        found = dictionary_getatoms(d, key, &n, &v);
    }
    // One message covers both a missing key and a value of the wrong form.
    if (found != VEK_ERR_NONE || !read_end(p, v, n, box, index)) {
        error("jpatchline_new: bad %s", key->s_name);
        return false;
    }
    if (!*box) {
        error("jpatchline_new: %s: no such box",
              v->a_type == ATOM_SYM ? v->a_value.w_sym->s_name : "?");
        return false;
    }
    return true;
}

bool read_dictionary_ends(t_jpatcher *p, t_dictionary *d, Ends *e) {
    // The source is read first and a failure stops there, so a cord with two bad ends reports only
    // the first.
    return read_saved_end(p, d, JSYM("source"), &e->box1, &e->outletnum) &&
           read_saved_end(p, d, JSYM("destination"), &e->box2, &e->inletnum);
}

void apply_saved(t_jpatchline *x, t_dictionary *d) {
    // These go through the attribute setters, so a restored cord gets the same snapping, colour
    // test and disconnecting as one edited live. A missing or empty key leaves the cord's present
    // value.
    for (t_symbol *key : {JSYM("hidden"), JSYM("color"), JSYM("midpoints"), JSYM("disabled")}) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        if (dictionary_getatoms(d, key, &n, &v) != VEK_ERR_NONE || n <= 0) continue;
        // The setter works on a copy, so it does not depend on the atoms the dictionary returned
        // while it changes the cord and notifies listeners.
        std::vector<t_atom> copy(v, v + n);
        object_attr_setvalueof(&x->ob, key, n, copy.data());
    }
}

// A saved watchpoint comes back only with both of its keys, as longs.
void add_saved_wiretap(t_jpatchline *x, t_dictionary *d) {
    t_atom id, flags;
    if (dictionary_getatom(d, JSYM("watchpoint_id"), &id) != VEK_ERR_NONE ||
        dictionary_getatom(d, JSYM("watchpoint_flags"), &flags) != VEK_ERR_NONE)
        return;
    if (id.a_type != ATOM_LONG || flags.a_type != ATOM_LONG) return;
    jpatchline_addwiretap(x, atom_getlong(&id), atom_getlong(&flags));
}

// Whether a saved cord holds more than its two ends (attributes, a watchpoint).
bool beyond_ends(t_dictionary *d) {
    // Meaningful only after read_dictionary_ends has succeeded: two of the entries are then the
    // ends, and a third is something more. A null dictionary, from the argument list form, gives
    // false.
    return d && dictionary_getentrycount(d) > 2;
}

t_jpatchline *alloc_line(t_jpatcher *p) {
    // Needs g_class, so jpatchline_initclass must have run before; jpatchline_newloose calls it
    // itself.
    auto *x = static_cast<t_jpatchline *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->patcher = p;
    x->straightthresh = kJpatchlineStraighten;
    return x;
}

} // namespace

// Takes a patcher followed either by a dictionary or by source box, outlet, destination box and
// inlet. In the second form one box may be missing, which leaves the cord pending until
// completeconnection supplies it.
void *jpatchline_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    t_object *first = argc > 0 && argv && argv->a_type == ATOM_OBJ
                          ? static_cast<t_object *>(atom_getobj(argv))
                          : nullptr;
    if (!jpatcher_is(first)) {
        error("jpatchline_new: missing patcher");
        return nullptr;
    }
    auto *p = reinterpret_cast<t_jpatcher *>(first);
    Ends e;
    t_dictionary *d = nullptr;
    if (argc >= 2 && atomisdictionary(argv + 1)) {
        d = static_cast<t_dictionary *>(atom_getobj(argv + 1));
        if (!read_dictionary_ends(p, d, &e)) return nullptr;
    } else if (argc < 5 || !read_end(p, argv + 1, 2, &e.box1, &e.outletnum) ||
               !read_end(p, argv + 3, 2, &e.box2, &e.inletnum)) {
        return nullptr;
    }
    if (e.box1 && !jbogus_grows(e.box1) && e.outletnum >= jbox_getnumoutlets(e.box1))
        error("jpatchline_new: index out of range");
    // Each box that is present needs an index of zero or more, and at least one box must be
    // present. A negative index beside a missing box does no harm and passes.
    if (e.box1 ? e.outletnum < 0 || (e.box2 && e.inletnum < 0) : !e.box2 || e.inletnum < 0)
        return nullptr;
    t_jpatchline *x = alloc_line(p);
    if (!x) return nullptr;
    x->box1 = e.box1;
    x->outletnum = static_cast<int32_t>(e.outletnum);
    x->box2 = e.box2;
    x->inletnum = static_cast<int32_t>(e.inletnum);
    // Both ends are already stored, so no box is passed. A cord with one end skips this and stays
    // unconnected.
    if (e.box1 && e.box2 && completeconnection(x, nullptr, 0) != VEK_ERR_NONE) {
        x->patcher = nullptr; // never joined the patcher: nobody is told
        object_free(x);
        return nullptr;
    }
    // Has to follow the storing of the ends: the midpoints setter snaps to them, and the disabled
    // setter takes the finished connection out of the outlet's list.
    if (beyond_ends(d)) apply_saved(x, d);
    // Also serves pending cords, which have not been through plugin, where connected ones get
    // their paint method.
    jpatchline_choosepaintmethod(x);
    // Appended, not put first: cords are written in list order, so a file read and saved
    // again keeps its cords in the order it had.
    if (p->p_lines) linklist_append(p->p_lines, x);
    tell(x, JSYM("newobject"));
    if (beyond_ends(d)) add_saved_wiretap(x, d);
    return x;
}

namespace {

// Ends the connection first, while boxes and patcher can still be told, then leaves the patcher,
// then releases what the cord owns.
void *jpatchline_free(t_jpatchline *x) {
    if (x->connected && x->box1 && x->box2) {
        jpatchline_endprobe(x);
        disconnect(x);
    }
    t_jpatcher *p = x->patcher;
    if (p) {
        // Announced while the cord is still in the patcher's list and its side record still
        // exists.
        tell(x, JSYM("free"));
        // Chucking takes the cord out of the list without freeing it, which is already under way
        // here. While p_freeingboxes is set the list is left as it is.
        if (!p->p_freeingboxes && p->p_lines) linklist_chuckobject(p->p_lines, x);
    }
    jpatchline_droppath(x);
    // The wiretap is held in the side record, so it has to go before the record is deleted.
    jpatchline_freewiretap(x);
    delete x->more;
    // With a null pointer, jpatchline_peek falls back to its shared empty record instead of
    // reading freed memory.
    x->more = nullptr;
    return nullptr;
}

// Attributes.

void *get_point(t_object *o, bool start, t_atom_long *ac, t_atom **av) {
    t_pt p{};
    // A cord with neither a box nor a midpoint at that end reports (0, 0) rather than an error.
    if (!(start ? start_point(L(o), &p) : end_point(L(o), &p))) p = {0, 0};
    if (t_atom *out = out_atoms(ac, av, 2)) {
        atom_setfloat(out, p.x);
        atom_setfloat(out + 1, p.y);
    }
    return result(VEK_ERR_NONE);
}

void *get_startpoint(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_point(o, true, ac, av);
}

void *get_endpoint(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_point(o, false, ac, av);
}

void *get_nummidpoints(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    if (t_atom *out = out_atoms(ac, av, 1))
        atom_setlong(out, static_cast<t_atom_long>(jpatchline_points(L(o)).size()));
    return result(VEK_ERR_NONE);
}

void *get_midpoints(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    const std::vector<t_pt> &m = jpatchline_points(L(o));
    // No midpoints is a valid answer: the count is zero and nothing is allocated.
    if (m.empty()) {
        *ac = 0;
        return result(VEK_ERR_NONE);
    }
    if (t_atom *out = out_atoms(ac, av, static_cast<t_atom_long>(2 * m.size())))
        for (size_t i = 0; i < m.size(); ++i) {
            atom_setfloat(out + 2 * i, m[i].x);
            atom_setfloat(out + 2 * i + 1, m[i].y);
        }
    return result(VEK_ERR_NONE);
}

void *set_midpoints(t_object *o, void *, t_atom_long ac, t_atom *av) {
    return result(setmidpoints(L(o), ac, av));
}

// The pointer is stored as it is, and may be null, for example for the second box of a pending
// cord.
void *get_obj(t_atom_long *ac, t_atom **av, void *v) {
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setobj(out, v);
    return result(VEK_ERR_NONE);
}

void *get_box1(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, L(o)->box1);
}

void *get_box2(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, L(o)->box2);
}

void *get_outlet(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, L(o)->outlet);
}

void *get_inlet(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, L(o)->inlet);
}

void *get_wiretap(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_obj(ac, av, jpatchline_peek(L(o)).wiretap);
}

void *get_long(t_atom_long *ac, t_atom **av, t_atom_long v) {
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setlong(out, v);
    return result(VEK_ERR_NONE);
}

void *get_outletnum(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, L(o)->outletnum);
}

void *get_inletnum(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, L(o)->inletnum);
}

// Looks at the destination only, so a cord that has a destination but no source is not reported as
// pending.
void *get_pending(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    return get_long(ac, av, L(o)->box2 ? 0 : 1);
}

void *get_nextline(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    t_jpatcher *p = L(o)->patcher;
    // Stays null when the cord has no patcher or the patcher has no list of cords.
    void *next = nullptr;
    if (p && p->p_lines) linklist_next(p->p_lines, o, &next);
    return get_obj(ac, av, next);
}

void *set_hidden(t_object *o, void *, t_atom_long ac, t_atom *av) {
    // No value counts as zero. The patcher is told even when nothing changed, unlike in
    // set_editactive.
    L(o)->hidden = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    tell(L(o), JSYM("hidden"));
    return result(VEK_ERR_NONE);
}

t_jrgba default_color(const t_jpatchline *x) {
    // Read from the patcher at each call, so cords without a colour of their own follow a change
    // of its default.
    return x->patcher ? x->patcher->p_default_plcolor : kJpatchlineGrey;
}

bool same_color(const t_jrgba &a, const t_jrgba &b) {
    // An exact comparison: a component that differs only by rounding makes the colour the cord's
    // own.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A colour other than the default is the cord's own, kept in its side record.
void *set_color(t_object *o, void *, t_atom_long ac, t_atom *av) {
    t_jpatchline *x = L(o);
    if (ac < 4 || !av) return result(VEK_ERR_GENERIC);
    const t_jrgba c{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                    atom_getfloat(av + 3)};
    // Setting the default colour just clears the flag and needs no side record. An older colour
    // may remain in the record, but jpatchline_color ignores it while the flag is off.
    x->owncolor = same_color(c, default_color(x)) ? 0 : 1;
    if (x->owncolor) jpatchline_more(x).color = c;
    tell(x, JSYM("color"));
    return result(VEK_ERR_NONE);
}

void *get_color(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    const t_jrgba c = jpatchline_color(L(o));
    if (t_atom *out = out_atoms(ac, av, 4)) {
        atom_setfloat(out, c.red);
        atom_setfloat(out + 1, c.green);
        atom_setfloat(out + 2, c.blue);
        atom_setfloat(out + 3, c.alpha);
    }
    return result(VEK_ERR_NONE);
}

void *get_straightthresh(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setfloat(out, L(o)->straightthresh);
    return result(VEK_ERR_NONE);
}

void *set_straightthresh(t_object *o, void *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !av) return result(VEK_ERR_GENERIC);
    // Applies to points placed from now on; existing midpoints are not moved.
    L(o)->straightthresh = static_cast<float>(atom_getfloat(av));
    return result(VEK_ERR_NONE);
}

void *get_defpaintmethod(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    t_symbol *s = jpatchline_peek(L(o)).defpaintmethod;
    // An unset method reads as the empty symbol, which set_defpaintmethod turns back into null, so
    // a value that was read can be written back unchanged.
    if (t_atom *out = out_atoms(ac, av, 1)) atom_setsym(out, s ? s : JSYM(""));
    return result(VEK_ERR_NONE);
}

// The source outlet found by walking the source box's outlets.
t_outlet *source_outlet(t_jpatchline *x) {
    // Does not rely on the cord's own outlet pointer, which is null while the cord is not
    // connected.
    return x->box1 ? static_cast<t_outlet *>(jbox_getoutlet(x->box1, x->outletnum)) : nullptr;
}

void *set_disabled(t_object *o, void *, t_atom_long ac, t_atom *av) {
    t_jpatchline *x = L(o);
    int32_t v = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    // Without this, setting the same value twice would add the connection to the outlet, or remove
    // it, a second time.
    if (v == x->disabled) return result(VEK_ERR_NONE);
    // Stored before plugin may run below, because plugin adds the connection only when the cord is
    // not disabled.
    x->disabled = v;
    // Only the outlet's list changes: the cord keeps its pointers, and switching it back on adds
    // the same pair again. Without pointers but with both boxes, the connection is made from the
    // start by plugin.
    if (v && x->outlet && x->inlet) {
        outlet_rm(x->outlet, x->inlet);
    } else if (!v) {
        if (x->outlet && x->inlet)
            outlet_add(x->outlet, x->inlet);
        else if (x->box1 && x->box2)
            plugin(x);
    }
    if (t_outlet *out = source_outlet(x)) outlet_notify(out);
    return result(VEK_ERR_NONE);
}

void *set_editactive(t_object *o, void *, t_atom_long ac, t_atom *av) {
    t_jpatchline *x = L(o);
    // Keeps the number given rather than reducing it to 0 or 1, and the patcher is told only when
    // it changes.
    char v = ac > 0 && av ? static_cast<char>(atom_getlong(av)) : 0;
    if (v == x->editactive) return result(VEK_ERR_NONE);
    x->editactive = v;
    tell(x, JSYM("color"));
    return result(VEK_ERR_NONE);
}

void *set_defpaintmethod(t_object *o, void *, t_atom_long ac, t_atom *av) {
    t_jpatchline *x = L(o);
    // Anything but a symbol clears the setting, just as the empty symbol does.
    t_symbol *s = ac > 0 && av && av->a_type == ATOM_SYM ? atom_getsym(av) : nullptr;
    if (s == JSYM("")) s = nullptr;
    // Clearing a cord that has no side record must not create one just to hold null.
    if (s || x->more) jpatchline_more(x).defpaintmethod = s;
    jpatchline_choosepaintmethod(x);
    return result(VEK_ERR_NONE);
}

void *get_allpoints(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    t_jpatchline *x = L(o);
    std::vector<t_pt> pts;
    t_pt p{};
    // An end is added only when it has a box. On a loose side the outermost midpoint already is
    // the end and would otherwise appear twice.
    if (x->box1 && start_point(x, &p)) pts.push_back(p);
    const std::vector<t_pt> &m = jpatchline_points(x);
    pts.insert(pts.end(), m.begin(), m.end());
    if (x->box2 && end_point(x, &p)) pts.push_back(p);
    // The limit is 512 points with the ends counted: a cord with 512 midpoints and two boxes has
    // 514, and the last two are left out.
    size_t n = std::min(pts.size(), static_cast<size_t>(kMaxMidpointValues / 2));
    if (n == 0) {
        *ac = 0;
        return result(VEK_ERR_NONE);
    }
    if (t_atom *out = out_atoms(ac, av, static_cast<t_atom_long>(2 * n)))
        for (size_t i = 0; i < n; ++i) {
            atom_setfloat(out + 2 * i, pts[i].x);
            atom_setfloat(out + 2 * i + 1, pts[i].y);
        }
    return result(VEK_ERR_NONE);
}

void *get_wiretap_info(t_object *o, void *, t_atom_long *ac, t_atom **av) {
    if (t_atom *out = out_atoms(ac, av, 2)) {
        atom_setlong(out, jpatchline_peek(L(o)).wiretapid);
        atom_setlong(out + 1, jpatchline_peek(L(o)).wiretapflags);
    }
    return result(VEK_ERR_NONE);
}

void *set_wiretap_info(t_object *o, void *, t_atom_long ac, t_atom *av) {
    if (ac < 2 || !av) return result(VEK_ERR_GENERIC);
    t_atom_long id = atom_getlong(av), flags = atom_getlong(av + 1);
    // Only two zeros together remove the watchpoint; an id of 0 with flags of 1 still adds one.
    if (id == 0 && flags == 0)
        jpatchline_removewiretap(L(o));
    else
        jpatchline_addwiretap(L(o), id, flags);
    return result(VEK_ERR_NONE);
}

// Methods.

void *appendtodictionary(t_jpatchline *x, t_dictionary *d) {
    // The keys written below are the ones read_dictionary_ends, apply_saved and add_saved_wiretap
    // look up, so a key has to change on both sides.
    if (!d) return result(VEK_ERR_INVALID_PTR);
    t_atom end[2];
    atom_setsym(end, x->box1 ? x->box1->b_id : JSYM(""));
    atom_setlong(end + 1, x->outletnum);
    dictionary_appendatoms(d, JSYM("source"), 2, end);
    atom_setsym(end, x->box2 ? x->box2->b_id : JSYM(""));
    atom_setlong(end + 1, x->inletnum);
    dictionary_appendatoms(d, JSYM("destination"), 2, end);
    dictionary_appendlong(d, JSYM("hidden"), x->hidden);
    // A default colour is normally left out, so the cord takes the default of the patcher it is
    // loaded into. With p_imprint set, the colour shown now is written in any case.
    if (x->owncolor || (x->patcher && x->patcher->p_imprint)) {
        const t_jrgba color = jpatchline_color(x);
        t_atom c[4];
        atom_setfloat(c, color.red);
        atom_setfloat(c + 1, color.green);
        atom_setfloat(c + 2, color.blue);
        atom_setfloat(c + 3, color.alpha);
        dictionary_appendatoms(d, JSYM("color"), 4, c);
    }
    if (const std::vector<t_pt> &points = jpatchline_points(x); !points.empty()) {
        std::vector<t_atom> m(2 * points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            atom_setfloat(&m[2 * i], points[i].x);
            atom_setfloat(&m[2 * i + 1], points[i].y);
        }
        dictionary_appendatoms(d, JSYM("midpoints"), static_cast<t_atom_long>(m.size()), m.data());
    }
    // The numbers come from the wiretap object itself, not from those kept in the side record, and
    // a cord without one writes neither key.
    if (t_object *tap = jpatchline_peek(x).wiretap) {
        dictionary_appendlong(d, JSYM("watchpoint_id"), object_attr_getlong(tap, JSYM("id")));
        dictionary_appendlong(d, JSYM("watchpoint_flags"), object_attr_getlong(tap, JSYM("flags")));
    }
    dictionary_appendlong(d, JSYM("disabled"), x->disabled);
    return result(VEK_ERR_NONE);
}

void *lineup(t_jpatchline *x) {
    jpatchline_lineup(x);
    return result(VEK_ERR_NONE);
}

void *route(t_jpatchline *x) {
    jpatchline_route(x);
    return result(VEK_ERR_NONE);
}

void *insertsegment(t_jpatchline *x, t_atom_long index, double px, double py) {
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    // Compared in values, to match the limit: 512 points are 1024 values, and a further one is
    // refused.
    if (static_cast<t_atom_long>(m.size()) * 2 >= kMaxMidpointValues)
        return result(VEK_ERR_OUT_OF_MEM);
    // The new point goes before the one at index. With three midpoints, index 1 makes it the
    // second, while -1 or 3 appends it. It is not snapped.
    if (index < 0 || index >= static_cast<t_atom_long>(m.size()))
        m.push_back({px, py});
    else
        m.insert(m.begin() + index, t_pt{px, py});
    changed(x);
    return result(VEK_ERR_NONE);
}

void *removesegment(t_jpatchline *x, t_atom_long index) {
    if (jpatchline_points(x).empty()) return result(VEK_ERR_GENERIC);
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    // An index out of range removes the last midpoint instead of failing.
    if (index < 0 || index >= static_cast<t_atom_long>(m.size()))
        m.pop_back();
    else
        m.erase(m.begin() + index);
    changed(x);
    return result(VEK_ERR_NONE);
}

void *setmidpoint(t_jpatchline *x, t_atom_long index, double px, double py) {
    const std::vector<t_pt> &m = jpatchline_points(x);
    if (m.empty()) return result(VEK_ERR_GENERIC);
    // An index out of range means the last midpoint; a cord without any has already been refused.
    if (index < 0 || index >= static_cast<t_atom_long>(m.size()))
        index = static_cast<t_atom_long>(m.size()) - 1;
    setmidpoint_snapped(x, static_cast<size_t>(index), px, py);
    changed(x);
    return result(VEK_ERR_NONE);
}

void *offsetmidpoints(t_jpatchline *x, double dx, double dy) {
    // Without a side record there are no midpoints to move, so none is created.
    if (x->more)
        for (t_pt &p : x->more->midpoints) {
            p.x += dx;
            p.y += dy;
        }
    // After the shift, the runs marked as straight are lined up again with the ends, wherever the
    // boxes are now.
    straightenends(x);
    changed(x);
    return result(VEK_ERR_NONE);
}

// Asked when a box at an end moved: the kept path no longer meets it, whether or not a
// bend moves with it.
void *straighten(t_jpatchline *x, t_atom_long redraw) {
    jpatchline_droppath(x);
    // straightenends comes first in the condition, so the points are moved even when no redraw is
    // asked for; only the notification depends on it.
    if (straightenends(x) && redraw) changed(x);
    return result(VEK_ERR_NONE);
}

// Moves midpoints index - 1 and index together; a vertical run only sideways and a horizontal
// one only up or down unless forced.
void *movesegment(t_jpatchline *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    // The arguments are index, dx, dy and an optional force flag.
    if (argc < 3 || !argv) return result(VEK_ERR_GENERIC);
    t_atom_long index = atom_getlong(argv);
    // The run needs a midpoint on both sides, so index starts at 1. The runs from the outlet and
    // into the inlet cannot be moved this way.
    if (index < 1 || index >= static_cast<t_atom_long>(jpatchline_points(x).size()))
        return result(VEK_ERR_GENERIC);
    std::vector<t_pt> &m = jpatchline_editpoints(x);
    double dx = atom_getfloat(argv + 1), dy = atom_getfloat(argv + 2);
    bool force = argc > 3 && atom_getlong(argv + 3);
    t_pt &a = m[static_cast<size_t>(index - 1)], &b = m[static_cast<size_t>(index)];
    // A vertical run from (100, 40) to (100, 90) moved by (5, 7) only goes to x = 105. Two
    // midpoints at the same place match both tests and do not move unless forced.
    if (!force && a.x == b.x) dy = 0;
    if (!force && a.y == b.y) dx = 0;
    for (t_pt *p : {&a, &b}) {
        p->x += dx;
        p->y += dy;
    }
    changed(x);
    return result(VEK_ERR_NONE);
}

void *completeconnection_method(t_jpatchline *x, t_jbox *box, t_atom_long index) {
    return result(completeconnection(x, box, index));
}

void *pulsate(t_jpatchline *x, t_atom_long v) {
    x->pulsate = v ? 1 : 0;
    tell(x, JSYM("pulsate"));
    return result(VEK_ERR_NONE);
}

// One row of the table in add_attributes; a read-only row has a null setter.
struct Attr {
    const char *name;
    const char *type;
    t_atom_long size; // 0: one value
    method get;
    method set;
    bool readonly;
};

// Values that are computed, or kept in the side record, go through functions. Plain fields are
// registered by their offset, with a setter only where a change has to do more than store the
// value.
void add_attributes(t_class *c) {
    const Attr attrs[] = {
        {"startpoint", "float64", 2, fn(get_startpoint), nullptr, true},
        {"endpoint", "float64", 2, fn(get_endpoint), nullptr, true},
        {"nummidpoints", "long", 0, fn(get_nummidpoints), nullptr, true},
        {"midpoints", "float64", kMaxMidpointValues, fn(get_midpoints), fn(set_midpoints), false},
        {"box1", "object", 0, fn(get_box1), nullptr, true},
        {"box2", "object", 0, fn(get_box2), nullptr, true},
        {"outletnum", "long", 0, fn(get_outletnum), nullptr, true},
        {"inletnum", "long", 0, fn(get_inletnum), nullptr, true},
        {"pending", "char", 0, fn(get_pending), nullptr, true},
        {"nextline", "object", 0, fn(get_nextline), nullptr, true},
        {"inlet", "object", 0, fn(get_inlet), nullptr, true},
        {"outlet", "object", 0, fn(get_outlet), nullptr, true},
        {"wiretap", "object", 0, fn(get_wiretap), nullptr, true},
        {"allpoints", "float64", kMaxMidpointValues, fn(get_allpoints), nullptr, true},
        {"wiretap_info", "long", 2, fn(get_wiretap_info), fn(set_wiretap_info), false},
    };
    const t_atom_long readonly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    for (const Attr &a : attrs)
        class_addattr(
            c, attribute_new(a.name, gensym(a.type), a.readonly ? readonly : 0, a.get, a.set));
    class_addattr(c, attr_offset_new("hidden", JSYM("char"), 0, nullptr, fn(set_hidden),
                                     offsetof(t_jpatchline, hidden)));
    class_addattr(c, attribute_new("color", JSYM("float64"), 0, fn(get_color), fn(set_color)));
    // The field is a float while the attribute is float64, so a pair of functions converts instead
    // of an offset giving direct access.
    class_addattr(c, attribute_new("straightthresh", JSYM("float64"), 0, fn(get_straightthresh),
                                   fn(set_straightthresh)));
    // These two flags have no setter, so writing one moves no point. The next snapends on a cord
    // with two or more midpoints works them out again.
    class_addattr(c, attr_offset_new("straightstart", JSYM("char"), 0, nullptr, nullptr,
                                     offsetof(t_jpatchline, straightstart)));
    class_addattr(c, attr_offset_new("straightend", JSYM("char"), 0, nullptr, nullptr,
                                     offsetof(t_jpatchline, straightend)));
    class_addattr(c, attr_offset_new("disabled", JSYM("long"), 0, nullptr, fn(set_disabled),
                                     offsetof(t_jpatchline, disabled)));
    class_addattr(c, attr_offset_new("editactive", JSYM("char"), 0, nullptr, fn(set_editactive),
                                     offsetof(t_jpatchline, editactive)));
    class_addattr(c, attribute_new("defpaintmethod", JSYM("symbol"), 0, fn(get_defpaintmethod),
                                   fn(set_defpaintmethod)));
}

// Each type list has to fit the parameters after the cord itself: insertsegment takes an integer
// and two floats, while movesegment, with ATOM_LISTARGS, takes a symbol, a count and the atoms.
void add_methods(t_class *c) {
    class_addmethod(c, fn(appendtodictionary), "appendtodictionary", ATOM_CCALL, 0);
    class_addmethod(c, fn(lineup), "lineup", 0);
    class_addmethod(c, fn(route), "route", 0);
    class_addmethod(c, fn(insertsegment), "insertsegment", ATOM_LONG, ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, fn(removesegment), "removesegment", ATOM_LONG, 0);
    class_addmethod(c, fn(setmidpoint), "setmidpoint", ATOM_LONG, ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, fn(offsetmidpoints), "offsetmidpoints", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, fn(straighten), "straighten", ATOM_LONG_OPT, 0);
    class_addmethod(c, fn(completeconnection_method), "completeconnection", ATOM_CCALL, 0);
    class_addmethod(c, fn(pulsate), "pulsate", ATOM_LONG, 0);
    class_addmethod(c, fn(movesegment), "movesegment", ATOM_LISTARGS, 0);
    jpatchline_addpaintmethods(c);
    jpatchline_addroutemethods(c);
    jpatchline_addwatchmethods(c);
}

// The position of the connection's end among the box's inlets (outlets), not counting gone (an
// iolet about to be unlinked), becomes the index.
bool renumber(t_jpatchline *x, t_jbox *b, t_atom_long (*count)(t_jbox *),
              void *(*nth)(t_jbox *, t_atom_long), const void *end, int32_t *index,
              t_atom_long redraw, const void *gone) {
    // The counter at trails n by one once gone has been passed. If the inlets are A, B and C, gone
    // is A and the end is C, the new index is 1. Without a match the old index stays.
    for (t_atom_long n = 0, at = 0, c = count(b); n < c; ++n) {
        void *here = nth(b, n);
        if (here == end) {
            *index = static_cast<int32_t>(at);
            if (redraw) changed(x);
            return true;
        }
        if (here != gone) ++at;
    }
    return false;
}

void renumber_inlet(t_jpatchline *x, t_atom_long redraw, const void *gone) {
    // The stored inlet pointer identifies the end and the index is derived from it. An unconnected
    // cord has no such pointer and is left alone.
    if (x->connected && x->box2 &&
        !renumber(x, x->box2, jbox_getnuminlets, jbox_getinlet, x->inlet, &x->inletnum, redraw,
                  gone))
        error("jpatchline_updateinletnum: inlet not found");
}

void renumber_outlet(t_jpatchline *x, t_atom_long redraw, const void *gone) {
    if (x->connected && x->box1 &&
        !renumber(x, x->box1, jbox_getnumoutlets, jbox_getoutlet, x->outlet, &x->outletnum, redraw,
                  gone))
        error("jpatchline_updateoutletnum: outlet not found");
}

void register_class() {
    t_class *c =
        class_new("jpatchline", fn(jpatchline_new), fn(jpatchline_free),
                  static_cast<t_atom_long>(sizeof(t_jpatchline)), nullptr, ATOM_LISTARGS, 0);
    // Leaves g_class null. The once flag still counts as used, so registration is not tried again.
    if (!c) return;
    add_attributes(c);
    add_methods(c);
    class_register(JSYM("nobox"), c);
    // Set last, so the functions that test g_class do not see a class that is still being built.
    g_class = c;
}

} // namespace

void jpatchline_initclass() {
    static std::once_flag once;
    // Registers the cord class a single time even when several threads arrive together. The
    // animator's call below is outside the flag and runs at each call.
    std::call_once(once, register_class);
    jpatchlineanimator_initclass();
}

void jpatchline_offsetmidpoints(t_object *line, double dx, double dy) {
    // Anything that is not a cord is silently ignored, which lets a caller pass an object without
    // checking its class.
    if (line && g_class && object_class(line) == g_class) offsetmidpoints(L(line), dx, dy);
}

// The way to write to the side record, creating it on first use. The cord owns it and
// jpatchline_free deletes it, so the reference must not outlive the cord.
t_jpatchline_more &jpatchline_more(t_jpatchline *x) {
    if (!x->more) x->more = new t_jpatchline_more;
    return *x->more;
}

// The way to read without creating a record: cords that have none share one constant empty record.
// A reference to that one does not follow later edits, so it has to be fetched again once
// jpatchline_more has made a record.
const t_jpatchline_more &jpatchline_peek(const t_jpatchline *x) {
    static const t_jpatchline_more none;
    return x->more ? *x->more : none;
}

t_jrgba jpatchline_color(const t_jpatchline *x) {
    return x->owncolor ? jpatchline_peek(x).color : default_color(x);
}

// Makes a cord with no patcher and no boxes, whose single midpoint serves as both its start and
// its end. It joins no list, and changes to it are not announced.
t_object *jpatchline_newloose(double x, double y) {
    jpatchline_initclass();
    t_jpatchline *l = alloc_line(nullptr);
    if (!l) return nullptr;
    jpatchline_editpoints(l).push_back({x, y});
    return &l->ob;
}

char jpatchline_get_pulsate(t_object *line) {
    if (!line || !g_class || object_class(line) != g_class) return 0;
    return L(line)->pulsate;
}

bool jpatchline_computestart(t_jpatchline *x, t_pt *p) {
    return start_point(x, p);
}

bool jpatchline_computeend(t_jpatchline *x, t_pt *p) {
    return end_point(x, p);
}

void jpatchline_changed(t_jpatchline *x) {
    changed(x);
}

t_errcode jpatchline_setmidpoints(t_jpatchline *x, t_atom_long ac, const t_atom *av) {
    return setmidpoints(x, ac, av);
}

// For coordinates that are already final. The patcher's offset is set to zero during the call,
// since setmidpoints would add it again, and is put back afterwards. Listeners told in between see
// it as zero.
void jpatchline_placemidpoints(t_jpatchline *x, const std::vector<double> &values) {
    std::vector<t_atom> m(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        atom_setfloat(&m[i], values[i]);
    t_pt kept = x->patcher ? x->patcher->p_placementoffset : t_pt{};
    if (x->patcher) x->patcher->p_placementoffset = {0, 0};
    setmidpoints(x, static_cast<t_atom_long>(m.size()), m.data());
    if (x->patcher) x->patcher->p_placementoffset = kept;
}

void jpatchline_lineup(t_jpatchline *x) {
    t_pt s{}, e{};
    if (!start_point(x, &s) || !end_point(x, &e)) return;
    // With the inlet below the outlet, two bends at half height are enough: from (100, 50) to
    // (200, 150) they are (100, 100) and (200, 100).
    if (e.y > s.y) {
        double mid = (s.y + e.y) * 0.5;
        jpatchline_placemidpoints(x, {s.x, mid, e.x, mid});
        return;
    }
    // With the inlet level with the outlet or above it, the cord goes down, across, up and over.
    // From (100, 200) to (300, 80) the bends are (100, 210), (200, 210), (200, 70) and (300, 70).
    double midx = (s.x + e.x) * 0.5;
    jpatchline_placemidpoints(x, {s.x, s.y + kLineupStep, midx, s.y + kLineupStep, midx,
                                  e.y - kLineupStep, e.x, e.y - kLineupStep});
}

void jpatchline_updateinletnum(t_object *line, t_atom_long redraw) {
    if (line && g_class && object_class(line) == g_class) renumber_inlet(L(line), redraw, nullptr);
}

void jpatchline_updateoutletnum(t_object *line, t_atom_long redraw) {
    if (line && g_class && object_class(line) == g_class) renumber_outlet(L(line), redraw, nullptr);
}

// For use just before an inlet or outlet is unlinked, while the box still lists it. Both ends are
// renumbered, and the one whose list does not hold gone keeps its position. No redraw is
// triggered.
void jpatchline_renumber_without(t_object *line, const void *gone) {
    if (!line || !g_class || object_class(line) != g_class) return;
    renumber_inlet(L(line), 0, gone);
    renumber_outlet(L(line), 0, gone);
}

// For reading only: it creates no side record, and a cord without one gives an empty list.
const std::vector<t_pt> &jpatchline_points(const t_jpatchline *x) {
    return jpatchline_peek(x).midpoints;
}

// For changes: it creates the side record if needed. Call jpatchline_changed after an edit, or the
// path kept for drawing still follows the old points.
std::vector<t_pt> &jpatchline_editpoints(t_jpatchline *x) {
    return jpatchline_more(x).midpoints;
}
