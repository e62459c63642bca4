// File database benchmarks: the objects-by-name query of the database through the "sqlite"
// engine object (bound statement and result object), beside the same prepared statement run
// through SQLite's C interface on the same database file.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/filedb/sqldb.h"
#include "tests/support/sqlite_plugin.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Objects in the table, as many as a large search path defines.
constexpr int kObjects = 2000;
constexpr const char *kQuery =
    "SELECT object_id, name, role_id_ext FROM objects WHERE name = ? AND role_id_ext = 3";
constexpr const char *kName = "object1234";

std::string database_file() {
    static const std::string name = (std::filesystem::temp_directory_path() /
                                     ("vek_filedb_bench_" + std::to_string(getpid()) + ".db3"))
                                        .string();
    return name;
}

// The table as the file database makes it (no index: every query reads the whole table), or with
// an index on the name, which leaves the cost of each statement's round trip.
t_object *make_engine(bool indexed) {
    if (!sqlite_plugin_load()) return nullptr;
    std::filesystem::remove(database_file());
    t_atom av[4];
    atom_setsym(av, gensym("@filename"));
    atom_setsym(av + 1, gensym(database_file().c_str()));
    atom_setsym(av + 2, gensym("@db"));
    atom_setsym(av + 3, gensym("__bench__"));
    auto engine =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("sqlite"), 4, av));
    if (!engine) return nullptr;
    sqldb_query(engine, nullptr,
                "CREATE TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext "
                "INTEGER, name VARCHAR(256), role_id_ext INTEGER, typed_usage_count INTEGER, flags "
                "INTEGER, tags TEXT, description TEXT)");
    object_method(engine, gensym("starttransaction"));
    for (int i = 0; i < kObjects; ++i)
        sqldb_query(engine, nullptr,
                    "INSERT INTO objects (file_id_ext, name, role_id_ext, flags, tags) VALUES "
                    "(%d, 'object%d', 3, 1, '')",
                    i, i);
    object_method(engine, gensym("endtransaction"));
    if (indexed) sqldb_query(engine, nullptr, "CREATE INDEX objects_name ON objects (name)");
    return engine;
}

void BM_FiledbQueryThroughEngine(benchmark::State &state) {
    t_object *engine = make_engine(state.range(0) != 0);
    if (!engine) {
        state.SkipWithError("no sqlite engine");
        return;
    }
    const char *values[] = {kName};
    for (auto _ : state) {
        t_object *result = nullptr;
        object_method(engine, gensym("execstring_bound"), kQuery, &result, t_ptr_int{1}, values);
        benchmark::DoNotOptimize(sqlresult_value(result, 0, 1));
        if (result) object_free(result);
    }
    object_free(engine);
}
BENCHMARK(BM_FiledbQueryThroughEngine)->Arg(0)->Arg(1);

void BM_FiledbQueryThroughSqlite(benchmark::State &state) {
    t_object *engine = make_engine(state.range(0) != 0); // the same table in the same file
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (!engine || sqlite3_open(database_file().c_str(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError("no database");
    } else {
        for (auto _ : state) {
            sqlite3_bind_text(stmt, 1, kName, -1, SQLITE_STATIC);
            while (sqlite3_step(stmt) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (engine) object_free(engine);
    std::filesystem::remove(database_file());
}
BENCHMARK(BM_FiledbQueryThroughSqlite)->Arg(0)->Arg(1);

} // namespace
