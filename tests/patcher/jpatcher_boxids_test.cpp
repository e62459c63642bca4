// the patcher's id index against a plain map under random entries, replacements and removals
// (removal moves later entries of a probe run back, which is where such tables go wrong).
#include <gtest/gtest.h>

#include <random>
#include <set>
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

TEST(BoxIds, TheSetOfBoxesHeldAgreesWithAPlainSet) {
    t_boxids index;
    std::set<t_jbox *> model;
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
        t_jbox *box = fake_box(1 + random() % 500);
        if (random() % 2 == 0) {
            index.hold(box);
            model.insert(box);
        } else {
            index.release(box);
            model.erase(box);
        }
        if (step % 101 != 0) continue;
        for (uintptr_t n = 0; n <= 501; ++n) {
            ASSERT_EQ(index.holds(fake_box(n)), model.count(fake_box(n)) == 1)
                << "box " << n << " at step " << step;
        }
    }
    EXPECT_EQ(index.size(), 0u); // the set is not the id index
}

} // namespace
