// Drag benchmarks: one mouse-drag step of 1,000 selected boxes in an unlocked view (the boxes
// moved through the patcher's controller, the components following, and the visible area
// painted into an image), against painting the same area with the same selection and no move.
// Without a window the toolkit drops the image a box is buffered in whenever the box moves, so
// each step paints every visible box afresh: its peer drops every box's image before each paint
// too, so that the pair differs by the move alone; the windowed pair shows the component in a
// window of its own, where a moved box keeps its image, as in the program.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "bench/bench_canvas.h"
#include "bench/bench_windowed.h"
#include "patcherview/boxcomponent.h"
#include "vek.h"
#include "vek_jbox.h"

namespace {

// The view scrolled to the patcher's middle, every box selected, on the desktop when asked.
struct SelectedCanvas : BenchCanvas {
    juce::Image image{juce::Image::ARGB, kVisibleWidth, kVisibleHeight, true};

    explicit SelectedCanvas(bool windowed) : BenchCanvas(kVisibleWidth, kVisibleHeight, false) {
        if (windowed) {
            component->addToDesktop(juce::ComponentPeer::windowIsTemporary);
            component->setVisible(true);
        }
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

// A window needs a windowed start and a display; without, the benchmark says what it needs.
bool can_show(benchmark::State &state, bool windowed) {
    if (!windowed ||
        (bench_windowed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()))
        return true;
    state.SkipWithError("needs VEK_BENCH_WINDOWED=1 and a display (scripts/with-xvfb.sh)");
    return false;
}

// The offset of drag step i from the press: the pointer wanders within 40 by 30 pixels.
juce::Point<double> drag_offset(int64_t i) {
    return {static_cast<double>(i % 41 - 20), static_cast<double>(i % 31 - 15)};
}

void drag(benchmark::State &state, bool windowed) {
    if (!can_show(state, windowed)) return;
    SelectedCanvas canvas(windowed);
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

// The peer: the same view and selection, painted without moving; with `fresh`, every box's
// buffered image dropped before each paint, as a move without a window drops it.
void paint_only(benchmark::State &state, bool windowed, bool fresh = false) {
    if (!can_show(state, windowed)) return;
    SelectedCanvas canvas(windowed);
    if (!canvas.allSelected()) return state.SkipWithError("the boxes were not selected");
    for (auto _ : state) {
        if (fresh)
            for (BoxComponent *box : canvas.component->getBoxComponents())
                box->repaint();
        canvas.paint();
    }
}

void BM_DragSelectedBoxes(benchmark::State &state) {
    drag(state, false);
}
BENCHMARK(BM_DragSelectedBoxes)->Unit(benchmark::kMillisecond);

void BM_DragSelectedBoxesPaintOnly(benchmark::State &state) {
    paint_only(state, false);
}
BENCHMARK(BM_DragSelectedBoxesPaintOnly)->Unit(benchmark::kMillisecond);

void BM_DragSelectedBoxesPaintFresh(benchmark::State &state) {
    paint_only(state, false, true);
}
BENCHMARK(BM_DragSelectedBoxesPaintFresh)->Unit(benchmark::kMillisecond);

void BM_WindowedDragSelectedBoxes(benchmark::State &state) {
    drag(state, true);
}
BENCHMARK(BM_WindowedDragSelectedBoxes)->Unit(benchmark::kMillisecond);

void BM_WindowedDragSelectedBoxesPaintOnly(benchmark::State &state) {
    paint_only(state, true);
}
BENCHMARK(BM_WindowedDragSelectedBoxesPaintOnly)->Unit(benchmark::kMillisecond);

} // namespace
