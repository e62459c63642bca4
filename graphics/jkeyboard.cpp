// keyboard: modifier bits, key codes and typed characters between the toolkit and the program.
// The toolkit's Linux key codes differ from the numbers the program's codes were first defined
// against, so the table maps the program's codes from the toolkit's own key constants.
#include "graphics/jkeyboard.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

#include "runtime/host/platform_keyboardstate.h"
#include "vek_jmouse.h"

namespace {

struct KeyCodePair {
    t_atom_long program;
    int toolkit;
};

constexpr t_atom_long kDeleteTowardToolkit = -50; // a second delete, never produced from a key

constexpr int kFunctionKeyCount = 16;
constexpr t_atom_long kFirstFunctionKey = -17;
constexpr t_atom_long kFirstKeypadDigit = -33;

// The toolkit's constants are defined in its Linux layer, so the table is built at first use.
using KeyTable = std::array<KeyCodePair, 54>;

KeyTable build_keytable() {
    using K = juce::KeyPress;
    KeyTable t{};
    std::size_t n = 0;
    auto add = [&](t_atom_long program, int toolkit) { t[n++] = {program, toolkit}; };
    add(-2, K::spaceKey);
    add(-3, K::escapeKey);
    add(-4, K::returnKey);
    add(-5, K::tabKey);
    add(-6, K::deleteKey);
    add(-7, K::backspaceKey);
    add(-8, K::insertKey);
    add(-9, K::upKey);
    add(-10, K::downKey);
    add(-11, K::leftKey);
    add(-12, K::rightKey);
    add(-13, K::pageUpKey);
    add(-14, K::pageDownKey);
    add(-15, K::homeKey);
    add(-16, K::endKey);
    const int functions[kFunctionKeyCount] = {
        K::F1Key, K::F2Key,  K::F3Key,  K::F4Key,  K::F5Key,  K::F6Key,  K::F7Key,  K::F8Key,
        K::F9Key, K::F10Key, K::F11Key, K::F12Key, K::F13Key, K::F14Key, K::F15Key, K::F16Key};
    for (int i = 0; i < kFunctionKeyCount; i++)
        add(kFirstFunctionKey - i, functions[i]);
    const int digits[10] = {K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3,
                            K::numberPad4, K::numberPad5, K::numberPad6, K::numberPad7,
                            K::numberPad8, K::numberPad9};
    for (int i = 0; i < 10; i++)
        add(kFirstKeypadDigit - i, digits[i]);
    add(-43, K::numberPadAdd);
    add(-44, K::numberPadSubtract);
    add(-45, K::numberPadMultiply);
    add(-46, K::numberPadDivide);
    add(-47, K::numberPadSeparator);
    add(-48, K::numberPadDecimalPoint);
    add(-49, K::numberPadEquals);
    add(kDeleteTowardToolkit, K::deleteKey);
    add(-51, K::playKey);
    add(-52, K::stopKey);
    add(-53, K::fastForwardKey); // next track
    add(-54, K::rewindKey);      // previous track
    return t;
}

const KeyTable &keytable() {
    static const KeyTable table = build_keytable();
    return table;
}

bool is_upper(t_atom_long c) {
    return c >= 'A' && c <= 'Z';
}
bool is_lower(t_atom_long c) {
    return c >= 'a' && c <= 'z';
}

// The control character Ctrl types with the key, or -1: letters and @ [ \ ] ^ _ give 0 to 31.
t_atom_long control_character(int keycode) {
    t_atom_long c = keycode;
    if (is_lower(c)) c -= 'a' - 'A';
    c -= 64;
    return c >= 0 && c <= 31 ? c : -1;
}

// The character a special key types before any Ctrl rule, or -1 for keys that type their text.
t_atom_long special_character(int keycode) {
    using K = juce::KeyPress;
    const std::pair<int, t_atom_long> specials[] = {
        {K::leftKey, 28}, {K::rightKey, 29},  {K::upKey, 30},
        {K::downKey, 31}, {K::pageUpKey, 11}, {K::pageDownKey, 12},
        {K::homeKey, 1},  {K::endKey, 4},     {K::deleteKey, 127}};
    for (const auto &[key, c] : specials)
        if (key == keycode) return c;
    const int functions[] = {K::F1Key, K::F2Key, K::F3Key, K::F4Key,  K::F5Key,  K::F6Key,
                             K::F7Key, K::F8Key, K::F9Key, K::F10Key, K::F11Key, K::F12Key};
    for (int key : functions)
        if (key == keycode) return 16;
    return -1;
}

} // namespace

juce::ModifierKeys jkeyboard_withcapslock(const juce::ModifierKeys &mods) {
    int flags = mods.getRawFlags() & ~kToolkitCapsLockFlag;
    if (keyboardstate_now().capslock) flags |= kToolkitCapsLockFlag;
    return juce::ModifierKeys(flags);
}

t_atom_long jkeyboard_convertmodifiers(const juce::ModifierKeys &mods, t_atom_long repeat) {
    using M = juce::ModifierKeys;
    const struct {
        int toolkit;
        t_atom_long program;
    } bits[] = {{M::ctrlModifier, kModCommand | kModControl},
                {M::shiftModifier, kModShift},
                {M::altModifier, kModAlt},
                {M::leftButtonModifier, kModLeftButton},
                {M::rightButtonModifier, kModRightButton | kModPopup},
                {M::middleButtonModifier, kModMiddleButton},
                {kToolkitCapsLockFlag, kModCapsLock}};
    const int flags = mods.getRawFlags();
    t_atom_long result = 0;
    for (const auto &bit : bits)
        if (flags & bit.toolkit) result |= bit.program;
    return repeat ? result | kModRepeat : result;
}

// The keys come from the X server, the buttons from the toolkit's events (its own query of the
// buttons is a round trip on its display connection, which reads ahead the events waiting there).
t_atom_long jkeyboard_getmodifiers() {
    using M = juce::ModifierKeys;
    const KeyboardState keys = keyboardstate_now();
    int flags = M::currentModifiers.withOnlyMouseButtons().getRawFlags();
    if (keys.shift) flags |= M::shiftModifier;
    if (keys.control) flags |= M::ctrlModifier;
    if (keys.alt) flags |= M::altModifier;
    if (keys.capslock) flags |= kToolkitCapsLockFlag;
    return jkeyboard_convertmodifiers(M(flags), 0);
}

t_atom_long jkeyboard_getcurrentmodifiers() {
    return jkeyboard_convertmodifiers(jkeyboard_withcapslock(juce::ModifierKeys::currentModifiers),
                                      0);
}

t_atom_long jkeyboard_translatekeycode(t_atom_long code) {
    if (is_upper(code)) return code + ('a' - 'A');
    if (is_lower(code)) return code;
    for (const KeyCodePair &pair : keytable())
        if (pair.toolkit == code && pair.program != kDeleteTowardToolkit) return pair.program;
    return code;
}

t_atom_long jkeyboard_keycode_tojuce(t_atom_long code) {
    if (is_upper(code) || is_lower(code)) return code;
    for (const KeyCodePair &pair : keytable())
        if (pair.program == code) return pair.toolkit;
    return code;
}

t_atom_long jkeyboard_keypress_tochar(const juce::KeyPress &key) {
    const int keycode = key.getKeyCode();
    t_atom_long c = special_character(keycode);
    if (c < 0) c = static_cast<t_atom_long>(static_cast<uint16_t>(key.getTextCharacter()));
    const juce::ModifierKeys mods = key.getModifiers();
    if (mods.isCtrlDown() && !mods.isAltDown()) {
        const t_atom_long control = control_character(keycode);
        if (control >= 0) return control;
    }
    return c;
}
