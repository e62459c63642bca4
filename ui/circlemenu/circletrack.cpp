// circle track: the box "circletrack", the circle menu as a box drawn by the box drawing calls:
// six segments with fixed titles, three of them opening small fixed menus, a label window for
// the hovered title and a timer that follows the pointer while a menu runs.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "graphics/jmouse.h"
#include "graphics/jpopupmenu.h"
#include "runtime/host/nativecall.h"
#include "ui/circlemenu/circlemenu.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jdesktopui.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_jmouse.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"

namespace {

// Turns pointer messages into a hovered segment, and that segment into a painted arc, a label
// window or a popup menu. Mouse handlers and the timer both end in hover, which stores the segment
// and passes it to show_segment; that shows the label or enters run_menu. Because run_menu keeps
// going until the popup closes, the box's state fields carry decisions across it: hover can ask
// for the running menu to close, and a later pointer move opens the next one. Painting only reads
// this state, so handlers change it first and then request a redraw.
constexpr long kBoxFlags = 327759;
constexpr t_atom_long kClassFlag = 4;
constexpr int kFirstMenu = 3; // segments 0 to 2 have no menu and no label
constexpr int kLabelWidth = 100, kLabelHeight = 18, kLabelGap = 3;
constexpr double kLabelCorner = 5;
constexpr double kLabelGrey = 0.3;
constexpr int kTrackInterval = 50;
constexpr double kPopupFontSize = 11.5;
constexpr double kLabelFontSize = 12.5;
constexpr t_atom_long kLayoutJustification = 33;
constexpr t_atom_long kLayoutFlags = 3;
constexpr t_atom_long kLeftButton = 16;
// One segment's angle in radians: pi / 3, or 60 degrees.
constexpr double kSegment = 3.14159265358979323846 / 3;

struct Segment {
    const char *title;
    const char *items[3];
    double rgb[3];
};
// Indexed directly by segment number. The first three entries leave their items null, so
// build_menu must not be called for them; show_segment returns before that for segments below
// kFirstMenu.
constexpr Segment kSegments[kCircleMenuSegments] = {
    {"foo", {}, {0.9, 0.9, 0.9}},
    {"bar", {}, {0.9, 0.9, 0.9}},
    {"bas", {}, {0.9, 0.9, 0.9}},
    {"Options", {"View Source", "Fix Width", "Collapse"}, {213 / 255.0, 230 / 255.0, 78 / 255.0}},
    {"Modify", {"Use", "Inspect", "Edit"}, {106 / 255.0, 209 / 255.0, 255 / 255.0}},
    {"Messages", {"bang", "int", "list"}, {255 / 255.0, 146 / 255.0, 46 / 255.0}}};

class TrackTimer;

struct t_circletrack {
    // Must stay the first member: the code casts between the box's object pointer and
    // t_circletrack.
    t_jbox b;
    // The segment 0 to 5 last under the pointer, or -1 for none. The int message stores its number
    // unchecked, so both paint routines test the range before indexing kSegments.
    t_atom_long hovered;
    t_jdesktopui *label;
    t_object *labelowner;
    // Nonzero while the wheel is to be painted; at rest the box draws nothing.
    char expanded;
    // Raised for the duration of run_menu. It does not pass 1, since hover won't open a menu while
    // it is set and a click then asks for the label only.
    t_atom_long menusopen;
    t_atom_long thickness;
    double lastw, lasth;
    // The view of the last opened menu, kept because a timer callback has no view argument.
    t_object *view;
    // Set when hovering has closed a running menu, so that the next move over a menu segment opens
    // that segment's menu without a click.
    char pendingreopen;
    // Nonzero while the pointer is over the box, as told by the mouse messages or by track.
    char tracking;
    TrackTimer *timer;
};

struct t_trackowner {
    t_object ob;
    t_circletrack *track;
    t_atom_long kind;
};

t_class *g_class = nullptr;
t_class *g_ownerclass = nullptr;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Needs a segment from 0 to 5; the index is not checked here.
t_jrgba colour_of(t_atom_long s) {
    const double *c = kSegments[s].rgb;
    return {c[0], c[1], c[2], 1.0};
}

void track(t_circletrack *x);

class TrackTimer : public juce::Timer {
  public:
    explicit TrackTimer(t_circletrack *t) : owner(t) {}
    void timerCallback() override { track(owner); }

  private:
    t_circletrack *owner;
};

// Without a view the result is an all-zero rectangle.
t_rect rect_of(t_circletrack *x, t_object *view) {
    t_rect r{};
    if (view) jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    return r;
}

// Takes a point relative to the box's corner and measures it from the centre of the band that
// track_paint strokes. In a 100 x 80 box with thickness 8 the centre is (46 + 4, 36 + 4) = (50,
// 40), so the point (80, 20) gives the offsets (30, -20).
t_atom_long segment_at(t_circletrack *x, t_object *view, t_pt p) {
    const t_rect r = rect_of(x, view);
    const double t = static_cast<double>(x->thickness);
    const double half = static_cast<double>(x->thickness / 2);
    const double cx = (r.width - t) * 0.5 + half, cy = (r.height - t) * 0.5 + half;
    return circlemenu_segmentat(static_cast<int>(std::lround(p.x - cx)),
                                static_cast<int>(std::lround(p.y - cy)));
}

void hide_label(t_circletrack *x) {
    jdesktopui_setvisible(x->label, 0);
}

t_jpopupmenu *build_menu(t_atom_long s) {
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setcolors(menu, {0.88, 0.88, 0.88, 1}, {0.3, 0.3, 0.3, 1}, {1, 1, 1, 1},
                         {0.4, 0.4, 0.4, 1});
    t_jfont *font = jfont_create("Arial", 0, 1, kPopupFontSize);
    jpopupmenu_setfont(menu, font);
    jfont_destroy(font);
    const t_jrgba header = colour_of(s);
    jpopupmenu_setheadercolor(menu, &header);
    jpopupmenu_addheader(menu, kSegments[s].title);
    // Item ids are 1 to 3, one above the array index.
    for (t_atom_long i = 0; i < 3; ++i)
        jpopupmenu_additem(menu, i + 1, kSegments[s].items[i], nullptr, 0, 0, nullptr);
    return menu;
}

// Runs the hovered segment's menu to its end; sx and sy are the box's corner on the screen. The
// count goes up before the popup and down after it, so messages and timer callbacks arriving in
// between know that a menu is running.
void run_menu(t_circletrack *x, t_object *view, const t_rect &r, t_atom_long sx, t_atom_long sy) {
    hide_label(x);
    ++x->menusopen;
    x->view = view;
    t_jpopupmenu *menu = build_menu(x->hovered);
    const double h = r.height;
    // For a box 80 high at screen position (200, 300), segment 4 opens at (180, 375), segment 3 at
    // (205, 415) and segment 5 at (180, 330).
    double px = static_cast<double>(sx) - 20, py = static_cast<double>(sy) + 35 + h * 0.5;
    if (x->hovered == 3) {
        px = static_cast<double>(sx) + 5;
        py = static_cast<double>(sy) + h + 35;
    } else if (x->hovered == 5) {
        py = static_cast<double>(sy) + 30;
    }
    x->timer->startTimer(kTrackInterval);
    // Cleared before the popup starts, because hovering during this menu may set it again and that
    // request has to survive until the menu has closed.
    x->pendingreopen = 0;
    jpopupmenu_popup_centered(menu, px, py); // the chosen item is not used
    x->timer->stopTimer();
    --x->menusopen;
    jpopupmenu_destroy(menu);
    // With the pointer still over the box the wheel stays painted. Otherwise leave was cut short
    // by the open menu, and the wheel is collapsed here instead.
    if (x->tracking) return;
    x->expanded = 0;
    jbox_redraw(&x->b);
}

void show_segment(t_circletrack *x, t_object *view, bool open, bool fromhover) {
    // A new segment under the pointer cannot open its menu inside the running one. The first such
    // change closes the menu and notes the reopening; further changes before run_menu returns have
    // nothing more to do.
    if (fromhover && x->menusopen) {
        if (!x->pendingreopen) {
            jpopupmenu_closeall();
            x->pendingreopen = 1;
        }
        return;
    }
    // A pending reopening is left set here, so crossing segments 0 to 2 still leads to a menu on
    // reaching segment 3, 4 or 5.
    if (x->hovered < kFirstMenu) {
        hide_label(x);
        return;
    }
    const t_rect r = rect_of(x, view);
    t_atom_long sx = 0, sy = 0;
    jmouse_canvastoscreen(view, r.x, r.y, &sx, &sy);
    if (open) {
        run_menu(x, view, r, sx, sy);
        return;
    }
    // Centres the label under the box: for a 100 x 80 box at (200, 300) its corner is (200, 383).
    jdesktopui_setrect(x->label,
                       {static_cast<double>(sx) + r.width * 0.5 - kLabelWidth / 2.0,
                        static_cast<double>(sy) + r.height + kLabelGap, kLabelWidth, kLabelHeight});
    jdesktopui_setvisible(x->label, 1);
    jdesktopui_redraw(x->label);
}

void hover(t_circletrack *x, t_object *view, t_pt p, bool button) {
    const t_atom_long s = segment_at(x, view, p);
    // An unchanged segment normally needs no work. The exception is a pending reopening once the
    // old menu is gone: the segment was already stored while that menu ran, so the comparison
    // alone would keep the new menu from opening.
    if (s == x->hovered && !(x->pendingreopen && !x->menusopen)) return;
    x->hovered = s;
    show_segment(x, view, button || x->pendingreopen, true);
    jbox_redraw(&x->b);
}

void enter(t_circletrack *x) {
    x->tracking = 1;
    x->expanded = 1;
    jbox_redraw(&x->b);
}

void leave(t_circletrack *x) {
    x->tracking = 0;
    // While a menu runs, only the tracking mark is dropped; run_menu reads it after the popup
    // closes and does the collapsing.
    if (x->menusopen) return;
    hide_label(x);
    x->expanded = 0;
    x->hovered = -1;
    x->pendingreopen = 0;
    jbox_redraw(&x->b);
}

// While a menu runs the box gets no mouse messages: the timer looks where the pointer is.
void track(t_circletrack *x) {
    t_object *view = x->view;
    t_atom_long mx = 0, my = 0;
    jmouse_getposition_global(&mx, &my);
    if (!view || jmouse_getboxunder() != &x->b.b_ob) {
        if (x->tracking) leave(x);
        return;
    }
    double cx = 0, cy = 0;
    object_method(view, S("screentocanvas"), mx, my, &cx, &cy);
    const t_rect r = rect_of(x, view);
    if (!x->tracking) enter(x);
    // Canvas coordinates become box-relative, as segment_at expects.
    hover(x, view, {cx - r.x, cy - r.y}, false);
}

// The box's messages.

void *track_paint(t_circletrack *x, t_object *view) {
    if (!x->expanded && !x->menusopen) return nullptr;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g) return nullptr;
    const t_rect r = rect_of(x, view);
    const double t = static_cast<double>(x->thickness);
    const double half = static_cast<double>(x->thickness / 2);
    x->lastw = r.width;
    x->lasth = r.height;
    const t_jrgba band = {0.5, 0.5, 0.5, 0.6};
    jgraphics_set_source_jrgba(g, &band);
    jgraphics_set_line_width(g, t);
    // Inset by half the line width so the stroke stays inside the box: at thickness 8 and width
    // 100 the oval runs from 4 to 96 and its stroke from 0 to 100.
    jgraphics_oval(g, half, half, r.width - t, r.height - t);
    jgraphics_stroke(g);
    if (x->hovered < 0 || x->hovered >= kCircleMenuSegments) return nullptr;
    // The two additions below cancel part of this offset, so the arc spans (hovered - 1) * 60 to
    // hovered * 60 degrees; segment 3 gets 120 to 180.
    const double a = static_cast<double>(x->hovered) * kSegment - kSegment * 1.5;
    jgraphics_new_path(g);
    jgraphics_ovalarc(g, (r.width - t) * 0.5 + half, (r.height - t) * 0.5 + half,
                      (r.width - t) * 0.5, (r.height - t) * 0.5, a + kSegment / 2,
                      a + kSegment * 1.5);
    const t_jrgba c = colour_of(x->hovered);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_stroke(g);
    return nullptr;
}

void *track_mouseenter(t_circletrack *x, t_object *, t_pt, t_atom_long) {
    enter(x);
    return nullptr;
}

void *track_mouseleave(t_circletrack *x, t_object *, t_pt, t_atom_long) {
    leave(x);
    return nullptr;
}

void *track_mousemove(t_circletrack *x, t_object *view, t_pt pt, t_atom_long mods) {
    hover(x, view, pt, (mods & kLeftButton) != 0);
    return nullptr;
}

void *track_mousedown(t_circletrack *x, t_object *view, t_pt pt, t_atom_long) {
    const t_atom_long s = segment_at(x, view, pt);
    if (s != x->hovered) {
        x->hovered = s;
        // Requested before show_segment, which may not return until a menu has closed.
        jbox_redraw(&x->b);
    }
    // A click opens the menu at once; with one already running it only updates the label.
    show_segment(x, view, !x->menusopen, false);
    return nullptr;
}

void *track_mouseup(t_circletrack *x, t_object *, t_pt, t_atom_long) {
    if (x->menusopen || x->tracking) return nullptr;
    x->expanded = 0;
    jbox_redraw(&x->b);
    return nullptr;
}

void *track_int(t_circletrack *x, t_atom_long n) {
    x->hovered = n;
    jbox_redraw(&x->b);
    return nullptr;
}

void *track_assist(t_circletrack *, void *, t_atom_long, t_atom_long, char *text) {
    if (text) std::snprintf(text, 256, "%s", "Messages in");
    return nullptr;
}

// The label window's owner.

void *owner_paint(t_trackowner *x, t_jdesktopui *dui) {
    t_circletrack *t = x->track;
    if (x->kind != 0 || !t || t->hovered < kFirstMenu || t->hovered >= kCircleMenuSegments)
        return nullptr;
    t_jgraphics *g = jdesktopui_get_jgraphics(dui);
    if (!g) return nullptr;
    t_rect r{};
    jdesktopui_getrect(dui, &r);
    const t_jrgba grey = {kLabelGrey, kLabelGrey, kLabelGrey, 1};
    jgraphics_set_source_jrgba(g, &grey);
    jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, kLabelCorner, kLabelCorner);
    jgraphics_fill(g);
    t_jfont *font = jfont_create("Arial", 0, 1, kLabelFontSize);
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_set(layout, kSegments[t->hovered].title, font, 4, 0, r.width - 4, r.height,
                    kLayoutJustification, kLayoutFlags);
    const t_jrgba c = colour_of(t->hovered);
    jtextlayout_settextcolor(layout, &c);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    return nullptr;
}

void *owner_track(t_trackowner *x) {
    if (x->track) track(x->track);
    return nullptr;
}

void *track_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_circletrack *>(object_alloc(g_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // These defaults precede the dictionary's attributes, so a stored thickness replaces the 8.
    x->hovered = -1;
    x->thickness = 8;
    auto *owner = static_cast<t_trackowner *>(object_alloc(g_ownerclass));
    if (owner) owner->track = x;
    x->labelowner = owner ? &owner->ob : nullptr;
    x->label = owner ? jdesktopui_new(&owner->ob, 0, {100, 100, 100, 100}) : nullptr;
    x->timer = new TrackTimer(x);
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (d) attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void track_free(t_circletrack *x) {
    // The timer goes first, since its callback uses the box, and the label window goes before the
    // owner it was created with.
    delete x->timer;
    jdesktopui_destroy(x->label);
    if (x->labelowner) object_free(x->labelowner);
    jbox_free(&x->b);
}

void define_owner() {
    t_class *c =
        class_new("circletrack_dui_owner", nullptr, nullptr, sizeof(t_trackowner), nullptr, 0);
    class_addmethod(c, as_method(owner_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, as_method(owner_track), "track", ATOM_CCALL, 0);
    g_ownerclass = c; // reached through its class record, not registered by name
}

void define_box() {
    t_class *c = class_new("circletrack", as_method(track_new), as_method(track_free),
                           sizeof(t_circletrack), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY | kClassFlag;
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(track_paint), "paint", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_mouseenter), "mouseenter", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_mouseleave), "mouseleave", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_mousemove), "mousemove", ATOM_CCALL, 0);
    // Dragging shares the move handler, whose button test lets a held left button open the menu of
    // each newly entered menu segment.
    class_addmethod(c, as_method(track_mousemove), "mousedrag", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_mousedown), "mousedown", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_mouseup), "mouseup", ATOM_CCALL, 0);
    class_addmethod(c, as_method(track_int), "int", ATOM_LONG, 0);
    class_addmethod(c, as_method(track_assist), "assist", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("thickness", S("long"), 0, nullptr, nullptr,
                                     offsetof(t_circletrack, thickness)));
    class_attr_addattr_parse(c, "thickness", "default", S("long"), 0, "8");
    class_attr_addattr_parse(c, "patching_rect", "default", S("float64"), 0, "0. 0. 100. 80.");
    class_register(S("box"), c);
    g_class = c;
}

} // namespace

void circletrack_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The owner class comes first because track_new allocates from it as soon as a box is
        // made.
        define_owner();
        define_box();
    });
}

// Gives -1 for null or a box of another class, the same value as for no hovered segment.
t_atom_long circletrack_hovered(t_object *box) {
    return box && object_class(box) == g_class ? reinterpret_cast<t_circletrack *>(box)->hovered
                                               : -1;
}
