// sketch blit: the block copy between pictures of sketches and sketch images, at one or two
// pixels per box pixel, replacing or blending, and the sketch's "copypixels".
#include "graphics/sketch_image.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A rectangle clipped to both pictures, in 64 bits so that no sum of outside values wraps.
struct SketchBlitArea {
    int64_t dx, dy, sx, sy, w, h;
};

int64_t sketchblit_side(const t_sketch_bitmap *b, bool width, bool twice) {
    int64_t n = width ? b->width : b->height;
    return twice ? n / 2 : n;
}

// The rectangle cut to fit both pictures; false when nothing of it remains.
bool sketchblit_clip(const t_sketch_bitmap *dst, const t_sketch_bitmap *src, t_atom_long flags,
                     const t_sketch_blitrect &r, SketchBlitArea &a) {
    bool s2 = flags & SKETCH_BLIT_SRC2X, d2 = flags & SKETCH_BLIT_DST2X;
    int64_t sw = sketchblit_side(src, true, s2), sh = sketchblit_side(src, false, s2);
    int64_t dw = sketchblit_side(dst, true, d2), dh = sketchblit_side(dst, false, d2);
    a = {r.dx,
         r.dy,
         std::max<int64_t>(r.sx, 0),
         std::max<int64_t>(r.sy, 0),
         r.width < 1 ? sw : r.width,
         r.height < 1 ? sh : r.height};
    if (a.dx >= dw || a.dy >= dh || a.sx >= sw || a.sy >= sh) return false;
    if (a.dx + a.w <= 0 || a.dy + a.h <= 0 || a.sx + a.w <= 0 || a.sy + a.h <= 0) return false;
    if (a.dx < 0) a.w += a.dx, a.sx -= a.dx, a.dx = 0;
    if (a.dy < 0) a.h += a.dy, a.sy -= a.dy, a.dy = 0;
    a.w = std::min({a.w, dw - a.dx, sw - a.sx});
    a.h = std::min({a.h, dh - a.dy, sh - a.sy});
    return a.w > 0 && a.h > 0;
}

unsigned char *sketchblit_at(const t_sketch_bitmap *b, int64_t x, int64_t y) {
    return sketch_bitmap_row0(b) - y * b->stride + x * 4;
}

// The source pixel of box point (x, y): itself, or its 2 x 2 block averaged per byte.
void sketchblit_read(const t_sketch_bitmap *src, bool twice, int64_t x, int64_t y,
                     unsigned char out[4]) {
    if (!twice) {
        const unsigned char *p = sketchblit_at(src, x, y);
        std::copy(p, p + 4, out);
        return;
    }
    const unsigned char *a = sketchblit_at(src, 2 * x, 2 * y), *b = a - src->stride;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>((a[i] + a[i + 4] + b[i] + b[i + 4]) >> 2);
}

void sketchblit_write(unsigned char *d, const unsigned char s[4], t_atom_long flags,
                      t_atom_long amount) {
    if (!(flags & SKETCH_BLIT_BLEND)) {
        std::copy(s, s + 3, d);
        d[3] = flags & SKETCH_BLIT_AMOUNT ? static_cast<unsigned char>(amount) : s[3];
        return;
    }
    t_atom_long k = flags & SKETCH_BLIT_AMOUNT ? amount : (amount * s[3]) >> 8;
    if (k == 255) k = 256;
    for (int i = 0; i < 3; ++i)
        d[i] = static_cast<unsigned char>((k * s[i] + (256 - k) * d[i]) >> 8);
}

// The destination pixel of box point (x, y), or its 2 x 2 block.
void sketchblit_put(const t_sketch_bitmap *dst, bool twice, int64_t x, int64_t y,
                    const unsigned char s[4], t_atom_long flags, t_atom_long amount) {
    if (!twice) return sketchblit_write(sketchblit_at(dst, x, y), s, flags, amount);
    unsigned char *a = sketchblit_at(dst, 2 * x, 2 * y), *b = a - dst->stride;
    for (unsigned char *p : {a, a + 4, b, b + 4})
        sketchblit_write(p, s, flags, amount);
}

// A sketch copied into a sketch: the one of them that is supersampled (when only one is) is
// read or written in 2 x 2 blocks; when both are, the rectangle is taken in bitmap pixels.
t_atom_long sketchblit_sketchflags(t_sketch *x, t_object *source, t_sketch_blitrect &r) {
    int from = object_attr_getlong(source, gensym("fsaa")) != 0, to = sketch_supersampled(x);
    if (from != to) return from ? SKETCH_BLIT_SRC2X : SKETCH_BLIT_DST2X;
    if (from)
        for (t_atom_long *v : {&r.dx, &r.dy, &r.sx, &r.sy, &r.width, &r.height})
            *v = static_cast<t_atom_long>(
                std::clamp<int64_t>(int64_t{*v} * 2, INT32_MIN, INT32_MAX));
    return 0;
}

void sketchblit_copypixels(t_sketch *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ) return;
    bool issketch = false;
    int twice = 0;
    auto *source = static_cast<t_object *>(atom_getobj(av));
    t_sketch_bitmap *src = sketch_image_sourcebitmap(source, &issketch, &twice);
    if (!src || !x->bitmap) return;
    t_sketch_blitrect r{sketch_argl(ac, av, 1, 0), sketch_argl(ac, av, 2, 0),
                        sketch_argl(ac, av, 3, 0), sketch_argl(ac, av, 4, 0),
                        sketch_argl(ac, av, 5, 0), sketch_argl(ac, av, 6, 0)};
    sketch_context *before = sketch_currentcontext();
    sketch_preamble(x);
    glFinish();
    GLfloat colour[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    bool blend = glIsEnabled(GL_BLEND);
    t_atom_long flags = issketch ? sketchblit_sketchflags(x, source, r)
                                 : (sketch_supersampled(x) ? SKETCH_BLIT_DST2X : 0);
    if (blend) flags |= issketch ? SKETCH_BLIT_BLEND | SKETCH_BLIT_AMOUNT : SKETCH_BLIT_BLEND;
    sketch_blit(x->bitmap, src, flags, r, colour[3]);
    x->pixelsdirty = 1;
    sketch_makecurrent(before);
}

} // namespace

void sketch_blit(t_sketch_bitmap *dst, const t_sketch_bitmap *src, t_atom_long flags,
                 t_sketch_blitrect r, double amount) {
    SketchBlitArea a;
    if (!dst || !src || !sketchblit_clip(dst, src, flags, r, a)) return;
    double unit = amount > 0.0 ? std::min(amount, 1.0) : 0.0; // NaN counts as 0
    t_atom_long k = static_cast<t_atom_long>(unit * (flags & SKETCH_BLIT_AMOUNT ? 255.0 : 256.0));
    unsigned char s[4];
    for (int64_t j = 0; j < a.h; ++j)
        for (int64_t i = 0; i < a.w; ++i) {
            sketchblit_read(src, flags & SKETCH_BLIT_SRC2X, a.sx + i, a.sy + j, s);
            sketchblit_put(dst, flags & SKETCH_BLIT_DST2X, a.dx + i, a.dy + j, s, flags, k);
        }
}

void sketch_blit_addmethods(t_class *c) {
    sketch_addmessage<sketchblit_copypixels>(c, "copypixels");
}
