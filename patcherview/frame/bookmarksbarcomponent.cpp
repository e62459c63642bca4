// bookmarks bar: the bar's gradient, lighter while its window is inactive.
#include "patcherview/frame/bookmarksbarcomponent.h"

#include "graphics/lookandfeel.h"

BookmarksBarComponent::BookmarksBarComponent() {
    setSize(0, kHeight);
}

void BookmarksBarComponent::paint(juce::Graphics &g) {
    lookandfeel_fillbargradient(g, getWidth(), getHeight(), false,
                                lookandfeel_windowisactive(*this));
}
