// Drawing benchmarks into a 512 x 512 ARGB surface, each beside the same work done directly with
// the toolkit's graphics on an image of that size: filling a 12-point closed path, stroking a
// 20-segment path at width 3, laying out and drawing a 40-character line, and measuring that line
// wrapped at 120 pixels, as a box fits its width to its text.
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

#include "graphics/jgraphics_internal.h"
#include "vek.h"

namespace {

constexpr int kSize = 512;
constexpr int kFillPoints = 12;
constexpr int kStrokeSegments = 20;
constexpr double kStrokeWidth = 3.0;
constexpr const char *kLine = "The quick brown fox jumps over a lazy do"; // 40 characters
constexpr const char *kOtherLine = "Pack my box with five dozen liquor jugs!";
constexpr double kWrapWidth = 120.0;

// Point i of a star of n points about the centre of the surface.
void star_point(int i, int n, double &x, double &y) {
    const double a = 2.0 * juce::MathConstants<double>::pi * i / n;
    const double r = (i % 2) ? 120.0 : 230.0;
    x = kSize / 2.0 + r * std::cos(a);
    y = kSize / 2.0 + r * std::sin(a);
}

// Point i of a zigzag across the surface.
void zigzag_point(int i, double &x, double &y) {
    x = 10.0 + i * (kSize - 20.0) / kStrokeSegments;
    y = (i % 2) ? 100.0 : 400.0;
}

struct Surface {
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kSize, kSize);
    t_jgraphics *g = jgraphics_create(s);
    Surface() = default;
    ~Surface() {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(s);
    }
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;
};

void BM_FillPath(benchmark::State &state) {
    Surface surface;
    jgraphics_set_source_rgba(surface.g, 0.2, 0.4, 0.8, 1.0);
    for (auto _ : state) {
        double x, y;
        star_point(0, kFillPoints, x, y);
        jgraphics_move_to(surface.g, x, y);
        for (int i = 1; i < kFillPoints; i++) {
            star_point(i, kFillPoints, x, y);
            jgraphics_line_to(surface.g, x, y);
        }
        jgraphics_close_path(surface.g);
        jgraphics_fill(surface.g);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillPath);

void BM_FillPathToolkit(benchmark::State &state) {
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour::fromFloatRGBA(0.2f, 0.4f, 0.8f, 1.0f));
    for (auto _ : state) {
        juce::Path path;
        double x, y;
        star_point(0, kFillPoints, x, y);
        path.startNewSubPath(static_cast<float>(x), static_cast<float>(y));
        for (int i = 1; i < kFillPoints; i++) {
            star_point(i, kFillPoints, x, y);
            path.lineTo(static_cast<float>(x), static_cast<float>(y));
        }
        path.closeSubPath();
        g.fillPath(path);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillPathToolkit);

void BM_StrokePath(benchmark::State &state) {
    Surface surface;
    jgraphics_set_source_rgba(surface.g, 0.8, 0.1, 0.1, 1.0);
    jgraphics_set_line_width(surface.g, kStrokeWidth);
    for (auto _ : state) {
        double x, y;
        zigzag_point(0, x, y);
        jgraphics_move_to(surface.g, x, y);
        for (int i = 1; i <= kStrokeSegments; i++) {
            zigzag_point(i, x, y);
            jgraphics_line_to(surface.g, x, y);
        }
        jgraphics_stroke(surface.g);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrokePath);

void BM_StrokePathToolkit(benchmark::State &state) {
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour::fromFloatRGBA(0.8f, 0.1f, 0.1f, 1.0f));
    const juce::PathStrokeType type(static_cast<float>(kStrokeWidth));
    for (auto _ : state) {
        juce::Path path;
        double x, y;
        zigzag_point(0, x, y);
        path.startNewSubPath(static_cast<float>(x), static_cast<float>(y));
        for (int i = 1; i <= kStrokeSegments; i++) {
            zigzag_point(i, x, y);
            path.lineTo(static_cast<float>(x), static_cast<float>(y));
        }
        g.strokePath(path, type);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrokePathToolkit);

void BM_TextLine(benchmark::State &state) {
    Surface surface;
    t_jfont *font = jfont_create("Arial", 0, 0, 14);
    t_jtextlayout *layout = jtextlayout_create();
    const t_jrgba black = {0, 0, 0, 1};
    jtextlayout_settextcolor(layout, &black);
    for (auto _ : state) {
        jtextlayout_set(layout, kLine, font, 10, 200, 480, 30, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        JGRAPHICS_TEXTLAYOUT_NOWRAP);
        jtextlayout_draw(layout, surface.g);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLine);

void BM_TextLineToolkit(benchmark::State &state) {
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g(image);
    t_jfont *font = jfont_create("Arial", 0, 0, 14); // the same resolved face
    const juce::Font face = font->font;
    jfont_destroy(font);
    const juce::String text(kLine);
    const float baseline = std::round(200.0f + face.getAscent());
    for (auto _ : state) {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText(face, text, 10.0f, baseline, 480.0f, false);
        g.setColour(juce::Colours::black);
        glyphs.draw(g);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLineToolkit);

// The line measured wrapped at widths 2 apart (/1, one text, as a box trying widths for its text
// measures it), or alternately with another line each time (/0, every measure a new text).
void BM_TextWrappedMeasure(benchmark::State &state) {
    const bool sametext = state.range(0) != 0;
    t_jfont *font = jfont_create("Arial", 0, 0, 12);
    int i = 0;
    for (auto _ : state) {
        double width = 0, height = 0;
        t_atom_long lines = 0;
        const char *text = sametext || i % 2 == 0 ? kLine : kOtherLine;
        jfont_text_measuretext_wrapped(font, text, kWrapWidth + 2 * (i++ % 4), 0, &width, &height,
                                       &lines);
        benchmark::DoNotOptimize(lines);
    }
    jfont_destroy(font);
}
BENCHMARK(BM_TextWrappedMeasure)->Arg(0)->Arg(1);

// The same measure made by the toolkit: the text laid out justified in the width, its bounds and
// its lines counted.
void BM_TextWrappedMeasureToolkit(benchmark::State &state) {
    t_jfont *font = jfont_create("Arial", 0, 0, 12); // the same resolved face
    const juce::Font face = font->font;
    jfont_destroy(font);
    const juce::String line(kLine);
    const float baseline = std::round(face.getAscent());
    int i = 0;
    for (auto _ : state) {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText(face, line, 0.0f, baseline,
                                static_cast<float>(kWrapWidth + 2 * (i++ % 4)),
                                juce::Justification::left);
        const juce::Rectangle<float> box = glyphs.getBoundingBox(0, -1, false);
        int lines = 0;
        float last = -1e8f;
        for (const auto &glyph : glyphs) {
            if (glyph.getBaselineY() != last) lines++;
            last = glyph.getBaselineY();
        }
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_TextWrappedMeasureToolkit);

} // namespace
