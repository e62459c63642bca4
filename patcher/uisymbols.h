// uisymbols.h: the user-interface common symbols and the in-place atom move.
#pragma once

#include <cstddef>

#include "vek_atom.h"

// The number of user-interface common symbols.
constexpr size_t kUiSymbolCount = 184;
// Interns every common symbol (classes, notifications, patcher, box and cord attributes and
// messages, mouse and key selectors, edit commands, text field settings, colours); answers the
// last one made ("rgba").
t_symbol *ui_symbols_init();
// Common symbol i (in the order above) once made; null before ui_symbols_init or out of range.
t_symbol *ui_symbol(size_t index);
// Moves count atoms from source to destination, the ranges may overlap; nothing for a count of 0
// or less.
void atoms_move(short count, const t_atom *source, t_atom *destination);
