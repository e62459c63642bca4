// sketch shapes: the pen, points, lines, triangles, quadrilaterals and the tessellated shapes
// (circles, ellipses, spheres, cylinders, tori, cubes, planes, rounded planes) of the sketch.
#include <GL/gl.h>

#include <array>
#include <cmath>

#include "graphics/sketch_internal.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

using SketchVec = std::array<float, 3>;

// Segment counts above this would take minutes to draw: they are cut to it.
constexpr t_atom_long kSketchMaxSlices = 1024;
constexpr double kSketchPi = 3.14159265358979323846;
// Multiplying degrees by this gives radians: 90 becomes about 1.5708. Angles arrive from messages
// in degrees; glRotatef takes them as they are, while std::sin and std::cos need the converted
// value.
constexpr double kSketchRadians = 2.0 * kSketchPi / 360.0;

// Reads the k-th x y z triple of a message, so k = 1 takes arguments 3, 4 and 5. The last argument
// of sketch_argf is the fallback, which makes a missing coordinate 0 rather than an error.
SketchVec sketchshape_point(t_atom_long ac, const t_atom *av, t_atom_long k) {
    return {static_cast<float>(sketch_argf(ac, av, 3 * k, 0)),
            static_cast<float>(sketch_argf(ac, av, 3 * k + 1, 0)),
            static_cast<float>(sketch_argf(ac, av, 3 * k + 2, 0))};
}

SketchVec sketchshape_sub(const SketchVec &a, const SketchVec &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

SketchVec sketchshape_cross(const SketchVec &a, const SketchVec &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A zero vector comes back unchanged. Triangles and quads with coinciding points give such a cross
// product, and dividing by its length would put NaN into the normal.
SketchVec sketchshape_unit(SketchVec v) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0.0f)
        for (float &c : v)
            c /= len;
    return v;
}

void sketchshape_setpen(t_sketch *x, const SketchVec &p) {
    for (int i = 0; i < 3; ++i)
        x->pen[i] = p[i];
}

// The lines all end up here, and the pen is left at b so that a following line or lineto continues
// from there. sketch_preamble has to come before glBegin, because OpenGL accepts only a few kinds
// of call between glBegin and glEnd.
void sketchshape_segment(t_sketch *x, const SketchVec &a, const SketchVec &b) {
    sketch_preamble(x);
    glBegin(GL_LINES);
    glVertex3fv(a.data());
    glVertex3fv(b.data());
    glEnd();
    sketchshape_setpen(x, b);
}

// Relative and without drawing: the triple is added to the pen, so a missing coordinate leaves
// that axis where it was. In moveto a missing coordinate means 0 instead.
void sketch_move(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec d = sketchshape_point(ac, av, 0);
    for (int i = 0; i < 3; ++i)
        x->pen[i] += d[i];
}

void sketch_moveto(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketchshape_setpen(x, sketchshape_point(ac, av, 0));
}

void sketch_point(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec p = sketchshape_point(ac, av, 0);
    sketch_preamble(x);
    glBegin(GL_POINTS);
    glVertex3fv(p.data());
    glEnd();
    sketchshape_setpen(x, p);
}

void sketch_line(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec d = sketchshape_point(ac, av, 0);
    SketchVec a = {x->pen[0], x->pen[1], x->pen[2]};
    sketchshape_segment(x, a, {a[0] + d[0], a[1] + d[1], a[2] + d[2]});
}

void sketch_lineto(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketchshape_segment(x, {x->pen[0], x->pen[1], x->pen[2]}, sketchshape_point(ac, av, 0));
}

void sketch_linesegment(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketchshape_segment(x, sketchshape_point(ac, av, 0), sketchshape_point(ac, av, 1));
}

template <GLenum Prim> void sketch_tri(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec p[3] = {sketchshape_point(ac, av, 0), sketchshape_point(ac, av, 1),
                      sketchshape_point(ac, av, 2)};
    // One flat normal serves all three corners. For (0,0,0), (1,0,0), (0,1,0) the factors are
    // (0,-1,0) and (1,0,0), whose cross product is (0,0,1): corners given counter-clockwise face
    // the viewer. Swapping the factors or the corner order flips the lighting.
    SketchVec n = sketchshape_unit(
        sketchshape_cross(sketchshape_sub(p[0], p[2]), sketchshape_sub(p[1], p[0])));
    sketch_preamble(x);
    glBegin(Prim);
    // glVertex captures the current normal, so the normal must be set before the vertex it belongs
    // to.
    for (const SketchVec &v : p) {
        glNormal3fv(n.data());
        glVertex3fv(v.data());
    }
    glEnd();
    sketchshape_setpen(x, p[2]);
}

// The normal is worked out per corner from the two sides that meet there, so four points that
// don't lie in one plane still get a fitting normal at each corner. The pen ends at the fourth
// point.
template <GLenum Prim> void sketch_quad(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = sketchshape_point(ac, av, k);
    sketch_preamble(x);
    glBegin(Prim);
    for (int k = 0; k < 4; ++k) {
        // q is the corner before p[k] and r the one after it, wrapping round: for k = 0 they are
        // p[3] and p[1]. Adding 3 instead of subtracting 1 keeps the index from going negative.
        const SketchVec &q = p[(k + 3) % 4], &r = p[(k + 1) % 4];
        SketchVec n =
            sketchshape_unit(sketchshape_cross(sketchshape_sub(p[k], q), sketchshape_sub(r, p[k])));
        glNormal3fv(n.data());
        glVertex3fv(p[k].data());
    }
    glEnd();
    sketchshape_setpen(x, p[3]);
}

// Stores degrees about x, y and z, which sketch_framed applies to later shapes. The three angles
// replace the old ones rather than adding to them, so the message without arguments resets the
// orientation to 0.
void sketch_shapeorient(t_sketch *x, t_atom_long ac, t_atom *av) {
    SketchVec r = sketchshape_point(ac, av, 0);
    for (int i = 0; i < 3; ++i)
        x->orient[i] = r[i];
}

// Only the upper end is limited here. Zero and negative counts are stored as given, and the shapes
// check for them before they divide by a count.
t_atom_long sketchshape_slicecount(t_sketch *x, t_atom_long n) {
    if (n <= kSketchMaxSlices) return n;
    object_error(&x->ob, "shapeslice: %ld segments are too many, %ld drawn", static_cast<long>(n),
                 static_cast<long>(kSketchMaxSlices));
    return kSketchMaxSlices;
}

// A single argument sets both counts: "shapeslice 30" gives 30 around and 30 along. The second
// falls back to the uncut a and so goes through the limit on its own.
void sketch_shapeslice(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_atom_long a = sketch_argl(ac, av, 0, 0);
    x->slices[0] = sketchshape_slicecount(x, a);
    x->slices[1] = sketchshape_slicecount(x, sketch_argl(ac, av, 1, a));
}

// The chosen primitive goes to glBegin for the strips of spheres, cylinders, tori, cubes, planes
// and rounded planes. Those emit vertices in pairs, one from each of two neighbouring rows, which
// is the order GL_QUAD_STRIP needs. Circles, ellipses and the corner fans of rounded planes pick
// their own primitive.
void sketch_shapeprim(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_symbol *s = sketch_args(ac, av, 0);
    x->shapeprim = sketch_primitive(s ? s : gensym(""), GL_QUAD_STRIP, false);
}

// A tessellated shape is drawn in its own frame: at the pen, turned by the orientation.
template <void (*Draw)(t_sketch *, t_atom_long, t_atom *)>
void sketch_framed(t_sketch *x, t_atom_long ac, t_atom *av) {
    sketch_preamble(x);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL applies the last call to a vertex first, so a shape is turned about z, then y, then
    // x, and only then moved to the pen. Translating after the rotations would swing the shape
    // around the origin.
    glTranslatef(x->pen[0], x->pen[1], x->pen[2]);
    glRotatef(x->orient[0], 1, 0, 0);
    glRotatef(x->orient[1], 0, 1, 0);
    glRotatef(x->orient[2], 0, 0, 1);
    // Draw may return early, for instance when a slice count is 0, but it returns to this point,
    // so the pushed matrix is popped on that path too. The pen itself is left alone, and shapes
    // drawn in a row share one centre unless it is moved.
    Draw(x, ac, av);
    glPopMatrix();
}

void sketchshape_vertex(double nx, double ny, double nz, double s, double t, double vx, double vy,
                        double vz) {
    glNormal3d(nx, ny, nz);
    glTexCoord2d(s, t);
    glVertex3d(vx, vy, vz);
}

// Angles are in degrees, counter-clockwise from the x axis. The loop runs to i == around
// inclusive: with 4 slices from 0 to 360 the step is 90 degrees and five vertices are sent, the
// fifth back on the first to close the figure. A partial arc is a pie slice when filled and an
// open line otherwise.
void sketchshape_arc(t_sketch *x, double rx, double ry, double start, double end, bool filled) {
    t_atom_long around = x->slices[0];
    if (around <= 0) return;
    double step = (end - start) / static_cast<double>(around) * kSketchRadians;
    double a = start * kSketchRadians;
    glBegin(filled ? GL_TRIANGLE_FAN : GL_LINE_STRIP);
    glNormal3f(0, 0, 1);
    // The first vertex of a triangle fan is the hub that the later ones share, so the centre has
    // to precede the rim.
    if (filled) glVertex3f(0, 0, 0);
    for (t_atom_long i = 0; i <= around; ++i, a += step) {
        glNormal3f(0, 0, 1);
        glVertex3d(rx * std::cos(a), ry * std::sin(a), 0);
    }
    glEnd();
}

template <bool Filled> void sketch_circle(t_sketch *x, t_atom_long ac, t_atom *av) {
    double r = sketch_argf(ac, av, 0, 1);
    sketchshape_arc(x, r, r, sketch_argf(ac, av, 1, 0), sketch_argf(ac, av, 2, 360), Filled);
}

// A missing second radius falls back to the first, which makes "ellipse 2" a circle of radius 2.
// The start and end angles follow as arguments 2 and 3, one place later than in the circle.
template <bool Filled> void sketch_ellipse(t_sketch *x, t_atom_long ac, t_atom *av) {
    double rx = sketch_argf(ac, av, 0, 1);
    sketchshape_arc(x, rx, sketch_argf(ac, av, 1, rx), sketch_argf(ac, av, 2, 0),
                    sketch_argf(ac, av, 3, 360), Filled);
}

// t is the angle around the z axis and p the angle down from the +z pole, where z = r. The
// arguments are radius, then start and end of t, then start and end of p. One strip covers one
// band of p: with 2 slices along, the bands are 0 to 90 and 90 to 180 degrees.
void sketch_sphere(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_atom_long around = x->slices[0], along = x->slices[1];
    if (along <= 0 || around <= 0) return;
    double r = sketch_argf(ac, av, 0, 1), t0 = sketch_argf(ac, av, 1, 0) * kSketchRadians;
    double tstep = (sketch_argf(ac, av, 2, 360) * kSketchRadians - t0) / around;
    double p0 = sketch_argf(ac, av, 3, 0) * kSketchPi / 180.0;
    double pstep = (sketch_argf(ac, av, 4, 180) * kSketchPi / 180.0 - p0) / along;
    for (t_atom_long w = 0; w < along; ++w) {
        // Each angle is computed from the band number instead of being summed up, which keeps
        // rounding errors from growing with the number of bands.
        double pa = p0 + w * pstep, pb = pa + pstep;
        glBegin(static_cast<GLenum>(x->shapeprim));
        for (t_atom_long i = 0; i <= around; ++i) {
            double t = t0 + i * tstep, s = static_cast<double>(i) / around;
            double ax = std::sin(pa) * std::cos(t), ay = std::sin(pa) * std::sin(t);
            double bx = std::sin(pb) * std::cos(t), by = std::sin(pb) * std::sin(t);
            // For a sphere around the origin the unit direction doubles as the normal, and
            // multiplied by r it is the position.
            sketchshape_vertex(ax, ay, std::cos(pa), s, static_cast<double>(w) / along, r * ax,
                               r * ay, r * std::cos(pa));
            sketchshape_vertex(bx, by, std::cos(pb), s, static_cast<double>(w + 1) / along, r * bx,
                               r * by, r * std::cos(pb));
        }
        glEnd();
    }
}

// Draws the side wall only, without end discs. r1 is the radius at the +z end and r2 the one at
// the -z end; a missing r2 repeats r1.
void sketch_cylinder(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_atom_long around = x->slices[0], along = x->slices[1];
    if (along <= 0 || around <= 0) return;
    double r1 = sketch_argf(ac, av, 0, 1), r2 = sketch_argf(ac, av, 1, r1);
    // h is half the height: the default 1 runs from z = 1 down to z = -1. fabs keeps that
    // direction for a negative height. a0 stays in degrees here and is converted where it is used,
    // while step is already in radians.
    double h = std::fabs(sketch_argf(ac, av, 2, 1)), a0 = sketch_argf(ac, av, 3, 0);
    double step = (sketch_argf(ac, av, 4, 360) - a0) / around * kSketchRadians;
    double k = r1 > r2 ? 1 - r2 / r1 : (r1 < r2 ? r1 / r2 - 1 : 0);
    for (t_atom_long i = 0; i < along; ++i) {
        double u = static_cast<double>(i) / along, u2 = static_cast<double>(i + 1) / along;
        double ru = (1 - u) * r1 + u * r2, ru2 = (1 - u2) * r1 + u2 * r2;
        // With h = 1 and 4 bands, each is 0.5 high: band 0 goes from 1 to 0.5 and band 3 from -0.5
        // to -1.
        double z = h - i * 2 * h / along, z2 = z - 2 * h / along;
        glBegin(static_cast<GLenum>(x->shapeprim));
        for (t_atom_long j = 0; j <= around; ++j) {
            double a = a0 * kSketchRadians + j * step, s = static_cast<double>(j) / around;
            double c = std::cos(a), sn = std::sin(a);
            sketchshape_vertex(c, sn, k, s, u, ru * c, ru * sn, z);
            sketchshape_vertex(c, sn, k, s, u2, ru2 * c, ru2 * sn, z2);
        }
        glEnd();
    }
}

// R is the distance from the centre to the middle of the tube and r the radius of the tube. The
// first slice count divides the way round the tube (psi), the second the way round the ring (f),
// and one strip wraps the tube between two ring angles.
void sketch_torus(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_atom_long around = x->slices[0], along = x->slices[1];
    if (along <= 0 || around <= 0) return;
    double R = sketch_argf(ac, av, 0, 1), r = sketch_argf(ac, av, 1, 0.25);
    double m0 = sketch_argf(ac, av, 2, 0) * kSketchRadians;
    double mstep = (sketch_argf(ac, av, 3, 360) * kSketchRadians - m0) / around;
    double M0 = sketch_argf(ac, av, 4, 0) * kSketchRadians;
    double Mstep = (sketch_argf(ac, av, 5, 360) * kSketchRadians - M0) / along;
    for (t_atom_long i = 0; i < along; ++i) {
        double f[2] = {M0 + i * Mstep, M0 + (i + 1) * Mstep};
        glBegin(static_cast<GLenum>(x->shapeprim));
        for (t_atom_long j = 0; j <= around; ++j) {
            double psi = m0 + j * mstep, s = static_cast<double>(j) / around;
            // e picks the near or far ring angle, so the two vertices of a pair differ only there.
            // With R = 1 and r = 0.25 the pair lies 1.25 from the axis at psi = 0 and 0.75 at psi
            // = 180 degrees.
            for (int e = 0; e < 2; ++e) {
                double cf = std::cos(f[e]), sf = std::sin(f[e]), cp = std::cos(psi);
                sketchshape_vertex(cf * cp, sf * cp, std::sin(psi), s,
                                   static_cast<double>(i + e) / along, (R + r * cp) * cf,
                                   (R + r * cp) * sf, r * std::sin(psi));
            }
        }
        glEnd();
    }
}

// Describes how one flat p, q grid is folded onto a face. With axis {2, 0, 1}, x takes the fixed
// side, y takes p and z takes q, each multiplied by its sign.
struct SketchCubeFace {
    float n[3];
    int axis[3]; // for each of x, y, z: 0 p, 1 q, 2 the fixed half-size; sign in sign[]
    float sign[3];
};

// The signs mirror p on some faces so that, with positive sizes, the quads of all six are wound
// counter-clockwise seen from outside. Changing one sign or axis alone turns a face inside out or
// moves it to the opposite side.
constexpr SketchCubeFace kSketchCubeFaces[6] = {
    {{0, 0, 1}, {0, 1, 2}, {-1, 1, 1}},   {{0, 0, -1}, {0, 1, 2}, {1, 1, -1}},
    {{0, -1, 0}, {0, 2, 1}, {-1, -1, 1}}, {{0, 1, 0}, {0, 2, 1}, {1, 1, 1}},
    {{-1, 0, 0}, {2, 0, 1}, {-1, 1, 1}},  {{1, 0, 0}, {2, 0, 1}, {1, -1, 1}},
};

void sketch_cube(t_sketch *x, t_atom_long ac, t_atom *av) {
    // Each face has n by n cells, n being half the first slice count: 20 slices give 10 cells per
    // edge, and 1 slice gives 0 and draws nothing. The second count is not used here.
    t_atom_long n = x->slices[0] / 2;
    if (n <= 0) return;
    double sx = sketch_argf(ac, av, 0, 1);
    // These are half-sizes, so the default 1 gives a cube from -1 to 1. A missing y or z size
    // repeats the x size.
    double size[3] = {sx, sketch_argf(ac, av, 1, sx), sketch_argf(ac, av, 2, sx)};
    double f = 1.0 / static_cast<double>(n);
    for (const SketchCubeFace &face : kSketchCubeFaces) {
        for (t_atom_long i = 0; i < n; ++i) {
            glBegin(static_cast<GLenum>(x->shapeprim));
            for (t_atom_long j = 0; j <= n; ++j) {
                for (t_atom_long e = 0; e < 2; ++e) {
                    // p and q run from -1 to 1, and the third entry is the constant that axis
                    // value 2 selects. With n = 2, j = 0, 1, 2 gives p = -1, 0, 1.
                    double pq[3] = {2 * j * f - 1, 2 * (i + e) * f - 1, 1};
                    double v[3];
                    for (int c = 0; c < 3; ++c)
                        v[c] = face.sign[c] * pq[face.axis[c]] * size[c];
                    sketchshape_vertex(face.n[0], face.n[1], face.n[2], j * f, (i + e) * f, v[0],
                                       v[1], v[2]);
                }
            }
            glEnd();
        }
    }
}

void sketch_plane(t_sketch *x, t_atom_long ac, t_atom *av) {
    t_atom_long around = x->slices[0], along = x->slices[1];
    if (along <= 0 || around <= 0) return;
    double x1 = sketch_argf(ac, av, 0, 1), y1 = sketch_argf(ac, av, 1, x1);
    double x2 = sketch_argf(ac, av, 2, x1), y2 = sketch_argf(ac, av, 3, y1);
    // Corners in the order top left, top right, bottom left, bottom right. x1 and x2 are half the
    // widths of the top and bottom edges, y1 and y2 half the heights of the left and right ones,
    // so unequal values give a trapezium or a skewed quadrilateral.
    const double a[4][2] = {{-x1, y1}, {x1, y2}, {-x2, -y1}, {x2, -y2}};
    // Blends the four corners bilinearly. With x1 = 1 and x2 = 2, the right edge at t = 0.5 has x
    // = 0.5 * 1 + 0.5 * 2 = 1.5.
    auto at = [&a](double s, double t, int c) {
        return (1 - s) * (1 - t) * a[0][c] + s * (1 - t) * a[1][c] + (1 - s) * t * a[2][c] +
               s * t * a[3][c];
    };
    for (t_atom_long i = 0; i < along; ++i) {
        glBegin(static_cast<GLenum>(x->shapeprim));
        for (t_atom_long j = 0; j <= around; ++j) {
            double s = static_cast<double>(j) / around;
            for (t_atom_long e = 0; e < 2; ++e) {
                double t = static_cast<double>(i + e) / along;
                sketchshape_vertex(0, 0, 1, s, t, at(s, t, 0), at(s, t, 1), 0);
            }
        }
        glEnd();
    }
}

// Rounded plane: four corner fans, four edges and the centre, textured as one square.
struct SketchRounded {
    // c is the corner radius, sx and sy the outer half-sizes, X and Y the same without the
    // corners. a counts the steps in y and b those in x; both are divisors and must be above 0. f
    // scales texture coordinates so that corner, middle and corner fill 0 to 1: for c = 0.1 it is
    // 1/1.2, and 0.0833 + 0.8333 + 0.0833 = 1.
    double c, f, X, Y, sx, sy;
    t_atom_long a, b;
    GLenum prim;
};

void sketchshape_pair(double s, double t, double vx, double vy) {
    glNormal3f(0, 0, 1);
    glTexCoord2d(s, t);
    glVertex3d(vx, vy, 0);
}

// A corner fan around (cx, cy) with texture centre (tx, ty); arc angles from a0 down by a
// quarter turn.
void sketchshape_corner(const SketchRounded &r, double cx, double cy, double tx, double ty,
                        double a0) {
    glBegin(GL_TRIANGLE_FAN);
    sketchshape_pair(tx, ty, cx, cy);
    for (t_atom_long k = 0; k <= 2 * r.a; ++k) {
        // A quarter turn is pi/2, taken in 2 * a steps of pi / (4 * a). With a0 = 1 the arc goes
        // from pi to pi/2, that is from the left side to the top.
        double th = kSketchPi * (a0 - static_cast<double>(k) / (4.0 * r.a));
        // The sine is subtracted in the texture and added in space, because t grows downwards
        // while y grows upwards.
        sketchshape_pair(tx + r.f * r.c * std::cos(th), ty - r.f * r.c * std::sin(th),
                         cx + r.c * std::cos(th), cy + r.c * std::sin(th));
    }
    glEnd();
}

void sketchshape_edges(const SketchRounded &r) {
    // Goes clockwise round the middle: top edge, top right corner, right edge, bottom right
    // corner, bottom edge, bottom left corner, left edge. The top left corner is drawn by the
    // caller. An edge pairs an inner point with the outer point beside it, and its end points
    // match the arc ends of the adjoining corners, so no gap opens between them.
    const double c = r.c, f = r.f, X = r.X, Y = r.Y;
    glBegin(r.prim);
    for (t_atom_long i = 0; i <= r.b; ++i) {
        double m = static_cast<double>(i) / r.b;
        sketchshape_pair(f * (m + c), f * c, -X + 2 * X * m, Y);
        sketchshape_pair(f * (m + c), 0, -X + 2 * X * m, r.sy);
    }
    glEnd();
    sketchshape_corner(r, X, Y, f * (c + 1), f * c, 0.5);
    glBegin(r.prim);
    for (t_atom_long i = 0; i <= r.a; ++i) {
        double m = static_cast<double>(i) / r.a;
        sketchshape_pair(f * (c + 1), f * (m + c), X, Y - 2 * Y * m);
        sketchshape_pair(1, f * (m + c), r.sx, Y - 2 * Y * m);
    }
    glEnd();
    sketchshape_corner(r, X, -Y, f * (c + 1), f * (c + 1), 0);
    glBegin(r.prim);
    for (t_atom_long i = 0; i <= r.b; ++i) {
        double m = static_cast<double>(i) / r.b;
        // This edge is walked from right to left, so the texture coordinate uses 1 - m to stay
        // tied to the position. The left edge does the same on its way up.
        sketchshape_pair(f * (1 - m + c), f * (c + 1), X - 2 * X * m, -Y);
        sketchshape_pair(f * (1 - m + c), 1, X - 2 * X * m, -r.sy);
    }
    glEnd();
    sketchshape_corner(r, -X, -Y, f * c, f * (c + 1), -0.5);
    glBegin(r.prim);
    for (t_atom_long i = 0; i <= r.a; ++i) {
        double m = static_cast<double>(i) / r.a;
        sketchshape_pair(f * c, f * (1 - m + c), -X, -Y + 2 * Y * m);
        sketchshape_pair(0, f * (1 - m + c), -r.sx, -Y + 2 * Y * m);
    }
    glEnd();
}

void sketchshape_centre(const SketchRounded &r) {
    for (t_atom_long i = 0; i < r.a; ++i) {
        // The lower border v2 of a row is the v of the next one, so neighbouring strips meet on
        // the same points.
        double v = static_cast<double>(i) / r.a, v2 = static_cast<double>(i + 1) / r.a;
        glBegin(r.prim);
        for (t_atom_long j = 0; j <= r.b; ++j) {
            double m = static_cast<double>(j) / r.b;
            sketchshape_pair(r.f * (r.c + m), r.f * (v + r.c), -r.X + 2 * r.X * m,
                             r.Y - 2 * r.Y * v);
            sketchshape_pair(r.f * (r.c + m), r.f * (v2 + r.c), -r.X + 2 * r.X * m,
                             r.Y - 2 * r.Y * v2);
        }
        glEnd();
    }
}

void sketch_roundedplane(t_sketch *x, t_atom_long ac, t_atom *av) {
    if (x->slices[0] <= 0 || x->slices[1] <= 0) return;
    double c = sketch_argf(ac, av, 0, 0.1), sx = sketch_argf(ac, av, 1, 1);
    double sy = sketch_argf(ac, av, 2, sx);
    // A radius below 0 becomes 0, which also keeps 2 * c + 1 at 1 or more for the division. A
    // radius larger than a non-negative half-size is cut to it: c = 0.1 with sx = 0.05 becomes
    // 0.05, leaving X = 0 instead of a negative middle.
    if (c < 0) c = 0;
    if (sx >= 0 && sx < c) c = sx;
    if (sy >= 0 && sy < c) c = sy;
    SketchRounded r{c,
                    1.0 / (2 * c + 1),
                    sx - c,
                    sy - c,
                    sx,
                    sy,
                    x->slices[1],
                    x->slices[0],
                    static_cast<GLenum>(x->shapeprim)};
    sketchshape_corner(r, -r.X, r.Y, r.f * c, r.f * c, 1.0);
    sketchshape_edges(r);
    sketchshape_centre(r);
}

} // namespace

// The filled and outlined messages are the same function with another template argument. Shapes
// wrapped in sketch_framed are placed by pen and orientation; point, line, tri and quad messages
// are not wrapped, so the orientation is not applied to them here.
void sketch_shapes_addmethods(t_class *c) {
    sketch_addmessage<sketch_move>(c, "move");
    sketch_addmessage<sketch_moveto>(c, "moveto");
    sketch_addmessage<sketch_point>(c, "point");
    sketch_addmessage<sketch_line>(c, "line");
    sketch_addmessage<sketch_lineto>(c, "lineto");
    sketch_addmessage<sketch_linesegment>(c, "linesegment");
    sketch_addmessage<sketch_quad<GL_QUADS>>(c, "quad");
    sketch_addmessage<sketch_quad<GL_LINE_LOOP>>(c, "framequad");
    sketch_addmessage<sketch_tri<GL_TRIANGLES>>(c, "tri");
    sketch_addmessage<sketch_tri<GL_LINE_LOOP>>(c, "frametri");
    sketch_addmessage<sketch_shapeorient>(c, "shapeorient");
    sketch_addmessage<sketch_shapeslice>(c, "shapeslice");
    sketch_addmessage<sketch_shapeprim>(c, "shapeprim");
    sketch_addmessage<sketch_framed<sketch_circle<true>>>(c, "circle");
    sketch_addmessage<sketch_framed<sketch_circle<false>>>(c, "framecircle");
    sketch_addmessage<sketch_framed<sketch_ellipse<true>>>(c, "ellipse");
    sketch_addmessage<sketch_framed<sketch_ellipse<false>>>(c, "frameellipse");
    sketch_addmessage<sketch_framed<sketch_sphere>>(c, "sphere");
    sketch_addmessage<sketch_framed<sketch_cylinder>>(c, "cylinder");
    sketch_addmessage<sketch_framed<sketch_torus>>(c, "torus");
    sketch_addmessage<sketch_framed<sketch_cube>>(c, "cube");
    sketch_addmessage<sketch_framed<sketch_plane>>(c, "plane");
    sketch_addmessage<sketch_framed<sketch_roundedplane>>(c, "roundedplane");
}
