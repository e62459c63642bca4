// mgraphics: drawing operations sent as messages to an object that holds a drawing context, its
// own (on a surface of its size) or an owner's during a drawing pass. Table messages go through
// one dispatcher that checks them, filters their numbers and converts relative coordinates.
#include <cstddef>
#include <memory>
#include <vector>

#include "graphics/graphics_init.h"
#include "graphics/mgraphics_internal.h"
#include "runtime/host/nativecall.h"

namespace {

// Turns messages into drawing calls on the context that the object holds. mgraphics_initclass
// builds a hash table from kMgraphicsEntries and registers mgraphics_dispatch under each selector
// in it; the dispatcher finds the row, checks the argument count and the context, and lets
// mgraphics_run make the call. Rows with an op get filtered and, if asked for, converted numbers,
// while rows with a handler get the atoms. The class has to be initialised before mgraphics_new
// can allocate from it.
constexpr t_atom_long kMgraphicsDefaultSide = 64;
constexpr t_atom_long kMgraphicsHashSlots = 29;
constexpr t_atom_long kMgraphicsJgraphicsFlags = 0x300;

t_class *g_mgraphics_class = nullptr;
t_hashtab *g_mgraphics_table = nullptr;

// The relative-coordinate conversions of the table's numbers.
enum class MgraphicsConversion {
    none,
    point,         // x y
    length,        // l
    vector,        // dx dy
    point_length,  // point, then lengths for the rest
    three_points,  // six values
    three_vectors, // six values
    translate,     // both times H / 2, signs kept
    transform,     // the last two times H / 2
};

using MgraphicsOp = void (*)(t_jgraphics *g, const double *v);
using MgraphicsHandler = void (*)(t_mgraphics *x, t_symbol *s, t_atom_long ac, t_atom *av);

// A row as the hash table holds it, with the selector as a symbol. Either op or handler is set and
// the other is null. count is both the fewest arguments accepted and how many mgraphics_run reads
// for an op, so it must not pass 6, the size of the buffer there.
struct t_mgraphics_method {
    t_symbol *selector;
    MgraphicsOp op;
    MgraphicsConversion conversion;
    MgraphicsHandler handler;
    int count;
    bool fills;
};

// One relative unit in pixels. It comes from the height alone and serves x as well, so a relative
// circle stays round in a wide area.
double mgraphics_half_height(const t_mgraphics *x) {
    return static_cast<double>(x->size[1]) * 0.5;
}

// (x + A) * W / (2A) with A = W / H, written so that a zero height divides by nothing.
void mgraphics_to_point(const t_mgraphics *x, double &px, double &py) {
    // At 200 by 100 the half height is 50: (0, 0) goes to (100, 50), the centre, (1, 1) to (150,
    // 0) and (-2, 1) to (0, 0), the top left corner.
    px = px * mgraphics_half_height(x) + static_cast<double>(x->size[0]) * 0.5;
    py = (1.0 - py) * mgraphics_half_height(x);
}

void mgraphics_to_vector(const t_mgraphics *x, double &dx, double &dy) {
    // A distance has no origin, so nothing is added. y changes sign because relative y grows
    // upwards and the context's downwards: at a height of 100, (1, 1) becomes (50, -50).
    dx *= mgraphics_half_height(x);
    dy *= -mgraphics_half_height(x);
}

// Rewrites v in place. n matters only to point_length; the other cases touch fixed places, so a
// row's conversion has to suit its count.
void mgraphics_convert(const t_mgraphics *x, MgraphicsConversion c, double *v, int n) {
    double h = mgraphics_half_height(x);
    switch (c) {
    case MgraphicsConversion::none: return;
    case MgraphicsConversion::point: return mgraphics_to_point(x, v[0], v[1]);
    case MgraphicsConversion::length: v[0] *= h; return;
    case MgraphicsConversion::vector: return mgraphics_to_vector(x, v[0], v[1]);
    case MgraphicsConversion::point_length:
        // At 200 by 100 a rectangle of -1 0.5 1 0.5 becomes x 50, y 25, width 50, height 25.
        mgraphics_to_point(x, v[0], v[1]);
        for (int i = 2; i < n; i++)
            v[i] *= h;
        return;
    case MgraphicsConversion::three_points:
        for (int i = 0; i < 6; i += 2)
            mgraphics_to_point(x, v[i], v[i + 1]);
        return;
    case MgraphicsConversion::three_vectors:
        for (int i = 0; i < 6; i += 2)
            mgraphics_to_vector(x, v[i], v[i + 1]);
        return;
    case MgraphicsConversion::translate: v[0] *= h, v[1] *= h; return;
    // Only v[4] and v[5] are offsets; the first four numbers are factors without a unit and pass
    // unchanged.
    case MgraphicsConversion::transform: v[4] *= h, v[5] *= h; return;
    }
}

t_jmatrix mgraphics_matrix(const double *v) {
    t_jmatrix m;
    jgraphics_matrix_init(&m, v[0], v[1], v[2], v[3], v[4], v[5]);
    return m;
}

// A first atom that is not a symbol gives an empty text, so the number 12 shows nothing. The
// pointer belongs to the symbol and must not be freed.
const char *mgraphics_text_of(t_atom_long ac, t_atom *av) {
    return ac > 0 && av[0].a_type == ATOM_SYM ? atom_getsym(av)->s_name : "";
}

// The word's place in its list is the value handed to jgraphics, so the order of the lists below
// matters: round gives 1. A number or an unknown word gives 0, like the first word, without an
// error.
t_atom_long mgraphics_word_index(const t_atom *a, const char *const (&words)[3]) {
    for (t_atom_long i = 0; i < 3; i++)
        if (a->a_type == ATOM_SYM && atom_getsym(a) == gensym(words[i])) return i;
    return 0;
}

constexpr const char *kMgraphicsCaps[3] = {"butt", "round", "square"};
constexpr const char *kMgraphicsJoins[3] = {"miter", "round", "bevel"};

void mgraphics_set_source(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *av) {
    // Atoms that lead to no pattern leave the current source as it was.
    if (t_jpattern *p = mgraphics_pattern_of(av)) jgraphics_set_source(x->jgraphics, p);
}

void mgraphics_set_source_surface(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // Has to live until the source is set: its destructor frees an object made just for this
    // message, and the surface came from that object.
    MgraphicsImage image(ac, av);
    if (!image.surface) return;
    // Reads through image.ac and image.av because a leading qom_matrix word has been stepped over
    // there. An offset left out counts as 0.
    double sx = image.ac > 1 ? atom_getfloat(image.av + 1) : 0.0;
    double sy = image.ac > 2 ? atom_getfloat(image.av + 2) : 0.0;
    jgraphics_set_source_surface(x->jgraphics, image.surface, sx, sy);
}

void mgraphics_set_line_cap(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *av) {
    jgraphics_set_line_cap(x->jgraphics, mgraphics_word_index(av, kMgraphicsCaps));
}

void mgraphics_set_line_join(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *av) {
    jgraphics_set_line_join(x->jgraphics, mgraphics_word_index(av, kMgraphicsJoins));
}

void mgraphics_show_text(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    jgraphics_show_text(x->jgraphics, mgraphics_text_of(ac, av));
}

void mgraphics_text_path(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    jgraphics_text_path(x->jgraphics, mgraphics_text_of(ac, av));
}

using C = MgraphicsConversion;

// A row as written in the source, with the selector as plain text. A message that an op can serve
// needs just one row: mgraphics_table_init makes both its table entry and its class method.
struct MgraphicsEntry {
    const char *selector;
    MgraphicsOp op;
    MgraphicsConversion conversion;
    MgraphicsHandler handler;
    int count;
    bool fills;
};

// clang-format off
const MgraphicsEntry kMgraphicsEntries[] = {
    {"new_path", [](t_jgraphics *g, const double *) { jgraphics_new_path(g); }, C::none, nullptr, 0, false},
    {"close_path", [](t_jgraphics *g, const double *) { jgraphics_close_path(g); }, C::none, nullptr, 0, false},
    {"path_roundcorners", [](t_jgraphics *g, const double *v) { jgraphics_path_roundcorners(g, v[0]); }, C::length, nullptr, 1, false},
    {"arc", [](t_jgraphics *g, const double *v) { jgraphics_arc(g, v[0], v[1], v[2], v[3], v[4]); }, C::point_length, nullptr, 5, false},
    {"arc_negative", [](t_jgraphics *g, const double *v) { jgraphics_arc_negative(g, v[0], v[1], v[2], v[3], v[4]); }, C::point_length, nullptr, 5, false},
    {"ovalarc", [](t_jgraphics *g, const double *v) { jgraphics_ovalarc(g, v[0], v[1], v[2], v[3], v[4], v[5]); }, C::point_length, nullptr, 6, false},
    {"curve_to", [](t_jgraphics *g, const double *v) { jgraphics_curve_to(g, v[0], v[1], v[2], v[3], v[4], v[5]); }, C::three_points, nullptr, 6, false},
    {"rel_curve_to", [](t_jgraphics *g, const double *v) { jgraphics_rel_curve_to(g, v[0], v[1], v[2], v[3], v[4], v[5]); }, C::three_vectors, nullptr, 6, false},
    {"move_to", [](t_jgraphics *g, const double *v) { jgraphics_move_to(g, v[0], v[1]); }, C::point, nullptr, 2, false},
    {"line_to", [](t_jgraphics *g, const double *v) { jgraphics_line_to(g, v[0], v[1]); }, C::point, nullptr, 2, false},
    {"rel_move_to", [](t_jgraphics *g, const double *v) { jgraphics_rel_move_to(g, v[0], v[1]); }, C::vector, nullptr, 2, false},
    {"rel_line_to", [](t_jgraphics *g, const double *v) { jgraphics_rel_line_to(g, v[0], v[1]); }, C::vector, nullptr, 2, false},
    {"rectangle", [](t_jgraphics *g, const double *v) { jgraphics_rectangle(g, v[0], v[1], v[2], v[3]); }, C::point_length, nullptr, 4, true},
    {"rectangle_rounded", [](t_jgraphics *g, const double *v) { jgraphics_rectangle_rounded(g, v[0], v[1], v[2], v[3], v[4], v[5]); }, C::point_length, nullptr, 6, true},
    {"ellipse", [](t_jgraphics *g, const double *v) { jgraphics_ellipse(g, v[0], v[1], v[2], v[3]); }, C::point_length, nullptr, 4, true},
    {"set_font_size", [](t_jgraphics *g, const double *v) { jgraphics_set_font_size(g, v[0]); }, C::none, nullptr, 1, false},
    {"show_text", nullptr, C::none, mgraphics_show_text, 1, false},
    {"text_path", nullptr, C::none, mgraphics_text_path, 1, false},
    {"translate", [](t_jgraphics *g, const double *v) { jgraphics_translate(g, v[0], v[1]); }, C::translate, nullptr, 2, false},
    {"scale", [](t_jgraphics *g, const double *v) { jgraphics_scale(g, v[0], v[1]); }, C::none, nullptr, 2, false},
    {"rotate", [](t_jgraphics *g, const double *v) { jgraphics_rotate(g, v[0]); }, C::none, nullptr, 1, false},
    {"transform", [](t_jgraphics *g, const double *v) { t_jmatrix m = mgraphics_matrix(v); jgraphics_transform(g, &m); }, C::transform, nullptr, 6, false},
    {"set_matrix", [](t_jgraphics *g, const double *v) { t_jmatrix m = mgraphics_matrix(v); jgraphics_set_matrix(g, &m); }, C::transform, nullptr, 6, false},
    {"identity_matrix", [](t_jgraphics *g, const double *) { jgraphics_identity_matrix(g); }, C::none, nullptr, 0, false},
    {"save", [](t_jgraphics *g, const double *) { jgraphics_save(g); }, C::none, nullptr, 0, false},
    {"restore", [](t_jgraphics *g, const double *) { jgraphics_restore(g); }, C::none, nullptr, 0, false},
    {"push_group", [](t_jgraphics *g, const double *) { jgraphics_push_group(g); }, C::none, nullptr, 0, false},
    {"pop_group_to_source", [](t_jgraphics *g, const double *) { jgraphics_pop_group_to_source(g); }, C::none, nullptr, 0, false},
    {"set_source_rgba", [](t_jgraphics *g, const double *v) { jgraphics_set_source_rgba(g, v[0], v[1], v[2], v[3]); }, C::none, nullptr, 4, false},
    {"set_source_rgb", [](t_jgraphics *g, const double *v) { jgraphics_set_source_rgb(g, v[0], v[1], v[2]); }, C::none, nullptr, 3, false},
    {"set_source", nullptr, C::none, mgraphics_set_source, 1, false},
    {"set_source_surface", nullptr, C::none, mgraphics_set_source_surface, 1, false},
    {"scale_source_rgba", [](t_jgraphics *g, const double *v) { jgraphics_scale_source_rgba(g, v[0], v[1], v[2], v[3]); }, C::none, nullptr, 4, false},
    {"translate_source_rgba", [](t_jgraphics *g, const double *v) { jgraphics_translate_source_rgba(g, v[0], v[1], v[2], v[3]); }, C::none, nullptr, 4, false},
    {"set_line_cap", nullptr, C::none, mgraphics_set_line_cap, 1, false},
    {"set_line_join", nullptr, C::none, mgraphics_set_line_join, 1, false},
    {"set_line_width", [](t_jgraphics *g, const double *v) { jgraphics_set_line_width(g, v[0]); }, C::length, nullptr, 1, false},
    {"fill", [](t_jgraphics *g, const double *) { jgraphics_fill(g); }, C::none, nullptr, 0, false},
    {"fill_preserve", [](t_jgraphics *g, const double *) { jgraphics_fill_preserve(g); }, C::none, nullptr, 0, false},
    {"fill_with_alpha", [](t_jgraphics *g, const double *v) { jgraphics_fill_with_alpha(g, v[0]); }, C::none, nullptr, 1, false},
    {"fill_preserve_with_alpha", [](t_jgraphics *g, const double *v) { jgraphics_fill_preserve_with_alpha(g, v[0]); }, C::none, nullptr, 1, false},
    {"paint", [](t_jgraphics *g, const double *) { jgraphics_paint(g); }, C::none, nullptr, 0, false},
    {"paint_with_alpha", [](t_jgraphics *g, const double *v) { jgraphics_paint_with_alpha(g, v[0]); }, C::none, nullptr, 1, false},
    {"stroke", [](t_jgraphics *g, const double *) { jgraphics_stroke(g); }, C::none, nullptr, 0, false},
    {"stroke_preserve", [](t_jgraphics *g, const double *) { jgraphics_stroke_preserve(g); }, C::none, nullptr, 0, false},
    {"stroke_with_alpha", [](t_jgraphics *g, const double *v) { jgraphics_stroke_with_alpha(g, v[0]); }, C::none, nullptr, 1, false},
    {"stroke_preserve_with_alpha", [](t_jgraphics *g, const double *v) { jgraphics_stroke_path(g, v[0]); }, C::none, nullptr, 1, false},
};
// clang-format on

void mgraphics_run(t_mgraphics *x, const t_mgraphics_method *m, t_atom_long ac, t_atom *av) {
    // Handlers take the atoms as they came, so neither the filter nor the relative conversion
    // below touches their numbers.
    if (m->handler) return m->handler(x, m->selector, ac, av);
    double v[6] = {0, 0, 0, 0, 0, 0};
    // mgraphics_dispatch has made sure that count atoms are there. The filter sees the numbers as
    // sent, before conversion.
    for (int i = 0; i < m->count; i++)
        v[i] = mgraphics_filter(av + i);
    if (x->relative_coords) mgraphics_convert(x, m->conversion, v, m->count);
    m->op(x->jgraphics, v);
}

void mgraphics_dispatch(t_mgraphics *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    t_object *found = nullptr;
    if (hashtab_lookup(g_mgraphics_table, s, &found) != VEK_ERR_NONE || !found) {
        error("mgraphics: %s is an unrecognized method", s->s_name);
        return;
    }
    auto *m = reinterpret_cast<const t_mgraphics_method *>(found);
    // count is a minimum: rectangle with three numbers is refused, with five it draws and ignores
    // the fifth.
    if (ac < m->count) return error("mgraphics: not enough arguments for %s", s->s_name);
    // There is no context when the surface could not be made, or while an object with an owner has
    // not been given one.
    if (!x->jgraphics) return error("mgraphics: no jgraphics context");
    mgraphics_run(x, m, ac, av);
    // rectangle, rectangle_rounded and ellipse are the rows marked fills; with autofill on they
    // are painted at once, without a fill message.
    if (m->fills && x->autofill) jgraphics_fill(x->jgraphics);
}

void *mgraphics_new(t_symbol *, t_atom_long ac, t_atom *av);
void mgraphics_free(t_mgraphics *x);

void mgraphics_table_init(t_class *c) {
    g_mgraphics_table = hashtab_new(kMgraphicsHashSlots);
    // The stored values are plain structs cast to t_object, not real objects, so the table is
    // flagged to hold bare references.
    hashtab_flags(g_mgraphics_table, OBJ_FLAG_REF);
    for (const MgraphicsEntry &e : kMgraphicsEntries) {
        auto *m = new t_mgraphics_method{
            gensym(e.selector), e.op,    e.conversion,
            e.handler,          e.count, e.fills}; // kept for the program's life
        hashtab_store(g_mgraphics_table, m->selector, reinterpret_cast<t_object *>(m));
        // One function can serve all the selectors because it is passed the selector and looks up
        // the row by it.
        class_addmethod(c, as_method(mgraphics_dispatch), e.selector, ATOM_LISTARGS, 0);
    }
}

void mgraphics_attributes(t_class *c) {
    // Names and offsets are matched by position, and the loop's 4 has to follow both arrays; a
    // slip would bind a name to another field.
    const char *longs[] = {"autosketch", "autopaint", "autofill", "relative_coords"};
    const size_t offsets[] = {offsetof(t_mgraphics, autosketch), offsetof(t_mgraphics, autopaint),
                              offsetof(t_mgraphics, autofill),
                              offsetof(t_mgraphics, relative_coords)};
    for (size_t i = 0; i < 4; i++)
        class_addattr(c, attr_offset_new(longs[i], gensym("long"), 0, nullptr, nullptr,
                                         static_cast<t_ptr_int>(offsets[i])));
    class_addattr(c, attr_offset_new("jgraphics", gensym("object"), kMgraphicsJgraphicsFlags,
                                     nullptr, nullptr, offsetof(t_mgraphics, jgraphics)));
    class_addattr(c, attr_offset_array_new("size", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(t_mgraphics, size)));
}

} // namespace

// source() may move ac and av past a leading word, so afterwards av[0] is the object or its name
// and the offsets start at av[1].
MgraphicsImage::MgraphicsImage(t_atom_long count, t_atom *atoms) : ac(count), av(atoms) {
    if (ac < 1) return;
    if (t_object *o = source())
        surface = static_cast<t_jsurface *>(object_method(o, gensym("get_image_surface")));
}

MgraphicsImage::~MgraphicsImage() {
    // Only an object that source() made is freed; one passed in or found by name is borrowed.
    if (temporary) freeobject(temporary);
}

t_object *MgraphicsImage::source() {
    if (av[0].a_type == ATOM_OBJ) return static_cast<t_object *>(atom_getobj(av));
    // With qom_matrix foo 10 20, ac falls from 4 to 3 and av moves to foo, which puts 10 and 20
    // where the offsets are looked for. The word alone leaves ac at 0 and gives no image.
    if (av[0].a_type == ATOM_SYM && atom_getsym(av) == gensym("qom_matrix")) ac--, av++;
    if (ac < 1) return nullptr;
    t_symbol *name = av[0].a_type == ATOM_SYM ? atom_getsym(av) : gensym("");
    // A registered object wins over making a new one from the same name.
    if (auto *found = static_cast<t_object *>(object_findregistered(gensym("vantel"), name)))
        return found;
    t_atom file;
    atom_setsym(&file, name);
    // Kept in temporary so that the destructor frees it.
    temporary = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("sketch_image"), 1, &file));
    return temporary;
}

// Converts without looking at relative_coords, unlike mgraphics_absolute_point, so testing that
// flag is up to the caller.
void mgraphics_relative_point(const t_mgraphics *x, double &px, double &py) {
    mgraphics_to_point(x, px, py);
}

void mgraphics_absolute_point(const t_mgraphics *x, double &px, double &py) {
    // Without relative coordinates the point stays in pixels; a height of 0 would be divided by
    // below.
    if (!x->relative_coords || x->size[1] == 0) return;
    double w = static_cast<double>(x->size[0]), h = static_cast<double>(x->size[1]);
    // Undoes mgraphics_to_point: at 200 by 100, px 150 gives 3 - 2 = 1 and py 0 gives 1.
    px = 2.0 * px / h - w / h; // 2A x / W - A with A = W / H
    py = -(2.0 * py / h - 1.0);
}

void mgraphics_initclass() {
    // A second run would allocate the table's structs and register the class again.
    if (g_mgraphics_class) return;
    mgraphics_objects_initclasses();
    t_class *c = class_new("mgraphics", as_method(mgraphics_new), as_method(mgraphics_free),
                           sizeof(t_mgraphics), nullptr, ATOM_LISTARGS, 0);
    class_obexoffset_set(c, offsetof(t_mgraphics, obex));
    mgraphics_attributes(c);
    mgraphics_table_init(c);
    mgraphics_results_addmethods(c);
    class_register(gensym("nobox"), c);
    g_mgraphics_class = c;
}

namespace {

// Zero and negative sides become 1, so no surface is asked for with an empty side.
t_atom_long mgraphics_side(const t_atom *a) {
    t_atom_long v = atom_getlong(a);
    return v < 1 ? 1 : v;
}

void *mgraphics_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_mgraphics *>(object_alloc(g_mgraphics_class));
    if (!x) return nullptr;
    x->autosketch = 1;
    // With an owner no surface or context is made here and the size arguments are not read.
    if (ac > 0 && av[0].a_type == ATOM_OBJ) {
        x->owner = static_cast<t_object *>(atom_getobj(av));
        return x;
    }
    x->size[0] = ac > 0 ? mgraphics_side(av) : kMgraphicsDefaultSide;
    // One number makes a square: 200 gives 200 by 200, and no number gives 64 by 64.
    x->size[1] = ac > 1 ? mgraphics_side(av + 1) : x->size[0];
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, x->size[0], x->size[1]);
    if (!s) {
        error("mgraphics: cannot make a surface of %ld x %ld", static_cast<long>(x->size[0]),
              static_cast<long>(x->size[1]));
        // The object is still returned, but without a context, so its table messages end in an
        // error. The zero height also makes mgraphics_absolute_point leave points alone.
        x->size[0] = x->size[1] = 0;
        return x;
    }
    x->jgraphics = jgraphics_create(s);
    jgraphics_surface_destroy(s); // the context holds it
    return x;
}

void mgraphics_free(t_mgraphics *x) {
    // A context held for an owner is not this object's to destroy.
    if (!x->owner && x->jgraphics) jgraphics_destroy(x->jgraphics);
}

} // namespace
