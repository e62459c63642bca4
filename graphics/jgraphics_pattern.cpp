// jgraphics patterns: the counted sources a context fills and strokes with (solid colours,
// image surfaces, linear and radial gradients).
#include "graphics/jgraphics_internal.h"

namespace {

// The fill's opacity multiplied by alpha when alpha is below 1.
juce::FillType with_alpha(juce::FillType fill, double alpha) {
    // An alpha of 1 or more leaves the fill as it is, so a caller cannot raise the opacity; 0.5 on
    // a fill of opacity 0.5 gives 0.25.
    if (alpha < 1.0) fill.setOpacity(fill.getOpacity() * static_cast<float>(alpha));
    return fill;
}

// One colour everywhere, so neither the pattern's matrix nor the context's transform matters to
// its fill.
struct SolidPattern final : _jpattern {
    t_jrgba color{};
    t_atom_long get_type() const override { return JGRAPHICS_PATTERN_TYPE_SOLID; }
    juce::FillType make_fill(const juce::AffineTransform &, double alpha) override {
        return with_alpha(juce::FillType(jrgba_to_colour(&color)), alpha);
    }
};

// Holds one reference to the surface, given back when the pattern dies.
struct SurfacePattern final : _jpattern {
    t_jsurface *surface = nullptr;
    // A counted handle to the surface's pixels: drawing into them later shows in the pattern, and
    // they outlast the surface dropping its own handle.
    juce::Image image;
    ~SurfacePattern() override { jgraphics_surface_destroy(surface); }
    t_atom_long get_type() const override { return JGRAPHICS_PATTERN_TYPE_SURFACE; }
    juce::FillType make_fill(const juce::AffineTransform &t, double alpha) override {
        // The matrix leads from user space into the pattern, so its inverse places the pattern
        // before t is applied: a matrix scaled by 2 draws the image at half its size.
        return with_alpha(juce::FillType(image, matrix.inverted().followedBy(t)), alpha);
    }
};

struct GradientPattern final : _jpattern {
    juce::ColourGradient gradient;
    double radius0 = 0.0;
    double radius1 = 0.0;
    t_atom_long get_type() const override {
        return gradient.isRadial ? JGRAPHICS_PATTERN_TYPE_RADIAL : JGRAPHICS_PATTERN_TYPE_LINEAR;
    }
    juce::FillType make_fill(const juce::AffineTransform &t, double alpha) override {
        juce::FillType fill(gradient);
        // Same rule as for surfaces. As t is already part of the fill's transform here,
        // jgraphics_fill_inreach gets an identity transform.
        fill.transform = matrix.inverted().followedBy(t);
        return with_alpha(jgraphics_fill_inreach(fill, juce::AffineTransform()), alpha);
    }
};

// The gradient begins without colours; they come from jgraphics_pattern_add_color_stop_rgba.
t_jpattern *make_gradient(double x0, double y0, double x1, double y1, bool radial) {
    auto *p = new (std::nothrow) GradientPattern;
    if (!p) return nullptr;
    p->gradient.point1 = {static_cast<float>(x0), static_cast<float>(y0)};
    p->gradient.point2 = {static_cast<float>(x1), static_cast<float>(y1)};
    p->gradient.isRadial = radial;
    p->extend = JGRAPHICS_EXTEND_PAD;
    return p;
}

} // namespace

juce::FillType jgraphics_fill_inreach(juce::FillType fill, const juce::AffineTransform &transform) {
    // Far beyond any screen, and a table three entries a pixel long still fits an int at a
    // device scale up to 40.
    constexpr double kReach = 1 << 24;
    // Solid and image fills have no axis to shorten.
    if (!fill.isGradient()) return fill;
    // Refers to the gradient of the fill passed by value, so the caller's own gradient is not
    // altered.
    juce::ColourGradient &gradient = *fill.gradient;
    const juce::AffineTransform t = fill.transform.followedBy(transform);
    const juce::Point<double> p1 = gradient.point1.toDouble(), p2 = gradient.point2.toDouble();
    // Only the linear part of the transform is used, because the translation cancels out between
    // two points.
    const double dx = (p2.x - p1.x) * t.mat00 + (p2.y - p1.y) * t.mat01;
    const double dy = (p2.x - p1.x) * t.mat10 + (p2.y - p1.y) * t.mat11;
    const double distance = std::hypot(dx, dy);
    if (distance <= kReach) return fill;
    // An undefined distance gets here too, since it fails the comparison above. No axis can be
    // derived from it, so the first colour fills everything, or a default colour when there are no
    // stops.
    if (!std::isfinite(distance)) { // a finite distance leaves both points finite
        const juce::Colour first =
            gradient.getNumColours() > 0 ? gradient.getColour(0) : juce::Colour();
        juce::FillType solid(first);
        // The new fill knows nothing of the old one's opacity, so it is carried over.
        solid.setOpacity(fill.getOpacity());
        return solid;
    }
    // Pulls the second point towards the first, keeping the direction. Lengths along one line keep
    // their ratio under the transform, so the factor holds in the gradient's own space: a mapped
    // length of 33554432 gives 0.5 and ends at 16777216.
    gradient.point2 = (p1 + (p2 - p1) * (kReach / distance)).toFloat();
    return fill;
}

t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha) {
    auto *p = new (std::nothrow) SolidPattern;
    if (p) jrgba_set(&p->color, red, green, blue, alpha);
    return p;
}

// Takes a reference of its own, so the caller still has to release the one it holds. A null
// surface gives a pattern with an empty image.
t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface) {
    auto *p = new (std::nothrow) SurfacePattern;
    if (!p) return nullptr;
    p->surface = jgraphics_surface_reference(surface);
    if (surface) p->image = surface->image;
    return p;
}

t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1) {
    return make_gradient(x0, y0, x1, y1, false);
}

t_jpattern *jgraphics_pattern_create_radial(double cx0, double cy0, double radius0, double cx1,
                                            double cy1, double radius1) {
    t_jpattern *p = make_gradient(cx0, cy0, cx1, cy1, true);
    if (auto *gp = static_cast<GradientPattern *>(p)) {
        gp->radius0 = static_cast<float>(radius0);
        gp->radius1 = static_cast<float>(radius1);
    }
    return p;
}

void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red, double green,
                                           double blue, double alpha) {
    // Only gradients take stops. The cast below relies on both gradient types being numbered from
    // LINEAR up and the other types below it.
    if (!p || p->get_type() < JGRAPHICS_PATTERN_TYPE_LINEAR) return;
    static_cast<GradientPattern *>(p)->gradient.addColour(offset,
                                                          rgba_to_colour(red, green, blue, alpha));
}

// Needs a pattern, unlike the destroy call; each reference taken here needs one
// jgraphics_pattern_destroy.
t_jpattern *jgraphics_pattern_reference(t_jpattern *p) {
    p->refcount++;
    return p;
}

// The last release deletes the pattern, and a surface pattern then releases its surface.
void jgraphics_pattern_destroy(t_jpattern *p) {
    if (p && --p->refcount <= 0) delete p;
}

t_atom_long jgraphics_pattern_get_type(t_jpattern *p) {
    return p->get_type();
}

void jgraphics_pattern_set_extend(t_jpattern *p, t_atom_long extend) {
    if (p) p->extend = extend;
}

t_atom_long jgraphics_pattern_get_extend(t_jpattern *p) {
    return p ? p->extend : JGRAPHICS_EXTEND_NONE;
}

void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *matrix) {
    if (p && matrix) p->matrix = jmatrix_to_transform(matrix);
}

void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *matrix) {
    if (p && matrix) jmatrix_from_transform(p->matrix, matrix);
}

// Added after the matrix and therefore not scaled by it: after a scale of 2 a translation of 10
// still shifts by 10.
void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty) {
    if (p) p->matrix = p->matrix.translated(static_cast<float>(tx), static_cast<float>(ty));
}

// Goes through t_jmatrix so that the order of multiplication is the one of jgraphics_matrix_scale;
// the rotation below does likewise.
void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy) {
    if (!p) return;
    t_jmatrix m;
    jmatrix_from_transform(p->matrix, &m);
    jgraphics_matrix_scale(&m, sx, sy);
    p->matrix = jmatrix_to_transform(&m);
}

void jgraphics_pattern_rotate(t_jpattern *p, double angle) {
    if (!p) return;
    t_jmatrix m;
    jmatrix_from_transform(p->matrix, &m);
    jgraphics_matrix_rotate(&m, angle);
    p->matrix = jmatrix_to_transform(&m);
}

void jgraphics_pattern_identity_matrix(t_jpattern *p) {
    if (p) p->matrix = juce::AffineTransform();
}

// Null for a null pattern or one of another type. The pointer is lent: no reference is added for
// the caller.
t_jsurface *jgraphics_pattern_surface(t_jpattern *p) {
    auto *surface = dynamic_cast<SurfacePattern *>(p);
    return surface ? surface->surface : nullptr;
}
