// user history tests: entries newest first per category, a re-added text moving to the front,
// and the search by a substring of the text.
#include <gtest/gtest.h>

#include <vector>

#include "app/userhistory.h"
#include "vek.h"

namespace {

struct Found {
    std::vector<t_symbol *> texts;
    std::vector<t_symbol *> kinds;
};

Found search(t_symbol *category, const char *pattern) {
    t_atom_long n = -1;
    t_symbol **texts = nullptr, **kinds = nullptr;
    userhistory_getentries(category, pattern, &n, &texts, &kinds);
    Found f;
    for (t_atom_long i = 0; i < n; ++i) {
        f.texts.push_back(texts[i]);
        f.kinds.push_back(kinds[i]);
    }
    if (texts) sysmem_freeptr(texts);
    if (kinds) sysmem_freeptr(kinds);
    return f;
}

} // namespace

TEST(Userhistory, APatternMatchingTwoOfFiveEntriesGivesThoseTwoInListOrder) {
    t_symbol *cat = gensym("uhtest_newobj");
    for (const char *text : {"uh_metro", "uh_line", "uh_counter", "uh_print", "uh_lineflow"})
        userhistory_add(cat, gensym(text), gensym("object"), nullptr);
    Found f = search(cat, "line");
    EXPECT_EQ(f.texts, (std::vector<t_symbol *>{gensym("uh_lineflow"), gensym("uh_line")}));
    EXPECT_EQ(f.kinds, (std::vector<t_symbol *>{gensym("object"), gensym("object")}));
    userhistory_add(cat, gensym("uh_line"), gensym("patcher"), nullptr); // moves to the front
    f = search(cat, "line");
    EXPECT_EQ(f.texts, (std::vector<t_symbol *>{gensym("uh_line"), gensym("uh_lineflow")}));
    EXPECT_EQ(f.kinds.front(), gensym("patcher"));
    EXPECT_EQ(search(cat, "LINE").texts.size(), 0u); // case-sensitive
    EXPECT_EQ(search(gensym("uhtest_other"), "").texts.size(), 0u);
}
