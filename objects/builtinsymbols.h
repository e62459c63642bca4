// builtinsymbols.h: the selectors the built-in classes build their method tables from and compare
// incoming messages with (symbols compare by identity).
#pragma once

#include "objects/objects_init.h"
#include "vek_types.h"

struct BuiltinSymbols {
    t_symbol *bang, *int_, *float_, *list, *set, *in1, *in2, *ft1, *ft2, *assist, *anything,
        *dblclick, *click, *enable, *update, *empty, *symbol, *monitor;
};

// The table; filled on first use if start-up has not filled it yet.
const BuiltinSymbols &builtin_symbols();
