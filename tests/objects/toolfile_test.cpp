// tool file tests: buffered bytes to and from a file, reading a handle, modes, seeking and loading
// into memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/toolfile.h"
#include "tests/support/temp_folder.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The tests hand this type to toolfile_new to open a file for writing and pass 0 to open one for
// reading.
const t_fourcc kType = VEK_FOURCC('v', 'e', 'k', 'b');

class Toolfile : public ::testing::Test {
  protected:
    // A folder of this process's own: the shards of the suite run side by side.
    Toolfile() {
        // The trailing slash makes the whole string name a folder, so path_ receives the folder's
        // id; the file name part left in name goes unused.
        char name[MAX_PATH_CHARS];
        path_frompathname((folder_.root() + "/").c_str(), &path_, name);
    }

    void write(const char *name, const std::string &bytes) const { folder_.write(name, bytes); }
    std::string read(const char *name) const { return folder_.read(name); }

    TempFolder folder_;
    t_pathid path_ = 0;
};

} // namespace

TEST_F(Toolfile, WritesThroughItsBufferAndReadsBack) {
    t_toolfile *w = toolfile_new("t.bin", path_, kType);
    ASSERT_NE(w, nullptr);
    std::string bytes(1300, 'x');
    // A zero byte in the middle shows that the count, not a terminator, decides how much is
    // written. Read back further down it gives 0, which is distinct from the -1 of the end.
    bytes[700] = '\0';
    // 1300 bytes fill the 512-byte buffer twice and leave 276 waiting, so the file holds 1024
    // bytes until the flush.
    EXPECT_EQ(toolfile_fwrite(w, bytes.data(), 1300), 1300);
    EXPECT_EQ(read("t.bin").size(), 1024u); // two full buffers so far
    EXPECT_EQ(toolfile_flush(w), 0);
    object_free(w);
    EXPECT_EQ(read("t.bin"), bytes);

    t_toolfile *r = toolfile_new("t.bin", path_, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(toolfile_getc(r), 'x');
    toolfile_seek(r, 700);
    EXPECT_EQ(toolfile_getc(r), 0);
    EXPECT_EQ(toolfile_putc(r, 1), -1);
    // The position must survive the move into memory: from 1298 of 1300 there are two bytes left
    // to read, then -1.
    toolfile_seek(r, 1298);
    EXPECT_EQ(toolfile_loadtomemory(r), 0);
    EXPECT_EQ(toolfile_getc(r), 'x');
    EXPECT_EQ(toolfile_getc(r), 'x');
    EXPECT_EQ(toolfile_getc(r), -1);
    // Releases what toolfile_loadtomemory took. It comes before object_free because it needs the
    // tool file itself.
    toolfile_freehandle(r);
    object_free(r);
    EXPECT_EQ(toolfile_new("none", path_, 0), nullptr);
}

// Writing makes the file anew, emptied.
TEST_F(Toolfile, WritingEmptiesTheFile) {
    write("old.bin", std::string(2000, 'o'));
    t_toolfile *w = toolfile_new("old.bin", path_, kType);
    ASSERT_NE(w, nullptr);
    // One byte is far from filling the buffer and nothing flushes it here, so freeing the writer
    // has to put it in the file.
    toolfile_putc(w, 'n');
    object_free(w);
    EXPECT_EQ(read("old.bin"), "n");
}

TEST_F(Toolfile, EndIsKeptUntilASeek) {
    write("empty.bin", "");
    write("two.bin", "ab");
    t_toolfile *empty = toolfile_new("empty.bin", path_, 0);
    ASSERT_NE(empty, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(toolfile_getc(empty), -1) << i;
    object_free(empty);
    t_toolfile *two = toolfile_new("two.bin", path_, 0);
    char buffer[4];
    // A short count is how the end shows itself: 4 bytes asked for, 2 there.
    EXPECT_EQ(toolfile_fread(two, buffer, 4), 2);
    EXPECT_EQ(toolfile_getc(two), -1);
    EXPECT_EQ(toolfile_getc(two), -1);
    // Seeking back to offset 1 lifts the end state, so the second byte can be read again.
    toolfile_seek(two, 1);
    EXPECT_EQ(toolfile_getc(two), 'b');
    object_free(two);
}

TEST_F(Toolfile, LongsAreBigEndian) {
    // Nine bytes make two longs of four and a remainder of one, which is too short for a third.
    const unsigned char bytes[] = {0, 0, 0, 6, 0x80, 0, 0, 1, 7};
    t_handle *h = sysmem_newhandle(sizeof bytes);
    std::memcpy(h->h_data, bytes, sizeof bytes);
    t_toolfile *r = toolfile_newfromhandle(h, sizeof bytes);
    t_atom_long value = 0;
    EXPECT_EQ(toolfile_readlong(r, &value), 1);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(toolfile_readlong(r, &value), 1);
    // The top bit is set but must not be taken as a sign: with a 64-bit t_atom_long the value is
    // 2147483649.
    EXPECT_EQ(value, static_cast<t_atom_long>(0x80000001u));
    EXPECT_EQ(toolfile_readlong(r, &value), 0); // one byte left
    object_free(r);
    sysmem_freehandle(h);
}

// A handle read from memory is locked while read and gets its own flag back after.
TEST_F(Toolfile, ModesAndHandles) {
    const struct { t_atom_long flags; } cases[] = {{0}, {128}};
    for (const auto &c : cases) {
        t_handle *h = sysmem_newhandle(5);
        std::memcpy(h->h_data, "abcde", 5);
        h->h_flags = c.flags;
        t_toolfile *r = toolfile_newfromhandle(h, 3);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(h->h_flags, 128);
        for (t_atom_long mode : {2, 3, 5})
            EXPECT_EQ(toolfile_setmode(mode, r), 0) << mode;
        for (t_atom_long mode : {0, 1, 4, 6, 0x1000000})
            EXPECT_EQ(toolfile_setmode(mode, r), 1) << mode;
        char buf[8];
        EXPECT_EQ(toolfile_fread(r, buf, 8), 3); // the length given, not the handle's
        // The reader goes before the handle, since on its way out it still writes the old flags
        // back into it.
        object_free(r);
        EXPECT_EQ(h->h_flags, c.flags);
        sysmem_freehandle(h);
    }
}

TEST_F(Toolfile, ModeFiveKeepsAndPublishesTheReadPosition) {
    write("m.bin", "0123456789");
    t_toolfile *r = toolfile_new("m.bin", path_, 0);
    ASSERT_EQ(toolfile_loadtomemory(r), 0);
    char buf[4];
    ASSERT_EQ(toolfile_fread(r, buf, 4), 4);
    EXPECT_EQ(toolfile_setmode(5, r), 0);
    // The symbol's s_thing carries the position as a bare number cast to a pointer, not an object,
    // so it must not be dereferenced.
    EXPECT_EQ(gensym("##%pdm%##")->s_thing, reinterpret_cast<t_object *>(4));
    EXPECT_EQ(toolfile_getc(r), '4');
    EXPECT_EQ(toolfile_setmode(4, r), 1);
    toolfile_freehandle(r);
    object_free(r);

    t_toolfile *f = toolfile_new("m.bin", path_, 0); // the same from the file's buffer
    ASSERT_EQ(toolfile_fread(f, buf, 3), 3);
    EXPECT_EQ(toolfile_setmode(5, f), 0);
    // The position counts the bytes handed out, 3, and not how far the buffer has read ahead in
    // the ten-byte file.
    EXPECT_EQ(gensym("##%pdm%##")->s_thing, reinterpret_cast<t_object *>(3));
    EXPECT_EQ(toolfile_getc(f), '3');
    object_free(f);
    // Clears the number so that no later test in the process takes it for an object.
    gensym("##%pdm%##")->s_thing = nullptr;
}
