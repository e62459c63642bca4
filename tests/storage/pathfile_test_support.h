// pathfile_test_support.h: temporary folders whose subfolders get path ids, for the file-type
// and file-operation tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/paths/path_internal.h"
#include "tests/support/temp_folder.h"

// A temporary folder whose subfolders get path ids.
class PathFolder : public TempFolder {
  public:
    // The id of the folder (the root itself for an empty name), made when needed.
    t_pathid id(const std::string &relative = "") const {
        std::string name = relative.empty() ? root() : full(relative);
        std::filesystem::create_directories(name);
        return path_idfromfoldername(name.c_str());
    }
};
