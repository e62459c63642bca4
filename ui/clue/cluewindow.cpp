// clue window: a floating desktop window of two labels that shows what jclue_set was given.
#include "ui/clue/cluewindow.h"

#include <memory>

#include "runtime/host/nativecall.h"
#include "tools/clue.h"
#include "ui/dataview/dataviewcomponent.h"
#include "ui/placement/windowplacement.h"
#include "vek_symbol.h"
#include "vek_oldstyle.h"

namespace {

// Puts the clue object's texts into a single floating window. cluewindow_install hands the clue
// object a table of four functions; the ones that show the window or set its texts go through
// window(), which makes the ClueWindow on first need, while the rectangle query answers without
// making one. Data view cells don't touch the window directly: their hooks call the clue object.
// The shared state is g_window, which display_forget and cluewindow_shutdown both empty, and
// without it the accessors return null or an empty string.
juce::Colour colour(t_atom_long which) {
    t_jrgba c = jclue_colour(which);
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}
constexpr int kHeadlineHeight = 18;
constexpr float kFontSize = 12.76f;

class ClueContent : public juce::Component {
  public:
    ClueContent() {
        headline_.setFont(juce::Font(kFontSize, juce::Font::bold));
        text_.setFont(juce::Font(kFontSize));
        text_.setJustificationType(juce::Justification::topLeft);
        for (juce::Label *label : {&headline_, &text_}) {
            addAndMakeVisible(label);
        }
    }
    // The colours are asked for again with each text, so the window keeps the answers it got here
    // until the next call.
    void settexts(const char *headline, const char *text, bool highlight) {
        headline_.setText(juce::String::fromUTF8(headline), juce::dontSendNotification);
        text_.setText(juce::String::fromUTF8(text), juce::dontSendNotification);
        background_ = colour(highlight ? CLUE_ANNOTATION : CLUE_BACKGROUND);
        for (juce::Label *label : {&headline_, &text_})
            label->setColour(juce::Label::textColourId, colour(CLUE_TEXT));
        // Needed for background_, which paint() uses behind both labels.
        repaint();
    }
    void paint(juce::Graphics &g) override { g.fillAll(background_); }
    void resized() override {
        headline_.setBounds(0, 0, getWidth(), kHeadlineHeight);
        text_.setBounds(0, headline_.getBottom() + 2, getWidth(), getHeight() - kHeadlineHeight);
    }
    juce::Label headline_, text_;

  private:
    juce::Colour background_ = colour(CLUE_BACKGROUND);
};

class ClueWindow : public juce::DocumentWindow {
  public:
    // Off the desktop until shown: a clue text may make the window, which must neither appear
    // nor take the keyboard focus from the window the user works in (the toolkit brings a
    // desktop window to the front, focused, when its frame changes).
    ClueWindow()
        : juce::DocumentWindow("Clue", colour(CLUE_BACKGROUND), juce::DocumentWindow::closeButton,
                               false) {
        setUsingNativeTitleBar(true);
        setAlwaysOnTop(true);
        setResizable(true, false);
        // The content is a member of the window, so it is passed as non-owned; otherwise it would
        // be deleted twice.
        setContentNonOwned(&content, false);
        double rect[4];
        jclue_getrect(rect);
        setBounds(windowplacement_fromdoubles(rect));
    }
    // Closing only hides the window. It stays in g_window with its texts, ready for the next
    // display_show, and its rectangle is taken before it is hidden.
    void closeButtonPressed() override {
        double rect[4];
        windowplacement_getrect(*this, rect);
        setVisible(false);
        jclue_windowhidden(rect);
    }
    ClueContent content;
};

std::unique_ptr<ClueWindow> g_window;

ClueWindow &window() {
    if (!g_window) g_window = std::make_unique<ClueWindow>();
    return *g_window;
}

void display_show() {
    ClueWindow &w = window();
    if (!w.isOnDesktop()) w.addToDesktop();
    // The placement is applied only when the window is hidden, so a second show leaves a visible
    // window where the user moved it.
    if (!w.isVisible()) windowplacement_open(w, w.getBounds());
    w.setVisible(true);
}

void display_settexts(const char *headline, const char *text, t_atom_long flag) {
    window().content.settexts(headline, text, flag != 0);
}

void display_forget() {
    g_window.reset();
}

bool display_getrect(double rect[4]) {
    // With no window, rect is left untouched and the caller must go by the result.
    if (!g_window) return false;
    windowplacement_getrect(*g_window, rect);
    return true;
}

const JClueDisplay kDisplay{display_show, display_settexts, display_forget, display_getrect};

// A data view cell's clue: looked up in the clue table, or shown as it is.
void dataview_clue(const char *headline, const char *text, bool lookup, bool colour) {
    // The colour flag counts only for direct text; a lookup passes just the two symbols. Null
    // strings become empty ones in both cases.
    if (lookup)
        jclue_showentry(gensym(headline ? headline : ""), gensym(text ? text : ""));
    else
        jclue_set(headline ? headline : "", colour ? 1 : 0, text ? text : "");
}

void dataview_clueclear() {
    jclue_clear();
}

void quit_clue(void *) {
    cluewindow_shutdown();
}

} // namespace

void cluewindow_install() {
    jclue_setdisplay(&kDisplay);
    dataviewcomponent_setcluehooks(dataview_clue, dataview_clueclear);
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
    // The display is disconnected before the window is freed, because a text arriving through the
    // table afterwards would make a new window in window().
    jclue_setdisplay(nullptr);
    dataviewcomponent_setcluehooks(nullptr, nullptr);
    g_window.reset();
}
