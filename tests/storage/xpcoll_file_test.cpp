// collective file tests: the writer's bytes pinned exactly, every field read back, hand-made
// files with unknown and odd chunks, and a table of malformed files that stop the read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/system/sysfile_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kJson = VEK_FOURCC('J', 'S', 'O', 'N');

// Big-endian bytes and chunks for hand-made files.
std::string be32(t_atom_ulong v) {
    // The four-char list makes a string of length four whatever its values, so zero bytes are
    // kept; 16 becomes 00 00 00 10.
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// The length word counts the chunk's own eight-byte head as well as its data, so a number chunk is
// 12 bytes long and an empty "dlst" has length 8. The type has to be four characters, or each
// later offset in the file shifts.
std::string chunk(const std::string &type, const std::string &data) {
    return type + be32(t_atom_ulong(data.size() + 8)) + data;
}

std::string num(const std::string &type, t_atom_ulong v) {
    return chunk(type, be32(v));
}

std::string str(const std::string &type, const std::string &text) {
    std::string data = text + std::string(1, '\0');
    // The zero byte is already in data, so padding only rounds up: "abc" fills four bytes and
    // gives a chunk of 12, "abcd" needs five, is padded to eight and gives 16, and an empty text
    // still takes four.
    while (data.size() % 4)
        data.push_back('\0');
    return chunk(type, data);
}

// The header is 16 bytes in all, which is why the smallest directory offset these files use is 16.
std::string header(t_atom_ulong diroffset) {
    return chunk("vk@c", be32(0) + be32(diroffset));
}

// A file of the entry bytes and a directory of the given "dire" chunks.
std::string collective(const std::string &bytes, const std::string &dires) {
    // The directory starts straight after the entry bytes, at 16 plus their size. The first
    // entry's data therefore begins at offset 16, the value the hand-made "of32" fields carry.
    return header(t_atom_ulong(16 + bytes.size())) + bytes + chunk("dlst", dires);
}

// Opens the bytes as a collective held in memory; null when the read failed.
t_xpcoll *open_bytes(const std::string &bytes, const char *name = "mem.vkf") {
    t_handle *h = sysmem_newhandle(bytes.size());
    if (!bytes.empty()) sysmem_copyptr(bytes.data(), h->h_data, bytes.size());
    t_filehandle *f = nullptr;
    // The handle is passed on with SYSFILE_FREEHANDLE and not freed here. A null result can come
    // from this open as well as from the read, so a test that expects a failed read should also
    // look at the console line.
    if (sysfile_openhandle(h, SYSFILE_FREEHANDLE, &f) != 0) return nullptr;
    // The open call takes a writable char pointer, so the name is copied; the copy lives only
    // until this function returns.
    std::string n = name;
    return xpcoll_opensysfile(n.data(), f, kXpcollType, 0, 0, nullptr);
}

// The index is zero-based and follows the order of the "dire" chunks, with chunks of other types
// not counted.
t_xpcentry *entry_at(t_xpcoll *x, t_atom_long i) {
    return static_cast<t_xpcentry *>(linklist_getindex(x->entries, i));
}

std::string entry_bytes(t_xpcoll *x, t_xpcentry *e) {
    std::string bytes;
    // This expectation is not fatal: after a failed read the test is marked failed but still goes
    // on with whatever the string holds.
    EXPECT_EQ(xpcoll_readentry(x, e, &bytes), 0);
    return bytes;
}

class XpcollFileTest : public ::testing::Test {
  protected:
    TempTree tree;
    // This initializer uses tree, so tree has to stay declared above it. A new fixture is built
    // for each test, so no collective is carried over from one test to the next.
    std::string folder = tree.folder("c");

    // The file name is fixed, so a second call in one test replaces the first file. Callers keep
    // the returned string when they need the earlier bytes.
    std::string written(const std::vector<TestEntry> &entries) {
        EXPECT_TRUE(testcoll_write(folder, "t.vkf", entries));
        return testcoll_readfile(folder + "/t.vkf");
    }
};

TEST_F(XpcollFileTest, AnEmptyCollectiveIs24Bytes) {
    std::string bytes = written({});
    const char expected[] = "vk@c\0\0\0\x10"
                            "\0\0\0\0\0\0\0\x10"
                            "dlst\0\0\0\x08";
    // The length is given because the literal has zero bytes inside it; without it the string
    // would end after "vk@c". The 24 bytes are the 16-byte header and an eight-byte directory with
    // no entries.
    EXPECT_EQ(bytes, std::string(expected, 24));
}

TEST_F(XpcollFileTest, NamesArePaddedToFourBytesWithTheirZero) {
    std::string three = written({{"abc", kText, ""}});
    // The literal is split after \x0C on purpose: in one piece, the hex escape would go on to
    // swallow the letters a, b and c, which are hex digits too. The explicit 12 keeps the zero
    // bytes in the search.
    EXPECT_NE(three.find(std::string("fnam\0\0\0\x0C"
                                     "abc\0",
                                     12)),
              std::string::npos);
    std::string four = written({{"abcd", kText, ""}});
    EXPECT_NE(four.find(std::string("fnam\0\0\0\x10"
                                    "abcd\0\0\0\0",
                                    16)),
              std::string::npos);
}

// Entry data is packed without padding: "hello" sits at 16 and "{}" at 16 + 5 = 21. The second
// entry gives no flags or date, and both fields are still written, as zero.
TEST_F(XpcollFileTest, EntriesAndTheDirectoryFieldsAreWrittenInOrder) {
    std::string bytes = written({{"a.txt", kText, "hello", 0x21, 1234}, {"B.json", kJson, "{}"}});
    std::string dire1 = num("type", t_atom_ulong(kText)) + str("fnam", "a.txt") + num("sz32", 5) +
                        num("of32", 16) + num("vers", 0) + num("flag", 0x21) + num("mdat", 1234);
    std::string dire2 = num("type", t_atom_ulong(kJson)) + str("fnam", "B.json") + num("sz32", 2) +
                        num("of32", 21) + num("vers", 0) + num("flag", 0) + num("mdat", 0);
    std::string expected = collective("hello{}", chunk("dire", dire1) + chunk("dire", dire2));
    EXPECT_EQ(bytes, expected);
    // Each directory entry takes 8 + 12 + 16 + 60 = 96 bytes, so the file is 16 + 7 + 8 + 192 =
    // 223. Both names, with their zero, pad to eight bytes, hence the same 16 for each.
    EXPECT_EQ(bytes.size(), 16u + 7u + 8u + 2u * (8u + 12u + 16u + 5u * 12u));
}

TEST_F(XpcollFileTest, OptionalFieldsFollowTheirPlaceAndTheChecksumIsNeverWritten) {
    t_xpcoll *x = nullptr;
    std::string full = folder + "/opt.vkf";
    ASSERT_EQ(xpcoll_create(full.data(), 0, &x), 0);
    t_handle *h = sysmem_newhandle(3);
    sysmem_copyptr("res", h->h_data, 3);
    char name[] = "r";
    t_xpcentry *e =
        xpcoll_addhandle(x, name, h, kXpcResourceType, VEK_FOURCC('S', 'T', 'R', ' '), 7, 0, 0);
    // The handle is freed before the collective is closed, yet "res" is expected in the file, so
    // the add must have taken the bytes by the time it returns.
    sysmem_freehandle(h);
    ASSERT_NE(e, nullptr);
    // Nothing but zeros follows the resource id 7 in the call, so the hidden flag is set by the
    // add itself.
    EXPECT_EQ(e->flags, t_atom_ulong(XPCENTRY_HIDDEN));
    // Fields changed on the entry between the add and the close still reach the file, because the
    // directory is written at close.
    e->resname = gensym("strings");
    e->author = gensym("me");
    e->creator = VEK_FOURCC('c', 'r', 'e', '8');
    e->creatorversion = 2;
    e->compression = 3;
    e->checksum = 99;
    e->decryptor = gensym("dec");
    e->version = 5;
    ASSERT_EQ(xpcoll_close(x), 0);
    // The optional fields stand between "vers" and "flag", which are neighbours when none is set.
    // The checksum of 99 has no chunk here, and the comparison covers the whole file, so an extra
    // "cksm" would fail it.
    std::string dire =
        num("type", t_atom_ulong(kXpcResourceType)) + str("fnam", "r") + num("sz32", 3) +
        num("of32", 16) + num("vers", 5) + num("rsrc", VEK_FOURCC('S', 'T', 'R', ' ')) +
        num("rsid", 7) + str("rnam", "strings") + str("auth", "me") +
        num("crea", VEK_FOURCC('c', 'r', 'e', '8')) + num("cvrs", 2) + num("comp", 3) +
        str("dcpt", "dec") + num("flag", XPCENTRY_HIDDEN) + num("mdat", 0);
    EXPECT_EQ(testcoll_readfile(full), collective("res", chunk("dire", dire)));
}

// The directory is made by hand because the writer leaves out "cksm", so a written file could not
// cover that field.
TEST_F(XpcollFileTest, EveryFieldRoundTrips) {
    std::string dire =
        num("type", t_atom_ulong(kXpcResourceType)) + str("fnam", "Big Name.TXT") + num("sz32", 4) +
        num("of32", 16) + num("vers", 9) + num("rsrc", VEK_FOURCC('S', 'T', 'R', ' ')) +
        num("rsid", 0xFFFFFFFE) + str("rnam", "rn") + str("auth", "someone") +
        num("crea", VEK_FOURCC('c', 'r', 'e', '8')) + num("cvrs", 6) + num("comp", 0xABCD) +
        num("cksm", 4242) + str("dcpt", "") + num("flag", 0x31) + num("mdat", 3000000000u);
    t_xpcoll *x = open_bytes(collective("data", chunk("dire", dire)));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(x->entries), 1);
    t_xpcentry *e = entry_at(x, 0);
    EXPECT_EQ(e->type, kXpcResourceType);
    EXPECT_STREQ(e->filename->s_name, "Big Name.TXT");
    EXPECT_STREQ(e->lowername->s_name, "big name.txt");
    EXPECT_EQ(e->size, 4u);
    EXPECT_EQ(e->offset, 16u);
    EXPECT_EQ(e->version, 9u);
    EXPECT_EQ(e->restype, VEK_FOURCC('S', 'T', 'R', ' '));
    // The resource id is signed: the stored 0xFFFFFFFE reads back as -2.
    EXPECT_EQ(e->resid, -2);
    EXPECT_STREQ(e->resname->s_name, "rn");
    EXPECT_STREQ(e->author->s_name, "someone");
    EXPECT_EQ(e->creator, VEK_FOURCC('c', 'r', 'e', '8'));
    EXPECT_EQ(e->creatorversion, 6u);
    EXPECT_EQ(e->compression, 0xABCDu);
    EXPECT_EQ(e->checksum, 4242u);
    // An empty string field gives the empty symbol, not null. Pointers can be compared because
    // gensym returns the same symbol for the same text.
    EXPECT_EQ(e->decryptor, gensym(""));
    EXPECT_EQ(e->flags, 0x31u);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so this fails if the date
    // is ever read as signed.
    EXPECT_EQ(e->moddate, 3000000000u);
    EXPECT_EQ(entry_bytes(x, e), "data");
    xpcoll_free(x);
}

TEST_F(XpcollFileTest, WrittenEntriesReadBackWithTheirBytes) {
    TestCollective coll(folder, "rt.vkf",
                        {{"one.txt", kText, "first", 1, 77},
                         {"Two.json", kJson, "{\"a\":1}", 0x10, 0},
                         {"empty", kText, ""}});
    t_xpcoll *x = coll.get();
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(x->entries), 3);
    EXPECT_EQ(entry_bytes(x, entry_at(x, 0)), "first");
    EXPECT_EQ(entry_at(x, 0)->moddate, 77u);
    EXPECT_EQ(entry_bytes(x, entry_at(x, 1)), "{\"a\":1}");
    EXPECT_EQ(entry_at(x, 1)->flags, 0x10u);
    EXPECT_EQ(entry_bytes(x, entry_at(x, 2)), "");
}

// The type is mapped while the directory is read; the stored old type is not what callers see. The
// entry has no size or offset field, so a missing field does not stop the read.
TEST_F(XpcollFileTest, OldPluginTypeReadsAsAPlugin) {
    std::string dire = num("type", t_atom_ulong(kXpcOldPluginType)) + str("fnam", "p.vke");
    t_xpcoll *x = open_bytes(collective("", chunk("dire", dire)));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(entry_at(x, 0)->type, kXpcPluginType);
    xpcoll_free(x);
}

// One unknown chunk lies inside an entry and one between entries. Both are passed over by their
// length, and "junk" adds nothing to the list, so x.txt is at index 1.
TEST_F(XpcollFileTest, UnknownChunksAreSkippedAndAnEntryWithoutANameIsNeverFound) {
    std::string named = chunk("dire", num("type", t_atom_ulong(kText)) + chunk("zzzz", "12345678") +
                                          str("fnam", "x.txt"));
    std::string nameless = chunk("dire", num("type", t_atom_ulong(kText)) + num("sz32", 0));
    t_xpcoll *x = open_bytes(collective("", nameless + chunk("junk", "abcd") + named));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(x->entries), 2);
    EXPECT_EQ(entry_at(x, 0)->filename, nullptr);
    // A null filename must not be taken for an empty name, or this lookup would return the
    // nameless entry. The locate call below checks the same rule by volume.
    EXPECT_EQ(xpcoll_findentry(gensym(""), x, 0), nullptr);
    EXPECT_EQ(xpcoll_findentry(gensym("x.txt"), x, 0), entry_at(x, 1));
    char name[] = "";
    EXPECT_EQ(xpcoll_locatefile(name, x->vol, nullptr, nullptr, nullptr, 0, nullptr), -1);
    xpcoll_free(x);
}

TEST_F(XpcollFileTest, MalformedFilesStopTheReadAndFreeTheCollective) {
    std::string good = chunk("dire", num("type", t_atom_ulong(kText)) + str("fnam", "abc"));
    // The length of 12 is correct for eight bytes of head and four of text, so the missing zero
    // byte is the only thing wrong. str can't make this, as it always adds the zero.
    std::string name_nozero = "fnam" + be32(12) + "abcd";
    // Each case breaks one rule and keeps the rest in order where it can. The short header length,
    // for example, is 12, but four more bytes follow so that the file itself is not too short.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short header", header(16).substr(0, 12)},
        {"header length below 16", chunk("vk@c", be32(0)) + be32(0) + chunk("dlst", "")},
        {"directory offset past the end", header(4000) + chunk("dlst", "")},
        {"directory not dlst", header(16) + chunk("dlsx", "")},
        {"directory length past the end", header(16) + "dlst" + be32(400)},
        {"directory length below 8", header(16) + "dlst" + be32(4)},
        {"sub-chunk length below 8", collective("", "dire" + be32(4) + good)},
        {"sub-chunk overrunning its parent", collective("", "dire" + be32(200) + good)},
        {"field overrunning its entry", collective("", chunk("dire", "fnam" + be32(40) + "abc\0"))},
        {"string without its zero byte", collective("", chunk("dire", name_nozero))},
        {"number field too short", collective("", chunk("dire", chunk("sz32", "ab")))},
        {"half a header at the end", collective("", good + "dir")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture capture;
        t_atom_long before = xpcoll_opencount();
        EXPECT_EQ(open_bytes(c.bytes, "bad.vkf"), nullptr);
        // A failed read has to take its collective out of the open count again; a half-built one
        // left behind would show here.
        EXPECT_EQ(xpcoll_opencount(), before);
        // This one is fatal because the next lines index the first console line. It also holds the
        // reader to a single message per bad file.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].text.find("bad.vkf: error "), std::string::npos);
        EXPECT_NE(capture.lines()[0].text.find(" making directory"), std::string::npos);
    }
}

TEST_F(XpcollFileTest, ACollectiveInsideAWindowIsReadWithinIt) {
    std::string inner =
        collective("inner", chunk("dire", num("type", t_atom_ulong(kText)) + str("fnam", "in.txt") +
                                              num("sz32", 5) + num("of32", 16)));
    std::string full = tree.file("c/outer.bin", "PREFIX" + inner + "SUFFIX");
    t_filehandle *f = nullptr;
    // The window starts at 6, past "PREFIX", and ends before "SUFFIX". The entry's offset of 16
    // counts from the window's start, which is byte 22 of the outer file.
    ASSERT_EQ(sysfile_openwindow(full.c_str(), 6, t_ptr_int(inner.size()), &f), 0);
    char name[] = "outer.bin";
    t_xpcoll *x = xpcoll_opensysfile(name, f, kXpcollType, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(entry_bytes(x, entry_at(x, 0)), "inner");
    xpcoll_free(x);
}

// The collective itself opens although its entry points to byte 1000 of a much smaller file: the
// range matters only when the entry is opened. The failure leaves the file pointer null and the
// reference count at 1.
TEST_F(XpcollFileTest, AnEntryOutsideTheFileDoesNotOpen) {
    std::string dire =
        num("type", t_atom_ulong(kText)) + str("fnam", "far") + num("sz32", 10) + num("of32", 1000);
    t_xpcoll *x = open_bytes(collective("", chunk("dire", dire)));
    ASSERT_NE(x, nullptr);
    ConsoleCapture capture;
    t_filehandle *f = nullptr;
    EXPECT_EQ(xpcoll_openentry(x, entry_at(x, 0), &f), -1);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(capture.posted("Unable to open entry far"));
    EXPECT_EQ(x->refcount, 1);
    xpcoll_free(x);
}

TEST_F(XpcollFileTest, AFailedCreateIsReportedAndABuildReplacesTheTargetOnlyAtClose) {
    ConsoleCapture capture;
    t_xpcoll *x = nullptr;
    std::string missing = folder + "/nofolder/x.vkf";
    EXPECT_EQ(xpcoll_create(missing.data(), 0, &x), -1);
    EXPECT_EQ(x, nullptr);
    EXPECT_TRUE(capture.posted(missing + ": can't create file error 2"));

    std::string old = written({{"old.txt", kText, "old"}});
    std::string full = folder + "/t.vkf";
    ASSERT_EQ(xpcoll_create(full.data(), 0, &x), 0);
    t_handle *h = sysmem_newhandle(3);
    sysmem_copyptr("new", h->h_data, 3);
    char name[] = "new.txt";
    ASSERT_NE(xpcoll_addhandle(x, name, h, kText, 0, 0, 0, 0), nullptr);
    sysmem_freehandle(h);
    EXPECT_EQ(testcoll_readfile(full), old); // the old collective stands while the new is built
    // The close is the step that puts the new file in the old one's place. Until then the target
    // keeps its old bytes, and afterwards no ".building1" file may remain beside it.
    ASSERT_EQ(xpcoll_close(x), 0);
    std::string now = testcoll_readfile(full);
    EXPECT_NE(now, old);
    EXPECT_NE(now.find("new.txt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(full + ".building1"));
}

TEST_F(XpcollFileTest, AWholeFileBecomesAnEntry) {
    std::string full = tree.file("c/p.txt", "plain text");
    t_filehandle *source = nullptr;
    ASSERT_EQ(sysfile_openname(full.c_str(), 1, &source), 0);
    t_xpcoll *x = nullptr;
    std::string target = folder + "/f.vkf";
    ASSERT_EQ(xpcoll_create(target.data(), 0, &x), 0);
    char name[] = "p.txt";
    t_xpcentry *e = xpcoll_addfile(x, name, source, kText, 1, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size, 10u);
    // The source stays the caller's to close. It is closed before the collective is, so the add
    // must have copied the ten bytes already.
    sysfile_close(source);
    ASSERT_EQ(xpcoll_close(x), 0);
    std::string bytes = testcoll_readfile(target);
    EXPECT_EQ(bytes.substr(16, 10), "plain text");
}

} // namespace
