// string object tests: making, growing, appending, chopping, the text messages, cloning and the
// blob forms, including strings without a block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/support/console_capture.h"

namespace {

// Makes a pointer-sized argument of an integer, so that a size such as word(-1) goes through
// object_method at full width and not as an int.
void *word(t_ptr_int v) {
    return reinterpret_cast<void *>(v);
}

// Reads the pointer-wide result back as a signed integer, so that an error return of -1 compares
// equal to -1.
template <typename... Args> t_atom_long send(t_string *x, const char *selector, Args... args) {
    void *result = object_method(x, gensym(selector), args...);
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(result));
}

TEST(StringObject, NewCopiesTheTextWithItsTerminator) {
    const char source[] = "abc";
    t_string *x = string_new(source);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x->text, source);
    EXPECT_STREQ(string_getptr(x), "abc");
    // The size counts the terminator: three characters and one zero byte.
    EXPECT_EQ(x->size, 4);
    object_free(x);

    // A null source still gives an object, but one with a null text and size 0; freeing it has to
    // work without a block.
    t_string *blockless = string_new(nullptr);
    ASSERT_NE(blockless, nullptr);
    EXPECT_EQ(string_getptr(blockless), nullptr);
    EXPECT_EQ(blockless->size, 0);
    object_free(blockless);
}

TEST(StringObject, IsAClassOfTheNoboxNamespace) {
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("string")), nullptr);
    auto *x = static_cast<t_string *>(object_new(gensym("nobox"), gensym("string"), "made"));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(object_method(x, gensym("getptr"))), "made");
    t_atom a;
    atom_setobj(&a, x);
    EXPECT_EQ(atomisstring(&a), 1);
    object_free(x);
}

TEST(StringObject, AppendGrowsByTheAddedLengthAndSlack) {
    t_string *x = string_new("ab");
    string_reserve(x, 5);
    EXPECT_EQ(x->size, 5);
    EXPECT_STREQ(string_getptr(x), "ab");
    string_append(x, "cde");
    EXPECT_STREQ(string_getptr(x), "abcde");
    // Growth starts from the size of 5 that was reserved, not from the text's length of 2. The new
    // text needs 2 + 3 + 1 = 6 bytes, one more than there is, so the block becomes 5 + 3 + 512 =
    // 520.
    EXPECT_EQ(x->size, 5 + 3 + 512);
    EXPECT_EQ(sysmem_ptrsize(x->text), 520u);

    char *block = x->text;
    string_append(x, "f");
    // Seven bytes are needed and 520 are there, so the append works in place and the pointer must
    // not change.
    EXPECT_EQ(x->text, block);
    EXPECT_STREQ(string_getptr(x), "abcdef");
    object_free(x);
}

TEST(StringObject, ReserveNeverShrinks) {
    t_string *x = string_new("abcd");
    // Requests below the present size, negative ones included, leave the 4 + 1 bytes of "abcd" as
    // they are.
    string_reserve(x, 2);
    string_reserve(x, -1);
    EXPECT_EQ(x->size, 5);
    string_reserve(x, 64);
    EXPECT_EQ(x->size, 64);
    EXPECT_STREQ(string_getptr(x), "abcd");
    object_free(x);
}

TEST(StringObject, AppendingItsOwnTextDoublesIt) {
    t_string *x = string_new("xyz");
    // The source lies in the very block that has to grow: "xyzxyz" needs 7 bytes and the block has
    // 4. The append therefore can't let go of the old text before it has been copied.
    string_append(x, string_getptr(x));
    EXPECT_STREQ(string_getptr(x), "xyzxyz");
    object_free(x);
}

TEST(StringObject, ChopCutsFromTheEndButNotBelowEmpty) {
    struct Case {
        t_atom_long chop;
        t_atom_long length;
        const char *text;
    };
    // Each row gives the count to chop, the length returned and the text left. Chopping 10 from
    // four characters stops at length 0.
    const Case cases[] = {{0, 4, "abcd"}, {1, 3, "abc"}, {4, 0, ""}, {10, 0, ""}};
    for (const Case &c : cases) {
        t_string *x = string_new("abcd");
        EXPECT_EQ(string_chop(x, c.chop), c.length) << c.chop;
        EXPECT_STREQ(string_getptr(x), c.text) << c.chop;
        object_free(x);
    }
    ConsoleCapture capture;
    t_string *x = string_new("abcd");
    // A negative count is reported and changes nothing; the result is still the present length, 4.
    EXPECT_EQ(string_chop(x, -1), 4);
    EXPECT_TRUE(capture.posted("string_chop: negative count -1"));
    EXPECT_STREQ(string_getptr(x), "abcd");
    object_free(x);
}

TEST(StringObject, WithoutABlockTheTextReadsAsEmpty) {
    t_string *x = string_new(nullptr);
    EXPECT_EQ(string_chop(x, 3), 0);
    t_atom_long size = 0;
    char *text = nullptr;
    // A zero size with a null text asks for a new block, which the caller has to free. Even a
    // string without a block hands out one byte, the terminator.
    EXPECT_EQ(send(x, "getvaluetext", &size, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 1);
    EXPECT_STREQ(text, "");
    sysmem_freeptr(text);
    string_append(x, "new");
    EXPECT_STREQ(string_getptr(x), "new");
    // Growth starts from size 0 here, so the result is 0 + 3 + 512 = 515, and the slack has to
    // hold the terminator.
    EXPECT_EQ(x->size, 3 + 512);
    object_free(x);

    x = string_new(nullptr);
    string_reserve(x, 8);
    // The reserved block must start out terminated, or reading the text here would run into unset
    // bytes.
    EXPECT_STREQ(string_getptr(x), "");
    EXPECT_EQ(x->size, 8);
    object_free(x);
}

TEST(StringObject, GetValueTextIntoTheCallersBlockOrANewOne) {
    t_string *x = string_new("hello");
    char room[100];
    // The fill makes visible which bytes the message writes.
    std::memset(room, 'x', sizeof room);
    t_atom_long size = sizeof room;
    char *text = room;
    EXPECT_EQ(send(x, "getvaluetext", &size, &text), 0);
    EXPECT_EQ(text, room);
    EXPECT_EQ(size, 100);
    // Compared by length, as the literal has a zero in it: five letters, the terminator, then an
    // "x" from the fill, which shows that the rest of the room isn't cleared.
    EXPECT_EQ(std::string(room, 7), std::string("hello\0x", 7));

    // Three bytes hold two characters and the terminator; cutting the text still counts as success
    // and returns 0.
    char small[3];
    size = sizeof small;
    text = small;
    EXPECT_EQ(send(x, "getvaluetext", &size, &text), 0);
    EXPECT_STREQ(small, "he");

    size = 0;
    text = nullptr;
    EXPECT_EQ(send(x, "getvaluetext", &size, &text), 0);
    // The size comes back as 5 + 1, the terminator included.
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(text, "hello");
    sysmem_freeptr(text);

    ConsoleCapture capture;
    size = -2;
    text = room;
    EXPECT_EQ(send(x, "getvaluetext", &size, &text), -1);
    EXPECT_TRUE(capture.posted("getvaluetext: negative size -2"));
    object_free(x);
}

TEST(StringObject, SetValueTextAndSetPtrReplaceTheText) {
    t_string *x = string_new("old");
    send(x, "setvaluetext", "replaced");
    EXPECT_STREQ(string_getptr(x), "replaced");
    EXPECT_EQ(x->size, 9);

    // The string takes this block over instead of copying it, so the test must not free it. The
    // size becomes the block's 32 bytes, not the length of "taken".
    auto *block = static_cast<char *>(sysmem_newptr(32));
    std::strcpy(block, "taken");
    send(x, "setptr", block);
    EXPECT_EQ(string_getptr(x), block);
    EXPECT_EQ(x->size, 32);
    string_append(x, " over");
    EXPECT_STREQ(string_getptr(x), "taken over");
    object_free(x);
}

TEST(StringObject, CloneHasItsOwnText) {
    t_string *x = string_new("abc");
    string_reserve(x, 100);
    auto *copy = reinterpret_cast<t_string *>(object_method(x, gensym("object_clone")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(object_classname(copy), gensym("string"));
    EXPECT_NE(copy->text, x->text);
    EXPECT_STREQ(string_getptr(copy), "abc");
    // Only the text and its terminator are cloned: the original has 100 bytes reserved, the copy
    // has 4.
    EXPECT_EQ(copy->size, 4);
    // The original goes first, so a copy that shared its block would be read after the free.
    object_free(x);
    EXPECT_STREQ(string_getptr(copy), "abc");
    object_free(copy);
}

TEST(StringObject, SerializeBlobHandsOutAHandleOfTheText) {
    t_string *x = string_new("blob");
    t_handle *h = nullptr;
    EXPECT_EQ(send(x, "serializeblob", &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_handlesize(h), 5u);
    EXPECT_STREQ(h->h_data, "blob");
    // The handle belongs to the caller; it holds its own 4 + 1 bytes of text.
    sysmem_freehandle(h);
    EXPECT_EQ(send(x, "serializeblob", nullptr), -1);
    object_free(x);
}

TEST(StringObject, DeserializeBlobCopiesWithinTheGivenSize) {
    t_string *x = string_new("old");
    // The size includes the terminator, so 4 takes "abc" out of "abcdef" and ends it with a zero.
    EXPECT_EQ(send(x, "deserializeblob", word(4), "abcdef"), 0);
    EXPECT_STREQ(string_getptr(x), "abc");
    EXPECT_EQ(x->size, 4);

    // The source is the string's own text, which must stay readable until it is copied. It is
    // shorter than 16 bytes, so it stays whole, while the size still becomes the 16 that was
    // given.
    EXPECT_EQ(send(x, "deserializeblob", word(16), string_getptr(x)), 0);
    EXPECT_STREQ(string_getptr(x), "abc");
    EXPECT_EQ(x->size, 16);

    ConsoleCapture capture;
    EXPECT_EQ(send(x, "deserializeblob", word(-1), "zz"), -1);
    EXPECT_TRUE(capture.posted("deserializeblob: negative size -1"));
    EXPECT_STREQ(string_getptr(x), "abc");

    // Zero fails with -1 like a negative size, but unlike it also drops the text: the string ends
    // up without a block.
    EXPECT_EQ(send(x, "deserializeblob", word(0), "zz"), -1);
    EXPECT_EQ(string_getptr(x), nullptr);
    EXPECT_EQ(x->size, 0);
    object_free(x);
}

// Every way of changing a string's text, and freeing it, leaves a whole text and frees no block
// that was never handed out.
TEST(StringObject, TextMadeWithTheStringChangesAndGoesCleanly) {
    struct Case {
        const char *what;
        void (*change)(t_string *);
        const char *text;
    };
    const Case cases[] = {
        {"nothing", [](t_string *) {}, "made"},
        {"reserve", [](t_string *x) { string_reserve(x, 64); }, "made"},
        {"append", [](t_string *x) { string_append(x, " more"); }, "made more"},
        {"own text", [](t_string *x) { string_append(x, string_getptr(x)); }, "mademade"},
        {"chop", [](t_string *x) { string_chop(x, 2); }, "ma"},
        {"chop, append",
         [](t_string *x) {
             // Chops all four characters, so the append starts from an empty text in a block that
             // still exists.
             string_chop(x, 4);
             string_append(x, "new");
         },
         "new"},
        {"setvaluetext", [](t_string *x) { send(x, "setvaluetext", "other"); }, "other"},
        {"own setvaluetext", [](t_string *x) { send(x, "setvaluetext", string_getptr(x) + 2); },
         "de"},
        {"setptr",
         [](t_string *x) {
             auto *block = static_cast<char *>(sysmem_newptr(8));
             std::strcpy(block, "block");
             send(x, "setptr", block);
         },
         "block"},
        {"deserializeblob", [](t_string *x) { send(x, "deserializeblob", word(3), "xyz"); }, "xy"},
    };
    for (const Case &c : cases) {
        ConsoleCapture capture;
        t_string *x = string_new("made");
        ASSERT_NE(x, nullptr);
        c.change(x);
        EXPECT_STREQ(string_getptr(x), c.text) << c.what;
        // A lower bound only, since reserving and appending leave more room than the text needs.
        EXPECT_GE(x->size, static_cast<t_atom_long>(std::strlen(c.text)) + 1) << c.what;
        object_free(x);
        // The capture was opened before string_new, so a message from making, changing or freeing
        // the string would show up here.
        EXPECT_TRUE(capture.texts().empty()) << c.what;
    }
}

// Declared ahead because the two functions need each other: the class names this constructor, and
// the constructor asks for the class.
t_string *string_subclass_new(const char *text);

// The string has to come first, so that a pointer to the whole can be used as a t_string.
struct SubString {
    t_string base;
    t_atom_long own[4]; // fields of the subclass after the string's
};

t_class *string_subclass() {
    // The class is made and registered once, at the first call; later calls return the same
    // pointer. Its superclass is set before it is registered.
    static t_class *c = [] {
        t_class *k = class_new("stest_substring", as_method(string_subclass_new), nullptr,
                               sizeof(SubString), nullptr, ATOM_CCALL, 0);
        k->c_superclass = class_findbyname(gensym("nobox"), gensym("string"));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_string *string_subclass_new(const char *text) {
    // While the pending class is set, string_new makes an instance of the subclass. The previous
    // value is put back right after, so that later strings are plain ones again.
    t_class *previous = object_setpendingclass(string_subclass());
    t_string *x = string_new(text);
    object_setpendingclass(previous);
    return x;
}

// Made for a subclass, a string's text goes to a block of its own: the subclass's fields after
// the string's stay as they were made, whatever the text's length.
TEST(StringObject, ASubclassMadeThroughTheStringKeepsItsOwnFields) {
    for (const char *text : {"", "abc", "a text longer than the fields of the subclass"}) {
        ConsoleCapture capture;
        auto *x = reinterpret_cast<SubString *>(string_subclass_new(text));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_class(x), string_subclass());
        EXPECT_STREQ(string_getptr(&x->base), text);
        for (t_atom_long field : x->own)
            EXPECT_EQ(field, 0) << text;
        // Written before the append, so that a text growing into the subclass's fields would
        // change it.
        x->own[0] = 7;
        string_append(&x->base, "!");
        EXPECT_EQ(x->own[0], 7) << text;
        EXPECT_EQ(std::string(string_getptr(&x->base)), std::string(text) + "!");
        object_free(x);
        EXPECT_TRUE(capture.texts().empty()) << text;
    }
}

} // namespace

// Atoms become text with spaces between them: a symbol that has a space is quoted and 2.0 is
// written "2.", so getvalueof can parse the text back into the same three atoms. No atoms at all
// give an empty text, not a missing one.
TEST(StringObject, ValueOfIsTheTextOfTheAtoms) {
    t_string *x = string_new("old");
    ASSERT_NE(x, nullptr);
    t_atom atoms[3];
    atom_setlong(atoms, 1);
    atom_setsym(atoms + 1, gensym("a b"));
    atom_setfloat(atoms + 2, 2.0);
    object_method(x, gensym("setvalueof"), (t_ptr_int)3, atoms);
    EXPECT_STREQ(string_getptr(x), "1 \"a b\" 2.");
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(x, gensym("getvalueof"), &ac, &av);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av + 1), gensym("a b"));
    EXPECT_EQ(atom_getfloat(av + 2), 2.0f);
    // The atoms that getvalueof hands out are the caller's to free.
    sysmem_freeptr(av);
    object_method(x, gensym("setvalueof"), (t_ptr_int)0, nullptr);
    EXPECT_STREQ(string_getptr(x), "");
    object_free(x);
}
