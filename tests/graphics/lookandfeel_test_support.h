// lookandfeel_test_support.h: a white image to paint look-and-feel drawing into and colour
// comparisons that allow the few units of gradient and blending rounding.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// An opaque white image of the given size and a context on it.
struct Paper {
    juce::Image image;
    juce::Graphics g;
    Paper(int width, int height) : image(juce::Image::ARGB, width, height, true), g(image) {
        g.fillAll(juce::Colours::white);
    }
    juce::Colour at(int x, int y) const { return image.getPixelAt(x, y); }
};

// Colour c painted over opaque white.
inline juce::Colour on_white(juce::Colour c) {
    return juce::Colours::white.overlaidWith(c);
}

inline ::testing::AssertionResult colour_near(juce::Colour actual, juce::Colour expected,
                                              int tolerance = 2) {
    const int d = std::max({std::abs(actual.getRed() - expected.getRed()),
                            std::abs(actual.getGreen() - expected.getGreen()),
                            std::abs(actual.getBlue() - expected.getBlue()),
                            std::abs(actual.getAlpha() - expected.getAlpha())});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.toDisplayString(true).toStdString() << " is not near "
           << expected.toDisplayString(true).toStdString();
}

inline juce::Colour grey_level(int level) {
    const auto v = static_cast<juce::uint8>(level);
    return juce::Colour(v, v, v);
}
