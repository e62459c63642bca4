// JSON round trips: what the writer writes, the reader reads back into the same values; python3's
// json module accepts the writer's output; dictionaries go to JSON files and back.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/storage/json_test_support.h"
#include "tests/storage/textforms_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_path.h"
#include "tests/support/python3.h"

namespace {

// Checks that dictionaries written as JSON text come back equal, in memory, through blobs and
// through files. Functions that build one sample dictionary each feed a table of shapes, which
// both the round-trip test and the Python test walk. Equality is decided by same_dictionary,
// same_array and same_atom, which descend into nested values together and demand the same types
// and key order. The file tests extend the fixture with a temporary folder and also cover what is
// reported when reading or writing fails. Each test frees the dictionaries it built as well as
// those it read.
class JsonRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override { json_classes_init(); }
};

// Declared ahead because the three comparing functions call one another.
bool same_atom(const t_atom &a, const t_atom &b);

// Keys are compared in their stored order, so two dictionaries with the same entries in another
// order count as different. There is no early return, because both key lists have to be freed at
// the end.
bool same_dictionary(t_dictionary *a, t_dictionary *b) {
    t_atom_long na = 0, nb = 0;
    t_symbol **ka = nullptr, **kb = nullptr;
    dictionary_getkeys_ordered(a, &na, &ka);
    dictionary_getkeys_ordered(b, &nb, &kb);
    bool same = na == nb;
    // The condition stops the loop at the first difference, so the plain assignment to same below
    // cannot overwrite an earlier false.
    for (t_atom_long i = 0; same && i < na; i++) {
        t_atom va{}, vb{};
        same = ka[i] == kb[i];
        // Reading through the entries directly: converting getters would turn strings to symbols.
        t_object *oa = nullptr, *ob = nullptr;
        // One string is enough to enter this branch, so a string against a symbol of the same text
        // is a difference. The texts are looked at only after both entries have proved to be
        // strings, which keeps a null pointer out of std::string.
        if (dictionary_entryisstring(a, ka[i]) || dictionary_entryisstring(b, kb[i])) {
            const char *ta = nullptr, *tb = nullptr;
            dictionary_getstring(a, ka[i], &ta);
            dictionary_getstring(b, kb[i], &tb);
            same = same && dictionary_entryisstring(a, ka[i]) &&
                   dictionary_entryisstring(b, kb[i]) && std::string(ta) == tb;
            continue;
        }
        // Unless both entries hold objects, both are read as plain atoms, and same_atom then tells
        // their types apart.
        if (dictionary_getobject(a, ka[i], &oa) == 0 && dictionary_getobject(b, kb[i], &ob) == 0) {
            atom_setobj(&va, oa);
            atom_setobj(&vb, ob);
        } else {
            dictionary_getatom(a, ka[i], &va);
            dictionary_getatom(b, kb[i], &vb);
        }
        same = same && same_atom(va, vb);
    }
    dictionary_freekeys(a, na, ka);
    dictionary_freekeys(b, nb, kb);
    return same;
}

bool same_array(t_atomarray *a, t_atomarray *b) {
    if (atomarray_getsize(a) != atomarray_getsize(b)) return false;
    for (t_atom_long i = 0; i < atomarray_getsize(a); i++) {
        t_atom va, vb;
        atomarray_getindex(a, i, &va);
        atomarray_getindex(b, i, &vb);
        if (!same_atom(va, vb)) return false;
    }
    return true;
}

// Types must match exactly: a float 3.0 that came back as the long 3 would fail. Numbers are
// compared without tolerance and symbols by pointer, while strings, dictionaries and atom arrays
// are compared by content. Two objects of some other kind count as different.
bool same_atom(const t_atom &a, const t_atom &b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    // These types carry no value, so the equal type decides.
    case ATOM_NONE:
    case ATOM_SEMI:
    case ATOM_COMMA: return true;
    case ATOM_LONG:
    case ATOM_DOLLAR: return a.a_value.w_long == b.a_value.w_long;
    case ATOM_FLOAT: return a.a_value.w_float == b.a_value.w_float;
    case ATOM_SYM:
    case ATOM_DOLLSYM: return a.a_value.w_sym == b.a_value.w_sym;
    default: break;
    }
    if (atomisstring(&a) && atomisstring(&b)) return string_text(a) == string_text(b);
    if (atomisdictionary(&a) && atomisdictionary(&b))
        return same_dictionary(as_dictionary(a), as_dictionary(b));
    if (atomisatomarray(&a) && atomisatomarray(&b))
        return same_array(as_atomarray(a), as_atomarray(b));
    return false;
}

// No other reference to the new string is kept, so the atom has to go into a container that frees
// its objects.
t_atom string_atom(const char *text) {
    t_atom a;
    atom_setobj(&a, string_new(text));
    return a;
}

t_atom object_atom(void *o) {
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

// The floats are exact in binary, so they can be compared with ==. The blob test relies on there
// being eight entries here; adding one means changing its count.
t_dictionary *flat_shape() {
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("long"), -42);
    dictionary_appendlong(d, gensym("max"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant either.
    dictionary_appendlong(d, gensym("min"), -2147483647 - 1);
    dictionary_appendfloat(d, gensym("float"), 2.5);
    // A whole float has to be written so that it reads back as a float and not as a long.
    dictionary_appendfloat(d, gensym("whole"), 3.0);
    dictionary_appendfloat(d, gensym("negative"), -0.125);
    dictionary_appendstring(d, gensym("string"), "hello world");
    t_atom none{};
    dictionary_appendatom(d, gensym("none"), &none);
    return d;
}

// The entry after the nested dictionaries shows that the reader returns to the outer level and
// goes on there.
t_dictionary *nested_shape() {
    t_dictionary *d = dictionary_new();
    t_dictionary *inner = dictionary_new();
    t_dictionary *innermost = dictionary_new();
    dictionary_appendlong(innermost, gensym("deep"), 3);
    dictionary_appenddictionary(inner, gensym("c"), innermost);
    dictionary_appenddictionary(inner, gensym("empty"), dictionary_new());
    dictionary_appenddictionary(d, gensym("b"), inner);
    dictionary_appendlong(d, gensym("after"), 1);
    return d;
}

t_dictionary *array_shape() {
    t_dictionary *d = dictionary_new();
    t_dictionary *element = dictionary_new();
    dictionary_appendatoms(element, gensym("k"), 0, nullptr);
    t_atom two[] = {along(2)};
    t_atomarray *innermost = atomarray_new(1, two);
    t_atom inner_atoms[] = {along(1), object_atom(innermost)};
    t_atomarray *inner = atomarray_new(2, inner_atoms);
    // The inner array holds another array, so it is told to free its children; the innermost one
    // holds just a number and needs no flag.
    atomarray_flags(inner, ATOMARRAY_FLAG_FREECHILDREN);
    t_atom mixed[] = {along(1), afloat(2.5), string_atom("s"), object_atom(element),
                      object_atom(inner)};
    dictionary_appendatoms(d, gensym("mixed"), 5, mixed);
    dictionary_appendatoms(d, gensym("empty"), 0, nullptr);
    return d;
}

// The texts cover the escaped characters, UTF-8 characters of two, three and four bytes, and an
// empty string. The last entry has a key that needs escaping itself, and a value full of dollars
// and separators that must still come back as a string.
t_dictionary *text_shape() {
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("escapes"), "quote\" backslash\\ tab\t lf\n cr\r bs\b");
    dictionary_appendstring(d, gensym("utf8"), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9");
    dictionary_appendstring(d, gensym("empty"), "");
    dictionary_appendstring(d, gensym("k\"ey\\"), "$0 $12 ;; ,,");
    return d;
}

t_dictionary *special_shape() {
    t_dictionary *d = dictionary_new();
    // 1 and 9 are the ends of the range read as dollar atoms: "$0" stays a string and "$10"
    // becomes a dollar symbol.
    t_atom atoms[] = {typed_atom(ATOM_SEMI, 0), typed_atom(ATOM_COMMA, 0),
                      typed_atom(ATOM_DOLLAR, 1), typed_atom(ATOM_DOLLAR, 9)};
    dictionary_appendatoms(d, gensym("separators"), 4, atoms);
    t_atom dollsym{};
    dollsym.a_type = ATOM_DOLLSYM;
    // The symbol is kept without its dollar sign, so the text "$1a b" stands for the symbol "1a
    // b".
    dollsym.a_value.w_sym = gensym("1a b");
    dictionary_appendatom(d, gensym("dollsym"), &dollsym);
    // Control bytes are written escaped; only a leading escape keeps a string from being special.
    dollsym.a_value.w_sym = gensym("1\x01\x1f\t");
    dictionary_appendatom(d, gensym("dollsym_control"), &dollsym);
    return d;
}

// Mimics a small patcher file, with three boxes each wrapped in a dictionary of its own. The rect
// atoms are plain numbers, so one C array can serve the patcher and all the boxes without shared
// ownership.
t_dictionary *patcher_shape() {
    t_dictionary *patcher = dictionary_new();
    t_atom rect[] = {afloat(59.0), afloat(104.5), afloat(640.0), afloat(480.0)};
    dictionary_appendatoms(patcher, gensym("rect"), 4, rect);
    t_atom boxes[3];
    for (int i = 0; i < 3; i++) {
        t_dictionary *box = dictionary_new();
        dictionary_appendstring(box, gensym("id"), ("obj-" + std::to_string(i)).c_str());
        dictionary_appendstring(box, gensym("maxclass"), "newobj");
        dictionary_appendlong(box, gensym("numinlets"), 2);
        dictionary_appendatoms(box, gensym("patching_rect"), 4, rect);
        dictionary_appendstring(box, gensym("text"), "metro 100");
        t_dictionary *wrapper = dictionary_new();
        dictionary_appenddictionary(wrapper, gensym("box"), box);
        boxes[i] = object_atom(wrapper);
    }
    dictionary_appendatoms(patcher, gensym("boxes"), 3, boxes);
    t_dictionary *d = dictionary_new();
    dictionary_appenddictionary(d, gensym("patcher"), patcher);
    return d;
}

// Each call of make builds a new dictionary that the caller has to free.
struct Shape {
    const char *name;
    std::function<t_dictionary *()> make;
};

// The Python test counts these six shapes plus one dictionary of its own as seven texts, so a
// shape added here needs that number raised.
const Shape kShapes[] = {
    {"flat", flat_shape},  {"nested", nested_shape},    {"arrays", array_shape},
    {"texts", text_shape}, {"specials", special_shape}, {"patcher", patcher_shape},
};

TEST_F(JsonRoundTrip, ReadingWhatTheWriterWroteGivesTheSameDictionary) {
    for (const Shape &shape : kShapes) {
        t_dictionary *d = shape.make();
        std::string text = json_write_dictionary(d);
        ParseOutcome p = json_parse(text);
        ASSERT_EQ(p.code, 0) << shape.name << "\n" << p.error;
        ASSERT_TRUE(atomisdictionary(&p.atom)) << shape.name;
        EXPECT_TRUE(same_dictionary(d, as_dictionary(p.atom))) << shape.name << "\n" << text;
        // Writing the value that was read must give the same text again, so saving a loaded
        // dictionary does not alter it.
        EXPECT_EQ(json_write_dictionary(as_dictionary(p.atom)), text) << shape.name;
        json_free(p);
        object_free(d);
    }
}

// The symbol ";" is written as an escape, because a plain ";" is what the separator atom becomes
// and a leading escape makes the reader produce a string. The symbol "$2" gets no such protection
// and turns into a dollar atom.
TEST_F(JsonRoundTrip, SymbolSemicolonAndSemicolonAtomStayApart) {
    t_atom atoms[] = {sym_atom(";"), typed_atom(ATOM_SEMI, 0), sym_atom("$2"), sym_atom("x")};
    t_atomarray *a = atomarray_new(4, atoms);
    std::string text = json_write("writeatomarray", a);
    EXPECT_EQ(text, "[ \"\\u003b\", \";\", \"$2\", \"x\" ]");
    ParseOutcome p = json_parse(text);
    ASSERT_EQ(p.code, 0);
    t_atomarray *back = as_atomarray(p.atom);
    t_atom v[4];
    for (t_atom_long i = 0; i < 4; i++)
        atomarray_getindex(back, i, &v[i]);
    EXPECT_EQ(string_text(v[0]), ";");
    EXPECT_EQ(v[1].a_type, ATOM_SEMI);
    EXPECT_EQ(v[2].a_type, ATOM_DOLLAR); // a symbol that looks like a dollar argument
    EXPECT_EQ(string_text(v[3]), "x");   // symbols come back as strings
    json_free(p);
    object_free(a);
}

// Strings read back as the same strings: control bytes, and texts that look like separator or
// dollar atoms, are not lost on the way.
TEST_F(JsonRoundTrip, StringsComeBackWhateverTheirText) {
    const char *const texts[] = {";", ",", "$1", "$2x", "a\x01b\x1f", "\f", "$12", "plain"};
    t_atom atoms[std::size(texts)];
    for (size_t i = 0; i < std::size(texts); i++)
        atom_setobj(&atoms[i], string_new(texts[i]));
    t_atomarray *a = atomarray_new(std::size(texts), atoms);
    // The array owns the strings made above, so freeing it has to free them too.
    atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
    ParseOutcome p = json_parse(json_write("writeatomarray", a));
    ASSERT_EQ(p.code, 0);
    t_atomarray *back = as_atomarray(p.atom);
    ASSERT_EQ(atomarray_getsize(back), static_cast<t_atom_long>(std::size(texts)));
    for (size_t i = 0; i < std::size(texts); i++) {
        t_atom v;
        atomarray_getindex(back, static_cast<t_atom_long>(i), &v);
        EXPECT_EQ(string_text(v), texts[i]);
    }
    json_free(p);
    object_free(a);
}

constexpr int kNoPython = 127; // the shell's status for a command it cannot find

// 0 when python3's json module parses every text (one run for all: python starts slowly) and the
// check expression over the last one, v, holds; kNoPython without python3.
int python3_verdict(const std::vector<std::string> &texts, const std::string &check) {
    // The program stands in single quotes for the shell, so check must not contain one. The texts
    // go through standard input, separated by zero bytes, which the writer's escaped output does
    // not contain.
    std::string command = test_python3() +
                          " -c 'import json,sys; "
                          "vs=[json.loads(t) for t in sys.stdin.buffer.read().split(b\"\\0\")]; "
                          "v=vs[-1]; sys.exit(0 if (" +
                          check + ") else 1)' 2>&1";
    FILE *pipe = popen(command.c_str(), "w");
    if (!pipe) return kNoPython;
    // For all texts but the last, one byte more than the size is written: the string's own
    // terminating zero, which serves as the separator. Seven texts thus get six separators; one
    // after the last would leave an empty text at the end, which json.loads rejects.
    for (size_t i = 0; i < texts.size(); i++)
        fwrite(texts[i].c_str(), 1, texts[i].size() + (i + 1 < texts.size()), pipe);
    // A shell that cannot find python3 exits with 127, which passes through here as kNoPython. A
    // child that did not exit normally gives -1, which matches neither success nor that code.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(JsonRoundTrip, Python3ReadsEveryWriterOutput) {
    std::vector<std::string> texts;
    for (const Shape &shape : kShapes) {
        t_dictionary *d = shape.make();
        texts.push_back(json_write_dictionary(d));
        object_free(d);
    }
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("a"), 1);
    t_dictionary *b = dictionary_new();
    dictionary_appendstring(b, gensym("c"), "x\"\\\t\xc3\xa9");
    dictionary_appenddictionary(d, gensym("b"), b);
    t_atom values[] = {along(1), afloat(2.5), sym_atom(";")};
    dictionary_appendatoms(d, gensym("d"), 3, values);
    // A linked list has no JSON form and is written as null, hence the None expected for "e".
    dictionary_appendobject(d, gensym("e"), reinterpret_cast<t_object *>(linklist_new()));
    texts.push_back(json_write_dictionary(d));
    object_free(d);
    // Python's == ignores key order and takes 1 and 1.0 as equal, so this checks that the text is
    // valid and its values are right, while types and order are left to the round-trip test.
    int verdict = python3_verdict(texts, "len(vs) == 7 and v == {\"a\": 1, \"b\": {\"c\": "
                                         "\"x\\\"\\\\\\t\\u00e9\"}, \"d\": [1, 2.5, \";\"], "
                                         "\"e\": None}");
    // A missing python3 is told apart first, so that the failure carries the hint and not just a
    // wrong verdict.
    ASSERT_NE(verdict, kNoPython) << kNoPythonHint;
    EXPECT_EQ(verdict, 0);
}

TEST_F(JsonRoundTrip, SerializeAndDeserializeBlobs) {
    t_dictionary *d = flat_shape();
    t_handle *h = nullptr;
    // The message hands over a handle that the test has to free. Its data can be passed on as it
    // is, because it is zero-terminated text.
    EXPECT_EQ(json_result(json_msg(d, "serializeblob", &h)), 0);
    ASSERT_NE(h, nullptr);
    t_dictionary *back = dictionary_new();
    EXPECT_EQ(json_result(json_msg(back, "deserializeblob", nullptr, h->h_data)), 0);
    EXPECT_TRUE(same_dictionary(d, back));
    sysmem_freehandle(h);
    object_free(d);
    // A text that ends inside a value, or holds an array, leaves the dictionary as it was.
    for (const char *text : {"{\"long\":", "[1, 2]", "  "}) {
        // The result is 0 for these texts as well, so only the unchanged count of eight entries
        // shows that nothing was added or cleared.
        EXPECT_EQ(json_result(json_msg(back, "deserializeblob", nullptr, text)), 0) << text;
        EXPECT_EQ(dictionary_getentrycount(back), 8) << text;
    }
    object_free(back);
}

class JsonFiles : public JsonRoundTrip {
  protected:
    void SetUp() override {
        // The override replaces the base fixture's SetUp, so it has to be called here for the JSON
        // classes to exist.
        JsonRoundTrip::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "vekjsonXXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so folder can be set only after
        // the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        char name[MAX_PATH_CHARS];
        // This gives the id by which dictionary_write and dictionary_read address the folder; the
        // name part is not used.
        ASSERT_EQ(path_frompathname((folder + "/").c_str(), &path, name), 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string read_file(const char *name) {
        // Opened as binary so that line ends are not converted and the content can be compared
        // byte for byte with the writer's text.
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder;
    t_pathid path = 0;
};

TEST_F(JsonFiles, WriteThenReadGivesTheSameDictionary) {
    t_dictionary *d = patcher_shape();
    ASSERT_EQ(dictionary_write(d, "p.json", path), 0);
    // The file must hold exactly the writer's text, with nothing put before or after it.
    EXPECT_EQ(read_file("p.json"), json_write_dictionary(d));
    t_dictionary *back = nullptr;
    ASSERT_EQ(dictionary_read("p.json", path, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(same_dictionary(d, back));
    object_free(back);
    object_free(d);
}

TEST_F(JsonFiles, ReadReportsParseErrorsToTheDebuggerOutput) {
    // The unnamed stream is destroyed at the end of the statement, so the text is on file before
    // it is read.
    std::ofstream(folder + "/bad.json") << "{\"a\":1,}";
    ConsoleCapture console;
    // Starting from a pointer that is not null proves that a failed read sets it to null and does
    // not merely leave it alone.
    t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
    EXPECT_EQ(dictionary_read("bad.json", path, &d), -1);
    EXPECT_EQ(d, nullptr);
    // The text has eight characters and the brace that fails is the eighth; the reported position
    // is one past it, hence char=9.
    EXPECT_EQ(console.debugOutput(),
              "dictionary_read error in bad.json:\nkey expected, possible extra comma or missing "
              "'}': line=1, char=9, text='...{\"a\":1,}'\n");
}

// Neither text is a syntax error to the reader: the first is a valid array, and the second ends
// inside a string, which a parse answers with 0 and no value. Reading a dictionary must still fail
// with -1 for both. For the missing file any code other than 0 will do.
TEST_F(JsonFiles, ReadRefusesTextsWithoutADictionary) {
    std::ofstream(folder + "/array.json") << "[1, 2]";
    std::ofstream(folder + "/cut.json") << "{\"a\":\"x";
    for (const char *name : {"array.json", "cut.json"}) {
        t_dictionary *d = nullptr;
        EXPECT_EQ(dictionary_read(name, path, &d), -1) << name;
        EXPECT_EQ(d, nullptr);
    }
    t_dictionary *d = nullptr;
    EXPECT_NE(dictionary_read("missing.json", path, &d), 0);
    EXPECT_EQ(d, nullptr);
}

TEST_F(JsonFiles, WriteFailurePostsTheCreateError) {
    // A folder already has the name, so no file can be created under it.
    std::filesystem::create_directory(folder + "/taken");
    t_dictionary *d = flat_shape();
    ConsoleCapture console;
    t_errcode err = dictionary_write(d, "taken", path);
    EXPECT_NE(err, 0);
    // The posted number must be the code returned to the caller, so the expected message is built
    // from err and not from a fixed value.
    EXPECT_TRUE(console.posted("error " + std::to_string(err) + " writing taken"));
    object_free(d);
}

} // namespace
