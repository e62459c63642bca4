// Old-style font numbers and the font map, the box colours and old palette, object lists and the
// retired calls of the old interface with the console lines they post.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/boxcolor.h"
#include "graphics/fontinfo.h"
#include "graphics/oblist.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/oldgraphics_c.h"
#include "tests/support/console_capture.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// The two lookups are not inverses. Number 0 gives "Arial", while "Arial" gives 139, so a number
// taken through its name and back may come out changed.
TEST(FontInfoTest, BuiltInNumbersAndNames) {
    struct Case {
        short number;
        const char *name;
    };
    const Case names[] = {{0, "Arial"},      {2, "Times New Roman"}, {4, "Courier New"},
                          {11, "Wingdings"}, {23, "Symbol"},         {307, "Wide Latin"},
                          {315, "WST_Span"}, {12077, "Arial Black"}, {9999, "Arial"},
                          {-5, "Arial"}};
    // 9999 and -5 are numbers without a font, and both fall back to "Arial", so a caller cannot
    // tell an unknown number from a real Arial by the name.
    for (const Case &c : names)
        EXPECT_STREQ(fontinfo_getname(c.number)->s_name, c.name) << c.number;
    // A name several rows share answers the number of its last row.
    const Case numbers[] = {{12077, "Arial Black"},   {12077, "arial black"}, {139, "Arial"},
                            {140, "Times New Roman"}, {141, "COURIER NEW"},   {-1, "No Such Font"},
                            {308, "Wingdings 2"}};
    // "arial black" and "COURIER NEW" are found whatever their case, and an unknown name gives -1.
    for (const Case &c : numbers)
        EXPECT_EQ(fontinfo_getnumber(gensym(c.name)), c.number) << c.name;
    EXPECT_EQ(fontinfo_getnumber(nullptr), -1);
}

// The font table outlives a test and nothing here takes the entries out again, so the numbers from
// 30001 up are kept apart from the built-in ones checked above.
TEST(FontInfoTest, StoredEntriesReplaceByNumberAndByName) {
    fontinfo_store(30001, gensym("Test Face A"));
    EXPECT_STREQ(fontinfo_getname(30001)->s_name, "Test Face A");
    EXPECT_EQ(fontinfo_getnumber(gensym("test face a")), 30001);
    // The same name in other letters under a second number moves the way from name to number to
    // 30002. The way from number to name is separate, so 30001 still answers "Test Face A".
    fontinfo_store(30002, gensym("TEST FACE A"));
    EXPECT_EQ(fontinfo_getnumber(gensym("Test Face A")), 30002);
    EXPECT_STREQ(fontinfo_getname(30001)->s_name, "Test Face A");
    fontinfo_store(30001, gensym(""));
    EXPECT_STREQ(fontinfo_getname(30001)->s_name, "Arial"); // an empty name is no name
    // A name longer than the 1023 bytes of the lower-cased key is known by its first 1023.
    const std::string longName(1100, 'Q');
    fontinfo_store(30003, gensym(longName.c_str()));
    // The stored name has 1100 letters and the one asked for 1026. Both shorten to the same 1023
    // times "q", so the differing tail "xyz" plays no part and 30003 is found.
    EXPECT_EQ(fontinfo_getnumber(gensym((std::string(1023, 'q') + "xyz").c_str())), 30003);
}

// The result is the low 16 bits read as a signed number: 70000 - 65536 = 4464, and 40000, being
// above 32767, becomes 40000 - 65536 = -25536.
TEST(FontInfoTest, SizesAreTruncatedTo16Bits) {
    EXPECT_EQ(fontinfo_getsize(12), 12);
    EXPECT_EQ(fontinfo_getsize(70000), 4464);
    EXPECT_EQ(fontinfo_getsize(40000), -25536);
}

TEST(FontMapTest, OneEntryPerNameKeepingItsFlag) {
    t_symbol *from = gensym(unique_name("fontmaptest_from").c_str());
    // Starting at 7 shows that the lookup writes the answer even when there is no mapping: it then
    // returns the symbol it was given and sets this to 0.
    long mapped = 7;
    EXPECT_EQ(fontmap_getmapping(from, &mapped), from);
    EXPECT_EQ(mapped, 0);
    fontmap_set(from, gensym("first"), true);
    fontmap_set(from, gensym("second"), false);
    EXPECT_STREQ(fontmap_getmapping(from, &mapped)->s_name, "second");
    // This answers whether a mapping was found. In the C interface test at the end, a mapping
    // stored with false is reported as 1 too.
    EXPECT_EQ(mapped, 1);

    // The saved list may already hold entries from elsewhere in the process, so the test measures
    // growth from this count and looks at the last two entries instead of the first.
    size_t before = 0;
    fontmap_saved(&before);
    fontmap_addsaved(from, gensym("a"), false);
    fontmap_addsaved(from, gensym("b"), true);
    size_t count = 0;
    // Fetched after both additions, so that the pointer and the count describe the same state of
    // the list.
    const FontMapEntry *saved = fontmap_saved(&count);
    ASSERT_EQ(count, before + 2); // appended, never replaced
    EXPECT_STREQ(saved[count - 2].to->s_name, "a");
    EXPECT_EQ(saved[count - 2].generic, 0);
    EXPECT_STREQ(saved[count - 1].to->s_name, "b");
    EXPECT_EQ(saved[count - 1].generic, 1);
    // The saved map is not the one names are looked up in.
    EXPECT_STREQ(fontmap_getmapping(from, &mapped)->s_name, "second");
}

// Colours are 16 bits a channel here. The box colours and the old palette are separate tables,
// each with its own index.
TEST(BoxColorTest, PaletteEntriesAndTheirLookup) {
    ConsoleCapture console;
    RGBColor c{};
    box_getcolor(0, &c);
    EXPECT_EQ(c.red, 0xaaaa);
    EXPECT_EQ(c.green, 0xaaaa);
    EXPECT_EQ(c.blue, 0xaaaa);
    box_getcolor(15, &c);
    EXPECT_EQ(c.red, 0xffff);
    EXPECT_EQ(c.green, 0x8a3c);
    EXPECT_EQ(c.blue, 0xd709);
    // Each of the two box_getcolor calls above has posted a line, though each also filled in its
    // colour.
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(console.lines()[0].kind, 3);
    EXPECT_EQ(console.lines()[0].text, "box_getcolor: we need a simple way to do this.");

    palette_getcolor(2, &c);
    EXPECT_EQ(c.red, 0xce00);
    EXPECT_EQ(c.green, 0x9c00);
    EXPECT_EQ(c.blue, 0x6300);
    palette_getcolor(20, &c);
    EXPECT_EQ(c.red, 0xeeee);

    const RGBColor seven{0x4a3d, 0x9c28, 0x6147};
    // The lookup is given the full 16-bit channels. Their upper bytes, 0x4a, 0x9c and 0x61, are
    // the 74 156 97 that the saving test expects in row 7.
    EXPECT_EQ(boxcolor_rgb2index(&seven), 7);
    const RGBColor none{1, 2, 3};
    EXPECT_EQ(boxcolor_rgb2index(&none), -1);
}

// Box colours are shared by the whole process and are not put back, so the tests that follow must
// set index 3 and 9 themselves or avoid relying on them.
TEST(BoxColorTest, SettingTakesUpperBytesAndIgnoresIndexZeroAndBeyond) {
    // A byte becomes the upper half of a channel and the lower half is zero: 255 is stored as
    // 0xff00, not 0xffff, and the colour looked up next must be built the same way.
    boxcolor_set(3, 255, 0, 0, 0);
    const RGBColor red{0xff00, 0, 0};
    EXPECT_EQ(boxcolor_rgb2index(&red), 3);
    // Indexes 1 to 15 can be set. Had either of these two calls stored its colour, the lookup
    // below would find 0x0100, 0x0200, 0x0300 instead of answering -1.
    boxcolor_set(0, 1, 2, 3, 0);
    boxcolor_set(16, 1, 2, 3, 0);
    const RGBColor ignored{0x0100, 0x0200, 0x0300};
    EXPECT_EQ(boxcolor_rgb2index(&ignored), -1);
    RGBColor c{};
    box_getcolor(0, &c);
    EXPECT_EQ(c.red, 0xaaaa);
}

// No separate save is called for. Of the two settings, the second passes a nonzero last argument,
// and the file read afterwards holds both colours.
TEST(BoxColorTest, SavingWritesEverySixteenAsBoxcolorMessages) {
    TempFolder prefs;
    app_setpreferencesfolder(prefs.root());
    // Set again although the test above does the same, so that row 3 comes out alike when this
    // test runs alone or in another order.
    boxcolor_set(3, 255, 0, 0, 0);
    boxcolor_set(9, 1, 2, 300, 1);
    app_setpreferencesfolder("");
    // The comparison is exact, down to the order of rows and the line ends. Row 0 is written
    // although it cannot be set, channels are cut to their upper bytes (0x8a3c in row 15 gives
    // 138), and the last number is 0 even for row 9, which was set with 1.
    EXPECT_EQ(prefs.read("vekboxcolors.txt"), "vek boxcolor 0 170 170 170 0;\r\n"
                                              "vek boxcolor 1 204 156 97 0;\r\n"
                                              "vek boxcolor 2 255 189 156 0;\r\n"
                                              "vek boxcolor 3 255 0 0 0;\r\n"
                                              "vek boxcolor 4 255 156 156 0;\r\n"
                                              "vek boxcolor 5 255 227 23 0;\r\n"
                                              "vek boxcolor 6 40 204 140 0;\r\n"
                                              "vek boxcolor 7 74 156 97 0;\r\n"
                                              "vek boxcolor 8 97 156 156 0;\r\n"
                                              "vek boxcolor 9 1 2 44 0;\r\n" // 300's low byte
                                              "vek boxcolor 10 194 181 207 0;\r\n"
                                              "vek boxcolor 11 153 153 255 0;\r\n"
                                              "vek boxcolor 12 102 102 204 0;\r\n"
                                              "vek boxcolor 13 153 102 153 0;\r\n"
                                              "vek boxcolor 14 255 92 174 0;\r\n"
                                              "vek boxcolor 15 255 138 215 0;\r\n");
}

// The object header comes first, so a pointer to it is also a pointer to the Receiver. The vector
// belongs to the test and is held by pointer, because no C++ constructor runs on memory from
// object_alloc.
struct Receiver {
    t_object ob;
    std::vector<t_atom_long> *got;
};

void *receiver_list(Receiver *x, t_symbol *, t_atom_long ac, t_atom *av) {
    for (t_atom_long i = 0; i < ac; i++)
        x->got->push_back(atom_getlong(av + i));
    return nullptr;
}

// The class is built on the first call and shared afterwards; call_once keeps that to a single
// time even with several threads.
t_class *receiver_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("boxcolortest_receiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(c, as_method(receiver_list), "list", ATOM_LISTARGS, 0);
    });
    return c;
}

TEST(BoxColorTest, AskedColoursGoToTheBoundReceiverAsUpperBytes) {
    std::vector<t_atom_long> got;
    auto *receiver = static_cast<Receiver *>(object_alloc(receiver_class()));
    // Must be set before anything is sent, since receiver_list writes through it without a check.
    receiver->got = &got;
    t_symbol *name = gensym("boxcolortest_to");
    name->s_thing = &receiver->ob;
    // Index 0 holds 0xaaaa in each channel, and its upper byte 0xaa is 170.
    boxcolor_send(0, name);
    EXPECT_EQ(got, (std::vector<t_atom_long>{170, 170, 170}));
    got.clear();
    // Neither call may deliver anything: 16 is past the last colour, and nothing is bound to the
    // second name. The list was emptied first so that earlier values cannot hide a delivery.
    boxcolor_send(16, name);
    boxcolor_send(5, gensym("boxcolortest_nobody"));
    EXPECT_TRUE(got.empty());
    // The symbol outlives the receiver, so it is unbound before the object is freed; otherwise it
    // would keep pointing at freed memory.
    name->s_thing = nullptr;
    object_free(&receiver->ob);
}

// Everything is added in the wrong order on purpose. "alpha" before "Beta" is the telling pair, as
// plain byte order would put the capital B first.
TEST(ObListTest, CategoriesAndNamesInOrderWithoutRegardToCase) {
    ConsoleCapture console;
    const std::string run = unique_name("oblisttest");
    const std::string upper = run + "_CATEGORY_A";
    const std::string lower = run + "_category_b";
    oblist_add(gensym(lower.c_str()), gensym("zeta"));
    oblist_add(gensym(upper.c_str()), gensym("Beta"));
    oblist_add(gensym(lower.c_str()), gensym("Alpha"));
    oblist_add(gensym(upper.c_str()), gensym("alpha"));
    oblist_post();
    const std::vector<std::string> texts = console.texts();
    const auto first = std::find(texts.begin(), texts.end(), "cat: " + upper);
    ASSERT_NE(first, texts.end());
    // The list may hold other categories, so the comparison starts at this test's first heading
    // and takes six lines: two headings with two names each.
    EXPECT_EQ(std::vector<std::string>(first, first + 6),
              (std::vector<std::string>{"cat: " + upper, " alpha", " Beta", "cat: " + lower,
                                        " Alpha", " zeta"}));
}

TEST(RetiredCallsTest, PostTheirBugLines) {
    ConsoleCapture console;
    forecolor();
    backcolor();
    colorinfo();
    // Twelve cursor types are tried but ten cursor lines are expected below, so two of the types
    // post nothing.
    for (short type = 0; type <= 11; type++)
        wind_setcursor(type);
    plug_setloopfun();
    CopyFromGWorld();
    drawstr();
    EXPECT_EQ(
        console.texts(),
        (std::vector<std::string>{
            "forecolor: not supported", "backcolor: not supported", "colorinfo: not supported",
            "arrowcursor: not supported", "waitcursor: not supported", "editcursor: not supported",
            "handcursor: not supported", "crosscursor: not supported",
            "pencilcursor: not supported", "blankcursor: not supported",
            "fourgrowcursor: not supported", "twogrowcursor: not supported",
            "diaggrowcursor: not supported", "plug_setloopfun: no longer supported in vek 5.",
            "CopyFromGWorld: no longer supported on windows", "drawstr: no longer supported"}));
    for (const PostedLine &line : console.lines())
        EXPECT_EQ(line.kind, 3) << line.text;
}

// A plug-in written in C reaches every call of the old interface under its C name.
TEST(OldGraphicsInterfaceTest, APluginInCReachesEachCall) {
    // A fresh name keeps the lookups below from meeting an entry left by another test.
    const std::string family = unique_name("C Face");
    fontinfo_store(30101, gensym(family.c_str()));
    fontmap_set(gensym(family.c_str()), gensym("Mapped Face"), false);
    // Capturing starts after the two stores, so the lines compared at the end come from the C
    // side's calls.
    ConsoleCapture console;
    t_oldgraphics_answers a{};
    oldgraphics_askfromc(30101, gensym(family.c_str()), &a);
    EXPECT_EQ(a.name, gensym(family.c_str()));
    EXPECT_EQ(a.number, 30101);
    // The same result that 70000 gives in the test of sizes above.
    EXPECT_EQ(a.size, 4464);
    EXPECT_EQ(a.mapped, gensym("Mapped Face"));
    EXPECT_EQ(a.wasmapped, 1);
    EXPECT_EQ(std::vector<unsigned>({a.box.red, a.box.green, a.box.blue}),
              std::vector<unsigned>({0x4a3d, 0x9c28, 0x6147}));
    EXPECT_EQ(a.boxindex, 7);
    EXPECT_EQ(std::vector<unsigned>({a.palette.red, a.palette.green, a.palette.blue}),
              std::vector<unsigned>({0xce00, 0x9c00, 0x6300}));
    // The order of these lines is the order in which the C code makes its calls, so rearranging
    // them there changes this list.
    EXPECT_EQ(console.texts(), (std::vector<std::string>{
                                   "box_getcolor: we need a simple way to do this.",
                                   "forecolor: not supported",
                                   "backcolor: not supported",
                                   "colorinfo: not supported",
                                   "waitcursor: not supported",
                                   "plug_setloopfun: no longer supported in vek 5.",
                                   "CopyFromGWorld: no longer supported on windows",
                                   "drawstr: no longer supported",
                               }));
}

} // namespace
