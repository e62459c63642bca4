// The common selector symbols of the built-in classes.
#include "objects/builtinsymbols.h"

#include <mutex>

#include "vek_symbol.h"

namespace {

BuiltinSymbols g_syms{};
std::once_flag g_once;

// The initializers go by position and the members share one type, so a symbol placed out of the
// struct's order compiles and silently answers for another selector.
void fill() {
    g_syms =
        BuiltinSymbols{gensym("bang"),   gensym("int"),    gensym("float"),    gensym("list"),
                       gensym("set"),    gensym("in1"),    gensym("in2"),      gensym("ft1"),
                       gensym("ft2"),    gensym("assist"), gensym("anything"), gensym("dblclick"),
                       gensym("click"),  gensym("enable"), gensym("update"),   gensym(""),
                       gensym("symbol"), gensym("monitor")};
}

} // namespace

void builtin_symbols_init() {
    // Threads that arrive during the first fill wait here until it is complete; later calls leave
    // the table as it is.
    std::call_once(g_once, fill);
}

const BuiltinSymbols &builtin_symbols() {
    builtin_symbols_init();
    return g_syms;
}
