// sysfile tests: memory, pointer, file and window records; positioning; copying; text files
// with line endings and encodings; and the platform file layer beneath them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/platform/files_internal.h"
#include "runtime/system/sysfile_internal.h"
#include "vek.h"
#include "tests/support/temp_folder.h"

namespace pf = platform_files;

namespace {

// Gives null if the handle can't be made, and skips the copy for empty bytes. The caller frees the
// handle unless it opens a record over it with SYSFILE_FREEHANDLE.
t_handle *handle_with(const std::string &bytes) {
    t_handle *h = sysmem_newhandle(bytes.size());
    if (h && !bytes.empty()) std::memcpy(h->h_data, bytes.data(), bytes.size());
    return h;
}

// The length comes from the handle's size and not from a closing zero, so zero bytes inside the
// text count, and so does any spare room the handle still has.
std::string handle_text(t_handle *h) {
    return std::string(h->h_data, sysmem_handlesize(h));
}

// A failed ASSERT leaves only this helper, not the test that called it, so the test goes on and
// fails later on the file's contents.
void write_file(const std::string &name, const std::string &bytes) {
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_createname(name.c_str(), &f), 0);
    t_ptr_size n = bytes.size();
    ASSERT_EQ(sysfile_write(f, &n, bytes.data()), 0);
    // Creating a file keeps what it already held, so the end must be set explicitly. Writing 12
    // bytes over 100 would otherwise leave 88 old ones behind.
    ASSERT_EQ(sysfile_seteof(f, bytes.size()), 0);
    EXPECT_EQ(sysfile_close(f), 0);
}

std::string read_file(const std::string &name) {
    t_filehandle *f = nullptr;
    // The marker text makes a missing file differ from an empty one, which reads as "".
    if (sysfile_openname(name.c_str(), 1, &f) != 0) return "<missing>";
    char *p = nullptr;
    t_ptr_size length = 0;
    sysfile_geteof(f, &length);
    std::string bytes;
    if (length && sysfile_readtoptr(f, &p) == 0) bytes.assign(p, length);
    sysmem_freeptr(p);
    sysfile_close(f);
    return bytes;
}

// Reads text from a read-only memory record over the bytes with the flags.
std::string read_text(const std::string &bytes, t_atom_long flags, t_ptr_size maxlength = 0) {
    t_filehandle *f = nullptr;
    // The record lies directly over this copy and needs a writable pointer, so the copy must live
    // until the record is closed.
    std::string data = bytes;
    if (sysfile_openptrsize(data.data(), data.size(), 0, &f) != 0) return "<no record>";
    t_handle *h = sysmem_newhandle(0);
    t_errcode r = sysfile_readtextfile(f, h, maxlength, flags);
    std::string text = r == 0 ? handle_text(h) : "<failed>";
    EXPECT_EQ(h->h_flags, 0) << "the handle's lock is restored";
    sysmem_freehandle(h);
    sysfile_close(f);
    return text;
}

int fclose_calls = 0;

void *owner_fclose(t_object *) {
    ++fclose_calls;
    return nullptr;
}

// The class is registered on the first call and kept in a static, so later calls give the same
// class instead of registering its name again. Its "fclose" method is what lets a test see a
// record closing.
t_class *owner_class() {
    static t_class *c = [] {
        t_class *k =
            class_new("sysfile_test_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(owner_fclose), "fclose", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

} // namespace

TEST(SysfileMemory, TenByteHandleReadSixteenThenEndThenLastFour) {
    t_handle *h = handle_with("0123456789");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_FREEHANDLE, &f), 0);
    EXPECT_EQ(f->fh_flags, SYSFILE_FREEHANDLE | SYSFILE_BYHANDLE);
    char buffer[16];
    t_ptr_size n = 16;
    // The count goes in as the bytes wanted and comes out as the bytes read. Asking for 16 of 10
    // is no error: the result is 0 and the count becomes 10.
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buffer, n), "0123456789");
    n = 16;
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(n, 0u);
    // Offsets from the end are signed, so -4 on ten bytes gives position 6 and the next read
    // returns "6789".
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_END, -4), 0);
    n = 16;
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(std::string(buffer, n), "6789");
    EXPECT_EQ(sysfile_close(f), 0); // frees the handle: the leak checker would say otherwise
}

TEST(SysfileMemory, SetposModesClampToTheRecord) {
    struct Case {
        t_ptr_int start;
        t_atom_long mode;
        t_ptr_int offset;
        t_ptr_size expected;
    };
    // Each row holds start, mode, offset and expected position in a ten-byte record. From 5,
    // moving by -9 would give -4 and is clamped to 0, and moving by 20 is clamped to 10. Two rows
    // are less obvious: a relative move made at the very end stays at 10, and the unknown mode 7
    // succeeds without moving.
    const Case cases[] = {
        {3, SYSFILE_POS_STAY, 5, 3},       {3, SYSFILE_POS_START, 5, 5},
        {3, SYSFILE_POS_START, -3, 0},     {3, SYSFILE_POS_START, 20, 10},
        {3, SYSFILE_POS_END, -4, 6},       {3, SYSFILE_POS_END, 3, 10},
        {3, SYSFILE_POS_END, -20, 0},      {5, SYSFILE_POS_CURRENT, 2, 7},
        {5, SYSFILE_POS_CURRENT, -9, 0},   {5, SYSFILE_POS_CURRENT, 20, 10},
        {10, SYSFILE_POS_CURRENT, -4, 10}, {3, 7, 4, 3},
    };
    char data[] = "0123456789";
    for (const Case &c : cases) {
        t_filehandle *f = nullptr;
        ASSERT_EQ(sysfile_openptrsize(data, 10, 0, &f), 0);
        ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, c.start), 0);
        EXPECT_EQ(sysfile_setpos(f, c.mode, c.offset), 0);
        // No row expects 99, so a call that failed to store the position would be noticed.
        t_ptr_size at = 99;
        EXPECT_EQ(sysfile_getpos(f, &at), 0);
        EXPECT_EQ(at, c.expected) << "from " << c.start << " mode " << c.mode << " by " << c.offset;
        sysfile_close(f);
    }
}

TEST(SysfileMemory, GrowableHandleGrowsAndIsCutOnClose) {
    t_handle *h = handle_with("abcd");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWS, &f), 0);
    // A new record starts at position 0, so without this move the write would replace "abcd"
    // instead of extending it.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_END, 0), 0);
    t_ptr_size n = 6;
    EXPECT_EQ(sysfile_write(f, &n, "efghij"), 0);
    EXPECT_EQ(n, 6u);
    t_ptr_size length = 0;
    EXPECT_EQ(sysfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(sysmem_handlesize(h), 20u) << "the handle grows to twice the new end";
    EXPECT_EQ(sysfile_close(f), 0);
    // While the record is open the handle has 20 bytes for 10 of content. Closing cuts it to the
    // record's end, which is why the text is compared only now. The handle survives the close
    // because SYSFILE_FREEHANDLE was not given.
    EXPECT_EQ(handle_text(h), "abcdefghij");
    sysmem_freehandle(h);
}

TEST(SysfileMemory, WritesThatDoNotFitAreCutAndReadOnlyRecordsRefuse) {
    t_handle *h = handle_with("abcd");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_FREEHANDLE, &f), 0);
    sysfile_setpos(f, SYSFILE_POS_START, 2);
    t_ptr_size n = 5;
    // From position 2 of a four-byte handle only two of the five bytes fit. The write still
    // returns 0, so a caller learns of the cut only from the count.
    EXPECT_EQ(sysfile_write(f, &n, "XYZVW"), 0);
    EXPECT_EQ(n, 2u);
    // The text has to be checked before the close, which frees this handle.
    EXPECT_EQ(handle_text(h), "abXY");
    sysfile_close(f);

    char data[] = "abcd";
    ASSERT_EQ(sysfile_openptrsize(data, 4, 0, &f), 0);
    n = 2;
    EXPECT_EQ(sysfile_write(f, &n, "zz"), -1);
    EXPECT_EQ(n, 0u);
    EXPECT_STREQ(data, "abcd");
    sysfile_close(f);
}

TEST(SysfileMemory, PointerRecordsKeepTheCallersDataAndRefuseGrowth) {
    char data[] = "abcdefgh";
    // Starting from a pointer that is not null shows that a failed open clears it, so callers
    // can't mistake an old value for a record.
    t_filehandle *f = reinterpret_cast<t_filehandle *>(1);
    EXPECT_EQ(sysfile_openptrsize(data, 8, SYSFILE_WRITABLE | SYSFILE_GROWS, &f), -1);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(sysfile_openptrsize(data, 8, SYSFILE_WRITABLE, &f), 0);
    EXPECT_EQ(f->fh_flags, SYSFILE_WRITABLE | SYSFILE_BYPTRSIZE);
    EXPECT_EQ(*f->fh_memory, data) << "the memory field reads as a pointer to the data pointer";
    // A pointer record can't get more memory than the 8 bytes it was opened with, so an end of 9
    // is refused.
    EXPECT_EQ(sysfile_seteof(f, 9), -1);
    sysfile_setpos(f, SYSFILE_POS_START, 6);
    EXPECT_EQ(sysfile_seteof(f, 4), 0);
    t_ptr_size at = 0;
    sysfile_getpos(f, &at);
    EXPECT_EQ(at, 4u) << "a position past the new end is pulled back";
    // The end may move back up to the original size after being lowered to 4. Neither step touches
    // the bytes, as the last check shows.
    EXPECT_EQ(sysfile_seteof(f, 8), 0);
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_STREQ(data, "abcdefgh");
}

TEST(SysfileMemory, CloseTellsTheOwner) {
    t_object *owner = static_cast<t_object *>(object_alloc(owner_class()));
    ASSERT_NE(owner, nullptr);
    char data[] = "x";
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openptrsize(data, 1, 0, &f), 0);
    f->fh_owner = owner;
    // The counter is shared by the whole program, so it is reset just before the close whose
    // single call is to be counted.
    fclose_calls = 0;
    sysfile_close(f);
    EXPECT_EQ(fclose_calls, 1);
    object_free(owner);
}

TEST(SysfileMemory, ReadToHandleAndPointerReadFromThePosition) {
    char data[] = "hello";
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openptrsize(data, 5, 0, &f), 0);
    // Starting from null, the read makes the handle itself, and the caller then has to free it. It
    // comes back with its flags at 0, so it is not left locked.
    t_handle *h = nullptr;
    ASSERT_EQ(sysfile_readtohandle(f, &h), 0);
    EXPECT_EQ(handle_text(h), "hello");
    EXPECT_EQ(h->h_flags, 0);
    sysmem_freehandle(h);
    // The first read left the position at the end, so the second would find nothing without this
    // move.
    sysfile_setpos(f, SYSFILE_POS_START, 0);
    char *p = nullptr;
    ASSERT_EQ(sysfile_readtoptr(f, &p), 0);
    EXPECT_EQ(std::string(p, 5), "hello");
    sysmem_freeptr(p);
    sysfile_close(f);
}

TEST(SysfileFile, WriteSeekEndAndReopen) {
    TempFolder dir;
    std::string name = dir.full("plain.bin");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_createname(name.c_str(), &f), 0);
    // A record for a real file has no memory field, unlike the handle and pointer records above.
    EXPECT_EQ(f->fh_memory, nullptr);
    t_ptr_size n = 10;
    ASSERT_EQ(sysfile_write(f, &n, "0123456789"), 0);
    t_ptr_size value = 0;
    EXPECT_EQ(sysfile_geteof(f, &value), 0);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_END, -3), 0);
    sysfile_getpos(f, &value);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(sysfile_seteof(f, 4), 0);
    sysfile_getpos(f, &value);
    EXPECT_EQ(value, 4u) << "ending the file moves to its new end";
    char buffer[8];
    n = 8;
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(n, 0u) << "plain files read 0 bytes with result 0 at their end";
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_EQ(read_file(name), "0123");
}

TEST(SysfileFile, OpeningAMissingFileGivesTheSystemError) {
    TempFolder dir;
    t_filehandle *f = reinterpret_cast<t_filehandle *>(1);
    t_errcode r = sysfile_openname(dir.full("missing").c_str(), 1, &f);
    // System errors are positive, which tells them apart from the -1 used for refused arguments.
    EXPECT_GT(r, 0);
    EXPECT_EQ(f, nullptr);
}

TEST(SysfileFile, CreateKeepsExistingContents) {
    TempFolder dir;
    std::string name = dir.full("kept.txt");
    write_file(name, "old contents");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_createname(name.c_str(), &f), 0);
    t_ptr_size length = 0;
    sysfile_geteof(f, &length);
    EXPECT_EQ(length, 12u);
    sysfile_close(f);
}

TEST(SysfileFile, SpoolCopyCopiesTheCountOrTheSourcesRest) {
    TempFolder dir;
    // Multiplying the index by 7 runs through all 256 byte values before repeating, so bytes that
    // were dropped or shifted during the copy would show.
    std::string source(3000, '\0');
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i * 7);
    write_file(dir.full("src"), source);
    struct Case {
        std::size_t sourcelength;
        t_ptr_size count;
        std::size_t copied;
    };
    // A count of 1500 copies that many, or just 1000 when the source has no more, and a count of 0
    // copies everything that is left.
    const Case cases[] = {{3000, 1500, 1500}, {1000, 1500, 1000}, {3000, 0, 3000}};
    for (const Case &c : cases) {
        write_file(dir.full("src"), source.substr(0, c.sourcelength));
        // The destination starts out longer than any copy. The exact comparison at the end
        // therefore also proves that the copy cuts off the old content behind it.
        write_file(dir.full("dst"), std::string(4000, 'x'));
        t_filehandle *src = nullptr;
        t_filehandle *dst = nullptr;
        ASSERT_EQ(sysfile_openname(dir.full("src").c_str(), 1, &src), 0);
        ASSERT_EQ(sysfile_openname(dir.full("dst").c_str(), 3, &dst), 0);
        EXPECT_EQ(sysfile_spoolcopy(src, dst, c.count), 0);
        sysfile_close(src);
        sysfile_close(dst);
        EXPECT_EQ(read_file(dir.full("dst")), source.substr(0, c.copied)) << "count " << c.count;
    }
}

TEST(SysfileWindow, ReadsItsPartAndRefusesChanges) {
    TempFolder dir;
    std::string name = dir.full("coll");
    write_file(name, "0123456789ABCDEF");
    t_filehandle *f = nullptr;
    // The window starts at byte 4 and is 6 long, so it shows "456789" of the 16 bytes in the file.
    ASSERT_EQ(sysfile_openwindow(name.c_str(), 4, 6, &f), 0);
    char buffer[16];
    t_ptr_size n = 16;
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(std::string(buffer, n), "456789");
    n = 16;
    // At the end of the window this call reports its own error code along with a count of 0, where
    // a plain file read gives 0 bytes and result 0.
    EXPECT_EQ(sysfile_readwindow(f, &n, buffer), SYSFILE_ERR_WINDOWEND);
    EXPECT_EQ(n, 0u);
    t_ptr_size value = 0;
    // Positions count from the start of the window, so the end is 6 and not 10, the place in the
    // containing file.
    sysfile_getpos(f, &value);
    EXPECT_EQ(value, 6u);
    sysfile_geteof(f, &value);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_END, -2), 0);
    n = 16;
    EXPECT_EQ(sysfile_read(f, &n, buffer), 0);
    EXPECT_EQ(std::string(buffer, n), "89");
    // Moving before the window's start stops at its position 0, so the four bytes in front of it
    // can't be reached.
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_START, -5), 0);
    sysfile_getpos(f, &value);
    EXPECT_EQ(value, 0u);
    n = 2;
    EXPECT_EQ(sysfile_write(f, &n, "zz"), -1);
    EXPECT_EQ(sysfile_seteof(f, 2), -1);
    sysfile_close(f);
    EXPECT_EQ(read_file(name), "0123456789ABCDEF") << "the containing file is untouched";
}

TEST(SysfileText, LineEndingFlagsTurnEveryBreakIntoOne) {
    struct Case {
        t_atom_long flags;
        const char *expected;
    };
    // The source has five breaks: CR LF counts as one, but LF CR counts as two, hence the empty
    // line before "e". SYSFILE_TEXT_NATIVE wins over SYSFILE_TEXT_LF and gives CR LF, and flags of
    // 0 leave the text as it is.
    const Case cases[] = {
        {SYSFILE_TEXT_LF, "a\nb\nc\nd\n\ne"},
        {SYSFILE_TEXT_CR, "a\rb\rc\rd\r\re"},
        {SYSFILE_TEXT_CRLF, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
        {SYSFILE_TEXT_NATIVE | SYSFILE_TEXT_LF, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
        {0, "a\rb\nc\r\nd\n\re"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text("a\rb\nc\r\nd\n\re", c.flags), c.expected) << "flags " << c.flags;
}

TEST(SysfileText, LongTextWithBreaksAcrossPieces) {
    // The 2800 bytes must become 2100. If the text is handled in pieces, a CR ending one and an LF
    // starting the next must still make one break, not two.
    std::string source;
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        source += "ab\r\n";
        expected += "ab\n";
    }
    EXPECT_EQ(read_text(source, SYSFILE_TEXT_LF), expected);
}

TEST(SysfileText, EncodingIsGuessedAndMarkRemoved) {
    struct Case {
        std::string bytes;
        t_atom_long flags;
        std::string expected;
    };
    // A lone 0x8E is not valid UTF-8, so the text is taken as Mac OS Roman unless SYSFILE_TEXT_RAW
    // is set. The ten-byte row is a two-byte mark and four little-endian UTF-16 units; its literal
    // is split because the "a" would otherwise join the hex escape. With SYSFILE_TEXT_ZEROEND the
    // closing zero counts in the handle's size, so "hello" gives 6 bytes.
    const Case cases[] = {
        {"\xEF\xBB\xBFhello", 0, "hello"},
        {"caf\x8E", 0, "caf\xC3\xA9"}, // Mac OS Roman
        {"caf\x8E", SYSFILE_TEXT_RAW, "caf\x8E"},
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0b\0",
                     10),
         SYSFILE_TEXT_LF, "a\nb"},
        {"hello", SYSFILE_TEXT_ZEROEND, std::string("hello\0", 6)},
        {"\xEF\xBB\xBFhi", SYSFILE_TEXT_ZEROEND, std::string("hi\0", 3)},
        {"caf\x8E", SYSFILE_TEXT_ZEROEND, std::string("caf\xC3\xA9\0", 6)},
        {"\xEF\xBB\xBF", 0, ""},
        {"", SYSFILE_TEXT_ZEROEND, std::string("\0", 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text(c.bytes, c.flags), c.expected);
}

TEST(SysfileText, RawReadStopsAtTheMaximum) {
    EXPECT_EQ(read_text("hello world", 0, 5), "hello");
    // The maximum holds only for a read without line ending conversion; with SYSFILE_TEXT_LF the
    // same limit of 5 has no effect.
    EXPECT_EQ(read_text("hello world", SYSFILE_TEXT_LF, 5), "hello world");
}

TEST(SysfileText, ReadingARealFile) {
    TempFolder dir;
    write_file(dir.full("t.txt"), "one\r\ntwo\rthree");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openname(dir.full("t.txt").c_str(), 1, &f), 0);
    t_handle *h = sysmem_newhandle(0);
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_LF | SYSFILE_TEXT_ZEROEND), 0);
    EXPECT_EQ(handle_text(h), std::string("one\ntwo\nthree\0", 14));
    sysmem_freehandle(h);
    sysfile_close(f);
}

// A large file read as it stands replaces what the handle held; a read that fails leaves the
// handle as it was.
TEST(SysfileText, ALargeFileReplacesTheHandleAndAFailedReadLeavesIt) {
    TempFolder dir;
    std::string body;
    // The two-byte character in every line keeps the body valid UTF-8 beyond plain ASCII, so a
    // large text with a mark must come through unchanged apart from losing that mark.
    for (int i = 0; body.size() < 300000; ++i)
        body += "line " + std::to_string(i) + " \xC3\xA9\n";
    write_file(dir.full("big.txt"), "\xEF\xBB\xBF" + body);
    t_handle *h = sysmem_newhandle(0);
    ASSERT_EQ(sysmem_resizehandle(h, 3), 0);
    std::memcpy(h->h_data, "old", 3);
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openname(dir.full("big.txt").c_str(), 2, &f), 0); // write only
    // Reading a file opened only for writing fails, and this must happen before the handle is
    // emptied or resized, or "old" would be lost.
    EXPECT_NE(sysfile_readtextfile(f, h, 0, 0), 0);
    EXPECT_EQ(handle_text(h), "old");
    sysfile_close(f);
    ASSERT_EQ(sysfile_openname(dir.full("big.txt").c_str(), 1, &f), 0);
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, SYSFILE_TEXT_ZEROEND), 0);
    EXPECT_EQ(handle_text(h), body + std::string("\0", 1));
    sysmem_freehandle(h);
    sysfile_close(f);
}

TEST(SysfileText, WritingConvertsEndingsAndCutsOldContent) {
    struct Case {
        t_atom_long flags;
        const char *expected;
    };
    // The input ends in a zero byte that none of the results contain, so it is not written even
    // with flags of 0. SYSFILE_TEXT_ZEROEND selects no line ending, yet being nonzero it still
    // turns conversion on.
    const Case cases[] = {
        {0, "a\nb\r\nc\rd"},
        {SYSFILE_TEXT_CRLF, "a\r\nb\r\nc\r\nd"},
        {SYSFILE_TEXT_LF, "a\nb\nc\nd"},
        {SYSFILE_TEXT_CR, "a\rb\rc\rd"},
        {SYSFILE_TEXT_ZEROEND, "a\r\nb\r\nc\r\nd"}, // no ending bit: CR LF
    };
    TempFolder dir;
    std::string name = dir.full("w.txt");
    for (const Case &c : cases) {
        // A hundred bytes are more than any expected text, so a write that didn't cut the file
        // would leave some of them at its end.
        write_file(name, std::string(100, 'x'));
        t_handle *h = handle_with(std::string("a\nb\r\nc\rd\0", 9));
        t_filehandle *f = nullptr;
        ASSERT_EQ(sysfile_openname(name.c_str(), 3, &f), 0);
        EXPECT_EQ(sysfile_writetextfile(f, h, c.flags), 0);
        sysfile_close(f);
        sysmem_freehandle(h);
        EXPECT_EQ(read_file(name), c.expected) << "flags " << c.flags;
    }
}

TEST(SysfileText, WritingIntoAWindowFails) {
    TempFolder dir;
    write_file(dir.full("w"), "0123456789");
    t_filehandle *f = nullptr;
    ASSERT_EQ(sysfile_openwindow(dir.full("w").c_str(), 2, 4, &f), 0);
    // Four bytes would fit the window exactly, so the refusal comes from its being a window and
    // not from a lack of room.
    t_handle *h = handle_with("text");
    EXPECT_EQ(sysfile_writetextfile(f, h, 0), -1);
    sysmem_freehandle(h);
    sysfile_close(f);
    EXPECT_EQ(read_file(dir.full("w")), "0123456789");
}

TEST(SysfileBadInput, NullArgumentsAreRefused) {
    t_ptr_size n = 4;
    char buffer[4];
    EXPECT_EQ(sysfile_read(nullptr, &n, buffer), -1);
    EXPECT_EQ(sysfile_write(nullptr, &n, buffer), -1);
    EXPECT_EQ(sysfile_close(nullptr), -1);
    EXPECT_EQ(sysfile_geteof(nullptr, &n), -1);
    EXPECT_EQ(sysfile_setpos(nullptr, 1, 0), -1);
    EXPECT_EQ(sysfile_spoolcopy(nullptr, nullptr, 0), -1);
    EXPECT_EQ(sysfile_openhandle(nullptr, 0, nullptr), -1);
    t_filehandle *f = nullptr;
    // The negative start is refused with -1 before the path matters; a missing file by itself
    // would give a positive system error.
    EXPECT_EQ(sysfile_openwindow("/nonexistent", -1, 4, &f), -1);
    char data[] = "ab";
    ASSERT_EQ(sysfile_openptrsize(data, 2, 0, &f), 0);
    EXPECT_EQ(sysfile_read(f, &n, nullptr), -1);
    sysfile_close(f);
}

TEST(PlatformFiles, FoldersEntriesInformationAndRemoval) {
    TempFolder dir;
    ASSERT_FALSE(dir.root().empty());
    std::string sub = dir.full("sub");
    EXPECT_EQ(pf::make_folder(sub.c_str()), 0);
    EXPECT_NE(pf::make_folder(sub.c_str()), 0);
    write_file(sub + "/a.txt", "12345");
    write_file(dir.full("b.txt"), "");
    std::vector<pf::Entry> entries;
    ASSERT_EQ(pf::list_folder(dir.root().c_str(), &entries), 0);
    // Only direct children are listed: "sub" and "b.txt", but not "a.txt" inside "sub", nor the
    // folder's own "." and ".." entries.
    ASSERT_EQ(entries.size(), 2u);
    for (const pf::Entry &e : entries)
        EXPECT_EQ(e.is_folder, e.name == "sub") << e.name;
    pf::Info info;
    ASSERT_EQ(pf::stat((sub + "/a.txt").c_str(), &info), 0);
    EXPECT_TRUE(info.is_file);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(pf::set_modified((sub + "/a.txt").c_str(), pf::Time{1000000000, 0}), 0);
    ASSERT_EQ(pf::stat((sub + "/a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.modified.seconds, 1000000000);
    // The new name lies in a different folder, so renaming also moves the file.
    EXPECT_EQ(pf::rename((sub + "/a.txt").c_str(), dir.full("c.txt").c_str()), 0);
    EXPECT_TRUE(pf::exists(dir.full("c.txt").c_str()));
    EXPECT_EQ(pf::unlink(dir.full("c.txt").c_str()), 0);
    EXPECT_FALSE(pf::exists(dir.full("c.txt").c_str()));
    // Renaming has emptied the folder, so a new file is put in it to make the removal below deal
    // with contents as well.
    write_file(sub + "/d.txt", "x");
    EXPECT_EQ(pf::remove_tree(sub.c_str()), 0);
    EXPECT_FALSE(pf::exists(sub.c_str()));
    // A plain file is refused with ENOTDIR, so this call is for folders only and single files go
    // through pf::unlink.
    EXPECT_EQ(pf::remove_tree(dir.full("b.txt").c_str()), ENOTDIR);
}
