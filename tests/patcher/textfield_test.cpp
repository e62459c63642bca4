// text field tests: its buffer and the text-changed step, measuring with its cache, the relay of
// attribute changes, the accessors, and the text's way through a saved box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "patcher/textfield.h"
#include "runtime/core/sysmem_faults_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Whether p points into the field's own block (its inline buffer) rather than a block of its own.
bool in_own_block(t_textfield *x, const char *p) {
    const char *start = reinterpret_cast<const char *>(x);
    return p >= start && p < start + sysmem_ptrsize(x);
}

size_t count_of(RecordingView *v, const std::string &line) {
    return static_cast<size_t>(std::count(v->log->begin(), v->log->end(), line));
}

struct Layout {
    double width;
    double height;
    t_atom_long lines;
    double minwidth;
    double minheight;
};

Layout measure(t_object *tf, double width, double height = 0) {
    Layout l{width, height, 0, 0, 0};
    object_method(tf, S("getlayoutinfo"), reinterpret_cast<void *>(t_ptr_int{1}), &l.width,
                  &l.height, &l.lines, &l.minwidth, &l.minheight);
    return l;
}

// A box with a text field in a patcher with a recording view.
class TextfieldTest : public ::testing::Test {
  protected:
    TextfieldTest() : x_(new_patcher()), view_(view_new(x_)) {
        box_ = new_box(x_, R"({"vekclass": "ptest_text", "text": "abc",
                              "patching_rect": [10, 10, 100, 20]})");
        tf_ = box_ ? box_->b_textfield : nullptr;
        field_ = reinterpret_cast<t_textfield *>(tf_);
    }
    ~TextfieldTest() override {
        view_free(view_, x_);
        object_free(x_);
    }
    const char *text() { return static_cast<const char *>(object_method(tf_, S("getptr"))); }
    t_atom_long settext(const char *text) {
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(tf_, S("settext"), text)));
    }

    t_jpatcher *x_;
    RecordingView *view_;
    t_jbox *box_ = nullptr;
    t_object *tf_ = nullptr;
    t_textfield *field_ = nullptr;
};

} // namespace

TEST(Textfield, MadeWithoutAnOwnerIsRefusedWithItsMessage) {
    textfield_initclass();
    ConsoleCapture console;
    t_atom a;
    atom_setlong(&a, 3);
    EXPECT_EQ(object_new_typed(S("nobox"), S("textfield"), 1, &a), nullptr);
    EXPECT_EQ(object_new_typed(S("nobox"), S("textfield"), 0, nullptr), nullptr);
    EXPECT_TRUE(console.postedContaining("textfield_new: first parameter needs to be the owner."));
}

TEST(Textfield, ANewFieldHasItsDefaultsAndTakesTheTextOfADictionary) {
    textfield_initclass();
    t_object *owner = static_cast<t_object *>(object_new(S("nobox"), S("dictionary")));
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, S("text"), "from the dictionary");
    t_atom args[2];
    atom_setobj(args, owner);
    atom_setobj(args + 1, d);
    auto *x = static_cast<t_textfield *>(object_new_typed(S("nobox"), S("textfield"), 2, args));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(textfield_text(x), "from the dictionary");
    EXPECT_EQ(x->owner, owner);
    EXPECT_EQ(textfield_get_owner(&x->ob), owner);
    double m[4] = {};
    textfield_get_textmargins(&x->ob, m, m + 1, m + 2, m + 3);
    EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{4, 3, 4, 3}));
    t_jrgba c{};
    textfield_get_textcolor(&x->ob, &c);
    EXPECT_EQ(c.alpha, 1.0);
    EXPECT_EQ(c.red, 0.0);
    struct Flag {
        char (*get)(t_object *);
        char value;
    };
    const Flag flags[] = {{textfield_get_editonclick, 1},   {textfield_get_selectallonedit, 1},
                          {textfield_get_noactivate, 0},    {textfield_get_readonly, 0},
                          {textfield_get_wordwrap, 1},      {textfield_get_useellipsis, 0},
                          {textfield_get_autoscroll, 0},    {textfield_get_wantsreturn, 1},
                          {textfield_get_wantstab, 0},      {textfield_get_underline, 0},
                          {textfield_get_justification, 1}, {textfield_get_autofixwidth, 0}};
    for (const Flag &f : flags)
        EXPECT_EQ(f.get(&x->ob), f.value);
    EXPECT_EQ(textfield_get_emptytext(&x->ob), S(""));
    EXPECT_EQ(object_attr_getchar(&x->ob, S("visible")), 1);
    EXPECT_EQ(object_attr_getchar(&x->ob, S("ready")), 0);
    object_free(x);
    object_free(d);
    object_free(owner);
}

// Colour and margins read and set as four stored values: the values given and zeros after them,
// read back whole, measured and drawn with; the field holds a record of them only while either
// differs from its default.
TEST_F(TextfieldTest, ColourAndMarginsAreFourValuesKeptOnlyWhileNotTheDefault) {
    ASSERT_NE(field_, nullptr);
    EXPECT_EQ(field_->look, nullptr);
    struct Case {
        const char *attr;
        std::vector<double> given;
        std::vector<double> stored;
        bool kept; // a look record afterwards
    };
    const Case cases[] = {
        {"textcolor", {0, 0, 0, 1}, {0, 0, 0, 1}, false},
        {"textmargins", {4, 3, 4, 3}, {4, 3, 4, 3}, false},
        {"textcolor", {0.5, 0.25}, {0.5, 0.25, 0, 0}, true},
        {"textmargins", {1, 2, 3, 4, 5}, {1, 2, 3, 4}, true},
        {"textcolor", {0, 0, 0, 1}, {0, 0, 0, 1}, true}, // the margins still differ
        {"textmargins", {4, 3, 4, 3}, {4, 3, 4, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + std::to_string(c.given.size()));
        std::vector<t_atom> av(c.given.size());
        for (size_t i = 0; i < c.given.size(); ++i)
            atom_setfloat(&av[i], c.given[i]);
        ASSERT_EQ(
            object_attr_setvalueof(tf_, S(c.attr), static_cast<t_atom_long>(av.size()), av.data()),
            0);
        double back[4] = {-1, -1, -1, -1};
        EXPECT_EQ(object_attr_getdouble_array(tf_, S(c.attr), 4, back), 4);
        EXPECT_EQ(std::vector<double>(back, back + 4), c.stored);
        EXPECT_EQ(field_->look != nullptr, c.kept);
    }
    textfield_set_textmargins(tf_, 10, 0, 20, 0);
    const Layout margined = measure(tf_, 300);
    EXPECT_EQ(margined.minwidth, field_->cache->charwidth + 30);
    const t_jrgba red = {1, 0, 0, 1};
    textfield_set_textcolor(tf_, &red);
    EXPECT_EQ(textfield_textcolor(field_).red, 1.0);
    EXPECT_EQ(textfield_margins(field_)[2], 20.0);
}

// A field made for a box holds the box's text in its own block, which is no larger than the text
// needs: the block's last 16-byte step (blocks with their 16-byte header come in such steps) is
// one the text reaches into. A field made without a text holds 31 characters.
TEST(Textfield, ABoxTextIsHeldInTheFieldsOwnBlockSizedToIt) {
    const std::vector<std::string> texts = {"",
                                            "b",
                                            "bench_pass",
                                            "eleven char",
                                            "metro 500 @active 1",
                                            std::string(31, 't'),
                                            std::string(32, 't'),
                                            std::string(300, 't')};
    std::string boxes;
    for (size_t i = 0; i < texts.size(); ++i)
        for (const char *cls : {"ptest_text", "newobj"})
            boxes += std::string(boxes.empty() ? "" : ",") + R"({"box": {"vekclass": ")" + cls +
                     R"(", "text": ")" + texts[i] + R"(", "patching_rect": [0, )" +
                     std::to_string(i * 30) + ", 60, 22]}}";
    ConsoleCapture quiet; // the placeholders' "no such object"
    t_jpatcher *x = patcher_fromjson(R"({"patcher": {"boxes": [)" + boxes + "]}}");
    ASSERT_NE(x, nullptr);
    size_t seen = 0;
    for (auto *b = reinterpret_cast<t_jbox *>(object_attr_getobj(&x->p_ob, S("firstobject"))); b;
         b = reinterpret_cast<t_jbox *>(object_attr_getobj(&b->b_ob, S("nextobject")))) {
        auto *field = reinterpret_cast<t_textfield *>(b->b_textfield);
        ASSERT_NE(field, nullptr);
        const std::string text = textfield_text(field);
        SCOPED_TRACE(object_classname(&b->b_ob)->s_name + (" " + text));
        ++seen;
        const auto used =
            static_cast<t_ptr_size>(textfield_text(field) - reinterpret_cast<char *>(field)) +
            text.size() + 1;
        EXPECT_TRUE(in_own_block(field, textfield_text(field)));
        EXPECT_GE(static_cast<size_t>(field->capacity), text.size());
        EXPECT_EQ((sysmem_ptrsize(field) + 16) % 16, 0u);
        EXPECT_GE(sysmem_ptrsize(field), used);
        EXPECT_LT(sysmem_ptrsize(field), used + 16);
        if (text == "bench_pass") {
            EXPECT_LE(sysmem_ptrsize(field) + 16, 96u);
        }
        // A longer text than the block holds moves out; a shorter one stays.
        const std::string longer(static_cast<size_t>(field->capacity) + 1, 'l');
        EXPECT_EQ(textfield_settext(field, longer.c_str()), 0);
        EXPECT_FALSE(in_own_block(field, textfield_text(field)));
        EXPECT_STREQ(textfield_text(field), longer.c_str());
    }
    EXPECT_EQ(seen, 2 * texts.size());
    object_free(x);

    t_atom a;
    atom_setobj(&a, static_cast<t_object *>(object_new(S("nobox"), S("dictionary"))));
    auto *plain = static_cast<t_textfield *>(object_new_typed(S("nobox"), S("textfield"), 1, &a));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->capacity, 31);
    EXPECT_TRUE(in_own_block(plain, textfield_text(plain)));
    object_free(plain);
    object_free(atom_getobj(&a));
}

// The fields of boxes made one after another, as a file loads them, share one measurement
// record: only the last one made holds its measurement.
TEST(Textfield, TheBoxesOfALoadedFileHoldNoMeasurementRecordOfTheirOwn) {
    std::string boxes;
    for (int i = 0; i < 6; ++i)
        boxes += std::string(i ? "," : "") +
                 R"({"box": {"vekclass": "ptest_text", "text": "words of box )" +
                 std::to_string(i) + R"(", "patching_rect": [0, )" + std::to_string(i * 30) +
                 ", 60, 22]}}";
    t_jpatcher *x = patcher_fromjson(R"({"patcher": {"boxes": [)" + boxes + "]}}");
    ASSERT_NE(x, nullptr);
    std::vector<t_textfield *> fields;
    for (auto *b = reinterpret_cast<t_jbox *>(object_attr_getobj(&x->p_ob, S("firstobject"))); b;
         b = reinterpret_cast<t_jbox *>(object_attr_getobj(&b->b_ob, S("nextobject"))))
        fields.push_back(reinterpret_cast<t_textfield *>(b->b_textfield));
    ASSERT_EQ(fields.size(), 6u);
    size_t holding = 0;
    for (t_textfield *f : fields) {
        ASSERT_NE(f->cache, nullptr); // each was measured while made
        EXPECT_EQ(f->cache, fields.front()->cache);
        if (textfield_measured(f)) ++holding;
    }
    EXPECT_EQ(holding, 1u);
    object_free(x);
}

TEST_F(TextfieldTest, TheSameTextTwiceTellsThePatcherOnce) {
    ASSERT_NE(field_, nullptr);
    view_->log->clear();
    EXPECT_EQ(settext("new text"), 0);
    EXPECT_EQ(count_of(view_, "boxnotify textchanged"), 1u);
    EXPECT_EQ(settext("new text"), 0);
    EXPECT_EQ(count_of(view_, "boxnotify textchanged"), 1u);
    EXPECT_EQ(object_method(tf_, S("settext"), nullptr), reinterpret_cast<void *>(-1));
}

TEST_F(TextfieldTest, TheBufferGrowsToExactlyTheTextAndAFailedGrowthKeepsTheOldText) {
    ASSERT_NE(field_, nullptr);
    const std::string forty(40, 'x');
    EXPECT_EQ(settext(forty.c_str()), 0);
    EXPECT_EQ(field_->capacity, 40);
    EXPECT_EQ(sysmem_ptrsize(textfield_text(field_)), 41u);
    EXPECT_EQ(text(), forty);

    ConsoleCapture console;
    sysmem_fault_failnth(1);
    EXPECT_EQ(settext(std::string(60, 'y').c_str()), -4);
    sysmem_fault_failnth(0);
    EXPECT_TRUE(console.postedContaining("textfield_settext: out of memory"));
    EXPECT_EQ(text(), forty);
    EXPECT_EQ(field_->capacity, 40);
}

TEST_F(TextfieldTest, AppendingPrependingAndResizingKeepTheText) {
    ASSERT_NE(field_, nullptr);
    EXPECT_EQ(object_method(tf_, S("appendtext"), " def"), nullptr);
    EXPECT_STREQ(text(), "abc def");
    const std::string head(40, 'h');
    EXPECT_EQ(object_method(tf_, S("prependtext"), head.c_str()), nullptr);
    EXPECT_EQ(text(), head + "abc def");
    EXPECT_EQ(field_->capacity, 47); // grown to exactly the new length

    char *ptr = nullptr;
    t_atom_long size = 0;
    EXPECT_EQ(object_method(tf_, S("gettextptr"), &ptr, &size), nullptr);
    EXPECT_EQ(ptr, textfield_text(field_));
    EXPECT_EQ(size, 47);
    EXPECT_EQ(object_method(tf_, S("gettextptr"), nullptr, &size), reinterpret_cast<void *>(-1));

    EXPECT_EQ(object_method(tf_, S("resizetextbuffer"), reinterpret_cast<void *>(t_ptr_int{3})),
              nullptr);
    EXPECT_EQ(field_->capacity, 3);
    EXPECT_STREQ(text(), "hhh"); // cut at the new capacity, still terminated
}

// The buffer is resized both ways across the size a new field starts with; a resize the memory
// refuses leaves the text and its buffer as they were.
TEST_F(TextfieldTest, ResizingAcrossTheFirstBufferKeepsThePrefixAndAFailedResizeKeepsAll) {
    ASSERT_NE(field_, nullptr);
    const t_ptr_int first = field_->capacity; // what the field's own block holds
    const std::string thirty(30, 'a');
    ASSERT_GT(thirty.size(), static_cast<size_t>(first));
    ASSERT_EQ(settext(thirty.c_str()), 0);
    EXPECT_EQ(field_->capacity, 30);
    EXPECT_FALSE(in_own_block(field_, textfield_text(field_)));
    std::string expected = thirty;
    for (t_ptr_int size :
         {first, first + 1, t_ptr_int{100}, t_ptr_int{5}, t_ptr_int{31}, t_ptr_int{0}}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(object_method(tf_, S("resizetextbuffer"), reinterpret_cast<void *>(size)),
                  nullptr);
        expected.resize(std::min(expected.size(), static_cast<size_t>(size)));
        EXPECT_EQ(field_->capacity, size);
        EXPECT_EQ(in_own_block(field_, textfield_text(field_)), size <= first);
        EXPECT_EQ(text(), expected);
        EXPECT_EQ(object_method(tf_, S("appendtext"), "b"), nullptr);
        expected += "b";
        EXPECT_EQ(text(), expected);
    }
    ASSERT_EQ(settext(thirty.c_str()), 0);
    sysmem_fault_failnth(1);
    EXPECT_EQ(object_method(tf_, S("resizetextbuffer"), reinterpret_cast<void *>(t_ptr_int{200})),
              reinterpret_cast<void *>(-1));
    sysmem_fault_failnth(0);
    EXPECT_EQ(text(), thirty);
    EXPECT_EQ(object_method(tf_, S("appendtext"), "c"), nullptr);
    EXPECT_EQ(text(), thirty + "c");
}

TEST_F(TextfieldTest, MeasuringWrapsAtTheWidthUnlessWordwrapIsOff) {
    ASSERT_NE(field_, nullptr);
    settext("one two three four five six seven eight nine ten");
    const Layout narrow = measure(tf_, 60);
    EXPECT_GT(narrow.lines, 2);
    EXPECT_LE(narrow.width, 60 + 1);
    const t_textfield_cache *c = textfield_measured(field_);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(narrow.minwidth, c->charwidth + 8);
    EXPECT_EQ(narrow.minheight, c->lineheight + 6);
    EXPECT_EQ(narrow.height, std::ceil(narrow.lines * c->lineheight - 0.0001) + 6);

    textfield_set_wordwrap(tf_, 0);
    const Layout unwrapped = measure(tf_, 60);
    EXPECT_EQ(unwrapped.lines, 1);
    EXPECT_GT(unwrapped.width, 100);
}

TEST_F(TextfieldTest, WhileEditingAFinalLineFeedCountsAsALine) {
    ASSERT_NE(field_, nullptr);
    object_method(tf_, S("seteditview"), &x_->p_ob);
    EXPECT_EQ(textfield_flag(field_, TEXTFIELD_ISEDITING), true);
    EXPECT_EQ(textfield_editview(field_), &x_->p_ob);
    settext("line");
    const t_atom_long plain = measure(tf_, 200).lines;
    for (const char *ending : {"line\n", "line\r"}) {
        settext(ending);
        EXPECT_EQ(measure(tf_, 200).lines, plain + 1) << ending;
    }
    object_method(tf_, S("seteditview"), nullptr);
    EXPECT_EQ(textfield_flag(field_, TEXTFIELD_ISEDITING), false);
    EXPECT_EQ(textfield_editview(field_), nullptr);
}

TEST_F(TextfieldTest, TheCacheAnswersUntilTheTextOrTheLayoutChanges) {
    ASSERT_NE(field_, nullptr);
    settext("cached words here");
    measure(tf_, 300);
    ASSERT_NE(textfield_measured(field_), nullptr);
    field_->cache->lines = 77; // only the cache can answer this
    EXPECT_EQ(measure(tf_, 300).lines, 77);
    EXPECT_NE(measure(tf_, 250).lines, 77); // another wrap width
    field_->cache->lines = 77;
    object_attr_setfloat(&box_->b_ob, S("fontsize"), 30);
    EXPECT_NE(measure(tf_, 250).lines, 77); // another font
    field_->cache->lines = 77;
    textfield_set_underline(tf_, 1);
    EXPECT_NE(measure(tf_, 250).lines, 77); // an underlined font is another font
    struct Change {
        const char *what;
        void (*apply)(t_object *);
        bool refitted; // the box fits itself to the new text, which measures it again
    };
    const Change changes[] = {
        {"text", [](t_object *tf) { object_method(tf, S("settext"), "other words"); }, true},
        {"getptr", [](t_object *tf) { object_method(tf, S("getptr")); }, false},
        {"margins", [](t_object *tf) { textfield_set_textmargins(tf, 1, 1, 1, 1); }, false},
        {"justification", [](t_object *tf) { textfield_set_justification(tf, 4); }, false},
    };
    for (const Change &c : changes) {
        measure(tf_, 250);
        ASSERT_NE(textfield_measured(field_), nullptr) << c.what;
        field_->cache->lines = 77;
        c.apply(tf_);
        if (!c.refitted) {
            EXPECT_EQ(textfield_measured(field_), nullptr) << c.what;
        }
        EXPECT_NE(measure(tf_, 250).lines, 77) << c.what;
    }
}

// After a measure, a change of anything the layout follows gives the answer of a measure afresh,
// whichever way the change is made.
TEST_F(TextfieldTest, AChangeOfEachLayoutInputAfterAMeasureGivesTheFreshAnswer) {
    struct Change {
        const char *what;
        const char *text;
        void (*apply)(t_jbox *, t_jpatcher *);
    };
    const Change changes[] = {
        {"font name", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) {
             object_attr_setsym(&b->b_ob, S("fontname"), S("Courier"));
         }},
        {"font face", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) { object_attr_setlong(&b->b_ob, S("fontface"), 1); }},
        {"font size", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) { object_attr_setfloat(&b->b_ob, S("fontsize"), 24); }},
        {"font size written into the box", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) { b->b_fontsize = 20; }},
        {"font of attributes of the box's own", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) {
             object_addattr(&b->b_ob, attribute_new("fontsize", S("float64"), 0, nullptr, nullptr));
             object_attr_setfloat(&b->b_ob, S("fontsize"), 30);
         }},
        {"editing", "a line\n",
         [](t_jbox *b, t_jpatcher *x) {
             object_method(b->b_textfield, S("seteditview"), &x->p_ob);
         }},
        {"wordwrap", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) { textfield_set_wordwrap(b->b_textfield, 0); }},
        {"margins", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) { textfield_set_textmargins(b->b_textfield, 9, 8, 7, 6); }},
        {"text", "wide words of text here",
         [](t_jbox *b, t_jpatcher *) {
             object_method(b->b_textfield, S("settext"), "other words, more of them than before");
         }},
    };
    for (const Change &c : changes) {
        t_jbox *b =
            new_box(x_, R"({"vekclass": "ptest_text", "patching_rect": [10, 60, 100, 20]})");
        ASSERT_NE(b, nullptr) << c.what;
        t_object *tf = b->b_textfield;
        object_method(tf, S("settext"), c.text);
        const Layout before = measure(tf, 60);
        c.apply(b, x_);
        const Layout cached = measure(tf, 60);
        object_method(tf, S("getptr")); // drops the measures
        const Layout fresh = measure(tf, 60);
        EXPECT_EQ(std::vector<double>({cached.width, cached.height, cached.minwidth,
                                       cached.minheight, static_cast<double>(cached.lines)}),
                  std::vector<double>({fresh.width, fresh.height, fresh.minwidth, fresh.minheight,
                                       static_cast<double>(fresh.lines)}))
            << c.what;
        EXPECT_FALSE(before.width == fresh.width && before.height == fresh.height &&
                     before.lines == fresh.lines && before.minheight == fresh.minheight)
            << c.what << " changes nothing to measure";
        object_method(tf, S("seteditview"), nullptr);
        object_free(&b->b_ob);
    }
}

// While its box sets it up, a field keeps its measures through settings that leave the layout
// as it was, and drops them for one that changes it.
TEST_F(TextfieldTest, BeforeTheBoxIsReadyOnlyLayoutSettingsDropTheMeasures) {
    ASSERT_NE(field_, nullptr);
    settext("cached words here");
    textfield_setflag(field_, TEXTFIELD_READY, false);
    struct Case {
        const char *attr;
        t_atom_long value;
        bool kept;
    };
    const Case cases[] = {{"editwhenunlocked", 1, true}, {"autofixwidth", 1, true},
                          {"editonclick", 0, true},      {"wantsreturn", 0, true},
                          {"readonly", 1, true},         {"wordwrap", 0, false},
                          {"useellipsis", 1, false}};
    for (const Case &c : cases) {
        measure(tf_, 300);
        ASSERT_NE(textfield_measured(field_), nullptr) << c.attr;
        field_->cache->lines = 77; // only the cache can answer this
        object_attr_setlong(tf_, S(c.attr), c.value);
        EXPECT_EQ(textfield_measured(field_) != nullptr, c.kept) << c.attr;
        EXPECT_EQ(measure(tf_, 300).lines == 77, c.kept) << c.attr;
    }
    measure(tf_, 300);
    textfield_set_textmargins(tf_, 9, 9, 9, 9);
    EXPECT_EQ(textfield_measured(field_), nullptr);
    const Layout margined = measure(tf_, 300);
    EXPECT_EQ(margined.minwidth, field_->cache->charwidth + 18);
    textfield_setflag(field_, TEXTFIELD_READY, true);
}

// A measurement a layout change drops is taken afresh at the next measure, into the record the
// field already holds, and answers as the changed field does.
TEST_F(TextfieldTest, AMeasurementDroppedByAChangeIsTakenAfreshIntoTheSameRecord) {
    ASSERT_NE(field_, nullptr);
    settext("one two three four five six");
    const Layout wrapped = measure(tf_, 60);
    const t_textfield_cache *record = textfield_measured(field_);
    ASSERT_NE(record, nullptr);
    ASSERT_GT(wrapped.lines, 1);

    textfield_set_wordwrap(tf_, 0);
    EXPECT_EQ(textfield_measured(field_), nullptr);
    const Layout unwrapped = measure(tf_, 60);
    EXPECT_EQ(textfield_measured(field_), record);
    EXPECT_EQ(unwrapped.lines, 1);
    EXPECT_GT(unwrapped.width, wrapped.width);

    textfield_set_textmargins(tf_, 10, 3, 10, 3);
    EXPECT_EQ(textfield_measured(field_), nullptr);
    const Layout margined = measure(tf_, 60);
    EXPECT_EQ(textfield_measured(field_), record);
    EXPECT_EQ(margined.width, unwrapped.width + 12);
    EXPECT_EQ(margined.minwidth, unwrapped.minwidth + 12);
    EXPECT_EQ(margined.height, unwrapped.height);

    settext("one"); // the box refits to it, measuring it again
    const Layout shorter = measure(tf_, 60);
    EXPECT_EQ(field_->cache, record);
    EXPECT_LT(shorter.width, margined.width);
    EXPECT_EQ(shorter.lines, 1);
}

// A box being made measures its text into the record all fields share, so that boxes made one
// after another (as a file loads) hold no record of their own; a field measured again after
// another took the shared record gets its own, with the same answers, and keeps it until freed.
TEST_F(TextfieldTest, AFieldMeasuredAgainAfterAnotherTookTheSharedRecordGetsItsOwn) {
    ASSERT_NE(field_, nullptr);
    settext("first field words");
    const Layout alone = measure(tf_, 300);
    const t_textfield_cache *shared = field_->cache;
    ASSERT_EQ(textfield_measured(field_), shared);

    t_jbox *other = new_box(x_, R"({"vekclass": "ptest_text", "text": "other words",
                                   "patching_rect": [10, 60, 100, 20]})");
    ASSERT_NE(other, nullptr);
    auto *second = reinterpret_cast<t_textfield *>(other->b_textfield);
    EXPECT_EQ(textfield_measured(second), shared);
    EXPECT_EQ(textfield_measured(field_), nullptr);

    const Layout again = measure(tf_, 300);
    const t_textfield_cache *own = textfield_measured(field_);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_EQ(textfield_measured(second), shared);
    EXPECT_EQ(std::vector<double>({again.width, again.height, again.minwidth, again.minheight}),
              std::vector<double>({alone.width, alone.height, alone.minwidth, alone.minheight}));
    EXPECT_EQ(again.lines, alone.lines);

    field_->cache->lines = 77; // only the cache can answer this
    object_free(&other->b_ob);
    EXPECT_EQ(measure(tf_, 300).lines, 77);
    EXPECT_EQ(field_->cache, own);
    t_jbox *third = new_box(x_, R"({"vekclass": "ptest_text", "text": "third words",
                                   "patching_rect": [10, 90, 100, 20]})");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(textfield_measured(reinterpret_cast<t_textfield *>(third->b_textfield)), shared);
    EXPECT_EQ(measure(tf_, 300).lines, 77);
}

// A field that is never measured holds no measurement record, and freeing it leaves the
// measurement of the field holding the shared record alone.
TEST_F(TextfieldTest, AFieldFreedWithoutEverBeingMeasuredLeavesTheSharedRecordAlone) {
    ASSERT_NE(field_, nullptr);
    measure(tf_, 300);
    ASSERT_NE(textfield_measured(field_), nullptr);
    t_atom a;
    atom_setobj(&a, &box_->b_ob);
    auto *unmeasured =
        static_cast<t_textfield *>(object_new_typed(S("nobox"), S("textfield"), 1, &a));
    ASSERT_NE(unmeasured, nullptr);
    EXPECT_EQ(textfield_settext(unmeasured, "set but never shown"), 0);
    object_method(&unmeasured->ob, S("getptr"));
    EXPECT_EQ(unmeasured->cache, nullptr);
    EXPECT_EQ(textfield_measured(unmeasured), nullptr);
    field_->cache->lines = 77; // only the cache can answer this
    object_free(unmeasured);
    EXPECT_EQ(measure(tf_, 300).lines, 77);
}

// Fields of boxes with the same font measure with one font; a field of another font gets its
// own, and neither change disturbs the other's cache.
TEST_F(TextfieldTest, FieldsOfTheSameFontShareItAndAnotherFontLeavesTheirCaches) {
    ASSERT_NE(field_, nullptr);
    t_jbox *other = new_box(x_, R"({"vekclass": "ptest_text", "text": "other words",
                                   "patching_rect": [10, 60, 100, 20]})");
    ASSERT_NE(other, nullptr);
    auto *second = reinterpret_cast<t_textfield *>(other->b_textfield);
    measure(tf_, 300);
    measure(other->b_textfield, 300);
    ASSERT_NE(textfield_measured(field_), nullptr);
    ASSERT_NE(textfield_measured(second), nullptr);
    EXPECT_EQ(second->cache->font, field_->cache->font);

    field_->cache->lines = 77; // only the cache can answer this
    object_attr_setfloat(&other->b_ob, S("fontsize"), 30);
    const Layout big = measure(other->b_textfield, 300);
    EXPECT_NE(second->cache->font, field_->cache->font);
    EXPECT_EQ(measure(tf_, 300).lines, 77);
    second->cache->lines = 66;
    measure(tf_, 250); // the first font again, at another width
    EXPECT_EQ(measure(other->b_textfield, 300).lines, 66);

    // Each measures as a field of its font alone does.
    object_method(other->b_textfield, S("getptr"));
    const Layout again = measure(other->b_textfield, 300);
    EXPECT_EQ(again.height, big.height);
    EXPECT_EQ(again.minheight, big.minheight);
    EXPECT_GT(big.minheight, measure(tf_, 300).minheight);
}

// A field hears its own changes by its class, so it holds no extras of its own.
TEST_F(TextfieldTest, AttributeChangesReachThePatcherOnceTheOwnerIsReady) {
    ASSERT_NE(field_, nullptr);
    struct Case {
        const char *attr;
        bool relayed;
    };
    const Case cases[] = {{"textmargins", true},      {"wordwrap", true},   {"useellipsis", true},
                          {"justification", true},    {"textcolor", true},  {"noactivate", true},
                          {"readonly", true},         {"autoscroll", true}, {"wantsreturn", true},
                          {"wantstab", true},         {"underline", true},  {"editonclick", true},
                          {"selectallonedit", false}, {"dontsave", false},  {"visible", false}};
    for (const Case &c : cases) {
        view_->log->clear();
        t_atom_long n = 0;
        t_atom *v = nullptr;
        object_attr_getvalueof(tf_, S(c.attr), &n, &v);
        object_attr_setvalueof(tf_, S(c.attr), n, v);
        sysmem_freeptr(v);
        EXPECT_EQ(count_of(view_, std::string("boxnotify ") + c.attr), c.relayed ? 1u : 0u)
            << c.attr;
    }
    EXPECT_EQ(object_obex_get(tf_), nullptr);
}

TEST(Textfield, BeforeTheOwnerIsReadyNothingIsRelayedAndWithoutAPatcherItIsReported) {
    textfield_initclass();
    t_object *owner = static_cast<t_object *>(object_new(S("nobox"), S("dictionary")));
    t_atom a;
    atom_setobj(&a, owner);
    auto *x = static_cast<t_textfield *>(object_new_typed(S("nobox"), S("textfield"), 1, &a));
    ASSERT_NE(x, nullptr);
    ConsoleCapture console;
    textfield_set_readonly(&x->ob, 1);
    EXPECT_FALSE(console.postedContaining("textfield_notify"));
    object_attr_setchar(&x->ob, S("ready"), 1);
    EXPECT_EQ(textfield_settext(x, "ready now"), 0); // no box: nothing to tell
    textfield_set_readonly(&x->ob, 0);
    EXPECT_TRUE(console.posted("textfield_notify: no patcher."));
    object_free(x);
    object_free(owner);
}

TEST_F(TextfieldTest, ASavedBoxCarriesItsTextAndLineCountThroughItsFile) {
    const char *words = "several words that wrap over lines";
    t_jbox *b = new_box(x_, std::string(R"({"vekclass": "ptest_text", "text": ")") + words +
                                R"(", "patching_rect": [10, 40, 60, 20]})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_textfield, nullptr);
    // An entry without a line count asks for one line: the box was widened to it.
    EXPECT_EQ(measure(b->b_textfield, b->b_patching_rect.width).lines, 1);
    jbox_storerect(b, S("patching_rect"), 10, 40, 60, 20);
    const t_atom_long lines = measure(b->b_textfield, 60).lines;
    ASSERT_GT(lines, 1);
    const std::string entry = box_tojson(b);
    EXPECT_NE(entry.find(std::string("\"text\" : \"") + words + "\""), std::string::npos);
    EXPECT_NE(entry.find("\"linecount\" : " + std::to_string(lines)), std::string::npos) << entry;

    t_jpatcher *loaded = patcher_fromjson(patcher_tojson(x_));
    ASSERT_NE(loaded, nullptr);
    int found = 0;
    for (auto *o = reinterpret_cast<t_jbox *>(object_attr_getobj(&loaded->p_ob, S("firstobject")));
         o; o = reinterpret_cast<t_jbox *>(object_attr_getobj(&o->b_ob, S("nextobject"))))
        if (o->b_textfield && std::string(static_cast<const char *>(
                                  object_method(o->b_textfield, S("getptr")))) == words) {
            ++found;
            EXPECT_EQ(measure(o->b_textfield, 60).lines, lines);
        }
    EXPECT_EQ(found, 1);
    object_free(loaded);

    object_attr_setchar(b->b_textfield, S("dontsave"), 1);
    EXPECT_EQ(box_tojson(b).find("\"linecount\""), std::string::npos);
}

TEST_F(TextfieldTest, TheLayoutForAViewShowsTheEmptyTextInsideTheMargins) {
    ASSERT_NE(field_, nullptr);
    settext("");
    textfield_set_emptytext(tf_, S("type here"));
    t_jtextlayout *layout = nullptr;
    EXPECT_EQ(object_method(tf_, S("newtextlayout"), nullptr, &layout), nullptr);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(jtextlayout_getnumchars(layout), 9);
    t_rect first{};
    ASSERT_EQ(jtextlayout_getcharbox(layout, 0, &first), 0);
    EXPECT_LT(first.x, 1.0); // the layout's own origin: the view offsets it by the margins
    jtextlayout_destroy(layout);
    EXPECT_EQ(object_method(tf_, S("newtextlayout"), nullptr, nullptr),
              reinterpret_cast<void *>(-1));
}

TEST_F(TextfieldTest, TheDictionaryEntryIsTheText) {
    ASSERT_NE(field_, nullptr);
    t_dictionary *d = dictionary_new();
    object_method(tf_, S("appendtodictionary"), d);
    const char *saved = nullptr;
    ASSERT_EQ(dictionary_getstring(d, S("text"), &saved), 0);
    EXPECT_STREQ(saved, "abc");
    object_free(d);
}

// The empty text, the editing view, the colour and the margins share one record, made while any
// of them differs from its default: changing one keeps the others, and the record goes once all
// are back to their defaults.
TEST_F(TextfieldTest, TheRarelyChangedValuesKeepEachOtherAndTheirRecordGoesWithTheLast) {
    ASSERT_NE(field_, nullptr);
    EXPECT_EQ(field_->look, nullptr);
    const t_jrgba red{1, 0, 0, 1};
    const t_jrgba black{0, 0, 0, 1};
    textfield_set_emptytext(tf_, S("type here"));
    object_method(tf_, S("seteditview"), &x_->p_ob);
    textfield_set_textcolor(tf_, &red);
    EXPECT_NE(field_->look, nullptr);
    textfield_set_emptytext(tf_, S(""));
    object_method(tf_, S("seteditview"), nullptr);
    t_jrgba got{};
    textfield_get_textcolor(tf_, &got);
    EXPECT_EQ(got.red, 1.0);
    EXPECT_EQ(textfield_get_emptytext(tf_), S(""));
    EXPECT_EQ(object_attr_getobj(tf_, S("editview")), nullptr);
    EXPECT_NE(field_->look, nullptr);
    textfield_set_textcolor(tf_, &black);
    EXPECT_EQ(field_->look, nullptr);
    textfield_set_emptytext(tf_, S("name"));
    EXPECT_EQ(textfield_get_emptytext(tf_), S("name"));
    EXPECT_EQ(textfield_editview(field_), nullptr);
}

// A text that outgrows the field's own block moves to a buffer of its own, kept beside the rarely
// changed values: changing those keeps it, writing through the pointer edits it in place, and a
// resize back into the block brings the text home and lets the record go with the last value.
TEST_F(TextfieldTest, AnOutgrownTextMovesOutIsEditedInPlaceAndComesBackIntoTheBlock) {
    ASSERT_NE(field_, nullptr);
    const t_jrgba red{1, 0, 0, 1};
    const t_jrgba black{0, 0, 0, 1};
    const t_ptr_int first = field_->capacity;
    const std::string longer(static_cast<size_t>(first) + 20, 'g');
    ASSERT_EQ(settext(longer.c_str()), 0);
    ASSERT_FALSE(in_own_block(field_, textfield_text(field_)));
    EXPECT_NE(field_->look, nullptr);
    textfield_set_textcolor(tf_, &red);
    textfield_set_textcolor(tf_, &black);
    ASSERT_NE(field_->look, nullptr); // still holds the text
    EXPECT_EQ(text(), longer);

    char *p = static_cast<char *>(object_method(tf_, S("getptr")));
    ASSERT_EQ(p, textfield_text(field_));
    p[0] = 'E';
    p[longer.size() - 1] = 'Z';
    std::string edited = longer;
    edited.front() = 'E';
    edited.back() = 'Z';
    EXPECT_EQ(text(), edited);
    EXPECT_EQ(measure(tf_, 1000).lines, 1);

    textfield_set_textcolor(tf_, &red);
    EXPECT_EQ(object_method(tf_, S("resizetextbuffer"), reinterpret_cast<void *>(first)), nullptr);
    EXPECT_TRUE(in_own_block(field_, textfield_text(field_)));
    EXPECT_EQ(text(), edited.substr(0, static_cast<size_t>(first)));
    ASSERT_NE(field_->look, nullptr); // the colour
    t_jrgba got{};
    textfield_get_textcolor(tf_, &got);
    EXPECT_EQ(got.red, 1.0);
    textfield_set_textcolor(tf_, &black);
    EXPECT_EQ(field_->look, nullptr);

    ASSERT_EQ(settext("short"), 0);
    EXPECT_TRUE(in_own_block(field_, textfield_text(field_)));
    EXPECT_STREQ(text(), "short");
    ASSERT_EQ(settext(longer.c_str()), 0); // freed out of line with the fixture
    EXPECT_EQ(text(), longer);
}

// Each yes/no setting reads back as 0 or 1 from the low byte of the value set, and setting one
// leaves every other as it was; the justification keeps its whole byte.
TEST_F(TextfieldTest, EachSettingReadsBackWhatWasSetAndLeavesTheOthersAlone) {
    ASSERT_NE(field_, nullptr);
    const char *names[] = {"editwhenunlocked", "editonclick", "selectallonedit", "noactivate",
                           "readonly",         "wordwrap",    "useellipsis",     "autoscroll",
                           "wantsreturn",      "wantstab",    "autofixwidth",    "isediting",
                           "dontsave",         "visible",     "ready",           "underline"};
    const auto all = [this, &names] {
        std::vector<t_atom_long> v;
        for (const char *n : names)
            v.push_back(object_attr_getlong(tf_, S(n)));
        return v;
    };
    const std::pair<t_atom_long, t_atom_long> values[] = {{1, 1},   {0, 0},  {5, 1},
                                                          {256, 0}, {-1, 1}, {0, 0}};
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        const bool was = object_attr_getlong(tf_, S(names[i])) != 0;
        for (const auto &[set, read] : values) {
            std::vector<t_atom_long> expected = all();
            expected[i] = read;
            EXPECT_EQ(object_attr_setlong(tf_, S(names[i]), set), VEK_ERR_NONE);
            EXPECT_EQ(all(), expected) << set;
            EXPECT_EQ(object_attr_getchar(tf_, S(names[i])), read);
        }
        object_attr_setlong(tf_, S(names[i]), was);
    }
    for (const t_atom_long j : {36, 64, 255, 1}) {
        object_attr_setlong(tf_, S("justification"), j);
        EXPECT_EQ(object_attr_getlong(tf_, S("justification")), j);
    }
}
