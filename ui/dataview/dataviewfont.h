// dataviewfont.h: the fonts data view rows are drawn in. A family the system does not have gives
// way to the toolkit's default sans-serif: the toolkit would make a typeface without metrics for
// it, whose text sits on the bottom of its row and loses its underscores and descenders there.
#pragma once

#include <juce_graphics/juce_graphics.h>

// A font of the family (its default sans-serif when the family is empty or not installed), the
// height and the toolkit style flags.
juce::Font dataviewfont_make(const juce::String &family, float height, int style);
// True when the system has a family of that name.
bool dataviewfont_installed(const juce::String &family);
