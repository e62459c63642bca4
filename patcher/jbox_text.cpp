// box text: the box's text given to its text field, and the text methods of boxes with a text
// field: font changes, measuring, and widths fitted to the text ("reline", "fontfixwidth",
// "bfixwidth"); boxes with a fixed default size get "bfixwidth" that restores it.
#include <algorithm>
#include <cmath>
#include <string>

#include "patcher/jboxes_internal.h"
#include "runtime/host/atombuf.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/formats/prototype.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_atombuf.h"
#include "vek_attr.h"
#include "vek_critical.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_oldgraphics.h"
#include "vek_preferences.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr double kWidestTrial = 1200;   // "reline" never lays the text out wider
constexpr double kFixWidthNoView = 600; // "bfixwidth" without a view to measure against
constexpr double kViewEdgeGap = 5;
// Used when "reline" gets a line count of 0: a text box 100 wide that takes two lines is measured
// again at 120.
constexpr double kGrowOnlyMeasure = 1.2;

// Accepts only the two rectangle names. Any other symbol returns false and leaves *r untouched, so
// callers must stop there.
bool chosen_rect(t_jbox *b, t_symbol *which, t_rect *r) {
    if (which != JSYM("patching_rect") && which != JSYM("presentation_rect")) return false;
    jbox_rect_for_sym(r, which, b);
    return true;
}

void store(t_jbox *b, t_symbol *which, const t_rect &r) {
    jbox_storerect(b, which, r.x, r.y, r.width, r.height);
}

void textchanged(t_jbox *b) {
    if (b->b_patcher) jpatcher_boxnotify(b, JSYM("textchanged"), b->b_patcher);
}

// Sends to the text field without checking it, so callers must test b_textfield first.
bool has_text(t_jbox *b) {
    const char *t = static_cast<const char *>(object_method(b->b_textfield, JSYM("getptr")));
    return t && *t;
}

// The width "reline" searches for: widths tried 2 apart until the text takes the wanted lines.
void reline_search(t_jbox *b, t_symbol *which, t_rect r, t_atom_long lines, const JboxLayout &now) {
    // Fewer lines need a wider box and more lines a narrower one. From 100 wide with 3 lines,
    // asking for 2 tries 102, 104 and so on.
    const double step = lines < now.lines ? 2 : -2;
    double trial = std::max(now.minwidth, r.width) + step;
    JboxLayout l = now;
    for (;;) {
        // The wanted count may never turn up, since one step can skip it, so leaving the range
        // ends the search. The box then gets its old width back, raised to the minimum width if it
        // was below it.
        if (now.minwidth > trial || trial > kWidestTrial) {
            r.width = jbox_settledwidth(b, std::max(r.width, now.minwidth), r.height);
            break;
        }
        jbox_textlayout(b, trial, r.height, &l);
        if (l.lines == lines) {
            r.width = jbox_settledwidth(b, trial, r.height);
            break;
        }
        trial += step;
    }
    r.height = l.height;
    store(b, which, r);
    textchanged(b);
}

// A count of 0 selects a mode that can only help text that wraps to two lines. Of the paths here,
// only the search sends "textchanged"; the direct stores do not.
void reline(t_jbox *b, t_symbol *which, t_atom_long lines) {
    t_rect r{};
    JboxLayout l{};
    if (!b->b_textfield || !chosen_rect(b, which, &r)) return;
    const bool growonly = lines == 0;
    if (growonly) lines = 1;
    jbox_textlayout(b, r.width, r.height, &l);
    r.height = std::max(r.height, l.minheight);
    // The count already fits, or the layout reports no lines. The box changes only if the layout
    // is wider than it: 112 in a box of 100 is stored, 90 is not.
    if (l.lines == lines || l.lines == 0) {
        if (l.width > r.width)
            store(b, which, {r.x, r.y, jbox_settledwidth(b, l.width, r.height), r.height});
        return;
    }
    if (growonly) {
        if (l.lines != 2) return;
        // The wider layout is stored only when the text no longer takes two lines, and with the
        // width the layout reports, not the trial width.
        jbox_textlayout(b, r.width * kGrowOnlyMeasure, r.height, &l);
        if (l.lines != 2) store(b, which, {r.x, r.y, l.width, r.height});
        return;
    }
    reline_search(b, which, r, lines, l);
}

void *reline_method(t_jbox *b, t_symbol *which, t_atom_long lines) {
    reline(b, which, lines);
    return nullptr;
}

// Either out pointer may be null, and both stay unwritten when there is no text field or the name
// is unknown. Text 80 wide in a box of 100 gives a ratio of 0.8.
void *measuretext(t_jbox *b, t_symbol *which, t_atom_long *lines, double *ratio) {
    t_rect r{};
    JboxLayout l{};
    if (!b->b_textfield || !chosen_rect(b, which, &r)) return nullptr;
    jbox_textlayout(b, r.width, r.height, &l);
    if (lines) *lines = l.lines;
    if (ratio) *ratio = r.width > 0 ? l.width / r.width : 0;
    return nullptr;
}

// Turns the ratio from measuretext back into a box width: with 0.8 and text now 97 wide, 121.25 is
// rounded up to 122. The rectangle is read after reline, which may have stored a new one.
void *fontfixwidth(t_jbox *b, t_symbol *which, t_atom_long lines, double ratio) {
    reline(b, which, lines);
    t_rect r{};
    JboxLayout l{};
    // measuretext reports 0 for a box without width. Stopping here avoids dividing by it, though
    // reline has already run.
    if (ratio == 0 || !b->b_textfield || !chosen_rect(b, which, &r)) return nullptr;
    jbox_textlayout(b, r.width, r.height, &l);
    r.width = std::ceil(l.width / ratio);
    store(b, which, r);
    return nullptr;
}

void *settext(t_jbox *b, const char *text) {
    jbox_settext(b, text);
    return nullptr;
}

void *fontchanged(t_jbox *b) {
    jbox_validaterects(b);
    if (b->b_patcher) jpatcher_boxnotify(b, JSYM("fontchanged"), b->b_patcher);
    jbox_redraw(b);
    return nullptr;
}

// A size of 0 or less keeps the current size, and a number without a font name keeps the current
// font. The refresh in fontchanged runs either way.
void *bfont(t_jbox *b, t_atom_long size, t_atom_long number) {
    t_symbol *name = fontinfo_getname(narrow_wrapped<short>(number));
    if (name && name != JSYM("")) b->b_fontname = name;
    if (size > 0) b->b_fontsize = static_cast<double>(size);
    return fontchanged(b);
}

double fixwidthratio() {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    double ratio = 1.0;
    if (preferences_getatoms("fixwidthratio", &ac, &av) == VEK_ERR_NONE && ac > 0)
        ratio = atom_getfloat(av);
    if (av) sysmem_freeptr(av);
    // A missing, empty, zero or negative preference counts as 1.0, so the fitted width never
    // collapses.
    return ratio > 0 ? ratio : 1.0;
}

// The rectangle "bfixwidth" works on and the view it measures against, from its argument.
t_symbol *fixwidth_target(t_atom_long argc, t_atom *argv, t_object **view) {
    *view = nullptr;
    if (argc < 1 || !argv) return JSYM("patching_rect");
    // A symbol names the rectangle directly and leaves the view null, so fixwidth_max uses its
    // fixed width.
    if (argv->a_type == ATOM_SYM) return atom_getsym(argv);
    *view = static_cast<t_object *>(atom_getobj(argv));
    const bool shows = *view && object_attr_get(*view, JSYM("presentation")) &&
                       object_attr_getlong(*view, JSYM("presentation"));
    return shows ? JSYM("presentation_rect") : JSYM("patching_rect");
}

double fixwidth_max(t_object *view, const t_rect &r) {
    if (!view) return kFixWidthNoView;
    t_rect visible{};
    object_method(view, JSYM("getvisiblecanvasrect"), &visible);
    // The room from the box's left edge to the view's right edge, less the gap: a view showing 0
    // to 800 and a box at 100 give 695.
    return visible.x + visible.width - r.x - kViewEdgeGap;
}

// A box that is not in the presentation and has an empty rectangle there is left alone, rather
// than being given a size.
bool presentation_unset(t_jbox *b, t_symbol *which, const t_rect &r) {
    return which == JSYM("presentation_rect") && !b->b_presentation &&
           (r.width <= 0 || r.height <= 0);
}

void *bfixwidth_text(t_jbox *b, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_object *view = nullptr;
    t_symbol *which = fixwidth_target(argc, argv, &view);
    t_rect r{};
    if (!b->b_textfield || !chosen_rect(b, which, &r) || presentation_unset(b, which, r) ||
        !has_text(b))
        return nullptr;
    JboxLayout l{};
    jbox_textlayout(b, fixwidth_max(view, r), r.height, &l);
    // The ratio scales the larger of the padded text and the width the inlets and outlets need:
    // text 98, minimum 60 and ratio 1.5 give 150.
    r.width = fixwidthratio() * std::max(l.width + 2, jbox_minwidthforiolets(b));
    r.height = std::max(r.height, l.minheight);
    t_atom v[4];
    // Relies on x, y, width and height lying one after another in t_rect as doubles.
    for (int i = 0; i < 4; ++i)
        atom_setfloat(v + i, (&r.x)[i]);
    object_attr_setvalueof(&b->b_ob, which, 4, v);
    textchanged(b);
    return nullptr;
}

// The class's default size: its prototype's (owned by the class) rectangle (a presentation
// rectangle falls back to the patching one, then to "rect").
bool default_size(t_jbox *b, t_symbol *which, double *w, double *h) {
    t_dictionary *proto = dictionary_prototypefromclass(object_class(&b->b_ob));
    if (!proto) return false;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    bool found = false;
    for (t_symbol *key : {which, JSYM("patching_rect"), JSYM("rect")}) {
        // One positive dimension is enough to accept an entry, so the other may come back as 0.
        if (dictionary_getatoms(proto, key, &ac, &av) == VEK_ERR_NONE && ac >= 4 &&
            (atom_getfloat(av + 2) > 0 || atom_getfloat(av + 3) > 0)) {
            *w = atom_getfloat(av + 2);
            *h = atom_getfloat(av + 3);
            found = true;
            break;
        }
        if (which != JSYM("presentation_rect")) break;
    }
    return found;
}

void *bfixwidth_default(t_jbox *b, t_symbol *, t_atom_long argc, t_atom *argv) {
    t_object *view = nullptr;
    t_symbol *which = fixwidth_target(argc, argv, &view);
    double w = 0, h = 0;
    if (!default_size(b, which, &w, &h)) return nullptr;
    t_atom v[2];
    atom_setfloat(v, w);
    atom_setfloat(v + 1, h);
    // Setting the size attribute instead of the whole rectangle means no position has to be
    // supplied.
    t_symbol *size =
        which == JSYM("presentation_rect") ? JSYM("presentation_size") : JSYM("patching_size");
    object_attr_setvalueof(&b->b_ob, size, 2, v);
    return nullptr;
}

} // namespace

std::string jbox_textstring(t_jbox *b) {
    auto **h = reinterpret_cast<t_atombuf **>(b->b_text);
    if (!h || !*h) return {};
    t_handle *out = sysmem_newhandle(0);
    t_ptr_size len = 0;
    std::string text;
    const t_atom_long mode = b->b_newobjtext ? kObjectBoxText : kPlainText;
    if (out && atombuf_totext_flags(*h, out, &len, mode) == 0) text.assign(out->h_data, len);
    if (out) sysmem_freehandle(out);
    return text;
}

// Without a text field the result is the given size, one line and no minimums, so
// jbox_settledwidth returns at once.
void jbox_textlayout(t_jbox *b, double width, double height, JboxLayout *out) {
    *out = {width, height, 1, 0, 0};
    if (!b || !b->b_textfield) return;
    // The width and height to lay out in travel through out as well, so they must be set before
    // this call overwrites them.
    object_method(b->b_textfield, JSYM("getlayoutinfo"), t_ptr_int{1}, &out->width, &out->height,
                  &out->lines, &out->minwidth, &out->minheight);
}

// The scheduler lock covers only the copying of the text. The text field is updated from that copy
// after the lock is released.
void jbox_updatetextfield_safe(t_jbox *b, t_atom_long lock) {
    if (!b || !b->b_text) return;
    t_scheduler *s = lock ? scheduler_fromobject(&b->b_ob) : nullptr;
    if (s) critical_enter(s->s_runlock);
    std::string text = jbox_textstring(b);
    if (s) critical_exit(s->s_runlock);
    jbox_settext(b, text.c_str());
}

void jbox_updatetextfield(t_jbox *b) {
    jbox_updatetextfield_safe(b, 0);
}

// A box given a width it settled at keeps it when it loads again with the line count it saved
// there: loading relines the box to that count and settles the width it finds.
double jbox_settledwidth(t_jbox *b, double width, double height) {
    JboxLayout l{};
    for (;;) {
        // Each pass lays the text out at the width the last one reported, until it fits: 100 may
        // report 104, and 104 is returned once its own layout is no wider. Passing the widest
        // trial also ends the loop.
        jbox_textlayout(b, width, height, &l);
        if (l.width <= width) return width;
        width = l.width;
        if (width > kWidestTrial) return width;
    }
}

void jbox_settext(t_jbox *b, const char *text) {
    if (!b || !b->b_textfield) return;
    object_method(b->b_textfield, JSYM("settext"), text ? text : "");
    if (b->b_useimagebuffer) jbox_redraw(b);
}

// The same "bfixwidth" message fits the text or restores the default size, depending on the text
// field flag. The other methods are added only with that flag.
void jbox_addtextmethods(t_class *c, t_atom_long flags) {
    const bool text = flags & JBOX_CLASS_TEXTFIELD;
    if (flags & JBOX_CLASS_FIXWIDTH)
        class_addmethod(c, as_method(text ? bfixwidth_text : bfixwidth_default), "bfixwidth",
                        ATOM_LISTARGS, 0);
    if (!text) return;
    class_addmethod(c, as_method(reline_method), "reline", ATOM_CCALL, 0);
    class_addmethod(c, as_method(settext), "settext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(bfont), "bfont", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fontchanged), "fontchanged", ATOM_CCALL, 0);
    class_addmethod(c, as_method(measuretext), "measuretext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fontfixwidth), "fontfixwidth", ATOM_CCALL, 0);
}
