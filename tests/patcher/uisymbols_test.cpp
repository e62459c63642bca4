// user-interface symbol tests: the common symbols are the interned ones, and atoms move in place
// over overlapping ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/uisymbols.h"
#include "vek.h"

namespace {

// Checks two helpers of the patcher. Entries of the symbol table are compared by pointer with what
// gensym returns for the same text, which works because gensym interns each name once. atoms_move
// runs on a small array of numbered atoms, and the whole array is compared afterwards, so stray
// writes show up as well.
TEST(UiSymbols, EachIsTheInternedSymbolOfItsName) {
    EXPECT_EQ(ui_symbols_init(), gensym("rgba"));
    struct Case {
        size_t index;
        const char *name;
    };
    const Case cases[] = {{0, "object"},
                          {9, "user"},
                          {10, "patchernotify"},
                          {33, "varname_unset"},
                          {34, "toolbarvisible"},
                          {85, "rect"},
                          {129, "set"},
                          {130, "startpoint"},
                          {147, "completeconnection"},
                          {165, "bredo"},
                          {179, "red"},
                          {183, "rgba"}};
    for (const Case &c : cases)
        EXPECT_EQ(ui_symbol(c.index), gensym(c.name)) << c.index;
    EXPECT_EQ(ui_symbol(kUiSymbolCount), nullptr);
    // Comparing each entry with those before it catches one name listed at two indexes. The fatal
    // null check comes first because the failure message reads s_name.
    std::vector<t_symbol *> seen;
    for (size_t i = 0; i < kUiSymbolCount; ++i) {
        ASSERT_NE(ui_symbol(i), nullptr) << i;
        for (t_symbol *s : seen)
            EXPECT_NE(s, ui_symbol(i)) << ui_symbol(i)->s_name; // no name twice
        seen.push_back(ui_symbol(i));
    }
}

TEST(AtomsMove, OverlappingRangesKeepTheValues) {
    struct Case {
        short count;
        int from, to;
        std::vector<t_atom_long> expected;
    };
    // Slots start as 0 to 5. With count 3 from 0 to 2, a plain front-to-back copy would overwrite
    // slot 2 before reading it and give 0 1 0 1 0 5.
    const Case cases[] = {
        {3, 0, 2, {0, 1, 0, 1, 2, 5}}, // forward over itself
        {3, 2, 0, {2, 3, 4, 3, 4, 5}}, // backward over itself
        {6, 0, 0, {0, 1, 2, 3, 4, 5}},  {0, 0, 3, {0, 1, 2, 3, 4, 5}},
        {-2, 0, 3, {0, 1, 2, 3, 4, 5}}, // a negative count moves nothing
    };
    for (const Case &c : cases) {
        t_atom a[6];
        for (int i = 0; i < 6; ++i)
            atom_setlong(a + i, i);
        atoms_move(c.count, a + c.from, a + c.to);
        std::vector<t_atom_long> got;
        for (const t_atom &x : a)
            got.push_back(atom_getlong(&x));
        EXPECT_EQ(got, c.expected) << c.count << " " << c.from << " " << c.to;
    }
}

} // namespace
