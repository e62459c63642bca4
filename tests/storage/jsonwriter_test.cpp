// JSON writer tests: the exact layout, number forms, symbol and special-atom forms, escaping,
// and who owns the output.
#include <cmath>
#include <limits>

#include "tests/storage/json_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_linklist.h"

namespace {

// Gives each test the JSON classes it needs, since the writers below are created by class name.
// SetUp runs before every test body, so json_classes_init is called many times in one process and
// has to bear repeated calls.
class JsonWriter : public ::testing::Test {
  protected:
    void SetUp() override { json_classes_init(); }
};

// Builds the dictionary { a: 1, b: { c: "x" }, d: [1, 2.5] }. The layout test relies on this order
// of appending, because the entries are expected in the same order. The caller frees the outer
// dictionary only; the nested one is never freed separately by these tests.
t_dictionary *example_dictionary() {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("a"), 1);
    t_dictionary *b = dictionary_new();
    dictionary_appendstring(b, gensym("c"), "x");
    dictionary_appenddictionary(d, gensym("b"), b);
    t_atom values[] = {along(1), afloat(2.5)};
    dictionary_appendatoms(d, gensym("d"), 2, values);
    return d;
}

// The nested dictionary writes its own indentation and ends its closing brace with a line break.
// That is why a second tab follows "b" and its colon, and why the comma before "d" stands on a
// line of its own.
TEST_F(JsonWriter, WritesTheEightLineLayout) {
    t_dictionary *d = example_dictionary();
    EXPECT_EQ(json_write_dictionary(d), "{\r\n"
                                        "\t\"a\" : 1,\r\n"
                                        "\t\"b\" : \t{\r\n"
                                        "\t\t\"c\" : \"x\"\r\n"
                                        "\t}\r\n"
                                        ",\r\n"
                                        "\t\"d\" : [ 1, 2.5 ]\r\n"
                                        "}\r\n");
    object_free(d);
}

// With no entries, the break after the opening brace and the one before the closing brace are both
// still written, which leaves one blank line. In the array the padding after "[" and before "]"
// meets as two spaces.
TEST_F(JsonWriter, WritesEmptyDictionaryAndEmptyArray) {
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(json_write_dictionary(d), "{\r\n\r\n}\r\n");
    object_free(d);
    t_atomarray *a = atomarray_new(0, nullptr);
    EXPECT_EQ(json_write("writeatomarray", a), "[  ]");
    object_free(a);
}

TEST_F(JsonWriter, ArrayHoldingADictionaryIndentsItOneDeeper) {
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, gensym("k"), 1);
    t_atom a;
    atom_setobj(&a, inner);
    t_atomarray *array = atomarray_new(1, &a);
    // The flag makes the array own its dictionary, so freeing the array below releases both.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    EXPECT_EQ(json_write("writeatomarray", array), "[ \t{\r\n\t\t\"k\" : 1\r\n\t}\r\n ]");
    object_free(array);
}

TEST_F(JsonWriter, NumberForms) {
    // Floats keep a decimal point so that they read back as floats: 2 becomes "2.0". Small values
    // run out of decimals but keep their sign, so -1e-7 gives "-0.0", and 1e10 is spelled out
    // without an exponent.
    struct Case {
        t_atom atom;
        const char *text;
    } cases[] = {
        {along(3), "3"},
        {along(-2147483647 - 1), "-2147483648"},
        {afloat(2), "2.0"},
        {afloat(0.5), "0.5"},
        {afloat(-1.25), "-1.25"},
        {afloat(100.125), "100.125"},
        {afloat(1e-7), "0.0"},
        {afloat(-1e-7), "-0.0"},
        {afloat(1e10), "10000000000.0"},
    };
    for (const Case &c : cases) {
        // The start value is one that no case expects, so the zero checked below must have come
        // from the writer.
        t_ptr_int result = -7;
        EXPECT_EQ(json_write_atom(c.atom, &result), c.text);
        EXPECT_EQ(result, 0) << c.text;
    }
}

TEST_F(JsonWriter, OutOfRangeFloatsAreWrittenAsZeroWithAWarning) {
    const char *warning =
        "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0";
    // The replacement is "0." with no digit after the point, unlike the "0.0" of a tiny value.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A capture per value keeps the warning about the first from satisfying the check on the
        // second.
        ConsoleCapture console;
        EXPECT_EQ(json_write_atom(afloat(v)), "0.");
        EXPECT_TRUE(console.posted(warning));
    }
}

TEST_F(JsonWriter, SymbolsAndSpecialAtoms) {
    // The result and the text are independent: separator and dollar atoms give -1 although their
    // text is written, while ATOM_NONE gives 0 with "null". Symbols named by a single separator or
    // dollar sign are escaped, so they differ from the real special atoms.
    struct Case {
        t_atom atom;
        const char *text;
        t_ptr_int result;
    } cases[] = {
        {sym_atom("plain"), "\"plain\"", 0},      {sym_atom(nullptr), "\"\"", 0},
        {sym_atom(";"), "\"\\u003b\"", 0},        {sym_atom(","), "\"\\u002c\"", 0},
        {sym_atom("$"), "\"\\u0024\"", 0},        {sym_atom(";;"), "\";;\"", 0},
        {typed_atom(ATOM_NONE, 0), "null", 0},    {typed_atom(ATOM_SEMI, 0), "\";\"", -1},
        {typed_atom(ATOM_COMMA, 0), "\",\"", -1}, {typed_atom(ATOM_DOLLAR, 3), "\"$3\"", -1},
    };
    for (const Case &c : cases) {
        t_ptr_int result = -7;
        EXPECT_EQ(json_write_atom(c.atom, &result), c.text);
        EXPECT_EQ(result, c.result) << c.text;
    }
    // A dollar symbol stores its name without the leading dollar sign. The writer puts it back and
    // escapes the rest, so 1a" comes out as $1a\".
    t_atom dollsym{};
    dollsym.a_type = ATOM_DOLLSYM;
    dollsym.a_value.w_sym = gensym("1a\"");
    EXPECT_EQ(json_write_atom(dollsym), "\"$1a\\\"\"");
}

// The six short escapes, and every other control byte as a \u escape: the reader skips control
// bytes written raw, so they would be lost. Other bytes go out unchanged.
TEST_F(JsonWriter, EscapesSixCharactersAndTheOtherControlBytes) {
    const char text[] = "q\" b\\ \b \t \n \r \f \xc3\xa9 \x01 \x1f \x7f";
    t_dictionary *d = dictionary_new();
    // The key holds a quote, a backslash and a control byte because keys go through the same
    // escaping as values.
    dictionary_appendstring(d, gensym("k\"\\\x02"), text);
    EXPECT_EQ(json_write_dictionary(d),
              "{\r\n\t\"k\\\"\\\\\\u0002\" : \"q\\\" b\\\\ \\b \\t \\n \\r "
              "\\u000c \xc3\xa9 \\u0001 \\u001f \x7f\"\r\n}\r\n");
    object_free(d);
}

// A string whose text the reader would take as a separator or dollar atom has its first
// character escaped, so that it reads back as the same string.
TEST_F(JsonWriter, StringsThatLookLikeSpecialAtomsAreEscaped) {
    // A dollar sign is escaped before a single digit from 1 up, as in "$1" and "$9x". "$12", "$0"
    // and a lone "$" stay as they are, although a symbol named "$" is escaped.
    struct Case {
        const char *text;
        const char *written;
    } cases[] = {
        {";", "\"\\u003b\""},     {",", "\"\\u002c\""}, {"$1", "\"\\u00241\""},
        {"$9x", "\"\\u00249x\""}, {"$12", "\"$12\""},   {"$", "\"$\""},
        {";;", "\";;\""},         {"$0", "\"$0\""},
    };
    for (const Case &c : cases) {
        t_atom a;
        atom_setobj(&a, string_new(c.text));
        EXPECT_EQ(json_write_atom(a), c.written) << c.text;
        object_free(a.a_value.w_obj);
    }
}

// The 9000 characters hold 3000 quotes, so the expected text has 12000 characters plus the two
// enclosing quotes. Output must therefore grow well past the length of the input.
TEST_F(JsonWriter, LongStringsAreEscapedWhole) {
    std::string text, expected = "\"";
    for (int i = 0; i < 3000; i++) {
        text += "ab\"";
        expected += "ab\\\"";
    }
    expected += "\"";
    t_string *s = string_new(text.c_str());
    t_atom a;
    atom_setobj(&a, s);
    EXPECT_EQ(json_write_atom(a), expected);
    object_free(s);
}

TEST_F(JsonWriter, ObjectsWithoutAJsonFormAreWrittenAsNull) {
    t_dictionary *d = dictionary_new();
    dictionary_appendobject(d, gensym("list"), reinterpret_cast<t_object *>(linklist_new()));
    EXPECT_EQ(json_write_dictionary(d), "{\r\n\t\"list\" : null\r\n}\r\n");
    object_free(d);
    t_ptr_int result = 0;
    // An object atom with a null pointer is also written as null, but here the result reports the
    // failure.
    t_atom none{};
    none.a_type = ATOM_OBJ;
    EXPECT_EQ(json_write_atom(none, &result), "null");
    EXPECT_EQ(result, -1);
}

// The number at the end of the message is the type of the atom passed in, here ATOM_LONG_OPT.
TEST_F(JsonWriter, UnsupportedAtomTypeIsPostedAndWrittenAsNull) {
    ConsoleCapture console;
    t_ptr_int result = 0;
    EXPECT_EQ(json_write_atom(typed_atom(ATOM_LONG_OPT, 0), &result), "null");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(console.posted("jsonwriter_writeatom: unsupported atom type: 5"));
}

TEST_F(JsonWriter, OutputBelongsToTheWriterUnlessDetached) {
    void *writer = object_new(gensym("nobox"), gensym("jsonwriter"));
    t_atom a = along(42);
    json_msg(writer, "writeatom", &a);
    t_handle *h = nullptr;
    EXPECT_EQ(json_result(json_msg(writer, "getoutput", &h)), 0);
    ASSERT_NE(h, nullptr);
    // Two digits and the terminating zero: the handle's size counts the terminator.
    EXPECT_EQ(sysmem_handlesize(h), 3u);
    EXPECT_STREQ(h->h_data, "42");
    // Detaching has to come before the writer is freed. From then on the handle belongs to the
    // test, which frees it at the end.
    json_msg(writer, "detachoutput", static_cast<t_ptr_int>(1));
    object_free(writer);
    EXPECT_STREQ(h->h_data, "42"); // the handle outlived its writer
    sysmem_freehandle(h);
}

TEST_F(JsonWriter, NewWriterHoldsAnEmptyText) {
    t_jsonwriter *x = jsonwriter_new();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->depth, 0);
    EXPECT_EQ(x->length, 0);
    // The single byte is the terminator, so the output can be read as a C string before anything
    // is written.
    EXPECT_EQ(sysmem_handlesize(x->output), 1u);
    EXPECT_STREQ(x->output->h_data, "");
    object_free(x);
}

} // namespace
