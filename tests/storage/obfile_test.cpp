// byte file object tests: byte order, lines, typed values, reads bounded by the file, and
// opening for reading or writing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/storage/pathfile_test_support.h"
#include "vek.h"

namespace {

// Takes the atom by value so that the temporary returned by call() can be passed directly;
// atom_getlong needs an address.
t_atom_long result_long(t_atom rv) {
    return atom_getlong(&rv);
}

class ObfileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        path_init();
        fileformat_init();
    }
    // Runs before the fixture's members are destroyed, so the objects are freed while dir still
    // exists.
    void TearDown() override {
        for (t_object *x : made_)
            object_free(x);
    }
    // A new "obfile" of the file in the temporary folder with the access.
    t_object *make(const std::string &name, const char *access = "read") {
        t_atom av[2];
        atom_setsym(av, gensym(dir.full(name).c_str()));
        atom_setsym(av + 1, gensym(access));
        auto *x =
            static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("obfile"), 2, av));
        // A failed creation is returned to the test as null but kept out of the list that TearDown
        // frees.
        if (x) made_.push_back(x);
        return x;
    }
    // Sends the message with long arguments; the result atom.
    t_atom call(t_object *x, const char *msg, std::vector<t_atom_long> args = {}) {
        // Each number becomes a long atom; with no arguments the message goes out with a count of
        // 0.
        std::vector<t_atom> av(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            atom_setlong(&av[i], args[i]);
        t_atom rv;
        object_method_typed(x, gensym(msg), static_cast<t_atom_long>(av.size()), av.data(), &rv);
        return rv;
    }
    t_atom callsym(t_object *x, const char *msg, const char *text) {
        t_atom a, rv;
        atom_setsym(&a, gensym(text));
        object_method_typed(x, gensym(msg), 1, &a, &rv);
        return rv;
    }
    // The atoms of an atom-array result, which is freed; empty for no result.
    std::vector<t_atom> values(t_atom rv) {
        // An atom of another type, such as ATOM_NONE at the end of the file, gives an empty
        // vector, so tests can compare "nothing read" like a list.
        if (rv.a_type != ATOM_OBJ) return {};
        auto *a = static_cast<t_atomarray *>(atom_getobj(&rv));
        t_atom_long n = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(a, &n, &av);
        // The atoms are copied out first because av points into the array that the next line
        // frees.
        std::vector<t_atom> out(av, av + n);
        object_free(a);
        return out;
    }
    std::vector<t_atom_long> longs(t_atom rv) {
        std::vector<t_atom_long> out;
        for (const t_atom &a : values(rv))
            out.push_back(atom_getlong(&a));
        return out;
    }
    PathFolder dir;
    std::vector<t_object *> made_;
};

TEST_F(ObfileTest, Int16FollowsTheByteOrder) {
    struct Case {
        const char *order;
        // The strings are built with an explicit length, since a zero byte would otherwise end
        // them early. "native" expects the same bytes as "little", so the test presumes a
        // little-endian machine.
        std::string bytes;
    } cases[] = {{"big", std::string("\x00\x01", 2)},
                 {"little", std::string("\x01\x00", 2)},
                 {"native", std::string("\x01\x00", 2)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        std::string name = std::string("i16_") + c.order;
        t_object *x = make(name, "write");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_attr_getlong(x, gensym("isopen")), 1);
        object_attr_setsym(x, gensym("byteorder"), gensym(c.order));
        EXPECT_EQ(result_long(call(x, "writeint16", {1})), 1);
        // Closed before the file is read back, so the comparison is made on a finished file.
        call(x, "close");
        EXPECT_EQ(dir.read(name), c.bytes);
    }
}

TEST_F(ObfileTest, ReadsValuesInTheByteOrderSignExtended) {
    // Read big-endian, ff fe is 0xfffe, which sign-extends to -2, and the remaining 00 00 00 02 is
    // 2.
    dir.write("vals", std::string("\xff\xfe\x00\x00\x00\x02", 6));
    t_object *x = make("vals");
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    EXPECT_EQ(longs(call(x, "readint16", {1})), std::vector<t_atom_long>{-2});
    // Five values are asked for but only four bytes are left, so one comes back.
    EXPECT_EQ(longs(call(x, "readint32", {5})), std::vector<t_atom_long>{2});
    // Back to the start to read the same six bytes the other way round: ff fe becomes 0xfeff or
    // -257, 00 00 is 0, and 00 02 becomes 0x0200 or 512.
    object_attr_setlong(x, gensym("position"), 0);
    object_attr_setsym(x, gensym("byteorder"), gensym("little"));
    EXPECT_EQ(longs(call(x, "readint16", {3})), (std::vector<t_atom_long>{-257, 0, 512}));
}

TEST_F(ObfileTest, FloatsRoundTripInBothOrders) {
    t_object *x = make("floats", "readwrite");
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    t_atom av[2], rv;
    atom_setfloat(av, 1.5);
    atom_setfloat(av + 1, -0.25);
    object_method_typed(x, gensym("writefloat64"), 2, av, &rv);
    EXPECT_EQ(atom_getlong(&rv), 2);
    // The count of 1 sends only the first atom, 1.5.
    object_method_typed(x, gensym("writefloat32"), 1, av, &rv);
    call(x, "close");
    // As a big-endian double, 1.5 begins 3f f8. The two doubles fill bytes 0 to 15, so the float,
    // 3f c0 00 00, starts at offset 16.
    EXPECT_EQ(dir.read("floats").substr(0, 2), std::string("\x3f\xf8", 2));
    EXPECT_EQ(dir.read("floats").substr(16), std::string("\x3f\xc0\x00\x00", 4));
    // Reopened for reading as a second object; the first one stays in made_ and is still freed at
    // the end.
    x = make("floats");
    object_attr_setsym(x, gensym("byteorder"), gensym("big"));
    std::vector<t_atom> d = values(call(x, "readfloat64", {2}));
    ASSERT_EQ(d.size(), 2u);
    // Exact comparison is fine here because 1.5 and -0.25 have exact binary forms in both widths.
    EXPECT_EQ(atom_getfloat(&d[0]), 1.5f);
    EXPECT_EQ(atom_getfloat(&d[1]), -0.25f);
    std::vector<t_atom> f = values(call(x, "readfloat32", {1}));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(atom_getfloat(&f[0]), 1.5f);
}

TEST_F(ObfileTest, ReadlineEndsAtTheBreakAndSkipsAPair) {
    // Covers each kind of break: CR LF counts as one, two LFs enclose an empty line, a lone CR
    // ends "ef", and "g" ends with the file.
    dir.write("lines", std::string("ab\r\ncd\n\nef\rg"));
    t_object *x = make("lines");
    const char *expected[] = {"ab", "cd", "", "ef", "g"};
    for (const char *line : expected) {
        t_atom rv = call(x, "readline");
        ASSERT_EQ(rv.a_type, ATOM_SYM) << line;
        EXPECT_STREQ(atom_getsym(&rv)->s_name, line);
    }
    // The end of the file is ATOM_NONE, which keeps it distinct from an empty line, returned as an
    // empty symbol.
    EXPECT_EQ(call(x, "readline").a_type, ATOM_NONE);
}

TEST_F(ObfileTest, ReadlineFindsTheLfOfAPairBeyondItsLimit) {
    dir.write("pair", std::string("ab\r\ncd"));
    t_object *x = make("pair");
    // The limit of 3 covers "ab" and the CR, leaving the LF at offset 3 outside it. The position
    // must still move to 4, or the next readline would take that LF for an empty line.
    t_atom rv = call(x, "readline", {3});
    EXPECT_STREQ(atom_getsym(&rv)->s_name, "ab");
    EXPECT_EQ(object_attr_getlong(x, gensym("position")), 4);
    rv = call(x, "readline");
    EXPECT_STREQ(atom_getsym(&rv)->s_name, "cd");
}

TEST_F(ObfileTest, ReadCountsAreBoundedByWhatIsLeft) {
    dir.write("three", std::string("a\0c", 3));
    t_object *x = make("three");
    // Counts below 1 give no result and do not move the position, as the full read that follows
    // shows.
    EXPECT_EQ(call(x, "readbytes", {-1}).a_type, ATOM_NONE);
    EXPECT_EQ(call(x, "readbytes", {0}).a_type, ATOM_NONE);
    // The count is cut to the three bytes in the file, and the zero byte is kept as a value. The
    // read leaves the position at the end, so the next one gives nothing.
    EXPECT_EQ(longs(call(x, "readbytes", {1000000000})), (std::vector<t_atom_long>{'a', 0, 'c'}));
    EXPECT_EQ(call(x, "readbytes", {1}).a_type, ATOM_NONE);
    object_attr_setlong(x, gensym("position"), 0);
    std::vector<t_atom> chars = values(call(x, "readchars", {5}));
    ASSERT_EQ(chars.size(), 3u);
    // A zero byte read as a character becomes the empty symbol, and the characters after it are
    // still delivered.
    EXPECT_EQ(atom_getsym(&chars[1]), gensym(""));
    EXPECT_EQ(atom_getsym(&chars[2]), gensym("c"));
    object_attr_setlong(x, gensym("position"), 2);
    // One byte is left, too few for an int32. The failed read leaves it unread, so readstring
    // still gets "c".
    EXPECT_EQ(longs(call(x, "readint32", {4})), std::vector<t_atom_long>{});
    t_atom rv = call(x, "readstring", {9});
    EXPECT_STREQ(atom_getsym(&rv)->s_name, "c");
    EXPECT_EQ(object_attr_getlong(x, gensym("eof")), 3);
}

TEST_F(ObfileTest, WritesCharsStringsAndLinesWithTheirBreaks) {
    // "native" expects the same break as "dos", and the unknown name "bad" falls back to it.
    struct Case {
        const char *linebreak;
        const char *tail;
    } cases[] = {
        {"dos", "\r\n"}, {"native", "\r\n"}, {"mac", "\r"}, {"unix", "\n"}, {"bad", "\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linebreak);
        std::string name = std::string("w_") + c.linebreak;
        t_object *x = make(name, "write");
        object_attr_setsym(x, gensym("linebreak"), gensym(c.linebreak));
        // The result counts the characters of the text without its break: 2 for "hi", even where
        // CR LF is added.
        EXPECT_EQ(result_long(callsym(x, "writeline", "hi")), 2);
        EXPECT_EQ(result_long(callsym(x, "writestring", "yo")), 2);
        t_atom av[3], rv;
        // One byte is written per atom: a symbol gives its first character, so "xyz" becomes x,
        // and the long 5 becomes a zero byte. Three atoms therefore give 3.
        atom_setsym(av, gensym("xyz"));
        atom_setlong(av + 1, 5);
        atom_setsym(av + 2, gensym("Q"));
        object_method_typed(x, gensym("writechars"), 3, av, &rv);
        EXPECT_EQ(atom_getlong(&rv), 3);
        // Only the low eight bits are kept: 256 + 66 is 322, which is written as 66, the letter B.
        call(x, "writebytes", {65, 256 + 66});
        call(x, "close");
        EXPECT_EQ(dir.read(name),
                  std::string("hi") + c.tail + "yo" + std::string("x\0Q", 3) + "AB");
    }
}

TEST_F(ObfileTest, OpeningForWriteCreatesAndForReadReportsTheLookup) {
    t_object *w = make("made.bin", "write");
    EXPECT_EQ(object_attr_getlong(w, gensym("isopen")), 1);
    EXPECT_TRUE(dir.exists("made.bin"));
    EXPECT_EQ(object_attr_getsym(w, gensym("filename")), gensym("made.bin"));
    EXPECT_EQ(object_attr_getsym(w, gensym("filetype")), gensym("TEXT"));
    EXPECT_EQ(object_attr_getsym(w, gensym("foldername")), gensym(dir.root().c_str()));
    // A missing file does not stop the object from being made. The failure shows in isopen and in
    // the result of "open", and reading must not create the file.
    t_object *r = make("absent.bin");
    EXPECT_EQ(object_attr_getlong(r, gensym("isopen")), 0);
    EXPECT_EQ(result_long(call(r, "open")), 1); // not found
    EXPECT_FALSE(dir.exists("absent.bin"));
}

TEST_F(ObfileTest, WithoutAFileReadsGiveNothingAndWritesZero) {
    auto *x =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("obfile"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    made_.push_back(x);
    // -1 means that there is no file, while 0 would be a valid position or the size of an empty
    // file.
    EXPECT_EQ(object_attr_getlong(x, gensym("position")), -1);
    EXPECT_EQ(object_attr_getlong(x, gensym("eof")), -1);
    EXPECT_EQ(call(x, "readbytes", {4}).a_type, ATOM_NONE);
    EXPECT_EQ(call(x, "readline").a_type, ATOM_NONE);
    EXPECT_EQ(result_long(call(x, "writeint32", {1, 2})), 0);
    EXPECT_EQ(result_long(callsym(x, "writeline", "x")), 0);
    // With no file named, "open" gives 0, unlike the 1 for a name that was looked up and not
    // found.
    EXPECT_EQ(result_long(call(x, "open")), 0);
}

TEST_F(ObfileTest, SettersFallBackToTheirDefaults) {
    auto *x =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("obfile"), 0, nullptr));
    made_.push_back(x);
    // The order of the pairs matters: each bad value follows a good one on the same object. After
    // "write", "append" must give the default "read" rather than leave "write" standing; the byte
    // order and line break return to "native" in the same way.
    struct Case {
        const char *attr, *given, *kept;
    } cases[] = {{"access", "write", "write"}, {"access", "append", "read"},
                 {"byteorder", "big", "big"},  {"byteorder", "middle", "native"},
                 {"linebreak", "mac", "mac"},  {"linebreak", "amiga", "native"}};
    for (const Case &c : cases) {
        object_attr_setsym(x, gensym(c.attr), gensym(c.given));
        EXPECT_EQ(object_attr_getsym(x, gensym(c.attr)), gensym(c.kept))
            << c.attr << " " << c.given;
    }
}

} // namespace
