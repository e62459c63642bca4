#include <gtest/gtest.h>

#include "objects/builtinsymbols.h"
#include "vek_symbol.h"

// Built-in classes compare selectors by identity with this table, so each entry must be the
// interned symbol of its text.
TEST(BuiltinSymbols, EachEntryIsTheInternedSymbolOfItsSelector) {
    const BuiltinSymbols &s = builtin_symbols();
    const std::pair<t_symbol *, const char *> table[] = {
        {s.bang, "bang"},     {s.int_, "int"},          {s.float_, "float"},
        {s.list, "list"},     {s.set, "set"},           {s.in1, "in1"},
        {s.in2, "in2"},       {s.ft1, "ft1"},           {s.ft2, "ft2"},
        {s.assist, "assist"}, {s.anything, "anything"}, {s.dblclick, "dblclick"},
        {s.click, "click"},   {s.enable, "enable"},     {s.update, "update"},
        {s.empty, ""},        {s.symbol, "symbol"},     {s.monitor, "monitor"}};
    for (const auto &[symbol, text] : table)
        EXPECT_EQ(symbol, gensym(text)) << text;
}
