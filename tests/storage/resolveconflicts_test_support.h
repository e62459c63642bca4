// resolveconflicts_test_support.h: a patcher whose collective's files differ from the disk files
// of the same names on the search path, with its conflicts editor opened, for the tests with and
// without a display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/storage/paths_test_support.h"
#include "tests/storage/xpcoll_test_support.h"
#include "vek_jdataview.h"

// Seconds since 1904: in 2021, and earlier.
constexpr t_atom_ulong kConflictDate = 3700000000u;
constexpr t_atom_ulong kConflictOlder = 3600000000u;

class ConflictsScene {
  public:
    ConflictsScene();
    ~ConflictsScene();
    ConflictsScene(const ConflictsScene &) = delete;
    ConflictsScene &operator=(const ConflictsScene &) = delete;

    // A file in the application folder (on the search path) with that date.
    void disk(const std::string &name, const std::string &content, t_atom_ulong date);
    // The collective of the entries, compared with the disk, as the collective of a new patcher
    // (made in memory, never shown); false when either could not be made.
    bool make(const std::vector<TestEntry> &entries);
    // Sends the patcher "resolveconflicts".
    void open();
    // The patcher's editor (null when it has none), its list box and the box's data view.
    t_object *editor();
    t_object *viewer();
    t_jdataview *dv();
    // A count the collective answers ("numconflicts", "nummergeactionusedisk" ...).
    t_ptr_int count(const char *selector);
    // The collective's "merge" into the folder out.
    void merge();
    // The contents of the regular files below out, sorted.
    std::vector<std::string> kept();

    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope paths{app};
    std::string colls = tree.folder("colls");
    std::string out = tree.folder("out");
    std::unique_ptr<TestCollective> coll;
    t_object *patcher = nullptr;
};
