// sketch text: the sketch's font, size and alignment, and text written straight into its
// picture at the pen, in GL's current colour, after GL has finished drawing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/sketch_image.h"
#include "graphics/sketch_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_charset.h"
#include "vek_class.h"
#include "vek_jgraphics.h"
#include "vek_symbol.h"

namespace {

constexpr float kSketchTextDefaultSize = 9.0f;
constexpr float kSketchTextMinSize = 1.0f;
// The largest font height in pixels: far beyond any picture, small enough for any sum.
constexpr double kSketchTextMaxPixels = 1e5;
constexpr size_t kSketchTextMeasured = 1023;

// The font height in bitmap pixels.
double sketchtext_pixels(const t_sketch *x) {
    double unit = sketch_supersampled(x) ? 2.0 : 1.0;
    return std::trunc(std::min(static_cast<double>(x->fontsize) * unit, kSketchTextMaxPixels));
}

// A drawing context in the sketch's font over the surface (null: one of its own to measure).
t_jgraphics *sketchtext_context(const t_sketch *x, t_jsurface *target) {
    t_jgraphics *g = jgraphics_create(target);
    jgraphics_select_font_face(g, x->fontname->s_name, 0, 0);
    jgraphics_set_font_size(g, sketchtext_pixels(x));
    return g;
}

struct SketchTextSize {
    double width, height, descent;
};

SketchTextSize sketchtext_measure(const t_sketch *x, const char *text) {
    t_jgraphics *g = sketchtext_context(x, nullptr);
    SketchTextSize s{0, 0, 0};
    jgraphics_text_measure(g, text, &s.width, &s.height);
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(g, &e);
    s.descent = e.descent;
    jgraphics_destroy(g);
    s.width = std::ceil(s.width);
    s.height = std::ceil(s.height);
    return s;
}

// Where the text's cell lies in the bitmap: its left edge and its bottom.
struct SketchTextPlace {
    double left, bottom;
};

unsigned char sketchtext_mix(t_atom_long c, t_atom_long a, t_atom_long d) {
    return static_cast<unsigned char>((c * a + d * (255 - a)) / 255);
}

// Lays the coverage of the drawn text (its alpha) over the bitmap at (x0, y0) in the colour.
void sketchtext_compose(t_sketch_bitmap *b, t_jsurface *s, t_atom_long x0, t_atom_long y0,
                        const t_atom_long rgb[3]) {
    t_atom_long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    t_atom_long linestride = 0, pixelstride = 0;
    unsigned char *data =
        jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &linestride, &pixelstride);
    for (t_atom_long y = 0; data && pixelstride == 4 && y < h; ++y)
        for (t_atom_long i = 0; i < w; ++i) {
            t_atom_long a = data[y * linestride + i * 4 + 3];
            unsigned char *p = sketch_bitmap_row0(b) - (y0 + y) * b->stride + (x0 + i) * 4;
            for (int c = 0; c < 3; ++c)
                p[2 - c] = sketchtext_mix(rgb[c], a, p[2 - c]);
            p[3] = sketchtext_mix(255, a, p[3]);
        }
    if (data) jgraphics_image_surface_unlockpixels_readonly(s, data);
}

// Draws the text's cell clipped to the bitmap; true when any of it lies inside.
bool sketchtext_paint(t_sketch *x, const char *text, const SketchTextSize &m, SketchTextPlace at) {
    t_sketch_bitmap *b = x->bitmap;
    if (!std::isfinite(at.left) || !std::isfinite(at.bottom)) return false;
    double x0 = std::max(0.0, std::floor(at.left)), y0 = std::max(0.0, at.bottom - m.height);
    double x1 = std::min<double>(b->width, std::ceil(at.left + m.width) + 1);
    double y1 = std::min<double>(b->height, at.bottom + 1);
    if (x1 <= x0 || y1 <= y0) return false;
    t_jsurface *s =
        jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<t_atom_long>(x1 - x0),
                                       static_cast<t_atom_long>(y1 - y0));
    if (!s) return false;
    t_jgraphics *g = sketchtext_context(x, s);
    jgraphics_set_source_rgba(g, 1, 1, 1, 1);
    jgraphics_move_to(g, at.left - x0, at.bottom - m.descent - y0);
    jgraphics_show_text(g, text);
    jgraphics_destroy(g);
    GLfloat colour[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    t_atom_long rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = sketch_image_fixed(colour[c], 255);
    sketchtext_compose(b, s, static_cast<t_atom_long>(x0), static_cast<t_atom_long>(y0), rgb);
    jgraphics_surface_destroy(s);
    return true;
}

// Draws the text with its reference point at bitmap point (*px, py) and moves *px along it as
// the alignment says.
void sketchtext_draw(t_sketch *x, const char *text, double *px, double py) {
    if (!charset_isvalidutf8(text, -1, nullptr)) return; // text that cannot be read draws nothing
    SketchTextSize m = sketchtext_measure(x, text);
    SketchTextPlace at{std::trunc(*px), std::trunc(py)};
    if (x->halign == gensym("right"))
        at.left -= m.width; // the pen steps back by the width and forward again
    else if (x->halign == gensym("center"))
        at.left -= std::trunc(m.width / 2);
    else
        *px += m.width;
    if (x->valign == gensym("top"))
        at.bottom += m.height;
    else if (x->valign == gensym("center"))
        at.bottom += std::trunc((m.height + 0.5) * 0.5);
    if (x->bitmap && sketchtext_paint(x, text, m, at)) x->pixelsdirty = 1;
}

const char *sketchtext_arg(t_atom_long ac, const t_atom *av) {
    t_symbol *s = sketch_args(ac, av, 0);
    return s ? s->s_name : "";
}

void sketchtext_text(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_preamble(x);
    glFinish();
    const double pen[3] = {x->pen[0], x->pen[1], x->pen[2]};
    double at[3];
    sketch_worldtoscreen(x, pen, at);
    double unit = sketch_supersampled(x) ? 2.0 : 1.0;
    at[0] *= unit;
    at[1] *= unit;
    sketchtext_draw(x, sketchtext_arg(ac, av), &at[0], at[1]);
    at[0] /= unit;
    at[1] /= unit;
    double world[3];
    sketch_screentoworld(x, at, world);
    for (int i = 0; i < 3; ++i)
        x->pen[i] = static_cast<float>(world[i]);
}

void *sketchtext_gettextinfo(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    std::string text(sketchtext_arg(ac, av));
    if (text.size() > kSketchTextMeasured) text.resize(kSketchTextMeasured);
    SketchTextSize m = sketchtext_measure(x, text.c_str());
    if (sketch_supersampled(x)) {
        m.width = std::trunc((m.width + 0.5) * 0.5);
        m.height = std::trunc((m.height + 0.5) * 0.5);
    }
    t_atom out[2];
    atom_setlong(out, static_cast<t_atom_long>(m.width));
    atom_setlong(out + 1, static_cast<t_atom_long>(m.height));
    atom_setobj(rv, atomarray_new(2, out));
    return nullptr;
}

void sketchtext_textalign(t_sketch *x, t_atom_long ac, t_atom *av) {
    if (ac > 0) x->halign = sketch_args(ac, av, 0);
    if (ac > 1) x->valign = sketch_args(ac, av, 1);
}

void sketchtext_font(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_symbol *s = sketch_args(ac, av, 0);
    if (!s || s == gensym("Sans Serif")) s = gensym("Arial");
    x->fontname = s;
}

void sketchtext_fontsize(t_sketch *x, t_atom_long ac, t_atom *av) {
    float size = static_cast<float>(sketch_argf(ac, av, 0, kSketchTextDefaultSize));
    x->fontsize = std::max(size, kSketchTextMinSize);
}

} // namespace

void sketch_text_addmethods(t_class *c) {
    sketch_addmessage<sketchtext_text>(c, "text");
    sketch_addmessage<sketchtext_textalign>(c, "textalign");
    class_addmethod(c, as_method(sketchtext_gettextinfo), "gettextinfo", ATOM_LISTRESULT, 0);
    sketch_addmessage<sketchtext_font>(c, "font");
    sketch_addmessage<sketchtext_fontsize>(c, "fontsize");
}
