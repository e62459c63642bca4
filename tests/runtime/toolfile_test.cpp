// tool file and editor stand-in tests: buffered bytes to and from a file and a handle, modes,
// seeking, loading into memory, and what the editor stand-ins record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/text/toolfile.h"
#include "tests/doubles/tools_editor.h"
#include "tests/runtime/binbuf_test_support.h"
#include "vek.h"

namespace {

using Toolfile = BinbufFolder;

TEST_F(Toolfile, WritesThroughItsBufferAndReadsBack) {
    t_toolfile *w = toolfile_new("t.bin", path, VEK_FOURCC('v', 'e', 'k', 'b'));
    ASSERT_NE(w, nullptr);
    // The zero byte at 700 sits inside the data, so a write or a comparison that stopped at a
    // terminator would lose the 599 bytes after it.
    std::string bytes(1300, 'x');
    bytes[700] = '\0';
    EXPECT_EQ(toolfile_fwrite(w, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(toolfile_flush(w), 0);
    object_free(w);
    EXPECT_EQ(tmp.read("t.bin"), bytes);

    t_toolfile *r = toolfile_new("t.bin", path, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(toolfile_getc(r), 'x');
    toolfile_seek(r, 700);
    EXPECT_EQ(toolfile_getc(r), 0);
    // Position 99999 lies past the 1300 bytes. The end shows as a bit in the result, so the test
    // masks with TOOLFILE_END instead of comparing the whole value.
    toolfile_seek(r, 99999);
    EXPECT_NE(toolfile_getc(r) & TOOLFILE_END, 0);
    // Two bytes are left from 1298. Loading into memory must keep that position: two reads give
    // 'x' and the third meets the end.
    toolfile_seek(r, 1298);
    EXPECT_EQ(toolfile_loadtomemory(r), 0);
    EXPECT_EQ(toolfile_getc(r), 'x');
    EXPECT_EQ(toolfile_getc(r), 'x');
    EXPECT_NE(toolfile_getc(r) & TOOLFILE_END, 0);
    object_free(r);
    EXPECT_EQ(toolfile_new("none", path, 0), nullptr);
}

TEST_F(Toolfile, ModesAndHandles) {
    t_handle *h = sysmem_newhandle(3);
    std::memcpy(h->h_data, "abc", 3);
    t_toolfile *r = toolfile_newfromhandle(h, 2);
    // The flags read 128 while the toolfile holds the handle and 0 again once it is freed; the
    // handle itself stays the test's to free.
    EXPECT_EQ(h->h_flags, 128);
    for (t_atom_long mode : {2, 3, 5})
        EXPECT_EQ(toolfile_setmode(r, mode), 0) << mode;
    for (t_atom_long mode : {0, 1, 4, 6, 0x1000000})
        EXPECT_EQ(toolfile_setmode(r, mode), 1) << mode;
    char buf[8];
    EXPECT_EQ(toolfile_fread(r, buf, 8), 3u);
    EXPECT_EQ(toolfile_putc(r, 1), -1);
    object_free(r);
    EXPECT_EQ(h->h_flags, 0);
    sysmem_freehandle(h);
}

TEST(EditorStandins, RecordWhatTheyWouldShow) {
    tools_editorreset();
    Binbuf b("a b;");
    jed_openbinbuf(b);
    jed_openfile("x.txt", 5);
    EditorRecord r = tools_editorrecord();
    // Both calls count, but the text is still the binbuf's after the file was opened.
    EXPECT_EQ(r.opened, 2);
    EXPECT_EQ(r.text, "a b;\r\n");
    EXPECT_EQ(r.name, "x.txt");
    EXPECT_EQ(r.path, 5);
}

} // namespace
