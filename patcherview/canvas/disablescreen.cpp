// disable screen and drop-target marker: the screens a patcher component lays over the patcher.
#include "patcherview/canvas/disablescreen.h"

#include "patcherview/patchercomponent.h"

namespace {

// Lays a translucent grey sheet over a component and shows a blinking red square at a canvas
// point. The sheet listens to the component it covers and takes over its size; the square runs on
// its own timer, whose ticks change the opacity that the next paint reads. Both hook themselves up
// in the constructor and undo it in the destructor, so the covered component has to outlive its
// sheet.
constexpr float kScreenAlpha = 0.7f;
constexpr juce::uint8 kScreenGrey = 245;
constexpr double kAlphaStep = 0.1;
constexpr double kAlphaHigh = 0.7;
constexpr double kAlphaLow = 0.3;
constexpr float kOutlineCorner = 6.0f;
constexpr float kOutlineWidth = 4.0f;
constexpr float kCentreCorner = 2.0f;

} // namespace

PatcherComponentDisableScreen::PatcherComponentDisableScreen(juce::Component &component)
    : covered(component) {
    setBounds(covered.getLocalBounds());
    setInterceptsMouseClicks(true, true);
    setAlwaysOnTop(true);
    covered.addComponentListener(this);
}

PatcherComponentDisableScreen::~PatcherComponentDisableScreen() {
    covered.removeComponentListener(this);
}

void PatcherComponentDisableScreen::componentMovedOrResized(juce::Component &, bool, bool resized) {
    // The bounds are the covered component's local ones, which a plain move leaves as they are.
    if (resized) setBounds(covered.getLocalBounds());
}

void PatcherComponentDisableScreen::paint(juce::Graphics &g) {
    g.fillAll(juce::Colour(kScreenGrey, kScreenGrey, kScreenGrey, kScreenAlpha));
}

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent &owner, int atX, int atY)
    : ZoomableComponent(&owner.getZoomContext()), x(atX), y(atY) {
    startTimer(kTickMs);
}

PaletteTargetComponent::~PaletteTargetComponent() {
    stopTimer();
}

void PaletteTargetComponent::getCanvasBounds(double &cx, double &cy, double &width,
                                             double &height) {
    cx = x;
    cy = y;
    width = kSize;
    height = kSize;
}

void PaletteTargetComponent::timerCallback() {
    alpha += step;
    // The step turns only once a limit is passed; between the limits it keeps its direction.
    // Rising past 0.7, alpha can reach about 0.8 before it falls again.
    if (alpha > kAlphaHigh)
        step = -kAlphaStep;
    else if (alpha < kAlphaLow)
        step = kAlphaStep;
    repaint();
}

void PaletteTargetComponent::paint(juce::Graphics &g) {
    const int w = getWidth(), h = getHeight();
    g.setColour(juce::Colours::red.withAlpha(static_cast<float>(alpha)));
    // The 4 pixel stroke is centred on its path, so an inset of 2 keeps its outer half inside the
    // component.
    g.drawRoundedRectangle(2.0f, 2.0f, static_cast<float>(w - 4), static_cast<float>(h - 4),
                           kOutlineCorner, kOutlineWidth);
    g.fillRoundedRectangle(static_cast<float>(w / 2 - 3), static_cast<float>(h / 2 - 3), 6.0f, 6.0f,
                           kCentreCorner);
}
