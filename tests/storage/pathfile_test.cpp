// path file tests: opening and creating by path id, file information and dates, copying,
// moving and deleting, temporary copies, the old-format commit and folder enumeration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "runtime/platform/files_internal.h"
#include "tests/doubles/storage_hooks.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/pathfile_internal.h"
#include "tests/storage/pathfile_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace fs = std::filesystem;

namespace {

constexpr t_fourcc kText = VEK_FOURCC('T', 'E', 'X', 'T');
constexpr t_fourcc kFolder = VEK_FOURCC('f', 'o', 'l', 'd');
constexpr t_fourcc kBinaryPatcher = VEK_FOURCC('v', 'e', 'k', 'b');

// Gives each test a folder of its own through dir, while the path table and file types are set up
// once for the whole suite.
class PathfileTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        path_init();
        fileformat_init();
    }
    // Reads the whole file through an open handle, wherever its position was, and leaves the
    // position at the end.
    std::string content(t_filehandle *fh) {
        t_ptr_size length = 0;
        sysfile_geteof(fh, &length);
        std::string bytes(length, '\0');
        // Reading starts at the current position, which a freshly opened or written file need not
        // have at its start.
        sysfile_setpos(fh, SYSFILE_POS_START, 0);
        sysfile_read(fh, &length, bytes.data());
        // sysfile_read writes back how many bytes it got, so a short read does not leave zeros at
        // the end of the result.
        bytes.resize(length);
        return bytes;
    }
    PathFolder dir;
};

TEST_F(PathfileTest, CreateKeepsAnExistingFilesContent) {
    dir.write("a.txt", "hello");
    t_filehandle *fh = nullptr;
    ASSERT_EQ(path_createsysfile("a.txt", dir.id(), kText, &fh), 0);
    EXPECT_EQ(content(fh), "hello");
    // Creating does not empty a file that exists, so a caller who writes less than before has to
    // cut the file itself: "hello" cut to 2 bytes leaves "he".
    sysfile_seteof(fh, 2);
    sysfile_close(fh);
    EXPECT_EQ(dir.read("a.txt"), "he");
    ASSERT_EQ(path_createsysfile("new.txt", dir.id(), kText, &fh), 0);
    sysfile_close(fh);
    EXPECT_TRUE(dir.exists("new.txt"));
}

TEST_F(PathfileTest, CreateHonoursAFullNameInTheDefaultPath) {
    t_filehandle *fh = nullptr;
    ASSERT_EQ(path_createsysfile(dir.full("full.txt").c_str(), 0, kText, &fh), 0);
    sysfile_close(fh);
    EXPECT_TRUE(dir.exists("full.txt"));
    // Missing folders on the way are not made; the call fails and sets the handle to null.
    EXPECT_NE(path_createsysfile(dir.full("nofolder/x.txt").c_str(), 0, kText, &fh), 0);
    EXPECT_EQ(fh, nullptr);
}

TEST_F(PathfileTest, OpenNeedsAnExistingFile) {
    // Starts as a nonsense pointer, so the null seen below must have been written by the failed
    // open.
    t_filehandle *fh = reinterpret_cast<t_filehandle *>(&fh);
    EXPECT_NE(path_opensysfile("missing.txt", dir.id(), &fh, PATH_READ_PERM), 0);
    EXPECT_EQ(fh, nullptr);
    dir.write("sub/x", "x");
    // The file written above makes sub a folder, and a folder cannot be opened as a file.
    EXPECT_NE(path_opensysfile("sub", dir.id(), &fh, PATH_READ_PERM), 0);
    EXPECT_EQ(path_opensysfile(std::string(3000, 'a').c_str(), dir.id(), &fh, 1), -1);
    dir.write("w.txt", "old");
    ASSERT_EQ(path_opensysfile("w.txt", dir.id(), &fh, PATH_WRITE_PERM), 0);
    t_ptr_size count = 3;
    EXPECT_EQ(sysfile_write(fh, &count, "new"), 0);
    // Writing begins at the start of the file. Old and new content are both 3 bytes long, so this
    // does not tell whether a longer file would keep its tail.
    sysfile_close(fh);
    EXPECT_EQ(dir.read("w.txt"), "new");
}

// A named pipe with no writer would hold an open for reading, and one with no reader an open for
// writing, until the other end came: neither is opened, and the type of such an entry is asked
// without waiting either.
TEST_F(PathfileTest, ANamedPipeIsNeitherOpenedNorCreatedOver) {
    ASSERT_EQ(mkfifo(dir.full("pipe").c_str(), 0600), 0);
    t_filehandle *fh = nullptr;
    EXPECT_NE(path_opensysfile("pipe", dir.id(), &fh, PATH_READ_PERM), 0);
    EXPECT_EQ(fh, nullptr);
    EXPECT_NE(path_createsysfile("pipe", dir.id(), kText, &fh), 0);
    EXPECT_EQ(fh, nullptr);
    t_fourcc type = 0;
    // The main point is that the call returns at all; an open that waits for the other end would
    // hang here.
    EXPECT_EQ(fileformat_sniff("pipe", dir.id(), &type, nullptr, 0), 0);
}

// The calls that take a folder's path id also take that of an open collective and then work on its
// entries. Folder ids are negative and these are positive, which tells the two apart.
TEST_F(PathfileTest, CollectiveIdOpensTheEntry) {
    dir.id("colls");
    TestCollective coll(dir.full("colls"), "c.vkf", {{"inside.txt", kText, "inside"}});
    const t_pathid vol = coll.vol();
    ASSERT_GT(vol, 0);
    t_filehandle *fh = nullptr;
    EXPECT_EQ(path_opensysfile("inside.txt", vol, &fh, PATH_READ_PERM), 0);
    ASSERT_NE(fh, nullptr);
    sysfile_close(fh);
    EXPECT_EQ(path_opensysfile("absent.txt", vol, &fh, PATH_READ_PERM), -1);
    EXPECT_EQ(fh, nullptr);
    t_fileinfo info = {};
    EXPECT_EQ(path_fileinfo("inside.txt", vol, &info), 0);
    EXPECT_EQ(info.type, kText);
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_getfiletype("inside.txt", vol, &type), 0);
    EXPECT_EQ(type, kText);
}

TEST_F(PathfileTest, FolderEnumerationSortsByLowerCasedName) {
    for (const char *name : {"b.txt", "A.txt", ".DS_Store", ".hidden", "c.unknown"})
        dir.write(name, "x");
    dir.id("Sub");
    t_folderiter *it = path_openfolder(dir.id());
    ASSERT_NE(it, nullptr);
    // .DS_Store is left out while .hidden counts: three visible files, one hidden file and the
    // folder Sub make 5.
    EXPECT_EQ(it->f_count, 5);
    EXPECT_EQ(it->f_foldercount, 1);
    std::vector<std::pair<std::string, t_fourcc>> seen;
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(it, &type, name, 0))
        seen.emplace_back(name, type);
    // Asking again after the end must give 0 again and not start over.
    EXPECT_EQ(path_foldernextfile(it, &type, name, 0), 0);
    path_closefolder(it);
    // In plain byte order Sub would come before b.txt; by lower-cased name it is last. The types
    // come from the names alone, so c.unknown has 0.
    const std::vector<std::pair<std::string, t_fourcc>> expected = {
        {".hidden", 0}, {"A.txt", kText}, {"b.txt", kText}, {"c.unknown", 0}, {"Sub", kFolder}};
    EXPECT_EQ(seen, expected);

    it = path_openfolder(dir.id());
    // Stops on c.unknown with type as that entry set it. With PATH_SNIFF its content is looked at,
    // so what was 0 above is now text.
    while (path_foldernextfile(it, &type, name, PATH_SNIFF) && std::string(name) != "c.unknown") {
    }
    EXPECT_EQ(type, kText);
    path_closefolder(it);
    // A collective has no folder on disk to list, so its id gives null.
    EXPECT_EQ(path_openfolder(kXpcollFirstVolume), nullptr);
}

TEST_F(PathfileTest, FileInformation) {
    dir.write("x.unknown", "text");
    // The length is given because the content has zero bytes in it; as a plain C string it would
    // end after the first byte.
    dir.write("p.pat", std::string("\x02\x00\x00\x00\x70", 5));
    dir.id("folder");
    struct Case {
        const char *name;
        short sniff;
        short result;
        t_fourcc type;
        t_atom_long flags;
    };
    // The columns are name, sniff, result, type and flags. An unknown suffix is no error, only
    // type 0, and sniffing then finds the type from the content. Flag 2 marks a folder.
    const Case cases[] = {
        {"x.unknown", 0, 0, 0, 0},    {"x.unknown", 1, 0, kText, 0},
        {"folder", 0, 0, kFolder, 2}, {"p.pat", 1, 0, kBinaryPatcher, 0},
        {"missing.txt", 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        t_fileinfo info = {};
        EXPECT_EQ(path_extendedfileinfo(c.name, dir.id(), &info, nullptr, 0, c.sniff), c.result)
            << c.name;
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
        EXPECT_EQ(info.creator, 0) << c.name;
    }
    t_fourcc type = 0;
    EXPECT_EQ(path_patcherfiletype(dir.id(), "p.pat", &type), 0);
    EXPECT_EQ(type, kBinaryPatcher);
    EXPECT_EQ(path_isfolder(dir.id(), "folder"), 1);
    EXPECT_EQ(path_isfolder(dir.id(), "p.pat"), 0);
}

TEST_F(PathfileTest, FileSizes) {
    dir.write("small", "12345");
    // Starts at a value that no answer has, so a size left unwritten would be noticed.
    t_atom_ulong size = 7;
    EXPECT_EQ(path_getfilesize("small", dir.id(), &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(path_getfilesize("missing", dir.id(), &size), -1);
    EXPECT_EQ(size, 0u);
    dir.write("huge", "");
    // 5 << 30 is 5368709120, above the 32-bit limit of 4294967295, so the call fails and gives the
    // largest 32-bit value. A caller thus has to check the result to tell it from a real size.
    fs::resize_file(dir.full("huge"), 5ull << 30);
    EXPECT_EQ(path_getfilesize("huge", dir.id(), &size), -1);
    EXPECT_EQ(size, 0xFFFFFFFFu);
}

// The scan's one look gives what the two single asks give, for a file, a folder, a size past
// 4 GB and a name that names nothing (-1 there, both 0).
TEST_F(PathfileTest, DateAndSizeInOneLookMatchTheSingleAsks) {
    dir.write("small", "12345");
    dir.write("huge", "");
    fs::resize_file(dir.full("huge"), 5ull << 30);
    fs::create_directory(dir.full("folder"));
    ASSERT_EQ(path_setfilemoddate("small", dir.id(), 3786912000u), 0);
    const char *names[] = {"small", "huge", "folder", "missing"};
    for (const char *name : names) {
        // The two pairs start with different values, so a call that forgot to write its outputs
        // could not pass by chance, which matters for the missing name.
        t_atom_ulong date = 7, size = 7, onedate = 9, onesize = 9;
        short dated = path_getfilemoddate(name, dir.id(), &date);
        path_getfilesize(name, dir.id(), &size);
        EXPECT_EQ(path_getfiledatesize(name, dir.id(), &onedate, &onesize), dated) << name;
        EXPECT_EQ(onedate, date) << name;
        EXPECT_EQ(onesize, size) << name;
    }
}

TEST_F(PathfileTest, DatesCountSecondsFrom1904) {
    dir.write("d.txt", "x");
    const t_atom_ulong date = 3786912000u; // 2024-01-01 00:00:00 UTC
    EXPECT_EQ(path_setfilemoddate("d.txt", dir.id(), date), 0);
    t_atom_ulong got = 0;
    EXPECT_EQ(path_getfilemoddate("d.txt", dir.id(), &got), 0);
    EXPECT_EQ(got, date);
    platform_files::Info info;
    ASSERT_EQ(platform_files::stat(dir.full("d.txt").c_str(), &info), 0);
    // 1904 lies 2082844800 seconds before 1970, and 3786912000 - 2082844800 = 1704067200, the same
    // moment counted from 1970.
    EXPECT_EQ(info.modified.seconds, 1704067200);
    EXPECT_EQ(path_getfilecreationdate("d.txt", dir.id(), &got), 0);
    // The exact value is up to the system, so it is only checked to be there.
    EXPECT_GT(got, 0u);
    EXPECT_EQ(path_getmoddate(dir.id(), &got), 0);
    EXPECT_GT(got, 0u);
    EXPECT_EQ(path_getfilemoddate("missing", dir.id(), &got), -1);
    EXPECT_EQ(got, 0u);
}

TEST_F(PathfileTest, CopyMoveRenameDelete) {
    dir.write("a.txt", "alpha");
    dir.write("b.txt", "beta");
    t_pathid other = dir.id("other");
    EXPECT_EQ(path_copyfile(dir.id(), "a.txt", other, "b.txt"), 0);
    // The old content is longer than the new one, so a copy that did not cut the target would
    // leave the old tail behind "alpha".
    dir.write("other/long.txt", "a much longer old content");
    EXPECT_EQ(path_copyfile(dir.id(), "a.txt", other, "long.txt"), 0);
    EXPECT_EQ(dir.read("other/long.txt"), "alpha");
    // Renaming, unlike copying, refuses a name that is taken and leaves both files as they were.
    EXPECT_EQ(path_renamefile("a.txt", dir.id(), "b.txt"), -1);
    EXPECT_EQ(dir.read("b.txt"), "beta");
    EXPECT_EQ(path_renamefile("a.txt", dir.id(), "c.txt"), 0);
    EXPECT_EQ(dir.read("c.txt"), "alpha");
    // The new name comes before the old one: c.txt goes from the test folder to other as
    // moved.txt.
    EXPECT_EQ(path_movefile(dir.id(), "moved.txt", "c.txt", other), 0);
    EXPECT_EQ(dir.read("other/moved.txt"), "alpha");
    EXPECT_FALSE(dir.exists("c.txt"));
    // A move within one folder is a rename, and like it fails because b.txt is already there.
    EXPECT_EQ(path_movefile(other, "b.txt", "moved.txt", other), -1);
    EXPECT_EQ(path_deletefile("moved.txt", other), 0);
    EXPECT_EQ(path_deletefile("moved.txt", other), -1);
}

TEST_F(PathfileTest, CreateFolderReusesAnExistingOne) {
    t_pathid made = 0, again = 0;
    EXPECT_EQ(path_createfolder(dir.id(), "new", &made), 0);
    EXPECT_NE(made, 0);
    EXPECT_EQ(path_createfolder(dir.id(), "new", &again), 0);
    EXPECT_EQ(again, made);
    dir.write("file", "x");
    // A plain file with that name is in the way. The id is set to 0, so the one from the earlier
    // call does not linger.
    EXPECT_EQ(path_createfolder(dir.id(), "file", &again), -1);
    EXPECT_EQ(again, 0);
}

TEST_F(PathfileTest, CopyFolderReplacesTheTargetEntirely) {
    dir.write("src/a.txt", "a");
    dir.write("src/sub/b.txt", "b");
    dir.write("dst/copy/old.txt", "old");
    t_pathid made = 0;
    // The fourth argument, 1 here, asks for subfolders as well; with 0 below only the files
    // directly in src are copied.
    EXPECT_EQ(path_copyfolder(dir.id("src"), dir.id("dst"), "copy", 1, &made), 0);
    EXPECT_EQ(made, dir.id("dst/copy"));
    EXPECT_EQ(dir.read("dst/copy/a.txt"), "a");
    EXPECT_EQ(dir.read("dst/copy/sub/b.txt"), "b");
    // The target is replaced and not merged, so a file that was only in the old target is gone.
    EXPECT_FALSE(dir.exists("dst/copy/old.txt"));
    EXPECT_EQ(path_copyfolder(dir.id("src"), dir.id("dst"), "flat", 0, &made), 0);
    EXPECT_TRUE(dir.exists("dst/flat/a.txt"));
    EXPECT_FALSE(dir.exists("dst/flat/sub"));
}

TEST_F(PathfileTest, CopyFolderIntoItselfEnds) {
    dir.write("src/a.txt", "a");
    t_pathid made = 0;
    EXPECT_EQ(path_copyfolder(dir.id("src"), dir.id("src"), "inner", 1, &made), 0);
    EXPECT_EQ(dir.read("src/inner/a.txt"), "a");
    // The target lies inside the source, so a copy that took it in as one more subfolder would
    // never end; it is left out.
    EXPECT_FALSE(dir.exists("src/inner/inner"));
    // Source and target are the same folder. As a copy replaces its target, going ahead would
    // first remove what is to be copied, so it is refused and a.txt is still there below.
    EXPECT_EQ(path_copyfolder(dir.id("src/inner"), dir.id("src"), "inner", 1, &made), -1);
    EXPECT_EQ(path_copyfolder(dir.id("src"), dir.id(), "", 1, &made), -1);
    EXPECT_EQ(dir.read("src/inner/a.txt"), "a");
}

TEST_F(PathfileTest, CopyFolderDoesNotFollowLinksToFolders) {
    dir.write("src/a.txt", "a");
    dir.write("src/sub/b.txt", "b");
    // The link points back to a folder above it, so following it would copy src into itself
    // without end.
    fs::create_directory_symlink(dir.full("src"), dir.full("src/sub/up"));
    t_pathid made = 0;
    EXPECT_EQ(path_copyfolder(dir.id("src"), dir.id(), "copy", 1, &made), 0);
    EXPECT_EQ(dir.read("copy/sub/b.txt"), "b");
    EXPECT_FALSE(dir.exists("copy/sub/up"));
}

TEST_F(PathfileTest, DeleteFolderNeverFollowsLinksOutOfTheTree) {
    dir.write("keep/precious.txt", "p");
    dir.write("doomed/sub/x.txt", "x");
    // The link leads out of the tree to be deleted. The link itself has to go with doomed, but the
    // folder it points to must keep its file.
    fs::create_directory_symlink(dir.full("keep"), dir.full("doomed/link"));
    EXPECT_EQ(path_deletefolder(dir.id(), "doomed"), 0);
    EXPECT_FALSE(dir.exists("doomed"));
    EXPECT_EQ(dir.read("keep/precious.txt"), "p");
    // The folder is already gone, and deleting nothing counts as a failure.
    EXPECT_EQ(path_deletefolder(dir.id(), "doomed"), -1);
    EXPECT_EQ(path_deletefolder(dir.id(), std::string(2048, 'n').c_str()), -1);
    EXPECT_EQ(path_deletefolder(dir.id("gone"), ""), 0);
    EXPECT_FALSE(dir.exists("gone"));
}

TEST_F(PathfileTest, TemporaryCopiesAreUniqueAndDeletedAtShutdown) {
    dir.write("a.b.txt", "temporary");
    t_pathid temp = 0;
    char first[256], second[256];
    ASSERT_EQ(path_copytotempfile(dir.id(), "a.b.txt", &temp, first), 0);
    ASSERT_EQ(path_copytotempfile(dir.id(), "a.b.txt", &temp, second), 0);
    EXPECT_EQ(temp, path_tempfolder());
    // The name is u, nine digits and the last suffix of the original, so "a.b.txt" keeps .txt and
    // loses ".b". The kept suffix lets the copy be recognised by type.
    EXPECT_TRUE(std::regex_match(first, std::regex("u[0-9]{9}\\.txt")));
    EXPECT_STRNE(first, second);
    char full[MAX_PATH_CHARS];
    // The full names are worked out before the cleanup, while the files exist, and checked after
    // it.
    ASSERT_EQ(path_topathname(temp, first, full), 0);
    std::string firstname = full;
    ASSERT_EQ(path_topathname(temp, second, full), 0);
    std::string secondname = full;
    std::ifstream in(firstname, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "temporary");
    // Deletes the copies made so far, which shows that they are remembered when they are made.
    path_copytotempfile_cleanup();
    EXPECT_FALSE(fs::exists(firstname));
    EXPECT_FALSE(fs::exists(secondname));
    temp = 0;
    EXPECT_EQ(path_copytotempfile(dir.id(), "missing.txt", &temp, first), -1);
    // The folder is filled in even on failure, so a caller must go by the result and not by temp.
    EXPECT_EQ(temp, path_tempfolder());
    EXPECT_STREQ(first, "");
}

TEST_F(PathfileTest, ReplaceFileCopiesTheTemporaryContentOverTheTarget) {
    dir.write("patch.pat61", "new content");
    dir.write("patch.pat", "old and longer content");
    // The names are kept between the two calls, so path_replacefile takes only the type and has to
    // follow this call.
    path_replacefile_setnames("patch.pat61", "patch.pat", dir.id());
    EXPECT_EQ(path_replacefile(kBinaryPatcher), 0);
    EXPECT_EQ(dir.read("patch.pat"), "new content");
    // The same temporary file is used again, which works because its content is copied and it is
    // not moved away. The target may also be one that does not exist yet.
    path_replacefile_setnames("patch.pat61", "fresh.pat", dir.id());
    EXPECT_EQ(path_replacefile(kBinaryPatcher), 0);
    EXPECT_EQ(dir.read("fresh.pat"), "new content");

    ConsoleCapture capture;
    path_replacefile_setnames("gone.pat61", "patch.pat", dir.id());
    EXPECT_NE(path_replacefile(kBinaryPatcher), 0);
    // The line names the file the step failed on: the temporary one when it cannot be read, and
    // the target, in the second case below, when it cannot be made.
    EXPECT_TRUE(capture.postedContaining("gone.pat61: error "));
    EXPECT_TRUE(capture.postedContaining(" renaming file"));
    path_replacefile_setnames("patch.pat61", "nofolder/x.pat", dir.id());
    EXPECT_NE(path_replacefile(kBinaryPatcher), 0);
    EXPECT_TRUE(capture.postedContaining("nofolder/x.pat: error "));
    EXPECT_TRUE(capture.postedContaining(" creating file"));
}

// The calls remain for their callers but always fail here, the last one even before it would need
// its two null arguments.
TEST_F(PathfileTest, ResourceForksDoNotExist) {
    t_filehandle *fh = nullptr;
    EXPECT_EQ(path_openressysfile("x", dir.id(), &fh, 1), -1);
    EXPECT_EQ(path_createressysfile("x", dir.id(), kText, &fh), -1);
    EXPECT_EQ(path_openresfile("x", dir.id()), -1);
    EXPECT_EQ(path_createresfile("x", dir.id(), kText), -1);
    EXPECT_EQ(path_infoforopensysfile(nullptr, nullptr), -1);
}

} // namespace
