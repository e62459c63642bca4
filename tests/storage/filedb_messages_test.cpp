// file database message tests: metadata requests before and after the first update, virtual
// objects, typed names, the documentation searches' JSON files, export and import, and names
// that hold quotes, percent signs, dashes and semicolons.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/doubles/app_shell.h"
#include "tests/support/preferences_switch.h"
#include "tests/storage/filedb_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_symbol.h"
#include "tests/support/python3.h"

namespace {

// Holds characters that matter to different layers: the double quote to JSON, the single quote,
// dashes and semicolon to SQL, and the percent sign to LIKE patterns and printf formats.
constexpr const char *kHostile = "h\"o'st%il--e;";

// Writes one symbol atom per word from av onwards. Nothing checks the size, so the caller's array
// needs room for all the words.
void set(t_atom *av, std::initializer_list<const char *> words) {
    for (const char *w : words)
        atom_setsym(av++, gensym(w));
}

class FileDbMessagesTest : public ::testing::Test {
  protected:
    FileDbScope db;

    void SetUp() override {
        ASSERT_TRUE(sqlite_plugin_load());
        // The tests use these files by role: foo.vke backs the object "foo", one.txt lends its
        // file id to rows inserted by hand, vek is the file an unresolved alias falls back to, and
        // the help file is the target of the searches.
        db.tree.file("app/lib/foo.vke", "not a plug-in");
        db.tree.file("app/lib/one.txt", "1");
        db.tree.file("app/vek", "the program");
        db.tree.file(
            "app/lib/h.vekhelp",
            R"({"patcher":{"boxes":[{"box":{"vekclass":"newobj","text":"findme now"}}]}})");
    }

    // Takes at most four words, the size of the array. The count sent is the real number of words,
    // so a shorter list reaches the handler as a message of the wrong length.
    void addmetadata(std::initializer_list<const char *> words) {
        t_atom av[4];
        set(av, words);
        vek_db_addmetadata(nullptr, nullptr, static_cast<t_atom_long>(words.size()), av);
    }

    // Counts rows as text, so "0" means none. The data must not hold a single quote.
    std::string metadata(const std::string &data) {
        return db.value("SELECT count(*) FROM metadata WHERE data = '" + data + "'");
    }

    // Sends the output path as the first atom and the search words after it. Every call writes to
    // the same result.json, so a test must read one result before it searches again.
    std::string search(const char *selector, std::initializer_list<const char *> words) {
        std::string file = db.tree.path("result.json");
        std::vector<t_atom> av(words.size() + 1);
        atom_setsym(av.data(), gensym(file.c_str()));
        set(av.data() + 1, words);
        auto ac = static_cast<t_atom_long>(av.size());
        if (std::string(selector) == "db.search")
            vek_db_search(nullptr, nullptr, ac, av.data());
        else
            vek_db_simpledocsearch(nullptr, nullptr, ac, av.data());
        return db.tree.path("result.json");
    }

    // The shell reaches "echo ok" only when Python parses the file and exits with zero. The path
    // stands between single quotes and so must not contain one.
    static bool valid_json(const std::string &file) {
        return filedb_shell(test_python3() +
                            " -c 'import json,sys; json.load(open(sys.argv[1]))' '" + file +
                            "' && echo ok") == "ok\n";
    }

    std::string read(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Follows one tag through three stages: queued before the first update, repeated after it, and
// replayed by a second update.
TEST_F(FileDbMessagesTest, MetadataSentTwiceBeforeTheFirstUpdateIsStoredOnceAtItsEnd) {
    addmetadata({"foo", "object", "tag", "blue"});
    addmetadata({"foo", "object", "tag", "blue"});
    db.start();
    EXPECT_EQ(metadata("blue"), "1");
    EXPECT_EQ(db.value("SELECT tags FROM objects WHERE name = 'foo'"), "blue");
    // The repeated pair adds no second row, whereas the new value is appended to the object's tags
    // after ", ".
    addmetadata({"foo", "object", "tag", "blue"});
    addmetadata({"foo", "object", "tag", "red"});
    EXPECT_EQ(metadata("blue"), "1");
    EXPECT_EQ(db.value("SELECT tags FROM objects WHERE name = 'foo'"), "blue, red");
    vek_db_reset(nullptr);
    // The reset starts a new update, so the test waits for it to finish before counting rows.
    db_waitidle();
    EXPECT_EQ(metadata("blue"), "1"); // stored again by the new update, once
    EXPECT_EQ(metadata("red"), "0");  // sent after the first update: not queued
}

TEST_F(FileDbMessagesTest, MetadataForANameWithoutObjectAddsNothing) {
    db.start();
    // The first message names an unknown object and the second an unknown role; both must be
    // dropped without a row.
    addmetadata({"nobody", "object", "tag", "green"});
    addmetadata({"foo", "norole", "tag", "green"});
    EXPECT_EQ(metadata("green"), "0");
}

TEST_F(FileDbMessagesTest, MessagesWithTheWrongNumberOfAtomsAreRefused) {
    db.start();
    ConsoleCapture console;
    // Three words where four are needed: the value is left out.
    addmetadata({"foo", "object", "tag"});
    EXPECT_TRUE(console.posted("wrong number of args for addmetadata"));
    t_atom av[2];
    set(av, {"foo", "tag"});
    vek_db_addobjectmetadata(nullptr, nullptr, 2, av);
    EXPECT_TRUE(console.posted("wrong number of args for addobjectmetadata"));
    EXPECT_EQ(db.value("SELECT count(*) FROM metadata"), "0");
}

TEST_F(FileDbMessagesTest, ObjectMetadataTakesTheObjectRoleAndKeepsHostileDataIntact) {
    db.start();
    t_atom av[3];
    set(av, {"foo", "description", kHostile});
    // Three atoms suffice because the role is not sent. The value has to come back byte for byte,
    // so quoting on the way in must not alter it.
    vek_db_addobjectmetadata(nullptr, nullptr, 3, av);
    EXPECT_EQ(db.value("SELECT description FROM objects WHERE name = 'foo'"), kHostile);
}

TEST_F(FileDbMessagesTest, AHelpfileSearchWritesEveryTextEmpty) {
    db.start();
    // The first word restricts the search to one role, the second is the text to look for.
    std::string file = search("db.search", {"helpfile", "findme"});
    EXPECT_EQ(read(file), "{\n\t\"results\" : [\n\t\t{\n\t\t\t\"name\" : \"h.vekhelp\",\n\t\t\t"
                          "\"filename\" : \"h.vekhelp\",\n\t\t\t\"text\" : \"\"\n\t\t}\n\t]\n}\n");
    EXPECT_TRUE(valid_json(file));
}

TEST_F(FileDbMessagesTest, ASimpleSearchWithoutHitsWritesTheEmptyResults) {
    db.start();
    std::string file = search("db.simpledocsearch", {"nothing like it"});
    // With no hits "results" is an empty object, not an empty array.
    EXPECT_EQ(read(file), "{\n\t\"results\" : {\n\t}\n}\n");
    EXPECT_TRUE(valid_json(file));
    search("db.simpledocsearch", {"findme"});
    // Hits are grouped in one array per role name, unlike db.search, which writes a single flat
    // array.
    EXPECT_EQ(read(file), "{\n\t\"results\" : {\n\t\t\"helpfile\" : [\n\t\t{\n\t\t\t\"name\" : "
                          "\"h.vekhelp\",\n\t\t\t\"filename\" : \"h.vekhelp\",\n\t\t\t\"text\" : "
                          "\"\"\n\t\t}\n\t\t]\n\t}\n}\n");
}

TEST_F(FileDbMessagesTest, SearchTextIsCleanedAndEscaped) {
    db.start();
    // Adds a reference object by hand, attached to an indexed file, so the test controls the
    // stored text exactly.
    db_query(nullptr, "INSERT INTO objects (file_id_ext, name, role_id_ext) VALUES ((SELECT "
                      "file_id FROM files WHERE filename = 'one.txt'), 'page', (SELECT role_id "
                      "FROM roles WHERE rolename = 'reffile'))");
    t_atom_long id = db_firstlong({}, "SELECT object_id FROM objects WHERE name = 'page'");
    // The stored text has a leading tab, a run of two spaces and a newline, two backslashes,
    // quotes and a control character.
    db_storedoc(id, "page Reference", "reffile", "\ta  \nb\\\\c \"q\" \x01");
    std::string file = search("db.search", {"reffile", "b\\"});
    EXPECT_NE(read(file).find("\t\t\t\"text\" : \"a b\\\\c \\\"q\\\" \\u0001\"\n"),
              std::string::npos);
    EXPECT_TRUE(valid_json(file));
}

TEST_F(FileDbMessagesTest, LongAndBadlyEncodedTextIsCutWithinItsLineAndStaysValidJson) {
    db.start();
    // The name ends in two bytes that are not valid UTF-8.
    db_query(nullptr, "INSERT INTO objects (file_id_ext, name, role_id_ext) VALUES ((SELECT "
                      "file_id FROM files WHERE filename = 'one.txt'), 'bad\xff\xc3', (SELECT "
                      "role_id FROM roles WHERE rolename = 'vignette'))");
    // Looks the row up by its role, which avoids repeating the malformed name in a second query.
    t_atom_long id = db_firstlong({}, "SELECT object_id FROM objects WHERE role_id_ext = (SELECT "
                                      "role_id FROM roles WHERE rolename = 'vignette')");
    // Opens with an encoded surrogate, which is invalid UTF-8. The bytes before the accented
    // letter number 3 + 5 + 4085 = 4093, and the line's own opening takes 13 more, so the text
    // cannot fit into 4095 and has to be cut.
    std::string text = "\xed\xa0\x80 key " + std::string(4085, 'x') + "\xc3\xa9\\\\\"tail";
    db_storedoc(id, "v", "vignette", text.c_str());
    std::string file = search("db.search", {"vignette", "key"});
    std::string json = read(file);
    EXPECT_TRUE(valid_json(file)) << json;
    size_t start = json.find("\t\t\t\"text\"");
    ASSERT_NE(start, std::string::npos);
    // Takes the line from its tabs up to, but not including, the newline.
    std::string line = json.substr(start, json.find('\n', start) - start);
    EXPECT_LE(line.size(), 4095u);
    // The cut must leave room for the closing quote, or the JSON would break.
    EXPECT_EQ(line.back(), '"');
    EXPECT_NE(json.find("\"name\" : \"bad\\u00ff\\u00c3\""), std::string::npos);
}

TEST_F(FileDbMessagesTest, HostileNamesAreStoredFoundAndWrittenAsValidJson) {
    std::string name = std::string(kHostile) + ".vekhelp";
    // The box text is escaped for JSON here; once parsed it reads x'%--;y and a double quote.
    db.tree.file("app/lib/" + name,
                 std::string(R"({"patcher":{"boxes":[{"box":{"vekclass":"newobj","text":")") +
                     "x'%--;y\\\"" + R"("}}]}})");
    db.start();
    // Matches on a part of the name without quotes, so that the query itself needs no escaping.
    EXPECT_EQ(db.value("SELECT filename FROM files WHERE filename LIKE '%il--e;%'"), name);
    std::string file = search("db.simpledocsearch", {"'%--;"});
    EXPECT_TRUE(valid_json(file)) << read(file);
    std::string json = read(file);
    EXPECT_NE(json.find("\"filename\" : \"h\\\"o'st%il--e;.vekhelp\""), std::string::npos) << json;
    EXPECT_EQ(search("db.simpledocsearch", {"%"}), file); // '%' is a character, not a wildcard
    EXPECT_TRUE(valid_json(file));
    EXPECT_NE(read(file).find("il--e;"), std::string::npos);
    // The text of h.vekhelp has no percent sign, so it would appear here only if "%" matched
    // everything.
    EXPECT_EQ(read(file).find("\"name\" : \"h.vekhelp\""), std::string::npos);
    vek_db_object_typed(nullptr, gensym("x\"; DROP TABLE objects; --"));
    // The table must still answer a count, which it could not do if the typed name had run as SQL.
    EXPECT_NE(db.value("SELECT count(*) FROM objects"), "");
}

TEST_F(FileDbMessagesTest, AnAliasWhosePluginIsNotIndexedPointsAtTheProgramsFile) {
    db.start();
    t_atom av[3];
    set(av, {"alias", "myalias", "nofile"});
    // The atoms are the kind, the new name and its target. No file matches "nofile", so the alias
    // is tied to the program's file.
    vek_db_addvirtual(nullptr, nullptr, 3, av);
    set(av, {"external", "fooclass", "foo"});
    vek_db_addvirtual(nullptr, nullptr, 3, av);
    // The queue is run before the rows are read.
    db.runqueue();
    std::string program = db.value("SELECT file_id FROM files WHERE filename = 'vek'");
    std::string plugin = db.value("SELECT file_id FROM files WHERE filename = 'foo.vke'");
    // Stops here if the program was not indexed, since the row expected below is built from its
    // id.
    ASSERT_NE(program, "");
    EXPECT_EQ(db.rows("SELECT file_id_ext, flags, role_id_ext FROM objects WHERE name = 'myalias'"),
              (t_rows{{program, "4", "3"}}));
    // The target "foo" does exist, so this object gets the id of foo.vke, and its flags differ
    // from those of an alias.
    EXPECT_EQ(db.rows("SELECT file_id_ext, flags FROM objects WHERE name = 'fooclass'"),
              (t_rows{{plugin, "2"}}));
    vek_db_object_typed(nullptr, gensym("myalias"));
    vek_db_object_typed(nullptr, gensym("myalias"));
    // Each typed message adds one to the count, hence two.
    EXPECT_EQ(db.value("SELECT typed_usage_count FROM objects WHERE name = 'myalias'"), "2");
}

TEST_F(FileDbMessagesTest, TheFileBrowserIsAskedForOnceAfterTheFirstUpdate) {
    // Set before the start, because the request follows the first update.
    app_setpreference("filebrowseratstartup", 1);
    // The counter may already have moved in an earlier test, so only the difference is checked.
    int before = app_newfilebrowsercount();
    db.start();
    db.runqueue();
    EXPECT_EQ(app_newfilebrowsercount(), before + 1);
    vek_db_reset(nullptr);
    db_waitidle();
    // Runs the queue again, so that a second request, had one been queued, would be counted.
    db.runqueue();
    EXPECT_EQ(app_newfilebrowsercount(), before + 1);
}

TEST_F(FileDbMessagesTest, ExportedMetadataIsImportedAgain) {
    db.start();
    addmetadata({"foo", "object", "tag", kHostile});
    // Without atoms, export and import use the same default file, which the round trip relies on.
    vek_db_exportmetadata(nullptr, nullptr, 0, nullptr);
    // Emptying the table proves that the row found later came from the file.
    db_query(nullptr, "DELETE FROM metadata");
    EXPECT_EQ(db.value("SELECT count(*) FROM metadata"), "0");
    vek_db_importmetadata(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(db.value("SELECT data FROM metadata WHERE class = 'tag'"), kHostile);
    // Three malformed files: a header with too few columns, a full header followed by a row with
    // one field, and a header with a stray backslash.
    for (const char *bad :
         {"class\tdata\n", "class\tdata\tobject_name\tobject_role_id_ext\nx\n", "class\\q\n"}) {
        db.tree.file("bad.txt", bad);
        t_atom file;
        atom_setsym(&file, gensym(db.tree.path("bad.txt").c_str()));
        vek_db_importmetadata(nullptr, nullptr, 1, &file); // refused: nothing added
    }
    // The one row is the one imported earlier.
    EXPECT_EQ(db.value("SELECT count(*) FROM metadata"), "1");
    t_atom av;
    // The path is a prefix: each table's file adds its name and extension, so "dump" gives
    // dump.roles.vekdbtable.
    atom_setsym(&av, gensym(db.tree.path("dump").c_str()));
    vek_db_dump(nullptr, nullptr, 1, &av);
    EXPECT_NE(read(db.tree.path("dump.roles.vekdbtable")).find("rolename"), std::string::npos);
}

} // namespace
