// runtime_init.h: the object runtime's start-up steps, run once in this order by the start-up
// sequence (symbols before pools: the symbol tables' first records are heap blocks).
#pragma once

#include "vek_types.h"

// Symbol tables; fills the common-symbol table last.
void mess_init();
// The two memory pools; interns "willfree".
void utils_init();
// The object system: class namespaces, registration tables and the core classes; 0 or -1.
t_errcode obex_init();
