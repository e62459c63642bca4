// jwind script: the "window" messages a patcher passes to its window (flags, size, title and
// limits queued and applied by "exec", the queries answered through the thispatcher outlet) and
// the same vocabulary written into old text by "savewindow".
#include "runtime/host/atom.h"
#include "ui/window/jwind_internal.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_binbuf.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Must equal the length of pendingflags in t_jwind, since queue_flag checks only against this
// number.
constexpr int kMaxPendingFlags = 20;
constexpr t_atom_long kMinLimit = 50;
constexpr t_atom_long kMaxLimit = 32768;
// Which owner attribute the waiting rectangle is meant for: "rect" or "windowrect". kRectNone
// means that nothing waits.
enum : char { kRectNone = 0, kRectKind = 1, kWindowRectKind = 2 };

t_symbol *S(const char *s) {
    return gensym(s);
}

// Flags wait here until jw_exec applies them and empties the queue. Once 20 are waiting, further
// ones are dropped silently.
void queue_flag(t_jwind *x, t_symbol *flag) {
    if (x->pendingcount < kMaxPendingFlags) x->pendingflags[x->pendingcount++] = flag;
}

// Reading stops at the first atom that is not a symbol: "grow close 1 zoom" queues only grow and
// close.
void *jw_flags(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    for (t_atom_long i = 0; i < argc && argv[i].a_type == ATOM_SYM; ++i)
        queue_flag(x, argv[i].a_value.w_sym);
    return nullptr;
}

template <const char *Flag> void *jw_queue(t_jwind *x, t_symbol *, t_ptr_int, t_atom *) {
    queue_flag(x, S(Flag));
    return nullptr;
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kTitle[] = "title";
constexpr char kNoTitle[] = "notitle";
constexpr char kMenu[] = "menu";
constexpr char kNoMenu[] = "nomenu";

// Zooms or restores the window itself, through the "zoomed" attribute. The flag words "zoom" and
// "nozoom" are different: they set "haszoom". A missing argument counts as 0 and restores.
void *jw_zoom(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    queue_flag(x, S(argc > 0 && atom_getlong(argv) != 0 ? "maximize" : "restore"));
    return nullptr;
}

// Turns left, top, right, bottom into x, y, width, height: 100 50 500 350 is kept as 100 50 400
// 300. Only one rectangle can wait, so a later "size" or "windowrect" replaces an earlier one. Any
// count other than four leaves the waiting one as it was.
void queue_rect(t_jwind *x, t_ptr_int argc, t_atom *argv, char kind) {
    if (argc != 4) return;
    x->pendingrect[0] = argv[0];
    x->pendingrect[1] = argv[1];
    atom_setlong(x->pendingrect + 2, atom_getlong(argv + 2) - atom_getlong(argv));
    atom_setlong(x->pendingrect + 3, atom_getlong(argv + 3) - atom_getlong(argv + 1));
    x->pendingrectkind = kind;
}

void *jw_size(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    queue_rect(x, argc, argv, kRectKind);
    return nullptr;
}

void *jw_windowrect(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    queue_rect(x, argc, argv, kWindowRectKind);
    return nullptr;
}

// Minimum and maximum width and height from the optional atoms, clamped.
struct Limits {
    t_atom_long minw = kMinLimit, minh = kMinLimit, maxw = kMaxLimit, maxh = kMaxLimit;
};

t_atom_long clamp_min(t_atom_long v) {
    return std::clamp(v, kMinLimit, kMaxLimit);
}

// A maximum never falls below its minimum: with a minimum of 200, a maximum of 100 becomes 200.
t_atom_long clamp_max(t_atom_long v, t_atom_long min) {
    v = std::min(v, kMaxLimit);
    return v > min ? v : min;
}

// The minimums are settled first because the maximums are clamped against them. The arguments 300
// 200 100 give a minimum of 300 by 200, a maximum width raised to 300 and the default maximum
// height of 32768.
Limits read_limits(t_ptr_int argc, t_atom *argv) {
    Limits l;
    if (argc > 0) l.minw = clamp_min(atom_getlong(argv));
    if (argc > 1) l.minh = clamp_min(atom_getlong(argv + 1));
    l.maxw = clamp_max(argc > 2 ? atom_getlong(argv + 2) : kMaxLimit, l.minw);
    l.maxh = clamp_max(argc > 3 ? atom_getlong(argv + 3) : kMaxLimit, l.minh);
    return l;
}

// The added width and height turn limits on the content into limits that include the native frame.
void set_limits(t_jwind *x, const Limits &l, int addw, int addh) {
    if (x->window)
        x->window->setPatcherSizeLimits(
            static_cast<int>(l.minw) + addw, static_cast<int>(l.minh) + addh,
            static_cast<int>(l.maxw) + addw, static_cast<int>(l.maxh) + addh);
}

// Takes effect at once, without waiting for "exec". Clearing contentlimits matters for saving:
// write_limits would otherwise go on writing the older "constraincontent" values.
void *jw_constrain(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    std::fill(std::begin(x->contentlimits), std::end(x->contentlimits), 0);
    set_limits(x, read_limits(argc, argv), 0, 0);
    return nullptr;
}

void *jw_constraincontent(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    Limits l = read_limits(argc, argv);
    // Kept without the frame, so that saved text holds the content size itself and the frame is
    // added afresh when the text is read back. They are stored even when there is no window to
    // limit yet.
    x->contentlimits[0] = static_cast<int32_t>(l.minw);
    x->contentlimits[1] = static_cast<int32_t>(l.minh);
    x->contentlimits[2] = static_cast<int32_t>(l.maxw);
    x->contentlimits[3] = static_cast<int32_t>(l.maxh);
    juce::BorderSize<int> frame = x->window ? jwind_framesize(*x->window) : juce::BorderSize<int>();
    set_limits(x, l, frame.getLeftAndRight(), frame.getTopAndBottom());
    return nullptr;
}

// One queued flag through the window's own attributes; anything else is ignored.
struct FlagEffect {
    const char *off;
    const char *on;
    const char *attr;
};

// Adding a row is enough to support a new pair of words, provided that the window object has the
// attribute and neither word is used in another row.
constexpr FlagEffect kFlagEffects[] = {
    {"nogrow", "grow", "hasgrow"},       {"nofloat", "float", "floating"},
    {"notitle", "title", "hastitlebar"}, {"nozoom", "zoom", "haszoom"},
    {"noclose", "close", "hasclose"},    {"nominimize", "minimize", "hasminimize"},
    {"nohud", "hud", "ishud"},           {"nomenu", "menu", "hasmenu"},
    {"restore", "maximize", "zoomed"},
};

void apply_flag(t_jwind *x, t_symbol *flag) {
    for (const FlagEffect &e : kFlagEffects) {
        // gensym gives the same pointer for the same text, so comparing symbols compares the
        // words.
        if (flag != S(e.off) && flag != S(e.on)) continue;
        const t_atom_long on = flag == S(e.on) ? 1 : 0;
        object_attr_setlong(&x->ob, S(e.attr), on);
        // Growing and scrolling go together: "nogrow" also turns both scroll bars off, and "grow"
        // turns them back on.
        if (e.attr == std::string("hasgrow")) {
            object_attr_setlong(&x->ob, S("hashorizscroll"), on);
            object_attr_setlong(&x->ob, S("hasvertscroll"), on);
        }
        return;
    }
}

void apply_pendingrect(t_jwind *x) {
    const char kind = x->pendingrectkind;
    // Cleared before the attribute is set, so an "exec" arriving while the owner reacts does not
    // apply the rectangle a second time. Without an owner the rectangle is discarded rather than
    // kept for later.
    x->pendingrectkind = kRectNone;
    if (kind == kRectNone || !x->owner) return;
    object_attr_setvalueof(x->owner, S(kind == kRectKind ? "rect" : "windowrect"), 4,
                           x->pendingrect);
}

// The rectangle is applied first, then the flags in the order they were queued, so of "grow
// nogrow" the last one wins. The batch around the flags matters because several of them can ask
// for the window to be recreated; endBatch does that once for all of them.
void *jw_exec(t_jwind *x, t_symbol *, t_ptr_int, t_atom *) {
    apply_pendingrect(x);
    if (x->window) x->window->beginBatch();
    for (t_atom_long i = 0; i < x->pendingcount; ++i)
        apply_flag(x, x->pendingflags[i]);
    if (x->window) x->window->endBatch();
    x->pendingcount = 0;
    return nullptr;
}

// The symbol holds the address of an outlet variable, not the outlet itself, hence the double
// pointer. If either is null there is nowhere to answer, and reply drops the message.
t_outlet *reply_outlet() {
    auto *held = reinterpret_cast<t_outlet **>(S("g_thispatcher_out")->s_thing);
    return held ? *held : nullptr;
}

void reply(t_ptr_int argc, t_atom *argv) {
    if (t_outlet *out = reply_outlet())
        outlet_anything(out, S("window"), narrow_clamped<short>(argc), argv);
}

void *jw_gettitle(t_jwind *x, t_symbol *, t_ptr_int, t_atom *) {
    t_atom a;
    // Reads the attribute as it now stands, so a "title" or "notitle" still waiting for "exec"
    // does not show in the answer.
    atom_setsym(&a, S(object_attr_getlong(&x->ob, S("hastitlebar")) ? "title" : "notitle"));
    reply(1, &a);
    return nullptr;
}

// left, top, right, bottom of a rectangle attribute (x, y, width, height) of the owner; false
// when it cannot be read.
bool read_rect(t_object *owner, const char *attr, t_atom *out) {
    // Without an owner the zeros go through as a valid answer. An owner whose attribute does not
    // yield exactly four numbers makes the read fail.
    double r[4] = {};
    if (owner && object_attr_getdouble_array(owner, S(attr), 4, r) != 4) return false;
    atom_setlong(out, static_cast<t_atom_long>(r[0]));
    atom_setlong(out + 1, static_cast<t_atom_long>(r[1]));
    // Position and size are truncated separately before adding, which keeps the whole-number width
    // intact: x 10.7 and width 20.6 give a right edge of 30, not 31.
    atom_setlong(out + 2, static_cast<t_atom_long>(r[0]) + static_cast<t_atom_long>(r[2]));
    atom_setlong(out + 3, static_cast<t_atom_long>(r[1]) + static_cast<t_atom_long>(r[3]));
    return true;
}

// The reply word, then the rectangle; all 0 without an owner.
template <const char *Word, const char *Attr>
void *jw_getrect(t_jwind *x, t_symbol *, t_ptr_int, t_atom *) {
    t_atom a[5];
    atom_setsym(a, S(Word));
    // An unreadable rectangle sends no reply at all, so the asking patcher must not count on one.
    if (read_rect(x->owner, Attr, a + 1)) reply(5, a);
    return nullptr;
}

constexpr char kSize[] = "size";
constexpr char kRectAttr[] = "rect";
constexpr char kWindowRect[] = "windowrect";
constexpr char kVisibleCanvasRect[] = "visiblecanvasrect";

// The style bits that "getflags" reads, in its order.
struct StyleWord {
    int bit;
    const char *on;
    const char *off;
};

// The bit 0x800 is kStyleFloating, which getStyleWord adds; the others are the toolkit's own
// flags. A style of 0x890 reads as grow, close, nozoom, float, nominimize.
constexpr StyleWord kStyleWords[] = {
    {0x10, "grow", "nogrow"},    {0x80, "close", "noclose"},       {0x40, "zoom", "nozoom"},
    {0x800, "float", "nofloat"}, {0x20, "minimize", "nominimize"},
};

void *jw_getflags(t_jwind *x, t_symbol *, t_ptr_int, t_atom *) {
    if (!x->window) return nullptr;
    const int style = x->window->getStyleWord();
    // One atom for the word "flags" and one for each row of kStyleWords; this size and the count
    // given to reply must grow with that table.
    t_atom a[6];
    atom_setsym(a, S("flags"));
    for (size_t i = 0; i < std::size(kStyleWords); ++i)
        atom_setsym(a + 1 + i,
                    S(style & kStyleWords[i].bit ? kStyleWords[i].on : kStyleWords[i].off));
    reply(6, a);
    return nullptr;
}

// Sends the rest of the message to the method named by the first word with "jw_" in front: "window
// size 100 50 500 350" calls jw_size with four numbers. Without a toolkit window nothing is passed
// on, so nothing is queued either.
void *jwind_window(t_jwind *x, t_symbol *, t_ptr_int argc, t_atom *argv) {
    if (argc < 1 || !argv || argv->a_type != ATOM_SYM) {
        error("patcher: window: bad arguments");
        return nullptr;
    }
    if (!x->window) return nullptr;
    const std::string name = std::string("jw_") + argv->a_value.w_sym->s_name;
    typedmess(&x->ob, S(name.c_str()), narrow_clamped<short>(argc - 1), argv + 1);
    return nullptr;
}

// One "r window ..." line of old text.
void write_line(t_binbuf *b, t_symbol *r, std::initializer_list<t_atom> words) {
    std::vector<t_atom> line(2);
    atom_setsym(line.data(), r);
    atom_setsym(line.data() + 1, S("window"));
    line.insert(line.end(), words);
    binbuf_insert(b, nullptr, static_cast<t_atom_long>(line.size()), line.data());
}

t_atom choice(t_jwind *x, const char *attr, const char *on, const char *off) {
    return atom_ofsym(gensym(object_attr_getlong(&x->ob, S(attr)) ? on : off));
}

void write_limits(t_jwind *x, t_binbuf *b, t_symbol *r) {
    const int32_t *c = x->contentlimits;
    // All zeros mean that no content limits were given, since read_limits never yields less than
    // 50. Then the installed constrainer's limits are written, or no line at all if there is none.
    if (c[0] || c[1] || c[2] || c[3]) {
        write_line(b, r,
                   {atom_ofsym(gensym("constraincontent")), atom_oflong(c[0]), atom_oflong(c[1]),
                    atom_oflong(c[2]), atom_oflong(c[3])});
    } else if (juce::ComponentBoundsConstrainer *k = x->window->getConstrainer()) {
        write_line(b, r,
                   {atom_ofsym(gensym("constrain")), atom_oflong(k->getMinimumWidth()),
                    atom_oflong(k->getMinimumHeight()), atom_oflong(k->getMaximumWidth()),
                    atom_oflong(k->getMaximumHeight())});
    }
}

void write_size(t_jwind *x, t_binbuf *b, t_symbol *r) {
    t_atom ltrb[4];
    // The owner is tested separately because read_rect succeeds with zeros when there is none, and
    // an empty rectangle would be saved. The window's own bounds stand in, again as left, top,
    // right, bottom, the form queue_rect expects.
    if (!x->owner || !read_rect(x->owner, "rect", ltrb)) {
        const juce::Rectangle<int> w = x->window->getBounds();
        atom_setlong(ltrb, w.getX());
        atom_setlong(ltrb + 1, w.getY());
        atom_setlong(ltrb + 2, w.getRight());
        atom_setlong(ltrb + 3, w.getBottom());
    }
    write_line(b, r, {atom_ofsym(gensym("size")), ltrb[0], ltrb[1], ltrb[2], ltrb[3]});
}

// Writes the window's state as the messages that bring it back. The "exec" line has to come last,
// because flags, size and title only wait in the queue until it is read; the limits act as soon as
// their line is read. The six flags and the title word together take 7 of the 20 places in the
// queue.
void *jwind_savewindow(t_jwind *x, t_binbuf *b, t_symbol *r) {
    if (!x->window || !b || !r) return nullptr;
    write_line(b, r,
               {atom_ofsym(gensym("flags")), choice(x, "hasgrow", "grow", "nogrow"),
                choice(x, "hasclose", "close", "noclose"), choice(x, "haszoom", "zoom", "nozoom"),
                choice(x, "floating", "float", "nofloat"), choice(x, "hasmenu", "menu", "nomenu"),
                choice(x, "hasminimize", "minimize", "nominimize")});
    write_limits(x, b, r);
    write_size(x, b, r);
    write_line(b, r, {choice(x, "hastitlebar", "title", "notitle")});
    write_line(b, r, {atom_ofsym(gensym("exec"))});
    return nullptr;
}

struct ScriptMethod {
    const char *name;
    method fun;
};

// The "jw_" names are what jwind_window builds, so a sub-command can be reached by a "window"
// message only if it is listed here with that prefix.
const ScriptMethod kScriptMethods[] = {
    {"jw_flags", as_method(jw_flags)},
    {"jw_title", as_method(jw_queue<kTitle>)},
    {"jw_notitle", as_method(jw_queue<kNoTitle>)},
    {"jw_zoom", as_method(jw_zoom)},
    {"jw_menu", as_method(jw_queue<kMenu>)},
    {"jw_nomenu", as_method(jw_queue<kNoMenu>)},
    {"jw_size", as_method(jw_size)},
    {"jw_windowrect", as_method(jw_windowrect)},
    {"jw_constrain", as_method(jw_constrain)},
    {"jw_constraincontent", as_method(jw_constraincontent)},
    {"jw_exec", as_method(jw_exec)},
    {"jw_gettitle", as_method(jw_gettitle)},
    {"jw_getsize", as_method(jw_getrect<kSize, kRectAttr>)},
    {"jw_getwindowrect", as_method(jw_getrect<kWindowRect, kWindowRect>)},
    {"jw_getvisiblecanvasrect", as_method(jw_getrect<kVisibleCanvasRect, kVisibleCanvasRect>)},
    {"jw_getflags", as_method(jw_getflags)},
    {"window", as_method(jwind_window)},
};

} // namespace

void jwind_addscriptmethods(t_class *c) {
    for (const ScriptMethod &m : kScriptMethods)
        class_addmethod(c, m.fun, m.name, ATOM_LISTARGS, 0);
    // Registered apart from the table because it takes a binbuf and a symbol as plain C arguments,
    // not a list of atoms.
    class_addmethod(c, as_method(jwind_savewindow), "savewindow", ATOM_CCALL, 0);
}
