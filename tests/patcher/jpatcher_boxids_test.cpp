// the patcher's id index against a plain map under random entries, replacements and removals
// (removal moves later entries of a probe run back, which is where such tables go wrong).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "patcher/jpatcher_boxids.h"
#include "vek.h"

namespace {

t_jbox *fake_box(uintptr_t n) {
    return reinterpret_cast<t_jbox *>(n * 16); // stored and compared only, never followed
}

TEST(BoxIds, AgreesWithAMapUnderRandomPutsAndRemovals) {
    std::vector<t_symbol *> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(gensym(("boxids_test_" + std::to_string(i)).c_str()));
    t_boxids index;
    std::unordered_map<t_symbol *, t_jbox *> model;
    std::mt19937 random(7);
    for (int step = 0; step < 40000; ++step) {
        t_symbol *id = ids[random() % ids.size()];
        uintptr_t box = 1 + random() % 4;
        if (random() % 3 == 0) {
            index.put(id, fake_box(box));
            model[id] = fake_box(box);
        } else {
            index.erase(id, fake_box(box));
            auto it = model.find(id);
            if (it != model.end() && it->second == fake_box(box)) model.erase(it);
        }
        if (step % 97 == 0) {
            ASSERT_EQ(index.size(), model.size()) << "step " << step;
            for (t_symbol *each : ids) {
                auto it = model.find(each);
                ASSERT_EQ(index.find(each), it == model.end() ? nullptr : it->second)
                    << each->s_name << " at step " << step;
            }
        }
    }
}

TEST(BoxIds, RemovalNeedsTheBoxEnteredUnderTheId) {
    t_boxids index;
    t_symbol *id = gensym("boxids_test_owner");
    EXPECT_EQ(index.find(id), nullptr);
    index.put(id, fake_box(1));
    index.erase(id, fake_box(2)); // another box of the same id: the entry stays
    EXPECT_EQ(index.find(id), fake_box(1));
    index.put(id, fake_box(2)); // entering again replaces
    EXPECT_EQ(index.size(), 1u);
    index.erase(id, fake_box(2));
    EXPECT_EQ(index.find(id), nullptr);
    EXPECT_EQ(index.find(nullptr), nullptr);
}

} // namespace
