// temp_folder.h: a fresh folder under $TMPDIR (or /tmp) for one test, removed with everything in
// it at the end, with small helpers to make, read and test files in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
  public:
    TempFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek_test_XXXXXX";
        if (mkdtemp(pattern.data())) root_ = std::filesystem::canonical(pattern).string();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder's real full name; empty when it could not be made.
    const std::string &root() const { return root_; }
    // The full name of a name relative to the folder; nothing is made.
    std::string full(const std::string &relative) const { return root_ + "/" + relative; }
    // Writes the file, making its folders.
    void write(const std::string &relative, const std::string &bytes) const {
        std::filesystem::create_directories(std::filesystem::path(full(relative)).parent_path());
        std::ofstream(full(relative), std::ios::binary) << bytes;
    }
    std::string read(const std::string &relative) const {
        std::ifstream in(full(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string &relative) const {
        return std::filesystem::exists(full(relative));
    }

  private:
    std::string root_;
};
