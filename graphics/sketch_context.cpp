// sketch context: the off-screen pictures and OpenGL contexts of sketches, on Mesa's off-screen
// renderer, with the one process-wide record of which of them is current.
#include "graphics/sketch_context.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "vek_post.h"

// Manages the memory pictures that sketches draw into, the Mesa contexts that render to them, and
// direct access to single pixels. A bitmap is made first and handed to a context, which keeps its
// address without owning it, so the context must be destroyed before the bitmap. Every switch of
// context goes through functions here, because g_sketch_current is what callers save and later
// restore. The pixel functions touch only the bitmap's bytes and know nothing of GL's own picture.
struct sketch_context {
    OSMesaContext gl;
    t_sketch_bitmap *bitmap; // not owned
};

namespace {

// The largest picture side: a doubled 2048 (the constructor's limit when supersampled).
constexpr t_atom_long kSketchLargestBitmap = 4096;
constexpr t_atom_long kSketchDepthBits = 16;

sketch_context *g_sketch_current = nullptr;

bool sketchcontext_bind(sketch_context *c) {
    t_sketch_bitmap *b = c->bitmap;
    return OSMesaMakeCurrent(c->gl, b->bits, GL_UNSIGNED_BYTE, static_cast<GLsizei>(b->width),
                             static_cast<GLsizei>(b->height)) == GL_TRUE;
}

} // namespace

// Returns a zeroed bitmap, or null when a side is outside 1 to 4096 or memory runs out. The limit
// also keeps the size product small: at most 4096 * 4096 pixels of 4 bytes, or 64 MB.
t_sketch_bitmap *sketch_create_dib(t_atom_long width, t_atom_long height) {
    if (width < 1 || height < 1 || width > kSketchLargestBitmap || height > kSketchLargestBitmap)
        return nullptr;
    auto *b = new (std::nothrow) t_sketch_bitmap{width, height, width * 4, nullptr};
    if (!b) return nullptr;
    b->bits = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(width * height), 4));
    if (!b->bits) {
        delete b;
        return nullptr;
    }
    return b;
}

void sketch_delete_dib(t_sketch_bitmap *b) {
    if (!b) return;
    std::free(b->bits);
    delete b;
}

// On success the new context is already current, so the caller can issue GL calls at once. On
// failure everything made here is freed again, while the bitmap stays the caller's.
sketch_context *sketch_create_context(bool depthbuffer, t_sketch_bitmap *bitmap) {
    if (!bitmap) {
        error("sketch_create_context: no bitmap for new gl context!");
        return nullptr;
    }
    GLint depth = depthbuffer ? static_cast<GLint>(kSketchDepthBits) : 0;
    // The BGRA layout must match the byte order that the pixel functions below assume.
    OSMesaContext gl = OSMesaCreateContextExt(OSMESA_BGRA, depth, 0, 0, nullptr);
    if (!gl) {
        error("sketch_create_context: wglCreateContext failed - %d", 0);
        return nullptr;
    }
    auto *c = new (std::nothrow) sketch_context{gl, bitmap};
    if (!c || !sketchcontext_bind(c)) {
        error("sketch_create_context: wglMakeCurrent failed - %d", 0);
        OSMesaDestroyContext(gl);
        delete c;
        return nullptr;
    }
    g_sketch_current = c;
    return c;
}

void sketch_destroy_context(sketch_context *c) {
    if (!c) return;
    // A current context is unbound before it is destroyed, so that the record never points to
    // freed memory.
    if (g_sketch_current == c) {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        g_sketch_current = nullptr;
    }
    OSMesaDestroyContext(c->gl);
    delete c;
}

// Null unbinds. The record changes even when binding fails, so the returned 0 is the only sign of
// that failure.
int sketch_makecurrent(sketch_context *c) {
    g_sketch_current = c;
    if (!c) return OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0) == GL_TRUE;
    return sketchcontext_bind(c) ? 1 : 0;
}

sketch_context *sketch_currentcontext() {
    return g_sketch_current;
}

// Fetching the error also clears it, so a call placed right after a step blames that step; an
// error left unfetched would show up under a later label.
void sketch_glerror(const char *label) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    char prefix[256];
    if (label)
        std::snprintf(prefix, sizeof prefix, "sketch - %s:", label);
    else
        std::snprintf(prefix, sizeof prefix, "sketch: ");
    switch (code) {
    case GL_INVALID_ENUM: error("%s: GL Error: Invalid enumeration", prefix); break;
    case GL_INVALID_VALUE: error("%s: GL Error: Invalid value", prefix); break;
    case GL_INVALID_OPERATION: error("%s: GL Error: Invalid operation", prefix); break;
    case GL_STACK_OVERFLOW: error("%s: GL Error: Stack overflow", prefix); break;
    case GL_STACK_UNDERFLOW: error("%s: GL Error: Stack underflow", prefix); break;
    case GL_OUT_OF_MEMORY: error("%s: GL Error: Out of memory", prefix); break;
    default: error("%s: GL Error: %d, hex %x", prefix, static_cast<int>(code), code); break;
    }
}

unsigned char *sketch_bitmap_row0(const t_sketch_bitmap *b) {
    return b->bits + (b->height - 1) * b->stride;
}

namespace {

unsigned char *sketchbitmap_pixel(const t_sketch_bitmap *b, t_atom_long x, t_atom_long y) {
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return nullptr;
    // Rows go down the picture but backwards in memory: with height 4 and stride 16, row 0 starts
    // at byte 48 and row 3 at byte 0.
    return sketch_bitmap_row0(b) - y * b->stride + x * 4;
}

unsigned char sketchbitmap_byte(float v) {
    if (!(v > 0.0f)) return 0; // NaN stores 0
    if (v > 1.0f) v = 1.0f;
    // The fraction is cut, not rounded: 0.5 gives 127.5, stored as 127, and reads back as about
    // 0.498.
    return static_cast<unsigned char>(static_cast<int>(v * 255.0f));
}

} // namespace

// Returns -1 for a point outside or a null bitmap and leaves rgba unwritten, so callers must test
// the result before using the colour.
t_atom_long sketch_bitmap_getpixel(const t_sketch_bitmap *b, t_atom_long x, t_atom_long y,
                                   float rgba[4]) {
    const unsigned char *p = sketchbitmap_pixel(b, x, y);
    if (!p) return -1;
    rgba[0] = static_cast<float>(p[2]) / 255.0f;
    rgba[1] = static_cast<float>(p[1]) / 255.0f;
    rgba[2] = static_cast<float>(p[0]) / 255.0f;
    rgba[3] = static_cast<float>(p[3]) / 255.0f;
    return 0;
}

// Changes the bitmap only; the caller has to set pixelsdirty, as "setpixel" does, or GL's next
// copy undoes the write.
t_atom_long sketch_bitmap_setpixel(t_sketch_bitmap *b, t_atom_long x, t_atom_long y,
                                   const float rgba[4]) {
    unsigned char *p = sketchbitmap_pixel(b, x, y);
    if (!p) return -1;
    p[2] = sketchbitmap_byte(rgba[0]);
    p[1] = sketchbitmap_byte(rgba[1]);
    p[0] = sketchbitmap_byte(rgba[2]);
    p[3] = sketchbitmap_byte(rgba[3]);
    return 0;
}
