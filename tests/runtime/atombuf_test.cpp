// atom buffer tests: making and parsing, text with tokeniser flags, conversions, savable atoms,
// evaluation with arguments, placeholders and the accessors' bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text/atombuf_internal.h"
#include "runtime/text/readatom_internal.h"
#include "tests/runtime/binbuf_test_support.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

using V = std::vector<std::string>;

// Renders each atom through shown(), which puts the type before the value, so a single comparison
// checks both: a long 1 gives "l:1" and a symbol a gives "s:a".
V shown_all(t_atombuf *x) {
    V out;
    for (t_atom_long i = 0; i < atombuf_count(x); ++i)
        out.push_back(shown(x->a_argv[i]));
    return out;
}

// The text is taken by value because the parser wants a writable buffer. That copy dies on return,
// so the atoms must not point into it. x starts as null, and the caller frees the result with
// atombuf_free.
t_atombuf *parsed(std::string text, t_atom_long flags = 0) {
    t_atombuf *x = nullptr;
    char *p = text.data();
    atombuf_text_flags(&x, &p, static_cast<t_atom_long>(text.size()), flags);
    return x;
}

// The length comes from n, not from a terminator. A failed conversion also returns "", so an
// expected "" does not by itself prove success.
std::string text_of(t_atombuf *x, t_atom_long flags = 0) {
    t_handle *h = sysmem_newhandle(0);
    t_ptr_size n = 0;
    std::string text;
    if (atombuf_totext_flags(x, h, &n, flags) == 0) text.assign(h->h_data, n);
    sysmem_freehandle(h);
    return text;
}

TEST(Atombuf, NewCountAndFree) {
    t_atom atoms[] = {along(1), asym("a")};
    t_atombuf *x = atombuf_new(2, atoms);
    EXPECT_EQ(atombuf_count(x), 2);
    EXPECT_EQ(shown_all(x), (V{"l:1", "s:a"}));
    atombuf_free(x);
    // A negative count gives an empty buffer, not null, so it still has to be freed.
    x = atombuf_new(-5, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(atombuf_count(x), 0);
    atombuf_free(x);
    EXPECT_EQ(atombuf_count(nullptr), 0);
}

TEST(Atombuf, TextAndBack) {
    t_atombuf *x = parsed("metro 100, foo;bar 2.5");
    // Commas and semicolons become atoms of their own even where no space surrounds them, as in
    // "foo;bar".
    EXPECT_EQ(shown_all(x), (V{"s:metro", "l:100", ",", "s:foo", ";", "s:bar", "f:2.5"}));
    // Going back to text, a semicolon is followed by CR LF, and neither mark gets a space before
    // it.
    EXPECT_EQ(text_of(x), "metro 100, foo;\r\nbar 2.5");
    atombuf_free(x);
    // With both flags the marks stay inside their symbols, giving two atoms where plain parsing
    // would split the same text into six.
    x = parsed("a;b c,d", READATOM_KEEPSEMI | READATOM_KEEPCOMMA);
    EXPECT_EQ(shown_all(x), (V{"s:a;b", "s:c,d"}));
    EXPECT_EQ(text_of(x, READATOM_KEEPSEMI | READATOM_KEEPCOMMA), "a;b c,d");
    // Without the flags the same symbols are written with backslashes, since a bare ; or , would
    // read as a separator.
    EXPECT_EQ(text_of(x), "a\\;b c\\,d");
    atombuf_free(x);
    x = parsed("");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(atombuf_count(x), 0);
    EXPECT_EQ(text_of(x), "");
    atombuf_free(x);
}

TEST(Atombuf, TextReplacesTheOldBuffer) {
    t_atombuf *x = parsed("old");
    std::string text = "1 2 3";
    char *p = text.data();
    // x goes in by address because the call replaces its contents: "old" is gone rather than added
    // to. The 5 is the length of "1 2 3".
    atombuf_text(&x, &p, 5);
    EXPECT_EQ(shown_all(x), (V{"l:1", "l:2", "l:3"}));
    atombuf_free(x);
}

TEST(Atombuf, LongTextKeepsEveryAtom) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "w ";
    // The capture has to exist before the parse, because the message is posted while parsing.
    ConsoleCapture capture;
    t_atombuf *x = parsed(text);
    EXPECT_EQ(atombuf_count(x), 5000);
    // Text of this length (10000 characters) causes a console message, yet no atom is lost.
    EXPECT_TRUE(capture.posted("atombuf_text"));
    atombuf_free(x);
}

TEST(Atombuf, TotextKeepsTheLockFlag) {
    t_atombuf *x = parsed("a");
    t_handle *h = sysmem_newhandle(0);
    sysmem_lockhandle(h, 1);
    t_ptr_size n = 0;
    // The handle is locked and has size 0, and the call must still store the text in it. n is 1
    // for "a", so no terminator is counted.
    EXPECT_EQ(atombuf_totext(x, h, &n), 0);
    EXPECT_EQ(n, 1u);
    // An exact comparison: the lock flag must survive and no other flag may be left behind.
    EXPECT_EQ(h->h_flags, 128);
    sysmem_freehandle(h);
    atombuf_free(x);
}

TEST(Atombuf, MiscTable) {
    struct Case {
        const char *text;
        t_atom_long misc;
    };
    // The results add up: 1 when the first symbol is p or patcher, quoted or not, and 2 when a
    // comma or semicolon has something after it. "patcher foo ; x" has both and gives 3, while the
    // closing semicolon of "a b ;" adds nothing.
    const Case cases[] = {{"p 1 2", 1}, {"patcher foo ; x", 3}, {"a b ;", 0},  {"", 0},
                          {"a , b", 2}, {"patcher", 1},         {"\"p\" x", 1}};
    for (const Case &c : cases) {
        t_atombuf *x = parsed(c.text);
        EXPECT_EQ(atombuf_misc(x), c.misc) << c.text;
        atombuf_free(x);
    }
}

TEST(Atombuf, AccessorsStayInBounds) {
    t_atombuf *x = parsed("a b");
    t_atom a;
    t_atom_long i = 0;
    // i is a cursor that the call moves on. The result is 0 while an atom is delivered and 1 when
    // the cursor is out of range, whether past the end or negative.
    EXPECT_EQ(atombuf_next(x, &i, &a), 0);
    EXPECT_EQ(atombuf_next(x, &i, &a), 0);
    EXPECT_EQ(shown(a), "s:b");
    EXPECT_EQ(atombuf_next(x, &i, &a), 1);
    i = -1;
    EXPECT_EQ(atombuf_next(x, &i, &a), 1);
    EXPECT_EQ(atombuf_firstatom(x, &a), 0);
    EXPECT_EQ(shown(a), "s:a");
    t_atom z = along(9);
    // Index 2 is one past the last of two atoms. This write and the one at -1 are ignored, and the
    // buffer does not grow.
    atombuf_subst(x, &z, 2);
    atombuf_subst(x, &z, -1);
    EXPECT_EQ(shown_all(x), (V{"s:a", "s:b"}));
    atombuf_subst(x, &z, 1);
    EXPECT_EQ(shown_all(x), (V{"s:a", "l:9"}));
    atombuf_free(x);
    t_atombuf *empty = atombuf_new(0, nullptr);
    EXPECT_EQ(atombuf_firstatom(empty, &a), 1);
    atombuf_free(empty);
}

TEST(Atombuf, ReplacePrependAppendConvertOnlyTheNewAtoms) {
    t_atom first[] = {asym("$1"), asym(";")};
    t_atombuf *x = nullptr;
    // Starting from null, replace makes the buffer and converts what it is given: the symbol $1
    // becomes a dollar atom holding 1, and ";" a semicolon atom.
    atombuf_replace(&x, nullptr, 2, first);
    EXPECT_EQ(shown_all(x), (V{"$:1", ";"}));
    t_atombuf *raw = atombuf_new(1, first); // an unconverted "$1" symbol
    t_atom before[] = {asym(",")}, after[] = {asym("$2x")};
    atombuf_prepend(&raw, nullptr, 1, before);
    atombuf_append(&raw, nullptr, 1, after);
    // The added "," and "$2x" were converted, but the "$1" already stored between them is still a
    // plain symbol.
    EXPECT_EQ(shown_all(raw), (V{",", "s:$1", "$s:2x"}));
    atombuf_prepend(&raw, nullptr, 0, nullptr);
    EXPECT_EQ(atombuf_count(raw), 3);
    atombuf_free(raw);
    atombuf_free(x);
    t_atombuf *plain = atombuf_new(1, first);
    // Prepending nothing must not convert the stored atoms either; atombuf_set below is what turns
    // "s:$1" into "$:1".
    atombuf_prepend(&plain, nullptr, 0, nullptr);
    EXPECT_EQ(shown_all(plain), V{"s:$1"});
    atombuf_set(plain, 0, 0);
    EXPECT_EQ(shown_all(plain), V{"$:1"});
    atombuf_free(plain);
}

TEST(Atombuf, SaveWritesSavableAtoms) {
    t_atom in[] = {along(1),
                   asym("a;b"),
                   {ATOM_SEMI, {0}},
                   {ATOM_DOLLAR, {.w_long = 2}},
                   {ATOM_DOLLSYM, {.w_sym = gensym("1-x")}},
                   {ATOM_COMMA, {0}}};
    t_atombuf *x = atombuf_new(6, in);
    t_atom out[6];
    atombuf_save(x, out, 6);
    std::vector<t_atom> got(out, out + 6);
    V texts;
    for (const t_atom &a : got)
        texts.push_back(shown(a));
    // Marks and dollar atoms come out as plain symbols. The semicolon inside a;b gets a backslash,
    // which keeps it distinct from a real semicolon atom.
    EXPECT_EQ(texts, (V{"l:1", "s:a\\;b", "s:;", "s:$2", "s:$1-x", "s:,"}));
    // Room for two atoms but a stated size of one: the second 7 would be overwritten if the save
    // ran past its limit.
    t_atom few[2] = {along(7), along(7)};
    atombuf_save(x, few, 1);
    EXPECT_EQ(shown(few[1]), "l:7");
    atombuf_free(x);
}

TEST(Atombuf, FrombinbufCopiesEveryAtom) {
    Binbuf b("a 1; b");
    t_atombuf *x = atombuf_frombinbuf(b);
    EXPECT_EQ(shown_all(x), (V{"s:a", "l:1", ";", "s:b"}));
    atombuf_free(x);
}

TEST(Atombuf, EvalTakesTheGivenArguments) {
    // The log is shared, so older entries would upset the count and the indexes checked below.
    recorder_log().clear();
    t_object *r = recorder_new("abtest_r");
    t_atom in[] = {asym("go"), {ATOM_DOLLAR, {.w_long = 1}}, {ATOM_DOLLAR, {.w_long = 2}}};
    t_atombuf *x = atombuf_new(3, in);
    t_atom args[] = {along(4), asym("z")};
    atombuf_eval(x, 2, args, r);
    ConsoleCapture capture;
    // One argument for a buffer that uses $2: an error is posted, but a message still reaches the
    // recorder, which is why the log ends with three entries.
    atombuf_eval(x, 1, args, r);
    EXPECT_TRUE(capture.postedContaining("\"$\" variable out of range"));
    // More arguments than the buffer refers to are accepted; only the first two are used.
    std::vector<t_atom> many(30, along(3));
    atombuf_eval(x, 30, many.data(), r);
    ASSERT_EQ(recorder_log().size(), 3u);
    EXPECT_EQ(recorder_text(recorder_log()[0]), "go 4 z");
    EXPECT_EQ(recorder_text(recorder_log()[2]), "go 3 3");
    atombuf_free(x);
    recorder_free(r, "abtest_r");
}

TEST(Atombuf, ReplacePoundArgs) {
    t_atombuf *x = parsed("#1 #2-b x #9");
    t_atom args[] = {along(0), along(5), asym("q")};
    // The number indexes args directly, so #1 takes args[1], which is 5, and #2-b becomes q-b. #9
    // has no argument and turns into 0. The result is 1 when something was replaced, hence 0 on
    // the second run.
    EXPECT_EQ(atombuf_replacepoundargs(x, 3, args), 1);
    EXPECT_EQ(shown_all(x), (V{"l:5", "s:q-b", "s:x", "l:0"}));
    EXPECT_EQ(atombuf_replacepoundargs(x, 3, args), 0);
    atombuf_free(x);
}

} // namespace
