// canned query tests: the ten kinds in order with their labels, their statement texts, their
// answers from a file database of tagged patchers before and after an update, and the query by
// role with hostile role names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/host/servicehooks.h"
#include "storage/filedb/querykind.h"
#include "storage/filedb/querykind_internal.h"
#include "storage/filedb/sqldb.h"
#include "tests/storage/filedb_test_support.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The defaulted comparison covers both lists, so an answer with unexpected roles differs even when
// its names are right.
struct Answer {
    std::vector<std::string> names, roles;
    bool operator==(const Answer &) const = default;
};

// "execute" of a kind, with the role array asked for or not.
Answer execute(t_object *kind, bool withroles = true) {
    t_atom_long count = -1;
    t_symbol **names = nullptr, **roles = nullptr;
    object_method(kind, gensym("execute"), &count, &names, withroles ? &roles : nullptr);
    Answer a;
    for (t_atom_long i = 0; i < count; ++i) {
        a.names.emplace_back(names[i]->s_name);
        if (roles) a.roles.emplace_back(roles[i]->s_name);
    }
    EXPECT_EQ(count == 0, names == nullptr);
    sysmem_freeptr(names);
    sysmem_freeptr(roles);
    return a;
}

// Fields count from 0 in the order of the SELECT, so field 0 of the statements here is the name
// and field 1 the role.
std::vector<std::string> column(t_object *result, t_atom_long field) {
    std::vector<std::string> out;
    for (t_atom_long i = 0, n = sqlresult_numrecords(result); i < n; ++i)
        out.emplace_back(sqlresult_value(result, i, field));
    return out;
}

// SetUp creates the files but does not start the database, so a test can choose between start(), a
// bare db.start() and no database at all. gtest runs TearDown before it destroys the members, so
// the list is freed while db still exists.
class QueryKindTest : public ::testing::Test {
  protected:
    FileDbScope db;
    t_linklist *list = nullptr;

    void SetUp() override {
        ASSERT_TRUE(sqlite_plugin_load());
        for (const char *name : {"cherry", "apple", "banana", "dial", "effects", "plain"})
            db.tree.file(std::string("app/lib/") + name + ".vekpat", "{}");
    }
    void TearDown() override {
        if (list) object_free(list);
    }

    // The fixture: three abstractions, a bpatcher, a MIDI abstraction and a code generator.
    void start() {
        db.start();
        for (const char *name : {"cherry", "apple", "banana", "effects"})
            filedb_tag(name, "abstraction");
        filedb_tag("dial", "bpatcher");
        filedb_tag("effects", "midi");
        filedb_tag("plain", "dsp");
        filedb_tag("plain", "zif");
        querykind_getlist(&list);
        ASSERT_NE(list, nullptr);
    }
    t_object *kind(const char *name) {
        for (t_atom_long i = 0; i < linklist_getsize(list); ++i) {
            auto *k = static_cast<t_querykind *>(linklist_getindex(list, i));
            // Comparing pointers is enough, as gensym gives the same symbol for the same text.
            if (k->name == gensym(name)) return &k->ob;
        }
        return nullptr;
    }
};

// Needs no fixture, since the statements are text and can be built without a database. They are
// compared character by character, tabs and spaces included, so a change in layout alone fails
// here.
TEST(QueryKindStatement, TheStatementsAreWrittenAsTheEngineReceivesThem) {
    const std::string head = "SELECT DISTINCT name, rolename FROM metadata JOIN objects ON "
                             "metadata.object_id_ext = objects.object_id JOIN files ON "
                             "objects.file_id_ext = files.file_id JOIN roles ON "
                             "objects.role_id_ext = roles.role_id WHERE ";
    // The outer parentheses matter: AND binds tighter than OR in SQL, so without them a row with
    // flag bit 2 would match whatever its tag or role.
    const std::string valid = "((validity > 0) OR flags & 2)";
    // Two tags sit in two metadata rows, so one WHERE cannot ask for both; INTERSECT keeps the
    // names that both halves find. The role and validity tests stand in the first half alone,
    // which is enough because a row must pass both. The ORDER BY at the end sorts the combined
    // result.
    EXPECT_EQ(querykind_statement("midi_abstractions"),
              head +
                  "flags < 8 AND role_id_ext IN (SELECT role_id FROM roles WHERE rolename = "
                  "'patcher') AND class = 'tag' AND data LIKE 'midi' AND " +
                  valid + " INTERSECT " + head +
                  "class = 'tag' AND data LIKE 'abstraction' ORDER BY name ASC");
    EXPECT_EQ(querykind_statement("dsp_zif"),
              head + "flags < 8 AND class = 'tag' AND data LIKE 'dsp' AND " + valid +
                  " INTERSECT " + head + "class = 'tag' AND data LIKE 'zif' ORDER BY name ASC");
    EXPECT_EQ(querykind_statement("bpatchers"),
              "SELECT DISTINCT name, rolename FROM metadata \t\t\t\t\tJOIN objects ON "
              "metadata.object_id_ext = objects.object_id \t\t\t\t\tJOIN files ON "
              "objects.file_id_ext = files.file_id \t\t\t\t\tJOIN roles ON objects.role_id_ext = "
              "roles.role_id \t\t\t\t\tWHERE flags < 8 AND \t\t\t\t\trole_id_ext IN (SELECT "
              "role_id FROM roles WHERE rolename = 'patcher') AND \t\t\t\t\tclass = 'tag' AND "
              "data LIKE 'bpatcher' AND \t\t\t\t\t((validity > 0) OR flags & 2) \t\t\t\t\tORDER "
              "BY name ASC");
    // This line break differs from the one in the "bpatchers" statement above, which has five tabs
    // and no spaces after them.
    const std::string sep = " \t\t\t\t   ";
    EXPECT_EQ(querykind_statement("poly_abstractions"),
              "SELECT DISTINCT name, rolename FROM metadata" + sep +
                  "JOIN objects ON metadata.object_id_ext = objects.object_id" + sep +
                  "JOIN files ON objects.file_id_ext = files.file_id" + sep +
                  "JOIN roles ON objects.role_id_ext = roles.role_id" + sep +
                  "WHERE flags < 8 AND" + sep +
                  "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND" +
                  sep + "class = 'tag' AND data LIKE 'poly' AND" + sep + valid + sep +
                  "ORDER BY name ASC");
    // The role is a placeholder to be bound and not part of the text. There is no join with
    // metadata, so files without a tag are found as well.
    EXPECT_EQ(querykind_rolestatement(),
              "SELECT DISTINCT name, rolename FROM objects" + sep +
                  "JOIN files ON objects.file_id_ext = files.file_id" + sep +
                  "JOIN roles ON objects.role_id_ext = roles.role_id" + sep +
                  "WHERE flags < 8 AND" + sep +
                  "role_id_ext IN (SELECT role_id FROM roles WHERE rolename = ?) AND" + sep +
                  valid + sep + "ORDER BY name ASC");
    // The kind "patcher" has no statement of its own but shares the one by role. An unknown kind
    // gives an empty text.
    EXPECT_EQ(querykind_statement("patcher"), querykind_rolestatement());
    EXPECT_EQ(querykind_statement("nokind"), "");
}

// Both the order and the labels are fixed here, so a kind added in the middle shifts every later
// row and the count of ten.
TEST_F(QueryKindTest, TheListHoldsTheTenKindsInOrderWithTheirLabels) {
    start();
    const std::pair<const char *, const char *> expected[] = {
        {"patcher", "Patchers"},
        {"bpatchers", "Bpatchers"},
        {"abstractions", "Abstractions"},
        {"pfft_abstractions", "pfft~ Abstractions"},
        {"poly_abstractions", "poly~ Abstractions"},
        {"midi_abstractions", "MIDI Abstractions"},
        {"xol_abstractions", "Audio Abstractions"},
        {"qom_abstractions", "Vantel Abstractions"},
        {"dsp_zif", "zif~ Patchers"},
        {"qom_zif", "qom.zif Patchers"},
    };
    ASSERT_EQ(linklist_getsize(list), 10);
    for (t_atom_long i = 0; i < 10; ++i) {
        auto *k = static_cast<t_querykind *>(linklist_getindex(list, i));
        EXPECT_EQ(object_classname(k), gensym("querykind"));
        EXPECT_STREQ(k->name->s_name, expected[i].first);
        t_symbol *label = nullptr;
        object_method(k, gensym("getlabel"), &label);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->s_name, expected[i].second);
    }
}

// The labels are translated while the list is made: the hook is already back in place when the
// label is read, and it still says "Patcheurs". Texts the hook does not know pass unchanged.
TEST_F(QueryKindTest, LabelsPassThroughTheTranslation) {
    db.start();
    auto saved = translation_hooks().gensym_tr;
    translation_hooks().gensym_tr = [](const char *text) {
        return gensym(std::string(text) == "Patchers" ? "Patcheurs" : text);
    };
    querykind_getlist(&list);
    // Put back before the first ASSERT, which would leave the test at once and let the replaced
    // hook reach the tests that follow.
    translation_hooks().gensym_tr = saved;
    ASSERT_EQ(linklist_getsize(list), 10);
    EXPECT_STREQ(static_cast<t_querykind *>(linklist_getindex(list, 0))->label->s_name,
                 "Patcheurs");
}

// The files were made and tagged as cherry, apple, banana, so the order of the answer comes from
// the statement. "effects" appears under two tag kinds, and "patcher" gives all six files because
// it goes by role. A kind without matches answers with empty lists.
TEST_F(QueryKindTest, EachKindAnswersItsTaggedPatchersInNameOrder) {
    start();
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"abstractions", {"apple", "banana", "cherry", "effects"}},
        {"bpatchers", {"dial"}},
        {"midi_abstractions", {"effects"}},
        {"dsp_zif", {"plain"}},
        {"patcher", {"apple", "banana", "cherry", "dial", "effects", "plain"}},
        {"poly_abstractions", {}},
        {"qom_zif", {}},
    };
    for (const auto &[name, names] : cases) {
        Answer a = execute(kind(name));
        EXPECT_EQ(a.names, names) << name;
        EXPECT_EQ(a.roles, std::vector<std::string>(names.size(), "patcher")) << name;
    }
}

TEST_F(QueryKindTest, WithoutARoleArrayOnlyTheNamesAreFilled) {
    start();
    EXPECT_EQ(execute(kind("bpatchers"), false), (Answer{{"dial"}, {}}));
}

// The kinds were made before the restart and are not fetched again, so they have to query the
// database as it is now. "apple" disappears although nobody removed its tag, while "zebra" has to
// be tagged after the restart that brings it in.
TEST_F(QueryKindTest, ARefreshAfterAnUpdateShowsAddedAndHidesRemovedPatchers) {
    start();
    db.tree.file("app/lib/zebra.vekpat", "{}");
    std::filesystem::remove(db.tree.path("app/lib/apple.vekpat"));
    auto folder = db.tree.path("app/lib");
    // Moves the folder's time a minute ahead, so it differs from the earlier one even if the whole
    // test runs within one tick of the file system's clock.
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) +
                                                 std::chrono::minutes(1));
    db.restart();
    filedb_tag("zebra", "abstraction");
    EXPECT_EQ(execute(kind("abstractions")).names,
              (std::vector<std::string>{"banana", "cherry", "effects", "zebra"}));
}

TEST_F(QueryKindTest, WithoutAFileDatabaseTheListIsEmptyAndQueriesFail) {
    querykind_getlist(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linklist_getsize(list), 0);
    // Starts as a non-null dummy, so the check for null proves that the failing call clears the
    // result itself.
    t_object *result = reinterpret_cast<t_object *>(1);
    EXPECT_EQ(querykind_queryrole(&result, "patcher", 0), VEK_ERR_GENERIC);
    EXPECT_EQ(result, nullptr);
    // A kind can be made and asked without a database; it answers with count 0 and null names,
    // which execute() checks.
    t_querykind *k = querykind_new(gensym("abstractions"), gensym("A"), nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(execute(&k->ob), Answer{});
    object_free(k);
}

// The last argument decides whether the name may be that of a kind. With 1, "bpatchers" runs that
// kind's statement and finds "dial"; with 0 it is taken as a role name, which matches no row but
// is still a success. Each successful call gives a result object that the caller frees.
TEST_F(QueryKindTest, TheQueryByRoleBindsTheRoleNameAndFindsKindsByName) {
    start();
    t_object *result = nullptr;
    ASSERT_EQ(querykind_queryrole(&result, "patcher", 0), VEK_ERR_NONE);
    EXPECT_EQ(column(result, 0).size(), 6u);
    object_free(result);
    ASSERT_EQ(querykind_queryrole(&result, "bpatchers", 1), VEK_ERR_NONE);
    EXPECT_EQ(column(result, 0), std::vector<std::string>{"dial"});
    object_free(result);
    ASSERT_EQ(querykind_queryrole(&result, "bpatchers", 0), VEK_ERR_NONE); // a role of no file
    EXPECT_EQ(sqlresult_numrecords(result), 0);
    object_free(result);
    // None of these names a kind, so they are bound as role names. A quote inside is part of the
    // value: the first text would match every role if it were pasted into the statement, but gives
    // no row when bound.
    for (const char *hostile : {"patcher' OR '1'='1", "o'brien", "%s%n", ""}) {
        ASSERT_EQ(querykind_queryrole(&result, hostile, 1), VEK_ERR_NONE) << hostile;
        EXPECT_EQ(sqlresult_numrecords(result), 0) << hostile;
        object_free(result);
    }
    // The table still has its single "patcher" row, so the odd names above changed nothing in it.
    EXPECT_EQ(db.value("SELECT count(*) FROM roles WHERE rolename = 'patcher'"), "1");
}

} // namespace
