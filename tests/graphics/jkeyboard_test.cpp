// Key codes, typed characters, modifier bits and command ids: pure translations, no display.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jcommandid.h"
#include "graphics/jkeyboard.h"
#include "vek_symbol.h"

namespace {

using K = juce::KeyPress;
using M = juce::ModifierKeys;

// One key in both numberings; the name is used in failure messages alone.
struct KeyCase {
    const char *name;
    int toolkit;
    t_atom_long program;
};

// Every special key of the program's table, with the toolkit constant it stands for.
const KeyCase kSpecialKeys[] = {
    {"space", K::spaceKey, -2},
    {"escape", K::escapeKey, -3},
    {"return", K::returnKey, -4},
    {"tab", K::tabKey, -5},
    {"delete", K::deleteKey, -6},
    {"backspace", K::backspaceKey, -7},
    {"insert", K::insertKey, -8},
    {"up", K::upKey, -9},
    {"down", K::downKey, -10},
    {"left", K::leftKey, -11},
    {"right", K::rightKey, -12},
    {"page up", K::pageUpKey, -13},
    {"page down", K::pageDownKey, -14},
    {"home", K::homeKey, -15},
    {"end", K::endKey, -16},
    {"F1", K::F1Key, -17},
    {"F2", K::F2Key, -18},
    {"F12", K::F12Key, -28},
    {"F16", K::F16Key, -32},
    {"keypad 0", K::numberPad0, -33},
    {"keypad 5", K::numberPad5, -38},
    {"keypad 9", K::numberPad9, -42},
    {"keypad +", K::numberPadAdd, -43},
    {"keypad -", K::numberPadSubtract, -44},
    {"keypad *", K::numberPadMultiply, -45},
    {"keypad /", K::numberPadDivide, -46},
    {"keypad separator", K::numberPadSeparator, -47},
    {"keypad point", K::numberPadDecimalPoint, -48},
    {"keypad equals", K::numberPadEquals, -49},
    {"play/pause", K::playKey, -51},
    {"stop", K::stopKey, -52},
    {"next track", K::fastForwardKey, -53},
    {"previous track", K::rewindKey, -54},
};

// Program codes are negative and run in sequence within a group, so the table samples some: F1 is
// -17 and F12 eleven further at -28, keypad 0 is -33 and keypad 9 is -42.
TEST(JKeyboardTest, SpecialKeysTranslateBothWays) {
    for (const KeyCase &c : kSpecialKeys) {
        EXPECT_EQ(jkeyboard_translatekeycode(c.toolkit), c.program) << c.name;
        EXPECT_EQ(jkeyboard_keycode_tojuce(c.program), c.toolkit) << c.name;
    }
}

TEST(JKeyboardTest, PrintableKeysAndLetters) {
    // The two directions differ for capitals: translating gives 'q' for 'Q', while the way to the
    // toolkit leaves 'Q' as it is. Digits, signs and the accented letter 0x00e9 pass unchanged
    // both ways.
    const struct {
        t_atom_long in;
        t_atom_long translated;
        t_atom_long tojuce;
    } cases[] = {
        {'Q', 'q', 'Q'}, {'q', 'q', 'q'}, {'A', 'a', 'A'}, {'z', 'z', 'z'},
        {'5', 53, '5'},  {',', ',', ','}, {'@', '@', '@'}, {0x00e9, 0x00e9, 0x00e9},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jkeyboard_translatekeycode(c.in), c.translated) << c.in;
        EXPECT_EQ(jkeyboard_keycode_tojuce(c.in), c.tojuce) << c.in;
    }
}

TEST(JKeyboardTest, BothDeleteCodesReachTheToolkitAndOnlyTheFirstComesBack) {
    EXPECT_EQ(jkeyboard_keycode_tojuce(-6), K::deleteKey);
    // -50 is a second code for delete, so a round trip turns it into -6.
    EXPECT_EQ(jkeyboard_keycode_tojuce(-50), K::deleteKey);
    EXPECT_EQ(jkeyboard_translatekeycode(K::deleteKey), -6);
    // -1 and -55 lie just outside the codes of the table, and a code with no entry comes back
    // unchanged.
    EXPECT_EQ(jkeyboard_keycode_tojuce(-1), -1);
    EXPECT_EQ(jkeyboard_keycode_tojuce(-55), -55);
}

TEST(JKeyboardTest, TypedCharacters) {
    // With Ctrl, characters from '@' to '_' become control characters by subtracting 64: '[' is 91
    // and gives 27, '_' is 95 and gives 31. '1' lies outside that range and stays. F1 and F12 both
    // give 16, but F13 keeps its own character, and 0x1f600 loses all above its low 16 bits.
    const struct {
        const char *name;
        K key;
        t_atom_long typed;
    } cases[] = {
        {"Ctrl+C", K('c', M(M::ctrlModifier), 3), 3},
        {"Ctrl+Shift+C", K('C', M(M::ctrlModifier | M::shiftModifier), 3), 3},
        {"Ctrl+Alt+C", K('c', M(M::ctrlModifier | M::altModifier), 0x00a9), 0x00a9},
        {"Ctrl+@", K('@', M(M::ctrlModifier), '@'), 0},
        {"Ctrl+[", K('[', M(M::ctrlModifier), '['), 27},
        {"Ctrl+_", K('_', M(M::ctrlModifier), '_'), 31},
        {"Ctrl+1", K('1', M(M::ctrlModifier), '1'), '1'},
        {"F12", K(K::F12Key, M(), 0), 16},
        {"F1", K(K::F1Key, M(), 0), 16},
        {"F13", K(K::F13Key, M(), 0x41), 0x41},
        {"left", K(K::leftKey, M(), 0), 28},
        {"right", K(K::rightKey, M(), 0), 29},
        {"up", K(K::upKey, M(), 0), 30},
        {"down", K(K::downKey, M(), 0), 31},
        {"page up", K(K::pageUpKey, M(), 0), 11},
        {"page down", K(K::pageDownKey, M(), 0), 12},
        {"home", K(K::homeKey, M(), 0), 1},
        {"end", K(K::endKey, M(), 0), 4},
        {"delete", K(K::deleteKey, M(), 0), 127},
        {"x", K('x', M(), 'x'), 'x'},
        {"wide character kept to 16 bits", K('x', M(), 0x1f600), 0xf600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jkeyboard_keypress_tochar(c.key), c.typed) << c.name;
}

TEST(JKeyboardTest, ModifierBits) {
    // Ctrl sets two bits, 1 + 4 = 5, and the right button two more, 32 + 128 = 160, which together
    // make 165. Any nonzero repeat adds 512 once, so 165 becomes 677 and a repeat of 7 alone gives
    // 512. With every toolkit flag set, the nine known bits come through and nothing else.
    const struct {
        const char *name;
        int toolkit;
        t_atom_long repeat;
        t_atom_long program;
    } cases[] = {
        {"none", 0, 0, 0},
        {"shift", M::shiftModifier, 0, 2},
        {"ctrl", M::ctrlModifier, 0, 5},
        {"alt", M::altModifier, 0, 8},
        {"left", M::leftButtonModifier, 0, 16},
        {"right", M::rightButtonModifier, 0, 160},
        {"middle", M::middleButtonModifier, 0, 64},
        {"caps lock", kToolkitCapsLockFlag, 0, 256},
        {"ctrl with the right button", M::ctrlModifier | M::rightButtonModifier, 0, 165},
        {"ctrl with the right button, repeating", M::ctrlModifier | M::rightButtonModifier, 1, 677},
        {"repeat alone", 0, 7, 512},
        {"no other toolkit flag passes", ~0, 0, 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 256},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jkeyboard_convertmodifiers(M(c.toolkit), c.repeat), c.program) << c.name;
}

TEST(JKeyboardTest, StandardCommandIds) {
    // Names must match exactly: "Cut" with a capital gives 0, as does "delete", which has no id
    // here. 0 therefore means that there is no standard command.
    const struct {
        const char *name;
        t_atom_long id;
    } cases[] = {{"cut", 4099},       {"copy", 4100}, {"paste", 4101},
                 {"selectall", 4102}, {"undo", 4104}, {"redo", 4105},
                 {"delete", 0},       {"Cut", 0},     {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(jcommand_standardcommandid(gensym(c.name)), c.id) << c.name;
    // A null symbol is answered like an unknown name.
    EXPECT_EQ(jcommand_standardcommandid(nullptr), 0);
}

} // namespace
