// xpcoll_test_support.h: collectives for tests, written with the collective writer into a
// folder and opened as volumes.
#pragma once

#include <string>
#include <vector>

#include "storage/collectives/xpcoll_internal.h"

// One entry to write.
struct TestEntry {
    std::string name;
    t_fourcc type;
    std::string content;
    t_atom_long flags = 0;
    t_atom_ulong date = 0;
};

// Writes a collective of the entries as the file name in the folder; true when it was written.
bool testcoll_write(const std::string &folder, const std::string &name,
                    const std::vector<TestEntry> &entries);

// A collective written into a folder and opened (not loaded); freed at destruction when still
// open.
class TestCollective {
  public:
    TestCollective(const std::string &folder, const std::string &name,
                   const std::vector<TestEntry> &entries);
    ~TestCollective();
    TestCollective(const TestCollective &) = delete;
    TestCollective &operator=(const TestCollective &) = delete;

    t_xpcoll *get() const { return x_; }
    short vol() const { return vol_; }

  private:
    t_xpcoll *x_ = nullptr;
    short vol_ = 0; // kept, so that a collective freed meanwhile is never read
};

// The whole file as bytes.
std::string testcoll_readfile(const std::string &full);
