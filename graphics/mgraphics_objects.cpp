// mgraphics objects: the holders that carry patterns, paths and SVG drawings between the messages
// of message-driven drawing, each owning what it holds.
#include <cstring>
#include <string>

#include "graphics/jgraphics_internal.h"
#include "graphics/mgraphics_internal.h"
#include "runtime/host/nativecall.h"

namespace {

// Defines three small object classes that let a pattern, a path or an SVG drawing travel as an
// object atom from one message to a later one. The class init functions register them and fill the
// three class pointers, which the wrap functions allocate from and mgraphics_is checks against, so
// mgraphics_objects_initclasses has to run before a holder is made or recognised. Wrapping moves
// ownership into the holder and freeing the holder gives it up, while the _of functions only lend
// the pointer. Messages to an empty pattern holder change nothing or answer a default.
t_class *g_mgraphics_pattern_class = nullptr;
t_class *g_mgraphics_path_class = nullptr;
t_class *g_mgraphics_svg_class = nullptr;

// Indexed by the number jgraphics_pattern_get_type returns, so the order of the words matters: 2
// answers "linear".
constexpr const char *kMgraphicsPatternTypes[] = {"solid", "surface", "linear", "radial"};
// Used in both directions: set_extend turns a word into its index and get_extend turns the index
// back into the word. Reordering the words would change the mode numbers given to the pattern.
constexpr const char *kMgraphicsExtends[] = {"none", "repeat", "reflect", "pad"};
constexpr size_t kMgraphicsSvgNameBytes = 2048;

// An index outside the table gives the first word: with four words, both 7 and -1 answer words[0].
t_symbol *mgraphics_word(const char *const *words, size_t n, t_atom_long i) {
    return gensym(i >= 0 && static_cast<size_t>(i) < n ? words[i] : words[0]);
}

// The arguments are ignored. The pattern field is not set here and the other methods test it for
// null, so the holder counts on object_alloc returning cleared memory.
void *mgraphics_pattern_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_mgraphics_pattern_class);
}

void mgraphics_pattern_free(t_mgraphics_pattern *x) {
    // Drops the one counted reference the holder took over; the pattern itself lasts as long as
    // others still hold references.
    if (x->pattern) jgraphics_pattern_destroy(x->pattern);
}

void mgraphics_pattern_add_color_stop_rgba(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac,
                                           t_atom *av) {
    if (!x->pattern || ac < 1) return;
    // One atom is enough: missing colour parts become 0 and a missing alpha 1, so a lone 0.5 adds
    // an opaque black stop at offset 0.5.
    jgraphics_pattern_add_color_stop_rgba(x->pattern, mgraphics_arg(ac, av, 0, 0),
                                          mgraphics_arg(ac, av, 1, 0), mgraphics_arg(ac, av, 2, 0),
                                          mgraphics_arg(ac, av, 3, 0), mgraphics_arg(ac, av, 4, 1));
}

void *mgraphics_pattern_get_type(t_mgraphics_pattern *x, t_symbol *, t_atom_long, t_atom *,
                                 t_atom *rv) {
    // An empty holder takes type 0 and so answers "solid".
    t_atom_long type = x->pattern ? jgraphics_pattern_get_type(x->pattern) : 0;
    atom_setsym(rv, mgraphics_word(kMgraphicsPatternTypes, 4, type));
    return nullptr;
}

void mgraphics_pattern_set_extend(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!x->pattern || ac < 1) return;
    // Mode 0 stays for a number or an unknown word, so a misspelt word sets "none" instead of
    // leaving the earlier extend in place.
    t_atom_long mode = 0;
    // gensym gives one shared symbol per spelling, so comparing pointers compares words; "reflect"
    // matches at i = 2.
    for (t_atom_long i = 0; i < 4; i++)
        if (av[0].a_type == ATOM_SYM && atom_getsym(av) == gensym(kMgraphicsExtends[i])) mode = i;
    jgraphics_pattern_set_extend(x->pattern, mode);
}

void *mgraphics_pattern_get_extend(t_mgraphics_pattern *x, t_symbol *, t_atom_long, t_atom *,
                                   t_atom *rv) {
    t_atom_long mode = x->pattern ? jgraphics_pattern_get_extend(x->pattern) : 0;
    atom_setsym(rv, mgraphics_word(kMgraphicsExtends, 4, mode));
    return nullptr;
}

void mgraphics_pattern_set_matrix(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (!x->pattern) return;
    t_jmatrix m;
    // Missing parts fall back to the identity 1 0 0 1 0 0, so the message without arguments resets
    // the matrix and the atoms 2 0 0 2 double the size with no offset.
    jgraphics_matrix_init(&m, static_cast<float>(mgraphics_arg(ac, av, 0, 1)),
                          static_cast<float>(mgraphics_arg(ac, av, 1, 0)),
                          static_cast<float>(mgraphics_arg(ac, av, 2, 0)),
                          static_cast<float>(mgraphics_arg(ac, av, 3, 1)),
                          static_cast<float>(mgraphics_arg(ac, av, 4, 0)),
                          static_cast<float>(mgraphics_arg(ac, av, 5, 0)));
    jgraphics_pattern_set_matrix(x->pattern, &m);
}

// An empty holder answers the identity.
void *mgraphics_pattern_get_matrix(t_mgraphics_pattern *x, t_symbol *, t_atom_long, t_atom *,
                                   t_atom *rv) {
    t_jmatrix m;
    jgraphics_matrix_init_identity(&m);
    if (x->pattern) jgraphics_pattern_get_matrix(x->pattern, &m);
    t_atom values[6];
    const double parts[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; i++)
        atom_setfloat(values + i, parts[i]);
    // The six numbers leave as one new atomarray object in rv; nothing here keeps or frees it.
    atom_setobj(rv, atomarray_new(6, values));
    return nullptr;
}

void mgraphics_pattern_translate(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (x->pattern)
        jgraphics_pattern_translate(x->pattern, mgraphics_arg(ac, av, 0, 0),
                                    mgraphics_arg(ac, av, 1, 0));
}

// A missing factor is 1, and the second does not copy the first: a lone 2 scales x by 2 and leaves
// y as it was.
void mgraphics_pattern_scale(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (x->pattern)
        jgraphics_pattern_scale(x->pattern, mgraphics_arg(ac, av, 0, 1),
                                mgraphics_arg(ac, av, 1, 1));
}

void mgraphics_pattern_rotate(t_mgraphics_pattern *x, t_symbol *, t_atom_long ac, t_atom *av) {
    if (x->pattern) jgraphics_pattern_rotate(x->pattern, mgraphics_arg(ac, av, 0, 0));
}

void mgraphics_pattern_identity_matrix(t_mgraphics_pattern *x) {
    if (x->pattern) jgraphics_pattern_identity_matrix(x->pattern);
}

// The image of a surface pattern, no reference added.
void *mgraphics_pattern_get_surface_private(t_mgraphics_pattern *x) {
    return x->pattern ? jgraphics_pattern_surface(x->pattern) : nullptr;
}

void *mgraphics_path_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_mgraphics_path_class);
}

// The path is owned outright and not counted, so a pointer lent by mgraphics_path_of must not be
// used after this.
void mgraphics_path_free(t_mgraphics_path *x) {
    jgraphics_path_destroy(x->path);
}

// Tells inline markup from a file name by looking for an opening svg tag or any closing tag.
// "<svg/>" counts as markup, "drawing.svg" goes to the file search.
bool mgraphics_svg_is_markup(const std::string &text) {
    return text.find("<svg") != std::string::npos || text.find("<SVG") != std::string::npos ||
           text.find("</") != std::string::npos;
}

t_jsvg *mgraphics_svg_from_file(const std::string &text) {
    char name[kMgraphicsSvgNameBytes];
    // The lookup gets a writable local copy of the name, cut to 2047 characters and a terminator
    // when it is longer.
    snprintf_zero(name, sizeof name, "%s", text.c_str());
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
        error("could not locate svg file: %s", name);
        return nullptr;
    }
    t_jsvg *svg = jsvg_create_from_file(name, path);
    if (!svg) error("could not create svg object for file: %s", name);
    return svg;
}

// Reads only the first atom. The caller owns the result: mgraphics_svg_new keeps it in a holder,
// mgraphics_svg_render destroys it after drawing. Null means failure, with an error posted unless
// there were no atoms.
t_jsvg *mgraphics_svg_load(t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    std::string text = av[0].a_type == ATOM_SYM ? atom_getsym(av)->s_name : "";
    if (!mgraphics_svg_is_markup(text)) return mgraphics_svg_from_file(text);
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    if (!svg) error("could not create svg object from XML string");
    return svg;
}

void *mgraphics_svg_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_mgraphics_svg *>(object_alloc(g_mgraphics_svg_class));
    if (!x) return nullptr;
    x->svg = mgraphics_svg_load(ac, av);
    // A failed load still yields an object, so "loaded" being 0 is how a sender learns that there
    // is no drawing.
    x->loaded = x->svg != nullptr;
    return x;
}

void mgraphics_svg_free(t_mgraphics_svg *x) {
    jsvg_destroy(x->svg);
}

t_errcode mgraphics_svg_getsize(t_mgraphics_svg *x, t_object *, t_atom_long *ac, t_atom **av) {
    // An empty holder answers the size 0 0 rather than an error.
    double w = 0, h = 0;
    if (x->svg) jsvg_get_size(x->svg, &w, &h);
    char alloc = 0;
    atom_alloc_array(2, ac, av, &alloc);
    if (!*av) return VEK_ERR_OUT_OF_MEM;
    atom_setfloat(*av, w);
    atom_setfloat(*av + 1, h);
    return VEK_ERR_NONE;
}

// The class is recognised by its name symbol. Callers cast the object to its holder type straight
// after, so the tests for null, atom type and class all have to pass first; a class not yet
// registered matches nothing.
bool mgraphics_is(const t_atom *a, t_class *c) {
    return a && c && a->a_type == ATOM_OBJ && atom_getobj(a) &&
           object_classname(atom_getobj(a)) == c->c_sym;
}

void mgraphics_pattern_class_init() {
    t_class *c = class_new("mgraphics_pattern", as_method(mgraphics_pattern_new),
                           as_method(mgraphics_pattern_free), sizeof(t_mgraphics_pattern), nullptr,
                           ATOM_LISTARGS, 0);
    // The flag has to fit the function's signature: ATOM_LISTARGS methods take a symbol, a count
    // and atoms, ATOM_LISTRESULT methods take the result atom rv as well.
    class_addmethod(c, as_method(mgraphics_pattern_add_color_stop_rgba), "add_color_stop_rgba",
                    ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_get_type), "get_type", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(mgraphics_pattern_set_extend), "set_extend", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_get_extend), "get_extend", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(mgraphics_pattern_set_matrix), "set_matrix", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_get_matrix), "get_matrix", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(mgraphics_pattern_translate), "translate", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_scale), "scale", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_rotate), "rotate", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(mgraphics_pattern_identity_matrix), "identity_matrix", 0);
    // ATOM_CCALL goes with a function that returns its pointer directly instead of filling a
    // result atom.
    class_addmethod(c, as_method(mgraphics_pattern_get_surface_private), "get_surface_private",
                    ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_mgraphics_pattern_class = c;
}

void mgraphics_path_class_init() {
    t_class *c =
        class_new("mgraphics_path", as_method(mgraphics_path_new), as_method(mgraphics_path_free),
                  sizeof(t_mgraphics_path), nullptr, ATOM_LISTARGS, 0);
    class_register(gensym("nobox"), c);
    g_mgraphics_path_class = c;
}

void mgraphics_svg_class_init() {
    t_class *c =
        class_new("mgraphics_svg", as_method(mgraphics_svg_new), as_method(mgraphics_svg_free),
                  sizeof(t_mgraphics_svg), nullptr, ATOM_LISTARGS, 0);
    class_addattr(c, attr_offset_new("loaded", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(t_mgraphics_svg, loaded)));
    // The size is asked of the drawing at each reading through the getter, and there is no setter;
    // "loaded" is read straight from its field.
    class_addattr(c, attribute_new("size", gensym("float"), 0x202, as_method(mgraphics_svg_getsize),
                                   nullptr));
    class_register(gensym("nobox"), c);
    g_mgraphics_svg_class = c;
}

} // namespace

// Judges by the 11 exponent bits alone: 0 and 1 cover zero and the tiniest values, 2046 the values
// from 2^1023 up, 2047 infinity and NaN. 1.0 has exponent 1023 and passes; 1e308 has 2046 and
// becomes 0. The memcpy reads the bits without breaking the aliasing rules.
double mgraphics_filter(const t_atom *a) {
    double v = atom_getfloat(a);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
    return exponent <= 1 || exponent >= 2046 ? 0.0 : v;
}

// The fallback stands in only for an absent atom. One that is present but filtered out counts as
// 0, so a NaN scale factor gives 0 and not 1. There is no lower bound test, so i must not be
// negative.
double mgraphics_arg(t_atom_long ac, const t_atom *av, t_atom_long i, double fallback) {
    return i < ac ? mgraphics_filter(av + i) : fallback;
}

void mgraphics_objects_initclasses() {
    // The pattern class is made first and the other two follow in the same call, so its pointer
    // stands for all three and a repeated call registers nothing twice.
    if (g_mgraphics_pattern_class) return;
    mgraphics_pattern_class_init();
    mgraphics_path_class_init();
    mgraphics_svg_class_init();
}

// Takes over the reference in every case: when no holder can be allocated it is dropped here, so a
// caller never cleans up p.
t_object *mgraphics_pattern_wrap(t_jpattern *p) {
    if (!p) return nullptr;
    auto *x = static_cast<t_mgraphics_pattern *>(object_alloc(g_mgraphics_pattern_class));
    if (x)
        x->pattern = p;
    else
        jgraphics_pattern_destroy(p);
    return &x->ob;
}

// Consumes the path in the same way: it ends up in the holder or is destroyed.
t_object *mgraphics_path_wrap(t_jpath *p) {
    if (!p) return nullptr;
    auto *x = static_cast<t_mgraphics_path *>(object_alloc(g_mgraphics_path_class));
    if (x)
        x->path = p;
    else
        jgraphics_path_destroy(p);
    return &x->ob;
}

// The pointer is lent without a new reference and is good only while the holder keeps it. Null can
// mean a wrong atom or an empty holder.
t_jpattern *mgraphics_pattern_of(const t_atom *a) {
    if (!mgraphics_is(a, g_mgraphics_pattern_class)) return nullptr;
    return static_cast<t_mgraphics_pattern *>(atom_getobj(a))->pattern;
}

t_jpath *mgraphics_path_of(const t_atom *a) {
    if (!mgraphics_is(a, g_mgraphics_path_class)) return nullptr;
    return static_cast<t_mgraphics_path *>(atom_getobj(a))->path;
}

void mgraphics_svg_render(t_jgraphics *g, t_atom_long ac, t_atom *av) {
    // A holder atom ends the call here even when it is empty, so it never reaches the loader,
    // which expects a name or markup.
    if (ac > 0 && mgraphics_is(av, g_mgraphics_svg_class)) {
        if (t_jsvg *svg = static_cast<t_mgraphics_svg *>(atom_getobj(av))->svg) jsvg_render(svg, g);
        return;
    }
    // A name or markup is loaded anew and destroyed on every call; a holder keeps its drawing
    // between calls.
    t_jsvg *svg = mgraphics_svg_load(ac, av);
    if (svg) jsvg_render(svg, g);
    jsvg_destroy(svg);
}
