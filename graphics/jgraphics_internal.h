// jgraphics_internal.h: the records behind the drawing interface's opaque types, shared by the
// files of the graphics subsystem.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "vek_jfont.h"
#include "vek_jgraphics.h"

struct _jsurface {
    juce::Image image;
    int refcount = 1;
};

struct _jfont {
    int refcount = 1;
    juce::Font font;
};
