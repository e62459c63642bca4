// the About window: a locked patcher of the version text over the About picture, built in code
// and kept while it is open.
#include "ui/about/sysabout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jfont.h"
#include "vek_jmouse.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_symbol.h"
#include "vek_sysipc.h"
#include "vek_sysmem.h"

namespace {

// Shows one About window at a time through a single object that holds the patcher and can outlive
// it. sysabout_show registers the class once, makes the object if there is none, builds a patcher
// if the object has none, and then makes it visible. The object is attached to its patcher, so
// when the patcher is freed about_notify clears the pointer and the next show builds a fresh one.
// Freeing the object instead takes the patcher with it and clears g_about.
struct t_sysabout {
    t_object ob;
    t_object *patcher;
};

constexpr double kWidth = 545;
constexpr double kHeight = 499;
constexpr const char *kBuild = "1741622";
constexpr const char *kName = "Vek";
constexpr const char *kFont = "Arial";
constexpr double kVersionSize = 11.6;
constexpr double kNameSize = 24;
constexpr double kTextMargin = 8;

t_class *g_class = nullptr;
t_sysabout *g_about = nullptr;

void *about_new() {
    auto *x = static_cast<t_sysabout *>(object_alloc(g_class));
    if (x) x->patcher = nullptr;
    return x;
}

// The pointer is cleared and the object detached before the patcher is freed, so about_notify has
// nothing to match while this free is under way. g_about is reset here, which lets sysabout_free
// do no more than free the object.
void about_free(t_sysabout *x) {
    t_object *p = x->patcher;
    x->patcher = nullptr;
    if (p) {
        object_detach_byptr(x, p);
        object_free(p);
    }
    if (g_about == x) g_about = nullptr;
}

// Relies on the attachment made in build. The sender is compared so that only the free of the
// patcher now held clears the pointer; without this, the next show would send "vis" to a freed
// object.
void *about_notify(t_sysabout *x, t_symbol *, t_symbol *msg, t_object *sender, void *) {
    if (msg == gensym("free") && sender == x->patcher) x->patcher = nullptr;
    return nullptr;
}

void *about_updatecommand(t_sysabout *x, t_symbol *name, t_atom_long *state) {
    return object_updatecommand(&x->ob, name, state);
}

// g_class is set last, so when class_new fails it stays null, sysabout_show gives up, and a later
// show tries again.
void initclass() {
    if (g_class) return;
    t_class *c = class_new("sysabout", as_method(about_new), as_method(about_free),
                           sizeof(t_sysabout), nullptr, 0);
    if (!c) return;
    class_addmethod(c, as_method(about_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(about_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}

// The result is either the symbol's own text or the argument itself, so the caller must not free
// it.
const char *tr(const char *text) {
    t_symbol *s = translation_hooks().gensym_tr(text);
    return s ? s->s_name : text;
}

// The text is split into atoms, so "flags nozoom" reaches the patcher as a window message with two
// arguments. Text that does not parse sends nothing, and the atoms are freed in either case.
void window_message(t_object *patcher, const char *text) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) == 0)
        object_method_typed(patcher, gensym("window"), ac, av, nullptr);
    if (av) sysmem_freeptr(av);
}

// A comment of fixed width fits its width to its text when it is made: the comment boxes here
// leave that to their maker, so the box is given the width of its text in its font.
void fit_width(t_object *box, const char *text, double size) {
    // A null box is accepted, which lets add_comment pass on the result of newobject_sprintf
    // unchecked.
    if (!box) return;
    t_jfont *font =
        jfont_create(kFont, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, size);
    if (!font) return;
    double width = 0;
    double height = 0;
    jfont_text_measure(font, text, &width, &height);
    jfont_destroy(font);
    double rect[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(box, gensym("patching_rect"), 4, rect);
    // Index 2 is the width and index 3 the height. Text measuring 101.3 by 13.2 gives a width of
    // 102 + 8 = 110 and a height of at least 14 + 8 = 22; a box already taller keeps its height.
    rect[2] = std::ceil(width) + kTextMargin;
    rect[3] = std::max(rect[3], std::ceil(height) + kTextMargin);
    object_attr_setdouble_array(box, gensym("patching_rect"), 4, rect);
}

// The text is placed between double quotes in a string that is parsed again, so it must not
// contain a double quote itself. The background has alpha 0, so whatever lies behind the text
// shows through.
t_object *add_comment(t_object *p, const char *text, double top, double size, const char *color) {
    t_object *box = newobject_sprintf(p,
                                      "@vekclass comment @patching_position 5 %g @fixwidth 1 "
                                      "@text \"%s\" @fontname %s @fontsize %g @textcolor %s "
                                      "@bgcolor 1. 1. 1. 0.",
                                      top, text, kFont, size, color);
    fit_width(box, text, size);
    return box;
}

// The version over the About picture; without the picture box the picture's name is not there
// either: the program's name stands above the version, and both go dark on the window's white,
// where the light text would not show.
void add_boxes(t_object *p) {
    const std::string version = sysabout_versiontext();
    if (class_findbyname(gensym("box"), gensym("fpic"))) {
        add_comment(p, version.c_str(), 5, kVersionSize, ".9 .9 .9 1.");
        newobject_sprintf(p, "@vekclass fpic @patching_rect 0. 0. 545 499 @pic vek6about.png "
                             "@autofit 1");
        return;
    }
    add_comment(p, kName, 5, kNameSize, "0. 0. 0. 1.");
    // The version goes one and a half name sizes further down: 5 + 24 * 1.5 = 41.
    add_comment(p, version.c_str(), 5 + kNameSize * 1.5, kVersionSize, "0. 0. 0. 1.");
}

t_object *make_patcher() {
    t_rect screen{0, 0, 0, 0};
    jmonitor_getdisplayrect(0, 0, &screen);
    // 272 and 249 are half of kWidth and kHeight, rounded down, so they must change with them. A
    // 1920 by 1080 display at 0, 0 gives left 960 - 272 = 688 and top 540 - 249 = 291.
    double left = screen.x + screen.width / 2 - 272;
    double top = screen.y + screen.height / 2 - 249;
    char text[256];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"", left,
                  top, kWidth, kHeight);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    t_dictionary *d = dictionary_new();
    // The attributes travel as text, then atoms, then dictionary entries, because the patcher
    // takes its creation arguments as one dictionary.
    if (d && atom_setparse(&ac, &av, text) == 0)
        attr_args_dictionary(d, narrow_clamped<short>(ac), av);
    if (av) sysmem_freeptr(av);
    t_atom holder;
    atom_setobj(&holder, d);
    auto *p = d ? static_cast<t_object *>(
                      object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &holder))
                : nullptr;
    // The dictionary stays this function's to free, and must last until the patcher has been made
    // from it.
    if (d) object_free(d);
    return p;
}

void build(t_sysabout *x) {
    t_object *p = make_patcher();
    if (!p) return;
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("noedit"), 1);
    object_attr_setsym(p, gensym("title"), translation_hooks().gensym_tr("About Vek 6"));
    for (const char *m : {"flags nozoom", "flags nominimize", "flags nogrow", "nomenu", "exec"})
        window_message(p, m);
    // A nonzero result means the patcher could not be attached to as it stands, so it is
    // registered under a unique name and attached again. The attachment is what brings its "free"
    // notification to about_notify.
    if (object_attach_byptr(x, p) != 0) {
        object_register(gensym("nobox"), symbol_unique(), p);
        object_attach_byptr(x, p);
    }
    x->patcher = p;
    add_boxes(p);
}

} // namespace

std::string sysabout_versiontext() {
    t_atom_long word = program_hooks().app_getversionword();
    if (!word) return {};
    char text[128];
    // A word of 0x612 gives 6, 1 and 2, so the text reads "Version 6.1.2 (1741622)". Bits above
    // the lowest twelve are ignored.
    std::snprintf(text, sizeof text, "%s %d.%d.%d (%s)", tr("Version"),
                  static_cast<int>((word >> 8) & 0xF), static_cast<int>((word >> 4) & 0xF),
                  static_cast<int>(word & 0xF), kBuild);
    return text;
}

t_object *sysabout_patcher() {
    return g_about ? g_about->patcher : nullptr;
}

void sysabout_free() {
    if (g_about) object_free(g_about);
}

void sysabout_show() {
    initclass();
    if (!g_class) return;
    if (!g_about) g_about = static_cast<t_sysabout *>(about_new());
    if (!g_about) return;
    if (!g_about->patcher) build(g_about);
    t_object *p = g_about->patcher;
    if (!p) return;
    object_method(p, gensym("vis"));
    auto *view = static_cast<t_object *>(object_attr_getobj(p, gensym("firstview")));
    // The view is asked for after "vis" and may still be null; the window is then shown without an
    // owner being set.
    if (view) object_attr_setobj(view, gensym("owner"), &g_about->ob);
}
