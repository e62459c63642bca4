// sketch GL messages: messages that each stand for one fixed-function OpenGL or GLU call on the
// sketch's own context, with GL's enumerations named by lower-case symbols.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "graphics/sketch_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Turns messages sent to a sketch into OpenGL and GLU calls. sketch_gl_addmethods ties message
// names to handlers; a typical handler makes the sketch's context current with sketch_usecontext,
// reads its atoms as numbers or as names looked up in tables like those below, fills in defaults
// for missing ones, and makes the GL call. Some handlers also keep state in the t_sketch: the open
// primitive, the colour, the pen position and the texture with its upload buffer. glnormal,
// gltexcoord and glvertex select no context, so they depend on an earlier message having made the
// right one current.
struct SketchGLName {
    // Plain text rather than an interned symbol, so the tables can be built from literals and
    // searched with strcmp.
    const char *name;
    GLenum value;
};

using SketchGLTable = std::initializer_list<SketchGLName>;

// Shape names shared through sketch_primitive. Two names may give one GL value: tri_grid and
// tri_strip both become GL_TRIANGLE_STRIP, so the name cannot be recovered from the value.
const SketchGLTable kSketchPrims = {
    {"points", GL_POINTS},           {"lines", GL_LINES},          {"line_loop", GL_LINE_LOOP},
    {"line_strip", GL_LINE_STRIP},   {"triangles", GL_TRIANGLES},  {"tri_strip", GL_TRIANGLE_STRIP},
    {"tri_grid", GL_TRIANGLE_STRIP}, {"tri_fan", GL_TRIANGLE_FAN}, {"quads", GL_QUADS},
    {"quad_strip", GL_QUAD_STRIP},   {"quad_grid", GL_QUAD_STRIP}, {"polygon", GL_POLYGON}};
// GL's own spellings, kept apart because sketch_primitive accepts them only when its caller passes
// withglnames.
const SketchGLTable kSketchGLPrims = {{"triangle_strip", GL_TRIANGLE_STRIP},
                                      {"triangle_fan", GL_TRIANGLE_FAN}};
// In number order: a number selects its entry.
const SketchGLTable kSketchBlend = {{"zero", GL_ZERO},
                                    {"one", GL_ONE},
                                    {"dst_color", GL_DST_COLOR},
                                    {"src_color", GL_SRC_COLOR},
                                    {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
                                    {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
                                    {"src_alpha", GL_SRC_ALPHA},
                                    {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
                                    {"dst_alpha", GL_DST_ALPHA},
                                    {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
                                    {"src_alpha_saturate", GL_SRC_ALPHA_SATURATE}};
// Names accepted by glenable and gldisable. There is no numeric form for these, so a capability
// missing here cannot be switched through those two messages.
const SketchGLTable kSketchCaps = {{"fog", GL_FOG},
                                   {"lighting", GL_LIGHTING},
                                   {"texture", GL_TEXTURE_2D},
                                   {"line_stipple", GL_LINE_STIPPLE},
                                   {"polygon_stipple", GL_POLYGON_STIPPLE},
                                   {"cull_face", GL_CULL_FACE},
                                   {"alpha_test", GL_ALPHA_TEST},
                                   {"blend", GL_BLEND},
                                   {"index_logic_op", GL_INDEX_LOGIC_OP},
                                   {"color_logic_op", GL_COLOR_LOGIC_OP},
                                   {"dither", GL_DITHER},
                                   {"stencil_test", GL_STENCIL_TEST},
                                   {"depth_test", GL_DEPTH_TEST},
                                   {"clip_plane0", GL_CLIP_PLANE0},
                                   {"clip_plane1", GL_CLIP_PLANE1},
                                   {"clip_plane2", GL_CLIP_PLANE2},
                                   {"clip_plane3", GL_CLIP_PLANE3},
                                   {"clip_plane4", GL_CLIP_PLANE4},
                                   {"clip_plane5", GL_CLIP_PLANE5},
                                   {"light0", GL_LIGHT0},
                                   {"light1", GL_LIGHT1},
                                   {"light2", GL_LIGHT2},
                                   {"light3", GL_LIGHT3},
                                   {"light4", GL_LIGHT4},
                                   {"light5", GL_LIGHT5},
                                   {"light6", GL_LIGHT6},
                                   {"light7", GL_LIGHT7},
                                   {"texture_gen_s", GL_TEXTURE_GEN_S},
                                   {"texture_gen_t", GL_TEXTURE_GEN_T},
                                   {"texture_gen_r", GL_TEXTURE_GEN_R},
                                   {"texture_gen_q", GL_TEXTURE_GEN_Q},
                                   {"point_smooth", GL_POINT_SMOOTH},
                                   {"line_smooth", GL_LINE_SMOOTH},
                                   {"polygon_smooth", GL_POLYGON_SMOOTH},
                                   {"scissor_test", GL_SCISSOR_TEST},
                                   {"color_material", GL_COLOR_MATERIAL},
                                   {"normalize", GL_NORMALIZE},
                                   {"auto_normal", GL_AUTO_NORMAL},
                                   {"polygon_offset_point", GL_POLYGON_OFFSET_POINT},
                                   {"polygon_offset_line", GL_POLYGON_OFFSET_LINE},
                                   {"polygon_offset_fill", GL_POLYGON_OFFSET_FILL}};
const SketchGLTable kSketchMaterial = {
    {"ambient", GL_AMBIENT},     {"diffuse", GL_DIFFUSE},
    {"specular", GL_SPECULAR},   {"emission", GL_EMISSION},
    {"shininess", GL_SHININESS}, {"ambient_and_diffuse", GL_AMBIENT_AND_DIFFUSE}};
const SketchGLTable kSketchLightParams = {{"ambient", GL_AMBIENT},
                                          {"diffuse", GL_DIFFUSE},
                                          {"specular", GL_SPECULAR},
                                          {"position", GL_POSITION},
                                          {"spot_direction", GL_SPOT_DIRECTION},
                                          {"spot_exponent", GL_SPOT_EXPONENT},
                                          {"spot_cutoff", GL_SPOT_CUTOFF},
                                          {"constant_attenuation", GL_CONSTANT_ATTENUATION},
                                          {"linear_attenuation", GL_LINEAR_ATTENUATION},
                                          {"quadratic_attenuation", GL_QUADRATIC_ATTENUATION}};
// Listed in the same order as the numeric choices in sketch_gllight, so that "light3" and 3 select
// the same light. The names also appear in kSketchCaps, which is where glenable finds them.
const SketchGLTable kSketchLights = {
    {"light0", GL_LIGHT0}, {"light1", GL_LIGHT1}, {"light2", GL_LIGHT2}, {"light3", GL_LIGHT3},
    {"light4", GL_LIGHT4}, {"light5", GL_LIGHT5}, {"light6", GL_LIGHT6}, {"light7", GL_LIGHT7}};
// Keep in step with the numeric list in sketch_glclipplane: "clip_plane2" and 2 must mean the same
// plane.
const SketchGLTable kSketchClipPlanes = {
    {"clip_plane0", GL_CLIP_PLANE0}, {"clip_plane1", GL_CLIP_PLANE1},
    {"clip_plane2", GL_CLIP_PLANE2}, {"clip_plane3", GL_CLIP_PLANE3},
    {"clip_plane4", GL_CLIP_PLANE4}, {"clip_plane5", GL_CLIP_PLANE5}};
const SketchGLTable kSketchLogicOps = {{"clear", GL_CLEAR},
                                       {"and", GL_AND},
                                       {"and_inverse", GL_AND_REVERSE},
                                       {"copy", GL_COPY},
                                       {"noop", GL_NOOP},
                                       {"xor", GL_XOR},
                                       {"or", GL_OR},
                                       {"nor", GL_NOR},
                                       {"equiv", GL_EQUIV},
                                       {"invert", GL_INVERT},
                                       {"or_reverse", GL_OR_REVERSE},
                                       {"copy_inverted", GL_COPY_INVERTED},
                                       {"or_inverted", GL_OR_INVERTED},
                                       {"nand", GL_NAND},
                                       {"set", GL_SET}};
const SketchGLTable kSketchHintTargets = {
    {"perspective_correction", GL_PERSPECTIVE_CORRECTION_HINT},
    {"point_smooth", GL_POINT_SMOOTH_HINT},
    {"line_smooth", GL_LINE_SMOOTH_HINT},
    {"polygon_smooth", GL_POLYGON_SMOOTH_HINT},
    {"fog", GL_FOG_HINT}};
const SketchGLTable kSketchHintModes = {
    {"dont_care", GL_DONT_CARE}, {"fastest", GL_FASTEST}, {"nicest", GL_NICEST}};
const SketchGLTable kSketchTexEnvModes = {
    {"modulate", GL_MODULATE}, {"decal", GL_DECAL}, {"blend", GL_BLEND}, {"replace", GL_REPLACE}};
const SketchGLTable kSketchTexParams = {{"mag_filter", GL_TEXTURE_MAG_FILTER},
                                        {"min_filter", GL_TEXTURE_MIN_FILTER},
                                        {"wrap_s", GL_TEXTURE_WRAP_S},
                                        {"wrap_t", GL_TEXTURE_WRAP_T},
                                        {"border_color", GL_TEXTURE_BORDER_COLOR}};
// Filter and wrap values share one table, so a name is not checked against the parameter it is
// meant for; GL does that. No mipmap filters are listed: sketch_glbindtexture uploads level 0
// alone, and a mipmapped minifying filter would leave that texture incomplete.
const SketchGLTable kSketchTexValues = {
    {"nearest", GL_NEAREST}, {"linear", GL_LINEAR}, {"clamp", GL_CLAMP}, {"repeat", GL_REPEAT}};
const SketchGLTable kSketchFogModes = {{"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}};

// Linear, case-sensitive search. On a null symbol or an unknown name it returns false and leaves
// *out untouched; sketchgl_lookup and sketch_primitive rely on that by loading their fallback into
// the variable first.
bool sketchgl_find(const SketchGLTable &table, t_symbol *s, GLenum *out) {
    if (!s) return false;
    for (const SketchGLName &n : table) {
        if (std::strcmp(n.name, s->s_name) == 0) {
            *out = n.value;
            return true;
        }
    }
    return false;
}

// Never fails: a missing symbol and an unknown name both give the fallback, so callers that must
// tell the two apart test the argument themselves, as sketch_glblendfunc does with ac.
GLenum sketchgl_lookup(const SketchGLTable &table, t_symbol *s, GLenum fallback) {
    GLenum v = fallback;
    sketchgl_find(table, s, &v);
    return v;
}

// The index is tested against ac before the atom is read, so asking about an argument that was not
// sent gives false.
bool sketchgl_isnumber(t_atom_long ac, const t_atom *av, t_atom_long i) {
    return i < ac && (atom_gettype(av + i) == ATOM_LONG || atom_gettype(av + i) == ATOM_FLOAT);
}

// An argument that is a name of the table or a number choosing among the given values.
GLenum sketchgl_choice(t_atom_long ac, const t_atom *av, t_atom_long i, const SketchGLTable &names,
                       std::initializer_list<GLenum> bynumber, GLenum fallback) {
    // Numbers are tried first and never reach the name table. With {GL_FILL, GL_LINE, GL_POINT}, 1
    // gives GL_LINE, while 3 and -1 give the fallback.
    if (sketchgl_isnumber(ac, av, i)) {
        t_atom_long n = atom_getlong(av + i);
        // The sign is tested before the cast to size_t; otherwise -1 would turn into a huge
        // unsigned value.
        return n >= 0 && static_cast<size_t>(n) < bynumber.size() ? bynumber.begin()[n] : fallback;
    }
    return sketchgl_lookup(names, sketch_args(ac, av, i), fallback);
}

// Reads four floats from argument k onward, with 0 for those not sent. Four are filled even when
// GL will read fewer, so the result can go to any of the fv calls here that take up to four
// values.
void sketchgl_vector(t_atom_long ac, const t_atom *av, t_atom_long k, float v[4]) {
    for (t_atom_long i = 0; i < 4; ++i)
        v[i] = static_cast<float>(sketch_argf(ac, av, k + i, 0));
}

float sketchgl_f(t_atom_long ac, const t_atom *av, t_atom_long i, double def = 0) {
    return static_cast<float>(sketch_argf(ac, av, i, def));
}

// Numbers run 0 both, 1 back, 2 front. "front_and_back" is not in the name list but still works,
// because an unknown name falls back to both faces.
GLenum sketchgl_face(t_atom_long ac, const t_atom *av, t_atom_long i) {
    return sketchgl_choice(ac, av, i, {{"front", GL_FRONT}, {"back", GL_BACK}},
                           {GL_FRONT_AND_BACK, GL_BACK, GL_FRONT}, GL_FRONT_AND_BACK);
}

void sketch_glbegin(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // GL refuses a glBegin inside an open primitive, so one left open by an earlier glbegin is
    // closed first. Its vertices are kept and drawn.
    if (x->begun) glEnd();
    t_symbol *s = sketch_args(ac, av, 0);
    // Records that a primitive is open, which is what the test above reads on the next glbegin.
    x->begun = 1;
    // No shape name, or one found in neither primitive table, draws separate lines. Passing true
    // lets GL's spellings such as "triangle_fan" through as well.
    glBegin(s ? sketch_primitive(s, GL_LINES, true) : GL_LINES);
}

void sketch_glblendfunc(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Must stay in the order of kSketchBlend so that a number and a name agree: "glblendfunc 6 7"
    // is the same as "glblendfunc src_alpha one_minus_src_alpha".
    std::initializer_list<GLenum> bynumber = {GL_ZERO,
                                              GL_ONE,
                                              GL_DST_COLOR,
                                              GL_SRC_COLOR,
                                              GL_ONE_MINUS_DST_COLOR,
                                              GL_ONE_MINUS_SRC_COLOR,
                                              GL_SRC_ALPHA,
                                              GL_ONE_MINUS_SRC_ALPHA,
                                              GL_DST_ALPHA,
                                              GL_ONE_MINUS_DST_ALPHA,
                                              GL_SRC_ALPHA_SATURATE};
    // A missing argument and an unknown one differ: leaving out both factors gives ordinary alpha
    // blending, while an unrecognised name or an out-of-range number becomes GL_ZERO.
    GLenum src =
        ac > 0 ? sketchgl_choice(ac, av, 0, kSketchBlend, bynumber, GL_ZERO) : GL_SRC_ALPHA;
    GLenum dst = ac > 1 ? sketchgl_choice(ac, av, 1, kSketchBlend, bynumber, GL_ZERO)
                        : GL_ONE_MINUS_SRC_ALPHA;
    glBlendFunc(src, dst);
}

void sketch_glclear(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // One name clears one buffer. Without a name, or with an unknown one, colour and depth are
    // cleared together. The braced table is a temporary that lasts until the call ends, which is
    // long enough because the lookup returns a value and keeps no reference.
    glClear(sketchgl_lookup({{"color", GL_COLOR_BUFFER_BIT},
                             {"depth", GL_DEPTH_BUFFER_BIT},
                             {"stencil", GL_STENCIL_BUFFER_BIT},
                             {"accum", GL_ACCUM_BUFFER_BIT}},
                            sketch_args(ac, av, 0), GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

void sketch_glclearcolor(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Missing components are 0, alpha included, so "glclearcolor 1 1 1" sets white with zero
    // alpha, unlike glcolor, where a missing alpha becomes 1.
    glClearColor(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2),
                 sketchgl_f(ac, av, 3));
}

void sketch_glcleardepth(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glClearDepth(sketch_argf(ac, av, 0, 0));
}

void sketch_glclipplane(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Only the equation is set here; the plane cuts nothing until it is switched on with "glenable
    // clip_plane0" or the like.
    GLenum plane = sketchgl_choice(ac, av, 0, kSketchClipPlanes,
                                   {GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3,
                                    GL_CLIP_PLANE4, GL_CLIP_PLANE5},
                                   GL_CLIP_PLANE0);
    double eq[4];
    for (t_atom_long i = 0; i < 4; ++i)
        eq[i] = sketch_argf(ac, av, 1 + i, 0);
    // GL transforms the equation by the modelview matrix in force at this moment, so later matrix
    // messages do not move the plane. Points with a*x + b*y + c*z + d >= 0 are kept.
    glClipPlane(plane, eq);
}

void sketch_glcolor(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // The colour is stored in the sketch as well as sent to GL, so x->color holds the last colour
    // set through this message.
    sketchgl_vector(ac, av, 0, x->color);
    // With fewer than four arguments the zero that sketchgl_vector put in alpha is replaced by 1:
    // "glcolor 1 0.5" stores (1, 0.5, 0, 1), an opaque orange.
    if (ac < 4) {
        x->color[3] = 1.0f;
        glColor3fv(x->color);
    } else {
        glColor4fv(x->color);
    }
    // With lighting on, GL takes surface colour from the material instead of the current colour,
    // so both are set and glcolor works in either case.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, x->color);
}

void sketch_glcolormask(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // A channel that is not sent reads as 0 and is therefore masked off: "glcolormask 1" leaves
    // only red writable.
    auto on = [&](t_atom_long i) -> GLboolean { return sketch_argl(ac, av, i, 0) != 0; };
    glColorMask(on(0), on(1), on(2), on(3));
}

// Shared by glmaterial and glcolormaterial. A missing or unknown name means ambient and diffuse
// together.
GLenum sketchgl_materialname(t_atom_long ac, const t_atom *av, t_atom_long i) {
    return i < ac ? sketchgl_lookup(kSketchMaterial, sketch_args(ac, av, i), GL_AMBIENT_AND_DIFFUSE)
                  : GL_AMBIENT_AND_DIFFUSE;
}

void sketch_glcolormaterial(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glColorMaterial(sketchgl_face(ac, av, 0), sketchgl_materialname(ac, av, 1));
}

void sketch_glcullface(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // The numbering differs from sketchgl_face: 0 and 1 both mean back, 2 front and 3 both faces.
    // The two lists cannot be merged without changing what existing numbers do.
    glCullFace(sketchgl_choice(
        ac, av, 0, {{"front", GL_FRONT}, {"back", GL_BACK}, {"front_and_back", GL_FRONT_AND_BACK}},
        {GL_BACK, GL_BACK, GL_FRONT, GL_FRONT_AND_BACK}, GL_BACK));
}

void sketch_gldepthmask(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glDepthMask(sketch_argl(ac, av, 0, 0) != 0);
}

void sketch_gldepthrange(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glDepthRange(sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0));
}

// One body for glenable and gldisable, chosen at compile time by Enable, so both accept exactly
// the same names.
template <bool Enable> void sketch_glcapability(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum cap;
    // cap has no value until the search succeeds, so an unknown or missing name must return here;
    // the message then changes no capability.
    if (!sketchgl_find(kSketchCaps, sketch_args(ac, av, 0), &cap)) return;
    Enable ? glEnable(cap) : glDisable(cap);
}

void sketch_gledgeflag(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glEdgeFlag(sketch_argl(ac, av, 0, 0) != 0);
}

void sketch_glend(t_sketch *x, t_atom_long, t_atom *) {
    // Ending the primitive is left entirely to sketch_preamble, with no glEnd of its own here.
    sketch_preamble(x);
}

void sketch_glfinish(t_sketch *x, t_atom_long, t_atom *) {
    // GL refuses glFinish between glBegin and glEnd, so sketch_preamble, the same call that serves
    // glend, comes first. glflush does likewise.
    sketch_preamble(x);
    glFinish();
}

void sketch_glflush(t_sketch *x, t_atom_long, t_atom *) {
    sketch_preamble(x);
    glFlush();
}

// Linear fog ends at the value; the exponential modes take it as their density.
void sketch_glfog(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    t_symbol *s = sketch_args(ac, av, 0);
    GLenum mode = s ? sketchgl_lookup(kSketchFogModes, s, GL_LINEAR) : GL_LINEAR;
    glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
    // The number's meaning follows the mode: "glfog exp 0.3" sets a density of 0.3, "glfog linear
    // 20" sets the far end to 20 and leaves the fog start as it was. Fog shows only once "glenable
    // fog" has been sent.
    glFogf(mode == GL_LINEAR ? GL_FOG_END : GL_FOG_DENSITY, sketchgl_f(ac, av, 1));
}

void sketch_glfrustum(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Multiplies the current matrix instead of replacing it, so it normally follows glmatrixmode
    // projection and glloadidentity. GL rejects near or far distances that are not positive, which
    // includes the 0 used for missing arguments.
    glFrustum(sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 0),
              sketch_argf(ac, av, 3, 0), sketch_argf(ac, av, 4, 0), sketch_argf(ac, av, 5, 0));
}

void sketch_glhint(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glHint(sketchgl_lookup(kSketchHintTargets, sketch_args(ac, av, 0), 0),
           sketchgl_lookup(kSketchHintModes, sketch_args(ac, av, 1), 0));
}

void sketch_gllightmodel(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum name = sketchgl_lookup({{"ambient", GL_LIGHT_MODEL_AMBIENT},
                                   {"local_viewer", GL_LIGHT_MODEL_LOCAL_VIEWER},
                                   {"two_side", GL_LIGHT_MODEL_TWO_SIDE}},
                                  sketch_args(ac, av, 0), GL_LIGHT_MODEL_AMBIENT);
    float v[4];
    sketchgl_vector(ac, av, 1, v);
    // The vector form serves all three names: ambient uses four values, while local_viewer and
    // two_side read just the first, so "gllightmodel two_side 1" passes (1, 0, 0, 0).
    glLightModelfv(name, v);
}

void sketch_gllight(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum light = sketchgl_choice(
        ac, av, 0, kSketchLights,
        {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7},
        GL_LIGHT0);
    // The parameter is accepted by name only, while the light may also be given as a number from 0
    // to 7.
    GLenum param = sketchgl_lookup(kSketchLightParams, sketch_args(ac, av, 1), GL_AMBIENT);
    float v[4];
    sketchgl_vector(ac, av, 2, v);
    // GL reads as many of the four floats as the parameter needs: four for colours and position,
    // three for spot_direction, one for the cutoff, exponent and attenuations. A position is
    // transformed by the modelview matrix current now, so where this message falls among the
    // matrix messages matters; a fourth value left at 0 makes the light directional.
    glLightfv(light, param, v);
}

void sketch_gllinestipple(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Defaults are a repeat factor of 1 and the pattern 240, binary 11110000. GL uses the lowest
    // bit first, giving four pixels off, four on and eight off. The cast keeps the low 16 bits of
    // a larger pattern.
    glLineStipple(static_cast<GLint>(sketch_argl(ac, av, 0, 1)),
                  static_cast<GLushort>(sketch_argl(ac, av, 1, 240)));
}

// Serves gllinewidth and glpointsize, with the GL function as the template argument. Sizes are
// doubled for a supersampled sketch, in step with the doubling in sketch_glviewport: a width of
// 1.5 is sent as 3.
template <void (*Call)(GLfloat)> void sketch_glpixelsize(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    Call(sketchgl_f(ac, av, 0) * (sketch_supersampled(x) ? 2.0f : 1.0f));
}

void sketch_glloadidentity(t_sketch *x, t_atom_long, t_atom *) {
    sketch_usecontext(x);
    glLoadIdentity();
}

// Serves glloadmatrix, which replaces the current matrix, and glmultmatrix, which multiplies it.
template <void (*Call)(const GLdouble *)>
void sketch_glmatrix(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    double m[16];
    // Missing entries come from the identity matrix, whose ones sit at indexes 0, 5, 10 and 15,
    // the multiples of 5. GL reads the array column by column, so a translation goes in entries
    // 12, 13 and 14.
    for (t_atom_long i = 0; i < 16; ++i)
        m[i] = sketch_argf(ac, av, i, i % 5 == 0 ? 1.0 : 0.0);
    Call(m);
}

void sketch_gllogicop(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glLogicOp(sketchgl_lookup(kSketchLogicOps, sketch_args(ac, av, 0), GL_COPY));
}

void sketch_glmaterial(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    float v[4];
    // Values start at argument 2, after the face and the parameter name. For shininess GL reads
    // only the first.
    sketchgl_vector(ac, av, 2, v);
    glMaterialfv(sketchgl_face(ac, av, 0), sketchgl_materialname(ac, av, 1), v);
}

void sketch_glmatrixmode(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // The chosen matrix stays current for later messages such as gltranslate, glortho and
    // glloadidentity. glbindtexture sets it back to modelview.
    glMatrixMode(sketchgl_choice(
        ac, av, 0,
        {{"modelview", GL_MODELVIEW}, {"projection", GL_PROJECTION}, {"texture", GL_TEXTURE}},
        {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}, GL_MODELVIEW));
}

// Sent between glbegin and glend like glvertex, and makes no context current itself. The normal
// applies to the vertices that follow it.
void sketch_glnormal(t_sketch *, t_atom_long ac, t_atom *av) {
    glNormal3f(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2));
}

void sketch_glortho(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glOrtho(sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 0),
            sketch_argf(ac, av, 3, 0), sketch_argf(ac, av, 4, 0), sketch_argf(ac, av, 5, 0));
}

void sketch_glpolygonmode(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glPolygonMode(sketchgl_face(ac, av, 0),
                  sketchgl_choice(ac, av, 1,
                                  {{"fill", GL_FILL}, {"line", GL_LINE}, {"point", GL_POINT}},
                                  {GL_FILL, GL_LINE, GL_POINT}, GL_FILL));
}

void sketch_glpolygonoffset(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glPolygonOffset(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1));
}

// Adapter for GL calls without arguments: the wrapper to run is the template argument, so one
// handler serves the four push and pop messages.
template <void (*Call)()> void sketch_glplain(t_sketch *x, t_atom_long, t_atom *) {
    sketch_usecontext(x);
    Call();
}

void sketchgl_popattrib() {
    glPopAttrib();
}
void sketchgl_popmatrix() {
    glPopMatrix();
}
void sketchgl_pushattrib() {
    // Sets the low twenty bits, which cover the attribute groups of OpenGL 1.1, so a matching
    // glpopattrib brings back enables, colours, lighting, viewport and the rest in one step. A
    // wrapper is needed because sketch_glplain can only call functions without arguments.
    glPushAttrib(0xFFFFF);
}
void sketchgl_pushmatrix() {
    glPushMatrix();
}

void sketch_glrect(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glRectf(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2),
            sketchgl_f(ac, av, 3));
}

void sketch_glrotate(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // The angle comes first, in degrees, then the axis. The rotation multiplies the current
    // matrix, so it applies to geometry before the transforms already in place.
    glRotatef(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2),
              sketchgl_f(ac, av, 3));
}

void sketch_glscale(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glScalef(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2));
}

// Pixel counts and positions, widened before doubling so that no value wraps.
GLint sketchgl_int(t_atom_long ac, const t_atom *av, t_atom_long i, t_atom_long unit) {
    // 1 << 24 is 16777216, far inside a 32-bit GLint, so the final cast cannot change the value.
    // With unit 2, 300 becomes 600, and 10000000 becomes 20000000 and is cut to 16777216.
    constexpr long long kLimit = 1 << 24;
    long long v = static_cast<long long>(sketch_argl(ac, av, i, 0)) * unit;
    return static_cast<GLint>(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

void sketch_glscissor(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glScissor(sketchgl_int(ac, av, 0, 1), sketchgl_int(ac, av, 1, 1), sketchgl_int(ac, av, 2, 1),
              sketchgl_int(ac, av, 3, 1));
}

void sketch_glshademodel(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum mode = GL_FLAT;
    // A nonzero number or the name "smooth" selects smooth shading; no argument, 0 or another name
    // selects flat. Symbols are interned by gensym, so comparing pointers compares names.
    if (sketchgl_isnumber(ac, av, 0))
        mode = atom_getlong(av) ? GL_SMOOTH : GL_FLAT;
    else if (sketch_args(ac, av, 0) == gensym("smooth"))
        mode = GL_SMOOTH;
    glShadeModel(mode);
}

void sketch_gltexcoord(t_sketch *, t_atom_long ac, t_atom *av) {
    glTexCoord2f(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1));
}

void sketch_gltexenv(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    float v[4] = {0, 0, 0, 0};
    // Two forms: "color" followed by four components sets the environment colour; otherwise the
    // first argument is not looked at and the second names the mode, with modulate for a missing
    // or unknown one.
    if (sketch_args(ac, av, 0) == gensym("color")) {
        sketchgl_vector(ac, av, 1, v);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
        return;
    }
    t_symbol *mode = sketch_args(ac, av, 1);
    // The mode travels as a float because the fv call is used; GL's enumeration values are small
    // enough for a float to hold exactly.
    v[0] = static_cast<float>(sketchgl_lookup(kSketchTexEnvModes, mode, GL_MODULATE));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v);
}

void sketch_gltexgen(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum coord = sketchgl_choice(ac, av, 0, {{"s", GL_S}, {"t", GL_T}, {"r", GL_R}, {"q", GL_Q}},
                                   {GL_S, GL_T, GL_R, GL_Q}, 0);
    // A fallback of 0 separates the cases: a missing or unknown name becomes s, while a number
    // outside 0 to 3 stays 0, which GL rejects as an invalid coordinate, leaving the settings
    // alone.
    if (!sketchgl_isnumber(ac, av, 0) && coord == 0) coord = GL_S;
    GLenum name = ac < 2 ? GL_TEXTURE_GEN_MODE
                         : sketchgl_choice(ac, av, 1,
                                           {{"texture_gen_mode", GL_TEXTURE_GEN_MODE},
                                            {"object_plane", GL_OBJECT_PLANE},
                                            {"eye_plane", GL_EYE_PLANE}},
                                           {GL_TEXTURE_GEN_MODE, GL_OBJECT_PLANE, GL_EYE_PLANE},
                                           GL_TEXTURE_GEN_MODE);
    float v[4] = {0, 0, 0, 0};
    if (name == GL_TEXTURE_GEN_MODE && ac >= 3) {
        // Here 0 and 1 both mean object_linear, 2 sphere_map and 3 eye_linear.
        v[0] = static_cast<float>(sketchgl_choice(
            ac, av, 2,
            {{"object_linear", GL_OBJECT_LINEAR},
             {"sphere_map", GL_SPHERE_MAP},
             {"eye_linear", GL_EYE_LINEAR}},
            {GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP, GL_EYE_LINEAR}, GL_OBJECT_LINEAR));
    } else {
        // For object_plane and eye_plane, the four plane coefficients start at argument 2.
        sketchgl_vector(ac, av, 2, v);
    }
    glTexGenfv(coord, name, v);
}

void sketch_gltexparameter(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    GLenum name = sketchgl_lookup(kSketchTexParams, sketch_args(ac, av, 0), 0);
    // The border colour is the one parameter that takes four numbers; the others take a single
    // named value and are left unchanged when none is sent.
    if (name == GL_TEXTURE_BORDER_COLOR) {
        float v[4];
        sketchgl_vector(ac, av, 1, v);
        glTexParameterfv(GL_TEXTURE_2D, name, v);
    } else if (ac > 1) {
        glTexParameteri(
            GL_TEXTURE_2D, name,
            static_cast<GLint>(sketchgl_lookup(kSketchTexValues, sketch_args(ac, av, 1), 0)));
    }
}

void sketch_gltranslate(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    glTranslatef(sketchgl_f(ac, av, 0), sketchgl_f(ac, av, 1), sketchgl_f(ac, av, 2));
}

void sketch_glvertex(t_sketch *x, t_atom_long ac, t_atom *av) {
    // The position is kept in x->pen as well as sent to GL, so the sketch's pen ends at the last
    // vertex. A missing coordinate is 0, not the previous one: "glvertex 1 2" goes to (1, 2, 0).
    for (int i = 0; i < 3; ++i)
        x->pen[i] = sketchgl_f(ac, av, i);
    glVertex3fv(x->pen);
}

void sketch_glviewport(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    // Arguments are in the sketch's own pixels; a supersampled sketch has two device pixels for
    // each along both axes, so "glviewport 0 0 320 240" becomes 0 0 640 480. Origin and size must
    // be scaled alike.
    t_atom_long unit = sketch_supersampled(x) ? 2 : 1;
    glViewport(sketchgl_int(ac, av, 0, unit), sketchgl_int(ac, av, 1, unit),
               sketchgl_int(ac, av, 2, unit), sketchgl_int(ac, av, 3, unit));
}

void sketch_glulookat(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    double v[9];
    for (t_atom_long i = 0; i < 9; ++i)
        v[i] = sketch_argf(ac, av, i, 0);
    // The nine numbers are eye, target and up vector, three each. The result multiplies the
    // current matrix, so modelview should be selected and usually reset first.
    gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

void sketch_gluortho2d(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    gluOrtho2D(sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 0),
               sketch_argf(ac, av, 3, 0));
}

void sketch_gluperspective(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_usecontext(x);
    gluPerspective(sketch_argf(ac, av, 0, 0), sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 0),
                   sketch_argf(ac, av, 3, 0));
}

// Texture upload of "glbindtexture": the picture padded to powers of two (at least 4) by
// repeating its last column and row.
t_atom_long sketchgl_pow2(t_atom_long n) {
    // 1 and 4 give 4, 5 gives 8, 300 gives 512. A size that is already a power of two from 4 up is
    // unchanged, so it needs no padding.
    t_atom_long p = 4;
    while (p < n)
        p *= 2;
    return p;
}

// Copies the bitmap into x->texbuf, which must already be allocated at texwidth by texheight,
// neither smaller than the bitmap. A 5 by 3 picture fills an 8 by 4 buffer: columns 5 to 7 repeat
// column 4, and row 3 repeats row 2. Repeating the edge keeps linear filtering from blending
// unrelated colours into the picture's border.
void sketchgl_fillbuffer(const t_sketch *x, const t_sketch_bitmap *b) {
    const unsigned char *row = sketch_bitmap_row0(b);
    t_atom_long rowbytes = x->texwidth * 4;
    for (t_atom_long y = 0; y < x->texheight; ++y) {
        unsigned char *dst = x->texbuf + y * rowbytes;
        // Rows below the picture copy the row just written, padding included, so rows must be
        // filled in ascending order. The bitmap needs at least one row, or the first copy would
        // read before the buffer.
        if (y >= b->height) {
            std::memcpy(dst, dst - rowbytes, static_cast<size_t>(rowbytes));
            continue;
        }
        // Successive rows lie at descending addresses, hence the minus. The stride may exceed
        // width * 4, so each row is copied separately.
        std::memcpy(dst, row - y * b->stride, static_cast<size_t>(b->width * 4));
        for (t_atom_long c = b->width; c < x->texwidth; ++c)
            std::memcpy(dst + c * 4, dst + (b->width - 1) * 4, 4);
    }
}

// Makes x->texbuf fit w by h pixels of four bytes, reusing the buffer while the size stays the
// same. The sketch owns it; it comes from new[] and must be freed with delete[].
bool sketchgl_texturebuffer(t_sketch *x, t_atom_long w, t_atom_long h) {
    if (w != x->texwidth || h != x->texheight) {
        delete[] x->texbuf;
        x->texbuf = nullptr;
        x->texwidth = w;
        x->texheight = h;
    }
    // The size is recorded before allocating, so after a failure the recorded size matches but the
    // pointer is null; testing the pointer makes the next message try again.
    if (!x->texbuf) x->texbuf = new (std::nothrow) unsigned char[static_cast<size_t>(w * h * 4)];
    if (x->texbuf) return true;
    object_error(&x->ob, "sketch: could not allocate memory for texture");
    return false;
}

void sketch_glbindtexture(t_sketch *x, t_atom_long ac, t_atom *av) {
    if (ac < 1 || atom_gettype(av) != ATOM_OBJ) return;
    void *image = atom_getobj(av);
    // The class is checked before asking for the native bitmap because the result is cast from an
    // untyped pointer; another class's answer to "getnative" could be something else. Other
    // arguments are ignored without an error.
    if (!image || object_classname(image) != gensym("sketch_image")) return;
    auto *b = static_cast<t_sketch_bitmap *>(object_method(image, gensym("getnative")));
    // The bitmap is only read here and not freed. Without a context there is nothing to upload to,
    // so this test precedes the GL calls.
    if (!b || !x->context) return;
    sketch_usecontext(x);
    glEnable(GL_TEXTURE_2D);
    // One texture name is created per sketch and reused; binding another image replaces the
    // contents of that same texture.
    if (!x->hastexture) {
        glGenTextures(1, &x->texture);
        sketch_glerror("bindtexture: glGenTextures");
        x->hastexture = 1;
    }
    // On an allocation failure the function stops before the upload, with texturing already
    // enabled and the previous texture contents untouched.
    if (!sketchgl_texturebuffer(x, sketchgl_pow2(b->width), sketchgl_pow2(b->height))) return;
    sketchgl_fillbuffer(x, b);
    // Must precede the glTexParameteri and glTexImage2D calls, which act on whichever texture is
    // bound.
    glBindTexture(GL_TEXTURE_2D, x->texture);
    sketch_glerror("bindtexture: glBindTexture");
    // Modulate multiplies the picture by the current colour or lighting, so a white glcolor shows
    // it unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // GL's initial minifying filter expects mipmaps, and only level 0 is uploaded, so without this
    // line the texture would be incomplete and not applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sketch_glerror("bindtexture: glTexParameteri");
    // Uploads the padded buffer as blue, green, red, alpha bytes. GL takes its own copy, so texbuf
    // can be refilled for the next image.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(x->texwidth),
                 static_cast<GLsizei>(x->texheight), 0, GL_BGRA, GL_UNSIGNED_BYTE, x->texbuf);
    sketch_glerror("bindtexture: glTexImage2D");
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Shrinks texture coordinates so that 0 to 1 spans the picture and not its padding: a picture
    // 300 wide in a 512 buffer is scaled by 300 / 512, about 0.586, and s = 1 lands on its right
    // edge.
    glScaled(static_cast<double>(b->width) / x->texwidth,
             static_cast<double>(b->height) / x->texheight, 1.0);
    // Modelview is selected whatever mode was current before, so a script working on another
    // matrix must send glmatrixmode again after glbindtexture.
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

// Turns a shape name into a GL primitive for code outside this namespace as well as for glbegin.
// With withglnames false, "triangle_strip" gives the fallback while "tri_strip" still works; a
// null symbol also gives the fallback.
unsigned int sketch_primitive(t_symbol *s, unsigned int fallback, bool withglnames) {
    GLenum v = fallback;
    if (sketchgl_find(kSketchPrims, s, &v)) return v;
    if (withglnames && sketchgl_find(kSketchGLPrims, s, &v)) return v;
    return fallback;
}

// Registers the messages on the class. The handler is a template argument of sketch_addmessage, so
// it must be known at compile time; a new message needs a handler taking the sketch, the argument
// count and the atoms, plus a line here.
void sketch_gl_addmethods(t_class *c) {
    sketch_addmessage<sketch_glbegin>(c, "glbegin");
    sketch_addmessage<sketch_glbindtexture>(c, "glbindtexture");
    sketch_addmessage<sketch_glblendfunc>(c, "glblendfunc");
    sketch_addmessage<sketch_glclear>(c, "glclear");
    sketch_addmessage<sketch_glclearcolor>(c, "glclearcolor");
    sketch_addmessage<sketch_glcleardepth>(c, "glcleardepth");
    sketch_addmessage<sketch_glclipplane>(c, "glclipplane");
    sketch_addmessage<sketch_glcolor>(c, "glcolor");
    sketch_addmessage<sketch_glcolormask>(c, "glcolormask");
    sketch_addmessage<sketch_glcolormaterial>(c, "glcolormaterial");
    sketch_addmessage<sketch_glcullface>(c, "glcullface");
    sketch_addmessage<sketch_gldepthmask>(c, "gldepthmask");
    sketch_addmessage<sketch_gldepthrange>(c, "gldepthrange");
    // The template argument alone separates gldisable from glenable below; swapping the two would
    // reverse both messages.
    sketch_addmessage<sketch_glcapability<false>>(c, "gldisable");
    sketch_addmessage<sketch_gledgeflag>(c, "gledgeflag");
    sketch_addmessage<sketch_glcapability<true>>(c, "glenable");
    sketch_addmessage<sketch_glend>(c, "glend");
    sketch_addmessage<sketch_glfinish>(c, "glfinish");
    sketch_addmessage<sketch_glflush>(c, "glflush");
    sketch_addmessage<sketch_glfog>(c, "glfog");
    sketch_addmessage<sketch_glfrustum>(c, "glfrustum");
    sketch_addmessage<sketch_glhint>(c, "glhint");
    sketch_addmessage<sketch_gllightmodel>(c, "gllightmodel");
    sketch_addmessage<sketch_gllight>(c, "gllight");
    sketch_addmessage<sketch_gllinestipple>(c, "gllinestipple");
    sketch_addmessage<sketch_glpixelsize<glLineWidth>>(c, "gllinewidth");
    sketch_addmessage<sketch_glloadidentity>(c, "glloadidentity");
    sketch_addmessage<sketch_glmatrix<glLoadMatrixd>>(c, "glloadmatrix");
    sketch_addmessage<sketch_gllogicop>(c, "gllogicop");
    sketch_addmessage<sketch_glmaterial>(c, "glmaterial");
    sketch_addmessage<sketch_glmatrixmode>(c, "glmatrixmode");
    sketch_addmessage<sketch_glmatrix<glMultMatrixd>>(c, "glmultmatrix");
    sketch_addmessage<sketch_glnormal>(c, "glnormal");
    sketch_addmessage<sketch_glortho>(c, "glortho");
    sketch_addmessage<sketch_glpixelsize<glPointSize>>(c, "glpointsize");
    sketch_addmessage<sketch_glpolygonmode>(c, "glpolygonmode");
    sketch_addmessage<sketch_glpolygonoffset>(c, "glpolygonoffset");
    sketch_addmessage<sketch_glplain<sketchgl_popattrib>>(c, "glpopattrib");
    sketch_addmessage<sketch_glplain<sketchgl_popmatrix>>(c, "glpopmatrix");
    sketch_addmessage<sketch_glplain<sketchgl_pushattrib>>(c, "glpushattrib");
    sketch_addmessage<sketch_glplain<sketchgl_pushmatrix>>(c, "glpushmatrix");
    sketch_addmessage<sketch_glrect>(c, "glrect");
    sketch_addmessage<sketch_glrotate>(c, "glrotate");
    sketch_addmessage<sketch_glscale>(c, "glscale");
    sketch_addmessage<sketch_glscissor>(c, "glscissor");
    sketch_addmessage<sketch_glshademodel>(c, "glshademodel");
    sketch_addmessage<sketch_gltexcoord>(c, "gltexcoord");
    sketch_addmessage<sketch_gltexenv>(c, "gltexenv");
    sketch_addmessage<sketch_gltexgen>(c, "gltexgen");
    sketch_addmessage<sketch_gltexparameter>(c, "gltexparameter");
    sketch_addmessage<sketch_gltranslate>(c, "gltranslate");
    sketch_addmessage<sketch_glvertex>(c, "glvertex");
    sketch_addmessage<sketch_glviewport>(c, "glviewport");
    sketch_addmessage<sketch_glulookat>(c, "glulookat");
    sketch_addmessage<sketch_gluortho2d>(c, "gluortho2d");
    sketch_addmessage<sketch_gluperspective>(c, "gluperspective");
}
