// bookmarks bar: the bar's gradient, lighter while its window is inactive.
#include "patcherview/frame/bookmarksbarcomponent.h"

#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"

BookmarksBarComponent::BookmarksBarComponent() {
    setSize(0, kHeight);
}

void BookmarksBarComponent::paint(juce::Graphics &g) {
    if (dynamic_cast<VekLookAndFeel *>(&getLookAndFeel()) == nullptr) return;
    lookandfeel_fillbargradient(g, getWidth(), getHeight(), false,
                                lookandfeel_windowisactive(*this));
}
