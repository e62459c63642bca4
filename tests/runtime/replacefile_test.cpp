// Tests of file replacement: permission bits, symbolic links, refused texts, failures that leave
// the old file, and the message buffer's savers with every allocation failing in turn.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/system/replacefile.h"
#include "tests/runtime/binbuf_test_support.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks that saving over a file either replaces it completely or leaves the old one as it was.
// The fixture writes through replacefile_write into a temporary folder, then reads back contents,
// permission bits and the number of entries, which would reveal a temporary file left behind.
// Symbolic links, refused texts, a failed rename and an abandoned replacement each have a test.
// The last test saves a message buffer while its allocations fail in turn.
class ReplaceFile : public ::testing::Test {
  protected:
    t_errcode replace(const std::string &relative, const std::string &bytes) {
        return replacefile_write(tmp.full(relative).c_str(), bytes.data(), bytes.size());
    }
    // Counts files, folders and links at every depth. Links are counted but not followed, so even
    // a loop of links ends.
    size_t entries() const {
        size_t n = 0;
        for (const auto &e : fs::recursive_directory_iterator(tmp.root())) {
            (void)e;
            ++n;
        }
        return n;
    }
    // stat follows links, so for a link this gives the bits of its destination. The mask 07777
    // keeps the set-id and sticky bits besides the usual nine; a file that cannot be read for its
    // status gives 0.
    unsigned mode_of(const std::string &relative) const {
        struct stat st;
        return ::stat(tmp.full(relative).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    TempFolder tmp;
};

TEST_F(ReplaceFile, KeepsThePermissionBitsOfTheFileItReplaces) {
    // 0444 shows that a file without write permission is still replaced, and 02750 that the
    // set-group-id bit survives.
    for (unsigned mode : {0600u, 0640u, 0604u, 0755u, 0444u, 02750u}) {
        tmp.write("f", "old");
        ASSERT_EQ(::chmod(tmp.full("f").c_str(), mode), 0);
        ASSERT_EQ(replace("f", "new"), 0) << std::oct << mode;
        EXPECT_EQ(tmp.read("f"), "new");
        EXPECT_EQ(mode_of("f"), mode) << std::oct << mode;
        // Makes the file writable again, since the next round starts by writing "old" into it.
        ASSERT_EQ(::chmod(tmp.full("f").c_str(), 0600), 0);
    }
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFile, ALinkStaysALinkAndItsDestinationIsReplaced) {
    struct Case {
        const char *link;   // the name saved to
        const char *points; // what the link holds
        const char *dest;   // the file that must receive the text
    };
    const Case cases[] = {
        {"link", "real", "real"},             // relative, same folder
        {"sub/link", "../real", "real"},      // relative, another folder
        {"chain", "link", "real"},            // a link to a link
        {"dangling", "made/new", "made/new"}, // a missing destination is made
    };
    for (const Case &c : cases) {
        // A folder for each case, so that one replacement cannot affect the next.
        TempFolder dir;
        dir.write("real", "old");
        fs::create_directories(dir.full("sub"));
        fs::create_directories(dir.full("made"));
        fs::create_symlink("real", dir.full("link"));
        // The first case uses the link made above; creating it again would fail.
        if (std::string(c.link) != "link") fs::create_symlink(c.points, dir.full(c.link));
        std::string name = dir.full(c.link);
        ASSERT_EQ(replacefile_write(name.c_str(), "new", 3), 0) << c.link;
        // symlink_status looks at the link itself; a plain status would follow it and report the
        // destination.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name))) << c.link;
        // A relative destination counts from the link's own folder: "../real" in sub leads to the
        // top folder. The link must keep this text unchanged.
        EXPECT_EQ(fs::read_symlink(name).string(), c.points) << c.link;
        EXPECT_EQ(dir.read(c.dest), "new") << c.link;
    }
}

TEST_F(ReplaceFile, AnAbsoluteLinkReplacesItsDestinationInAnotherFolder) {
    TempFolder other;
    other.write("real", "old");
    ASSERT_EQ(::chmod(other.full("real").c_str(), 0640), 0);
    fs::create_symlink(other.full("real"), tmp.full("link"));
    ASSERT_EQ(replace("link", "new"), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp.full("link"))));
    EXPECT_EQ(other.read("real"), "new");
    struct stat st;
    ASSERT_EQ(::stat(other.full("real").c_str(), &st), 0);
    // The bits come from the destination file, not from the link.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u); // nothing left beside the link
}

TEST_F(ReplaceFile, ALoopOfLinksIsAnErrorAndChangesNothing) {
    fs::create_symlink("b", tmp.full("a"));
    fs::create_symlink("a", tmp.full("b"));
    // a leads to b and b back to a, so no destination can be found and the system's own error code
    // is returned.
    EXPECT_EQ(replace("a", "new"), ELOOP);
    EXPECT_EQ(fs::read_symlink(tmp.full("a")).string(), "b");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(ReplaceFile, ANullTextIsRefusedAndTheOldFileStays) {
    tmp.write("f", "old");
    ConsoleCapture capture;
    std::string full = tmp.full("f");
    // The count of 5 does not matter: a null pointer is refused before the old file is touched.
    EXPECT_EQ(replacefile_write(full.c_str(), nullptr, 5), -1);
    EXPECT_EQ(replacefile_writetext(full.c_str(), nullptr, SYSFILE_TEXT_NATIVE), -1);
    EXPECT_EQ(tmp.read("f"), "old");
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(capture.posted(full + ": no text to write, the file is left as it was"));
    EXPECT_EQ(replacefile_write(full.c_str(), "", 0), 0); // an empty text is a text
    EXPECT_EQ(tmp.read("f"), "");
}

TEST_F(ReplaceFile, AFailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
    tmp.write("d/inside", "old");
    ConsoleCapture capture;
    // A file cannot be renamed over a folder, so the failure comes at the last step, after the
    // temporary file was written. The 21 in the message is the number of EISDIR.
    EXPECT_EQ(replace("d", "new"), EISDIR);
    EXPECT_EQ(tmp.read("d/inside"), "old");
    // The folder and the file inside it, with no temporary file besides.
    EXPECT_EQ(entries(), 2u);
    EXPECT_TRUE(capture.postedContaining("error 21 renaming file"));
    EXPECT_NE(replace("missing/f", "new"), 0);
    EXPECT_EQ(entries(), 2u);
}

TEST_F(ReplaceFile, AnAbandonedReplacementLeavesTheOldFile) {
    tmp.write("f", "old");
    ReplacingFile r;
    ASSERT_EQ(replacefile_begin(tmp.full("f").c_str(), &r), 0);
    t_ptr_size count = 3;
    // Goes to the temporary file; until the replacement is finished, f keeps its old text.
    ASSERT_EQ(sysfile_write(r.file, &count, "new"), 0);
    replacefile_abandon(&r);
    EXPECT_EQ(tmp.read("f"), "old");
    EXPECT_EQ(entries(), 1u);
    // The empty name shows that the record no longer holds a temporary file to remove.
    EXPECT_TRUE(r.temp.empty());
}

// The message buffer's savers, in text and in the old binary format, with every allocation of a
// save failing in turn.
TEST_F(ReplaceFile, MessageBufferSavesFailWholeWhenMemoryRunsOut) {
    char name[MAX_PATH_CHARS];
    t_pathid path = 0;
    ASSERT_EQ(path_frompathname((tmp.root() + "/").c_str(), &path, name), 0);
    Binbuf b("first 1 2.5 word; second $1 \"two words\"; third, fourth;");
    for (t_atom_long binary : {0, 1}) {
        ConsoleCapture quiet;
        // sweep runs the save repeatedly with one allocation failing each time, starting from the
        // given old text, and returns how many failures it caused.
        t_atom_long failures = allocation_faults::sweep(tmp.full("saved"), "old text;\r\n", [&] {
            return binbuf_write(b, "saved", path, binary);
        });
        // Without this check, a sweep in which no allocation failed would pass and prove nothing.
        EXPECT_GT(failures, 0) << binary;
    }
}

} // namespace
