// bench canvas: a patcher of 1,000 boxes (outline, background and a label each) and 1,000
// cords in rows of 40, shown by a patcher component through a stand-in view that passes the
// patcher's box and cord events on to the component as the patcher view does.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

#include "patcherview/patchercomponent.h"
#include "vek.h"

constexpr int kCanvasBoxes = 1000;
constexpr int kCanvasWidth = 3220, kCanvasHeight = 1020; // the whole patcher
constexpr int kVisibleWidth = 800, kVisibleHeight = 600;

// Where box i lies: 40 boxes of 60 by 20 to a row.
juce::Rectangle<double> bench_canvas_boxrect(int i);
// The boxes each cord joins: box i feeds the box below it; the first row also feeds its right
// neighbour.
std::vector<std::pair<int, int>> bench_canvas_cords();

// The patcher with its boxes and cords, shown by a patcher component of the size given in a
// view locked or not.
struct BenchCanvas {
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    std::vector<t_object *> boxes;
    std::unique_ptr<PatcherComponent> component;

    BenchCanvas(int width, int height, bool locked);
    ~BenchCanvas();
    BenchCanvas(const BenchCanvas &) = delete;
    BenchCanvas &operator=(const BenchCanvas &) = delete;
};
