// jgraphics contexts: counted drawing contexts with a path, a state and a stack of saved states,
// drawing through the toolkit graphics of an image surface or of a paint.
#include <cmath>

#include "graphics/jgraphics_internal.h"

namespace {

constexpr float kHalfRoot = 0.70710677f; // the square root of one half, in single precision
constexpr int kCheckerSize = 8;

t_jpattern *shared_checker = nullptr; // entry 0 of the shared patterns, kept for the program

// An image surface gets its toolkit graphics at first use and is marked as its owner. A surface
// made for a paint already carries the paint's graphics, which is returned as it is.
juce::Graphics &graphics_for(t_jsurface *s) {
    if (!s->graphics) {
        s->graphics = new juce::Graphics(s->image);
        s->ownsgraphics = true;
    }
    return *s->graphics;
}

t_jgraphics *make_context(t_jsurface *target) {
    auto *g = new (std::nothrow) t_jgraphics;
    if (!g) return nullptr;
    // The context holds one reference to the target and its state another, so the caller may drop
    // its own at once.
    g->target = jgraphics_surface_reference(target);
    g->state = std::make_unique<JGraphicsState>(target);
    return g;
}

// Replaces the source, resetting the toolkit fill first as the old source goes.
void release_source(t_jgraphics *g) {
    JGraphicsState &st = *g->state;
    if (!st.pattern) return;
    jgraphics_toolkit(g).setFillType(juce::FillType());
    jgraphics_pattern_destroy(st.pattern);
    st.pattern = nullptr;
}

void set_winding(t_jgraphics *g) {
    // The rule is kept in the state but the toolkit reads it from the path, so it is copied over
    // just before drawing.
    g->path.setUsingNonZeroWinding(g->state->fillrule == JGRAPHICS_FILL_RULE_WINDING);
}

void fill_path(t_jgraphics *g, double alpha, bool preserve) {
    set_winding(g);
    jgraphics_apply_source(g, alpha);
    // Only base is applied here. The user transform is not, so it must already be in the path's
    // points.
    jgraphics_toolkit(g).fillPath(g->path, g->state->base);
    if (!preserve) g->path.clear();
}

// How much the transform scales a width: 1 for the identity, s for a uniform scale s.
float width_factor(const juce::AffineTransform &m) {
    if (m.isIdentity()) return 1.0f;
    // The probe is a diagonal of length 1, and subtracting the mapped ends removes any
    // translation. A scale of 3 by 1 gives the square root of (9 + 1) / 2, about 2.24.
    float x0 = 0.0f, y0 = 0.0f, x1 = kHalfRoot, y1 = kHalfRoot;
    m.transformPoints(x0, y0, x1, y1);
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

juce::PathStrokeType stroke_type(const JGraphicsState &st, float width) {
    // A value that is neither butt nor round gives a square cap; the join below falls back to
    // bevel in the same way.
    const auto cap = st.cap == JGRAPHICS_LINE_CAP_BUTT    ? juce::PathStrokeType::butt
                     : st.cap == JGRAPHICS_LINE_CAP_ROUND ? juce::PathStrokeType::rounded
                                                          : juce::PathStrokeType::square;
    const auto join = st.join == JGRAPHICS_LINE_JOIN_MITER   ? juce::PathStrokeType::mitered
                      : st.join == JGRAPHICS_LINE_JOIN_ROUND ? juce::PathStrokeType::curved
                                                             : juce::PathStrokeType::beveled;
    return juce::PathStrokeType(width, join, cap);
}

void stroke(t_jgraphics *g, double alpha, bool preserve) {
    const JGraphicsState &st = *g->state;
    const bool dashed = !st.dashes.empty();
    // strokePath moves the points through base but leaves the width alone, so a solid line needs
    // base in its factor. A dashed outline is filled through base, which widens it then. With
    // width 1, user scale 2 and base 1.5, the solid type gets 3 and the dashed one 2, and both
    // draw 3 wide.
    const float factor = width_factor(dashed ? st.user : st.user.followedBy(st.base));
    const juce::PathStrokeType type = stroke_type(st, static_cast<float>(st.linewidth) * factor);
    if (!dashed) {
        set_winding(g);
        jgraphics_apply_source(g, alpha);
        jgraphics_toolkit(g).strokePath(g->path, type, st.base);
    } else {
        // The lengths are scaled in a copy, so the state keeps them in user units for the next
        // stroke.
        std::vector<float> lengths(st.dashes);
        for (float &d : lengths)
            d *= factor;
        juce::Path outline;
        type.createDashedStroke(outline, g->path, lengths.data(), static_cast<int>(lengths.size()),
                                {}, 1.0f);
        jgraphics_apply_source(g, alpha);
        jgraphics_toolkit(g).fillPath(outline, st.base);
    }
    if (!preserve) g->path.clear();
}

void set_user(t_jgraphics *g, const juce::AffineTransform &user) {
    g->state->user = user;
    // The inverse must change with user, because jgraphics_device_to_user reads the stored one.
    g->state->inverse = user.inverted();
}

} // namespace

JGraphicsState::JGraphicsState(t_jsurface *s)
    : surface(jgraphics_surface_reference(s)),
      font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain),
      pattern(jgraphics_pattern_create_rgba(0.0, 0.0, 0.0, 1.0)) {
    // An image target gets its toolkit graphics at once, without waiting for the first drawing
    // call.
    if (s && s->image.isValid()) graphics_for(s);
}

// The copy shares the surface and the pattern through new references, while the transforms, dashes
// and font are its own.
JGraphicsState::JGraphicsState(const JGraphicsState &o)
    : surface(jgraphics_surface_reference(o.surface)), base(o.base), user(o.user),
      inverse(o.inverse), source(o.source), fillrule(o.fillrule), cap(o.cap), join(o.join),
      linewidth(o.linewidth), dashes(o.dashes), dashoffset(o.dashoffset), font(o.font),
      pattern(o.pattern ? jgraphics_pattern_reference(o.pattern) : nullptr),
      fastcolor(o.fastcolor) {
    std::copy(std::begin(o.colorscale), std::end(o.colorscale), colorscale);
    std::copy(std::begin(o.coloroffset), std::end(o.coloroffset), coloroffset);
}

JGraphicsState::~JGraphicsState() {
    jgraphics_surface_destroy(surface);
    jgraphics_pattern_destroy(pattern);
}

juce::Graphics &jgraphics_toolkit(t_jgraphics *g) {
    // This follows the state's surface and not g->target, which is what sends drawing into a
    // pushed group.
    return graphics_for(g->state->surface);
}

juce::AffineTransform jgraphics_combined(const t_jgraphics *g) {
    return g->state->user.followedBy(g->state->base);
}

void jgraphics_apply_source(t_jgraphics *g, double alpha) {
    JGraphicsState &st = *g->state;
    // Without a source the toolkit keeps the fill it has.
    if (!st.pattern) return;
    // The source is placed by the user transform stored when it was set, so later changes to that
    // transform don't move it.
    jgraphics_toolkit(g).setFillType(st.pattern->make_fill(st.source.followedBy(st.base), alpha));
}

t_jgraphics *jgraphics_create(t_jsurface *target) {
    if (target) return make_context(target);
    // Without a target the context draws on a one-pixel image that it alone keeps alive.
    t_jsurface *own = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1);
    t_jgraphics *g = own ? make_context(own) : nullptr;
    jgraphics_surface_destroy(own);
    return g;
}

t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom) {
    t_jgraphics *g = jgraphics_create(target);
    if (g) g->state->base = juce::AffineTransform::scale(static_cast<float>(zoom));
    return g;
}

t_jgraphics *jgraphics_create_for_graphics(juce::Graphics *tg, const juce::AffineTransform *t,
                                           double width, double height) {
    auto *s = new (std::nothrow) t_jsurface;
    if (!s) return nullptr;
    // The graphics is borrowed from the caller and not marked as owned here, so it must outlive
    // all drawing through this context.
    s->graphics = tg;
    s->width = width;
    s->height = height;
    t_jgraphics *g = make_context(s);
    jgraphics_surface_destroy(s); // the context and its state hold it
    if (g && t) g->state->base = *t;
    return g;
}

t_jgraphics *jgraphics_reference(t_jgraphics *g) {
    g->refcount++;
    return g;
}

void jgraphics_destroy(t_jgraphics *g) {
    if (!g || --g->refcount > 0) return;
    jgraphics_free(g);
    delete g;
}

void jgraphics_free(t_jgraphics *g) {
    if (!g) return;
    // The live state goes first, then the saved ones from newest to oldest, and the target last.
    // The state is null afterwards, so the context can't be drawn with again.
    g->state.reset();
    while (!g->saved.empty())
        g->saved.pop_back();
    jgraphics_surface_destroy(g->target);
    g->target = nullptr;
    g->path.clear();
}

t_jsurface *jgraphics_get_target(t_jgraphics *g) {
    return g->target;
}

void jgraphics_save(t_jgraphics *g) {
    // The copy goes on the stack and the current object stays live. The path belongs to the
    // context, not the state, so save and restore leave it alone.
    g->saved.push_back(std::make_unique<JGraphicsState>(*g->state));
    jgraphics_toolkit(g).saveState();
}

void jgraphics_restore(t_jgraphics *g) {
    // A restore without a matching save does nothing, which also keeps the toolkit's own stack in
    // step.
    if (g->saved.empty()) return;
    // The state must be swapped before the toolkit is restored. After a group, this brings back
    // the surface whose graphics was saved; in the other order restoreState would go to the
    // group's graphics.
    g->state = std::move(g->saved.back());
    g->saved.pop_back();
    jgraphics_toolkit(g).restoreState();
}

void jgraphics_push_group(t_jgraphics *g) {
    // Saving first lets a single restore end the group and bring back the surface drawn on before.
    jgraphics_save(g);
    JGraphicsState &st = *g->state;
    float w = static_cast<float>(g->target->width), h = static_cast<float>(g->target->height);
    if (g->target->image.isValid()) { // an image target groups at its own size
        w = static_cast<float>(g->target->image.getWidth());
        h = static_cast<float>(g->target->image.getHeight());
    }
    // The group is sized in base's pixels: a 100 by 50 target at zoom 2 gets a 200 by 100 image.
    // Fractions are cut, and each side is at least 1.
    st.base.transformPoint(w, h);
    t_jsurface *group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32,
                                                       static_cast<t_atom_long>(std::max(w, 1.0f)),
                                                       static_cast<t_atom_long>(std::max(h, 1.0f)));
    // The font has to be copied while the state still points at the old surface, since
    // jgraphics_toolkit looks there.
    graphics_for(group).setFont(jgraphics_toolkit(g).getCurrentFont());
    // This drops only the live state's reference; the saved state still holds the old surface. The
    // group's first reference then passes to the state, so none is added.
    jgraphics_surface_destroy(st.surface);
    st.surface = group;
}

t_jpattern *jgraphics_pop_group(t_jgraphics *g) {
    // The pattern is made before the restore, which drops the state's reference to the group
    // surface.
    t_jpattern *p = jgraphics_pattern_create_for_surface(g->state->surface);
    jgraphics_restore(g);
    if (p) p->matrix = g->state->user;
    return p;
}

void jgraphics_pop_group_to_source(t_jgraphics *g) {
    t_jpattern *p = jgraphics_pop_group(g);
    jgraphics_set_source(g, p);
    // The source has its own reference by now, so the one from jgraphics_pop_group is given back.
    jgraphics_pattern_destroy(p);
}

t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g) {
    // This extra reference carries the surface past the restore and passes to the caller, who must
    // destroy it.
    t_jsurface *s = jgraphics_surface_reference(g->state->surface);
    jgraphics_restore(g);
    return s;
}

t_jsurface *jgraphics_get_group_target(t_jgraphics *g) {
    // No reference is added, so the caller must not destroy the result.
    return g->state->surface;
}

void jgraphics_translate(t_jgraphics *g, double tx, double ty) {
    const float x = static_cast<float>(tx), y = static_cast<float>(ty);
    // The new step comes before the existing transform: under a scale of 2, a move of 10 shifts by
    // 20. The inverse is updated with the opposite step at its other end, without a full
    // inversion.
    g->state->user = juce::AffineTransform::translation(x, y).followedBy(g->state->user);
    g->state->inverse = g->state->inverse.translated(-x, -y);
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy) {
    const float x = static_cast<float>(sx), y = static_cast<float>(sy);
    g->state->user = juce::AffineTransform::scale(x, y).followedBy(g->state->user);
    // Neither factor may be zero, because the inverse uses their reciprocals: a scale of 4 becomes
    // 0.25.
    g->state->inverse = g->state->inverse.scaled(1.0f / x, 1.0f / y);
}

void jgraphics_rotate(t_jgraphics *g, double angle) {
    const float a = static_cast<float>(angle);
    g->state->user = juce::AffineTransform::rotation(a).followedBy(g->state->user);
    g->state->inverse = g->state->inverse.rotated(-a);
}

void jgraphics_transform(t_jgraphics *g, const t_jmatrix *matrix) {
    // The given matrix is applied before the current transform. It has no ready opposite step, so
    // set_user inverts the whole product.
    set_user(g, jmatrix_to_transform(matrix).followedBy(g->state->user));
}

void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *matrix) {
    // Only the user transform is replaced; the zoom or paint transform in base stays in force.
    set_user(g, jmatrix_to_transform(matrix));
}

void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *matrix) {
    jmatrix_from_transform(g->state->user, matrix);
}

void jgraphics_identity_matrix(t_jgraphics *g) {
    set_user(g, {});
}

void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y) {
    float fx = static_cast<float>(*x), fy = static_cast<float>(*y);
    // Device coordinates here stop short of base; jgraphics_combined gives the transform that
    // includes it.
    g->state->user.transformPoint(fx, fy);
    *x = fx;
    *y = fy;
}

void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y) {
    float fx = static_cast<float>(*x), fy = static_cast<float>(*y);
    g->state->inverse.transformPoint(fx, fy);
    *x = fx;
    *y = fy;
}

void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue,
                               double alpha) {
    release_source(g);
    JGraphicsState &st = *g->state;
    double v[4] = {red, green, blue, alpha};
    // Scale comes first, then offset: 0.5 with scale 0.8 and offset 0.1 gives 0.5. The scales and
    // offsets are read only here, so changing them later doesn't alter a colour already set.
    for (int i = 0; i < 4; i++)
        v[i] = v[i] * st.colorscale[i] + st.coloroffset[i];
    st.pattern = jgraphics_pattern_create_rgba(v[0], v[1], v[2], v[3]);
    st.fastcolor = rgba_to_colour(v[0], v[1], v[2], v[3]);
}

void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue) {
    jgraphics_set_source_rgba(g, red, green, blue, 1.0);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *rgba) {
    if (g && rgba) jgraphics_set_source_rgba(g, rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

void jgraphics_set_source(t_jgraphics *g, t_jpattern *source) {
    // Releasing first could destroy the very pattern being set. Setting the same pattern again
    // also keeps the transform stored with it the first time.
    if (g->state->pattern == source) return;
    release_source(g);
    // A null source is allowed and leaves the context with none.
    if (!source) return;
    g->state->pattern = jgraphics_pattern_reference(source);
    // This fixes the source to the user transform of this moment.
    g->state->source = g->state->user;
}

void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *surface, double x, double y) {
    t_jpattern *p = jgraphics_pattern_create_for_surface(surface);
    if (!p) return;
    if (x != 0.0 || y != 0.0) jgraphics_pattern_translate(p, -x, -y);
    jgraphics_set_source(g, p);
    // The context keeps its own reference, so the local one is dropped.
    jgraphics_pattern_destroy(p);
}

void jgraphics_shared_patterns_init() {
    if (shared_checker) return;
    t_jsurface *s =
        jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, kCheckerSize, kCheckerSize);
    // The squares are one pixel each: (0, 0) is black, (1, 0) white and (1, 1) black again.
    for (int y = 0; y < kCheckerSize; y++)
        for (int x = 0; x < kCheckerSize; x++)
            s->image.setPixelAt(x, y, (x + y) % 2 ? juce::Colours::white : juce::Colours::black);
    shared_checker = jgraphics_pattern_create_for_surface(s);
    jgraphics_surface_destroy(s); // the pattern keeps it
}

void jgraphics_set_source_shared(t_jgraphics *g, t_atom_long index) {
    if (index != 0) return; // only the checkerboard is defined
    jgraphics_shared_patterns_init();
    jgraphics_set_source(g, shared_checker);
}

void jgraphics_scale_source_rgba(t_jgraphics *g, double redscale, double greenscale,
                                 double bluescale, double alphascale) {
    const double s[4] = {redscale, greenscale, bluescale, alphascale};
    // Calls multiply together, so halving twice leaves a quarter. The factors are part of the
    // state, and jgraphics_restore brings back the earlier ones.
    for (int i = 0; i < 4; i++)
        g->state->colorscale[i] *= s[i];
}

void jgraphics_translate_source_rgba(t_jgraphics *g, double redoffset, double greenoffset,
                                     double blueoffset, double alphaoffset) {
    const double o[4] = {redoffset, greenoffset, blueoffset, alphaoffset};
    for (int i = 0; i < 4; i++)
        g->state->coloroffset[i] += o[i];
}

void jgraphics_set_dash(t_jgraphics *g, const double *dashes, t_atom_long numdashes,
                        double offset) {
    // Clearing first means that null dashes or a count of zero bring back solid lines, since
    // stroke tests for an empty list.
    g->state->dashes.clear();
    for (t_atom_long i = 0; dashes && i < numdashes; i++)
        g->state->dashes.push_back(static_cast<float>(dashes[i]));
    g->state->dashoffset = offset;
}

void jgraphics_set_fill_rule(t_jgraphics *g, t_atom_long fill_rule) {
    // The value is stored unchecked, and anything but the winding rule fills by even-odd.
    g->state->fillrule = fill_rule;
}

t_atom_long jgraphics_get_fill_rule(t_jgraphics *g) {
    return g->state->fillrule;
}

void jgraphics_set_line_cap(t_jgraphics *g, t_atom_long line_cap) {
    g->state->cap = line_cap;
}

t_atom_long jgraphics_get_line_cap(t_jgraphics *g) {
    return g->state->cap;
}

void jgraphics_set_line_join(t_jgraphics *g, t_atom_long line_join) {
    g->state->join = line_join;
}

t_atom_long jgraphics_get_line_join(t_jgraphics *g) {
    return g->state->join;
}

void jgraphics_set_line_width(t_jgraphics *g, double width) {
    // The width is in user units and is scaled when the stroke is drawn, by the transform in force
    // then.
    g->state->linewidth = width;
}

double jgraphics_get_line_width(t_jgraphics *g) {
    return g->state->linewidth;
}

void jgraphics_fill(t_jgraphics *g) {
    fill_path(g, 1.0, false);
}

void jgraphics_fill_preserve(t_jgraphics *g) {
    fill_path(g, 1.0, true);
}

void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha) {
    fill_path(g, alpha, false);
}

void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha) {
    fill_path(g, alpha, true);
}

void jgraphics_paint(t_jgraphics *g) {
    jgraphics_paint_with_alpha(g, 1.0);
}

void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha) {
    jgraphics_apply_source(g, alpha);
    // This fills the whole clip region, neither using the current path nor clearing it.
    jgraphics_toolkit(g).fillAll();
}

void jgraphics_stroke(t_jgraphics *g) {
    stroke(g, 1.0, false);
}

void jgraphics_stroke_preserve(t_jgraphics *g) {
    stroke(g, 1.0, true);
}

void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha) {
    stroke(g, alpha, false);
}

void jgraphics_stroke_path(t_jgraphics *g, double alpha) {
    // The path is kept for further drawing, unlike in jgraphics_stroke_with_alpha, which clears
    // it.
    stroke(g, alpha, true);
}
