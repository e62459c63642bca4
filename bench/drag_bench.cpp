// Drag benchmarks: one mouse-drag step of 1,000 selected boxes in an unlocked view (the boxes
// moved through the patcher's controller, the components following, and the visible area
// painted into an image), against painting the same area with the same selection and no move.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "vek.h"
#include "vek_jbox.h"

namespace {

// The view scrolled to the patcher's middle, every box selected.
struct SelectedCanvas : BenchCanvas {
    juce::Image image{juce::Image::ARGB, kVisibleWidth, kVisibleHeight, true};

    SelectedCanvas() : BenchCanvas(kVisibleWidth, kVisibleHeight, false) {
        component->scrollTo(1200, 300, false);
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&atoms[i], boxes[i]);
        component->getBoxSelection().selectFromAtoms(static_cast<t_atom_long>(atoms.size()),
                                                     atoms.data());
        paint(); // the toolkit's font list is made at the first text drawn
    }
    bool allSelected() const {
        return component->getBoxSelection().getNumSelected() == static_cast<int>(boxes.size());
    }
    void paint() {
        juce::Graphics g(image);
        component->paintEntireComponent(g, false);
    }
};

// The offset of drag step i from the press: the pointer wanders within 40 by 30 pixels.
juce::Point<double> drag_offset(int64_t i) {
    return {static_cast<double>(i % 41 - 20), static_cast<double>(i % 31 - 15)};
}

void BM_DragSelectedBoxes(benchmark::State &state) {
    SelectedCanvas canvas;
    if (!canvas.allSelected()) return state.SkipWithError("the boxes were not selected");
    canvas.component->beginMovingSelection(true);
    int64_t step = 0;
    for (auto _ : state) {
        const juce::Point<double> d = drag_offset(++step);
        canvas.component->moveBoxes(d.x, d.y);
        canvas.paint();
    }
    canvas.component->endMoving();
    t_rect r{};
    jbox_get_patching_rect(canvas.boxes.back(), &r);
    const juce::Rectangle<double> start = bench_canvas_boxrect(kCanvasBoxes - 1);
    const juce::Point<double> d = drag_offset(step);
    if (r.x != start.getX() + d.x || r.y != start.getY() + d.y)
        state.SkipWithError("the boxes did not follow the drag");
}
BENCHMARK(BM_DragSelectedBoxes)->Unit(benchmark::kMillisecond);

// The peer: the same view and selection, painted without moving.
void BM_DragSelectedBoxesPaintOnly(benchmark::State &state) {
    SelectedCanvas canvas;
    if (!canvas.allSelected()) return state.SkipWithError("the boxes were not selected");
    for (auto _ : state)
        canvas.paint();
}
BENCHMARK(BM_DragSelectedBoxesPaintOnly)->Unit(benchmark::kMillisecond);

} // namespace
