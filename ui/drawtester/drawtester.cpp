// drawtester: the box "jgraphics_tester", which exercises the drawing interface: a transform, a
// source (solid colour or gradient with stops) with its own transform, a loaded image or SVG
// drawing, and one of thirty demonstration drawings painted after the source fill.
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "storage/dialogs/dialog.h"
#include "storage/formats/prototype.h"
#include "ui/drawtester/drawtester.h"
#include "ui/ui_init.h"

namespace {

constexpr t_atom_long kDrawtesterClassFlags = 0x100000;
constexpr t_atom_long kDrawtesterBoxFlags = 0x149;
constexpr double kDrawtesterSide = 128;
// Factor from degrees to radians: 90 degrees become about 1.5708.
constexpr double kDrawtesterDegrees = 3.14159265358979323846 / 180.0;
// The two negative values are special cases of t_jgraphics_tester::cursor; zero and above are
// passed to jmouse_setcursor as cursor numbers.
constexpr t_atom_long kDrawtesterNoCursor = -1;
constexpr t_atom_long kDrawtesterOwnCursor = -2;
constexpr int kDrawtesterCursorSide = 32;

struct DrawtesterStop {
    double offset, red, green, blue, alpha;
};

// The messages only change this state and ask for a redraw; drawtester_paint then draws from it.
// Apart from the cursor, the two matrices and the stops, drawtester_new sets none of these fields
// itself and relies on them starting at zero.
struct t_jgraphics_tester {
    t_jbox b;
    t_atom_long cursor;
    t_drawtester_routine paintroutine;
    double param[4];
    t_jmatrix matrix;
    t_jpattern *pattern;
    t_jmatrix patternmatrix;
    t_jsurface *image;
    t_jsvg *svg;
    double gradient[6]; // x1 y1 r1 x2 y2 r2
    t_atom_long gradienttype;
    t_atom_long stopcount;
    // A pointer, because object_alloc hands out raw memory and runs no constructor. It is made in
    // drawtester_new and deleted in drawtester_free, and stopcount has to follow its size.
    std::vector<DrawtesterStop> *stops;
    t_atom_long autoscale;
};

t_class *g_drawtester_class = nullptr;

// Lets list messages leave out trailing arguments: an index at or past the count gives the
// fallback.
double drawtester_arg(t_atom_long ac, t_atom *av, t_atom_long i, double fallback) {
    return i < ac ? atom_getfloat(av + i) : fallback;
}

void drawtester_redraw(t_jgraphics_tester *x) {
    jbox_redraw(&x->b);
}

// The pointer is cleared so that the pattern can't be destroyed twice and the paint method skips
// the source fill.
void drawtester_release_pattern(t_jgraphics_tester *x) {
    if (x->pattern) jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

// A gradient of the stored geometry and stops; none with fewer than two stops.
void drawtester_rebuild(t_jgraphics_tester *x) {
    drawtester_release_pattern(x);
    // The old pattern is already gone at this point, so with zero or one stop there is no source
    // at all.
    if (x->stopcount <= 1) return;
    // Both kinds share one array of x1 y1 r1 x2 y2 r2. The linear form therefore skips the radii
    // at 2 and 5.
    const double *v = x->gradient;
    x->pattern = x->gradienttype
                     ? jgraphics_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5])
                     : jgraphics_pattern_create_linear(v[0], v[1], v[3], v[4]);
    for (const DrawtesterStop &s : *x->stops)
        jgraphics_pattern_add_color_stop_rgba(x->pattern, s.offset, s.red, s.green, s.blue,
                                              s.alpha);
    drawtester_redraw(x);
}

t_rect drawtester_rect(t_jgraphics_tester *x, t_object *view) {
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    return r;
}

// Paints in two layers: the source over the whole box, then the chosen routine on top. Either one
// may be missing.
void *drawtester_paint(t_jgraphics_tester *x, t_object *view) {
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g) return nullptr;
    t_rect r = drawtester_rect(x, view);
    // A copy, so that the scaling below never gets into the matrix built up by the messages.
    t_jmatrix m = x->matrix;
    // With autoscale the routine is told its area is 1 by 1, and the matrix stretches that to the
    // box. In a box of 128 by 128 with an identity matrix, the point (0.5, 0.5) lands at (64, 64).
    if (x->autoscale) {
        t_jmatrix s;
        jgraphics_matrix_init_scale(&s, r.width, r.height);
        jgraphics_matrix_multiply(&m, &s, &x->matrix);
    }
    jgraphics_set_matrix(g, &m);
    if (x->pattern) {
        // Applied at each paint, so changes of the pattern matrix need no new pattern, and a new
        // pattern gets the current matrix too.
        jgraphics_pattern_set_matrix(x->pattern, &x->patternmatrix);
        jgraphics_set_source(g, x->pattern);
        jgraphics_paint_with_alpha(g, 1);
    }
    if (!x->paintroutine) return nullptr;
    // Replaces the pattern as the source; without this the routine would start out drawing with
    // the gradient or colour just painted.
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    // A routine receives only the context and a size, so the loaded image and drawing are handed
    // over separately and withdrawn right after the call.
    drawtester_set_current(x->image, x->svg);
    if (x->autoscale)
        x->paintroutine(g, 1, 1);
    else
        x->paintroutine(g, r.width, r.height);
    drawtester_set_current(nullptr, nullptr);
    return nullptr;
}

// Draws a half-transparent red disc with a black outline. A radius of 15 about (16, 16) keeps the
// outline inside the 32 by 32 surface, and the same point serves as the hot spot.
void drawtester_own_cursor(t_object *view, t_object *box) {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kDrawtesterCursorSide,
                                                   kDrawtesterCursorSide);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_arc(g, 16, 16, 15, 0, 2 * 3.14159265358979323846);
    jgraphics_close_path(g);
    jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
    // Keeps the path, which the stroke below needs for the outline.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);
    jgraphics_destroy(g);
    jmouse_setcursor_surface(view, box, s, 16, 16);
    jgraphics_surface_destroy(s);
}

// Other negative values, such as the initial -1, leave the cursor alone.
void *drawtester_mouseenter(t_jgraphics_tester *x, t_object *view, t_pt, t_atom_long) {
    if (x->cursor == kDrawtesterOwnCursor)
        drawtester_own_cursor(view, &x->b.b_ob);
    else if (x->cursor >= 0)
        jmouse_setcursor(view, &x->b.b_ob, x->cursor);
    return nullptr;
}

// Only stores the choice; it shows the next time the mouse enters the box.
void drawtester_setmouse(t_jgraphics_tester *x, t_atom_long cursor) {
    x->cursor = cursor;
}

// Goes by the last four characters in any case, so LOGO.SVG counts. At least five are needed,
// which rules out a bare ".svg".
bool drawtester_is_svg_name(const char *name) {
    size_t n = std::strlen(name);
    if (n < 5) return false;
    std::string end(name + n - 4);
    for (char &c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".svg";
}

// The new picture is made before the old one is destroyed, so a file that can't be loaded leaves
// both the picture and the routine as they were. Success also switches to the routine that draws
// that kind.
void drawtester_load(t_jgraphics_tester *x, const char *name, t_pathid path) {
    if (drawtester_is_svg_name(name)) {
        if (t_jsvg *svg = jsvg_create_from_file(name, path)) {
            jsvg_destroy(x->svg);
            x->svg = svg;
            x->paintroutine = drawtester_svg_routine();
        }
    } else if (t_jsurface *s = jgraphics_image_surface_create_from_file(name, path)) {
        jgraphics_surface_destroy(x->image);
        x->image = s;
        x->paintroutine = drawtester_image_routine();
    }
    drawtester_redraw(x);
}

// Runs later, queued by drawtester_read. With a name it searches for the file; without one it asks
// the user, and a nonzero result from either ends the read.
void drawtester_doread(t_jgraphics_tester *x, t_symbol *, t_atom_long ac, t_atom *av) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid path = 0;
    t_fourcc type = 0;
    if (ac > 0 && av[0].a_type == ATOM_SYM) {
        snprintf_zero(name, sizeof name, "%s", atom_getsym(av)->s_name);
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) return;
    } else if (open_dialog(name, &path, &type, nullptr, 0) != 0) {
        return;
    }
    drawtester_load(x, name, path);
}

// File access and dialogs don't belong in the thread or moment a message arrives in, so the work
// goes to the low-priority queue of the main thread. A count of 0 later brings up the dialog.
void drawtester_read(t_jgraphics_tester *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    short count = ac > 0 ? 1 : 0; // only the name travels
    defer_low(x, as_method(drawtester_doread), s, count, av);
}

// Drops everything that translate, rotate and scale have accumulated; those messages each change
// the stored matrix further and don't start afresh.
void drawtester_identity(t_jgraphics_tester *x) {
    jgraphics_matrix_init_identity(&x->matrix);
    drawtester_redraw(x);
}

void drawtester_translate(t_jgraphics_tester *x, double dx, double dy) {
    jgraphics_matrix_translate(&x->matrix, dx, dy);
    drawtester_redraw(x);
}

// The matrix followed by a rotation about (cx, cy).
void drawtester_rotate_about(t_jmatrix *m, double degrees, double cx, double cy) {
    // Moves to the centre and back around the turn. With a centre of (0, 0) both moves do nothing
    // and a plain rotation remains.
    jgraphics_matrix_translate(m, -cx, -cy);
    jgraphics_matrix_rotate(m, degrees * kDrawtesterDegrees);
    jgraphics_matrix_translate(m, cx, cy);
}

// Takes the angle in degrees and then the centre; whatever is missing counts as 0, so a single
// number turns about the origin.
void drawtester_rotate(t_jgraphics_tester *x, t_symbol *, t_atom_long ac, t_atom *av) {
    drawtester_rotate_about(&x->matrix, drawtester_arg(ac, av, 0, 0), drawtester_arg(ac, av, 1, 0),
                            drawtester_arg(ac, av, 2, 0));
    drawtester_redraw(x);
}

void drawtester_scale(t_jgraphics_tester *x, double sx, double sy) {
    jgraphics_matrix_scale(&x->matrix, sx, sy);
    drawtester_redraw(x);
}

void drawtester_patternidentity(t_jgraphics_tester *x) {
    jgraphics_matrix_init_identity(&x->patternmatrix);
    drawtester_redraw(x);
}

void drawtester_patterntranslate(t_jgraphics_tester *x, double dx, double dy) {
    jgraphics_matrix_translate(&x->patternmatrix, dx, dy);
    drawtester_redraw(x);
}

// Unlike "rotate", this takes no centre.
void drawtester_patternrotate(t_jgraphics_tester *x, double degrees) {
    jgraphics_matrix_rotate(&x->patternmatrix, degrees * kDrawtesterDegrees);
    drawtester_redraw(x);
}

void drawtester_patternscale(t_jgraphics_tester *x, double sx, double sy) {
    jgraphics_matrix_scale(&x->patternmatrix, sx, sy);
    drawtester_redraw(x);
}

// The first atom is the word "linear" or "radial", so the numbers are read from index 1. Missing
// radii become 1, other missing values 0.
void drawtester_setgradient(t_jgraphics_tester *x, t_atom_long ac, t_atom *av, bool radial) {
    if (radial) {
        const double defaults[6] = {0, 0, 1, 0, 0, 1};
        for (int i = 0; i < 6; i++)
            x->gradient[i] = drawtester_arg(ac, av, i + 1, defaults[i]);
    } else {
        // Maps the four numbers past the radius slots: "linear 0 0 128 0" stores 128 in
        // gradient[3] and 0 in the other three.
        const int slots[4] = {0, 1, 3, 4}; // x1 y1 x2 y2
        for (int i = 0; i < 4; i++)
            x->gradient[slots[i]] = drawtester_arg(ac, av, i + 1, 0);
    }
    x->gradienttype = radial ? 1 : 0;
    drawtester_rebuild(x);
}

// The old source is released before the arguments are looked at, so a first atom that fits none of
// the cases just removes it. A colour must begin with a float: 1. 0. 0. gives opaque red, as a
// missing alpha counts as 1.
void drawtester_setpattern(t_jgraphics_tester *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return;
    drawtester_release_pattern(x);
    if (av[0].a_type == ATOM_FLOAT) {
        x->pattern = jgraphics_pattern_create_rgba(atom_getfloat(av), drawtester_arg(ac, av, 1, 0),
                                                   drawtester_arg(ac, av, 2, 0),
                                                   drawtester_arg(ac, av, 3, 1));
    } else if (av[0].a_type == ATOM_SYM && atom_getsym(av) == gensym("linear")) {
        // The geometry is stored even when there are too few stops; the gradient then appears once
        // the second stop is added.
        drawtester_setgradient(x, ac, av, false);
    } else if (av[0].a_type == ATOM_SYM && atom_getsym(av) == gensym("radial")) {
        drawtester_setgradient(x, ac, av, true);
    }
    drawtester_redraw(x);
}

// Takes offset, red, green, blue and alpha, with alpha 1 when left out. The rebuild replaces
// whatever source is set, a solid colour included: after the first stop there is none, after the
// second a gradient.
void drawtester_addcolorstop(t_jgraphics_tester *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1) return;
    x->stops->push_back({drawtester_arg(ac, av, 0, 0), drawtester_arg(ac, av, 1, 0),
                         drawtester_arg(ac, av, 2, 0), drawtester_arg(ac, av, 3, 0),
                         drawtester_arg(ac, av, 4, 1)});
    x->stopcount = static_cast<t_atom_long>(x->stops->size());
    drawtester_rebuild(x);
}

void drawtester_clearcolorstops(t_jgraphics_tester *x) {
    x->stops->clear();
    x->stopcount = 0;
    if (x->pattern) {
        // Asks the pattern itself, because gradienttype keeps its last value while a solid colour
        // is set. A solid colour has no stops and is kept.
        t_atom_long type = jgraphics_pattern_get_type(x->pattern);
        if (type == JGRAPHICS_PATTERN_TYPE_LINEAR || type == JGRAPHICS_PATTERN_TYPE_RADIAL)
            drawtester_rebuild(x);
    }
}

void drawtester_autoscale(t_jgraphics_tester *x, t_atom_long on) {
    x->autoscale = on;
    drawtester_redraw(x);
}

// The patching size is changed only when the presentation size was accepted.
void drawtester_size(t_jgraphics_tester *x, t_atom_long w, t_atom_long h) {
    t_atom size[2];
    atom_setfloat(size, static_cast<double>(w));
    atom_setfloat(size + 1, static_cast<double>(h));
    if (object_attr_setvalueof(&x->b.b_ob, gensym("presentation_size"), 2, size) == VEK_ERR_NONE)
        object_attr_setvalueof(&x->b.b_ob, gensym("patching_size"), 2, size);
}

// The method receives just the value, so each slot needs its own instance; "param1" to "param4"
// map to N from 0 to 3.
template <int N> void drawtester_param(t_jgraphics_tester *x, double v) {
    x->param[N] = v;
    drawtester_redraw(x);
}

void drawtester_int(t_jgraphics_tester *x, t_atom_long index) {
    // An index without a routine gives null, and the routine chosen before stays.
    if (t_drawtester_routine r = drawtester_routine(static_cast<int>(index))) x->paintroutine = r;
    drawtester_redraw(x);
}

void drawtester_paintmeth(t_jgraphics_tester *x, t_symbol *s) {
    // Any other name removes the routine, so only the source fill is painted.
    x->paintroutine = s == gensym("rectangle") ? drawtester_routine(0) : nullptr;
    drawtester_redraw(x);
}

// Everything drawtester_paint reads is set up before jbox_ready, which has to come last because
// the box can be drawn from then on.
void *drawtester_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_jgraphics_tester *>(object_alloc(g_drawtester_class));
    if (!x) return nullptr;
    jbox_new(&x->b, kDrawtesterBoxFlags, ac, av);
    x->b.b_firstin = &x->b.b_ob;
    x->cursor = kDrawtesterNoCursor;
    jgraphics_matrix_init_identity(&x->matrix);
    jgraphics_matrix_init_identity(&x->patternmatrix);
    x->stops = new std::vector<DrawtesterStop>;
    jbox_ready(&x->b);
    return x;
}

// Counterpart of drawtester_new and of the load and pattern messages: it gives back the pattern,
// the image, the drawing and the stops that this object owns.
void drawtester_free(t_jgraphics_tester *x) {
    jbox_free(&x->b);
    drawtester_release_pattern(x);
    jgraphics_surface_destroy(x->image);
    jsvg_destroy(x->svg);
    delete x->stops;
}

// The types are passed on as a list that ends at the first 0. The third one must stay 0, as
// nothing follows it in the call, so a method here can have at most two typed arguments.
struct DrawtesterMethod {
    method fn;
    const char *name;
    short types[3];
};

void drawtester_addmethods(t_class *c) {
    // The ATOM_LISTARGS rows receive a symbol, a count and atoms and check the count themselves;
    // the typed rows get plain numbers or a symbol.
    const DrawtesterMethod methods[] = {
        {as_method(drawtester_setmouse), "setmouse", {ATOM_LONG, 0, 0}},
        {as_method(drawtester_mouseenter), "mouseenter", {ATOM_CCALL, 0, 0}},
        {as_method(drawtester_read), "read", {ATOM_LISTARGS, 0, 0}},
        {as_method(drawtester_paint), "paint", {ATOM_CCALL, 0, 0}},
        {as_method(drawtester_identity), "identity", {0, 0, 0}},
        {as_method(drawtester_translate), "translate", {ATOM_FLOAT, ATOM_FLOAT, 0}},
        {as_method(drawtester_rotate), "rotate", {ATOM_LISTARGS, 0, 0}},
        {as_method(drawtester_scale), "scale", {ATOM_FLOAT, ATOM_FLOAT, 0}},
        {as_method(drawtester_patternidentity), "patternidentity", {0, 0, 0}},
        {as_method(drawtester_patterntranslate), "patterntranslate", {ATOM_FLOAT, ATOM_FLOAT, 0}},
        {as_method(drawtester_patternrotate), "patternrotate", {ATOM_FLOAT, 0, 0}},
        {as_method(drawtester_patternscale), "patternscale", {ATOM_FLOAT, ATOM_FLOAT, 0}},
        {as_method(drawtester_setpattern), "setpattern", {ATOM_LISTARGS, 0, 0}},
        {as_method(drawtester_addcolorstop), "addcolorstop", {ATOM_LISTARGS, 0, 0}},
        {as_method(drawtester_clearcolorstops), "clearcolorstops", {0, 0, 0}},
        {as_method(drawtester_autoscale), "autoscale", {ATOM_LONG, 0, 0}},
        {as_method(drawtester_size), "size", {ATOM_LONG, ATOM_LONG, 0}},
        {as_method(drawtester_param<0>), "param1", {ATOM_FLOAT, 0, 0}},
        {as_method(drawtester_param<1>), "param2", {ATOM_FLOAT, 0, 0}},
        {as_method(drawtester_param<2>), "param3", {ATOM_FLOAT, 0, 0}},
        {as_method(drawtester_param<3>), "param4", {ATOM_FLOAT, 0, 0}},
        {as_method(drawtester_int), "int", {ATOM_LONG, 0, 0}},
        {as_method(drawtester_paintmeth), "paintmeth", {ATOM_SYM, 0, 0}},
    };
    for (const DrawtesterMethod &m : methods)
        class_addmethod(c, m.fn, m.name, m.types[0], m.types[1], m.types[2]);
}

// The box setup and the methods have to be in place before the class is registered, and the class
// pointer must be stored before the first object is made.
void drawtester_define() {
    t_class *c =
        class_new("jgraphics_tester", as_method(drawtester_new), as_method(drawtester_free),
                  sizeof(t_jgraphics_tester), nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, kDrawtesterClassFlags);
    drawtester_addmethods(c);
    class_register(gensym("box"), c);
    g_drawtester_class = c;
    if (t_dictionary *d = dictionary_prototypefromclass(c)) {
        t_atom rect[4];
        // Gives new boxes the default rectangle 0 0 128 128: the position is 0, width and height
        // are the side.
        for (int i = 0; i < 4; i++)
            atom_setfloat(rect + i, i < 2 ? 0 : kDrawtesterSide);
        dictionary_appendatomarray(d, gensym("rect"), atomarray_new(4, rect));
    }
}

} // namespace

void jgraphics_tester_initclass() {
    // Repeated calls, even from several threads at once, define the class a single time, and later
    // callers wait until that is done.
    static std::once_flag once;
    std::call_once(once, drawtester_define);
}
