// sketch image edit: a sketch image's whole-picture edits: channels set, keyed, copied, blended
// and adjusted, rectangles copied in, the picture flipped, transposed and rescaled.
#include "graphics/sketch_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/sketch_context.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_bitwrap.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Changes an image's whole picture in answer to messages, each edit reading its arguments with
// defaults and doing nothing when there is no bitmap. Colour edits work in place on the pixel
// bytes, turning fractions into fixed-point factors where 256 stands for 1. Rectangle copies are
// handed to sketch_blit. Edits that change the picture's shape draw into a new bitmap and pass it
// to sketch_image_replace, so a failed allocation leaves the old picture standing.
constexpr t_atom_long kSketchImageMinScaled = 4;
// Bounds on a fixed-point factor, so that no product of it with a byte leaves 32 bits.
constexpr double kSketchImageFactorLimit = 1 << 20;

// The byte of a channel name within a pixel (blue, green, red, alpha), or -1.
int sketchimageedit_channel(t_symbol *s) {
    if (s == gensym("red")) return 2;
    if (s == gensym("green")) return 1;
    if (s == gensym("blue")) return 0;
    if (s == gensym("alpha")) return 3;
    return -1;
}

// A missing name means red. A name that is none of the four gives -1, on which the callers leave
// the picture alone.
int sketchimageedit_channelarg(t_atom_long ac, const t_atom *av, t_atom_long i) {
    t_symbol *s = sketch_args(ac, av, i);
    return sketchimageedit_channel(s ? s : gensym("red"));
}

// y counts down from the top row, which lies last in memory, hence the subtraction.
unsigned char *sketchimageedit_at(const t_sketch_bitmap *b, t_atom_long x, t_atom_long y) {
    return sketch_bitmap_row0(b) - y * b->stride + x * 4;
}

// v scaled by mul and truncated, kept within the bounds of a fixed-point factor.
t_atom_long sketchimageedit_factor(double v, double mul) {
    // Infinity is brought to the limit, but NaN passes through std::clamp, so the next line tests
    // f against itself: only NaN differs from itself, and casting it to an integer would be
    // undefined. 0.5 with a mul of 256 gives 128.
    double f = std::clamp(v * mul, -kSketchImageFactorLimit, kSketchImageFactorLimit);
    return f == f ? static_cast<t_atom_long>(f) : 0;
}

template <typename Fn> void sketchimageedit_each(t_sketch_bitmap *b, Fn fn) {
    for (t_atom_long i = 0; i < b->width * b->height; ++i)
        fn(b->bits + i * 4);
}

void sketchimageedit_clearchannel(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    int c = sketchimageedit_channelarg(ac, av, 0);
    if (c < 0 || !x->bitmap) return;
    auto v = static_cast<unsigned char>(sketch_image_fixed(sketch_argf(ac, av, 1, 1), 255));
    sketchimageedit_each(x->bitmap, [&](unsigned char *p) { p[c] = v; });
}

void sketchimageedit_alphachroma(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    if (!x->bitmap) return;
    t_atom_long key[3];
    for (int i = 0; i < 3; ++i)
        key[i] = sketch_image_fixed(sketch_argf(ac, av, i, 0), 255);
    // Tolerance and fade width share the scale of the distance d, which sums three byte
    // differences and so reaches 765. The sign of either argument is dropped.
    t_atom_long t = sketchimageedit_factor(std::fabs(sketch_argf(ac, av, 3, 0)), 256);
    t_atom_long f = sketchimageedit_factor(std::fabs(sketch_argf(ac, av, 4, 0)), 256);
    t_atom_long in = sketch_image_fixed(sketch_argf(ac, av, 5, 0), 255);
    t_atom_long out = sketch_image_fixed(sketch_argf(ac, av, 6, 1), 255);
    sketchimageedit_each(x->bitmap, [&](unsigned char *p) {
        t_atom_long d = std::abs(p[2] - key[0]) + std::abs(p[1] - key[1]) + std::abs(p[0] - key[2]);
        // Alpha is in up to distance t, out from t + f on, and a straight ramp between. With t 25,
        // f 51, in 0 and out 255, a distance of 50 gives 25 * 256 / 51 = 125, then 125 * 255 >> 8
        // = 124. A fade of 0 never reaches the division, because any d above t already meets the
        // second test.
        t_atom_long a = d <= t       ? in
                        : d >= t + f ? out
                                     : in + ((((d - t) * 256 / f) * (out - in)) >> 8);
        p[3] = static_cast<unsigned char>(a);
    });
}

// "copypixels" and "blendpixels": source, for blending an amount, then the rectangle.
template <bool Blend> void sketchimageedit_pixels(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ || !x->bitmap) return;
    bool issketch = false;
    int twice = 0;
    t_sketch_bitmap *src =
        sketch_image_sourcebitmap(static_cast<t_object *>(atom_getobj(av)), &issketch, &twice);
    if (!src) return;
    // Blending has its amount as argument 1, which moves the rectangle's six numbers along by one.
    t_atom_long at = Blend ? 2 : 1;
    t_sketch_blitrect r{sketch_argl(ac, av, at, 0),     sketch_argl(ac, av, at + 1, 0),
                        sketch_argl(ac, av, at + 2, 0), sketch_argl(ac, av, at + 3, 0),
                        sketch_argl(ac, av, at + 4, 0), sketch_argl(ac, av, at + 5, 0)};
    // From a sketch the amount alone weighs the copy; from an image the source's alpha counts as
    // well.
    t_atom_long flags = issketch ? SKETCH_BLIT_AMOUNT | (twice ? SKETCH_BLIT_SRC2X : 0) : 0;
    if (Blend) flags |= SKETCH_BLIT_BLEND;
    sketch_blit(x->bitmap, src, flags, r, Blend ? sketch_argf(ac, av, 1, 1) : 1.0);
}

// "copychannel" and "blendchannel": source image, for blending an amount, then the source
// channel, the destination channel and the invert flag.
template <bool Blend> void sketchimageedit_channels(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ || !x->bitmap) return;
    auto *o = static_cast<t_object *>(atom_getobj(av));
    // Only another image will do here, unlike in sketchimageedit_pixels, which also takes a
    // sketch.
    if (!o || object_classname(o) != gensym("sketch_image")) return;
    auto *src = static_cast<t_sketch_bitmap *>(object_method(o, gensym("getnative")));
    t_atom_long at = Blend ? 2 : 1;
    int from = sketchimageedit_channelarg(ac, av, at),
        to = sketchimageedit_channelarg(ac, av, at + 1);
    if (!src || from < 0 || to < 0) return;
    bool invert = sketch_argl(ac, av, at + 2, 0) != 0;
    // Used by the blend alone; when copying, argument 1 is the source channel.
    t_atom_long h = sketchimageedit_factor(sketch_argf(ac, av, 1, 1), 256);
    // The pictures are lined up at their top left corners and only the part they share is changed.
    t_atom_long w = std::min(src->width, x->bitmap->width);
    for (t_atom_long y = 0; y < std::min(src->height, x->bitmap->height); ++y)
        for (t_atom_long i = 0; i < w; ++i) {
            // The source byte is read before the same position is written, so an image can be its
            // own source, for example to copy its red into its alpha.
            t_atom_long g = sketchimageedit_at(src, i, y)[from];
            if (invert) g = 255 - g;
            unsigned char *d = sketchimageedit_at(x->bitmap, i, y) + to;
            *d = static_cast<unsigned char>(Blend ? (h * g + (256 - h) * *d) >> 8 : g);
        }
}

void sketchimageedit_adjustchannel(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    int c = sketchimageedit_channelarg(ac, av, 0);
    if (c < 0 || !x->bitmap) return;
    // The defaults, 256 and 0, leave a byte as it is. A scale of 1.5 and an offset of 0.1 become
    // 384 and 25, so 100 turns into (384 * 100 >> 8) + 25 = 175.
    int64_t scale = sketchimageedit_factor(sketch_argf(ac, av, 1, 1), 256);
    int64_t offset = sketchimageedit_factor(sketch_argf(ac, av, 2, 0), 255);
    sketchimageedit_each(x->bitmap, [&](unsigned char *p) {
        p[c] =
            static_cast<unsigned char>(std::clamp<int64_t>(offset + ((scale * p[c]) >> 8), 0, 255));
    });
}

void sketchimageedit_flip(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    t_sketch_bitmap *b = x->bitmap;
    if (!b) return;
    // Both directions default to on, so a bare "flip" turns the picture by half a circle.
    if (sketch_argl(ac, av, 0, 1))
        for (t_atom_long y = 0; y < b->height; ++y) {
            unsigned char *row = b->bits + y * b->stride;
            // Stops at the middle, since going on would swap the pixels back. With 5 columns, 0
            // and 4 then 1 and 3 change places, and 2 stays.
            for (t_atom_long i = 0; i < b->width / 2; ++i)
                std::swap_ranges(row + i * 4, row + i * 4 + 4, row + (b->width - 1 - i) * 4);
        }
    if (sketch_argl(ac, av, 1, 1))
        for (t_atom_long y = 0; y < b->height / 2; ++y)
            std::swap_ranges(b->bits + y * b->stride, b->bits + (y + 1) * b->stride,
                             b->bits + (b->height - 1 - y) * b->stride);
}

// The pixel at column 5, row 2 moves to column 2, row 5. Width and height change places too, so
// the result needs a bitmap of its own.
void sketchimageedit_swapxy(t_sketch_image *x, t_atom_long, t_atom *) {
    t_sketch_bitmap *b = x->bitmap;
    t_sketch_bitmap *t = b ? sketch_create_dib(b->height, b->width) : nullptr;
    if (!t) return;
    for (t_atom_long r = 0; r < t->height; ++r)
        for (t_atom_long c = 0; c < t->width; ++c)
            std::memcpy(sketchimageedit_at(t, c, r), sketchimageedit_at(b, r, c), 4);
    sketch_image_replace(x, t);
}

// Describes the bitmap from its top row with a negative row step, so that row 0 is the top for
// both source and target of the scaling.
t_bitwrap sketchimageedit_wrap(const t_sketch_bitmap *b) {
    return {sketch_bitmap_row0(b),
            static_cast<int32_t>(b->width),
            static_cast<int32_t>(b->height),
            static_cast<int32_t>(-b->stride),
            4,
            8,
            0,
            0};
}

void sketchimageedit_scale(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || !x->bitmap) return;
    t_atom_long w = std::max(kSketchImageMinScaled, sketch_argl(ac, av, 0, 0));
    // The height defaults to the width after its lower limit was applied: "scale 100" gives 100 x
    // 100 and "scale 2" gives 4 x 4.
    t_atom_long h = std::max(kSketchImageMinScaled, sketch_argl(ac, av, 1, w));
    t_sketch_bitmap *t = sketch_create_dib(w, h);
    if (!t) {
        object_error(&x->ob, "sketch_image: could not create image");
        return;
    }
    t_bitwrap from = sketchimageedit_wrap(x->bitmap), to = sketchimageedit_wrap(t);
    bitwrap_interp(&from, &to, bitwrap_mitchell_filter, 0);
    // Has to follow the interpolation, because it frees the bitmap that from points into.
    sketch_image_replace(x, t);
}

} // namespace

// Each handler is wrapped by sketch_image_checked, so none of them sees an infinite or NaN
// argument.
void sketch_image_edit_addmethods(t_class *c) {
    sketch_image_addmessage<sketchimageedit_clearchannel>(c, "clearchannel");
    sketch_image_addmessage<sketchimageedit_alphachroma>(c, "alphachroma");
    sketch_image_addmessage<sketchimageedit_pixels<true>>(c, "blendpixels");
    sketch_image_addmessage<sketchimageedit_pixels<false>>(c, "copypixels");
    sketch_image_addmessage<sketchimageedit_channels<true>>(c, "blendchannel");
    sketch_image_addmessage<sketchimageedit_channels<false>>(c, "copychannel");
    sketch_image_addmessage<sketchimageedit_flip>(c, "flip");
    sketch_image_addmessage<sketchimageedit_adjustchannel>(c, "adjustchannel");
    sketch_image_addmessage<sketchimageedit_swapxy>(c, "swapxy");
    sketch_image_addmessage<sketchimageedit_scale>(c, "scale");
}
