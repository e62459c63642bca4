// mgraphics results: the messages of message-driven drawing that answer a value in a result atom
// (points, matrices, new pattern and path objects, font and line settings) and the others that
// bypass the dispatcher. Without a context they answer -1 and draw nothing.
#include <cmath>

#include "graphics/mgraphics_internal.h"
#include "runtime/host/nativecall.h"

namespace {

// Answers questions about the drawing state and makes the pattern and path objects that later
// messages take as arguments. Two tables near the end pair message names with functions, and
// mgraphics_results_addmethods registers them on the class. A function with a result puts a
// number, a symbol or a new object into rv and returns its error code as a pointer. The state is
// read from x->jgraphics, which may be null outside a drawing pass, so functions test it before
// use. Points are converted on the way in or out when the object uses relative coordinates.
constexpr t_atom_long kMgraphicsMaxFonts = 512;
// Indexed by the number jgraphics_get_line_cap returns, so the order matters; the join words below
// work the same way.
constexpr const char *kMgraphicsCapWords[] = {"butt", "round", "square"};
constexpr const char *kMgraphicsJoinWords[] = {"miter", "round", "bevel"};

using MgraphicsResult = void *(*)(t_mgraphics *, t_symbol *, t_atom_long, t_atom *, t_atom *);

// Result methods return a pointer, so the error code travels inside it. Widening to a
// pointer-sized integer first keeps the sign of a negative code.
void *mgraphics_answer(t_errcode e) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(e));
}

void *mgraphics_floats(t_atom *rv, std::initializer_list<double> values) {
    // Room for six values, the most a caller here sends (a matrix). The loop does not check the
    // length, so a longer list needs a larger array.
    t_atom atoms[6];
    t_atom_long n = 0;
    for (double v : values)
        atom_setfloat(atoms + n++, v);
    atom_setobj(rv, atomarray_new(n, atoms));
    return mgraphics_answer(VEK_ERR_NONE);
}

void *mgraphics_object(t_atom *rv, t_object *o) {
    // Null comes from a wrapper that was given nothing or could not allocate; rv is then left
    // untouched.
    if (!o) return mgraphics_answer(VEK_ERR_GENERIC);
    atom_setobj(rv, o);
    return mgraphics_answer(VEK_ERR_NONE);
}

// Resets just these two settings; autofill and relative_coords keep their values.
void mgraphics_init(t_mgraphics *x) {
    x->autosketch = 0;
    x->autopaint = 1;
}

// The owner hears "mgraphics_redraw" (when it has that method) and redraws itself.
void mgraphics_redraw(t_mgraphics *x) {
    if (x->owner && object_getmethod(x->owner, gensym("mgraphics_redraw")))
        object_method(x->owner, gensym("mgraphics_redraw"));
}

void *mgraphics_get_current_point(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    double px = 0, py = 0;
    jgraphics_get_current_point(x->jgraphics, &px, &py);
    // The context answers in pixels; this turns the point into relative units when the object uses
    // them and otherwise leaves it alone.
    mgraphics_absolute_point(x, px, py);
    return mgraphics_floats(rv, {px, py});
}

void *mgraphics_map_point(t_mgraphics *x, t_atom_long ac, t_atom *av, t_atom *rv, bool todevice) {
    double px = mgraphics_arg(ac, av, 0, 0), py = mgraphics_arg(ac, av, 1, 0);
    // Without a context the mapping is skipped but a point is still answered, so these two
    // messages do not fail outside a drawing pass.
    if (x->jgraphics) {
        if (todevice)
            jgraphics_user_to_device(x->jgraphics, &px, &py);
        else
            jgraphics_device_to_user(x->jgraphics, &px, &py);
    }
    mgraphics_absolute_point(x, px, py);
    return mgraphics_floats(rv, {px, py});
}

void *mgraphics_user_to_device(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    return mgraphics_map_point(x, ac, av, rv, true);
}

void *mgraphics_device_to_user(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    return mgraphics_map_point(x, ac, av, rv, false);
}

void *mgraphics_get_matrix(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    t_jmatrix m;
    jgraphics_get_matrix(x->jgraphics, &m);
    // Only the offsets are lengths in pixels, so only they are converted; the other four parts are
    // ratios. One relative unit is half the height: at a height of 200, k is 0.01 and an offset of
    // 50 answers 0.5. A height of 0 keeps k at 1 and avoids dividing by zero.
    double k = x->relative_coords && x->size[1] ? 2.0 / static_cast<double>(x->size[1]) : 1.0;
    return mgraphics_floats(rv, {m.xx, m.yx, m.xy, m.yy, m.x0 * k, m.y0 * k});
}

void *mgraphics_copy_path(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    // The copy belongs to the new holder, so it can be appended again after the context's own path
    // has changed.
    return mgraphics_object(rv, mgraphics_path_wrap(jgraphics_copy_path(x->jgraphics)));
}

void mgraphics_append_path(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // The path is only borrowed from its holder, which still owns it afterwards and can be used
    // again. An atom of another kind gives null and the message does nothing.
    t_jpath *p = ac > 0 ? mgraphics_path_of(av) : nullptr;
    if (p && x->jgraphics) jgraphics_append_path(x->jgraphics, p);
}

void *mgraphics_pop_group(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    // The popped pattern's reference goes straight to the wrapper, which also drops it when no
    // holder can be made.
    return mgraphics_object(rv, mgraphics_pattern_wrap(jgraphics_pop_group(x->jgraphics)));
}

// Needs no context, so patterns can be prepared outside a drawing pass. Missing colours are 0 and
// a missing alpha 1: a lone 1 makes opaque red.
void *mgraphics_pattern_create_rgba(t_mgraphics *, t_symbol *, t_atom_long ac, t_atom *av,
                                    t_atom *rv) {
    if (ac < 1) return mgraphics_answer(VEK_ERR_GENERIC);
    return mgraphics_object(rv, mgraphics_pattern_wrap(jgraphics_pattern_create_rgba(
                                    mgraphics_arg(ac, av, 0, 0), mgraphics_arg(ac, av, 1, 0),
                                    mgraphics_arg(ac, av, 2, 0), mgraphics_arg(ac, av, 3, 1))));
}

// Missing coordinates are 0. Colours are added afterwards by sending add_color_stop_rgba to the
// answered holder.
void *mgraphics_pattern_create_linear(t_mgraphics *, t_symbol *, t_atom_long ac, t_atom *av,
                                      t_atom *rv) {
    if (ac < 1) return mgraphics_answer(VEK_ERR_GENERIC);
    return mgraphics_object(rv, mgraphics_pattern_wrap(jgraphics_pattern_create_linear(
                                    mgraphics_arg(ac, av, 0, 0), mgraphics_arg(ac, av, 1, 0),
                                    mgraphics_arg(ac, av, 2, 0), mgraphics_arg(ac, av, 3, 0))));
}

void *mgraphics_pattern_create_radial(t_mgraphics *, t_symbol *, t_atom_long ac, t_atom *av,
                                      t_atom *rv) {
    // A single atom passes this test; the rest of the six numbers are then 0.
    if (ac < 1) return mgraphics_answer(VEK_ERR_GENERIC);
    return mgraphics_object(rv, mgraphics_pattern_wrap(jgraphics_pattern_create_radial(
                                    mgraphics_arg(ac, av, 0, 0), mgraphics_arg(ac, av, 1, 0),
                                    mgraphics_arg(ac, av, 2, 0), mgraphics_arg(ac, av, 3, 0),
                                    mgraphics_arg(ac, av, 4, 0), mgraphics_arg(ac, av, 5, 0))));
}

void *mgraphics_pattern_create_for_surface(t_mgraphics *, t_symbol *, t_atom_long ac, t_atom *av,
                                           t_atom *rv) {
    // The record may own a temporary image that its destructor frees, so the pattern has to be
    // made before this function returns.
    MgraphicsImage image(ac, av);
    if (!image.surface) return mgraphics_answer(VEK_ERR_GENERIC);
    return mgraphics_object(
        rv, mgraphics_pattern_wrap(jgraphics_pattern_create_for_surface(image.surface)));
}

// Compares symbols by pointer, which works because gensym gives one symbol per spelling; case
// therefore matters.
bool mgraphics_is_word(const t_atom *a, const char *word) {
    return a->a_type == ATOM_SYM && atom_getsym(a) == gensym(word);
}

void mgraphics_select_font_face(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !x->jgraphics) return;
    t_atom_long slant = 0, weight = 0;
    // Only the two atoms after the family are looked at, in either order: "bold italic" and
    // "italic bold" set both flags. Other words leave a flag at 0, and the |= keeps the second
    // atom from clearing what the first one set.
    for (t_atom_long i = 1; i < ac && i < 3; i++) {
        slant |= mgraphics_is_word(av + i, "italic");
        weight |= mgraphics_is_word(av + i, "bold");
    }
    const char *family = av[0].a_type == ATOM_SYM ? atom_getsym(av)->s_name : "";
    jgraphics_select_font_face(x->jgraphics, family, slant, weight);
}

void *mgraphics_font_extents(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    // Starts at zero, so a field the call leaves alone answers 0 and not stray memory.
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(x->jgraphics, &e);
    return mgraphics_floats(rv, {e.ascent, e.descent, e.height});
}

void *mgraphics_text_measure(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    if (!x->jgraphics || ac < 1) return mgraphics_answer(VEK_ERR_GENERIC);
    double w = 0, h = 0;
    const char *text = av[0].a_type == ATOM_SYM ? atom_getsym(av)->s_name : "";
    jgraphics_text_measure(x->jgraphics, text, &w, &h);
    // Width and height are answered as the context gives them, without conversion to relative
    // units.
    return mgraphics_floats(rv, {w, h});
}

void *mgraphics_getfontlist(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    jfont_getfontlist(&count, &names);
    if (count < 1 || !names) {
        // The array may exist even with a count of 0, so it is released on this path too.
        sysmem_freeptr(names);
        object_error(&x->ob, "no fonts available");
        return mgraphics_answer(VEK_ERR_GENERIC);
    }
    // The atoms sit in a fixed array on the stack, so the list is cut to fit: of 700 fonts the
    // first 512 are answered.
    t_atom_long n = count < kMgraphicsMaxFonts ? count : kMgraphicsMaxFonts;
    t_atom atoms[kMgraphicsMaxFonts];
    for (t_atom_long i = 0; i < n; i++)
        atom_setsym(atoms + i, names[i]);
    // Only the array of pointers is released. The symbols belong to the symbol table and stay
    // valid in the atoms.
    sysmem_freeptr(names);
    atom_setobj(rv, atomarray_new(n, atoms));
    return mgraphics_answer(VEK_ERR_NONE);
}

// Taking the table by reference to an array of three makes a table of another length fail to
// compile, which keeps the bound 3 true. A number outside it answers the first word.
void *mgraphics_word_answer(t_atom *rv, t_atom_long v, const char *const (&words)[3]) {
    atom_setsym(rv, gensym(v >= 0 && v < 3 ? words[v] : words[0]));
    return mgraphics_answer(VEK_ERR_NONE);
}

void *mgraphics_get_line_cap(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    // Without a context this answers "butt" and success, not an error; the line join likewise
    // answers "miter".
    return mgraphics_word_answer(rv, x->jgraphics ? jgraphics_get_line_cap(x->jgraphics) : 0,
                                 kMgraphicsCapWords);
}

void *mgraphics_get_line_join(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    return mgraphics_word_answer(rv, x->jgraphics ? jgraphics_get_line_join(x->jgraphics) : 0,
                                 kMgraphicsJoinWords);
}

void *mgraphics_get_line_width(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    atom_setfloat(rv, jgraphics_get_line_width(x->jgraphics));
    return mgraphics_answer(VEK_ERR_NONE);
}

void *mgraphics_in_fill(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    // Both coordinates are required, so the two atoms can be filtered below without a fallback.
    if (ac < 2) {
        error("mgraphics: in_fill needs x and y args");
        return mgraphics_answer(VEK_ERR_GENERIC);
    }
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    double px = mgraphics_filter(av), py = mgraphics_filter(av + 1);
    // Here the conversion runs the other way, from the sender's units to pixels, before the test.
    // mgraphics_absolute_point looks at relative_coords itself, while for this direction the
    // caller does.
    if (x->relative_coords) mgraphics_relative_point(x, px, py);
    atom_setlong(rv, jgraphics_in_fill(x->jgraphics, px, py));
    return mgraphics_answer(VEK_ERR_NONE);
}

void *mgraphics_fill_extents(t_mgraphics *x, t_symbol *, t_atom_long, t_atom *, t_atom *rv) {
    if (!x->jgraphics) return mgraphics_answer(VEK_ERR_GENERIC);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(x->jgraphics, &x1, &y1, &x2, &y2);
    // Each corner is converted as a point of its own, so the answer is two corners and not a
    // position with a size.
    mgraphics_absolute_point(x, x1, y1);
    mgraphics_absolute_point(x, x2, y2);
    return mgraphics_floats(rv, {x1, y1, x2, y2});
}

// Reads four atoms as x, y, width and height without knowing how many there are; the caller has to
// check the count.
t_rect mgraphics_rect(const t_atom *av) {
    return {mgraphics_filter(av), mgraphics_filter(av + 1), mgraphics_filter(av + 2),
            mgraphics_filter(av + 3)};
}

void mgraphics_image_surface_draw(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!x->jgraphics) return;
    MgraphicsImage image(ac, av);
    if (!image.surface) return;
    t_rect src{0, 0, static_cast<double>(jgraphics_image_surface_get_width(image.surface)),
               static_cast<double>(jgraphics_image_surface_get_height(image.surface))};
    // Atom 0 names the image, 1 to 4 are the source and 5 to 8 the destination, hence the tests
    // for more than 4 and more than 8. An incomplete rectangle is ignored: with six numbers only
    // the first four are used, and the destination equals the source.
    if (image.ac > 4) src = mgraphics_rect(image.av + 1);
    t_rect dst = image.ac > 8 ? mgraphics_rect(image.av + 5) : src;
    if (x->relative_coords) {
        mgraphics_relative_point(x, dst.x, dst.y);
        // Width and height are lengths, so they are scaled but not shifted like the corner: in an
        // object 200 high, a width of 1 becomes 100 pixels. The source stays in pixels of the
        // image.
        dst.width *= static_cast<double>(x->size[1]) * 0.5;
        dst.height *= static_cast<double>(x->size[1]) * 0.5;
    }
    jgraphics_image_surface_draw(x->jgraphics, image.surface, src, dst);
}

// Takes no rectangles; numbers after the image have no effect.
void mgraphics_image_surface_draw_fast(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!x->jgraphics) return;
    MgraphicsImage image(ac, av);
    if (image.surface) jgraphics_image_surface_draw_fast(x->jgraphics, image.surface);
}

void mgraphics_svg_render_message(t_mgraphics *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // The context is tested first, so outside a drawing pass no file is searched for or loaded.
    if (x->jgraphics) mgraphics_svg_render(x->jgraphics, ac, av);
}

void *mgraphics_get_surface_private(t_mgraphics *x) {
    return x->jgraphics ? jgraphics_get_target(x->jgraphics) : nullptr;
}

// The function type includes the result atom, so a function without one cannot be listed here by
// mistake.
struct MgraphicsResultEntry {
    const char *name;
    MgraphicsResult fn;
};

// The names are what senders use. A new message with a result needs only its function and a line
// here.
const MgraphicsResultEntry kMgraphicsResults[] = {
    {"get_current_point", mgraphics_get_current_point},
    {"user_to_device", mgraphics_user_to_device},
    {"device_to_user", mgraphics_device_to_user},
    {"get_matrix", mgraphics_get_matrix},
    {"copy_path", mgraphics_copy_path},
    {"pop_group", mgraphics_pop_group},
    {"pattern_create_rgba", mgraphics_pattern_create_rgba},
    {"pattern_create_linear", mgraphics_pattern_create_linear},
    {"pattern_create_radial", mgraphics_pattern_create_radial},
    {"pattern_create_for_surface", mgraphics_pattern_create_for_surface},
    {"font_extents", mgraphics_font_extents},
    {"text_measure", mgraphics_text_measure},
    {"getfontlist", mgraphics_getfontlist},
    {"get_line_cap", mgraphics_get_line_cap},
    {"get_line_join", mgraphics_get_line_join},
    {"get_line_width", mgraphics_get_line_width},
    {"in_fill", mgraphics_in_fill},
    {"fill_extents", mgraphics_fill_extents},
};

using MgraphicsList = void (*)(t_mgraphics *, t_symbol *, t_atom_long, t_atom *);

// The counterpart for messages that take atoms and answer nothing.
struct MgraphicsListEntry {
    const char *name;
    MgraphicsList fn;
};

const MgraphicsListEntry kMgraphicsLists[] = {
    {"append_path", mgraphics_append_path},
    {"select_font_face", mgraphics_select_font_face},
    {"image_surface_draw", mgraphics_image_surface_draw},
    {"image_surface_draw_fast", mgraphics_image_surface_draw_fast},
    {"svg_render", mgraphics_svg_render_message},
};

} // namespace

void mgraphics_results_addmethods(t_class *c) {
    for (const auto &e : kMgraphicsResults)
        class_addmethod(c, as_method(e.fn), e.name, ATOM_LISTRESULT, 0);
    for (const auto &e : kMgraphicsLists)
        class_addmethod(c, as_method(e.fn), e.name, ATOM_LISTARGS, 0);
    // These take only the object and so fit neither table; they are registered one by one with an
    // empty argument list.
    class_addmethod(c, as_method(mgraphics_init), "init", 0);
    class_addmethod(c, as_method(mgraphics_redraw), "redraw", 0);
    // Returns the surface pointer directly, so it is registered for a plain C call and not as a
    // result method.
    class_addmethod(c, as_method(mgraphics_get_surface_private), "get_surface_private", ATOM_CCALL,
                    0);
}
