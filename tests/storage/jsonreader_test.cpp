// JSON reader tests: values and special strings, error descriptions with their positions,
// number limits, the no-break-space rule, and malformed input that must neither crash nor
// leak.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "tests/storage/json_test_support.h"

namespace {

// Every reader test runs with the allocator carving its pieces from blocks and with each piece
// a heap block of its own (the sanitizer builds' default).
class JsonReader : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        json_classes_init();
        carving_ = sysmem_pool_setcarving(GetParam());
    }
    void TearDown() override { sysmem_pool_setcarving(carving_); }

  private:
    bool carving_ = false;
};

INSTANTIATE_TEST_SUITE_P(Carving, JsonReader, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? "Carved" : "HeapBlocks";
                         });

// The atom of the array's element at index (a copy; objects stay the array's).
t_atom element(const ParseOutcome &p, t_atom_long index) {
    t_atom a{};
    a.a_type = kUntouched;
    atomarray_getindex(as_atomarray(p.atom), index, &a);
    return a;
}

TEST_P(JsonReader, ObjectsAndArraysBecomeDictionariesAndAtomArrays) {
    ParseOutcome p = json_parse("{\"a\" : {}, \"b\" : [], \"c\" : \"text\", \"d\" : -12}");
    ASSERT_EQ(p.code, 0);
    t_dictionary *d = as_dictionary(p.atom);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->d_lock, nullptr); // built without a region
    EXPECT_EQ(d->d_readonly, 0);   // which appears once it is used
    t_dictionary *a = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("a"), &a), 0);
    EXPECT_EQ(dictionary_getentrycount(a), 0);
    t_atomarray *b = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("b"), &b), 0);
    EXPECT_EQ(atomarray_getsize(b), 0);
    EXPECT_EQ(dictionary_entryisstring(d, gensym("c")), 1);
    t_atom_long n = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("d"), &n), 0);
    EXPECT_EQ(n, -12);
    EXPECT_EQ(p.error, "error: none");
    json_free(p);
}

TEST_P(JsonReader, TrueFalseAndNullGiveNoAtom) {
    ParseOutcome p = json_parse("{\"a\":true,\"b\":[1,null,2.5,false]}");
    ASSERT_EQ(p.code, 0);
    t_dictionary *d = as_dictionary(p.atom);
    t_atom a{};
    ASSERT_EQ(dictionary_getatom(d, gensym("a"), &a), 0);
    EXPECT_EQ(a.a_type, ATOM_NONE);
    t_atomarray *b = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("b"), &b), 0);
    ASSERT_EQ(atomarray_getsize(b), 2);
    t_atom v[2];
    atomarray_getindex(b, 0, &v[0]);
    atomarray_getindex(b, 1, &v[1]);
    EXPECT_EQ(v[0].a_type, ATOM_LONG);
    EXPECT_EQ(v[0].a_value.w_long, 1);
    EXPECT_EQ(v[1].a_type, ATOM_FLOAT);
    EXPECT_EQ(v[1].a_value.w_float, 2.5f);
    json_free(p);
}

TEST_P(JsonReader, SpecialStrings) {
    ParseOutcome p = json_parse("[\"$1\", \"$1a\", \"$12\", \";\", \",\", \"$0\", \"$9\", \"$10\", "
                                "\"\\u003b\", \"\\u00e9\", \"\\u20ac\", \"a\\/\\b\\f\\n\\r\\t\", "
                                "\"$1\\u0001\"]");
    ASSERT_EQ(p.code, 0);
    ASSERT_EQ(atomarray_getsize(as_atomarray(p.atom)), 13);
    EXPECT_EQ(element(p, 0).a_type, ATOM_DOLLAR);
    EXPECT_EQ(element(p, 0).a_value.w_long, 1);
    EXPECT_EQ(element(p, 1).a_type, ATOM_DOLLSYM);
    EXPECT_EQ(element(p, 1).a_value.w_sym, gensym("1a"));
    EXPECT_EQ(string_text(element(p, 2)), "$12");
    EXPECT_EQ(element(p, 3).a_type, ATOM_SEMI);
    EXPECT_EQ(element(p, 4).a_type, ATOM_COMMA);
    EXPECT_EQ(string_text(element(p, 5)), "$0");
    EXPECT_EQ(element(p, 6).a_value.w_long, 9);
    EXPECT_EQ(element(p, 7).a_type, ATOM_DOLLSYM);
    EXPECT_EQ(element(p, 7).a_value.w_sym, gensym("10"));
    EXPECT_EQ(string_text(element(p, 8)), ";"); // a leading escape always makes a string
    EXPECT_EQ(string_text(element(p, 9)), "\xc3\xa9");
    EXPECT_EQ(string_text(element(p, 10)), "\xe2\x82\xac");
    EXPECT_EQ(string_text(element(p, 11)), "a/\b\f\n\r\t");
    EXPECT_EQ(element(p, 12).a_type, ATOM_DOLLSYM); // an escape further on does not
    EXPECT_EQ(element(p, 12).a_value.w_sym, gensym("1\x01"));
    json_free(p);
}

TEST_P(JsonReader, NumberForms) {
    // A zero with an exponent (0e1) is a number too, as JSON has it.
    ParseOutcome p =
        json_parse("[0, -0, 7, 1., -2.5, 1e3, 1.5E+2, 25e-1, 0.5e1, 1.e2, 0e1, -0E-2, 0e+5]");
    ASSERT_EQ(p.code, 0) << p.error;
    struct Expect {
        short type;
        double value;
    } expected[] = {{ATOM_LONG, 0},     {ATOM_LONG, 0},    {ATOM_LONG, 7},    {ATOM_FLOAT, 1},
                    {ATOM_FLOAT, -2.5}, {ATOM_FLOAT, 1e3}, {ATOM_FLOAT, 150}, {ATOM_FLOAT, 2.5},
                    {ATOM_FLOAT, 5},    {ATOM_FLOAT, 100}, {ATOM_FLOAT, 0},   {ATOM_FLOAT, 0},
                    {ATOM_FLOAT, 0}};
    ASSERT_EQ(atomarray_getsize(as_atomarray(p.atom)), 13);
    for (t_atom_long i = 0; i < 13; i++) {
        t_atom a = element(p, i);
        EXPECT_EQ(a.a_type, expected[i].type) << i;
        double value = a.a_type == ATOM_LONG ? static_cast<double>(a.a_value.w_long)
                                             : static_cast<double>(a.a_value.w_float);
        EXPECT_EQ(value, expected[i].value) << i;
    }
    json_free(p);
}

TEST_P(JsonReader, NumbersBeyondTheRangeAreClamped) {
    std::string many(5000, '9');
    ParseOutcome p = json_parse("[99999999999, -99999999999, 2147483648, " + many +
                                ", 1e999, -1e999, 1e-999, -1e-999, 0.000" + many + "e99999999999]");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(element(p, 0).a_value.w_long, INT_MAX);
    EXPECT_EQ(element(p, 1).a_value.w_long, INT_MIN);
    EXPECT_EQ(element(p, 2).a_value.w_long, INT_MAX);
    EXPECT_EQ(element(p, 3).a_value.w_long, INT_MAX);
    EXPECT_EQ(element(p, 4).a_value.w_float, FLT_MAX);
    EXPECT_EQ(element(p, 5).a_value.w_float, -FLT_MAX);
    EXPECT_EQ(element(p, 6).a_value.w_float, 0.0f);
    EXPECT_EQ(element(p, 7).a_value.w_float, 0.0f);
    EXPECT_EQ(element(p, 8).a_value.w_float, FLT_MAX);
    json_free(p);
}

TEST_P(JsonReader, RepeatedKeyKeepsTheLastValueAtTheEnd) {
    ParseOutcome p = json_parse("{\"a\":1,\"b\":2,\"a\":\"three\"}");
    ASSERT_EQ(p.code, 0);
    t_dictionary *d = as_dictionary(p.atom);
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(keys[0], gensym("b"));
    EXPECT_EQ(keys[1], gensym("a"));
    dictionary_freekeys(d, count, keys);
    const char *text = nullptr;
    dictionary_getstring(d, gensym("a"), &text);
    EXPECT_STREQ(text, "three");
    json_free(p);
}

TEST_P(JsonReader, KeysThatLookSpecialStayKeysOfTheirText) {
    ParseOutcome p = json_parse("{\";\":1, \",\":2, \"$1\":3, \"$1a\":4, \"\\u0041\":5}");
    ASSERT_EQ(p.code, 0);
    t_dictionary *d = as_dictionary(p.atom);
    EXPECT_EQ(dictionary_getentrycount(d), 5);
    const char *names[] = {";", ",", "$1", "$1a", "A"};
    for (t_atom_long i = 0; i < 5; i++) {
        t_atom_long v = 0;
        EXPECT_EQ(dictionary_getlong(d, gensym(names[i]), &v), 0) << names[i];
        EXPECT_EQ(v, i + 1);
    }
    json_free(p);
}

TEST_P(JsonReader, TextEndingInsideAValueLeavesTheResultUntouched) {
    for (const char *text : {"", "   ", "\r\n", "[1, 2", "{\"a\":\"x", "{\"a\":tr", "[\"\\u00"}) {
        ParseOutcome p = json_parse(text);
        EXPECT_EQ(p.code, 0) << text;
        EXPECT_EQ(p.atom.a_type, kUntouched) << text;
    }
}

TEST_P(JsonReader, ErrorDescriptionsWithTheirPositions) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"5", "parsing object, possible missing initial '{' character: line=1, char=2, "
              "text='...5'"},
        {"[1}", "'}' character unexpected: line=1, char=4, text='...[1}'"},
        {"{\"a\":1]", "']' character unexpected: line=1, char=8, text='...{\"a\":1]'"},
        {"[1, 2, ]", "value expected in array, possible extra comma or missing ']': line=1, "
                     "char=9, text='...[1, 2, ]'"},
        {"[1,,2]", "value expected in array, possible extra comma or missing ']': line=1, "
                   "char=5, text='...[1,,'"},
        {"{\"a\":\"x\ny\"}", "parsing string, possible missing quote: line=2, char=1, "
                             "text='...{\"a\":\"x '"},
        {"{\"a\nb\":1}", "parsing key, possible missing quote: line=2, char=1, text='...{\"a '"},
        {"[\"\\x\"]", "parsing string, possible missing quote: line=1, char=5, text='...[\"\\x'"},
        {"[\"\\u12G4\"]", "parsing unicode escape: line=1, char=8, text='...[\"\\u12G'"},
        {"[01]", "syntax error in array: line=1, char=4, text='...[01'"},
        {"{\"a\":01}", "syntax error in value for key 'a': line=1, char=8, text='...{\"a\":01'"},
        {"{\r\n\"a\":1,\r\n}", "key expected, possible extra comma or missing '}': line=3, char=2, "
                               "text='...{ \"a\":1, }'"},
        {"{\"a\" 1}", "':' character expected after key: line=1, char=7, text='...{\"a\" 1'"},
        {"{\"a\":}", "value expected for key 'a': line=1, char=7, text='...{\"a\":}'"},
        {"{\"a\":1 \"b\"}", "',' or '}' character expected after value for key 'a': line=1, "
                            "char=9, text='...{\"a\":1 \"'"},
        {"[\"a\" \"b\"]", "',' or ']' character expected in array: line=1, char=7, "
                          "text='...[\"a\" \"'"},
        {"{\"a\":1}}", "',' or ']' or '}' character expected: line=1, char=9, "
                       "text='...{\"a\":1}}'"},
        {"[tru]", "parsing boolean: line=1, char=6, text='...[tru]'"},
        {"[nul]", "parsing null: line=1, char=6, text='...[nul]'"},
        {"{,}", "parsing object: line=1, char=3, text='...{,'"},
        {"[,]", "parsing array: line=1, char=3, text='...[,'"},
        {"{\"a\":1 ", "',' or '}' character expected after value for key 'a': line=1, char=8, "
                      "text='...{\"a\":1 '"},
    };
    for (const Case &c : cases) {
        ParseOutcome p = json_parse(c.text);
        EXPECT_EQ(p.code, -1) << c.text;
        EXPECT_EQ(p.atom.a_type, kUntouched) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text;
    }
}

TEST_P(JsonReader, LineCountingTreatsCrLfAsOneLineEnd) {
    for (const char *text : {"{\n\n}}", "{\r\r}}", "{\r\n\r\n}}", "{\r\n\n}}"}) {
        ParseOutcome p = json_parse(text);
        EXPECT_NE(p.error.find("line=3, char=3"), std::string::npos) << p.error;
    }
}

TEST_P(JsonReader, ErrorWindowHoldsAtMost64BytesBeforeTheFailure) {
    std::string text = "[" + std::string(100, '1') + "x]";
    ParseOutcome p = json_parse(text);
    EXPECT_EQ(p.error,
              "syntax error in array: line=1, char=103, text='..." + std::string(64, '1') + "x'");
}

TEST_P(JsonReader, LongKeyIsShortenedToFitTheBuffer) {
    std::string key(2000, 'k');
    ParseOutcome p = json_parse("{\"" + key + "\":}");
    EXPECT_EQ(p.code, -1);
    EXPECT_LT(p.error.size(), size_t{JSONREADER_ERRORSTRING_SIZE});
    EXPECT_EQ(p.error.rfind("value expected for key 'kkkk", 0), 0u);
    EXPECT_NE(p.error.find(": line=1, char="), std::string::npos);
}

TEST_P(JsonReader, NoBreakSpaceIsWhiteUnlessItContinuesUtf8) {
    ParseOutcome p = json_parse("{\"a\":\xa0"
                                "1,\"b\":\"\xc2\xa0\xe2\xa0\x80\"}");
    ASSERT_EQ(p.code, 0);
    t_dictionary *d = as_dictionary(p.atom);
    t_atom_long a = 0;
    dictionary_getlong(d, gensym("a"), &a);
    EXPECT_EQ(a, 1);
    const char *b = nullptr;
    dictionary_getstring(d, gensym("b"), &b);
    EXPECT_STREQ(b, "\xc2\xa0\xe2\xa0\x80");
    json_free(p);
    ParseOutcome lone = json_parse("[\"x\xa0\"]");
    EXPECT_EQ(lone.error.rfind("parsing string, possible missing quote", 0), 0u) << lone.error;
}

TEST_P(JsonReader, ControlBytesAreDroppedEverywhere) {
    ParseOutcome p = json_parse("\x01[\"a\x0c"
                                "b\x1f\",\x02 1]");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(string_text(element(p, 0)), "ab");
    EXPECT_EQ(element(p, 1).a_value.w_long, 1);
    json_free(p);
}

TEST_P(JsonReader, NullArgumentsAndTrailingZero) {
    t_jsonreader *x = jsonreader_new();
    t_atom a{};
    EXPECT_EQ(json_result(json_msg(x, "parse", static_cast<const char *>(nullptr), &a)), -1);
    EXPECT_EQ(json_result(json_msg(x, "parse", "{}", static_cast<t_atom *>(nullptr))), -1);
    const char text[] = "[1]";
    ASSERT_EQ(jsonreader_parse_len(x, text, sizeof text, &a), 0); // length counts the 0
    EXPECT_TRUE(atomisatomarray(&a));
    object_free(a.a_value.w_obj);
    object_free(x);
}

TEST_P(JsonReader, ReaderServesManyParses) {
    t_jsonreader *x = jsonreader_new();
    EXPECT_EQ(x->stack, nullptr);
    EXPECT_EQ(x->token, nullptr);
    t_atom a{};
    EXPECT_EQ(jsonreader_parse(x, "[1,", &a), 0);
    EXPECT_EQ(jsonreader_parse(x, "{\"k\":[1,2]}", &a), 0);
    EXPECT_TRUE(atomisdictionary(&a));
    object_free(a.a_value.w_obj);
    EXPECT_EQ(jsonreader_parse(x, "[}", &a), -1);
    EXPECT_EQ(x->errormode, 9);
    EXPECT_EQ(x->stack, nullptr);
    EXPECT_EQ(x->token, nullptr);
    object_free(x);
}

// "[base,base+1,...]" of n numbers, or that array under "k" of a dictionary when nested.
std::string counting_array(int n, int base, bool nested) {
    std::string text = nested ? "{\"k\": [" : "[";
    for (int i = 0; i < n; ++i)
        text += (i ? "," : "") + std::to_string(base + i);
    return text + (nested ? "]}" : "]");
}

// The reader keeps its largest atom block between parses: large arrays read again, larger ones,
// ones nested beside another and ones after a failed parse all come out whole.
TEST_P(JsonReader, ReaderReadsLargeArraysAgainWhole) {
    t_jsonreader *x = jsonreader_new();
    struct Case {
        int count;
        bool nested;
        bool fails; // the text is cut before its end
    };
    const Case cases[] = {{20000, false, false}, {20000, false, false}, {50000, true, false},
                          {30000, false, true},  {8000, true, false},   {70000, false, false}};
    int base = 0; // each case's numbers differ from those of the cases before it
    for (const Case &c : cases) {
        base += 100000;
        std::string text = counting_array(c.count, base, c.nested);
        if (c.fails) text.resize(text.size() / 2);
        t_atom a{};
        a.a_type = kUntouched;
        ASSERT_EQ(jsonreader_parse(x, text.c_str(), &a), 0);
        if (c.fails) {
            EXPECT_EQ(a.a_type, kUntouched);
            continue;
        }
        t_object *top = a.a_value.w_obj;
        t_atomarray *array = reinterpret_cast<t_atomarray *>(top);
        if (c.nested) {
            ASSERT_TRUE(atomisdictionary(&a));
            auto *d = reinterpret_cast<t_dictionary *>(top);
            t_object *inner = nullptr;
            ASSERT_EQ(dictionary_getobject(d, gensym("k"), &inner), VEK_ERR_NONE);
            array = reinterpret_cast<t_atomarray *>(inner);
        }
        ASSERT_EQ(atomarray_getsize(array), c.count);
        for (int i = 0; i < c.count; i += 997) {
            t_atom e{};
            atomarray_getindex(array, i, &e);
            ASSERT_EQ(atom_getlong(&e), base + i) << "element " << i << " of " << c.count;
        }
        object_free(top);
    }
    object_free(x);
}

TEST_P(JsonReader, ObjectLengthCountsBracesOutsideQuotes) {
    const char text[] = "{\"a\":\"}\",\"b\":{\"c\":1}} tail";
    EXPECT_EQ(jsontext_objectlength(text), text + std::strlen(text) - 5);
    EXPECT_EQ(jsontext_objectlength("{\"a\":{}"), nullptr);
    EXPECT_EQ(jsontext_objectlength(" {}"), nullptr);
    EXPECT_EQ(jsontext_objectlength(nullptr), nullptr);
    EXPECT_STREQ(jsontext_objectlength("{\"\\\"}\"}x"), "\"}x"); // a backslash escapes nothing
}

// Malformed input: each text fails, ends inside a value or is clamped, without a crash, a hang
// or a leak.
TEST_P(JsonReader, MalformedInputNeverCrashesHangsOrLeaks) {
    const std::string doc = "{\"patcher\":{\"rect\":[1,2.5,-3e2,4],\"boxes\":[{\"box\":{\"id\":"
                            "\"obj-1\",\"text\":\"$1 \\u00e9\\\"\",\"n\":null,\"t\":true}}],"
                            "\"f\":false,\"s\":\";\"}}";
    std::vector<std::string> texts;
    for (size_t n = 0; n < doc.size(); n++)
        texts.push_back(doc.substr(0, n)); // every truncation
    texts.push_back(std::string(10000, '['));
    texts.push_back(std::string(10000, '[') + std::string(10000, ']'));
    std::string objects;
    for (int i = 0; i < 10000; i++)
        objects += "{\"a\":";
    texts.push_back(objects);
    texts.push_back("[" + std::string(100000, '7') + "]");
    texts.push_back("[-" + std::string(100000, '0') + "]");
    texts.push_back("[\"" + std::string(100000, 'x'));
    texts.push_back("{\"a\":\xff}");
    texts.push_back("[\xc3\x28, 1]");
    texts.push_back("{\xf0\x90\x80:1}");
    texts.push_back("[1,2]]");
    texts.push_back("[\"\\ud800\"]]");
    texts.push_back("[\"\\u0\x01"
                    "0e9\"]"); // an ignored byte among the hex digits
    for (const std::string &text : texts) {
        json_free(json_parse(text)); // interns what the text holds before the balance is taken
        t_ptr_int before = pool_bytes_held();
        ParseOutcome p = json_parse(text);
        json_free(p);
        EXPECT_EQ(pool_bytes_held(), before) << text.substr(0, 80);
        if (p.code != 0) {
            EXPECT_EQ(p.atom.a_type, kUntouched);
            EXPECT_NE(p.error, "error: none");
        }
    }
}

// Reading and freeing many patcher-like documents hands every block back to the pools.
TEST_P(JsonReader, ReadingAndFreeingTenThousandDocumentsKeepsThePoolsBalanced) {
    const std::string text =
        "{\"patcher\":{\"fileversion\":1,\"boxes\":[{\"box\":{\"id\":\"obj-1\","
        "\"maxclass\":\"newobj\",\"numinlets\":2,\"outlettype\":[\"bang\"],"
        "\"patching_rect\":[10.5,20.0,30.0,40.0],\"text\":\"metro 1\"}}],"
        "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],"
        "\"destination\":[\"obj-2\",1]}}]}}";
    json_free(json_parse(text)); // interns the keys before the balance is taken
    t_ptr_int before = pool_bytes_held();
    void *reader = object_new(gensym("nobox"), gensym("jsonreader"));
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < 10000; i++) {
        t_atom result{};
        ASSERT_EQ(json_result(json_msg(reader, "parse_len", text.c_str(),
                                       static_cast<t_ptr_int>(text.size()), &result)),
                  0);
        ASSERT_NE(as_dictionary(result), nullptr);
        object_free(result.a_value.w_obj);
    }
    object_free(reader);
    EXPECT_EQ(pool_bytes_held(), before);
}

void collect_objects(t_object *o, std::vector<const void *> *out);

void collect_atoms(t_atom_long count, const t_atom *atoms, std::vector<const void *> *out) {
    for (t_atom_long i = 0; i < count; i++)
        if (atoms[i].a_type == ATOM_OBJ && atoms[i].a_value.w_obj)
            collect_objects(atoms[i].a_value.w_obj, out);
}

// Every object a read value is made of: dictionaries with their entries, atom arrays and
// strings.
void collect_objects(t_object *o, std::vector<const void *> *out) {
    out->push_back(o);
    t_atom a;
    atom_setobj(&a, o);
    if (t_dictionary *d = as_dictionary(a)) {
        for (t_atom_long i = 0; i < d->d_ordercount; i++) {
            t_dictionary_entry *e = d->d_order[i];
            if (!e) continue;
            out->push_back(e);
            collect_atoms(1, &e->e_value, out);
        }
    } else if (t_atomarray *array = as_atomarray(a)) {
        t_atom_long count = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(array, &count, &atoms);
        collect_atoms(count, atoms, out);
    }
}

// Reading and freeing many documents leaves no object of theirs in the live-object registry
// and every block handed back.
TEST_P(JsonReader, ReadingAndFreeingTenThousandDocumentsLeavesTheRegistryAsItWas) {
    const std::string text =
        "{\"boxes\":[{\"box\":{\"id\":\"obj-1\",\"rect\":[1.5,2,3,4],\"text\":\"metro 1\"}}],"
        "\"lines\":[{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",1]}}]}";
    json_free(json_parse(text)); // interns the keys before the balance is taken
    t_ptr_int before = pool_bytes_held();
    t_jsonreader *reader = jsonreader_new();
    ASSERT_NE(reader, nullptr);
    std::vector<const void *> objects;
    for (int i = 0; i < 10000; i++) {
        t_atom result{};
        ASSERT_EQ(jsonreader_parse_len(reader, text.c_str(), static_cast<t_ptr_int>(text.size()),
                                       &result),
                  0);
        ASSERT_EQ(result.a_type, ATOM_OBJ);
        objects.clear();
        collect_objects(result.a_value.w_obj, &objects);
        ASSERT_GT(objects.size(), 20u);
        object_free(result.a_value.w_obj);
        for (const void *o : objects)
            ASSERT_FALSE(liveobject_contains(o)) << "document " << i;
    }
    object_free(reader);
    EXPECT_EQ(pool_bytes_held(), before);
}

// Two threads each store 2,000 keys into d and delete every other one; the table and the key
// order must agree afterwards, and the entries read from text stay.
void change_from_two_threads(t_dictionary *d, t_atom_long entries_before) {
    constexpr int kPerThread = 2000;
    std::vector<t_symbol *> keys[2];
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < kPerThread; i++)
            keys[t].push_back(gensym(("t" + std::to_string(t) + "_" + std::to_string(i)).c_str()));
    auto change = [d, &keys](int t) {
        for (int i = 0; i < kPerThread; i++) {
            dictionary_appendlong(d, keys[t][i], i);
            if (i % 2) dictionary_deleteentry(d, keys[t][i - 1]);
        }
    };
    std::thread first(change, 0), second(change, 1);
    first.join();
    second.join();

    t_atom_long expected = entries_before + 2 * (kPerThread / 2);
    EXPECT_EQ(dictionary_getentrycount(d), expected);
    // The order holds each key once, and every key in it is found.
    std::vector<t_symbol *> ordered;
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (d->d_order[i]) ordered.push_back(d->d_order[i]->e_key);
    EXPECT_EQ(static_cast<t_atom_long>(ordered.size()), expected);
    std::vector<t_symbol *> unique = ordered;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    for (t_symbol *key : ordered)
        EXPECT_EQ(dictionary_hasentry(d, key), 1) << key->s_name;
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < kPerThread; i++) {
            t_atom_long value = -1;
            bool kept = dictionary_getlong(d, keys[t][i], &value) == 0;
            EXPECT_EQ(kept, i % 2 == 1) << keys[t][i]->s_name;
            if (kept) {
                EXPECT_EQ(value, i);
            }
        }
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &a), 0);
    EXPECT_EQ(a, 1);
}

// A read dictionary makes no critical region while it is read; once a caller sets "readonly" 0
// it has one, and two threads changing it leave the index and the key order agreeing.
TEST_P(JsonReader, ReadDictionaryMadeWritableStaysConsistentUnderTwoThreads) {
    ParseOutcome p = json_parse("{\"a\":1,\"b\":[1,2],\"c\":{\"d\":\"e\"}}");
    t_dictionary *d = as_dictionary(p.atom);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->d_lock, nullptr);
    object_method(d, gensym("readonly"), static_cast<t_ptr_int>(0));
    EXPECT_EQ(d->d_readonly, 0);
    EXPECT_NE(d->d_lock, nullptr);
    change_from_two_threads(d, 3);
    json_free(p);
}

// Nobody needs to say a read dictionary is shared: handed out, every call on it takes its
// region, made as it is first needed, so two threads changing it (and a nested
// dictionary) straight away keep it whole.
TEST_P(JsonReader, ReadDictionaryChangedFromTwoThreadsStraightAwayStaysConsistent) {
    ParseOutcome p = json_parse("{\"a\":1,\"b\":[1,2],\"c\":{\"a\":1,\"d\":\"e\"}}");
    t_dictionary *d = as_dictionary(p.atom);
    ASSERT_NE(d, nullptr);
    t_dictionary *nested = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("c"), &nested), 0);
    EXPECT_EQ(nested->d_lock, nullptr);
    EXPECT_EQ(nested->d_readonly, 0);
    change_from_two_threads(d, 3);
    change_from_two_threads(nested, 2);
    EXPECT_NE(d->d_lock, nullptr);
    EXPECT_NE(nested->d_lock, nullptr);
    json_free(p);
}

TEST_P(JsonReader, NestingIsBounded) {
    std::string objects;
    for (int i = 0; i < 511; i++)
        objects += "{\"a\":";
    objects += "[1]" + std::string(511, '}');
    for (const std::string &ok : {std::string(512, '[') + std::string(512, ']'), objects}) {
        ParseOutcome p = json_parse(ok);
        EXPECT_EQ(p.code, 0);
        EXPECT_GT(json_write_atom(p.atom).size(), ok.size()); // written back whole
        json_free(p);
    }
    ParseOutcome deep = json_parse(std::string(513, '[') + std::string(513, ']'));
    EXPECT_EQ(deep.code, -1);
    EXPECT_EQ(deep.error.rfind("nesting deeper than 512 levels: line=1, char=514", 0), 0u)
        << deep.error;
}

// A value read as a text that tells every difference: types, float bits, string texts,
// symbols and the order of keys.
std::string dump(const t_atom &a);

std::string dump_atoms(t_atom_long count, const t_atom *atoms) {
    std::string text;
    for (t_atom_long i = 0; i < count; i++)
        text += dump(atoms[i]) + ",";
    return text;
}

std::string dump_dictionary(t_dictionary *d) {
    std::string text = "{";
    for (t_atom_long i = 0; i < d->d_ordercount; i++)
        if (t_dictionary_entry *e = d->d_order[i])
            text += std::string(e->e_key->s_name) + ":" + dump(e->e_value) + ",";
    return text + "}";
}

std::string dump(const t_atom &a) {
    if (t_dictionary *d = as_dictionary(a)) return dump_dictionary(d);
    if (t_atomarray *array = as_atomarray(a)) {
        t_atom_long count = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(array, &count, &atoms);
        return "[" + dump_atoms(count, atoms) + "]";
    }
    if (atomisstring(&a)) return "s'" + string_text(a) + "'";
    switch (a.a_type) {
    case ATOM_LONG: return "i" + std::to_string(a.a_value.w_long);
    case ATOM_FLOAT: return "f" + std::to_string(std::bit_cast<uint32_t>(a.a_value.w_float));
    case ATOM_SYM:
    case ATOM_DOLLSYM:
        return "y" + std::to_string(a.a_type) + (a.a_value.w_sym ? a.a_value.w_sym->s_name : "0");
    default: return "t" + std::to_string(a.a_type) + "/" + std::to_string(a.a_value.w_long);
    }
}

// One parse as a text: result, value, description and the fields the description is made of.
std::string parse_dump(const std::string &text, bool stepwise) {
    t_jsonreader *x = jsonreader_new();
    t_atom a{};
    a.a_type = kUntouched;
    auto length = static_cast<t_ptr_int>(text.size());
    t_ptr_int code = stepwise ? jsonreader_parse_stepwise(x, text.c_str(), length, &a)
                              : jsonreader_parse_len(x, text.c_str(), length, &a);
    char error[JSONREADER_ERRORSTRING_SIZE];
    jsonreader_errorstring(x, text.c_str(), error);
    std::string out = std::to_string(code) + " " + dump(a) + " " + error;
    for (t_atom_long field : {x->state, x->line, x->character, x->errormode, x->toodeep})
        out += " " + std::to_string(field);
    out += " " + std::to_string(x->position) + " " + std::to_string(x->linestart) + " " +
           (x->key ? x->key->s_name : "<none>");
    object_free(x);
    if (a.a_type == ATOM_OBJ) object_free(a.a_value.w_obj);
    return out;
}

void expect_readers_agree(const std::string &text) {
    EXPECT_EQ(parse_dump(text, false), parse_dump(text, true)) << text.substr(0, 200);
}

const char kMixedDocument[] =
    "{\r\n\t\"patcher\" : \t{\r\n\t\t\"rect\" : [ 1, -2.5, 3e2, 0.000001, 1., -0, "
    "16777217.5, 123456789012 ],\n\t\t\"boxes\" : [ {\r\n\t\t\t\"box\" : {\r\n\t\t\t\t"
    "\"id\" : \"obj-1\",\r\n\t\t\t\t\"text\" : \"$1 \\u00e9\\\"q\\/\\n\",\r\n"
    "\t\t\t\t\"n\" : null, \"t\" : true, \"s\" : \";\", \"c\" : \",\", \"d\" : "
    "\"$2x\"\r\n\t\t\t}\r\n\t\t} ],\r\n\t\t\"e\" : {}, \"a\" : [], \"w\" : [ "
    "true, false, null ], \"\\u0041\" : \"\\u0024\" , \"x\" : \"\xc2\xa0\"\r\n\t}\r\n}";

// The straight reader and the state machine give the same value, description and fields for
// a document of every form, for each of its truncations and for each byte of it replaced by
// a byte that one of them reads otherwise.
TEST_P(JsonReader, StraightReaderAgreesWithTheStateMachine) {
    const std::string doc = kMixedDocument;
    expect_readers_agree(doc);
    expect_readers_agree(doc + '\0' + "garbage");
    expect_readers_agree("  \n[1]\r\n ");
    expect_readers_agree("{\"a\": 1, \"c\": {}}");
    for (size_t n = 0; n < doc.size(); n++)
        expect_readers_agree(doc.substr(0, n));
    const char replacements[] = {'\0', '\x01', '\t', '\n', '\r', '\xa0', '"', '\\', '{', '}', '[',
                                 ']',  ',',    ':',  '-',  '.',  'e',    '0', '9',  'u', ' ', 'x'};
    for (size_t i = 0; i < doc.size(); i++)
        for (char r : replacements) {
            std::string text = doc;
            text[i] = r;
            expect_readers_agree(text);
        }
}

TEST_P(JsonReader, StraightReaderReadsStringsAcrossTheTokenBuffersEnd) {
    // The token buffer starts at 8192 bytes: escapes and multi-byte characters around there.
    for (size_t before : {8170u, 8180u, 8183u, 8184u, 8185u, 8190u, 8191u, 16370u}) {
        for (const char *piece : {"\\u00e9", "\\u20ac", "\\n", "\xc3\xa9", "\\\"", ""}) {
            std::string value = std::string(before, 'a') + piece + "z";
            std::string text = "{\"k\":[\"" + value + "\"]}";
            expect_readers_agree(text);
            expect_readers_agree("[\"" + value); // ends inside the string
        }
    }
    ParseOutcome p = json_parse("[\"" + std::string(8191, 'a') + "\\u20ac\"]");
    EXPECT_EQ(string_text(element(p, 0)), std::string(8191, 'a') + "\xe2\x82\xac");
    json_free(p);
}

// Strings are scanned several bytes at a time: each byte a string does not take as it is,
// at each place in and across those steps, with bytes that look like it on either side.
TEST_P(JsonReader, StraightReaderFindsEachSpecialByteAtEveryPlace) {
    const char *specials[] = {"\x01", "\x1f", "\"", "\\n", "\t", "\xc2\xa0", "\xa0", "\x7f"};
    for (const char *special : specials)
        for (size_t before = 0; before < 18; before++) {
            std::string value = std::string(before, ' ') + special + "\x21\xa1\x9f!#[]";
            expect_readers_agree("{\"k\":\"" + value + "\",\"v\":[\"" + value + "\"]}");
        }
}

// Every byte value, at each place around the steps of the string scan, reads as the state
// machine reads it.
TEST_P(JsonReader, StraightReaderReadsEveryByteValueInStrings) {
    for (int b = 0; b < 256; b++)
        for (size_t before : {0u, 1u, 15u, 16u, 17u, 31u}) {
            std::string value = std::string(before, 'v') + static_cast<char>(b) + "w";
            expect_readers_agree("[\"" + value + "\",\"" + value + value + "\"]");
        }
}

// Blanks are skipped several bytes at a time: runs of spaces and tabs of every length around
// those steps, next to line ends of each kind, between values and before a byte that stops the
// read, give the same values, counters and descriptions as the state machine.
TEST_P(JsonReader, StraightReaderSkipsBlankRunsOfEveryLength) {
    const char *line_ends[] = {"", "\r\n", "\n", "\r", "\n\r", "\r\n\r\n"};
    for (size_t n = 0; n < 36; n++)
        for (const char *line_end : line_ends) {
            std::string run;
            for (size_t i = 0; i < n; i++)
                run += i % 3 ? '\t' : ' ';
            for (const std::string &b : {run + line_end, line_end + run, run + line_end + run}) {
                expect_readers_agree("{\"a\":" + b + "1," + b + "\"b\"" + b + ":" + b + "[" + b +
                                     "2" + b + "]" + b + "}" + b);
                expect_readers_agree("[1," + b + "x]");
                expect_readers_agree("[1" + b + "\x01]");
                expect_readers_agree("[" + b + "\xa0" + "1]");
                expect_readers_agree(b + "[" + b);
            }
        }
}

// The layout's line end and tab indentation, and the space and tabs after an array's comma,
// are skipped from one load of the tabs: every count of tabs around the eight of that load,
// followed by a value, a closing bracket or another blank, and each of those with the text
// ending right after it, read as the state machine reads them.
TEST_P(JsonReader, StraightReaderSkipsLineEndsWithTheirIndentation) {
    const char *afters[] = {"\"b\":2}", "}", " \"b\":2}", "\r\n}", "\n}", "\t}", "\xa0}", "\x01}"};
    for (const char *lead : {"\r\n", " "})
        for (size_t tabs = 0; tabs < 11; tabs++)
            for (const char *after : afters) {
                std::string run = lead + std::string(tabs, '\t');
                std::string text = "{\"a\":1," + run + after;
                expect_readers_agree(text);
                for (size_t n = text.size() - std::strlen(after); n < text.size(); n++)
                    expect_readers_agree(text.substr(0, n));
                expect_readers_agree("[[1]," + run + "[2]" + run + "]" + run);
            }
}

// The float the full conversion makes of the text, as the reader's atoms hold it.
uint32_t float_bits(const std::string &text) {
    float v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return std::bit_cast<uint32_t>(v);
}

// Numbers at the edges of the one-division path: digits up to and past 2^24, nine and ten
// digits, ten and eleven decimals, exponents, negative zeros and integers past 32 bits.
TEST_P(JsonReader, NumbersAtTheEdgesOfTheShortPathReadAsTheFullConversion) {
    const char *floats[] = {"16777216.0",
                            "16777217.0",
                            "16777218.0",
                            "1677721.7",
                            "0.16777217",
                            "0.1677721",
                            "0.0000000001",
                            "0.00000000001",
                            "1.0000000001",
                            "3.14159265358979",
                            "0.30000000000000004",
                            "123456789.123456789",
                            "9.999999999",
                            "-0.0",
                            "-0.",
                            "0.",
                            "1e10",
                            "1.5e-3",
                            "-2.5E+2",
                            "1e38",
                            "3.4028235e38",
                            "1e-45",
                            "0.1",
                            "0.2",
                            "0.7",
                            "8388608.5",
                            "8388609.5",
                            "33554431.0",
                            "4294967295.5",
                            "4294967296.5",
                            "999999999.5",
                            "1.17549435e-38"};
    for (const char *f : floats) {
        ParseOutcome p = json_parse(std::string("[") + f + "]");
        t_atom a = element(p, 0);
        ASSERT_EQ(a.a_type, ATOM_FLOAT) << f;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.a_value.w_float), float_bits(f)) << f;
        json_free(p);
    }
    struct IntCase {
        const char *text;
        t_atom_long value;
    } ints[] = {{"999999999", 999999999}, {"-999999999", -999999999}, {"2147483647", INT_MAX},
                {"2147483648", INT_MAX},  {"-2147483648", INT_MIN},   {"-2147483649", INT_MIN},
                {"4294967296", INT_MAX},  {"1000000000", 1000000000}, {"-0", 0}};
    for (const IntCase &c : ints) {
        ParseOutcome p = json_parse(std::string("[") + c.text + "]");
        EXPECT_EQ(element(p, 0).a_type, ATOM_LONG) << c.text;
        EXPECT_EQ(element(p, 0).a_value.w_long, c.value) << c.text;
        json_free(p);
    }
}

// Random numbers of 1 to 12 digits with 0 to 11 of them after the point, some with an
// exponent, read both ways.
TEST_P(JsonReader, RandomNumbersReadAsTheStateMachineReadsThem) {
    std::mt19937 random(20261213);
    std::string text = "[";
    for (int i = 0; i < 4000; i++) {
        int digits = 1 + static_cast<int>(random() % 12);
        int decimals = static_cast<int>(random() % static_cast<unsigned>(digits));
        std::string number = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; d++) {
            if (d == digits - decimals) number += '.';
            char digit = static_cast<char>('0' + random() % 10);
            number += d == 0 && digits - decimals > 1 && digit == '0' ? '1' : digit;
        }
        if (random() % 8 == 0) number += "e" + std::to_string(static_cast<int>(random() % 81) - 40);
        text += (i ? "," : "") + number;
    }
    text += "]";
    ParseOutcome p = json_parse(text);
    EXPECT_EQ(atomarray_getsize(as_atomarray(p.atom)), 4000) << p.error;
    json_free(p);
    expect_readers_agree(text);
}

// Keys kept by the reader come back as the symbol table makes them: the same first eight
// bytes with other lengths or tails (also at the same length, short and long), a name the table
// cuts, a zero byte inside, and the
// context dashes, whose symbol changes with the context.
TEST_P(JsonReader, KeptKeysAreTheSymbolsOfTheirText) {
    t_jsonreader *x = jsonreader_new();
    std::string longkey(40000, 'k');
    const std::string text = "{\"abcdefgh\":1,\"abcdefghi\":2,\"abcdefgx\":3,\"abcdefghij\":4,"
                             "\"abc\":5,\"\":6,\"a\\u0000b\":7,"
                             "\"abcdefgh_x1\":8,\"abcdefgh_x2\":9,\"abcdefgh_tail_01\":10,"
                             "\"abcdefgh_tail_02\":11,\"abcdefgh_long_name_1\":12,"
                             "\"abcdefgh_long_name_2\":13,\"" +
                             longkey + "\":14}";
    const char *names[] = {"abcdefgh",
                           "abcdefghi",
                           "abcdefgx",
                           "abcdefghij",
                           "abc",
                           "",
                           "a",
                           "abcdefgh_x1",
                           "abcdefgh_x2",
                           "abcdefgh_tail_01",
                           "abcdefgh_tail_02",
                           "abcdefgh_long_name_1",
                           "abcdefgh_long_name_2"};
    constexpr int kNames = sizeof names / sizeof names[0];
    for (int round = 0; round < 2; round++) {
        t_atom a{};
        ASSERT_EQ(jsonreader_parse(x, text.c_str(), &a), 0);
        auto *d = reinterpret_cast<t_dictionary *>(a.a_value.w_obj);
        ASSERT_EQ(dictionary_getentrycount(d), kNames + 1);
        for (int i = 0; i < kNames; i++)
            EXPECT_EQ(d->d_order[i]->e_key, gensym(names[i])) << names[i];
        EXPECT_EQ(d->d_order[kNames]->e_key, gensym(longkey.c_str()));
        object_free(d);
    }
    short used = utils_usecontext(1);
    for (int context : {123, 456}) {
        utils_setcontext(context);
        t_atom a{};
        ASSERT_EQ(jsonreader_parse(x, "{\"---name\":1}", &a), 0);
        auto *d = reinterpret_cast<t_dictionary *>(a.a_value.w_obj);
        EXPECT_EQ(d->d_order[0]->e_key, gensym("---name"));
        EXPECT_EQ(std::string(d->d_order[0]->e_key->s_name), std::to_string(context) + "name");
        object_free(d);
    }
    utils_usecontext(used);
    object_free(x);
}

// A deferring parse of the text, leaving out the entries of "boxes" and "lines" under
// "patcher", with each left-out array then filled from its entries' places, each read on its
// own: as a text (dump) and the keys whose arrays were left out; "refused" when the parse would
// not take the text, after checking that it built nothing and kept no place.
struct DeferredRead {
    std::string value;
    std::vector<std::string> deferred;
};

void fill_deferred(t_jsonreader *x, const std::string &text, const t_atom &top,
                   const t_jsondeferral &d, DeferredRead *out) {
    t_dictionary *patcher = nullptr;
    if (t_dictionary *outer = as_dictionary(top))
        dictionary_getdictionary(outer, gensym("patcher"), &patcher);
    for (size_t k = 0; k < d.keys.size(); k++) {
        if (!d.deferred[k]) {
            EXPECT_TRUE(d.entries[k].empty());
            continue;
        }
        out->deferred.push_back(d.keys[k]->s_name);
        t_atomarray *array = nullptr;
        ASSERT_NE(patcher, nullptr);
        ASSERT_EQ(dictionary_getatomarray(patcher, d.keys[k], &array), 0);
        EXPECT_EQ(atomarray_getsize(array), 0); // the parsed file holds none of them
        for (const t_jsonspan &span : d.entries[k]) {
            t_atom entry{};
            ASSERT_EQ(jsonreader_parse_len(x, text.c_str() + span.start, span.length, &entry), 0)
                << text.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.length));
            atomarray_appendatom(array, &entry);
        }
    }
}

DeferredRead deferred_read(const std::string &text) {
    t_jsondeferral d;
    d.outer = gensym("patcher");
    d.keys = {gensym("boxes"), gensym("lines")};
    t_jsonreader *x = jsonreader_new();
    t_atom top{};
    top.a_type = kUntouched;
    DeferredRead out;
    if (jsonreader_parse_deferring(x, text.c_str(), static_cast<t_ptr_int>(text.size()), &top,
                                   &d) != 0) {
        EXPECT_EQ(top.a_type, kUntouched);
        for (const std::vector<t_jsonspan> &spans : d.entries)
            EXPECT_TRUE(spans.empty());
        object_free(x);
        out.value = "refused";
        return out;
    }
    fill_deferred(x, text, top, d, &out);
    out.value = dump(top);
    if (top.a_type == ATOM_OBJ) object_free(top.a_value.w_obj);
    object_free(x);
    return out;
}

// The whole parse of the text as deferred_read gives it; "refused" when it fails.
std::string whole_read(const std::string &text) {
    ParseOutcome p = json_parse(text);
    std::string value = p.code == 0 ? dump(p.atom) : "refused";
    json_free(p);
    return value;
}

std::string nested_arrays(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

// The entries left out and read one at a time make the same values as the whole parse; texts
// it cannot take that way are refused whole (the whole parse then reads them or reports their
// error).
TEST_P(JsonReader, ADeferringParseLeavesOutOnlyThePatchersEntriesAndRefusesWhatItCannotTake) {
    const std::string box = "{\"box\": {\"id\": \"obj-1\", \"text\": \"$1 ; \\u00e9\", "
                            "\"rect\": [1, 2.5, -3e2], \"n\": null, \"t\": true, \"o\": {}}}";
    const std::string line = "{\"patchline\": {\"source\": [\"obj-1\", 0], \"d\": [[1], {}]}}";
    struct Case {
        std::string text;
        std::vector<std::string> deferred; // the keys left out; none when refused
        bool refused;
    };
    const Case cases[] = {
        {kMixedDocument, {"boxes"}, false},
        {"{\"patcher\": {\"rect\": [1], \"boxes\": [" + box + ", " + box + "], \"lines\": [" +
             line + "], \"z\": 1}}",
         {"boxes", "lines"},
         false},
        {"{\"patcher\": {\"boxes\": [], \"lines\": [ ]}}", {"boxes", "lines"}, false},
        {"{\"a\": 1, \"patcher\": {\"lines\": [" + line + "]}, \"b\": [" + box + "]}",
         {"lines"},
         false},
        // Arrays of those names elsewhere, and values of those names that are not arrays.
        {"{\"other\": {\"boxes\": [" + box + "]}, \"boxes\": [" + box + "]}", {}, false},
        {"{\"patcher\": {\"sub\": {\"boxes\": [" + box + "]}}}", {}, false},
        {"{\"patcher\": {\"boxes\": {\"a\": [" + box + "]}, \"lines\": 3}}", {}, false},
        {"{\"patcher\": [{\"boxes\": [" + box + "]}]}", {}, false},
        {"[{\"patcher\": {\"boxes\": [" + box + "]}}]", {}, false},
        // Entries that are not objects, and keys that come twice.
        {"{\"patcher\": {\"boxes\": [" + box + ", 5]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [\"x\"]}}", {}, true},
        {"{\"patcher\": {\"lines\": [[" + line + "]]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [" + box + "], \"boxes\": 1}}", {}, true},
        {"{\"patcher\": {\"boxes\": 1, \"boxes\": [" + box + "]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [" + box + "]}, \"patcher\": {}}", {}, true},
        // Errors inside an entry, and texts the straight reader leaves to the state machine.
        {"{\"patcher\": {\"boxes\": [{\"box\": {\"a\": }}]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [{\"box\": {\"a\": \"unended}}]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [{\"box\": {\"a\": 1,}}]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [" + box + "]", {}, true},
        {"{\"patcher\": {\"boxes\": [{\"a\":\xa0" + std::string("1}]}}"), {}, true},
        {"{\"patcher\": {\"boxes\": [{\"a\": \x01 1}]}}", {}, true},
        {"{\"patcher\": {\"boxes\": [{\"a\": " + nested_arrays(600) + "}]}}", {}, true},
    };
    for (const Case &c : cases) {
        DeferredRead read = deferred_read(c.text);
        EXPECT_EQ(read.deferred, c.deferred) << c.text;
        std::string expected = c.refused ? "refused" : whole_read(c.text);
        EXPECT_EQ(read.value, expected) << c.text;
    }
}

// Over every truncation of a patcher-like document and every byte of it replaced: what a
// deferring parse takes, the whole parse reads the same.
TEST_P(JsonReader, ADeferringParseAgreesWithTheWholeParseOverDamagedDocuments) {
    const std::string doc = kMixedDocument;
    auto check = [](const std::string &text) {
        DeferredRead read = deferred_read(text);
        if (read.value != "refused") {
            EXPECT_EQ(read.value, whole_read(text)) << text;
        }
    };
    for (size_t n = 0; n < doc.size(); n++)
        check(doc.substr(0, n));
    const char replacements[] = {'\0', '\t', '\n', '"', '\\', '{', '}', '[', ']',
                                 ',',  ':',  '-',  '.', 'e',  '0', 'u', ' ', 'x'};
    for (size_t i = 0; i < doc.size(); i++)
        for (char r : replacements) {
            std::string text = doc;
            text[i] = r;
            check(text);
        }
    EXPECT_NE(deferred_read(doc).value, "refused");
}

} // namespace
