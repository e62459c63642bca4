// path name tests: style and kind conversion, full names and ids, splitting, special folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/env_scope.h"
#include "runtime/platform/folders_internal.h"
#include "storage/paths/path_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_sysmem.h"

namespace {

// The tests pass names and folder ids to the path functions and compare exact strings, ids and
// return codes. Tables drive the checks that work on text alone, while tests that need real
// folders share a fixture that builds a temporary tree and starts the path system with its "app"
// folder as the application folder. Conversions go through conform(), which folds the return code
// and the output into one string, so a single comparison covers both. Environment and console
// scopes are held as locals, so their effect lasts for one test.
struct Conversion {
    const char *src;
    t_atom_long style;
    t_atom_long type;
    const char *expected; // null: refused with an empty output
};

// A refusal comes back as "refused:" followed by whatever the output holds, so an expected
// "refused:" demands both a nonzero return and an emptied buffer.
std::string conform(const std::string &src, t_atom_long style, t_atom_long type,
                    short *result = nullptr) {
    // The buffer starts filled so that a call which refuses without clearing it yields
    // "refused:junk" and fails the comparison.
    char out[MAX_PATH_CHARS] = "junk";
    short r = path_nameconform(src.c_str(), out, style, type);
    if (result) *result = r;
    return r == 0 ? std::string(out) : "refused:" + std::string(out);
}

TEST(PathNameConform, ChangesStyleKeepingTheKind) {
    // In these rows style 2 writes colons, 3 slashes and 4 backslashes, while 0, 1 and 77 also end
    // up with slashes. Type 0 keeps the kind of name, and so does the unknown type 9. A bare word
    // counts as a volume, so "foo" gains ":/". In backslash style an ordinary volume such as "srv"
    // takes the network form, as does "Tempfolder", but "C", "KVO", "Desktop" and "~" keep their
    // colon.
    const Conversion cases[] = {
        {"C:\\a\\b", 3, 0, "C:/a/b"},
        {"C:\\a\\b", 2, 0, "C:a:b"},
        {"C:\\a\\b", 4, 0, "C:\\a\\b"},
        {"C:a:b", 3, 0, "C:/a/b"},
        {"C:/a/b", 0, 0, "C:/a/b"},
        {"C:/a/b", 1, 0, "C:/a/b"},
        {"C:/a/b", 77, 0, "C:/a/b"},
        {"C:/a/b", 3, 9, "C:/a/b"},
        {"\\\\srv\\share\\x", 3, 0, "srv:/share/x"},
        {"\\\\srv\\share\\x", 4, 0, "\\\\srv\\share\\x"},
        {"\\\\srv\\share\\x", 2, 0, "srv:share:x"},
        {"srv:/share/x", 4, 0, "\\\\srv\\share\\x"},
        {"foo", 3, 0, "foo:/"},
        {"", 3, 0, ""},
        {"/x/y", 3, 0, "/x/y"},
        {"/x/y", 2, 0, "^:x:y"},
        {"/x/y", 4, 0, "\\x\\y"},
        {"^:x:y", 3, 0, "/x/y"},
        {"//x", 3, 0, "/x"},
        {"../x", 3, 0, "./../x"},
        {":a:b", 3, 0, "./a/b"},
        {"./a/b", 2, 0, ":a:b"},
        {".\\a\\b", 3, 0, "./a/b"},
        {"KVO:/a", 4, 0, "KVO:\\a"},
        {"Desktop:/a", 4, 0, "Desktop:\\a"},
        {"~:/a", 4, 0, "~:\\a"},
        {"Tempfolder:/a", 4, 0, "\\\\Tempfolder\\a"},
        {"kVO:/a", 2, 0, "kVO:a"},
    };
    for (const Conversion &c : cases)
        EXPECT_EQ(conform(c.src, c.style, c.type), c.expected)
            << c.src << " style " << c.style << " type " << c.type;
}

// Conforming is stable: a conformed name conforms to itself. Runs of separators are kept after
// the one or two that end a volume, except where a reader of the result would skip them (a
// one-character boot prefix, a colon-style or network volume); '..' alone is the parent folder
// (never a volume named '..'), and a network name needs a server.
TEST(PathNameConform, ConformsAConformedNameToItself) {
    const Conversion cases[] = {
        {"..", 2, 0, ":.."},
        {"..", 3, 0, "./.."},
        {"C://a", 3, 0, "C://a"},
        {"C:\\\\a", 3, 0, "C://a"},
        {"C://a", 4, 0, "C:\\\\a"},
        {"C://a", 2, 0, "C:a"},
        {"a::::b", 2, 0, "a:b"},
        {"a::::b", 3, 0, "a:///b"},
        {"a//b///c", 3, 0, "a:/b///c"},
        {"a/b//", 2, 0, "a:b::"},
        {"/x//y", 2, 0, "^:x::y"},
        {"///x", 3, 0, "/x"},
        {"///x", 4, 0, "\\x"},
        {"///x", 2, 0, "^::x"},
        {".//x", 3, 0, ".//x"},
        {"::x", 4, 0, ".\\\\x"},
        {"srv://x", 4, 0, "\\\\srv\\x"},
        {"\\\\srv\\\\x", 3, 0, "srv:/x"},
        {"KVO:///a", 3, 0, "KVO:///a"},
        {"/:/", 4, 3, "\\"},
        {"\\\\..\\Desktop\\x", 2, 0, nullptr},
        {"\\\\\\x", 3, 0, nullptr},
        {"\\\\srv\\x", 4, 3, nullptr}, // another drive: no boot form
    };
    for (const Conversion &c : cases) {
        std::string once = conform(c.src, c.style, c.type);
        EXPECT_EQ(once, c.expected ? c.expected : "refused:") << c.src << " style " << c.style;
        // A refused name leaves an empty output, so there is nothing to convert a second time.
        if (c.expected) {
            EXPECT_EQ(conform(once, c.style, c.type), once) << c.src;
        }
    }
}

TEST(PathNameConform, RefusesNamesOverTheLimitInsteadOfCuttingThem) {
    // The limit counts the terminating null: one slash plus MAX_PATH_CHARS - 2 letters is
    // MAX_PATH_CHARS - 1 characters, which fills the buffer exactly. One more letter must be
    // refused.
    std::string longest = "/" + std::string(MAX_PATH_CHARS - 2, 'a');
    EXPECT_EQ(conform(longest, 3, 0), longest);
    EXPECT_EQ(conform(longest + "a", 3, 0), "refused:");
    // This input fits, but as a bare word it is a volume and gains ":/". That makes MAX_PATH_CHARS
    // characters with no room for the null, so the check has to look at the result and not only at
    // the source.
    std::string grows = std::string(MAX_PATH_CHARS - 2, 'v');
    EXPECT_EQ(conform(grows, 3, 0), "refused:");
    char out[4] = "x";
    EXPECT_EQ(path_nameconform(nullptr, out, 3, 0), -1);
    EXPECT_EQ(path_nameconform("a", nullptr, 3, 0), -1);
}

// Member order matters here, since members are built from top to bottom: the tree exists before
// its folders, the folders before the path system starts on them, and the path system before the
// temporary folder is asked for. Destruction runs in reverse, so the path system leaves the tree
// before the tree is deleted.
class PathNamesInTree : public ::testing::Test {
  protected:
    TempTree tree;
    std::string app = tree.folder("app");
    std::string support = tree.folder("app/Orrelow");
    PathSystemScope paths{app};
    std::string temp = full_name(path_tempfolder());
};

TEST_F(PathNamesInTree, MakesNamesAbsolute) {
    EXPECT_EQ(conform("./x/y", 3, 1), app + "/x/y");
    EXPECT_EQ(conform(":x:y", 3, 5), app + "/x/y");
    // The expected text is itself converted because the temporary root is known only at run time.
    EXPECT_EQ(conform("./x", 4, 1), conform(app, 4, 0) + "\\x");
    // The parent step is kept in the result and not folded away.
    EXPECT_EQ(conform("../x", 3, 1), app + "/../x");
    EXPECT_EQ(conform("/x", 3, 1), "/x");
    EXPECT_EQ(conform("D:/other/x", 3, 1), "D:/other/x");
    // Letter case counts in the prefix: "KVO" and "kVO" lead to the support folder, while "Kvo" is
    // left alone like any other volume.
    EXPECT_EQ(conform("Kvo:/x", 3, 1), "Kvo:/x");
    EXPECT_EQ(conform("kVO:/help/a.txt", 3, 1), support + "/help/a.txt");
    EXPECT_EQ(conform("KVO:/help/a.txt", 3, 1), support + "/help/a.txt");
    EXPECT_EQ(conform("Tempfolder:/a.txt", 3, 1), temp + "/a.txt");
    EXPECT_EQ(conform("tempfolder:/a.txt", 3, 1), temp + "/a.txt");
    EXPECT_EQ(conform("Tempfolder:/", 3, 1), temp);
    EXPECT_EQ(conform("tempfolder:", 3, 1), temp);
}

TEST_F(PathNamesInTree, MakesNamesRelativeToTheApplicationFolder) {
    EXPECT_EQ(conform(app + "/sub/f", 3, 2), "./sub/f");
    EXPECT_EQ(conform(app + "/sub/f", 2, 2), ":sub:f");
    EXPECT_EQ(conform("./a", 3, 2), "./a");
    EXPECT_EQ(conform("D:/other/x", 3, 2), "refused:");
    // This name begins with the same characters as the application folder but lies beside it, so a
    // plain prefix match without a check for the following separator would wrongly accept it.
    EXPECT_EQ(conform(app + "x/f", 3, 2), "refused:");
    // Refused even though the support folder of this fixture lies inside the application folder.
    EXPECT_EQ(conform("KVO:/a", 3, 2), "refused:");
}

TEST_F(PathNamesInTree, MakesBootSupportAndSpecialNames) {
    EXPECT_EQ(conform("/x", 3, 3), "/x");
    EXPECT_EQ(conform("./a", 3, 3), app + "/a");
    EXPECT_EQ(conform("D:/x", 3, 3), "refused:");
    EXPECT_EQ(conform(support + "/a/b", 3, 4), "KVO:/a/b");
    EXPECT_EQ(conform(support + "/a/b", 4, 4), "KVO:\\a\\b");
    // A name that already has the wanted prefix keeps its own spelling, here "kVO" and not "KVO".
    EXPECT_EQ(conform("kVO:/a", 3, 4), "kVO:/a");
    // A run of separators after the folder stays where the form can hold it.
    EXPECT_EQ(conform(support + "//a", 3, 4), "KVO://a");
    // A colon-style reader skips extra separators after a volume, so "KVO::a" would read back as
    // "KVO:a" and lose one. The conversion refuses instead.
    EXPECT_EQ(conform(support + "//a", 2, 4), "refused:");
    EXPECT_EQ(conform("./a", 3, 4), "refused:");
    EXPECT_EQ(conform("/elsewhere/x", 3, 4), "refused:");
    EXPECT_EQ(conform(temp + "/a", 3, 8), "Tempfolder:/a");
    EXPECT_EQ(conform("tempfolder:/a", 3, 8), "tempfolder:/a");
    EXPECT_EQ(conform("KVO:/a", 3, 8), "refused:");
    EXPECT_EQ(conform("./a", 3, 8), "refused:");
}

TEST_F(PathNamesInTree, HomeAndDesktopComeFromTheUsersFolders) {
    std::string documents = tree.folder("docs");
    std::string desktop = tree.folder("desk");
    // The variables change after the fixture has started the path system, so the checks below also
    // show that these two folders are not fixed at startup.
    EnvScope docs("XDG_DOCUMENTS_DIR", documents);
    EnvScope desk("XDG_DESKTOP_DIR", desktop);
    EXPECT_EQ(full_name(path_documentsfolder()), documents);
    EXPECT_EQ(full_name(path_desktopfolder()), desktop);
    EXPECT_EQ(conform("~:/a", 3, 1), documents + "/a");
    EXPECT_EQ(conform("Desktop:/a", 3, 1), desktop + "/a");
    EXPECT_EQ(conform("desktop:/a", 3, 1), desktop + "/a");
    EXPECT_EQ(conform(documents + "/x", 3, 7), "~:/x");
    EXPECT_EQ(conform(desktop + "/x", 3, 6), "Desktop:/x");
    EXPECT_EQ(conform("~:/x", 3, 6), "refused:");
}

TEST_F(PathNamesInTree, MissingSpecialFoldersAreReportedAndNameNothing) {
    // path() only composes a name and creates nothing, so both variables point at folders that do
    // not exist.
    EnvScope desk("XDG_DESKTOP_DIR", tree.path("nodesk"));
    EnvScope docs("XDG_DOCUMENTS_DIR", tree.path("nodocs"));
    ConsoleCapture capture;
    EXPECT_EQ(path_desktopfolder(), 0);
    EXPECT_EQ(path_documentsfolder(), 0);
    EXPECT_NE(capture.debugOutput().find("Vek cannot find the Desktop directory!"),
              std::string::npos);
    EXPECT_NE(capture.debugOutput().find("Vek cannot find the My Documents directory!"),
              std::string::npos);
    // With no Desktop folder the prefix cannot be resolved, so the name is refused and not passed
    // through unchanged.
    EXPECT_EQ(conform("Desktop:/a", 3, 1), "refused:");
}

TEST(PathStyle, TheFirstSeparatorDecides) {
    struct Case {
        const char *name;
        t_atom_long style;
        char separator;
    };
    // A colon directly followed by a slash or backslash only ends the volume, so "a:/b" is slash
    // style. In "a:b/c" the colon stands alone and decides, despite the later slash. Without a
    // separator the style is -1 and the character is 0.
    const Case cases[] = {
        {"a:b", 2, ':'},   {"a:/b", 3, '/'},   {"a/b", 3, '/'},   {"abc", -1, 0},
        {"a\\b", 4, '\\'}, {"a:\\b", 4, '\\'}, {"a:b/c", 2, ':'}, {"", -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(path_getstyle(c.name), c.style) << c.name;
        EXPECT_EQ(path_getseparator(c.name), c.separator) << c.name;
    }
    EXPECT_EQ(path_getstyle(nullptr), -1);
}

TEST(PathStyle, RelativeNamesAndTheirKinds) {
    struct Case {
        const char *name;
        short relative;
        t_atom_long kind;
    };
    // "../a" does not count as relative here, although path_nameconform writes such a name with a
    // leading "./".
    const Case cases[] = {
        {":a", 1, 1}, {"./a", 1, 2}, {".\\a", 1, 2}, {"a", 0, -5}, {"../a", 0, -5}};
    for (const Case &c : cases) {
        // The start value -5 returns in the rows for names that are not relative, which proves
        // that the kind is left untouched for them.
        t_atom_long kind = -5;
        EXPECT_EQ(path_nameisrelative(c.name, &kind), c.relative) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST(PathSplit, CutsAtTheLastSeparator) {
    struct Case {
        const char *full;
        const char *folder;
        const char *name;
        t_atom_long length;
    };
    // The return value is normally the length of the last part, as in 2 for "bc". A closing
    // separator is dropped first, so "C:/a/b/" still gives "b". With no separator the whole text
    // goes to the folder, the name is empty and the length is that of the whole, 4 for "file".
    // "/a" keeps "/" as its folder, since an empty one would lose the root.
    const Case cases[] = {
        {"C:/a/b/", "C:/a", "b", 1},   {"file", "file", "", 4}, {"C:a:bc", "C:a", "bc", 2},
        {"C:\\a\\b", "C:\\a", "b", 1}, {"/a", "/", "a", 1},     {"", "", "", 0},
    };
    for (const Case &c : cases) {
        char folder[MAX_PATH_CHARS] = "junk";
        char name[MAX_PATH_CHARS] = "junk";
        EXPECT_EQ(path_splitnames(c.full, folder, name), c.length) << c.full;
        EXPECT_STREQ(folder, c.folder) << c.full;
        EXPECT_STREQ(name, c.name) << c.full;
    }
}

TEST_F(PathNamesInTree, FullNamesOfIdsAreOrdinaryPosixNames) {
    std::string file = tree.file("app/sub/a file.txt", "x");
    t_pathid sub = folder_id(tree.path("app/sub"));
    EXPECT_EQ(full_name(sub, "a file.txt"), file);
    EXPECT_EQ(full_name(sub), tree.path("app/sub"));
    // full_name gives an empty string when the lookup fails, as it does for a file that is not
    // there.
    EXPECT_EQ(full_name(sub, "missing.txt"), "");
    char out[MAX_PATH_CHARS];
    // The last argument chooses the check: with 0 the name is composed even though the file is
    // missing, with 1 the same call fails.
    ASSERT_EQ(path_topotentialname(sub, "missing.txt", out, 0), 0);
    EXPECT_EQ(std::string(out), tree.path("app/sub/missing.txt"));
    EXPECT_EQ(path_topotentialname(sub, "missing.txt", out, 1), -1);
    // Id 0 finds the file below the application folder, whereas 10 and -30000 belong to no folder
    // here and give nothing.
    EXPECT_EQ(full_name(0, "sub/a file.txt"), file);
    EXPECT_EQ(full_name(10, "a"), "");
    EXPECT_EQ(full_name(-30000, "a"), "");
}

TEST_F(PathNamesInTree, FullNamesGiveTheirFoldersIds) {
    std::string file = tree.file("app/sub/f.txt", "x");
    t_pathid sub = folder_id(tree.path("app/sub"));
    t_pathid path = 0;
    char name[MAX_PATH_CHARS] = "junk";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    EXPECT_EQ(path, sub);
    EXPECT_STREQ(name, "f.txt");
    // A closing slash marks the whole name as a folder, so the id is that of the folder itself and
    // the file name is empty.
    ASSERT_EQ(path_frompathname((tree.path("app/sub") + "/").c_str(), &path, name), 0);
    EXPECT_EQ(path, sub);
    EXPECT_STREQ(name, "");
    // The file does not exist yet, so the strict call fails and the potential one succeeds. Even
    // the latter needs an existing folder, which is why "nosub" fails below.
    EXPECT_EQ(path_frompathname(tree.path("app/sub/new.txt").c_str(), &path, name), -1);
    ASSERT_EQ(path_frompotentialpathname(tree.path("app/sub/new.txt").c_str(), &path, name), 0);
    EXPECT_EQ(path, sub);
    EXPECT_STREQ(name, "new.txt");
    EXPECT_EQ(path_frompotentialpathname(tree.path("app/nosub/new.txt").c_str(), &path, name), -1);
    ASSERT_EQ(path_frompathname("Tempfolder:/", &path, name), 0);
    EXPECT_EQ(path, path_tempfolder());
    EXPECT_STREQ(name, "");
    ASSERT_EQ(path_frompathname("./sub/f.txt", &path, name), 0);
    EXPECT_EQ(path, sub);
}

TEST_F(PathNamesInTree, UnicodeNamesRoundTrip) {
    tree.file("app/sub/\xc3\xa9t\xc3\xa9.txt", "x");
    t_pathid sub = folder_id(tree.path("app/sub"));
    unsigned short *wide = nullptr;
    t_atom_long length = 0;
    ASSERT_EQ(path_topotentialunicodename(sub, "\xc3\xa9t\xc3\xa9.txt", &wide, &length), 0);
    // The length counts 16-bit units, not bytes: "\xc3\xa9t\xc3\xa9.txt" is 9 bytes in UTF-8 but 7
    // units. The folder part can be counted in bytes as long as it is plain ASCII.
    EXPECT_EQ(length, static_cast<t_atom_long>(tree.path("app/sub/").size() + 7));
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_fromunicodepathname(wide, &path, name, 1), 0);
    EXPECT_EQ(path, sub);
    EXPECT_STREQ(name, "\xc3\xa9t\xc3\xa9.txt");
    // The wide name is allocated by the call and belongs to the caller, who must release it with
    // sysmem_freeptr.
    sysmem_freeptr(wide);
    EXPECT_EQ(path_topotentialunicodename(sub, "missing", &wide, &length), -1);
}

TEST_F(PathNamesInTree, ResolvesNamesAgainstAFolder) {
    tree.file("app/sub/deep/f.txt", "x");
    t_pathid sub = folder_id(tree.path("app/sub"));
    t_pathid out = 0;
    // The name is rewritten in place to what remains after the folder part, so it has to be a
    // writable array and not a literal.
    char name[MAX_PATH_CHARS] = "deep/f.txt";
    ASSERT_EQ(path_resolvefile(name, sub, &out), 0);
    EXPECT_EQ(out, folder_id(tree.path("app/sub/deep")));
    EXPECT_STREQ(name, "f.txt");
    char folder[MAX_PATH_CHARS] = "deep";
    ASSERT_EQ(path_resolvefile(folder, sub, &out), 0);
    EXPECT_EQ(out, folder_id(tree.path("app/sub/deep")));
    EXPECT_STREQ(folder, "");
    // A leading "./" starts from the application folder and not from the folder passed in, below
    // which there is no "sub/deep".
    char relative[MAX_PATH_CHARS] = "./sub/deep/f.txt";
    ASSERT_EQ(path_resolvefile(relative, folder_id(tree.path("app/sub/deep")), &out), 0);
    EXPECT_STREQ(relative, "f.txt");
    char missing[MAX_PATH_CHARS] = "nope.txt";
    EXPECT_EQ(path_resolvefile(missing, sub, &out), -1);
    // A failed lookup leaves the caller's name as it was.
    EXPECT_STREQ(missing, "nope.txt");
}

TEST_F(PathNamesInTree, NamesAndParentsOfFolders) {
    tree.folder("app/a/b");
    t_pathid b = folder_id(tree.path("app/a/b"));
    char name[MAX_PATH_CHARS];
    t_pathid parent = 0;
    ASSERT_EQ(path_getname(b, name, &parent), 0);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(parent, folder_id(tree.path("app/a")));
    // The root has no parent and no last part, so asking for them fails.
    EXPECT_EQ(path_getname(folder_id("/"), name, &parent), -1);
    t_pathid found = 0;
    ASSERT_EQ(path_getpath(folder_id(tree.path("app/a")), "b", &found), 0);
    EXPECT_EQ(found, b);
    EXPECT_EQ(path_getpath(b, "none", &found), -1);
}

TEST(PathNameFromSpec, CopiesTheLengthPrefixedName) {
    // The first byte is the length, so 'd' lies beyond the name and must not be copied. The source
    // has no terminator. The old "junk" would show up as "abck" if the function did not write one.
    const unsigned char spec[] = {3, 'a', 'b', 'c', 'd'};
    char name[256] = "junk";
    path_namefromspec(spec, name);
    EXPECT_STREQ(name, "abc");
}

TEST(PathRetired, PostThatTheyAreNoLongerSupported) {
    ConsoleCapture capture;
    file_getfsspec_from_elaboratedname("x", nullptr);
    file_getelaboratedname_from_fsspec(nullptr, nullptr);
    auto lines = capture.lines();
    // This must be an assertion that stops the test, because the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 3);
    EXPECT_EQ(lines[0].text, "file_getfsspec_from_elaboratedname: no longer supported");
    EXPECT_EQ(lines[1].text, "file_getelaboratedname_from_fsspec: no longer supported");
}

TEST(PlatformFolders, FollowTheXdgVariablesAndTheHomeFolder) {
    // The closing slash must be cut, or the folders built from it below would contain a double
    // slash.
    EnvScope home("HOME", "/home/someone/");
    // A relative value is passed over in favour of the "Documents" folder under home.
    EnvScope docs("XDG_DOCUMENTS_DIR", "relative/is/ignored");
    EnvScope desk("XDG_DESKTOP_DIR", nullptr);
    EnvScope config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform_folders::home(), "/home/someone");
    EXPECT_EQ(platform_folders::documents(), "/home/someone/Documents");
    EXPECT_EQ(platform_folders::desktop(), "/home/someone/Desktop");
    EXPECT_EQ(platform_folders::config(), "/cfg");
    EXPECT_EQ(platform_folders::data(), "/home/someone/.local/share");
    EXPECT_FALSE(platform_folders::program_file().empty());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the program file lies under the program folder.
    EXPECT_EQ(platform_folders::program_file().rfind(platform_folders::program_folder() + "/", 0),
              0u);
}

} // namespace
