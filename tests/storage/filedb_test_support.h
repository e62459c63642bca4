// filedb_test_support.h: a file database over a temporary application folder, with the engine
// plug-in loaded, and readers of its tables.
#pragma once

#include <string>
#include <vector>

#include "storage/filedb/filedb_state_internal.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/sqlite_plugin.h"

typedef std::vector<std::vector<std::string>> t_rows;

// A database whose search path is the application folder "app" of a temporary tree (made by the
// caller before start()), its file in the tree's "prefs" folder. Every queue and flag of the file
// database is forgotten at the start and at the end.
class FileDbScope {
  public:
    FileDbScope();
    ~FileDbScope();
    FileDbScope(const FileDbScope &) = delete;
    FileDbScope &operator=(const FileDbScope &) = delete;

    TempTree tree;
    // Starts the path system from "app", then the database (enabled), and waits for the update.
    void start();
    // Frees the engine and starts again, as the next start of the program does.
    void restart();
    // The database file's full name.
    std::string dbfile() const;
    // Every record of a statement, as texts.
    t_rows rows(const std::string &sql) const;
    // The first value of a statement, or "".
    std::string value(const std::string &sql) const;
    // Runs the queue elements that are due (virtual objects, notifications).
    void runqueue() const;

  private:
    PathSystemScope *paths_ = nullptr;
};

// Tags the patcher of that name with the data, as "db.addmetadata" does.
void filedb_tag(const char *name, const char *data);

// Output of a program run through the shell with the arguments given (quoted by the caller).
std::string filedb_shell(const std::string &command);
