// keys.h: the keyboard queries and key routing of the old interface (exported).
#pragma once

#include "vek_types.h"

VEK_BEGIN_C
// 0x8000 while the Alt, a Shift or a Ctrl key is held (the old command key is Ctrl); 0 else.
VEK_EXPORT t_atom_long OptionKeyDown(void);
VEK_EXPORT t_atom_long ShiftKeyDown(void);
VEK_EXPORT t_atom_long CmdKeyDown(void);
// The old control key: 0x8000 while the right mouse button is held.
VEK_EXPORT t_atom_long CtrlKeyDown(void);
// 1 while any key is down.
VEK_EXPORT t_atom_long AnyKeyDown(void);
// The modifiers in the old layout: 256 Ctrl, 512 Shift, 1024 Caps Lock on, 2048 Alt, 4096 the
// right mouse button.
VEK_EXPORT t_atom_long CurrentOptionKeysDown(void);
// For the old key codes 55 to 59 (Ctrl, Shift, Caps Lock toggled on, Alt, right button): 1 or
// 0; 0 for other codes.
VEK_EXPORT t_atom_long IsKeyDown(t_atom_long code);
// A key pressed or released in a patcher view: the listener bound to "##keylistener##" (or
// "##keyuplistener##") is called, then the shared key outlets get d, the old modifiers, b
// (unless -1) and a (unless 0), none when modifiers has the bit 512. 1 when key objects exist.
VEK_EXPORT t_atom_long vek_unicodekeydown(t_atom_long a, t_atom_long b, t_atom_long modifiers,
                                          t_atom_long d);
VEK_EXPORT t_atom_long vek_unicodekeyup(t_atom_long a, t_atom_long b, t_atom_long modifiers,
                                        t_atom_long d);
// Feeds a key to the key objects: modifiers, 255 and the key's low byte. 1, or 0 without them.
VEK_EXPORT t_atom_long plug_dokey(t_atom_long key, t_atom_long unused, t_atom_long modifiers);
VEK_END_C
