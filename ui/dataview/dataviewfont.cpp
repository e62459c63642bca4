// data view fonts: families the system lacks replaced by the default sans-serif.
#include "ui/dataview/dataviewfont.h"

bool dataviewfont_installed(const juce::String &family) {
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families.contains(family);
}

juce::Font dataviewfont_make(const juce::String &family, float height, int style) {
    if (family.isEmpty() || !dataviewfont_installed(family)) return juce::Font(height, style);
    return juce::Font(family, height, style);
}
