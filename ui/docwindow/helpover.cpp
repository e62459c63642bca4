// helpover: hover help for an operator: the content patcher of bubble, text and information
// button, the popup shown centred under the owner's box, the reference opened from the link or
// the button, and the bubble box "helpoverui" that paints the speech bubble.
#include "ui/docwindow/helpover.h"

#include "ui/docwindow/docwindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"
#include "vek_jpatcher.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_qelem.h"
#include "vek_symbol.h"
#include "ui/window/toolpatcher.h"

namespace {

// Both class pointers are set by helpover_defineclasses and read by the constructors to allocate.
// This one also serves as the "already registered" mark that helpover_initclass tests.
t_class *g_helpover_class = nullptr;
t_class *g_helpoverui_class = nullptr;

constexpr t_atom_long kHelpoverUiBoxFlags = 558;
// Both rectangles are x, y, width, height in the content patcher. The information letter's box
// sits one unit right of the button and two above it, overlapping it.
constexpr double kHelpoverButtonRect[4] = {182, 20, 13, 13};
constexpr double kHelpoverInfoRect[4] = {183, 18, 13, 13};
constexpr double kHelpoverCorner = 7;
// The gradient's stops: offset and grey level, opaque.
constexpr double kHelpoverStops[4][2] = {{0, 0.47}, {0.45, 0.36}, {0.55, 0.26}, {1.0, 0.16}};
constexpr double kHelpoverOutline = 0.25;

// Adds no fields to the box. The jbox must stay the first member, because box code treats a
// pointer to this struct as a pointer to a t_jbox.
struct t_helpoverui {
    t_jbox b;
};

t_symbol *helpover_sym(const char *s) {
    return gensym(s);
}

// The application object is whatever is bound to the symbol "vek". It is null when nothing is
// bound, so callers check it first.
t_object *helpover_app() {
    return static_cast<t_object *>(helpover_sym("vek")->s_thing);
}

// Falls back to Arial when there is no application object, no font symbol or an empty name.
// helpover_build measures with this name and helpover_maketext displays with it, so the line count
// fits the font shown.
std::string helpover_fontname() {
    t_object *app = helpover_app();
    t_symbol *font = app ? object_attr_getsym(app, helpover_sym("system_fontname")) : nullptr;
    return font && font->s_name[0] ? font->s_name : "Arial";
}

// The name goes into an attribute string that is split at blanks, so Times New Roman must become
// "Times New Roman" in quotes to stay one value, while Arial passes unchanged.
std::string helpover_quoted(const std::string &name) {
    return name.find_first_of(" \t") == std::string::npos ? name : "\"" + name + "\"";
}

// Makes x a client of o, so that o's notifications arrive in helpover_notify. A null object is
// skipped.
void helpover_attach(t_helpover *x, t_object *o) {
    if (o) object_attach_byptr_register(x, o, helpover_sym("nobox"));
}

// The validity test covers an object that was freed before x let go of it.
void helpover_detach(t_helpover *x, t_object *o) {
    if (o && object_valid(o)) object_detach_byptr(x, o);
}

void helpover_front(t_helpover *, t_object *box) {
    if (box) object_method(box, helpover_sym("bringtofront"));
}

// The size given here is provisional, since helpover_build sets the real rectangle once the text
// is measured. On false, helpover_new skips the build and helpover_vis later does nothing.
bool helpover_makepatcher(t_helpover *x) {
    t_dictionary *d = dictionary_sprintf("@defrect 0 0 1000 1000 @bgcolor 1. 1. 1. 0. "
                                         "@presentation 0 @boxfadetime 0 @toolbarid \"\"");
    x->patcher = toolpatcher_new(d, false);
    return x->patcher != nullptr;
}

void helpover_maketext(t_helpover *x, double height) {
    const std::string font = helpover_quoted(helpover_fontname());
    x->markup = newobject_sprintf(
        x->patcher,
        "@vekclass markup @patching_rect %.2f %.2f %.2f %.2f @border 8 @fontname %s "
        "@fontsize 11",
        0.0, kHelpoverArrowHeight, kHelpoverWidth, height - kHelpoverArrowHeight, font.c_str());
    if (!x->markup) return;
    helpover_front(x, x->markup);
    // snprintf keeps at most 4095 characters plus the terminator, so a longer description loses
    // its end.
    char text[4096];
    std::snprintf(text, sizeof text, "<a href=\"doc\" title=\"%s\">%s</a><br />%s<br />",
                  "Open Operator Documentation", x->name->s_name, x->description->c_str());
    object_method(x->markup, helpover_sym("prepend2"), text);
    object_attr_setobj(x->markup, helpover_sym("listener"), &x->ob);
    // The message name must match the "linkaction" method registered in helpover_defineclasses,
    // which is how a click on the link reaches helpover_openreference.
    object_attr_setsym(x->markup, helpover_sym("listenermessage"), helpover_sym("linkaction"));
    for (const auto &[attr, value] :
         {std::pair{"textcolor", "1. 1. 1. 1."}, std::pair{"linkcolor", ".43 .82 1. 1."},
          std::pair{"linkunderline", "0"}, std::pair{"linkbold", "1"}})
        object_attr_setparse(x->markup, helpover_sym(attr), value);
}

void helpover_makebutton(t_helpover *x) {
    x->button =
        newobject_sprintf(x->patcher,
                          "@vekclass rova.button @patching_rect %.2f %.2f %.2f %.2f @hint \"%s\" "
                          "@activebgcolor .62 .66 .74 1.",
                          kHelpoverButtonRect[0], kHelpoverButtonRect[1], kHelpoverButtonRect[2],
                          kHelpoverButtonRect[3], "Open Zif Documentation");
    if (!x->button) return; // a plug-in's class: without it the link still opens the reference
    t_object *info = newobject_sprintf(
        x->patcher,
        "@vekclass comment @patching_rect %.2f %.2f %.2f %.2f @fontname \"Times New "
        "Roman bold italic\" @fontsize 10 @textcolor 1. 1. 1. 1. @text i",
        kHelpoverInfoRect[0], kHelpoverInfoRect[1], kHelpoverInfoRect[2], kHelpoverInfoRect[3]);
    // The order matters: the button is raised first and the letter after it, so the letter ends up
    // on top of the button.
    helpover_front(x, x->button);
    helpover_front(x, info);
    // Attaching is what brings the button's "modified" notification to helpover_notify, which
    // opens the reference.
    helpover_attach(x, x->button);
}

// Works from the text outwards: the measured line count gives the height, and the height sizes the
// patcher, the bubble and the markup box. The bubble is made first, and the text and button are
// then raised above it.
void helpover_build(t_helpover *x) {
    double fontheight = 0;
    const t_atom_long lines =
        helpover_measure(*x->description, helpover_fontname().c_str(), &fontheight);
    const double height = helpover_height(lines, fontheight);
    t_rect r{0, 0, kHelpoverWidth, height};
    jpatcher_set_rect(x->patcher, &r);
    newobject_sprintf(x->patcher, "@vekclass helpoverui @patching_rect %.2f %.2f %.2f %.2f", 0.0,
                      0.0, kHelpoverWidth, height);
    helpover_maketext(x, height);
    helpover_makebutton(x);
    helpover_attach(x, x->patcher);
}

// Returns an object even if its patcher could not be made; such an object shows nothing. Null
// names become the empty symbol and a null description an empty string, so later code can read
// them unchecked.
void *helpover_new(t_object *ownerview, t_symbol *extra, t_object *owner, t_symbol *name,
                   const char *description) {
    auto *x = static_cast<t_helpover *>(object_alloc(g_helpover_class));
    if (!x) return nullptr;
    x->ownerview = ownerview;
    x->extra = extra ? extra : helpover_sym("");
    x->owner = owner;
    x->name = name ? name : helpover_sym("");
    x->domain = helpover_sym("common");
    // x owns this copy, which helpover_free deletes. It must exist before helpover_build, which
    // measures it and puts it in the markup.
    x->description = new std::string(description ? description : "");
    helpover_attach(x, owner);
    if (helpover_makepatcher(x)) helpover_build(x);
    return x;
}

void *helpover_free(t_helpover *x) {
    // Detaching comes before any freeing. Otherwise freeing the patcher would send its "free"
    // notification back to helpover_notify, which would free x a second time.
    helpover_detach(x, x->owner);
    helpover_detach(x, x->button);
    helpover_detach(x, x->patcher);
    if (x->popup && object_valid(x->popup)) object_free(x->popup);
    if (x->patcher) object_free(x->patcher);
    delete x->description;
    return nullptr;
}

void *helpover_freenow(t_helpover *x) {
    object_free(x);
    return nullptr;
}

// Queues the free at low priority, so the method that asks for it, and whoever called that method,
// can finish while x still exists.
void helpover_freelater(t_helpover *x) {
    defer_low(x, as_method(helpover_freenow), nullptr, 0, nullptr);
}

void *helpover_showdoc_call(t_object *app, t_symbol *s, short argc, t_atom *argv) {
    object_method_typed(app, s, argc, argv, nullptr);
    return nullptr;
}

// Shared by the link and the button. The help goes away even when there is no application object.
// x->domain can still be read after the first call because the free is only queued, and the
// "showdoc" call is queued on the application, so it doesn't depend on x.
void *helpover_openreference(t_helpover *x) {
    helpover_freelater(x);
    t_object *app = helpover_app();
    if (!app) return nullptr;
    t_atom file;
    atom_setsym(&file, helpover_sym(helpover_referencefile(x->domain)));
    defer_low(app, as_method(helpover_showdoc_call), helpover_sym("showdoc"), 1, &file);
    return nullptr;
}

void *helpover_linkaction(t_helpover *x, t_atom_long, t_atom *) {
    return helpover_openreference(x);
}

// Picks the rectangle for the mode the owner's view is in; without a view it is the patching one.
// Without an owner the result is all zeros.
t_rect helpover_ownerrect(t_helpover *x) {
    t_rect r{};
    const bool presentation =
        x->ownerview && object_attr_getlong(x->ownerview, helpover_sym("presentation")) != 0;
    if (x->owner)
        object_attr_get_rect(
            x->owner, helpover_sym(presentation ? "presentation_rect" : "patching_rect"), &r);
    return r;
}

// Moves the content patcher's rectangle to the screen point centred under the owner.
void helpover_place(t_helpover *x) {
    const t_rect owner = helpover_ownerrect(x);
    t_rect r{};
    jpatcher_get_rect(x->patcher, &r);
    // Centring example: an owner at x 100 with width 60 has its middle at 130, so a popup 200 wide
    // starts at 130 - 100 = 30.
    const double cx = owner.x + owner.width * 0.5 - r.width * 0.5;
    const double cy = owner.y + owner.height + kHelpoverGap;
    // These truncated canvas coordinates remain the result when there is no owner view or it has
    // no "canvastoscreen" method.
    t_atom_long sx = static_cast<t_atom_long>(cx), sy = static_cast<t_atom_long>(cy);
    using convert_fn = void *(*)(t_object *, double, double, t_atom_long *, t_atom_long *);
    if (method m = x->ownerview ? zgetfn(x->ownerview, helpover_sym("canvastoscreen")) : nullptr)
        method_as<convert_fn>(m)(x->ownerview, cx, cy, &sx, &sy);
    r.x = static_cast<double>(sx);
    r.y = static_cast<double>(sy);
    jpatcher_set_rect(x->patcher, &r);
}

// Any popup still open is freed first, so x has at most one. The patcher is placed before the view
// on it is created.
void *helpover_vis(t_helpover *x) {
    if (!x->patcher) return nullptr;
    if (x->popup && object_valid(x->popup)) object_free(x->popup);
    t_dictionary *d = dictionary_sprintf("@autodismiss 1 @followownerview 1 @borderthickness 0. "
                                         "@bordercornersize 2. @candragbackground 0");
    if (!d) return nullptr;
    dictionary_appendobject(d, helpover_sym("ownerview"), x->ownerview);
    helpover_place(x);
    t_atom av[3];
    atom_setobj(av, x->patcher);
    atom_setsym(av + 1, helpover_sym("jpopupholder"));
    atom_setobj(av + 2, d);
    x->popup = static_cast<t_object *>(
        object_new_typed(helpover_sym("nobox"), helpover_sym("patcherview"), 3, av));
    dictionary_chuckentry(d, helpover_sym("ownerview")); // freeing the options would free the view
    object_free(d);
    if (!x->popup) return nullptr;
    object_attr_setobj(x->popup, helpover_sym("owner"), &x->ob);
    object_attr_setlong(x->popup, helpover_sym("visible"), 1);
    return nullptr;
}

// The method returns a pointer, so the answer travels as 1 or 0 in pointer size.
void *helpover_isvisible(t_helpover *x) {
    const bool shown = x->popup && object_valid(x->popup) &&
                       object_attr_getlong(x->popup, helpover_sym("visible")) != 0;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(shown ? 1 : 0));
}

// The pointer is cleared first so that helpover_free won't free the popup as well. x itself goes
// later, as this call is still running on it.
void *helpover_viewgone(t_helpover *x) {
    x->popup = nullptr;
    helpover_freelater(x);
    return nullptr;
}

// The owner's or the patcher's end also ends x. Nothing may touch x after object_free in those two
// branches.
void *helpover_notify(t_helpover *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    if (sender == x->owner && msg == helpover_sym("free")) {
        // Cleared so that helpover_free doesn't detach from an owner that is already being freed.
        x->owner = nullptr;
        object_free(x);
    } else if (sender == x->patcher && msg == helpover_sym("free")) {
        helpover_detach(x, x->patcher);
        helpover_detach(x, x->button);
        // The button and markup box were created in this patcher and go with it. With the pointers
        // null, helpover_free neither detaches from nor frees them again.
        x->patcher = x->button = x->markup = nullptr;
        object_free(x);
    } else if (sender == x->button && msg == helpover_sym("modified")) {
        helpover_openreference(x);
    }
    return nullptr;
}

// The speech bubble: body below an arrow whose tip is the top edge's middle.
void *helpoverui_paint(t_helpoverui *x, t_object *view) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_rect r{};
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != VEK_ERR_NONE) return nullptr;
    jgraphics_bubble(g, 0, kHelpoverArrowHeight, r.width, r.height - kHelpoverArrowHeight,
                     kHelpoverCorner, r.width * 0.5, 0, 0, 0.5, kHelpoverArrowHeight);
    // The gradient runs from the top edge to the bottom, so in a bubble 100 high the stop at 0.45
    // lies at y 45 with grey level 0.36.
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, r.height);
    for (const auto &stop : kHelpoverStops)
        jgraphics_pattern_add_color_stop_rgba(p, stop[0], stop[1], stop[1], stop[1], 1);
    jgraphics_set_source(g, p);
    // Filling with preserve keeps the bubble's path, so the stroke below outlines the same shape.
    jgraphics_fill_preserve(g);
    jgraphics_pattern_destroy(p);
    jgraphics_set_source_rgba(g, kHelpoverOutline, kHelpoverOutline, kHelpoverOutline, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);
    return nullptr;
}

// The order is fixed: jbox_new sets up the box, the attributes saved in the dictionary are applied
// to it, and jbox_ready comes last, once the box is complete.
void *helpoverui_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_helpoverui *>(object_alloc(g_helpoverui_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kHelpoverUiBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    if (auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv)))
        attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void *helpoverui_free(t_helpoverui *x) {
    jbox_free(&x->b);
    return nullptr;
}

void helpover_defineclasses() {
    t_class *c = class_new("helpover", as_method(helpover_new), as_method(helpover_free),
                           sizeof(t_helpover), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(helpover_vis), "vis", 0);
    class_addmethod(c, as_method(helpover_viewgone), "patcherview_invis", ATOM_CCALL, 0);
    class_addmethod(c, as_method(helpover_isvisible), "isvisible", ATOM_CCALL, 0);
    class_addmethod(c, as_method(helpover_linkaction), "linkaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(helpover_notify), "notify", ATOM_CCALL, 0);
    class_register(helpover_sym("nobox"), c);
    g_helpover_class = c;
    t_class *ui = class_new("helpoverui", as_method(helpoverui_new), as_method(helpoverui_free),
                            sizeof(t_helpoverui), nullptr, ATOM_LISTARGS, 0);
    // Makes the constructor receive its arguments as a dictionary, which helpoverui_new looks for
    // with object_dictionaryarg.
    ui->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(ui, 0);
    class_addmethod(ui, as_method(helpoverui_paint), "paint", ATOM_CCALL, 0);
    // Registered among the boxes, so that helpover_build can create it in a patcher by its class
    // name.
    class_register(helpover_sym("box"), ui);
    g_helpoverui_class = ui;
}

} // namespace

// Rounds the line height to a whole number and adds one line for the title link above the
// description. Three lines at 12.6 give 13 * 4 + 32 = 84.
double helpover_height(t_atom_long lines, double fontheight) {
    return std::floor(fontheight + 0.5) * static_cast<double>(lines + 1) + 32;
}

// Counts the lines the description takes when wrapped at kHelpoverTextWidth. An empty description
// counts as 0, but the font height is still reported, so helpover_height leaves room for the
// title.
t_atom_long helpover_measure(const std::string &description, const char *fontname,
                             double *fontheight) {
    const juce::Font font(juce::String::fromUTF8(fontname), static_cast<float>(kHelpoverFontSize),
                          juce::Font::plain);
    juce::AttributedString text(juce::String::fromUTF8(description.c_str()));
    text.setFont(font);
    text.setJustification(juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayout(text, static_cast<float>(kHelpoverTextWidth));
    if (fontheight) *fontheight = font.getHeight();
    return description.empty() ? 0 : layout.getNumLines();
}

// Symbols are unique per name, so comparing pointers is enough. helpover_new sets the domain to
// "common", which, like any other unlisted domain, gets the last file.
const char *helpover_referencefile(t_symbol *domain) {
    if (domain == helpover_sym("qom")) return "zif_vantel_operators.vekvig.xml";
    if (domain == helpover_sym("dsp")) return "zif~_operators.vekvig.xml";
    return "zif_common_operators.vekvig.xml";
}

void helpover_initclass() {
    if (!g_helpover_class) helpover_defineclasses();
}
