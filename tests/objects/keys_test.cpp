// key object tests: key and keyup objects hear the application's key routing through the shared
// sources, one report per event.
#include <gtest/gtest.h>

#include "app/keys.h"
#include "objects/creators.h"
#include "objects/keys.h"
#include "runtime/core/class_internal.h"
#include "tests/objects/objects_test_support.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;

// The probes share one log: key.take() also returns what key2 and up sent, so a press shows each
// line twice and a release once. A keyup object that answered the press, or a key object that
// answered the release, would add lines.
TEST(KeyTest, EachPressReachesEveryKeyObjectAndEachReleaseEveryKeyup) {
    Probe key(key_new());
    Probe key2(key_new());
    Probe up(keyup_new());
    ASSERT_NE(key.object(), nullptr);
    ASSERT_NE(up.object(), nullptr);
    EXPECT_EQ(inlet_count(key.object()), 0);
    EXPECT_EQ(outlet_count(key.object()), 4);
    // Drops whatever creation left in the log, so the next take holds only the event's lines.
    key.take();

    // Right to left: the code, the modifiers in the old layout, the platform code, the character;
    // each source reaches both key objects.
    vek_unicodekeydown(97, 38, 2, 65);
    // Modifier 2 goes in and 512 comes out, while the other three values pass unchanged.
    EXPECT_EQ(key.take(), (Log{"o3 int 65", "o3 int 65", "o2 int 512", "o2 int 512", "o1 int 38",
                               "o1 int 38", "o0 int 97", "o0 int 97"}));
    vek_unicodekeyup(97, 38, 0, 65);
    EXPECT_EQ(key.take(), (Log{"o3 int 65", "o2 int 0", "o1 int 38", "o0 int 97"}));
}

TEST(KeyTest, AKeyWithoutACharacterReportsTheOtherThreeValues) {
    Probe key(key_new());
    key.take();
    vek_unicodekeydown(0, 112, 0, -112); // a function key
    // A character of 0 leaves outlet 0 silent; it is not sent as 0.
    EXPECT_EQ(key.take(), (Log{"o3 int -112", "o2 int 0", "o1 int 112"}));
    vek_unicodekeydown(98, 66, 512, 66); // marked not to reach the key objects
    EXPECT_EQ(key.take(), Log{});
}

TEST(KeyTest, FreeingOneKeyObjectLeavesTheOthersConnected) {
    // Held as a plain pointer, not in a Probe, because it is freed halfway through the test.
    auto *first = static_cast<t_object *>(key_new());
    Probe second(key_new());
    object_free(first);
    second.take();
    vek_unicodekeydown(120, 88, 0, 88);
    EXPECT_EQ(second.take(), (Log{"o3 int 88", "o2 int 0", "o1 int 88", "o0 int 120"}));
    // Asks for the connections themselves as well as the output: outlet i must still hang on
    // source i after the other object has left the same sources.
    t_outlet *const *sources = key_sources(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(outlet_isconnectedto(reinterpret_cast<t_object *>(outlet_nth(second.object(), i)),
                                       sources[i]),
                  1);
}

TEST(KeyTest, AssistTextsAndTheKeyboardMark) {
    struct Case {
        void *(*creator)();
        const char *texts[4];
    };
    const Case cases[] = {
        {key_new,
         {"ASCII Code of Key Pressed", "Platform-Specific Keyboard Code of Key Pressed",
          "Modifier Keys of Key Pressed", "Platform-Independent Keyboard Code of Key Pressed"}},
        {keyup_new,
         {"ASCII Code of Key Released", "Platform-Specific Keyboard Code of Key Released",
          "Modifier Keys of Key Released", "Platform-Independent Keyboard Code of Key Released"}}};
    for (const Case &c : cases) {
        Probe key(c.creator());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(key.assist(2, i), c.texts[i]);
            // The objects have no inlets, yet the inlet side answers with the same texts as the
            // outlets.
            EXPECT_EQ(key.assist(1, i), c.texts[i]);
        }
        t_class *k = object_class(key.object());
        EXPECT_EQ(class_findregistered(gensym("box"), class_nameget(k), false), k);
        EXPECT_EQ(object_method(key.object(), gensym("(keyboard)")), reinterpret_cast<void *>(1));
        // The mark is checked twice: calling it returns 1, and its method object carries an
        // attribute that must be set too.
        t_object *mark = class_getmethod_object(k, gensym("(keyboard)"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(object_attr_getlong(mark, gensym("documentable")), 1);
    }
}

} // namespace
