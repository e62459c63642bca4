// The clipboard object: the data kinds and their recognition, old-format text with its frame,
// patcher dictionaries as JSON and compressed text, the box count and copy text read from any
// text, bitmaps as image surfaces, and the windows "newfrom" makes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "patcher/clipboard_internal.h"
#include "tests/doubles/tools_editor.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_jgraphics.h"

namespace {

// Calls one method of a clipboard made for it, as the program does.
template <typename... Args> t_atom_long call(const char *selector, Args... args) {
    // Each call makes a fresh clipboard object and frees it again, so a test that sets data in one
    // call and reads it in the next relies on the data outliving the object.
    auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    EXPECT_NE(x, nullptr);
    // -99 is none of the answers the tests expect (0, -1, counts and sizes), so a failed creation
    // cannot pass for a result.
    if (!x) return -99;
    // object_method answers with a pointer, so the number is taken out of it through the
    // pointer-sized integer type.
    auto r = reinterpret_cast<t_ptr_int>(object_method(x, gensym(selector), args...));
    object_free(x);
    return static_cast<t_atom_long>(r);
}

// A bare literal would be deduced as int by the template of call; this widens it to pointer size
// before it goes into object_method.
t_ptr_int arg(t_atom_long v) {
    return v;
}

// The length travels separately from the pointer, so bitmaps and other data with zero bytes inside
// are handed over whole.
t_atom_long put(t_atom_long kind, const std::string &data) {
    return call("setdata", arg(kind), arg(static_cast<t_atom_long>(data.size())), data.c_str());
}

t_atom_long put_text(const std::string &text) {
    return put(kClipboardText, text);
}

// The clipboard's data of the kind, or "<none>".
std::string data_of(t_atom_long kind) {
    t_handle *h = sysmem_newhandle(0);
    std::string out = "<none>";
    if (call("getdata", h, arg(kind)) == 0)
        out.assign(h->h_data, static_cast<size_t>(sysmem_handlesize(h)));
    sysmem_freehandle(h);
    return out;
}

std::string copytext() {
    t_handle *h = sysmem_newhandle(0);
    std::string out = "<none>";
    if (call("getcopytext", h) == 0) out = h->h_data;
    sysmem_freehandle(h);
    return out;
}

// Indented with tabs and line breaks, while kOneBox stands on one line; the tests that use both
// show that recognition and counting do not hang on the layout.
const std::string kTwoBoxes =
    "{\n\t\"boxes\" : [ {\n\t\t\"box\" : {\n\t\t\t\"vekclass\" : \"newobj\",\n\t\t\t\"text\" : "
    "\"print a\",\n\t\t\t\"id\" : \"obj-1\"\n\t\t}\n\t}, {\n\t\t\"box\" : {\n\t\t\t\"vekclass\" "
    ": \"newobj\",\n\t\t\t\"text\" : \"print b\",\n\t\t\t\"id\" : \"obj-2\"\n\t\t}\n\t} ],\n\t"
    "\"lines\" : [  ]\n}\n";
const std::string kOneBox =
    "{ \"boxes\" : [ { \"box\" : { \"vekclass\" : \"newobj\", \"text\" : \"print a\", \"id\" : "
    "\"obj-1\" } } ], \"lines\" : [ ] }";

// The clipboard's data outlives the objects that set it, so the fixture empties it on both sides
// of a test; otherwise one test's text or bitmap would show up in the next.
class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher_test_initclasses();
        ASSERT_EQ(call("clear"), 0);
    }
    void TearDown() override { call("clear"); }
};

TEST_F(Clipboard, EachKindIsRecognisedFromTheText) {
    struct Case {
        std::string text;
        t_atom_long old, patcher, attributes;
    };
    // In this table a text is at most one of old text, patcher and attributes. A top-level "boxes"
    // wins over "attributes" beside it, and a list around the dictionary makes it neither. Old
    // text needs its marker first, after nothing but skipped white space, so "x #P newex;" is
    // plain text.
    const std::vector<Case> cases = {
        {"plain words", 0, 0, 0},
        {"vek v2;\r#N vpatcher 1 2 3 4;\r#P pop;\r", 1, 0, 0},
        {"  \t\r\n#P newex 1 2 3 4 print;\r", 1, 0, 0},
        {"#N vtable 3;\r", 1, 0, 0},
        {"x #P newex;", 0, 0, 0},
        {"\xc2\xa0#P newex;", 0, 0, 0}, // a byte of 128 or more ends the skipping
        {"vek v3;", 0, 0, 0},
        {kOneBox, 0, 1, 0},
        {"  {\"boxes\" : []}", 0, 1, 0},
        {"[ {\"boxes\" : []} ]", 0, 0, 0},
        {"{\"attributes\" : {\"bgcolor\" : [1, 1, 1, 1]}}", 0, 0, 1},
        {"{\"boxes\" : [], \"attributes\" : {}}", 0, 1, 0},
        {"{\"other\" : 1}", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Each text goes in as plain kClipboardText, so the answers below come from the contents
        // and not from the kind named when setting.
        ASSERT_EQ(put_text(c.text), 0) << c.text;
        EXPECT_EQ(call("hasdatatype", arg(kClipboardText)), 1) << c.text;
        EXPECT_EQ(call("hasdatatype", arg(kClipboardOldText)), c.old) << c.text;
        EXPECT_EQ(call("hasdatatype", arg(kClipboardPatcher)), c.patcher) << c.text;
        EXPECT_EQ(call("hasdatatype", arg(kClipboardAttributes)), c.attributes) << c.text;
        EXPECT_EQ(call("hasdatatype", arg(kClipboardImage)), 0) << c.text;
    }
}

TEST_F(Clipboard, CompressedPatcherTextIsAPatcherDictionary) {
    t_dictionary *d = json_parse(kTwoBoxes);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(call("fromdictionary_compress", d), 0);
    // The dictionary is freed before anything is read back, so the clipboard must hold text of its
    // own and no reference to it.
    object_free(d);
    std::string text = data_of(kClipboardText);
    EXPECT_NE(text.find("<pre><code>"), std::string::npos);
    EXPECT_EQ(call("hasdatatype", arg(kClipboardPatcher)), 1);
    EXPECT_EQ(call("objectcount"), 2);
    // todictionary hands out a dictionary that the caller owns, hence the object_free at the end.
    t_dictionary *back = nullptr;
    ASSERT_EQ(call("todictionary", &back), 0);
    t_atom_long boxes = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(back, gensym("boxes"), &boxes, &av), 0);
    EXPECT_EQ(boxes, 2);
    object_free(back);
}

TEST_F(Clipboard, DamagedCompressedTextIsRefusedWithAnError) {
    ASSERT_EQ(put_text("<pre><code>\r\n----------begin_vek5_patcher----------\r\n12.x\r\n"
                       "-----------end_vek5_patcher-----------\r\n</code></pre>\r\n"),
              0);
    // Recognition goes by the markers around the text, so a damaged body still counts as a patcher
    // here; the damage is only reported once todictionary unpacks it. The box count answers 0 for
    // such text.
    EXPECT_EQ(call("hasdatatype", arg(kClipboardPatcher)), 1);
    EXPECT_EQ(call("objectcount"), 0);
    // The capture begins after the calls above, so the list below holds just what todictionary
    // posts: first the reason from the decompression, then the clipboard's own line.
    ConsoleCapture console;
    t_dictionary *d = nullptr;
    EXPECT_EQ(call("todictionary", &d), -1);
    EXPECT_EQ(d, nullptr);
    const std::vector<std::string> expected = {
        "compression: bad byte count in compressed text",
        "clipboard: the compressed patcher text cannot be read"};
    EXPECT_EQ(console.texts(), expected);
}

TEST_F(Clipboard, ADictionaryGoesOnAsItsJsonText) {
    t_dictionary *d = json_parse(kOneBox);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(call("fromdictionary", d), 0);
    // This must be written before the dictionary is freed. The zero is added because data_of
    // returns the text with its terminator.
    std::string expected = json_write(d) + '\0';
    object_free(d);
    EXPECT_EQ(data_of(kClipboardPatcher), expected);
    EXPECT_EQ(call("objectcount"), 1);
}

TEST_F(Clipboard, JsonWithASyntaxErrorPostsTwoErrorsAndGivesNoDictionary) {
    // The last bracket closes a list where the dictionary's brace is due, which is a syntax error
    // and not merely an early end.
    ASSERT_EQ(put_text("{ \"boxes\" : [ { \"box\" : 1 } ] ]"), 0);
    ConsoleCapture console;
    t_dictionary *d = nullptr;
    EXPECT_EQ(call("todictionary", &d), -1);
    EXPECT_EQ(d, nullptr);
    std::vector<PostedLine> lines = console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].text, "clipboard JSON conversion");
    EXPECT_EQ(lines[1].kind, 1);
    // Only the first line's wording is fixed; the second must say something, but its text may
    // change without breaking this test.
    EXPECT_FALSE(lines[1].text.empty());
}

TEST_F(Clipboard, JsonThatIsNoDictionaryGivesNoneQuietly) {
    // The first text is a whole JSON value of another type, the second stops in the middle. Both
    // are refused with -1 but post nothing, unlike the misplaced bracket in the test above.
    for (const char *text : {"[1, 2, 3]", "{ \"boxes\" : ["}) {
        ASSERT_EQ(put_text(text), 0);
        ConsoleCapture console;
        t_dictionary *d = nullptr;
        EXPECT_EQ(call("todictionary", &d), -1) << text;
        EXPECT_EQ(d, nullptr) << text;
        EXPECT_TRUE(console.lines().empty()) << text;
    }
}

TEST_F(Clipboard, TheBoxCountReadsJsonAndOldText) {
    struct Case {
        std::string text;
        t_atom_long count;
    };
    // The answers stop at 2, meaning more than one: copycount 5 gives 2, and so do the three box
    // lines inside the vpatcher. A copycount line beats counting, so copycount 1 above two boxes
    // gives 1. A negative count gives 0, and one too large for 64 bits gives 2 instead of
    // wrapping. Connections, pop, window and objectname lines are not boxes, and text that is
    // neither old text nor a patcher counts 0.
    const std::vector<Case> cases = {
        {kTwoBoxes, 2},
        {kOneBox, 1},
        {"{ \"boxes\" : [ ], \"lines\" : [ ] }", 0},
        {"#P window clipboard copycount 5;\r#P newex 1 1 1 1 print;\r", 2},
        {"#P window clipboard copycount 1;\r#P newex 1 1 1 1 print;\r#P newex 1 1 1 1 print;\r", 1},
        {"#P window clipboard copycount -4;\r", 0},
        {"#P window clipboard copycount 99999999999999999999;\r", 2},
        {"#P newex 1 1 1 1 print;\r#P connect 0 0 1 0;\r", 1},
        {"#P window setfont Arial 12;\r#P connect 0 0 1 0;\r#P pop;\r#P fasten 0 0 1 0 1 1;\r"
         "#P objectname a;\r#P window linecount 1;\r",
         0},
        {"vek v2;\r#N vpatcher 1 1 1 1;\r#P newex 1 1 1 1 print;\r#P toggle 1 1 15 0;\r"
         "#P newex 1 1 1 1 print;\r#P pop;\r",
         2},
        {"#P newex 1 1 1 1 print;\n  #P message 1 1 1 1 hi;\n", 2},
        {"{\"attributes\" : {\"box\" : 1}}", 0},
        {"hello \"box\"", 0},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(put_text(c.text), 0) << c.text;
        EXPECT_EQ(call("objectcount"), c.count) << c.text;
    }
}

TEST_F(Clipboard, TheCopyTextLosesTheCharacterBeforeItsEndAndItsQuotes) {
    struct Case {
        std::string text;
        std::string copy;
    };
    // The copy text runs from after "copytext " to "#E", loses its last character, then a quote at
    // either end. In the first row the return is dropped, which leaves the semicolon last, so the
    // closing quote before it stays. In the second row the quote itself is last and goes too. With
    // "x#E" the one character is the one dropped, leaving "". Without "#E", or in text that is not
    // old text, there is no copy text.
    const std::vector<Case> cases = {
        {"#P window clipboard copytext \"two words\";\r#E;\r", "two words\";"},
        {"#P window clipboard copytext \"two words\"\r#E;\r", "two words"},
        {"#P window clipboard copytext plain\r#E", "plain"},
        {"#P window clipboard copytext \"\r#E", ""},
        {"#P window clipboard copytext x#E", ""},
        {"#P window clipboard copytext \"no end\"", "<none>"},
        {"#P window clipboard copytext", "<none>"},
        {"#P window clipboard copytextx\r#E", "<none>"},
        {"#P newex 1 1 1 1 print;\r", "<none>"},
        {"plain window clipboard copytext a\r#E", "<none>"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(put_text(c.text), 0) << c.text;
        EXPECT_EQ(copytext(), c.copy) << c.text;
    }
}

TEST_F(Clipboard, OldTextIsFramedOnlyWhenAskedAndHeaderless) {
    EXPECT_EQ(clipboardtext_framed("#P newex 1 1 1 1 print;\r"),
              "vek v2;\r#N vpatcher 100 100 700 500;\r#P newex 1 1 1 1 print;\r#P pop;\r");
    struct Case {
        std::string text;
        // Goes in as the request for a frame; the same variable carries the answer back.
        short ask;
        std::string parsed; // the buffer's text
        // The request is cleared when a frame was added and stays 1 when the text had its own
        // header, as in the last row. With no request it stays 0 and the text goes in bare.
        short flag;
    };
    // The buffer writes a return and a line feed after each semicolon, though the clipboard text
    // had the return alone.
    const std::vector<Case> cases = {
        {"#P newex 1 1 1 1 print;\r", 1,
         "vek v2;\r\n#N vpatcher 100 100 700 500;\r\n#P newex 1 1 1 1 print;\r\n#P pop;\r\n", 0},
        {"#P newex 1 1 1 1 print;\r", 0, "#P newex 1 1 1 1 print;\r\n", 0},
        {"vek v2;\r#P toggle 1 1 15 0;\r", 1, "vek v2;\r\n#P toggle 1 1 15 0;\r\n", 1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(put_text(c.text), 0);
        t_binbuf *b = binbuf_new();
        // The method writes through this pointer, so each case needs its own copy, of type short.
        short flag = c.ask;
        auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("tobinbuf"), b, &flag)), 0);
        object_free(x);
        EXPECT_EQ(flag, c.flag) << c.text;
        t_handle *h = sysmem_newhandle(0);
        t_ptr_size length = 0;
        ASSERT_EQ(binbuf_totext(b, h, &length), 0);
        EXPECT_EQ(std::string(h->h_data, length), c.parsed) << c.text;
        sysmem_freehandle(h);
        object_free(b);
    }
}

TEST_F(Clipboard, ABufferGoesOnAsOldText) {
    t_binbuf *b = binbuf_new();
    // The braces give the numbers the exact type that the "l" letters read from the variable
    // arguments; plain ints could be read wrongly. The closing semicolon is not passed but appears
    // in the text.
    binbuf_vinsert(b, "ssll", gensym("#P"), gensym("toggle"), t_atom_long{3}, t_atom_long{4});
    ASSERT_EQ(call("frombinbuf", b), 0);
    object_free(b);
    // The length is spelled out because a string built from the literal alone would stop at the
    // zero: 14 characters, return, line feed and terminator make 17.
    EXPECT_EQ(data_of(kClipboardOldText), std::string("#P toggle 3 4;\r\n\0", 17));
    EXPECT_EQ(call("hasdatatype", arg(kClipboardOldText)), 1);
    EXPECT_EQ(call("objectcount"), 1);
}

TEST_F(Clipboard, TextIsKeptAsUtf8AndMeasuredAsUtf16) {
    const std::string text =
        "a\xc3\xa9\xf0\x9f\x8e\xb5"; // a, e acute, one character beyond 16 bits
    // Set under the attributes kind and read back as plain text: the text kinds share one text.
    ASSERT_EQ(put(kClipboardAttributes, text), 0);
    EXPECT_EQ(data_of(kClipboardText), text + '\0');
    // One unit each for the first two characters and a surrogate pair for the third make 4; with
    // the terminator that is 5 units of 2 bytes, so 10, although the UTF-8 form has 7 bytes before
    // its zero.
    EXPECT_EQ(call("getdatasize", arg(kClipboardText)), (4 + 1) * 2);
    EXPECT_EQ(call("getdatasize", arg(kClipboardImage)), 0);
    EXPECT_EQ(call("getdatasize", arg(32)), 0);
    // The given length ends the text, and so does a zero byte before it.
    ASSERT_EQ(call("setdata", arg(kClipboardText), arg(3), "abcdef"), 0);
    EXPECT_EQ(data_of(kClipboardText), std::string("abc\0", 4));
    ASSERT_EQ(call("setdata", arg(kClipboardText), arg(6), "ab\0def"), 0);
    EXPECT_EQ(data_of(kClipboardText), std::string("ab\0", 3));
}

TEST_F(Clipboard, RefusedDataChangesNothing) {
    ASSERT_EQ(put_text("kept"), 0);
    // The byte c3 opens a two-byte UTF-8 sequence, but the parenthesis cannot continue it, so the
    // text is invalid.
    const std::string broken = "a\xc3(";
    EXPECT_EQ(put_text(broken), -1);
    // Neither 32 nor 0 is accepted as a kind. Each refusal must come before the old data is
    // dropped, since "kept" is still there at the end.
    EXPECT_EQ(put(32, "other"), -1);
    EXPECT_EQ(put(0, "other"), -1);
    EXPECT_EQ(call("setdata", arg(kClipboardText), arg(-1), "x"), -1);
    EXPECT_EQ(call("setdata", arg(kClipboardText), arg(4), static_cast<const char *>(nullptr)), -1);
    EXPECT_EQ(data_of(kClipboardText), std::string("kept\0", 5));
    EXPECT_EQ(data_of(32), "<none>");
    EXPECT_EQ(call("hasdatatype", arg(32)), 0);
}

TEST_F(Clipboard, OffTheMainThreadItCannotBeOpened) {
    ASSERT_EQ(put_text("kept"), 0);
    // Made and freed on the main thread, so the calls in the lambda are the only part that runs
    // elsewhere.
    auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    t_atom_long cleared = 0, size = 0, set = 0;
    std::thread other([&] {
        auto answer = [](void *r) {
            return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(r));
        };
        cleared = answer(object_method(x, gensym("clear")));
        size = answer(object_method(x, gensym("getdatasize"), arg(1)));
        set = answer(object_method(x, gensym("setdata"), arg(kClipboardText), arg(1), "x"));
    });
    // Joining comes before the three results are read; without it the reads would race with the
    // thread. For getdatasize the -1 also tells a refusal from the 0 of an absent kind.
    other.join();
    object_free(x);
    EXPECT_EQ(cleared, -1);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(set, -1);
    EXPECT_EQ(data_of(kClipboardText), std::string("kept\0", 5));
}

TEST_F(Clipboard, ClearEmptiesTextAndBitmap) {
    // These 60 bytes are no valid bitmap, yet they are kept and measured: the header is not
    // examined until getimage.
    ASSERT_EQ(put(kClipboardImage, std::string(60, '\1')), 0);
    EXPECT_EQ(call("hasdatatype", arg(kClipboardImage)), 1);
    EXPECT_EQ(call("hasdatatype", arg(kClipboardText)), 0);
    EXPECT_EQ(call("getdatasize", arg(kClipboardImage)), 60);
    ASSERT_EQ(call("clear"), 0);
    EXPECT_EQ(call("hasdatatype", arg(kClipboardImage)), 0);
    EXPECT_EQ(data_of(kClipboardImage), "<none>");
    EXPECT_EQ(data_of(kClipboardText), "<none>");
}

// A bitmap of the given bits per pixel, height (negative: top-down) and stored bytes.
std::string bitmap(int bits, int width, int height, const std::string &pixels) {
    // Builds the 40-byte Windows bitmap header with little-endian fields: size at 0, width at 4,
    // height at 8, planes at 12 and bits per pixel at 14. The other fields stay zero. A height of
    // -2 is stored in two's complement as fe ff ff ff.
    std::string b(40, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<uint32_t>(width));
    put32(8, static_cast<uint32_t>(height));
    b[12] = 1;
    b[14] = static_cast<char>(bits);
    return b + pixels;
}

t_jrgba pixel(t_jsurface *s, int x, int y) {
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    return c;
}

TEST_F(Clipboard, ABitmapOf24BitsBecomesAnImageRowsTurned) {
    // Two rows of one pixel each, padded to 4 bytes, blue-green-red: red stored first (bottom).
    const std::string rows =
        std::string("\x00\x00\xff\x00", 4) + std::string("\xff\x00\x00\x00", 4);
    // With height 2 the first stored row is the bottom one, so the top pixel is blue; with -2 rows
    // run from the top and it is red. The surface reports a height of 2 either way.
    for (int height : {2, -2}) {
        ASSERT_EQ(put(kClipboardImage, bitmap(24, 1, height, rows)), 0);
        t_jsurface *s = nullptr;
        ASSERT_EQ(call("getimage", &s), 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(jgraphics_image_surface_get_width(s), 1);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), 2);
        const t_jrgba top = pixel(s, 0, 0);
        EXPECT_DOUBLE_EQ(height > 0 ? top.blue : top.red, 1.0) << height;
        EXPECT_DOUBLE_EQ(height > 0 ? top.red : top.blue, 0.0) << height;
        // The surface belongs to the caller, so each pass destroys the one it got.
        jgraphics_surface_destroy(s);
    }
}

TEST_F(Clipboard, OnlyWholeBitmapsOf24BitsAreRead) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    const std::string not24 = "clipboard_getimage: clipboard image is not 24 bits";
    const std::string unread = "clipboard_getimage: clipboard image cannot be read";
    // A 2 by 2 image needs 6 bytes a row, padded to 8, so 16 in all; 15 is one too few. Zero width
    // or height is refused as well, and 39 bytes is one short of the header.
    const std::vector<Case> cases = {
        {bitmap(32, 1, 1, std::string(4, '\0')), not24},
        {bitmap(8, 1, 1, std::string(4, '\0')), not24},
        {bitmap(24, 2, 2, std::string(15, '\0')), unread},
        {bitmap(24, 0, 1, std::string(4, '\0')), unread},
        {bitmap(24, 1, 0, std::string(4, '\0')), unread},
        {bitmap(24, 1, 1, ""), unread},
        {std::string(39, '\x18'), unread},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(put(kClipboardImage, c.bytes), 0);
        ConsoleCapture console;
        t_jsurface *s = nullptr;
        EXPECT_EQ(call("getimage", &s), -1);
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(console.texts(), std::vector<std::string>{c.error});
    }
    ASSERT_EQ(call("clear"), 0);
    t_jsurface *s = nullptr;
    EXPECT_EQ(call("getimage", &s), -1);
}

t_symbol *numbered_untitled() {
    // The counter runs on across tests in the same process, so names do not repeat and a test may
    // check only the "Clip" prefix, not the number.
    static int n = 0;
    return gensym(("Clip" + std::to_string(++n)).c_str());
}

class ClipboardNewfrom : public Clipboard {
  protected:
    void SetUp() override {
        // The base goes first so that the classes are ready and the clipboard is empty before the
        // naming function and the editor record are set.
        Clipboard::SetUp();
        clipboard_setnextuntitled(numbered_untitled);
        tools_editorreset();
    }
    void TearDown() override {
        // The naming function is global to the clipboard code, so it is taken out again or later
        // tests would get "Clip" names.
        clipboard_setnextuntitled(nullptr);
        Clipboard::TearDown();
    }
    t_object *newfrom() {
        auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
        // The answer is a patcher or null, and it outlives the clipboard object freed next; the
        // caller frees it.
        auto *p = static_cast<t_object *>(object_method(x, gensym("newfrom")));
        object_free(x);
        return p;
    }
};

TEST_F(ClipboardNewfrom, RawOldLinesMakeAFramedPatcher) {
    ASSERT_EQ(put_text("#P newex 10 10 50 196617 print a;\r#P newex 10 40 50 196617 print b;\r"),
              0);
    // Remembered because reading old text may rebind "#P"; afterwards the symbol must point to
    // whatever it pointed to before.
    t_object *outer = gensym("#P")->s_thing;
    t_object *p = newfrom();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_classname(p), gensym("jpatcher"));
    EXPECT_EQ(object_attr_getlong(p, gensym("count")), 2);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(object_attr_getsym(p, gensym("name"))->s_name).rfind("Clip", 0), 0u);
    EXPECT_EQ(gensym("#P")->s_thing, outer);
    EXPECT_EQ(tools_editorrecord().opened, 0);
    object_free(p);
}

TEST_F(ClipboardNewfrom, AnUnendedPatcherIsFreedAndNothingStaysBound) {
    // Two patchers are opened and neither gets its "#P pop;", so the text ends with both
    // unfinished. The answer is null with an error posted, and "#P" must still be restored on this
    // path.
    ASSERT_EQ(put_text("vek v2;\r#N vpatcher 1 1 100 100;\r#N vpatcher 1 1 100 100;\r"
                       "#P newex 10 10 50 196617 print a;\r"),
              0);
    t_object *outer = gensym("#P")->s_thing;
    ConsoleCapture console;
    EXPECT_EQ(newfrom(), nullptr);
    EXPECT_TRUE(console.posted("clipboard: patcher not ended"));
    EXPECT_EQ(gensym("#P")->s_thing, outer);
}

TEST_F(ClipboardNewfrom, APatcherDictionaryMakesAPatcher) {
    // The second text nests the patcher under "patcher" beside an empty outer "boxes"; a count of
    // 2 shows that the inner one is used, as the outer would give 0.
    for (const std::string &json :
         {kTwoBoxes, "{ \"patcher\" : " + kTwoBoxes + ", \"boxes\" : [ ] }"}) {
        ASSERT_EQ(put_text(json), 0);
        t_object *p = newfrom();
        ASSERT_NE(p, nullptr) << json;
        EXPECT_EQ(object_attr_getlong(p, gensym("count")), 2) << json;
        object_free(p);
    }
}

TEST_F(ClipboardNewfrom, OtherTextOpensATextWindow) {
    ASSERT_EQ(put_text("just some words"), 0);
    EXPECT_EQ(newfrom(), nullptr);
    EditorRecord record = tools_editorrecord();
    EXPECT_EQ(record.opened, 1);
    EXPECT_EQ(record.text, "just some words");
    ASSERT_EQ(call("clear"), 0);
    EXPECT_EQ(newfrom(), nullptr);
    // Null alone does not tell a text window from nothing at all, so the record does: the empty
    // clipboard leaves it at 1.
    EXPECT_EQ(tools_editorrecord().opened, 1);
}

} // namespace
