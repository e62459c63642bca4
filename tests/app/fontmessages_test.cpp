// The application object's messages of the old font and colour tables, sent as a user would:
// font numbers, the font maps, box colours and the object-name lists reach the tables that the
// drawing layer keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/boxcolor.h"
#include "graphics/fontinfo.h"
#include "tests/app/app_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_symbol.h"

namespace {

std::string unique(const char *base) {
    return unique_name(base);
}

TEST(VekFontMessages, FontinfoRegistersANumberUnderItsName) {
    const std::string name = unique("Family");
    vek_send("fontinfo", ("4321 " + name).c_str());
    EXPECT_EQ(fontinfo_getname(4321), gensym(name.c_str()));
    EXPECT_EQ(fontinfo_getnumber(gensym(name.c_str())), 4321);
    vek_send("fontinfo", "4322"); // no name: refused, the table keeps its entry
    EXPECT_EQ(fontinfo_getnumber(gensym(name.c_str())), 4321);
}

// The two map messages replace an existing entry; the two save messages append with their
// generic flag.
TEST(VekFontMessages, TheFontMapMessagesMapAndSaveWithTheirGenericFlag) {
    const std::string from = unique("MapFrom");
    vek_send("fontmap", (from + " First").c_str());
    vek_send("genericfontmap", (from + " Second").c_str());
    long mapped = 0;
    EXPECT_EQ(fontmap_getmapping(gensym(from.c_str()), &mapped), gensym("Second"));
    EXPECT_EQ(mapped, 1);

    const struct {
        const char *selector;
        t_atom_long generic;
    } saves[] = {{"savefontmap", 0}, {"genericsavefontmap", 1}, {"savefontmap", 0}};
    for (const auto &s : saves) {
        size_t before = 0;
        fontmap_saved(&before);
        vek_send(s.selector, (from + " Saved").c_str());
        size_t count = 0;
        const FontMapEntry *entries = fontmap_saved(&count);
        ASSERT_EQ(count, before + 1) << s.selector;
        EXPECT_EQ(entries[count - 1].from, gensym(from.c_str()));
        EXPECT_EQ(entries[count - 1].to, gensym("Saved"));
        EXPECT_EQ(entries[count - 1].generic, s.generic) << s.selector;
    }
}

TEST(VekFontMessages, BoxcolorSetsAnEntryAndGetboxcolorSendsItsUpperBytes) {
    vek_send("boxcolor", "3 255 0 128 0");
    RGBColor c{};
    box_getcolor(3, &c);
    EXPECT_EQ(c.red, 0xff00);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0x8000);
    EXPECT_EQ(boxcolor_rgb2index(&c), 3);

    const std::string receiver = unique("boxcolor_receiver");
    MessageRecorder recorder;
    gensym(receiver.c_str())->s_thing = recorder.object();
    for (const char *index : {"3", "0", "16"})
        vek_send("getboxcolor", (std::string(index) + " " + receiver).c_str());
    gensym(receiver.c_str())->s_thing = nullptr;
    EXPECT_EQ(recorder.messages(),
              (std::vector<std::string>{"list 255 0 128", "list 170 170 170"}));
}

TEST(VekFontMessages, OblistFilesNamesThatFindertestPostsInOrder) {
    const std::string category = unique("category");
    for (const char *name : {"gamma", "Alpha", "beta"})
        vek_send("oblist", (category + " " + name).c_str());
    vek_send("oblist", (category + " delta unused").c_str()); // the third atom is not used
    ConsoleCapture capture;
    vek_send("findertest");
    const std::vector<std::string> texts = capture.texts();
    const auto at = std::find(texts.begin(), texts.end(), "cat: " + category);
    ASSERT_NE(at, texts.end());
    ASSERT_GE(texts.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{" Alpha", " beta", " delta", " gamma"}));
}

} // namespace
