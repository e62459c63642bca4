// pathfile_test_support.h: a fresh temporary folder with a path id, and small file helpers,
// for the file-type and file-operation tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/paths/path_internal.h"

class TempFolder {
  public:
    TempFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek_pathfile_XXXXXX";
        if (mkdtemp(pattern.data())) root_ = std::filesystem::canonical(pattern).string();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &root() const { return root_; }
    std::string full(const std::string &relative) const { return root_ + "/" + relative; }
    // The id of the folder (the root itself for an empty name), made when needed.
    t_pathid id(const std::string &relative = "") const {
        std::string name = relative.empty() ? root_ : full(relative);
        std::filesystem::create_directories(name);
        return path_idfromfoldername(name.c_str());
    }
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
