// project_test_support.h: a documents folder of a test's own, projects made in a temporary
// tree, and the file types the project categories need.
#pragma once

#include <string>

#include "storage/projects/project_internal.h"
#include "tests/storage/paths_test_support.h"

class ProjectFixture {
  public:
    ProjectFixture();
    ~ProjectFixture();
    ProjectFixture(const ProjectFixture &) = delete;
    ProjectFixture &operator=(const ProjectFixture &) = delete;

    // A no-window project of the name in the folder (relative to the tree), with organizing
    // off unless asked; freed by the fixture unless the test frees it.
    t_project *make(const std::string &folder, const char *name, bool organize = false);
    void forget(t_project *x);
    // Writes a patcher file whose "dependency_cache" names the files.
    std::string patcher(const std::string &relative, const std::vector<std::string> &deps = {});
    // Runs the low-priority queue.
    static void runqueue();

    TempTree tree;
    std::string documents;

  private:
    std::string olddocs_;
    bool haddocs_;
    std::vector<t_project *> made_;
};

// The file's text, or "" when it cannot be read.
std::string read_text(const std::string &full);
