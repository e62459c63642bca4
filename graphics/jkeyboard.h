// jkeyboard.h: the program's modifier bits and key codes, translated from and to the toolkit's,
// and the character a key press types. For the user-interface subsystems above graphics.
#pragma once

#include "vek_types.h"

namespace juce {
class KeyPress;
class ModifierKeys;
} // namespace juce

// Program modifier bits.
constexpr t_atom_long kModCommand = 1;
constexpr t_atom_long kModShift = 2;
constexpr t_atom_long kModControl = 4;
constexpr t_atom_long kModAlt = 8;
constexpr t_atom_long kModLeftButton = 16;
constexpr t_atom_long kModRightButton = 32;
constexpr t_atom_long kModMiddleButton = 64;
constexpr t_atom_long kModPopup = 128;
constexpr t_atom_long kModCapsLock = 256;
constexpr t_atom_long kModRepeat = 512;

// The toolkit has no caps-lock modifier: its modifier value carries the state in this flag, which
// it leaves unused, once jkeyboard_withcapslock has added it.
constexpr int kToolkitCapsLockFlag = 128;

// The toolkit modifiers with the caps-lock flag set from the X keyboard's indicator (main
// thread).
juce::ModifierKeys jkeyboard_withcapslock(const juce::ModifierKeys &mods);
// The program bits of a toolkit modifier value, plus the repeat bit when repeat is non-zero.
t_atom_long jkeyboard_convertmodifiers(const juce::ModifierKeys &mods, t_atom_long repeat);
// The program bits of the keys and buttons held at this moment (polled; main thread).
t_atom_long jkeyboard_getmodifiers();

// Toolkit key code to program key code: letters lower-case, special keys negative.
t_atom_long jkeyboard_translatekeycode(t_atom_long code);
// Program key code to toolkit key code; letters keep their case.
t_atom_long jkeyboard_keycode_tojuce(t_atom_long code);
// The character a key press types: control characters for the arrows, paging keys, delete,
// F1 to F12 and Ctrl with a letter or @ [ \ ] ^ _, else the key press's own character.
t_atom_long jkeyboard_keypress_tochar(const juce::KeyPress &key);
