// pixels: counting the pixels of a snapshot that pass a colour test, for tests that read a
// component's look back from its image.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The pixels of r (clipped to the image) whose colour passes test.
inline int count_pixels(const juce::Image &image, juce::Rectangle<int> r,
                        bool (*test)(juce::Colour)) {
    int n = 0;
    r = r.getIntersection(image.getBounds());
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}
