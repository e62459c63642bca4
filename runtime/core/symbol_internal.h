// symbol_internal.h: symbol-table services for the runtime itself: hashing, the index of the
// dynamic symbols, statistics and the reuse of unique names.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/core/symbol_index_internal.h"
#include "runtime/host/symbol.h"
#include "vek_types.h"

// Hash of the first eight characters of a name, each taken as a signed byte.
t_atom_ulong symbol_hash(std::string_view text);
// Slot of the static table where the search for a name of this hash starts.
t_atom_ulong symbol_static_slot(t_atom_ulong hash);
// Hash of a whole name, the dynamic symbols' index key.
uint64_t symbol_name_hash(std::string_view text);

// True when the name is "u" followed by exactly nine decimal digits.
bool symbol_is_unique_name(const t_symbol *s);
// Queues a unique name given up by registration; symbol_unique hands it out again later.
void symbol_unique_giveback(t_symbol *s);
// Empties the queue of given-up names (tests start from a known state with it).
void symbol_unique_clear_reuse();
