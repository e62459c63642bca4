// window accelerators: the table of keys and commands the program windows look key presses up
// in after the focused component and its parents have declined them.
#include "ui/window/jwind_accel.h"

#include <unordered_map>

#include "ui/window/jwind_internal.h"
#include "ui/window/windowmenubar.h"

namespace {

constexpr int kModifierMask = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                              juce::ModifierKeys::altModifier;

// Letters are found whatever their case: the toolkit reports them in upper case.
uint64_t key_of(const juce::KeyPress &key) {
    int code = key.getKeyCode();
    if (code < 256)
        code = static_cast<int>(
            juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(code)));
    const auto mods = static_cast<uint32_t>(key.getModifiers().getRawFlags() & kModifierMask);
    return (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32) | mods;
}

std::unordered_map<uint64_t, t_atom_long> &table() {
    static std::unordered_map<uint64_t, t_atom_long> keys;
    return keys;
}

} // namespace

void jwind_setaccelerators(const std::vector<JwindAccelerator> &entries) {
    std::unordered_map<uint64_t, t_atom_long> keys;
    for (const JwindAccelerator &entry : entries)
        keys.emplace(key_of(entry.key), entry.command);
    table().swap(keys);
}

t_atom_long jwind_findaccelerator(const juce::KeyPress &key) {
    const auto found = table().find(key_of(key));
    return found == table().end() ? 0 : found->second;
}

bool jwind_keycommand(t_object *window, const juce::KeyPress &key) {
    const t_atom_long command = jwind_findaccelerator(key);
    if (!command) return false;
    windowmenubar_command(command, window);
    return true;
}

// The toolkit offers a key to the focused component and then to each parent; the window is
// the last of them, so a key reaches the table only when nothing inside used it.
bool VekTopLevelWindow::keyPressed(const juce::KeyPress &key) {
    return jwind_keycommand(&jwind->ob, key) || juce::DocumentWindow::keyPressed(key);
}
