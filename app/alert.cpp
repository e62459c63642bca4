// alert dialog: the modal box of a message, its explanation and up to three buttons, the
// formatting entry points that fill it, and the hand-over of texts from other threads.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ouch.h"
#include "graphics/messageloop.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/text.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_systhread.h"

namespace {

// Each question or notice ends in advise_explain, which bounds the texts, leaves out the third
// button when asked to and passes them to show. An installed answer function comes first there,
// then the console when no message manager exists, then a JUCE window. Off the main thread,
// ouchstring parks its text under a lock and defers a low-priority call that shows it. The
// no-cancel flag and the last valid answer carry over from one call to the next.
constexpr size_t kButtonMax = 127;
constexpr size_t kTextMax = 511;
constexpr size_t kOuchRoom = 256;
constexpr size_t kWindAdviseRoom = 2052;
constexpr const char *kTitle = "Vek";

t_alertanswer g_answer = nullptr;
bool g_nocancel = false;
// Stays -1 until an alert gives 1, 2 or 3; a result outside that range returns this value again.
short g_lastresult = -1;

std::mutex g_pendinglock;
std::string g_pending;
bool g_haspending = false;

// vsnprintf ends the text within the room, so 256 bytes hold at most 255 characters; the resize
// then drops the unused zeros.
std::string formatted(size_t room, const char *fmt, va_list ap) {
    std::string text(room, '\0');
    std::vsnprintf(text.data(), room, fmt ? fmt : "", ap);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// Buttons count from 1: "Yes", "No" and an empty third give 2. The result is 1 even when no button
// has a text.
short last_button(const AlertTexts &texts) {
    for (short i = 3; i > 1; --i)
        if (!texts.buttons[i - 1].empty()) return i;
    return 1;
}

// Without a running toolkit the alert is a console line and the last button shown answers, so
// that a question about losing data is cancelled.
short console_answer(const AlertTexts &texts) {
    if (texts.explanation.empty())
        cpost("%s\n", texts.message.c_str());
    else
        cpost("%s: %s\n", texts.message.c_str(), texts.explanation.c_str());
    return last_button(texts);
}

short dialog_answer(const AlertTexts &texts) {
    juce::AlertWindow window(kTitle, juce::String::fromUTF8(texts.message.c_str()),
                             juce::MessageBoxIconType::WarningIcon);
    if (!texts.explanation.empty())
        window.addTextBlock(juce::String::fromUTF8(texts.explanation.c_str()));
    const int keys[3] = {juce::KeyPress::returnKey, 0, juce::KeyPress::escapeKey};
    // A missing button leaves a gap in the numbers: with only the first and third set, the results
    // are 1 and 3. Return goes to the first, Escape to the third.
    for (int i = 0; i < 3; ++i)
        if (!texts.buttons[i].empty())
            window.addButton(juce::String::fromUTF8(texts.buttons[i].c_str()), i + 1,
                             juce::KeyPress(keys[i]));
    return narrow_clamped<short>(messageloop_runmodal(window));
}

short show(const AlertTexts &texts) {
    if (g_answer) return g_answer(texts);
    if (!juce::MessageManager::getInstanceWithoutCreating()) return console_answer(texts);
    return dialog_answer(texts);
}

void *show_pending(void *) {
    std::string text;
    {
        std::lock_guard<std::mutex> guard(g_pendinglock);
        // The text is taken and the flag cleared before the modal box opens, so another thread can
        // queue the next text meanwhile without waiting for the lock.
        text.swap(g_pending);
        g_haspending = false;
    }
    advise_explain(text.c_str(), nullptr, "OK", nullptr, nullptr);
    return nullptr;
}

void ouch_fromthread(const std::string &text) {
    {
        std::lock_guard<std::mutex> guard(g_pendinglock);
        // One text waits at a time; others that arrive before show_pending takes it are dropped.
        if (g_haspending) return;
        g_pending = text;
        g_haspending = true;
    }
    defer_low(nullptr, as_method(show_pending), nullptr, 0, nullptr);
}

} // namespace

short advise_explain(const char *message, const char *explanation, const char *first,
                     const char *second, const char *third) {
    AlertTexts texts;
    texts.message = text_bounded(message, kTextMax);
    texts.explanation = text_bounded(explanation, kTextMax);
    texts.buttons[0] = text_bounded(first, kButtonMax);
    texts.buttons[1] = text_bounded(second, kButtonMax);
    texts.buttons[2] = g_nocancel ? std::string() : text_bounded(third, kButtonMax);
    // Cleared before the box runs, so wind_nocancel affects one alert only.
    g_nocancel = false;
    const short result = show(texts);
    if (result >= 1 && result <= 3) g_lastresult = result;
    return g_lastresult;
}

void ouchstring(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = formatted(kOuchRoom, fmt, ap);
    va_end(ap);
    if (!systhread_ismainthread())
        ouch_fromthread(text);
    else
        advise_explain(text.c_str(), nullptr, "OK", nullptr, nullptr);
}

short advise(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = formatted(kOuchRoom, fmt, ap);
    va_end(ap);
    return advise_explain(text.c_str(), nullptr, "Yes", "No", "Cancel");
}

short wind_advise(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = formatted(kWindAdviseRoom, fmt, ap);
    va_end(ap);
    return advise_explain(text.c_str(), nullptr, "Save", "Don't Save", "Cancel");
}

void wind_nocancel() {
    g_nocancel = true;
}

void alert_setanswer(t_alertanswer answer) {
    g_answer = answer;
}
