// Tests of the sketches' OpenGL loaded at first use and of the GLU calls done over it: the
// matrices each call builds, read back from Mesa, mean what the call says, and the conversions
// between world and window undo each other.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>

#include <array>
#include <cmath>
#include <vector>

#include "graphics/sketchgl.h"

namespace {

constexpr int kGluSize = 16;
constexpr double kGluPi = 3.14159265358979323846;
constexpr GLint kGluView[4] = {10, 20, 200, 100};
constexpr double kGluClose = 1e-5; // Mesa keeps its matrices in single precision

using Vec = std::array<double, 3>;
using Matrix = std::array<GLdouble, 16>;

class SketchGluTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gl = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
        ASSERT_NE(gl, nullptr) << "Mesa's off-screen renderer did not load";
        ASSERT_TRUE(OSMesaMakeCurrent(gl, bits.data(), GL_UNSIGNED_BYTE, kGluSize, kGluSize));
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
    }

    void TearDown() override {
        if (!gl) return;
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(gl);
    }

    static Matrix current(GLenum which) {
        Matrix m{};
        glGetDoublev(which, m.data());
        return m;
    }

    // The point through the modelview matrix (w stays 1 for the rigid matrices of gluLookAt).
    static Vec eyeOf(const Vec &p) {
        const Matrix m = current(GL_MODELVIEW_MATRIX);
        Vec out{};
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        return out;
    }

    static Vec project(const Vec &p) {
        Vec w{};
        EXPECT_EQ(gluProject(p[0], p[1], p[2], current(GL_MODELVIEW_MATRIX).data(),
                             current(GL_PROJECTION_MATRIX).data(), kGluView, &w[0], &w[1], &w[2]),
                  GL_TRUE);
        return w;
    }

    OSMesaContext gl = nullptr;
    std::vector<unsigned char> bits = std::vector<unsigned char>(kGluSize * kGluSize * 4);
};

void expect_near(const Vec &got, const Vec &want, const char *what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], kGluClose) << what << ", coordinate " << i;
}

TEST_F(SketchGluTest, TheFirstCallLoadsTheLibrary) {
    EXPECT_TRUE(sketchgl_isloaded());
}

// The eye goes to the origin, the centre onto the negative z axis at its distance, and the up
// direction towards positive y.
TEST_F(SketchGluTest, LookAtPutsTheEyeAtTheOriginFacingTheCentre) {
    struct Case {
        const char *what;
        Vec eye, centre, up;
    };
    const Case cases[] = {
        {"straight back", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
        {"off every axis", {1, 2, 3}, {-1, 0.5, -2}, {0, 1, 0}},
        {"from the side, z up", {-4, 0, 0}, {0, 0, 0}, {0, 0, 1}},
        {"a slanted up", {0, 0, 2}, {0, 0, 0}, {1, 1, 0}},
    };
    for (const Case &c : cases) {
        glLoadIdentity();
        gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0],
                  c.up[1], c.up[2]);
        const double distance =
            std::hypot(c.centre[0] - c.eye[0], c.centre[1] - c.eye[1], c.centre[2] - c.eye[2]);
        expect_near(eyeOf(c.eye), {0, 0, 0}, c.what);
        expect_near(eyeOf(c.centre), {0, 0, -distance}, c.what);
        const Vec above = eyeOf({c.eye[0] + c.up[0], c.eye[1] + c.up[1], c.eye[2] + c.up[2]});
        EXPECT_GT(above[1], 0.0) << c.what;
        EXPECT_NEAR(above[0], 0.0, kGluClose) << c.what;
    }
}

// The near plane lies at window depth 0 and the far one at 1; the edge of the field of view at
// the edge of the viewport, widened by the aspect.
TEST_F(SketchGluTest, PerspectiveMapsTheFieldOfViewOntoTheViewport) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(60, 2, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    const double half = std::tan(30 * kGluPi / 180);
    expect_near(project({0, 0, -1}), {110, 70, 0}, "near centre");
    expect_near(project({0, 0, -10}), {110, 70, 1}, "far centre");
    expect_near(project({2 * half * 4, half * 4, -4}), {210, 120, project({0, 0, -4})[2]},
                "corner of the field");
}

TEST_F(SketchGluTest, ADegeneratePerspectiveLeavesTheMatrix) {
    glMatrixMode(GL_PROJECTION);
    const Matrix before = current(GL_PROJECTION_MATRIX);
    gluPerspective(60, 0, 1, 10);
    gluPerspective(0, 1, 1, 10);
    gluPerspective(60, 1, 5, 5);
    EXPECT_EQ(current(GL_PROJECTION_MATRIX), before);
}

TEST_F(SketchGluTest, Ortho2DMapsTheRectangleOntoTheViewport) {
    glMatrixMode(GL_PROJECTION);
    gluOrtho2D(0, 2, 0, 4);
    expect_near(project({1, 2, 0}), {110, 70, 0.5}, "centre");
    expect_near(project({0, 0, 0}), {10, 20, 0.5}, "corner");
}

TEST_F(SketchGluTest, UnProjectUndoesProject) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45, 1.5, 0.5, 50);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(3, 2, 6, 0, 0, 0, 0, 1, 0);
    const Matrix model = current(GL_MODELVIEW_MATRIX), proj = current(GL_PROJECTION_MATRIX);
    for (const Vec &p : {Vec{0, 0, 0}, Vec{1, -2, 0.5}, Vec{-3, 1, -4}, Vec{0.25, 0.5, 2}}) {
        const Vec w = project(p);
        Vec back{};
        ASSERT_EQ(gluUnProject(w[0], w[1], w[2], model.data(), proj.data(), kGluView, &back[0],
                               &back[1], &back[2]),
                  GL_TRUE);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], p[i], 1e-4) << "coordinate " << i;
    }
}

TEST_F(SketchGluTest, ConversionsThatCannotBeMadeAnswerFalse) {
    const Matrix identity = current(GL_MODELVIEW_MATRIX);
    Matrix flat = identity;
    flat[10] = 0; // z is lost: no inverse
    Matrix nowhere{};
    GLdouble x = 0, y = 0, z = 0;
    EXPECT_EQ(gluUnProject(5, 5, 0.5, identity.data(), flat.data(), kGluView, &x, &y, &z),
              GL_FALSE);
    EXPECT_EQ(gluProject(1, 2, 3, identity.data(), nowhere.data(), kGluView, &x, &y, &z), GL_FALSE);
}

} // namespace
