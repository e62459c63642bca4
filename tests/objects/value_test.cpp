// shared value tests: one message shared by the value objects of a name, its stored forms and
// the objects that cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

} // namespace

// What each message stores, as a value of the name then outputs on bang.
TEST(Values, StoredMessageComesOutOfEveryValueOfTheName) {
    // Both spellings of the object, v and value, have to share one stored message: the test stores
    // through a and bangs b.
    t_object *a = make("v objtest_value_forms");
    t_object *b = make("value objtest_value_forms");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Recorder rec;
    rec.listen(b);
    // Messages come back as they were stored, "set 3" included, except that a list headed by a
    // symbol returns as a message of that name: "list foo 2" gives "foo 2".
    const struct {
        const char *stored;
        const char *output;
    } cases[] = {{"int 5", "int 5"}, {"float 1.5", "float 1.5"},   {"symbol foo", "symbol foo"},
                 {"set 3", "set 3"}, {"list 1 2 3", "list 1 2 3"}, {"list foo 2", "foo 2"},
                 {"hello", "hello"}};
    for (const auto &c : cases) {
        rec.clear();
        send_parsed(a, c.stored);
        EXPECT_TRUE(rec.heard().empty()) << c.stored; // storing never outputs
        send_parsed(b, "bang");
        EXPECT_EQ(rec.heard(), Texts{c.output}) << c.stored;
    }
    object_free(a);
    object_free(b);
}

TEST(Values, LaterValueWithArgumentsOverwritesAndTheValueOutlivesItsObjects) {
    t_object *a = make("v objtest_value_life");
    t_object *b = make("v objtest_value_life");
    send_parsed(a, "int 5");
    Recorder rec;
    rec.listen(b);
    send_parsed(b, "bang");
    // Arguments after the name replace the shared 5 as the object is made, without output; b gives
    // "list 1 2" at its next bang.
    t_object *c = make("v objtest_value_life 1 2");
    ASSERT_NE(c, nullptr);
    send_parsed(b, "bang");
    // The object that stored the list goes too, yet b still outputs it, as the message belongs to
    // the name.
    object_free(a);
    object_free(c);
    send_parsed(b, "bang");
    EXPECT_EQ(rec.heard(), (Texts{"int 5", "list 1 2", "list 1 2"}));
    object_free(b);
    // With a, b and c all gone the stored message is gone as well, so a new object of the name
    // starts empty and its bang is silent.
    t_object *d = make("v objtest_value_life");
    Recorder fresh;
    fresh.listen(d);
    send_parsed(d, "bang");
    EXPECT_TRUE(fresh.heard().empty());
    object_free(d);
}

TEST(Values, ValueWithoutANameIsNotMadeAndSaysSoOnItsBox) {
    t_object *box = make("v objtest_value_box");
    // Binding #B to an existing object stands in for the box being made, so the posted line can be
    // checked for the object it is tied to.
    BindingScope current(gensym("#B"), box);
    // The name has to be a symbol: the cases give nothing, an integer and a float in its place,
    // the last with a symbol too late to count.
    for (const char *text : {"v", "value 3", "v 1.5 x"}) {
        ConsoleCapture capture;
        EXPECT_EQ(make(text), nullptr) << text;
        std::vector<PostedLine> lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].text, "value: new: missing or bad arguments");
        EXPECT_EQ(lines[0].object, box);
    }
    object_free(box);
}
