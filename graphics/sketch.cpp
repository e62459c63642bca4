// sketch: the "sketch" class, an off-screen OpenGL picture that its owner draws into with
// messages and reads back as pixels; presets, coordinate conversions and single pixels.
#include "graphics/sketch.h"

// glWindowPos2i is OpenGL 1.4: its prototype is among the extension declarations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "graphics/sketch_context.h"
#include "graphics/sketch_image.h"
#include "graphics/sketch_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Creates and configures an off-screen OpenGL picture for each sketch object, and answers its
// size, preset, coordinate and single-pixel messages. The attribute setters and the constructor
// end in sketch_rebuild, which drops the old bitmap and context, makes new ones and applies a
// preset. Drawing goes to GL's own picture, while "getpixel" and "setpixel" work on the bitmap's
// bytes, so glFinish and the pixelsdirty flag keep the two in step. Supersampling doubles both
// bitmap sides, so code that turns box coordinates into bitmap pixels scales them by 2. The
// current context is shared process-wide: some methods put the previous one back, others leave the
// sketch's own current.
t_class *g_sketch_class = nullptr;

void sketch_syncpixels(t_sketch *x);

// These two limits bind only the constructor's arguments; the "size" attribute stores its values
// unclamped and relies on sketch_create_dib to refuse sides it cannot make.
constexpr t_atom_long kSketchMinSide = 8;
constexpr t_atom_long kSketchMaxSide = 2048;
constexpr t_atom_long kSketchInitialSide = 32;
constexpr t_atom_long kSketchInitialSlices = 40;
constexpr t_atom_long kSketchQuadStrip = GL_QUAD_STRIP;
constexpr float kSketchFontSize = 9.0f;
// Vertical angle in degrees. With the eye 2 units from the origin, the visible half height there
// is 2 * tan(26.5°), about 0.997, so "default3d" shows nearly the same -1 to 1 range as the
// orthographic presets.
constexpr double kSketchFieldOfView = 53.0;

// Has to run before the first sketch_rebuild, which takes the bitmap's size, the depth buffer and
// the supersampling from these fields.
void sketch_defaults(t_sketch *x) {
    x->width = x->height = kSketchInitialSide;
    x->depthbuffer = 1;
    x->fsaa = 1;
    x->color[3] = 1.0f;
    x->slices[0] = x->slices[1] = kSketchInitialSlices;
    x->shapeprim = kSketchQuadStrip;
    x->fontname = gensym("Arial");
    x->fontsize = kSketchFontSize;
    x->halign = gensym("left");
    x->valign = gensym("bottom");
}

// Everything that depends on the picture: stroke, texture, context, bitmap.
void sketch_release(t_sketch *x) {
    // The stroke goes first, while the sketch's context and bitmap still exist.
    if (x->stroke) freeobject(x->stroke);
    x->stroke = nullptr;
    if (x->hastexture && x->context) {
        // A texture name belongs to its context, so that context must be current for the deletion.
        // Afterwards the previous one is put back, unless it is this very context, which is about
        // to be destroyed; then none stays current.
        sketch_context *before = sketch_currentcontext();
        sketch_makecurrent(x->context);
        glDeleteTextures(1, &x->texture);
        sketch_glerror("glDeleteTextures");
        sketch_makecurrent(before == x->context ? nullptr : before);
    }
    x->hastexture = 0;
    x->texture = 0;
    x->texwidth = x->texheight = 0;
    delete[] x->texbuf;
    x->texbuf = nullptr;
    // The context goes before the bitmap because it holds the bitmap's address and renders into
    // its bytes. Each pointer is nulled, so a second release, or a rebuild that fails halfway,
    // finds nothing to free twice.
    sketch_destroy_context(x->context);
    x->context = nullptr;
    sketch_delete_dib(x->bitmap);
    x->bitmap = nullptr;
}

void sketch_lighting(t_sketch *x, bool threed) {
    glColor4fv(x->color);
    glShadeModel(GL_SMOOTH);
    if (threed) {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Makes GL rescale normals to unit length after the modelview matrix, so scaled shapes
        // keep their brightness.
        glEnable(GL_NORMALIZE);
        // With lighting on, the material and not the current colour decides how a surface looks,
        // so the sketch's colour is set in both places.
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, x->color);
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_NORMALIZE);
    }
    sketch_glerror("lighting/shading");
}

// Sets how textures are applied but leaves texturing switched off, so drawing that wants a texture
// has to enable it.
void sketch_texturestate() {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glDisable(GL_TEXTURE_2D);
    sketch_glerror("texture");
}

// Mode 1 gets a perspective view, every other value an orthographic one. There y runs from -1 to 1
// and x from -aspect to aspect: a 64 x 32 sketch has aspect 2, so x runs from -2 to 2.
void sketch_camera(t_sketch *x, t_atom_long mode) {
    double aspect = static_cast<double>(x->width) / static_cast<double>(x->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (mode == 1)
        gluPerspective(kSketchFieldOfView, aspect, 0.1, 100.0);
    else
        glOrtho(-aspect, aspect, -1.0, 1.0, -1.0, 100.0);
    // The modelview matrix stays selected on return, so later transformations move the shapes and
    // not the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    sketch_glerror("camera/view/lookat");
}

// The presets: 0 "default2d", 1 "default3d", 2 "ortho3d".
void sketch_preset(t_sketch *x, t_atom_long mode) {
    sketch_makecurrent(x->context);
    // Remembered so that a later rebuild, for example after a size change, comes back with the
    // same preset.
    x->defaultmode = mode;
    bool threed = mode == 1 || mode == 2;
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_FILL);
    sketch_glerror("sketch poly_mode");
    float unit = sketch_supersampled(x) ? 2.0f : 1.0f;
    glPointSize(unit);
    glLineWidth(unit);
    sketch_glerror("pointsize/linewidth");
    threed ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    sketch_glerror("depthtest");
    glDisable(GL_FOG);
    sketch_glerror("fog");
    sketch_texturestate();
    sketch_lighting(x, threed);
    sketch_camera(x, mode);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Applying a preset therefore also wipes the drawing to opaque white and resets the depth
    // buffer.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Throws the picture away and starts again from the current fields. When the bitmap or the context
// cannot be made, the failure is posted and the context stays null, which the other methods have
// to expect.
void sketch_rebuild(t_sketch *x) {
    sketch_release(x);
    // A 32 x 32 sketch gets a 64 x 64 bitmap when supersampled. Whatever changes the result of
    // sketch_supersampled must therefore rebuild, or bitmap and scale factor disagree.
    t_atom_long unit = sketch_supersampled(x) ? 2 : 1;
    x->bitmap = sketch_create_dib(x->width * unit, x->height * unit);
    if (!x->bitmap) {
        object_error(&x->ob, "sketch: could not create offscreen");
        return;
    }
    x->context = sketch_create_context(x->depthbuffer != 0, x->bitmap);
    if (!x->context) {
        object_error(&x->ob, "sketch: could not create context");
        return;
    }
    // A stored defaultmode other than 1 or 2 falls back to the 2D preset, and sketch_preset then
    // writes that 0 into the field.
    sketch_preset(x, x->defaultmode == 1 || x->defaultmode == 2 ? x->defaultmode : 0);
}

void *sketch_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_sketch *>(object_alloc(g_sketch_class));
    if (!x) return nullptr;
    sketch_defaults(x);
    // A missing argument keeps its initial side: a single 100 gives 100 x 32, whereas "size" with
    // one value makes a square. Out-of-range values are clamped, so 5 becomes 8 and 5000 becomes
    // 2048.
    if (ac > 0) x->width = std::clamp(atom_getlong(av), kSketchMinSide, kSketchMaxSide);
    if (ac > 1) x->height = std::clamp(atom_getlong(av + 1), kSketchMinSide, kSketchMaxSide);
    sketch_rebuild(x);
    return x;
}

void sketch_free(t_sketch *x) {
    sketch_release(x);
}

// Setters and getters of the attributes.

t_errcode sketch_setsize(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
    if (!sketch_sizeargs(ac, av, &x->width, &x->height)) return VEK_ERR_GENERIC;
    sketch_rebuild(x);
    return VEK_ERR_NONE;
}

t_errcode sketch_setfsaa(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
    x->fsaa = ac > 0 && av && atom_getlong(av) ? 1 : 0;
    // While nofsaa is set the bitmap stays at single size whatever fsaa says, so the value is only
    // stored and the drawing survives.
    if (!x->nofsaa) sketch_rebuild(x);
    return VEK_ERR_NONE;
}

// Reports the supersampling in effect, not the stored field: with fsaa 1 and nofsaa 1 it answers
// 0. "copypixels" reads this attribute from a source sketch to learn whether its bitmap is
// doubled.
t_errcode sketch_getfsaa(t_sketch *x, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    if (!ac || !av || atom_alloc(ac, av, &alloc) != VEK_ERR_NONE) return VEK_ERR_GENERIC;
    atom_setlong(*av, sketch_supersampled(x));
    *ac = 1;
    return VEK_ERR_NONE;
}

// Shared setter for fields that need a new picture. With Truth the value is reduced to 0 or 1;
// without it the number is stored as given, as defaultmode needs. A missing value counts as 0, and
// each call rebuilds, even when the value is unchanged.
template <t_atom_long t_sketch::*Field, bool Truth>
t_errcode sketch_setflag(t_sketch *x, void *, t_atom_long ac, t_atom *av) {
    t_atom_long v = ac > 0 && av ? atom_getlong(av) : 0;
    x->*Field = Truth ? (v != 0) : v;
    sketch_rebuild(x);
    return VEK_ERR_NONE;
}

// Messages of the object as a whole.

t_sketch_bitmap *sketch_getnative(t_sketch *x) {
    sketch_context *before = sketch_currentcontext();
    sketch_makecurrent(x->context);
    // Directly written pixels must go back into GL's picture before glFinish, which would
    // otherwise copy the older picture over them. This waits while a shape is open, because GL
    // does not allow glDrawPixels between glBegin and glEnd.
    if (x->pixelsdirty && x->context && !x->begun) sketch_syncpixels(x);
    glFinish();
    sketch_makecurrent(before);
    return x->bitmap;
}

void sketch_nofsaa(t_sketch *x, t_atom_long on) {
    t_atom_long v = on != 0;
    // Returning early when nothing changes matters, since a rebuild would erase the drawing.
    if (v == x->nofsaa) return;
    x->nofsaa = v;
    sketch_rebuild(x);
}

template <t_atom_long Mode> void sketch_presetmessage(t_sketch *x) {
    if (x->context) sketch_preset(x, Mode);
}

void sketch_setcontext(t_sketch *x) {
    sketch_makecurrent(x->context);
}

void sketch_restorecontext(t_sketch *) {}

// Packs the numbers into an atom array object as the message's result; n must not exceed 4, the
// size of the local array.
void sketch_result(t_atom *rv, const float *values, t_atom_long n) {
    t_atom atoms[4];
    for (t_atom_long i = 0; i < n; ++i)
        atom_setfloat(atoms + i, values[i]);
    atom_setobj(rv, atomarray_new(n, atoms));
}

void sketch_result3(t_atom *rv, const double v[3]) {
    float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
    sketch_result(rv, f, 3);
}

// The list in rv is filled even on failure, with zeros; only the returned 0 or -1, carried in the
// pointer, tells the two cases apart.
void *sketch_worldtoscreen_m(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    double w[3] = {sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 0)};
    double out[3];
    t_atom_long r = sketch_worldtoscreen(x, w, out);
    sketch_result3(rv, out);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(r));
}

void *sketch_screentoworld_m(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    // Coordinates left out default to where the world origin appears on screen. With only x and y
    // given, the depth is the origin's, so the answer lies at the origin's distance from the
    // viewer.
    const double origin[3] = {0, 0, 0};
    double o[3];
    sketch_worldtoscreen(x, origin, o);
    double s[3] = {sketch_argf(ac, av, 0, o[0]), sketch_argf(ac, av, 1, o[1]),
                   sketch_argf(ac, av, 2, o[2])};
    double out[3];
    t_atom_long r = sketch_screentoworld(x, s, out);
    sketch_result3(rv, out);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(r));
}

void *sketch_depthatpixel(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    sketch_context *before = sketch_currentcontext();
    sketch_makecurrent(x->context);
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    double unit = sketch_supersampled(x) ? 2.0 : 1.0;
    double px = sketch_argf(ac, av, 0, 0) * unit;
    double py = static_cast<double>(vp[3]) - sketch_argf(ac, av, 1, 0) * unit;
    float depth = 0.0f;
    // Non-finite or huge positions are turned away before the casts, since converting a double
    // outside GLint's range is undefined. The answer is then depth 0, as it is without a context.
    if (x->context && std::isfinite(px) && std::isfinite(py) && std::fabs(px) < 1e6 &&
        std::fabs(py) < 1e6)
        glReadPixels(static_cast<GLint>(px), static_cast<GLint>(py), 1, 1, GL_DEPTH_COMPONENT,
                     GL_FLOAT, &depth);
    atom_setfloat(rv, depth);
    sketch_makecurrent(before);
    return nullptr;
}

void *sketch_getpixel(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av, t_atom *rv) {
    // Called for its effect: it brings finished GL drawing and pending pixels into the bitmap,
    // which is read directly below.
    sketch_getnative(x);
    t_atom_long px = sketch_argl(ac, av, 0, 0), py = sketch_argl(ac, av, 1, 0);
    float sum[4] = {0, 0, 0, 0};
    t_atom_long unit = sketch_supersampled(x) ? 2 : 1;
    bool inside = true;
    // Walks the 2 x 2 block of a supersampled pixel with k % 2 as column and k / 2 as row: box
    // pixel (3, 2) reads (6, 4), (7, 4), (6, 5) and (7, 5), each adding a quarter. A point outside
    // the bitmap ends the loop, and the answer becomes opaque black.
    for (t_atom_long k = 0; k < unit * unit && inside; ++k) {
        float one[4];
        inside =
            sketch_bitmap_getpixel(x->bitmap, px * unit + k % unit, py * unit + k / unit, one) == 0;
        for (int i = 0; i < 4; ++i)
            sum[i] += one[i] / static_cast<float>(unit * unit);
    }
    const float outside[4] = {0, 0, 0, 1};
    sketch_result(rv, inside ? sum : outside, 4);
    return nullptr;
}

void sketch_setpixel(t_sketch *x, t_symbol *, t_atom_long ac, t_atom *av) {
    sketch_preamble(x);
    // GL's picture has to reach the bitmap before the pixel is written; a later copy of the same
    // drawing would overwrite it.
    glFinish();
    t_atom_long px = sketch_argl(ac, av, 0, 0), py = sketch_argl(ac, av, 1, 0);
    float c[4];
    // Missing colour parts are 0, except alpha, whose default (i == 3) is 1, so a call with only a
    // position writes opaque black.
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<float>(sketch_argf(ac, av, 2 + i, i == 3));
    t_atom_long unit = sketch_supersampled(x) ? 2 : 1;
    for (t_atom_long k = 0; k < unit * unit; ++k)
        if (sketch_bitmap_setpixel(x->bitmap, px * unit + k % unit, py * unit + k / unit, c) == 0)
            x->pixelsdirty = 1;
}

void sketch_addattributes(t_class *c) {
    t_symbol *l = gensym("long");
    // Describes two longs starting at width, so height must directly follow width in t_sketch.
    class_addattr(c, attr_offset_array_new("size", l, 2, 0, nullptr, as_method(sketch_setsize), 0,
                                           offsetof(t_sketch, width)));
    class_addattr(c, attr_offset_new("fsaa", l, 0, as_method(sketch_getfsaa),
                                     as_method(sketch_setfsaa), offsetof(t_sketch, fsaa)));
    class_addattr(c, attr_offset_new("depthbuffer", l, 0, nullptr,
                                     as_method(sketch_setflag<&t_sketch::depthbuffer, true>),
                                     offsetof(t_sketch, depthbuffer)));
    class_addattr(c, attr_offset_new("quality", l, 0, nullptr,
                                     as_method(sketch_setflag<&t_sketch::quality, true>),
                                     offsetof(t_sketch, quality)));
    class_addattr(c, attr_offset_new("defaultmode", l, 0, nullptr,
                                     as_method(sketch_setflag<&t_sketch::defaultmode, false>),
                                     offsetof(t_sketch, defaultmode)));
}

// The type given at registration has to fit the function's parameters: those with a result atom rv
// use ATOM_LISTRESULT, and "setpixel", which takes only a list, uses ATOM_LISTARGS.
void sketch_addmethods(t_class *c) {
    class_addmethod(c, as_method(sketch_getnative), "getoffscreen", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sketch_getnative), "getnative", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sketch_nofsaa), "nofsaa", ATOM_CCALL, 0);
    class_addmethod(c, as_method(sketch_presetmessage<0>), "default2d", 0);
    class_addmethod(c, as_method(sketch_presetmessage<1>), "default3d", 0);
    class_addmethod(c, as_method(sketch_presetmessage<2>), "ortho3d", 0);
    class_addmethod(c, as_method(sketch_setcontext), "setcontext", 0);
    class_addmethod(c, as_method(sketch_restorecontext), "restorecontext", 0);
    class_addmethod(c, as_method(sketch_worldtoscreen_m), "worldtoscreen", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(sketch_screentoworld_m), "screentoworld", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(sketch_depthatpixel), "depthatpixel", ATOM_LISTRESULT, 0);
    sketch_shapes_addmethods(c);
    sketch_text_addmethods(c);
    sketch_stroke_addmethods(c);
    sketch_blit_addmethods(c);
    class_addmethod(c, as_method(sketch_getpixel), "getpixel", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(sketch_setpixel), "setpixel", ATOM_LISTARGS, 0);
    sketch_gl_addmethods(c);
}

// GL renders into a picture of its own and copies it into the bitmap when it finishes, which
// would undo pixels written into the bitmap directly: those are drawn back into GL's picture
// first, with every state that could change them switched off for the copy.
void sketch_syncpixels(t_sketch *x) {
    t_sketch_bitmap *b = x->bitmap;
    // These groups cover what is changed below: the switches, the colour mask, the pixel zoom and
    // the raster position. The client group covers the unpack settings. A new state change here
    // needs its group added, or it leaks into the owner's drawing.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_ALPHA_TEST, GL_STENCIL_TEST,
                       GL_TEXTURE_2D, GL_LIGHTING, GL_FOG, GL_COLOR_LOGIC_OP, GL_DITHER})
        glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelZoom(1.0f, 1.0f);
    // Bitmap rows are width * 4 bytes without padding; alignment 4 and row length 0 make GL step
    // by exactly that.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Sets the raster position in window pixels, bypassing the owner's matrices. The bitmap's
    // first row in memory is the bottom one, which is where GL starts drawing.
    glWindowPos2i(0, 0);
    glDrawPixels(static_cast<GLsizei>(b->width), static_cast<GLsizei>(b->height), GL_BGRA,
                 GL_UNSIGNED_BYTE, b->bits);
    glPopClientAttrib();
    glPopAttrib();
    x->pixelsdirty = 0;
}

// Projection through GL's current matrices and viewport.
struct SketchProjection {
    GLint vp[4];
    GLdouble model[16], proj[16];
};

// Reads whichever context is current, so callers make the sketch's own current first.
SketchProjection sketch_projection() {
    SketchProjection p{};
    glGetIntegerv(GL_VIEWPORT, p.vp);
    glGetDoublev(GL_MODELVIEW_MATRIX, p.model);
    glGetDoublev(GL_PROJECTION_MATRIX, p.proj);
    return p;
}

} // namespace

int sketch_supersampled(const t_sketch *x) {
    return x->fsaa && !x->nofsaa;
}

// Leaves the sketch's context current for the GL calls that follow; nothing is put back. A sketch
// without a context unbinds the current one, so its calls cannot land in another sketch's picture.
void sketch_usecontext(t_sketch *x) {
    if (sketch_currentcontext() != x->context || !x->context) sketch_makecurrent(x->context);
    if (x->pixelsdirty && x->context && !x->begun) sketch_syncpixels(x);
}

// GL's picture reaches the bitmap when GL finishes; every reader and writer of the bitmap
// finishes first (sketch_getnative, "setpixel"), so drawing need not wait for each message.
void sketch_preamble(t_sketch *x) {
    sketch_usecontext(x);
    // glEnd acts on the current context, so it has to come after sketch_usecontext. Pixels that
    // were pending while the shape was open stay marked and are copied at the next call.
    if (x->begun) glEnd();
    x->begun = 0;
}

t_atom_long sketch_worldtoscreen(t_sketch *x, const double world[3], double out[3]) {
    sketch_context *before = sketch_currentcontext();
    sketch_makecurrent(x->context);
    SketchProjection p = sketch_projection();
    double wx = 0, wy = 0, wz = 0;
    bool ok = x->context &&
              gluProject(world[0], world[1], world[2], p.model, p.proj, p.vp, &wx, &wy, &wz);
    double h = p.vp[3];
    if (!ok)
        out[0] = out[1] = out[2] = 0;
    else if (sketch_supersampled(x)) {
        out[0] = std::trunc((wx + 0.5) * 0.5);
        out[1] = std::trunc(h - wy + 0.5) * 0.5;
        out[2] = wz;
    } else {
        // GL counts y from the bottom, the box from the top: in a viewport 32 high, a window y of
        // 24 becomes 8.
        out[0] = wx;
        out[1] = h - wy;
        out[2] = wz;
    }
    sketch_makecurrent(before);
    return ok ? 0 : -1;
}

t_atom_long sketch_screentoworld(t_sketch *x, const double screen[3], double out[3]) {
    sketch_context *before = sketch_currentcontext();
    sketch_makecurrent(x->context);
    SketchProjection p = sketch_projection();
    double unit = sketch_supersampled(x) ? 2.0 : 1.0;
    // Inverse mapping into bitmap pixels: with a 32-high supersampled box the viewport is 64 high,
    // and screen y 10 becomes 64 - 20 = 44.
    double sx = screen[0] * unit, sy = static_cast<double>(p.vp[3]) - screen[1] * unit;
    bool ok =
        x->context && gluUnProject(sx, sy, screen[2], p.model, p.proj, p.vp, out, out + 1, out + 2);
    // Unprojecting fails when the combined matrix cannot be inverted; callers then get zeros along
    // with -1.
    if (!ok) out[0] = out[1] = out[2] = 0;
    sketch_makecurrent(before);
    return ok ? 0 : -1;
}

double sketch_argf(t_atom_long ac, const t_atom *av, t_atom_long i, double def) {
    return i < ac ? atom_getfloat(av + i) : def;
}

t_atom_long sketch_argl(t_atom_long ac, const t_atom *av, t_atom_long i, t_atom_long def) {
    return i < ac ? atom_getlong(av + i) : def;
}

// One value sets both sides. Without values it returns false and leaves width and height
// untouched; no range is checked here.
bool sketch_sizeargs(t_atom_long ac, const t_atom *av, t_atom_long *width, t_atom_long *height) {
    if (ac < 1 || !av) return false;
    *width = atom_getlong(av);
    *height = ac > 1 ? atom_getlong(av + 1) : *width;
    return true;
}

// Null means the argument is missing, the empty symbol that it is there but not a symbol, so
// callers can tell the two apart.
t_symbol *sketch_args(t_atom_long ac, const t_atom *av, t_atom_long i) {
    if (i >= ac) return nullptr;
    return atom_gettype(av + i) == ATOM_SYM ? atom_getsym(av + i) : gensym("");
}

void sketch_initclass() {
    t_class *c = class_new("sketch", as_method(sketch_new), as_method(sketch_free),
                           static_cast<t_atom_long>(sizeof(t_sketch)), nullptr, ATOM_LISTARGS, 0);
    if (!c) return;
    class_obexoffset_set(c, offsetof(t_sketch, obex));
    sketch_addattributes(c);
    sketch_addmethods(c);
    class_register(gensym("nobox"), c);
    // sketch_new allocates from this pointer, so no sketch can be made before it is set.
    g_sketch_class = c;
    sketch_image_initclass();
    sketch_stroke_initclasses();
}

// Posts an error naming the message and returns 0 at the first NaN or infinite float; atoms of
// other types pass unchecked.
int sketch_finiteargs(t_object *x, t_symbol *s, t_atom_long ac, const t_atom *av) {
    for (t_atom_long i = 0; i < ac; ++i) {
        if (atom_gettype(av + i) == ATOM_FLOAT && !std::isfinite(atom_getfloat(av + i))) {
            object_error(x, "%s: arguments must be finite numbers", s ? s->s_name : "");
            return 0;
        }
    }
    return 1;
}

// Registers m as it is, wrapping no check around it; m must take the object, a symbol, the atom
// count and the atoms.
void sketch_addchecked(t_class *c, method m, const char *name) {
    class_addmethod(c, m, name, ATOM_LISTARGS, 0);
}
