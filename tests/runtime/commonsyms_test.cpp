// common-symbol table tests: the version word, every slot's symbol and the shared slots.
#include <gtest/gtest.h>

#include <iterator>

#include "vek_commonsyms.h"
#include "vek_symbol.h"

namespace {

// The include expands to the initializers, so the names stand in table order and kNames[0] belongs
// to slot 1.
constexpr const char *kNames[] = {
#include "runtime/core/commonsyms_table.inc"
};

TEST(CommonSymbols, LayoutIsOnePointerSizedWordPerSlot) {
    EXPECT_EQ(sizeof(t_common_symbols), COMMON_SYMBOLS_WORDS * sizeof(void *));
    EXPECT_EQ(COMMON_SYMBOLS_WORDS, 1455);
    // One less than the word count, because word 0 holds the version and has no name.
    EXPECT_EQ(std::size(kNames), 1454u);
}

TEST(CommonSymbols, TableIsMadeOnceWithVersion500) {
    t_common_symbols *t = common_symbols_gettable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(common_symbols_gettable(), t);
    // A repeated init must keep the existing table, since callers may hold its address.
    common_symbols_init();
    EXPECT_EQ(common_symbols_gettable(), t);
    EXPECT_EQ(t->cs_words[0].cw_long, 500);
}

TEST(CommonSymbols, EverySlotHoldsTheSymbolOfItsName) {
    t_common_symbols *t = common_symbols_gettable();
    // Starts at 1 to pass over the version word; the last slot, 1454, reads kNames[1453].
    for (size_t slot = 1; slot < COMMON_SYMBOLS_WORDS; ++slot)
        ASSERT_EQ(t->cs_words[slot].cw_sym, gensym(kNames[slot - 1])) << "slot " << slot;
}

TEST(CommonSymbols, PinnedSlots) {
    struct Case {
        int slot;
        const char *name;
    };
    // Slot numbers written out by hand catch a name inserted or dropped in the table, which the
    // test above would miss because it reads the same include.
    const Case cases[] = {
        {1, "_preset"}, {85, "bang"},         {161, ","},      {162, "-"},
        {163, ";"},     {164, " "},           {269, "delete"}, {270, "delete"},
        {569, "lines"}, {781, "lines"},       {644, "insert"}, {646, "insert"},
        {667, "int"},   {812, "vek"},         {921, ""},       {1200, "session_usage_count"},
        {1453, "zzz"},  {1454, "Sans Serif"},
    };
    t_common_symbols *t = common_symbols_gettable();
    for (const Case &c : cases)
        EXPECT_STREQ(t->cs_words[c.slot].cw_sym->s_name, c.name) << "slot " << c.slot;
}

TEST(CommonSymbols, DuplicateNamesShareOneSymbol) {
    t_common_symbols *t = common_symbols_gettable();
    // Compares symbol pointers, not text: both slots of a pair must hold the very same symbol.
    const int pairs[][2] = {{269, 270}, {569, 781}, {644, 646}};
    for (const auto &p : pairs)
        EXPECT_EQ(t->cs_words[p[0]].cw_sym, t->cs_words[p[1]].cw_sym);
    EXPECT_EQ(t->cs_words[921].cw_sym, gensym(""));
}

} // namespace
