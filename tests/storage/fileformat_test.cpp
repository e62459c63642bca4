// file-type tests: the built-in registry, suffix matching and stripping, sniffing of files and
// bytes, type lists and file kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/filedb/filedb_internal.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/path_internal.h"
#include "tests/storage/pathfile_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kBinaryPatcher = VEK_FOURCC('v', 'e', 'k', 'b');
constexpr t_fourcc kGif = VEK_FOURCC('G', 'I', 'F', 'f');
constexpr t_fourcc kWave = VEK_FOURCC('W', 'A', 'V', 'E');
// A type is set to this before a call so that a test can tell a type left alone from one set to 0.
constexpr t_fourcc kUntouched = 0x7A7A7A7A;

// Comparing types as text makes a failure readable. A type of 0 gives an empty text, and padding
// blanks are dropped.
std::string type_text(t_fourcc t) {
    t_symbol *s = nullptr;
    fileformat_typetosym(t, &s);
    return s->s_name;
}

class FileformatTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { path_init(); }
    // Every test starts from the built-in registry, whatever an earlier one added.
    void SetUp() override {
        fileformat_free();
        fileformat_init();
    }
};

TEST_F(FileformatTest, FormatsPostEveryBuiltInEntryInOrder) {
    ConsoleCapture capture;
    fileformat_postall();
    std::vector<std::string> texts;
    for (const PostedLine &l : capture.lines())
        texts.push_back(l.text);
    // The comparison below takes the first 11 lines, and would run past the end of a shorter list.
    ASSERT_GE(texts.size(), 11u);
    // The order counts: .pat is listed for vekb before TEXT, and the first entry wins when
    // sniffing cannot decide. Ambiguous is 1 for .pat and .help, which each have two types.
    // Entries after these eleven are not checked, so new ones may follow.
    const std::vector<std::string> expected = {
        ".txt -> TEXT, nosub 0, ambiguous 0",     ".vke -> iLaF, nosub 0, ambiguous 0",
        ".exe -> APPL, nosub 0, ambiguous 0",     ".pat -> vekb, nosub 0, ambiguous 1",
        ".vkb -> vekb, nosub 0, ambiguous 0",     ".pat -> TEXT, nosub 0, ambiguous 1",
        ".vkf -> vk@c, nosub 0, ambiguous 0",     ".help -> vekb, nosub 1, ambiguous 1",
        ".help -> TEXT, nosub 1, ambiguous 1",    ".vekpat -> JSON, nosub 0, ambiguous 0",
        ".vekhelp -> JSON, nosub 1, ambiguous 0",
    };
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 11), expected);
}

TEST_F(FileformatTest, AmbiguousSuffixIsSniffedAmongItsTypes) {
    PathFolder dir;
    t_pathid path = dir.id();
    struct Case {
        const char *what;
        std::string bytes;
        short sniff;
        t_fourcc expected;
    };
    // The suffix .pat allows vekb or TEXT. The bytes decide when sniffing is on and one of the two
    // recognises them. Otherwise the type is vekb, the first registered, even for the last case,
    // whose bytes are plain text.
    const Case cases[] = {
        {"binary header", std::string("\x02\x00\x00\x00\x70\x01", 6), 1, kBinaryPatcher},
        {"printable text", "max v2;\n#N vpatcher 10 10;\n", 1, kText},
        {"neither", std::string("\x01\xFF\x00\x09", 4), 1, kBinaryPatcher},
        {"text without sniffing", "max v2;\n", 0, kBinaryPatcher},
    };
    for (const Case &c : cases) {
        // The capital suffix also shows that case is ignored. Each case overwrites the same file.
        dir.write("a.PAT", c.bytes);
        t_fourcc type = kUntouched;
        EXPECT_EQ(fileformat_typeofname(path, "a.PAT", &type, nullptr, 0, c.sniff), 1) << c.what;
        EXPECT_EQ(type_text(type), type_text(c.expected)) << c.what;
    }
}

TEST_F(FileformatTest, NoSuffixWithoutSniffingHasNoType) {
    PathFolder dir;
    dir.write("plain", "some text");
    t_fourcc type = kUntouched;
    // The two calls fail differently: fileformat_typeofname returns 0 and leaves the type alone,
    // while fileformat_getfiletype returns -1 and sets the type to 0. With sniffing on, the
    // contents give TEXT although there is no suffix.
    EXPECT_EQ(fileformat_typeofname(dir.id(), "plain", &type, nullptr, 0, 0), 0);
    EXPECT_EQ(type, kUntouched);
    EXPECT_EQ(fileformat_getfiletype("plain", dir.id(), &type), -1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(fileformat_typeofname(dir.id(), "plain", &type, nullptr, 0, 1), 1);
    EXPECT_EQ(type, kText);
}

TEST_F(FileformatTest, FileSniffingReadsMoreBytesForALaterSniffer) {
    PathFolder dir;
    // The length is given because the bytes include zeros, at which a plain literal would be cut
    // off.
    dir.write("sound", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16));
    // A GIF is known by its first bytes, but WAVE stands at bytes 8 to 11 of a RIFF file. Trying
    // GIF first shows that the bytes read for one sniffer are extended when the next needs more.
    t_fourcc candidates[] = {kGif, kWave};
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniff("sound", dir.id(), &type, candidates, 2), 1);
    EXPECT_EQ(type, kWave);
    EXPECT_EQ(fileformat_sniff("missing", dir.id(), &type, candidates, 2), 0);
}

TEST_F(FileformatTest, StripSuffix) {
    struct Case {
        const char *name;
        t_fourcc type;
        char force;
        const char *expected;
    };
    // A suffix is removed only if it is registered for one of the given types, whatever its case.
    // The .help entry is marked to be kept, so it goes only by force. Force does not help with an
    // unregistered suffix, nor with one of another type.
    const Case cases[] = {
        {"x.help", kText, 0, "x.help"},     {"x.help", kText, 1, "x"},
        {"x.vekpat", kJson, 0, "x"},        {"x.VEKPAT", kJson, 0, "x"},
        {"x.vekpat", kText, 0, "x.vekpat"}, {"x.unknown", kText, 1, "x.unknown"},
        {"noext", kText, 1, "noext"},
    };
    for (const Case &c : cases) {
        char name[64];
        // Stripping shortens the name in place, so it needs a writable copy.
        strcpy(name, c.name);
        t_atom_long types[] = {c.type};
        fileformat_stripsuffix_ex(1, name, types, c.force);
        EXPECT_STREQ(name, c.expected) << c.name << " force " << int(c.force);
    }
}

TEST_F(FileformatTest, MatchSuffixPrefersTheInnerSuffixBeforeXml) {
    // Without this entry .xml would not be a JSON suffix, and foo.xml would match nothing.
    fileformat_addtype(gensym(".xml"), gensym("JSON"), 0, gensym(""), gensym(""));
    struct Case {
        const char *name;
        const char *expected;
    };
    // Before .xml, an inner suffix wins if it fits the types: foo.vekpat.xml gives .vekpat. In
    // bar.txt.xml the inner .txt is TEXT, which is not asked for, so .xml itself is the match. The
    // suffix comes back in its registered spelling, lower case even for FOO.VEKPAT.
    const Case cases[] = {
        {"foo.vekpat.xml", ".vekpat"}, {"foo.xml", ".xml"}, {"bar.txt.xml", ".xml"},
        {"FOO.VEKPAT", ".vekpat"},     {"foo.txt", ""},     {"foo", ""},
    };
    t_atom_long types[] = {kJson};
    for (const Case &c : cases) {
        // The old contents show that the buffer is emptied when nothing matches.
        char suffix[64] = "garbage";
        EXPECT_EQ(fileformat_matchsuffix(c.name, suffix, types, 1), c.expected[0] ? 1 : 0);
        EXPECT_STREQ(suffix, c.expected) << c.name;
    }
    char name[] = "foo.vekpat.xml";
    // Stripping starts at the inner suffix and takes .xml along, so foo remains and not
    // foo.vekpat.
    fileformat_stripsuffix(name, types, 1);
    EXPECT_STREQ(name, "foo");
}

TEST_F(FileformatTest, RegisteringAnEntryAgainChangesOnlyItsLabel) {
    t_symbol *before[64];
    // On entry the count is the room in the array; on return it is the number of suffixes written.
    short nbefore = 64;
    fileformat_getsuffixes(kText, before, &nbefore);
    // Suffix and type together identify an entry, and case does not count, so .TXT with TEXT meets
    // the built-in .txt. The 1 passed here asks for the suffix to be kept, yet keepsuffix stays 0
    // below: of the values checked, only the label is replaced.
    EXPECT_EQ(fileformat_addtype(gensym(".TXT"), gensym("TEXT"), 1, gensym("Plain text"),
                                 gensym("textfile")),
              0);
    t_symbol *after[64];
    short nafter = 64;
    fileformat_getsuffixes(kText, after, &nafter);
    EXPECT_EQ(nafter, nbefore);
    t_fileformat *e = fileformat_entry(".txt", kText);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->suffix->s_name, ".txt");
    EXPECT_STREQ(e->label->s_name, "Plain text");
    EXPECT_EQ(e->keepsuffix, 0);
    t_symbol *first = nullptr;
    fileformat_getdefaultsuffix(kText, &first);
    EXPECT_STREQ(first->s_name, ".txt");
}

// This sniffer recognises nothing. Had it replaced the built-in one for TEXT, sniffing plain text
// below would fail, so the success proves that the refusal with -1 left the first in place.
t_atom_long never(t_filehandle *, const unsigned char *, t_atom_long, t_atom_long, t_atom_long,
                  void *) {
    return 0;
}

TEST_F(FileformatTest, TheFirstSnifferOfATypeStays) {
    EXPECT_EQ(fileformat_installsniffer(kText, never, 16, nullptr), -1);
    t_fourcc type = 0;
    t_atom_long candidates[] = {kText};
    EXPECT_EQ(fileformat_sniffdata("plain", 5, &type, candidates, 1), 1);
    EXPECT_EQ(type, kText);
}

TEST_F(FileformatTest, SniffingBytes) {
    struct Case {
        const char *what;
        std::string bytes;
        t_fourcc candidate; // 0: every sniffer
        t_atom_long recognised;
        const char *type;
    };
    // Lengths are given wherever the bytes include zeros. The split literals are needed too: a hex
    // escape takes in every hex digit that follows, so the E of Exif or the A of AIFF would become
    // part of the number. The text sniffer looks only at the first 16 bytes: a non-ASCII byte at
    // index 3 rules out TEXT, while one at index 16 goes unseen. Two bytes that agree are enough
    // for a GIF, and no bytes at all count as text.
    const Case cases[] = {
        {"empty", "", 0, 1, "TEXT"},
        {"short gif", "GI", kGif, 1, "GIFf"},
        {"utf-8 in the first 16 bytes", "caf\xC3\xA9 au lait", kText, 0, ""},
        {"utf-8 after 16 bytes", "0123456789abcdef\xC3\xA9", kText, 1, "TEXT"},
        {"jpeg",
         std::string("\xFF\xD8\xFF\xE1\x00\x10"
                     "Exif",
                     10),
         0, 1, "JPEG"},
        {"midi", std::string("MThd\x00\x00\x00\x06", 8), 0, 1, "Midi"},
        {"aiff",
         std::string("FORM\x00\x00\x01\x00"
                     "AIFF",
                     12),
         0, 1, "AIFF"},
        {"movie", std::string("\x00\x00\x00\x08moov", 8), 0, 1, "MooV"},
        {"collective", std::string("vk@c\x00\x00\x00\x01", 8), 0, 1, "vk@c"},
    };
    for (const Case &c : cases) {
        t_fourcc type = 0;
        // For a candidate of 0 the count passed is 0, so this array is ignored and every sniffer
        // is tried.
        t_atom_long candidates[] = {c.candidate};
        EXPECT_EQ(fileformat_sniffdata(c.bytes.data(), (t_atom_long)c.bytes.size(), &type,
                                       candidates, c.candidate ? 1 : 0),
                  c.recognised)
            << c.what;
        EXPECT_EQ(type_text(type), c.type) << c.what;
    }
}

TEST_F(FileformatTest, DefinedPatternSniffer) {
    // A type has one sniffer while the registry lives, so each run defines a type of its own.
    static int run = 0;
    // Adding 10 keeps the number at two digits, so the name has the four characters that the code
    // below needs. The names run from PN10 to PN99, and the 91st run is back at PN10.
    const std::string name = "PN" + std::to_string(10 + run++ % 90);
    t_atom av[3];
    // A pattern mixes byte values and text: 137 is the byte 0x89, then come the three letters, and
    // the star accepts the return character after them. With X in place of G the same bytes are
    // refused.
    atom_setlong(av, 137);
    atom_setsym(av + 1, gensym("PNG"));
    atom_setsym(av + 2, gensym("*"));
    EXPECT_EQ(fileformat_definesniffer(gensym(name.c_str()), 3, av), 0);
    t_fourcc type = 0;
    t_atom_long candidates[] = {VEK_FOURCC(name[0], name[1], name[2], name[3])};
    EXPECT_EQ(fileformat_sniffdata("\x89PNG\r", 5, &type, candidates, 1), 1);
    EXPECT_EQ(type_text(type), name);
    EXPECT_EQ(fileformat_sniffdata("\x89PNX\r", 5, &type, candidates, 1), 0);

    ConsoleCapture capture;
    // A float is no byte value, so the definition is refused and the message names the offending
    // value.
    atom_setfloat(av, 1.5);
    EXPECT_EQ(fileformat_definesniffer(gensym("BADf"), 1, av), -1);
    EXPECT_TRUE(capture.postedContaining("definesniffer: bad byte 1.5"));
}

TEST_F(FileformatTest, TypeTextRoundTrip) {
    t_symbol *ab = gensym("ab");
    t_fourcc type = 0;
    fileformat_typefromstring(&ab, &type);
    // Short text is padded with blanks to four bytes, so ab becomes 61 62 20 20, and the way back
    // drops them. Longer text is cut: JSONX gives JSON.
    EXPECT_EQ(type, 0x61622020);
    EXPECT_EQ(type_text(type), "ab");
    t_symbol *longer = gensym("JSONX");
    fileformat_typefromstring(&longer, &type);
    EXPECT_EQ(type, kJson);
}

TEST_F(FileformatTest, TypeLists) {
    t_atom_long types[8] = {};
    short count = 0;
    typelist_make(types, 7, &count);
    // The array has exactly eight places and the loop below reads them all, so a smaller count has
    // to stop the test here.
    ASSERT_EQ(count, 8);
    std::vector<std::string> names;
    for (t_atom_long t : types)
        names.push_back(type_text(t));
    EXPECT_EQ(names, (std::vector<std::string>{"iLaF", "JSON", "vekb", "TEXT", "ZifX", "mPrj",
                                               "mZip", "vk@c"}));
    // With 4 alone just vk@c is written, the entry that came last under 7. The remaining places
    // are not to be relied on, so only types[0] is read.
    typelist_make(types, 4, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type_text(types[0]), "vk@c");
    // An empty list accepts any type. Otherwise the count sets the limit: with 1, only JSON is
    // looked at, although TEXT follows it in the array.
    EXPECT_EQ(typelist_contains(0, nullptr, kText), 1);
    t_atom_long list[] = {kJson, kText};
    EXPECT_EQ(typelist_contains(2, list, kText), 1);
    EXPECT_EQ(typelist_contains(1, list, kText), 0);
}

TEST_F(FileformatTest, SuffixQueries) {
    char suffix[32];
    // The suffix runs from the last dot, and its case is kept as written.
    fileformat_suffix("a.b.TXT", suffix);
    EXPECT_STREQ(suffix, ".TXT");
    fileformat_suffix("none", suffix);
    EXPECT_STREQ(suffix, "");
    t_fourcc type = kUntouched;
    EXPECT_EQ(fileformat_typefromsuffix("x.VKF", &type), 1);
    EXPECT_EQ(type_text(type), "vk@c");
    // The return value tells whether the name has a suffix, not whether it is known: an
    // unregistered suffix gives 1 with a type of 0. Callers must test the type as well.
    EXPECT_EQ(fileformat_typefromsuffix("x.nothing", &type), 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(fileformat_typefromsuffix("x", &type), 0);
    // A name without a suffix counts as text. So does .pat, because TEXT is one of its two types,
    // while .vekpat is registered for JSON only.
    EXPECT_EQ(fileformat_istextsuffix("x"), 1);
    EXPECT_EQ(fileformat_istextsuffix("x.pat"), 1);
    EXPECT_EQ(fileformat_istextsuffix("x.vekpat"), 0);
}

TEST_F(FileformatTest, KindsOfFiles) {
    PathFolder dir;
    dir.write("a.vekpat", "{}");
    dir.write("b.nothing", "x");
    dir.write("examples/c.vekpat", "{}");
    t_symbol *kind = nullptr;
    EXPECT_EQ(filekind_getname("a.vekpat", dir.id(), &kind), 0);
    EXPECT_STREQ(kind->s_name, "patcher");
    // The return of -1 does not mean that the kind is unset: an unknown suffix still gives "file",
    // and a folder gives "folder".
    EXPECT_EQ(filekind_getname("b.nothing", dir.id(), &kind), -1);
    EXPECT_STREQ(kind->s_name, "file");
    EXPECT_EQ(filekind_getname("examples", dir.id(), &kind), -1);
    EXPECT_STREQ(kind->s_name, "folder");

    t_atom av[5];
    // A definition is the new kind's name followed by pairs of attribute and value.
    atom_setsym(av, gensym("examplepatcher"));
    atom_setsym(av + 1, gensym("@parent"));
    atom_setsym(av + 2, gensym("patcher"));
    atom_setsym(av + 3, gensym("@folder"));
    atom_setsym(av + 4, gensym("examples"));
    EXPECT_EQ(filekind_define(5, av), 0);
    EXPECT_EQ(db_registeredrole("examplepatcher"), 0);
    // The file's folder decides between the two kinds: c.vekpat lies in examples and gets the new
    // kind, while a.vekpat, with the same suffix but outside that folder, stays a patcher.
    EXPECT_EQ(filekind_getname("c.vekpat", dir.id("examples"), &kind), 0);
    EXPECT_STREQ(kind->s_name, "examplepatcher");
    EXPECT_EQ(filekind_getname("a.vekpat", dir.id(), &kind), 0);
    EXPECT_STREQ(kind->s_name, "patcher");
}

TEST_F(FileformatTest, KindTypesAndDump) {
    t_atom_long count = 0;
    t_fourcc *types = nullptr;
    char allocated = 0;
    ASSERT_EQ(filekind_getfiletypes(gensym("patcher"), &count, &types, &allocated), 0);
    ASSERT_EQ(allocated, 1);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < count; i++)
        names.push_back(type_text(types[i]));
    // When allocated is set to 1, the list belongs to the caller and has to be freed.
    sysmem_freeptr(types);
    // The list is not cleared of duplicates: vekb stands in it twice. Callers must not take the
    // count as the number of different types.
    EXPECT_EQ(names, (std::vector<std::string>{"vekb", "vekb", "TEXT", "JSON"}));
    EXPECT_EQ(filekind_getfiletypes(gensym("nokind"), &count, &types, &allocated), -1);
    EXPECT_STREQ(filekind_find(gensym("object"))->k_iconfile->s_name, "object_icon.png");

    ConsoleCapture capture;
    filekind_dump();
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines().front().text, "current kind mappings:");
    EXPECT_TRUE(capture.posted(" suff_.vekpat/type_JSON -> patcher"));
    EXPECT_TRUE(capture.posted(" suff_.vke/type_iLaF -> object"));
}

// A freed registry can still be queried. A suffix lookup returns 1 with a type of 0, as for an
// unregistered suffix, and the suffix list comes back with a count of 0. Sniffing recognises
// nothing, even in plain text. A new init brings the built-in entries back.
TEST_F(FileformatTest, AFreedRegistryFindsNothingUntilMadeAgain) {
    fileformat_free();
    t_fourcc type = kUntouched;
    EXPECT_EQ(fileformat_typefromsuffix("x.txt", &type), 1);
    EXPECT_EQ(type, 0);
    t_symbol *suffixes[4];
    short count = 4;
    fileformat_getsuffixes(kText, suffixes, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fileformat_sniffdata("text", 4, &type, nullptr, 0), 0);
    fileformat_init();
    EXPECT_EQ(fileformat_typefromsuffix("x.txt", &type), 1);
    EXPECT_EQ(type, kText);
}

} // namespace
