// sketch GLU: the five GLU calls the sketches make (the perspective, the eye, the flat projection
// and the conversions between world and window), done here over the sketches' OpenGL. The GLU
// library would reach OpenGL through whichever library the process found first, not Mesa's
// off-screen one that the sketches load by name. Matrices are OpenGL's: sixteen numbers, column
// after column.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <utility>

namespace {

constexpr double kSketchGluPi = 3.14159265358979323846;

using SketchGluMatrix = GLdouble[16];

// out = m * in, in and out columns of four.
void sketchglu_transform(const GLdouble *m, const GLdouble in[4], GLdouble out[4]) {
    for (int row = 0; row < 4; ++row)
        out[row] = in[0] * m[row] + in[1] * m[4 + row] + in[2] * m[8 + row] + in[3] * m[12 + row];
}

// out = a * b.
void sketchglu_multiply(const GLdouble *a, const GLdouble *b, GLdouble *out) {
    for (int col = 0; col < 4; ++col)
        sketchglu_transform(a, b + 4 * col, out + 4 * col);
}

// Gauss-Jordan elimination with the largest pivot of each column; false for a singular matrix.
bool sketchglu_invert(const GLdouble *m, GLdouble *inverse) {
    GLdouble a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            a[row][col] = m[4 * col + row];
            a[row][4 + col] = row == col ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        if (a[pivot][col] == 0.0) return false;
        std::swap(a[pivot], a[col]);
        const GLdouble scale = 1.0 / a[col][col];
        for (GLdouble &v : a[col])
            v *= scale;
        for (int row = 0; row < 4; ++row) {
            const GLdouble factor = a[row][col];
            if (row == col || factor == 0.0) continue;
            for (int k = 0; k < 8; ++k)
                a[row][k] -= factor * a[col][k];
        }
    }
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            inverse[4 * col + row] = a[row][4 + col];
    return true;
}

void sketchglu_identity(GLdouble *m) {
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// A zero vector is left as it is.
void sketchglu_normalize(GLdouble v[3]) {
    const GLdouble length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0) return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

void sketchglu_cross(const GLdouble a[3], const GLdouble b[3], GLdouble out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

extern "C" {

// A degenerate view (no depth, no angle, no width) leaves the matrix as it was.
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const GLdouble half = fovy / 2.0 * kSketchGluPi / 180.0;
    const GLdouble depth = zFar - zNear;
    const GLdouble sine = std::sin(half);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const GLdouble cotangent = std::cos(half) / sine;
    SketchGluMatrix m;
    sketchglu_identity(m);
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / depth;
    m[11] = -1.0;
    m[14] = -2.0 * zNear * zFar / depth;
    m[15] = 0.0;
    glMultMatrixd(m);
}

void GLAPIENTRY gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX,
                          GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY,
                          GLdouble upZ) {
    GLdouble forward[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    const GLdouble upward[3] = {upX, upY, upZ};
    GLdouble side[3], up[3];
    sketchglu_normalize(forward);
    sketchglu_cross(forward, upward, side);
    sketchglu_normalize(side);
    sketchglu_cross(side, forward, up);
    SketchGluMatrix m;
    sketchglu_identity(m);
    for (int i = 0; i < 3; ++i) {
        m[4 * i] = side[i];
        m[4 * i + 1] = up[i];
        m[4 * i + 2] = -forward[i];
    }
    glMultMatrixd(m);
    glTranslated(-eyeX, -eyeY, -eyeZ);
}

void GLAPIENTRY gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    glOrtho(left, right, bottom, top, -1.0, 1.0);
}

GLint GLAPIENTRY gluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble *model,
                            const GLdouble *proj, const GLint *view, GLdouble *winX, GLdouble *winY,
                            GLdouble *winZ) {
    const GLdouble object[4] = {objX, objY, objZ, 1.0};
    GLdouble eye[4], clip[4];
    sketchglu_transform(model, object, eye);
    sketchglu_transform(proj, eye, clip);
    if (clip[3] == 0.0) return GL_FALSE;
    for (int i = 0; i < 3; ++i)
        clip[i] = clip[i] / clip[3] * 0.5 + 0.5;
    *winX = clip[0] * view[2] + view[0];
    *winY = clip[1] * view[3] + view[1];
    *winZ = clip[2];
    return GL_TRUE;
}

GLint GLAPIENTRY gluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble *model,
                              const GLdouble *proj, const GLint *view, GLdouble *objX,
                              GLdouble *objY, GLdouble *objZ) {
    SketchGluMatrix both, inverse;
    sketchglu_multiply(proj, model, both);
    if (!sketchglu_invert(both, inverse) || view[2] == 0 || view[3] == 0) return GL_FALSE;
    const GLdouble window[4] = {(winX - view[0]) / view[2] * 2.0 - 1.0,
                                (winY - view[1]) / view[3] * 2.0 - 1.0, winZ * 2.0 - 1.0, 1.0};
    GLdouble object[4];
    sketchglu_transform(inverse, window, object);
    if (object[3] == 0.0) return GL_FALSE;
    *objX = object[0] / object[3];
    *objY = object[1] / object[3];
    *objZ = object[2] / object[3];
    return GL_TRUE;
}

} // extern "C"
