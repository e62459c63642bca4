// paths_test_support.h: temporary folder trees, and a path system started from an application
// folder in one, for the path table, path name and file location tests.
#pragma once

#include <string>

#include "vek_path.h"

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    // The full name of a name relative to the tree's root; nothing is made.
    std::string path(const std::string &relative) const;
    // Makes the folder and its parents; its full name.
    std::string folder(const std::string &relative) const;
    // Writes the file (making its folder); its full name.
    std::string file(const std::string &relative, const std::string &content = "") const;

  private:
    std::string root_;
};

// Starts the path system as if the program file "vek" lay in the folder (with the file-type
// registry made first), and starts it again from the real program at destruction, with the
// stand-ins' records and settings cleared.
class PathSystemScope {
  public:
    explicit PathSystemScope(const std::string &appfolder);
    ~PathSystemScope();
    PathSystemScope(const PathSystemScope &) = delete;
    PathSystemScope &operator=(const PathSystemScope &) = delete;
};

// Takes the path cache away for its lifetime (file location then walks the search list only
// with slow but complete searching) and builds it again from the search list at destruction.
class WithoutPathCache {
  public:
    WithoutPathCache();
    ~WithoutPathCache();
    WithoutPathCache(const WithoutPathCache &) = delete;
    WithoutPathCache &operator=(const WithoutPathCache &) = delete;
};

// The id of an existing folder, 0 when it is none.
t_pathid folder_id(const std::string &name);
// path_topathname as a string, "" on failure.
std::string full_name(t_pathid id, const char *name = "");
// The full names of a list's folders, one a line, in order.
std::string list_names(t_pathnode *list);
