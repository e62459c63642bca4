// Canvas painting benchmarks: a patcher of 1,000 boxes (outline, background and a label each)
// and 1,000 cords painted through the patcher component into an image, beside the same
// rectangles, lines and texts drawn directly with the toolkit's graphics into the same image;
// and the paint of one visible area of the same patcher. Each paints once before it is timed: the
// first text drawn in a process finds its typeface (the installed fonts listed, the glyphs
// made), a cost of the start, not of a paint.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

#include "bench/bench_canvas.h"

namespace {

template <typename Paint> void paint_once(juce::Image &image, Paint paint) {
    juce::Graphics g(image);
    paint(g);
}

void BM_CanvasPaintWhole(benchmark::State &state) {
    BenchCanvas canvas(kCanvasWidth, kCanvasHeight, true);
    juce::Image image(juce::Image::ARGB, kCanvasWidth, kCanvasHeight, true);
    paint_once(image, [&](juce::Graphics &g) { canvas.component->paintEntireComponent(g, false); });
    for (auto _ : state) {
        juce::Graphics g(image);
        canvas.component->paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_CanvasPaintWhole)->Unit(benchmark::kMillisecond);

// The floor: each box's background, outline and label and each cord's line, drawn directly.
void BM_CanvasPaintWholeDirect(benchmark::State &state) {
    const std::vector<std::pair<int, int>> ends = bench_canvas_cords();
    juce::Image image(juce::Image::ARGB, kCanvasWidth, kCanvasHeight, true);
    const juce::Font font("Arial", 12.0f, juce::Font::plain);
    paint_once(image, [&](juce::Graphics &g) {
        g.setFont(font);
        g.drawSingleLineText("box 0", 4, 15);
    });
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        for (const auto &[from, to] : ends) {
            const juce::Rectangle<double> a = bench_canvas_boxrect(from),
                                          b = bench_canvas_boxrect(to);
            g.setColour(juce::Colours::black);
            g.drawLine(static_cast<float>(a.getX() + 4), static_cast<float>(a.getBottom()),
                       static_cast<float>(b.getX() + 4), static_cast<float>(b.getY()), 2.0f);
        }
        g.setFont(font);
        for (int i = 0; i < kCanvasBoxes; ++i) {
            const juce::Rectangle<float> r = bench_canvas_boxrect(i).toFloat();
            g.setColour(juce::Colours::white);
            g.fillRect(r);
            g.setColour(juce::Colours::blue);
            g.drawRect(r, 1.0f);
            g.setColour(juce::Colours::black);
            g.drawSingleLineText("box " + juce::String(static_cast<int>(r.getX())),
                                 static_cast<int>(r.getX()) + 4, static_cast<int>(r.getY()) + 15);
        }
    }
}
BENCHMARK(BM_CanvasPaintWholeDirect)->Unit(benchmark::kMillisecond);

// One window's worth of the patcher, scrolled to its middle.
void BM_CanvasPaintVisibleArea(benchmark::State &state) {
    BenchCanvas canvas(kVisibleWidth, kVisibleHeight, true);
    canvas.component->scrollTo(1200, 300, false);
    juce::Image image(juce::Image::ARGB, kVisibleWidth, kVisibleHeight, true);
    paint_once(image, [&](juce::Graphics &g) { canvas.component->paintEntireComponent(g, false); });
    for (auto _ : state) {
        juce::Graphics g(image);
        canvas.component->paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_CanvasPaintVisibleArea)->Unit(benchmark::kMillisecond);

} // namespace
