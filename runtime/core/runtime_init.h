// runtime_init.h: the object runtime's start-up steps, run once in this order by the start-up
// sequence (symbols before pools: the symbol tables' first records are heap blocks).
// Every runtime singleton lives until the process ends and is never destroyed, since threads
// may still run while exit destroys static objects: a global whose type has a destructor is
// made with new and held by reference; atomics, plain records and std::mutex (constant
// initialised, with nothing to destroy) stay plain globals, so that they are ready before any
// static initialiser runs.
#pragma once

#include "vek_types.h"

// Symbol tables; fills the common-symbol table last.
void mess_init();
// The two memory pools; interns "willfree".
void utils_init();
// The object system: class namespaces, registration tables and the core classes; 0 or -1.
t_errcode obex_init();
