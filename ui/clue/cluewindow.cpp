// clue window: a floating desktop window of two labels that shows what jclue_set was given.
#include "ui/clue/cluewindow.h"

#include <memory>

#include "runtime/host/nativecall.h"
#include "tools/clue.h"
#include "vek_oldstyle.h"

namespace {

const juce::Colour kBackground = juce::Colour::fromRGB(250, 255, 206);
const juce::Colour kAnnotation = juce::Colour::fromRGB(255, 227, 167);
constexpr int kHeadlineHeight = 18;
constexpr float kFontSize = 12.76f;

class ClueContent : public juce::Component {
  public:
    ClueContent() {
        headline_.setFont(juce::Font(kFontSize, juce::Font::bold));
        text_.setFont(juce::Font(kFontSize));
        text_.setJustificationType(juce::Justification::topLeft);
        for (juce::Label *label : {&headline_, &text_}) {
            label->setColour(juce::Label::textColourId, juce::Colours::black);
            addAndMakeVisible(label);
        }
    }
    void settexts(const char *headline, const char *text, bool highlight) {
        headline_.setText(juce::String::fromUTF8(headline), juce::dontSendNotification);
        text_.setText(juce::String::fromUTF8(text), juce::dontSendNotification);
        background_ = highlight ? kAnnotation : kBackground;
        repaint();
    }
    void paint(juce::Graphics &g) override { g.fillAll(background_); }
    void resized() override {
        headline_.setBounds(0, 0, getWidth(), kHeadlineHeight);
        text_.setBounds(0, headline_.getBottom() + 2, getWidth(), getHeight() - kHeadlineHeight);
    }
    juce::Label headline_, text_;

  private:
    juce::Colour background_ = kBackground;
};

class ClueWindow : public juce::DocumentWindow {
  public:
    ClueWindow() : juce::DocumentWindow("Clue", kBackground, juce::DocumentWindow::closeButton) {
        setUsingNativeTitleBar(true);
        setAlwaysOnTop(true);
        setResizable(true, false);
        setContentNonOwned(&content, false);
        setBounds(static_cast<int>(kClueRect[0]), static_cast<int>(kClueRect[1]),
                  static_cast<int>(kClueRect[2]), static_cast<int>(kClueRect[3]));
    }
    void closeButtonPressed() override { setVisible(false); }
    ClueContent content;
};

std::unique_ptr<ClueWindow> g_window;

ClueWindow &window() {
    if (!g_window) g_window = std::make_unique<ClueWindow>();
    return *g_window;
}

void display_show() {
    window().setVisible(true);
}

void display_settexts(const char *headline, const char *text, t_atom_long flag) {
    window().content.settexts(headline, text, flag != 0);
}

void display_forget() {
    g_window.reset();
}

const JClueDisplay kDisplay{display_show, display_settexts, display_forget};

void quit_clue(void *) {
    cluewindow_shutdown();
}

} // namespace

void cluewindow_install() {
    jclue_setdisplay(&kDisplay);
    quittask_install(as_method(quit_clue), nullptr);
}

juce::Component *cluewindow_window() {
    return g_window.get();
}

juce::String cluewindow_headline() {
    return g_window ? g_window->content.headline_.getText() : juce::String();
}

juce::String cluewindow_text() {
    return g_window ? g_window->content.text_.getText() : juce::String();
}

void cluewindow_shutdown() {
    quittask_remove(as_method(quit_clue));
    jclue_setdisplay(nullptr);
    g_window.reset();
}
