// sketch image: the "sketch_image" class, a picture in memory made blank, read from an image
// file or copied from another picture; its single pixels and the surface it hands out.
#include "graphics/sketch_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "graphics/sketch_context.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps a picture as a bottom-up bitmap of 4-byte pixels and serves it to scripts, to the sketch
// and to the toolkit. A new image starts from a file, another object or a blank, and each of these
// goes through sketch_image_resize, which frees the old bitmap and surface before it sets the
// size. Other objects get the bitmap itself, while the toolkit gets a premultiplied copy, cached
// until the next resize or free. sketch_image_initclass has to run before an image is made,
// because sketchimage_new allocates from the class pointer stored here.
t_class *g_sketchimage_class = nullptr;

constexpr t_atom_long kSketchImageInitialSide = 32;

// Gives up the one reference held; the null is what makes sketchimage_getsurface build a new copy
// at the next request.
void sketchimage_dropsurface(t_sketch_image *x) {
    if (x->surface) jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
}

// Every pixel of the picture the same four bytes blue, green, red, alpha.
void sketchimage_fill(t_sketch_bitmap *b, const unsigned char bgra[4]) {
    // Treats the bitmap as one unbroken run of pixels, so it relies on rows having no padding
    // after their width * 4 bytes.
    for (t_atom_long i = 0; i < b->width * b->height; ++i)
        std::memcpy(b->bits + i * 4, bgra, 4);
}

bool sketchimage_issketch(t_object *o) {
    return object_classname(o) == gensym("sketch");
}

// The sketch's picture at box scale: each 2 x 2 block averaged when it is supersampled;
// alpha opaque either way.
void sketchimage_fromsketch(t_sketch_image *x, t_object *source) {
    int twice = 0;
    bool issketch = false;
    t_sketch_bitmap *src = sketch_image_sourcebitmap(source, &issketch, &twice);
    if (!src) return sketch_image_create(x);
    // A supersampled sketch stores two pixels a side for each box pixel, so its 640 x 480 bitmap
    // gives a 320 x 240 image.
    t_atom_long unit = twice ? 2 : 1;
    if (!sketch_image_resize(x, src->width / unit, src->height / unit)) return;
    t_sketch_blitrect whole{0, 0, 0, 0, 0, 0};
    sketch_blit(x->bitmap, src, (twice ? SKETCH_BLIT_SRC2X : 0) | SKETCH_BLIT_AMOUNT, whole, 1.0);
}

// The source runs from its top row down, while dst keeps its top row last in memory, so the target
// steps back one stride per row. dst must already have the source's size, since its width and
// height alone decide how much is read.
void sketchimage_copyrows(t_sketch_bitmap *dst, const unsigned char *top, t_atom_long stride) {
    unsigned char *row = sketch_bitmap_row0(dst);
    for (t_atom_long y = 0; y < dst->height; ++y)
        std::memcpy(row - y * dst->stride, top + y * stride, static_cast<size_t>(dst->width * 4));
}

// The drawing's surface, copied byte for byte.
void sketchimage_fromdrawing(t_sketch_image *x, t_object *source) {
    auto *s = static_cast<t_jsurface *>(object_method(source, gensym("get_surface_private")));
    t_atom_long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    t_atom_long linestride = 0, pixelstride = 0;
    unsigned char *data =
        s ? jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &linestride, &pixelstride)
          : nullptr;
    // The copy moves 4 bytes per pixel, so any other pixel stride is refused. A failed resize
    // leaves width and height alone, so the blank made instead has the size sketchimage_new was
    // asked for.
    if (data && pixelstride == 4 && sketch_image_resize(x, w, h))
        sketchimage_copyrows(x->bitmap, data, linestride);
    else if (!x->bitmap)
        sketch_image_create(x);
    if (data) jgraphics_image_surface_unlockpixels_readonly(s, data);
}

void sketchimage_fromimage(t_sketch_image *x, t_object *source) {
    auto *src = static_cast<t_sketch_bitmap *>(object_method(source, gensym("getnative")));
    if (!src) return sketch_image_create(x);
    if (sketch_image_resize(x, src->width, src->height))
        std::memcpy(x->bitmap->bits, src->bits, static_cast<size_t>(src->height * src->stride));
}

void sketchimage_fromobject(t_sketch_image *x, t_object *source) {
    t_symbol *cls = source ? object_classname(source) : nullptr;
    if (cls == gensym("sketch_image"))
        sketchimage_fromimage(x, source);
    else if (cls == gensym("sketch"))
        sketchimage_fromsketch(x, source);
    else if (cls == gensym("mgraphics") || cls == gensym("mgraphics_pattern"))
        sketchimage_fromdrawing(x, source);
    else
        sketch_image_create(x);
}

void *sketchimage_read(t_sketch_image *x, t_symbol *, t_atom_long ac, t_atom *av);

void *sketchimage_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_sketch_image *>(object_alloc(g_sketchimage_class));
    if (!x) return nullptr;
    // bitmap and surface are not set here although the first resize reads both, so they must come
    // out of object_alloc as null.
    x->width = x->height = kSketchImageInitialSide;
    t_symbol *file = nullptr;
    t_object *source = nullptr;
    bool hassource = ac > 0 && atom_gettype(av) == ATOM_OBJ;
    if (ac > 0 && atom_gettype(av) == ATOM_SYM) file = atom_getsym(av);
    if (hassource) source = static_cast<t_object *>(atom_getobj(av));
    // The numbers follow an optional file name or object: "pic.png 64 48" has skip 1 and asks for
    // 64 x 48, and a lone 64 asks for 64 x 64. A source that is read successfully replaces this
    // size with its own.
    t_atom_long skip = file || hassource ? 1 : 0;
    if (ac > skip) x->width = x->height = std::max<t_atom_long>(1, atom_getlong(av + skip));
    if (ac > skip + 1) x->height = std::max<t_atom_long>(1, atom_getlong(av + skip + 1));
    if (hassource)
        sketchimage_fromobject(x, source);
    else if (file)
        sketchimage_read(x, gensym("read"), 1, av);
    else
        sketch_image_create(x);
    return x;
}

void sketchimage_free(t_sketch_image *x) {
    sketchimage_dropsurface(x);
    sketch_delete_dib(x->bitmap);
    x->bitmap = nullptr;
}

t_errcode sketchimage_setsize(t_sketch_image *x, void *, t_atom_long ac, t_atom *av) {
    // Writes straight into width and height, which sketch_image_create then reads. The old pixels
    // are lost even when the size stays the same.
    if (!sketch_sizeargs(ac, av, &x->width, &x->height)) return VEK_ERR_GENERIC;
    sketch_image_create(x);
    return VEK_ERR_NONE;
}

// The toolkit's pixels are premultiplied; the picture holds plain colours.
unsigned char sketchimage_unpremultiply(unsigned char c, unsigned char a) {
    // Rounds down: 64 at alpha 128 gives 64 * 255 / 128 = 127. The limit catches a colour larger
    // than its alpha, and alpha 0 gives 0 without a division.
    return a ? static_cast<unsigned char>(std::min(255, c * 255 / a)) : 0;
}

void sketchimage_fromsurface(t_sketch_image *x, t_jsurface *s) {
    t_atom_long w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
    t_atom_long linestride = 0, pixelstride = 0;
    unsigned char *data =
        jgraphics_image_surface_lockpixels_readonly(s, 0, 0, w, h, &linestride, &pixelstride);
    // Colours are converted in place after the copy; alpha is left alone because it is the divisor
    // for the three bytes before it.
    if (data && pixelstride == 4 && sketch_image_resize(x, w, h)) {
        sketchimage_copyrows(x->bitmap, data, linestride);
        unsigned char *p = x->bitmap->bits;
        for (t_atom_long i = 0; i < w * h; ++i, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = sketchimage_unpremultiply(p[c], p[3]);
    }
    if (data) jgraphics_image_surface_unlockpixels_readonly(s, data);
}

// Image files are read by the toolkit's decoders (the movie importer is never installed).
// Whether the file was found: a name found nowhere leaves an image without a picture as it was.
bool sketchimage_load(t_sketch_image *x, t_symbol *name) {
    // The search works on a local copy, since a symbol's own text is shared by all its holders and
    // must not be altered.
    char buf[MAX_PATH_CHARS];
    std::snprintf(buf, sizeof buf, "%s", name->s_name);
    t_pathid path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(buf, &path, &type, nullptr, 0)) {
        object_error(&x->ob, "sketch_image: can't find file %s", name->s_name);
        return false;
    }
    t_jsurface *s = jgraphics_image_surface_create_from_file(buf, path);
    if (!s) {
        object_error(&x->ob, "sketch_image: %s error %d opening file", name->s_name, -1);
        // True although nothing was decoded: the file exists, and this lets sketchimage_read make
        // a blank picture if there was none.
        return true;
    }
    sketchimage_fromsurface(x, s);
    jgraphics_surface_destroy(s);
    return true;
}

// A file found but not read leaves the picture as it was, or blank when there was none; a name
// found nowhere leaves it as it was.
void *sketchimage_read(t_sketch_image *x, t_symbol *, t_atom_long ac, t_atom *av) {
    // Without an argument the name would be null, and sketchimage_load reads its text, so the
    // message ends here with -1.
    if (ac < 1) return reinterpret_cast<void *>(static_cast<t_ptr_int>(-1));
    if (sketchimage_load(x, sketch_args(ac, av, 0)) && !x->bitmap) sketch_image_create(x);
    return nullptr;
}

void sketchimage_result(t_atom *rv, const float *values, t_atom_long n) {
    t_atom atoms[4];
    for (t_atom_long i = 0; i < n; ++i)
        atom_setfloat(atoms + i, values[i]);
    atom_setobj(rv, atomarray_new(n, atoms));
}

void *sketchimage_getpixel(t_sketch_image *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    float rgba[4] = {0, 0, 0, 1};
    if (sketch_bitmap_getpixel(x->bitmap, sketch_argl(ac, av, 0, 0), sketch_argl(ac, av, 1, 0),
                               rgba) != 0) {
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = 1;
    }
    sketchimage_result(rv, rgba, 4);
    return nullptr;
}

void sketchimage_setpixel(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    float c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<float>(sketch_argf(ac, av, 2 + i, i == 3));
    sketch_bitmap_setpixel(x->bitmap, sketch_argl(ac, av, 0, 0), sketch_argl(ac, av, 1, 0), c);
}

void sketchimage_clear(t_sketch_image *x, t_atom_long ac, t_atom *av) {
    if (!x->bitmap) return;
    unsigned char bgra[4];
    // Arguments come red first and are stored blue first: 1 0.5 0 gives the bytes 0, 127, 255 and,
    // for the missing alpha, 255.
    for (int i = 0; i < 4; ++i)
        bgra[i < 3 ? 2 - i : 3] =
            static_cast<unsigned char>(sketch_image_fixed(sketch_argf(ac, av, i, i == 3), 255));
    sketchimage_fill(x->bitmap, bgra);
}

// Hands out the image's own bitmap, not a copy. The pointer holds only until a resize, a replace
// or the image's end frees it, so fetch it anew for each operation.
t_sketch_bitmap *sketchimage_getnative(t_sketch_image *x) {
    return x->bitmap;
}

void sketchimage_freedata(void *data) {
    sysmem_freeptr(data);
}

// A premultiplied copy of the picture as the toolkit's surface, made once.
t_jsurface *sketchimage_getsurface(t_sketch_image *x) {
    const t_sketch_bitmap *b = x->bitmap;
    if (x->surface || !b) return x->surface;
    auto *data = static_cast<unsigned char *>(
        sysmem_newptr(static_cast<t_ptr_size>(b->height) * static_cast<t_ptr_size>(b->stride)));
    if (!data) return nullptr;
    const unsigned char *row = sketch_bitmap_row0(b);
    for (t_atom_long y = 0; y < b->height; ++y) {
        // Source rows are taken backwards from the top one and written forwards, which turns the
        // bottom-up picture into a top-down surface.
        const unsigned char *s = row - y * b->stride;
        unsigned char *d = data + y * b->stride;
        for (t_atom_long i = 0; i < b->width * 4; i += 4) {
            // The shift divides by 256, so 200 at alpha 128 becomes 100.
            for (int c = 0; c < 3; ++c)
                d[i + c] = static_cast<unsigned char>((s[i + c] * s[i + 3]) >> 8);
            d[i + 3] = s[i + 3];
        }
    }
    // The surface takes over data and releases it through sketchimage_freedata; when no surface is
    // made, the buffer has to be freed here.
    x->surface = jgraphics_image_surface_create_for_data(
        data, JGRAPHICS_FORMAT_ARGB32, b->width, b->height, b->stride, sketchimage_freedata, data);
    if (!x->surface) sysmem_freeptr(data);
    return x->surface;
}

void sketchimage_addmethods(t_class *c) {
    class_addmethod(c, as_method(sketchimage_read), "read", ATOM_LISTARGS, 0);
    sketch_image_addmessage<sketchimage_setpixel>(c, "setpixel");
    class_addmethod(c, as_method(sketchimage_getpixel), "getpixel", ATOM_LISTRESULT, 0);
    sketch_image_addmessage<sketchimage_clear>(c, "clear");
    sketch_image_edit_addmethods(c);
    sketch_image_matrix_addmethods(c);
    class_addmethod(c, as_method(sketchimage_getnative), "getnative", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sketchimage_getsurface), "get_image_surface", ATOM_CCALL, 0);
}

} // namespace

void sketch_image_create(t_sketch_image *x) {
    sketch_image_resize(x, x->width, x->height);
}

// Frees the old bitmap before making the new one, so a failure leaves no picture, with width and
// height unchanged. Pointers taken from x->bitmap earlier are dead after this call, whatever it
// returns.
bool sketch_image_resize(t_sketch_image *x, t_atom_long width, t_atom_long height) {
    sketchimage_dropsurface(x);
    sketch_delete_dib(x->bitmap);
    x->bitmap = sketch_create_dib(width, height);
    if (!x->bitmap) {
        object_error(&x->ob, "sketch_image: could not create image");
        return false;
    }
    x->width = width;
    x->height = height;
    const unsigned char black[4] = {0, 0, 0, 255};
    sketchimage_fill(x->bitmap, black);
    return true;
}

// b must not be null, as its size is read, nor be the image's present bitmap, which is freed
// first.
void sketch_image_replace(t_sketch_image *x, t_sketch_bitmap *b) {
    sketch_delete_dib(x->bitmap);
    x->bitmap = b;
    x->width = b->width;
    x->height = b->height;
}

t_sketch_bitmap *sketch_image_sourcebitmap(t_object *source, bool *issketch, int *supersampled) {
    *issketch = false;
    *supersampled = 0;
    if (!source) return nullptr;
    t_symbol *cls = object_classname(source);
    // Other classes are turned away before "getnative" is sent, because the cast below trusts the
    // answer to be a bitmap.
    if (cls != gensym("sketch_image") && !sketchimage_issketch(source)) return nullptr;
    if (sketchimage_issketch(source)) {
        *issketch = true;
        *supersampled = object_attr_getlong(source, gensym("fsaa")) != 0;
    }
    return static_cast<t_sketch_bitmap *>(object_method(source, gensym("getnative")));
}

t_atom_long sketch_image_fixed(double v, double mul) {
    // The negated comparison also catches NaN, which would otherwise reach the integer cast. 0.5
    // with a mul of 255 gives 127.
    if (!(v > 0.0)) return 0;
    return static_cast<t_atom_long>(std::min(v, 1.0) * mul);
}

void sketch_image_initclass() {
    t_class *c =
        class_new("sketch_image", as_method(sketchimage_new), as_method(sketchimage_free),
                  static_cast<t_atom_long>(sizeof(t_sketch_image)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_sketch_image, obex));
    // The attribute spans two longs starting at width, so height must stay directly behind width
    // in the struct. Setting it runs sketchimage_setsize, which rebuilds the bitmap.
    class_addattr(c, attr_offset_array_new("size", gensym("long"), 2, 0, nullptr,
                                           as_method(sketchimage_setsize), 0,
                                           offsetof(t_sketch_image, width)));
    sketchimage_addmethods(c);
    class_register(gensym("nobox"), c);
    g_sketchimage_class = c;
}
