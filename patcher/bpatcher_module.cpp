// patcher box in module mode: the frame, the round ports of its inlets and outlets, the close
// and editor-panel buttons, dragging the module by its title band, and connecting modules by
// dragging from an outlet port to an inlet port whose tags match; the box class
// "module_helper" draws the line of such a drag.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "patcher/bpatcher_internal.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// A port is a 10 by 10 square kept 4 away from the box edge, so a port's centre lies 9 from the
// edge it sits on. Inlets span y 4 to 14, inside the 18 high title band. Outlets span the same
// distance up from the bottom.
constexpr double kPortSide = 10;
constexpr double kPortInset = 4;
constexpr double kTopBand = 18;
constexpr double kSideBand = 6;
// Both buttons use this side. The close button starts 16 from the right edge and the panel button
// 30 from it, which leaves a gap of 2 between them.
constexpr double kButtonSide = 12;
constexpr t_atom_long kHelperFlags = 0xa;

// Indexed by a port's state, for inlets and outlets alike, so the order here must follow the two
// enums below. A dragged outlet and a chosen inlet are both state 2 and share a colour.
const t_jrgba kPortColors[] = {
    {0.75, 0.75, 0.75, 1}, {0.69, 0.69, 0.69, 1}, {0.76, 0.82, 0.57, 1}, {0.68, 0.82, 0.82, 1}};
const t_jrgba kFrameColor = {0.5, 0.5, 0.5, 1};

enum : char { kOutletNormal = 1, kOutletDragged = 2, kOutletHovered = 3 };
enum : char { kInletHidden = 0, kInletMatching = 1, kInletChosen = 2 };

// The box must stay the first member, because the record is cast to and from t_jbox and t_object.
// The view and the module are only borrowed. The line starts at the module's linestart and ends at
// "end", both in patcher coordinates.
struct t_module_helper {
    t_jbox box;
    t_object *view;
    t_bpatcher *module;
    double end[2];
};

// Null until the class is registered. It also serves as the check that an object really is a
// t_module_helper before it is cast to one.
t_class *g_helper = nullptr;

template <typename F> method fn(F f) {
    return as_method(f);
}

t_jbox *jbox_of(t_bpatcher *x) {
    return &x->box;
}

// The box's rectangle as the given view places it, or its patching rectangle when there is no
// view. The gesture code adds its origin to a box-relative pointer to get the pointer in the
// parent's coordinates.
t_rect rect_in(t_bpatcher *x, t_object *view) {
    t_rect r{};
    if (view)
        jbox_get_rect_for_view(bpatcher_self(x), view, &r);
    else
        r = x->box.b_patching_rect;
    return r;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: a port at x 4
// covers 4 up to but not including 14.
bool in_rect(t_pt p, double x, double y, double w, double h) {
    return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h;
}

// Port k of n along one edge of a box width wide.
double port_x(t_atom_long k, t_atom_long n, double width) {
    // The first port is pinned to the left, also when it is the only one, which keeps n - 1 below
    // from being zero.
    if (n <= 1 || k == 0) return kPortInset;
    if (k == n - 1) return width - kPortInset - kPortSide;
    // The ports between are spaced evenly. With width 100 and n = 3, port 0 is at 4, port 2 at 86
    // and port 1 at (100 - 8 - 10) / 2 * 1 + 4 = 45.
    return (width - 2 * kPortInset - kPortSide) / static_cast<double>(n - 1) *
               static_cast<double>(k) +
           kPortInset;
}

// Capped at 16 because the state arrays and the position record hold that many. Further ports are
// neither laid out nor offered as targets, and the spacing uses the capped count.
t_atom_long inlet_count(t_bpatcher *x) {
    return std::min<t_atom_long>(jbox_countinlets(jbox_of(x)), kModulePorts);
}

t_atom_long outlet_count(t_bpatcher *x) {
    return std::min<t_atom_long>(jbox_countoutlets(jbox_of(x)), kModulePorts);
}

bool in_close(t_pt p, double width) {
    return in_rect(p, width - 16, 3, kButtonSide, kButtonSide);
}

bool in_panel(t_pt p, double width) {
    return in_rect(p, width - 30, 3, kButtonSide, kButtonSide);
}

// Takes a box-relative point and uses the same geometry as bpatcher_calcpositions, so what is hit
// is what is drawn. If a narrow box makes ports overlap, the lowest index wins.
t_atom_long outlet_at(t_bpatcher *x, t_pt p, const t_rect &r) {
    const t_atom_long n = outlet_count(x);
    for (t_atom_long k = 0; k < n; ++k)
        if (in_rect(p, port_x(k, n, r.width), r.height - kPortInset - kPortSide, kPortSide,
                    kPortSide))
            return k;
    return -1;
}

void redraw(t_bpatcher *x) {
    jbox_redraw(jbox_of(x));
}

// The class check comes first because modulemode can only be read once the object is known to be a
// t_bpatcher.
bool is_module(t_object *o) {
    return bpatcher_is(o) && reinterpret_cast<t_bpatcher *>(o)->modulemode;
}

// The modules of the box's patcher other than the box, in the patcher's order.
std::vector<t_bpatcher *> other_modules(t_bpatcher *x) {
    std::vector<t_bpatcher *> out;
    if (!x->box.b_patcher) return out;
    for (t_jbox *b : jpatcher_boxes(x->box.b_patcher))
        if (&b->b_ob != bpatcher_self(x) && object_valid(&b->b_ob) && is_module(&b->b_ob))
            out.push_back(reinterpret_cast<t_bpatcher *>(b));
    return out;
}

// Tags.

t_jbox *iobox(t_jpatcher *p, t_symbol *kind, t_atom_long index) {
    // Finds the inner box of class kind whose "getindex" answers index. These indexes count from
    // 1, while ports count from 0, hence the k + 1 in port_tags.
    for (t_jbox *b : jpatcher_boxes(p))
        if (object_classname(&b->b_ob) == kind &&
            reinterpret_cast<t_ptr_int>(object_method(&b->b_ob, JSYM("getindex"))) == index)
            return b;
    return nullptr;
}

void add_tags(t_jbox *tagbox, std::vector<t_symbol *> &tags) {
    // The tags sit on the object inside the box when there is one, otherwise on the box itself.
    t_object *o = tagbox->b_firstin ? tagbox->b_firstin : &tagbox->b_ob;
    t_atom_long n = 0;
    t_atom *v = nullptr;
    if (object_attr_getvalueof(o, JSYM("tags"), &n, &v) != VEK_ERR_NONE) return;
    for (t_atom_long i = 0; i < n; ++i) {
        // Atoms that are not symbols all become one and the same symbol, so together they add at
        // most one entry. Tags already collected, also from another tag object, are not added
        // twice.
        t_symbol *tag = v[i].a_type == ATOM_SYM ? atom_getsym(v + i) : JSYM("");
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    // The attribute call allocated the array because v went in null, so it has to be released
    // here.
    if (v) sysmem_freeptr(v);
}

// Compares the class of the object inside the box, since the box around it can be of a general
// class that says nothing about its content.
bool tag_class(t_jbox *b, const char *a, const char *b2) {
    t_symbol *cls = object_classname(b->b_firstin ? b->b_firstin : &b->b_ob);
    return cls == gensym(a) || cls == gensym(b2);
}

// The tags of outlet k (the "tagout" objects feeding its outlet box) or inlet k (the "tagin"
// objects its inlet box feeds).
std::vector<t_symbol *> port_tags(t_bpatcher *x, bool outlet, t_atom_long k) {
    std::vector<t_symbol *> tags;
    // Without a loaded patcher or a matching port box the list stays empty, and an empty list
    // matches nothing.
    t_jpatcher *p = bpatcher_inner(x);
    if (!p) return tags;
    t_jbox *io = iobox(p, outlet ? JSYM("outlet") : JSYM("inlet"), k + 1);
    if (!io) return tags;
    // Only direct patch lines count. For an outlet the far end is the line's source, for an inlet
    // its destination; a tag object reached through another object is not seen.
    for (t_jpatchline *l : jpatcher_listitems<t_jpatchline>(p->p_lines)) {
        t_jbox *other =
            outlet ? (l->box2 == io ? l->box1 : nullptr) : (l->box1 == io ? l->box2 : nullptr);
        if (other &&
            (outlet ? tag_class(other, "tagout", "tagout~") : tag_class(other, "tagin", "tagin~")))
            add_tags(other, tags);
    }
    return tags;
}

// One shared tag is enough: {a, b} matches {b, c}. A port without tags therefore cannot be joined
// by dragging.
bool tags_match(const std::vector<t_symbol *> &a, const std::vector<t_symbol *> &b) {
    for (t_symbol *s : a)
        if (std::find(b.begin(), b.end(), s) != b.end()) return true;
    return false;
}

bool may_connect(t_bpatcher *source, t_atom_long outlet, const std::vector<t_symbol *> &tags,
                 t_bpatcher *target, t_atom_long inlet) {
    // The patcher's own connection rule is asked first, so the target's tags are gathered only for
    // inlets that could take the line. The source's tags come from the caller, which gathers them
    // once for a whole scan.
    return jbox_canconnect(jbox_of(source), outlet, jbox_of(target), inlet) &&
           tags_match(tags, port_tags(target, false, inlet));
}

// Lights the inlet ports of the other modules that the source outlet may connect to.
void mark_inlets(t_bpatcher *source, t_atom_long outlet, char value, t_bpatcher *chosen,
                 t_atom_long choseninlet) {
    const std::vector<t_symbol *> tags = port_tags(source, true, outlet);
    for (t_bpatcher *m : other_modules(source)) {
        const t_atom_long n = inlet_count(m);
        // Runs over all 16 slots rather than the n in use, so a slot beyond the present inlet
        // count goes back to hidden.
        for (t_atom_long i = 0; i < kModulePorts; ++i) {
            char state = kInletHidden;
            if (i < n && may_connect(source, outlet, tags, m, i))
                state = m == chosen && i == choseninlet ? static_cast<char>(kInletChosen) : value;
            m->module.inletstates[i] = state;
        }
        redraw(m);
    }
}

// Needed at the end of a drag for the source too, since mark_inlets writes only to the other
// modules.
void clear_marks(t_bpatcher *x) {
    for (t_bpatcher *m : other_modules(x)) {
        for (char &s : m->module.inletstates)
            s = kInletHidden;
        redraw(m);
    }
    for (char &s : x->module.inletstates)
        s = kInletHidden;
}

// The nearest matching inlet port to the pointer (patcher coordinates), the first on a tie.
void find_target(t_bpatcher *x, t_object *view, t_pt p) {
    t_bpatcher_module &m = x->module;
    // Cleared first, so that a pointer with nothing to match leaves no target and a release then
    // connects nothing.
    m.targetbox = nullptr;
    m.targetinlet = -1;
    const t_rect own = rect_in(x, view);
    // While the pointer is over the source module there is no target, which lets the user drop a
    // drag by going back to where it began.
    if (!in_rect(p, own.x, own.y, own.width, own.height)) {
        const std::vector<t_symbol *> tags = port_tags(x, true, m.activeoutlet);
        double best = 0;
        for (t_bpatcher *other : other_modules(x)) {
            const t_rect r = rect_in(other, view);
            const t_atom_long n = inlet_count(other);
            for (t_atom_long i = 0; i < n; ++i) {
                if (!may_connect(x, m.activeoutlet, tags, other, i)) continue;
                const double cx = r.x + port_x(i, n, r.width) + kPortSide / 2;
                const double cy = r.y + kPortInset + kPortSide / 2;
                // Distance is the sum of the horizontal and vertical gaps. From (100, 50), a port
                // centred at (103, 54) is 7 away and one at (106, 50) is 6 away, so the second
                // wins. There is no upper limit: a matching port is chosen however far it lies.
                const double d = std::fabs(p.x - cx) + std::fabs(p.y - cy);
                // The test for a missing target accepts the first candidate, so the starting value
                // of best is not compared.
                if (!m.targetbox || d < best) {
                    best = d;
                    m.targetbox = jbox_of(other);
                    m.targetinlet = i;
                }
            }
        }
    }
    // Marks are redone on each step so the old choice falls back to matching. With no target the
    // chosen module is null and the rest stay merely matching.
    mark_inlets(x, m.activeoutlet, kInletMatching, reinterpret_cast<t_bpatcher *>(m.targetbox),
                m.targetinlet);
}

// Builds the line box through the parent patcher, from a dictionary like the one a saved box has.
// It lies at 0, 0 with the size of the view, so its own coordinates coincide with the patcher's.
t_object *make_linebox(t_bpatcher *x, t_object *view) {
    t_jpatcher *parent = x->box.b_patcher;
    if (!parent || !g_helper) return nullptr;
    double rect[4] = {0, 0, 0, 0};
    if (view) object_attr_getdouble_array(view, JSYM("rect"), 4, rect);
    t_dictionary *box = dictionary_new();
    t_dictionary *outer = dictionary_new();
    if (!box || !outer) {
        if (box) object_free(box);
        if (outer) object_free(outer);
        return nullptr;
    }
    t_atom r[4];
    atom_setfloat(r, 0);
    atom_setfloat(r + 1, 0);
    atom_setfloat(r + 2, rect[2]);
    atom_setfloat(r + 3, rect[3]);
    dictionary_appendsym(box, JSYM("vekclass"), JSYM("module_helper"));
    dictionary_appendatoms(box, JSYM("patching_rect"), 4, r);
    // The outer dictionary owns the inner one from here on, so freeing the outer one after the
    // call releases both.
    dictionary_appenddictionary(outer, JSYM("box"), box);
    t_atom a, rv;
    atom_setobj(&a, &outer->d_ob);
    atom_setobj(&rv, nullptr);
    jpatcher_newobject(parent, JSYM("newobject"), 1, &a, &rv);
    object_free(outer);
    auto *helper = static_cast<t_object *>(atom_getobj(&rv));
    // An object of another class is handed back without touching helper fields. The drag code
    // makes the same class check before it casts.
    if (!helper || object_class(helper) != g_helper) return helper;
    auto *h = reinterpret_cast<t_module_helper *>(helper);
    h->view = view;
    h->module = x;
    // The line starts with no length and grows with the first drag step.
    h->end[0] = x->module.linestart[0];
    h->end[1] = x->module.linestart[1];
    object_method(helper, JSYM("bringtofront"));
    return helper;
}

void free_linebox(t_bpatcher *x) {
    // The pointer is cleared before the free, so nothing that runs during the free finds a
    // half-gone line. The box lives in the parent patcher and may already have been removed there,
    // hence the validity check.
    t_object *line = x->module.linebox;
    x->module.linebox = nullptr;
    if (line && object_valid(line)) object_free(line);
}

// The editor panel.

void close_panel(t_bpatcher *x) {
    t_object *popup = x->module.panelpopup;
    x->module.panelpopup = nullptr;
    if (popup && object_valid(popup)) object_free(popup);
}

void open_panel(t_bpatcher *x, t_object *view) {
    t_jpatcher *p = bpatcher_inner(x);
    t_object *panel = x->module.panelbox;
    if (!p || !panel || !view) return;
    const t_rect r = rect_in(x, view);
    // Stays at 0, 0 if the view has no "canvastoscreen". Otherwise the popup hangs below the
    // module: a box whose corner is at screen (300, 200) with height 120 puts it at (300, 320).
    t_atom_long sx = 0, sy = 0;
    if (method m = zgetfn(view, JSYM("canvastoscreen")))
        method_as<void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *)>(m)(
            view, r.x, r.y, &sx, &sy);
    sy += static_cast<t_atom_long>(r.height);
    t_dictionary *options = dictionary_new();
    if (!options) return;
    dictionary_appendlong(options, JSYM("autodismiss"), 0);
    dictionary_appendlong(options, JSYM("followownerview"), 1);
    t_atom border[4];
    atom_setfloat(border, 0.2);
    atom_setfloat(border + 1, 0.2);
    atom_setfloat(border + 2, 0.2);
    atom_setfloat(border + 3, 0);
    dictionary_appendatoms(options, JSYM("bordercolor"), 4, border);
    dictionary_appendfloat(options, JSYM("borderthickness"), 0);
    dictionary_appendfloat(options, JSYM("bordercornersize"), 2);
    dictionary_appendobject(options, JSYM("ownerview"), view);
    t_atom av[3];
    atom_setobj(av, &p->p_ob);
    atom_setsym(av + 1, JSYM("jpopupholder"));
    atom_setobj(av + 2, &options->d_ob);
    auto *popup =
        static_cast<t_object *>(object_new_typed(JSYM("nobox"), JSYM("patcherview"), 3, av));
    dictionary_chuckentry(options, JSYM("ownerview")); // freeing the options would free the view
    object_free(options);
    if (!popup) return;
    t_rect area{};
    // The panel is shown in the mode it is laid out for, and its rectangle in that mode gives both
    // the popup's size and the scroll position, so the window frames just the panel.
    if (object_attr_getchar(panel, JSYM("presentation"))) {
        object_attr_setchar(popup, JSYM("presentation"), 1);
        // Passing &area.x fills the whole rectangle, which relies on t_rect being four doubles in
        // the order x, y, width, height.
        object_attr_getdouble_array(panel, JSYM("presentation_rect"), 4, &area.x);
        object_attr_setlong(&p->p_ob, JSYM("boxanimatetime"), 0);
    } else {
        object_attr_getdouble_array(panel, JSYM("patching_rect"), 4, &area.x);
    }
    double rect[4] = {static_cast<double>(sx), static_cast<double>(sy), area.width, area.height};
    object_attr_setdouble_array(popup, JSYM("rect"), 4, rect);
    object_attr_setchar(popup, JSYM("enablehscroll"), 0);
    object_attr_setchar(popup, JSYM("enablevscroll"), 0);
    object_attr_setchar(popup, JSYM("visible"), 1);
    if (method m = zgetfn(popup, JSYM("scrollto")))
        method_as<void *(*)(t_object *, double, double)>(m)(popup, area.x, area.y);
    x->module.panelpopup = popup;
}

void toggle_panel(t_bpatcher *x, t_object *view) {
    x->module.panelopen = x->module.panelopen ? 0 : 1;
    if (x->module.panelopen)
        open_panel(x, view);
    else
        close_panel(x);
    redraw(x);
}

// The panel is the inner box registered in the patcher's name table as "editorpanel". The fields
// are cleared first, so a patcher without one shows no panel button.
void lookup_panel(t_bpatcher *x) {
    x->module.panelbox = nullptr;
    x->module.haspanel = 0;
    t_jpatcher *p = bpatcher_inner(x);
    t_object *found = nullptr;
    if (p && p->p_nametable &&
        hashtab_lookup(p->p_nametable, JSYM("editorpanel"), &found) == VEK_ERR_NONE && found) {
        x->module.panelbox = found;
        x->module.haspanel = 1;
    }
}

// Gestures.

void button_hover(t_bpatcher *x, t_pt p, double width) {
    // Redraws only when a hover flag flips, as this runs on each pointer move.
    bool changed = false;
    const char close = in_close(p, width) ? 1 : 0;
    if (close != x->module.closehover) x->module.closehover = close, changed = true;
    if (x->module.haspanel) {
        const char panel = in_panel(p, width) ? 1 : 0;
        if (panel != x->module.panelhover) x->module.panelhover = panel, changed = true;
    }
    if (changed) redraw(x);
}

void move_by_title(t_bpatcher *x, t_object *view, t_pt p) {
    const t_rect r = rect_in(x, view);
    // The pointer arrives relative to the box, which itself moves during the drag, so the current
    // origin is added back.
    const t_pt pointer = {r.x + p.x, r.y + p.y};
    t_rect moved = r;
    // New origin = origin at press + pointer travel since the press. Pressed at 105 with the box
    // at 100, and now at 118, the box goes to 113. Measuring from the press keeps rounding from
    // adding up over the steps.
    moved.x = x->module.titleorigin[0] + pointer.x - x->module.titlepointer[0];
    moved.y = x->module.titleorigin[1] + pointer.y - x->module.titlepointer[1];
    if (view)
        jbox_set_rect_for_view(bpatcher_self(x), view, &moved);
    else
        object_attr_setdouble_array(bpatcher_self(x), JSYM("patching_rect"), 4, &moved.x);
}

// A title drag follows the pointer; the release ends it.
bool title_step(t_bpatcher *x, t_object *view, t_pt p, bool release) {
    if (!x->module.titledrag) return false;
    // The release applies its own position too, before the drag flag is dropped.
    move_by_title(x, view, p);
    if (release) x->module.titledrag = 0;
    return true;
}

void *mousemove(t_bpatcher *x, t_object *view, t_pt p) {
    if (!x->modulemode) return nullptr;
    const t_rect r = rect_in(x, view);
    const t_atom_long under = outlet_at(x, p, r);
    t_bpatcher_module &m = x->module;
    // Outside a drag, activeoutlet is the port under the pointer. The old port is reset before the
    // new one is lit, so one outlet at most shows the hover colour.
    if (under != m.activeoutlet) {
        if (m.activeoutlet >= 0) m.outletstates[m.activeoutlet] = kOutletNormal;
        if (under >= 0) m.outletstates[under] = kOutletHovered;
        m.activeoutlet = under;
        redraw(x);
    }
    button_hover(x, p, r.width);
    return nullptr;
}

void *mouseleave(t_bpatcher *x, t_object *, t_pt) {
    if (!x->modulemode) return nullptr;
    t_bpatcher_module &m = x->module;
    bool changed = m.closehover || m.panelhover;
    if (m.activeoutlet >= 0) {
        m.outletstates[m.activeoutlet] = kOutletNormal;
        m.activeoutlet = -1;
        changed = true;
    }
    m.closehover = m.panelhover = 0;
    if (changed) redraw(x);
    return nullptr;
}

// Runs later from the low-priority queue, because the request comes from the box's own mouse
// handler, which must return before the box can go.
void *deferred_free(t_bpatcher *x, t_symbol *, short, t_atom *) {
    object_free(bpatcher_self(x));
    return nullptr;
}

void *calcpositions(t_bpatcher *x, t_bpatcher_positions *out, const t_rect *r) {
    if (out && r) bpatcher_calcpositions(bpatcher_self(x), r, out);
    return nullptr;
}

// "module_helper": draws the line of a port drag.

void *helper_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (!d) return nullptr;
    auto *h = static_cast<t_module_helper *>(object_alloc(g_helper));
    if (!h) return nullptr;
    h->view = nullptr;
    h->module = nullptr;
    h->end[0] = h->end[1] = 0;
    if (jbox_new(&h->box, kHelperFlags, argc, argv) != VEK_ERR_NONE) return h;
    // The helper has no separate object inside it, so the box serves as its own content.
    h->box.b_firstin = &h->box.b_ob;
    attr_dictionary_process(h, d);
    jbox_ready(&h->box);
    return h;
}

void *helper_free(t_module_helper *h) {
    jbox_free(&h->box);
    return nullptr;
}

void *helper_paint(t_module_helper *h, t_object *view) {
    // Only the view in which the drag began shows the line; other views of the same patcher draw
    // nothing.
    if (!h->module || view != h->view) return nullptr;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_move_to(g, h->module->module.linestart[0], h->module->module.linestart[1]);
    jgraphics_line_to(g, h->end[0], h->end[1]);
    jgraphics_stroke(g);
    return nullptr;
}

void *helper_notify(t_module_helper *h, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&h->box, s, msg, sender, data)));
}

} // namespace

bool bpatcher_calcpositions(t_object *box, const t_rect *r, t_bpatcher_positions *out) {
    // When this answers false, out is left untouched. Module mode is not required here, unlike in
    // bpatcher_getbuttons.
    if (!out || !r || !bpatcher_is(box)) return false;
    auto *x = reinterpret_cast<t_bpatcher *>(box);
    *out = {};
    out->topband = static_cast<float>(kTopBand);
    out->sideband = static_cast<float>(kSideBand);
    out->framecolor = kFrameColor;
    out->inletcount = inlet_count(x);
    out->outletcount = outlet_count(x);
    for (t_atom_long k = 0; k < out->inletcount; ++k) {
        // An inlet is reported as shown only while a drag has marked it; outlets are reported as
        // shown at all times. Masking the state with 3 keeps the index within the four colours.
        const char state = x->module.inletstates[k];
        out->inlets[k] = {port_x(k, out->inletcount, r->width),
                          kPortInset,
                          kPortSide,
                          kPortSide,
                          static_cast<char>(state != kInletHidden),
                          kPortColors[state & 3]};
    }
    for (t_atom_long k = 0; k < out->outletcount; ++k) {
        const char state = x->module.outletstates[k];
        out->outlets[k] = {port_x(k, out->outletcount, r->width),
                           r->height - kPortInset - kPortSide,
                           kPortSide,
                           kPortSide,
                           1,
                           kPortColors[state & 3]};
    }
    return true;
}

bool bpatcher_getbuttons(t_object *box, t_bpatcher_buttons *out) {
    if (!out || !is_module(box)) return false;
    const t_bpatcher_module &m = reinterpret_cast<t_bpatcher *>(box)->module;
    *out = {m.haspanel, m.panelopen, m.closehover, m.panelhover};
    return true;
}

// The haspanel and panelbox fields are left to lookup_panel at the end. The drag origins are not
// set, since a press writes them before a drag reads them.
void bpatcher_module_init(t_bpatcher *x) {
    t_bpatcher_module &m = x->module;
    m.linebox = nullptr;
    m.activeoutlet = -1;
    m.titledrag = m.closehover = m.panelhover = m.panelopen = 0;
    m.panelpopup = nullptr;
    m.targetbox = nullptr;
    m.targetinlet = -1;
    for (char &s : m.outletstates)
        s = kOutletNormal;
    for (char &s : m.inletstates)
        s = kInletHidden;
    lookup_panel(x);
}

void bpatcher_module_free(t_bpatcher *x) {
    // The line box holds a plain pointer back to this module and reads it when painting, so it has
    // to go before the module does.
    free_linebox(x);
    close_panel(x);
}

// The panel box and popup belong to the patcher that goes; a new patcher's panel is looked up.
void bpatcher_module_forgetpatcher(t_bpatcher *x) {
    close_panel(x);
    x->module.panelopen = 0;
    x->module.panelbox = nullptr;
    x->module.haspanel = 0;
}

// Call this once the new patcher is in place and marked loaded; before that bpatcher_inner answers
// null and no panel is found.
void bpatcher_module_patcherset(t_bpatcher *x) {
    lookup_panel(x);
}

bool bpatcher_module_mousedown(t_bpatcher *x, t_object *view, t_pt p) {
    t_bpatcher_module &m = x->module;
    const t_rect r = rect_in(x, view);
    // The whole top band is taken, the inlet ports in it included. A press on a button only holds
    // back the title drag; the button acts on release.
    if (p.y < kTopBand) {
        const bool button = in_close(p, r.width) || (m.haspanel && in_panel(p, r.width));
        m.titledrag = button ? 0 : 1;
        if (!button) {
            m.titleorigin[0] = r.x;
            m.titleorigin[1] = r.y;
            m.titlepointer[0] = r.x + p.x;
            m.titlepointer[1] = r.y + p.y;
        }
        return true;
    }
    m.titledrag = 0;
    const t_atom_long k = outlet_at(x, p, r);
    // Below the band and off the outlets the press is not the module's, and false lets the caller
    // handle it.
    if (k < 0) return false;
    if (m.activeoutlet >= 0) m.outletstates[m.activeoutlet] = kOutletNormal;
    m.activeoutlet = k;
    m.outletstates[k] = kOutletDragged;
    // The line starts at the port's centre. For a box at (20, 30) sized 100 by 80, outlet 0 gives
    // x = 20 + 4 + 5 = 29 and y = 30 + 80 - 4 - 10 + 5 = 101.
    m.linestart[0] = r.x + port_x(k, outlet_count(x), r.width) + kPortSide / 2;
    m.linestart[1] = r.y + r.height - kPortInset - kPortSide + kPortSide / 2;
    m.targetbox = nullptr;
    m.targetinlet = -1;
    redraw(x);
    mark_inlets(x, k, kInletMatching, nullptr, -1);
    // Drops a line left from a press whose release never arrived, before its pointer is
    // overwritten.
    free_linebox(x);
    m.linebox = make_linebox(x, view);
    return true;
}

bool bpatcher_module_mousedrag(t_bpatcher *x, t_object *view, t_pt p) {
    if (title_step(x, view, p, false)) return true;
    t_bpatcher_module &m = x->module;
    const t_rect r = rect_in(x, view);
    // A line box is what tells a port drag from other drags. Without one, only the button hover
    // follows the pointer and the event is left to the caller.
    if (m.linebox) {
        const t_pt pointer = {r.x + p.x, r.y + p.y};
        find_target(x, view, pointer);
        if (object_class(m.linebox) == g_helper) {
            auto *h = reinterpret_cast<t_module_helper *>(m.linebox);
            h->end[0] = pointer.x;
            h->end[1] = pointer.y;
            jbox_redraw(&h->box);
        }
        return true;
    }
    button_hover(x, p, r.width);
    return false;
}

bool bpatcher_module_mouseup(t_bpatcher *x, t_object *view, t_pt p) {
    if (title_step(x, view, p, true)) return true;
    t_bpatcher_module &m = x->module;
    const t_rect r = rect_in(x, view);
    if (m.linebox) {
        // The line and the marks go before the connection is made. Resetting the outlet states
        // leaves activeoutlet alone, because it still names the outlet to connect.
        free_linebox(x);
        clear_marks(x);
        for (char &s : m.outletstates)
            s = kOutletNormal;
        t_jbox *target = m.targetbox;
        const t_atom_long inlet = m.targetinlet;
        m.targetbox = nullptr;
        m.targetinlet = -1;
        // Without a target, as when the release falls on the source module, the drag ends with no
        // connection.
        if (target && x->box.b_patcher)
            jpatcher_connectboxes(jbox_of(x), x->box.b_patcher, m.activeoutlet, target, inlet, 0,
                                  false);
        redraw(x);
        return true;
    }
    // The position at release decides, so sliding off the button before letting go cancels it.
    if (in_close(p, r.width)) {
        // Deferred rather than freed here, because the lines below still use the box.
        defer_low(x, fn(deferred_free), nullptr, 0, nullptr);
    } else if (m.closehover) {
        m.closehover = 0;
    }
    if (m.haspanel) {
        if (in_panel(p, r.width))
            toggle_panel(x, view);
        else if (m.panelhover)
            m.panelhover = 0;
    }
    redraw(x);
    return true;
}

// Only hover, leave and the port query become messages here. Press, drag and release are plain
// functions, so that the box's general gesture code can ask the module first and act on the
// answer.
void bpatcher_addmodulemethods(t_class *c) {
    class_addmethod(c, fn(calcpositions), "module_calcpositions", ATOM_CCALL, 0);
    class_addmethod(c, fn(mousemove), "mousemove", ATOM_CCALL, 0);
    class_addmethod(c, fn(mouseleave), "mouseleave", ATOM_CCALL, 0);
}

void bpatcher_module_initclass() {
    // A second call does nothing, so the class is registered once.
    if (g_helper) return;
    t_class *c =
        class_new("module_helper", fn(helper_new), fn(helper_free),
                  static_cast<t_atom_long>(sizeof(t_module_helper)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    // Has the constructor receive the box's dictionary, without which helper_new gives up.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, fn(helper_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, fn(helper_notify), "notify", ATOM_CCALL, 0);
    class_register(JSYM("box"), c);
    // Set last, so make_linebox refuses to build a line until the class is complete and
    // registered.
    g_helper = c;
}
