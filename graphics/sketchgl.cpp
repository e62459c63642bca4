// sketch GL: Mesa's off-screen OpenGL, loaded when a sketch first calls it. Linking it would load
// the whole shader compiler (LLVM) with it into every start of the program, far more processor
// time than the rest of the start; here each OpenGL call the sketches make goes through a pointer
// found in the loaded library once. Without the library every call does nothing and answers zero,
// so a sketch's context cannot be made and the sketch reports it.
#include "graphics/sketchgl.h"

// glWindowPos2i is OpenGL 1.4: its prototype is among the extension declarations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <atomic>
#include <string>

#include "runtime/host/platform_dynlib.h"
#include "vek_post.h"

namespace {

// The number after .so is the library's binary interface version, so the loader looks for the
// runtime library itself and not the unversioned link that development packages install. The same
// string goes into the message when the open fails.
constexpr const char *kSketchGlMesa = "libOSMesa.so.8";

// Records that an open was attempted, not that it succeeded. It stands apart from the library
// pointer so that sketchgl_isloaded can read it without running the initialiser that loads Mesa.
// It is atomic because that read may come from another thread than the one loading.
std::atomic<bool> g_sketchgl_opened{false};

// Opened to itself alone: each symbol is taken from it by name, whatever other OpenGL library the
// process holds (the toolkit's web view brings the vendor-neutral one, which has no context here).
void *sketchgl_open() {
    // Set before the open, so the flag is already true while the library is still loading, and it
    // stays true if the open then fails.
    g_sketchgl_opened.store(true);
    std::string reason;
    void *mesa = dynlib_open(kSketchGlMesa, &reason);
    // A failure is only reported here; the null goes back to the caller and becomes the lasting
    // answer. Because sketchgl_library runs this function once, the message appears once, not once
    // for each GL function called.
    if (!mesa) error("sketch: cannot load %s: %s", kSketchGlMesa, reason.c_str());
    return mesa;
}

// Gives the one library handle that every lookup shares, or null when the open failed. Nothing
// here closes the handle, and nothing may while sketches can still draw: the wrappers keep raw
// function pointers into the library for the rest of the process.
void *sketchgl_library() {
    // The language runs the initialiser of a local static exactly once, and other threads arriving
    // meanwhile wait for it, so no lock is needed. A null result is kept like any other: a failed
    // load is not tried again until the program restarts.
    static void *const mesa = sketchgl_open();
    return mesa;
}

// Finds one function by its exported name and gives it the pointer type F. The compiler cannot
// check that name and type belong together: a string naming another function would still build,
// and then call it with the wrong arguments. When adding a wrapper, keep the function's own name,
// the decltype and the string the same.
template <typename F> F sketchgl_find(const char *name) {
    void *mesa = sketchgl_library();
    // With no library there is nothing to search, so the answer is a null F and dynlib_symbol is
    // not called. sketchgl_run turns that null into a call without effect.
    return reinterpret_cast<F>(mesa ? dynlib_symbol(mesa, name) : nullptr);
}

// Calls f with the arguments, or skips the call when f is null. The wrappers pass their own
// parameters, which already have the prototype's types, so A matches the signature and no value is
// converted on the way.
template <typename F, typename... A> auto sketchgl_run(F f, A... a) {
    // decltype only names the return type, without calling f, and the empty parentheses make a
    // zero of it: a null OSMesaContext, 0 for a GLenum or GLboolean, and nothing at all for void.
    // Both branches therefore have the same type, and one template serves functions with and
    // without a result.
    return f ? f(a...) : decltype(f(a...))();
}

} // namespace

// True from the moment the first GL or OSMesa call here starts to open the library, even if that
// open fails. Asking does not load anything, so this can be called where starting Mesa would be
// wasteful. To learn whether GL really works, look at the context that OSMesaCreateContextExt
// returns.
bool sketchgl_isloaded() {
    return g_sketchgl_opened.load();
}

extern "C" {

// Like all the wrappers below, this defines the very function the header declares, with C linkage
// and the GLAPIENTRY calling convention, so callers use the ordinary OpenGL names and link to
// these definitions. A null result means that no context was made, which includes the case of a
// missing library.
OSMesaContext GLAPIENTRY OSMesaCreateContextExt(GLenum format, GLint depthBits, GLint stencilBits,
                                                GLint accumBits, OSMesaContext sharelist) {
    // Inside decltype the function's own name is used only for its type, so this does not call
    // itself. The static is filled on the first call of this wrapper and kept afterwards, null
    // included; each wrapper has its own, so a function that no sketch uses is never looked up.
    static const auto f =
        sketchgl_find<decltype(&OSMesaCreateContextExt)>("OSMesaCreateContextExt");
    return sketchgl_run(f, format, depthBits, stencilBits, accumBits, sharelist);
}

void GLAPIENTRY OSMesaDestroyContext(OSMesaContext ctx) {
    static const auto f = sketchgl_find<decltype(&OSMesaDestroyContext)>("OSMesaDestroyContext");
    // C++ lets a void function return a void expression, which is why wrappers with no result can
    // have the same body as those with one.
    return sketchgl_run(f, ctx);
}

// The buffer is the caller's memory and Mesa draws straight into it, so it must stay allocated
// while the context uses it and be large enough for the size given: 100 by 50 pixels of four
// one-byte channels take 20000 bytes. Without the library the answer is 0, which is GL_FALSE, the
// same as a refusal by Mesa.
GLboolean GLAPIENTRY OSMesaMakeCurrent(OSMesaContext ctx, void *buffer, GLenum type, GLsizei width,
                                       GLsizei height) {
    static const auto f = sketchgl_find<decltype(&OSMesaMakeCurrent)>("OSMesaMakeCurrent");
    return sketchgl_run(f, ctx, buffer, type, width, height);
}

void GLAPIENTRY glBegin(GLenum mode) {
    // The pointer belongs to the library and not to a context. Mesa's exported functions act on
    // the context current in the calling thread, so one cached pointer serves every sketch and
    // need not be found again after OSMesaMakeCurrent.
    static const auto f = sketchgl_find<decltype(&glBegin)>("glBegin");
    return sketchgl_run(f, mode);
}

void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    static const auto f = sketchgl_find<decltype(&glBindTexture)>("glBindTexture");
    return sketchgl_run(f, target, texture);
}

void GLAPIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
    static const auto f = sketchgl_find<decltype(&glBlendFunc)>("glBlendFunc");
    return sketchgl_run(f, sfactor, dfactor);
}

void GLAPIENTRY glClear(GLbitfield mask) {
    static const auto f = sketchgl_find<decltype(&glClear)>("glClear");
    return sketchgl_run(f, mask);
}

void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    static const auto f = sketchgl_find<decltype(&glClearColor)>("glClearColor");
    return sketchgl_run(f, red, green, blue, alpha);
}

void GLAPIENTRY glClearDepth(GLclampd depth) {
    static const auto f = sketchgl_find<decltype(&glClearDepth)>("glClearDepth");
    return sketchgl_run(f, depth);
}

// Only the pointer is handed on; the array is neither copied nor checked here. Mesa reads four
// doubles from it, so a shorter array would be read past its end. The other wrappers that take
// arrays pass them on in the same way.
void GLAPIENTRY glClipPlane(GLenum plane, const GLdouble *equation) {
    static const auto f = sketchgl_find<decltype(&glClipPlane)>("glClipPlane");
    return sketchgl_run(f, plane, equation);
}

void GLAPIENTRY glColor3fv(const GLfloat *v) {
    static const auto f = sketchgl_find<decltype(&glColor3fv)>("glColor3fv");
    return sketchgl_run(f, v);
}

// The colour is kept by Mesa, not here. Sketch text reads it back with glGetFloatv and
// GL_CURRENT_COLOR, so the last colour set through any of the glColor calls is also the one its
// letters get.
void GLAPIENTRY glColor4d(GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha) {
    static const auto f = sketchgl_find<decltype(&glColor4d)>("glColor4d");
    return sketchgl_run(f, red, green, blue, alpha);
}

void GLAPIENTRY glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    static const auto f = sketchgl_find<decltype(&glColor4f)>("glColor4f");
    return sketchgl_run(f, red, green, blue, alpha);
}

void GLAPIENTRY glColor4fv(const GLfloat *v) {
    static const auto f = sketchgl_find<decltype(&glColor4fv)>("glColor4fv");
    return sketchgl_run(f, v);
}

void GLAPIENTRY glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    static const auto f = sketchgl_find<decltype(&glColorMask)>("glColorMask");
    return sketchgl_run(f, red, green, blue, alpha);
}

void GLAPIENTRY glColorMaterial(GLenum face, GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glColorMaterial)>("glColorMaterial");
    return sketchgl_run(f, face, mode);
}

void GLAPIENTRY glCullFace(GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glCullFace)>("glCullFace");
    return sketchgl_run(f, mode);
}

void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint *textures) {
    static const auto f = sketchgl_find<decltype(&glDeleteTextures)>("glDeleteTextures");
    return sketchgl_run(f, n, textures);
}

void GLAPIENTRY glDepthMask(GLboolean flag) {
    static const auto f = sketchgl_find<decltype(&glDepthMask)>("glDepthMask");
    return sketchgl_run(f, flag);
}

void GLAPIENTRY glDepthRange(GLclampd near_val, GLclampd far_val) {
    static const auto f = sketchgl_find<decltype(&glDepthRange)>("glDepthRange");
    return sketchgl_run(f, near_val, far_val);
}

void GLAPIENTRY glDisable(GLenum cap) {
    static const auto f = sketchgl_find<decltype(&glDisable)>("glDisable");
    return sketchgl_run(f, cap);
}

void GLAPIENTRY glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                             const GLvoid *pixels) {
    static const auto f = sketchgl_find<decltype(&glDrawPixels)>("glDrawPixels");
    return sketchgl_run(f, width, height, format, type, pixels);
}

void GLAPIENTRY glEdgeFlag(GLboolean flag) {
    static const auto f = sketchgl_find<decltype(&glEdgeFlag)>("glEdgeFlag");
    return sketchgl_run(f, flag);
}

void GLAPIENTRY glEnable(GLenum cap) {
    static const auto f = sketchgl_find<decltype(&glEnable)>("glEnable");
    return sketchgl_run(f, cap);
}

void GLAPIENTRY glEnd() {
    static const auto f = sketchgl_find<decltype(&glEnd)>("glEnd");
    return sketchgl_run(f);
}

// Sketch text calls this before it writes letters into the bitmap with the processor. Drawing
// still pending in GL could otherwise reach the same pixels afterwards and cover them.
void GLAPIENTRY glFinish() {
    static const auto f = sketchgl_find<decltype(&glFinish)>("glFinish");
    return sketchgl_run(f);
}

void GLAPIENTRY glFlush() {
    static const auto f = sketchgl_find<decltype(&glFlush)>("glFlush");
    return sketchgl_run(f);
}

void GLAPIENTRY glFogf(GLenum pname, GLfloat param) {
    static const auto f = sketchgl_find<decltype(&glFogf)>("glFogf");
    return sketchgl_run(f, pname, param);
}

void GLAPIENTRY glFogi(GLenum pname, GLint param) {
    static const auto f = sketchgl_find<decltype(&glFogi)>("glFogi");
    return sketchgl_run(f, pname, param);
}

void GLAPIENTRY glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                          GLdouble near_val, GLdouble far_val) {
    static const auto f = sketchgl_find<decltype(&glFrustum)>("glFrustum");
    return sketchgl_run(f, left, right, bottom, top, near_val, far_val);
}

// Without the library the array is left untouched, so the caller finds in it whatever it held
// before and not zeros.
void GLAPIENTRY glGenTextures(GLsizei n, GLuint *textures) {
    static const auto f = sketchgl_find<decltype(&glGenTextures)>("glGenTextures");
    return sketchgl_run(f, n, textures);
}

void GLAPIENTRY glGetDoublev(GLenum pname, GLdouble *params) {
    static const auto f = sketchgl_find<decltype(&glGetDoublev)>("glGetDoublev");
    return sketchgl_run(f, pname, params);
}

// No wrapper asks for errors after its call, so an error stays recorded in Mesa until a caller
// fetches it here. The 0 given without the library equals GL_NO_ERROR, so this answer does not
// reveal that Mesa is missing.
GLenum GLAPIENTRY glGetError() {
    static const auto f = sketchgl_find<decltype(&glGetError)>("glGetError");
    return sketchgl_run(f);
}

// The result comes back through params, which stays as the caller left it when there is no
// library. Sketch text relies on a starting value for this: it sets its colour to 0, 0, 0, 1
// before asking, and so has opaque black if nothing is written.
void GLAPIENTRY glGetFloatv(GLenum pname, GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glGetFloatv)>("glGetFloatv");
    return sketchgl_run(f, pname, params);
}

void GLAPIENTRY glGetIntegerv(GLenum pname, GLint *params) {
    static const auto f = sketchgl_find<decltype(&glGetIntegerv)>("glGetIntegerv");
    return sketchgl_run(f, pname, params);
}

void GLAPIENTRY glHint(GLenum target, GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glHint)>("glHint");
    return sketchgl_run(f, target, mode);
}

// Without the library this answers 0, the same as for a capability that is switched off.
GLboolean GLAPIENTRY glIsEnabled(GLenum cap) {
    static const auto f = sketchgl_find<decltype(&glIsEnabled)>("glIsEnabled");
    return sketchgl_run(f, cap);
}

void GLAPIENTRY glLightModelfv(GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glLightModelfv)>("glLightModelfv");
    return sketchgl_run(f, pname, params);
}

void GLAPIENTRY glLightModeli(GLenum pname, GLint param) {
    static const auto f = sketchgl_find<decltype(&glLightModeli)>("glLightModeli");
    return sketchgl_run(f, pname, param);
}

void GLAPIENTRY glLightfv(GLenum light, GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glLightfv)>("glLightfv");
    return sketchgl_run(f, light, pname, params);
}

// The pattern stays a 16-bit GLushort through the template, and the typed pointer passes it as the
// prototype says, without the widening to int that an undeclared C function would bring.
void GLAPIENTRY glLineStipple(GLint factor, GLushort pattern) {
    static const auto f = sketchgl_find<decltype(&glLineStipple)>("glLineStipple");
    return sketchgl_run(f, factor, pattern);
}

void GLAPIENTRY glLineWidth(GLfloat width) {
    static const auto f = sketchgl_find<decltype(&glLineWidth)>("glLineWidth");
    return sketchgl_run(f, width);
}

void GLAPIENTRY glLoadIdentity() {
    static const auto f = sketchgl_find<decltype(&glLoadIdentity)>("glLoadIdentity");
    return sketchgl_run(f);
}

void GLAPIENTRY glLoadMatrixd(const GLdouble *m) {
    static const auto f = sketchgl_find<decltype(&glLoadMatrixd)>("glLoadMatrixd");
    return sketchgl_run(f, m);
}

void GLAPIENTRY glLogicOp(GLenum opcode) {
    static const auto f = sketchgl_find<decltype(&glLogicOp)>("glLogicOp");
    return sketchgl_run(f, opcode);
}

void GLAPIENTRY glMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glMaterialfv)>("glMaterialfv");
    return sketchgl_run(f, face, pname, params);
}

void GLAPIENTRY glMatrixMode(GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glMatrixMode)>("glMatrixMode");
    return sketchgl_run(f, mode);
}

void GLAPIENTRY glMultMatrixd(const GLdouble *m) {
    static const auto f = sketchgl_find<decltype(&glMultMatrixd)>("glMultMatrixd");
    return sketchgl_run(f, m);
}

void GLAPIENTRY glNormal3d(GLdouble nx, GLdouble ny, GLdouble nz) {
    static const auto f = sketchgl_find<decltype(&glNormal3d)>("glNormal3d");
    return sketchgl_run(f, nx, ny, nz);
}

void GLAPIENTRY glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
    static const auto f = sketchgl_find<decltype(&glNormal3f)>("glNormal3f");
    return sketchgl_run(f, nx, ny, nz);
}

void GLAPIENTRY glNormal3fv(const GLfloat *v) {
    static const auto f = sketchgl_find<decltype(&glNormal3fv)>("glNormal3fv");
    return sketchgl_run(f, v);
}

void GLAPIENTRY glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                        GLdouble near_val, GLdouble far_val) {
    static const auto f = sketchgl_find<decltype(&glOrtho)>("glOrtho");
    return sketchgl_run(f, left, right, bottom, top, near_val, far_val);
}

// The setting lives in Mesa's client state and decides how later glDrawPixels, glReadPixels and
// glTexImage2D calls step through the caller's memory. glPushClientAttrib can save it;
// glPushAttrib does not.
void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    static const auto f = sketchgl_find<decltype(&glPixelStorei)>("glPixelStorei");
    return sketchgl_run(f, pname, param);
}

void GLAPIENTRY glPixelZoom(GLfloat xfactor, GLfloat yfactor) {
    static const auto f = sketchgl_find<decltype(&glPixelZoom)>("glPixelZoom");
    return sketchgl_run(f, xfactor, yfactor);
}

void GLAPIENTRY glPointSize(GLfloat size) {
    static const auto f = sketchgl_find<decltype(&glPointSize)>("glPointSize");
    return sketchgl_run(f, size);
}

void GLAPIENTRY glPolygonMode(GLenum face, GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glPolygonMode)>("glPolygonMode");
    return sketchgl_run(f, face, mode);
}

void GLAPIENTRY glPolygonOffset(GLfloat factor, GLfloat units) {
    static const auto f = sketchgl_find<decltype(&glPolygonOffset)>("glPolygonOffset");
    return sketchgl_run(f, factor, units);
}

void GLAPIENTRY glPopAttrib() {
    static const auto f = sketchgl_find<decltype(&glPopAttrib)>("glPopAttrib");
    return sketchgl_run(f);
}

void GLAPIENTRY glPopClientAttrib() {
    static const auto f = sketchgl_find<decltype(&glPopClientAttrib)>("glPopClientAttrib");
    return sketchgl_run(f);
}

// No depth is counted here. A pop without its push reaches Mesa unchanged and shows up only as an
// error in glGetError.
void GLAPIENTRY glPopMatrix() {
    static const auto f = sketchgl_find<decltype(&glPopMatrix)>("glPopMatrix");
    return sketchgl_run(f);
}

void GLAPIENTRY glPushAttrib(GLbitfield mask) {
    static const auto f = sketchgl_find<decltype(&glPushAttrib)>("glPushAttrib");
    return sketchgl_run(f, mask);
}

void GLAPIENTRY glPushClientAttrib(GLbitfield mask) {
    static const auto f = sketchgl_find<decltype(&glPushClientAttrib)>("glPushClientAttrib");
    return sketchgl_run(f, mask);
}

void GLAPIENTRY glPushMatrix() {
    static const auto f = sketchgl_find<decltype(&glPushMatrix)>("glPushMatrix");
    return sketchgl_run(f);
}

void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, GLvoid *pixels) {
    static const auto f = sketchgl_find<decltype(&glReadPixels)>("glReadPixels");
    return sketchgl_run(f, x, y, width, height, format, type, pixels);
}

void GLAPIENTRY glRectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    static const auto f = sketchgl_find<decltype(&glRectf)>("glRectf");
    return sketchgl_run(f, x1, y1, x2, y2);
}

void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    static const auto f = sketchgl_find<decltype(&glRotatef)>("glRotatef");
    return sketchgl_run(f, angle, x, y, z);
}

void GLAPIENTRY glScaled(GLdouble x, GLdouble y, GLdouble z) {
    static const auto f = sketchgl_find<decltype(&glScaled)>("glScaled");
    return sketchgl_run(f, x, y, z);
}

void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) {
    static const auto f = sketchgl_find<decltype(&glScalef)>("glScalef");
    return sketchgl_run(f, x, y, z);
}

void GLAPIENTRY glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    static const auto f = sketchgl_find<decltype(&glScissor)>("glScissor");
    return sketchgl_run(f, x, y, width, height);
}

void GLAPIENTRY glShadeModel(GLenum mode) {
    static const auto f = sketchgl_find<decltype(&glShadeModel)>("glShadeModel");
    return sketchgl_run(f, mode);
}

void GLAPIENTRY glTexCoord2d(GLdouble s, GLdouble t) {
    static const auto f = sketchgl_find<decltype(&glTexCoord2d)>("glTexCoord2d");
    return sketchgl_run(f, s, t);
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    static const auto f = sketchgl_find<decltype(&glTexCoord2f)>("glTexCoord2f");
    return sketchgl_run(f, s, t);
}

void GLAPIENTRY glTexEnvfv(GLenum target, GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glTexEnvfv)>("glTexEnvfv");
    return sketchgl_run(f, target, pname, params);
}

void GLAPIENTRY glTexEnvi(GLenum target, GLenum pname, GLint param) {
    static const auto f = sketchgl_find<decltype(&glTexEnvi)>("glTexEnvi");
    return sketchgl_run(f, target, pname, param);
}

void GLAPIENTRY glTexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glTexGenfv)>("glTexGenfv");
    return sketchgl_run(f, coord, pname, params);
}

// A null pixels pointer is valid in OpenGL and reserves the texture without filling it. It passes
// through correctly because the parameter already has a pointer type when sketchgl_run deduces it.
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const GLvoid *pixels) {
    static const auto f = sketchgl_find<decltype(&glTexImage2D)>("glTexImage2D");
    return sketchgl_run(f, target, level, internalFormat, width, height, border, format, type,
                        pixels);
}

void GLAPIENTRY glTexParameterfv(GLenum target, GLenum pname, const GLfloat *params) {
    static const auto f = sketchgl_find<decltype(&glTexParameterfv)>("glTexParameterfv");
    return sketchgl_run(f, target, pname, params);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    static const auto f = sketchgl_find<decltype(&glTexParameteri)>("glTexParameteri");
    return sketchgl_run(f, target, pname, param);
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    static const auto f = sketchgl_find<decltype(&glTranslatef)>("glTranslatef");
    return sketchgl_run(f, x, y, z);
}

void GLAPIENTRY glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    static const auto f = sketchgl_find<decltype(&glTranslated)>("glTranslated");
    return sketchgl_run(f, x, y, z);
}

void GLAPIENTRY glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    static const auto f = sketchgl_find<decltype(&glVertex3d)>("glVertex3d");
    return sketchgl_run(f, x, y, z);
}

// Called once for each vertex, so its cost counts: after the first call it is a check that the
// static is set, a test for null and a call through the pointer. The wrapper makes no other GL
// call, which keeps it valid between glBegin and glEnd.
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    static const auto f = sketchgl_find<decltype(&glVertex3f)>("glVertex3f");
    return sketchgl_run(f, x, y, z);
}

void GLAPIENTRY glVertex3fv(const GLfloat *v) {
    static const auto f = sketchgl_find<decltype(&glVertex3fv)>("glVertex3fv");
    return sketchgl_run(f, v);
}

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    static const auto f = sketchgl_find<decltype(&glViewport)>("glViewport");
    return sketchgl_run(f, x, y, width, height);
}

// The decltype below needs a declaration of this function, so the extension prototypes must be
// switched on before the GL headers are included. The lookup itself is the same as for the older
// functions: a plain symbol of the library, with no query for extensions.
void GLAPIENTRY glWindowPos2i(GLint x, GLint y) {
    static const auto f = sketchgl_find<decltype(&glWindowPos2i)>("glWindowPos2i");
    return sketchgl_run(f, x, y);
}

} // extern "C"
