// system clipboard: text through the toolkit when the process is its program on a display, else
// in the process; the bitmap always in the process.
#include "graphics/jclipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>

#include "vek_systhread.h"

namespace {

struct ClipboardStore {
    std::string text; // the text last put or seen on the clipboard
    std::vector<unsigned char> bitmap;
};

ClipboardStore &store() {
    static auto *s = new ClipboardStore;
    return *s;
}

// The toolkit's clipboard needs its display connection, which it opens only as a program.
bool system_clipboard() {
    const char *display = std::getenv("DISPLAY");
    return juce::JUCEApplicationBase::isStandaloneApp() && display && display[0];
}

// Text another program put since our last copy replaces the bitmap we kept with ours.
void refresh(ClipboardStore &s) {
    if (!system_clipboard()) return;
    std::string now = juce::SystemClipboard::getTextFromClipboard().toStdString();
    if (now == s.text) return;
    s.text = std::move(now);
    s.bitmap.clear();
}

void put_text(ClipboardStore &s, std::string text) {
    s.text = std::move(text);
    s.bitmap.clear();
    if (system_clipboard())
        juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(s.text.c_str()));
}

bool reachable() {
    return systhread_ismainthread() != 0;
}

} // namespace

bool jclipboard_empty() {
    if (!reachable()) return false;
    put_text(store(), {});
    return true;
}

bool jclipboard_gettext(std::string *utf8) {
    if (!reachable() || !utf8) return false;
    refresh(store());
    *utf8 = store().text;
    return true;
}

bool jclipboard_settext(const std::string &utf8) {
    if (!reachable()) return false;
    put_text(store(), utf8);
    return true;
}

bool jclipboard_getbitmap(std::vector<unsigned char> *bytes) {
    if (!reachable() || !bytes) return false;
    refresh(store());
    *bytes = store().bitmap;
    return true;
}

bool jclipboard_setbitmap(std::vector<unsigned char> bytes) {
    if (!reachable()) return false;
    ClipboardStore &s = store();
    put_text(s, {});
    s.bitmap = std::move(bytes);
    return true;
}
