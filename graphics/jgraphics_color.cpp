// jgraphics colours, matrices and rectangles: the plain value types of the drawing interface.
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/jgraphics_internal.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// What reading a colour attribute returns when no value arrived.
constexpr t_errcode kNoValue = 1;

constexpr double kRoundBias = 1.5e-8; // nudges values just below a half up to it

// Out-of-range values stop at 0 or 255, and a value that is not a number passes the clamp and
// rounds to 0. For example, 0.5 becomes 127.5 and then 128.
uint8_t channel_byte(double v) {
    const double clamped = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<uint8_t>(jgraphics_round(clamped * 255.0));
}

// Writes four doubles at the attribute's offset in the object.
void write_color_at_offset(t_object *x, t_object *attr, const double (&rgba)[4]) {
    // An offset of zero counts as no place to write, as does a null object, and nothing is stored.
    const auto offset = reinterpret_cast<t_ptr_uint>(object_method(attr, gensym("getoffset")));
    if (!x || !offset) return;
    // The field at the offset must have room for all four doubles, in the order red, green, blue,
    // alpha.
    std::memcpy(reinterpret_cast<char *>(x) + offset, rgba, sizeof rgba);
}

} // namespace

t_atom_long jgraphics_round(double x) {
    // Not a number rounds to 0 and values past the integer's range stop at its ends.
    constexpr double kLongEnd = -static_cast<double>(std::numeric_limits<t_atom_long>::min());
    // Under the default rounding mode nearbyint takes an exact half to the even neighbour. The
    // bias makes halves go up: 2.5 gives 3 where it would give 2, and -2.5 gives -2.
    const double r = std::nearbyint(x + kRoundBias);
    if (!(r == r)) return 0;
    // The lowest integer is a power of two and exact as a double, but the highest may not be. The
    // upper test therefore uses the negated lowest value with >=, which stops the cast below from
    // overflowing.
    if (r >= kLongEnd) return std::numeric_limits<t_atom_long>::max();
    if (r < -kLongEnd) return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(r);
}

juce::AffineTransform jmatrix_to_transform(const t_jmatrix *m) {
    // The toolkit takes its values row by row and t_jmatrix lists them column by column, so xy and
    // yx change places. Values also drop to single precision, which each matrix operation built on
    // this inherits.
    return {static_cast<float>(m->xx), static_cast<float>(m->xy), static_cast<float>(m->x0),
            static_cast<float>(m->yx), static_cast<float>(m->yy), static_cast<float>(m->y0)};
}

void jmatrix_from_transform(const juce::AffineTransform &t, t_jmatrix *m) {
    jgraphics_matrix_init(m, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
}

juce::Colour rgba_to_colour(double red, double green, double blue, double alpha) {
    return juce::Colour(channel_byte(red), channel_byte(green), channel_byte(blue),
                        channel_byte(alpha));
}

juce::Colour jrgba_to_colour(const t_jrgba *rgba) {
    return rgba_to_colour(rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

void jrgba_from_colour(const juce::Colour &colour, t_jrgba *rgba) {
    // A round trip through bytes isn't exact: 0.5 is stored as 128 and comes back as about 0.502.
    jrgba_set(rgba, colour.getRed() / 255.0, colour.getGreen() / 255.0, colour.getBlue() / 255.0,
              colour.getAlpha() / 255.0);
}

void jgraphics_clip_rgba(t_jrgba *rgba) {
    for (double *v : {&rgba->red, &rgba->green, &rgba->blue, &rgba->alpha})
        *v = std::clamp(*v, 0.0, 1.0);
}

void jrgba_set(t_jrgba *rgba, double red, double green, double blue, double alpha) {
    *rgba = {red, green, blue, alpha};
}

void jrgba_copy(t_jrgba *dest, const t_jrgba *src) {
    if (dest && src) *dest = *src;
}

t_atom_long jrgba_compare(const t_jrgba *a, const t_jrgba *b) {
    // The comparison is exact, with no tolerance, and a null on either side counts as different,
    // even when both are null.
    return a && b && a->red == b->red && a->green == b->green && a->blue == b->blue &&
           a->alpha == b->alpha;
}

t_errcode atoms_to_jrgba(t_atom_long argc, t_atom *argv, t_jrgba *rgba) {
    // On failure the caller's colour is left as it was.
    if (argc < 3 || !argv || !rgba) return VEK_ERR_GENERIC;
    jrgba_set(rgba, atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
              argc > 3 ? atom_getfloat(argv + 3) : 1.0);
    return VEK_ERR_NONE;
}

t_errcode object_attr_getjrgba(void *ob, t_symbol *s, t_jrgba *rgba) {
    // The array starts with the caller's colour, so rgba must be non-null and already hold values.
    double v[4] = {rgba->red, rgba->green, rgba->blue, rgba->alpha};
    const t_atom_long n = object_attr_getdouble_array(static_cast<t_object *>(ob), s, 4, v);
    // Three values mean a colour without alpha, which is made opaque whatever alpha the caller
    // had.
    if (n == 3) v[3] = 1.0;
    jrgba_set(rgba, v[0], v[1], v[2], v[3]);
    return n > 0 ? VEK_ERR_NONE : kNoValue;
}

t_errcode object_attr_setjrgba(void *ob, t_symbol *s, const t_jrgba *rgba) {
    const double v[4] = {rgba->red, rgba->green, rgba->blue, rgba->alpha};
    return object_attr_setdouble_array(static_cast<t_object *>(ob), s, 4, v);
}

t_errcode object_attr_getcolour(const char *attrname, juce::Colour &colour, t_object *ob) {
    t_jrgba rgba = {0.0, 0.0, 0.0, 1.0};
    const t_errcode err = object_attr_getcolor(ob, gensym(attrname), &rgba);
    // The colour is assigned even when an error is returned, so a caller with its own default must
    // check the result first.
    colour = jrgba_to_colour(&rgba);
    return err;
}

t_errcode jgraphics_attr_setrgba(t_object *x, t_object *attr, t_atom_long argc, t_atom *argv) {
    double v[4] = {0.0, 0.0, 0.0, 1.0};
    // Missing values keep the defaults of black and full alpha, and values past the fourth are
    // ignored.
    for (t_atom_long i = 0; i < std::min<t_atom_long>(argc, 4); i++)
        v[i] = atom_getfloat(argv + i);
    write_color_at_offset(x, attr, v);
    return VEK_ERR_NONE;
}

t_errcode jgraphics_attr_setrgb_alias(t_object *x, t_object *attr, t_atom_long argc, t_atom *argv) {
    double v[4] = {0.0, 0.0, 0.0, 1.0};
    // The old form gives whole numbers from 0 to 255, so 255 becomes 1.0 and 128 about 0.502. A
    // fourth value is ignored and alpha stays 1.
    for (t_atom_long i = 0; i < std::min<t_atom_long>(argc, 3); i++)
        v[i] = std::clamp(atom_getlong(argv + i) / 255.0, 0.0, 1.0);
    t_symbol *alias = object_attr_getsym(attr, gensym("alias"));
    // With a usable alias the colour is set through that attribute, as four floats, and the field
    // behind this one isn't written.
    if (alias && alias != gensym("") && alias != gensym("attrname")) {
        t_atom av[4];
        for (int i = 0; i < 4; i++)
            atom_setfloat(av + i, v[i]);
        object_attr_setvalueof(x, alias, 4, av);
        return VEK_ERR_NONE;
    }
    write_color_at_offset(x, attr, v);
    return VEK_ERR_NONE;
}

// The parameters run column by column, so yx comes before xy; swapping them would turn a rotation
// the other way.
void jgraphics_matrix_init(t_jmatrix *m, double xx, double yx, double xy, double yy, double x0,
                           double y0) {
    *m = {xx, yx, xy, yy, x0, y0};
}

void jgraphics_matrix_init_identity(t_jmatrix *m) {
    jgraphics_matrix_init(m, 1, 0, 0, 1, 0, 0);
}

void jgraphics_matrix_init_translate(t_jmatrix *m, double tx, double ty) {
    jgraphics_matrix_init(m, 1, 0, 0, 1, tx, ty);
}

void jgraphics_matrix_init_scale(t_jmatrix *m, double sx, double sy) {
    jgraphics_matrix_init(m, sx, 0, 0, sy, 0, 0);
}

void jgraphics_matrix_init_rotate(t_jmatrix *m, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    // A point goes to (c*x - s*y, s*x + c*y), so a quarter turn takes (1, 0) to (0, 1).
    jgraphics_matrix_init(m, c, s, -s, c, 0, 0);
}

void jgraphics_matrix_translate(t_jmatrix *m, double tx, double ty) {
    // The move is applied after what the matrix already does. With a scale of 2, moving by 10
    // takes 1 to 12, whereas jgraphics_translate on a context puts the move first and gives 22.
    jmatrix_from_transform(
        jmatrix_to_transform(m).translated(static_cast<float>(tx), static_cast<float>(ty)), m);
}

void jgraphics_matrix_scale(t_jmatrix *m, double sx, double sy) {
    // The scale also comes last and so multiplies the existing offset: x0 of 10 scaled by 2
    // becomes 20.
    jmatrix_from_transform(
        jmatrix_to_transform(m).scaled(static_cast<float>(sx), static_cast<float>(sy)), m);
}

void jgraphics_matrix_rotate(t_jmatrix *m, double radians) {
    jmatrix_from_transform(jmatrix_to_transform(m).rotated(static_cast<float>(radians)), m);
}

void jgraphics_matrix_invert(t_jmatrix *m) {
    const juce::AffineTransform t = jmatrix_to_transform(m);
    // A matrix that can't be inverted is left unchanged, and the caller gets no sign of it.
    if (t.getDeterminant() == 0.0f) return;
    jmatrix_from_transform(t.inverted(), m);
}

void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *m1, const t_jmatrix *m2) {
    // m1 is applied first, then m2. Both are converted before the result is written, so result may
    // be the same matrix as either.
    jmatrix_from_transform(jmatrix_to_transform(m1).followedBy(jmatrix_to_transform(m2)), result);
}

void jgraphics_matrix_transform_point(const t_jmatrix *m, double *x, double *y) {
    float fx = static_cast<float>(*x), fy = static_cast<float>(*y);
    jmatrix_to_transform(m).transformPoint(fx, fy);
    *x = fx;
    *y = fy;
}

t_atom_long jgraphics_rectintersectsrect(const t_rect *a, const t_rect *b) {
    // Touching edges don't count: a rectangle from 0 to 10 misses one that starts at 10. An empty
    // a never hits.
    const bool hit = a->x + a->width > b->x && a->y + a->height > b->y && b->x + b->width > a->x &&
                     b->y + b->height > a->y && a->width > 0 && a->height > 0;
    // True is -1, not 1, so callers should test for nonzero.
    return hit ? -1 : 0;
}

t_atom_long jgraphics_rectcontainsrect(const t_rect *outer, const t_rect *inner) {
    // Shared edges are allowed here, so a rectangle contains itself.
    const bool inside =
        inner->x >= outer->x && outer->x + outer->width >= inner->x + inner->width &&
        inner->y >= outer->y && outer->y + outer->height >= inner->y + inner->height;
    return inside ? -1 : 0;
}
