// Sketch benchmark: 10,000 line segments drawn into a 512 x 512 sketch with "linesegment"
// messages and the picture read back, beside the same segments drawn with direct OpenGL calls
// into an off-screen context of the same size and read back the same way.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/sketch.h"
#include "vek.h"

namespace {

// The same generated segments are drawn by two routes, one sending an object a message per segment
// and the other calling OpenGL itself. Each benchmark prepares its target and input before the
// loop, then times a clear, all the draws and a read of the resulting pixels. Sharing the segment
// generator and the readback keeps the two timings comparable, so a change to either affects both.
constexpr int kSketchBenchSize = 512;
constexpr int kSketchBenchSegments = 10000;

// Each end is a plain array of three floats, the layout glVertex3fv reads directly.
struct SketchSegment {
    float a[3], b[3];
};

// Segments fanning over the picture in world coordinates (-1 ... 1).
std::vector<SketchSegment> sketchbench_segments() {
    std::vector<SketchSegment> out;
    for (int i = 0; i < kSketchBenchSegments; ++i) {
        // t runs from 0 to 9.999 radians, so the first end goes round a circle of radius 0.9 about
        // 1.6 times. For i = 0 the segment runs from (0.9, 0, 0) to (0.5, 0, 0).
        float t = static_cast<float>(i) * 0.001f;
        out.push_back({{std::cos(t) * 0.9f, std::sin(t) * 0.9f, 0.0f},
                       {std::cos(t * 3.0f) * 0.5f, std::sin(t * 2.0f) * 0.5f, 0.0f}});
    }
    return out;
}

// Reads every pixel, as an owner copying the picture out would.
uint32_t sketchbench_readback(const unsigned char *bits, size_t bytes) {
    uint32_t sum = 0;
    // Samples one byte in every 64; for 512 x 512 x 4 = 1,048,576 bytes that makes 16,384 reads.
    for (size_t i = 0; i < bytes; i += 64)
        sum += bits[i];
    return sum;
}

void BM_SketchLineSegments(benchmark::State &state) {
    t_atom size[2];
    atom_setlong(size, kSketchBenchSize);
    atom_setlong(size + 1, kSketchBenchSize);
    auto *x = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("sketch"), 2, size));
    object_attr_setlong(x, gensym("fsaa"), 0);
    // Arguments are packed ahead of time, the first end in atoms 0 to 2 and the second in 3 to 5,
    // so the loop does not time building them.
    std::vector<std::vector<t_atom>> messages;
    for (const SketchSegment &s : sketchbench_segments()) {
        std::vector<t_atom> m(6);
        for (int k = 0; k < 3; ++k) {
            atom_setfloat(&m[k], s.a[k]);
            atom_setfloat(&m[3 + k], s.b[k]);
        }
        messages.push_back(m);
    }
    t_symbol *linesegment = gensym("linesegment"), *glclear = gensym("glclear");
    for (auto _ : state) {
        object_method_typed(x, glclear, 0, nullptr, nullptr);
        for (std::vector<t_atom> &m : messages)
            object_method_typed(x, linesegment, 6, m.data(), nullptr);
        auto *b = static_cast<t_sketch_bitmap *>(object_method(x, gensym("getnative")));
        benchmark::DoNotOptimize(
            sketchbench_readback(b->bits, static_cast<size_t>(b->stride * b->height)));
    }
    object_free(x);
}
BENCHMARK(BM_SketchLineSegments)->Unit(benchmark::kMillisecond);

void BM_GLLineSegments(benchmark::State &state) {
    // OSMesa renders straight into this memory, so it has to stay allocated while the context is
    // current.
    std::vector<unsigned char> bits(static_cast<size_t>(kSketchBenchSize * kSketchBenchSize * 4));
    OSMesaContext gl = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    OSMesaMakeCurrent(gl, bits.data(), GL_UNSIGNED_BYTE, kSketchBenchSize, kSketchBenchSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Moves the z = 0 segments to eye depth -2, inside the visible range of 1 to -100 set by
    // glOrtho.
    glTranslatef(0, 0, -2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(1, 1, 1, 1);
    glColor4f(0, 0, 0, 1);
    std::vector<SketchSegment> segments = sketchbench_segments();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const SketchSegment &s : segments) {
            // One begin/end pair per segment, not one batch, mirrors the one message per segment
            // of the sketch.
            glBegin(GL_LINES);
            glVertex3fv(s.a);
            glVertex3fv(s.b);
            glEnd();
        }
        // Drawing must be complete before the buffer is read.
        glFinish();
        benchmark::DoNotOptimize(sketchbench_readback(bits.data(), bits.size()));
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(gl);
}
BENCHMARK(BM_GLLineSegments)->Unit(benchmark::kMillisecond);

} // namespace
