// sketch strokes: curves built point by point and drawn when they end, as B-splines through
// their points: "sketch_stroke_line" as a line strip in 3-D, "sketch_stroke_basic2d" as a flat
// ribbon of varying width, colour and texture coordinate with an optional outline.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "graphics/sketch_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Bits of t_sketch_stroke::flags, combined with |, so the values must stay distinct powers of two.
constexpr int kStrokeClosed = 1, kStrokeOutline = 2, kStrokeOutcolor = 4;
constexpr t_atom_long kStrokeSegments = 20;
// More samples per span than this would take minutes: they are cut to it.
constexpr t_atom_long kStrokeMaxSegments = 1024;
// Evaluating one sample takes on the order of k * k steps, so the order is bounded as well as the
// sample count.
constexpr int kStrokeMaxOrder = 64;
// Stands in the orders list for a channel that isn't interpolated. Real orders begin at 1, and the
// code tests for >= 1 or < 1.
constexpr int kStrokeConstant = -1;
// Channels: the line's x y z, red green blue alpha; the ribbon's x y, fill colour, outline
// colour, width, texture coordinate and one that nothing reads.
constexpr int kLineX = 0, kLineColor = 3, kLineChannels = 7;
// Each constant is the first index of its group: fill colour occupies 2 to 5 and outline colour 6
// to 9, with alpha last in both. That is why alpha is addressed as the group's start + 3.
constexpr int kRibbonX = 0, kRibbonColor = 2, kRibbonOutcolor = 6, kRibbonWidth = 10,
              kRibbonTexture = 11, kRibbonChannels = 13;

t_class *g_stroke_line = nullptr, *g_stroke_ribbon = nullptr;

// orders has one entry per channel. points holds one full row of channels per stroke point, and
// current is the row the next point will copy, which parameter messages edit in the meantime.
struct SketchStrokeData {
    bool ribbon;
    std::vector<int> orders;
    std::vector<std::vector<double>> points;
    std::vector<double> current;
};

// t_object has to stay the first member, since the host handles the stroke through a t_object
// pointer. The vectors sit behind a pointer because object_alloc hands out raw memory and runs no
// C++ constructors.
struct t_sketch_stroke {
    t_object ob;
    t_atom_long flags;
    t_atom_long count;
    t_atom_long segments;
    SketchStrokeData *data; // owned
};

using StrokeSamples = std::vector<std::vector<double>>; // per channel

void *stroke_new(t_class *c, bool ribbon) {
    auto *x = static_cast<t_sketch_stroke *>(object_alloc(c));
    if (!x) return nullptr;
    int n = ribbon ? kRibbonChannels : kLineChannels;
    x->data = new (std::nothrow) SketchStrokeData{
        ribbon, std::vector<int>(n, kStrokeConstant), {}, std::vector<double>(n, 0.0)};
    // x->data is null on this path, so stroke_free has nothing to delete should freeing the object
    // call it.
    if (!x->data) {
        freeobject(&x->ob);
        return nullptr;
    }
    x->segments = kStrokeSegments;
    // Only the position channels start out interpolated, at order 3. The others are constant:
    // black with alpha 1, and for a ribbon a width of 0.001 with the outline switched on.
    int positions = ribbon ? 2 : 3, colour = ribbon ? kRibbonColor : kLineColor;
    for (int i = 0; i < positions; ++i)
        x->data->orders[i] = 3;
    x->data->current[colour + 3] = 1.0;
    if (ribbon) {
        x->flags = kStrokeOutline;
        x->data->current[kRibbonOutcolor + 3] = 1.0;
        x->data->current[kRibbonWidth] = 0.001;
    }
    return x;
}

void *stroke_line_new() {
    return stroke_new(g_stroke_line, false);
}

void *stroke_ribbon_new() {
    return stroke_new(g_stroke_ribbon, true);
}

void stroke_free(t_sketch_stroke *x) {
    delete x->data;
    x->data = nullptr;
}

// Records a copy of all channels, so colour or width sent before a point belongs to that point and
// carries on to the later ones. Coordinates left out keep their previous value: after "strokepoint
// 1 2", "strokepoint 5" records (5, 2).
void stroke_point(t_sketch_stroke *x, t_symbol *, t_atom_long ac, t_atom *av) {
    int positions = x->data->ribbon ? 2 : 3;
    for (int i = 0; i < positions && i < ac; ++i)
        x->data->current[i] = static_cast<float>(atom_getfloat(av + i));
    x->data->points.push_back(x->data->current);
    ++x->count;
}

// Channels first..first+n-1 take the values given; interpolated once points exist.
void stroke_setchannels(t_sketch_stroke *x, int first, int n, t_atom_long ac, t_atom *av) {
    for (int i = 0; i < n && i < ac; ++i)
        x->data->current[first + i] = atom_getfloat(av + i);
    // A value set before the first point is part of that point's row, and a constant channel reads
    // exactly that row, so no interpolation is needed. Once a point exists the value can differ
    // along the stroke: red, point, blue, point turns the colour channels from constant to
    // interpolated.
    if (ac < 1 || x->count < 1) return;
    // The whole group switches together, even if fewer values were given, because the drawing code
    // looks only at the order of the group's first channel.
    for (int i = 0; i < n; ++i)
        x->data->orders[first + i] = x->data->orders[0];
}

void stroke_order(t_sketch_stroke *x, t_atom_long ac, t_atom *av) {
    t_atom_long n = ac > 0 ? atom_getlong(av) : x->data->orders[0];
    // Constant channels are skipped below, and channels that become interpolated later copy
    // orders[0]. All interpolated channels therefore share one order and yield equally many
    // samples, which lets the drawing code use one index for all of them.
    n = std::clamp<t_atom_long>(n, 1, kStrokeMaxOrder);
    for (int &o : x->data->orders)
        if (o >= 1) o = static_cast<int>(n);
}

// Without an argument the old count stays. The lower limit of 1 matters because stroke_channel
// divides by this count.
void stroke_segments(t_sketch_stroke *x, t_atom_long ac, t_atom *av) {
    if (ac > 0) x->segments = atom_getlong(av);
    if (x->segments < 1) x->segments = 1;
    if (x->segments > kStrokeMaxSegments) {
        object_error(&x->ob, "strokeparam: %ld segments are too many, %ld drawn",
                     static_cast<long>(x->segments), static_cast<long>(kStrokeMaxSegments));
        x->segments = kStrokeMaxSegments;
    }
}

void stroke_color(t_sketch_stroke *x, t_atom_long ac, t_atom *av) {
    bool ribbon = x->data->ribbon;
    int colour = ribbon ? kRibbonColor : kLineColor;
    stroke_setchannels(x, colour, 4, ac, av);
    // Until an outline colour is given, the outline channels follow the fill. Points recorded
    // before a first "outcolor" thus already hold the fill colour there, and a short "outcolor"
    // changes only the components it names.
    if (ribbon && !(x->flags & kStrokeOutcolor))
        for (int i = 0; i < 4; ++i)
            x->data->current[kRibbonOutcolor + i] = x->data->current[kRibbonColor + i];
}

void stroke_alpha(t_sketch_stroke *x, t_atom_long ac, t_atom *av) {
    int colour = x->data->ribbon ? kRibbonColor : kLineColor;
    if (ac > 0) x->data->current[colour + 3] = atom_getfloat(av);
    // All four colour channels become interpolated although only alpha changed, since the drawing
    // code decides by the first one, red.
    if (ac > 0 && x->count > 0)
        for (int i = 0; i < 4; ++i)
            x->data->orders[colour + i] = x->data->orders[0];
}

// "closed" can be set but not taken back within a stroke, while "outline" takes a number, with 0
// switching it off. "outcolor" without values still sets its flag, and the outline is then drawn
// from its own channels.
void stroke_ribbonparam(t_sketch_stroke *x, t_symbol *name, t_atom_long ac, t_atom *av) {
    if (name == gensym("outcolor")) {
        x->flags |= kStrokeOutcolor;
        stroke_setchannels(x, kRibbonOutcolor, 4, ac, av);
    } else if (name == gensym("scale")) {
        stroke_setchannels(x, kRibbonWidth, 1, ac, av);
    } else if (name == gensym("texture")) {
        stroke_setchannels(x, kRibbonTexture, 1, ac, av);
    } else if (name == gensym("closed")) {
        x->flags |= kStrokeClosed;
    } else if (name == gensym("outline") && ac > 0) {
        x->flags =
            atom_getfloat(av) != 0 ? (x->flags | kStrokeOutline) : (x->flags & ~kStrokeOutline);
    }
}

void stroke_param(t_sketch_stroke *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // The first atom names the parameter and is stripped before the handlers see the rest, so
    // their av[0] is the first value. Unknown names are ignored. A line stroke also ignores the
    // ribbon names, so it can't become closed.
    if (ac < 1 || atom_gettype(av) != ATOM_SYM) return;
    t_symbol *name = atom_getsym(av);
    ++av;
    --ac;
    if (name == gensym("segments") || name == gensym("slices"))
        stroke_segments(x, ac, av);
    else if (name == gensym("order"))
        stroke_order(x, ac, av);
    else if (name == gensym("color"))
        stroke_color(x, ac, av);
    else if (name == gensym("alpha"))
        stroke_alpha(x, ac, av);
    else if (x->data->ribbon)
        stroke_ribbonparam(x, name, ac, av);
}

// The knot sequence of h points at order k.
std::vector<double> stroke_knots(t_atom_long h, int k, bool closed) {
    // h must be at least 1, which stroke_channel makes sure of; the closed branch takes remainders
    // by h. For 4 points at order 3 there are 4 + 6 - 2 = 8 knots.
    std::vector<double> knots(static_cast<size_t>(h + 2 * k - 2));
    t_atom_long g = h - k + 1;
    while (closed && g < 0)
        g += h;
    for (size_t i = 0; i < knots.size(); ++i) {
        // For h = 4 and k = 3 the closed sequence starts at 2 and wraps after 3: 2 3 0 1 2 3 0 1.
        if (closed) {
            t_atom_long e = g % h;
            knots[i] = static_cast<double>(e);
            g = e + 1;
        } else {
            // The open sequence is held at both ends: for h = 4 and k = 3 it is 0 0 0 1 2 3 3 3.
            // The k-fold end knots make the curve start on the first point and end on the last.
            knots[i] = static_cast<double>(std::min<t_atom_long>(
                std::max<t_atom_long>(static_cast<t_atom_long>(i) - k + 1, 0), h - 1));
        }
    }
    return knots;
}

// de Boor's recurrence at x in the span whose lower knot is knots[a].
double stroke_deboor(const std::vector<double> &c, const std::vector<double> &knots, int k,
                     t_atom_long a, double x) {
    // Only the k + 1 coefficients from a - k + 1 to a + 1 affect this span. They are copied
    // because the rounds below overwrite them, and c is needed again for the next sample.
    std::vector<double> d(c.begin() + (a - k + 1), c.begin() + (a + 2));
    auto at = [&](t_atom_long j) -> double & { return d[static_cast<size_t>(j - (a - k + 1))]; };
    for (int i = 1; i <= k; ++i) {
        // j runs downwards since at(j) needs at(j - 1) from the previous round; upwards it would
        // read a value already replaced.
        for (t_atom_long j = a + 1; j >= a - k + 1 + i; --j) {
            double hi = knots[static_cast<size_t>(j + k - i)],
                   lo = knots[static_cast<size_t>(j - 1)];
            if (hi == lo) continue; // closed strokes: left as it is
            // At order 1 this is plain linear interpolation. With coefficients 0 and 10, knots 0
            // and 1 and x = 0.25, beta is 0.75 and the result is 0.25 * 10 + 0.75 * 0 = 2.5.
            double beta = (hi - x) / (hi - lo);
            at(j) = (1 - beta) * at(j) + beta * at(j - 1);
        }
    }
    return at(a + 1);
}

std::vector<double> stroke_channel(const t_sketch_stroke *x, int channel) {
    const auto &pts = x->data->points;
    auto h = static_cast<t_atom_long>(pts.size());
    int k = x->data->orders[static_cast<size_t>(channel)];
    // A constant channel gives a single value, taken from the first point, which stroke_at then
    // repeats for all samples. Values set after that point would be missed, hence the switch in
    // stroke_setchannels.
    if (k < 1) return {h > 0 ? pts[0][static_cast<size_t>(channel)] : 0.0};
    bool closed = x->flags & kStrokeClosed;
    std::vector<double> c;
    for (const auto &p : pts)
        c.push_back(p[static_cast<size_t>(channel)]);
    if (h < 1) return {};
    // The recurrence needs h + k - 1 coefficients, k - 1 more than there are points. An open
    // stroke repeats its last point for them.
    for (int j = 0; j < k - 1; ++j)
        c.push_back(closed ? c[static_cast<size_t>((h + j - 1) % h)]
                           : c[static_cast<size_t>(h - 1)]);
    std::vector<double> knots = stroke_knots(h, k, closed), out;
    // There are h - 1 candidate spans, so a single point gives no samples and nothing to draw.
    // Spans without length are skipped.
    for (t_atom_long s = k; s <= k + h - 2; ++s) {
        double lo = knots[static_cast<size_t>(s - 1)], hi = knots[static_cast<size_t>(s)];
        if (!(hi > lo)) continue;
        // Both ends of a span are sampled, so the joint between two spans appears twice. An open
        // stroke of 4 points at order 3 with 20 segments has 3 spans of 21 samples, 63 in all.
        for (t_atom_long i = 0; i <= x->segments; ++i)
            out.push_back(stroke_deboor(c, knots, k, s - 1,
                                        lo + (hi - lo) * static_cast<double>(i) /
                                                 static_cast<double>(x->segments)));
    }
    return out;
}

StrokeSamples stroke_sample(const t_sketch_stroke *x) {
    StrokeSamples s;
    for (size_t ch = 0; ch < x->data->orders.size(); ++ch)
        s.push_back(stroke_channel(x, static_cast<int>(ch)));
    return s;
}

// A channel's value at sample i: its own sample, or its one constant.
double stroke_at(const StrokeSamples &s, int channel, size_t i) {
    const std::vector<double> &v = s[static_cast<size_t>(channel)];
    if (v.empty()) return 0.0;
    // A constant channel answers for any index. For a longer one the index is cut to the last
    // sample, so a read can't run past the end.
    return v.size() == 1 ? v[0] : v[std::min(i, v.size() - 1)];
}

void stroke_colour(const StrokeSamples &s, int first, size_t i) {
    glColor4d(stroke_at(s, first, i), stroke_at(s, first + 1, i), stroke_at(s, first + 2, i),
              stroke_at(s, first + 3, i));
}

// The number of vertices comes from the x channel. glColor is one of the calls allowed between
// glBegin and glEnd, which makes a colour per vertex possible.
void stroke_drawline(const t_sketch_stroke *x, const StrokeSamples &s) {
    bool varying = x->data->orders[kLineColor] >= 1;
    stroke_colour(s, kLineColor, 0);
    glBegin(GL_LINE_STRIP);
    for (size_t i = 0; i < s[kLineX].size(); ++i) {
        if (varying) stroke_colour(s, kLineColor, i);
        glVertex3d(s[0][i], stroke_at(s, 1, i), stroke_at(s, 2, i));
    }
    glEnd();
}

// The ribbon's geometry: sample points, their offsets to the two edges, and its colours.
struct StrokeRibbon {
    // Only a reference: the samples belong to stroke_end and must outlive this struct.
    const StrokeSamples &s;
    std::vector<std::array<double, 2>> off;
    int outline; // first outline-colour channel
    bool fillvary, outvary, textured;
};

std::vector<std::array<double, 2>> stroke_offsets(const t_sketch_stroke *x,
                                                  const StrokeSamples &s) {
    size_t n = s[kRibbonX].size();
    std::vector<std::array<double, 2>> off(n, {0.0, 0.0});
    double u = 1, v = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        double dx = s[0][i + 1] - s[0][i], dy = stroke_at(s, 1, i + 1) - stroke_at(s, 1, i);
        double len = std::sqrt(dx * dx + dy * dy);
        // Doubled samples at span joints have no distance between them. The previous direction is
        // kept for these, and (1, 0) if there has been none yet, which avoids dividing by 0.
        if (len != 0) {
            u = dx / len;
            v = dy / len;
        }
        double w = stroke_at(s, kRibbonWidth, i) * 0.5;
        // Holds half the width along the perpendicular; stroke_edge subtracts the first part and
        // adds the second. Heading along (1, 0) with width 0.2 gives (0, 0.1), so edge A lies 0.1
        // above the point and edge B 0.1 below.
        off[i] = {w * v, w * u};
    }
    // The last sample has no successor to take a direction from, so it reuses the offset before
    // it, scaled by the ratio of the two widths. From width 0.2 to 0.1 the scale is 0.5. A width
    // of 0 before it gives 0 instead of a division by 0.
    if (n >= 2) {
        double scale = 1;
        if (x->data->orders[kRibbonWidth] >= 1) {
            double before = stroke_at(s, kRibbonWidth, n - 2);
            scale = before == 0 ? 0 : stroke_at(s, kRibbonWidth, n - 1) / before;
        }
        off[n - 1] = {off[n - 2][0] * scale, off[n - 2][1] * scale};
    }
    return off;
}

// Edge vertex of sample i: side 0 the A edge, 1 the B edge, with the offset given.
void stroke_edge(const StrokeRibbon &r, size_t i, int side, const std::array<double, 2> &o) {
    // The texture coordinate must precede the vertex that captures it. Its second part is the
    // side, so the texture spans the ribbon from edge A at 0 to edge B at 1.
    if (r.textured) glTexCoord2d(stroke_at(r.s, kRibbonTexture, i), side);
    double sign = side == 0 ? 1 : -1;
    glVertex3d(r.s[0][i] - sign * o[0], stroke_at(r.s, 1, i) + sign * o[1], 0);
}

// Fills and outlines one piece after another, so where a stroke crosses itself the later piece
// covers the earlier one together with its outline, depth testing aside. This costs a glBegin per
// piece but allows colours to change at each sample.
void stroke_segmentwise(const t_sketch_stroke *x, const StrokeRibbon &r) {
    size_t n = r.off.size();
    bool open = !(x->flags & kStrokeClosed), outline = x->flags & kStrokeOutline;
    for (size_t i = 0; i + 1 < n; ++i) {
        // Has to be repeated for each piece, because the outline of the piece before may have left
        // its own colour current.
        if (!r.fillvary) stroke_colour(r.s, kRibbonColor, 0);
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t k : {i, i + 1}) {
            for (int side : {0, 1}) {
                if (r.fillvary) stroke_colour(r.s, kRibbonColor, k);
                stroke_edge(r, k, side, r.off[k]);
            }
        }
        glEnd();
        if (!outline) continue;
        if (!r.outvary) stroke_colour(r.s, r.outline, 0);
        glBegin(GL_LINES);
        // An open stroke gets a line across its start here and one across its end after the loop.
        // A closed one gets neither.
        if (i == 0 && open) {
            stroke_colour(r.s, r.outline, 0);
            stroke_edge(r, 0, 0, r.off[0]);
            stroke_edge(r, 0, 1, r.off[0]);
        }
        for (int side : {0, 1}) {
            for (size_t k : {i, i + 1}) {
                if (r.outvary) stroke_colour(r.s, r.outline, k);
                stroke_edge(r, k, side, r.off[k]);
            }
        }
        glEnd();
    }
    if (!open || !outline || n < 1) return;
    stroke_colour(r.s, r.outline, n - 1);
    glBegin(GL_LINES);
    stroke_edge(r, n - 1, 0, r.off[n - 1]);
    stroke_edge(r, n - 1, 1, r.off[n - 1]);
    glEnd();
    sketch_glerror("YOWSER2");
}

// Averages the offsets of the pieces on both sides of sample i, so i must be at least 1. Turning
// from (1, 0) to (0, 1) at width 0.2 averages (0, 0.1) and (0.1, 0) to (0.05, 0.05), which joins
// the edges without a step.
std::array<double, 2> stroke_mean(const StrokeRibbon &r, size_t i) {
    return {(r.off[i - 1][0] + r.off[i][0]) * 0.5, (r.off[i - 1][1] + r.off[i][1]) * 0.5};
}

// Draws the whole ribbon as one strip in a single colour, which is enough when neither fill nor
// outline needs a colour per sample.
void stroke_onestrip(const t_sketch_stroke *x, const StrokeRibbon &r) {
    size_t n = r.off.size();
    stroke_colour(r.s, kRibbonColor, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t i = 0; i < n; ++i) {
        std::array<double, 2> o = i > 0 && i + 1 < n ? stroke_mean(r, i) : r.off[i];
        stroke_edge(r, i, 0, o);
        stroke_edge(r, i, 1, o);
    }
    glEnd();
    if (!(x->flags & kStrokeOutline)) return;
    stroke_colour(r.s, r.outline, 0);
    // Follows edge B forwards and edge A backwards, and the loop primitive joins the last vertex
    // to the first. The second loop tests i before lowering it, so the unsigned index stops after
    // 0 without wrapping.
    glBegin(GL_LINE_LOOP);
    for (size_t i = 0; i < n; ++i)
        stroke_edge(r, i, 1, i > 0 ? stroke_mean(r, i) : r.off[i]);
    for (size_t i = n; i-- > 0;)
        stroke_edge(r, i, 0, i > 0 ? stroke_mean(r, i) : r.off[i]);
    glEnd();
}

void stroke_drawribbon(const t_sketch_stroke *x, const StrokeSamples &s) {
    bool outcolor = x->flags & kStrokeOutcolor;
    int outline = outcolor ? kRibbonOutcolor : kRibbonColor;
    StrokeRibbon r{s,
                   stroke_offsets(x, s),
                   outline,
                   x->data->orders[kRibbonColor] >= 1,
                   x->data->orders[static_cast<size_t>(outline)] >= 1,
                   glIsEnabled(GL_TEXTURE_2D) == GL_TRUE};
    // Fewer than two samples have no direction and no area. The drawing functions below rely on
    // this when they use n - 1.
    if (r.off.size() < 2) return;
    bool outlined = x->flags & kStrokeOutline;
    // A fill that varies needs the piecewise form. So does an outline on a textured ribbon or one
    // with its own colour. A plain ribbon outlined in its constant fill colour goes out as one
    // strip.
    bool segmentwise =
        r.textured ? (outlined || r.fillvary) : (r.fillvary || (outlined && outcolor));
    segmentwise ? stroke_segmentwise(x, r) : stroke_onestrip(x, r);
}

void stroke_end(t_sketch_stroke *x, t_symbol *, t_atom_long, t_atom *) {
    StrokeSamples s = stroke_sample(x);
    if (x->data->ribbon)
        stroke_drawribbon(x, s);
    else
        stroke_drawline(x, s);
}

// The message names must match those the sketch forwards, and "nobox" must match the namespace
// sketch_beginstroke creates from. A class that can't be made yields null and is not registered.
t_class *stroke_class(const char *name, method mnew) {
    t_class *c =
        class_new(name, mnew, as_method(stroke_free),
                  static_cast<t_atom_long>(sizeof(t_sketch_stroke)), nullptr, ATOM_CCALL, 0);
    if (!c) return nullptr;
    class_addmethod(c, as_method(stroke_point), "strokepoint", ATOM_CCALL, 0);
    class_addmethod(c, as_method(stroke_param), "strokeparam", ATOM_CCALL, 0);
    class_addmethod(c, as_method(stroke_end), "endstroke", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// The sketch's stroke messages.

void sketch_endstroke_now(t_sketch *x) {
    if (!x->stroke) return;
    // The stroke object issues OpenGL calls but does no preparation of its own, so the sketch has
    // to do it before sending "endstroke".
    sketch_preamble(x);
    object_method(x->stroke, gensym("endstroke"), gensym("endstroke"), static_cast<t_ptr_int>(0),
                  nullptr);
    freeobject(x->stroke);
    // Clearing the pointer makes a second "endstroke" do nothing and stops later points from
    // reaching the freed object.
    x->stroke = nullptr;
}

void sketch_beginstroke(t_sketch *x, t_atom_long ac, t_atom *av) {
    // A stroke still open is drawn and freed first, not dropped, so a new one can't leak it.
    sketch_endstroke_now(x);
    t_symbol *style = sketch_args(ac, av, 0);
    const char *cls = style == gensym("basic2d") ? "sketch_stroke_basic2d" : "sketch_stroke_line";
    // If creation fails and gives null, later points and "endstroke" are ignored, because both
    // paths test x->stroke.
    x->stroke = static_cast<t_object *>(object_new(gensym("nobox"), gensym(cls)));
}

void sketch_endstroke(t_sketch *x, t_atom_long, t_atom *) {
    sketch_endstroke_now(x);
}

// Serves both strokepoint and strokeparam: s carries the message's own name and is passed on as
// the method to call. Arguments that sketch_finiteargs turns down don't reach the stroke.
void *sketch_strokeforward(t_sketch *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (x->stroke && sketch_finiteargs(&x->ob, s, ac, av))
        object_method(x->stroke, s, s, static_cast<t_ptr_int>(ac), av);
    return nullptr;
}

} // namespace

// Has to run before the first "beginstroke", which looks the classes up by these names. The
// constructors read the two globals set here.
void sketch_stroke_initclasses() {
    g_stroke_line = stroke_class("sketch_stroke_line", as_method(stroke_line_new));
    g_stroke_ribbon = stroke_class("sketch_stroke_basic2d", as_method(stroke_ribbon_new));
}

void sketch_stroke_addmethods(t_class *c) {
    sketch_addmessage<sketch_beginstroke>(c, "beginstroke");
    sketch_addmessage<sketch_endstroke>(c, "endstroke");
    class_addmethod(c, as_method(sketch_strokeforward), "strokepoint", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(sketch_strokeforward), "strokeparam", ATOM_LISTARGS, 0);
}
