// message bar: a title and message on a yellow gradient, and a close button whose click counts
// only when the mouse comes up over it.
#include "ui/messagebar/messagebarcomponent.h"

#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Draws a strip with a title, a message and a close button, and reports clicks on it to listeners.
// setMessage drives the height, so an empty message folds the bar away. The square at the right
// end, as wide as the bar is high, belongs to the close button: a press there sets two flags,
// dragging updates one of them, and release decides whether the close counts. A press further left
// is reported at once. Painting reads the same flags to show the button pressed in.
constexpr float kFontHeight = 14.0f;
constexpr int kTextLeft = 10;
constexpr int kTextGap = 16;      // after the colon, or before a message without title
constexpr int kMessageRight = 22; // room left of the close button
constexpr int kColonWidth = 100;
constexpr float kCloseSize = 12.0f;
const juce::Colour kTop(255, 242, 182);
const juce::Colour kBottom(250, 231, 147);
const juce::Colour kCloseFill(0xff808080);
const juce::Colour kBottomLine(182, 186, 192);

juce::Font system_font() {
    const t_symbol *name = preferences_getsym("system_fontname");
    juce::Font font(kFontHeight);
    // A missing or empty preference leaves JUCE's default typeface at the same height.
    if (name && name->s_name[0]) font.setTypefaceName(juce::String::fromUTF8(name->s_name));
    return font;
}

} // namespace

MessageBarComponent::MessageBarComponent() : font(system_font()) {
    setSize(0, 0);
}

void MessageBarComponent::addListener(MessageBarComponentListener *listener) {
    listeners.addIfNotAlreadyThere(listener);
}

void MessageBarComponent::removeListener(MessageBarComponentListener *listener) {
    listeners.removeAllInstancesOf(listener);
}

void MessageBarComponent::setMessage(const juce::String &newTitle, const juce::String &newMessage) {
    title = newTitle;
    message = newMessage;
    // Resizes only when the height really has to change, and keeps the width, which is the
    // parent's business.
    if (message.isNotEmpty() && getHeight() != kBarHeight)
        setSize(getWidth(), kBarHeight);
    else if (message.isEmpty() && getHeight() > 0)
        setSize(getWidth(), 0);
    // Needed even after no resize: a new text in an already open bar changes nothing but the
    // picture.
    repaint();
}

bool MessageBarComponent::inCloseSquare(juce::Point<int> p) const {
    const int h = getHeight();
    const int w = getWidth();
    // In a bar 400 wide and 26 high the square covers x from 374 to 399.
    return p.y >= 0 && p.y < h && p.x >= w - h && p.x < w;
}

// Last added first; a listener may remove itself, or another, while it is called.
void MessageBarComponent::callListeners(
    void (MessageBarComponentListener::*call)(MessageBarComponent &)) {
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size()) (listeners.getUnchecked(i)->*call)(*this);
}

void MessageBarComponent::mouseDown(const juce::MouseEvent &e) {
    // The same left edge as in inCloseSquare, so a press to the right of it starts on the button.
    if (e.x < getWidth() - getHeight()) {
        callListeners(&MessageBarComponentListener::messageBarClicked);
        return;
    }
    pressed = true;
    overClose = true;
    repaint();
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent &e) {
    if (!pressed) return;
    const bool over = inCloseSquare(e.getPosition());
    // Repaints only when the mouse crosses the square's edge, not on each move.
    if (over == overClose) return;
    overClose = over;
    repaint();
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &) {
    if (!pressed) return;
    // The result is kept and the flags are cleared before listeners are called, so they find the
    // button already released.
    const bool close = overClose;
    pressed = false;
    overClose = false;
    repaint();
    if (close) callListeners(&MessageBarComponentListener::messageBarCloseClicked);
}

// The title in bold and a colon; answers where the message starts.
int MessageBarComponent::paintTitle(juce::Graphics &g) {
    // Without a title the message starts at 16 and no colon is drawn.
    if (title.isEmpty()) return kTextGap;
    const int w = getWidth();
    const int h = getHeight();
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(title, kTextLeft, 0, w - h, h, juce::Justification::centredLeft, true);
    const int titleWidth = bold.getStringWidth(title);
    g.setFont(font);
    g.drawText(":", kTextLeft + titleWidth, 0, kColonWidth, h, juce::Justification::centredLeft,
               false);
    // The gap counts from the title's width, without its left margin of 10. A title 50 wide and a
    // colon 4 wide end at 64, and the message starts at 70, 6 further on.
    return titleWidth + font.getStringWidth(":") + kTextGap;
}

void MessageBarComponent::paintCloseButton(juce::Graphics &g) {
    // At 400 by 26, cy is 13 - 6 = 7 and cx is 400 - 7 - 12 = 381, which leaves 7 pixels above,
    // below and to the right of the 12-pixel circle. Pressed in, it moves one pixel right and
    // down.
    int cy = getHeight() / 2 - 6;
    int cx = getWidth() - cy - 12;
    if (isClosePressedIn()) ++cx, ++cy;
    const float x = static_cast<float>(cx);
    const float y = static_cast<float>(cy);
    g.setColour(kCloseFill);
    g.fillEllipse(x, y, kCloseSize, kCloseSize);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.drawLine(x + 3, y + 3, x + 9, y + 9, 1.5f);
    g.drawLine(x + 3, y + 9, x + 9, y + 3, 1.5f);
}

void MessageBarComponent::paint(juce::Graphics &g) {
    const int w = getWidth();
    const int h = getHeight();
    g.setGradientFill(juce::ColourGradient(kTop, 0, 0, kBottom, 0, static_cast<float>(h), false));
    g.fillAll();
    g.setColour(juce::Colours::black);
    const int x0 = paintTitle(g);
    g.setColour(juce::Colours::black);
    // Set here as well because paintTitle returns before choosing a font when there is no title.
    g.setFont(font);
    // The text ends 22 short of the right edge, at 378 in a bar 400 wide, just before the circle
    // at 381; a longer message is cut with an ellipsis and can be read in the tooltip.
    g.drawText(message, x0, 0, w - x0 - kMessageRight, h, juce::Justification::centredLeft, true);
    paintCloseButton(g);
    g.setColour(kBottomLine);
    // Drawn last, over the gradient that fills the whole bar.
    g.fillRect(0, h - 1, w, 1);
}
