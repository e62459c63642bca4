// drawtester.h: the box "jgraphics_tester", which exercises the drawing interface.
#pragma once

#include "vek.h"

// The thirty demonstration drawings, indexes 0 to 29, each called with the box's context and the
// size it draws in (1 x 1 when the box stretches a unit square over itself).
using t_drawtester_routine = void (*)(t_jgraphics *g, double w, double h);
constexpr int kDrawtesterRoutines = 30;
t_drawtester_routine drawtester_routine(int index);
// The routines that draw the image or the SVG drawing of the tester being painted.
t_drawtester_routine drawtester_image_routine();
t_drawtester_routine drawtester_svg_routine();
// The image and drawing that those two routines draw: the painting tester's, set only while its
// routine runs.
void drawtester_set_current(t_jsurface *image, t_jsvg *svg);
