// status bar: the clue text of an active window on the bar background, cut with an ellipsis.
#include "patcherview/frame/statusbarcomponent.h"

#include "graphics/lookandfeel.h"
#include "graphics/veklookandfeel.h"
#include "tools/clue.h"
#include "vek_object.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

constexpr int kInitialWidth = 1000;
constexpr int kMarginX = 6;
constexpr int kMarginY = 6; // the font is the bar's height less this

juce::Font system_font() {
    juce::Font font(static_cast<float>(StatusBarComponent::kHeight - kMarginY));
    const t_symbol *name = preferences_getsym("system_fontname");
    if (name && name->s_name[0]) font.setTypefaceName(juce::String::fromUTF8(name->s_name));
    return font;
}

// The clue listener holds the bar as its opaque "frame" and hands it each text.
t_object *as_key(StatusBarComponent *bar) {
    return reinterpret_cast<t_object *>(bar);
}

void show_clue(t_object *key, const char *text) {
    reinterpret_cast<StatusBarComponent *>(key)->setStatusText(juce::String::fromUTF8(text));
}

} // namespace

StatusBarComponent::StatusBarComponent() : font(system_font()) {
    jcluelistener_setstatushook(show_clue);
    clueListener = jcluelistener_new(as_key(this));
    setSize(kInitialWidth, kHeight);
}

StatusBarComponent::~StatusBarComponent() {
    if (clueListener) object_free(clueListener);
}

void StatusBarComponent::setStatusText(const juce::String &newText) {
    text = lookandfeel_windowisactive(*this) ? newText : juce::String();
    repaint();
}

void StatusBarComponent::paint(juce::Graphics &g) {
    if (!dynamic_cast<VekLookAndFeel *>(&getLookAndFeel())) return;
    lookandfeel_fillbarbackground(g, getWidth(), getHeight(), lookandfeel_windowisactive(*this));
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(text, kMarginX, 0, getWidth() - 2 * kMarginX, getHeight(),
               juce::Justification::centredLeft, true);
}

void StatusBarComponent::resized() {
    font.setHeight(static_cast<float>(getHeight() - kMarginY));
}
