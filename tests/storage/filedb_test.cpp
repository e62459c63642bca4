// file database tests: the engine plug-in, the schema, updates, validity and orphans, the old
// database's replacement, folder rules and the statement limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/storage/filedb_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// The tables as SQLite keeps their statements (without "IF NOT EXISTS").
const std::pair<const char *, const char *> kTableTexts[] = {
    {"environment",
     "CREATE TABLE environment (\t\t\t\t\tid\t\t\t\t\tINTEGER PRIMARY KEY NOT "
     "NULL,\t\t\t\t\tkey\t\t\t\t\tVARCHAR(256),\t\t\t\t\tvalue\t\t\t\tTEXT\t\t\t\t\t)"},
    {"paths", "CREATE TABLE paths (\t\t\t\t\tpath_id\t\t\t\tINTEGER PRIMARY KEY NOT "
              "NULL,\t\t\t\t\tpathname\t\t\tVARCHAR(256),\t\t\t\t\tfullpath\t\t\tVARCHAR(512),"
              "\t\t\t\t\tdate_modified\t\tVARCHAR(256)\t\t\t\t\t)"},
    {"files", "CREATE TABLE files (\t\t\t\t\tfile_id\t\t\t\tINTEGER PRIMARY KEY NOT "
              "NULL,\t\t\t\t\tpath_id_ext\t\t\tINTEGER,\t\t\t\t\ttype_id_ext\t\t\tINTEGER,"
              "\t\t\t\t\tfilename\t\t\tVARCHAR(256),\t\t\t\t\tdate_created\t\tVARCHAR(256), "
              "\t\t\t\t\tdate_modified\t\tVARCHAR(256),\t\t\t\t\tsize\t\t\t\tINTEGER,"
              "\t\t\t\t\tvalidity\t\t\tINTEGER\t\t\t\t\t)"},
    {"objects",
     "CREATE TABLE objects (\t\t\t\t\tobject_id\t\t\tINTEGER PRIMARY KEY NOT "
     "NULL,\t\t\t\t\tfile_id_ext\t\t\tINTEGER,\t\t\t\t\tname\t\t\t\tVARCHAR(256),\t\t\t\t\trole_id_"
     "ext\t\t\tINTEGER,\t\t\t\t\ttyped_usage_count\tINTEGER,\t\t\t\t\tflags\t\t\t\tINTEGER,"
     "\t\t\t\t\ttags\t\t\t\tTEXT,\t\t\t\t\tdescription\t\t\tTEXT\t\t\t\t\t)"},
    {"metadata", "CREATE TABLE metadata (\t\t\t\t\tmetadata_id\t\t\tINTEGER PRIMARY KEY NOT "
                 "NULL,\t\t\t\t\tobject_id_ext\t\tINTEGER,\t\t\t\t\tclass\t\t\t\tVARCHAR(256),"
                 "\t\t\t\t\tdata\t\t\t\tTEXT,\t\t\t\t\tobject_name\t\t\tVARCHAR(256),"
                 "\t\t\t\t\tobject_role_id_ext\tINTEGER\t\t\t\t\t)"},
    {"types", "CREATE TABLE types (\t\t\t\t\ttype_id\t\t\tINTEGER PRIMARY KEY NOT "
              "NULL,\t\t\t\t\tfcc\t\t\t\tCHAR(4),\t\t\t\t\tsuffix\t\t\tVARCHAR(64),"
              "\t\t\t\t\tdescription\t\tVARCHAR(256))"},
    {"roles", "CREATE TABLE roles (\t\t\t\t\trole_id\t\t\tINTEGER PRIMARY KEY NOT "
              "NULL,\t\t\t\t\trolename\t\tVARCHAR(256),\t\t\t\t\tshow_suffix\t\tINTEGER)"},
    {"docs", "CREATE TABLE docs (\t\t\t\t\tdoc_id\t\t\tINTEGER PRIMARY KEY NOT "
             "NULL,\t\t\t\t\tobject_id_ext\tINTEGER,\t\t\t\t\tdoc_title\t\tVARCHAR(256),"
             "\t\t\t\t\tdoc_type\t\tVARCHAR(256),\t\t\t\t\tdoc_content\t\tINTEGER)"},
};

// Each test gets its own temporary tree. The FileDbScope member drops the file database's state
// before SetUp and again after the test body. SetUp loads the engine plug-in and lays out files
// but does not start the database, so a test can still add files or folder rules that the first
// indexing must see, or leave the database off altogether.
class FileDbTest : public ::testing::Test {
  protected:
    FileDbScope db;

    void SetUp() override {
        ASSERT_TRUE(sqlite_plugin_load());
        // The first two files must be indexed, one as plain text and one as a patcher. The other
        // two must be skipped, one for its own dot and one only for the dot of the folder it lies
        // in.
        db.tree.file("app/lib/one.txt", "1");
        db.tree.file("app/lib/two.vekpat", "{}");
        db.tree.file("app/lib/.hidden.txt", "h");
        db.tree.file("app/.dot/inside.txt", "d");
    }

    // Moves a folder's date a minute on, as an added or removed file does.
    void touch(const std::string &relative) {
        // Call this after the file was added or removed, because that change sets the folder's
        // date itself and would overwrite an earlier touch. A whole minute outweighs any coarse
        // rounding of dates, while the tests themselves finish within moments.
        auto name = db.tree.path(relative);
        std::filesystem::last_write_time(name, std::filesystem::last_write_time(name) +
                                                   std::chrono::minutes(1));
    }
};

// This test talks to the plug-in object directly and never starts the file database, so a failure
// here lies in the engine and not in the indexing above it.
TEST_F(FileDbTest, TheEngineRunsBoundStatementsAndHandsOutResults) {
    t_atom av[2];
    atom_setsym(av, gensym("@db"));
    atom_setsym(av + 1, gensym("mem"));
    auto engine =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("sqlite"), 2, av));
    ASSERT_NE(engine, nullptr);
    t_object *result = nullptr;
    EXPECT_EQ(
        object_method(engine, gensym("execstring"), "CREATE TABLE t (a TEXT, b INTEGER)", &result),
        nullptr);
    ASSERT_NE(result, nullptr); // a statement without rows still gives an empty result
    EXPECT_EQ(sqlresult_numrecords(result), 0);
    // A result handed out belongs to the caller, who frees it before the same pointer takes the
    // next one.
    object_free(result);
    // The text holds both kinds of quote, a percent sign and a comment mark. Pasted into the
    // statement it would end the literal early; bound to the question mark it must come back byte
    // for byte. The 7 is bound as text too, and is read back as text from the INTEGER column.
    const char *values[] = {"x\"'%--;", "7"};
    EXPECT_EQ(object_method(engine, gensym("execstring_bound"), "INSERT INTO t VALUES (?, ?)",
                            nullptr, t_ptr_int{2}, values),
              nullptr);
    // The number comes back in the pointer that object_method returns, hence the cast. The first
    // row of a new table has rowid 1.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(engine, gensym("getlastinsertid"))), 1);
    EXPECT_EQ(object_method(engine, gensym("execstring"), "SELECT a, b FROM t", &result), nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(sqlresult_numrecords(result), 1);
    EXPECT_STREQ(sqlresult_value(result, 0, 0), "x\"'%--;");
    // The columns are 0 and 1, so column 2 is out of range and gives null.
    EXPECT_EQ(sqlresult_value(result, 0, 2), nullptr);
    // The record cursor is separate from reading by index: the values read above have not moved
    // it, so the first call still gives record 0. The second call gives null, as there is only one
    // record.
    auto record = static_cast<char **>(object_method(result, gensym("nextrecord")));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record[1], "7");
    EXPECT_EQ(object_method(result, gensym("nextrecord")), nullptr);
    object_free(result);
    // The pointer still holds the address of the freed result. A failing statement must return an
    // error and also set the pointer to null, or a caller that tests only the pointer would use
    // freed memory.
    EXPECT_NE(object_method(engine, gensym("execstring"), "SELECT nothing FROM nowhere", &result),
              nullptr);
    EXPECT_EQ(result, nullptr);
    object_free(engine);
}

// SQLite keeps the text of a CREATE statement as it was written, tabs included, so changing even
// the white space of a table's definition fails the comparison with kTableTexts.
TEST_F(FileDbTest, TheSchemaIsMadeAsWrittenAndTheCommandLineToolReadsIt) {
    db.start();
    std::string tables = filedb_shell("sqlite3 '" + db.dbfile() + "' .tables");
    for (const char *t :
         {"docs", "environment", "files", "metadata", "objects", "paths", "roles", "types"})
        EXPECT_NE(tables.find(t), std::string::npos) << t;
    // The separate program reads the page size from the file itself, not from the engine's
    // connection. 65536 is the largest page SQLite allows, and the line break belongs to the
    // program's output.
    EXPECT_EQ(filedb_shell("sqlite3 '" + db.dbfile() + "' 'PRAGMA page_size'"), "65536\n");
    for (const auto &table : kTableTexts)
        EXPECT_EQ(db.value(std::string("SELECT sql FROM sqlite_master WHERE name = '") +
                           table.first + "'"),
                  table.second);
    // Eight is the number of entries in kTableTexts, so an added table must be entered there too.
    // An AUTOINCREMENT key would also raise the count, since SQLite then makes a table of its own.
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "8");
    EXPECT_EQ(db.value("PRAGMA encoding"), "UTF-8");
    EXPECT_EQ(db.value("SELECT value FROM environment WHERE key = 'version'"), "6.0.1");
    // The ids are checked along with the names, because objects and files refer to roles and types
    // by number, in role_id_ext and type_id_ext.
    EXPECT_EQ(db.rows("SELECT role_id, rolename FROM roles WHERE rolename = 'object'"),
              (t_rows{{"3", "object"}}));
    EXPECT_EQ(db.value("SELECT type_id FROM types WHERE fcc = 'fold'"), "1");
}

TEST_F(FileDbTest, FilesAreIndexedButNeverThoseWhoseNamesBeginWithADot) {
    db.start();
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'one.txt'"), "1");
    // The object takes the file's name without its suffix and is tied to the file's row through
    // file_id_ext.
    EXPECT_EQ(db.value("SELECT name FROM objects JOIN files ON file_id_ext = file_id WHERE "
                       "filename = 'two.vekpat'"),
              "two");
    // In LIKE the dot is literal and the percent sign matches any rest. The sign reaches SQLite
    // unharmed because rows() hands the statement over as an argument, not as the format.
    EXPECT_EQ(db.value("SELECT count(*) FROM files WHERE filename LIKE '.%'"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM files WHERE filename = 'inside.txt'"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM paths WHERE pathname = '.dot'"), "0");
}

TEST_F(FileDbTest, ASecondStartWithUnchangedFoldersOnlyConfirmsTheFiles) {
    db.start();
    // The ids are read along with the names so that rows replaced under new ids would show. The
    // ORDER BY is needed because SQLite promises no order without it.
    t_rows files = db.rows("SELECT file_id, filename, validity FROM files ORDER BY file_id");
    t_rows paths = db.rows("SELECT * FROM paths ORDER BY path_id");
    // Two empty results would also compare equal and prove nothing.
    ASSERT_FALSE(files.empty());
    db.restart();
    EXPECT_EQ(db.rows("SELECT file_id, filename, validity FROM files ORDER BY file_id"), files);
    EXPECT_EQ(db.rows("SELECT * FROM paths ORDER BY path_id"), paths);
}

// Deletion has two stages: the update at the next start only marks the file's row with validity
// -1, and the orphan flush later removes that row with the object and metadata hanging from it.
TEST_F(FileDbTest, ADeletedFileEndsInvalidAndItsRowsGoAtTheNextOrphanFlush) {
    db.tree.file("app/lib/gone.vekpat", "{}");
    db.start();
    std::string object = db.value("SELECT object_id FROM objects WHERE name = 'gone'");
    // The id is pasted into later statements, which would be malformed if value() had found no row
    // and given an empty text.
    ASSERT_NE(object, "");
    db_query(nullptr, "INSERT INTO metadata (object_id_ext, class, data) VALUES (%s, 'tag', 'x')",
             object.c_str());
    std::filesystem::remove(db.tree.path("app/lib/gone.vekpat"));
    // Removing the file dates the folder to now, which may be too close to the date stored a
    // moment ago. The shifted date makes sure that the restart sees a changed folder.
    touch("app/lib");
    db.restart();
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'gone.vekpat'"), "-1");
    // A file still present in the same changed folder must stay valid.
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'one.txt'"), "1");
    vek_db_flushorphans(nullptr);
    EXPECT_EQ(db.value("SELECT count(*) FROM files WHERE filename = 'gone.vekpat'"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM objects WHERE object_id = " + object), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM metadata WHERE object_id_ext = " + object), "0");
}

TEST_F(FileDbTest, AnotherVersionsDatabaseIsKeptAsOldAndMadeAgain) {
    db.start();
    db_query(nullptr, "UPDATE environment SET value = '5.1.9' WHERE key = 'version'");
    // The restart reads the version from the file, so the altered value has to be there before the
    // engine is freed.
    db_send("flush");
    ConsoleCapture console;
    db.restart();
    EXPECT_NE(console.debugOutput().find(
                  "WARNING! Your database is old. We need to toss it.  It will be backed up and "
                  "then we will rebuild a new db for you.\n"),
              std::string::npos);
    // The old file is kept beside the new one under the added ending, while the new database has
    // the current version and a fresh index.
    EXPECT_TRUE(std::filesystem::exists(db.dbfile() + ".old"));
    EXPECT_EQ(db.value("SELECT value FROM environment WHERE key = 'version'"), "6.0.1");
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'one.txt'"), "1");
}

TEST_F(FileDbTest, AStatementOfFourThousandNinetySixCharactersIsRefused) {
    db.start();
    ConsoleCapture console;
    // SELECT and the two quotes take 9 characters, so 4087 blanks make exactly 4096. One blank
    // fewer gives 4095, the longest statement accepted. Trailing blanks are valid SQL, so only the
    // length can decide the outcome.
    std::string pad(4096 - std::string("SELECT ''").size(), ' ');
    EXPECT_EQ(db_query(nullptr, "SELECT ''%s", pad.c_str()), VEK_ERR_GENERIC);
    EXPECT_NE(console.debugOutput().find("DB: Query Overrun!\n"), std::string::npos);
    // Without this the first call's message would still be found by the last check.
    console.clear();
    pad.pop_back();
    EXPECT_EQ(db_query(nullptr, "SELECT ''%s", pad.c_str()), 0);
    EXPECT_EQ(console.debugOutput().find("Overrun"), std::string::npos);
}

TEST_F(FileDbTest, AnEngineErrorIsReportedWithItsStatement) {
    db.start();
    ConsoleCapture console;
    EXPECT_NE(db_query(nullptr, "SELECT * FROM nowhere"), 0);
    EXPECT_NE(console.debugOutput().find("     SQL: SELECT * FROM nowhere\n"), std::string::npos);
}

// SetUp has loaded the plug-in, but nothing has enabled the database, so there is no engine
// object. Note that db_query then returns 0, the same as success: a zero return alone does not
// prove that a statement ran, and a caller who wants records must also test the result pointer.
TEST_F(FileDbTest, WithoutTheEngineEveryOperationDoesNothing) {
    ConsoleCapture console;
    EXPECT_EQ(db_typeid("TEXT", ".txt", ""), 0);
    EXPECT_EQ(db_query(nullptr, "SELECT 1"), 0);
    db_folderchanged(1);
    db_folderremoved(1);
    vek_db_flushorphans(nullptr);
    vek_db_reset(nullptr);
    vek_db_object_typed(nullptr, gensym("x"));
    pathcache_new(); // not enabled
    EXPECT_EQ(db_engine(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(db.dbfile()));
}

TEST_F(FileDbTest, AChangedFolderIsIndexedAgainByTheNotificationThread) {
    db.start();
    db.tree.file("app/lib/late.txt", "l");
    touch("app/lib");
    db_folderchanged(folder_id(db.tree.path("app/lib")));
    // The notification has to be run from the queue before there is any work to wait for. With
    // these two calls swapped, the check could run before the folder is indexed.
    db.runqueue();
    db_waitidle();
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'late.txt'"), "1");
    // The file is still on disk; the notice alone makes its row invalid, and does so before the
    // call returns.
    db_folderremoved(folder_id(db.tree.path("app/lib")));
    EXPECT_EQ(db.value("SELECT validity FROM files WHERE filename = 'late.txt'"), "-1");
}

TEST_F(FileDbTest, AWildcardRuleAppliesBelowItsFolderAtAnyDepth) {
    t_atom av[3];
    atom_setsym(av, gensym("ignore"));
    atom_setsym(av + 1, gensym("/a/b/*"));
    atom_setsym(av + 2, gensym("patcher"));
    vek_db_filter(nullptr, nullptr, 3, av);
    // The star stands for everything below the folder: /a/b/c and /a/b/c/d match. The folder /a/b
    // itself does not, nor does /a/bc, which merely begins with the same letters.
    EXPECT_EQ(db_folderrules("/a/b/c").rule("patcher"), "ignore");
    EXPECT_EQ(db_folderrules("/a/b/c/d").rule("patcher"), "ignore");
    EXPECT_FALSE(db_folderrules("/a/b").found);
    EXPECT_FALSE(db_folderrules("/a/bc").found);
    vek_db_filter(nullptr, nullptr, 2, av); // not three atoms: nothing
    atom_setsym(av, gensym("include"));
    atom_setsym(av + 1, gensym("/a/b"));
    atom_setsym(av + 2, gensym("textfile"));
    vek_db_filter(nullptr, nullptr, 3, av);
    // The wildcard rule did not cover /a/b, so whatever is found here comes from the exact rule
    // just added.
    t_dbrules exact = db_folderrules("/a/b");
    EXPECT_TRUE(exact.include);
    EXPECT_EQ(exact.rule("textfile"), "include");
}

TEST_F(FileDbTest, FolderRulesChooseTheKindsThatAreIndexed) {
    t_atom av[3];
    atom_setsym(av, gensym("ignore"));
    atom_setsym(av + 1, gensym(db.tree.path("app/lib").c_str()));
    atom_setsym(av + 2, gensym("patcher"));
    // The rule has to be in place before start(), which does the first indexing. An ignored
    // patcher gets no row at all, rather than one marked invalid, and the text file in the same
    // folder is unaffected.
    vek_db_filter(nullptr, nullptr, 3, av);
    db.start();
    EXPECT_EQ(db.value("SELECT count(*) FROM files WHERE filename = 'two.vekpat'"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM files WHERE filename = 'one.txt'"), "1");
}

} // namespace
